# -*- coding: utf-8 -*-
"""The envelope retrofit sheets over 25 % (RES010, RES011, TER010, TER011)
and up to 25 % (RES020, RES021, TER020, TER021): parameters read from the
host's measure set, rounding, server data and justification text."""
import json
import unittest

import hostSets
from hostSets import Host, Journal, linked, method, exact, HEAD_START, HEAD_AFTER
from leakcheck import assert_no_leak

M = hostSets.models()

OVER25 = ["Ficha_Res010_envolvente_reformaMas25", "Ficha_Res011_envolvente_reformaMas25",
          "Ficha_Ter010_envolvente_reformaMas25", "Ficha_Ter011_envolvente_reformaMas25"]
UPTO25 = ["Ficha_Res020_envolvente_reformaMenos25", "Ficha_Res021_envolvente_reformaMenos25",
          "Ficha_Ter020_envolvente_reformaMenos25", "Ficha_Ter021_envolvente_reformaMenos25"]
CODES = {"Ficha_Res010_envolvente_reformaMas25": u"RES010", "Ficha_Res011_envolvente_reformaMas25": u"RES011",
         "Ficha_Ter010_envolvente_reformaMas25": u"TER010", "Ficha_Ter011_envolvente_reformaMas25": u"TER011",
         "Ficha_Res020_envolvente_reformaMenos25": u"RES020", "Ficha_Res021_envolvente_reformaMenos25": u"RES021",
         "Ficha_Ter020_envolvente_reformaMenos25": u"TER020", "Ficha_Ter021_envolvente_reformaMenos25": u"TER021"}


def k_set(journal, k_base=0.61249, k_mej=0.4, just_base=u"<b>K base</b>", just_mej=u"K mejorado",
          listado=u"muros, cubierta", area=345.678, improved=True, **extra):
    base = Host("base", journal, getCTE2020_HE1_K=method(journal, "K base", k_base),
                getCTE2020_HE1_K_justificacion=method(journal, "K base text", just_base),
                superficieEnvolvente=area)
    mejorado = None
    if improved:
        mejorado = Host("mejorado", journal, getCTE2020_HE1_K=method(journal, "K mej", k_mej),
                        getCTE2020_HE1_K_justificacion=method(journal, "K mej text", just_mej))
    members = dict(convierteEnCasoBase=method(journal, "convierteEnCasoBase", 123),
                   proyecto=base, proyectoMejorado=mejorado,
                   get_listado_elementos_envolvente_rehabilitados_justificacion=method(journal, "listado", listado))
    members.update(extra)
    return Host("conjunto", journal, **members)


def literal_order(keys):
    """The key order of a dict literal written with `keys` in this order."""
    src = "{%s}" % ", ".join("%r: 0" % k for k in keys)
    return list(eval(src).keys())


