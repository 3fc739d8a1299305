// RES060 (and TER100): a combustion boiler replaced by heat pumps; the demands
// they cover, the area they serve and their area-weighted performances, and
// the two extra documents of the heat-pump sheets.
#include "sheets.h"
#include "sheets_common.h"

namespace {
const qm::Name n_ddaNetaCal("ddaNetaCal");
const qm::Name n_ddaNetaACS("ddaNetaACS");
const qm::Name n_instalaciones("instalaciones");
const qm::Name n_servicioACS("servicioACS");
const qm::Name n_servicioCal("servicioCal");
const qm::Name n_copACS("copACS");
const qm::Name n_supACS("supACS");
const qm::Name n_porcCubiertaACS("porcCubiertaACS");
const qm::Name n_copCal("copCal");
const qm::Name n_supCal("supCal");
const qm::Name n_get_cambios_equipos_ACS("get_cambios_equipos_ACS");
const qm::Name n_get_cambios_equipos_Cal("get_cambios_equipos_Cal");
const qm::Name n_demandaCalefaccion("demandaCalefaccion");
const qm::Name n_demandaACS("demandaACS");
const qm::Name n_rendimientoCaldera("rendimientoCaldera");
const qm::Name n_sCOPbdc("sCOPbdc");
const qm::Name n_sCOPdhw("sCOPdhw");

// The value comes from the measure set's own results, not from either project's.
qm::Ref de_resultados(PyObject* self, const qm::Name& miembro) {
    qm::Ref cj = sheets::conjunto(self);
    qm::Ref res = qm::getattr(cj, n_resultados);
    return qm::getattr(res, miembro);
}

// The first installation of the improved project, read now, whose name and
// type are those of the equipment entry and which gives the service; null
// when none does.
qm::Ref instalacion_de(PyObject* self, PyObject* equipo, const qm::Name& servicio) {
    qm::Ref cj = sheets::conjunto(self);
    qm::Ref mejorado = qm::getattr(cj, n_proyectoMejorado);
    qm::Ref instalaciones = qm::getattr(mejorado, n_instalaciones);
    qm::Ref it = qm::iter(instalaciones);
    while (qm::Ref inst = qm::next(it)) {
        {
            qm::Ref nombre = qm::getattr(inst, n_nombre);
            // Each equipment entry is indexed, so it must support [0] and [2]; item 1 is never
            // compared.
            qm::Ref item = qm::getitem(equipo, Py_ssize_t(0));
            if (!qm::eq(nombre, item)) continue;
        }
        {
            qm::Ref tipo = qm::getattr(inst, n_tipo);
            qm::Ref item = qm::getitem(equipo, Py_ssize_t(2));
            if (!qm::eq(tipo, item)) continue;
        }
        qm::Ref da_servicio = qm::getattr(inst, servicio);
        // The first match wins; later installations with the same name and type are not examined.
        if (qm::truth(da_servicio)) return inst;
    }
    return qm::Ref();
}

// The test uses the exact class name, so a subclass of either heat-pump class under another name
// does not count.
bool es_bomba_de_calor(PyObject* inst) {
    qm::Ref clase = qm::getattr(inst, n_dunder_class);
    qm::Ref nombre = qm::getattr(clase, n_dunder_name);
    return qm::text_eq(nombre, "BombaDeCalorConocida") || qm::text_eq(nombre, "BombaDeCalorEstimada");
}

// The improved-state list of changed equipment (the second of the pair that
// the measure set's method gives).
qm::Ref equipos_mejorados(PyObject* self, const qm::Name& metodo) {
    qm::Ref cj = sheets::conjunto(self);
    qm::Ref par = qm::call_method(cj, metodo);
    std::vector<qm::Ref> listas = sheets::desempaquetar(par, 2);
    // The first list of the pair is discarded.
    return listas[1];
}

// suma / area rounded to 2 decimals, or the 1e-06 fallback when no area.
qm::Ref rendimiento_medio(PyObject* suma, PyObject* area) {
    if (qm::truth(area)) {
        qm::Ref cociente = qm::div(suma, area);
        return sheets::redondear(cociente, 2);
    }
    qm::Ref minimo = qm::real(1e-06);
    return sheets::redondear(minimo, 2);
}

// Creates a Documento through the module's globals and sets its name, a "pdf" type, seGenera
// false, seModifica true and the sheet. Nothing is returned.
void documento(const qm::Call& c, PyObject* ficha, const char* nombre) {
    qm::Ref Documento = c.global(n_Documento);
    qm::Ref doc = qm::call(Documento);
    {
        qm::Ref v = qm::text(nombre);
        qm::setattr(doc, n_nombre, v);
    }
    {
        qm::Ref v = qm::text("pdf");
        qm::setattr(doc, n_tipo, v);
    }
    {
        qm::Ref v = qm::boolean(false);
        qm::setattr(doc, n_seGenera, v);
    }
    {
        qm::Ref v = qm::boolean(true);
        qm::setattr(doc, n_seModifica, v);
    }
    qm::setattr(doc, n_ficha, ficha);
}
}  // namespace

