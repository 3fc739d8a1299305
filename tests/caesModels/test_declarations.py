# -*- coding: utf-8 -*-
"""The record classes of the CAE action module as declared: bases, documents,
managers, fields with every keyword, methods and properties, relations."""
import datetime
import types
import unittest

import modelskit as kit
from modelskit import M, rk, host

U = unicode
PARTY_FIELDS = [
    # (class, field, field class, keywords)
    ("PropietarioAhorro", "proyecto", rk.OneToOneField, {"model": host.Proyecto, "related_name": u"propietarioAhorro"}),
    ("PropietarioAhorro", "nombreYApellidos", rk.CharField,
     {"max_length": 100, "required": True, "verbose_name": u"Nombre y apellidos o razón social"}),
    ("PropietarioAhorro", "nif", rk.CharField, {"verbose_name": u"NIF/NIE", "max_length": 9, "required": True}),
    ("PropietarioAhorro", "direccion", rk.CharField, {"max_length": 200, "verbose_name": u"Dirección", "required": True}),
    ("PropietarioAhorro", "localidad", rk.CharField, {"max_length": 200, "verbose_name": u"Localidad", "required": True}),
    ("PropietarioAhorro", "codigoPostal", rk.CharField,
     {"max_length": 5, "verbose_name": u"Código Postal", "required": True}),
    ("PropietarioAhorro", "telefono", rk.CharField, {"max_length": 200, "verbose_name": u"Teléfono", "required": True}),
    ("PropietarioAhorro", "email", rk.CharField,
     {"max_length": 200, "is_email": True, "verbose_name": u"Correo electrónico", "required": True}),
    ("PropietarioAhorro", "titularCuentaBancaria", rk.CharField,
     {"max_length": 100, "verbose_name": u"Titular de la cuenta", "required": False}),
    ("PropietarioAhorro", "Iban", rk.CharField, {"max_length": 200, "verbose_name": u"IBAN", "required": False}),
    ("RepresentanteAhorro", "nombre", rk.CharField, {"max_length": 100, "verbose_name": u"Nombre", "required": True}),
    ("RepresentanteAhorro", "apellidos", rk.CharField,
     {"max_length": 100, "verbose_name": u"Apellidos", "required": True}),
    ("RepresentanteAhorro", "nif", rk.CharField, {"verbose_name": u"NIF/NIE", "max_length": 100, "required": True}),
    ("RepresentanteAhorro", "direccion", rk.CharField,
     {"max_length": 200, "verbose_name": u"Dirección", "required": True}),
    ("RepresentanteAhorro", "email", rk.CharField,
     {"max_length": 250, "verbose_name": u"Correo electrónico", "is_email": True, "required": True}),
    ("RepresentanteAhorro", "telefono", rk.CharField, {"verbose_name": u"Teléfono", "max_length": 250, "required": True}),
    ("RepresentanteAhorro", "propietarioAhorro", rk.OneToOneField,
     {"model": M.PropietarioAhorro, "related_name": "representante"}),
    ("Intermediario", "proyecto", rk.OneToOneField, {"model": host.Proyecto, "related_name": u"intermediario"}),
    ("RepresentanteAhorroIntermediario", "intermediario", rk.OneToOneField,
     {"model": M.Intermediario, "related_name": "representante"}),
]

