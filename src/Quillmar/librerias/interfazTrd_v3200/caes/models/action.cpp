// The CAE action: which standardized sheets apply to a set of improvement
// measures, the savings totals, the project data and the submission of each
// sheet to the CAE management application.
#include "models.h"
#include "qs/diagnostics.h"
#include "qs/settings.h"

namespace {

const qm::Name n_Actuacion("Actuacion");
const qm::Name n_fichas("fichas");
const qm::Name n_programa("programa");
const qm::Name n_estaEnCanarias("estaEnCanarias");
const qm::Name n_medidas("medidas");
const qm::Name n_porcentaje_envolvente_rehabilitada("porcentaje_envolvente_rehabilitada");
const qm::Name n_datosIntermediario("datosIntermediario");
const qm::Name n_ahorroEconomico("ahorroEconomico");
const qm::Name n_get_parametros_calculo("get_parametros_calculo");
const qm::Name n_calculoResidencial("calculoResidencial");
const qm::Name n_calculoTerciario("calculoTerciario");
const qm::Name n_existeIntermediario("existeIntermediario");
const qm::Name n_propietarioAhorro("propietarioAhorro");
const qm::Name n_representante("representante");
const qm::Name n_postCreacionActuacionCae("postCreacionActuacionCae");
const qm::Name n_json("json");
const qm::Name n_dumps("dumps");
const qm::Name n_loads("loads");
const qm::Name n_perfilConsulta("perfilConsulta");
const qm::Name n_datosAdministrativos("datosAdministrativos");
const qm::Name n_listadoReferenciasCatastrales("listadoReferenciasCatastrales");
const qm::Name n_fechaInicio("fechaInicio");
const qm::Name n_fechaFin("fechaFin");
const qm::Name n_strftime("strftime");
const qm::Name n_keys("keys");
const qm::Name n_copy("copy");

// Flags of a whole-building set and of an installation measure.
const qm::Name n_esMejoraAislamiento("esMejoraAislamiento");
const qm::Name n_esMejoraHuecos("esMejoraHuecos");
const qm::Name n_esMejoraInstalacionesTermicas("esMejoraInstalacionesTermicas");
const qm::Name n_hay_cambio_caldera_por_BdC("hay_cambio_caldera_por_BdC");
const qm::Name n_hay_cambios_instalaciones_SolarTermicaACS("hay_cambios_instalaciones_SolarTermicaACS");
const qm::Name n_hay_cambios_instalaciones_iluminacion("hay_cambios_instalaciones_iluminacion");
const qm::Name n_hay_cambios_instalacionesTermicas_o_iluminacion("hay_cambios_instalacionesTermicas_o_iluminacion");

// ---------------------------------------------------------------- helpers

// self.conjunto.proyecto: the base project.
qm::Ref proyecto_base(PyObject* self) {
    qm::Ref conjunto = qm::getattr(self, n_conjunto);
    return qm::getattr(conjunto, n_proyecto);
}

// ---------------------------------------------------------------- constructor and totals

qm::Ref py_Actuacion_init(const qm::Call& c) {
    PyObject* self = c[0];
    qm::super_init(c, n_Actuacion, self);
    return qm::none();
}

// Whether the application project has an intermediary.
qm::Ref py_Actuacion_existeIntermediario(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref base = proyecto_base(self);
    qm::Ref aplicacion = qm::getattr(base, n_proyecto);
    if (!models::has_attr(aplicacion, n_datosIntermediario)) return qm::boolean(false);
    qm::Ref datos = qm::getattr(aplicacion, n_datosIntermediario);
    return qm::boolean(qm::ne(datos, Py_None));
}

// Sum, from the integer 0, of one value of each linked sheet, leaving out the
// values equal to any of `skip`; the float 0.0 while no sheet is linked.
// Every value is read (and compared) first, then the collected ones are
// added up in order, as sum() over a list does.
qm::Ref total(PyObject* self, const qm::Name& value, std::initializer_list<PyObject*> skip) {
    if (!models::has_attr(self, n_fichas)) return qm::real(0.0);
    qm::Ref fichas = qm::getattr(self, n_fichas);
    qm::Ref valores = qm::new_list();
    qm::Ref it = qm::iter(fichas);
    while (qm::Ref ficha = qm::next(it)) {
        qm::Ref v = qm::getattr(ficha, value);
        bool omitido = false;
        for (PyObject* s : skip) {
            if (qm::eq(v, s)) {
                omitido = true;
                break;
            }
        }
        if (!omitido) qm::append(valores, v);
    }
    qm::Ref suma = qm::integer(0);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(valores.get()); ++i) {
        qm::Ref v = qm::Ref::borrow(PyList_GET_ITEM(valores.get(), i));
        suma = qm::add(suma, v);
    }
    return suma;
}

