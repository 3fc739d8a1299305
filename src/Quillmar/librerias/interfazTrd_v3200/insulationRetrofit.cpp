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

qm::Keep g_round;  // the builtin round, taken at load

// An interned attribute name spelt as its identifier.
#define ATTR_NAME(id) const Name id(#id)
namespace at {
ATTR_NAME(enContactoCon);
ATTR_NAME(tipo);
ATTR_NAME(modoDefinicionU);
ATTR_NAME(U);
ATTR_NAME(uConocida);
ATTR_NAME(superficie);
ATTR_NAME(superficieCerramiento);
ATTR_NAME(perimetro);
ATTR_NAME(longitud);
ATTR_NAME(altura);
ATTR_NAME(profundidad);
ATTR_NAME(espesorCapaProteccionTierra);
ATTR_NAME(tieneAislamiento);
ATTR_NAME(tieneAislamientoElCerramiento);
ATTR_NAME(definidoPorCapas);
ATTR_NAME(definidoPorTipoAislamiento);
ATTR_NAME(definidoPorEspesorAislamiento);
ATTR_NAME(espesorAislamiento);
ATTR_NAME(resistenciaAislamiento);
ATTR_NAME(resistenciaForjado);
ATTR_NAME(arrayDatosAislamiento);
ATTR_NAME(sistemaConstructivo);
ATTR_NAME(masaM2);
ATTR_NAME(masaM2Conocida);
ATTR_NAME(tipoEspacioNoHabitable);
ATTR_NAME(modoDefinicionUparticion);
ATTR_NAME(UparticionConocidaDefinidaPorTransmitanciaTermica);
ATTR_NAME(UParticionConocida);
ATTR_NAME(sistemaConstructivoParticion);
ATTR_NAME(volumenEspacioNoHabitable);
ATTR_NAME(modoDefinirResistencia);
ATTR_NAME(tipoInstalacionAislamiento);
ATTR_NAME(proyecto);
ATTR_NAME(datosGenerales);
ATTR_NAME(normativaVigente);
ATTR_NAME(alturaMediaLibre);
ATTR_NAME(UCerramiento);
ATTR_NAME(densidadCerramiento);
// host operations of the element
ATTR_NAME(convertirACerramientoConocido);
ATTR_NAME(convertirACerramientoEstimado);
ATTR_NAME(getIndiceGradoVentilacion);
ATTR_NAME(getCasoAislamiento);
// module globals and envelope-table functions
ATTR_NAME(annexRules);
ATTR_NAME(valueTables);
ATTR_NAME(cubiertaTerreno);
ATTR_NAME(camaraSanitaria);
ATTR_NAME(particionesInterioresCaso1);
ATTR_NAME(particionesInterioresCaso2);
ATTR_NAME(particionesInterioresResistencias);
}  // namespace at
#undef ATTR_NAME

// The class's own methods, as the dispatchers look them up on `self`.
namespace mt {
const Name entrada("anadirAislamientoACerramiento");
const Name aire("anadirAislamiento_cerramientoContactoAire");
const Name fachadaDefecto("anadirAislamiento_terreno_fachadaDefecto");
const Name cubiertaDefecto("anadirAislamiento_terreno_cubiertaDefecto");
const Name sueloDefecto("anadirAislamiento_terreno_sueloDefecto");
const Name fachadaEstimadas("anadirAislamiento_terreno_fachadaEstimadas");
const Name cubiertaEstimada("anadirAislamiento_terreno_cubiertaEstimada");
const Name sueloEstimadas("anadirAislamiento_terreno_sueloEstimadas");
const Name cubiertaConocida("anadirAislamiento_terreno_cubiertaConocida");
const Name terreno("anadirAislamiento_cerramientoContactoTerreno");
const Name inferior("anadirAislamiento_particionInteriorHorizontalInferior");
const Name inferiorConocida("anadirAislamiento_particionInteriorHorizontalInferior_Conocida");
const Name inferiorDefecto("anadirAislamiento_particionInteriorHorizontalInferior_Defecto");
const Name inferiorEstimada("anadirAislamiento_particionInteriorHorizontalInferior_Estimada");
const Name garajeConocida("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida");
const Name garajeEstimada("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada");
const Name garajeDefecto("anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto");
const Name camaraEstimada("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada");
const Name camaraConocida("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida");
const Name camaraDefecto("anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto");
const Name superior("anadirAislamiento_particionInteriorHorizontalSuperior");
const Name vertical("anadirAislamiento_particionInteriorVertical");
const Name particionPorDefecto("anadirAislamiento_particionInterior_PorDefecto");
const Name particionConocida("anadirAislamiento_particionInterior_Conocida");
const Name particionEstimada("anadirAislamiento_particionInterior_Estimada");
}  // namespace mt

// Kinds of unheated space under a lower partition (unicode texts, UTF-8 here).
const char* const kCamaraSanitaria = "C\xc3\xa1mara Sanitaria";
const char* const kGarajeEnterrado = "Garaje/espacio enterrado";
const char* const kLocalSuperficie = "Local en superficie";

