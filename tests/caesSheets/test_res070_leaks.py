# -*- coding: utf-8 -*-
"""Reference leaks of the window-renewal sheets and their window records, on
success and error paths."""
import unittest

from support.leakcheck import assert_no_leak

from Quillmar.librerias.interfazTrd_v3200.caes import models
from hostmodel_windows_energy import Conjunto, Hueco as H, Proyecto, enlazar

RES070 = models.Ficha_Res070_envolvente_renovacionHuecos
HUECO = models.Ficha_Res070_Hueco


def hoja_con(base, mejorado):
    conjunto = Conjunto(Proyecto(base), None if mejorado is None else Proyecto(mejorado))
    return enlazar(RES070(), conjunto)


def sin_rastro(hoja, fn):
    """Runs fn() and then forgets the window records it created and the
    warning it wrote, so that only what leaks remains."""
    def run():
        antes = len(HUECO.objects._registros)
        try:
            fn()
        finally:
            for registro in HUECO.objects._registros[antes:]:
                registro.ficha = None
            del HUECO.objects._registros[antes:]
            hoja.avisoProcesado = ""
    return run


class Leaks(unittest.TestCase):
    def setUp(self):
        self.nombres = [u"V1", "V2", u"Ba\xf1o"]
        self.valores = [5.7, 1.2, 2.0, 1.6000001]
        v1, v2, bano = self.nombres
        self.base = [H(v1, 5.7, 2.0), H(v2, 1.2, 2.0, porcMarco=12.5), H(bano, 1.6000001, 3.0), H("X", 1, 1)]
        self.mejorado = [H(v2, 1.0, 2.5), H(v1, 1.2, 2.0), H(bano, 1.6, 3.0), H(v1, 9.0, 1.0)]

    def watch(self):
        return self.nombres + self.valores

    def test_success_paths(self):
        hoja = hoja_con(self.base, self.mejorado)
        assert_no_leak(self, sin_rastro(hoja, hoja.get_parametros_calculo), self.watch())
        assert_no_leak(self, hoja.getJustificacion, self.watch())
        hoja.get_parametros_calculo()
        self.assertEqual(len(hoja.get_listado_huecos()), 3)
        assert_no_leak(self, hoja.get_listado_huecos, self.watch())
        assert_no_leak(self, hoja.get_dict_datos, self.watch())
        assert_no_leak(self, hoja.huecos[0].get_dict_datos, self.watch())
        vacia = hoja_con([], None)
        assert_no_leak(self, vacia.get_dict_datos)
        assert_no_leak(self, sin_rastro(vacia, vacia.get_parametros_calculo))

    def test_warning_paths(self):
        for nombres in ([u"A\xf1"], ["A", "B", u"C"], [u"A"], ["A", u"B\xf1"]):
            hoja = hoja_con([H(n, 1.0, 1.0) for n in nombres], [])
            assert_no_leak(self, sin_rastro(hoja, hoja.get_parametros_calculo), nombres)

    def test_error_paths(self):
        sin_area = H("V1", 2.0, 1.0)
        del sin_area.superficie
        casos = [
            (hoja_con(self.base, None), "get_parametros_calculo", AttributeError),
            (hoja_con(self.base, None), "getJustificacion", AttributeError),
            (hoja_con(self.base, None), "get_dict_datos", AttributeError),
            (hoja_con([H("V1", 2.0, 1.0), sin_area], [H("V1", 1.0, 1.0)]), "get_parametros_calculo",
             AttributeError),
            (hoja_con([H("V1", "2.0", 1.0)], [H("V1", 1.0, 1.0)]), "get_parametros_calculo", TypeError),
            (hoja_con([H(1, 2.0, 1.0), H(2, 2.0, 1.0)], []), "get_parametros_calculo", TypeError),
            (hoja_con([H("V1", 2.0, 1.0, porcMarco="20")], [H("V1", 1.0, 1.0)]), "getJustificacion",
             TypeError),
            (hoja_con([H("V1", 2.0, 1.0)], [H("V1", 1.0, 1.0, Uvidrio=None)]), "getJustificacion", ValueError),
            (hoja_con([H("\x81", 2.0, 1.0)], [H("\x81", 1.0, 1.0)]), "getJustificacion",
             UnicodeDecodeError),
            (RES070(), "get_parametros_calculo", AttributeError),
        ]
        for hoja, metodo, error in casos:
            assert_no_leak(self, sin_rastro(hoja, getattr(hoja, metodo)), self.watch(), expect=error)
        registro = HUECO()
        registro.superficie = "1"
        assert_no_leak(self, registro.get_dict_datos, expect=TypeError)


if __name__ == "__main__":
    unittest.main()
