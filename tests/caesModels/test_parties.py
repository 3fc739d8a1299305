# -*- coding: utf-8 -*-
"""The parties of a CAE action: identity-number validation, composed texts and
the dictionaries sent with an accepted request."""
import unittest

from modelskit import M


class Recorder(object):
    """Stands in for an identity check on the module and records its calls."""

    def __init__(self, name, answer):
        self.name, self.answer, self.calls = name, answer, []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.answer


class Checks(object):
    """Replaces the three checks of the module with recorders."""

    def __init__(self, **answers):
        self.rec = dict((n, Recorder(n, answers.get(n, True)))
                        for n in ("comprobacionLetraNIE", "comprobacionLetraDNI", "comprobacionCIF"))

    def __enter__(self):
        self.saved = dict((n, getattr(M, n)) for n in self.rec)
        for n, r in self.rec.items():
            setattr(M, n, r)
        return self

    def __exit__(self, *exc):
        for n, f in self.saved.items():
            setattr(M, n, f)

    def called(self):
        return [n for n, r in sorted(self.rec.items()) if r.calls]


class Validation(unittest.TestCase):

    def party(self, k, nif):
        r = k()
        r.nif = nif
        return r

    def test_numbers_with_the_real_checks(self):
        cases = [
            # (nif, accepted, `required` of the record's nif descriptor afterwards)
            ("12345678Z", True, True),
            ("12345678A", False, True),
            ("X1234567L", True, False),
            ("X1234567A", False, False),
            ("x1234567l", True, False),
            (u"Y1234567X", True, False),
            ("B12345678", True, True),
            ("1234567Z", False, True),      # eight characters
            ("", False, True),
            ("123456789Z", False, True),    # ten characters
        ]
        for k in (M.PropietarioAhorro, M.Intermediario, M.RepresentanteAhorro, M.RepresentanteAhorroIntermediario):
            for nif, accepted, required in cases:
                r = self.party(k, nif)
                errores = r.validador_nif()
                self.assertIsInstance(errores, list)
                if k in (M.RepresentanteAhorro, M.RepresentanteAhorroIntermediario) and not nif:
                    self.assertEqual(errores, [], (k.__name__, nif))
                    continue
                self.assertEqual(errores == [], accepted, (k.__name__, nif, errores))
                if not accepted:
                    self.assertEqual(errores, r.getListaErroresDeDescriptor(nombreDescriptor=u"nif"))
                self.assertEqual(r.getInstanciaDescriptor(u"nif").required, required, (k.__name__, nif))
        # Only the record's own descriptor changes.
        self.assertTrue(M.PropietarioAhorro.nif.required)

    def test_which_check_runs_and_how_the_framework_is_asked(self):
        cases = [
            # (nif, check answer, checks called, framework errors asked, descriptor asked)
            ("12345678Z", True, ["comprobacionLetraDNI"], False, False),
            ("12345678Z", False, ["comprobacionLetraDNI"], True, False),
            ("Z1234567R", True, ["comprobacionLetraNIE"], False, True),
            ("z1234567r", False, ["comprobacionLetraNIE"], True, True),
            ("A58818501", 0, ["comprobacionCIF"], True, False),
            (u"ñ12345678", True, ["comprobacionCIF"], False, False),
            ("12345", True, [], True, False),
            ("", True, [], True, False),
        ]
        for nif, answer, called, errors_asked, descriptor_asked in cases:
            r = M.PropietarioAhorro()
            r.nif = nif
            asked = []
            marker = [u"error de prueba"]

            def errores(**kw):
                asked.append(("errores", kw))
                return marker

            class Descriptor(object):
                required = True
            d = Descriptor()

            def descriptor(*args, **kw):
                asked.append(("descriptor", args, kw))
                return d
            r.getListaErroresDeDescriptor = errores
            r.getInstanciaDescriptor = descriptor
            with Checks(comprobacionLetraNIE=answer, comprobacionLetraDNI=answer, comprobacionCIF=answer) as ch:
                result = r.validador_nif()
                self.assertEqual(ch.called(), called, nif)
                for name in called:
                    self.assertEqual(ch.rec[name].calls, [((nif,), {})], nif)
            if errors_asked:
                self.assertIs(result, marker, nif)
            else:
                self.assertEqual(result, [], nif)
            self.assertEqual([a for a in asked if a[0] == "errores"],
                             [("errores", {"nombreDescriptor": u"nif"})] if errors_asked else [], nif)
            self.assertEqual([a for a in asked if a[0] == "descriptor"],
                             [("descriptor", (u"nif",), {})] if descriptor_asked else [], nif)
            self.assertEqual(d.required, not descriptor_asked, nif)
            for a in asked:
                for v in list(a[1:][-1].values()) + list(a[1] if a[0] == "descriptor" else []):
                    self.assertIsInstance(v, unicode)

    def test_the_answer_of_the_check_is_tested_after_the_descriptor_is_relaxed(self):
        class Untestable(object):
            def __nonzero__(self):
                raise RuntimeError("truth")
        for nif, check, relaxed in [("X1234567L", "comprobacionLetraNIE", True),
                                    ("12345678Z", "comprobacionLetraDNI", False),
                                    ("B12345678", "comprobacionCIF", False)]:
            r = M.PropietarioAhorro()
            r.nif = nif
            with Checks(**{check: Untestable()}) as ch:
                self.assertRaises(RuntimeError, r.validador_nif)
                self.assertEqual(ch.called(), [check])
            self.assertEqual(r.getInstanciaDescriptor(u"nif").required, not relaxed, nif)

    def test_empty_numbers(self):
        with Checks() as ch:
            for nif in ("", None, u""):
                r = M.RepresentanteAhorro()
                r.nif = nif
                r.getListaErroresDeDescriptor = None   # must not be called
                self.assertEqual(r.validador_nif(), [])
            self.assertEqual(ch.called(), [])
        owner = M.PropietarioAhorro()
        owner.nif = None
        self.assertRaises(TypeError, owner.validador_nif)
        owner.nif = [1] * 9   # nine items whose first has no upper()
        self.assertRaises(AttributeError, owner.validador_nif)