// Bounds of the back-calculation searches.  Each search steps its unknown by
// 0.01 until the rule reproduces the element's U within 0.01; past these
// physical limits no real element can be matched, and the search gives up.
const int kPasosResistenciaForjado = 2000;  // floor resistance 0 .. 20 m2K/W
const int kPasosUParticion = 990;           // partition U 0.1 .. 10 W/m2K

// ---------------------------------------------------------------- helpers

inline Ref get(PyObject* o, const Name& n) { return qm::getattr(o, n); }
inline void set(PyObject* o, const Name& n, PyObject* v) { qm::setattr(o, n, v); }

// 1 / x with the integer 1, under classic division.
Ref reciprocal(PyObject* x) {
    Ref one = qm::integer(1);
    return qm::div(one, x);
}

// The added layer's resistance: thickness / conductivity.
Ref layerResistance(const Call& c) { return qm::div(c[1], c[2]); }

Ref rounded(PyObject* x, long places) {
    Ref n = qm::integer(places);
    return qm::call(g_round, {x, n.get()});
}

// self.<method>(espesor, conductividad): the dispatchers' call of a handler.
Ref delegate(const Call& c, const Name& method) { return qm::call_method(c[0], method, {c[1], c[2]}); }

Ref convertToKnown(PyObject* self) { return qm::call_method(self, at::convertirACerramientoConocido); }

// annexRules.<function> or valueTables.valueTables, looked up now.
Ref tableFunction(const Call& c, const Name& module, const Name& function) {
    Ref mod = c.global(module);
    return get(mod, function);
}

// self.<attribute> == "<byte literal>"
bool attrIsBytes(PyObject* self, const Name& n, const char* literal) {
    Ref v = get(self, n);
    return qm::bytes_eq(v, literal);
}

// self.<attribute> == u"<literal>"; a byte text that is not ASCII raises
// UnicodeDecodeError instead of comparing unequal.
bool attrIsText(PyObject* self, const Name& n, const char* utf8Literal) {
    Ref v = get(self, n);
    return qm::text_eq_strict(v, utf8Literal);
}

// 1 / (1 / U + espesor / conductividad): a partition U with the layer added.
Ref improvedPartitionU(const Call& c, PyObject* U) {
    Ref inverse = reciprocal(U);
    Ref layer = layerResistance(c);
    Ref total = qm::add(inverse, layer);
    return reciprocal(total);
}

// valueTables.valueTables(self.tipo, self.enContactoCon, datos, "Estimado")
Ref estimatedValues(const Call& c, PyObject* datos) {
    PyObject* self = c[0];
    Ref fn = tableFunction(c, at::valueTables, at::valueTables);
    Ref tipo = get(self, at::tipo);
    Ref contacto = get(self, at::enContactoCon);
    Ref modo = qm::bytes("Estimado");
    return qm::call(fn, {tipo.get(), contacto.get(), datos, modo.get()});
}

// The searches below give up past their physical limit: no value in range
// brings the rule within 0.01 of the element's U.  Nothing has been written.
[[noreturn]] void searchFailed(const char* what, PyObject* U) {
    Ref text = Ref::steal_or_null(PyObject_Repr(U));
    if (!text || !PyString_Check(text.get())) {
        PyErr_Clear();
        qm::raise_format(PyExc_ValueError, "%s reproduce la U del cerramiento", what);
    }
    qm::raise_format(PyExc_ValueError, "%s reproduce la U del cerramiento (U = %.200s)", what,
                     PyString_AS_STRING(text.get()));
}

// ---------------------------------------------------------------- entry and air

Ref m_entrada(const Call& c) {
    PyObject* self = c[0];
    if (attrIsBytes(self, at::enContactoCon, "aire")) return delegate(c, mt::aire);
    if (attrIsBytes(self, at::enContactoCon, "terreno")) return delegate(c, mt::terreno);
    if (attrIsBytes(self, at::enContactoCon, "horizontal superior")) return delegate(c, mt::superior);
    if (attrIsBytes(self, at::enContactoCon, "horizontal inferior")) return delegate(c, mt::inferior);
    if (attrIsBytes(self, at::enContactoCon, "vertical")) return delegate(c, mt::vertical);
    return Ref::borrow(self);
}

Ref m_aire(const Call& c) {
    PyObject* self = c[0];
    Ref U = get(self, at::U);
    Ref inverse = reciprocal(U);
    Ref layer = layerResistance(c);
    Ref resistenciaTermicaNueva = qm::add(inverse, layer);
    Ref newInverse = reciprocal(resistenciaTermicaNueva);
    Ref nuevaU = rounded(newInverse, 3);

    Ref modo = get(self, at::modoDefinicionU);
    if (qm::bytes_eq(modo, "Por defecto") || qm::bytes_eq(modo, "Estimadas")) {
        Ref nuevoCerramiento = convertToKnown(self);
        set(nuevoCerramiento, at::uConocida, nuevaU);
        return nuevoCerramiento;
    }
    Ref capas = get(self, at::definidoPorCapas);
    if (qm::truth(capas)) {
        set(self, at::definidoPorCapas, Py_False);
        Ref sistema = get(self, at::sistemaConstructivo);
        Ref masa = get(sistema, at::masaM2);
        set(self, at::masaM2Conocida, masa);
    }
    set(self, at::uConocida, nuevaU);
    return Ref::borrow(self);
}

