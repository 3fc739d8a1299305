// energyNeeds: one definition function per module function.
//
// module.cpp binds the module's values and then calls these in the order in
// which the functions are defined.  Each def_<name> creates that function's
// list defaults (one new list per parameter, in parameter order) immediately
// before binding the function with m.def / m.def1, so the defaults and the
// functions are created in definition order.
//
// Files: part1_*.cpp define the frame, transmission/ventilation and gain
// functions; part2_*.cpp define the dynamic, set-point and intermittency
// functions.  Shared numeric helpers live in series.h.
#ifndef ENERGYNEEDS_DEFS_H
#define ENERGYNEEDS_DEFS_H

#include "qm/qm.h"

namespace energyneeds {

void def_tokWh(qm::Init& m);
void def_getCoeficientesTransferenciaCalorPorTransmisionCerramientos(qm::Init& m);
void def_getCoeficientesTransferenciaCalorPorPuentesTermicos(qm::Init& m);
void def_getHx(qm::Init& m);
void def_getCoeficientesTransferenciaCalorPorTransmisionHuecos(qm::Init& m);
void def_getTransferenciaTotalDeCalorPorTransmision(qm::Init& m);
void def_getHve(qm::Init& m);
void def_getTransferenciaTotalDeCalorPorVentilacion(qm::Init& m);
void def_getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(qm::Init& m);
void def_getAreaSolarEfectivaElementoOpaco(qm::Init& m);
void def_getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(qm::Init& m);
void def_getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(qm::Init& m);
void def_getTransferenciaDeCalorPorOcupacionSensible(qm::Init& m);
void def_getTransferenciaDeCalorPorIluminacion(qm::Init& m);
void def_potenciaPorRadiacionTermicaAlCielo(qm::Init& m);
void def_factorUtilizacionGanaciasCalefaccion(qm::Init& m);
void def_factorUtilizacionGanaciasRefrigeracion(qm::Init& m);
void def_getAlfaH(qm::Init& m);
void def_getAlfaC(qm::Init& m);
void def_getGammaHCalefaccion(qm::Init& m);
void def_getGammaCRefrigeracion(qm::Init& m);
void def_devuelveRachas(qm::Init& m);
void def_serializaListaRachas(qm::Init& m);
void def_filtroModoB(qm::Init& m);
void def_media(qm::Init& m);
void def_filtroModoA(qm::Init& m);
void def_filtroModoCalefaccion(qm::Init& m);
void def_filtroModoRefrigeracion(qm::Init& m);
void def_determinacionConsignaCalefaccionContinua(qm::Init& m);
void def_determinacionConsignaRefrigeracionContinua(qm::Init& m);
void def_determinacionFraccionHorasEnConsignaCalefaccion(qm::Init& m);
void def_determinacionFraccionDiasEnConsignaRefrigeracion(qm::Init& m);
void def_determinacionConsignaCalefaccionCalculo(qm::Init& m);
void def_determinacionConsignaRefrigeracionCalculo(qm::Init& m);
void def_getConstanteTiempoEdificio(qm::Init& m);
void def_factorReductorCalefaccionIntermitente(qm::Init& m);
void def_factorReductorRefrigeracionIntermitente(qm::Init& m);
void def_getCapacidadCalorificaInterna(qm::Init& m);
void def_agrupaValoresHorariosEnDias(qm::Init& m);
void def_agrupaValoresDiariosEnMeses(qm::Init& m);
void def_reduccionDelSaltoTermicoAdimensionalConsignaReducida(qm::Init& m);
void def_reduccionDelSaltoTermicoAdimensionalLibreOscilacion(qm::Init& m);
void def_tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(qm::Init& m);
void def_reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(qm::Init& m);
void def_factorReductor(qm::Init& m);
void def_coeficienteReductorFrioIntermitencia(qm::Init& m);

}  // namespace energyneeds

#endif
