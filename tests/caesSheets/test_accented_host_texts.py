# -*- coding: utf-8 -*-
"""Host texts given as byte strings with accented letters (UTF-8, or the
host's Windows code page) in every sheet text that joins them to unicode
texts: the envelope justifications, the window lines and warnings, the
deep-renovation text.  Also the covered-area percentages of the
deep-renovation text, a real quotient of two whole areas."""
import unittest

import hostSets
from hostSets import Journal, linked, exact, HEAD_START, HEAD_AFTER
from hostmodel_windows_energy import Conjunto, Hueco as H, Proyecto, Resultados, enlazar, equipo
from test_sheetsEnvelope import k_set, u_set
from leakcheck import assert_no_leak

M = hostSets.models()

BANO = u"Muro baño"
LENA = u"Leña"
DORM = u"Ventana dormitorio ñ"
# (byte text, the text it stands for): UTF-8 and the Windows code page.
ACCENTED = [(BANO.encode("utf-8"), BANO), (LENA.encode("cp1252"), LENA), (DORM.encode("cp1252"), DORM),
            (DORM.encode("utf-8"), DORM)]
UNDECODABLE = "Sal\x81n"


class EnvelopeTest(unittest.TestCase):
    def test_justifications(self):
        for raw, text in ACCENTED:
            for name, conjunto, expected in [
                    ("Ficha_Res010_envolvente_reformaMas25", k_set(Journal(), just_base=raw, just_mej=raw,
                                                                   listado=raw),
                     HEAD_START + text + HEAD_AFTER + text + u"\n" + text),
                    ("Ficha_Ter011_envolvente_reformaMas25", k_set(Journal(), just_base=u"base", just_mej=u"mej",
                                                                   listado=raw),
                     HEAD_START + u"base" + HEAD_AFTER + u"mej\n" + text),
                    ("Ficha_Res020_envolvente_reformaMenos25", u_set(Journal(), just_base=raw, just_mej=raw),
                     HEAD_START + text + HEAD_AFTER + text),
                    ("Ficha_Ter021_envolvente_reformaMenos25", u_set(Journal(), just_base="ascii", just_mej=raw),
                     HEAD_START + u"ascii" + HEAD_AFTER + text)]:
                sheet = linked(getattr(M, name), conjunto)
                sheet.get_parametros_calculo()
                exact(self, sheet.get_dict_datos()[u"justificacion"], expected)

    def test_undecodable_byte(self):
        for name, conjunto in [
                ("Ficha_Res010_envolvente_reformaMas25", k_set(Journal(), just_base=UNDECODABLE)),
                ("Ficha_Res010_envolvente_reformaMas25", k_set(Journal(), just_mej=u"mej", listado=UNDECODABLE)),
                ("Ficha_Res020_envolvente_reformaMenos25", u_set(Journal(), just_mej=UNDECODABLE))]:
            sheet = linked(getattr(M, name), conjunto)
            try:
                sheet.get_parametros_calculo()
            except UnicodeDecodeError:
                continue
            self.assertRaises(UnicodeDecodeError, sheet.get_dict_datos)

    def test_no_leak(self):
        journal = Journal()
        sheet = linked(M.Ficha_Res010_envolvente_reformaMas25,
                       k_set(journal, just_base=ACCENTED[0][0], just_mej=ACCENTED[1][0], listado=u"x"))

        def run():
            sheet.get_parametros_calculo()
            sheet.get_dict_datos()
            del journal[:]  # the host's record of reads would otherwise grow with every call
        assert_no_leak(self, run)


def windows_text(base, mejorado):
    return enlazar(M.Ficha_Res070_envolvente_renovacionHuecos(),
                   Conjunto(Proyecto(base), Proyecto(mejorado))).getJustificacion()


