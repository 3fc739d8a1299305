// Insulation retrofit of the host's enclosure elements.
//
// The module holds one classic class, AnadirAislamientoACerramiento, which the
// host's enclosure class Cerramiento inherits as a mix-in: every method runs
// with a host enclosure element as `self`.  The host calls
// anadirAislamientoACerramiento(espesor, conductividad); the entry method picks
// a handler by what the element is in contact with, its type, how its U-value
// is defined and the kind of unheated space under it, and the handler returns
// the element that carries the result: `self` changed in place, or a new
// element that the host converted it into.
//
// Everything is evaluated as the interpreter evaluates the equivalent source:
// attributes are read when they are used (and read again where used again),
// handlers are looked up by name on `self` so that an override in the host's
// class takes effect, the envelope tables are looked up through the module's
// globals on each use, divisions are classic (1 / an integer floors) and every
// rounding is the builtin round.  Writes happen in a fixed order and nothing
// is undone when a later step fails.
#include "qm/qm.h"

namespace {

using qm::Call;
using qm::Name;
using qm::Ref;

// The builtin round, fetched once when the module loads and kept for the module's lifetime.
// rounded() calls it for every rounding in this file, with the number of places passed as an
// integer.
qm::Keep g_round;  // the builtin round, taken at load

// Attributes of the element and of the objects it leads to.
const Name n_enContactoCon("enContactoCon");
const Name n_tipo("tipo");
const Name n_modoDefinicionU("modoDefinicionU");
const Name n_U("U");
const Name n_uConocida("uConocida");
const Name n_superficie("superficie");
const Name n_superficieCerramiento("superficieCerramiento");
const Name n_perimetro("perimetro");
const Name n_longitud("longitud");
const Name n_altura("altura");
const Name n_profundidad("profundidad");
const Name n_espesorCapaProteccionTierra("espesorCapaProteccionTierra");
const Name n_tieneAislamiento("tieneAislamiento");
const Name n_tieneAislamientoElCerramiento("tieneAislamientoElCerramiento");
const Name n_definidoPorCapas("definidoPorCapas");
const Name n_definidoPorTipoAislamiento("definidoPorTipoAislamiento");
const Name n_definidoPorEspesorAislamiento("definidoPorEspesorAislamiento");
const Name n_espesorAislamiento("espesorAislamiento");
const Name n_resistenciaAislamiento("resistenciaAislamiento");
const Name n_resistenciaForjado("resistenciaForjado");
const Name n_arrayDatosAislamiento("arrayDatosAislamiento");
const Name n_sistemaConstructivo("sistemaConstructivo");
const Name n_masaM2("masaM2");
const Name n_masaM2Conocida("masaM2Conocida");
const Name n_tipoEspacioNoHabitable("tipoEspacioNoHabitable");
const Name n_modoDefinicionUparticion("modoDefinicionUparticion");
const Name n_UparticionConocidaDefinidaPorTransmitanciaTermica("UparticionConocidaDefinidaPorTransmitanciaTermica");
const Name n_UParticionConocida("UParticionConocida");
const Name n_sistemaConstructivoParticion("sistemaConstructivoParticion");
const Name n_volumenEspacioNoHabitable("volumenEspacioNoHabitable");
const Name n_modoDefinirResistencia("modoDefinirResistencia");
const Name n_tipoInstalacionAislamiento("tipoInstalacionAislamiento");
const Name n_proyecto("proyecto");
const Name n_datosGenerales("datosGenerales");
const Name n_normativaVigente("normativaVigente");
const Name n_alturaMediaLibre("alturaMediaLibre");
const Name n_UCerramiento("UCerramiento");
const Name n_densidadCerramiento("densidadCerramiento");
// host operations of the element
const Name n_convertirACerramientoConocido("convertirACerramientoConocido");
// Called with keyword arguments only, by the ground-facade and ground-floor default handlers.
// Whatever it returns is handed back to the host unchanged as the handler's result.
const Name n_convertirACerramientoEstimado("convertirACerramientoEstimado");
const Name n_getIndiceGradoVentilacion("getIndiceGradoVentilacion");
const Name n_getCasoAislamiento("getCasoAislamiento");
// module globals and envelope-table functions
const Name n_annexRules("annexRules");
// Module globals, bound at load from the shellData imports. table_function reads them from the
// module's globals on each use, so rebinding either name in the module changes later calls.
const Name n_valueTables("valueTables");
const Name n_cubiertaTerreno("cubiertaTerreno");
const Name n_camaraSanitaria("camaraSanitaria");
const Name n_particionesInterioresCaso1("particionesInterioresCaso1");
const Name n_particionesInterioresCaso2("particionesInterioresCaso2");
const Name n_particionesInterioresResistencias("particionesInterioresResistencias");

// The class's own methods, as the dispatchers look them up on `self`.
const Name n_anadirAislamientoACerramiento("anadirAislamientoACerramiento");
// Each handler name is the key that delegate and the dispatchers look up on self. It must match
// the name passed to method() or k.method() in the module init, or the lookup raises
// AttributeError at dispatch time.
const Name n_anadirAislamiento_cerramientoContactoAire("anadirAislamiento_cerramientoContactoAire");
const Name n_anadirAislamiento_terreno_fachadaDefecto("anadirAislamiento_terreno_fachadaDefecto");
const Name n_anadirAislamiento_terreno_cubiertaDefecto("anadirAislamiento_terreno_cubiertaDefecto");
const Name n_anadirAislamiento_terreno_sueloDefecto("anadirAislamiento_terreno_sueloDefecto");
const Name n_anadirAislamiento_terreno_fachadaEstimadas("anadirAislamiento_terreno_fachadaEstimadas");
const Name n_anadirAislamiento_terreno_cubiertaEstimada("anadirAislamiento_terreno_cubiertaEstimada");
const Name n_anadirAislamiento_terreno_sueloEstimadas("anadirAislamiento_terreno_sueloEstimadas");
const Name n_anadirAislamiento_terreno_cubiertaConocida("anadirAislamiento_terreno_cubiertaConocida");
const Name n_anadirAislamiento_cerramientoContactoTerreno("anadirAislamiento_cerramientoContactoTerreno");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior("anadirAislamiento_particionInteriorHorizontalInferior");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_Conocida("anadirAislamiento_particionInteriorHorizontalInferior_Conocida");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_Defecto("anadirAislamiento_particionInteriorHorizontalInferior_Defecto");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_Estimada("anadirAislamiento_particionInteriorHorizontalInferior_Estimada");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida");
const Name n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto");
const Name n_anadirAislamiento_particionInteriorHorizontalSuperior("anadirAislamiento_particionInteriorHorizontalSuperior");
const Name n_anadirAislamiento_particionInteriorVertical("anadirAislamiento_particionInteriorVertical");
const Name n_anadirAislamiento_particionInterior_PorDefecto("anadirAislamiento_particionInterior_PorDefecto");
const Name n_anadirAislamiento_particionInterior_Conocida("anadirAislamiento_particionInterior_Conocida");
const Name n_anadirAislamiento_particionInterior_Estimada("anadirAislamiento_particionInterior_Estimada");

// Kinds of unheated space under a lower partition (unicode texts, UTF-8 here).
const char* const kCamaraSanitaria = "C\xc3\xa1mara Sanitaria";
// Compared with text_eq_strict against the element's tipoEspacioNoHabitable. A byte attribute
// holding non-ASCII raises UnicodeDecodeError instead of simply not matching.
const char* const kGarajeEnterrado = "Garaje/espacio enterrado";
const char* const kLocalSuperficie = "Local en superficie";

// Bounds of the back-calculation searches.  Each search steps its unknown by
// 0.01 until the rule reproduces the element's U within 0.01; past these
// physical limits no real element can be matched, and the search gives up.
const int kPasosResistenciaForjado = 2000;  // floor resistance 0 .. 20 m2K/W
// Starting at 0.1, 990 steps of 0.01 reach about 10.0, so up to 991 partition U-values are tried.
const int kPasosUParticion = 990;           // partition U 0.1 .. 10 W/m2K

// ---------------------------------------------------------------- helpers

inline Ref get(PyObject* o, const Name& n) { return qm::getattr(o, n); }
// Writes go straight to the object. No handler saves old values, so an error after a set leaves
// the earlier writes in place.
inline void set(PyObject* o, const Name& n, PyObject* v) { qm::setattr(o, n, v); }

// 1 / x with the integer 1, under classic division.
Ref reciprocal(PyObject* x) {
    // Under classic division an integer U floors. U = 2 gives 1 / 2 = 0, while U = 2.0 gives 0.5,
    // so callers depend on the host storing U-values as floats.
    Ref one = qm::integer(1);
    return qm::div(one, x);
}

// The added layer's resistance: thickness / conductivity.
Ref layer_resistance(const Call& c) {
    // The thickness and conductivity sit at positions 1 and 2 of the call, after self. With the
    // defaults 0.0 and 1.0 the layer adds 0.0. A conductivity of 0 raises ZeroDivisionError before
    // anything is written.
    PyObject* espesor = c[1];
    PyObject* conductividad = c[2];
    return qm::div(espesor, conductividad);
}

Ref rounded(PyObject* x, long places) {
    // Python's round(x, places). The result type follows the round builtin, which gives a float
    // for a float x.
    Ref n = qm::integer(places);
    return qm::call(g_round, {x, n.get()});
}

// self.<method>(espesor, conductividad): the dispatchers' call of a handler.
Ref delegate(const Call& c, const Name& method) {
    // Looked up by name on self, not called directly, so a host subclass that overrides a handler
    // is the one that runs. The same two arguments are passed on positionally.
    PyObject* self = c[0];
    PyObject* espesor = c[1];
    PyObject* conductividad = c[2];
    return qm::call_method(self, method, {espesor, conductividad});
}

// The host's conversion builds a separate element. Handlers that call it set their results on the
// returned element and return that element, not self.
Ref convert_to_known(PyObject* self) { return qm::call_method(self, n_convertirACerramientoConocido); }

// A handler's result in known mode: the element itself, its known U set to
// `u` rounded to two places.
Ref keep_with_rounded_u(PyObject* self, PyObject* u) {
    // Used for the crawl-space and garage handlers in known mode: the element stays what it is,
    // and only uConocida changes.
    Ref rounded_u = rounded(u, 2);
    set(self, n_uConocida, rounded_u);
    return Ref::borrow(self);
}

// A handler's result in default mode: the element converted into a known
// one, whose known U is `u` rounded to two places.
Ref convert_with_rounded_u(PyObject* self, PyObject* u) {
    Ref nuevoCerramiento = convert_to_known(self);
    Ref rounded_u = rounded(u, 2);
    set(nuevoCerramiento, n_uConocida, rounded_u);
    return nuevoCerramiento;
}

// annexRules.<function> or valueTables.valueTables, looked up now.
Ref table_function(const Call& c, const Name& module, const Name& function) {
    // c.global reads the name from the module globals at call time. A missing global raises
    // NameError-like failure from the lookup, and a missing function raises AttributeError.
    Ref mod = c.global(module);
    return get(mod, function);
}

// self.<attribute> == "<byte literal>"
bool attr_is_bytes(PyObject* self, const Name& n, const char* literal) {
    // The attribute is read again on every test. For example, the entry dispatcher can read
    // enContactoCon up to five times before finding a match.
    Ref v = get(self, n);
    return qm::bytes_eq(v, literal);
}

// self.<attribute> == u"<literal>"; a byte text that is not ASCII raises
// UnicodeDecodeError instead of comparing unequal.
bool attr_is_text(PyObject* self, const Name& n, const char* utf8_literal) {
    Ref v = get(self, n);
    // Used where the host's value may be unicode. For example, the tipo test on each row of the
    // ground table reads tipo again.
    return qm::text_eq_strict(v, utf8_literal);
}

// 1 / (1 / U + espesor / conductividad): a partition U with the layer added.
Ref improved_partition_u(const Call& c, PyObject* U) {
    // Example: U = 0.5 and a layer of 0.04 m at 0.04 W/mK give 1 / 0.5 = 2.0, plus 1.0, which is
    // 3.0, and 1 / 3.0 ≈ 0.333. None of the callers rounds this value.
    Ref inverse = reciprocal(U);
    Ref layer = layer_resistance(c);
    Ref total = qm::add(inverse, layer);
    return reciprocal(total);
}

// valueTables.valueTables(self.tipo, self.enContactoCon, datos, "Estimado")
Ref estimated_values(const Call& c, PyObject* datos) {
    PyObject* self = c[0];
    // valueTables.valueTables is called with the element's type and contact, the insulation data
    // list and the byte mode "Estimado". The caller reads UCerramiento and densidadCerramiento
    // from what it returns.
    Ref fn = table_function(c, n_valueTables, n_valueTables);
    Ref tipo = get(self, n_tipo);
    Ref contacto = get(self, n_enContactoCon);
    Ref modo = qm::bytes("Estimado");
    return qm::call(fn, {tipo.get(), contacto.get(), datos, modo.get()});
}

// The searches below give up past their physical limit: no value in range
// brings the rule within 0.01 of the element's U.  Nothing has been written.
[[noreturn]] void search_failed(const char* what, PyObject* U) {
    // The element's U goes into the message through repr. If repr fails or does not give a byte
    // string, the pending error is cleared and the message leaves out the U. %.200s cuts longer
    // texts to 200 characters.
    Ref text = Ref::steal_or_null(PyObject_Repr(U));
    if (!text || !PyString_Check(text.get())) {
        qm::clear_error();
        qm::raise_format(PyExc_ValueError, "%s reproduce la U del cerramiento", what);
    }
    qm::raise_format(PyExc_ValueError, "%s reproduce la U del cerramiento (U = %.200s)", what,
                     PyString_AS_STRING(text.get()));
}

// ---------------------------------------------------------------- entry and air

Ref py_AnadirAislamientoACerramiento_anadirAislamientoACerramiento(const Call& c) {
    // The tests run in a fixed order. Contact values other than the five listed fall through and
    // return self unchanged, with no writes.
    PyObject* self = c[0];
    if (attr_is_bytes(self, n_enContactoCon, "aire")) return delegate(c, n_anadirAislamiento_cerramientoContactoAire);
    if (attr_is_bytes(self, n_enContactoCon, "terreno")) return delegate(c, n_anadirAislamiento_cerramientoContactoTerreno);
    if (attr_is_bytes(self, n_enContactoCon, "horizontal superior")) return delegate(c, n_anadirAislamiento_particionInteriorHorizontalSuperior);
    if (attr_is_bytes(self, n_enContactoCon, "horizontal inferior")) return delegate(c, n_anadirAislamiento_particionInteriorHorizontalInferior);
    if (attr_is_bytes(self, n_enContactoCon, "vertical")) return delegate(c, n_anadirAislamiento_particionInteriorVertical);
    return Ref::borrow(self);
}

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_cerramientoContactoAire(const Call& c) {
    PyObject* self = c[0];
    // Air-contact rule: the new U is 1 / (1 / U + layer), rounded to three places. The other
    // handlers round to two places.
    Ref U = get(self, n_U);
    Ref inverse = reciprocal(U);
    Ref layer = layer_resistance(c);
    Ref resistenciaTermicaNueva = qm::add(inverse, layer);
    Ref newInverse = reciprocal(resistenciaTermicaNueva);
    // Example: U = 0.5 with a layer of 1.0 gives 1 / 3.0, which rounds to 0.333.
    Ref nuevaU = rounded(newInverse, 3);

    Ref modo = get(self, n_modoDefinicionU);
    // Default and estimated elements are converted and carry the new U as known. Any other mode
    // keeps self and changes it in place.
    if (qm::bytes_eq(modo, "Por defecto") || qm::bytes_eq(modo, "Estimadas")) {
        Ref nuevoCerramiento = convert_to_known(self);
        set(nuevoCerramiento, n_uConocida, nuevaU);
        return nuevoCerramiento;
    }
    Ref capas = get(self, n_definidoPorCapas);
    // A layered element stops being layered. Its construction's mass per m2 is copied into
    // masaM2Conocida first, so a mass stays defined once the layers no longer give it.
    if (qm::truth(capas)) {
        set(self, n_definidoPorCapas, Py_False);
        Ref sistema = get(self, n_sistemaConstructivo);
        Ref masa = get(sistema, n_masaM2);
        set(self, n_masaM2Conocida, masa);
    }
    set(self, n_uConocida, nuevaU);
    return Ref::borrow(self);
}

// ---------------------------------------------------------------- ground

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_cerramientoContactoTerreno(const Call& c) {
    // A (tipo, modo) pair selects a handler. tipo is compared as unicode and modo as bytes. Rows
    // are tried in order, and tipo is read again for each row.
    PyObject* self = c[0];
    static const struct {
        const char* tipo;
        const char* modo;
        const Name* handler;
    } rows[] = {
        {"Fachada", "Por defecto", &n_anadirAislamiento_terreno_fachadaDefecto},  {"Cubierta", "Por defecto", &n_anadirAislamiento_terreno_cubiertaDefecto},
        {"Suelo", "Por defecto", &n_anadirAislamiento_terreno_sueloDefecto},      {"Fachada", "Estimadas", &n_anadirAislamiento_terreno_fachadaEstimadas},
        {"Cubierta", "Estimadas", &n_anadirAislamiento_terreno_cubiertaEstimada}, {"Suelo", "Estimadas", &n_anadirAislamiento_terreno_sueloEstimadas},
        {"Cubierta", "Conocidas", &n_anadirAislamiento_terreno_cubiertaConocida},
    };
    for (const auto& row : rows) {
        if (attr_is_text(self, n_tipo, row.tipo) && attr_is_bytes(self, n_modoDefinicionU, row.modo))
            return delegate(c, *row.handler);
    }
    // This line is reached, for example, for a ground facade or floor in known mode: no row lists
    // them, so they come back as they were.
    return Ref::borrow(self);  // no handler for this type and mode: nothing to change
}

// A default ground facade becomes an estimated element with the new layer as its insulation. The
// layer resistance is rounded to three places, and the buried depth is fixed at 0.5. Nothing is
// written to self here.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_fachadaDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref layer = layer_resistance(c);
    Ref resistenciaNuevoAislamiento = rounded(layer, 3);
    Ref convert = get(self, n_convertirACerramientoEstimado);
    Ref depth = qm::real(0.5);
    return qm::call_kw(convert, {},
                       {{"tieneAislamiento", Py_True},
                        {"definidoPorTipoAislamiento", Py_False},
                        {"resistenciaAislamiento", resistenciaNuevoAislamiento.get()},
                        {"profundidadEnterrado", depth.get()}});
}

