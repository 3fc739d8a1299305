// energyNeeds: monthly energy-needs arithmetic (transmission, ventilation,
// solar and internal gains, dynamics, set-points, intermittency).
//
// Load order: ln, exp, diccPeridosTiempo, minut, megaSeg, then the functions
// in definition order (each one's list defaults created just before it).
#include "defs.h"
#include "series.h"

using namespace energyneeds;

QM_MODULE_INIT(energyNeeds) {
    // from math import log as ln, exp  (one import of math with both names,
    // then each name taken and bound in turn)
    {
        QM_AT; qm::Ref math_mod = m.import_for("math", {"log", "exp"});
        QM_AT; qm::Ref log_fn = qm::import_attr(math_mod, "log");
        QM_AT; m.bind("ln", log_fn);
        g_ln.own(log_fn);
        QM_AT; qm::Ref exp_fn = qm::import_attr(math_mod, "exp");
        QM_AT; m.bind("exp", exp_fn);
        g_exp.own(exp_fn);
    }

    // The builtins the functions call by name are fetched once, now.
    QM_AT; load_builtins(m);

    QM_AT; qm::Ref periods = qm::new_dict();
    QM_AT; m.bind("diccPeridosTiempo", periods);
    {
        static const char* const names[13] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                               "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre", "Anno"};
        static const long dias[13] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365};
        static const long horas[13] = {744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760};
        qm::Ref tp = qm::Ref::steal(PyTuple_New(13));
        qm::Ref td = qm::Ref::steal(PyTuple_New(13));
        qm::Ref th = qm::Ref::steal(PyTuple_New(13));
        for (int i = 0; i < 13; ++i) {
            PyTuple_SET_ITEM(tp.get(), i, qm::text(names[i]).release());
            PyTuple_SET_ITEM(td.get(), i, qm::integer(dias[i]).release());
            PyTuple_SET_ITEM(th.get(), i, qm::integer(horas[i]).release());
        }
        QM_AT; qm::set_item(periods, "periodo", tp);
        QM_AT; qm::set_item(periods, "dias", td);
        QM_AT; qm::set_item(periods, "horas", th);
    }
    QM_AT; m.bind("minut", qm::integer(60));
    QM_AT; m.bind("megaSeg", qm::real(5.9999999999999995e-05));
    {
        // t = (h * minut) * megaSeg for the hours of each period, minut and
        // megaSeg read back from the module as they stand now.
        static const long horas[13] = {744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760};
        QM_AT; qm::Ref minut = m.global("minut");
        QM_AT; qm::Ref mega = m.global("megaSeg");
        qm::Ref tt = qm::Ref::steal(PyTuple_New(13));
        for (int i = 0; i < 13; ++i) {
            QM_AT; qm::Ref v = qm::mul(qm::mul(qm::integer(horas[i]), minut), mega);
            PyTuple_SET_ITEM(tt.get(), i, v.release());
        }
        QM_AT; qm::set_item(periods, "t", tt);
    }

    QM_AT; def_tokWh(m);
    QM_AT; def_getCoeficientesTransferenciaCalorPorTransmisionCerramientos(m);
    QM_AT; def_getCoeficientesTransferenciaCalorPorPuentesTermicos(m);
    QM_AT; def_getHx(m);
    QM_AT; def_getCoeficientesTransferenciaCalorPorTransmisionHuecos(m);
    QM_AT; def_getTransferenciaTotalDeCalorPorTransmision(m);
    QM_AT; def_getHve(m);
    QM_AT; def_getTransferenciaTotalDeCalorPorVentilacion(m);
    QM_AT; def_getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(m);
    QM_AT; def_getAreaSolarEfectivaElementoOpaco(m);
    QM_AT; def_getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(m);
    QM_AT; def_getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(m);
    QM_AT; def_getTransferenciaDeCalorPorOcupacionSensible(m);
    QM_AT; def_getTransferenciaDeCalorPorIluminacion(m);
    QM_AT; def_potenciaPorRadiacionTermicaAlCielo(m);
    QM_AT; def_factorUtilizacionGanaciasCalefaccion(m);
    QM_AT; def_factorUtilizacionGanaciasRefrigeracion(m);
    QM_AT; def_getAlfaH(m);
    QM_AT; def_getAlfaC(m);
    QM_AT; def_getGammaHCalefaccion(m);
    QM_AT; def_getGammaCRefrigeracion(m);
    QM_AT; def_devuelveRachas(m);
    QM_AT; def_serializaListaRachas(m);
    QM_AT; def_filtroModoB(m);
    QM_AT; def_media(m);
    QM_AT; def_filtroModoA(m);
    QM_AT; def_filtroModoCalefaccion(m);
    QM_AT; def_filtroModoRefrigeracion(m);
    QM_AT; def_determinacionConsignaCalefaccionContinua(m);
    QM_AT; def_determinacionConsignaRefrigeracionContinua(m);
    QM_AT; def_determinacionFraccionHorasEnConsignaCalefaccion(m);
    QM_AT; def_determinacionFraccionDiasEnConsignaRefrigeracion(m);
    QM_AT; def_determinacionConsignaCalefaccionCalculo(m);
    QM_AT; def_determinacionConsignaRefrigeracionCalculo(m);
    QM_AT; def_getConstanteTiempoEdificio(m);
    QM_AT; def_factorReductorCalefaccionIntermitente(m);
    QM_AT; def_factorReductorRefrigeracionIntermitente(m);
    QM_AT; def_getCapacidadCalorificaInterna(m);
    QM_AT; def_agrupaValoresHorariosEnDias(m);
    QM_AT; def_agrupaValoresDiariosEnMeses(m);
    QM_AT; def_reduccionDelSaltoTermicoAdimensionalConsignaReducida(m);
    QM_AT; def_reduccionDelSaltoTermicoAdimensionalLibreOscilacion(m);
    QM_AT; def_tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(m);
    QM_AT; def_reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(m);
    QM_AT; def_factorReductor(m);
    QM_AT; def_coeficienteReductorFrioIntermitencia(m);
}
