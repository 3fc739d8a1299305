// The reader of the opcodes (see reader.h): the stream, the stack and the
// memo, values, tuples, lists and dictionaries, and run(), each opcode in
// the states the writers produce.
#include "reader.h"

#include <cstring>
#include <string>

namespace materialsstore {
namespace reading {

namespace {

// Gives the pickle opcode name used in refusal messages; the one-, two- and four-byte forms of
// PUT, GET and TUPLE share one name, and any byte not listed becomes "?".
const char* opcode_name(unsigned char op) {
    switch (op) {
    case '0': return "POP";
    case '1': return "POP_MARK";
    case '2': return "DUP";
    case 'a': return "APPEND";
    case 'e': return "APPENDS";
    case 's': return "SETITEM";
    case 'u': return "SETITEMS";
    case 'l': return "LIST";
    case 'd': return "DICT";
    case 'p': case 'q': case 'r': return "PUT";
    case 'g': case 'h': case 'j': return "GET";
    case 'R': return "REDUCE";
    case 'i': return "INST";
    case 'o': return "OBJ";
    case 'b': return "BUILD";
    case 'P': return "PERSID";
    case 'Q': return "BINPERSID";
    case 0x81: return "NEWOBJ";
    case 0x82: return "EXT1";
    case 0x83: return "EXT2";
    case 0x84: return "EXT4";
    case 0x80: return "PROTO";
    case '.': return "STOP";
    case 't': case 0x85: case 0x86: case 0x87: return "TUPLE";
    default: return "?";
    }
}

// The opcodes of protocols 1 and 2.
bool binary_opcode(unsigned char op) {
    // An opcode counts as binary if it is one of the listed protocol 1 and 2 characters or any
    // byte from 0x80 up; run() uses this to refuse a binary stream in text-only mode.
    return std::strchr("GJKM)]}eu1qhjrTUXoQ", op) != nullptr || op >= 0x80;
}

// A decimal integer as the writers write it: "0", or digits without a
// leading zero, after an optional minus sign (`sign`); gives the digits.
bool canonical_integer(const char* s, std::size_t n, bool sign, std::size_t* digits) {
    // With `sign`, a leading '-' is skipped. For example, "-0" gives one digit and "-" is refused,
    // because nothing follows the sign.
    std::size_t i = 0;
    if (sign && n > 0 && s[0] == '-') i = 1;
    if (i == n) return false;
    // A leading zero is allowed only when it is the whole number. "0" passes, while "007" and
    // "-01" are refused.
    if (s[i] == '0' && n - i > 1) return false;
    for (std::size_t k = i; k < n; ++k)
        if (!is_digit(s[k])) return false;
    *digits = n - i;
    return true;
}

}  // namespace

// Every refusal for an opcode in a state the writers never produce goes through here, naming the
// opcode and the situation in `where`.
void Reader::out_of_place(unsigned char op, const char* where) {
    refuse("tiene la operaci\xc3\xb3n %s donde ning\xc3\xban escritor de pickle la escribe (%s)", opcode_name(op),
           where);
}

void Reader::too_many_digits() {
    refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(qs::kMaxNumberDigits));
}

// Refuses `v` when its absolute value reaches 10 to the power kMaxNumberDigits, meaning it has
// more digits than allowed. For example, with a bound of 3 digits, 999 passes and 1000 is refused.
void Reader::within_digits(PyObject* v) {
    // The power of ten is built on first use and kept in bound_ for later calls.
    if (!bound_) {
        qm::Ref digits = qm::integer(static_cast<long>(qs::kMaxNumberDigits));
        bound_ = qm::Ref::steal(qm::check(PyNumber_Power(qm::integer(10).get(), digits.get(), Py_None)));
    }
    qm::Ref magnitude = qm::Ref::steal(qm::check(PyNumber_Absolute(v)));
    if (qm::check(PyObject_RichCompareBool(magnitude.get(), bound_.get(), Py_GE))) too_many_digits();
}

// Scans down from the top of the stack for the nearest mark, which is an entry with no object as
// pushed by '(', and returns its index. Refuses if no mark exists.
std::size_t Reader::mark_of(unsigned char op) {
    for (std::size_t k = stack_.size(); k > 0; --k)
        if (!stack_[k - 1].obj) return k - 1;
    out_of_place(op, "sin marca");
}

// Requires the top `n` entries to exist and none of them to be a mark.
void Reader::need(std::size_t n, unsigned char op) {
    if (stack_.size() < n) out_of_place(op, "con la pila vac\xc3\xad" "a");
    for (std::size_t k = stack_.size() - n; k < stack_.size(); ++k)
        if (!stack_[k].obj) out_of_place(op, "sobre una marca");
}

// The node of a container of the value: every one was made by the reader.
std::uint32_t Nodes::node_of(PyObject* o) const {
    // Only objects the reader recorded in by_object_ have a node. Any other object is refused by
    // throwing Refusal.
    auto found = by_object_.find(o);
    if (found == by_object_.end()) throw Refusal{"guarda un objeto que el lector no hizo"};
    return found->second;
}

// Builds a tuple from the entries at `from` and above, moving their references into it and
// recording a node for it.
void Reader::make_tuple(std::size_t from) {
    Py_ssize_t n = static_cast<Py_ssize_t>(stack_.size() - from);
    // An empty tuple is pushed without a node, holding, work or depth charge.
    if (n == 0) {
        pop_to(from);
        push(qm::Ref::steal(PyTuple_New(0)));
        return;
    }
    qm::Ref t = qm::Ref::steal(PyTuple_New(n));
    budget_.hold(size_of(t.get()));
    // Hash and compare work start at one tuple node's charge and add each item's. Depth is the
    // deepest item plus one, and the tuple stays hashable only if every item is.
    std::uint64_t hash_work = kTupleNodeWork, compare_work = kTupleNodeWork, depth = 0, byte_texts = 0;
    bool hashable = true, unicode = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Entry& e = stack_[from + static_cast<std::size_t>(i)];
        Info k = info(e);
        hash_work = add_saturated(hash_work, k.hash_work);
        compare_work = add_saturated(compare_work, k.compare_work);
        byte_texts = add_saturated(byte_texts, k.byte_texts);
        unicode = unicode || k.unicode;
        // An item that is an open container (a list or dict still being filled) adds no depth
        // here. Its depth is known only once the value is finished, which is what check_nesting
        // walks.
        std::uint64_t d = k.open ? 0 : k.depth;
        if (d > depth) depth = d;
        hashable = hashable && k.hashable;
        taken(k);
        PyTuple_SET_ITEM(t.get(), i, take_entry(e).release());
    }
    stack_.resize(from);
    std::uint32_t node = new_node(t, kTuple, depth + 1, hash_work, compare_work, hashable, false, byte_texts, unicode);
    push(std::move(t), node);
}

