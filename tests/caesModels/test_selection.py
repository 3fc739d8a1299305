# -*- coding: utf-8 -*-
"""Which sheets an action prepares for its set of improvement measures, how it
prepares them, and the savings totals over its sheets."""
import unittest

import modelskit as kit
from modelskit import M, host

A, H = "MedidaMejoraAislamiento", "MedidaMejoraHueco"
R, T = u"Residencial", u"Terciario"
inst = kit.instalaciones
DEFAULT = object()


def measures(*items):
    return [kit.medida(i) if isinstance(i, str) else i for i in items]


class Selection(unittest.TestCase):

    def run_case(self, programa, conj_factory, canarias=False, via="calculo", **fakes_kw):
        with kit.FakeSheets(**fakes_kw) as fakes:
            base = kit.proyecto(programa=programa, canarias=canarias)
            a = kit.actuacion(conj_factory(base))
            self.assertIsNone(getattr(a, via)())
            return fakes, a

    def test_sheets_chosen_for_measure_lists(self):
        cases = [
            # (programa, measures, renovated %, Canary Islands, sheets)
            (R, [A, inst(termicas=True)], 10.0, False, ["RES080"]),
            (R, [H, inst(termicas=True, bdc=True)], 80.0, False, ["RES080"]),
            (R, [H, inst(iluminacion=True)], 10.0, False, ["TER030"]),
            (R, [inst()], 50.0, False, []),
            (R, [inst(bdc=True, solar=True, iluminacion=True)], 10.0, True, ["RES060", "RES030", "TER030"]),
            (R, [inst(solar=True)], 10.0, False, ["RES030"]),
            (R, [inst(bdc=True), inst(solar=True)], 10.0, False, ["RES030"]),   # the last measure decides
            (R, [inst(termicas=True), A, inst()], 10.0, False, []),
            (R, [], 30.0, False, ["RES010"]),
            (R, [], 30.0, True, ["RES011"]),
            (R, [A, H], 30.0, False, ["RES010"]),
            (R, [A], 25.0, False, ["RES020"]),          # exactly 25 % is "up to 25 %"
            (R, [], 25.0, False, []),
            (R, [A, H], 10.0, False, ["RES020"]),
            (R, [H, A], 10.0, True, ["RES021"]),
            (R, [H], 10.0, False, ["RES070"]),
            (R, [H, "OtraMedida"], 10.0, 1, ["RES071"]),
            (R, [H], float("nan"), False, []),
            (T, [A, H], 10.0, False, ["TER060", "TER020"]),
            (T, [A, H], 25.0, True, ["TER061", "TER021"]),
            (T, [A], 10.0, False, ["TER020"]),
            (T, [H], 10.0, "x", ["TER061"]),
            (T, [inst(), H], 10.0, False, ["TER080"]),
            (T, [A, inst(iluminacion=True)], 10.0, False, ["TER080"]),
            (T, [inst(bdc=True)], 10.0, False, []),
            (T, [inst(solar=True)], 50.0, False, []),
            (T, [inst(termicas=True)], 50.0, False, []),
            (T, [inst(iluminacion=True)], 10.0, False, ["TER030"]),
            (T, [], 30.0, False, ["TER010"]),
            (T, [], 30.0, True, ["TER011"]),
            (T, [], 10.0, False, []),
            ("Residencial", [H], 10.0, False, ["RES070"]),   # byte text
            ("residencial", [H], 10.0, False, ["TER060"]),
            (None, [H], 10.0, False, ["TER060"]),
        ]
        for programa, items, pct, canarias, expected in cases:
            label = (programa, items, pct, canarias)
            fakes, a = self.run_case(programa, lambda b: kit.conjunto(base=b, medidas=measures(*items),
                                                                      porcentaje=pct), canarias)
            self.assertEqual(fakes.codes(a), expected, label)
            # Each sheet is created, linked, then asked for its parameters,
            # before the next one is created.
            log = []
            for code in expected:
                log += [(code, "init"), (code, "parametros", a)]
            self.assertEqual(fakes.log, log, label)

    def test_sheets_chosen_for_whole_building_sets(self):
        cases = [
            # (programa, flags, renovated %, sheets)
            (R, dict(aislamiento=True, termicas=True, bdc=True), 10.0, ["RES080"]),
            (R, dict(huecos=True, iluminacion=True), 10.0, ["TER030"]),      # no thermal change: not deep
            (R, dict(bdc=True, solar=True), 60.0, ["RES060", "RES030"]),
            (R, dict(termicas=True), 60.0, []),
            (R, dict(), 60.0, ["RES010"]),
            (R, dict(aislamiento=True, huecos=True), 10.0, ["RES020"]),
            (R, dict(huecos=1), 10.0, ["RES070"]),
            (T, dict(aislamiento=True, bdc=True), 10.0, ["TER080"]),
            (T, dict(solar=True), 10.0, []),
            (T, dict(bdc=True, iluminacion=True), 10.0, ["TER030"]),
            (T, dict(huecos=True, aislamiento=True), 10.0, ["TER060", "TER020"]),
            (T, dict(), 60.0, ["TER010"]),
        ]
        for programa, flags, pct, expected in cases:
            fakes, a = self.run_case(programa, lambda b: kit.edificio_completo(base=b, porcentaje=pct, **flags))
            self.assertEqual(fakes.codes(a), expected, (programa, flags, pct))

    def test_a_whole_building_set_is_told_by_its_class_name(self):
        # The name of the set's class decides, not its ancestry: a renamed
        # subclass of the whole-building set is walked by its measures, and a
        # class of that name from elsewhere carries its own flags.
        flags = dict(esMejoraAislamiento=False, esMejoraHuecos=True, esMejoraInstalacionesTermicas=False,
                     hay_cambio_caldera_por_BdC=False, hay_cambios_instalaciones_SolarTermicaACS=False,
                     hay_cambios_instalaciones_iluminacion=False)
        Renamed = type("ConjuntoPropio", (host.ConjuntoMedidaMejoraEdificioCompleto,), {"objects": None})
        Foreign = type("ConjuntoMedidaMejoraEdificioCompleto", (kit.Obj,), {})
        cases = [
            # (set class, sheets)
            (Renamed, ["RES020"]),        # its measures: insulation
            (Foreign, ["RES070"]),        # its flags: windows only
        ]
        for k, expected in cases:
            def make(b, k=k):
                values = dict(flags, proyecto=b, proyectoMejorado=kit.Obj(),
                              porcentaje_envolvente_rehabilitada=10.0, medidas=measures(A))
                return k(**values)
            fakes, a = self.run_case(R, make)
            self.assertEqual(fakes.codes(a), expected, k.__name__)

    def test_flags_are_tested_only_where_a_decision_reads_them(self):
        # A flag whose truth cannot be taken: the selection must reach its
        # sheet without asking it, or fail exactly where the decision asks.
        class Untestable(object):
            def __nonzero__(self):
                raise RuntimeError("truth")
        X = Untestable()
        cases = [
            # (programa, flags, renovated %, sheets or error)
            (R, dict(aislamiento=X, huecos=X), 60.0, ["RES010"]),
            (T, dict(aislamiento=X, huecos=X), 60.0, ["TER010"]),
            (R, dict(aislamiento=True, huecos=X), 10.0, ["RES020"]),
            (R, dict(aislamiento=True, huecos=X, termicas=True), 10.0, ["RES080"]),
            (R, dict(aislamiento=X, huecos=X, bdc=True), 10.0, RuntimeError),
            (T, dict(aislamiento=False, huecos=X), 10.0, RuntimeError),
            (R, dict(aislamiento=X), 10.0, RuntimeError),
        ]
        for programa, flags, pct, expected in cases:
            label = (programa, sorted(flags), pct)
            if isinstance(expected, list):
                fakes, a = self.run_case(programa, lambda b: kit.edificio_completo(base=b, porcentaje=pct, **flags))
                self.assertEqual(fakes.codes(a), expected, label)
            else:
                with kit.FakeSheets() as fakes:
                    a = kit.actuacion(kit.edificio_completo(base=kit.proyecto(programa=programa), porcentaje=pct,
                                                            **flags))
                    self.assertRaises(expected, a.calculo)
                    self.assertEqual(fakes.log, [], label)

    def test_paths_called_directly_and_a_set_without_measures(self):
        def without_measures(pct):
            def make(b):
                c = kit.conjunto(base=b, porcentaje=pct)
                del c.medidas
                return c
            return make
        fakes, a = self.run_case(T, without_measures(30.0), via="calculoResidencial")
        self.assertEqual(fakes.codes(a), ["RES010"])
        fakes, a = self.run_case(R, without_measures(10.0))
        self.assertEqual(fakes.codes(a), [])
        with kit.FakeSheets():
            a = kit.actuacion(without_measures(30.0)(kit.proyecto(programa=T)))
            self.assertRaises(AttributeError, a.calculo)
            self.assertRaises(AttributeError, a.calculoTerciario)
        fakes, a = self.run_case(R, lambda b: kit.conjunto(base=b, porcentaje=30.0), via="calculoTerciario")
        self.assertEqual(fakes.codes(a), ["TER010"])

    def test_calling_twice_links_new_sheets(self):
        with kit.FakeSheets() as fakes:
            a = kit.actuacion(kit.conjunto(base=kit.proyecto(programa=T), medidas=measures(A, H)))
            a.calculo()
            a.calculo()
            self.assertEqual(fakes.codes(a), ["TER060", "TER020", "TER060", "TER020"])

    def test_errors_pass_and_earlier_sheets_stay_linked(self):
        items = [inst(bdc=True, solar=True, iluminacion=True)]
        for failing, stage, linked in [("RES030", "parametros", ["RES060", "RES030"]),
                                       ("RES030", "init", ["RES060"]),
                                       ("RES060", "init", [])]:
            with kit.FakeSheets(fail_on={failing: stage}) as fakes:
                a = kit.actuacion(kit.conjunto(base=kit.proyecto(), medidas=items))
                self.assertRaises(RuntimeError, a.calculo)
                self.assertEqual(fakes.codes(a), linked, (failing, stage))

    def test_missing_host_attributes(self):
        def drop(obj, name):
            delattr(obj, name)
            return obj
        cases = [
            ("no set", lambda: M.Actuacion()),
            ("no project", lambda: kit.actuacion(drop(kit.conjunto(), "proyecto"))),
            ("no programme", lambda: kit.actuacion(kit.conjunto(base=drop(kit.proyecto(), "programa")))),
            ("no Canary flag", lambda: kit.actuacion(kit.conjunto(base=drop(kit.proyecto(), "estaEnCanarias")))),
            ("no percentage", lambda: kit.actuacion(drop(kit.conjunto(), "porcentaje_envolvente_rehabilitada"))),
            ("no flag of the measure", lambda: kit.actuacion(kit.conjunto(
                medidas=[kit.medida("MedidaMejoraInstalaciones", hay_cambio_caldera_por_BdC=True)]))),
            ("no flag of the whole building", lambda: kit.actuacion(
                drop(kit.edificio_completo(), "hay_cambios_instalaciones_iluminacion"))),
        ]
        for label, make in cases:
            with kit.FakeSheets() as fakes:
                a = make()
                if label == "no set":
                    a.conjunto = None
                self.assertRaises(AttributeError, a.calculo)
                self.assertEqual(fakes.log, [], label)