ACTION_FIELDS = [
    ("Actuacion", "conjunto", rk.OneToOneField, {"model": host.ConjuntoMedidaMejora, "related_name": u"actuacion"}),
    ("Actuacion", "idEnServidor", rk.FloatField,
     {"verbose_name": u"Id con el que se ha creado en el servidor. Si no se ha creado da False"}),
    ("Ficha", "nombre", rk.CharField, {"required": True, "verbose_name": u"Nombre de la medida de mejora"}),
    ("Ficha", "codigo", rk.CharField, {"required": True, "verbose_name": u"Código de la medida de mejora"}),
    ("Ficha", "actuacion", rk.ForeignKey, {"model": M.Actuacion, "related_name": u"fichas"}),
    ("Ficha", "preciokWh", rk.FloatField, {"verbose_name": u"Precio kWh", "default": 0.0}),
    ("Ficha", "inversion", rk.FloatField, {"verbose_name": "Inversi\xf3n [\x80]", "default": 0.0}),
    ("Ficha", "ahorroEnergetico", rk.FloatField, {"verbose_name": u"Ahorro energético", "default": 0.0}),
    ("Ficha", "duracion", rk.FloatField, {"verbose_name": u"Duración en años de la medida", "default": 10.0}),
    ("Ficha", "version", rk.CharField,
     {"required": True, "default": u"0.0", "verbose_name": u"Versión con la que se realiza el cálculo"}),
    ("Ficha", "Fp", rk.FloatField, {"verbose_name": u"Factor de ponderación", "default": 1.0}),
    ("Ficha", "avisoProcesado", rk.CharField,
     {"verbose_name": u"Avisos que se producen durante el procesado de la ficha", "default": ""}),
    ("Documento", "nombre", rk.CharField, {"required": True, "verbose_name": u"Nombre del documento"}),
    ("Documento", "tipo", rk.CharField, {"required": True, "verbose_name": u"Tipo"}),
    ("Documento", "seGenera", rk.BooleanField,
     {"required": True, "default": False, "verbose_name": u"¿se genera la ficha?"}),
    ("Documento", "seModifica", rk.BooleanField,
     {"required": True, "default": False, "verbose_name": u"¿tiene que ser firmado o editado?"}),
    ("Documento", "ficha", rk.ForeignKey, {"model": M.Ficha, "related_name": u"documentos"}),
]


def fl(verbose, default=0.0):
    return rk.FloatField, {"verbose_name": verbose, "default": default}


SHEET_FIELDS = [
    ("Ficha_Res010_envolvente_reformaMas25", "K_casoBase") + fl(u"K_casoBase"),
    ("Ficha_Res010_envolvente_reformaMas25", "K_cM") + fl(u"K_cM: caso mejorado"),
    ("Ficha_Res010_envolvente_reformaMas25", "superficieEnvolvente") + fl(u"Superficie envolvente"),
    ("Ficha_Res020_envolvente_reformaMenos25", "u_casoBase") + fl(u"U antes [W/m²K]"),
    ("Ficha_Res020_envolvente_reformaMenos25", "u_cM") + fl(u"U después [W/m²K]"),
    ("Ficha_Res020_envolvente_reformaMenos25", "superficieEnvolvente") + fl(u"Superficie envolvente"),
    ("Ficha_Res080_envolvente_rehabilitacionProfunda", "enFinalAntesActuacion") + fl(u"enFinalAntesActuacion (kWh)"),
    ("Ficha_Res080_envolvente_rehabilitacionProfunda", "enFinalDespuesActuacion") +
    fl(u"enFinalDespuesActuacion (kWh)"),
    ("Ficha_Res030_instalacion_solarTermica", "e_st_nueva") +
    fl(u"Energía solar térmica aportada por la instalación al año"),
    ("Ficha_Res030_instalacion_solarTermica", "e_st_anterior") +
    fl(u"Energía solar térmica que aportaba la instalación anterior al año"),
    ("Ficha_Res060_instalacion_bombaDeCalor", "demandaCalefaccion") + fl(u"ddaCal"),
    ("Ficha_Res060_instalacion_bombaDeCalor", "demandaACS") + fl(u"ddaACS"),
    ("Ficha_Res060_instalacion_bombaDeCalor", "superficie") + fl(u"superficie calificable"),
    ("Ficha_Res060_instalacion_bombaDeCalor", "rendimientoCaldera") + fl(u"rendimiento caldera fósil", 0.92),
    ("Ficha_Res060_instalacion_bombaDeCalor", "sCOPbdc") + fl(u"SCOP_Cal"),
    ("Ficha_Res060_instalacion_bombaDeCalor", "sCOPdhw") + fl(u"SCOP_ACS"),
    ("Ficha_Res070_Hueco", "ficha", rk.ForeignKey,
     {"model": M.Ficha_Res070_envolvente_renovacionHuecos, "related_name": u"huecos"}),
    ("Ficha_Res070_Hueco", "UhuecoExistente") + fl(u"UhuecoExistente"),
    ("Ficha_Res070_Hueco", "UhuecoMejorado") + fl(u"UhuecoMejorado"),
    ("Ficha_Res070_Hueco", "superficie") + fl(u"Superficie del hueco"),
    ("Ficha_Ter030_instalacion_luminariasLED", "potencia_nueva") + fl(u"Potencia nueva [kW]"),
    ("Ficha_Ter030_instalacion_luminariasLED", "potencia_anterior") + fl(u"Potencia anterior [kW]"),
    ("Ficha_Ter030_instalacion_luminariasLED", "actividad", rk.ChoiceField,
     {"choices": [u"Oficinas", u"Edificios educativos", u"Hospitales", u"Hoteles", u"Restaurantes",
                  u"Instalaciones deportivas", u"Comercio mayorista y minorista", u"Industrias de fabricación"],
      "default": u"Oficinas", "required": True}),
]

