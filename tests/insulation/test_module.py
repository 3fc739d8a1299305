# -*- coding: utf-8 -*-
"""The module's names, the mix-in class's shape and arguments, and its use from
classic, new-style and derived host classes."""

import os
import sys
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import (RetrofitCase, elemento, insulationRetrofit, annexRules, valueTables,
                          MIXIN, METODOS, SIN_DEFECTOS)
from hostEnvelope import Cerramiento
from support import fresh

DOTTED = 'Quillmar.librerias.interfazTrd_v3200.insulationRetrofit'
DOC = ('\n    Metodo para que Cerramiento herede de el\n    Se le indica el espesor y la conductividad del '
       'aislamiento anadido y modifica el Cerramiento. Si es posible lo convierte en Cerramiento '
       'Conocido y se indica la U\n    ')


class ModuleNames(unittest.TestCase):
    def test_names(self):
        publicos = set(n for n in vars(insulationRetrofit) if not n.startswith('__'))
        self.assertEqual(publicos, set(['annexRules', 'valueTables', 'AnadirAislamientoACerramiento']))
        self.assertIs(insulationRetrofit.annexRules, annexRules)
        self.assertIs(insulationRetrofit.valueTables, valueTables)
        self.assertIs(insulationRetrofit.annexRules, sys.modules['shellData.annexRules'])

    def test_classic_class(self):
        self.assertIs(type(MIXIN), types.ClassType)
        self.assertEqual(MIXIN.__bases__, ())
        self.assertEqual(MIXIN.__name__, 'AnadirAislamientoACerramiento')
        self.assertEqual(MIXIN.__module__, DOTTED)
        self.assertEqual(MIXIN.__doc__, DOC)
        self.assertIs(type(MIXIN.__doc__), str)
        propios = set(n for n in vars(MIXIN) if not n.startswith('__'))
        self.assertEqual(propios, set(METODOS))
        self.assertEqual(len(METODOS), 25)
        self.assertNotIn('__init__', vars(MIXIN))

    def test_methods_bind_like_functions(self):
        el = elemento()
        for nombre in METODOS:
            sin = getattr(MIXIN, nombre)
            self.assertIsInstance(sin, types.MethodType)
            self.assertIsNone(sin.im_self)
            self.assertEqual(sin.__name__, nombre)
            ligado = getattr(el, nombre)
            self.assertIs(ligado.im_self, el)
            with self.assertRaises(TypeError):   # unbound, with something that is not an element
                sin(object(), 0.0, 1.0)

    def test_argument_counts(self):
        el = elemento(enContactoCon='ninguno', modoDefinicionU='ninguno', tipo='ninguno',
                      tipoEspacioNoHabitable=u'ninguno')
        ruteadores = ('anadirAislamientoACerramiento', 'anadirAislamiento_cerramientoContactoTerreno',
                      'anadirAislamiento_particionInteriorHorizontalInferior',
                      'anadirAislamiento_particionInteriorHorizontalSuperior',
                      'anadirAislamiento_particionInteriorVertical',
                      'anadirAislamiento_particionInteriorHorizontalInferior_Conocida',
                      'anadirAislamiento_particionInteriorHorizontalInferior_Defecto',
                      'anadirAislamiento_particionInteriorHorizontalInferior_Estimada')
        for nombre in METODOS:
            metodo = getattr(el, nombre)
            with self.assertRaises(TypeError):
                metodo(0.0, 1.0, 2.0)
            with self.assertRaises(TypeError):
                metodo(0.0, grosor=1.0)
            with self.assertRaises(TypeError):
                metodo(0.0, espesorNuevoAislamiento=1.0)
            if nombre in SIN_DEFECTOS:
                with self.assertRaises(TypeError):
                    metodo()
                with self.assertRaises(TypeError):
                    metodo(0.04)
            elif nombre in ruteadores:   # with nothing to do they return the element itself
                self.assertIs(metodo(), el)
                self.assertIs(metodo(0.04), el)
                self.assertIs(metodo(conductividadNuevoAislamiento=0.04), el)

    def test_raw_function_without_element_raises(self):
        # Called through the class dictionary, with no instance at all.
        fresh.check(self, """
            from Quillmar.librerias.interfazTrd_v3200.insulationRetrofit import AnadirAislamientoACerramiento as K
            for nombre, crudo in sorted(vars(K).items()):
                if nombre.startswith('__'):
                    continue
                try:
                    crudo()
                except TypeError:
                    pass
                else:
                    raise SystemExit('no TypeError from ' + nombre)
        """)


