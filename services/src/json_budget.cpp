// JSON texts checked before they are parsed (see qs/json_budget.h).
#include "qs/json_budget.h"

#include "qs/object_memory.h"

#include <longintrepr.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qs {

namespace {

// ------------------------------------------------ what the interpreter holds
//
// Each object's size is what qs/object_memory.h gives on the platform this
// is built for (a 32-bit build estimates with the 32-bit objects).  How
// json.loads builds its value (the interpreter's C scanner):
//   - an object is a dictionary filled member by member; a list is filled by
//     appends; neither shares anything with another;
//   - a string is a new unicode text, its keys too (nothing is shared between
//     equal keys); the empty text is shared, and so is a text of one
//     character below U+0100 made by one escape (or, from a unicode text, any
//     such character);
//   - a number with neither fraction nor exponent is an int (-5 to 256 are
//     shared), a long past what a C long holds; any other a float;
//   - true, false, null, NaN and the infinities are shared objects.

const double kDictCost = dict_bytes();
const double kListCost = list_bytes();
// A (key, value) pair: the parser gathers an object's members as a list of
// pairs, then makes the dictionary from it (both held until it is made).
const double kPairCost = tuple_bytes(2);

// The table of a dictionary of `members`, filled member by member.
double dict_table(Py_ssize_t members) { return dict_table_bytes(grown_table(members).now); }

// The item array of a list of `items` filled by appends, as the list grows
// it: an eighth more, plus 3 (6 past 8 items).
double list_items(Py_ssize_t items) {
    if (items == 0) return 0;
    Py_ssize_t allocated = 0;
    while (allocated < items) {
        const Py_ssize_t size = allocated + 1;
        allocated = size + (size >> 3) + (size < 9 ? 3 : 6);
    }
    return list_items_bytes(allocated);
}

// The code units the join of a text's pieces first makes room for: 100,
// doubled until the text fits (the text is then shrunk to its size).
Py_ssize_t joined_units(Py_ssize_t units) {
    Py_ssize_t room = 100;
    while (room < units) room *= 2;
    return room;
}

// A number with `digits` digits, `integral` when it has neither fraction nor
// exponent; `small` when it is an int the interpreter shares.
double number_cost(Py_ssize_t digits, bool integral, bool small) {
    if (!integral) return float_bytes();
    if (small) return 0;
    if (digits <= std::numeric_limits<long>::digits10) return int_bytes();
    return decimal_long_bytes(digits);
}

// A key of an object: where its text starts (after the quote) and the code
// units it makes at most.
struct Key {
    Py_ssize_t start;
    Py_ssize_t units;
};

struct Container {
    bool dict;
    Py_ssize_t members;
    double pairs;  // what the pairs gathered so far hold (an object's)
    std::size_t first_key;  // an object's keys: from this one of the open objects' keys on
};

// What parsing may spend beyond the time it takes to read the text, in
// picoseconds, at most 0.5 s for one reply (the reading itself, about 28 ns
// a byte, comes on top).
const double kWorkLimit = 5e11;

// The conversion of a long integer's digits takes time that grows with the
// square of their number: about 200 ns, 3 ns a digit and 7 ps a digit squared
// on a 64-bit interpreter, whose long digits hold 30 bits (a number of 4,300
// digits: 78 to 117 us measured, 142 us charged); counted for every number
// too long for a C long to hold every value of its digits (more than 18
// digits with a 64-bit long, more than 9 with the host's 32-bit one).  With 15-bit long digits (the 32-bit interpreter) a
// number has twice as many of them: its digits count twice, their square
// four times.
const Py_ssize_t kLongNumberDigits = std::numeric_limits<long>::digits10;
const double kLongNumberWork = 200000;
const double kLongDigitWork = 3000;
const double kLongDigitSquaredWork = 7;
const double kLongDigitsPerDigit = 30.0 / PyLong_SHIFT;

double long_number_work(Py_ssize_t digits) {
    const double d = static_cast<double>(digits) * kLongDigitsPerDigit;
    return kLongNumberWork + d * kLongDigitWork + d * d * kLongDigitSquaredWork;
}

// A number with a fraction or an exponent becomes a float: at once (about
// 40 ns) when it has at most 15 significant digits and a small exponent;
// otherwise the conversion corrects its first guess with exact arithmetic,
// which takes longer the farther the value is from 1: about 150 ns and
// 1.5 ns a power of ten, and 500 ns more below the smallest normal float
// (2.2e-308), where the floats get sparse (up to 740 ns).  Past 17 significant digits it also compares the digits with the
// float's exact value: about 50 ns a digit up to 800 (no exact value has
// more; one of 768 digits halfway between two floats takes 36 us), then 1 ns
// a digit.
const Py_ssize_t kFloatExactDigits = 15;
const long kFloatExactPowers = 22;
const double kFloatCorrectionWork = 150000;
const double kFloatPowerWork = 1500;
const long kFloatPowers = 400;  // beyond, the value is 0 or infinite at once
const long kFloatNormalPowers = 307;
const double kFloatSubnormalWork = 500000;
const Py_ssize_t kFloatFastDigits = 17;
const double kFloatDigitWork = 50000;
const double kFloatDigitsCompared = 800;
const double kFloatTailWork = 1000;

// `significant` digits, the last of them worth 10**`last_power`.
double float_work(Py_ssize_t significant, long last_power) {
    if (significant == 0) return 0;  // zero
    const long nd = static_cast<long>(significant);
    const bool exact = significant <= kFloatExactDigits &&
                       (last_power < 0 ? -last_power <= kFloatExactPowers
                                       : last_power <= kFloatExactPowers + kFloatExactDigits - nd);
    if (exact) return 0;
    const long power = last_power + nd - 1;  // of the first significant digit
    const long magnitude = std::min(std::labs(power), kFloatPowers);
    double work = kFloatCorrectionWork + kFloatPowerWork * static_cast<double>(magnitude);
    if (power < -kFloatNormalPowers) work += kFloatSubnormalWork;
    if (significant > kFloatFastDigits) {
        const double d = static_cast<double>(significant);
        work += d <= kFloatDigitsCompared
                    ? d * kFloatDigitWork
                    : kFloatDigitsCompared * kFloatDigitWork + (d - kFloatDigitsCompared) * kFloatTailWork;
    }
    return work;
}

// A dictionary compares a key it stores with every key before it of the same
// hash: keys that share a hash (the interpreter's string hash is not
// randomized, so they can be made at will) take time that grows with the
// square of their number.  One comparison: about 20 ns, and 0.54 ns a code
// unit the keys share (64-bit interpreter), charged 0.6 ns a code unit of the
// whole key.
const double kCompareWork = 20000;
const double kCompareUnitWork = 600;

double compare_work(const Key& k) { return kCompareWork + kCompareUnitWork * static_cast<double>(k.units); }

struct JsonCost {
    double bytes = 0;
    double work = 0;  // picoseconds
    // The most that one text's pieces hold while the parser gathers them:
    // a text with escapes is made of a piece for each run of plain
    // characters and one for each escape (a new object for a character from
    // U+0100 on), listed, then joined; they are let go before the next value.
    double pieces = 0;
    Py_ssize_t longest_number = 0;
};

// A character of the text: a byte of a byte text (char may be signed), or a
// code unit.
inline unsigned long unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned long unit(Py_UNICODE c) { return static_cast<unsigned long>(c); }

bool is_digit(unsigned long ch) { return ch >= '0' && ch <= '9'; }

unsigned long hex_value(unsigned long ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0x10000;  // not a hexadecimal digit: no shared character
}

// The key starting at p[start] as the parser makes it: runs of plain
// characters (a byte text's decoded from UTF-8 run by run) and escapes, a
// pair of surrogate escapes one character on a wide build.  False when the
// parser would refuse it.
template <class Ch>
bool key_units(const Ch* p, Py_ssize_t n, Py_ssize_t start, std::vector<Py_UNICODE>& out) {
    out.clear();
    Py_ssize_t i = start;
    for (;;) {
        Py_ssize_t run = i;
        while (run < n && p[run] != '"' && p[run] != '\\') ++run;
        if (run >= n) return false;
        if (run > i) {
            if constexpr (!std::is_same<Ch, char>::value) {
                out.insert(out.end(), p + i, p + run);
            } else {
                qm::Ref decoded = qm::Ref::steal_or_null(PyUnicode_DecodeUTF8(p + i, run - i, nullptr));
                if (!decoded) {
                    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) qm::fail();
                    qm::clear_error();
                    return false;
                }
                const Py_UNICODE* u = PyUnicode_AS_UNICODE(decoded.get());
                out.insert(out.end(), u, u + PyUnicode_GET_SIZE(decoded.get()));
            }
        }
        if (p[run] == '"') return true;
        i = run + 1;
        if (i >= n) return false;
        const unsigned long e = unit(p[i]);
        if (e != 'u') {
            unsigned long c = 0;
            switch (e) {
                case '"': case '\\': case '/': c = e; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                default: return false;
            }
            out.push_back(static_cast<Py_UNICODE>(c));
            i += 1;
            continue;
        }
        auto hex4 = [&](Py_ssize_t at, unsigned long& v) {
            v = 0;
            for (Py_ssize_t k = at; k < at + 4; ++k) {
                const unsigned long d = hex_value(unit(p[k]));
                if (d > 15) return false;
                v = (v << 4) | d;
            }
            return true;
        };
        Py_ssize_t end = i + 5;  // after the escape
        unsigned long c = 0;
        if (end >= n || !hex4(i + 1, c)) return false;
#ifdef Py_UNICODE_WIDE
        if ((c & 0xFC00) == 0xD800 && end + 6 < n && p[end] == '\\' && p[end + 1] == 'u') {
            unsigned long c2 = 0;
            if (!hex4(end + 2, c2)) return false;
            if ((c2 & 0xFC00) == 0xDC00) {
                c = 0x10000 + (((c - 0xD800) << 10) | (c2 - 0xDC00));
                end += 6;
            }
        }
#endif
        out.push_back(static_cast<Py_UNICODE>(c));
        i = end;
    }
}

