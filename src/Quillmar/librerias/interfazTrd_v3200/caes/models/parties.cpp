// The parties of a CAE action: the savings owner, the owner's
// representative, the intermediary and the intermediary's representative.
#include "models.h"

namespace {

// These names are file-local, unlike those of names.h. The last three are looked up among the
// module's globals, where module loading binds the imported check functions.
const qm::Name n_nif("nif");
const qm::Name n_dni("dni");
const qm::Name n_apellidos("apellidos");
const qm::Name n_nombreYApellidos("nombreYApellidos");
const qm::Name n_direccion("direccion");
const qm::Name n_localidad("localidad");
const qm::Name n_provincia("provincia");
const qm::Name n_codigoPostal("codigoPostal");
const qm::Name n_telefono("telefono");
const qm::Name n_email("email");
const qm::Name n_direccionCompleta("direccionCompleta");
const qm::Name n_upper("upper");
const qm::Name n_isdigit("isdigit");
const qm::Name n_required("required");
const qm::Name n_getListaErroresDeDescriptor("getListaErroresDeDescriptor");
const qm::Name n_getInstanciaDescriptor("getInstanciaDescriptor");
const qm::Name n_comprobacionLetraNIE("comprobacionLetraNIE");
const qm::Name n_comprobacionLetraDNI("comprobacionLetraDNI");
const qm::Name n_comprobacionCIF("comprobacionCIF");

// self.getListaErroresDeDescriptor(nombreDescriptor=u"nif")
qm::Ref errores_nif(PyObject* self) {
    // The error list itself comes from the record's own getListaErroresDeDescriptor, called with
    // the keyword nombreDescriptor set to "nif". This file only decides when to ask for it.
    qm::Ref metodo = qm::getattr(self, n_getListaErroresDeDescriptor);
    qm::Ref nombre = qm::text("nif");
    return qm::call_kw(metodo, {}, {{"nombreDescriptor", nombre.get()}});
}

// The checks of the number once it is known to be non-empty: the length,
// then the kind of number by its first character.
qm::Ref valida_nif(const qm::Call& c, PyObject* self) {
    // Starts empty and is replaced only when the chosen check answers false, so a number that
    // passes gives an empty list.
    qm::Ref listaErrores = qm::new_list();
    {
        qm::Ref nif = qm::getattr(self, n_nif);
        // Any length other than exactly 9 returns the error list at once, without running a check.
        // For example, 8 characters gives the error list straight away.
        if (qm::length(nif) != 9) return errores_nif(self);
    }
    // The check's answer is kept as given; its truth is taken once the
    // descriptor of a foreigner's number has been relaxed.
    qm::Ref esCorrecto;
    qm::Ref primera;
    {
        qm::Ref nif = qm::getattr(self, n_nif);
        // Only the first character picks the check. It is uppercased first, so "x1234567L" takes
        // the same branch as "X1234567L".
        qm::Ref p = qm::getitem(nif, Py_ssize_t(0));
        primera = qm::call_method(p, n_upper);
    }
    qm::Ref X = qm::bytes("X"), Y = qm::bytes("Y"), Z = qm::bytes("Z");
    // A first letter X, Y or Z selects the foreigner's-number check. This is the only branch that
    // touches the descriptor.
    if (qm::eq(primera, X) || qm::eq(primera, Y) || qm::eq(primera, Z)) {
        qm::Ref check = c.global(n_comprobacionLetraNIE);
        qm::Ref nif = qm::getattr(self, n_nif);
        esCorrecto = qm::call(check, {nif.get()});
        qm::Ref nombre = qm::text("nif");
        qm::Ref descriptor = qm::call_method(self, n_getInstanciaDescriptor, {nombre.get()});
        // Sets required to False on the descriptor instance of the field nif that
        // getInstanciaDescriptor returns. This happens whether or not the check passed.
        qm::setattr(descriptor, n_required, Py_False);
    } else {
        qm::Ref nif = qm::getattr(self, n_nif);
        qm::Ref p = qm::getitem(nif, Py_ssize_t(0));
        // A leading digit selects the national-ID check. Any other first character, such as a
        // letter other than X, Y or Z, goes to the CIF check.
        if (qm::truth(qm::call_method(p, n_isdigit))) {
            qm::Ref check = c.global(n_comprobacionLetraDNI);
            qm::Ref nif2 = qm::getattr(self, n_nif);
            esCorrecto = qm::call(check, {nif2.get()});
        } else {
            qm::Ref check = c.global(n_comprobacionCIF);
            qm::Ref nif2 = qm::getattr(self, n_nif);
            esCorrecto = qm::call(check, {nif2.get()});
        }
    }
    // The check's answer is read with Python truth, so any falsy return counts as a failure.
    if (!qm::truth(esCorrecto)) listaErrores = errores_nif(self);
    return listaErrores;
}

// Also the intermediary's.
qm::Ref py_PropietarioAhorro_validador_nif(const qm::Call& c) {
    // No empty case is handled here. An empty nif has length 0, not 9, so it yields the error
    // list. Intermediario inherits this validator from PropietarioAhorro.
    PyObject* self = c[0];
    return valida_nif(c, self);
}

// An empty number is no error.
qm::Ref py_RepresentanteAhorro_validador_nif(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref nif = qm::getattr(self, n_nif);
        // A falsy nif (empty text or None) gives an empty list before any length check, so the
        // representative's number is optional. RepresentanteAhorroIntermediario inherits this.
        if (!qm::truth(nif)) return qm::new_list();
    }
    return valida_nif(c, self);
}