// Appends the entries from `from` to the top onto the list being filled at `target`, then pops
// them. Only a filler list is accepted.
void Reader::append_items(std::size_t target, std::size_t from, unsigned char op) {
    Entry& t = stack_[target];
    if (!t.filler || nodes_[t.node].kind != kList) out_of_place(op, "sobre algo que no es la lista que se llena");
    Node& n = nodes_[t.node];
    PyObject* list = n.obj.get();
    std::uint64_t depth = n.depth;
    for (std::size_t k = from; k < stack_.size(); ++k) {
        Info i = info(stack_[k]);
        // The list's depth is at least 1 + each item's depth; an open item counts as 1. For
        // example, appending a closed tuple of depth 2 raises the list to 3.
        std::uint64_t d = i.open ? 1 : 1 + static_cast<std::uint64_t>(i.depth);
        if (d > depth) depth = d;
        taken(i);
        // Only the growth of the list's size, before and after each append, is held against the
        // budget.
        std::uint64_t before = size_of(list);
        qm::Ref item = take_entry(stack_[k]);
        qm::check(PyList_Append(list, item.get()));
        budget_.hold(grown(size_of(list), before));
    }
    pop_to(from);
    budget_.deep(depth);
    // The new depth is checked against the budget before it is stored on the list's node.
    nodes_[stack_[target].node].depth = static_cast<std::uint32_t>(depth);
}

