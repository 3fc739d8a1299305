# -*- coding: utf-8 -*-
"""The installation sheets: solar thermal (RES030), heat pump replacing a
boiler (RES060, TER100) and LED lighting (TER030)."""
import json
import unittest

import hostSets
from hostSets import Host, Journal, linked, method, exact, HEAD_START, HEAD_AFTER
from leakcheck import assert_no_leak

M = hostSets.models()


def literal_order(keys):
    src = "{%s}" % ", ".join("%r: 0" % k for k in keys)
    return list(eval(src).keys())


# ---------------------------------------------------------------- solar thermal

def contrib(j, solar, acs=0, cal=0, ref=0):
    return Host("contrib", j, esSolarTermicaACS=solar, porcACS=acs, porcCal=cal, porcRef=ref)


def solar_set(j, base_contribs, mej_contribs, base_dem=(20.5, 0, 0), mej_dem=(20.5, 0, 0), area=100,
              mej_area=999, improved=True):
    res_base = Host("res_base", j, ddaBrutaACS=base_dem[0], ddaBrutaCal=base_dem[1], ddaBrutaRef=base_dem[2])
    res_mej = Host("res_mej", j, ddaBrutaACS=mej_dem[0], ddaBrutaCal=mej_dem[1], ddaBrutaRef=mej_dem[2])
    base = Host("base", j, contribucionesEnergeticas=base_contribs, resultados=res_base, superficie=area)
    mej = Host("mejorado", j, contribucionesEnergeticas=mej_contribs, superficie=mej_area,
               resultados=Host("res_otro", j)) if improved else None
    return Host("conjunto", j, convierteEnCasoBase=method(j, "convierteEnCasoBase"), proyecto=base,
                proyectoMejorado=mej, resultados=res_mej)


