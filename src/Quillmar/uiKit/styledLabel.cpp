// The styled static text of the add-on's interface: a toolkit static text
// that paints its own label over a transparent background, with ten text
// formats (a Verdana font of one point size and weight, in dark grey) and a
// white-background variant.
//
// Everything is looked up when it is used, as the interpreter would: the
// toolkit module and its constants through the module's globals, the font
// face `tipoLetra` and the colour `colorGrisOscuro` when a format runs (so
// that rebinding them changes later formats), and the instance's own
// methods on the instance (so that a subclass's override takes effect).
#include "qm/qm.h"

namespace {

using qm::Call;
using qm::Name;
using qm::Ref;

const Name n_wx("wx");
const Name n_StyledLabel("StyledLabel");
const Name n_tipoLetra("tipoLetra");
const Name n_colorGrisOscuro("colorGrisOscuro");

// Toolkit names.
const Name n_Font("Font");
const Name n_SWISS("SWISS");
const Name n_NORMAL("NORMAL");
const Name n_BOLD("BOLD");
const Name n_WHITE("WHITE");
const Name n_TRANSPARENT("TRANSPARENT");
const Name n_TRANSPARENT_WINDOW("TRANSPARENT_WINDOW");
const Name n_EVT_PAINT("EVT_PAINT");
const Name n_EVT_ERASE_BACKGROUND("EVT_ERASE_BACKGROUND");
const Name n_PaintDC("PaintDC");

// Methods and attributes of the control and of its device context.
const Name n_dunder_init("__init__");
const Name n_style("style");
const Name n_Bind("Bind");
const Name n_on_paint("on_paint");
const Name n_onErase("onErase");
const Name n_SetFormatoTextoNormal("SetFormatoTextoNormal");
const Name n_SetFont("SetFont");
const Name n_SetForegroundColour("SetForegroundColour");
const Name n_SetBackgroundColour("SetBackgroundColour");
const Name n_GetFont("GetFont");
const Name n_GetForegroundColour("GetForegroundColour");
const Name n_GetLabel("GetLabel");
const Name n_SetBackgroundMode("SetBackgroundMode");
const Name n_SetTextForeground("SetTextForeground");
const Name n_DrawText("DrawText");
const Name n_Skip("Skip");

const char kDocClase[] = "Redefinimos StaticText para darle formato\n    ";

// ---------------------------------------------------------------- construction

Ref py_StyledLabel_init(const Call& c) {
    PyObject* self = c[0];
    PyObject* args = c[1];
    PyObject* kwargs = c[2];

    // super(StyledLabel, self).__init__(*args, **kwargs)
    {
        Ref cls = c.global(n_StyledLabel);
        Ref sup = qm::call(reinterpret_cast<PyObject*>(&PySuper_Type), {cls.get(), self});
        Ref init = qm::getattr(sup, n_dunder_init);
        Ref done = Ref::steal(PyObject_Call(init, args, PyDict_Size(kwargs) ? kwargs : nullptr));
    }

    qm::call_method(self, n_SetFormatoTextoNormal);

    {
        Ref transparent = qm::global_attr(c, n_wx, n_TRANSPARENT_WINDOW);
        qm::setattr(self, n_style, transparent);
    }
    {
        Ref bind = qm::getattr(self, n_Bind);
        Ref evt = qm::global_attr(c, n_wx, n_EVT_PAINT);
        Ref handler = qm::getattr(self, n_on_paint);
        qm::call(bind, {evt.get(), handler.get()});
    }
    {
        Ref bind = qm::getattr(self, n_Bind);
        Ref evt = qm::global_attr(c, n_wx, n_EVT_ERASE_BACKGROUND);
        Ref handler = qm::getattr(self, n_onErase);
        qm::call(bind, {evt.get(), handler.get()});
    }
    return qm::none();
}

// ---------------------------------------------------------------- handlers

// The background is never erased: what lies behind the control shows through.
Ref py_StyledLabel_onErase(const Call&) { return qm::none(); }

// Draws the label, whole, at the top-left corner of the client area, in the
// control's current font and foreground colour, without filling anything.
Ref py_StyledLabel_on_paint(const Call& c) {
    PyObject* self = c[0];
    Ref dc;
    {
        Ref paintDC = qm::global_attr(c, n_wx, n_PaintDC);
        dc = qm::call(paintDC, {self});
    }
    {
        Ref setMode = qm::getattr(dc, n_SetBackgroundMode);
        Ref transparent = qm::global_attr(c, n_wx, n_TRANSPARENT);
        qm::call(setMode, {transparent.get()});
    }
    Ref font = qm::call_method(self, n_GetFont);
    Ref colour = qm::call_method(self, n_GetForegroundColour);
    qm::call_method(dc, n_SetFont, {font.get()});
    qm::call_method(dc, n_SetTextForeground, {colour.get()});
    {
        Ref drawText = qm::getattr(dc, n_DrawText);
        Ref label = qm::call_method(self, n_GetLabel);
        Ref zero = qm::integer(0);
        qm::call(drawText, {label.get(), zero.get(), zero.get()});
    }
    return qm::none();
}

// Passes the size event on.
Ref py_StyledLabel_on_size(const Call& c) {
    PyObject* event = c[1];
    qm::call_method(event, n_Skip);
    return qm::none();
}

// ---------------------------------------------------------------- formats

Ref py_StyledLabel_SetFormatoConFondo(const Call& c) {
    PyObject* self = c[0];
    Ref set = qm::getattr(self, n_SetBackgroundColour);
    Ref white = qm::global_attr(c, n_wx, n_WHITE);
    qm::call(set, {white.get()});
    return qm::none();
}

// A Verdana (tipoLetra) font of the given size and weight, and the dark grey
// (colorGrisOscuro) text colour.
Ref apply_format(const Call& c, long pointSize, const Name& weight) {
    PyObject* self = c[0];
    {
        Ref set = qm::getattr(self, n_SetFont);
        Ref fontClass = qm::global_attr(c, n_wx, n_Font);
        Ref size = qm::integer(pointSize);
        Ref family = qm::global_attr(c, n_wx, n_SWISS);
        Ref style = qm::global_attr(c, n_wx, n_NORMAL);
        Ref w = qm::global_attr(c, n_wx, weight);
        Ref face = c.global(n_tipoLetra);
        Ref font = qm::call(fontClass, {size.get(), family.get(), style.get(), w.get(), Py_False, face.get()});
        qm::call(set, {font.get()});
    }
    {
        Ref set = qm::getattr(self, n_SetForegroundColour);
        Ref colour = c.global(n_colorGrisOscuro);
        qm::call(set, {colour.get()});
    }
    return qm::none();
}

#define QM_FORMAT(method, size, weight) \
    Ref py_StyledLabel_##method(const Call& c) { return apply_format(c, size, weight); }
QM_FORMAT(SetFormatoTextoNormal, 10, n_NORMAL)
QM_FORMAT(SetFormatoTextoNormalNegrita, 10, n_BOLD)
QM_FORMAT(SetFormatoTextoPequennaNegrita, 8, n_BOLD)
QM_FORMAT(SetFormatoTextoMuyPequenna, 7, n_NORMAL)
QM_FORMAT(SetFormatoTextoGrande, 12, n_NORMAL)
QM_FORMAT(SetFormatoTextoMuyGrande, 18, n_BOLD)
QM_FORMAT(SetFormatoTextoMediano, 15, n_BOLD)
QM_FORMAT(SetFormatoTextoPequeno, 8, n_NORMAL)
QM_FORMAT(SetFormatoTextoMuyPequeno, 7, n_NORMAL)
QM_FORMAT(SetFormatoTextoTitulo, 12, n_BOLD)
#undef QM_FORMAT

}  // namespace