// Sets key/value pairs from `from` up onto the dict being filled at `target`. Entries are read two
// at a time and an odd trailing one is left for pop_to. Only a filler dict is accepted.
void Reader::set_items(std::size_t target, std::size_t from, unsigned char op) {
    Entry& t = stack_[target];
    if (!t.filler || nodes_[t.node].kind != kDict) out_of_place(op, "sobre algo que no es el diccionario que se llena");
    std::uint32_t node = t.node;
    std::uint64_t depth = nodes_[node].depth;
    for (std::size_t k = from; k + 1 < stack_.size(); k += 2) {
        Info ki = info(stack_[k]);
        Info vi = info(stack_[k + 1]);
        std::uint64_t d = 1 + (ki.open ? 0 : static_cast<std::uint64_t>(ki.depth));
        if (d > depth) depth = d;
        d = 1 + (vi.open ? 0 : static_cast<std::uint64_t>(vi.depth));
        if (d > depth) depth = d;
        // Each key is counted into the dict's key table before it is inserted.
        keys_.count_key(keys_.table_of(nodes_[node].table), stack_[k].obj.get(), ki, 1);
        taken(ki);
        taken(vi);
        PyObject* dict = nodes_[node].obj.get();
        std::uint64_t before = size_of(dict);
        qm::Ref key = take_entry(stack_[k]);
        qm::Ref value = take_entry(stack_[k + 1]);
        qm::check(PyDict_SetItem(dict, key.get(), value.get()));
        budget_.hold(grown(size_of(dict), before));
    }
    pop_to(from);
    budget_.deep(depth);
    nodes_[node].depth = static_cast<std::uint32_t>(depth);
}

// Memo keys: indexes as the writers number them, at most one left out past
// the highest put (cPickle starts at 1).
void Reader::put(std::uint64_t key) {
    need(1, 'p');
    // With three memo slots, key 4 is accepted (slot 3 stays empty) and key 5 is refused.
    if (key > memo_.size() + 1) out_of_place('p', "con una clave que sigue a ninguna de las ya guardadas");
    // Putting twice under the same filled key is refused; an empty slot left by a skipped key may
    // be filled later.
    if (key < memo_.size() && memo_[static_cast<std::size_t>(key)].obj)
        out_of_place('p', "con una clave ya guardada");
    // Empty slots are added up to `key`, each checked by budget_.room against memo_counted_.
    while (memo_.size() <= key) {
        budget_.room(memo_, memo_counted_);
        memo_.push_back(Entry{qm::Ref(), kNoNode, false});
    }
    const Entry& top = stack_.back();
    // The memo shares the top object and its node with the stack, stored with the flag false, as
    // GET pushes it.
    memo_[static_cast<std::size_t>(key)] = Entry{top.obj, top.node, false};
}

// GET of a key never put, or of a skipped empty slot, is refused.
void Reader::get(std::uint64_t key) {
    if (key >= memo_.size() || !memo_[static_cast<std::size_t>(key)].obj)
        out_of_place('g', "con una clave que no se ha guardado");
    const Entry& e = memo_[static_cast<std::size_t>(key)];
    push(e.obj, e.node, false);
}

