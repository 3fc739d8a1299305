# -*- coding: utf-8 -*-
"""Justification text of the window-renewal sheets."""
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Hueco as H, Proyecto, enlazar

RES070 = models.Ficha_Res070_envolvente_renovacionHuecos
FAMILIA = [RES070, models.Ficha_Res071_envolvente_renovacionHuecos,
           models.Ficha_Ter060_envolvente_renovacionHuecos, models.Ficha_Ter061_envolvente_renovacionHuecos]

SUP2 = u"<sup size=6 rise=3>2</sup>"
WM2K = u"W/m" + SUP2 + u"K"
CABECERA = (u"U<sub size=6 rise=3>H</sub> = (1 - fm) \u00b7 U<sub size=6 rise=3>v</sub> +  fm \u00b7 "
            u"U<sub size=6 rise=3>M</sub><br/>"
            u"\n        <greek>S</greek>UA = <greek>S</greek>UA<sub size=6 rise=3>H</sub><br/>"
            u"\n        <greek>S</greek>A =<greek>S</greek>A<sub size=6 rise=3>H</sub> + "
            u"<greek>S</greek>A<sub size=6 rise=3>H</sub><br/>"
            u"        \n        <br/><u>Listado huecos que han cambiado:</u> <br/>")
ABRE_UAE = u"<br/><greek>S</greek>UA<sub size=6 rise=3>H_existentes</sub>="
ABRE_UAM = u"<br/><greek>S</greek>UA<sub size=6 rise=3>H_mejoraddos</sub>="
ABRE_A = u"<br/><greek>S</greek>A<sub size=6 rise=3>H</sub>="
MITAD = u"(1 - {:0.2f}) \u00b7 {:0.2f}" + WM2K + u" + {:0.2f} \u00b7 {:0.2f}" + WM2K + u" = {:0.2f}" + WM2K
LINEA = u"{}: " + MITAD + u" ->  " + MITAD + u" <br/>"
TERMINO_UA = u"{:.2f}" + WM2K + u" \u00b7 {:.1f}m" + SUP2 + u" +"
TERMINO_A = u"{:.1f}m" + SUP2 + u" +"

SIN_PARES = (CABECERA + u"\n" + ABRE_UAE + u" = 0.0W/K <br/>" + ABRE_UAM + u" = 0.0W/K <br/>"
             + ABRE_A + u" = 0.0m" + SUP2 + u" <br/>")


def texto(base, mejorado, cls=RES070):
    return enlazar(cls(), Conjunto(Proyecto(base), None if mejorado is None else Proyecto(mejorado))
                   ).getJustificacion()


def esperado(pares):
    """The text for the listed pairs (base window, improved window), put
    together as the sheet writes it."""
    def mitad(h):
        fm = h.porcMarco / 100.0
        return (fm, h.Uvidrio, fm, h.Umarco, h.Uhueco)
    lineas = [CABECERA]
    uae, uam, a = ABRE_UAE, ABRE_UAM, ABRE_A
    suma_uae = suma_uam = suma_a = 0.0
    for e, n in pares:
        lineas.append(LINEA.format(e.nombre, *(mitad(e) + mitad(n))))
        uae += TERMINO_UA.format(e.Uhueco, e.superficie)
        uam += TERMINO_UA.format(n.Uhueco, n.superficie)
        a += TERMINO_A.format(e.superficie)
        suma_uae += e.Uhueco * e.superficie
        suma_uam += n.Uhueco * n.superficie
        suma_a += e.superficie
    if pares:
        uae, uam, a = uae[:-2], uam[:-2], a[:-2]
    t = u"\n".join(lineas) + u"\n"
    t += uae + u" = {:.1f}W/K <br/>".format(suma_uae)
    t += uam + u" = {:.1f}W/K <br/>".format(suma_uam)
    t += a + u" = {:.1f}m".format(suma_a) + SUP2 + u" <br/>"
    if suma_a != 0:
        t += (u"<br/>U<sub size=6 rise=3>H_existentes</sub> = {:0.1f}W/K   /  {:0.1f}m" + SUP2
              + u" = {:0.2f}" + WM2K).format(suma_uae, suma_a, suma_uae / suma_a)
        t += (u"<br/>U<sub size=6 rise=3>H_mejorados</sub> = {:0.1f}W/K /  {:0.1f}m" + SUP2
              + u" = {:0.2f}" + WM2K).format(suma_uam, suma_a, suma_uam / suma_a)
    return t


