# -*- coding: utf-8 -*-
"""Window-renewal sheets: matching of the base and improved windows by name,
the changed-window records, the warning line in avisoProcesado, the records'
and the sheet's dictionaries."""
import json
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Hueco as H, Proyecto, enlazar

FAMILIA = [
    (models.Ficha_Res070_envolvente_renovacionHuecos, u"RES070"),
    (models.Ficha_Res071_envolvente_renovacionHuecos, u"RES071 "),
    (models.Ficha_Ter060_envolvente_renovacionHuecos, u"TER060"),
    (models.Ficha_Ter061_envolvente_renovacionHuecos, u"TER061"),
]
RES070 = models.Ficha_Res070_envolvente_renovacionHuecos

AVISO_UNO = ("El hueco %s no se ha encontrado en el estado reformado. Es necesario que los huecos "
             "se llamen igual en el caso base y en el mejorado\n")
AVISO_VARIOS = ("Los huecos %s no se han encontrado en el estado reformado. Es necesario que los "
                "huecos se llamen igual en el caso base y en el mejorado\n")


def observado(nombre, valor, orden):
    """A field that notes each read in `orden` and ignores the constructor's
    writes."""
    def leer(self):
        orden.append(nombre)
        return valor
    return property(leer, lambda self, v: None)


def registros(hoja):
    """The window records linked to `hoja`, in creation order."""
    return [h for h in models.Ficha_Res070_Hueco.objects.all() if h.ficha is hoja]


def valores(hoja):
    return [(h.UhuecoExistente, h.UhuecoMejorado, h.superficie) for h in registros(hoja)]


def hoja_con(base, mejorado, cls=RES070):
    """A sheet linked to a measure set over the two window lists (None for
    an improved project that does not exist)."""
    conjunto = Conjunto(Proyecto(base), None if mejorado is None else Proyecto(mejorado))
    return enlazar(cls(), conjunto), conjunto


# (case, base windows, improved windows or None, records (U before, U after, area), warning)
CASOS_CALCULO = [
    ("no base window: the improved project is never read", [], None, [], ""),
    ("every window the same U-value", [H("V1", 2.0, 1.5), H("V2", 3.1, 2.0)],
     [H("V2", 3.1, 9.0), H("V1", 2.0, 9.0)], [], ""),
    ("one changed window", [H("V1", 5.7, 2.0)], [H("V1", 1.2, 2.0)], [(5.7, 1.2, 2.0)], ""),
    ("stored with 3 decimals, half away from zero", [H("V1", 2.8567, 1.23456)],
     [H("V1", 0.0625, 7.0)], [(2.857, 0.063, 1.235)], ""),
    ("area of the base window, not the improved one", [H("V1", 3.0, 1.5)], [H("V1", 2.0, 4.5)],
     [(3.0, 2.0, 1.5)], ""),
    ("a difference below the rounding still gives a record", [H("V1", 1.6, 1)],
     [H("V1", 1.6000001, 1)], [(1.6, 1.6, 1.0)], ""),
    ("whole numbers are stored as floats", [H("V1", 3, 2)], [H("V1", 2, 2)], [(3.0, 2.0, 2.0)], ""),
    ("one window without counterpart", [H("V1", 2.0, 1.0)], [H("V2", 1.0, 1.0)], [],
     AVISO_UNO % "V1"),
    ("three windows without counterpart", [H("V1", 2.0, 1.0), H("V2", 2.0, 1.0), H("V3", 2.0, 1.0)],
     [], [], AVISO_VARIOS % "V1 ,V2 ,V3"),
    ("the first improved window of the name decides (same U)", [H("V1", 2.0, 1.0)],
     [H("V1", 2.0, 1.0), H("V1", 3.0, 1.0)], [], ""),
    ("the first improved window of the name decides (other U)", [H("V1", 2.0, 1.0)],
     [H("V1", 3.0, 1.0), H("V1", 4.0, 1.0)], [(2.0, 3.0, 1.0)], ""),
    ("two base windows of one name each give a record", [H("V1", 2.0, 1.0), H("V1", 2.0, 3.0)],
     [H("V1", 1.0, 8.0)], [(2.0, 1.0, 1.0), (2.0, 1.0, 3.0)], ""),
    ("a window only in the improved project changes nothing", [H("V1", 2.0, 1.0)],
     [H("V1", 2.0, 1.0), H("V9", 1.0, 1.0)], [], ""),
    ("records and missing names keep the base order",
     [H("A", 5.0, 1.0), H("B", 2.0, 1.0), H("C", 4.0, 2.0), H("D", 2.0, 1.0)],
     [H("C", 1.0, 2.0), H("A", 1.5, 1.0)], [(5.0, 1.5, 1.0), (4.0, 1.0, 2.0)], AVISO_VARIOS % "B ,D"),
    ("a byte name equals the unicode name of the same letters", [H(u"V1", 2.0, 1.0)],
     [H("V1", 1.0, 1.0)], [(2.0, 1.0, 1.0)], ""),
    ("names are compared exactly", [H("V1", 2.0, 1.0)], [H("v1", 1.0, 1.0), H("V1 ", 1.0, 1.0)], [],
     AVISO_UNO % "V1"),
    ("negative halves round away from zero", [H("V1", -0.0625, -1.0625)], [H("V1", 0.0, 1.0)],
     [(-0.063, 0.0, -1.063)], ""),
    ("halves judged on the exact value of the float", [H("V1", 1.0005, 3.0005)], [H("V1", 0.0, 1.0)],
     [(1.0, 0.0, 3.001)], ""),
]


