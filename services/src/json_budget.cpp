// JSON texts checked before they are parsed (see qs/json_budget.h).
#include "qs/json_budget.h"

#include <string>

namespace qs {

namespace {

// What parsing makes, estimated from the text with the object sizes of a
// 64-bit interpreter (a 32-bit one makes about half): a dictionary 280 bytes
// and 72 per member, a list 72 bytes and 16 per item, a text 56 bytes and 4
// per character, a number 32 bytes and one per two digits.
struct JsonCost {
    unsigned long long bytes = 0;
    Py_ssize_t longest_number = 0;
};

template <class Ch>
void estimate_json(const Ch* p, Py_ssize_t n, JsonCost& cost, unsigned long long budget) {
    Py_ssize_t i = 0;
    while (i < n && cost.bytes <= budget) {
        Ch ch = p[i];
        if (ch == '"') {
            Py_ssize_t start = ++i;
            while (i < n && p[i] != '"') i += (p[i] == '\\') ? 2 : 1;
            cost.bytes += 56 + 4ULL * static_cast<unsigned long long>((i < n ? i : n) - start);
            ++i;
        } else if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.') {
            Py_ssize_t digits = 0;
            while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == '-' || p[i] == '+' || p[i] == '.' ||
                             p[i] == 'e' || p[i] == 'E')) {
                if (p[i] >= '0' && p[i] <= '9') ++digits;
                ++i;
            }
            if (digits > cost.longest_number) cost.longest_number = digits;
            if (digits > kMaxJsonNumberDigits) return;
            cost.bytes += 32 + static_cast<unsigned long long>(digits) / 2;
        } else {
            if (ch == '{') cost.bytes += 280;
            else if (ch == '[') cost.bytes += 72;
            else if (ch == ':') cost.bytes += 72;
            else if (ch == ',') cost.bytes += 16;
            else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) cost.bytes += 1;  // true, NaN...
            ++i;
        }
    }
}

}  // namespace

void check_json(PyObject* text, Py_ssize_t budget) {
    JsonCost cost;
    unsigned long long limit = budget > 0 ? static_cast<unsigned long long>(budget) : 0;
    if (PyString_Check(text)) {
        estimate_json(PyString_AS_STRING(text), PyString_GET_SIZE(text), cost, limit);
    } else if (PyUnicode_Check(text)) {
        estimate_json(PyUnicode_AS_UNICODE(text), PyUnicode_GET_SIZE(text), cost, limit);
    } else {
        return;  // left to the parser, which refuses it
    }
    if (cost.longest_number > kMaxJsonNumberDigits) {
        std::string msg = "JSON number of more than " + std::to_string(kMaxJsonNumberDigits) + " digits";
        qm::raise(PyExc_ValueError, msg.c_str());
    }
    if (cost.bytes > limit) {
        std::string msg = "JSON text whose parsing would hold more than " + std::to_string(limit) + " bytes";
        qm::raise(PyExc_ValueError, msg.c_str());
    }
}

}  // namespace qs