// A roof against the ground whose insulation has the resistance
// `resistencia`: the element converted into a known one, with the U of the
// buried-roof rule for the wall U of its estimated values under the earth
// cover, and the mass of the estimated values plus that of the earth
// (1800 kg/m3).  `depth()` gives the earth cover's depth at each use.
template <class Depth>
Ref convert_buried_roof(const Call& c, PyObject* resistencia, Depth depth) {
    // The estimated values are asked for with [[resistencia]], a list holding one insulation
    // datum, as the table function expects. Its UCerramiento is the wall U that the buried-roof
    // rule takes.
    PyObject* self = c[0];
    Ref dato = qm::list_of({resistencia});
    Ref arrayDatosAislamiento = qm::list_of({dato.get()});
    Ref valoresNuevoCerr = estimated_values(c, arrayDatosAislamiento);
    Ref Umuro = get(valoresNuevoCerr, n_UCerramiento);
    Ref rule = table_function(c, n_annexRules, n_cubiertaTerreno);
    // depth() is called twice, once here for the rule and once for the earth mass below. The
    // estimated-mode caller reads the element's attribute at each call.
    Ref profundidad = depth();
    Ref Utotal = qm::call_kw(rule, {}, {{"U", Umuro.get()}, {"profundidad", profundidad.get()}});
    Ref nuevoCerramiento = convert_to_known(self);
    Ref u = rounded(Utotal, 2);
    set(nuevoCerramiento, n_uConocida, u);
    Ref densidad = get(valoresNuevoCerr, n_densidadCerramiento);
    // Earth at 1800 kg/m3. Example: a cover 0.5 deep adds 1800 × 0.5 = 900 kg/m2 to the estimated
    // density.
    Ref perM3 = qm::real(1800.0);
    Ref espesor = depth();
    Ref tierra = qm::mul(perM3, espesor);
    Ref masa = qm::add(densidad, tierra);
    set(nuevoCerramiento, n_masaM2Conocida, masa);
    return nuevoCerramiento;
}