class Over25Test(unittest.TestCase):
    def test_parameters_and_rounding(self):
        # K from the host, K stored: 3 decimals, half away from zero, always a float
        cases = [(0.61249, 0.612), (1, 1.0), (0.0625, 0.063), (-0.0625, -0.063), (2L ** 70, float(2 ** 70)),
                 (0.0004999, 0.0), (True, 1.0)]
        for k, stored in cases:
            j = Journal()
            sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(j, k_base=k, k_mej=k))
            self.assertIsNone(sheet.get_parametros_calculo())
            exact(self, sheet.K_casoBase, stored)
            exact(self, sheet.K_cM, stored)

    def test_calls_in_order_and_texts(self):
        j = Journal()
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(j))
        sheet.get_parametros_calculo()
        calls = [n for (l, n) in j if l == "call"]
        self.assertEqual(calls, ["convierteEnCasoBase", "K base", "K base text", "K mej", "K mej text", "listado"])
        self.assertEqual(j.reads("base")[-1], "superficieEnvolvente")
        exact(self, sheet.K_casoBase_justificacion, u"<b>K base</b>")
        exact(self, sheet.K_cM_justificacion, u"K mejorado\nmuros, cubierta")
        exact(self, sheet.superficieEnvolvente, 345.678)

    def test_without_improved_project(self):
        j = Journal()
        sheet = linked(M.Ficha_Res011_envolvente_reformaMas25, k_set(j, improved=False))
        self.assertIsNone(sheet.get_parametros_calculo())
        exact(self, sheet.K_casoBase, 0.612)
        exact(self, sheet.K_cM, 0.0)
        exact(self, sheet.superficieEnvolvente, 0.0)
        self.assertFalse(hasattr(sheet, "K_cM_justificacion"))
        self.assertNotIn("listado", j.names())
        self.assertNotIn("superficieEnvolvente", j.reads("base"))

    def test_without_improved_project_member(self):
        j = Journal()
        conjunto = k_set(j)
        object.__delattr__(conjunto, "proyectoMejorado")
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, conjunto)
        with self.assertRaises(AttributeError):
            sheet.get_parametros_calculo()
        exact(self, sheet.K_casoBase, 0.612)
        exact(self, sheet.K_casoBase_justificacion, u"<b>K base</b>")

    def test_host_errors_pass_and_earlier_values_stay(self):
        j = Journal()
        conjunto = k_set(j)
        object.__setattr__(conjunto, "get_listado_elementos_envolvente_rehabilitados_justificacion",
                           method(j, "listado", raises=ZeroDivisionError("host")))
        sheet = linked(M.Ficha_Ter011_envolvente_reformaMas25, conjunto)
        with self.assertRaises(ZeroDivisionError):
            sheet.get_parametros_calculo()
        exact(self, sheet.K_cM, 0.4)
        exact(self, sheet.K_cM_justificacion, u"K mejorado")
        exact(self, sheet.superficieEnvolvente, 0.0)
        for bad in ["x", None, [1]]:
            sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), k_base=bad))
            with self.assertRaises(TypeError):
                sheet.get_parametros_calculo()

    def test_reads_the_measure_set_anew(self):
        """The host may replace its base project while it converts to the base
        case: the sheet reads the new one."""
        j = Journal()
        otro = Host("otro", j, getCTE2020_HE1_K=method(j, "K otro", 2.0),
                    getCTE2020_HE1_K_justificacion=method(j, "K otro text", u"otro"), superficieEnvolvente=10)
        holder = {}

        def convierte():
            object.__setattr__(holder["c"], "proyecto", otro)
        conjunto = k_set(j, convierteEnCasoBase=convierte)
        holder["c"] = conjunto
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, conjunto)
        sheet.get_parametros_calculo()
        exact(self, sheet.K_casoBase, 2.0)
        exact(self, sheet.superficieEnvolvente, 10)

    def test_second_run_replaces_the_text(self):
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal()))
        sheet.get_parametros_calculo()
        sheet.get_parametros_calculo()
        exact(self, sheet.K_cM_justificacion, u"K mejorado\nmuros, cubierta")

    def test_server_data(self):
        for name in OVER25:
            sheet = linked(getattr(M, name), k_set(Journal()))
            sheet.get_parametros_calculo()
            d = sheet.get_dict_datos()
            self.assertIs(type(d), dict)
            keys = [u"codigo", u"duracion", u"K_casoBase", u"K_cM", u"inversion", u"superficieEnvolvente",
                    u"justificacion"]
            self.assertEqual(d.keys(), literal_order(keys))
            self.assertTrue(all(type(k) is unicode for k in d))
            exact(self, d[u"codigo"], CODES[name])
            exact(self, d[u"duracion"], 50.0)
            exact(self, d[u"K_casoBase"], 0.612)
            exact(self, d[u"K_cM"], 0.4)
            exact(self, d[u"inversion"], 0.0)
            exact(self, d[u"superficieEnvolvente"], 345.678)
            exact(self, d[u"justificacion"],
                  HEAD_START + u"<b>K base</b>" + HEAD_AFTER + u"K mejorado\nmuros, cubierta")
            self.assertIsNot(sheet.get_dict_datos(), d)
            json.dumps(d, indent=4, separators=(",", ": "), ensure_ascii=False)

    def test_server_data_texts(self):
        # byte texts from the host join as text; one that no code page of the
        # host can decode stops the join
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), just_base="base", just_mej="mej",
                                                                      listado="lista"))
        sheet.get_parametros_calculo()
        sheet.inversion = 1500
        d = sheet.get_dict_datos()
        exact(self, d[u"justificacion"], HEAD_START + u"base" + HEAD_AFTER + u"mej\nlista")
        exact(self, d[u"inversion"], 1500)
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), just_base="b\x81"))
        sheet.get_parametros_calculo()
        with self.assertRaises(UnicodeDecodeError):
            sheet.get_dict_datos()
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), just_base=None))
        sheet.get_parametros_calculo()
        with self.assertRaises(TypeError):
            sheet.get_dict_datos()

    def test_improved_text_keeps_the_host_text_type(self):
        # The line feed between the two host texts is a plain byte text: byte
        # texts stay bytes (also outside ASCII), unicode joins into unicode.
        cases = [("mej", "lista", "mej\nlista"),
                 ("caf\xc3\xa9", "lista \xc3\xb1", "caf\xc3\xa9\nlista \xc3\xb1"),
                 (u"mej", "lista", u"mej\nlista"),
                 ("mej", u"lista \xf1", u"mej\nlista \xf1"),
                 (u"", "", u"\n")]
        for mej, listado, esperado in cases:
            sheet = linked(M.Ficha_Res010_envolvente_reformaMas25,
                           k_set(Journal(), just_mej=mej, listado=listado))
            sheet.get_parametros_calculo()
            exact(self, sheet.K_cM_justificacion, esperado)
        for mej, listado, error in [(u"m\xe9j", "lista \x81", UnicodeDecodeError),
                                    ("mej", None, TypeError), (None, "lista", TypeError)]:
            sheet = linked(M.Ficha_Res010_envolvente_reformaMas25,
                           k_set(Journal(), just_mej=mej, listado=listado))
            with self.assertRaises(error):
                sheet.get_parametros_calculo()
            exact(self, sheet.K_cM_justificacion, mej)

    def test_justification_joined_from_left_to_right(self):
        # Each text is read just before it is added: a base text that cannot
        # be added stops the join before the improved text is looked for.
        for name, conjunto, attr in [
                ("Ficha_Res010_envolvente_reformaMas25", k_set(Journal(), just_base="b\x81"), "K_cM_justificacion"),
                ("Ficha_Ter020_envolvente_reformaMenos25", u_set(Journal(), just_base="b\x81"), "u_cM_justificacion")]:
            sheet = linked(getattr(M, name), conjunto)
            sheet.get_parametros_calculo()
            delattr(sheet, attr)
            with self.assertRaises(UnicodeDecodeError):
                sheet.get_dict_datos()
            setattr(sheet, attr, 5)
            with self.assertRaises(UnicodeDecodeError):
                sheet.get_dict_datos()

    def test_server_data_before_the_parameters(self):
        with self.assertRaises(AttributeError):
            M.Ficha_Res010_envolvente_reformaMas25().get_dict_datos()
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), improved=False))
        sheet.get_parametros_calculo()
        with self.assertRaises(AttributeError):
            sheet.get_dict_datos()


