// Solar reference tables: the July irradiation of every climate zone and
// orientation, and the total solar energy transmittance of a glazing fitted
// with blinds.
#include "qm/qm.h"

namespace {

// One row of the July irradiation table, in the order in which its entries
// are inserted: Este, NE, NO, Norte, Oeste, SE, SO, Sur, Techo.
struct FilaJulio {
    const char* zona;
    double valores[9];
};

const char* const kOrientaciones[9] = {"Este", "NE", "NO", "Norte", "Oeste", "SE", "SO", "Sur", "Techo"};

const FilaJulio kIrradiacionJulio[33] = {
    {"A1", {107.59, 92.08, 90.43, 60.7, 106.2, 86.64, 86.32, 53.96, 195.58}},
    {"A2", {119.62, 100.05, 94.66, 61.64, 113.03, 95.52, 91.6, 56.26, 216.93}},
    {"A3", {127.81, 96.73, 94.3, 59.39, 124.7, 117.82, 115.84, 89.53, 220.36}},
    {"A3c", {123.24, 104.09, 101.22, 65.16, 119.85, 96.75, 94.84, 55.46, 220.08}},
    {"A4", {132.86, 99.25, 100.69, 61.12, 133.97, 123.7, 123.83, 94.78, 235.35}},
    {"A4c", {127.09, 106.01, 108.0, 66.24, 129.54, 100.74, 102.22, 58.43, 235.08}},
    {"B1c", {111.24, 94.7, 92.0, 62.03, 107.33, 89.32, 86.49, 54.32, 195.57}},
    {"B2c", {116.52, 98.2, 99.5, 62.8, 118.23, 92.9, 94.02, 55.18, 216.9}},
    {"B2", {116.52, 98.2, 99.5, 62.8, 118.23, 92.9, 94.02, 55.18, 216.9}},
    {"B3", {121.85, 92.03, 92.07, 57.92, 122.02, 114.45, 114.64, 89.73, 220.33}},
    {"B3c", {122.46, 103.16, 101.0, 64.72, 120.03, 96.54, 95.26, 55.97, 220.11}},
    {"B4", {135.64, 101.7, 98.48, 61.0, 131.14, 125.09, 121.94, 94.13, 235.31}},
    {"B4c", {128.05, 106.88, 105.8, 66.06, 126.41, 101.19, 99.94, 57.89, 235.08}},
    {"C1", {114.47, 88.49, 84.0, 56.85, 108.06, 106.12, 101.55, 81.72, 195.77}},
    {"C1c", {107.19, 91.62, 92.94, 61.18, 109.31, 86.49, 88.17, 54.19, 195.57}},
    {"C2", {128.05, 96.61, 90.17, 58.23, 118.78, 117.89, 111.22, 88.17, 217.19}},
    {"C2c", {119.95, 101.03, 96.7, 63.06, 114.83, 94.85, 91.94, 55.33, 216.91}},
    {"C3", {128.62, 97.05, 95.24, 59.61, 125.22, 118.69, 115.69, 89.37, 220.34}},
    {"C3c", {119.36, 100.28, 100.72, 63.15, 120.49, 95.02, 96.18, 56.22, 220.1}},
    {"C4", {136.41, 101.78, 97.16, 60.36, 130.08, 126.01, 121.68, 94.84, 235.35}},
    {"C4c", {129.02, 107.93, 101.72, 64.95, 122.21, 101.38, 97.95, 57.65, 235.05}},
    {"D1", {114.54, 88.53, 82.96, 56.51, 107.19, 106.15, 101.33, 81.96, 195.8}},
    {"D1c", {105.74, 89.55, 88.3, 59.36, 103.96, 86.9, 85.63, 55.6, 195.59}},
    {"D2", {125.48, 94.76, 92.18, 58.27, 121.59, 116.31, 113.39, 88.51, 217.18}},
    {"D2c", {116.78, 98.35, 100.17, 62.98, 118.89, 93.15, 94.32, 55.16, 216.92}},
    {"D3", {124.81, 94.22, 94.95, 58.91, 125.24, 116.03, 115.91, 89.15, 220.32}},
    {"D3c", {121.33, 102.24, 99.71, 63.79, 118.9, 95.77, 94.87, 55.79, 220.1}},
    {"E1", {114.88, 88.95, 82.58, 56.67, 106.71, 106.34, 101.16, 82.09, 195.79}},
    {"E1c", {106.12, 91.03, 89.87, 60.74, 105.32, 85.63, 85.66, 53.95, 195.58}},
    {"alpha1", {108.38, 92.34, 89.43, 60.59, 104.9, 87.67, 85.65, 54.6, 195.56}},
    {"alpha2", {117.97, 99.0, 99.82, 62.89, 119.03, 94.19, 94.88, 56.0, 216.93}},
    {"alpha3", {121.5, 101.98, 100.47, 63.76, 119.73, 96.44, 95.45, 56.3, 220.11}},
    {"alpha4", {125.36, 104.21, 105.33, 64.62, 126.69, 100.0, 100.76, 58.41, 235.08}},
};

// Glazing classes and blinds colours of the transmittance table.
const char* const kColores[4] = {"blanco", "pastel", "oscuro", "negro"};

struct FilaPersianas {
    const char* vidrio;
    double valores[4];
};

const FilaPersianas kPersianas[4] = {
    {"Vidrio sencillo", {0.06, 0.11, 0.15, 0.19}},
    {"Vidrio doble", {0.05, 0.08, 0.11, 0.14}},
    {"Vidrio triple bajo emisivo", {0.03, 0.05, 0.06, 0.08}},
    {"Vidrio doble bajo emisivo", {0.03, 0.05, 0.08, 0.1}},
};

const char kDocTransmitancia[] =
    " DA-HE1  CTE 2018 - tabla 12\n"
    "        U: Transmitancia t\xc3\xa9rmica\n"
    "        color = blanco,pastel,oscuro,negro\n"
    "        Actualizamos valores de Vidrio triple bajo emisivo seg\xc3\xban documento Enero 2020\n"
    "    ";

// Glazing class names, made once at load; the classes are chosen on every
// call from the U-value.
qm::Keep g_vidrios[4];
// The comparison thresholds 5.0, 2.5 and 1.8.
qm::Keep g_umbrales[3];

// The glazing-with-blinds table, built anew for each call.
qm::Ref build_blinds_table() {
    qm::Ref tabla = qm::Ref::steal(_PyDict_NewPresized(4));
    for (const FilaPersianas& fila : kPersianas) {
        qm::Ref colores = qm::Ref::steal(_PyDict_NewPresized(4));
        for (int i = 0; i < 4; ++i) qm::set_item(colores, kColores[i], qm::real(fila.valores[i]));
        qm::Ref clave = qm::text(fila.vidrio);
        qm::set_item(tabla, clave, colores);
    }
    return tabla;
}

qm::Ref py_transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas(const qm::Call& c) {
    PyObject* U = c[0];
    PyObject* color = c[1];
    // First test that holds: U > 5.0 single, U > 2.5 double, U > 1.8
    // low-emissive double, else low-emissive triple.
    static const int kClase[4] = {0, 1, 3, 2};
    int clase = 3;
    for (int i = 0; i < 3; ++i) {
        if (qm::gt(U, g_umbrales[i])) {
            clase = i;
            break;
        }
    }
    qm::Ref tipoDeVidrio = qm::Ref::borrow(g_vidrios[kClase[clase]]);
    qm::Ref diccionarioPersianas = build_blinds_table();
    qm::Ref fila = qm::getitem(diccionarioPersianas, tipoDeVidrio);
    return qm::getitem(fila, color);
}

}  // namespace