class JustificacionTest(unittest.TestCase):
    def test_header_length(self):
        self.assertEqual(len(CABECERA), 377)

    def test_one_changed_window_written_out(self):
        base = H("V1", 5.7, 2.0, Uvidrio=5.8, Umarco=5.7, porcMarco=20)
        mejor = H("V1", 1.2, 2.0, Uvidrio=1.1, Umarco=1.4, porcMarco=25)
        t = texto([base], [mejor])
        self.assertIs(type(t), unicode)
        self.assertEqual(t, (
            CABECERA + u"\n"
            u"V1: (1 - 0.20) \u00b7 5.80" + WM2K + u" + 0.20 \u00b7 5.70" + WM2K + u" = 5.70" + WM2K
            + u" ->  (1 - 0.25) \u00b7 1.10" + WM2K + u" + 0.25 \u00b7 1.40" + WM2K + u" = 1.20" + WM2K
            + u" <br/>\n"
            + ABRE_UAE + u"5.70" + WM2K + u" \u00b7 2.0m" + SUP2 + u" = 11.4W/K <br/>"
            + ABRE_UAM + u"1.20" + WM2K + u" \u00b7 2.0m" + SUP2 + u" = 2.4W/K <br/>"
            + ABRE_A + u"2.0m" + SUP2 + u" = 2.0m" + SUP2 + u" <br/>"
            + u"<br/>U<sub size=6 rise=3>H_existentes</sub> = 11.4W/K   /  2.0m" + SUP2 + u" = 5.70" + WM2K
            + u"<br/>U<sub size=6 rise=3>H_mejorados</sub> = 2.4W/K /  2.0m" + SUP2 + u" = 1.20" + WM2K))

    def test_no_listed_pair(self):
        for caso, base, mejorado in [
                ("no base window, no improved project", [], None),
                ("no base window", [], [H("V1", 1.0, 1.0)]),
                ("no name in common", [H("V1", 2.0, 1.0)], [H("V2", 1.0, 1.0)]),
                ("no U-value changed", [H("V1", 2.0, 1.0), H("V2", 3, 1)], [H("V1", 2.0, 5.0), H("V2", 3.0, 1)])]:
            self.assertEqual(texto(base, mejorado), SIN_PARES, caso)

    def test_pairs(self):
        v1 = H("V1", 2.0, 1.5, porcMarco=12.5)
        casos = [
            ("frame shares of each state", [H("V1", 5.7, 2.0, porcMarco=20)],
             [H("V1", 1.2, 2.0, porcMarco=25)], [(0, 0)]),
            ("every improved window of the name with another U-value gives a pair",
             [v1], [H("V1", 1.0, 1.5), H("V1", 2.0, 9.0), H("V1", 1.5, 1.0)], [(0, 0), (0, 2)]),
            ("base order, then improved order",
             [H("B", 3.0, 1.0), H("A", 4.0, 2.0), H("C", 1.0, 1.0)],
             [H("A", 2.0, 2.0), H("C", 1.0, 1.0), H("B", 1.0, 1.0)], [(0, 2), (1, 0)]),
            ("the improved area counts for the improved sum", [H("V1", 5.7, 2.0)],
             [H("V1", 1.2, 3.0)], [(0, 0)]),
            ("zero areas: no mean lines", [H("V1", 5.7, 0.0), H("V2", 3.0, 0)],
             [H("V1", 1.2, 0.0), H("V2", 1, 0)], [(0, 0), (1, 1)]),
            ("areas adding up to zero", [H("V1", 5.7, 2.0), H("V2", 3.0, -2.0)],
             [H("V1", 1.2, 2.0), H("V2", 1.0, -2.0)], [(0, 0), (1, 1)]),
            ("whole numbers", [H("V1", 3, 2, Uvidrio=3, Umarco=4, porcMarco=33)],
             [H("V1", 2, 2, Uvidrio=2, Umarco=1, porcMarco=30)], [(0, 0)]),
            ("a unicode name is written unchanged", [H(u"Ba\xf1o \u00b7 norte", 2.0, 1.0)],
             [H(u"Ba\xf1o \u00b7 norte", 1.0, 1.0)], [(0, 0)]),
            ("many windows", [H("V%d" % i, 1.0 + i / 7.0, 0.5 + i / 3.0, porcMarco=i) for i in range(12)],
             [H("V%d" % i, 1.0 + i / 9.0, 0.25 + i, porcMarco=2 * i) for i in reversed(range(12))],
             [(i, 11 - i) for i in range(1, 12)]),
        ]
        for caso, base, mejorado, pares in casos:
            self.assertEqual(texto(base, mejorado), esperado([(base[i], mejorado[j]) for i, j in pares]), caso)

    def test_numbers(self):
        # Fixed-point writing gives exact ties to the even digit, unlike the
        # rounding of stored values.
        t = texto([H("V1", 1.25, 1.0, porcMarco=12.5, Uvidrio=0.125, Umarco=2.675)],
                  [H("V1", 0.35, 1.0, porcMarco=37.5)])
        self.assertIn(u"V1: (1 - 0.12) \u00b7 0.12" + WM2K + u" + 0.12 \u00b7 2.67" + WM2K + u" = 1.25", t)
        self.assertIn(u" = 1.2W/K <br/>", t)
        self.assertIn(u"->  (1 - 0.38)", t)
        t = texto([H("V1", 5.7, 2.0, porcMarco=20)], [H("V1", 1.2, 2.0, porcMarco=25)])
        self.assertIn(u"V1: (1 - 0.20)", t)
        self.assertIn(u"->  (1 - 0.25)", t)

    def test_byte_names(self):
        # A byte name is written as text: ASCII as it is, accented letters as
        # the host writes them (UTF-8, else its Windows code page); a byte no
        # code page decodes stops the text.
        for nombre, escrito in [("Sala", u"Sala"), ("Sal\xc3\xb3n", u"Sal\xf3n"), ("Sal\xf3n", u"Sal\xf3n")]:
            t = texto([H(nombre, 2.0, 1.0)], [H(nombre, 1.0, 1.0)])
            self.assertIn(u"\n" + escrito + u": (1 - ", t)
        self.assertRaises(UnicodeDecodeError, texto, [H("Sal\x81n", 2.0, 1.0)], [H("Sal\x81n", 1.0, 1.0)])

    def test_same_text_for_the_whole_family(self):
        base, mejorado = [H("V1", 5.7, 2.0), H("V2", 3.0, 1.0)], [H("V2", 1.0, 1.0), H("V1", 1.2, 2.0)]
        textos = set(texto(base, mejorado, cls) for cls in FAMILIA)
        self.assertEqual(len(textos), 1)

    def test_changes_nothing(self):
        hoja = enlazar(RES070(), Conjunto(Proyecto([H("V1", 5.7, 2.0), H("X", 1, 1)]),
                                          Proyecto([H("V1", 1.2, 2.0)])))
        antes = len(models.Ficha_Res070_Hueco.objects.all())
        primero = hoja.getJustificacion()
        self.assertEqual(hoja.getJustificacion(), primero)
        self.assertEqual(len(models.Ficha_Res070_Hueco.objects.all()), antes)
        self.assertEqual(hoja.avisoProcesado, "")
        self.assertFalse(hasattr(hoja, "huecos"))

    def test_reads_the_host_at_every_call(self):
        base, mejorado = Proyecto([H("V1", 5.7, 2.0)]), Proyecto([H("V1", 5.7, 2.0)])
        hoja = enlazar(RES070(), Conjunto(base, mejorado))
        self.assertEqual(hoja.getJustificacion(), SIN_PARES)
        mejorado._huecos[0].Uhueco = 1.2
        self.assertEqual(hoja.getJustificacion(), esperado([(base._huecos[0], mejorado._huecos[0])]))
        self.assertEqual((base.lecturasHuecos, mejorado.lecturasHuecos), (2, 2))

    def test_failures(self):
        sin_marco = H("V1", 1.0, 1.0)
        del sin_marco.Umarco
        for caso, base, mejorado, error in [
                ("no improved project", [H("V1", 2.0, 1.0)], None, AttributeError),
                ("frame share as text", [H("V1", 2.0, 1.0, porcMarco="20")], [H("V1", 1.0, 1.0)], TypeError),
                ("glazing U-value None", [H("V1", 2.0, 1.0)], [H("V1", 1.0, 1.0, Uvidrio=None)], ValueError),
                ("U-value as text", [H("V1", "2", 1.0)], [H("V1", 1.0, 1.0)], ValueError),
                ("window without frame U-value", [H("V1", 2.0, 1.0)], [sin_marco], AttributeError)]:
            self.assertRaises(error, texto, base, mejorado)
        self.assertRaises(AttributeError, RES070().getJustificacion)


if __name__ == "__main__":
    unittest.main()
