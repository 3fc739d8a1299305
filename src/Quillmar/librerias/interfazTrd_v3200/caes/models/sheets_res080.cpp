// Deep-renovation sheets (RES080, and TER080 which inherits everything but
// its constructor): the building's yearly final energy before and after the
// measure, and the justification text with the changed equipment, the changed
// envelope and the final energy by fuel and service.
#include "sheets.h"
#include "sheets_common.h"
#include "texto_justificacion.h"

namespace {

const qm::Name n_enFinal("enFinal");
const qm::Name n_enFinalContrib_Electricidad("enFinalContrib_Electricidad");
const qm::Name n_enFinalAntesActuacion("enFinalAntesActuacion");
const qm::Name n_enFinalDespuesActuacion("enFinalDespuesActuacion");
const qm::Name n_justificacion("justificacion");
const qm::Name n_get_cambios_equipos_ACS_Cal("get_cambios_equipos_ACS_Cal");
const qm::Name n_get_datos_envolvente_rehabilitados_res080("get_datos_envolvente_rehabilitados_res080");
const qm::Name n_diccNombresCombustibles("diccNombresCombustibles");
const qm::Name n_ddaBrutaCal("ddaBrutaCal");
const qm::Name n_ddaBrutaRef("ddaBrutaRef");
const qm::Name n_ddaBrutaACS("ddaBrutaACS");

// Reads o.a.b of the sheet's measure set, reached anew.
qm::Ref read_conjunto(PyObject* ficha, const qm::Name& a) {
    qm::Ref conjunto = sheets::conjunto(ficha);
    return qm::getattr(conjunto, a);
}
qm::Ref read_conjunto(PyObject* ficha, const qm::Name& a, const qm::Name& b) {
    qm::Ref x = read_conjunto(ficha, a);
    return qm::getattr(x, b);
}
qm::Ref read_conjunto(PyObject* ficha, const qm::Name& a, const qm::Name& b, const qm::Name& c) {
    qm::Ref x = read_conjunto(ficha, a, b);
    return qm::getattr(x, c);
}

}  // namespace

namespace sheets {

// The before value is the base project's final energy per area times the base area. The after
// value is the measure set's own result times the improved area. A positive drop in electricity
// contribution is added to the after value before it is rounded.
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref enFinal = read_conjunto(self, n_proyecto, n_resultados, n_enFinal);
        qm::Ref superficie = read_conjunto(self, n_proyecto, n_superficie);
        // Example: enFinal 120.0 on 85.0 m² stores 10200.0.
        qm::setattr(self, n_enFinalAntesActuacion, redondear(qm::mul(enFinal, superficie), 1));
    }
    {
        qm::Ref enFinal = read_conjunto(self, n_resultados, n_enFinal);
        qm::Ref superficie = read_conjunto(self, n_proyectoMejorado, n_superficie);
        // Left unrounded here; rounding happens only at the end, after the contribution
        // correction.
        qm::setattr(self, n_enFinalDespuesActuacion, qm::mul(enFinal, superficie));
    }
    qm::Ref diferenciaContribucionesElectricidad;
    {
        qm::Ref antes = read_conjunto(self, n_proyecto, n_resultados, n_enFinalContrib_Electricidad);
        qm::Ref despues = read_conjunto(self, n_resultados, n_enFinalContrib_Electricidad);
        qm::Ref diferencia = qm::sub(antes, despues);
        qm::Ref superficie = read_conjunto(self, n_proyecto, n_superficie);
        // Both contributions are scaled by the base area. Example: 10.0 before, 4.0 after, 100 m²
        // gives 600.0.
        diferenciaContribucionesElectricidad = qm::mul(diferencia, superficie);
    }
    qm::Ref cero = qm::real(0.0);
    // A zero or negative difference leaves the after value unchanged.
    if (qm::gt(diferenciaContribucionesElectricidad, cero)) {
        qm::Ref actual = qm::getattr(self, n_enFinalDespuesActuacion);
        qm::setattr(self, n_enFinalDespuesActuacion, qm::add(actual, diferenciaContribucionesElectricidad));
    }
    // Read back because the branch above may have replaced it.
    qm::Ref actual = qm::getattr(self, n_enFinalDespuesActuacion);
    qm::setattr(self, n_enFinalDespuesActuacion, redondear(actual, 1));
    return qm::none();
}

qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref justificacion = qm::call_method(self, n_justificacion);
    qm::Ref dicc = diccionario(5);
    qm::set_item(dicc, qm::text("codigo"), qm::getattr(self, n_codigo));
    qm::set_item(dicc, qm::text("enFinalAntesActuacion"), qm::getattr(self, n_enFinalAntesActuacion));
    qm::set_item(dicc, qm::text("enFinalDespuesActuacion"), qm::getattr(self, n_enFinalDespuesActuacion));
    qm::set_item(dicc, qm::text("duracion"), qm::getattr(self, n_duracion));
    qm::set_item(dicc, qm::text("justificacion"), justificacion);
    return dicc;
}