qm::Ref py_Actuacion_ahorroEnergetico(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref guion = qm::bytes("-");
    return total(self, n_ahorroEnergetico, {guion.get()});
}

qm::Ref py_Actuacion_ahorroEconomico(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref guion = qm::bytes("-");
    qm::Ref vacio = qm::bytes("");
    return total(self, n_ahorroEconomico, {guion.get(), vacio.get()});
}

// ---------------------------------------------------------------- sheet selection

// Each flag keeps the value read from the host; its truth is taken only where
// a decision tests it, so a value that is never tested is never asked.
struct Flags {
    qm::Ref estaEnCanarias;
    qm::Ref aislamiento;
    qm::Ref hueco;
    qm::Ref instalaciones;
    qm::Ref termicas_o_iluminacion;
    qm::Ref caldera_por_BdC;
    qm::Ref solar_termica;
    qm::Ref iluminacion;
};

bool on(const qm::Ref& flag) { return flag && qm::truth(flag); }

Flags read_flags(PyObject* self, bool residencial) {
    Flags f;
    f.estaEnCanarias = qm::getattr(proyecto_base(self), n_estaEnCanarias);
    f.aislamiento = qm::boolean(false);
    f.hueco = qm::boolean(false);
    f.instalaciones = qm::boolean(false);
    qm::Ref conjunto = qm::getattr(self, n_conjunto);
    if (models::class_name_is(conjunto, "ConjuntoMedidaMejoraEdificioCompleto")) {
        qm::Ref aislamiento = qm::getattr(conjunto, n_esMejoraAislamiento);
        qm::Ref huecos = qm::getattr(conjunto, n_esMejoraHuecos);
        qm::Ref termicas = qm::getattr(conjunto, n_esMejoraInstalacionesTermicas);
        f.caldera_por_BdC = qm::getattr(conjunto, n_hay_cambio_caldera_por_BdC);
        f.solar_termica = qm::getattr(conjunto, n_hay_cambios_instalaciones_SolarTermicaACS);
        f.iluminacion = qm::getattr(conjunto, n_hay_cambios_instalaciones_iluminacion);
        f.aislamiento = aislamiento;
        f.hueco = huecos;
        // The first true one of the four installation flags, else the last.
        f.instalaciones = f.iluminacion;
        for (const qm::Ref* v : {&termicas, &f.caldera_por_BdC, &f.solar_termica}) {
            if (qm::truth(*v)) {
                f.instalaciones = *v;
                break;
            }
        }
        f.termicas_o_iluminacion = termicas;
        return f;
    }
    if (residencial && !models::has_attr(conjunto, n_medidas)) return f;
    qm::Ref medidas = qm::getattr(conjunto, n_medidas);
    qm::Ref it = qm::iter(medidas);
    while (qm::Ref medida = qm::next(it)) {
        if (models::class_name_is(medida, "MedidaMejoraAislamiento")) {
            f.aislamiento = qm::boolean(true);
        } else if (models::class_name_is(medida, "MedidaMejoraHueco")) {
            f.hueco = qm::boolean(true);
        } else if (models::class_name_is(medida, "MedidaMejoraInstalaciones")) {
            f.instalaciones = qm::boolean(true);
            f.termicas_o_iluminacion = qm::getattr(medida, n_hay_cambios_instalacionesTermicas_o_iluminacion);
            f.caldera_por_BdC = qm::getattr(medida, n_hay_cambio_caldera_por_BdC);
            f.solar_termica = qm::getattr(medida, n_hay_cambios_instalaciones_SolarTermicaACS);
            f.iluminacion = qm::getattr(medida, n_hay_cambios_instalaciones_iluminacion);
        }
    }
    return f;
}