qm::Ref py_PropietarioAhorro_direccionCompleta(const qm::Call& c) {
    PyObject* self = c[0];
    // Fills the template by keyword through the text's format method and is bound as the
    // direccionCompleta property. For example, "Calle Mayor 1", "28001", "Madrid", "Madrid" gives
    // "Calle Mayor 1, 28001, Madrid (Madrid)".
    qm::Ref formato = qm::text("{direccion}, {cp}, {localidad} ({provincia})");
    qm::Ref metodo = qm::getattr(formato, n_format);
    qm::Ref direccion = qm::getattr(self, n_direccion);
    qm::Ref cp = qm::getattr(self, n_codigoPostal);
    qm::Ref localidad = qm::getattr(self, n_localidad);
    qm::Ref provincia = qm::getattr(self, n_provincia);
    return qm::call_kw(metodo, {},
                       {{"direccion", direccion.get()},
                        {"cp", cp.get()},
                        {"localidad", localidad.get()},
                        {"provincia", provincia.get()}});
}

qm::Ref py_RepresentanteAhorro_nombreCompleto(const qm::Call& c) {
    PyObject* self = c[0];
    // Fills the template with nombre and apellidos through format. It is bound as the
    // nombreCompleto property.
    qm::Ref formato = qm::text("{nombre} {apellidos})");
    qm::Ref metodo = qm::getattr(formato, n_format);
    qm::Ref nombre = qm::getattr(self, n_nombre);
    qm::Ref apellidos = qm::getattr(self, n_apellidos);
    return qm::call_kw(metodo, {}, {{"nombre", nombre.get()}, {"apellidos", apellidos.get()}});
}

// Each key is made as unicode text, so the dictionaries built here have text keys.
void put(PyObject* d, const char* key, PyObject* value) {
    qm::Ref k = qm::text(key);
    qm::set_item(d, k.get(), value);
}

// Reads the attribute when it is called, so a property name such as direccionCompleta runs that
// property.
void put_attr(PyObject* d, const char* key, PyObject* self, const qm::Name& name) {
    qm::Ref v = qm::getattr(self, name);
    put(d, key, v);
}

// The entries after the first two, shared by the owner and the intermediary.
void direccion_y_contacto(PyObject* d, PyObject* self) {
    // The "direccion" key gets the whole formatted address from the property, not the raw
    // direccion field.
    put_attr(d, "direccion", self, n_direccionCompleta);
    put_attr(d, "localidad", self, n_localidad);
    put_attr(d, "provincia", self, n_provincia);
    put_attr(d, "codigoPostal", self, n_codigoPostal);
    put_attr(d, "telefono", self, n_telefono);
    put_attr(d, "email", self, n_email);
}

