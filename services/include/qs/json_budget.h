// JSON texts checked before they are parsed: what parsing one would hold is
// estimated from the text, and numbers whose conversion would take too long
// are refused.
#ifndef QS_JSON_BUDGET_H
#define QS_JSON_BUDGET_H

#include "qm/qm.h"

namespace qs {

// Digits of a number in a JSON text: later interpreters refuse text to
// integer conversions beyond this, since the conversion takes quadratic time.
constexpr Py_ssize_t kMaxJsonNumberDigits = 4300;

// A JSON text (bytes or unicode) about to be parsed: ValueError when a number
// in it has more than kMaxJsonNumberDigits digits, or when what parsing it
// would make is estimated above `budget` bytes.
void check_json(PyObject* text, Py_ssize_t budget);

}  // namespace qs

#endif  // QS_JSON_BUDGET_H