// Creates a sheet of the named class, links it to the action and has it
// compute its parameters.
void prepara(const qm::Call& c, const char* clase) {
    PyObject* self = c[0];
    qm::Ref k = c.global(clase);
    qm::Ref ficha = qm::call(k);
    qm::setattr(ficha, n_actuacion, self);
    qm::call_method(ficha, n_get_parametros_calculo);
}

// The renovated share of the envelope compared with 25 %, read anew each time.
bool porcentaje_compara_25(PyObject* self, int op) {
    qm::Ref conjunto = qm::getattr(self, n_conjunto);
    qm::Ref p = qm::getattr(conjunto, n_porcentaje_envolvente_rehabilitada);
    qm::Ref limite = qm::real(25.0);
    return op == Py_LE ? qm::le(p, limite) : qm::gt(p, limite);
}
bool porcentaje_hasta_25(PyObject* self) { return porcentaje_compara_25(self, Py_LE); }
bool porcentaje_mas_de_25(PyObject* self) { return porcentaje_compara_25(self, Py_GT); }

qm::Ref py_Actuacion_calculoResidencial(const qm::Call& c) {
    PyObject* self = c[0];
    Flags f = read_flags(self, true);
    if (on(f.instalaciones) && (on(f.aislamiento) || on(f.hueco)) && on(f.termicas_o_iluminacion)) {
        prepara(c, "Ficha_Res080_envolvente_rehabilitacionProfunda");
    } else if (on(f.instalaciones)) {
        if (on(f.caldera_por_BdC)) prepara(c, "Ficha_Res060_instalacion_bombaDeCalor");
        if (on(f.solar_termica)) prepara(c, "Ficha_Res030_instalacion_solarTermica");
        if (on(f.iluminacion)) prepara(c, "Ficha_Ter030_instalacion_luminariasLED");
    } else if (porcentaje_hasta_25(self)) {
        if (on(f.aislamiento)) {
            prepara(c, on(f.estaEnCanarias) ? "Ficha_Res021_envolvente_reformaMenos25"
                                            : "Ficha_Res020_envolvente_reformaMenos25");
        } else if (on(f.hueco)) {
            prepara(c, on(f.estaEnCanarias) ? "Ficha_Res071_envolvente_renovacionHuecos"
                                            : "Ficha_Res070_envolvente_renovacionHuecos");
        }
    } else if (porcentaje_mas_de_25(self)) {
        prepara(c, on(f.estaEnCanarias) ? "Ficha_Res011_envolvente_reformaMas25"
                                        : "Ficha_Res010_envolvente_reformaMas25");
    }
    return qm::none();
}

qm::Ref py_Actuacion_calculoTerciario(const qm::Call& c) {
    PyObject* self = c[0];
    Flags f = read_flags(self, false);
    if (on(f.instalaciones) && (on(f.aislamiento) || on(f.hueco))) {
        prepara(c, "Ficha_Ter080_envolvente_rehabilitacionProfunda");
    } else if (on(f.instalaciones)) {
        if (on(f.iluminacion)) prepara(c, "Ficha_Ter030_instalacion_luminariasLED");
    } else if (porcentaje_hasta_25(self)) {
        if (on(f.hueco)) {
            prepara(c, on(f.estaEnCanarias) ? "Ficha_Ter061_envolvente_renovacionHuecos"
                                            : "Ficha_Ter060_envolvente_renovacionHuecos");
        }
        if (on(f.aislamiento)) {
            prepara(c, on(f.estaEnCanarias) ? "Ficha_Ter021_envolvente_reformaMenos25"
                                            : "Ficha_Ter020_envolvente_reformaMenos25");
        }
    } else if (porcentaje_mas_de_25(self)) {
        prepara(c, on(f.estaEnCanarias) ? "Ficha_Ter011_envolvente_reformaMas25"
                                        : "Ficha_Ter010_envolvente_reformaMas25");
    }
    return qm::none();
}

qm::Ref py_Actuacion_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref programa = qm::getattr(proyecto_base(self), n_programa);
    qm::Ref residencial = qm::bytes("Residencial");
    if (qm::eq(programa, residencial))
        qm::call_method(self, n_calculoResidencial);
    else
        qm::call_method(self, n_calculoTerciario);
    return qm::none();
}

// ---------------------------------------------------------------- project data

qm::Ref admin(PyObject* self) { return qm::getattr(proyecto_base(self), n_datosAdministrativos); }

