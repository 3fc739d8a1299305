// The notice shown when the building has an individual installation of more
// than 70 kW, which puts it outside the add-on's scope (see qs/notice.h).
#include "qs/notice.h"

namespace {

const qs::notice::NoticeLayout kLayout = {
    "HighPowerNotice",
    145,
    "Si el inmueble cuenta con una instalaci\xc3\xb3n individual de m\xc3\xa1s de 70 kW para cubrir sus \n"
    "demandas energ\xc3\xa9ticas queda fuera el \xc3\xa1mbito de aplicaci\xc3\xb3n del complemento.",
    "avisoText1",
    "En ese caso, le recomendamos que utilice Pelnor. Para m\xc3\xa1s informaci\xc3\xb3n pinche",
    {15, 55},
    {440, 30},
    {560, 55},
    {495, 95},
};

}  // namespace

QM_MODULE_INIT(highPowerNotice) {
    QM_AT; qs::notice::bind_module(m, kLayout);
}