# (class, base, documentation text, own fields in order, members in order; a
# trailing "*" marks a read-only property)
CLASSES = [
    ("PropietarioAhorro", "Model", "\n    class: PropietarioAhorro\n    Tiene un OTO a Proyecto\n    ",
     ["proyecto", "nombreYApellidos", "nif", "direccion", "localidad", "codigoPostal", "provincia", "telefono",
      "email", "titularCuentaBancaria", "Iban"], ["validador_nif", "direccionCompleta*", "get_dict_datos"]),
    ("RepresentanteAhorro", "Model", "\n    class: RepresentanteAhorro\n    ",
     ["nombre", "apellidos", "nif", "direccion", "email", "telefono", "propietarioAhorro"],
     ["nombreCompleto*", "get_dict_datos", "validador_nif"]),
    ("Intermediario", "PropietarioAhorro", None, ["proyecto"], ["get_dict_datos"]),
    ("RepresentanteAhorroIntermediario", "RepresentanteAhorro", "\n    class: RepresentanteAhorroIntermediario\n    ",
     ["intermediario"], []),
    ("Actuacion", "Model", None, ["conjunto", "fechaInicio", "fechaFin", "idEnServidor"],
     ["__init__", "existeIntermediario*", "ahorroEnergetico*", "ahorroEconomico*", "calculo", "calculoResidencial",
      "calculoTerciario", "get_dict_datos", "conexionServidorCaes"]),
    ("Ficha", "Model", None, ["nombre", "codigo", "actuacion", "preciokWh", "inversion", "ahorroEnergetico",
                              "duracion", "version", "Fp", "avisoProcesado"],
     ["ahorroEconomico*", "getDocumentacion", "G*", "get_parametros_calculo"]),
    ("Documento", "Model", None, ["nombre", "tipo", "seGenera", "seModifica", "ficha"], ["__init__"]),
    ("Ficha_Res010_envolvente_reformaMas25", "Ficha", None, ["K_casoBase", "K_cM", "superficieEnvolvente"],
     ["get_parametros_calculo", "get_dict_datos", "__init__"]),
    ("Ficha_Res011_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25", None, [], ["__init__"]),
    ("Ficha_Res020_envolvente_reformaMenos25", "Ficha", None, ["u_casoBase", "u_cM", "superficieEnvolvente"],
     ["get_parametros_calculo", "get_dict_datos", "__init__"]),
    ("Ficha_Res021_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25", None, [], ["__init__"]),
    ("Ficha_Res080_envolvente_rehabilitacionProfunda", "Ficha", "\n    class: Rehabilitacion profunda\n    ",
     ["enFinalAntesActuacion", "enFinalDespuesActuacion"],
     ["__init__", "get_parametros_calculo", "justificacion", "get_dict_datos"]),
    ("Ficha_Res030_instalacion_solarTermica", "Ficha", "\n    class: Ficha_Res30_instalacion_solarTermica\n    ",
     ["e_st_nueva", "e_st_anterior"], ["__init__", "get_parametros_calculo", "get_dict_datos"]),
    ("Ficha_Res060_instalacion_bombaDeCalor", "Ficha", "\n    class: Ficha_Res060_instalacion_bombaDeCalor\n    ",
     ["demandaCalefaccion", "demandaACS", "superficie", "rendimientoCaldera", "sCOPbdc", "sCOPdhw"],
     ["__init__", "get_parametros_calculo", "get_dict_datos", "getDocumentacion"]),
    ("Ficha_Res070_envolvente_renovacionHuecos", "Ficha", "\n    class: Renovación huecos\n    ", [],
     ["__init__", "get_parametros_calculo", "getJustificacion", "get_listado_huecos", "get_dict_datos"]),
    ("Ficha_Res071_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos",
     "\n    class: Renovación huecos\n    ", [], ["__init__"]),
    ("Ficha_Res070_Hueco", "Model",
     "\n    class: Ficha_Res070_Hueco - el objeto son las caracteristicas del hueco que cambio\n    ",
     ["ficha", "UhuecoExistente", "UhuecoMejorado", "superficie"], ["get_dict_datos"]),
    ("Ficha_Ter030_instalacion_luminariasLED", "Ficha", None, ["potencia_nueva", "potencia_anterior", "actividad"],
     ["__init__", "tiempo_utilizacion*", "get_parametros_calculo", "get_dict_datos"]),
    ("Ficha_Ter010_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25", None, [], ["__init__"]),
    ("Ficha_Ter011_envolvente_reformaMas25", "Ficha_Ter010_envolvente_reformaMas25", None, [], ["__init__"]),
    ("Ficha_Ter020_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25", None, [], ["__init__"]),
    ("Ficha_Ter021_envolvente_reformaMenos25", "Ficha_Ter020_envolvente_reformaMenos25", None, [], ["__init__"]),
    ("Ficha_Ter060_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos",
     "\n    class: Renovación huecos\n    ", [], ["__init__"]),
    ("Ficha_Ter061_envolvente_renovacionHuecos", "Ficha_Ter060_envolvente_renovacionHuecos",
     "\n    class: Renovación huecos\n    ", [], ["__init__"]),
    ("Ficha_Ter080_envolvente_rehabilitacionProfunda", "Ficha_Res080_envolvente_rehabilitacionProfunda",
     "\n    class: Rehabilitacion profunda\n    ", [], ["__init__"]),
    ("Ficha_Ter100_instalacion_bombaDeCalor", "Ficha_Res060_instalacion_bombaDeCalor",
     "\n    class: Ficha_Res060_instalacion_bombaDeCalor\n    ", [], ["__init__"]),
]