qm::Ref fecha_texto(PyObject* self, const qm::Name& campo) {
    qm::Ref fecha = qm::getattr(self, campo);
    qm::Ref formato = qm::bytes("%Y-%m-%d %H:%M:%S");
    return qm::call_method(fecha, n_strftime, {formato.get()});
}

// The building and administrative data of the
// base project, entry by entry.
qm::Ref py_Actuacion_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref d = qm::new_dict();
    qm::set_item(d, qm::text("nombre"), qm::getattr(admin(self), "nombre"));
    {
        qm::Ref lista = qm::getattr(admin(self), n_listadoReferenciasCatastrales);
        qm::set_item(d, qm::text("referenciaCatastral"), qm::getitem(lista, Py_ssize_t(0)));
    }
    for (const char* k : {"nombreVia", "numeroVia", "escalera", "planta", "puerta", "codigoPostal"})
        qm::set_item(d, qm::text(k), qm::getattr(admin(self), k));
    qm::set_item(d, qm::text("provincia"), qm::getattr(proyecto_base(self), "provincia"));
    qm::set_item(d, qm::text("localidad"), qm::getattr(proyecto_base(self), "localidad"));
    qm::set_item(d, qm::bytes("utmX"), qm::integer(1));
    qm::set_item(d, qm::bytes("utmY"), qm::integer(1));
    qm::set_item(d, qm::bytes("utmUso"), qm::integer(30));
    qm::set_item(d, qm::text("zonaClimatica"), qm::getattr(proyecto_base(self), "HE1"));
    qm::set_item(d, qm::bytes("fechaInicio"), fecha_texto(self, n_fechaInicio));
    qm::set_item(d, qm::bytes("fecha"), fecha_texto(self, n_fechaFin));
    return d;
}

// ---------------------------------------------------------------- server request

// The JSON text of a value: four blanks per level, "," and ": " as
// separators, non-ASCII characters as themselves, keys in the value's order.
qm::Ref json_text(const qm::Call& c, PyObject* value) {
    qm::Ref json = c.global(n_json);
    qm::Ref dumps = qm::getattr(json, n_dumps);
    qm::Ref coma = qm::bytes(","), dos_puntos = qm::bytes(": ");
    qm::Ref separadores = qm::tuple_of({coma.get(), dos_puntos.get()});
    qm::Ref cuatro = qm::integer(4);
    return qm::call_kw(dumps, {value},
                       {{"indent", cuatro.get()}, {"separators", separadores.get()}, {"ensure_ascii", Py_False}});
}

// A new dictionary of the default profile, from the setting `perfilConsulta`
// (a JSON object as text, or a dictionary the host assigned).
qm::Ref perfil_por_defecto(const qm::Call& c) {
    qm::Ref ajuste = qs::setting(c, n_perfilConsulta);
    if (!ajuste) qm::raise_obj(PyExc_RuntimeError, qs::missing_setting_message(n_perfilConsulta.c_str()));
    qm::Ref perfil;
    if (PyDict_Check(ajuste.get())) {
        perfil = qm::call_method(ajuste, n_copy);
    } else if (qm::is_text(ajuste)) {
        qm::Ref json = c.global(n_json);
        qm::Ref loads = qm::getattr(json, n_loads);
        qm::Ref collections = qm::import_module(c.globals(), "collections");
        qm::Ref ordered = qm::getattr(collections, "OrderedDict");
        perfil = qm::call_kw(loads, {ajuste.get()}, {{"object_pairs_hook", ordered.get()}});
    }
    if (!perfil || !PyDict_Check(perfil.get()))
        qm::raise_obj(PyExc_ValueError,
                      qm::text("El ajuste 'perfilConsulta' de la configuraci\xc3\xb3n del complemento no es un objeto "
                               "JSON."));
    return perfil;
}

// The credentials a line with the server's text must not show: the caller's
// token and those of the CAE client's settings (the one the client obtains
// for the query account is masked as the credential of any "Bearer ...").
qs::Secrets request_secrets(const qm::Call& c) {
    qs::Secrets secrets;
    secrets.add(c[2]);
    qm::Ref link = qm::import_absolute("Quillmar.librerias.interfazTrd_v3200.caes.serverLink");
    qm::Ref ajustes = qm::Ref::borrow(PyModule_GetDict(link));
    if (!ajustes) throw qm::Error{};
    for (const char* name : {"client_secret", "tokenIntrospeccion", "passwordConsulta"})
        secrets.add(qm::Ref::borrow(PyDict_GetItemString(ajustes, name)));
    return secrets;
}