QM_MODULE_INIT(solarTables) {
    for (int i = 0; i < 4; ++i) g_vidrios[i].clear();
    for (int i = 0; i < 3; ++i) g_umbrales[i].clear();

    // The outer table and each row are presized and filled in order, which
    // fixes the order in which the interpreter iterates over their keys.
    QM_AT;
    {
        qm::Ref tabla = qm::Ref::steal(_PyDict_NewPresized(33));
        for (const FilaJulio& fila : kIrradiacionJulio) {
            qm::Ref valores = qm::Ref::steal(_PyDict_NewPresized(9));
            for (int i = 0; i < 9; ++i) {
                qm::Ref orientacion = qm::text(kOrientaciones[i]);
                qm::set_item(valores, orientacion, qm::real(fila.valores[i]));
            }
            qm::Ref zona = qm::text(fila.zona);
            qm::set_item(tabla, zona, valores);
        }
        m.bind("diccionarioIrradiacionJulio", tabla);
    }

    QM_AT;
    for (int i = 0; i < 4; ++i) g_vidrios[i] = qm::text(kPersianas[i].vidrio);
    g_umbrales[0] = qm::real(5.0);
    g_umbrales[1] = qm::real(2.5);
    g_umbrales[2] = qm::real(1.8);
    qm::Ref blanco = qm::text("blanco");
    m.def("transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas", {"U", qm::arg("color") = blanco},
          py_transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas, kDocTransmitancia);
}
