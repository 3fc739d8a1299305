# -*- coding: utf-8 -*-
"""energyNeeds: no reference leaks in the heat capacity, time constant,
utilisation factors, intermittency factors and reduced set-point chain, on
success and on error paths (the same two checks as the other leak tests:
reference counts and gc-tracked objects, and resident memory)."""
# memcheck: skip
import unittest

from support import leakcheck
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

NAN = float('nan')


class F(float):
    pass


class LeakTest(unittest.TestCase):
    def cases(self):
        s = [10.0 + k for k in range(12)]
        i = [20] * 12
        g = [0.2 + 0.05 * k for k in range(12)]
        tau = [30.0] * 12
        bad = [1.0, 'x']
        fs = [F(x) for x in s]
        return [
            ('capacity', lambda: en.getCapacidadCalorificaInterna(250.0, 'Pesado'), None, ()),
            ('capacity', lambda: en.getCapacidadCalorificaInterna(2, None), None, ()),
            ('capacity', lambda: en.getCapacidadCalorificaInterna('x'), TypeError, ()),
            ('tau', lambda: en.getConstanteTiempoEdificio(1e7, s, i), None, (s, i)),
            ('tau', lambda: en.getConstanteTiempoEdificio(7201, [0, 1] * 6, i), None, (i,)),
            ('tau', lambda: en.getConstanteTiempoEdificio(1e7, fs, s), None, (fs,)),
            ('tau', lambda: en.getConstanteTiempoEdificio(1e7, 5, s), TypeError, (s,)),
            ('tau', lambda: en.getConstanteTiempoEdificio('x', s, s), TypeError, (s,)),
            ('alfa', lambda: en.getAlfaH(tau), None, (tau,)),
            ('alfa', lambda: en.getAlfaC(fs + i), None, (fs,)),
            ('alfa', lambda: en.getAlfaC(bad), TypeError, (bad,)),
            ('gamma', lambda: en.getGammaHCalefaccion(50.0, 100.0), None, ()),
            ('gamma', lambda: en.getGammaCRefrigeracion(F(5), 3), None, ()),
            ('gamma', lambda: en.getGammaCRefrigeracion('x', 3), TypeError, ()),
            ('gamma', lambda: en.getGammaCRefrigeracion(qCgn=1), TypeError, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasCalefaccion(0.5, 3.0), None, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasCalefaccion(NAN, 3.0), UnboundLocalError, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasCalefaccion(0.0, -2.0), ZeroDivisionError, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasRefrigeracion(2.0, 3.0), None, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasRefrigeracion(NAN), UnboundLocalError, ()),
            ('eta', lambda: en.factorUtilizacionGanaciasRefrigeracion(0.5, 'x'), TypeError, ()),
            ('intermittent', lambda: en.factorReductorCalefaccionIntermitente(150.0, 0.5, 0.42), None, ()),
            ('intermittent', lambda: en.factorReductorRefrigeracionIntermitente(15, 1, 1), None, ()),
            ('intermittent', lambda: en.factorReductorRefrigeracionIntermitente(0.0), ZeroDivisionError, ()),
            ('weekend', lambda: en.coeficienteReductorFrioIntermitencia(48, 1), None, ()),
            ('weekend', lambda: en.coeficienteReductorFrioIntermitencia('ab', 2), TypeError, ()),
            ('chain1', lambda: en.reduccionDelSaltoTermicoAdimensionalConsignaReducida(i, [16] * 12, s), None, (i, s)),
            ('chain1', lambda: en.reduccionDelSaltoTermicoAdimensionalConsignaReducida(i, bad, [0, 0]), TypeError,
             (bad,)),
            ('chain2', lambda: en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(i, g, s), None, (g,)),
            ('chain2', lambda: en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(5), TypeError, ()),
            ('chain3', lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida([0.9] * 12, g, tau),
             None, (g, tau)),
            ('chain3', lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida([1.5], [1]),
             ZeroDivisionError, ()),
            ('chain3', lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida([2.0], [1.5]),
             ValueError, ()),
            ('chain3', lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(tiempoConsignaReducida=0),
             None, ()),
            ('chain4', lambda: en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido([2.0, 0.5] * 6, g, g),
             None, (g,)),
            ('chain4', lambda: en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(
                [1.0], [0.6], [0.7], 8.0, [-1e-5]), OverflowError, ()),
            ('chain4', lambda: en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(
                [0.5], [0.6], [0.7], 8, [15]), ZeroDivisionError, ()),
            ('chain5', lambda: en.factorReductor([8] * 12, [7] * 12, g), None, (g,)),
            ('chain5', lambda: en.factorReductor([8], [1], [F(0.5)]), None, ()),
            ('chain5', lambda: en.factorReductor([10 ** 400], [1], [0.5]), OverflowError, ()),
        ]

    def test_reference_counts(self):
        for name, fn, exc, watch in self.cases():
            leakcheck.assert_no_leak(self, fn, watch=tuple(watch) + (en.ln, en.exp), expect=exc, rounds=60)

    def test_resident_memory(self):
        for name, fn, exc, watch in self.cases():
            leakcheck.call_often(fn, 300, exc)
            grown = leakcheck.resident_growth_kb(fn, 4000, exc)
            self.assertLess(grown, 200, '%s grew by %d kB over 4000 calls' % (name, grown))


if __name__ == '__main__':
    unittest.main()
