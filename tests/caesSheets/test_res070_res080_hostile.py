# -*- coding: utf-8 -*-
"""Hostile host values through every step of the window-renewal and the
deep-renovation sheets: each member the sheets read is replaced in turn by a
value that lies about itself or raises; every call must end in a result or a
Python exception, never in a crash."""
import os
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Hueco as H, Proyecto, Resultados, enlazar, equipo
from support.fuzz_one import HOSTILE

if os.environ.get("QM_UNDER_VALGRIND"):
    HOSTILE = HOSTILE[::4]

METODOS_070 = ("get_parametros_calculo", "getJustificacion", "get_listado_huecos", "get_dict_datos")
METODOS_080 = ("get_parametros_calculo", "justificacion", "get_dict_datos")


def intentar(fn):
    try:
        fn()
    except Exception:
        pass


class Hostil(unittest.TestCase):
    def test_windows(self):
        RES070 = models.Ficha_Res070_envolvente_renovacionHuecos
        atributos = ("nombre", "Uhueco", "superficie", "Uvidrio", "Umarco", "porcMarco")
        for malo in HOSTILE:
            for lado in (0, 1):
                for atributo in atributos:
                    huecos = [[H("V1", 2.0, 1.0), H("V2", 3.0, 2.0)], [H("V2", 1.0, 2.0), H("V1", 1.0, 1.0)]]
                    setattr(huecos[lado][1], atributo, malo)
                    hoja = enlazar(RES070(), Conjunto(Proyecto(huecos[0]), Proyecto(huecos[1])))
                    for metodo in METODOS_070:
                        intentar(getattr(hoja, metodo))
                # Whole lists and projects replaced.
                proyectos = [Proyecto([H("V1", 2.0, 1.0)]), Proyecto([H("V1", 1.0, 1.0)])]
                proyectos[lado]._huecos = malo if isinstance(malo, list) else [malo]
                hoja = enlazar(RES070(), Conjunto(*proyectos))
                for metodo in METODOS_070:
                    intentar(getattr(hoja, metodo))
            hoja = enlazar(RES070(), Conjunto(malo, malo))
            for metodo in METODOS_070:
                intentar(getattr(hoja, metodo))
            registro = models.Ficha_Res070_Hueco()
            registro.superficie = malo
            intentar(registro.get_dict_datos)

    def test_deep_renovation(self):
        RES080 = models.Ficha_Res080_envolvente_rehabilitacionProfunda

        def datos():
            antes = Resultados(enFinal=100.0, enFinalContrib_Electricidad=2.0, ddaBrutaCal=1,
                               combustibles=[("g", "Gas", {"Cal": 1.0, "Ilum": 2.0})])
            despues = Resultados(enFinal=50.0, combustibles=[("e", "Elec", {"ACS": 1.0})])
            return Conjunto(Proyecto(superficie=100.0, resultados=antes), Proyecto(superficie=90.0), despues,
                            ([equipo()], [equipo()], [equipo()]),
                            ([{"nombre": "M", "Superficie": 1, "U_base": 1.0, "U_mejora": 0.5}],
                             [{"nombre": "V", "Superficie": 1, "U_base": None, "U_mejora": 0.5}]))

        for malo in HOSTILE:
            destinos = [
                lambda c: setattr(c.proyecto, "superficie", malo),
                lambda c: setattr(c.proyectoMejorado, "superficie", malo),
                lambda c: setattr(c, "resultados", malo),
                lambda c: setattr(c.proyecto.resultados, "enFinal", malo),
                lambda c: setattr(c.proyecto.resultados, "enFinalContrib_Electricidad", malo),
                lambda c: setattr(c.proyecto.resultados, "ddaBrutaCal", malo),
                lambda c: setattr(c.proyecto.resultados, "diccNombresCombustibles", malo),
                lambda c: setattr(c.proyecto.resultados, "diccNombresCombustibles", {"g": malo}),
                lambda c: setattr(c.resultados, "enFinalACS_Elec", malo),
                lambda c: setattr(c, "equipos", malo),
                lambda c: setattr(c, "equipos", (malo, [], [])),
                lambda c: setattr(c, "equipos", ([malo], [], [])),
                lambda c: setattr(c, "get_datos_envolvente_rehabilitados_res080", malo),
                lambda c: setattr(c, "get_datos_envolvente_rehabilitados_res080", ([malo], [])),
                lambda c: c.get_datos_envolvente_rehabilitados_res080[1][0].update(Superficie=malo),
                lambda c: c.get_datos_envolvente_rehabilitados_res080[0][0].update(U_mejora=malo),
            ] + [lambda c, i=i: c.equipos[0].__setitem__(0, equipo()[:i] + (malo,) + equipo()[i + 1:])
                 for i in range(1, 10)]
            for destino in destinos:
                c = datos()
                destino(c)
                hoja = enlazar(RES080(), c)
                for metodo in METODOS_080:
                    intentar(getattr(hoja, metodo))


if __name__ == "__main__":
    unittest.main()