// Default roof against the ground: the layer alone is the insulation, under a fixed 0.5 of earth.
// Unlike the facade and floor default handlers, its resistance is not rounded before use.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaDefecto(const Call& c) {
    Ref resistenciaNuevoAislamiento = layer_resistance(c);
    Ref profundidad = qm::real(0.5);
    return convert_buried_roof(c, resistenciaNuevoAislamiento, [&] { return profundidad; });
}

// Default ground floor: becomes an estimated element whose perimeter is built from its sides when
// known, or from its area as a square otherwise.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_sueloDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref layer = layer_resistance(c);
    Ref resistenciaNuevoAislamiento = rounded(layer, 3);

    // Sides are used only when both longitud and altura are truthy. A zero or None in either falls
    // back to the square estimate.
    bool sides = false;
    {
        Ref longitud = get(self, n_longitud);
        if (qm::truth(longitud)) {
            Ref altura = get(self, n_altura);
            sides = qm::truth(altura);
        }
    }
    Ref perimetro;
    if (sides) {
        // Example: longitud 10 and altura 5 give 2 × 10 + 2 × 5 = 30.
        Ref two = qm::integer(2);
        Ref longitud = get(self, n_longitud);
        Ref a = qm::mul(two, longitud);
        Ref altura = get(self, n_altura);
        Ref b = qm::mul(two, altura);
        perimetro = qm::add(a, b);
    } else {
        // Example: an area of 100 gives 100 ** 0.5 = 10.0 as the side, and a perimeter of 40.0.
        Ref superficie = get(self, n_superficie);
        Ref half = qm::real(0.5);
        Ref side = qm::power(superficie, half);
        Ref four = qm::integer(4);
        perimetro = qm::mul(four, side);
    }

    Ref profundidad = get(self, n_profundidad);
    Ref limit = qm::real(0.5);
    // A depth of 0.5 or less puts the layer's resistance under resistenciaAislamiento. Anything
    // deeper puts it under resistenciaForjado. Only one of the two keywords is passed.
    const bool shallow = qm::le(profundidad, limit);
    Ref convert = get(self, n_convertirACerramientoEstimado);
    Ref continuo = qm::text("Continuo");
    Ref conocida = qm::text("Conocida");
    // profundidad is read again here for the buried-depth keyword, separately from the read used
    // for the test.
    Ref enterrado = get(self, n_profundidad);
    return qm::call_kw(convert, {},
                       {{"tieneAislamiento", Py_True},
                        {"perimetro", perimetro.get()},
                        {"tipoInstalacionAislamiento", continuo.get()},
                        {"modoDefinirResistencia", conocida.get()},
                        {"definidoPorEspesorAislamiento", Py_False},
                        {shallow ? "resistenciaAislamiento" : "resistenciaForjado", resistenciaNuevoAislamiento.get()},
                        {"profundidadEnterrado", enterrado.get()}});
}

