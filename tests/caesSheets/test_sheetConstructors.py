# -*- coding: utf-8 -*-
"""Construction of the eighteen measure sheets: identity values, document
records, the constructor chain through the class tree, and failures."""
import unittest

import hostSets
from leakcheck import assert_no_leak

M = hostSets.models()

STANDARD_DOCS = [
    (u"Declaración responsable", True, True),
    (u"Convenio CAE", True, True),
    (u"Ficha ahorros energéticos", True, False),
    (u"Certificado de eficiencia energética_Estado final", True, True),
    (u"Facturas justificativas de la inversión realizada", False, True),
    (u"Informe fotográfico", False, True),
    (u"Declaración responsable referida a la solicitud ayudas públicas", True, True),
]
HEAT_PUMP_DOCS = STANDARD_DOCS + [
    (u"Certificado de instalación de la empresa instaladora", False, True),
    (u"Copia de la comunicaicón de puesta en funcionamiento de la instalación térmica, no industrial.",
     False, True),
]

RES060_TITLE = (u"Sustitución de caldera de combustión por una bomba de" + u" " * 9 +
                u"calor tipo aire-aire, aire-agua, agua-agua o combinadas")

# class name, codigo, nombre, duracion, documents, the sheet constructors that
# run (outermost first)
CATALOGUE = [
    ("Ficha_Res010_envolvente_reformaMas25", u"RES010",
     u"Rehabilitación de la envolvente térmica de edificios de viviendas con superficie afectada mayor del 25%",
     50.0, STANDARD_DOCS, ["Ficha_Res010_envolvente_reformaMas25"]),
    ("Ficha_Res011_envolvente_reformaMas25", u"RES011",
     u"Rehabilitación de la envolvente térmica de edificios de viviendas con superficie afectada mayor del 25% (Canarias)",
     50.0, STANDARD_DOCS, ["Ficha_Res011_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25"]),
    ("Ficha_Res020_envolvente_reformaMenos25", u"RES020",
     u"Rehabilitación de la parte opaca de la envolvente térmica de edificios de viviendas con superficie "
     u"afectada inferior o igual al 25% de la envolvente térmica final",
     50.0, STANDARD_DOCS, ["Ficha_Res020_envolvente_reformaMenos25"]),
    ("Ficha_Res021_envolvente_reformaMenos25", u"RES021",
     u"Rehabilitación de la parte opaca de la envolvente térmica de edificios de viviendas con superficie "
     u"afectada inferior o igual al 25% de la envolvente térmica final (Canarias)",
     50.0, STANDARD_DOCS, ["Ficha_Res021_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25"]),
    ("Ficha_Res080_envolvente_rehabilitacionProfunda", u"RES080",
     u"Rehabilitación profunda de un edificio de viviendas",
     30.0, STANDARD_DOCS, ["Ficha_Res080_envolvente_rehabilitacionProfunda"]),
    ("Ficha_Res030_instalacion_solarTermica", u"RES030",
     u"Nueva implantación, sustitución o ampliación de instalación térmica en un edificio y piscina con "
     u"tecnología solar térmica",
     15.0, STANDARD_DOCS, ["Ficha_Res030_instalacion_solarTermica"]),
    ("Ficha_Res060_instalacion_bombaDeCalor", u"RES060", RES060_TITLE,
     15.0, HEAT_PUMP_DOCS, ["Ficha_Res060_instalacion_bombaDeCalor"]),
    ("Ficha_Res070_envolvente_renovacionHuecos", u"RES070",
     u"Renovación o sustitución de ventanas en edificios de viviendas",
     30.0, STANDARD_DOCS, ["Ficha_Res070_envolvente_renovacionHuecos"]),
    ("Ficha_Res071_envolvente_renovacionHuecos", u"RES071 ",
     u"Renovación o sustitución de ventanas en edificios de viviendas (Canarias)",
     30.0, STANDARD_DOCS, ["Ficha_Res071_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos"]),
    ("Ficha_Ter030_instalacion_luminariasLED", u"TER030",
     u"Sustitución del sistema iluminación por sistema con fuentes luminosas y/o luminarias tipo LED",
     10.0, STANDARD_DOCS, ["Ficha_Ter030_instalacion_luminariasLED"]),
    ("Ficha_Ter010_envolvente_reformaMas25", u"TER010",
     u"Rehabilitación de la envolvente térmica de edificios terciarios existentes con superficie afectada mayor del 25 %",
     50.0, STANDARD_DOCS, ["Ficha_Ter010_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25"]),
    ("Ficha_Ter011_envolvente_reformaMas25", u"TER011",
     u"Rehabilitación de la envolvente térmica de edificios terciarios existentes con superficie afectada "
     u"mayor del 25 % (Canarias)",
     50.0, STANDARD_DOCS, ["Ficha_Ter011_envolvente_reformaMas25", "Ficha_Ter010_envolvente_reformaMas25",
                           "Ficha_Res010_envolvente_reformaMas25"]),
    ("Ficha_Ter020_envolvente_reformaMenos25", u"TER020",
     u"Rehabilitación de la parte opaca de la envolvente térmica de edificios terciarios con superficie "
     u"afectada inferior o igual del 25 % de la envolvente térmica final",
     50.0, STANDARD_DOCS, ["Ficha_Ter020_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25"]),
    ("Ficha_Ter021_envolvente_reformaMenos25", u"TER021",
     u"Rehabilitación de la parte opaca de la envolvente térmica de edificios terciarios con superficie "
     u"afectada inferior o igual del 25 % de la envolvente térmica final (Canarias)",
     50.0, STANDARD_DOCS, ["Ficha_Ter021_envolvente_reformaMenos25", "Ficha_Ter020_envolvente_reformaMenos25",
                           "Ficha_Res020_envolvente_reformaMenos25"]),
    ("Ficha_Ter060_envolvente_renovacionHuecos", u"TER060",
     u"Renovación o sustitución de ventanas en edificios terciarios existentes",
     30.0, STANDARD_DOCS, ["Ficha_Ter060_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos"]),
    # TER061 goes past TER060 straight to RES070.
    ("Ficha_Ter061_envolvente_renovacionHuecos", u"TER061",
     u"Renovación o sustitución de ventanas en edificios terciarios existentes (Canarias)",
     30.0, STANDARD_DOCS, ["Ficha_Ter061_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos"]),
    ("Ficha_Ter080_envolvente_rehabilitacionProfunda", u"TER080",
     u"Rehabilitación profunda de un edificio existente del sector terciario.",
     30.0, STANDARD_DOCS, ["Ficha_Ter080_envolvente_rehabilitacionProfunda",
                           "Ficha_Res080_envolvente_rehabilitacionProfunda"]),
    # TER100 goes past RES060 straight to the record framework.
    ("Ficha_Ter100_instalacion_bombaDeCalor", u"TER100",
     u"Sustitución de caldera de combustión existente por bomba de calor de accionamiento eléctrico.",
     30.0, HEAT_PUMP_DOCS, ["Ficha_Ter100_instalacion_bombaDeCalor"]),
]
SHEET_CLASSES = [row[0] for row in CATALOGUE]