// The one diagnostic of a refused request, masked and on one line; what
// fails in it never fails the call, but an interrupt (an error that is not
// an Exception) passes.  Where the secrets cannot be gathered, the server's
// text is left out.
void print_error_line(const qm::Call& c, PyObject* error) {
    static const char kFormato[] = "Error en la respuesta del servidor: {}";
    qs::Secrets secrets;
    try {
        secrets = request_secrets(c);
    } catch (const qm::Error&) {
        qm::clear_error();
        qm::print_line("Error en la respuesta del servidor: ***");
        return;
    }
    qm::Ref formato = qm::text(kFormato);
    PyObject* linea = PyObject_CallMethod(formato.get(), const_cast<char*>("format"), const_cast<char*>("(O)"), error);
    if (!linea) {
        // A byte text that is not ASCII: format it as bytes instead.
        qm::clear_error();
        qm::Ref bformato = qm::bytes(kFormato);
        linea = PyObject_CallMethod(bformato.get(), const_cast<char*>("format"), const_cast<char*>("(O)"), error);
    }
    if (!linea) {
        qm::clear_error();
        qm::print_line(kFormato);
        return;
    }
    qm::Ref l = qm::Ref::steal(linea);
    qs::diag_line(l, secrets);
}

// The line of a reply that is not what the application promises (not a
// dictionary, or without the price or the saving, or either of them not a
// number): the sheet then counts as failed.  What fails in it never fails
// the call, but an interrupt passes.
void print_malformed_line(PyObject* que) {
    qm::Ref linea = qm::text("Respuesta del servidor no v\xc3\xa1lida: ");
    PyObject* l = PyUnicode_Concat(linea.get(), que);
    if (!l) {
        qm::clear_error();
        qm::print_line(linea);
        return;
    }
    qm::Ref keep = qm::Ref::steal(l);
    qm::print_line(keep);
}

// True when the owner of `attr` has a true value of it, as
// `hasattr(o, name) and o.name`.
qm::Ref true_attr(PyObject* o, const qm::Name& name) {
    if (!models::has_attr(o, name)) return qm::Ref();
    qm::Ref v = qm::getattr(o, name);
    if (!qm::truth(v)) return qm::Ref();
    return v;
}

qm::Ref party_text(const qm::Call& c, PyObject* party) {
    qm::Ref datos = qm::call_method(party, n_get_dict_datos);
    return json_text(c, datos);
}

// The request of one sheet: the JSON texts of the profile, the project data
// and the sheet's data, then, when the terms were accepted, those of the
// savings owner, the intermediary and their representatives ("{}" for each
// one not there), with the acceptance and the add-on version as given.
qm::Ref build_request(const qm::Call& c, PyObject* ficha, PyObject* perfil, PyObject* diccActuacion) {
    PyObject* self = c[0];
    PyObject* aceptado = c[3];
    PyObject* versionComplemento = c[5];

    qm::Ref vacio = qm::bytes("{}");
    qm::Ref propietario_txt = vacio, representante_txt = vacio;
    qm::Ref intermediario_txt = vacio, repr_intermediario_txt = vacio;

    qm::Ref perfil_txt = json_text(c, perfil);
    qm::Ref proyecto_txt = json_text(c, diccActuacion);
    qm::Ref ficha_txt;
    {
        qm::Ref datos = qm::call_method(ficha, n_get_dict_datos);
        ficha_txt = json_text(c, datos);
    }

    if (qm::truth(aceptado)) {
        qm::Ref propietario = qm::getattr(proyecto_base(self), n_propietarioAhorro);
        propietario_txt = party_text(c, propietario);
        if (qm::Ref rep = true_attr(propietario, n_representante)) representante_txt = party_text(c, rep);
        qm::Ref existe = qm::getattr(self, n_existeIntermediario);
        if (qm::truth(existe)) {
            qm::Ref aplicacion = qm::getattr(proyecto_base(self), n_proyecto);
            qm::Ref intermediario = qm::getattr(aplicacion, n_datosIntermediario);
            intermediario_txt = party_text(c, intermediario);
            if (qm::Ref rep = true_attr(intermediario, n_representante)) repr_intermediario_txt = party_text(c, rep);
        }
    }

    qm::Ref dicc = qm::new_dict();
    qm::set_item(dicc, qm::text("profile"), perfil_txt);
    qm::set_item(dicc, qm::text("proyecto"), proyecto_txt);
    qm::set_item(dicc, qm::text("ficha"), ficha_txt);
    qm::set_item(dicc, qm::text("propietarioAhorro"), propietario_txt);
    qm::set_item(dicc, qm::text("representantePropietarioAhorro"), representante_txt);
    qm::set_item(dicc, qm::text("intermediario"), intermediario_txt);
    qm::set_item(dicc, qm::text("representanteIntermediario"), repr_intermediario_txt);
    qm::set_item(dicc, qm::text("aceptado"), aceptado);
    qm::set_item(dicc, qm::text("versionComplemento"), versionComplemento);
    return dicc;
}

