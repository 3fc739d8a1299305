# -*- coding: utf-8 -*-
"""energyNeeds: no reference leaks in the frame, transmission and gain
functions, on success and on error paths.

Two checks per call: the shared leak check (reference counts of the objects
handed in and of the module's own tables, and the objects the collector
tracks), and the process's resident memory over many calls, which catches a
leaked float or int that nobody references (those are not tracked)."""
import os
import random
import unittest

from hostdoubles import Log, space, opaque, window, bridge, climate, realistic_space, realistic_climate
from support import leakcheck
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en


class Boom(Exception):
    pass


class RoofText(object):
    """A roof text of the host: equal to u'Cubierta', hashed like it unless
    told otherwise."""

    def __init__(self, h=None):
        self.h = hash(u'Cubierta') if h is None else h

    def __eq__(self, other):
        return other == u'Cubierta'

    def __ne__(self, other):
        return other != u'Cubierta'

    def __hash__(self):
        return self.h


class LeakTest(unittest.TestCase):
    def setUp(self):
        rnd = random.Random(9)
        self.log = Log()
        self.p = realistic_space(self.log, rnd, 6, 4, 4)
        self.c = realistic_climate(self.log, rnd)
        self.series = [rnd.uniform(0, 30) for _ in range(12)]
        self.ints = [rnd.randint(0, 30) for _ in range(12)]
        self.hours = [rnd.uniform(0, 30) for _ in range(24 * 20 + 5)]
        self.bad_item = object()

    def cases(self):
        """(name, call, expected error or None, objects to watch)"""
        p, c, s, i, h = self.p, self.c, self.series, self.ints, self.hours
        bad = [1.0, self.bad_item]
        lg = self.log
        bad_u = space(lg, cerramientosIso=[opaque(lg, 'x', getTipoCerramiento=u'Fachada', superficie=1.0,
                                                   uCorregida=lambda a, b: 'u')])
        bad_w = space(lg, huecosIso=[window(lg, 'w', areaCaptadoraSolarEfectiva=[[1.0] * 12, u'S', 'Hueco', 1.0,
                                                                                  'x'])])
        bad_c = climate(lg, default=[1.0, None])
        bad_b = space(lg, puentesTermicosIso=[bridge(lg, 'b', longitud=1.0)])
        # roofs whose text is an object of the host: entries read and stored
        # by that object (a second roof whose hash finds no entry: KeyError)
        roof = RoofText()
        obj_roofs = space(lg, cerramientosIso=[opaque(lg, 'f', areaCaptadoraSolarEfectiva=[1.0, u'Sur', 1, 1.0]),
                                               opaque(lg, 'r', areaCaptadoraSolarEfectiva=[1.0, roof, 2, 1.0])])
        lost = space(lg, cerramientosIso=[opaque(lg, 'r', areaCaptadoraSolarEfectiva=[1.0, roof, 2, 1.0]),
                                          opaque(lg, 'r2', areaCaptadoraSolarEfectiva=[1.0, RoofText(7), 2, 1.0])])
        any_c = climate(lg, default=[1.0] * 12)
        return [
            ('tokWh', lambda: en.tokWh(36), None, ()),
            ('tokWh', lambda: en.tokWh(10 ** 400), OverflowError, ()),
            ('tokWh', lambda: en.tokWh(bad), TypeError, (bad,)),
            ('media', lambda: en.media(h), None, (h,)),
            ('media', lambda: en.media(tuple(i)), None, ()),
            ('media', lambda: en.media([]), ZeroDivisionError, ()),
            ('media', lambda: en.media(bad), TypeError, (bad, self.bad_item)),
            ('media', lambda: en.media(iter(s)), TypeError, ()),
            ('agrupaValoresHorariosEnDias', lambda: en.agrupaValoresHorariosEnDias(h), None, (h,)),
            ('agrupaValoresHorariosEnDias', lambda: en.agrupaValoresHorariosEnDias(i * 3), None, ()),
            ('agrupaValoresHorariosEnDias', lambda: en.agrupaValoresHorariosEnDias(bad * 30), TypeError,
             (self.bad_item,)),
            ('agrupaValoresHorariosEnDias', lambda: en.agrupaValoresHorariosEnDias(set([1])), TypeError, ()),
            ('agrupaValoresDiariosEnMeses', lambda: en.agrupaValoresDiariosEnMeses(h), None, (h,)),
            ('agrupaValoresDiariosEnMeses', lambda: en.agrupaValoresDiariosEnMeses(4), TypeError, ()),
            ('getHx', lambda: en.getHx([2.0, 3], [s, i], 2), None, (s, i)),
            ('getHx', lambda: en.getHx([2.0, 3], [s, bad]), TypeError, (s, bad, self.bad_item)),
            ('getHx', lambda: en.getHx([1.0], [5]), TypeError, ()),
            ('getHx', lambda: en.getHx(foo=1), TypeError, ()),
            ('cerramientos', lambda: en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(
                p, u'Fachada', s, i), None, (p, s, i)),
            ('cerramientos', lambda: en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(
                bad_u, u'Fachada', s, i), TypeError, (bad_u,)),
            ('huecos', lambda: en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, s, i), None, (p,)),
            ('huecos', lambda: en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, 5, i), TypeError, (p,)),
            ('puentes', lambda: en.getCoeficientesTransferenciaCalorPorPuentesTermicos(p), None, (p,)),
            ('puentes', lambda: en.getCoeficientesTransferenciaCalorPorPuentesTermicos(bad_b), AttributeError,
             (bad_b,)),
            ('getHve', lambda: en.getHve(s, i), None, (s, i)),
            ('getHve', lambda: en.getHve(s, bad), TypeError, (bad,)),
            ('transmision', lambda: en.getTransferenciaTotalDeCalorPorTransmision(s, i, s), None, (s, i)),
            ('transmision', lambda: en.getTransferenciaTotalDeCalorPorTransmision(s, bad, s), TypeError, (bad,)),
            ('ventilacion', lambda: en.getTransferenciaTotalDeCalorPorVentilacion(s, i, s), None, (s, i)),
            ('ventilacion', lambda: en.getTransferenciaTotalDeCalorPorVentilacion(1.0, i, s), TypeError, ()),
            ('acristalados', lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, c), None,
             (p, c)),
            ('acristalados', lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(bad_w, c),
             ValueError, (bad_w,)),
            ('acristalados', lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, bad_c),
             TypeError, (bad_c,)),
            ('area', lambda: en.getAreaSolarEfectivaElementoOpaco(), None, ()),
            ('area', lambda: en.getAreaSolarEfectivaElementoOpaco(bad), TypeError, (bad,)),
            ('opacos', lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, c), None, (p, c)),
            ('opacos', lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, bad_c), TypeError,
             (bad_c,)),
            ('tipo', lambda: en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, c), None, (p, c)),
            ('tipo', lambda: en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, None),
             AttributeError, (p,)),
            ('tipo', lambda: en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(obj_roofs, any_c),
             None, (obj_roofs, roof)),
            ('tipo', lambda: en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(lost, any_c),
             KeyError, (lost, roof)),
            ('ocupacion', lambda: en.getTransferenciaDeCalorPorOcupacionSensible(s), None, (s,)),
            ('ocupacion', lambda: en.getTransferenciaDeCalorPorOcupacionSensible(bad), TypeError, (bad,)),
            ('iluminacion', lambda: en.getTransferenciaDeCalorPorIluminacion(i), None, (i,)),
            ('iluminacion', lambda: en.getTransferenciaDeCalorPorIluminacion(3), TypeError, ()),
            ('sky', lambda: en.potenciaPorRadiacionTermicaAlCielo(0.5, 2, 3), None, ()),
            ('sky', lambda: en.potenciaPorRadiacionTermicaAlCielo(0.5, bad), TypeError, (bad,)),
        ]

    def test_reference_counts(self):
        t = en.diccPeridosTiempo['t']
        for name, fn, exc, watch in self.cases():
            def run(fn=fn):
                try:
                    fn()
                finally:
                    self.log.clear()
            leakcheck.assert_no_leak(self, run, watch=tuple(watch) + (t, en.media, en.getHx), expect=exc,
                                     rounds=100)

    @unittest.skipIf(os.environ.get('QM_UNDER_VALGRIND'), 'resident memory means nothing under valgrind')
    def test_resident_memory(self):
        cases = self.cases()
        for rep in (0, 1):
            for name, fn, exc, watch in cases:
                if rep == 0:  # warm-up of every path first
                    leakcheck.call_often(fn, 300, exc, self.log.clear)
                    continue
                grown = leakcheck.resident_growth_kb(fn, 12000, exc, self.log.clear)
                # one leaked float per call would be 280 kB
                self.assertLess(grown, 150, '%s grew by %d kB over 12000 calls' % (name, grown))


if __name__ == '__main__':
    unittest.main()