qm::Ref py_PropietarioAhorro_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref d = qm::new_dict();
    {
        qm::Ref v = qm::getattr(self, n_nombreYApellidos);
        // A falsy nombreYApellidos falls back to the attribute nombre. Either way the key stays
        // "nombreYApellidos".
        if (!qm::truth(v)) v = qm::getattr(self, n_nombre);
        put(d, "nombreYApellidos", v);
    }
    {
        qm::Ref v = qm::getattr(self, n_nif);
        // In the same way, a falsy nif falls back to the attribute dni under the key "nif".
        if (!qm::truth(v)) v = qm::getattr(self, n_dni);
        put(d, "nif", v);
    }
    direccion_y_contacto(d, self);
    return d;
}

qm::Ref py_Intermediario_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref d = qm::new_dict();
    // The intermediary's dictionary has no fallbacks. Its nombre goes under "nombreYApellidos",
    // and its number goes under "dni" rather than "nif".
    put_attr(d, "nombreYApellidos", self, n_nombre);
    put_attr(d, "dni", self, n_dni);
    direccion_y_contacto(d, self);
    return d;
}

qm::Ref py_RepresentanteAhorro_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref d = qm::new_dict();
    // The representative's dictionary uses the raw direccion field and has no locality, province
    // or postal-code entries.
    put_attr(d, "apellidos", self, n_apellidos);
    put_attr(d, "nombre", self, n_nombre);
    put_attr(d, "nif", self, n_nif);
    put_attr(d, "direccion", self, n_direccion);
    put_attr(d, "telefono", self, n_telefono);
    put_attr(d, "email", self, n_email);
    return d;
}


}  // namespace

namespace models {

// Runs during module loading, after the imports, because it looks up Model, Manager, Proyecto and
// the field classes as module globals. It must run before declare_RepresentanteAhorro and
// declare_Intermediario, which look up the PropietarioAhorro it binds.
void declare_PropietarioAhorro(qm::Init& m) {
    qm::Ref base = m.global("Model");
    qm::ClassBuilder k =
        m.cls("PropietarioAhorro", {base.get()}, "\n    class: PropietarioAhorro\n    Tiene un OTO a Proyecto\n    ");
    // Each class gets its own Manager instance, made here when the class is built.
    k.attr("objects", qm::call(m.global("Manager")));
    // A one-to-one link to Proyecto. From the project it is reached as propietarioAhorro.
    k.attr("proyecto", field(m, "OneToOneField",
                             {{"model", m.global("Proyecto").get()}, {"related_name", qm::text("propietarioAhorro").get()}}));
    k.attr("nombreYApellidos",
           field(m, "CharField",
                 {{"max_length", qm::integer(100).get()},
                  {"required", Py_True},
                  {"verbose_name", qm::text("Nombre y apellidos o raz\xc3\xb3n social").get()}}));
    // max_length 9 matches the exact length of 9 that validador_nif demands.
    k.attr("nif", field(m, "CharField",
                        {{"verbose_name", qm::text("NIF/NIE").get()}, {"max_length", qm::integer(9).get()}, {"required", Py_True}}));
    k.attr("direccion",
           field(m, "CharField",
                 {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("Direcci\xc3\xb3n").get()}, {"required", Py_True}}));
    k.attr("localidad", field(m, "CharField",
                              {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("Localidad").get()}, {"required", Py_True}}));
    k.attr("codigoPostal",
           field(m, "CharField",
                 {{"max_length", qm::integer(5).get()}, {"verbose_name", qm::text("C\xc3\xb3" "digo Postal").get()}, {"required", Py_True}}));
    k.attr("provincia", field(m, "CharField",
                              {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("Provincia").get()}, {"required", Py_True}}));
    k.attr("telefono",
           field(m, "CharField",
                 {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("Tel\xc3\xa9" "fono").get()}, {"required", Py_True}}));
    k.attr("email", field(m, "CharField",
                          {{"max_length", qm::integer(200).get()},
                           {"is_email", Py_True},
                           {"verbose_name", qm::text("Correo electr\xc3\xb3nico").get()},
                           {"required", Py_True}}));
    // The bank-account fields are the only ones of this class marked not required.
    k.attr("titularCuentaBancaria",
           field(m, "CharField",
                 {{"max_length", qm::integer(100).get()}, {"verbose_name", qm::text("Titular de la cuenta").get()}, {"required", Py_False}}));
    k.attr("Iban", field(m, "CharField",
                         {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("IBAN").get()}, {"required", Py_False}}));
    k.method("validador_nif", {"self"}, py_PropietarioAhorro_validador_nif);
    // direccionCompleta is a property, so get_dict_datos reads it as an attribute without calling
    // it.
    k.property("direccionCompleta", py_PropietarioAhorro_direccionCompleta);
    k.method("get_dict_datos", {"self"}, py_PropietarioAhorro_get_dict_datos);
    m.bind("PropietarioAhorro", k.build());
}

