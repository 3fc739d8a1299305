// TER030: lighting replaced by LED; installed power before and after the
// measure and the yearly hours of use of the building's activity.
#include "sheets.h"
#include "sheets_common.h"

namespace {
const qm::Name n_potenciaInstaladaIluminacion("potenciaInstaladaIluminacion");
const qm::Name n_potencia_anterior("potencia_anterior");
const qm::Name n_potencia_nueva("potencia_nueva");
const qm::Name n_actividad("actividad");
const qm::Name n_tiempo_utilizacion("tiempo_utilizacion");

struct Horas {
    const char* actividad;
    long horas;
};
const Horas kHoras[] = {{"Oficinas", 2500},
                        {"Edificios educativos", 2000},
                        {"Hospitales", 5000},
                        {"Hoteles", 5000},
                        {"Restaurantes", 2500},
                        {"Instalaciones deportivas", 4000},
                        {"Comercio mayorista y minorista", 5000},
                        {"Industrias de fabricaci\xc3\xb3n", 4000}};

// W of a host object in kW: potencia / 1000.0.
qm::Ref en_kW(PyObject* o) {
    qm::Ref w = qm::getattr(o, n_potenciaInstaladaIluminacion);
    qm::Ref mil = qm::real(1000.0);
    return qm::div(w, mil);
}
}  // namespace

namespace sheets {

qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_tiempo_utilizacion(const qm::Call& c) {
    PyObject* self = c[0];
    // The table is a dictionary of unicode keys, looked up as the interpreter
    // looks a key up (a byte text finds its ASCII twin; anything else missing
    // raises KeyError with the key).
    qm::Ref tabla = qm::new_dict();
    for (const Horas& h : kHoras) {
        qm::Ref clave = qm::text(h.actividad);
        qm::Ref valor = qm::integer(h.horas);
        qm::set_item(tabla, clave, valor);
    }
    qm::Ref actividad = qm::getattr(self, n_actividad);
    return qm::getitem(tabla, actividad);
}

qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref cj = conjunto(self);
        qm::Ref base = qm::getattr(cj, n_proyecto);
        qm::Ref kw = en_kW(base);
        qm::setattr(self, n_potencia_anterior, redondear(kw, 3));
    }
    {
        qm::Ref cj = conjunto(self);
        // A measure set whose improved project cannot be read has none.
        qm::Ref mejorado = qm::getattr_or_null(cj, n_proyectoMejorado);
        bool hay_mejorado = mejorado && qm::truth(mejorado);
        qm::Ref kw;
        if (hay_mejorado) {
            kw = en_kW(mejorado);
        } else {
            qm::Ref cj2 = conjunto(self);
            kw = en_kW(cj2);
        }
        qm::setattr(self, n_potencia_nueva, kw);
    }
    {
        qm::Ref kw = qm::getattr(self, n_potencia_nueva);
        qm::setattr(self, n_potencia_nueva, redondear(kw, 3));
    }
    return qm::none();
}

qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref codigo = qm::getattr(self, n_codigo);
    qm::Ref antes = qm::getattr(self, n_potencia_anterior);
    qm::Ref despues = qm::getattr(self, n_potencia_nueva);
    qm::Ref horas = qm::getattr(self, n_tiempo_utilizacion);
    qm::Ref h1 = situacion_partida();
    qm::Ref h2 = tras_la_actuacion();
    qm::Ref justificacion = unir({h1.get(), h2.get()});
    qm::Ref d = diccionario(5);
    poner(d, "codigo", codigo);
    poner(d, "potencia_anterior", antes);
    poner(d, "potencia_nueva", despues);
    poner(d, "tiempo_utilizacion", horas);
    poner(d, "justificacion", justificacion);
    return d;
}

}  // namespace sheets
