# -*- coding: utf-8 -*-
"""energyNeeds: arguments and host objects that change what they were given
while a call runs (a list emptied from inside an addition or a host method).
The module must neither crash nor differ from the plain model."""
import unittest

from support import plain_energyNeeds as plain
from test_frame import outcome
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en


class Clearing(object):
    """A number that empties the given lists when it takes part in arithmetic."""

    def __init__(self, value, *victims):
        self.value = value
        self.victims = victims

    def _clear(self):
        for v in self.victims:
            del v[:]

    def __add__(self, other):
        self._clear()
        return self.value + other

    __radd__ = __add__

    def __mul__(self, other):
        self._clear()
        return self.value * other

    __rmul__ = __mul__

    def __sub__(self, other):
        self._clear()
        return self.value - other

    def __rsub__(self, other):
        self._clear()
        return other - self.value

    def __float__(self):
        return float(self.value)


class HostileTest(unittest.TestCase):
    def both(self, name, make):
        got = outcome(getattr(en, name), *make())
        want = outcome(getattr(plain, name), *make())
        self.assertEqual(got, want, name)

    def test_series_emptied_during_arithmetic(self):
        def media_args():
            l = [1.0, 2.0, 3.0, 4.0]
            l.insert(1, Clearing(5.0, l))
            return (l,)
        self.both('media', media_args)

        def hours_args():
            l = [1.0] * 30
            l[3] = Clearing(2.0, l)
            return (l,)
        self.both('agrupaValoresHorariosEnDias', hours_args)

        def hx_args():
            a = [2.0, 3.0, 4.0]
            u1 = [1.0] * 12
            u2 = [2.0] * 12
            us = [u1, u2, [3.0] * 12]
            u1[0] = Clearing(1.0, a, us, u1, u2)
            return a, us, 1
        self.both('getHx', hx_args)

        def tr_args():
            h = [1.0] * 12
            ti = [20.0] * 12
            te = [5.0] * 12
            ti[2] = Clearing(20.0, h, ti, te)
            return h, ti, te
        self.both('getTransferenciaTotalDeCalorPorTransmision', tr_args)
        self.both('getTransferenciaTotalDeCalorPorVentilacion', tr_args)

        def hve_args():
            q = [0.1] * 5
            f = [1.0] * 5
            q[1] = Clearing(0.2, q, f)
            return q, f
        self.both('getHve', hve_args)

        def gains_args():
            p = [100.0] * 12
            p[0] = Clearing(100.0, p)
            return (p,)
        self.both('getTransferenciaDeCalorPorIluminacion', gains_args)

    def test_host_lists_emptied_by_host_methods(self):
        class E(object):
            def __init__(self, victims):
                self.victims = victims
                self.superficie = 2.0
                self.orientacion = u'Sur'

            def getTipoCerramiento(self):
                return u'Fachada'

            def uCorregida(self, a, b):
                for v in self.victims:
                    del v[:]
                return 0.5

            def areaCaptadoraSolarEfectiva(self):
                for v in self.victims:
                    del v[:]
                return [[1.0] * 12, u'Sur', 'Hueco', 1.0, 2.0]

        class P(object):
            pass

        class Clima(object):
            def __init__(self, victims):
                self.victims = victims

            def radiacionPorOrientacion(self, orientacionTRD5):
                for v in self.victims:
                    del v[:]
                return [10.0] * 12

        def make():
            ti, te = [20.0] * 12, [5.0] * 12
            p = P()
            els = []
            for k in range(3):
                els.append(E([ti, te, els]))
            p.cerramientosIso = els
            p.huecosIso = list(els)
            p.huecosIso[0].victims.append(p.huecosIso)
            return p, ti, te

        self.both('getCoeficientesTransferenciaCalorPorTransmisionCerramientos',
                  lambda: (lambda p, ti, te: (p, u'Fachada', ti, te))(*make()))
        self.both('getCoeficientesTransferenciaCalorPorTransmisionHuecos', make)

        def solar():
            p, ti, te = make()
            return p, Clima([p.huecosIso, p.cerramientosIso])
        self.both('getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados', solar)

        def opaque():
            p, ti, te = make()
            for e in p.cerramientosIso:
                e.areaCaptadoraSolarEfectiva = lambda: [1.0, u'Sur', 2.0, 1.0]
            return p, Clima([p.cerramientosIso])
        self.both('getTransferenciaDeCalorPorGananciasSolaresElementosOpacos', opaque)
        self.both('getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos', opaque)

    def test_keyword_dictionary_emptied_during_the_call(self):
        # apply() hands the function the caller's own dictionary; the values
        # must stay alive when code run by the call empties it
        def series_that_empties(d):
            class It(object):
                def __iter__(self):
                    return self

                def next(self):
                    d.clear()
                    [float(i) + 0.5 for i in range(50)]  # reuse freed floats
                    raise StopIteration
            return It()

        d = {}
        d.update(listSuperficies=series_that_empties(d), listUCerramientos=[[1.0] * 12], btrx=float('3.25'))
        self.assertEqual(apply(en.getHx, (), d), [3.25 * 0.0] * 12)
        d = {}
        d.update(htr=series_that_empties(d), thetaIntSet=[float('20.5')], thetaExt=[float('1.5')])
        self.assertEqual(apply(en.getTransferenciaTotalDeCalorPorTransmision, (), d), [])
        d = {}
        d.update(hVe=[float('2.5')], thetaIntSet=series_that_empties(d), thetaExt=[float('1.5')])
        self.assertEqual(apply(en.getTransferenciaTotalDeCalorPorVentilacion, (), d), [])
        d = {}
        d.update(listadoCaudalesVentilacion=series_that_empties(d), listadoFactoresAjuste=[float('0.5')])
        self.assertEqual(apply(en.getHve, (), d), 0.0)

        class E(object):
            superficie = 2.0

            def getTipoCerramiento(self):
                return u'Fachada'

            def uCorregida(self, a, b):
                d.clear()
                [float(i) + 0.25 for i in range(50)]
                return 0.5

        class P(object):
            cerramientosIso = [E(), E()]

        d = {}
        d.update(p=P(), tipoCerramiento=u'Fachada', temperaturasInteriores=[float('20.5')] * 2,
                 temperaturasExteriores=[float('3.5')] * 2)
        self.assertEqual(apply(en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos, (), d), [2.0, 2.0])

    def test_media_rebound_to_a_mutator(self):
        def evil(block):
            del hours[:]
            return 1

        hours = [1.0] * 60
        saved = en.media
        en.media = evil
        try:
            # the length is taken once: three blocks, the last two of them empty slices
            self.assertEqual(en.agrupaValoresHorariosEnDias(hours), [1, 1, 1])
        finally:
            en.media = saved
        hours = [1.0] * 60
        self.assertEqual(en.agrupaValoresHorariosEnDias(hours), [1.0, 1.0, 1.0])


if __name__ == '__main__':
    unittest.main()
