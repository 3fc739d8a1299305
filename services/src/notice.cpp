// The notices that tell the user that a building lies outside the add-on's
// scope (see qs/notice.h).
#include "qs/notice.h"

#include "qs/settings.h"

namespace qs {
namespace notice {
namespace {

// The layout of the module (each module links its own copy of the library).
const NoticeLayout* g_layout = nullptr;

using qm::Call;
using qm::Name;
using qm::Ref;

// Names of the module globals and wx attributes that the methods look up when they run;
// n_translate names the global `_` that every shown text is passed through.
const Name n_wx("wx");
const Name n_os("os");
const Name n_webbrowser("webbrowser");
const Name n_PlainModal("PlainModal");
const Name n_StyledLabel("StyledLabel");
const Name n_DirectorioImagenes("DirectorioImagenes");
const Name n_wxID_LINK("wxID_LINK");
const Name n_wxID_ACEPTARBOTON("wxID_ACEPTARBOTON");
const Name n_urlMasInformacion("urlMasInformacion");
const Name n_translate("_");

// Names of attributes and methods that the methods read, set or call on self, on its controls and
// on wx objects.
const Name n_dunder_init("__init__");
const Name n_parent("parent");
const Name n_avisoText1("avisoText1");
const Name n_avisoText2("avisoText2");
const Name n_link("link");
const Name n_aceptarBoton("aceptarBoton");
const Name n_init_ctrls("_init_ctrls");
const Name n_OnLinkClicked("OnLinkClicked");
const Name n_OnAceptarButton("OnAceptarButton");
const Name n_SetClientSize("SetClientSize");
const Name n_SetBackgroundColour("SetBackgroundColour");
const Name n_SetFormatoTextoNormal("SetFormatoTextoNormal");
const Name n_SetFont("SetFont");
const Name n_SetToolTip("SetToolTip");
const Name n_SetIcon("SetIcon");
const Name n_Bind("Bind");
const Name n_Close("Close");
const Name n_open("open");
const Name n_path("path");
const Name n_join("join");
const Name n_Point("Point");
const Name n_Size("Size");
const Name n_Font("Font");
const Name n_ToolTip("ToolTip");
const Name n_Icon("Icon");
const Name n_HyperlinkCtrl("HyperlinkCtrl");
const Name n_Button("Button");
const Name n_SWISS("SWISS");
const Name n_NORMAL("NORMAL");
const Name n_BOLD("BOLD");
const Name n_DEFAULT_DIALOG_STYLE("DEFAULT_DIALOG_STYLE");
const Name n_BITMAP_TYPE_PNG("BITMAP_TYPE_PNG");
const Name n_EVT_HYPERLINK("EVT_HYPERLINK");
const Name n_EVT_BUTTON("EVT_BUTTON");
const Name n_MessageDialog("MessageDialog");
const Name n_OK("OK");
const Name n_ICON_ERROR("ICON_ERROR");
const Name n_ShowModal("ShowModal");
const Name n_Destroy("Destroy");

// Docstrings that bind_class gives to three of the class's methods; OnLinkClicked is bound without
// one.
const char kDocInitCtrls[] =
    "\n        Metodo: _init_ctrls\n\n        ARGUMENTOS:\n                prnt:\n        ";
const char kDocInit[] = "\n        Constructor de la clase\n\n        ARGUMENTOS:\n                a:\n        ";
const char kDocAceptar[] =
    "\n        Metodo: OnAceptarButton\n\n        ARGUMENTOS:\n                event:\n        ";

// wx.Point(x, y) or wx.Size(x, y)
Ref make_wx_pair(const Call& c, const Name& kind, XY v) {
    // Looks up the global wx and then its attribute `kind`, so make_wx_pair(c, n_Size, {650, 510})
    // calls wx.Size(650, 510).
    Ref cls = qm::global_attr(c, n_wx, kind);
    Ref x = qm::integer(v.x);
    Ref y = qm::integer(v.y);
    return qm::call(cls, {x.get(), y.get()});
}

// _(u"...")
Ref translated(const Call& c, const char* utf8) {
    // The text goes through whatever the module's global `_` is at call time, and the label is
    // whatever that call returns.
    Ref translate = c.global(n_translate);
    Ref t = qm::text(utf8);
    return qm::call(translate, {t.get()});
}

// self.<name>.<method>()
void call_on_attr(PyObject* self, const Name& name, const Name& method) {
    // Reads the control back from self and calls the method with no arguments, discarding its
    // result.
    Ref control = qm::getattr(self, name);
    qm::call_method(control, method);
}

// self.<attr>.Bind(wx.<event>, self.<handler>, id=<module id>)
void bind_by_id(const Call& c, PyObject* self, const Name& attr, const Name& event, const Name& handler,
                const Name& id) {
    Ref control = qm::getattr(self, attr);
    Ref bind = qm::getattr(control, n_Bind);
    Ref evt = qm::global_attr(c, n_wx, event);
    Ref h = qm::getattr(self, handler);
    // The id is the module global that bind_ids drew, so the handler only receives events from the
    // control created with that same id.
    Ref idValue = c.global(id);
    qm::call_kw(bind, {evt.get(), h.get()}, {{"id", idValue.get()}});
}

// A StyledLabel with the keywords the notices give their texts, stored in
// self.<attr>, then set to the Normal format.
void make_text(const Call& c, PyObject* self, const Name& attr, const char* texto, const char* nombre,
               XY pos, XY size) {
    {
        // The temporaries live only in this block, so they are released before
        // SetFormatoTextoNormal runs; the StyledLabel is called with keywords only and id -1.
        Ref cls = c.global(n_StyledLabel);
        Ref id = qm::integer(-1);
        Ref label = translated(c, texto);
        Ref name = qm::text(nombre);
        Ref p = make_wx_pair(c, n_Point, pos);
        Ref s = make_wx_pair(c, n_Size, size);
        Ref style = qm::integer(0);
        Ref control = qm::call_kw(cls, {},
                                  {{"id", id.get()},
                                   {"label", label.get()},
                                   {"name", name.get()},
                                   {"parent", self},
                                   {"pos", p.get()},
                                   {"size", s.get()},
                                   {"style", style.get()}});
        // The control has to be stored before the next step, because call_on_attr reads it back
        // from self by name.
        qm::setattr(self, attr, control);
    }
    call_on_attr(self, attr, n_SetFormatoTextoNormal);
}

// ---------------------------------------------------------------- methods

// _init_ctrls(self, prnt): the dialog and its controls.
Ref py_Notice_init_ctrls(const Call& c) {
    // g_layout is set by bind_module before the class is built, so every instance reads the layout
    // that was given there.
    const NoticeLayout& L = *g_layout;
    PyObject* self = c[0];
    PyObject* prnt = c[1];

    {
        // PlainModal.__init__ is called unbound with self first and runs before anything else, so
        // self is already a built dialog when the controls below name it as their parent.
        Ref base = c.global(n_PlainModal);
        Ref init = qm::getattr(base, n_dunder_init);
        Ref id = qm::integer(-1);
        Ref name = qm::bytes("");
        Ref pos = make_wx_pair(c, n_Point, {200, 200});
        Ref size = make_wx_pair(c, n_Size, {650, 510});
        Ref style = qm::global_attr(c, n_wx, n_DEFAULT_DIALOG_STYLE);
        Ref title = translated(c, "Aviso");
        qm::call_kw(init, {self},
                    {{"id", id.get()},
                     {"name", name.get()},
                     {"parent", prnt},
                     {"pos", pos.get()},
                     {"size", size.get()},
                     {"style", style.get()},
                     {"title", title.get()}});
    }
    {
        Ref set = qm::getattr(self, n_SetClientSize);
        // The client width is fixed at 675; only the height comes from the layout.
        Ref size = make_wx_pair(c, n_Size, {675, L.clientHeight});
        qm::call(set, {size.get()});
    }
    {
        Ref white = qm::bytes("white");
        qm::call_method(self, n_SetBackgroundColour, {white.get()});
    }

    // The first text's name comes from the layout, while the second always gets the name
    // "avisoText".
    make_text(c, self, n_avisoText1, L.texto1, L.nombre1, {15, 15}, {650, 30});
    make_text(c, self, n_avisoText2, L.texto2, "avisoText", L.posTexto2, L.sizeTexto2);

    {
        Ref cls = qm::global_attr(c, n_wx, n_HyperlinkCtrl);
        Ref id = c.global(n_wxID_LINK);
        Ref label = translated(c, "aqu\xc3\xad");
        Ref pos = make_wx_pair(c, n_Point, L.posLink);
        Ref size = make_wx_pair(c, n_Size, {60, 18});
        // The hyperlink is created with id wxID_LINK, the same global that bind_by_id later passes
        // as the id to bind on.
        Ref link = qm::call_kw(cls, {},
                               {{"id", id.get()},
                                {"label", label.get()},
                                {"parent", self},
                                {"pos", pos.get()},
                                {"size", size.get()}});
        // Stored on self because the font, binding and tooltip steps below fetch the link again
        // through n_link.
        qm::setattr(self, n_link, link);
    }
    {
        Ref link = qm::getattr(self, n_link);
        Ref set = qm::getattr(link, n_SetFont);
        Ref fontClass = qm::global_attr(c, n_wx, n_Font);
        Ref points = qm::integer(10);
        Ref family = qm::global_attr(c, n_wx, n_SWISS);
        Ref style = qm::global_attr(c, n_wx, n_NORMAL);
        Ref weight = qm::global_attr(c, n_wx, n_BOLD);
        Ref face = qm::text("Verdana");
        // The arguments are positional: point size 10, family SWISS, style NORMAL, weight BOLD, no
        // underline, and the face Verdana.
        Ref font = qm::call(fontClass, {points.get(), family.get(), style.get(), weight.get(), Py_False, face.get()});
        qm::call(set, {font.get()});
    }
    // This has to come after the link is stored, because bind_by_id reads self.link.
    bind_by_id(c, self, n_link, n_EVT_HYPERLINK, n_OnLinkClicked, n_wxID_LINK);

    {
        Ref cls = qm::global_attr(c, n_wx, n_Button);
        Ref id = c.global(n_wxID_ACEPTARBOTON);
        Ref label = translated(c, "Aceptar");
        Ref name = qm::text("aceptarBoton");
        Ref pos = make_wx_pair(c, n_Point, L.posBoton);
        Ref size = make_wx_pair(c, n_Size, {125, 23});
        Ref style = qm::integer(0);
        // The button uses wxID_ACEPTARBOTON as its id, so the EVT_BUTTON binding below matches
        // only this button.
        Ref button = qm::call_kw(cls, {},
                                 {{"id", id.get()},
                                  {"label", label.get()},
                                  {"name", name.get()},
                                  {"parent", self},
                                  {"pos", pos.get()},
                                  {"size", size.get()},
                                  {"style", style.get()}});
        qm::setattr(self, n_aceptarBoton, button);
    }
    // Like the link's binding, this one relies on self.aceptarBoton having been set just above.
    bind_by_id(c, self, n_aceptarBoton, n_EVT_BUTTON, n_OnAceptarButton, n_wxID_ACEPTARBOTON);

    {
        Ref link = qm::getattr(self, n_link);
        Ref set = qm::getattr(link, n_SetToolTip);
        Ref cls = qm::global_attr(c, n_wx, n_ToolTip);
        Ref tip = translated(c, "Pinche para obtener m\xc3\xa1s informaci\xc3\xb3n");
        // The translated text is wrapped in a wx.ToolTip before it is passed to the link's
        // SetToolTip.
        Ref toolTip = qm::call(cls, {tip.get()});
        qm::call(set, {toolTip.get()});
    }
    // As a Python method, it returns None.
    return qm::none();
}

// __init__(self, parent): the dialog, built but not shown.
Ref py_Notice_init(const Call& c) {
    PyObject* self = c[0];
    PyObject* parent = c[1];
    // parent is stored before _init_ctrls runs. _init_ctrls is looked up on self by name, so an
    // override in a subclass would be the one called.
    qm::setattr(self, n_parent, parent);
    qm::call_method(self, n_init_ctrls, {parent});

    // Declared outside the block so the icon outlives the temporaries used to build it and can
    // still be passed to SetIcon.
    Ref icon;
    {
        Ref cls = qm::global_attr(c, n_wx, n_Icon);
        Ref os = c.global(n_os);
        Ref path = qm::getattr(os, n_path);
        Ref join = qm::getattr(path, n_join);
        Ref dir = c.global(n_DirectorioImagenes);
        Ref file = qm::bytes("miniLogo.png");
        // The icon's path is os.path.join(DirectorioImagenes, "miniLogo.png"), and the file is
        // loaded as a PNG.
        Ref iconPath = qm::call(join, {dir.get(), file.get()});
        Ref type = qm::global_attr(c, n_wx, n_BITMAP_TYPE_PNG);
        icon = qm::call(cls, {iconPath.get(), type.get()});
    }
    qm::call_method(self, n_SetIcon, {icon.get()});
    return qm::none();
}

// "Aceptar": asks the dialog to close.
Ref py_Notice_OnAceptarButton(const Call& c) {
    PyObject* self = c[0];
    // The event argument is not used. Close leaves it to the dialog's own close handling to decide
    // what happens next.
    qm::call_method(self, n_Close);
    return qm::none();
}

// The link: opens the page with more information in the user's browser.  The
// click is not passed on, so the link's own (empty) address is never opened.
Ref py_Notice_OnLinkClicked(const Call& c) {
    PyObject* self = c[0];
    // An empty Ref from qs::setting leads to the error path: the message is printed and shown in a
    // modal error dialog, and no page is opened.
    Ref url = qs::setting(c, n_urlMasInformacion);
    if (!url) {
        Ref message = qs::missing_setting_message(n_urlMasInformacion.c_str());
        {
            Ref line = qm::text("Error: ");
            // The concatenation's new reference is taken over by Ref, and it replaces the "Error:
            // " text held in line.
            line = Ref::steal(PyUnicode_Concat(line, message));
            qm::print_line(line);
        }
        Ref cls = qm::global_attr(c, n_wx, n_MessageDialog);
        Ref ok = qm::global_attr(c, n_wx, n_OK);
        Ref iconError = qm::global_attr(c, n_wx, n_ICON_ERROR);
        // The style is wx.OK | wx.ICON_ERROR, combined with the interpreter's own | operator.
        Ref style = Ref::steal(PyNumber_Or(ok, iconError));
        Ref caption = qm::text("Error");
        // The parent is self. ShowModal blocks until the user closes the dialog, and only after
        // that does Destroy release it.
        Ref dialog = qm::call(cls, {self, message.get(), caption.get(), style.get()});
        qm::call_method(dialog, n_ShowModal);
        qm::call_method(dialog, n_Destroy);
        return qm::none();
    }
    Ref webbrowser = c.global(n_webbrowser);
    Ref open = qm::getattr(webbrowser, n_open);
    // The address is passed as the keyword url to the global webbrowser's open.
    qm::call_kw(open, {}, {{"url", url.get()}});
    return qm::none();
}

// ---------------------------------------------------------------- module

void set_layout(const NoticeLayout& layout) { g_layout = &layout; }

// wxID_LINK, wxID_ACEPTARBOTON: two ids of wx.NewId, drawn once per load.
void bind_ids(qm::Init& m) {
    // NewId is called twice. The first id goes to the link and the second to the button, so the
    // two differ within one load.
    Ref wx = m.global("wx");
    Ref newId = qm::getattr(wx, "NewId");
    Ref first = qm::call(newId);
    Ref second = qm::call(newId);
    m.bind("wxID_LINK", first);
    m.bind("wxID_ACEPTARBOTON", second);
}

void bind_class(qm::Init& m) {
    Ref base = m.global("PlainModal");
    // The class takes its name from the layout and is derived from the PlainModal global, so
    // set_layout and the PlainModal import both have to come first.
    qm::ClassBuilder k = m.cls(g_layout->className, {base.get()});
    k.method("_init_ctrls", {"self", "prnt"}, py_Notice_init_ctrls, kDocInitCtrls);
    k.method("__init__", {"self", "parent"}, py_Notice_init, kDocInit);
    k.method("OnAceptarButton", {"self", "event"}, py_Notice_OnAceptarButton, kDocAceptar);
    k.method("OnLinkClicked", {"self", "event"}, py_Notice_OnLinkClicked);
    m.bind(g_layout->className, k.build());
}

// urlMasInformacion from [avisos]; None when the settings file lacks it.
void bind_setting(qm::Init& m) {
    // read_settings returns one value per requested key in the same order, so values[0] is
    // urlMasInformacion. An empty value is bound as None.
    std::vector<Ref> values = qs::read_settings(m, "avisos", {"urlMasInformacion"});
    m.bind("urlMasInformacion", values[0] ? values[0] : qm::none());
}

}  // namespace

void bind_module(qm::Init& m, const NoticeLayout& layout) {
    // The order matters here: bind_class reads g_layout, bind_ids needs wx, and bind_class needs
    // PlainModal. The methods also look up os, webbrowser, StyledLabel and DirectorioImagenes as
    // globals when they are called.
    set_layout(layout);
    m.bind("os", m.import_module("os"));
    m.bind("webbrowser", m.import_module("webbrowser"));
    m.bind("PlainModal", m.import_from("UiKit.plainModal", "PlainModal"));
    m.bind("wx", m.import_module("wx"));
    m.bind("StyledLabel", m.import_from("Quillmar.uiKit.styledLabel", "StyledLabel"));
    m.bind("DirectorioImagenes", m.import_from("Quillmar.fixedPaths", "DirectorioImagenes"));
    bind_ids(m);
    bind_class(m);
    bind_setting(m);
}

}  // namespace notice
}  // namespace qs