class CalculoTest(unittest.TestCase):
    def test_matching_records_and_warning(self):
        for caso, base, mejorado, esperado, aviso in CASOS_CALCULO:
            hoja, conjunto = hoja_con(base, mejorado)
            self.assertIsNone(hoja.get_parametros_calculo(), caso)
            self.assertEqual(valores(hoja), esperado, caso)
            for registro in registros(hoja):
                for campo in ("UhuecoExistente", "UhuecoMejorado", "superficie"):
                    self.assertIs(type(getattr(registro, campo)), float, caso)
            self.assertEqual(hoja.avisoProcesado, aviso, caso)
            self.assertIs(type(hoja.avisoProcesado), str, caso)
            self.assertEqual(conjunto.log, ["convierteEnCasoBase"], caso)

    def test_every_sheet_of_the_family(self):
        for cls, codigo in FAMILIA:
            hoja, _ = hoja_con([H("V1", 5.7, 2.0), H("V2", 1.0, 1.0)], [H("V1", 1.2, 2.0)], cls)
            hoja.get_parametros_calculo()
            self.assertEqual(valores(hoja), [(5.7, 1.2, 2.0)], codigo)
            self.assertEqual(hoja.avisoProcesado, AVISO_UNO % "V2", codigo)
            self.assertEqual(hoja.get_listado_huecos(),
                             [{u"UhuecoExistente": 5.7, u"UhuecoMejorado": 1.2, u"superficie": 2.0}])

    def test_improved_windows_read_afresh_for_every_base_window(self):
        base = Proyecto([H("V1", 2.0, 1.0), H("V2", 2.0, 1.0), H("V3", 2.0, 1.0)])
        mejorado = Proyecto([H("V3", 1.0, 1.0)])
        hoja = enlazar(RES070(), Conjunto(base, mejorado))
        hoja.get_parametros_calculo()
        self.assertEqual((base.lecturasHuecos, mejorado.lecturasHuecos), (1, 3))

    def test_records_link_to_the_sheet_and_register(self):
        hoja, _ = hoja_con([H("V1", 5.7, 2.0)], [H("V1", 1.2, 2.0)])
        antes = len(models.Ficha_Res070_Hueco.objects.all())
        hoja.get_parametros_calculo()
        nuevos = models.Ficha_Res070_Hueco.objects.all()[antes:]
        self.assertEqual(len(nuevos), 1)
        self.assertIs(nuevos[0].ficha, hoja)
        self.assertIsInstance(nuevos[0], models.Ficha_Res070_Hueco)
        self.assertEqual(list(hoja.huecos), nuevos)

    def test_second_run_adds_records_and_warning(self):
        hoja, _ = hoja_con([H("V1", 5.7, 2.0), H("X", 1.0, 1.0)], [H("V1", 1.2, 2.0)])
        hoja.avisoProcesado = "previo\n"
        hoja.get_parametros_calculo()
        hoja.get_parametros_calculo()
        self.assertEqual(valores(hoja), [(5.7, 1.2, 2.0)] * 2)
        self.assertEqual(hoja.avisoProcesado, "previo\n" + AVISO_UNO % "X" + AVISO_UNO % "X")
        self.assertEqual(len(hoja.get_listado_huecos()), 2)

    def test_names_put_into_the_warning_unchanged(self):
        # The warning texts are ASCII byte strings and the line stays one
        # while the names are ASCII, given as bytes or as unicode; unicode
        # names with other characters make the line unicode, byte names stay
        # bytes.
        for nombres, esperado in [
                ([u"Ba\xf1o"], AVISO_UNO.decode("ascii") % u"Ba\xf1o"),
                ([u"Ba\xf1o", u"Sal\xf3n"], AVISO_VARIOS.decode("ascii") % u"Ba\xf1o ,Sal\xf3n"),
                (["V1", u"Sal\xf3n"], AVISO_VARIOS.decode("ascii") % u"V1 ,Sal\xf3n"),
                (["V1", u"V2"], AVISO_VARIOS % "V1 ,V2"),
                ([u"V1"], AVISO_UNO % "V1"),
                ([u"V1", u"V2", u"V3"], AVISO_VARIOS % "V1 ,V2 ,V3"),
                ([7], AVISO_UNO % "7"),
                (["Sal\xc3\xb3n"], AVISO_UNO % "Sal\xc3\xb3n"),
                (["Sal\xc3\xb3n", "V2"], AVISO_VARIOS % "Sal\xc3\xb3n ,V2")]:
            hoja, _ = hoja_con([H(n, 1.0, 1.0) for n in nombres], [])
            hoja.get_parametros_calculo()
            self.assertEqual(hoja.avisoProcesado, esperado)
            self.assertIs(type(hoja.avisoProcesado), type(esperado))
            hoja.get_parametros_calculo()
            self.assertEqual(hoja.avisoProcesado, esperado + esperado)

    def test_failures(self):
        class SinConjunto(object):
            pass

        class Raro(object):
            def __eq__(self, otro):
                raise RuntimeError("eq")

        for caso, preparar in [("no action", lambda h: None),
                               ("action without measure set",
                                lambda h: setattr(h, "actuacion", SinConjunto()))]:
            hoja = RES070()
            preparar(hoja)
            self.assertRaises(AttributeError, hoja.get_parametros_calculo)
            self.assertEqual(hoja.avisoProcesado, "", caso)

        # No improved project while the base has windows: the measure set was
        # already converted, no record and no warning.
        hoja, conjunto = hoja_con([H("X", 1.0, 1.0), H("V1", 2.0, 1.0)], None)
        self.assertRaises(AttributeError, hoja.get_parametros_calculo)
        self.assertEqual(conjunto.log, ["convierteEnCasoBase"])
        self.assertEqual((registros(hoja), hoja.avisoProcesado), ([], ""))

        # A window without area: the records of the earlier windows stay, and
        # the warning of the missing window before it is not written.
        sin_area = H("V2", 3.0, 1.0)
        del sin_area.superficie
        hoja, _ = hoja_con([H("X", 1.0, 1.0), H("V1", 2.0, 1.0), sin_area],
                           [H("V1", 1.0, 1.0), H("V2", 1.0, 1.0)])
        self.assertRaises(AttributeError, hoja.get_parametros_calculo)
        self.assertEqual(valores(hoja)[0], (2.0, 1.0, 1.0))
        self.assertEqual(hoja.avisoProcesado, "")

        class NoIterable(Proyecto):
            huecos = 5

        for caso, base, mejorado, error in [
                ("U-value that cannot be rounded", Proyecto([H("V1", "2.0", 1.0)]), [H("V1", 1.0, 1.0)],
                 TypeError),
                ("area that cannot be rounded", Proyecto([H("V1", 2.0, None)]), [H("V1", 1.0, 1.0)],
                 TypeError),
                ("name comparison that raises", Proyecto([H(Raro(), 2.0, 1.0)]), [H("V1", 1.0, 1.0)],
                 RuntimeError),
                ("base windows not iterable", NoIterable(), [], TypeError)]:
            hoja = enlazar(RES070(), Conjunto(base, Proyecto(mejorado)))
            self.assertRaises(error, hoja.get_parametros_calculo)
            self.assertEqual(hoja.avisoProcesado, "", caso)

    def test_several_names_must_be_texts(self):
        # Two or more missing names are joined as texts.
        hoja, _ = hoja_con([H(1, 2.0, 1.0), H(2, 2.0, 1.0)], [])
        self.assertRaises(TypeError, hoja.get_parametros_calculo)
        hoja, _ = hoja_con([H(7, 2.0, 1.0)], [])
        hoja.get_parametros_calculo()
        self.assertEqual(hoja.avisoProcesado, AVISO_UNO % "7")


