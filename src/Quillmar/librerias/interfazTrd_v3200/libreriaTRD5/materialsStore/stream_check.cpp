// The walk of a data file's pickle stream (see stream_check.h).
#include "stream_check.h"

#include <cstdint>
#include <cstring>
#include <new>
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
// The walk's own entry for a memo key that is not a small index.
const unsigned long long kSparseEntrySize = 64;

// One object of the model: every list, dictionary, text, tuple and rebuilt
// object has its own node, which the stack and the memo refer to by index,
// as the reader's stack and memo refer to one object.  Numbers and the like
// share node kAtom.
struct Node {
    enum Kind : unsigned char {
        kAtom, kText, kTuple, kList, kDict,
        kSetClass, kOrderedDictClass,                // set and frozenset; OrderedDict
        kRebuiltSet, kRebuiltMap, kRebuiltOther     // what those, and the other classes, build
    };
    std::uint32_t tree;   // nodes that hashing it visits (kManyNodes: that many or more)
    std::uint32_t depth;  // containers: 1 + the deepest element ever held
    std::uint32_t size;   // texts: length
    // Its kids, in order, as a list in edges_: a list's or a tuple's
    // elements; a dictionary's, a rebuilt set's or OrderedDict's keys (what
    // iterating it gives).
    std::uint32_t head;
    std::uint32_t tail;
    Kind kind;
};
struct Edge {
    std::uint32_t node;
    std::uint32_t next;
};

const std::uint32_t kNone = 0xffffffffU;    // the end of a list of kids
const std::uint32_t kMark = 0xffffffffU;    // a mark, on the stack or in the memo
const std::uint32_t kAbsent = 0xfffffffeU;  // no memo entry at that index
const std::uint32_t kManyNodes = 0xffffffffU;
// The nodes every walk starts with.
const std::uint32_t kAtom = 0, kEmptyTuple = 1, kSetClass = 2, kOrderedDictClass = 3;

std::uint32_t saturate(unsigned long long v) {
    return v > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(v);
}

class StreamCheck {
public:
    StreamCheck(const char* data, Py_ssize_t size, long depth_limit)
        : p_(data), end_(data + size), depth_limit_(depth_limit),
          budget_(held_budget(size)), hash_budget_(hash_budget(size)) {
        nodes_.reserve(16);
        const Node::Kind first[] = {Node::kAtom, Node::kTuple, Node::kSetClass, Node::kOrderedDictClass};
        for (Node::Kind kind : first) nodes_.push_back(Node{1, 0, 0, kNone, kNone, kind});
    }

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
    // (0, 1, 2...) in a table a few times longer than the keys stored, the
    // others by their text.  Storing again under a key replaces, as in the
    // reader's memo.
    static long long dense_index(const std::string& key) {
        if (key.empty() || key.size() > 9 || (key[0] == '0' && key.size() > 1)) return -1;
        long long n = 0;
        for (char ch : key) {
            if (ch < '0' || ch > '9') return -1;
            n = n * 10 + (ch - '0');
        }
        return n;
    }
    bool memo_put(const std::string& key, std::uint32_t node) {
        long long i = dense_index(key);
        if (i >= 0 && static_cast<unsigned long long>(i) < 4 * keys_ + 1024) {
            size_t at = static_cast<size_t>(i);
            if (at >= dense_.size()) {
                if (!room(dense_, at + 1 - dense_.size())) return false;
                dense_.resize(at + 1, kAbsent);
            }
            if (dense_[at] == kAbsent) {
                ++keys_;
                if (!hold(kMemoEntrySize + key.size())) return false;
            }
            dense_[at] = node;
            return true;
        }
        auto found = sparse_.find(key);
        if (found != sparse_.end()) {
            found->second = node;
            return true;
        }
        ++keys_;
        if (!hold(kMemoEntrySize + kSparseEntrySize + 2 * key.size())) return false;
        sparse_.emplace(key, node);
        return true;
    }
    std::uint32_t memo_get(const std::string& key) const {
        long long i = dense_index(key);
        if (i >= 0 && static_cast<size_t>(i) < dense_.size() && dense_[static_cast<size_t>(i)] != kAbsent)
            return dense_[static_cast<size_t>(i)];
        auto found = sparse_.find(key);
        return found == sparse_.end() ? kAbsent : found->second;
    }

