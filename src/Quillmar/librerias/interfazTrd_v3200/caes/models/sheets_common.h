// Helpers shared by the measure-sheet methods: the justification headings as
// texts, the interpreter's rounding and number formats, text joining, the
// host's measure set of a sheet, the sheets' data dictionaries and unpacking.
// sheets_common.cpp is built once, as an object library that this module and
// the helpers' test module (tests/core/_sheetsCommon.cpp) both link.
#ifndef QM_CAES_MODELS_SHEETS_COMMON_H
#define QM_CAES_MODELS_SHEETS_COMMON_H

#include "qm/qm.h"
#include "qs/texts.h"

#include <initializer_list>
#include <vector>

namespace sheets {

// New unicode texts of the two justification headings (sheets.h holds their
// UTF-8 source): "SITUACIÓN DE PARTIDA" (70 characters) and "TRAS LA
// ACTUACIÓN" (72 characters).
qm::Ref situacion_partida();
qm::Ref tras_la_actuacion();

// round(valor, decimales) of the interpreter: half away from zero on the
// exact value of the double, always a float (87 gives 87.0).  Whatever the
// builtin raises passes (TypeError "a float is required" for a text or None).
qm::Ref redondear(PyObject* valor, int decimales);

// u"{:<formato>}".format(valor): "" for the plain form ("{}": 0.92, 85.0,
// 33.3333333333, None, a text unchanged), ".2f", "0.2f", ".1f", "0.1f",
// ".0f" for fixed point.  Always a unicode text; a byte text with accented
// letters is decoded as the host writes it (qs::join_text).
qm::Ref formato(PyObject* valor, const char* patron);

// partes[0] + partes[1] + ... with the interpreter's + from left to right:
// unicode and byte texts join into unicode (a byte text with accented letters
// decoded by qs::join_text); None and numbers raise as the operator does.
qm::Ref unir(std::initializer_list<PyObject*> partes);

// The justification of the envelope sheets: starting-situation heading +
// sheet.<antes> + after-action heading + sheet.<despues>, evaluated from left
// to right as the interpreter does it (each attribute is read just before it
// is added, so a failing addition stops before the next read).
qm::Ref unir_textos(PyObject* ficha, const qm::Name& antes, const qm::Name& despues);

// sheet.actuacion.conjunto, read now (every step of a sheet reads it anew).
qm::Ref conjunto(PyObject* ficha);

// A new dictionary as a dict literal of n entries makes it; fill it with
// qm::set_item in the literal's order so that it lists its keys as the
// literal would.
qm::Ref diccionario(Py_ssize_t n);
// d[u"clave"] = valor (the sheets' data have unicode keys).
void poner(PyObject* d, const char* clave, PyObject* valor);

// a, b, ... = o with n targets, as the interpreter unpacks: ValueError "need
// more than 1 value to unpack" / "too many values to unpack", TypeError when
// o is not iterable, errors of the iteration pass.
std::vector<qm::Ref> desempaquetar(PyObject* o, Py_ssize_t n);

}  // namespace sheets

#endif  // QM_CAES_MODELS_SHEETS_COMMON_H
