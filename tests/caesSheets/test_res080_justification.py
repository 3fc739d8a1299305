# -*- coding: utf-8 -*-
"""Justification text of the deep-renovation sheets."""
import collections
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Proyecto, Resultados, enlazar, equipo

RES080 = models.Ficha_Res080_envolvente_rehabilitacionProfunda
TER080 = models.Ficha_Ter080_envolvente_rehabilitacionProfunda

EQ_CB = (u"<br/><font size='12'><strong>EQUIPOS QUE HAN CAMBIADO PRESENTES EN LA SITUACION DE PARTIDA"
         u"<br/></strong></font>")
EQ_CM = (u"<br/><br/><font size='12'><strong>EQUIPOS QUE HAN CAMBIADO PRESENTES EN LA REHABILITACION"
         u"<br/></strong></font>")
EQ_NM = u"<br/><br/><font size='12'><strong>EQUIPOS QUE NO HAN SIDO MODIFICADOS<br/></strong></font>"
CERR = u"<br/><br/><u>CERRAMIENTOS MODIFICADOS PRESENTES EN LA SITUACI\xd3N DE PARTIDA Y MEJORADA</u><br/>"
HUEC = u"<br/><br/><u>HUECOS MODIFICADOS PRESENTES EN LA SITUACI\xd3N DE PARTIDA Y MEJORADA</u><br/>"
CONSUMOS = (u"<br/><br/><br/><font size='14'><strong>CONSUMOS DE ENERG\xcdA FINAL DESGLOSADOS POR SERVICIO Y "
            u"COMBUSTIBLE<br/></strong></font><br/>")
PARTIDA = u"<br/><font size='12'><strong>SITUACI\xd3N DE PARTIDA<br/></strong></font>"
TRAS = u"<br/><br/><font size='12'><strong>TRAS LA ACTUACI\xd3N<br/></strong></font>"
SANGRIA = u"<br/>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;- "
C = SANGRIA + u"Consumo de energ\xeda final de %s kWh de %s"


def superficie(valor):
    return u"<br/>Superficie: %s m\xb2<br/>" % valor


def total(valor):
    return u"<br/><br/>TOTAL CONSUMOS: %s kWh" % valor


def sin_consumos(sup_antes=u"100.00", total_antes=u"0.00", sup_despues=u"100.00", total_despues=u"0.00"):
    return (CONSUMOS + PARTIDA + superficie(sup_antes) + total(total_antes)
            + TRAS + superficie(sup_despues) + total(total_despues))


def conjunto(equipos=([], [], []), envolvente=([], []), antes=None, despues=None, sup_antes=100.0,
             sup_despues=100.0):
    return Conjunto(Proyecto(superficie=sup_antes, resultados=antes or Resultados()),
                    Proyecto(superficie=sup_despues), despues or Resultados(), equipos, envolvente)


def texto(c, cls=RES080):
    return enlazar(cls(), c).justificacion()


