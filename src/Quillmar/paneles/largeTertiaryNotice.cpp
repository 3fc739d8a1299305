// The notice shown when the building is a large tertiary building, which lies
// outside the add-on's scope (see outOfScopeNotice.h).
#include "outOfScopeNotice.h"

namespace {

const notice::NoticeLayout kLayout = {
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
    notice::setLayout(kLayout);
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("webbrowser", m.import_module("webbrowser"));
    QM_AT; m.bind("PlainModal", m.import_from("UiKit.plainModal", "PlainModal"));
    QM_AT; m.bind("wx", m.import_module("wx"));
    QM_AT; m.bind("StyledLabel", m.import_from("Quillmar.uiKit.styledLabel", "StyledLabel"));
    QM_AT; m.bind("DirectorioImagenes", m.import_from("Quillmar.fixedPaths", "DirectorioImagenes"));
    QM_AT; notice::bindIds(m);
    QM_AT; notice::bindClass(m);
    QM_AT; notice::bindSetting(m);
}