// Sends one request with the caller's token and report file; the reply of
// the server call, whatever it is.
qm::Ref send_request(const qm::Call& c, PyObject* dicc) {
    PyObject* token = c[2];
    PyObject* rutaInforme = c[4];
    qm::Ref post = c.global(n_postCreacionActuacionCae);
    return qm::call_kw(post, {}, {{"dicc", dicc}, {"token", token}, {"file", rutaInforme}});
}

// A figure of a reply as the sheet may hold it: a number (int, long or
// float, a bool is none).  Anything else would be stored as it came, and the
// sheet's economic saving multiplies the two: a text times a price of 10**8
// is a text of that many copies, built on the host's user-interface thread.
bool is_figure(PyObject* v) {
    return !PyBool_Check(v) && (PyInt_Check(v) || PyLong_Check(v) || PyFloat_Check(v));
}

// Records the reply on its sheet: the price and the saving it gives, or 0 and
// "-" when the request failed (no reply), was refused (the reply's error is
// printed) or the reply is malformed (what is wrong is printed).
void record_reply(const qm::Call& c, PyObject* ficha, PyObject* resultado) {
    static const char* const kCifras[] = {"precioCAEkWh", "ahorroEnergetico"};
    qm::Ref cifras[2];
    bool fallida = resultado == Py_None;
    if (!fallida) {
        if (!PyDict_Check(resultado)) {
            print_malformed_line(qm::text("no es un diccionario"));
            fallida = true;
        } else {
            qm::Ref claves = qm::call_method(resultado, n_keys);
            qm::Ref error_key = qm::bytes("error");
            if (qm::check(PySequence_Contains(claves, error_key))) {
                qm::Ref error = qm::getitem(resultado, error_key);
                print_error_line(c, error);
                fallida = true;
            } else {
                for (const char* clave : kCifras) {
                    qm::Ref k = qm::bytes(clave);
                    if (qm::check(PySequence_Contains(claves, k))) continue;
                    qm::Ref que = qm::text((std::string("le falta \"") + clave + "\"").c_str());
                    print_malformed_line(que);
                    fallida = true;
                    break;
                }
                // Each figure read once, and both checked before either is
                // stored.
                for (size_t i = 0; !fallida && i < 2; ++i) {
                    cifras[i] = qm::getitem(resultado, kCifras[i]);
                    if (is_figure(cifras[i])) continue;
                    qm::Ref que = qm::text((std::string("\"") + kCifras[i] + "\" no es un n\xc3\xba" "mero").c_str());
                    print_malformed_line(que);
                    fallida = true;
                }
            }
        }
    }
    if (fallida) {
        qm::setattr(ficha, n_preciokWh, qm::integer(0));
        qm::setattr(ficha, n_ahorroEnergetico, qm::text("-"));
    } else {
        qm::setattr(ficha, n_preciokWh, cifras[0]);
        qm::setattr(ficha, n_ahorroEnergetico, cifras[1]);
    }
}

