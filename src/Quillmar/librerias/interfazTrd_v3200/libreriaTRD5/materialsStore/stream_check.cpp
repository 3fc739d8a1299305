// The walk of a data file's pickle stream (see stream_check.h).
#include "stream_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace materialsstore {

namespace {

// Estimated sizes of what the reader makes, on this build.
const unsigned long long kSlot = sizeof(PyObject*);
const unsigned long long kGcHead = sizeof(PyGC_Head);
const unsigned long long kDictSize = sizeof(PyDictObject) + kGcHead;
const unsigned long long kListSize = sizeof(PyListObject) + kGcHead;
const unsigned long long kTupleSize = sizeof(PyTupleObject) + kGcHead;
const unsigned long long kStrSize = sizeof(PyStringObject);
const unsigned long long kUnicodeSize = sizeof(PyUnicodeObject) + 2 * sizeof(Py_UNICODE);
const unsigned long long kIntSize = sizeof(PyIntObject);
const unsigned long long kFloatSize = sizeof(PyFloatObject);
const unsigned long long kLongSize = sizeof(PyVarObject) + 4;  // the header and one digit
// A dictionary's table is between a sixth and two thirds full.
const unsigned long long kDictEntrySize = 4 * sizeof(PyDictEntry);
// An entry of the memo: its table entry and its text key.
const unsigned long long kMemoEntrySize = kDictEntrySize + kStrSize + 8;
// An object that an allowed class builds from its arguments, and each element
// of a container among them (a set's entries, an OrderedDict's links).
const unsigned long long kObjectSize = 2 * kDictSize;
const unsigned long long kRebuiltEntrySize = kDictEntrySize;

// One object of the model's stack or memo.
struct Item {
    enum Kind : unsigned char { kMark, kOther, kInt, kText, kMaybeBytearray, kTuple, kAbsent };
    Kind kind;
    bool first_is_int;    // a tuple whose first element is an int (its value below)
    std::uint32_t depth;  // containers: 1 + the deepest element
    std::uint32_t items;  // containers: elements (with those of inner containers, for tuples)
    std::uint32_t bytes;  // texts: length; containers: that of the texts held
    std::uint32_t value;  // ints: the value, not negative, saturated
};

std::uint32_t saturate(unsigned long long v) {
    return v > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(v);
}

class StreamCheck {
public:
    StreamCheck(const char* data, Py_ssize_t size, long depth_limit)
        : p_(data), end_(data + size), depth_limit_(depth_limit),
          budget_(kHeldPerByte * static_cast<unsigned long long>(size) + kHeldFloor) {}