def documents_of(sheet):
    """The documents linked to `sheet`, in creation order."""
    return [d for d in M.Documento.objects.all() if d.ficha is sheet]


class CatalogueTest(unittest.TestCase):
    def test_identity_values(self):
        for name, codigo, nombre, duracion, _docs, _chain in CATALOGUE:
            sheet = getattr(M, name)()
            hostSets.exact(self, sheet.codigo, codigo)
            hostSets.exact(self, sheet.nombre, nombre)
            hostSets.exact(self, sheet.duracion, duracion)

    def test_title_details(self):
        self.assertEqual(len(M.Ficha_Res060_instalacion_bombaDeCalor().nombre), 117)
        self.assertIn(u"bomba de" + u" " * 9 + u"calor", M.Ficha_Res060_instalacion_bombaDeCalor().nombre)
        self.assertEqual(M.Ficha_Res071_envolvente_renovacionHuecos().codigo, u"RES071 ")

    def test_document_records(self):
        for name, _codigo, _nombre, _duracion, docs, _chain in CATALOGUE:
            before = len(M.Documento.objects.all())
            sheet = getattr(M, name)()
            mine = documents_of(sheet)
            self.assertEqual(len(M.Documento.objects.all()) - before, len(docs), name)
            self.assertEqual([(d.nombre, d.seGenera, d.seModifica) for d in mine], docs, name)
            for d in mine:
                hostSets.exact(self, d.tipo, u"pdf")
                self.assertIs(d.ficha, sheet)
                self.assertIs(type(d.seGenera), bool)
            if hasattr(sheet, "documentos"):
                self.assertEqual(sorted(map(id, sheet.documentos)), sorted(map(id, mine)))

    def test_registered_once_and_unlinked(self):
        for name in SHEET_CLASSES:
            cls = getattr(M, name)
            sheet = cls()
            self.assertEqual([s for s in cls.objects.all() if s is sheet], [sheet], name)
            self.assertIsInstance(sheet, M.Ficha)

    def test_field_defaults_of_a_new_sheet(self):
        hp = M.Ficha_Ter100_instalacion_bombaDeCalor()
        for field, value in [("demandaCalefaccion", 0.0), ("demandaACS", 0.0), ("superficie", 0.0),
                             ("rendimientoCaldera", 0.92), ("sCOPbdc", 0.0), ("sCOPdhw", 0.0)]:
            hostSets.exact(self, getattr(hp, field), value)
        led = M.Ficha_Ter030_instalacion_luminariasLED()
        self.assertEqual(led.actividad, u"Oficinas")
        hostSets.exact(self, led.inversion, 0.0)

    def test_constructor_chain(self):
        """Each level runs the constructor after its own class in the record's
        class order (TER061 and TER100 go past their direct base), the
        framework's initialisation runs once, and the class's own values stay."""
        levels = [getattr(M, n) for n in SHEET_CLASSES]
        originals = dict((cls, cls.__dict__["__init__"]) for cls in levels)
        calls = []
        model_init = M.Model.__dict__["__init__"]

        def spy(cls):
            original = originals[cls]

            def __init__(self, *args, **kwargs):
                calls.append(cls.__name__)
                return original(self, *args, **kwargs)
            return __init__

        def model_spy(self, *args, **kwargs):
            if isinstance(self, M.Ficha):
                calls.append("Model")
            return model_init(self, *args, **kwargs)
        try:
            for cls in levels:
                cls.__init__ = spy(cls)
            M.Model.__init__ = model_spy
            for name, codigo, _nombre, duracion, docs, chain in CATALOGUE:
                del calls[:]
                sheet = getattr(M, name)()
                self.assertEqual(calls, chain + ["Model"], name)
                self.assertEqual((sheet.codigo, sheet.duracion), (codigo, duracion), name)
                self.assertEqual(len(documents_of(sheet)), len(docs), name)
        finally:
            for cls in levels:
                cls.__init__ = originals[cls]
            M.Model.__init__ = model_init

    def test_own_getDocumentacion_is_called_once(self):
        calls = []

        class Propia(M.Ficha_Ter011_envolvente_reformaMas25):
            def getDocumentacion(self):
                calls.append(self)

        sheet = Propia()
        self.assertEqual(calls, [sheet])
        self.assertEqual(documents_of(sheet), [])
        self.assertEqual(sheet.codigo, u"TER011")

    def test_host_subclass_with_its_own_constructor(self):
        class Propia(M.Ficha_Res060_instalacion_bombaDeCalor):
            def __init__(self):
                super(Propia, self).__init__()
                self.extra = 1

        sheet = Propia()
        self.assertEqual(len(documents_of(sheet)), 9)
        self.assertEqual(sheet.codigo, u"RES060")

    def test_reads_nothing_from_the_host(self):
        for name in SHEET_CLASSES:
            sheet = getattr(M, name)()
            self.assertFalse("actuacion" in sheet.__dict__)