class RegistroTest(unittest.TestCase):
    def test_dictionary_rounds_to_two_decimals(self):
        for existente, mejorado, superficie, esperado in [
                (2.857, 1.2, 2.0, (2.86, 1.2, 2.0)),
                (0.125, -0.125, 1.005, (0.13, -0.13, 1.0)),   # 1.005 is stored below the half
                (2.675, 0.0, 12345.678, (2.67, 0.0, 12345.68)),
                (3, 2, 1, (3.0, 2.0, 1.0)),
                (True, 0, 0, (1.0, 0.0, 0.0))]:
            registro = models.Ficha_Res070_Hueco()
            registro.UhuecoExistente = existente
            registro.UhuecoMejorado = mejorado
            registro.superficie = superficie
            d = registro.get_dict_datos()
            self.assertEqual(d, {u"UhuecoExistente": esperado[0], u"UhuecoMejorado": esperado[1],
                                 u"superficie": esperado[2]})
            for clave in d:
                self.assertIs(type(clave), unicode)
                self.assertIs(type(d[clave]), float)
            self.assertEqual(list(d), list({u"UhuecoExistente": 0, u"UhuecoMejorado": 0, u"superficie": 0}))

    def test_new_record_reads_defaults(self):
        self.assertEqual(models.Ficha_Res070_Hueco().get_dict_datos(),
                         {u"UhuecoExistente": 0.0, u"UhuecoMejorado": 0.0, u"superficie": 0.0})

    def test_record_value_that_cannot_be_rounded(self):
        for campo, valor, error in [("UhuecoExistente", "2.0", TypeError),
                                    ("UhuecoMejorado", None, TypeError),
                                    ("superficie", 10 ** 400, OverflowError)]:
            registro = models.Ficha_Res070_Hueco()
            setattr(registro, campo, valor)
            self.assertRaises(error, registro.get_dict_datos)

    def test_stored_three_decimals_sent_with_two(self):
        hoja, _ = hoja_con([H("V1", 2.8567, 1.0)], [H("V1", 1.0, 1.0)])
        hoja.get_parametros_calculo()
        self.assertEqual(registros(hoja)[0].UhuecoExistente, 2.857)
        self.assertEqual(hoja.get_listado_huecos()[0][u"UhuecoExistente"], 2.86)


