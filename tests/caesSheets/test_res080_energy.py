# -*- coding: utf-8 -*-
"""Deep-renovation sheets: final energy before and after the measure, and
the sheet's dictionary."""
import json
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Proyecto, Resultados, enlazar

RES080 = models.Ficha_Res080_envolvente_rehabilitacionProfunda
TER080 = models.Ficha_Ter080_envolvente_rehabilitacionProfunda


def conjunto(enFinal_base=120, superficie_base=100, enFinal_mejor=80, superficie_mejor=100,
             contrib_base=0, contrib_mejor=0):
    base = Proyecto(superficie=superficie_base,
                    resultados=Resultados(enFinal=enFinal_base, enFinalContrib_Electricidad=contrib_base))
    mejor = Proyecto(superficie=superficie_mejor)
    return Conjunto(base, mejor, Resultados(enFinal=enFinal_mejor, enFinalContrib_Electricidad=contrib_mejor))


# (case, host values, enFinalAntesActuacion, enFinalDespuesActuacion)
CASOS = [
    ("whole numbers give floats", dict(), 12000.0, 8000.0),
    ("lost on-site electricity is added", dict(contrib_base=10, contrib_mejor=4), 12000.0, 8600.0),
    ("more on-site electricity adds nothing", dict(contrib_base=4, contrib_mejor=10), 12000.0, 8000.0),
    ("the same on-site electricity adds nothing", dict(contrib_base=4.5, contrib_mejor=4.5), 12000.0, 8000.0),
    ("lost electricity over the base area", dict(superficie_mejor=110, contrib_base=10, contrib_mejor=4),
     12000.0, 9400.0),
    ("half away from zero", dict(enFinal_base=1.25, superficie_base=1, enFinal_mejor=-1.25,
                                 superficie_mejor=1), 1.3, -1.3),
    ("rounded once, after the addition", dict(enFinal_base=0.04, superficie_base=1, enFinal_mejor=0.04,
                                              superficie_mejor=1, contrib_base=0.01), 0.0, 0.1),
    ("below the half of the float", dict(enFinal_base=0.35, superficie_base=1, enFinal_mejor=2.675,
                                         superficie_mejor=10), 0.3, 26.8),
    ("booleans and floats mix", dict(enFinal_base=True, superficie_base=2.5, enFinal_mejor=0,
                                     superficie_mejor=5.0), 2.5, 0.0),
    ("a tiny loss is still added", dict(enFinal_mejor=0.0, contrib_base=1e-9), 12000.0, 0.0),
]


class CalculoTest(unittest.TestCase):
    def test_final_energy(self):
        for cls in (RES080, TER080):
            for caso, valores, antes, despues in CASOS:
                hoja = enlazar(cls(), conjunto(**valores))
                self.assertIsNone(hoja.get_parametros_calculo(), caso)
                self.assertEqual((hoja.enFinalAntesActuacion, hoja.enFinalDespuesActuacion), (antes, despues),
                                 caso)
                self.assertIs(type(hoja.enFinalAntesActuacion), float, caso)
                self.assertIs(type(hoja.enFinalDespuesActuacion), float, caso)

    def test_second_run_reads_the_host_again(self):
        c = conjunto()
        hoja = enlazar(RES080(), c)
        hoja.get_parametros_calculo()
        c.proyecto.superficie = 50
        c.resultados.enFinalContrib_Electricidad = -2
        hoja.get_parametros_calculo()
        self.assertEqual((hoja.enFinalAntesActuacion, hoja.enFinalDespuesActuacion), (6000.0, 8100.0))

    def test_failures_keep_the_steps_already_stored(self):
        # No improved project: the first value is stored, the second untouched.
        c = conjunto()
        c.proyectoMejorado = None
        hoja = enlazar(RES080(), c)
        hoja.enFinalDespuesActuacion = 5.0
        self.assertRaises(AttributeError, hoja.get_parametros_calculo)
        self.assertEqual((hoja.enFinalAntesActuacion, hoja.enFinalDespuesActuacion), (12000.0, 5.0))

        # No on-site electricity in the base results: the product stays unrounded.
        c = conjunto(enFinal_mejor=1.2345, superficie_mejor=1)
        del c.proyecto.resultados.enFinalContrib_Electricidad
        hoja = enlazar(RES080(), c)
        self.assertRaises(AttributeError, hoja.get_parametros_calculo)
        self.assertEqual(hoja.enFinalDespuesActuacion, 1.2345)

        for caso, valores, error in [
                ("area None", dict(superficie_base=None), TypeError),
                ("results as text", dict(enFinal_base="120"), TypeError),
                ("improved area as text", dict(superficie_mejor="100"), TypeError),
                ("too large to round", dict(enFinal_base=10 ** 400), OverflowError)]:
            hoja = enlazar(RES080(), conjunto(**valores))
            self.assertRaises(error, hoja.get_parametros_calculo)

        self.assertRaises(AttributeError, RES080().get_parametros_calculo)

    def test_doc_text(self):
        self.assertEqual(RES080.get_parametros_calculo.__doc__,
                         "\n        class: Ficha_Res080_envolvente_rehabilitacionProfunda\n        ")