class Texts(unittest.TestCase):

    def test_full_address_and_full_name(self):
        cases = [
            (dict(direccion=u"D", codigoPostal=u"01001", localidad=u"L", provincia=u"P"), u"D, 01001, L (P)"),
            (dict(direccion=u"Plaza España 1", codigoPostal="28013", localidad="Madrid", provincia=None),
             u"Plaza España 1, 28013, Madrid (None)"),
            (dict(direccion=7, codigoPostal=1001, localidad=u"", provincia=u"Álava"), u"7, 1001,  (Álava)"),
        ]
        for values, text in cases:
            for k in (M.PropietarioAhorro, M.Intermediario):
                r = k()
                for n, v in values.items():
                    setattr(r, n, v)
                self.assertEqual(r.direccionCompleta, text)
                self.assertIsInstance(r.direccionCompleta, unicode)
        r = M.RepresentanteAhorroIntermediario()
        r.nombre, r.apellidos = u"N", u"AB"
        self.assertEqual(r.nombreCompleto, u"N AB)")
        r = M.PropietarioAhorro()
        r.direccion = "Calle \xf1"   # a byte text that is not ASCII cannot be formatted
        self.assertRaises(UnicodeDecodeError, getattr, r, "direccionCompleta")


class Dictionaries(unittest.TestCase):

    def filled(self, k, **extra):
        r = k()
        values = dict(nombreYApellidos=u"Ana Pérez", nif=u"12345678Z", direccion=u"Calle Mayor 1",
                      localidad=u"Soria", provincia=u"Soria", codigoPostal=u"42001", telefono=u"975000000",
                      email=u"ana@example.test", nombre=u"Ana", apellidos=u"Pérez")
        values.update(extra)
        for n, v in values.items():
            setattr(r, n, v)
        return r

    def test_owner(self):
        r = self.filled(M.PropietarioAhorro)
        d = r.get_dict_datos()
        self.assertEqual(d, {u"nombreYApellidos": u"Ana Pérez", u"nif": u"12345678Z",
                             u"direccion": u"Calle Mayor 1, 42001, Soria (Soria)", u"localidad": u"Soria",
                             u"provincia": u"Soria", u"codigoPostal": u"42001", u"telefono": u"975000000",
                             u"email": u"ana@example.test"})
        self.assertTrue(all(type(k) is unicode for k in d))
        self.assertIsNot(r.get_dict_datos(), d)
        # Fallbacks, read only when the field is false.
        cases = [
            (dict(nombreYApellidos=u"", dni=u"X"), u"nombreYApellidos", u"Ana"),
            (dict(nombreYApellidos=None), u"nombreYApellidos", u"Ana"),
            (dict(nif=u"", dni=u"00000000T"), u"nif", u"00000000T"),
            (dict(nif=None, dni=5), u"nif", 5),
        ]
        for extra, key, value in cases:
            self.assertEqual(self.filled(M.PropietarioAhorro, **extra).get_dict_datos()[key], value, extra)
        bare = M.PropietarioAhorro()
        bare.nombreYApellidos = u""
        bare.nif = u"1"
        self.assertRaises(AttributeError, bare.get_dict_datos)
        bare.nombreYApellidos = u"B"
        bare.direccion = bare.codigoPostal = bare.localidad = bare.provincia = u""
        self.assertEqual(bare.get_dict_datos()[u"nombreYApellidos"], u"B")   # no `nombre` needed now

    def test_intermediary_and_representatives(self):
        r = self.filled(M.Intermediario, dni=u"B00000000")
        d = r.get_dict_datos()
        self.assertEqual(d, {u"nombreYApellidos": u"Ana", u"dni": u"B00000000",
                             u"direccion": u"Calle Mayor 1, 42001, Soria (Soria)", u"localidad": u"Soria",
                             u"provincia": u"Soria", u"codigoPostal": u"42001", u"telefono": u"975000000",
                             u"email": u"ana@example.test"})
        self.assertNotIn(u"nif", d)
        del r.dni
        self.assertRaises(AttributeError, r.get_dict_datos)
        for k in (M.RepresentanteAhorro, M.RepresentanteAhorroIntermediario):
            d = self.filled(k).get_dict_datos()
            self.assertEqual(d, {u"apellidos": u"Pérez", u"nombre": u"Ana", u"nif": u"12345678Z",
                                 u"direccion": u"Calle Mayor 1", u"telefono": u"975000000",
                                 u"email": u"ana@example.test"}, k.__name__)
            self.assertTrue(all(type(key) is unicode for key in d))


if __name__ == "__main__":
    unittest.main()