// ---------------------------------------------------------------- justification

namespace {

// UTF-8 pieces; a hex escape is closed by the end of its literal where a hex
// digit follows.
#define SANGRIA "<br/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;- "
#define M2 "m\xc2\xb2"
#define O_AGUDA "\xc3\x93"  // Ó
#define o_aguda "\xc3\xb3"  // ó
#define i_aguda "\xc3\xad"  // í

// ---- section 1: equipment

const char kEquiposCB[] =
    "<br/><font size='12'><strong>EQUIPOS QUE HAN CAMBIADO PRESENTES EN LA SITUACION DE PARTIDA<br/></strong></font>";
const char kEquiposCM[] =
    "<br/><br/><font size='12'><strong>EQUIPOS QUE HAN CAMBIADO PRESENTES EN LA REHABILITACION<br/></strong>"
    "</font>";
const char kEquiposNoModif[] =
    "<br/><br/><font size='12'><strong>EQUIPOS QUE NO HAN SIDO MODIFICADOS<br/></strong></font>";

// An index into an equipment sequence, paired with the template that prints the item at that
// index.
struct LineaPorcentaje {
    Py_ssize_t posicion;
    const char* plantilla;
};
// Items 7 to 9 are divided by the area passed in and shown as percentages.
const LineaPorcentaje kPorcentajes[3] = {
    {7, SANGRIA "Porcentaje superficie calefacci" o_aguda "n cubierta: {} %"},
    {8, SANGRIA "Porcentaje superficie refrigeraci" o_aguda "n cubierta: {} %"},
    {9, SANGRIA "Porcentaje superficie ACS cubierta: {} %"},
};
// Items 4 to 6 are printed as they are, with no scaling.
const LineaPorcentaje kRendimientos[3] = {
    {4, SANGRIA "Rendimiento estacional ACS: {}%"},
    {5, SANGRIA "Rendimiento estacional Calefaccion: {}%"},
    {6, SANGRIA "Rendimiento estacional Refrigeracion: {}%"},
};

// value != "" and value != None, with the interpreter's comparisons.
bool ni_vacio_ni_none(PyObject* v) {
    qm::Ref vacio = qm::bytes("");
    return qm::ne(v, vacio) && qm::ne(v, Py_None);
}

void lineas_equipo(Texto& t, PyObject* equipo, PyObject* superficie) {
    {
        // Items are printed in the order 1, 3, 2: name, type, fuel. Each equipment sequence must
        // therefore have at least ten items.
        qm::Ref v = qm::getitem(equipo, 1);
        t.format("<br/>\xc2\xb7 Nombre: {}", {v});
    }
    {
        qm::Ref v = qm::getitem(equipo, 3);
        t.format(SANGRIA "Tipo: {}", {v});
    }
    {
        qm::Ref v = qm::getitem(equipo, 2);
        t.format(SANGRIA "Combustible: {}", {v});
    }
    for (const LineaPorcentaje& l : kPorcentajes) {
        qm::Ref v = qm::getitem(equipo, l.posicion);
        qm::Ref cero = qm::integer(0);
        // The && stops before gt for None or an empty value, so only a present, positive value is
        // scaled.
        if (ni_vacio_ni_none(v) && qm::gt(v, cero)) {
            qm::Ref cien = qm::integer(100);
            // Example: 40 on 160 m² gives 25.0.
            qm::Ref porcentaje = qm::mul(qm::truediv(v, superficie), cien);  // a real quotient, also for two ints
            t.format(l.plantilla, {porcentaje});
        }
    }
    for (const LineaPorcentaje& l : kRendimientos) {
        qm::Ref v = qm::getitem(equipo, l.posicion);
        if (ni_vacio_ni_none(v)) t.format(l.plantilla, {v});
    }
}

void lineas_equipos(Texto& t, PyObject* lista, PyObject* superficie) {
    qm::Ref it = qm::iter(lista);
    while (qm::Ref equipo = qm::next(it)) lineas_equipo(t, equipo, superficie);
}

// ---- section 2: envelope elements and windows

struct LineasEnvolvente {
    const char* titulo;
    const char* nuevo;      // "U_base" is None
    const char* eliminado;  // "U_mejora" is None
    const char* cambiado;
};
const LineasEnvolvente kCerramientos = {
    "<br/><br/><u>CERRAMIENTOS MODIFICADOS PRESENTES EN LA SITUACI" O_AGUDA "N DE PARTIDA Y MEJORADA</u><br/>",
    "<br/> {}: {} " M2 ",&nbsp; nuevo cerramiento -> U mejora {} W/" M2 "K",
    "<br/> {}: {} " M2 ",&nbsp;  U base {} W/" M2 "K  -> elemento eliminado en el caso mejorado",
    "<br/> {}: {} " M2 ", &nbsp; U base {} W/" M2 "K -> U mejora {} W/" M2 "K",
};
const LineasEnvolvente kHuecos = {
    "<br/><br/><u>HUECOS MODIFICADOS PRESENTES EN LA SITUACI" O_AGUDA "N DE PARTIDA Y MEJORADA</u><br/>",
    "<br/> {}: {} " M2 ",&nbsp;  nuevo hueco -> U mejora {} W/" M2 "K",
    "<br/> {}: {} " M2 ",&nbsp;  U base {} W/" M2 "K -> elemento eliminado en el caso mejorado",
    "<br/> {}: {} " M2 ",&nbsp;  U base {} W/" M2 "K -> U mejora {} W/" M2 "K",
};

void lineas_envolvente(Texto& t, PyObject* lista, const LineasEnvolvente& textos) {
    // An empty list prints nothing, not even the title.
    if (!qm::truth(lista)) return;
    t.add(textos.titulo);
    qm::Ref it = qm::iter(lista);
    while (qm::Ref e = qm::next(it)) {
        // U_base is tested first, so an element whose U_base and U_mejora are both None takes the
        // new-element line.
        if (qm::getitem(e, "U_base").get() == Py_None) {
            qm::Ref nombre = qm::getitem(e, "nombre");
            qm::Ref sup = qm::getitem(e, "Superficie");
            qm::Ref um = qm::getitem(e, "U_mejora");
            t.format(textos.nuevo, {nombre, sup, um});
        } else if (qm::getitem(e, "U_mejora").get() == Py_None) {
            qm::Ref nombre = qm::getitem(e, "nombre");
            qm::Ref sup = qm::getitem(e, "Superficie");
            qm::Ref ub = qm::getitem(e, "U_base");
            t.format(textos.eliminado, {nombre, sup, ub});
        } else {
            qm::Ref nombre = qm::getitem(e, "nombre");
            qm::Ref sup = qm::getitem(e, "Superficie");
            qm::Ref ub = qm::getitem(e, "U_base");
            qm::Ref um = qm::getitem(e, "U_mejora");
            t.format(textos.cambiado, {nombre, sup, ub, um});
        }
    }
}

// ---- section 3: final energy by fuel and service

const char kConsumos[] =
    "<br/><br/><br/><font size='14'><strong>CONSUMOS DE ENERG\xc3\x8d"
    "A FINAL DESGLOSADOS POR SERVICIO Y COMBUSTIBLE<br/></strong></font><br/>";
#define CONSUMO "Consumo de energ" i_aguda "a final de "
const char kLineaConsumo[] = SANGRIA CONSUMO "{:.2f} kWh de {}";

enum Demanda { kNinguna, kACS, kCal, kRef };
struct Servicio {
    const char* atributo;  // byte format filled with "enFinal" and the fuel name
    Demanda demanda;       // the demand line and consumption line, or
    const char* linea;     // the demand line / the single line "{:.0f} kWh de {}"
};
// atributo filled by % with "enFinal" and a fuel name gives a results attribute, e.g. "%sCal_%s"
// with Electricidad gives enFinalCal_Electricidad. The first three entries print a demand line
// followed by kLineaConsumo; the rest print a single line.
const Servicio kServicios[8] = {
    {"%sACS_%s", kACS, "<br/>ACS:" SANGRIA "Demanda ACS: {:.2f} kWh/" M2},
    {"%sCal_%s", kCal, "<br/>CALEFACCI" O_AGUDA "N:" SANGRIA "Demanda calefacci" o_aguda "n: {:.2f} kWh/" M2},
    {"%sRef_%s", kRef, "<br/>REFRIGERACI" O_AGUDA "N:" SANGRIA "Demanda Refrigeraci" o_aguda "n: {:.2f} kWh/" M2},
    {"%sContrib_%s", kNinguna, "<br/>CONTRIBUCIONES ENERG\xc3\x89TICAS: " CONSUMO "{:.0f} kWh de {}"},
    {"%sIlum_%s", kNinguna, "<br/>ILUMINACI" O_AGUDA "N: " CONSUMO "{:.0f} kWh de {}"},
    {"%sVentiladores_%s", kNinguna, "<br/>VENTILADORES: " CONSUMO "{:.0f} kWh de {}"},
    {"%sBombas_%s", kNinguna, "<br/>BOMBEO: " CONSUMO "{:.0f} kWh de {}"},
    {"%sTorresRef_%s", kNinguna, "<br/>TORRES DE REFRIGERACI" O_AGUDA "N: " CONSUMO "{:.0f} kWh de {}"},
};

void desglose(Texto& t, PyObject* resultado, PyObject* superficie) {
    qm::Ref var = qm::bytes("enFinal");
    // Iterates the keys of diccNombresCombustibles. The name mapped to each key is used in the
    // attribute names and the printed lines.
    qm::Ref nombres = qm::getattr(resultado, n_diccNombresCombustibles);
    qm::Ref it = qm::iter(nombres);
    while (qm::Ref clave = qm::next(it)) {
        qm::Ref comb;
        {
            qm::Ref dicc = qm::getattr(resultado, n_diccNombresCombustibles);
            comb = qm::getitem(dicc, clave);
        }
        // The demands do not depend on the fuel, so a service's demand line repeats under each
        // fuel that has consumption there.
        qm::Ref demandaCal = qm::to_float(qm::getattr(resultado, n_ddaBrutaCal));
        qm::Ref demandaRef = qm::to_float(qm::getattr(resultado, n_ddaBrutaRef));
        qm::Ref demandaACS = qm::to_float(qm::getattr(resultado, n_ddaBrutaACS));
        for (const Servicio& s : kServicios) {
            qm::Ref nombre;
            {
                qm::Ref formato = qm::bytes(s.atributo);
                qm::Ref args = qm::tuple_of({var.get(), comb.get()});
                nombre = qm::mod(formato, args);
            }
            qm::Ref valor = qm::to_float(qm::getattr(resultado, nombre));
            // Services whose value is 0.0 are skipped. A NaN is kept, because NaN != 0.0 holds.
            if (!(PyFloat_AS_DOUBLE(valor.get()) != 0.0)) continue;
            // Example: 12.5 kWh per m² on 80 m² gives 1000.00 kWh.
            qm::Ref consumo = qm::mul(valor, superficie);
            if (s.demanda == kNinguna) {
                t.format(s.linea, {consumo, comb});
                continue;
            }
            PyObject* demanda = s.demanda == kACS ? demandaACS.get() : s.demanda == kCal ? demandaCal.get()
                                                                                         : demandaRef.get();
            t.format(s.linea, {demanda});
            t.format(kLineaConsumo, {consumo, comb});
        }
    }
    qm::Ref enFinal = qm::getattr(resultado, n_enFinal);
    // The total comes from enFinal and not from the per-service lines printed above.
    qm::Ref total = qm::mul(enFinal, superficie);
    t.format("<br/><br/>TOTAL CONSUMOS: {:.2f} kWh", {total});
}

}  // namespace

qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_justificacion(const qm::Call& c) {
    PyObject* self = c[0];
    // The base area scales the equipment percentages and the before breakdown; the improved area
    // is used only for the after breakdown.
    qm::Ref superficie = read_conjunto(self, n_proyecto, n_superficie);
    qm::Ref superficiedespues = read_conjunto(self, n_proyectoMejorado, n_superficie);
    qm::Ref resultadoAntes = read_conjunto(self, n_proyecto, n_resultados);
    qm::Ref resultadoDespues = read_conjunto(self, n_resultados);
    std::vector<qm::Ref> equipos;
    {
        qm::Ref conjunto = sheets::conjunto(self);
        qm::Ref cambios = qm::call_method(conjunto, n_get_cambios_equipos_ACS_Cal);
        // Three lists: equipment changed in the starting state, changed in the renovation, and
        // unmodified.
        equipos = desempaquetar(cambios, 3);
    }

    Texto t;
    t.add(kEquiposCB);
    lineas_equipos(t, equipos[0], superficie);
    t.add(kEquiposCM);
    lineas_equipos(t, equipos[1], superficie);
    // Only the unmodified heading depends on its list being non-empty; the first two headings are
    // always printed.
    if (qm::truth(equipos[2])) t.add(kEquiposNoModif);
    lineas_equipos(t, equipos[2], superficie);

    {
        qm::Ref envolvente = read_conjunto(self, n_get_datos_envolvente_rehabilitados_res080);
        // Two lists: envelope elements first, then windows.
        std::vector<qm::Ref> partes = desempaquetar(envolvente, 2);
        lineas_envolvente(t, partes[0], kCerramientos);
        lineas_envolvente(t, partes[1], kHuecos);
    }

    t.add(kConsumos);
    // situacion_partida and tras_la_actuacion provide the headings that separate the before and
    // after breakdowns.
    t.add(situacion_partida());
    t.format("<br/>Superficie: {:.2f} " M2 "<br/>", {superficie});
    desglose(t, resultadoAntes, superficie);
    t.add(tras_la_actuacion());
    t.format("<br/>Superficie: {:.2f} " M2 "<br/>", {superficiedespues});
    desglose(t, resultadoDespues, superficiedespues);
    return t.join();
}

#undef CONSUMO
#undef i_aguda
#undef o_aguda
#undef O_AGUDA
#undef M2
#undef SANGRIA

}  // namespace sheets