// ---------------------------------------------------------------- ground

Ref m_terreno(const Call& c) {
    PyObject* self = c[0];
    static const struct {
        const char* tipo;
        const char* modo;
        const Name* handler;
    } rows[] = {
        {"Fachada", "Por defecto", &mt::fachadaDefecto},  {"Cubierta", "Por defecto", &mt::cubiertaDefecto},
        {"Suelo", "Por defecto", &mt::sueloDefecto},      {"Fachada", "Estimadas", &mt::fachadaEstimadas},
        {"Cubierta", "Estimadas", &mt::cubiertaEstimada}, {"Suelo", "Estimadas", &mt::sueloEstimadas},
        {"Cubierta", "Conocidas", &mt::cubiertaConocida},
    };
    for (const auto& row : rows) {
        if (attrIsText(self, at::tipo, row.tipo) && attrIsBytes(self, at::modoDefinicionU, row.modo))
            return delegate(c, *row.handler);
    }
    return Ref::borrow(self);  // no handler for this type and mode: nothing to change
}

Ref m_fachadaDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref layer = layerResistance(c);
    Ref resistenciaNuevoAislamiento = rounded(layer, 3);
    Ref convert = get(self, at::convertirACerramientoEstimado);
    Ref depth = qm::real(0.5);
    return qm::call_kw(convert, {},
                       {{"tieneAislamiento", Py_True},
                        {"definidoPorTipoAislamiento", Py_False},
                        {"resistenciaAislamiento", resistenciaNuevoAislamiento.get()},
                        {"profundidadEnterrado", depth.get()}});
}

Ref m_cubiertaDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layerResistance(c);
    Ref profundidad = qm::real(0.5);
    Ref dato = qm::list_of({resistenciaNuevoAislamiento.get()});
    Ref arrayDatosAislamiento = qm::list_of({dato.get()});
    Ref valoresNuevoCerr = estimatedValues(c, arrayDatosAislamiento);
    Ref Umuro = get(valoresNuevoCerr, at::UCerramiento);
    Ref rule = tableFunction(c, at::annexRules, at::cubiertaTerreno);
    Ref Utotal = qm::call_kw(rule, {}, {{"U", Umuro.get()}, {"profundidad", profundidad.get()}});
    Ref nuevoCerramiento = convertToKnown(self);
    Ref u = rounded(Utotal, 2);
    set(nuevoCerramiento, at::uConocida, u);
    Ref densidad = get(valoresNuevoCerr, at::densidadCerramiento);
    Ref perM3 = qm::real(1800.0);
    Ref tierra = qm::mul(perM3, profundidad);
    Ref masa = qm::add(densidad, tierra);
    set(nuevoCerramiento, at::masaM2Conocida, masa);
    return nuevoCerramiento;
}

Ref m_sueloDefecto(const Call& c) {
    PyObject* self = c[0];
    Ref layer = layerResistance(c);
    Ref resistenciaNuevoAislamiento = rounded(layer, 3);

    bool sides = false;
    {
        Ref longitud = get(self, at::longitud);
        if (qm::truth(longitud)) {
            Ref altura = get(self, at::altura);
            sides = qm::truth(altura);
        }
    }
    Ref perimetro;
    if (sides) {
        Ref two = qm::integer(2);
        Ref longitud = get(self, at::longitud);
        Ref a = qm::mul(two, longitud);
        Ref altura = get(self, at::altura);
        Ref b = qm::mul(two, altura);
        perimetro = qm::add(a, b);
    } else {
        Ref superficie = get(self, at::superficie);
        Ref half = qm::real(0.5);
        Ref side = qm::power(superficie, half);
        Ref four = qm::integer(4);
        perimetro = qm::mul(four, side);
    }

    Ref profundidad = get(self, at::profundidad);
    Ref limit = qm::real(0.5);
    const bool shallow = qm::le(profundidad, limit);
    Ref convert = get(self, at::convertirACerramientoEstimado);
    Ref continuo = qm::text("Continuo");
    Ref conocida = qm::text("Conocida");
    Ref enterrado = get(self, at::profundidad);
    return qm::call_kw(convert, {},
                       {{"tieneAislamiento", Py_True},
                        {"perimetro", perimetro.get()},
                        {"tipoInstalacionAislamiento", continuo.get()},
                        {"modoDefinirResistencia", conocida.get()},
                        {"definidoPorEspesorAislamiento", Py_False},
                        {shallow ? "resistenciaAislamiento" : "resistenciaForjado", resistenciaNuevoAislamiento.get()},
                        {"profundidadEnterrado", enterrado.get()}});
}

