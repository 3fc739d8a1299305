// Window-renewal sheets (RES070, and RES071, TER060, TER061 which inherit
// everything but their constructors) and the record of a window whose
// U-value changed.
//
// The calculation matches every window of the base project with the first
// window of the same name in the improved project and keeps one record per
// window whose U-value changed; the justification pairs the windows again
// from the host projects, this time with every improved window of the name.
#include "models.h"
#include "sheets.h"
#include "sheets_common.h"
#include "texto_justificacion.h"

namespace {

// Attribute names looked up on the host objects. They are built once at namespace scope and shared
// by every call in this part.
const qm::Name n_huecos("huecos");
const qm::Name n_Uhueco("Uhueco");
const qm::Name n_Uvidrio("Uvidrio");
const qm::Name n_Umarco("Umarco");
const qm::Name n_porcMarco("porcMarco");
const qm::Name n_avisoProcesado("avisoProcesado");
const qm::Name n_UhuecoExistente("UhuecoExistente");
const qm::Name n_UhuecoMejorado("UhuecoMejorado");
const qm::Name n_getJustificacion("getJustificacion");
const qm::Name n_get_listado_huecos("get_listado_huecos");
const qm::Name n_join("join");

// The two templates differ only in singular or plural wording. linea_aviso uses kAvisoUno for
// exactly one missing name and kAvisoVarios otherwise, filling the single {} with the name or the
// joined names.
const char kAvisoUno[] =
    "El hueco {} no se ha encontrado en el estado reformado. Es necesario que los huecos se llamen igual en el "
    "caso base y en el mejorado";
const char kAvisoVarios[] =
    "Los huecos {} no se han encontrado en el estado reformado. Es necesario que los huecos se llamen igual en el "
    "caso base y en el mejorado";

// The windows (`huecos`) of the base or the improved project of the sheet's
// measure set, reached anew from the sheet.
qm::Ref huecos_de(PyObject* ficha, const qm::Name& proyecto) {
    // The result is whatever the project's huecos attribute holds. Callers only iterate it, so it
    // just needs to support iteration.
    qm::Ref conjunto = sheets::conjunto(ficha);
    qm::Ref p = qm::getattr(conjunto, proyecto);
    return qm::getattr(p, n_huecos);
}

// A text holding a character outside ASCII.
bool no_ascii(PyObject* o) {
    // Byte strings are scanned byte by byte, so any byte above 127 counts as non-ASCII, including
    // each byte of a multi-byte UTF-8 sequence.
    if (PyString_Check(o)) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(PyString_AS_STRING(o));
        for (Py_ssize_t i = 0, n = PyString_GET_SIZE(o); i < n; ++i)
            if (p[i] > 127) return true;
        return false;
    }
    // Objects that are neither bytes nor unicode count as ASCII, so a name of another type never
    // forces the unicode path.
    if (!PyUnicode_Check(o)) return false;
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(o);
    for (Py_ssize_t i = 0, n = PyUnicode_GET_SIZE(o); i < n; ++i)
        if (u[i] > 127) return true;
    return false;
}

// The warning line of the windows without counterpart.  The texts are ASCII
// byte strings and the line is one too while the names are ASCII (bytes or
// unicode) or all bytes: accented byte names are carried unchanged.  A
// unicode name with other characters makes the line unicode, and so does an
// accented byte name among unicode names; byte names are then decoded as the
// host writes them (qs::join_text).
qm::Ref linea_aviso(PyObject* noEncontrados) {
    // get_parametros_calculo calls this only when the list is non-empty, so n is at least 1 and
    // the n == 1 test separates one name from several.
    Py_ssize_t n = PyList_GET_SIZE(noEncontrados);
    bool unicode_no_ascii = false, bytes_no_ascii = false, algun_unicode = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* o = PyList_GET_ITEM(noEncontrados, i);
        bool u = PyUnicode_Check(o);
        algun_unicode = algun_unicode || u;
        // The two flags are kept apart on purpose. Non-ASCII bytes alone keep the line in bytes,
        // and non-ASCII unicode alone switches it to unicode. For example, a byte name with a byte
        // above 127 plus an ASCII unicode name gives unicode, but the same byte name plus an ASCII
        // byte name stays bytes.
        if (no_ascii(o)) (u ? unicode_no_ascii : bytes_no_ascii) = true;
    }
    bool unicode = unicode_no_ascii || (bytes_no_ascii && algun_unicode);
    qm::Ref nombres;
    // A single name is used as it is, with no join; it is converted only when the line must be
    // unicode.
    if (n == 1) {
        nombres = qm::Ref::borrow(PyList_GET_ITEM(noEncontrados, 0));
        if (unicode) nombres = qs::join_text(nombres);
    } else if (unicode) {
        // Each name goes through qs::join_text before the join, so the unicode separator never
        // meets undecoded bytes.
        qm::Ref separador = qm::text(" ,");
        qm::Ref lista = qm::new_list();
        for (Py_ssize_t i = 0; i < n; ++i) qm::append(lista, qs::join_text(PyList_GET_ITEM(noEncontrados, i)));
        nombres = qm::call_method(separador, n_join, {lista});
    } else {
        qm::Ref separador = qm::bytes(" ,");
        // On the byte path the list itself is handed to join without any conversion of its items.
        nombres = qm::call_method(separador, n_join, {noEncontrados});
    }
    const char* plantilla = n == 1 ? kAvisoUno : kAvisoVarios;
    // The template is built as the same kind of string as the names, so format gets a matching
    // template and argument.
    qm::Ref t = unicode ? qm::text(plantilla) : qm::bytes(plantilla);
    return qm::call_method(t, n_format, {nombres});
}

}  // namespace