ACTION_DOC = ("\n    Un conjunto de TRD5 tiene asociada una actuación que puede tener muchas fichas (más fácil de gestionar)"
              "\n    En CAES (servidor), cada actuacion solo tiene una ficha (podría tener más pq es un FK pero no lo "
              "estamos haciendo). \n\n    Al enviar de TRD5 al servidor CAES, cada ficha se convierte en una actuacion "
              "con una ficha en el servidor. \n    ")


def own(k, name):
    return vars(k)[name]


class Classes(unittest.TestCase):

    def test_bases_documents_fields_and_members(self):
        order = [c[0] for c in CLASSES]
        for name, base, doc, fields, members in CLASSES:
            k = getattr(M, name)
            self.assertEqual(k.__module__, kit.MODULE, name)
            self.assertEqual(k.__bases__, (getattr(M, base),), name)
            self.assertIsInstance(k, rk.ModelBase, name)
            if name == "Actuacion":
                doc = ACTION_DOC
            self.assertEqual(k.__doc__, doc, name)
            self.assertTrue(doc is None or isinstance(k.__doc__, str), name)
            # Own fields in declaration order.
            declared = [f.name for f in k._fields if f.name in vars(k)]
            self.assertEqual(declared, fields, name)
            # Members bound by the body, methods or read-only properties.
            for m in members:
                prop = m.endswith("*")
                raw = own(k, m.rstrip("*"))
                self.assertEqual(isinstance(raw, property), prop, (name, m))
                if prop:
                    self.assertIsNone(raw.fset, (name, m))
                else:
                    self.assertTrue(callable(raw), (name, m))
            bound = sorted(n for n, v in vars(k).items()
                           if callable(v) or isinstance(v, property))
            self.assertEqual(bound, sorted(m.rstrip("*") for m in members), name)
            # A base is declared before its subclasses.
            if base in order:
                self.assertLess(order.index(base), order.index(name))

    def test_every_class_with_objects_has_a_manager_of_its_own(self):
        managers = {}
        for name in [c[0] for c in CLASSES]:
            k = getattr(M, name)
            self.assertIsInstance(k.objects, rk.Manager, name)
            managers.setdefault(id(k.objects), []).append(name)
        self.assertEqual([v for v in managers.values() if len(v) > 1], [])
        for name in ["PropietarioAhorro", "RepresentanteAhorro", "Actuacion", "Ficha", "Documento"] + \
                [c[0] for c in CLASSES[7:]]:
            self.assertIn("objects", vars(getattr(M, name)), name)

    def test_field_keywords(self):
        for cls, name, field_class, keywords in PARTY_FIELDS + ACTION_FIELDS + SHEET_FIELDS:
            f = own(getattr(M, cls), name)
            self.assertIs(type(f), field_class, (cls, name))
            self.assertEqual(f.kwargs, keywords, (cls, name))
            self.assertEqual(f.args, (), (cls, name))
            for k, v in keywords.items():
                self.assertEqual(type(f.kwargs[k]), type(v), (cls, name, k))
        # The province label is the implementer's wording, a unicode text.
        self.assertIsInstance(M.PropietarioAhorro.provincia.verbose_name, unicode)
        self.assertEqual(sorted(M.PropietarioAhorro.provincia.kwargs), ["max_length", "required", "verbose_name"])

    def test_byte_labels_and_date_defaults(self):
        self.assertEqual(M.Ficha.inversion.verbose_name, "Inversi\xf3n [\x80]")
        self.assertEqual(len(M.Ficha.inversion.verbose_name), 13)
        self.assertEqual(M.Actuacion.fechaInicio.verbose_name, "Fecha inicio de la actuaci\xf3n")
        self.assertEqual(M.Actuacion.fechaFin.verbose_name, "Fecha realizaci\xf3n")
        for f in (M.Actuacion.fechaInicio, M.Actuacion.fechaFin):
            self.assertIs(type(f), rk.DateField)
            self.assertEqual(sorted(f.kwargs), ["default", "verbose_name"])
            self.assertIs(type(f.default), datetime.datetime)
        self.assertLessEqual(M.Actuacion.fechaInicio.default, M.Actuacion.fechaFin.default)

    def test_module_names(self):
        from test_loading import IMPORTS
        names = set(n for n in vars(M) if not n.startswith("__"))
        imported = set()
        for module, bound in IMPORTS:
            imported.update(bound or [module])
        classes = set(c[0] for c in CLASSES)
        self.assertEqual(names - imported - classes, set(["perfilConsulta"]))
        self.assertTrue(classes <= names)