// The insulation resistance of an element after the retrofit, rounded to
// three places: the new layer's, plus that of the insulation it had
// (`previous()`, asked only when it had one); the element is then marked as
// insulated.
template <class Previous>
Ref insulated_resistance(PyObject* self, PyObject* nueva, Previous previous) {
    // Example: an element already insulated with 1.5 and a new layer of 1.0 gives 2.5. An
    // uninsulated element gives the layer alone, 1.0. In both cases tieneAislamiento is set only
    // after the sum succeeds.
    Ref total;
    Ref tiene = get(self, n_tieneAislamiento);
    if (qm::truth(tiene)) {
        Ref anterior = previous();
        Ref sum = qm::add(anterior, nueva);
        total = rounded(sum, 3);
    } else {
        total = rounded(nueva, 3);
    }
    set(self, n_tieneAislamiento, Py_True);
    return total;
}

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_fachadaEstimadas(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layer_resistance(c);
    // The previous resistance is the stored resistenciaAislamiento when the element is not defined
    // by insulation type. Otherwise it is 1 / U of the estimated values for its own insulation
    // data.
    Ref resistenciaTotalAislamiento = insulated_resistance(self, resistenciaNuevoAislamiento, [&] {
        Ref porTipo = get(self, n_definidoPorTipoAislamiento);
        if (!qm::truth(porTipo)) return get(self, n_resistenciaAislamiento);
        Ref fn = table_function(c, n_valueTables, n_valueTables);
        Ref tipo = get(self, n_tipo);
        Ref contacto = get(self, n_enContactoCon);
        Ref datos = get(self, n_arrayDatosAislamiento);
        Ref modo = qm::bytes("Estimado");
        Ref valoresCerrInicial = qm::call(fn, {tipo.get(), contacto.get(), datos.get(), modo.get()});
        Ref Uinicial = get(valoresCerrInicial, n_UCerramiento);
        return reciprocal(Uinicial);
    });
    set(self, n_definidoPorTipoAislamiento, Py_False);
    set(self, n_resistenciaAislamiento, resistenciaTotalAislamiento);
    return Ref::borrow(self);
}

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaEstimada(const Call& c) {
    PyObject* self = c[0];
    // An insulated roof takes its previous resistance from the second entry of
    // arrayDatosAislamiento only. The list must then hold at least two items, or getitem raises
    // IndexError before anything is written.
    Ref resistenciaAislamientoInicial;
    Ref tiene = get(self, n_tieneAislamiento);
    if (qm::truth(tiene)) {
        Ref fn = table_function(c, n_valueTables, n_valueTables);
        Ref tipo = get(self, n_tipo);
        Ref contacto = get(self, n_enContactoCon);
        Ref datos = get(self, n_arrayDatosAislamiento);
        Ref segundo = qm::getitem(datos, static_cast<Py_ssize_t>(1));
        Ref lista = qm::list_of({segundo.get()});
        Ref modo = qm::bytes("Estimado");
        Ref valoresCerrInicial = qm::call(fn, {tipo.get(), contacto.get(), lista.get(), modo.get()});
        Ref Uinicial = get(valoresCerrInicial, n_UCerramiento);
        resistenciaAislamientoInicial = reciprocal(Uinicial);
    } else {
        // An uninsulated roof starts from 0.0, so the total is the new layer alone.
        resistenciaAislamientoInicial = qm::real(0.0);
    }
    Ref resistenciaNuevoAislamiento = layer_resistance(c);
    Ref resistenciaTotalAislamiento = qm::add(resistenciaAislamientoInicial, resistenciaNuevoAislamiento);
    // The earth cover is read again at each use.
    return convert_buried_roof(c, resistenciaTotalAislamiento, [&] { return get(self, n_espesorCapaProteccionTierra); });
}