class SolarThermalTest(unittest.TestCase):
    def test_energy_of_each_state(self):
        j = Journal()
        # (contributions, demands ACS/Cal/Ref, area) -> energy of the state
        cases = [
            ([], (20.5, 1, 1), 100, 0.0),
            ([contrib(j, True, 60)], (20.5, 0, 0), 100, 1230.0),
            ([contrib(j, True, 60, 10, 5)], (20.5, 30, 40), 100, 1230.0 + 300.0 + 200.0),
            ([contrib(j, False, 60, 10, 5)], (20.5, 30, 40), 100, 0.0),
            ([contrib(j, 0, 60), contrib(j, [1], 50), contrib(j, "", 70)], (10, 0, 0), 10, 50.0),
            ([contrib(j, True, 1), contrib(j, True, 2)], (1.0, 0, 0), 1.5, 0.0),     # 0.015 + 0.03 = 0.045
            ([contrib(j, True, 3, 0, 0)], (1.0, 0, 0), 1.5, 0.0),                    # 0.045
            ([contrib(j, True, 5, 0, 0)], (1.0, 0, 0), 1.5, 0.1),                    # 0.075
            ([contrib(j, True, 10)], (2.5, 0, 0), 2, 0.5),                          # 0.5
            ([contrib(j, True, 100, 100, 100)], (0.25, 0.125, 0.125), 0.2, 0.1),    # 0.1 exactly
            ([contrib(j, True, 1)], (1, 0, 0), 5, 0.1),                             # 1*1/100.0*5 = 0.05 -> 0.1
        ]
        for contributions, dem, area, energy in cases:
            sheet = linked(M.Ficha_Res030_instalacion_solarTermica,
                           solar_set(j, contributions, contributions, dem, dem, area))
            self.assertIsNone(sheet.get_parametros_calculo())
            exact(self, sheet.e_st_anterior, energy)
            exact(self, sheet.e_st_nueva, energy)

    def test_after_case_sources(self):
        """The after case takes the improved project's contributions, the
        measure set's results and the base project's area."""
        j = Journal()
        base = [contrib(j, True, 50)]
        mej = [contrib(j, True, 50), contrib(j, True, 30, 20), contrib(j, False, 90, 90, 90)]
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica,
                       solar_set(j, base, mej, base_dem=(10, 0, 0), mej_dem=(20, 10, 0), area=100, mej_area=1))
        sheet.get_parametros_calculo()
        exact(self, sheet.e_st_anterior, 500.0)
        exact(self, sheet.e_st_nueva, 1000.0 + 600.0 + 200.0)
        self.assertNotIn("superficie", j.reads("mejorado"))
        self.assertEqual(j.reads("res_otro"), [])

    def test_reads_in_order(self):
        j = Journal()
        c = contrib(j, True, 10, 20, 30)
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica, solar_set(j, [c], [], area=100))
        sheet.get_parametros_calculo()
        wanted = set(["convierteEnCasoBase", "contribucionesEnergeticas", "esSolarTermicaACS", "porcACS",
                      "porcCal", "porcRef", "ddaBrutaACS", "ddaBrutaCal", "ddaBrutaRef", "superficie"])
        seen = [n for (l, n) in j if n in wanted and l != "call"]
        self.assertEqual(seen[:3], ["convierteEnCasoBase", "contribucionesEnergeticas", "esSolarTermicaACS"])
        self.assertEqual(seen[3:12], ["porcACS", "ddaBrutaACS", "superficie", "porcCal", "ddaBrutaCal",
                                      "superficie", "porcRef", "ddaBrutaRef", "superficie"])
        self.assertEqual(seen[12:], ["contribucionesEnergeticas"])

    def test_contribution_list_taken_once(self):
        j = Journal()
        lista = []

        class Crece(object):
            """A contribution that adds another one while its share is read."""
            esSolarTermicaACS = True
            porcCal = porcRef = 0

            @property
            def porcACS(self):
                lista.append(contrib(j, True, 90))
                return 10
        lista.append(Crece())
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica, solar_set(j, lista, [], area=100))
        sheet.get_parametros_calculo()
        exact(self, sheet.e_st_anterior, 205.0)   # 10 % of 20.5 x 100, the added one ignored

    def test_failures(self):
        j = Journal()
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica,
                       solar_set(j, [contrib(j, True, 60)], [], improved=False))
        with self.assertRaises(AttributeError):
            sheet.get_parametros_calculo()
        exact(self, sheet.e_st_anterior, 1230.0)
        exact(self, sheet.e_st_nueva, 0.0)
        broken = Host("contrib", j, esSolarTermicaACS=True, porcACS=1, porcCal=1)
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica, solar_set(j, [], [broken]))
        with self.assertRaises(AttributeError):
            sheet.get_parametros_calculo()
        exact(self, sheet.e_st_anterior, 0.0)
        for bad in [contrib(j, True, "60"), contrib(j, True, None)]:
            sheet = linked(M.Ficha_Res030_instalacion_solarTermica, solar_set(j, [bad], []))
            with self.assertRaises(TypeError):
                sheet.get_parametros_calculo()
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica, solar_set(j, None, []))
        with self.assertRaises(TypeError):
            sheet.get_parametros_calculo()

    def test_server_data(self):
        j = Journal()
        sheet = linked(M.Ficha_Res030_instalacion_solarTermica,
                       solar_set(j, [contrib(j, True, 60)], [contrib(j, True, 80)]))
        sheet.get_parametros_calculo()
        d = sheet.get_dict_datos()
        self.assertIs(type(d), dict)
        self.assertEqual(d.keys(), literal_order([u"codigo", u"e_st_anterior", u"e_st_nueva", u"justificacion"]))
        exact(self, d[u"codigo"], u"RES030")
        exact(self, d[u"e_st_anterior"], 1230.0)
        exact(self, d[u"e_st_nueva"], 1640.0)
        exact(self, d[u"justificacion"], HEAD_START + HEAD_AFTER)
        self.assertEqual(len(d[u"justificacion"]), 142)
        d2 = M.Ficha_Res030_instalacion_solarTermica().get_dict_datos()
        exact(self, d2[u"e_st_anterior"], 0.0)


# ---------------------------------------------------------------- heat pump

class BombaDeCalorConocida(object):
    def __init__(self, **kw):
        self.__dict__.update(kw)


class BombaDeCalorEstimada(BombaDeCalorConocida):
    pass


class CalderaConvencional(BombaDeCalorConocida):
    pass


class BombaDeCalorClasica:
    """An old-style class whose instances' type is `instance`."""
    def __init__(self, **kw):
        self.__dict__.update(kw)
BombaDeCalorClasica.__name__ = "BombaDeCalorConocida"


def inst(cls=BombaDeCalorConocida, nombre=u"BdC", tipo=u"Aire-agua", acs=False, cal=False, copACS=0, supACS=0,
         porc=0, copCal=0, supCal=0):
    return cls(nombre=nombre, tipo=tipo, servicioACS=acs, servicioCal=cal, copACS=copACS, supACS=supACS,
               porcCubiertaACS=porc, copCal=copCal, supCal=supCal)