class EquiposTest(unittest.TestCase):
    def test_empty_lists(self):
        t = texto(conjunto())
        self.assertIs(type(t), unicode)
        self.assertEqual(t, EQ_CB + EQ_CM + sin_consumos())

    def test_item_lines(self):
        base = u"<br/>\xb7 Nombre: Caldera" + SANGRIA + u"Tipo: Caldera estandar" + SANGRIA + u"Combustible: GasNatural"
        cal = SANGRIA + u"Porcentaje superficie calefacci\xf3n cubierta: %s %%"
        ref = SANGRIA + u"Porcentaje superficie refrigeraci\xf3n cubierta: %s %%"
        acs = SANGRIA + u"Porcentaje superficie ACS cubierta: %s %%"
        racs = SANGRIA + u"Rendimiento estacional ACS: %s%%"
        rcal = SANGRIA + u"Rendimiento estacional Calefaccion: %s%%"
        rref = SANGRIA + u"Rendimiento estacional Refrigeracion: %s%%"
        todo_vacio = dict(rACS="", rCal=None, rRef="", supCal="", supRef=None, supACS=0)
        casos = [
            ("nothing optional", todo_vacio, 100.0, u""),
            ("heating area on a float area", dict(todo_vacio, supCal=50), 100.0, cal % u"50.0"),
            ("whole numbers give a real quotient", dict(todo_vacio, supRef=33), 100, ref % u"33.0"),
            ("whole numbers, a float percentage", dict(todo_vacio, supACS=150), 100, acs % u"150.0"),
            ("area 0, empty text, None", dict(todo_vacio, supCal=0, supRef="", supACS=None), 100.0, u""),
            ("negative area", dict(todo_vacio, supCal=-5.0), 100.0, u""),
            ("float percentage in short form", dict(todo_vacio, supCal=100.0), 300.0, cal % u"33.3333333333"),
            ("efficiency 0 is written", dict(todo_vacio, rACS=0), 100.0, racs % u"0"),
            ("efficiencies in order", dict(todo_vacio, rACS=92.5, rCal=u"alta", rRef=3), 100.0,
             racs % u"92.5" + rcal % u"alta" + rref % u"3"),
            ("all lines", dict(rACS=90, rCal=95.0, rRef=300, supCal=80.0, supRef=20.0, supACS=100.0), 80.0,
             cal % u"100.0" + ref % u"25.0" + acs % u"125.0" + racs % u"90" + rcal % u"95.0" + rref % u"300"),
        ]
        for caso, valores, sup, lineas in casos:
            t = texto(conjunto(equipos=([equipo(**valores)], [], []), sup_antes=sup))
            esperado = EQ_CB + base + lineas + EQ_CM
            self.assertTrue(t.startswith(esperado), "%s:\n%r\n%r" % (caso, t[:len(esperado) + 40], esperado))

    def test_three_lists(self):
        a = equipo(nombre="A", tipo="T1", combustible="C1", rACS="", rCal=90, rRef="", supCal="", supACS="")
        b = equipo(nombre=u"B\xf1", tipo="T2", combustible="C2", rACS="", rCal="", rRef=250, supCal="", supACS="")
        n = equipo(nombre="N", tipo=None, combustible=7, rACS="", rCal="", rRef="", supCal="", supACS="")

        def lineas(nombre, tipo, comb, extra):
            return (u"<br/>\xb7 Nombre: " + nombre + SANGRIA + u"Tipo: " + tipo + SANGRIA + u"Combustible: "
                    + comb + extra)
        la = lineas(u"A", u"T1", u"C1", SANGRIA + u"Rendimiento estacional Calefaccion: 90%")
        lb = lineas(u"B\xf1", u"T2", u"C2", SANGRIA + u"Rendimiento estacional Refrigeracion: 250%")
        ln = lineas(u"N", u"None", u"7", u"")
        t = texto(conjunto(equipos=([a, b], [b], [n, a])))
        self.assertEqual(t, EQ_CB + la + lb + EQ_CM + lb + EQ_NM + ln + la + sin_consumos())
        # The unchanged-equipment heading only for a non-empty list.
        t = texto(conjunto(equipos=([a], [b], [])))
        self.assertEqual(t, EQ_CB + la + EQ_CM + lb + sin_consumos())

    def test_any_sequences(self):
        a = equipo(nombre="A", rACS="", rCal="", rRef="", supCal="", supACS="")
        t = texto(conjunto(equipos=iter([(a,), [], ()])))
        self.assertTrue(t.startswith(EQ_CB + u"<br/>\xb7 Nombre: A"))
        self.assertNotIn(EQ_NM, t)

    def test_failures(self):
        for caso, c, error in [
                ("no improved project", Conjunto(Proyecto(), None, Resultados()), AttributeError),
                ("two equipment lists", conjunto(equipos=([], [])), ValueError),
                ("four equipment lists", conjunto(equipos=([], [], [], [])), ValueError),
                ("equipment not a sequence", conjunto(equipos=None), TypeError),
                ("item of nine values", conjunto(equipos=([equipo()[:9]], [], [])), IndexError),
                ("covered area on no area", conjunto(equipos=([], [equipo()], []), sup_antes=0), ZeroDivisionError),
                ("covered area as text", conjunto(equipos=([equipo(supCal="x")], [], [])), TypeError)]:
            self.assertRaises(error, texto, c)
        self.assertRaises(AttributeError, RES080().justificacion)