class ThroughAnActionTest(unittest.TestCase):
    def test_sheets_of_a_real_action(self):
        """Sheets linked to a CAE action record read its measure set and give
        data that the action can write as JSON."""
        import json
        from test_sheetsEnvelope import k_set, u_set
        from test_sheetsInstallations import solar_set, contrib, hp_set, inst, entry, led_set
        j = hostSets.Journal()
        heat = inst(nombre=u"A", cal=True, copCal=3.0, supCal=100)
        cases = [(M.Ficha_Ter011_envolvente_reformaMas25, k_set(j)),
                 (M.Ficha_Res021_envolvente_reformaMenos25, u_set(j)),
                 (M.Ficha_Res030_instalacion_solarTermica, solar_set(j, [contrib(j, True, 60)], [])),
                 (M.Ficha_Ter100_instalacion_bombaDeCalor, hp_set(j, [heat], [], [entry(u"A")])),
                 (M.Ficha_Ter030_instalacion_luminariasLED, led_set(j))]
        for cls, conjunto in cases:
            accion = M.Actuacion()
            accion.conjunto = conjunto
            sheet = cls()
            sheet.actuacion = accion
            self.assertIs(sheet.actuacion, accion)
            self.assertIsNone(sheet.get_parametros_calculo())
            d = sheet.get_dict_datos()
            texto = json.dumps(d, indent=4, separators=(",", ": "), ensure_ascii=False)
            self.assertEqual(json.loads(texto), d)
            self.assertEqual(d[u"codigo"], M.__dict__[cls.__name__]().codigo)