// The key of PUT or GET: a decimal index on a line (protocol 0), one byte,
// or four bytes, not negative.
std::uint64_t Reader::memo_key(unsigned char op) {
    // 'q' and 'h' carry a one-byte key. 'r' and 'j' carry a signed four-byte key, and negative
    // values are refused.
    if (op == 'q' || op == 'h') return le(1);
    if (op == 'r' || op == 'j') {
        std::int64_t key = le_signed4();
        if (key < 0) out_of_place(op, "con una clave negativa");
        return static_cast<std::uint64_t>(key);
    }
    std::size_t n = 0, digits = 0;
    const char* s = line(&n);
    // The text form must be canonical and unsigned, with at most 10 digits, so the loop below fits
    // in 64 bits.
    if (!canonical_integer(s, n, false, &digits) || digits > 10) out_of_place(op, "con una clave que no es un \xc3\xadndice");
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < n; ++i) key = key * 10 + static_cast<std::uint64_t>(s[i] - '0');
    return key;
}

// The digits of an integer's line (all that is left where the stream cuts
// it short) are within the bound, before the text is converted here or by
// the pickle module, whatever else the line holds.
void Reader::digits_before_end() {
    // Counts digit characters up to the newline, or to the end of the stream if there is none, so
    // an overlong number is refused before line() or any conversion handles it.
    const char* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
    const char* stop = nl ? nl : end_;
    std::int64_t digits = 0;
    for (const char* q = p_; q < stop; ++q)
        if (is_digit(*q)) ++digits;
    if (digits > qs::kMaxNumberDigits)
        too_many_digits();
}

void Reader::read_int() {
    std::size_t n = 0, digits = 0;
    digits_before_end();
    const char* s = line(&n);
    // "00" and "01" are protocol 0's False and True and become booleans, not integers.
    if (n == 2 && s[0] == '0' && (s[1] == '0' || s[1] == '1')) {
        push(qm::boolean(s[1] == '1'));
        return;
    }
    if (!canonical_integer(s, n, true, &digits)) fault(false);
    if (static_cast<std::int64_t>(digits) > qs::kMaxNumberDigits)
        too_many_digits();
    // Conversion cost grows with the square of the digit count. For example, 1,000 digits charge
    // 1,000,000 / kIntegerTextDivisor.
    budget_.work(digits * digits / kIntegerTextDivisor);
    std::string text(s, n);
    PyObject* v = PyInt_FromString(const_cast<char*>(text.c_str()), nullptr, 10);
    if (!v) conversion_failed();
    push_value(v);
}

void Reader::read_long() {
    std::size_t n = 0, digits = 0;
    digits_before_end();
    const char* s = line(&n);
    // LONG's text must end in 'L', which is dropped before the check and conversion. For example,
    // "123L" converts "123", while "L" alone is refused.
    if (n < 2 || s[n - 1] != 'L' || !canonical_integer(s, n - 1, true, &digits)) fault(false);
    if (static_cast<std::int64_t>(digits) > qs::kMaxNumberDigits)
        too_many_digits();
    budget_.work(digits * digits / kIntegerTextDivisor);
    std::string text(s, n - 1);
    PyObject* v = PyLong_FromString(const_cast<char*>(text.c_str()), nullptr, 10);
    if (!v) conversion_failed();
    push_value(v);
}

void Reader::read_float() {
    std::size_t n = 0;
    const char* s = line(&n);
    // What repr writes: no blank, no NUL, a few characters.
    if (n == 0 || n > 64) fault(false);
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == 0 || s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f') fault(false);
    std::string text(s, n);
    char* stop = nullptr;
    // A result of -1.0 with a Python error set means the conversion failed. The stop pointer must
    // land exactly at the end, so trailing characters are a fault.
    double v = PyOS_string_to_double(text.c_str(), &stop, nullptr);
    if (v == -1.0 && PyErr_Occurred()) conversion_failed();
    if (stop != text.c_str() + n) fault(false);
    push_value(PyFloat_FromDouble(v));
}

// STRING: a quoted text, its escapes decoded as the pickle module decodes
// them.
void Reader::read_string() {
    std::size_t n = 0;
    const char* s = line(&n);
    // The text must start and end with the same quote, either single or double, and only what lies
    // between is decoded.
    if (n < 2 || (s[0] != '\'' && s[0] != '"') || s[n - 1] != s[0]) fault(false);
    PyObject* v = PyString_DecodeEscape(s + 1, static_cast<Py_ssize_t>(n - 2), nullptr, 0, nullptr);
    if (!v) conversion_failed();
    push_value(v);
}