namespace sheets {

// Fills demandaCalefaccion, demandaACS, superficie, sCOPbdc and sCOPdhw from the measure set's
// results and from the heat pumps among the improved project's changed equipment.
// rendimientoCaldera is not set here.
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref dda = de_resultados(self, n_ddaNetaCal);
        qm::setattr(self, n_demandaCalefaccion, redondear(dda, 2));
    }
    qm::Ref demanda_edificio;
    {
        // The building's hot-water demand is ddaNetaACS × the base project's area, rounded to 1
        // decimal: 20.5 × 100 gives 2050.0.
        qm::Ref dda = de_resultados(self, n_ddaNetaACS);
        qm::Ref cj = conjunto(self);
        qm::Ref base = qm::getattr(cj, n_proyecto);
        qm::Ref area = qm::getattr(base, n_superficie);
        qm::Ref producto = qm::mul(dda, area);
        demanda_edificio = redondear(producto, 1);
    }
    qm::Ref cien = qm::real(100.0);

    // Hot water.
    qm::Ref area_acs = qm::real(0.0), cop_area_acs = qm::real(0.0), cubierta_acs = qm::real(0.0);
    {
        qm::Ref lista = equipos_mejorados(self, n_get_cambios_equipos_ACS);
        qm::Ref it = qm::iter(lista);
        while (qm::Ref equipo = qm::next(it)) {
            qm::Ref inst = instalacion_de(self, equipo, n_servicioACS);
            // An entry with no matching installation, or whose installation is not a heat pump,
            // adds nothing to any sum.
            if (!inst || !es_bomba_de_calor(inst)) continue;
            {
                qm::Ref cop = qm::getattr(inst, n_copACS);
                qm::Ref sup = qm::getattr(inst, n_supACS);
                qm::Ref producto = qm::mul(cop, sup);
                cop_area_acs = qm::inplace_add(cop_area_acs, producto);
            }
            {
                qm::Ref sup = qm::getattr(inst, n_supACS);
                area_acs = qm::inplace_add(area_acs, sup);
            }
            {
                qm::Ref porc = qm::getattr(inst, n_porcCubiertaACS);
                // Each heat pump covers its percentage of the building's demand: 2050.0 × 40 /
                // 100.0 = 820.0.
                qm::Ref producto = qm::mul(demanda_edificio, porc);
                qm::Ref parte = qm::div(producto, cien);
                cubierta_acs = qm::inplace_add(cubierta_acs, parte);
            }
        }
    }

    // Heating.
    qm::Ref area_cal = qm::real(0.0), cop_area_cal = qm::real(0.0);
    {
        qm::Ref lista = equipos_mejorados(self, n_get_cambios_equipos_Cal);
        qm::Ref it = qm::iter(lista);
        while (qm::Ref equipo = qm::next(it)) {
            qm::Ref inst = instalacion_de(self, equipo, n_servicioCal);
            if (!inst || !es_bomba_de_calor(inst)) continue;
            {
                qm::Ref cop = qm::getattr(inst, n_copCal);
                qm::Ref sup = qm::getattr(inst, n_supCal);
                qm::Ref producto = qm::mul(cop, sup);
                cop_area_cal = qm::inplace_add(cop_area_cal, producto);
            }
            {
                qm::Ref sup = qm::getattr(inst, n_supCal);
                area_cal = qm::inplace_add(area_cal, sup);
            }
        }
    }

    // Heating's mean is computed and stored before hot water's. superficie then reports the heat
    // pumps' heating area, not the building's area.
    qm::Ref scop_cal = rendimiento_medio(cop_area_cal, area_cal);
    qm::setattr(self, n_sCOPbdc, scop_cal);
    qm::Ref scop_acs = rendimiento_medio(cop_area_acs, area_acs);
    qm::setattr(self, n_sCOPdhw, scop_acs);
    // The covered demand is rounded to 3 decimals here, whereas the building demand it came from
    // was rounded to 1.
    qm::setattr(self, n_demandaACS, redondear(cubierta_acs, 3));
    qm::setattr(self, n_superficie, redondear(area_cal, 1));
    return qm::none();
}

// Eight keys are set in the literal's order. rendimientoCaldera must already exist on the sheet,
// or reading it raises before the dictionary is built.
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref codigo = qm::getattr(self, n_codigo);
    qm::Ref cal = qm::getattr(self, n_demandaCalefaccion);
    qm::Ref acs = qm::getattr(self, n_demandaACS);
    qm::Ref sup = qm::getattr(self, n_superficie);
    qm::Ref rend = qm::getattr(self, n_rendimientoCaldera);
    qm::Ref scop_cal = qm::getattr(self, n_sCOPbdc);
    qm::Ref scop_acs = qm::getattr(self, n_sCOPdhw);
    qm::Ref h1 = situacion_partida();
    qm::Ref h2 = tras_la_actuacion();
    qm::Ref justificacion = unir({h1.get(), h2.get()});
    qm::Ref d = diccionario(8);
    poner(d, "codigo", codigo);
    poner(d, "demandaCalefaccion", cal);
    poner(d, "demandaACS", acs);
    poner(d, "superficie", sup);
    poner(d, "rendimientoCaldera", rend);
    poner(d, "sCOPbdc", scop_cal);
    poner(d, "sCOPdhw", scop_acs);
    poner(d, "justificacion", justificacion);
    return d;
}

// First runs Ficha.getDocumentacion explicitly on self, then adds the two heat-pump documents.
// construir reaches this method through call_method, from the outermost constructor only.
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_getDocumentacion(const qm::Call& c) {
    // The name is built once, on the first call.
    static const qm::Name n_Ficha("Ficha");
    PyObject* self = c[0];
    {
        // The seven standard documents of every sheet.
        qm::Ref Ficha = c.global(n_Ficha);
        qm::Ref base = qm::getattr(Ficha, n_getDocumentacion);
        qm::call(base, {self});
    }
    documento(c, self, "Certificado de instalaci\xc3\xb3n de la empresa instaladora");
    documento(c, self,
              "Copia de la comunicaic\xc3\xb3n de puesta en funcionamiento de la instalaci\xc3\xb3n t\xc3\xa9rmica, "
              "no industrial.");
    return qm::none();
}

}  // namespace sheets