class WindowsTest(unittest.TestCase):
    def test_justification_lines(self):
        for raw, text in ACCENTED:
            t = windows_text([H(raw, 2.0, 1.0)], [H(raw, 1.0, 1.0)])
            self.assertIs(type(t), unicode)
            self.assertIn(u"\n" + text + u": (1 - 0.20)", t)
        self.assertRaises(UnicodeDecodeError, windows_text, [H(UNDECODABLE, 2.0, 1.0)], [H(UNDECODABLE, 1.0, 1.0)])

    def test_warning_lines(self):
        uno = (u"El hueco %s no se ha encontrado en el estado reformado. Es necesario que los huecos se llamen "
               u"igual en el caso base y en el mejorado\n")
        varios = (u"Los huecos %s no se han encontrado en el estado reformado. Es necesario que los huecos se "
                  u"llamen igual en el caso base y en el mejorado\n")
        utf8, cp = BANO.encode("utf-8"), DORM.encode("cp1252")
        for aviso, nombres, esperado in [
                # accented byte names among unicode names: one unicode line
                ("", [utf8, u"V2"], varios % (BANO + u" ,V2")),
                ("", [u"Sal\xf3n", cp], varios % (u"Sal\xf3n ," + DORM)),
                ("", [utf8, cp, u"V3"], varios % (BANO + u" ," + DORM + u" ,V3")),
                # a unicode warning already there, an accented byte line appended
                (u"Aviso previo \xf1\n", [cp], u"Aviso previo \xf1\n" + (uno % DORM.encode("cp1252").decode("cp1252"))),
                (u"Aviso previo\n", [utf8, "V2"], u"Aviso previo\n" + varios % (BANO + u" ,V2")),
                # byte names alone are carried unchanged (bytes)
                ("", [utf8], (uno % u"%s").encode("ascii") % utf8),
                ("", [cp, "V2"], (varios % u"%s").encode("ascii") % (cp + " ,V2"))]:
            hoja = enlazar(M.Ficha_Res070_envolvente_renovacionHuecos(),
                           Conjunto(Proyecto([H(n, 1.0, 1.0) for n in nombres]), Proyecto([])))
            hoja.avisoProcesado = aviso
            hoja.get_parametros_calculo()
            exact(self, hoja.avisoProcesado, esperado)
        hoja = enlazar(M.Ficha_Res070_envolvente_renovacionHuecos(),
                       Conjunto(Proyecto([H(UNDECODABLE, 1.0, 1.0), H(u"V2", 1.0, 1.0)]), Proyecto([])))
        self.assertRaises(UnicodeDecodeError, hoja.get_parametros_calculo)


def deep_text(equipos=([], [], []), envolvente=([], []), antes=None, sup=100.0):
    c = Conjunto(Proyecto(superficie=sup, resultados=antes or Resultados()), Proyecto(superficie=sup),
                 Resultados(), equipos, envolvente)
    return enlazar(M.Ficha_Res080_envolvente_rehabilitacionProfunda(), c).justificacion()


class DeepRenovationTest(unittest.TestCase):
    def test_equipment_envelope_and_fuels(self):
        for raw, text in ACCENTED:
            e = equipo(nombre=raw, tipo=raw, combustible=raw)
            elemento = {"nombre": raw, "Superficie": 10.0, "U_base": 1.0, "U_mejora": 0.5}
            antes = Resultados(enFinal=1.0, combustibles=[("k", raw, {"Ilum": 2.0})])
            t = deep_text(([e], [], []), ([elemento], [elemento]), antes)
            self.assertIs(type(t), unicode)
            for piece in [u"Nombre: " + text, u"Tipo: " + text, u"Combustible: " + text, u"<br/> " + text + u": 10.0",
                          u"kWh de " + text]:
                self.assertIn(piece, t)
        for e, env, antes in [
                (equipo(nombre=UNDECODABLE), [], None),
                (equipo(), [{"nombre": UNDECODABLE, "Superficie": 1, "U_base": None, "U_mejora": 1}], None),
                (equipo(), [], Resultados(combustibles=[("k", UNDECODABLE, {"Ilum": 2.0})]))]:
            self.assertRaises(UnicodeDecodeError, deep_text, ([e], [], []), (env, []), antes)

    def test_covered_area_percentage(self):
        def linea(servicio):
            return u"<br/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;- Porcentaje superficie " + servicio + u" cubierta: %s %%"
        cal, ref, acs = linea(u"calefacci\xf3n"), linea(u"refrigeraci\xf3n"), linea(u"ACS")
        for valores, sup, expected in [
                (dict(supCal=318, supRef="", supACS=""), 1000, cal % u"31.8"),
                (dict(supCal="", supRef=1, supACS=""), 3, ref % u"33.3333333333"),
                (dict(supCal="", supRef="", supACS=150), 100, acs % u"150.0"),
                (dict(supCal=318L, supRef="", supACS=""), 1000L, cal % u"31.8"),
                (dict(supCal=318.0, supRef="", supACS=""), 1000, cal % u"31.8")]:
            t = deep_text(([equipo(rACS="", rCal="", **valores)], [], []), sup=sup)
            self.assertIn(expected + u"<br/><br/>", t)
        self.assertRaises(ZeroDivisionError, deep_text, ([equipo(supCal=5, supACS="")], [], []), sup=0)


if __name__ == "__main__":
    unittest.main()
