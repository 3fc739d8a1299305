# -*- coding: utf-8 -*-
"""Reference leaks of the deep-renovation sheets, on success and error
paths."""
import unittest

from support.leakcheck import assert_no_leak

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Proyecto, Resultados, enlazar, equipo

RES080 = models.Ficha_Res080_envolvente_rehabilitacionProfunda


def resultados(enFinal, contrib, **servicios):
    # The electricity of on-site contributions is the contributions value of
    # the fuel named Electricidad.
    electricidad = {"Ilum": 3.0, "Cal": 1.0, "Contrib": contrib}
    return Resultados(enFinal=enFinal, ddaBrutaCal=30.5, ddaBrutaRef="2", ddaBrutaACS=12,
                      combustibles=[("g", u"GasNatural", servicios), ("e", "Electricidad", electricidad)])


def conjunto(**cambios):
    datos = dict(
        antes=resultados(120.0, 10, Cal=50.0, ACS=12.5, Contrib=1.0),
        despues=resultados(80.0, 4, Cal=20.0, Ref=2.0, Bombas=0.5),
        equipos=([equipo()], [equipo(nombre=u"Bomba de calor", rRef=300)], [equipo(nombre="X", supCal=33)]),
        envolvente=([{"nombre": "M1", "Superficie": 20, "U_base": 1.2, "U_mejora": 0.3},
                     {"nombre": "M2", "Superficie": 2, "U_base": None, "U_mejora": 0.3}],
                    [{"nombre": "V1", "Superficie": 2, "U_base": 5.7, "U_mejora": None}]),
        sup_antes=100, sup_despues=110.0)
    datos.update(cambios)
    return Conjunto(Proyecto(superficie=datos["sup_antes"], resultados=datos["antes"]),
                    Proyecto(superficie=datos["sup_despues"]), datos["despues"], datos["equipos"],
                    datos["envolvente"])


class Leaks(unittest.TestCase):
    def test_success_paths(self):
        c = conjunto()
        watch = [c.proyecto.superficie, c.proyectoMejorado.superficie, c.resultados, c.proyecto.resultados,
                 c.equipos[0][0], c.get_datos_envolvente_rehabilitados_res080[0][0]]
        hoja = enlazar(RES080(), c)
        assert_no_leak(self, hoja.get_parametros_calculo, watch)
        self.assertEqual((hoja.enFinalAntesActuacion, hoja.enFinalDespuesActuacion), (12000.0, 9400.0))
        assert_no_leak(self, hoja.justificacion, watch)
        assert_no_leak(self, hoja.get_dict_datos, watch)

    def test_error_paths(self):
        sin_clave = [{"nombre": "V", "Superficie": 1, "U_base": 1}]
        sin_servicio = resultados(1.0, 0.0)
        del sin_servicio.enFinalBombas_Electricidad
        casos = [
            (conjunto(sup_despues=None), "get_parametros_calculo", TypeError),
            (conjunto(sup_antes="x"), "get_parametros_calculo", TypeError),
            (conjunto(equipos=([], [])), "justificacion", ValueError),
            (conjunto(equipos=([], [], [], [])), "get_dict_datos", ValueError),
            (conjunto(equipos=([equipo()[:8]], [], [])), "justificacion", IndexError),
            (conjunto(sup_antes=0), "justificacion", ZeroDivisionError),
            (conjunto(envolvente=(sin_clave, [])), "justificacion", KeyError),
            (conjunto(envolvente=None), "justificacion", TypeError),
            (conjunto(antes=sin_servicio), "justificacion", AttributeError),
            (conjunto(despues=resultados(1.0, 0.0, ACS="x")), "justificacion", ValueError),
            (conjunto(sup_despues=None), "justificacion", ValueError),
        ]
        for c, metodo, error in casos:
            hoja = enlazar(RES080(), c)
            assert_no_leak(self, getattr(hoja, metodo), [c], expect=error)
        c = conjunto()
        c.proyectoMejorado = None
        hoja = enlazar(RES080(), c)
        for metodo in ("get_parametros_calculo", "justificacion", "get_dict_datos"):
            assert_no_leak(self, getattr(hoja, metodo), [c], expect=AttributeError)


if __name__ == "__main__":
    unittest.main()