Ref m_fachadaEstimadas(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layerResistance(c);
    Ref resistenciaTotalAislamiento;
    Ref tiene = get(self, at::tieneAislamiento);
    if (qm::truth(tiene)) {
        Ref resistenciaAislamientoAnterior;
        Ref porTipo = get(self, at::definidoPorTipoAislamiento);
        if (qm::truth(porTipo)) {
            Ref fn = tableFunction(c, at::valueTables, at::valueTables);
            Ref tipo = get(self, at::tipo);
            Ref contacto = get(self, at::enContactoCon);
            Ref datos = get(self, at::arrayDatosAislamiento);
            Ref modo = qm::bytes("Estimado");
            Ref valoresCerrInicial = qm::call(fn, {tipo.get(), contacto.get(), datos.get(), modo.get()});
            Ref Uinicial = get(valoresCerrInicial, at::UCerramiento);
            resistenciaAislamientoAnterior = reciprocal(Uinicial);
        } else {
            resistenciaAislamientoAnterior = get(self, at::resistenciaAislamiento);
        }
        Ref sum = qm::add(resistenciaAislamientoAnterior, resistenciaNuevoAislamiento);
        resistenciaTotalAislamiento = rounded(sum, 3);
    } else {
        resistenciaTotalAislamiento = rounded(resistenciaNuevoAislamiento, 3);
    }
    set(self, at::tieneAislamiento, Py_True);
    set(self, at::definidoPorTipoAislamiento, Py_False);
    set(self, at::resistenciaAislamiento, resistenciaTotalAislamiento);
    return Ref::borrow(self);
}

Ref m_cubiertaEstimada(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaAislamientoInicial;
    Ref tiene = get(self, at::tieneAislamiento);
    if (qm::truth(tiene)) {
        Ref fn = tableFunction(c, at::valueTables, at::valueTables);
        Ref tipo = get(self, at::tipo);
        Ref contacto = get(self, at::enContactoCon);
        Ref datos = get(self, at::arrayDatosAislamiento);
        Ref segundo = qm::getitem(datos, static_cast<Py_ssize_t>(1));
        Ref lista = qm::list_of({segundo.get()});
        Ref modo = qm::bytes("Estimado");
        Ref valoresCerrInicial = qm::call(fn, {tipo.get(), contacto.get(), lista.get(), modo.get()});
        Ref Uinicial = get(valoresCerrInicial, at::UCerramiento);
        resistenciaAislamientoInicial = reciprocal(Uinicial);
    } else {
        resistenciaAislamientoInicial = qm::real(0.0);
    }
    Ref resistenciaNuevoAislamiento = layerResistance(c);
    Ref resistenciaTotalAislamiento = qm::add(resistenciaAislamientoInicial, resistenciaNuevoAislamiento);
    Ref dato = qm::list_of({resistenciaTotalAislamiento.get()});
    Ref arrayDatosAislamiento = qm::list_of({dato.get()});
    Ref valoresNuevoCerr = estimatedValues(c, arrayDatosAislamiento);
    Ref Umuro = get(valoresNuevoCerr, at::UCerramiento);
    Ref rule = tableFunction(c, at::annexRules, at::cubiertaTerreno);
    Ref cubierta = get(self, at::espesorCapaProteccionTierra);
    Ref Utotal = qm::call_kw(rule, {}, {{"U", Umuro.get()}, {"profundidad", cubierta.get()}});
    Ref nuevoCerramiento = convertToKnown(self);
    Ref u = rounded(Utotal, 2);
    set(nuevoCerramiento, at::uConocida, u);
    Ref densidad = get(valoresNuevoCerr, at::densidadCerramiento);
    Ref perM3 = qm::real(1800.0);
    Ref espesor = get(self, at::espesorCapaProteccionTierra);
    Ref tierra = qm::mul(perM3, espesor);
    Ref masa = qm::add(densidad, tierra);
    set(nuevoCerramiento, at::masaM2Conocida, masa);
    return nuevoCerramiento;
}

Ref m_sueloEstimadas(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layerResistance(c);
    Ref resistenciaTotalAislamiento;
    Ref tiene = get(self, at::tieneAislamiento);
    if (qm::truth(tiene)) {
        Ref resistenciaAislamientoAnterior;
        Ref porEspesor = get(self, at::definidoPorEspesorAislamiento);
        if (qm::truth(porEspesor)) {
            Ref espesor = get(self, at::espesorAislamiento);
            Ref lambda = qm::real(0.046);
            resistenciaAislamientoAnterior = qm::div(espesor, lambda);
        } else {
            resistenciaAislamientoAnterior = get(self, at::resistenciaForjado);
        }
        Ref sum = qm::add(resistenciaAislamientoAnterior, resistenciaNuevoAislamiento);
        resistenciaTotalAislamiento = rounded(sum, 3);
    } else {
        resistenciaTotalAislamiento = rounded(resistenciaNuevoAislamiento, 3);
    }
    set(self, at::tieneAislamiento, Py_True);
    Ref conocida = qm::text("Conocida");
    set(self, at::modoDefinirResistencia, conocida);
    set(self, at::definidoPorEspesorAislamiento, Py_False);
    Ref profundidad = get(self, at::profundidad);
    Ref limit = qm::real(0.5);
    if (qm::le(profundidad, limit)) {
        set(self, at::resistenciaAislamiento, resistenciaTotalAislamiento);
    } else {
        Ref continuo = qm::text("Continuo");
        set(self, at::tipoInstalacionAislamiento, continuo);
        set(self, at::resistenciaForjado, resistenciaTotalAislamiento);
    }
    return Ref::borrow(self);
}

