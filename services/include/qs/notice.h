// The notices that tell the user that a building lies outside the add-on's
// scope.  Both are the same dialog (a host PlainModal with two styled texts, a
// link "aquí" that opens the page with more information, and an "Aceptar"
// button) and differ only in their texts, one window name, the client height
// and four positions and sizes, which each module gives in its NoticeLayout.
//
// A module hands its NoticeLayout to bind_module, which builds the module body
// (imports, ids, class, setting).
// Texts are translated with the host's builtin `_` when each control is
// made; everything else (the toolkit, PlainModal, StyledLabel,
// DirectorioImagenes, the window ids and the address the link opens) is read
// through the module's globals when it is used.
//
// The address is the setting `urlMasInformacion` of the section [avisos] of
// the add-on's settings file (docs/settings.md), bound as the module value of
// that name when the module loads.  Without it the module still loads; a
// click on the link then shows an "Error" message box naming the missing
// setting (and writes the same line on standard output) instead of opening a
// browser.
#ifndef QS_NOTICE_H
#define QS_NOTICE_H

#include "qm/qm.h"

namespace qs {
namespace notice {

struct XY {
    long x, y;
};

// What tells the two notices apart (texts in UTF-8, as shown before
// translation).
struct NoticeLayout {
    const char* className;
    long clientHeight;
    const char* texto1;   // first text: the building is out of scope
    const char* nombre1;  // window name of the first text
    const char* texto2;   // second text: the recommendation, ending with "pinche"
    XY posTexto2;
    XY sizeTexto2;
    XY posLink;
    XY posBoton;
};

// The body of a notice module, the same for every notice but its layout: the
// imports in order, the two ids, the class and the setting.  `layout` must
// outlive the module (a constant at file scope).
void bind_module(qm::Init& m, const NoticeLayout& layout);

}  // namespace notice
}  // namespace qs

#endif  // QS_NOTICE_H