void declare_RepresentanteAhorro(qm::Init& m) {
    qm::Ref base = m.global("Model");
    qm::ClassBuilder k = m.cls("RepresentanteAhorro", {base.get()}, "\n    class: RepresentanteAhorro\n    ");
    k.attr("objects", qm::call(m.global("Manager")));
    k.attr("nombre", field(m, "CharField",
                           {{"max_length", qm::integer(100).get()}, {"verbose_name", qm::text("Nombre").get()}, {"required", Py_True}}));
    k.attr("apellidos", field(m, "CharField",
                              {{"max_length", qm::integer(100).get()}, {"verbose_name", qm::text("Apellidos").get()}, {"required", Py_True}}));
    // Here max_length is 100, but validador_nif still demands exactly 9 characters when the number
    // is non-empty.
    k.attr("nif", field(m, "CharField",
                        {{"verbose_name", qm::text("NIF/NIE").get()}, {"max_length", qm::integer(100).get()}, {"required", Py_True}}));
    k.attr("direccion",
           field(m, "CharField",
                 {{"max_length", qm::integer(200).get()}, {"verbose_name", qm::text("Direcci\xc3\xb3n").get()}, {"required", Py_True}}));
    k.attr("email", field(m, "CharField",
                          {{"max_length", qm::integer(250).get()},
                           {"verbose_name", qm::text("Correo electr\xc3\xb3nico").get()},
                           {"is_email", Py_True},
                           {"required", Py_True}}));
    k.attr("telefono",
           field(m, "CharField",
                 {{"verbose_name", qm::text("Tel\xc3\xa9" "fono").get()}, {"max_length", qm::integer(250).get()}, {"required", Py_True}}));
    // Needs PropietarioAhorro to be bound already, because the global is looked up when this line
    // runs.
    k.attr("propietarioAhorro",
           field(m, "OneToOneField",
                 {{"model", m.global("PropietarioAhorro").get()}, {"related_name", qm::bytes("representante").get()}}));
    k.property("nombreCompleto", py_RepresentanteAhorro_nombreCompleto);
    k.method("get_dict_datos", {"self"}, py_RepresentanteAhorro_get_dict_datos);
    k.method("validador_nif", {"self"}, py_RepresentanteAhorro_validador_nif);
    m.bind("RepresentanteAhorro", k.build());
}

void declare_Intermediario(qm::Init& m) {
    // Intermediario inherits every field of PropietarioAhorro, along with validador_nif and the
    // direccionCompleta property. It overrides only proyecto and get_dict_datos.
    qm::Ref base = m.global("PropietarioAhorro");
    qm::ClassBuilder k = m.cls("Intermediario", {base.get()});
    // Redeclares proyecto with its own related name, intermediario, so a project reaches this
    // record under a different name from propietarioAhorro.
    k.attr("proyecto", field(m, "OneToOneField",
                             {{"model", m.global("Proyecto").get()}, {"related_name", qm::text("intermediario").get()}}));
    k.method("get_dict_datos", {"self"}, py_Intermediario_get_dict_datos);
    m.bind("Intermediario", k.build());
}

void declare_RepresentanteAhorroIntermediario(qm::Init& m) {
    // Inherits the representative's fields, nombreCompleto, get_dict_datos and the validator that
    // allows an empty number.
    qm::Ref base = m.global("RepresentanteAhorro");
    qm::ClassBuilder k = m.cls("RepresentanteAhorroIntermediario", {base.get()},
                               "\n    class: RepresentanteAhorroIntermediario\n    ");
    // Adds a one-to-one link to Intermediario, using the same related name representante as
    // RepresentanteAhorro uses toward PropietarioAhorro.
    k.attr("intermediario",
           field(m, "OneToOneField",
                 {{"model", m.global("Intermediario").get()}, {"related_name", qm::bytes("representante").get()}}));
    m.bind("RepresentanteAhorroIntermediario", k.build());
}

}  // namespace models