// One request per linked sheet, each reply recorded on its sheet; the last
// reply, or the "no sheet" answer when no sheet is linked.
qm::Ref py_Actuacion_conexionServidorCaes(const qm::Call& c) {
    PyObject* self = c[0];
    PyObject* profile = c[1];

    qm::Ref diccActuacion = qm::call_method(self, n_get_dict_datos);
    qm::Ref perfil = qm::Ref::borrow(profile);
    bool perfil_por_ajuste = !qm::truth(perfil);
    if (perfil_por_ajuste) perfil.reset();

    qm::Ref sin_ficha = qm::new_dict();
    qm::set_item(sin_ficha, "errors", qm::text("No hay ficha estandard para esta actuaci\xc3\xb3n"));
    if (!models::has_attr(self, n_fichas)) return sin_ficha;

    qm::Ref resultado;
    qm::Ref fichas = qm::getattr(self, n_fichas);
    qm::Ref it = qm::iter(fichas);
    while (qm::Ref ficha = qm::next(it)) {
        // The default profile is needed from the first request on.
        if (!perfil) perfil = perfil_por_defecto(c);
        qm::Ref dicc = build_request(c, ficha, perfil, diccActuacion);
        resultado = send_request(c, dicc);
        record_reply(c, ficha, resultado);
    }
    if (!resultado) return sin_ficha;
    return resultado;
}

}  // namespace

namespace models {

void declare_Actuacion(qm::Init& m) {
    qm::Ref base = m.global("Model");
    qm::ClassBuilder k = m.cls(
        "Actuacion", {base.get()},
        "\n    Un conjunto de TRD5 tiene asociada una actuaci\xc3\xb3n que puede tener muchas fichas "
        "(m\xc3\xa1s f\xc3\xa1" "cil de gestionar)"
        "\n    En CAES (servidor), cada actuacion solo tiene una ficha (podr\xc3\xad" "a tener m\xc3\xa1s pq es un FK "
        "pero no lo estamos haciendo). "
        "\n\n    Al enviar de TRD5 al servidor CAES, cada ficha se convierte en una actuacion con una ficha en el "
        "servidor. "
        "\n    ");
    k.attr("objects", qm::call(m.global("Manager")));
    k.attr("conjunto", field(m, "OneToOneField", {{"model", m.global("ConjuntoMedidaMejora").get()},
                                                  {"related_name", qm::text("actuacion").get()}}));
    {
        // Both date defaults are taken now, once, each by its own call.
        qm::Ref datetime = m.global("datetime");
        qm::Ref clase = qm::getattr(datetime, "datetime");
        qm::Ref hoy = qm::call_method(clase, "today");
        k.attr("fechaInicio", field(m, "DateField", {{"verbose_name", qm::bytes("Fecha inicio de la actuaci\xf3n").get()},
                                                     {"default", hoy.get()}}));
    }
    {
        qm::Ref datetime = m.global("datetime");
        qm::Ref clase = qm::getattr(datetime, "datetime");
        qm::Ref hoy = qm::call_method(clase, "today");
        k.attr("fechaFin", field(m, "DateField", {{"verbose_name", qm::bytes("Fecha realizaci\xf3n").get()},
                                                  {"default", hoy.get()}}));
    }
    k.attr("idEnServidor",
           field(m, "FloatField",
                 {{"verbose_name", qm::text("Id con el que se ha creado en el servidor. Si no se ha creado da False").get()}}));
    k.method("__init__", {"self"}, py_Actuacion_init);
    k.property("existeIntermediario", py_Actuacion_existeIntermediario);
    k.property("ahorroEnergetico", py_Actuacion_ahorroEnergetico);
    k.property("ahorroEconomico", py_Actuacion_ahorroEconomico);
    k.method("calculo", {"self"}, py_Actuacion_calculo,
             "Chooses the standardized sheets of the measure set, creates them, links them to the action and\n"
             "prepares them.  Every call creates and links a new set: calling it twice leaves two sheets of each\n"
             "chosen kind linked, and both are then sent and counted in the totals.  Call it once per action.");
    k.method("calculoResidencial", {"self"}, py_Actuacion_calculoResidencial);
    k.method("calculoTerciario", {"self"}, py_Actuacion_calculoTerciario);
    k.method("get_dict_datos", {"self"}, py_Actuacion_get_dict_datos);
    k.method("conexionServidorCaes", {"self", qm::arg("profile") = qm::none(), qm::arg("token") = qm::none(),
             qm::arg("aceptado") = qm::boolean(false), qm::arg("rutaInforme") = qm::none(),
             qm::arg("versionComplemento") = qm::none()}, py_Actuacion_conexionServidorCaes);
    m.bind("Actuacion", k.build());
}

}  // namespace models