class ListadoTest(unittest.TestCase):
    def test_no_window_gives_an_empty_list(self):
        hoja = RES070()
        self.assertFalse(hasattr(hoja, "huecos"))
        self.assertEqual(hoja.get_listado_huecos(), [])

    def test_records_in_relation_order(self):
        hoja, _ = hoja_con([H("V1", 5.7, 2.0), H("V2", 2.0, 1.25), H("V3", 1.0, 1.0)],
                           [H("V3", 1.0, 1.0), H("V2", 1.4, 1.0), H("V1", 1.2, 2.0)])
        hoja.get_parametros_calculo()
        esperado = [h.get_dict_datos() for h in hoja.huecos]
        self.assertEqual(hoja.get_listado_huecos(), esperado)
        self.assertEqual(esperado, [
            {u"UhuecoExistente": 5.7, u"UhuecoMejorado": 1.2, u"superficie": 2.0},
            {u"UhuecoExistente": 2.0, u"UhuecoMejorado": 1.4, u"superficie": 1.25}])
        self.assertIsNot(hoja.get_listado_huecos(), hoja.get_listado_huecos())

    def test_relation_that_fails_to_read_counts_as_absent(self):
        class Roto(RES070):
            @property
            def huecos(self):
                raise RuntimeError("relation")

        self.assertEqual(Roto().get_listado_huecos(), [])

    def test_error_of_a_record_passes(self):
        class Malo(object):
            def get_dict_datos(self):
                raise ValueError("record")

        class ConMalo(RES070):
            huecos = [Malo()]

        self.assertRaises(ValueError, ConMalo().get_listado_huecos)