def u_set(journal, u_base=0.61249, mejorado=(0.4567, 120.25), just_base=u"U antes", just_mej=u"U después",
          **extra):
    members = dict(convierteEnCasoBase=method(journal, "convierteEnCasoBase"),
                   get_UcasoBase=method(journal, "get_UcasoBase", u_base),
                   get_UcasoBase_justificacion=method(journal, "get_UcasoBase_justificacion", just_base),
                   get_UcasoMejorado=method(journal, "get_UcasoMejorado", mejorado),
                   get_UcasoMejorado_justificacion=method(journal, "get_UcasoMejorado_justificacion", just_mej))
    members.update(extra)
    return Host("conjunto", journal, **members)


class UpTo25Test(unittest.TestCase):
    def test_parameters(self):
        # U after and area as the host gives them; stored U, stored area, area sent
        cases = [((0.4567, 120.25), 0.457, 120.25, 120.3),
                 ((0.4567, 120.24), 0.457, 120.24, 120.2),
                 ([1, 87.0], 1.0, 87.0, 87.0),
                 ((0.0005, 87), 0.001, 87, 87.0),
                 (iter([0.25, -0.05]), 0.25, -0.05, -0.1),
                 ((x for x in (2L, 10L)), 2.0, 10L, 10.0)]
        for mejorado, u_cm, area, sent in cases:
            j = Journal()
            sheet = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(j, mejorado=mejorado))
            self.assertIsNone(sheet.get_parametros_calculo())
            exact(self, sheet.u_casoBase, 0.612)
            exact(self, sheet.u_cM, u_cm)
            exact(self, sheet.superficieEnvolvente, area)
            exact(self, sheet.get_dict_datos()[u"superficieEnvolvente"], sent)
            self.assertEqual([n for (l, n) in j if l == "call"],
                             ["convierteEnCasoBase", "get_UcasoBase", "get_UcasoBase_justificacion",
                              "get_UcasoMejorado", "get_UcasoMejorado_justificacion"])

    def test_unpacking_failures(self):
        cases = [((0.5,), ValueError, "need more than 1 value to unpack"),
                 ((), ValueError, "need more than 0 values to unpack"),
                 ([0.5, 1, 2], ValueError, "too many values to unpack"),
                 (iter([0.5, 1, 2]), ValueError, "too many values to unpack"),
                 (0.5, TypeError, "'float' object is not iterable"),
                 (None, TypeError, "'NoneType' object is not iterable")]
        for mejorado, error, text in cases:
            j = Journal()
            sheet = linked(M.Ficha_Res021_envolvente_reformaMenos25, u_set(j, mejorado=mejorado))
            with self.assertRaises(error) as cm:
                sheet.get_parametros_calculo()
            self.assertEqual(str(cm.exception), text)
            exact(self, sheet.u_casoBase, 0.612)
            exact(self, sheet.u_casoBase_justificacion, u"U antes")
            exact(self, sheet.u_cM, 0.0)
            exact(self, sheet.superficieEnvolvente, 0.0)
            self.assertFalse(hasattr(sheet, "u_cM_justificacion"))
            self.assertNotIn("get_UcasoMejorado_justificacion", j.names())

    def test_unpacking_error_inside_the_iterator(self):
        def items():
            yield 0.3
            raise KeyError("host")
        sheet = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(Journal(), mejorado=items()))
        with self.assertRaises(KeyError):
            sheet.get_parametros_calculo()

    def test_server_data(self):
        for name in UPTO25:
            sheet = linked(getattr(M, name), u_set(Journal()))
            sheet.get_parametros_calculo()
            d = sheet.get_dict_datos()
            self.assertIs(type(d), dict)
            keys = [u"codigo", u"duracion", u"u_casoBase", u"u_cM", u"superficieEnvolvente", u"justificacion"]
            self.assertEqual(d.keys(), literal_order(keys))
            exact(self, d[u"codigo"], CODES[name])
            exact(self, d[u"duracion"], 50.0)
            exact(self, d[u"u_casoBase"], 0.612)
            exact(self, d[u"u_cM"], 0.457)
            exact(self, d[u"superficieEnvolvente"], 120.3)
            exact(self, d[u"justificacion"], HEAD_START + u"U antes" + HEAD_AFTER + u"U después")
            exact(self, sheet.superficieEnvolvente, 120.25)

    def test_second_run_replaces_everything(self):
        conjunto = u_set(Journal())
        sheet = linked(M.Ficha_Res020_envolvente_reformaMenos25, conjunto)
        sheet.get_parametros_calculo()
        object.__setattr__(conjunto, "get_UcasoMejorado", lambda: (1.0, 2.0))
        object.__setattr__(conjunto, "get_UcasoMejorado_justificacion", lambda: u"nuevo")
        sheet.get_parametros_calculo()
        exact(self, sheet.u_cM, 1.0)
        exact(self, sheet.superficieEnvolvente, 2.0)
        exact(self, sheet.u_cM_justificacion, u"nuevo")

    def test_server_data_failures(self):
        with self.assertRaises(AttributeError):
            M.Ficha_Res020_envolvente_reformaMenos25().get_dict_datos()
        sheet = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(Journal(), mejorado=(0.3, "12")))
        sheet.get_parametros_calculo()
        with self.assertRaises(TypeError):
            sheet.get_dict_datos()
        sheet = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(Journal()))
        with self.assertRaises(AttributeError):
            sheet.get_dict_datos()
        sheet = M.Ficha_Res020_envolvente_reformaMenos25()
        with self.assertRaises(AttributeError):
            sheet.get_parametros_calculo()