// What making an object's dictionary spends comparing keys that share a
// hash, each with those of its hash stored before it.  An object of a few
// keys is charged as if they all shared one; the keys of a larger one are
// made and hashed as the interpreter does.  Nothing when the parser would
// refuse a key.
template <class Ch>
double key_work(const Ch* p, Py_ssize_t n, const Key* keys, std::size_t count) {
    double work = 0;
    if (count <= PyDict_MINSIZE) {
        for (std::size_t k = 0; k < count; ++k) work += static_cast<double>(k) * compare_work(keys[k]);
        return work;
    }
    std::vector<std::pair<long, std::size_t>> hashes;  // (hash, order)
    hashes.reserve(count);
    std::vector<Py_UNICODE> units;
    for (std::size_t k = 0; k < count; ++k) {
        if (!key_units(p, n, keys[k].start, units)) return 0;
        qm::Ref key = qm::Ref::steal(qm::check(PyUnicode_FromUnicode(units.data(), static_cast<Py_ssize_t>(units.size()))));
        hashes.emplace_back(qm::check_long(PyObject_Hash(key.get())), k);
    }
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t k = 0; k < hashes.size();) {
        std::size_t end = k;
        while (end < hashes.size() && hashes[end].first == hashes[k].first) ++end;
        for (std::size_t before = 0; k + before < end; ++before)
            work += static_cast<double>(before) * compare_work(keys[hashes[k + before].second]);
        k = end;
    }
    return work;
}