Ref m_cubiertaConocida(const Call& c) {
    PyObject* self = c[0];
    Ref resistenciaNuevoAislamiento = layerResistance(c);
    Ref u = get(self, at::uConocida);
    Ref inverse = reciprocal(u);
    Ref resistenciaTotalAislamiento = qm::add(inverse, resistenciaNuevoAislamiento);
    set(self, at::definidoPorTipoAislamiento, Py_False);
    Ref newInverse = reciprocal(resistenciaTotalAislamiento);
    Ref nueva = rounded(newInverse, 2);
    set(self, at::uConocida, nueva);
    return Ref::borrow(self);
}

// ---------------------------------------------------------------- partition dispatch

Ref byMode(const Call& c, const Name& porDefecto, const Name& conocidas, const Name& estimadas) {
    PyObject* self = c[0];
    if (attrIsBytes(self, at::modoDefinicionU, "Por defecto")) return delegate(c, porDefecto);
    if (attrIsBytes(self, at::modoDefinicionU, "Conocidas")) return delegate(c, conocidas);
    if (attrIsBytes(self, at::modoDefinicionU, "Estimadas")) return delegate(c, estimadas);
    return Ref::borrow(self);  // unknown mode: nothing to change
}

// `local` is null where the mode has no handler for an above-ground space.
Ref byUnheatedSpace(const Call& c, const Name& camara, const Name& garaje, const Name* local) {
    PyObject* self = c[0];
    if (attrIsText(self, at::tipoEspacioNoHabitable, kCamaraSanitaria)) return delegate(c, camara);
    if (attrIsText(self, at::tipoEspacioNoHabitable, kGarajeEnterrado)) return delegate(c, garaje);
    if (local && attrIsText(self, at::tipoEspacioNoHabitable, kLocalSuperficie)) return delegate(c, *local);
    return Ref::borrow(self);  // no handler for this space and mode: nothing to change
}

Ref m_inferior(const Call& c) {
    return byMode(c, mt::inferiorDefecto, mt::inferiorConocida, mt::inferiorEstimada);
}
Ref m_inferiorConocida(const Call& c) { return byUnheatedSpace(c, mt::camaraConocida, mt::garajeConocida, &mt::aire); }
Ref m_inferiorDefecto(const Call& c) { return byUnheatedSpace(c, mt::camaraDefecto, mt::garajeDefecto, &mt::aire); }
Ref m_inferiorEstimada(const Call& c) { return byUnheatedSpace(c, mt::camaraEstimada, mt::garajeEstimada, nullptr); }
Ref m_superior(const Call& c) {
    return byMode(c, mt::particionPorDefecto, mt::particionConocida, mt::particionEstimada);
}
Ref m_vertical(const Call& c) {
    return byMode(c, mt::particionPorDefecto, mt::particionConocida, mt::particionEstimada);
}

// ---------------------------------------------------------------- partitions to unheated spaces

// New U of a partition in default or known mode: the element's U (or known U)
// divided by the reduction factor gives the partition's own U, which takes the
// layer and the factor of an insulated partition.
Ref reducedPartitionU(const Call& c, const Name& currentU) {
    PyObject* self = c[0];
    Ref Api = get(self, at::superficie);
    Ref Ae = get(self, at::superficie);
    Ref proyecto = get(self, at::proyecto);
    Ref datos = get(proyecto, at::datosGenerales);
    Ref normativa = get(datos, at::normativaVigente);
    Ref casoAislamiento, gradoVentilacion;
    if (qm::text_eq_strict(normativa, "Anterior")) {
        casoAislamiento = qm::bytes("Ninguno");
        gradoVentilacion = qm::integer(1);
    } else {
        casoAislamiento = qm::bytes("AisladoParticion");
        gradoVentilacion = qm::integer(0);
    }
    Ref rule = tableFunction(c, at::annexRules, at::particionesInterioresCaso1);
    Ref b = qm::call(rule, {Api.get(), Ae.get(), casoAislamiento.get(), gradoVentilacion.get()});
    Ref U = get(self, currentU);
    Ref UparticionInicial = qm::div(U, b);
    Ref UparticionMejorada = improvedPartitionU(c, UparticionInicial);
    casoAislamiento = qm::bytes("AisladoParticion");
    gradoVentilacion = qm::integer(0);
    Ref rule2 = tableFunction(c, at::annexRules, at::particionesInterioresCaso1);
    Ref bMejorada = qm::call(rule2, {Api.get(), Ae.get(), casoAislamiento.get(), gradoVentilacion.get()});
    return qm::mul(bMejorada, UparticionMejorada);
}