// Estimated ground floor: the element is changed in place, never converted.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_sueloEstimadas(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layer_resistance(c);
    Ref resistenciaTotalAislamiento = insulated_resistance(self, resistenciaNuevoAislamiento, [&] {
        Ref porEspesor = get(self, n_definidoPorEspesorAislamiento);
        if (!qm::truth(porEspesor)) return get(self, n_resistenciaForjado);
        Ref espesor = get(self, n_espesorAislamiento);
        // A thickness-defined insulation is valued at conductivity 0.046. Example: a thickness of
        // 0.092 gives 2.0, and adding a 1.0 layer gives 3.0.
        Ref lambda = qm::real(0.046);
        return qm::div(espesor, lambda);
    });
    Ref conocida = qm::text("Conocida");
    set(self, n_modoDefinirResistencia, conocida);
    set(self, n_definidoPorEspesorAislamiento, Py_False);
    Ref profundidad = get(self, n_profundidad);
    Ref limit = qm::real(0.5);
    // The same 0.5 depth threshold as the default floor. Deeper floors also have their
    // installation set to continuous, and their previous resistenciaAislamiento is left as it was.
    if (qm::le(profundidad, limit)) {
        set(self, n_resistenciaAislamiento, resistenciaTotalAislamiento);
    } else {
        Ref continuo = qm::text("Continuo");
        set(self, n_tipoInstalacionAislamiento, continuo);
        set(self, n_resistenciaForjado, resistenciaTotalAislamiento);
    }
    return Ref::borrow(self);
}

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaConocida(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layer_resistance(c);
    Ref u = get(self, n_uConocida);
    Ref inverse = reciprocal(u);
    Ref resistenciaTotalAislamiento = qm::add(inverse, resistenciaNuevoAislamiento);
    set(self, n_definidoPorTipoAislamiento, Py_False);
    Ref newInverse = reciprocal(resistenciaTotalAislamiento);
    Ref nueva = rounded(newInverse, 2);
    set(self, n_uConocida, nueva);
    return Ref::borrow(self);
}

// ---------------------------------------------------------------- partition dispatch

Ref dispatch_by_mode(const Call& c, const Name& porDefecto, const Name& conocidas, const Name& estimadas) {
    // modoDefinicionU is compared as bytes and read for each test. A mode that matches none of the
    // three returns self untouched.
    PyObject* self = c[0];
    if (attr_is_bytes(self, n_modoDefinicionU, "Por defecto")) return delegate(c, porDefecto);
    if (attr_is_bytes(self, n_modoDefinicionU, "Conocidas")) return delegate(c, conocidas);
    if (attr_is_bytes(self, n_modoDefinicionU, "Estimadas")) return delegate(c, estimadas);
    return Ref::borrow(self);  // unknown mode: nothing to change
}

// `local` is null where the mode has no handler for an above-ground space.
Ref dispatch_by_unheated_space(const Call& c, const Name& camara, const Name& garaje, const Name* local) {
    // The kinds are tried in the order crawl space, garage or buried space, then above-ground
    // space.
    PyObject* self = c[0];
    if (attr_is_text(self, n_tipoEspacioNoHabitable, kCamaraSanitaria)) return delegate(c, camara);
    if (attr_is_text(self, n_tipoEspacioNoHabitable, kGarajeEnterrado)) return delegate(c, garaje);
    if (local && attr_is_text(self, n_tipoEspacioNoHabitable, kLocalSuperficie)) return delegate(c, *local);
    return Ref::borrow(self);  // no handler for this space and mode: nothing to change
}

// A lower partition is dispatched first by U mode, then, inside each mode handler, by the kind of
// unheated space below it.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior(const Call& c) {
    return dispatch_by_mode(c, n_anadirAislamiento_particionInteriorHorizontalInferior_Defecto, n_anadirAislamiento_particionInteriorHorizontalInferior_Conocida, n_anadirAislamiento_particionInteriorHorizontalInferior_Estimada);
}
// Known and default lower partitions over an above-ground space reuse the air-contact handler,
// which works from U and modoDefinicionU only.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Conocida(const Call& c) { return dispatch_by_unheated_space(c, n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida, n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida, &n_anadirAislamiento_cerramientoContactoAire); }
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Defecto(const Call& c) { return dispatch_by_unheated_space(c, n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto, n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto, &n_anadirAislamiento_cerramientoContactoAire); }
// In estimated mode, an above-ground space has no handler, and the element comes back unchanged.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Estimada(const Call& c) { return dispatch_by_unheated_space(c, n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada, n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada, nullptr); }
// Upper and vertical partitions share the three general partition handlers.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalSuperior(const Call& c) {
    return dispatch_by_mode(c, n_anadirAislamiento_particionInterior_PorDefecto, n_anadirAislamiento_particionInterior_Conocida, n_anadirAislamiento_particionInterior_Estimada);
}
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorVertical(const Call& c) {
    return dispatch_by_mode(c, n_anadirAislamiento_particionInterior_PorDefecto, n_anadirAislamiento_particionInterior_Conocida, n_anadirAislamiento_particionInterior_Estimada);
}

// ---------------------------------------------------------------- partitions to unheated spaces