    Verdict run();

private:
    // The argument readers give false where the stream ends first.
    bool bytes(Py_ssize_t n, const char** at) {
        if (n < 0 || end_ - p_ < n) return false;
        *at = p_;
        p_ += n;
        return true;
    }
    bool le_int(int n, long long* v) {
        const char* at;
        if (!bytes(n, &at)) return false;
        unsigned long long u = 0;
        for (int i = n - 1; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(at[i]);
        if (n == 4 && (u & 0x80000000ULL)) *v = static_cast<long long>(u) - 0x100000000LL;
        else *v = static_cast<long long>(u);
        return true;
    }
    // A line without its line feed; a stream that ends first gives what is
    // left (the pickle module then takes that, and stops at the next opcode).
    std::string line() {
        const char* nl = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
        const char* stop = nl ? nl : end_;
        std::string s(p_, stop);
        p_ = nl ? nl + 1 : end_;
        return s;
    }

    // A memo key as the pickle module writes it: the text of the line, or
    // the decimal text of a binary index of `width` bytes.
    bool memo_key(bool in_text, int width, std::string* key) {
        if (in_text) {
            *key = line();
            return true;
        }
        long long n = 0;
        if (!le_int(width, &n)) return false;
        *key = std::to_string(n);
        return true;
    }
    // The memo: the keys that are indexes written as pickle.dump writes them
    // (0, 1, 2...) in a table, the others by their text.
    static long long dense_index(const std::string& key) {
        if (key.empty() || key.size() > 9 || (key[0] == '0' && key.size() > 1)) return -1;
        long long n = 0;
        for (char ch : key) {
            if (ch < '0' || ch > '9') return -1;
            n = n * 10 + (ch - '0');
        }
        return n;
    }
    void memo_put(const std::string& key, const Item& it) {
        long long i = dense_index(key);
        ++puts_;
        if (i >= 0 && static_cast<unsigned long long>(i) < 4 * puts_ + 1024) {
            if (static_cast<size_t>(i) >= dense_.size()) dense_.resize(static_cast<size_t>(i) + 1, atom(Item::kAbsent));
            dense_[static_cast<size_t>(i)] = it;
        } else {
            sparse_[key] = it;
        }
    }
    const Item* memo_get(const std::string& key) const {
        long long i = dense_index(key);
        if (i >= 0 && static_cast<size_t>(i) < dense_.size() && dense_[static_cast<size_t>(i)].kind != Item::kAbsent)
            return &dense_[static_cast<size_t>(i)];
        auto found = sparse_.find(key);
        return found == sparse_.end() ? nullptr : &found->second;
    }

    // What is held, the walk's own stack and memo table included, is within
    // the budget.
    bool fits() const { return held_ + (stack_.size() + dense_.capacity()) * sizeof(Item) <= budget_; }
    bool hold(unsigned long long n) {
        held_ += n;
        return fits();
    }
    bool push(const Item& it) {
        stack_.push_back(it);
        return fits();
    }
    // Index of the topmost mark, or -1.
    Py_ssize_t mark() const {
        for (Py_ssize_t k = static_cast<Py_ssize_t>(stack_.size()) - 1; k >= 0; --k)
            if (stack_[k].kind == Item::kMark) return k;
        return -1;
    }
    bool too_deep(std::uint32_t depth) const { return static_cast<long>(depth) > depth_limit_; }
    static Item atom(Item::Kind kind) { return Item{kind, false, 0, 0, 0, 0}; }
    static Item text(unsigned long long n) {
        Item it = atom(Item::kText);
        it.bytes = saturate(n);
        return it;
    }
    static Item integer(unsigned long long v) {
        Item it = atom(Item::kInt);
        it.value = saturate(v);
        return it;
    }
    // A container of the items [from, end) of the stack, those replaced by it.
    Item container(Py_ssize_t from, Item::Kind kind) {
        Item it = atom(kind);
        unsigned long long items = 0, bytes = 0, depth = 0;
        for (size_t k = from; k < stack_.size(); ++k) {
            const Item& e = stack_[k];
            depth = e.depth > depth ? e.depth : depth;
            items += 1 + (kind == Item::kTuple ? e.items : 0);
            bytes += e.bytes;
        }
        if (kind == Item::kTuple && static_cast<size_t>(from) < stack_.size() &&
            stack_[from].kind == Item::kInt) {
            it.first_is_int = true;
            it.value = stack_[from].value;
        }
        it.depth = saturate(depth + 1);
        it.items = saturate(items);
        it.bytes = saturate(bytes);
        stack_.resize(from);
        return it;
    }
    // What an allowed class builds from `args`: as deep as they are, about
    // as large as the containers and texts among them (a bytearray as large
    // as the number it is given).
    Verdict rebuild(const Item& callable, const Item& args) {
        unsigned long long n = kObjectSize + args.items * kRebuiltEntrySize + args.bytes;
        if (callable.kind == Item::kMaybeBytearray && args.first_is_int) n += args.value;
        Item it = atom(Item::kOther);
        it.depth = callable.depth > args.depth ? callable.depth : args.depth;
        it.items = args.items;
        it.bytes = args.bytes;
        if (too_deep(it.depth)) return Verdict::kTooDeep;
        return hold(n) && push(it) ? Verdict::kFits : Verdict::kTooMuch;
    }

    // Adds the items from `from` on to the container at `target` (elements,
    // or key and value pairs), and drops them from the stack.  A target of -1
    // is the top of the stack, which the pickle module takes for a mark at the
    // bottom, and which goes with the items.
    Verdict add_to(Py_ssize_t target, Py_ssize_t from, bool pairs) {
        unsigned long long count = stack_.size() - from;
        unsigned long long depth = 0;
        unsigned long long bytes = 0;
        for (size_t k = from; k < stack_.size(); ++k) {
            if (stack_[k].depth + 1ULL > depth) depth = stack_[k].depth + 1ULL;
            bytes += stack_[k].bytes;
        }
        stack_.resize(from);
        if (target >= 0) {
            Item& t = stack_[target];
            if (depth > t.depth) t.depth = saturate(depth);
            t.items = saturate(t.items + (pairs ? count / 2 : count));
            t.bytes = saturate(t.bytes + bytes);
            if (too_deep(t.depth)) return Verdict::kTooDeep;
        }
        return hold(pairs ? count / 2 * kDictEntrySize : count * kSlot) ? Verdict::kFits : Verdict::kTooMuch;
    }

    const char* p_;
    const char* end_;
    long depth_limit_;
    unsigned long long budget_;
    unsigned long long held_ = 0;
    std::vector<Item> stack_;
    std::vector<Item> dense_;
    unsigned long long puts_ = 0;
    std::unordered_map<std::string, Item> sparse_;
    Verdict verdict_ = Verdict::kFits;
};

// Number of decimal digits in an integer's text.
Py_ssize_t digits_of(const std::string& s) {
    Py_ssize_t n = 0;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') ++n;
    return n;
}

// The value of an integer's text for a bytearray's size: 0 when negative,
// saturated when large.
unsigned long long value_of(const std::string& s) {
    unsigned long long v = 0;
    for (char ch : s) {
        if (ch == '-') return 0;
        if (ch < '0' || ch > '9') continue;
        v = v > 0xffffffffULL ? v : v * 10 + static_cast<unsigned>(ch - '0');
    }
    return v;
}

Verdict StreamCheck::run() {
    // Each case returns kFits where the pickle module stops on its own.
#define QM_NEED(n) \
    if (stack_.size() < static_cast<size_t>(n)) return Verdict::kFits
#define QM_HOLD(expr) \
    if (!(expr)) return Verdict::kTooMuch
    while (p_ < end_) {
        char op = *p_++;
        const char* at = nullptr;
        long long n = 0;
        switch (op) {
        case '(':
            QM_HOLD(push(atom(Item::kMark)));
            break;
        case '.':
            return Verdict::kFits;
        case '0':
            QM_NEED(1);
            stack_.pop_back();
            break;
        case '1': {
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            stack_.resize(k);
            break;
        }
        case '2':
            QM_NEED(1);
            QM_HOLD(push(stack_.back()));
            break;
        case 'F':
            line();
            QM_HOLD(hold(kFloatSize) && push(atom(Item::kOther)));
            break;
        case 'G':
            if (!bytes(8, &at)) return Verdict::kFits;
            QM_HOLD(hold(kFloatSize) && push(atom(Item::kOther)));
            break;
        case 'I':
        case 'L': {
            std::string s = line();
            Py_ssize_t d = digits_of(s);
            if (d > kMaxIntegerDigits) return Verdict::kLongInteger;
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(d)) && push(integer(value_of(s))));
            break;
        }
        case 'J':
            if (!le_int(4, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(n < 0 ? 0 : static_cast<unsigned long long>(n))));
            break;
        case 'K':
            if (!le_int(1, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(static_cast<unsigned long long>(n))));
            break;
        case 'M':
            if (!le_int(2, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(static_cast<unsigned long long>(n))));
            break;
        case '\x8a':
        case '\x8b': {
            if (!le_int(op == '\x8a' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at))
                return Verdict::kFits;
            unsigned long long v = 0;
            bool small = n <= 4 && (n == 0 || !(at[n - 1] & 0x80));
            for (long long i = n - 1; small && i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(n)) && push(integer(small ? v : 0xffffffffULL)));
            break;
        }
        case 'N':
        case '\x88':
        case '\x89':
            QM_HOLD(push(atom(Item::kOther)));
            break;
        case ')':
            QM_HOLD(push(atom(Item::kTuple)));
            break;
        case 'S': {
            std::string s = line();
            QM_HOLD(hold(kStrSize + s.size()) && push(text(s.size())));
            break;
        }
        case 'T':
        case 'U':
        case 'X':
            if (!le_int(op == 'U' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at)) return Verdict::kFits;
            QM_HOLD(hold(op == 'X' ? kUnicodeSize + static_cast<unsigned long long>(n) * sizeof(Py_UNICODE)
                                   : kStrSize + static_cast<unsigned long long>(n)) &&
                    push(text(static_cast<unsigned long long>(n))));
            break;
        case 'V': {
            std::string s = line();
            QM_HOLD(hold(kUnicodeSize + s.size() * sizeof(Py_UNICODE)) && push(text(s.size())));
            break;
        }
        case ']':
            QM_HOLD(hold(kListSize) && push(Item{Item::kOther, false, 1, 0, 0, 0}));
            break;
        case '}':
            QM_HOLD(hold(kDictSize) && push(Item{Item::kOther, false, 1, 0, 0, 0}));
            break;
        case 'l':
        case 'd':
        case 't': {
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            unsigned long long count = stack_.size() - k - 1;
            Item it = container(k + 1, op == 't' ? Item::kTuple : Item::kOther);
            stack_.pop_back();  // the mark
            if (too_deep(it.depth)) return Verdict::kTooDeep;
            unsigned long long size = op == 'l' ? kListSize + count * kSlot
                                    : op == 'd' ? kDictSize + count / 2 * kDictEntrySize
                                    : count ? kTupleSize + count * kSlot : 0;
            QM_HOLD(hold(size) && push(it));
            break;
        }
        case '\x85':
        case '\x86':
        case '\x87': {
            Py_ssize_t count = op - '\x84';
            QM_NEED(count);
            Item it = container(static_cast<Py_ssize_t>(stack_.size()) - count, Item::kTuple);
            if (too_deep(it.depth)) return Verdict::kTooDeep;
            QM_HOLD(hold(kTupleSize + count * kSlot) && push(it));
            break;
        }
        case 'a':
        case 's': {
            Py_ssize_t count = op == 'a' ? 1 : 2;
            QM_NEED(count + 1);
            Py_ssize_t top = static_cast<Py_ssize_t>(stack_.size());
            Verdict v = add_to(top - count - 1, top - count, op == 's');
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'e':
        case 'u': {
            // The items after the mark go to the item below it, and the mark
            // goes with them.
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            Verdict v = add_to(k > 0 ? k - 1 : -1, k + 1, op == 'u');
            stack_.resize(k);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'c':
        case 'i': {
            std::string module = line();
            std::string name = line();
            Item callable = atom(module == "__builtin__" && name == "bytearray" ? Item::kMaybeBytearray : Item::kOther);
            if (op == 'c') {
                QM_HOLD(push(callable));
                break;
            }
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            Item args = container(k + 1, Item::kTuple);
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'o': {
            Py_ssize_t k = mark();
            if (k < 0 || static_cast<size_t>(k) + 1 >= stack_.size()) return Verdict::kFits;
            Item callable = stack_[k + 1];
            stack_.erase(stack_.begin() + k + 1);
            Item args = container(k + 1, Item::kTuple);
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'R':
        case '\x81': {
            QM_NEED(2);
            Item args = stack_.back();
            stack_.pop_back();
            Item callable = stack_.back();
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'b':
            // The checked BUILD takes the state only.
            QM_NEED(1);
            stack_.pop_back();
            break;
        case '\x82':
        case '\x83':
        case '\x84':
            // A code of copy_reg's registry: a class the model cannot name.
            if (!le_int(op == '\x82' ? 1 : op == '\x83' ? 2 : 4, &n)) return Verdict::kFits;
            QM_HOLD(push(atom(Item::kMaybeBytearray)));
            break;
        case '\x80':
            if (!le_int(1, &n) || n > 2) return Verdict::kFits;
            break;
        case 'p':
        case 'q':
        case 'r': {
            std::string key;
            if (!memo_key(op == 'p', op == 'q' ? 1 : 4, &key)) return Verdict::kFits;
            QM_NEED(1);
            memo_put(key, stack_.back());
            QM_HOLD(hold(kMemoEntrySize + key.size()));
            break;
        }
        case 'g':
        case 'h':
        case 'j': {
            std::string key;
            if (!memo_key(op == 'g', op == 'h' ? 1 : 4, &key)) return Verdict::kFits;
            const Item* found = memo_get(key);
            if (!found) return Verdict::kFits;
            QM_HOLD(push(*found));
            break;
        }
        default:
            // PERSID and BINPERSID fail (the reader has no persistent_load),
            // and so does an opcode that the pickle module does not know.
            return Verdict::kFits;
        }
    }
#undef QM_NEED
#undef QM_HOLD
    return Verdict::kFits;
}

}  // namespace

Verdict check_pickle_stream(const char* data, Py_ssize_t size, long depth_limit) {
    return StreamCheck(data, size, depth_limit).run();
}

}  // namespace materialsstore