class EnvolventeTest(unittest.TestCase):
    def test_elements_and_windows(self):
        def elemento(nombre, sup, ub, um):
            return {"nombre": nombre, "Superficie": sup, "U_base": ub, "U_mejora": um}
        cerramientos = [elemento("M1", 20.5, None, 0.35), elemento("M2", 10, 1.2, None),
                        elemento("M3", 30.25, 1.5, 0.4), elemento(u"Cubierta \xfa", 5, None, None)]
        huecos = [elemento("V1", 2.0, None, 1.4), elemento("V2", 1.5, 5.7, None), elemento("V3", 3, 5.7, 1.2)]
        t = texto(conjunto(envolvente=(cerramientos, huecos)))
        self.assertEqual(t, EQ_CB + EQ_CM + CERR
                         + u"<br/> M1: 20.5 m\xb2,&nbsp; nuevo cerramiento -> U mejora 0.35 W/m\xb2K"
                         + u"<br/> M2: 10 m\xb2,&nbsp;  U base 1.2 W/m\xb2K  -> elemento eliminado en el caso mejorado"
                         + u"<br/> M3: 30.25 m\xb2, &nbsp; U base 1.5 W/m\xb2K -> U mejora 0.4 W/m\xb2K"
                         + u"<br/> Cubierta \xfa: 5 m\xb2,&nbsp; nuevo cerramiento -> U mejora None W/m\xb2K"
                         + HUEC
                         + u"<br/> V1: 2.0 m\xb2,&nbsp;  nuevo hueco -> U mejora 1.4 W/m\xb2K"
                         + u"<br/> V2: 1.5 m\xb2,&nbsp;  U base 5.7 W/m\xb2K -> elemento eliminado en el caso mejorado"
                         + u"<br/> V3: 3 m\xb2,&nbsp;  U base 5.7 W/m\xb2K -> U mejora 1.2 W/m\xb2K"
                         + sin_consumos())

    def test_headings_only_for_non_empty_lists(self):
        v = {"nombre": "V", "Superficie": 1, "U_base": 2, "U_mejora": 1}
        linea = u"<br/> V: 1 m\xb2,&nbsp;  U base 2 W/m\xb2K -> U mejora 1 W/m\xb2K"
        t = texto(conjunto(envolvente=((), [v])))
        self.assertEqual(t, EQ_CB + EQ_CM + HUEC + linea + sin_consumos())
        t = texto(conjunto(envolvente=[[v], []]))
        self.assertEqual(t, EQ_CB + EQ_CM + CERR + u"<br/> V: 1 m\xb2, &nbsp; U base 2 W/m\xb2K -> U mejora 1 W/m\xb2K"
                         + sin_consumos())

    def test_values_written_unrounded(self):
        v = {"nombre": "V", "Superficie": 1.23456789, "U_base": 100.0 / 3, "U_mejora": 0.1 + 0.2}
        t = texto(conjunto(envolvente=([], [v])))
        self.assertIn(u"<br/> V: 1.23456789 m\xb2,&nbsp;  U base 33.3333333333 W/m\xb2K -> U mejora 0.3 W/m\xb2K", t)

    def test_envelope_read_after_the_equipment(self):
        c = conjunto(equipos=([equipo()[:5]], [], []), envolvente=None)
        self.assertRaises(IndexError, texto, c)

    def test_failures(self):
        class Conjunto2(Conjunto):
            def get_datos_envolvente_rehabilitados_res080(self):
                return ([], [])

        sin_clave = {"nombre": "V", "Superficie": 1, "U_base": 1}
        for caso, envolvente, error in [
                ("one list", ([],), ValueError),
                ("three lists", ([], [], []), ValueError),
                ("not a sequence", None, TypeError),
                ("element without U_mejora", ([sin_clave], []), KeyError),
                ("window without Superficie", ([], [{"nombre": "V", "U_base": None, "U_mejora": 1}]), KeyError)]:
            self.assertRaises(error, texto, conjunto(envolvente=envolvente))
        c = Conjunto2(Proyecto(resultados=Resultados()), Proyecto(), Resultados())
        del c.get_datos_envolvente_rehabilitados_res080
        self.assertRaises(TypeError, texto, c)