// New U of a partition in default or known mode: the element's U (or known U)
// divided by the reduction factor gives the partition's own U, which takes the
// layer and the factor of an insulated partition.
Ref reduced_partition_u(const Call& c, const Name& currentU) {
    // Under the "Anterior" regulation the current factor uses the case "Ninguno" with ventilation
    // index 1. Otherwise it uses "AisladoParticion" with 0. The improved factor always uses
    // "AisladoParticion" and 0.
    PyObject* self = c[0];
    Ref Api = get(self, n_superficie);
    Ref Ae = get(self, n_superficie);
    Ref proyecto = get(self, n_proyecto);
    Ref datos = get(proyecto, n_datosGenerales);
    Ref normativa = get(datos, n_normativaVigente);
    Ref casoAislamiento, gradoVentilacion;
    if (qm::text_eq_strict(normativa, "Anterior")) {
        casoAislamiento = qm::bytes("Ninguno");
        gradoVentilacion = qm::integer(1);
    } else {
        casoAislamiento = qm::bytes("AisladoParticion");
        gradoVentilacion = qm::integer(0);
    }
    Ref rule = table_function(c, n_annexRules, n_particionesInterioresCaso1);
    Ref b = qm::call(rule, {Api.get(), Ae.get(), casoAislamiento.get(), gradoVentilacion.get()});
    Ref U = get(self, currentU);
    // The element's U divided by b gives the partition's own U. Example: U 0.8 and b 0.8 give 1.0.
    // The layer of 1.0 brings it to 0.5, and an improved b of 0.8 gives 0.4.
    Ref UparticionInicial = qm::div(U, b);
    Ref UparticionMejorada = improved_partition_u(c, UparticionInicial);
    casoAislamiento = qm::bytes("AisladoParticion");
    gradoVentilacion = qm::integer(0);
    Ref rule2 = table_function(c, n_annexRules, n_particionesInterioresCaso1);
    // The rule is fetched and called again for the improved case, even when the first call used
    // the same case and index.
    Ref bMejorada = qm::call(rule2, {Api.get(), Ae.get(), casoAislamiento.get(), gradoVentilacion.get()});
    return qm::mul(bMejorada, UparticionMejorada);
}

// The result is set unrounded, unlike the crawl-space and garage handlers, which round to two
// places.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_PorDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref UCerramientoMejorado = reduced_partition_u(c, n_U);
    Ref nuevoCerramiento = convert_to_known(self);
    set(nuevoCerramiento, n_uConocida, UCerramientoMejorado);
    return nuevoCerramiento;
}

// Known mode starts from uConocida rather than U and changes the element in place.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_Conocida(const Call& c) {
    PyObject* self = c[0];
    Ref UCerramientoMejorado = reduced_partition_u(c, n_uConocida);
    set(self, n_uConocida, UCerramientoMejorado);
    return Ref::borrow(self);
}

// The partition's own known U: given as a transmittance, or that of its construction.
Ref known_partition_u(PyObject* self) {
    // A truthy transmittance flag uses UParticionConocida directly. Otherwise it takes U from the
    // partition's construction system.
    Ref porTransmitancia = get(self, n_UparticionConocidaDefinidaPorTransmitanciaTermica);
    if (qm::truth(porTransmitancia)) return get(self, n_UParticionConocida);
    Ref sistema = get(self, n_sistemaConstructivoParticion);
    return get(sistema, n_U);
}

// Api is the partition area and Ae is the area of the unheated space's enclosure. Each is read
// once and used for both factors.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_Estimada(const Call& c) {
    PyObject* self = c[0];
    Ref Api = get(self, n_superficie);
    Ref Ae = get(self, n_superficieCerramiento);
    Ref UparticionInicial;
    if (attr_is_text(self, n_modoDefinicionUparticion, "Conocida")) {
        UparticionInicial = known_partition_u(self);
    } else {
        Ref rule = table_function(c, n_annexRules, n_particionesInterioresCaso1);
        // With the partition unknown, the current factor comes from the host's own insulation case
        // and ventilation index.
        Ref caso = qm::call_method(self, n_getCasoAislamiento);
        Ref indice = qm::call_method(self, n_getIndiceGradoVentilacion);
        Ref bInicial = qm::call(rule, {Api.get(), Ae.get(), caso.get(), indice.get()});
        Ref U = get(self, n_U);
        UparticionInicial = qm::div(U, bInicial);
    }
    Ref UparticionMejorada = improved_partition_u(c, UparticionInicial);
    Ref aislado = get(self, n_tieneAislamientoElCerramiento);
    // The improved factor uses "AisladoCerramiento" when the enclosure is insulated and
    // "AisladoParticion" otherwise, always with ventilation index 0.
    Ref casoAislamiento = qm::bytes(qm::truth(aislado) ? "AisladoCerramiento" : "AisladoParticion");
    // The conversion happens before the improved factor is computed, so a failing rule call leaves
    // a converted element that is never returned.
    Ref nuevoCerramiento = convert_to_known(self);
    Ref rule = table_function(c, n_annexRules, n_particionesInterioresCaso1);
    Ref zero = qm::integer(0);
    Ref bMejorada = qm::call(rule, {Api.get(), Ae.get(), casoAislamiento.get(), zero.get()});
    Ref UCerramientoMejorado = qm::mul(bMejorada, UparticionMejorada);
    set(nuevoCerramiento, n_uConocida, UCerramientoMejorado);
    return nuevoCerramiento;
}

// ---------------------------------------------------------------- floors over crawl spaces

// Floor resistance that makes the crawl-space rule give the element's U: tried
// from 0 upwards in steps of 0.01 (a running sum) until within 0.01 of it.
Ref crawl_space_resistance(const Call& c, PyObject* B) {
    PyObject* self = c[0];
    // Starts as the integer 0. The first addition of 0.01 turns it into a float, and later values
    // are a running sum that can drift slightly from 0.01 × k.
    Ref Rparticion = qm::integer(0);
    Ref step = qm::real(0.01);
    Ref tolerance = qm::real(0.01);
    for (int pasos = 0;; ++pasos) {
        Ref rule = table_function(c, n_annexRules, n_camaraSanitaria);
        // The rule and the element's U are read again on every step. Each step costs one call to
        // the crawl-space rule.
        Ref Ucalculada = qm::call(rule, {B, Rparticion.get()});
        Ref U = get(self, n_U);
        Ref diff = qm::sub(Ucalculada, U);
        Ref error = qm::absolute(diff);
        // An error of exactly 0.01 is accepted, because only a greater error continues the search.
        // The first resistance that fits is returned.
        if (!qm::gt(error, tolerance)) return Rparticion;
        // The check follows the test, so the last value tried is also tested before the search
        // gives up.
        if (pasos == kPasosResistenciaForjado)
            search_failed("Ninguna resistencia del forjado sobre camara sanitaria entre 0 y 20 m2K/W", U);
        Rparticion = qm::add(Rparticion, step);
    }
}