class DiccionarioTest(unittest.TestCase):
    def test_keys_and_values(self):
        for cls, codigo in FAMILIA:
            hoja, _ = hoja_con([H("V1", 5.7, 2.0)], [H("V1", 1.2, 2.0)], cls)
            hoja.get_parametros_calculo()
            d = hoja.get_dict_datos()
            self.assertEqual(sorted(d), [u"codigo", u"duracion", u"huecos", u"justificacion"])
            for clave in d:
                self.assertIs(type(clave), unicode)
            self.assertEqual(d[u"codigo"], codigo)
            self.assertEqual(d[u"duracion"], 30.0)
            self.assertEqual(d[u"huecos"],
                             [{u"UhuecoExistente": 5.7, u"UhuecoMejorado": 1.2, u"superficie": 2.0}])
            self.assertEqual(d[u"justificacion"], hoja.getJustificacion())
            # Listed as the dictionary display of the four keys lists them.
            self.assertEqual(list(d), list({u"codigo": 0, u"duracion": 0, u"huecos": 0, u"justificacion": 0}))
            json.loads(json.dumps(d, indent=4, separators=(",", ": "), ensure_ascii=False))

    def test_no_window_gives_an_empty_list(self):
        for base, mejorado in [([], None), ([H("V1", 2.0, 1.0)], [H("V1", 2.0, 1.0)])]:
            hoja, _ = hoja_con(base, mejorado)
            hoja.get_parametros_calculo()
            self.assertEqual(hoja.get_dict_datos()[u"huecos"], [])

    def test_justification_first_then_keys_in_order(self):
        orden = []

        class Observada(RES070):
            def getJustificacion(self):
                orden.append("justificacion")
                return u"texto"

            def get_listado_huecos(self):
                orden.append("huecos")
                return []

            codigo = observado("codigo", u"RES070", orden)
            duracion = observado("duracion", 30.0, orden)

        d = Observada().get_dict_datos()
        self.assertEqual(orden, ["justificacion", "codigo", "duracion", "huecos"])
        self.assertEqual(d, {u"codigo": u"RES070", u"duracion": 30.0, u"huecos": [],
                             u"justificacion": u"texto"})

    def test_error_of_the_justification_comes_first(self):
        orden = []

        class Observada(RES070):
            def get_listado_huecos(self):
                orden.append("huecos")
                return []

        hoja = enlazar(Observada(), Conjunto(Proyecto([H("V1", 1.0, 1.0)]), None))
        self.assertRaises(AttributeError, hoja.get_dict_datos)
        self.assertEqual(orden, [])

    def test_through_a_real_action(self):
        conjunto = Conjunto(Proyecto([H("V1", 5.7, 2.0)]), Proyecto([H("V1", 1.2, 2.0)]))
        accion = models.Actuacion()
        accion.conjunto = conjunto
        hoja = models.Ficha_Ter061_envolvente_renovacionHuecos()
        hoja.actuacion = accion
        hoja.get_parametros_calculo()
        self.assertEqual(list(accion.fichas), [hoja])
        d = hoja.get_dict_datos()
        self.assertEqual((d[u"codigo"], d[u"huecos"]),
                         (u"TER061", [{u"UhuecoExistente": 5.7, u"UhuecoMejorado": 1.2, u"superficie": 2.0}]))
        self.assertIn(u" = 11.4W/K <br/>", d[u"justificacion"])

    def test_values_as_stored(self):
        hoja, _ = hoja_con([], None)
        hoja.duracion = 7
        hoja.codigo = "XYZ"
        d = hoja.get_dict_datos()
        self.assertEqual((d[u"codigo"], d[u"duracion"]), ("XYZ", 7))
        self.assertIs(type(d[u"duracion"]), int)


if __name__ == "__main__":
    unittest.main()