namespace sheets {

// Converts the measure set to its base case before reading any window. It then looks up each base
// window by name among the improved windows. Names with no match are reported through
// avisoProcesado.
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        // The block scope releases the measure-set reference before the loops, which reach the set
        // again through huecos_de.
        qm::Ref conjunto = sheets::conjunto(self);
        qm::call_method(conjunto, n_convierteEnCasoBase);
    }
    qm::Ref noEncontrados = qm::new_list();
    qm::Ref base = huecos_de(self, n_proyecto);
    qm::Ref itBase = qm::iter(base);
    while (qm::Ref hExistente = qm::next(itBase)) {
        // The improved windows are fetched and iterated again for every base window, because the
        // inner search uses up its iterator.
        qm::Ref mejorados = huecos_de(self, n_proyectoMejorado);
        qm::Ref itMejorado = qm::iter(mejorados);
        bool encontrado = false;
        while (qm::Ref hNuevo = qm::next(itMejorado)) {
            qm::Ref nombreExistente = qm::getattr(hExistente, n_nombre);
            qm::Ref nombreNuevo = qm::getattr(hNuevo, n_nombre);
            // Only the first improved window with an equal name counts. The break below ends the
            // search whether or not the U-values differ.
            if (!qm::eq(nombreExistente, nombreNuevo)) continue;
            encontrado = true;
            qm::Ref uExistente = qm::getattr(hExistente, n_Uhueco);
            qm::Ref uNuevo = qm::getattr(hNuevo, n_Uhueco);
            // Equal U-values still count as found, so such a window is neither recorded nor warned
            // about. Example: base window V1 with U 2.5 and improved V1 with U 1.4 make a record
            // holding 2.5, 1.4 and the base window's area.
            if (qm::ne(uExistente, uNuevo)) {
                qm::Ref hCae = qm::call(c.global("Ficha_Res070_Hueco"));
                qm::setattr(hCae, n_ficha, self);
                // Values are stored rounded to three decimals; the record's get_dict_datos rounds
                // them again to two.
                qm::setattr(hCae, n_UhuecoExistente, redondear(qm::getattr(hExistente, n_Uhueco), 3));
                qm::setattr(hCae, n_UhuecoMejorado, redondear(qm::getattr(hNuevo, n_Uhueco), 3));
                // The area is taken from the base window, not the improved one.
                qm::setattr(hCae, n_superficie, redondear(qm::getattr(hExistente, n_superficie), 3));
            }
            break;
        }
        if (!encontrado) qm::append(noEncontrados, qm::getattr(hExistente, n_nombre));
    }
    // avisoProcesado is left untouched when every base window found a counterpart.
    if (PyList_GET_SIZE(noEncontrados.get()) > 0) {
        qm::Ref linea = linea_aviso(noEncontrados);
        qm::Ref aviso = qm::getattr(self, n_avisoProcesado);
        qm::Ref fin = qm::bytes("\n");
        // The line is appended to the existing warning text and ends with a byte newline, so each
        // run adds to what is already there.
        qm::Ref nuevo = qm::add(qs::add_text(aviso, linea), fin);
        qm::setattr(self, n_avisoProcesado, nuevo);
    }
    return qm::none();
}

qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_listado_huecos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref listado = qm::new_list();
    // A sheet without huecos gives an empty list instead of failing. Each element must provide
    // get_dict_datos.
    if (models::has_attr(self, n_huecos)) {
        qm::Ref huecos = qm::getattr(self, n_huecos);
        qm::Ref it = qm::iter(huecos);
        while (qm::Ref h = qm::next(it)) qm::append(listado, qm::call_method(h, n_get_dict_datos));
    }
    return listado;
}

qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    // Both the justification and the window list are obtained through method calls on self, so a
    // subclass overriding either one changes this dictionary.
    qm::Ref justificacion = qm::call_method(self, n_getJustificacion);
    qm::Ref dicc = diccionario(4);
    qm::set_item(dicc, qm::text("codigo"), qm::getattr(self, n_codigo));
    qm::set_item(dicc, qm::text("duracion"), qm::getattr(self, n_duracion));
    qm::set_item(dicc, qm::text("huecos"), qm::call_method(self, n_get_listado_huecos));
    qm::set_item(dicc, qm::text("justificacion"), justificacion);
    return dicc;
}

// ---------------------------------------------------------------- justification

namespace {

// Markup fragments joined into the templates by literal concatenation. They are undefined again
// after getJustificacion.
#define SUP2 "<sup size=6 rise=3>2</sup>"
#define WM2K "W/m" SUP2 "K"
#define PUNTO "\xc2\xb7"  // the middle dot, multiplication sign

const char kCabecera[] =
    "U<sub size=6 rise=3>H</sub> = (1 - fm) " PUNTO " U<sub size=6 rise=3>v</sub> +  fm " PUNTO
    " U<sub size=6 rise=3>M</sub><br/>"
    "\n        <greek>S</greek>UA = <greek>S</greek>UA<sub size=6 rise=3>H</sub><br/>"
    "\n        <greek>S</greek>A =<greek>S</greek>A<sub size=6 rise=3>H</sub> + <greek>S</greek>A<sub size=6 "
    "rise=3>H</sub><br/>"
    "        \n        <br/><u>Listado huecos que han cambiado:</u> <br/>";

// MITAD shows one U-value as frame fraction, glazing U, frame fraction, frame U and window U,
// which is five placeholders. kLinea uses it twice after the name, so it takes eleven values in
// all. Example: fm 0.25, Uv 2.8, UM 5.7, UH 3.5 renders (1 - 0.25) · 2.80… + 0.25 · 5.70… = 3.50….
#define MITAD "(1 - {:0.2f}) " PUNTO " {:0.2f}" WM2K " + {:0.2f} " PUNTO " {:0.2f}" WM2K " = {:0.2f}" WM2K
const char kLinea[] = "{}: " MITAD " ->  " MITAD " <br/>";
const char kTerminoUA[] = "{:.2f}" WM2K " " PUNTO " {:.1f}m" SUP2;
const char kTerminoA[] = "{:.1f}m" SUP2;
const char kMas[] = " +";

// One sum of the text: its opening, the terms each followed by " +", and at
// the end the " +" of the last term dropped.
struct Suma {
    explicit Suma(const char* apertura) { t.add(apertura); }
    Texto t;
    bool conTerminos = false;
    // Every term is followed by " +". conTerminos keeps cerrar from popping the opening text when
    // no term was added.
    void termino(const char* plantilla, std::initializer_list<PyObject*> valores) {
        t.format(plantilla, valores);
        t.add(kMas);
        conTerminos = true;
    }
    void cerrar() {
        if (conTerminos) t.pop();
    }
};

// porcMarco holds a percentage. Dividing by the real 100.0 gives a real fraction even for an
// integer, so 25 becomes 0.25.
qm::Ref fraccion_marco(PyObject* hueco) {
    qm::Ref porc = qm::getattr(hueco, n_porcMarco);
    qm::Ref cien = qm::real(100.0);
    return qm::div(porc, cien);
}

}  // namespace