class DiccionarioTest(unittest.TestCase):
    def test_keys_and_values(self):
        for cls, codigo in ((RES080, u"RES080"), (TER080, u"TER080")):
            hoja = enlazar(cls(), conjunto(contrib_base=10, contrib_mejor=4))
            hoja.get_parametros_calculo()
            d = hoja.get_dict_datos()
            self.assertEqual(d, {u"codigo": codigo, u"enFinalAntesActuacion": 12000.0,
                                 u"enFinalDespuesActuacion": 8600.0, u"duracion": 30.0,
                                 u"justificacion": hoja.justificacion()})
            for clave in d:
                self.assertIs(type(clave), unicode)
            self.assertEqual(list(d), list({u"codigo": 0, u"enFinalAntesActuacion": 0, u"enFinalDespuesActuacion": 0,
                                            u"duracion": 0, u"justificacion": 0}))
            json.loads(json.dumps(d, indent=4, separators=(",", ": "), ensure_ascii=False))

    def test_through_a_real_action(self):
        accion = models.Actuacion()
        accion.conjunto = conjunto(contrib_base=10, contrib_mejor=4)
        hoja = TER080()
        hoja.actuacion = accion
        hoja.get_parametros_calculo()
        self.assertEqual(list(accion.fichas), [hoja])
        d = hoja.get_dict_datos()
        self.assertEqual((d[u"codigo"], d[u"enFinalAntesActuacion"], d[u"enFinalDespuesActuacion"]),
                         (u"TER080", 12000.0, 8600.0))

    def test_never_computed_sends_defaults(self):
        d = enlazar(RES080(), conjunto()).get_dict_datos()
        self.assertEqual((d[u"enFinalAntesActuacion"], d[u"enFinalDespuesActuacion"]), (0.0, 0.0))

    def test_justification_first_then_keys_in_order(self):
        orden = []

        def campo(nombre, valor):
            def leer(self):
                orden.append(nombre)
                return valor
            return property(leer, lambda self, v: None)   # the constructor's writes are ignored

        class Observada(RES080):
            codigo = campo("codigo", u"RES080")
            enFinalAntesActuacion = campo("enFinalAntesActuacion", 1.5)
            enFinalDespuesActuacion = campo("enFinalDespuesActuacion", "-")
            duracion = campo("duracion", 30)

            def justificacion(self):
                orden.append("justificacion")
                return u"texto"

        d = Observada().get_dict_datos()
        self.assertEqual(orden, ["justificacion", "codigo", "enFinalAntesActuacion", "enFinalDespuesActuacion",
                                 "duracion"])
        self.assertEqual(d, {u"codigo": u"RES080", u"enFinalAntesActuacion": 1.5,
                             u"enFinalDespuesActuacion": "-", u"duracion": 30, u"justificacion": u"texto"})

    def test_error_of_the_justification_passes(self):
        c = conjunto()
        hoja = enlazar(RES080(), c)
        hoja.get_parametros_calculo()
        c.proyectoMejorado = None
        self.assertRaises(AttributeError, hoja.get_dict_datos)
        self.assertRaises(AttributeError, RES080().get_dict_datos)

    def test_changes_no_field(self):
        hoja = enlazar(RES080(), conjunto(contrib_base=10))
        hoja.get_parametros_calculo()
        antes = dict(vars(hoja))
        hoja.get_dict_datos()
        self.assertEqual(vars(hoja), antes)


if __name__ == "__main__":
    unittest.main()