class HostClasses(RetrofitCase):
    def aire(self, obj):
        for k, v in dict(enContactoCon='aire', U=0.5, modoDefinicionU='Conocidas', definidoPorCapas=False).items():
            setattr(obj, k, v)
        return obj

    def test_inside_a_new_style_host_class(self):
        self.assertTrue(isinstance(Cerramiento, type))
        self.assertIn(MIXIN, Cerramiento.__mro__)
        el = self.aire(elemento())
        self.assertIs(el.anadirAislamientoACerramiento(0.04, 0.04), el)
        self.assertEqual(el._valores()['uConocida'], 0.333)

    def test_as_base_of_a_classic_class(self):
        class Viejo(MIXIN):
            def convertirACerramientoConocido(self):
                return Viejo()
        v = self.aire(Viejo())
        self.assertIs(v.anadirAislamientoACerramiento(0.04, 0.04), v)
        self.assertEqual(v.uConocida, 0.333)
        v.modoDefinicionU = 'Estimadas'
        nuevo = v.anadirAislamientoACerramiento(0.04, 0.04)
        self.assertIsInstance(nuevo, Viejo)
        self.assertIsNot(nuevo, v)
        self.assertEqual(nuevo.uConocida, 0.333)

    def test_as_base_of_a_plain_new_style_class(self):
        class Nuevo(MIXIN, object):
            pass
        n = self.aire(Nuevo())
        self.assertIs(n.anadirAislamientoACerramiento(0.04, 0.04), n)
        self.assertEqual(n.uConocida, 0.333)

    def test_override_in_a_subclass_takes_effect(self):
        class Propio(Cerramiento):
            def anadirAislamiento_cerramientoContactoAire(self, e, c):
                r = MIXIN.anadirAislamiento_cerramientoContactoAire(self, e * 2, c)
                return ('propio', r)
        el = self.aire(Propio('el'))
        etiqueta, r = el.anadirAislamientoACerramiento(0.02, 0.04)
        self.assertEqual(etiqueta, 'propio')
        self.assertIs(r, el)
        self.assertEqual(el._valores()['uConocida'], 0.333)


class ModuleGlobalsAtCallTime(RetrofitCase):
    def test_tables_are_looked_up_on_each_call(self):
        class Reglas(object):
            def __init__(self):
                self.llamadas = []

            def camaraSanitaria(self, B, R):
                self.llamadas.append((B, R))
                return 1.0
        reglas = Reglas()
        el = elemento(superficie=100.0, U=1.0)
        with self.sustituir(insulationRetrofit, 'annexRules', reglas):
            el.anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida(0.05, 0.04)
        self.assertEqual(reglas.llamadas, [(5.0, 0), (5.0, 1.25)])
        self.assertEqual(self.tablas(), [])
        with self.sustituir(insulationRetrofit, 'valueTables', None):
            with self.assertRaises(AttributeError):
                elemento(tipo='Cubierta', enContactoCon='terreno').anadirAislamiento_terreno_cubiertaDefecto()

    def test_missing_global_raises_name_error(self):
        fresh.check(self, """
            import hostEnvelope
            from Quillmar.librerias.interfazTrd_v3200 import insulationRetrofit as m
            del m.annexRules
            el = hostEnvelope.Cerramiento('el', superficie=100.0, U=1.0)
            try:
                el.anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida()
            except NameError as e:
                assert 'annexRules' in str(e), str(e)
            else:
                raise SystemExit('no NameError')
        """)

    def test_round_is_the_builtin_taken_at_load(self):
        fresh.check(self, """
            import __builtin__
            import hostEnvelope
            def otro(x, n=0):
                raise SystemExit('round looked up at call time')
            __builtin__.round = otro
            el = hostEnvelope.Cerramiento('el', U=0.0625, modoDefinicionU='Conocidas', definidoPorCapas=False)
            el.anadirAislamiento_cerramientoContactoAire()
            assert el.uConocida == 0.063, el.uConocida
        """)


class Loading(unittest.TestCase):
    def test_missing_envelope_tables_fail_the_import(self):
        for bloqueado in ('shellData', 'shellData.annexRules', 'shellData.valueTables'):
            salida = fresh.check(self, """
                import sys, traceback
                sys.modules[%r] = None
                try:
                    import Quillmar.librerias.interfazTrd_v3200.insulationRetrofit
                except ImportError:
                    texto = traceback.format_exc()
                    assert 'init %s' in texto, texto
                    assert %r not in sys.modules
                    print 'ImportError'
                else:
                    raise SystemExit('imported')
            """ % (bloqueado, DOTTED, DOTTED))
            self.assertIn('ImportError', salida)

    def test_tables_imported_relative_first(self):
        # A shellData package beside the module takes precedence, as an implicit relative import does.
        salida = fresh.check(self, """
            import sys, types, imp
            import Quillmar.librerias.interfazTrd_v3200 as pkg
            local = imp.new_module('Quillmar.librerias.interfazTrd_v3200.shellData')
            local.__path__ = []
            sys.modules[local.__name__] = local
            for sub in ('annexRules', 'valueTables'):
                m = imp.new_module(local.__name__ + '.' + sub)
                sys.modules[m.__name__] = m
                setattr(local, sub, m)
            from Quillmar.librerias.interfazTrd_v3200 import insulationRetrofit as r
            print r.annexRules.__name__
        """)
        self.assertIn('Quillmar.librerias.interfazTrd_v3200.shellData.annexRules', salida)


if __name__ == '__main__':
    unittest.main()