class Totals(unittest.TestCase):

    def action_with(self, *values):
        a = kit.actuacion()
        for energia, precio in values:
            f = M.Ficha()
            if energia is not DEFAULT:
                f.ahorroEnergetico, f.preciokWh = energia, precio
            f.actuacion = a
        return a

    def test_totals(self):
        cases = [
            # (sheet values, energy total, economic total)
            ([], 0.0, 0.0),
            ([("-", 0), (u"-", 0)], 0, 0),
            ([(1000.0, 0.5), ("-", 0)], 1000.0, 500.0),
            ([(DEFAULT, None), (DEFAULT, None)], 0.0, 0.0),        # never sent: defaults
            ([(1000, 2), (250.5, 0.1)], 1250.5, 2025.05),
            ([(3, 2)], 3, 6),
        ]
        for values, energia, economico in cases:
            a = self.action_with(*values)
            got = (a.ahorroEnergetico, a.ahorroEconomico)
            self.assertEqual(got, (energia, economico), values)
            self.assertEqual([type(g) for g in got], [type(energia), type(economico)], values)
        self.assertIs(type(M.Actuacion().ahorroEnergetico), float)

    def test_totals_of_values_that_do_not_add(self):
        for values, which in [([(None, 1.0)], "ahorroEnergetico"), ([("x", 1)], "ahorroEnergetico"),
                              ([("ab", 2)], "ahorroEconomico"), ([("-", 0.0)], "ahorroEconomico")]:
            a = self.action_with(*values)
            self.assertRaises(TypeError, getattr, a, which)


class Intermediary(unittest.TestCase):

    def test_exists(self):
        cases = [(kit.Obj(datosIntermediario=None), False), (kit.Obj(), False),
                 (kit.Obj(datosIntermediario=M.Intermediario()), True), (kit.Obj(datosIntermediario=0), True)]
        for aplicacion, expected in cases:
            a = kit.actuacion(kit.conjunto(base=kit.proyecto(aplicacion=aplicacion)))
            self.assertIs(a.existeIntermediario, expected)
        base = kit.proyecto()
        del base.proyecto
        self.assertRaises(AttributeError, getattr, kit.actuacion(kit.conjunto(base=base)), "existeIntermediario")


if __name__ == "__main__":
    unittest.main()