def resultados(enFinal=0.0, ddaBrutaCal=0.0, ddaBrutaRef=0.0, ddaBrutaACS=0.0, **combustibles):
    return Resultados(enFinal=enFinal, ddaBrutaCal=ddaBrutaCal, ddaBrutaRef=ddaBrutaRef, ddaBrutaACS=ddaBrutaACS,
                      combustibles=[(k, k, v) for k, v in sorted(combustibles.items())])


class ConsumosTest(unittest.TestCase):
    def test_services_in_order(self):
        valores = dict(ACS=0.5, Cal=10.25, Ref=2.0, Contrib=12.5, Ilum=0.125, Ventiladores=1.0, Bombas=0.006,
                       TorresRef=3.0)
        antes = resultados(enFinal=29.5, ddaBrutaCal=40.125, ddaBrutaRef="5", ddaBrutaACS=18, Gas=valores)
        t = texto(conjunto(antes=antes))
        self.assertEqual(t, EQ_CB + EQ_CM + CONSUMOS + PARTIDA + superficie(u"100.00")
                         + u"<br/>ACS:" + SANGRIA + u"Demanda ACS: 18.00 kWh/m\xb2" + C % (u"50.00", u"Gas")
                         + u"<br/>CALEFACCI\xd3N:" + SANGRIA + u"Demanda calefacci\xf3n: 40.12 kWh/m\xb2"
                         + C % (u"1025.00", u"Gas")
                         + u"<br/>REFRIGERACI\xd3N:" + SANGRIA + u"Demanda Refrigeraci\xf3n: 5.00 kWh/m\xb2"
                         + C % (u"200.00", u"Gas")
                         + u"<br/>CONTRIBUCIONES ENERG\xc9TICAS: Consumo de energ\xeda final de 1250 kWh de Gas"
                         + u"<br/>ILUMINACI\xd3N: Consumo de energ\xeda final de 12 kWh de Gas"
                         + u"<br/>VENTILADORES: Consumo de energ\xeda final de 100 kWh de Gas"
                         + u"<br/>BOMBEO: Consumo de energ\xeda final de 1 kWh de Gas"
                         + u"<br/>TORRES DE REFRIGERACI\xd3N: Consumo de energ\xeda final de 300 kWh de Gas"
                         + total(u"2950.00")
                         + TRAS + superficie(u"100.00") + total(u"0.00"))

    def test_two_fuels_heating(self):
        antes = Resultados(enFinal=1, ddaBrutaCal=30, combustibles=[
            ("k2", "Gasoleo", {"Cal": 4.0}), ("k1", "Electricidad", {"Cal": 1.5, "Ilum": 2.5})])
        t = texto(conjunto(antes=antes, sup_antes=10))
        cal = u"<br/>CALEFACCI\xd3N:" + SANGRIA + u"Demanda calefacci\xf3n: 30.00 kWh/m\xb2"
        self.assertIn(PARTIDA + superficie(u"10.00") + cal + C % (u"40.00", u"Gasoleo") + cal
                      + C % (u"15.00", u"Electricidad")
                      + u"<br/>ILUMINACI\xd3N: Consumo de energ\xeda final de 25 kWh de Electricidad"
                      + total(u"10.00") + TRAS, t)

    def test_before_and_after_read_their_own_results(self):
        antes = resultados(enFinal=20.0, Gas=dict(Contrib=12.5))
        despues = resultados(enFinal=5.0, Gas=dict(Contrib=1.0), Bio=dict(ACS=2.0), ddaBrutaACS=3.5)
        t = texto(conjunto(antes=antes, despues=despues, sup_antes=100, sup_despues=120.5))
        self.assertEqual(t, EQ_CB + EQ_CM + CONSUMOS + PARTIDA + superficie(u"100.00")
                         + u"<br/>CONTRIBUCIONES ENERG\xc9TICAS: Consumo de energ\xeda final de 1250 kWh de Gas"
                         + total(u"2000.00") + TRAS + superficie(u"120.50")
                         + u"<br/>ACS:" + SANGRIA + u"Demanda ACS: 3.50 kWh/m\xb2" + C % (u"241.00", u"Bio")
                         + u"<br/>CONTRIBUCIONES ENERG\xc9TICAS: Consumo de energ\xeda final de 120 kWh de Gas"
                         + total(u"602.50"))

    def test_nothing_for_a_fuel_of_zeros_and_nan_counts(self):
        nan = float("nan")
        antes = resultados(enFinal=nan, A=dict(), B=dict(Cal=nan), C=dict(Ref=-0.0, Bombas="0"))
        t = texto(conjunto(antes=antes))
        self.assertIn(PARTIDA + superficie(u"100.00") + u"<br/>CALEFACCI\xd3N:" + SANGRIA
                      + u"Demanda calefacci\xf3n: 0.00 kWh/m\xb2" + C % (u"nan", u"B") + total(u"nan") + TRAS, t)

    def test_values_as_text_are_converted(self):
        antes = resultados(enFinal="3", Gas=dict(Ilum=" 2.5 "))
        self.assertRaises(TypeError, texto, conjunto(antes=antes))  # the total multiplies the host value
        antes = resultados(enFinal=3, Gas=dict(Ilum=" 2.5 "), ddaBrutaCal=u"7")
        t = texto(conjunto(antes=antes))
        self.assertIn(u"<br/>ILUMINACI\xd3N: Consumo de energ\xeda final de 250 kWh de Gas" + total(u"300.00"), t)

    def test_fuel_names_from_the_mapping(self):
        antes = Resultados(combustibles=[("clave", u"Biomasa", {"Cal": 1.0})])
        self.assertIn(C % (u"100.00", u"Biomasa"), texto(conjunto(antes=antes)))
        # A fuel name that is not a text still names its attributes.
        antes = Resultados(combustibles=[(1, 5, {"ACS": 1.0})])
        self.assertIn(C % (u"100.00", u"5"), texto(conjunto(antes=antes)))

    def test_failures(self):
        sin_servicio = resultados(Gas=dict(Cal=1.0))
        del sin_servicio.enFinalTorresRef_Gas
        sin_demanda = resultados(Gas=dict())
        del sin_demanda.ddaBrutaRef
        nombre_fuera = Resultados()
        nombre_fuera.diccNombresCombustibles = {"k": u"Le\xf1a"}
        no_mapa = Resultados()
        no_mapa.diccNombresCombustibles = 3
        for caso, antes, error in [
                ("a service attribute missing", sin_servicio, AttributeError),
                ("a demand missing", sin_demanda, AttributeError),
                ("demand not a number, also when no line uses it", resultados(ddaBrutaACS="x", Gas=dict()),
                 ValueError),
                ("demand None", resultados(ddaBrutaCal=None, Gas=dict()), TypeError),
                ("service value None", resultados(Gas=dict(Ilum=None)), TypeError),
                ("fuel name outside ASCII in an attribute name", nombre_fuera, UnicodeEncodeError),
                ("fuel mapping not a mapping", no_mapa, TypeError)]:
            self.assertRaises(error, texto, conjunto(antes=antes))
        sin_total = Resultados()
        del sin_total.enFinal
        self.assertRaises(AttributeError, texto, conjunto(despues=sin_total))
        self.assertRaises(ValueError, texto, conjunto(sup_despues=None))


class FamiliaTest(unittest.TestCase):
    def test_ter080_same_text(self):
        def datos():
            return conjunto(equipos=([equipo()], [equipo(nombre="Bomba")], [equipo(nombre="X")]),
                            envolvente=([{"nombre": "M", "Superficie": 1, "U_base": 1, "U_mejora": 0.5}], []),
                            antes=resultados(enFinal=3, Gas=dict(Cal=3)), despues=resultados(enFinal=1, E=dict(Cal=1)))
        self.assertEqual(texto(datos(), RES080), texto(datos(), TER080))

    def test_reads_in_order_and_changes_nothing(self):
        c = conjunto(equipos=([equipo()], [], []))
        hoja = enlazar(RES080(), c)
        primero = hoja.justificacion()
        self.assertEqual(hoja.justificacion(), primero)
        self.assertEqual(c.log, ["get_cambios_equipos_ACS_Cal"] * 2)
        self.assertEqual((hoja.enFinalAntesActuacion, hoja.enFinalDespuesActuacion), (0.0, 0.0))


if __name__ == "__main__":
    unittest.main()