Ref m_particionPorDefecto(const Call& c) {
    Ref UCerramientoMejorado = reducedPartitionU(c, at::U);
    Ref nuevoCerramiento = convertToKnown(c[0]);
    set(nuevoCerramiento, at::uConocida, UCerramientoMejorado);
    return nuevoCerramiento;
}

Ref m_particionConocida(const Call& c) {
    Ref UCerramientoMejorado = reducedPartitionU(c, at::uConocida);
    set(c[0], at::uConocida, UCerramientoMejorado);
    return Ref::borrow(c[0]);
}

// The partition's own known U: given as a transmittance, or that of its construction.
Ref knownPartitionU(PyObject* self) {
    Ref porTransmitancia = get(self, at::UparticionConocidaDefinidaPorTransmitanciaTermica);
    if (qm::truth(porTransmitancia)) return get(self, at::UParticionConocida);
    Ref sistema = get(self, at::sistemaConstructivoParticion);
    return get(sistema, at::U);
}

Ref m_particionEstimada(const Call& c) {
    PyObject* self = c[0];
    Ref Api = get(self, at::superficie);
    Ref Ae = get(self, at::superficieCerramiento);
    Ref UparticionInicial;
    if (attrIsText(self, at::modoDefinicionUparticion, "Conocida")) {
        UparticionInicial = knownPartitionU(self);
    } else {
        Ref rule = tableFunction(c, at::annexRules, at::particionesInterioresCaso1);
        Ref caso = qm::call_method(self, at::getCasoAislamiento);
        Ref indice = qm::call_method(self, at::getIndiceGradoVentilacion);
        Ref bInicial = qm::call(rule, {Api.get(), Ae.get(), caso.get(), indice.get()});
        Ref U = get(self, at::U);
        UparticionInicial = qm::div(U, bInicial);
    }
    Ref UparticionMejorada = improvedPartitionU(c, UparticionInicial);
    Ref aislado = get(self, at::tieneAislamientoElCerramiento);
    Ref casoAislamiento = qm::bytes(qm::truth(aislado) ? "AisladoCerramiento" : "AisladoParticion");
    Ref nuevoCerramiento = convertToKnown(self);
    Ref rule = tableFunction(c, at::annexRules, at::particionesInterioresCaso1);
    Ref zero = qm::integer(0);
    Ref bMejorada = qm::call(rule, {Api.get(), Ae.get(), casoAislamiento.get(), zero.get()});
    Ref UCerramientoMejorado = qm::mul(bMejorada, UparticionMejorada);
    set(nuevoCerramiento, at::uConocida, UCerramientoMejorado);
    return nuevoCerramiento;
}

// ---------------------------------------------------------------- floors over crawl spaces

// Floor resistance that makes the crawl-space rule give the element's U: tried
// from 0 upwards in steps of 0.01 (a running sum) until within 0.01 of it.
Ref crawlSpaceResistance(const Call& c, PyObject* B) {
    PyObject* self = c[0];
    Ref Rparticion = qm::integer(0);
    Ref step = qm::real(0.01);
    Ref tolerance = qm::real(0.01);
    for (int pasos = 0;; ++pasos) {
        Ref rule = tableFunction(c, at::annexRules, at::camaraSanitaria);
        Ref Ucalculada = qm::call(rule, {B, Rparticion.get()});
        Ref U = get(self, at::U);
        Ref diff = qm::sub(Ucalculada, U);
        Ref error = qm::absolute(diff);
        if (!qm::gt(error, tolerance)) return Rparticion;
        if (pasos == kPasosResistenciaForjado)
            searchFailed("Ninguna resistencia del forjado sobre camara sanitaria entre 0 y 20 m2K/W", U);
        Rparticion = qm::add(Rparticion, step);
    }
}

// B of a square floor of the element's area.
Ref squareFloorB(PyObject* self) {
    Ref superficie = get(self, at::superficie);
    Ref half = qm::real(0.5);
    Ref side = qm::power(superficie, half);
    Ref four = qm::integer(4);
    Ref perimetro = qm::mul(four, side);
    Ref superficie2 = get(self, at::superficie);
    Ref semiperimetro = qm::mul(half, perimetro);
    return qm::div(superficie2, semiperimetro);
}

// New U of a floor over a crawl space whose resistance is searched.
Ref crawlSpaceSearchedU(const Call& c) {
    Ref B = squareFloorB(c[0]);
    Ref RparticionInicial = crawlSpaceResistance(c, B);
    Ref layer = layerResistance(c);
    Ref RparticionMejorada = qm::add(RparticionInicial, layer);
    Ref rule = tableFunction(c, at::annexRules, at::camaraSanitaria);
    return qm::call(rule, {B.get(), RparticionMejorada.get()});
}

