# -*- coding: utf-8 -*-
"""The base measure sheet: its standard documents, the economic saving, the
degree-hour coefficient of the project's zone and the empty calculation."""
import unittest

import modelskit as kit
from modelskit import M, rk

DOCUMENTS = [
    (u"Declaración responsable", True, True),
    (u"Convenio CAE", True, True),
    (u"Ficha ahorros energéticos", True, False),
    (u"Certificado de eficiencia energética_Estado final", True, True),
    (u"Facturas justificativas de la inversión realizada", False, True),
    (u"Informe fotográfico", False, True),
    (u"Declaración responsable referida a la solicitud ayudas públicas", True, True),
]


def linked_sheet(he1):
    base = kit.proyecto(HE1=he1)
    a = kit.actuacion(kit.conjunto(base=base))
    f = M.Ficha()
    f.actuacion = a
    return f


class Documents(unittest.TestCase):

    def test_each_call_links_the_seven_standard_documents(self):
        f = M.Ficha()
        self.assertFalse(hasattr(f, "documentos"))
        before = len(M.Documento.objects.all())
        self.assertIsNone(f.getDocumentacion())
        docs = list(f.documentos)
        self.assertEqual([(d.nombre, d.seGenera, d.seModifica) for d in docs], DOCUMENTS)
        for d in docs:
            self.assertEqual((type(d.nombre), d.tipo, type(d.tipo)), (unicode, u"pdf", unicode))
            self.assertIs(d.ficha, f)
            self.assertIs(type(d), M.Documento)
            # Every value assigned, even where it equals the default.
            self.assertEqual(sorted(k for k in vars(d) if not k.startswith("_")),
                             ["ficha", "nombre", "seGenera", "seModifica", "tipo"])
        self.assertEqual(len(M.Documento.objects.all()), before + 7)
        f.getDocumentacion()
        self.assertEqual([d.nombre for d in f.documentos], [n for n, _, _ in DOCUMENTS] * 2)

    def test_documents_class_is_looked_up_at_each_call_and_failures_keep_earlier_ones(self):
        made = []
        real = M.Documento

        class Failing(real):
            objects = rk.Manager()

            def __init__(self):
                if len(made) == 3:
                    raise RuntimeError("cuarto documento")
                rk.Model.__init__(self)
                made.append(self)
        M.Documento = Failing
        try:
            f = M.Ficha()
            self.assertRaises(RuntimeError, f.getDocumentacion)
        finally:
            M.Documento = real
        self.assertEqual(list(f.documentos), made)
        self.assertEqual([d.nombre for d in made], [n for n, _, _ in DOCUMENTS[:3]])


class SheetValues(unittest.TestCase):

    def test_economic_saving(self):
        cases = [
            # (ahorroEnergetico, preciokWh, result or exception)
            (None, None, 0.0),
            (1500.0, 0.02, 30.0),
            (1000.0, 0.5, 500.0),
            ("-", 0, ""),
            (u"-", 0, u""),
            (3, 2, 6),
            ("-", 0.0, TypeError),
            (u"-", 0.5, TypeError),
            (None, 1.0, TypeError),
        ]
        for energia, precio, expected in cases:
            f = M.Ficha()
            if energia is not None or precio is not None:
                f.ahorroEnergetico, f.preciokWh = energia, precio
            if isinstance(expected, type):
                self.assertRaises(expected, getattr, f, "ahorroEconomico")
            else:
                got = f.ahorroEconomico
                self.assertEqual((got, type(got)), (expected, type(expected)), (energia, precio))

    def test_degree_hour_coefficient_of_the_base_project_zone(self):
        cases = [("C3", 46), ("D1", 60), ("A3c", KeyError), ("alpha1", KeyError), ("", KeyError)]
        for zona, expected in cases:
            f = linked_sheet(zona)
            if isinstance(expected, type):
                self.assertRaises(expected, getattr, f, "G")
            else:
                self.assertEqual(f.G, expected, zona)
        self.assertRaises(AttributeError, getattr, M.Ficha(), "G")   # no action linked
        # The lookup is the module's name at the time of the call.
        real = M.coeficienteGgradosHora
        M.coeficienteGgradosHora = lambda z: ("visto", z)
        try:
            self.assertEqual(linked_sheet(u"E1").G, ("visto", u"E1"))
        finally:
            M.coeficienteGgradosHora = real

    def test_empty_calculation(self):
        f = M.Ficha()
        f.actuacion = kit.actuacion()
        before = dict(vars(f))
        self.assertIsNone(f.get_parametros_calculo())
        self.assertEqual(vars(f), before)
        self.assertFalse(hasattr(M.Ficha, "get_dict_datos"))
        self.assertIsNone(M.Ficha().get_parametros_calculo())   # not even linked


if __name__ == "__main__":
    unittest.main()