// B of a square floor of the element's area.
Ref square_floor_b(PyObject* self) {
    // Example: an area of 100 gives a side of 10.0, a perimeter of 40.0, a semiperimeter of 20.0,
    // and B = 100 / 20.0 = 5.0.
    Ref superficie = get(self, n_superficie);
    Ref half = qm::real(0.5);
    Ref side = qm::power(superficie, half);
    Ref four = qm::integer(4);
    Ref perimetro = qm::mul(four, side);
    Ref superficie2 = get(self, n_superficie);
    Ref semiperimetro = qm::mul(half, perimetro);
    return qm::div(superficie2, semiperimetro);
}

// New U of a floor over a crawl space whose resistance is searched.
Ref crawl_space_searched_u(const Call& c) {
    PyObject* self = c[0];
    Ref B = square_floor_b(self);
    // The searched resistance plus the new layer is fed back into the same rule with the same B to
    // give the improved U.
    Ref RparticionInicial = crawl_space_resistance(c, B);
    Ref layer = layer_resistance(c);
    Ref RparticionMejorada = qm::add(RparticionInicial, layer);
    Ref rule = table_function(c, n_annexRules, n_camaraSanitaria);
    return qm::call(rule, {B.get(), RparticionMejorada.get()});
}

// Known mode keeps the element, and default mode converts it. Both set the searched result rounded
// to two places.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida(const Call& c) { return keep_with_rounded_u(c[0], crawl_space_searched_u(c)); }
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto(const Call& c) { return convert_with_rounded_u(c[0], crawl_space_searched_u(c)); }

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada(const Call& c) {
    PyObject* self = c[0];
    Ref superficie = get(self, n_superficie);
    Ref half = qm::real(0.5);
    // Estimated mode takes B from the element's own perimetro, not from the square estimate used
    // in the other two modes.
    Ref perimetro = get(self, n_perimetro);
    Ref semiperimetro = qm::mul(half, perimetro);
    Ref B = qm::div(superficie, semiperimetro);
    Ref RparticionInicial;
    if (attr_is_text(self, n_modoDefinicionUparticion, "Conocida")) {
        // A known partition U gives its resistance directly as 1 / U. Example: 0.5 gives 2.0, and
        // no search runs.
        Ref UparticionInicial = known_partition_u(self);
        RparticionInicial = reciprocal(UparticionInicial);
    } else {
        RparticionInicial = crawl_space_resistance(c, B);
    }
    Ref layer = layer_resistance(c);
    Ref RparticionMejorada = qm::add(RparticionInicial, layer);
    Ref rule = table_function(c, n_annexRules, n_camaraSanitaria);
    // This U is set unrounded on the converted element.
    Ref UcerramientoMejorado = qm::call(rule, {B.get(), RparticionMejorada.get()});
    Ref nuevoCerramiento = convert_to_known(self);
    set(nuevoCerramiento, n_uConocida, UcerramientoMejorado);
    return nuevoCerramiento;
}

// ---------------------------------------------------------------- floors over garages and buried spaces

// What the garage rule takes besides the two U-values: fixed values in the
// known and default modes, the element's own data (read on every use) in the
// estimated mode.
struct GarageData {
    // When true, the other three fields are ignored and may be null. They are borrowed pointers
    // that stay valid only while the caller's references live.
    bool fromElement;
    PyObject* superficieCerramiento;
    PyObject* gradoVentilacion;
    PyObject* volumen;
};

// Reduction factor b of the unheated space for a partition U.
Ref garage_factor(const Call& c, PyObject* Uparticion, const GarageData& d, PyObject* indice) {
    PyObject* self = c[0];
    Ref rule = table_function(c, n_annexRules, n_particionesInterioresCaso2);
    Ref superficie = get(self, n_superficie);
    if (!d.fromElement)
        return qm::call(rule, {superficie.get(), Uparticion, d.superficieCerramiento, indice, d.volumen});
    Ref Ae = get(self, n_superficieCerramiento);
    // In estimated mode, the element's area, enclosure area, ventilation index and volume are all
    // read again on each call, including every search step.
    Ref grado = qm::call_method(self, n_getIndiceGradoVentilacion);
    Ref volumen = get(self, n_volumenEspacioNoHabitable);
    return qm::call(rule, {superficie.get(), Uparticion, Ae.get(), grado.get(), volumen.get()});
}

// Partition U that, times its reduction factor, gives the element's U: tried
// from 0.1 upwards in steps of 0.01 (a running sum) until within 0.01 of it.
Ref garage_partition_u(const Call& c, const GarageData& d) {
    // The factor b depends on the partition U, so it is recomputed for every candidate. Example: a
    // candidate 1.0 with b 0.6 reproduces an element U between 0.59 and 0.61.
    PyObject* self = c[0];
    Ref UparticionInicial = qm::real(0.1);
    Ref step = qm::real(0.01);
    Ref tolerance = qm::real(0.01);
    for (int pasos = 0;; ++pasos) {
        Ref bInicial = garage_factor(c, UparticionInicial, d, d.gradoVentilacion);
        Ref Ucalculada = qm::mul(UparticionInicial, bInicial);
        Ref U = get(self, n_U);
        Ref diff = qm::sub(Ucalculada, U);
        Ref error = qm::absolute(diff);
        // As in the crawl-space search, an error of exactly 0.01 is accepted and the first fit is
        // returned.
        if (!qm::gt(error, tolerance)) return UparticionInicial;
        if (pasos == kPasosUParticion)
            search_failed("Ninguna U de la particion sobre garaje o espacio enterrado entre 0.1 y 10 W/m2K", U);
        UparticionInicial = qm::add(UparticionInicial, step);
    }
}