qm::Ref Reader::run() {
    for (;;) {
        // Keeps the position of the opcode's first byte before it is consumed.
        op_ = p_;
        // Reaching the end of the stream before STOP is a fault.
        if (p_ == end_) fault(true);
        const unsigned char op = static_cast<unsigned char>(*p_++);
        if (binary_opcode(op)) {
            if (text_only_)
                refuse("escrito en un protocolo binario se ha le\xc3\xad" "do en modo texto");
            binary_ = true;
        }
        switch (op) {
        case '(':
            push(qm::Ref());
            break;
        case '.': {
            // STOP needs exactly one value on the stack and no mark.
            if (stack_.size() != 1 || !stack_[0].obj) out_of_place(op, "con una pila que no guarda un valor solo");
            qm::Ref value = take_entry(stack_[0]);
            stack_.clear();
            // The nesting walk runs only when open_taken_ is set, that is, when an open container
            // went into another value.
            if (open_taken_) check_nesting(value.get(), nodes_, budget_);
            return value;
        }
        case '0':
            if (stack_.empty()) out_of_place(op, "con la pila vac\xc3\xad" "a");
            pop_to(stack_.size() - 1);
            break;
        case '1':
            pop_to(mark_of(op));
            break;
        case 'F':
            read_float();
            break;
        case 'G': {
            // BINFLOAT reads an 8-byte big-endian IEEE double; -1.0 with an error set means
            // unpacking failed.
            const unsigned char* b = reinterpret_cast<const unsigned char*>(take(8));
            double v = _PyFloat_Unpack8(b, 0);
            if (v == -1.0 && PyErr_Occurred()) conversion_failed();
            push_value(PyFloat_FromDouble(v));
            break;
        }
        case 'I':
            read_int();
            break;
        case 'J':
            push_value(PyInt_FromLong(static_cast<long>(le_signed4())));
            break;
        case 'K':
            push_value(PyInt_FromLong(static_cast<long>(le(1))));
            break;
        case 'M':
            push_value(PyInt_FromLong(static_cast<long>(le(2))));
            break;
        case 'L':
            read_long();
            break;
        case 0x8a:
        case 0x8b: {
            // LONG1 has a one-byte length and LONG4 a signed four-byte one; the bytes are a
            // little-endian signed integer, and length 0 means 0.
            std::int64_t n = op == 0x8a ? static_cast<std::int64_t>(le(1)) : le_signed4();
            const unsigned char* b = reinterpret_cast<const unsigned char*>(take(n));
            // Held to the digits of an integer written in text.
            if (n > kMaxLongBytes)
                too_many_digits();
            push_value(n == 0 ? PyLong_FromLong(0)
                              : _PyLong_FromByteArray(b, static_cast<std::size_t>(n), 1, 1));
            // Near kMaxLongBytes the byte count alone does not settle the digit count, so the
            // value itself is compared with the power of ten.
            if (n >= kMaxLongBytes - 1) within_digits(stack_.back().obj.get());
            break;
        }
        case 'N':
            push(qm::none());
            break;
        case 0x88:
        case 0x89:
            push(qm::boolean(op == 0x88));
            break;
        case 'S':
            read_string();
            break;
        case 'T':
        case 'U': {
            // SHORT_BINSTRING ('U') has a one-byte length and BINSTRING ('T') a signed four-byte
            // one.
            std::int64_t n = op == 'U' ? static_cast<std::int64_t>(le(1)) : le_signed4();
            const char* s = take(n);
            push_value(PyString_FromStringAndSize(s, static_cast<Py_ssize_t>(n)));
            break;
        }
        case 'V': {
            std::size_t n = 0;
            const char* s = line(&n);
            // UNICODE ('V') is a raw-unicode-escape line; BINUNICODE ('X') below is
            // length-prefixed UTF-8.
            PyObject* v = PyUnicode_DecodeRawUnicodeEscape(s, static_cast<Py_ssize_t>(n), nullptr);
            if (!v) conversion_failed();
            push_value(v);
            break;
        }
        case 'X': {
            std::int64_t n = le_signed4();
            const char* s = take(n);
            PyObject* v = PyUnicode_DecodeUTF8(s, static_cast<Py_ssize_t>(n), nullptr);
            if (!v) conversion_failed();
            push_value(v);
            break;
        }
        case ')':
            push(qm::Ref::steal(PyTuple_New(0)));
            break;
        case 't':
            make_tuple(mark_of(op) + 1);
            // The mark goes with the items.
            stack_.erase(stack_.end() - 2);
            break;
        case 0x85:
        case 0x86:
        case 0x87: {
            // 0x85, 0x86 and 0x87 take 1, 2 and 3 items.
            std::size_t n = op - 0x84;
            need(n, op);
            make_tuple(stack_.size() - n);
            break;
        }
        case ']':
        case '}':
        case 'l':
        case 'd': {
            if (op == 'l' || op == 'd') {
                // LIST and DICT must find their mark on top, with nothing after it, and remove it.
                std::size_t k = mark_of(op);
                if (k + 1 != stack_.size()) out_of_place(op, "con elementos");
                stack_.pop_back();
            }
            bool list = op == ']' || op == 'l';
            qm::Ref made = qm::Ref::steal(list ? PyList_New(0) : PyDict_New());
            budget_.hold(size_of(made.get()));
            // A new list or dict starts at depth 1 and is pushed as a filler, the only entry
            // APPEND and SETITEM accept.
            std::uint32_t node = new_node(made, list ? kList : kDict, 1, 1, 0, false, true);
            push(std::move(made), node, true);
            break;
        }
        case 'a':
            need(2, op);
            append_items(stack_.size() - 2, stack_.size() - 1, op);
            break;
        case 's':
            need(3, op);
            set_items(stack_.size() - 3, stack_.size() - 2, op);
            break;
        case 'e':
        case 'u': {
            std::size_t k = mark_of(op);
            std::size_t count = stack_.size() - k - 1;
            // The container being filled must sit just below the mark.
            if (k == 0) out_of_place(op, "sin nada debajo de la marca");
            // cPickle ends a container of a multiple of 1,000 items with an
            // empty batch.
            if (op == 'u' && count % 2 != 0) out_of_place(op, "con una clave sin valor");
            // Items begin at k + 1. pop_to removes them, and the mark at k is then popped below.
            if (op == 'e') append_items(k - 1, k + 1, op);
            else set_items(k - 1, k + 1, op);
            stack_.pop_back();  // the mark
            break;
        }
        case 'p':
        case 'q':
        case 'r':
            put(memo_key(op));
            break;
        case 'g':
        case 'h':
        case 'j':
            get(memo_key(op));
            break;
        case 0x80: {
            // Only protocols 0 to 2 are read; PROTO must be the first two bytes.
            std::uint32_t proto = le(1);
            if (proto > 2) fault(false);
            if (p_ - begin_ != 2) out_of_place(op, "despu\xc3\xa9s del comienzo");
            break;
        }
        case 'c':
            global();
            break;
        case 'R':
            reduce();
            break;
        case '2':
        case 'i':
        case 'o':
        case 'b':
        case 'P':
        case 'Q':
        case 0x81:
        case 0x82:
        case 0x83:
        case 0x84:
            // These opcodes are refused outright, and any other byte is a fault.
            refuse("usa la operaci\xc3\xb3n %s, que ning\xc3\xban fichero de datos lleva", opcode_name(op));
        default:
            fault(false);
        }
    }
}


}  // namespace reading
}  // namespace materialsstore