class NewRecords(unittest.TestCase):

    def test_defaults(self):
        f = M.Ficha()
        self.assertEqual((f.preciokWh, f.inversion, f.ahorroEnergetico, f.duracion, f.Fp),
                         (0.0, 0.0, 0.0, 10.0, 1.0))
        self.assertEqual((type(f.version), f.version), (unicode, u"0.0"))
        self.assertEqual((type(f.avisoProcesado), f.avisoProcesado), (str, ""))
        self.assertFalse(hasattr(f, "documentos"))
        self.assertIn(f, M.Ficha.objects.all())
        d = M.Documento()
        self.assertEqual((d.seGenera, d.seModifica), (False, False))
        self.assertIn(d, M.Documento.objects.all())
        self.assertRaises(TypeError, M.Documento, 1)
        a = M.Actuacion()
        self.assertIn(a, M.Actuacion.objects.all())
        self.assertRaises(TypeError, M.Actuacion, None)
        for k in (M.PropietarioAhorro, M.RepresentanteAhorro, M.Intermediario, M.RepresentanteAhorroIntermediario):
            r = k()
            self.assertIn(r, k.objects.all(), k.__name__)
        w = M.Ficha_Res070_Hueco()
        self.assertEqual((w.UhuecoExistente, w.UhuecoMejorado, w.superficie), (0.0, 0.0, 0.0))
        self.assertNotIsInstance(w, M.Ficha)
        self.assertFalse(hasattr(w, "codigo") or hasattr(w, "getDocumentacion"))

    def test_read_only_properties_refuse_assignment(self):
        for k, name in [(M.Actuacion, "ahorroEnergetico"), (M.Actuacion, "ahorroEconomico"),
                        (M.Actuacion, "existeIntermediario"), (M.Ficha, "ahorroEconomico"), (M.Ficha, "G"),
                        (M.PropietarioAhorro, "direccionCompleta"), (M.RepresentanteAhorro, "nombreCompleto"),
                        (M.Ficha_Ter030_instalacion_luminariasLED, "tiempo_utilizacion")]:
            r = k.__new__(k)
            self.assertRaises(AttributeError, setattr, r, name, 1)
        f = M.Ficha()
        f.ahorroEnergetico = 12.5   # the field of a sheet is assignable
        self.assertEqual(f.ahorroEnergetico, 12.5)

    def test_sheet_fields_before_any_calculation(self):
        for name in ["Ficha_Res060_instalacion_bombaDeCalor", "Ficha_Ter100_instalacion_bombaDeCalor"]:
            k = getattr(M, name)
            r = k.__new__(k)
            self.assertEqual([r.demandaCalefaccion, r.demandaACS, r.superficie, r.rendimientoCaldera, r.sCOPbdc,
                              r.sCOPdhw], [0.0, 0.0, 0.0, 0.92, 0.0, 0.0], name)
        k = M.Ficha_Ter011_envolvente_reformaMas25
        r = k.__new__(k)
        for base in (M.Ficha_Ter010_envolvente_reformaMas25, M.Ficha_Res010_envolvente_reformaMas25, M.Ficha):
            self.assertIsInstance(r, base)
        self.assertEqual((r.K_casoBase, r.K_cM, r.superficieEnvolvente, r.duracion), (0.0, 0.0, 0.0, 10.0))
        k = M.Ficha_Ter030_instalacion_luminariasLED
        self.assertEqual(k.__new__(k).actividad, u"Oficinas")