def hp_set(j, instalaciones, acs_entries=(), cal_entries=(), ddaNetaCal=55.556, ddaNetaACS=20.0, area=100,
           improved=True, acs_result=None, cal_result=None):
    res = Host("resultados", j, ddaNetaCal=ddaNetaCal, ddaNetaACS=ddaNetaACS)
    base = Host("base", j, superficie=area)
    mej = Host("mejorado", j, instalaciones=instalaciones) if improved else None
    return Host("conjunto", j, resultados=res, proyecto=base, proyectoMejorado=mej,
                get_cambios_equipos_ACS=method(j, "acs", acs_result if acs_result is not None
                                               else ([["viejo"]], list(acs_entries))),
                get_cambios_equipos_Cal=method(j, "cal", cal_result if cal_result is not None
                                               else ([["viejo"]], list(cal_entries))))


def entry(nombre=u"BdC", tipo=u"Aire-agua"):
    return (nombre, u"x", tipo, u"otros")


class HeatPumpTest(unittest.TestCase):
    FIELDS = ["demandaCalefaccion", "demandaACS", "superficie", "rendimientoCaldera", "sCOPbdc", "sCOPdhw"]

    def values(self, sheet):
        return [getattr(sheet, f) for f in self.FIELDS]

    def check(self, sheet, expected):
        for f, v in zip(self.FIELDS, expected):
            exact(self, getattr(sheet, f), v)

    def test_cases(self):
        j = Journal()
        heat_a = inst(nombre=u"A", cal=True, copCal=3.0, supCal=100)
        heat_b = inst(BombaDeCalorEstimada, nombre=u"B", cal=True, copCal=4.0, supCal=50)
        dhw_a = inst(nombre=u"A", acs=True, copACS=2.5, supACS=80, porc=50)
        dhw_b = inst(nombre=u"B", acs=True, copACS=3.5, supACS=20, porc=30)
        boiler = inst(CalderaConvencional, nombre=u"C", acs=True, cal=True, copACS=9, supACS=9, porc=9,
                      copCal=9, supCal=9)
        cases = [
            # installations, hot water entries, heating entries -> fields
            ([], [], [], [55.56, 0.0, 0.0, 0.92, 0.0, 0.0]),
            ([boiler], [entry(u"C")], [entry(u"C")], [55.56, 0.0, 0.0, 0.92, 0.0, 0.0]),
            ([heat_a, heat_b], [], [entry(u"A"), entry(u"B")], [55.56, 0.0, 150.0, 0.92, 3.33, 0.0]),
            ([dhw_a], [entry(u"A")], [], [55.56, 1000.0, 0.0, 0.92, 0.0, 2.5]),
            ([dhw_a, dhw_b], [entry(u"A"), entry(u"B")], [], [55.56, 1600.0, 0.0, 0.92, 0.0, 2.7]),
            # an entry of another type or of a service the installation lacks is skipped
            ([dhw_a, heat_a], [entry(u"A", u"Otro")], [entry(u"B")], [55.56, 0.0, 0.0, 0.92, 0.0, 0.0]),
            # the first installation that matches counts, the later one not
            ([heat_a, inst(nombre=u"A", cal=True, copCal=1.0, supCal=1)], [], [entry(u"A")],
             [55.56, 0.0, 100.0, 0.92, 3.0, 0.0]),
            # a matching non heat pump before a heat pump of the same name and type hides it
            ([inst(CalderaConvencional, nombre=u"A", cal=True, supCal=7), heat_a], [], [entry(u"A")],
             [55.56, 0.0, 0.0, 0.92, 0.0, 0.0]),
            # the same entry twice counts twice
            ([heat_a], [], [entry(u"A"), entry(u"A")], [55.56, 0.0, 200.0, 0.92, 3.0, 0.0]),
            # an old-style installation is told apart by its class name too
            ([inst(BombaDeCalorClasica, nombre=u"A", cal=True, copCal=2, supCal=10)], [], [entry(u"A")],
             [55.56, 0.0, 10.0, 0.92, 2.0, 0.0]),
            # byte and unicode names compare alike
            ([inst(nombre="A", cal=True, copCal=2, supCal=10)], [], [entry(u"A")],
             [55.56, 0.0, 10.0, 0.92, 2.0, 0.0]),
            # areas that cancel out fall back to the 1e-06 performance, 0.0
            ([inst(nombre=u"A", cal=True, copCal=2, supCal=10), inst(nombre=u"B", cal=True, copCal=2, supCal=-10)],
             [], [entry(u"A"), entry(u"B")], [55.56, 0.0, 0.0, 0.92, 0.0, 0.0]),
        ]
        for instalaciones, acs, cal, expected in cases:
            sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, instalaciones, acs, cal))
            self.assertIsNone(sheet.get_parametros_calculo())
            self.check(sheet, expected)

    def test_hot_water_demand_rounding(self):
        j = Journal()
        # building demand = round(ddaNetaACS * area, 1) before the share is applied
        dhw = inst(nombre=u"A", acs=True, copACS=1, supACS=1, porc=50)
        for dda, area, expected in [(20.0, 100, 1000.0), (0.333, 1, 0.15), (1.0, 0.05, 0.05),
                                    (0.1234, 10, 0.6), (3, 7, 10.5)]:
            sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor,
                           hp_set(j, [dhw], [entry(u"A")], [], ddaNetaACS=dda, area=area))
            sheet.get_parametros_calculo()
            exact(self, sheet.demandaACS, expected)

    def test_heating_demand_rounding(self):
        j = Journal()
        for dda, expected in [(55.556, 55.56), (55.555, 55.55), (0.125, 0.13), (-0.125, -0.13), (12, 12.0), (0.0049, 0.0)]:
            sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, [], ddaNetaCal=dda))
            sheet.get_parametros_calculo()
            exact(self, sheet.demandaCalefaccion, expected)

    def test_matching_reads(self):
        """The three tests in order, each skipped once one fails; the
        installations are read afresh for every entry."""
        j = Journal()
        a = Host("inst", j, nombre=u"X", tipo=u"T", servicioACS=True, servicioCal=True)
        b = Host("inst", j, nombre=u"A", tipo=u"U", servicioACS=True, servicioCal=True)
        c = Host("inst", j, nombre=u"A", tipo=u"T", servicioACS=False, servicioCal=True)
        sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, [a, b, c], [entry(u"A", u"T")] * 2, []))
        sheet.get_parametros_calculo()
        self.assertEqual(j.reads("inst"), ["nombre", "nombre", "tipo", "nombre", "tipo", "servicioACS"] * 2)
        self.assertEqual(j.reads("mejorado"), ["instalaciones"] * 2)

    def test_read_order_of_a_match(self):
        j = Journal()
        hp = Host("hp", j, nombre=u"A", tipo=u"T", servicioACS=True, copACS=2, supACS=3, porcCubiertaACS=10)
        sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, [hp], [entry(u"A", u"T")], []))
        sheet.get_parametros_calculo()
        # a Host is not a heat pump: the match stops after the class test
        self.assertEqual(j.reads("hp"), ["nombre", "tipo", "servicioACS"])
        exact(self, sheet.sCOPdhw, 0.0)

    def test_failures(self):
        j = Journal()
        heat = inst(nombre=u"A", cal=True, copCal=3.0, supCal=100)
        cases = [
            (dict(acs_result=([],)), ValueError),
            (dict(cal_result=([], [], [])), ValueError),
            (dict(cal_result=5), TypeError),
            (dict(cal_entries=[(u"A", u"x")]), IndexError),
            (dict(cal_entries=[entry(u"A")], improved=False), AttributeError),
            (dict(cal_entries=[entry(u"A")], instalaciones=[inst(nombre=u"A", cal=True, copCal="3", supCal=2)]),
             TypeError),
        ]
        for kwargs, error in cases:
            instalaciones = kwargs.pop("instalaciones", [heat])
            sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, instalaciones, **kwargs))
            with self.assertRaises(error):
                sheet.get_parametros_calculo()
            exact(self, sheet.demandaCalefaccion, 55.56)
            for f in ["demandaACS", "superficie", "sCOPbdc", "sCOPdhw"]:
                exact(self, getattr(sheet, f), 0.0)
        # with both lists empty the improved project is never read
        sheet = linked(M.Ficha_Res060_instalacion_bombaDeCalor, hp_set(j, [], improved=False))
        sheet.get_parametros_calculo()
        exact(self, sheet.superficie, 0.0)

    def test_server_data(self):
        for cls, codigo in [(M.Ficha_Res060_instalacion_bombaDeCalor, u"RES060"),
                            (M.Ficha_Ter100_instalacion_bombaDeCalor, u"TER100")]:
            j = Journal()
            heat = inst(nombre=u"A", cal=True, copCal=3.0, supCal=100, acs=True, copACS=2, supACS=50, porc=25)
            sheet = linked(cls, hp_set(j, [heat], [entry(u"A")], [entry(u"A")]))
            sheet.get_parametros_calculo()
            d = sheet.get_dict_datos()
            self.assertIs(type(d), dict)
            keys = [u"codigo", u"demandaCalefaccion", u"demandaACS", u"superficie", u"rendimientoCaldera",
                    u"sCOPbdc", u"sCOPdhw", u"justificacion"]
            self.assertEqual(d.keys(), literal_order(keys))
            for k, v in [(u"codigo", codigo), (u"demandaCalefaccion", 55.56), (u"demandaACS", 500.0),
                         (u"superficie", 100.0), (u"rendimientoCaldera", 0.92), (u"sCOPbdc", 3.0),
                         (u"sCOPdhw", 2.0), (u"justificacion", HEAD_START + HEAD_AFTER)]:
                exact(self, d[k], v)
            sheet.rendimientoCaldera = 0.85
            exact(self, sheet.get_dict_datos()[u"rendimientoCaldera"], 0.85)
            json.dumps(d, indent=4, separators=(",", ": "), ensure_ascii=False)