// New U of a floor over a garage in known or default mode.
Ref garage_known_or_default_u(const Call& c) {
    PyObject* self = c[0];
    Ref proyecto = get(self, n_proyecto);
    Ref datos = get(proyecto, n_datosGenerales);
    Ref normativa = get(datos, n_normativaVigente);
    // The ventilation index is 1 under "Anterior" and 0 otherwise. It is used only during the
    // search, and the improved factor below always uses 0.
    Ref gradoVentilacion = qm::integer(qm::text_eq_strict(normativa, "Anterior") ? 1 : 0);
    Ref superficieCerramiento = get(self, n_superficie);
    Ref superficie = get(self, n_superficie);
    Ref proyecto2 = get(self, n_proyecto);
    Ref altura = get(proyecto2, n_alturaMediaLibre);
    // The volume of the space is the element's area times the project's mean free height. Example:
    // 50 × 2.5 gives 125.
    Ref volumenEspacioNH = qm::mul(superficie, altura);
    // The fixed data borrow the local references above, which outlive every use within this
    // function.
    const GarageData d = {false, superficieCerramiento.get(), gradoVentilacion.get(), volumenEspacioNH.get()};
    Ref UparticionInicial = garage_partition_u(c, d);
    Ref UparticionMejorada = improved_partition_u(c, UparticionInicial);
    Ref zero = qm::integer(0);
    Ref bMejorada = garage_factor(c, UparticionMejorada, d, zero);
    return qm::mul(bMejorada, UparticionMejorada);
}

// Known mode keeps the element, and default mode converts it. Both set the result rounded to two
// places.
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida(const Call& c) { return keep_with_rounded_u(c[0], garage_known_or_default_u(c)); }
Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto(const Call& c) { return convert_with_rounded_u(c[0], garage_known_or_default_u(c)); }

Ref py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada(const Call& c) {
    PyObject* self = c[0];
    const GarageData d = {true, nullptr, nullptr, nullptr};
    Ref UparticionInicial;
    if (attr_is_text(self, n_modoDefinicionUparticion, "Conocida")) {
        // A known partition given by its construction has its U passed through the resistances
        // rule for a lower horizontal position before use.
        Ref porTransmitancia = get(self, n_UparticionConocidaDefinidaPorTransmitanciaTermica);
        if (qm::truth(porTransmitancia)) {
            UparticionInicial = get(self, n_UParticionConocida);
        } else {
            Ref sistema = get(self, n_sistemaConstructivoParticion);
            Ref UparticionSinResistencias = get(sistema, n_U);
            Ref rule = table_function(c, n_annexRules, n_particionesInterioresResistencias);
            Ref posicion = qm::bytes("HorizontalInferior");
            UparticionInicial = qm::call(rule, {UparticionSinResistencias.get(), posicion.get()});
        }
    } else {
        UparticionInicial = garage_partition_u(c, d);
    }
    Ref UparticionMejorada = improved_partition_u(c, UparticionInicial);
    // With the data taken from the element, the index argument is unused, so null is passed.
    Ref bMejorada = garage_factor(c, UparticionMejorada, d, nullptr);
    Ref UcerramientoMejorado = qm::mul(bMejorada, UparticionMejorada);
    // Conversion happens only after every calculation has succeeded. The improved U is set
    // unrounded.
    Ref nuevoCerramiento = convert_to_known(self);
    set(nuevoCerramiento, n_uConocida, UcerramientoMejorado);
    return nuevoCerramiento;
}

const char kClassDoc[] =
    "\n    Metodo para que Cerramiento herede de el"
    "\n    Se le indica el espesor y la conductividad del aislamiento anadido y modifica el Cerramiento. "
    "Si es posible lo convierte en Cerramiento Conocido y se indica la U"
    "\n    ";

}  // namespace

// round is taken before the imports. Binding annexRules and valueTables as module globals is what
// lets table_function find them on every call.
QM_MODULE_INIT(insulationRetrofit) {
    QM_AT; g_round = m.builtin("round");
    QM_AT; m.bind("annexRules", m.import_dotted("shellData.annexRules"));
    QM_AT; m.bind("valueTables", m.import_dotted("shellData.valueTables"));
    QM_AT; {
        // The parameter list shared by the three handlers that have no defaults.
        const std::vector<qm::Param> params = {"self", "espesorNuevoAislamiento", "conductividadNuevoAislamiento"};
        auto k = m.cls("AnadirAislamientoACerramiento", {}, kClassDoc);
        // Methods with the defaults 0.0 and 1.0; a new pair of defaults for each, as each def makes its own.
        auto method = [&](const Name& n, qm::Impl impl) {
            k.method(n.c_str(), {"self", qm::arg("espesorNuevoAislamiento") = qm::real(0.0),
                     qm::arg("conductividadNuevoAislamiento") = qm::real(1.0)}, impl);
        };
        method(n_anadirAislamientoACerramiento, py_AnadirAislamientoACerramiento_anadirAislamientoACerramiento);
        method(n_anadirAislamiento_cerramientoContactoAire, py_AnadirAislamientoACerramiento_anadirAislamiento_cerramientoContactoAire);
        method(n_anadirAislamiento_terreno_fachadaDefecto, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_fachadaDefecto);
        method(n_anadirAislamiento_terreno_cubiertaDefecto, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaDefecto);
        method(n_anadirAislamiento_terreno_sueloDefecto, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_sueloDefecto);
        method(n_anadirAislamiento_terreno_fachadaEstimadas, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_fachadaEstimadas);
        method(n_anadirAislamiento_terreno_cubiertaEstimada, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaEstimada);
        method(n_anadirAislamiento_terreno_sueloEstimadas, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_sueloEstimadas);
        method(n_anadirAislamiento_terreno_cubiertaConocida, py_AnadirAislamientoACerramiento_anadirAislamiento_terreno_cubiertaConocida);
        method(n_anadirAislamiento_cerramientoContactoTerreno, py_AnadirAislamientoACerramiento_anadirAislamiento_cerramientoContactoTerreno);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_Conocida, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Conocida);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_Defecto, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Defecto);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_Estimada, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_Estimada);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida);
        method(n_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto);
        method(n_anadirAislamiento_particionInteriorHorizontalSuperior, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorHorizontalSuperior);
        method(n_anadirAislamiento_particionInteriorVertical, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInteriorVertical);
        // The three partition handlers take both values as required arguments.
        k.method(n_anadirAislamiento_particionInterior_PorDefecto.c_str(), params, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_PorDefecto);
        k.method(n_anadirAislamiento_particionInterior_Conocida.c_str(), params, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_Conocida);
        k.method(n_anadirAislamiento_particionInterior_Estimada.c_str(), params, py_AnadirAislamientoACerramiento_anadirAislamiento_particionInterior_Estimada);
        // The class is bound only after all its methods are registered. The host's Cerramiento
        // inherits it, so every method runs with a host element as self.
        m.bind("AnadirAislamientoACerramiento", k.build());
    }
}