// Unlike get_parametros_calculo, this loop does not stop at the first equal name. Every improved
// window with the base window's name and a different U-value adds a line and terms. The base
// window's area is therefore summed once per such match.
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_getJustificacion(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref uaExistentes = qm::real(0.0);
    qm::Ref uaMejorados = qm::real(0.0);
    qm::Ref aHuecos = qm::real(0.0);
    Texto listadoHuecos;
    listadoHuecos.add(kCabecera);
    Suma opExistentes("<br/><greek>S</greek>UA<sub size=6 rise=3>H_existentes</sub>=");
    Suma opMejorados("<br/><greek>S</greek>UA<sub size=6 rise=3>H_mejoraddos</sub>=");
    Suma opA("<br/><greek>S</greek>A<sub size=6 rise=3>H</sub>=");

    qm::Ref base = huecos_de(self, n_proyecto);
    qm::Ref itBase = qm::iter(base);
    while (qm::Ref hE = qm::next(itBase)) {
        qm::Ref mejorados = huecos_de(self, n_proyectoMejorado);
        qm::Ref itMejorado = qm::iter(mejorados);
        while (qm::Ref hN = qm::next(itMejorado)) {
            {
                qm::Ref nombreE = qm::getattr(hE, n_nombre);
                qm::Ref nombreN = qm::getattr(hN, n_nombre);
                if (!qm::eq(nombreE, nombreN)) continue;
                qm::Ref uE = qm::getattr(hE, n_Uhueco);
                qm::Ref uN = qm::getattr(hN, n_Uhueco);
                if (!qm::ne(uE, uN)) continue;
            }
            {
                qm::Ref nombre = qm::getattr(hE, n_nombre);
                qm::Ref fmE = fraccion_marco(hE);
                qm::Ref vE = qm::getattr(hE, n_Uvidrio);
                qm::Ref mE = qm::getattr(hE, n_Umarco);
                qm::Ref uE = qm::getattr(hE, n_Uhueco);
                qm::Ref fmN = fraccion_marco(hN);
                qm::Ref vN = qm::getattr(hN, n_Uvidrio);
                qm::Ref mN = qm::getattr(hN, n_Umarco);
                qm::Ref uN = qm::getattr(hN, n_Uhueco);
                Texto linea;
                // fmE and fmN are each passed twice to fill both fm placeholders of their half.
                linea.format(kLinea, {nombre, fmE, vE, fmE, mE, uE, fmN, vN, fmN, mN, uN});
                listadoHuecos.add(linea.join());
            }
            {
                qm::Ref u = qm::getattr(hE, n_Uhueco);
                qm::Ref s = qm::getattr(hE, n_superficie);
                opExistentes.termino(kTerminoUA, {u, s});
            }
            {
                qm::Ref u = qm::getattr(hN, n_Uhueco);
                qm::Ref s = qm::getattr(hN, n_superficie);
                opMejorados.termino(kTerminoUA, {u, s});
            }
            {
                // The area sum uses only base-window areas, so both averages below divide by the
                // same total.
                qm::Ref s = qm::getattr(hE, n_superficie);
                opA.termino(kTerminoA, {s});
            }
            {
                qm::Ref u = qm::getattr(hE, n_Uhueco);
                qm::Ref s = qm::getattr(hE, n_superficie);
                // Each changed window adds U times area, e.g. U 3.0 on 2.0 m² adds 6.0 W/K. The
                // improved sum below uses the improved window's own U and area.
                uaExistentes = qm::inplace_add(uaExistentes, qm::mul(u, s));
            }
            {
                qm::Ref u = qm::getattr(hN, n_Uhueco);
                qm::Ref s = qm::getattr(hN, n_superficie);
                uaMejorados = qm::inplace_add(uaMejorados, qm::mul(u, s));
            }
            aHuecos = qm::inplace_add(aHuecos, qm::getattr(hE, n_superficie));
        }
    }

    Texto resultado;
    {
        qm::Ref lineas = listadoHuecos.join("\n");
        resultado.add(lineas);
        resultado.add("\n");
    }
    // Closing drops the trailing " +" of each sum before it is joined into the result.
    opExistentes.cerrar();
    opMejorados.cerrar();
    opA.cerrar();
    resultado.add(opExistentes.t.join());
    resultado.format(" = {:.1f}W/K <br/>", {uaExistentes});
    resultado.add(opMejorados.t.join());
    resultado.format(" = {:.1f}W/K <br/>", {uaMejorados});
    resultado.add(opA.t.join());
    resultado.format(" = {:.1f}m" SUP2 " <br/>", {aHuecos});
    qm::Ref cero = qm::integer(0);
    // The averages appear only when some area was summed. With no changed window aHuecos stays 0.0
    // and the division is skipped. Example: 6.0 W/K over 2.0 m² shows 3.00.
    if (qm::ne(aHuecos, cero)) {
        qm::Ref uE = qm::div(uaExistentes, aHuecos);
        resultado.format("<br/>U<sub size=6 rise=3>H_existentes</sub> = {:0.1f}W/K   /  {:0.1f}m" SUP2
                         " = {:0.2f}" WM2K,
                         {uaExistentes, aHuecos, uE});
        qm::Ref uM = qm::div(uaMejorados, aHuecos);
        resultado.format("<br/>U<sub size=6 rise=3>H_mejorados</sub> = {:0.1f}W/K /  {:0.1f}m" SUP2
                         " = {:0.2f}" WM2K,
                         {uaMejorados, aHuecos, uM});
    }
    return resultado.join();
}

#undef MITAD
#undef PUNTO
#undef WM2K
#undef SUP2



// Rounds to two decimals the values that get_parametros_calculo stored at three.
qm::Ref py_Ficha_Res070_Hueco_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref dicc = diccionario(3);
    qm::set_item(dicc, qm::text("UhuecoExistente"), redondear(qm::getattr(self, n_UhuecoExistente), 2));
    qm::set_item(dicc, qm::text("UhuecoMejorado"), redondear(qm::getattr(self, n_UhuecoMejorado), 2));
    qm::set_item(dicc, qm::text("superficie"), redondear(qm::getattr(self, n_superficie), 2));
    return dicc;
}

}  // namespace sheets
