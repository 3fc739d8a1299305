// The notice shown when the building is a large tertiary building, which lies
// outside the add-on's scope (see qs/notice.h).
#include "qs/notice.h"

namespace {

const qs::notice::NoticeLayout kLayout = {
    "LargeTertiaryNotice",
    130,
    "El inmueble es de tipo gran terciario y queda fuera del \xc3\xa1mbito de aplicaci\xc3\xb3n del complemento.",
    "avisoText",
    "Le recomendamos que utilice Pelnor. Para m\xc3\xa1s informaci\xc3\xb3n pinche",
    {15, 40},
    {410, 30},
    {470, 40},
    {495, 80},
};

}  // namespace

QM_MODULE_INIT(largeTertiaryNotice) {
    QM_AT; qs::notice::bind_module(m, kLayout);
}