// Walks the text once, adding up what parsing it would hold and spend, until
// either passes its limit or a number passes kMaxNumberDigits digits.  Malformed
// text is walked as well as it goes: the parser refuses it anyway.
template <class Ch>
void estimate_json(const Ch* p, Py_ssize_t n, bool unicode, JsonCost& cost, double budget) {
    std::vector<Container> open;
    std::vector<Key> keys;  // of the objects still open, in order
    double open_pairs = 0;  // the pairs of every object still open
    bool expect_key = false;
    Py_ssize_t i = 0;
    auto value_starts = [&] {
        if (!open.empty() && !open.back().dict) ++open.back().members;
    };
    while (i < n && cost.bytes + cost.pieces <= budget && cost.work <= kWorkLimit) {
        const unsigned long ch = unit(p[i]);
        if (ch == '"') {
            const bool key = expect_key && !open.empty() && open.back().dict;
            if (key) {
                keys.push_back(Key{i + 1, 0});
                ++open.back().members;
                open.back().pairs += kPairCost;
                open_pairs += kPairCost;
                expect_key = false;
            } else {
                value_starts();
            }
            Py_ssize_t units = 0;   // code units of the text made
            Py_ssize_t raw = 0;     // characters copied as they are (bytes of a byte text)
            Py_ssize_t escapes = 0;
            unsigned long last = 0x10000;
            // The pieces the parser gathers: runs of plain characters and
            // escapes, what they hold, and how many.
            Py_ssize_t run_units = 0, run_raw = 0, pieces = 0;
            double held = 0;
            auto end_run = [&] {
                if (run_raw > 0) {
                    held += unicode_bytes(run_units, unicode ? run_units : run_raw);
                    ++pieces;
                }
                run_units = run_raw = 0;
            };
            ++i;
            while (i < n && p[i] != '"') {
                const unsigned long c = unit(p[i]);
                if (c == '\\') {
                    end_run();
                    ++escapes;
                    ++units;
                    ++pieces;
                    if (i + 1 < n && p[i + 1] == 'u') {
                        last = 0;
                        for (Py_ssize_t k = 2; k < 6; ++k)
                            last = (i + k < n) ? ((last << 4) | hex_value(unit(p[i + k]))) : 0x10000;
                        if (last > 0xFFFF) last = 0x10000;
                        if (last >= 0x100) held += unicode_bytes(1, 1);  // below U+0100 the interpreter shares it
                        i += 6;
                    } else {
                        last = 0;  // \n, \t, \", \\ ...: all below U+0100
                        i += 2;
                    }
                    continue;
                }
                ++raw;
                ++run_raw;
                last = c;
                if (unicode || c < 0x80 || c >= 0xC0) {   // not a UTF-8 continuation byte
                    ++units;
                    ++run_units;
                }
                if (!unicode && c >= 0xF0 && sizeof(Py_UNICODE) == 2) {  // a surrogate pair
                    ++units;
                    ++run_units;
                }
                ++i;
            }
            ++i;
            if (key) keys.back().units = units;
            if (escapes > 0) {
                end_run();
                held += kListCost + list_items(pieces);
            }
            // From a byte text, a run of ASCII characters is first a byte
            // string of its own, held until the text is made.
            if (!unicode && raw > 0) held += string_bytes(raw);
            if (open_pairs + held > cost.pieces) cost.pieces = open_pairs + held;
            const bool shared_one = units == 1 && last < 0x100 && (unicode || escapes == 1);
            if (units > 0 && !shared_one)
                cost.bytes += unicode_bytes(units, pieces > 1 ? joined_units(units) : (unicode || escapes > 0) ? units : raw);
        } else if (is_digit(ch) || ch == '-') {
            value_starts();
            Py_ssize_t digits = 0;
            // The digits before an exponent from the first that is not 0 to
            // the last that is not 0, and the power of ten of that last one
            // without the exponent (the point after the digits before it).
            Py_ssize_t significant = 0, pending_zeros = 0, mantissa = 0, whole = -1, last = 0;
            long power = 0;  // the exponent, held within what matters
            bool integral = true, exponent = false, exponent_negative = false;
            long long value = 0;
            const bool negative = ch == '-';
            while (i < n) {
                const unsigned long c = unit(p[i]);
                if (is_digit(c)) {
                    ++digits;
                    if (digits <= 4) value = value * 10 + static_cast<long long>(c - '0');
                    if (exponent) {
                        if (power < 100000) power = power * 10 + static_cast<long>(c - '0');
                    } else {
                        ++mantissa;
                        if (c != '0') {
                            significant += significant > 0 ? pending_zeros + 1 : 1;
                            pending_zeros = 0;
                            last = mantissa;
                        } else if (significant > 0) {
                            ++pending_zeros;
                        }
                    }
                } else if (c == '.' || c == 'e' || c == 'E') {
                    integral = false;
                    if (c == '.' && !exponent) whole = mantissa;
                    if (c != '.') exponent = true;
                } else if (c == '-' || c == '+') {
                    if (exponent) exponent_negative = c == '-';
                } else {
                    break;
                }
                ++i;
            }
            if (digits > cost.longest_number) cost.longest_number = digits;
            if (integral && digits > kLongNumberDigits) cost.work += long_number_work(digits);
            if (!integral) {
                if (whole < 0) whole = mantissa;
                const long scale = static_cast<long>(std::min<Py_ssize_t>(whole - last, 1000000));
                cost.work += float_work(significant, (exponent_negative ? -power : power) +
                                                         std::max(scale, -1000000L));
            }
            if (digits > kMaxNumberDigits) return;
            const bool small = digits <= 3 && (negative ? value <= 5 : value <= 256);
            cost.bytes += number_cost(digits, integral, small);
        } else if (ch == '{' || ch == '[') {
            value_starts();
            open.push_back(Container{ch == '{', 0, 0, keys.size()});
            expect_key = ch == '{';
            cost.bytes += ch == '{' ? kDictCost : kListCost;
            ++i;
        } else if (ch == '}' || ch == ']') {
            if (!open.empty()) {
                const Container& done = open.back();
                cost.bytes += done.dict ? dict_table(done.members) : list_items(done.members);
                if (done.dict) {
                    cost.work += key_work(p, n, keys.data() + done.first_key, keys.size() - done.first_key);
                    keys.resize(done.first_key);
                    // Made from its pairs: the list of them and the pairs
                    // are held with the dictionary, which grows its table
                    // (the old one held while the new one fills).
                    const double making = open_pairs + kListCost + list_items(done.members) +
                                          dict_table(done.members) / 2;
                    if (making > cost.pieces) cost.pieces = making;
                    open_pairs -= done.pairs;
                }
                open.pop_back();
            }
            expect_key = false;
            ++i;
        } else if (ch == ',') {
            expect_key = !open.empty() && open.back().dict;
            ++i;
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            value_starts();  // true, false, null, NaN, Infinity: shared
            while (i < n && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z'))) ++i;
        } else {
            ++i;  // blanks, ':'
        }
    }
    // Containers left open (a cut text) still count.
    for (const Container& c : open) cost.bytes += c.dict ? dict_table(c.members) : list_items(c.members);
}

}  // namespace

void check_json(PyObject* text, Py_ssize_t budget, PyObject* error_class) {
    JsonCost cost;
    const double limit = budget > 0 ? static_cast<double>(budget) : 0;
    if (PyString_Check(text)) {
        estimate_json(PyString_AS_STRING(text), PyString_GET_SIZE(text), false, cost, limit);
    } else if (PyUnicode_Check(text)) {
        estimate_json(PyUnicode_AS_UNICODE(text), PyUnicode_GET_SIZE(text), true, cost, limit);
    } else {
        return;  // left to the parser, which refuses it
    }
    if (cost.longest_number > kMaxNumberDigits) {
        std::string msg = "the server's reply holds a JSON number of more than " +
                          std::to_string(kMaxNumberDigits) + " digits";
        qm::raise(error_class, msg.c_str());
    }
    if (cost.work > kWorkLimit) {
        qm::raise(error_class,
                  "the server's reply is JSON whose parsing would take too long (long integers, or keys that share a hash)");
    }
    if (cost.bytes + cost.pieces > limit) {
        std::string msg = "the server's reply is JSON whose parsing would hold more than " +
                          std::to_string(budget > 0 ? budget : 0) + " bytes";
        qm::raise(error_class, msg.c_str());
    }
}

}  // namespace qs