class ConstructorFailureTest(unittest.TestCase):
    def test_arguments_raise_type_error_and_create_nothing(self):
        for name in SHEET_CLASSES:
            cls = getattr(M, name)
            before_docs = len(M.Documento.objects.all())
            before = len(cls.objects.all())
            for args, kwargs in [((1,), {}), ((), {"codigo": u"X"}), ((None, None), {})]:
                with self.assertRaises(TypeError):
                    cls(*args, **kwargs)
            self.assertEqual(len(M.Documento.objects.all()), before_docs, name)
            self.assertEqual(len(cls.objects.all()), before, name)

    def _with_documento(self, replacement, fn):
        original = M.Documento
        M.Documento = replacement
        try:
            return fn()
        finally:
            M.Documento = original

    def test_heat_pump_documents_assigned_in_order(self):
        order = []

        Base = M.Documento

        class Espia(Base):
            # The module's name Documento is this class while the test runs,
            # so its constructor goes to the framework's directly.
            def __init__(self):
                M.Model.__init__(self)

            def __setattr__(self, name, value):
                order.append(name)
                Base.__setattr__(self, name, value)

        sheet = self._with_documento(Espia, M.Ficha_Res060_instalacion_bombaDeCalor)
        self.assertEqual(order, ["nombre", "tipo", "seGenera", "seModifica", "ficha"] * 9)
        mine = [d for d in Espia.objects.all() if d.ficha is sheet]
        self.assertEqual([(d.nombre, d.seGenera, d.seModifica) for d in mine], HEAT_PUMP_DOCS)

    def test_document_failure_passes_and_keeps_earlier_documents(self):
        made = []
        Base = M.Documento

        class Falla(Base):
            def __init__(self):
                made.append(self)
                if len(made) == 9:
                    raise RuntimeError("no more documents")
                M.Model.__init__(self)

        with self.assertRaises(RuntimeError):
            self._with_documento(Falla, M.Ficha_Ter100_instalacion_bombaDeCalor)
        created = Falla.objects.all()
        self.assertEqual(len(created), 8)
        self.assertEqual(created[-1].nombre, HEAT_PUMP_DOCS[7][0])
        self.assertTrue(all(isinstance(d.ficha, M.Ficha_Ter100_instalacion_bombaDeCalor) for d in created))

    def test_a_later_construction_works_after_a_failure(self):
        class Falla(M.Documento):
            def __init__(self):
                raise ValueError("x")

        with self.assertRaises(ValueError):
            self._with_documento(Falla, M.Ficha_Ter011_envolvente_reformaMas25)
        sheet = M.Ficha_Ter011_envolvente_reformaMas25()
        self.assertEqual(len(documents_of(sheet)), 7)


class ConstructorLeakTest(unittest.TestCase):
    def test_no_leak(self):
        classes = [getattr(M, n) for n in SHEET_CLASSES]

        def build_all():
            for cls in classes:
                cls()
            hostSets.clear_managers(M.Documento, *classes)

        def bad_args():
            M.Ficha_Ter061_envolvente_renovacionHuecos(1)

        class Falla(M.Documento):
            def __init__(self):
                raise ValueError("x")

        def failing_document():
            original = M.Documento
            M.Documento = Falla
            try:
                M.Ficha_Res060_instalacion_bombaDeCalor()
            finally:
                M.Documento = original
                hostSets.clear_managers(M.Ficha_Res060_instalacion_bombaDeCalor)

        assert_no_leak(self, build_all, rounds=40)
        assert_no_leak(self, bad_args, expect=TypeError)
        assert_no_leak(self, failing_document, expect=ValueError)


if __name__ == "__main__":
    unittest.main()