    // What is held, the walk's own tables included, is within the budget;
    // a table grows only where what it grows to fits.
    unsigned long long model_bytes() const {
        typedef unsigned long long Bytes;
        return Bytes(nodes_.capacity()) * sizeof(Node) + Bytes(edges_.capacity()) * sizeof(Edge) +
               (Bytes(stack_.capacity()) + dense_.capacity()) * sizeof(std::uint32_t) +
               Bytes(sparse_.bucket_count()) * sizeof(void*);
    }
    bool hold(unsigned long long n) {
        held_ += n;
        return held_ + model_bytes() <= budget_;
    }
    template <class T>
    bool room(std::vector<T>& v, size_t n) {
        if (v.capacity() - v.size() >= n) return true;
        size_t cap = 2 * v.capacity() > v.size() + n ? 2 * v.capacity() : v.size() + n;
        if (held_ + model_bytes() + static_cast<unsigned long long>(cap - v.capacity()) * sizeof(T) > budget_)
            return false;
        v.reserve(cap);
        return true;
    }
    bool push(std::uint32_t node) {
        if (!room(stack_, 1)) return false;
        stack_.push_back(node);
        return true;
    }
    // A new node, kNone where it does not fit.
    std::uint32_t new_node(Node::Kind kind, std::uint32_t depth, std::uint32_t size) {
        if (!room(nodes_, 1)) return kNone;
        nodes_.push_back(Node{1, depth, size, kNone, kNone, kind});
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    bool add_kid(std::uint32_t parent, std::uint32_t kid) {
        if (!room(edges_, 1)) return false;
        edges_.push_back(Edge{kid, kNone});
        std::uint32_t e = static_cast<std::uint32_t>(edges_.size() - 1);
        Node& p = nodes_[parent];
        if (p.tail == kNone) p.head = e;
        else edges_[p.tail].next = e;
        p.tail = e;
        return true;
    }
    // The node of a stack entry (a mark held in a container is a plain object).
    static std::uint32_t node_of(std::uint32_t entry) { return entry == kMark ? kAtom : entry; }
    // Hashing visits `n` more nodes (kManyNodes: too many to count, more
    // than any file's bound).
    bool hashes(std::uint32_t n) {
        if (n == kManyNodes) return false;
        hashed_ += n;
        return hashed_ <= hash_budget_;
    }
    // Index of the topmost mark, or -1.
    Py_ssize_t mark() const {
        for (Py_ssize_t k = static_cast<Py_ssize_t>(stack_.size()) - 1; k >= 0; --k)
            if (stack_[k] == kMark) return k;
        return -1;
    }
    bool too_deep(unsigned long long depth) const { return depth > static_cast<unsigned long long>(depth_limit_); }

    // Whether the pickle module can add items to `target` (lists,
    // dictionaries and rebuilt objects): it fails on any other.
    bool takes_items(std::uint32_t target) const {
        if (target == kMark) return false;
        Node::Kind kind = nodes_[target].kind;
        return kind == Node::kList || kind == Node::kDict || kind == Node::kRebuiltSet ||
               kind == Node::kRebuiltMap || kind == Node::kRebuiltOther;
    }
    Verdict text(unsigned long long held, unsigned long long length) {
        std::uint32_t t = new_node(Node::kText, 0, saturate(length));
        return t != kNone && hold(held) && push(t) ? Verdict::kFits : Verdict::kTooMuch;
    }
    Verdict make(Node::Kind kind, Py_ssize_t from, unsigned long long held);
    Verdict add_to(std::uint32_t target, Py_ssize_t from, bool pairs);
    Verdict rebuild(std::uint32_t callable, std::uint32_t args);

    const char* p_;
    const char* end_;
    long depth_limit_;
    unsigned long long budget_;
    unsigned long long hash_budget_;
    unsigned long long held_ = 0;
    unsigned long long hashed_ = 0;
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> stack_;
    std::vector<std::uint32_t> dense_;
    unsigned long long keys_ = 0;
    std::unordered_map<std::string, std::uint32_t> sparse_;
};

// A list, dictionary or tuple of the entries [from, end) of the stack, which
// it replaces there; `held` is what the reader's one takes.  A dictionary's
// keys are hashed.
Verdict StreamCheck::make(Node::Kind kind, Py_ssize_t from, unsigned long long held) {
    std::uint32_t made = new_node(kind, 1, 0);
    if (made == kNone) return Verdict::kTooMuch;
    unsigned long long depth = 0, tree = 1;
    for (size_t k = static_cast<size_t>(from); k < stack_.size(); ++k) {
        const Node& e = nodes_[node_of(stack_[k])];
        bool key = kind == Node::kDict && (k - from) % 2 == 0;
        if (e.depth + 1ULL > depth) depth = e.depth + 1ULL;
        tree += e.tree;
        if (key && !hashes(e.tree)) return Verdict::kHashesTooMuch;
        if ((kind != Node::kDict || key) && !add_kid(made, node_of(stack_[k]))) return Verdict::kTooMuch;
    }
    Node& m = nodes_[made];
    m.depth = saturate(depth > 1 ? depth : 1);
    if (kind == Node::kTuple) m.tree = saturate(tree);
    stack_.resize(from);
    if (too_deep(m.depth)) return Verdict::kTooDeep;
    return hold(held) && push(made) ? Verdict::kFits : Verdict::kTooMuch;
}

// Adds the entries from `from` on to the container `target` (elements, or
// key and value pairs), and drops them from the stack.  The keys are hashed
// (for a list target, SETITEM fails or replaces an element: counted all the
// same).
Verdict StreamCheck::add_to(std::uint32_t target, Py_ssize_t from, bool pairs) {
    unsigned long long count = stack_.size() - from;
    unsigned long long depth = 0;
    for (size_t k = static_cast<size_t>(from); k < stack_.size(); ++k) {
        std::uint32_t e = node_of(stack_[k]);
        if (nodes_[e].depth + 1ULL > depth) depth = nodes_[e].depth + 1ULL;
        bool key = pairs && (k - from) % 2 == 0;
        if (key && !hashes(nodes_[e].tree)) return Verdict::kHashesTooMuch;
        if ((!pairs || key) && !add_kid(target, e)) return Verdict::kTooMuch;
    }
    stack_.resize(from);
    Node& t = nodes_[target];
    if (depth > t.depth) t.depth = saturate(depth);
    if (too_deep(t.depth)) return Verdict::kTooDeep;
    return hold(pairs ? count / 2 * kDictEntrySize : count * kSlot) ? Verdict::kFits : Verdict::kTooMuch;
}

// What an allowed class builds from the arguments `args`: it takes the
// elements of each argument (a set its elements, an OrderedDict the pairs
// of a sequence or the keys of a mapping, the others what they copy), as
// they are now; sets and OrderedDicts hash their keys.  As deep as the
// arguments.
Verdict StreamCheck::rebuild(std::uint32_t callable, std::uint32_t args) {
    Node::Kind maker = nodes_[node_of(callable)].kind;
    Node::Kind kind = maker == Node::kSetClass ? Node::kRebuiltSet
                    : maker == Node::kOrderedDictClass ? Node::kRebuiltMap : Node::kRebuiltOther;
    std::uint32_t made = new_node(kind, nodes_[node_of(args)].depth, 0);
    if (made == kNone) return Verdict::kTooMuch;
    unsigned long long count = 0, texts = 0;
    for (std::uint32_t a = nodes_[node_of(args)].head; a != kNone; a = edges_[a].next) {
        const std::uint32_t x = edges_[a].node;
        const Node::Kind xkind = nodes_[x].kind;
        texts += nodes_[x].size;
        if (nodes_[x].head == kNone) ++count;
        for (std::uint32_t b = nodes_[x].head; b != kNone; b = edges_[b].next) {
            ++count;
            std::uint32_t key = edges_[b].node;
            if (kind == Node::kRebuiltMap && xkind != Node::kDict && xkind != Node::kRebuiltMap) {
                // The key of a pair.
                std::uint32_t first = nodes_[key].head;
                if (first == kNone) continue;
                key = edges_[first].node;
            }
            if (kind == Node::kRebuiltOther) continue;
            if (!hashes(nodes_[key].tree)) return Verdict::kHashesTooMuch;
            if (!add_kid(made, key)) return Verdict::kTooMuch;
        }
    }
    // A value rebuilt from a text (a Decimal) hashes in time of its length.
    if (kind == Node::kRebuiltOther) nodes_[made].tree = saturate(1 + texts);
    if (too_deep(nodes_[made].depth)) return Verdict::kTooDeep;
    return hold(kObjectSize + count * kRebuiltEntrySize + texts) && push(made) ? Verdict::kFits : Verdict::kTooMuch;
}

// Number of decimal digits in an integer's text.
Py_ssize_t digits_of(const std::string& s) {
    Py_ssize_t n = 0;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') ++n;
    return n;
}

// The class a data file names, as the model tells them apart.
std::uint32_t class_node(const std::string& module, const std::string& name) {
    if (module == "__builtin__" && (name == "set" || name == "frozenset")) return kSetClass;
    if (module == "collections" && name == "OrderedDict") return kOrderedDictClass;
    return kAtom;
}

Verdict StreamCheck::run() {
    // Each case returns kFits where the pickle module stops on its own.
#define QM_NEED(n) \
    if (stack_.size() < static_cast<size_t>(n)) return Verdict::kFits
#define QM_HOLD(expr) \
    if (!(expr)) return Verdict::kTooMuch
#define QM_CHECK(expr)                   \
    do {                                 \
        Verdict v_ = (expr);             \
        if (v_ != Verdict::kFits) return v_; \
    } while (0)
    while (p_ < end_) {
        char op = *p_++;
        const char* at = nullptr;
        long long n = 0;
        switch (op) {
        case '(':
            QM_HOLD(push(kMark));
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
            QM_HOLD(hold(kFloatSize) && push(kAtom));
            break;
        case 'G':
            if (!bytes(8, &at)) return Verdict::kFits;
            QM_HOLD(hold(kFloatSize) && push(kAtom));
            break;
        case 'I':
        case 'L': {
            std::string s = line();
            Py_ssize_t d = digits_of(s);
            if (d > kMaxIntegerDigits) return Verdict::kLongInteger;
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(d)) && push(kAtom));
            break;
        }
        case 'J':
        case 'K':
        case 'M':
            if (!le_int(op == 'J' ? 4 : op == 'K' ? 1 : 2, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(kAtom));
            break;
        case '\x8a':
        case '\x8b':
            if (!le_int(op == '\x8a' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at))
                return Verdict::kFits;
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(n)) && push(kAtom));
            break;
        case 'N':
        case '\x88':
        case '\x89':
            QM_HOLD(push(kAtom));
            break;
        case ')':
            QM_HOLD(push(kEmptyTuple));
            break;
        case 'S': {
            std::string s = line();
            QM_CHECK(text(kStrSize + s.size(), s.size()));
            break;
        }
        case 'T':
        case 'U':
        case 'X':
            if (!le_int(op == 'U' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at)) return Verdict::kFits;
            QM_CHECK(text(op == 'X' ? kUnicodeSize + static_cast<unsigned long long>(n) * sizeof(Py_UNICODE)
                                    : kStrSize + static_cast<unsigned long long>(n),
                          static_cast<unsigned long long>(n)));
            break;
        case 'V': {
            std::string s = line();
            QM_CHECK(text(kUnicodeSize + s.size() * sizeof(Py_UNICODE), s.size()));
            break;
        }
        case ']':
        case '}': {
            std::uint32_t made = new_node(op == ']' ? Node::kList : Node::kDict, 1, 0);
            QM_HOLD(made != kNone && hold(op == ']' ? kListSize : kDictSize) && push(made));
            break;
        }
        case 'l':
        case 'd':
        case 't': {
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            unsigned long long count = stack_.size() - k - 1;
            unsigned long long size = op == 'l' ? kListSize + count * kSlot
                                    : op == 'd' ? kDictSize + count / 2 * kDictEntrySize
                                    : count ? kTupleSize + count * kSlot : 0;
            stack_.erase(stack_.begin() + k);  // the mark
            QM_CHECK(make(op == 'l' ? Node::kList : op == 'd' ? Node::kDict : Node::kTuple, k, size));
            break;
        }
        case '\x85':
        case '\x86':
        case '\x87': {
            Py_ssize_t count = op - '\x84';
            QM_NEED(count);
            QM_CHECK(make(Node::kTuple, static_cast<Py_ssize_t>(stack_.size()) - count, kTupleSize + count * kSlot));
            break;
        }
        case 'a':
        case 's': {
            Py_ssize_t count = op == 'a' ? 1 : 2;
            QM_NEED(count + 1);
            Py_ssize_t top = static_cast<Py_ssize_t>(stack_.size());
            std::uint32_t target = stack_[top - count - 1];
            if (!takes_items(target)) return Verdict::kFits;
            QM_CHECK(add_to(target, top - count, op == 's'));
            break;
        }
        case 'e':
        case 'u': {
            // The items after the mark go to the item below it (to the top
            // of the stack, for a mark at the bottom), and the mark goes
            // with them.
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            std::uint32_t target = stack_[k > 0 ? k - 1 : stack_.size() - 1];
            if (!takes_items(target)) return Verdict::kFits;
            QM_CHECK(add_to(target, k + 1, op == 'u'));
            stack_.resize(k);
            break;
        }
        case 'c':
        case 'i': {
            std::string module = line();
            std::string name = line();
            std::uint32_t callable = class_node(module, name);
            if (op == 'c') {
                QM_HOLD(push(callable));
                break;
            }
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            stack_.erase(stack_.begin() + k);
            QM_CHECK(make(Node::kTuple, k, 0));
            std::uint32_t args = stack_.back();
            stack_.pop_back();
            QM_CHECK(rebuild(callable, args));
            break;
        }
        case 'o': {
            Py_ssize_t k = mark();
            if (k < 0 || static_cast<size_t>(k) + 1 >= stack_.size()) return Verdict::kFits;
            std::uint32_t callable = stack_[k + 1];
            stack_.erase(stack_.begin() + k, stack_.begin() + k + 2);
            QM_CHECK(make(Node::kTuple, k, 0));
            std::uint32_t args = stack_.back();
            stack_.pop_back();
            QM_CHECK(rebuild(callable, args));
            break;
        }
        case 'R':
        case '\x81': {
            QM_NEED(2);
            std::uint32_t args = stack_.back();
            stack_.pop_back();
            std::uint32_t callable = stack_.back();
            stack_.pop_back();
            QM_CHECK(rebuild(callable, args));
            break;
        }
        case 'b':
            // The checked BUILD takes the state only.
            QM_NEED(1);
            stack_.pop_back();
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
            QM_HOLD(memo_put(key, stack_.back()));
            break;
        }
        case 'g':
        case 'h':
        case 'j': {
            std::string key;
            if (!memo_key(op == 'g', op == 'h' ? 1 : 4, &key)) return Verdict::kFits;
            std::uint32_t found = memo_get(key);
            if (found == kAbsent) return Verdict::kFits;
            QM_HOLD(push(found));
            break;
        }
        default:
            // PERSID and BINPERSID fail (the reader has no persistent_load),
            // the codes of copy_reg's registry are not among the reader's
            // steps, and an opcode that the pickle module does not know
            // fails.
            return Verdict::kFits;
        }
    }
#undef QM_NEED
#undef QM_HOLD
#undef QM_CHECK
    return Verdict::kFits;
}

}  // namespace

Verdict check_pickle_stream(const char* data, Py_ssize_t size, long depth_limit) {
    try {
        return StreamCheck(data, size, depth_limit).run();
    } catch (const std::bad_alloc&) {
        // The walk's own tables did not fit in memory: the reader's objects
        // would not either.
        return Verdict::kTooMuch;
    }
}

}  // namespace materialsstore
