// RES030: solar thermal installation; the yearly solar energy contributed
// before and after the measure.
#include "sheets.h"
#include "sheets_common.h"

namespace {
const qm::Name n_contribucionesEnergeticas("contribucionesEnergeticas");
const qm::Name n_esSolarTermicaACS("esSolarTermicaACS");
const qm::Name n_e_st_anterior("e_st_anterior");
const qm::Name n_e_st_nueva("e_st_nueva");

// Pairs a service's percentage attribute on a contribution with its demand attribute on the
// results. The array order (hot water, heating, cooling) is also the order in which the totals are
// added.
struct Servicio {
    qm::Name porcentaje;
    qm::Name demanda;
};
const Servicio kServicios[3] = {{qm::Name("porcACS"), qm::Name("ddaBrutaACS")},
                                {qm::Name("porcCal"), qm::Name("ddaBrutaCal")},
                                {qm::Name("porcRef"), qm::Name("ddaBrutaRef")}};

// The results of a state, read now: the base project's, or the measure set's own.
qm::Ref resultados(PyObject* self, bool mejorado) {
    qm::Ref cj = sheets::conjunto(self);
    if (mejorado) return qm::getattr(cj, n_resultados);
    qm::Ref base = qm::getattr(cj, n_proyecto);
    return qm::getattr(base, n_resultados);
}

// Always the base project's area, which is used for both the base and the improved state.
qm::Ref area_base(PyObject* self) {
    qm::Ref cj = sheets::conjunto(self);
    qm::Ref base = qm::getattr(cj, n_proyecto);
    return qm::getattr(base, n_superficie);
}

// Solar energy of one state: the hot water, heating and cooling shares of
// the solar contributions, each percentage × demand / 100.0 × area.
qm::Ref energia_solar(PyObject* self, bool mejorado) {
    // The contributions whose esSolarTermicaACS is true are collected first, and the sums then run
    // over this list.
    qm::Ref solares = qm::new_list();
    {
        qm::Ref cj = sheets::conjunto(self);
        qm::Ref proyecto = qm::getattr(cj, mejorado ? n_proyectoMejorado : n_proyecto);
        qm::Ref contribuciones = qm::getattr(proyecto, n_contribucionesEnergeticas);
        qm::Ref it = qm::iter(contribuciones);
        while (qm::Ref contribucion = qm::next(it)) {
            qm::Ref es = qm::getattr(contribucion, n_esSolarTermicaACS);
            if (qm::truth(es)) qm::append(solares, contribucion);
        }
    }
    // The sums start at the float 0.0, so a state with no solar contribution still gives
    // round(0.0, 1) = 0.0.
    qm::Ref sumas[3] = {qm::real(0.0), qm::real(0.0), qm::real(0.0)};
    qm::Ref cien = qm::real(100.0);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(solares.get()); ++i) {
        qm::Ref contribucion = qm::Ref::borrow(PyList_GET_ITEM(solares.get(), i));
        for (int s = 0; s < 3; ++s) {
            qm::Ref porcentaje = qm::getattr(contribucion, kServicios[s].porcentaje);
            // The results and the area are read anew for every service of every contribution, once
            // per evaluation of the expression.
            qm::Ref res = resultados(self, mejorado);
            qm::Ref demanda = qm::getattr(res, kServicios[s].demanda);
            qm::Ref producto = qm::mul(porcentaje, demanda);
            // The product is divided by 100.0 before it is scaled by the area: 60 % of a demand of
            // 20 on 100 m² gives 60 × 20 / 100.0 × 100 = 1200.0.
            qm::Ref cociente = qm::div(producto, cien);
            qm::Ref area = area_base(self);
            qm::Ref parte = qm::mul(cociente, area);
            sumas[s] = qm::inplace_add(sumas[s], parte);
        }
    }
    // The totals are added as hot water + heating, then + cooling, and only the grand total is
    // rounded.
    qm::Ref total = qm::add(sumas[0], sumas[1]);
    total = qm::add(total, sumas[2]);
    return sheets::redondear(total, 1);
}
}  // namespace

namespace sheets {

// The base state is computed and stored before the improved one, and only after
// convierteEnCasoBase has run.
qm::Ref py_Ficha_Res030_instalacion_solarTermica_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref cj = conjunto(self);
        qm::call_method(cj, n_convierteEnCasoBase);
    }
    {
        qm::Ref antes = energia_solar(self, false);
        qm::setattr(self, n_e_st_anterior, antes);
    }
    {
        qm::Ref despues = energia_solar(self, true);
        qm::setattr(self, n_e_st_nueva, despues);
    }
    return qm::none();
}

qm::Ref py_Ficha_Res030_instalacion_solarTermica_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref codigo = qm::getattr(self, n_codigo);
    qm::Ref antes = qm::getattr(self, n_e_st_anterior);
    qm::Ref despues = qm::getattr(self, n_e_st_nueva);
    qm::Ref h1 = situacion_partida();
    qm::Ref h2 = tras_la_actuacion();
    // The justification holds only the two headings, with no text between or after them.
    qm::Ref justificacion = unir({h1.get(), h2.get()});
    qm::Ref d = diccionario(4);
    poner(d, "codigo", codigo);
    poner(d, "e_st_anterior", antes);
    poner(d, "e_st_nueva", despues);
    poner(d, "justificacion", justificacion);
    return d;
}

}  // namespace sheets