class Relations(unittest.TestCase):

    def test_reverse_attributes(self):
        base = host.Proyecto()
        owner = M.PropietarioAhorro()
        self.assertFalse(hasattr(base, "propietarioAhorro"))
        owner.proyecto = base
        self.assertIs(base.propietarioAhorro, owner)
        inter = M.Intermediario()
        inter.proyecto = base
        self.assertIs(base.intermediario, inter)
        self.assertIs(base.propietarioAhorro, owner)
        rep = M.RepresentanteAhorroIntermediario()
        self.assertFalse(hasattr(owner, "representante") or hasattr(inter, "representante"))
        rep.propietarioAhorro = owner
        rep.intermediario = inter
        self.assertIs(owner.representante, rep)
        self.assertIs(inter.representante, rep)

    def test_window_records_of_every_window_sheet(self):
        for name in ["Ficha_Res070_envolvente_renovacionHuecos", "Ficha_Res071_envolvente_renovacionHuecos",
                     "Ficha_Ter060_envolvente_renovacionHuecos", "Ficha_Ter061_envolvente_renovacionHuecos"]:
            k = getattr(M, name)
            sheet = k.__new__(k)
            self.assertFalse(hasattr(sheet, "huecos"), name)
            self.assertRaises(AttributeError, getattr, sheet, "huecos")
            w1, w2 = M.Ficha_Res070_Hueco(), M.Ficha_Res070_Hueco()
            w1.ficha = sheet
            w2.ficha = sheet
            self.assertEqual(list(sheet.huecos), [w1, w2], name)
            self.assertIs(w1.ficha, sheet)

    def test_sheets_of_an_action_and_documents_of_a_sheet(self):
        a = M.Actuacion()
        self.assertFalse(hasattr(a, "fichas"))
        sheets = [M.Ficha(), M.Ficha_Res010_envolvente_reformaMas25.__new__(M.Ficha_Res010_envolvente_reformaMas25)]
        for s in sheets:
            s.actuacion = a
        self.assertEqual(list(a.fichas), sheets)
        other = M.Actuacion()
        sheets[0].actuacion = other
        self.assertEqual(list(a.fichas), sheets[1:])
        self.assertEqual(list(other.fichas), sheets[:1])
        sheets[1].actuacion = None
        self.assertFalse(hasattr(a, "fichas"))


if __name__ == "__main__":
    unittest.main()