class EnvelopeLeakTest(unittest.TestCase):
    def test_no_leak(self):
        sheet10 = linked(M.Ficha_Ter010_envolvente_reformaMas25, k_set(Journal()))
        bare10 = linked(M.Ficha_Res010_envolvente_reformaMas25, k_set(Journal(), k_base="x"))
        sheet20 = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(Journal()))
        bad20 = linked(M.Ficha_Res020_envolvente_reformaMenos25, u_set(Journal(), mejorado=(1, 2, 3)))

        def run(sheet):
            def fn():
                del sheet.actuacion.conjunto._journal[:]
                sheet.get_parametros_calculo()
                sheet.get_dict_datos()
            return fn

        def fail(sheet):
            def fn():
                del sheet.actuacion.conjunto._journal[:]
                sheet.get_parametros_calculo()
            return fn

        assert_no_leak(self, run(sheet10))
        assert_no_leak(self, run(sheet20))
        assert_no_leak(self, fail(bare10), expect=TypeError)
        assert_no_leak(self, fail(bad20), expect=ValueError)
        assert_no_leak(self, M.Ficha_Res020_envolvente_reformaMenos25().get_dict_datos, expect=AttributeError)
        bytes10 = linked(M.Ficha_Res010_envolvente_reformaMas25,
                         k_set(Journal(), just_base="b\x81", just_mej="m\x81j", listado="l\x81"))
        assert_no_leak(self, fail(bytes10))
        assert_no_leak(self, bytes10.get_dict_datos, expect=UnicodeDecodeError)
        del bytes10.K_cM_justificacion
        assert_no_leak(self, bytes10.get_dict_datos, expect=UnicodeDecodeError)


if __name__ == "__main__":
    unittest.main()
