# -*- coding: utf-8 -*-
"""A CAE action from its measure set to the totals, with the module's own
sheet classes and the CAE server client over the HTTP client stand-in."""
import json
import unittest

import requests  # stand-in

import modelskit as kit
from modelskit import M, host


class ConjuntoOpaco(host.ConjuntoMedidaMejora):
    """A measure set that improves part of the opaque envelope."""

    def convierteEnCasoBase(self):
        self.convertido = True

    def get_UcasoBase(self):
        return 0.84567

    def get_UcasoBase_justificacion(self):
        return u"<br/>U antes: 0,85 W/m²K"

    def get_UcasoMejorado(self):
        return (0.31234, 120.04)

    def get_UcasoMejorado_justificacion(self):
        return u"<br/>U después: 0,31 W/m²K"


class EndToEnd(unittest.TestCase):

    def setUp(self):
        requests.reset()

    def tearDown(self):
        requests.reset()

    def test_selection_request_and_totals(self):
        cases = [
            # (programa, Canary Islands, codes sent)
            (u"Residencial", False, [u"RES020"]),
            (u"Residencial", True, [u"RES021"]),
            (u"Terciario", False, [u"TER020"]),
        ]
        for programa, canarias, codes in cases:
            base = kit.proyecto(programa=programa, canarias=canarias)
            a = kit.actuacion(ConjuntoOpaco(proyecto=base, proyectoMejorado=kit.Obj(),
                                            porcentaje_envolvente_rehabilitada=20.0,
                                            medidas=[kit.medida("MedidaMejoraAislamiento")]))
            a.calculo()
            sheets = list(a.fichas)
            self.assertEqual([s.codigo for s in sheets], codes)
            self.assertTrue(a.conjunto.convertido)
            requests.reply(*[requests.respuesta({u"precioCAEkWh": 0.04, u"ahorroEnergetico": 2500.0})
                             for _ in sheets])
            with kit.Console() as out:
                result = a.conexionServidorCaes(token=u"tokenUsuarioPrueba", versionComplemento=u"2.1")
            self.assertEqual(result, {u"precioCAEkWh": 0.04, u"ahorroEnergetico": 2500.0})
            self.assertEqual(len(requests.calls), len(sheets))
            fields = dict(requests.calls[-1].fields())
            ficha = fields[u"ficha"] if u"ficha" in fields else fields["ficha"]
            if isinstance(ficha, str):
                ficha = ficha.decode("utf-8")
            data = json.loads(ficha)
            self.assertEqual(data[u"codigo"], codes[-1])
            self.assertIn(u"SITUACIÓN DE PARTIDA", ficha)        # written as itself, not escaped
            self.assertIn(u"W/m²K", ficha)
            self.assertEqual((a.ahorroEnergetico, a.ahorroEconomico), (2500.0 * len(sheets), 100.0 * len(sheets)))
            self.assertNotIn("tokenUsuarioPrueba", out.text)
            requests.reset()


if __name__ == "__main__":
    unittest.main()