# ---------------------------------------------------------------- LED lighting

HOURS = [(u"Oficinas", 2500), (u"Edificios educativos", 2000), (u"Hospitales", 5000), (u"Hoteles", 5000),
         (u"Restaurantes", 2500), (u"Instalaciones deportivas", 4000),
         (u"Comercio mayorista y minorista", 5000), (u"Industrias de fabricación", 4000)]


def led_set(j, base=12500, mejorado=800, own=300, improved=True, missing=False):
    members = dict(proyecto=Host("base", j, potenciaInstaladaIluminacion=base), potenciaInstaladaIluminacion=own)
    if not missing:
        members["proyectoMejorado"] = Host("mejorado", j, potenciaInstaladaIluminacion=mejorado) if improved \
            else improved
    return Host("conjunto", j, **members)


class LightingTest(unittest.TestCase):
    def test_powers(self):
        j = Journal()
        for base, stored in [(12500, 12.5), (1234.56, 1.235), (800, 0.8), (1, 0.001), (0.5, 0.001),
                             (-2500, -2.5), (0, 0.0), (10L ** 20, 1e17)]:
            sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, led_set(j, base=base, mejorado=base))
            self.assertIsNone(sheet.get_parametros_calculo())
            exact(self, sheet.potencia_anterior, stored)
            exact(self, sheet.potencia_nueva, stored)

    def test_new_power_source(self):
        # improved project member -> new power
        for kwargs, expected, reads_own in [
                (dict(), 0.8, False),
                (dict(improved=None), 0.3, True),
                (dict(improved=False), 0.3, True),
                (dict(improved=0), 0.3, True),
                (dict(missing=True), 0.3, True)]:
            j = Journal()
            sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, led_set(j, **kwargs))
            sheet.get_parametros_calculo()
            exact(self, sheet.potencia_nueva, expected)
            self.assertEqual("potenciaInstaladaIluminacion" in j.reads("conjunto"), reads_own)

    def test_improved_project_read_errors_count_as_absent(self):
        class Conjunto(object):
            proyecto = Host("base", Journal(), potenciaInstaladaIluminacion=1000)
            potenciaInstaladaIluminacion = 2000

            @property
            def proyectoMejorado(self):
                raise ValueError("not there")
        sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, Conjunto())
        sheet.get_parametros_calculo()
        exact(self, sheet.potencia_nueva, 2.0)

        class Falso(object):
            def __nonzero__(self):
                raise RuntimeError("truth")
        j = Journal()
        conjunto = led_set(j)
        object.__setattr__(conjunto, "proyectoMejorado", Falso())
        sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, conjunto)
        with self.assertRaises(RuntimeError):
            sheet.get_parametros_calculo()
        exact(self, sheet.potencia_anterior, 12.5)

    def test_new_power_rounded_after_it_is_stored(self):
        stored = []

        class Espia(M.Ficha_Ter030_instalacion_luminariasLED):
            def __setattr__(self, name, value):
                stored.append((name, value))
                M.Ficha_Ter030_instalacion_luminariasLED.__setattr__(self, name, value)
        sheet = Espia()
        del stored[:]
        sheet.actuacion = hostSets.Action(led_set(Journal(), mejorado=1234.56))
        sheet.get_parametros_calculo()
        self.assertEqual(stored[1:], [("potencia_anterior", 12.5), ("potencia_nueva", 1234.56 / 1000.0),
                                      ("potencia_nueva", 1.235)])

    def test_failures(self):
        j = Journal()
        for kwargs, error in [(dict(base="1000"), TypeError), (dict(base=None), TypeError),
                              (dict(mejorado="x"), TypeError), (dict(improved=None, own=None), TypeError)]:
            sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, led_set(j, **kwargs))
            with self.assertRaises(error):
                sheet.get_parametros_calculo()
        conjunto = Host("conjunto", j)
        sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, conjunto)
        with self.assertRaises(AttributeError):
            sheet.get_parametros_calculo()
        exact(self, sheet.potencia_anterior, 0.0)

    def test_hours_of_use(self):
        sheet = M.Ficha_Ter030_instalacion_luminariasLED()
        exact(self, sheet.tiempo_utilizacion, 2500)
        for actividad, hours in HOURS:
            sheet.actividad = actividad
            exact(self, sheet.tiempo_utilizacion, hours)
        sheet.actividad = "Hoteles"
        exact(self, sheet.tiempo_utilizacion, 5000)
        for bad in [u"oficinas", u"Industrias de fabricacion", u"", None, "Industrias de fabricaci\xf3n"]:
            sheet.actividad = bad
            with self.assertRaises(KeyError) as cm:
                sheet.tiempo_utilizacion
            self.assertEqual(cm.exception.args, (bad,))
            with self.assertRaises(KeyError):
                sheet.get_dict_datos()
        sheet.actividad = [u"Oficinas"]
        with self.assertRaises(TypeError):
            sheet.tiempo_utilizacion
        with self.assertRaises(AttributeError):
            sheet.tiempo_utilizacion = 3

    def test_server_data(self):
        sheet = linked(M.Ficha_Ter030_instalacion_luminariasLED, led_set(Journal(), base=1234.56))
        sheet.get_parametros_calculo()
        d = sheet.get_dict_datos()
        self.assertIs(type(d), dict)
        self.assertEqual(d.keys(), literal_order([u"codigo", u"potencia_anterior", u"potencia_nueva",
                                                  u"tiempo_utilizacion", u"justificacion"]))
        for k, v in [(u"codigo", u"TER030"), (u"potencia_anterior", 1.235), (u"potencia_nueva", 0.8),
                     (u"tiempo_utilizacion", 2500), (u"justificacion", HEAD_START + HEAD_AFTER)]:
            exact(self, d[k], v)
        sheet.actividad = u"Industrias de fabricación"
        exact(self, sheet.get_dict_datos()[u"tiempo_utilizacion"], 4000)