QM_MODULE_INIT(styledLabel) {
    QM_AT; m.bind("StaticText", m.import_from("wx", "StaticText"));
    QM_AT; m.bind("wx", m.import_module("wx"));
    QM_AT; m.bind("tipoLetra", qm::text("Verdana"));
    QM_AT;
    {
        Ref wx = m.global("wx");
        Ref colour = qm::getattr(wx, "Colour");
        Ref grey = qm::integer(128);
        m.bind("colorGrisOscuro", qm::call(colour, {grey.get(), grey.get(), grey.get()}));
    }
    QM_AT;
    {
        Ref base = m.global("StaticText");
        qm::ClassBuilder k = m.cls("StyledLabel", {base.get()}, kDocClase);
        const std::vector<std::string> star = {"self"};
        const std::vector<qm::Param> handler = {"self", "event"};
        k.method_star("__init__", star, py_StyledLabel_init);
        k.method("onErase", handler, py_StyledLabel_onErase);
        k.method("on_paint", handler, py_StyledLabel_on_paint);
        k.method("on_size", handler, py_StyledLabel_on_size);
        k.method_star("SetFormatoConFondo", star, py_StyledLabel_SetFormatoConFondo);
        k.method_star("SetFormatoTextoNormal", star, py_StyledLabel_SetFormatoTextoNormal);
        k.method_star("SetFormatoTextoNormalNegrita", star, py_StyledLabel_SetFormatoTextoNormalNegrita);
        k.method_star("SetFormatoTextoPequennaNegrita", star, py_StyledLabel_SetFormatoTextoPequennaNegrita);
        k.method_star("SetFormatoTextoMuyPequenna", star, py_StyledLabel_SetFormatoTextoMuyPequenna);
        k.method_star("SetFormatoTextoGrande", star, py_StyledLabel_SetFormatoTextoGrande);
        k.method_star("SetFormatoTextoMuyGrande", star, py_StyledLabel_SetFormatoTextoMuyGrande);
        k.method_star("SetFormatoTextoMediano", star, py_StyledLabel_SetFormatoTextoMediano);
        k.method_star("SetFormatoTextoPequeno", star, py_StyledLabel_SetFormatoTextoPequeno);
        k.method_star("SetFormatoTextoMuyPequeno", star, py_StyledLabel_SetFormatoTextoMuyPequeno);
        k.method_star("SetFormatoTextoTitulo", star, py_StyledLabel_SetFormatoTextoTitulo);
        m.bind("StyledLabel", k.build());
    }
}