Ref m_camaraConocida(const Call& c) {
    Ref UcerramientoMejorado = crawlSpaceSearchedU(c);
    Ref u = rounded(UcerramientoMejorado, 2);
    set(c[0], at::uConocida, u);
    return Ref::borrow(c[0]);
}

Ref m_camaraDefecto(const Call& c) {
    Ref UcerramientoMejorado = crawlSpaceSearchedU(c);
    Ref nuevoCerramiento = convertToKnown(c[0]);
    Ref u = rounded(UcerramientoMejorado, 2);
    set(nuevoCerramiento, at::uConocida, u);
    return nuevoCerramiento;
}

Ref m_camaraEstimada(const Call& c) {
    PyObject* self = c[0];
    Ref superficie = get(self, at::superficie);
    Ref half = qm::real(0.5);
    Ref perimetro = get(self, at::perimetro);
    Ref semiperimetro = qm::mul(half, perimetro);
    Ref B = qm::div(superficie, semiperimetro);
    Ref RparticionInicial;
    if (attrIsText(self, at::modoDefinicionUparticion, "Conocida")) {
        Ref UparticionInicial = knownPartitionU(self);
        RparticionInicial = reciprocal(UparticionInicial);
    } else {
        RparticionInicial = crawlSpaceResistance(c, B);
    }
    Ref layer = layerResistance(c);
    Ref RparticionMejorada = qm::add(RparticionInicial, layer);
    Ref rule = tableFunction(c, at::annexRules, at::camaraSanitaria);
    Ref UcerramientoMejorado = qm::call(rule, {B.get(), RparticionMejorada.get()});
    Ref nuevoCerramiento = convertToKnown(self);
    set(nuevoCerramiento, at::uConocida, UcerramientoMejorado);
    return nuevoCerramiento;
}

// ---------------------------------------------------------------- floors over garages and buried spaces

// What the garage rule takes besides the two U-values: fixed values in the
// known and default modes, the element's own data (read on every use) in the
// estimated mode.
struct GarageData {
    bool fromElement;
    PyObject* superficieCerramiento;
    PyObject* gradoVentilacion;
    PyObject* volumen;
};

// Reduction factor b of the unheated space for a partition U.
Ref garageFactor(const Call& c, PyObject* Uparticion, const GarageData& d, PyObject* indice) {
    PyObject* self = c[0];
    Ref rule = tableFunction(c, at::annexRules, at::particionesInterioresCaso2);
    Ref superficie = get(self, at::superficie);
    if (!d.fromElement)
        return qm::call(rule, {superficie.get(), Uparticion, d.superficieCerramiento, indice, d.volumen});
    Ref Ae = get(self, at::superficieCerramiento);
    Ref grado = qm::call_method(self, at::getIndiceGradoVentilacion);
    Ref volumen = get(self, at::volumenEspacioNoHabitable);
    return qm::call(rule, {superficie.get(), Uparticion, Ae.get(), grado.get(), volumen.get()});
}

// Partition U that, times its reduction factor, gives the element's U: tried
// from 0.1 upwards in steps of 0.01 (a running sum) until within 0.01 of it.
Ref garagePartitionU(const Call& c, const GarageData& d) {
    PyObject* self = c[0];
    Ref UparticionInicial = qm::real(0.1);
    Ref step = qm::real(0.01);
    Ref tolerance = qm::real(0.01);
    for (int pasos = 0;; ++pasos) {
        Ref bInicial = garageFactor(c, UparticionInicial, d, d.gradoVentilacion);
        Ref Ucalculada = qm::mul(UparticionInicial, bInicial);
        Ref U = get(self, at::U);
        Ref diff = qm::sub(Ucalculada, U);
        Ref error = qm::absolute(diff);
        if (!qm::gt(error, tolerance)) return UparticionInicial;
        if (pasos == kPasosUParticion)
            searchFailed("Ninguna U de la particion sobre garaje o espacio enterrado entre 0.1 y 10 W/m2K", U);
        UparticionInicial = qm::add(UparticionInicial, step);
    }
}

// New U of a floor over a garage in known or default mode.
Ref garageKnownOrDefaultU(const Call& c) {
    PyObject* self = c[0];
    Ref proyecto = get(self, at::proyecto);
    Ref datos = get(proyecto, at::datosGenerales);
    Ref normativa = get(datos, at::normativaVigente);
    Ref gradoVentilacion = qm::integer(qm::text_eq_strict(normativa, "Anterior") ? 1 : 0);
    Ref superficieCerramiento = get(self, at::superficie);
    Ref superficie = get(self, at::superficie);
    Ref proyecto2 = get(self, at::proyecto);
    Ref altura = get(proyecto2, at::alturaMediaLibre);
    Ref volumenEspacioNH = qm::mul(superficie, altura);
    const GarageData d = {false, superficieCerramiento.get(), gradoVentilacion.get(), volumenEspacioNH.get()};
    Ref UparticionInicial = garagePartitionU(c, d);
    Ref UparticionMejorada = improvedPartitionU(c, UparticionInicial);
    Ref zero = qm::integer(0);
    Ref bMejorada = garageFactor(c, UparticionMejorada, d, zero);
    return qm::mul(bMejorada, UparticionMejorada);
}

