// Temporary definitions: raise NotImplementedError until the real ones land.
#include "defs.h"

namespace energyneeds {

// The message is the called function's name, passed through "%s" so any percent sign in the name
// is printed rather than read as a format.
static qm::Ref not_yet(const qm::Call& c) {
    qm::raise_format(PyExc_NotImplementedError, "%s", c.name());
}

// Every function below is registered with the same body, so each one raises NotImplementedError
// whatever it is given.
void def_factorUtilizacionGanaciasCalefaccion(qm::Init& m) { m.def1("factorUtilizacionGanaciasCalefaccion", not_yet); }
void def_factorUtilizacionGanaciasRefrigeracion(qm::Init& m) { m.def1("factorUtilizacionGanaciasRefrigeracion", not_yet); }
void def_getAlfaH(qm::Init& m) { m.def1("getAlfaH", not_yet); }
void def_getAlfaC(qm::Init& m) { m.def1("getAlfaC", not_yet); }
void def_getGammaHCalefaccion(qm::Init& m) { m.def1("getGammaHCalefaccion", not_yet); }
void def_getGammaCRefrigeracion(qm::Init& m) { m.def1("getGammaCRefrigeracion", not_yet); }
// These six names are also defined in runs.cpp. A build can link either that file or this one, but
// not both.
void def_devuelveRachas(qm::Init& m) { m.def1("devuelveRachas", not_yet); }
void def_serializaListaRachas(qm::Init& m) { m.def1("serializaListaRachas", not_yet); }
void def_filtroModoB(qm::Init& m) { m.def1("filtroModoB", not_yet); }
void def_filtroModoA(qm::Init& m) { m.def1("filtroModoA", not_yet); }
void def_filtroModoCalefaccion(qm::Init& m) { m.def1("filtroModoCalefaccion", not_yet); }
void def_filtroModoRefrigeracion(qm::Init& m) { m.def1("filtroModoRefrigeracion", not_yet); }
void def_determinacionConsignaCalefaccionContinua(qm::Init& m) { m.def1("determinacionConsignaCalefaccionContinua", not_yet); }
void def_determinacionConsignaRefrigeracionContinua(qm::Init& m) { m.def1("determinacionConsignaRefrigeracionContinua", not_yet); }
void def_determinacionFraccionHorasEnConsignaCalefaccion(qm::Init& m) { m.def1("determinacionFraccionHorasEnConsignaCalefaccion", not_yet); }
void def_determinacionFraccionDiasEnConsignaRefrigeracion(qm::Init& m) { m.def1("determinacionFraccionDiasEnConsignaRefrigeracion", not_yet); }
void def_determinacionConsignaCalefaccionCalculo(qm::Init& m) { m.def1("determinacionConsignaCalefaccionCalculo", not_yet); }
void def_determinacionConsignaRefrigeracionCalculo(qm::Init& m) { m.def1("determinacionConsignaRefrigeracionCalculo", not_yet); }
void def_getConstanteTiempoEdificio(qm::Init& m) { m.def1("getConstanteTiempoEdificio", not_yet); }
// These two names are also defined in part2_intermittency.cpp, with real bodies. Only one of the
// two files can be linked.
void def_factorReductorCalefaccionIntermitente(qm::Init& m) { m.def1("factorReductorCalefaccionIntermitente", not_yet); }
void def_factorReductorRefrigeracionIntermitente(qm::Init& m) { m.def1("factorReductorRefrigeracionIntermitente", not_yet); }
void def_getCapacidadCalorificaInterna(qm::Init& m) { m.def1("getCapacidadCalorificaInterna", not_yet); }
// These five names, from here through factorReductor, are also defined in part2_reduced.cpp.
void def_reduccionDelSaltoTermicoAdimensionalConsignaReducida(qm::Init& m) { m.def1("reduccionDelSaltoTermicoAdimensionalConsignaReducida", not_yet); }
void def_reduccionDelSaltoTermicoAdimensionalLibreOscilacion(qm::Init& m) { m.def1("reduccionDelSaltoTermicoAdimensionalLibreOscilacion", not_yet); }
void def_tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(qm::Init& m) { m.def1("tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida", not_yet); }
void def_reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(qm::Init& m) { m.def1("reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido", not_yet); }
void def_factorReductor(qm::Init& m) { m.def1("factorReductor", not_yet); }
// The weekend cooling factor likewise has a real body in part2_intermittency.cpp.
void def_coeficienteReductorFrioIntermitencia(qm::Init& m) { m.def1("coeficienteReductorFrioIntermitencia", not_yet); }

}  // namespace energyneeds