class InstallationsLeakTest(unittest.TestCase):
    def test_no_leak(self):
        j = Journal()
        solar = linked(M.Ficha_Res030_instalacion_solarTermica,
                       solar_set(j, [contrib(j, True, 60, 10, 10)], [contrib(j, True, 80)]))
        solar_bad = linked(M.Ficha_Res030_instalacion_solarTermica,
                           solar_set(j, [contrib(j, True, 60)], [], improved=False))
        heat = inst(nombre=u"A", cal=True, copCal=3.0, supCal=100, acs=True, copACS=2, supACS=50, porc=25)
        hp = linked(M.Ficha_Ter100_instalacion_bombaDeCalor, hp_set(j, [heat], [entry(u"A")], [entry(u"A")]))
        hp_bad = linked(M.Ficha_Res060_instalacion_bombaDeCalor,
                        hp_set(j, [heat], cal_entries=[(u"A",)]))
        led = linked(M.Ficha_Ter030_instalacion_luminariasLED, led_set(j, improved=None))
        led_bad = M.Ficha_Ter030_instalacion_luminariasLED()
        led_bad.actividad = u"Nada"

        def run(sheet):
            def fn():
                del j[:]
                sheet.get_parametros_calculo()
                sheet.get_dict_datos()
            return fn

        for sheet in [solar, hp, led]:
            assert_no_leak(self, run(sheet))
        assert_no_leak(self, run(solar_bad), expect=AttributeError)
        assert_no_leak(self, run(hp_bad), expect=IndexError)
        assert_no_leak(self, lambda: led_bad.tiempo_utilizacion, expect=KeyError)
        assert_no_leak(self, led_bad.get_dict_datos, expect=KeyError)


if __name__ == "__main__":
    unittest.main()
