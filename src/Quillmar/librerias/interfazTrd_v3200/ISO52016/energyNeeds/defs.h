// energyNeeds: one definition function per module function.
//
// module.cpp binds the module's values and then calls these in the order of
// ENERGYNEEDS_FUNCTIONS.  Each def_<name> creates that function's
// list defaults (one new list per parameter, in parameter order) immediately
// before binding the function with m.def / m.def1, so the defaults and the
// functions are created in definition order.
//
// Files: frame.cpp, transmission.cpp and gains.cpp define the frame,
// transmission/ventilation and gain functions; dynamics.cpp, runs.cpp,
// setpoints.cpp, intermittency.cpp and reduced.cpp the dynamic, run and
// filter, set-point, intermittency and reduced set-point functions.  Shared
// numeric helpers live in series.h.
#ifndef ENERGYNEEDS_DEFS_H
#define ENERGYNEEDS_DEFS_H

#include "qm/qm.h"

namespace energyneeds {

// The module's functions, in the order the init defines them.  This list is
// the one place a function is registered: each name here has its definition
// function def_<name> in a part file, which creates that function's list
// defaults and binds it.
#define ENERGYNEEDS_FUNCTIONS(X) \
    X(tokWh) \
    X(getCoeficientesTransferenciaCalorPorTransmisionCerramientos) \
    X(getCoeficientesTransferenciaCalorPorPuentesTermicos) \
    X(getHx) \
    X(getCoeficientesTransferenciaCalorPorTransmisionHuecos) \
    X(getTransferenciaTotalDeCalorPorTransmision) \
    X(getHve) \
    X(getTransferenciaTotalDeCalorPorVentilacion) \
    X(getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados) \
    X(getAreaSolarEfectivaElementoOpaco) \
    X(getTransferenciaDeCalorPorGananciasSolaresElementosOpacos) \
    X(getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos) \
    X(getTransferenciaDeCalorPorOcupacionSensible) \
    X(getTransferenciaDeCalorPorIluminacion) \
    X(potenciaPorRadiacionTermicaAlCielo) \
    X(factorUtilizacionGanaciasCalefaccion) \
    X(factorUtilizacionGanaciasRefrigeracion) \
    X(getAlfaH) \
    X(getAlfaC) \
    X(getGammaHCalefaccion) \
    X(getGammaCRefrigeracion) \
    X(devuelveRachas) \
    X(serializaListaRachas) \
    X(filtroModoB) \
    X(media) \
    X(filtroModoA) \
    X(filtroModoCalefaccion) \
    X(filtroModoRefrigeracion) \
    X(determinacionConsignaCalefaccionContinua) \
    X(determinacionConsignaRefrigeracionContinua) \
    X(determinacionFraccionHorasEnConsignaCalefaccion) \
    X(determinacionFraccionDiasEnConsignaRefrigeracion) \
    X(determinacionConsignaCalefaccionCalculo) \
    X(determinacionConsignaRefrigeracionCalculo) \
    X(getConstanteTiempoEdificio) \
    X(factorReductorCalefaccionIntermitente) \
    X(factorReductorRefrigeracionIntermitente) \
    X(getCapacidadCalorificaInterna) \
    X(agrupaValoresHorariosEnDias) \
    X(agrupaValoresDiariosEnMeses) \
    X(reduccionDelSaltoTermicoAdimensionalConsignaReducida) \
    X(reduccionDelSaltoTermicoAdimensionalLibreOscilacion) \
    X(tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida) \
    X(reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido) \
    X(factorReductor) \
    X(coeficienteReductorFrioIntermitencia)
#define ENERGYNEEDS_DECLARE(name) void def_##name(qm::Init& m);
ENERGYNEEDS_FUNCTIONS(ENERGYNEEDS_DECLARE)
#undef ENERGYNEEDS_DECLARE

}  // namespace energyneeds

#endif