Ref m_garajeConocida(const Call& c) {
    Ref UcerramientoMejorado = garageKnownOrDefaultU(c);
    Ref u = rounded(UcerramientoMejorado, 2);
    set(c[0], at::uConocida, u);
    return Ref::borrow(c[0]);
}

Ref m_garajeDefecto(const Call& c) {
    Ref UcerramientoMejorado = garageKnownOrDefaultU(c);
    Ref nuevoCerramiento = convertToKnown(c[0]);
    Ref u = rounded(UcerramientoMejorado, 2);
    set(nuevoCerramiento, at::uConocida, u);
    return nuevoCerramiento;
}

Ref m_garajeEstimada(const Call& c) {
    PyObject* self = c[0];
    const GarageData d = {true, nullptr, nullptr, nullptr};
    Ref UparticionInicial;
    if (attrIsText(self, at::modoDefinicionUparticion, "Conocida")) {
        Ref porTransmitancia = get(self, at::UparticionConocidaDefinidaPorTransmitanciaTermica);
        if (qm::truth(porTransmitancia)) {
            UparticionInicial = get(self, at::UParticionConocida);
        } else {
            Ref sistema = get(self, at::sistemaConstructivoParticion);
            Ref UparticionSinResistencias = get(sistema, at::U);
            Ref rule = tableFunction(c, at::annexRules, at::particionesInterioresResistencias);
            Ref posicion = qm::bytes("HorizontalInferior");
            UparticionInicial = qm::call(rule, {UparticionSinResistencias.get(), posicion.get()});
        }
    } else {
        UparticionInicial = garagePartitionU(c, d);
    }
    Ref UparticionMejorada = improvedPartitionU(c, UparticionInicial);
    Ref bMejorada = garageFactor(c, UparticionMejorada, d, nullptr);
    Ref UcerramientoMejorado = qm::mul(bMejorada, UparticionMejorada);
    Ref nuevoCerramiento = convertToKnown(self);
    set(nuevoCerramiento, at::uConocida, UcerramientoMejorado);
    return nuevoCerramiento;
}

const char kClassDoc[] =
    "\n    Metodo para que Cerramiento herede de el"
    "\n    Se le indica el espesor y la conductividad del aislamiento anadido y modifica el Cerramiento. "
    "Si es posible lo convierte en Cerramiento Conocido y se indica la U"
    "\n    ";

}  // namespace

QM_MODULE_INIT(insulationRetrofit) {
    QM_AT; g_round = m.builtin("round");
    QM_AT; m.bind("annexRules", m.import_dotted("shellData.annexRules"));
    QM_AT; m.bind("valueTables", m.import_dotted("shellData.valueTables"));
    QM_AT; {
        const std::vector<qm::Param> params = {"self", "espesorNuevoAislamiento", "conductividadNuevoAislamiento"};
        auto k = m.cls("AnadirAislamientoACerramiento", {}, kClassDoc);
        // Methods with the defaults 0.0 and 1.0; a new pair of defaults for each, as each def makes its own.
        auto method = [&](const Name& n, qm::Impl impl) {
            k.method(n.c_str(), {"self", qm::arg("espesorNuevoAislamiento") = qm::real(0.0),
                     qm::arg("conductividadNuevoAislamiento") = qm::real(1.0)}, impl);
        };
        method(mt::entrada, m_entrada);
        method(mt::aire, m_aire);
        method(mt::fachadaDefecto, m_fachadaDefecto);
        method(mt::cubiertaDefecto, m_cubiertaDefecto);
        method(mt::sueloDefecto, m_sueloDefecto);
        method(mt::fachadaEstimadas, m_fachadaEstimadas);
        method(mt::cubiertaEstimada, m_cubiertaEstimada);
        method(mt::sueloEstimadas, m_sueloEstimadas);
        method(mt::cubiertaConocida, m_cubiertaConocida);
        method(mt::terreno, m_terreno);
        method(mt::inferior, m_inferior);
        method(mt::inferiorConocida, m_inferiorConocida);
        method(mt::inferiorDefecto, m_inferiorDefecto);
        method(mt::inferiorEstimada, m_inferiorEstimada);
        method(mt::garajeConocida, m_garajeConocida);
        method(mt::garajeEstimada, m_garajeEstimada);
        method(mt::garajeDefecto, m_garajeDefecto);
        method(mt::camaraEstimada, m_camaraEstimada);
        method(mt::camaraConocida, m_camaraConocida);
        method(mt::camaraDefecto, m_camaraDefecto);
        method(mt::superior, m_superior);
        method(mt::vertical, m_vertical);
        // The three partition handlers take both values as required arguments.
        k.method(mt::particionPorDefecto.c_str(), params, m_particionPorDefecto);
        k.method(mt::particionConocida.c_str(), params, m_particionConocida);
        k.method(mt::particionEstimada.c_str(), params, m_particionEstimada);
        m.bind("AnadirAislamientoACerramiento", k.build());
    }
}
