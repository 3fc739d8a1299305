// JSON texts checked before they are parsed: what parsing one would hold is
// estimated from the text, and texts whose parsing would take too long (long
// integers, keys that share a hash) are refused.
#ifndef QS_JSON_BUDGET_H
#define QS_JSON_BUDGET_H

#include "qm/qm.h"
#include "qs/object_memory.h"

namespace qs {

// A JSON text (bytes or unicode) about to be parsed by the interpreter's
// json.loads: refused with `error_class` (an exception class) when a number in
// it has more than kMaxNumberDigits digits, when the memory its parsed value
// would hold is estimated above `budget` bytes, or when converting its long
// integers and fractions and storing keys that share a hash would take more
// than about 0.5 s.  The estimate takes the object sizes and allocator
// rounding of the interpreter this is built for (qs/object_memory.h, so it
// follows a 32-bit interpreter's smaller objects); measured on a 64-bit one
// and a 32-bit one with 16-bit unicode, it stays within a
// tenth of the value's resident size for records, long texts, escapes, nested
// lists of numbers and wide objects.  Text that is not JSON is not refused
// here: the parser refuses it.
void check_json(PyObject* text, Py_ssize_t budget, PyObject* error_class);

}  // namespace qs

#endif  // QS_JSON_BUDGET_H
