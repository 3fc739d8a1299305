// The reader of the opcodes: a data file's pickle stream read opcode by
// opcode into objects, each opcode only in a state the writers (pickle.dump,
// cPickle.dump) produce, every object counted as it is made (costs.h), the
// keys of its containers counted by their hashes (equal_hashes.h), and the
// finished value's nesting bounded where a reference back to a container
// being filled was taken (nesting.h).  reader.cpp reads the stream, the
// stack and the memo; reader_classes.cpp the classes a file may name (a
// class is allowed there).
#ifndef MATERIALSSTORE_DATA_READER_READER_H
#define MATERIALSSTORE_DATA_READER_READER_H

#include "data_reader.h"
#include "costs.h"
#include "equal_hashes.h"
#include "nesting.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>

namespace materialsstore {
namespace reading {

// An integer written in text has at most qs::kMaxNumberDigits digits
// (qs/object_memory.h).
// A Decimal's exponent lies within [-kMaxDecimalExponent, kMaxDecimalExponent],
// and its digits plus a positive exponent are at most qs::kMaxNumberDigits:
// its integer value, its hash and its comparisons then stay within the work
// of an integer of that many digits.
const std::int64_t kMaxDecimalExponent = qs::kMaxNumberDigits;
// The bytes of the two's complement of an integer of qs::kMaxNumberDigits
// digits: its bits (log2(10) a digit, and one for the value below the next
// power of two) and its sign bit, rounded up to bytes (1,786 for 4,300 digits).
const std::int64_t kMaxLongBytes =
    (static_cast<std::int64_t>(qs::kMaxNumberDigits) * 3321928095LL / 1000000000LL + 1 + 1 + 7) / 8;

inline bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

enum Kind : unsigned char { kList, kDict, kTuple, kSet, kFrozenset, kOrderedDict, kBytearray, kDecimal };

// What the reader knows of an object that is not a plain value: every list,
// dictionary, non-empty tuple, set, OrderedDict, bytearray and Decimal made.
// The node keeps the object alive, so that its address names it for the
// whole reading.
struct Node {
    qm::Ref obj;
    std::uint64_t hash_work;  // one hash of it (texts inside counted uncached)
    std::uint64_t compare_work;  // one comparison with a key of equal hash
    std::uint32_t depth;      // 1 + the deepest element held
    std::int32_t table;       // its table of hash values while filled, or -1
    std::uint32_t byte_texts; // byte texts inside, each use counted (at most 2^32 - 1)
    Kind kind;
    bool open;                // a list or dictionary still being filled
    bool hashable;
    bool unicode;             // a unicode text inside
};

// A stack entry: an object (null: a mark), its node, and whether this
// entry is the one that made the list or dictionary it holds (the only one
// through which that container is filled).
struct Entry {
    qm::Ref obj;
    std::uint32_t node;
    bool filler;
};

// The nodes, numbered as they are made, and the number of each by its
// object; the bounds of the nesting see them as the containers.  They grow
// by blocks that never move, counted in `budget` (which outlives them).
class Nodes final : public Containers {
public:
    explicit Nodes(Budget& budget)
        : budget_(budget),
          by_object_(0, std::hash<PyObject*>(), std::equal_to<PyObject*>(), Index::allocator_type(&budget)) {}

    // Adds `n`, gives its number.
    std::uint32_t add(Node n) {
        budget_.room(nodes_, counted_);
        PyObject* at = n.obj.get();
        nodes_.push_back(std::move(n));
        std::uint32_t index = static_cast<std::uint32_t>(nodes_.size() - 1);
        by_object_[at] = index;
        return index;
    }
    Node& operator[](std::uint32_t node) { return nodes_[node]; }
    const Node& operator[](std::uint32_t node) const { return nodes_[node]; }
    // The node of `o`, or kNoNode.
    std::uint32_t find(PyObject* o) const {
        auto found = by_object_.find(o);
        return found == by_object_.end() ? kNoNode : found->second;
    }

    std::size_t count() const override { return nodes_.size(); }
    PyObject* object(std::uint32_t node) const override { return nodes_[node].obj.get(); }
    std::uint32_t node_of(PyObject* o) const override;

private:
    using Index = std::unordered_map<PyObject*, std::uint32_t, std::hash<PyObject*>, std::equal_to<PyObject*>,
                                     Counted<std::pair<PyObject* const, std::uint32_t>>>;
    Budget& budget_;
    std::deque<Node> nodes_;
    std::size_t counted_ = 0;
    Index by_object_;
};

class Reader {
public:
    Reader(const char* data, std::int64_t size, long depth_limit, bool text_only, const Classes& classes,
           std::uint64_t work_before)
        : budget_(size, depth_limit, work_before), begin_(data), p_(data), end_(data + size), text_only_(text_only),
          classes_(classes), nodes_(budget_), keys_(budget_) {}

    qm::Ref run();

    // The file's bytes are held while it is read, and `more` bytes that an
    // earlier reading keeps.
    void hold_file(std::uint64_t more) { budget_.hold(add_saturated(static_cast<std::uint64_t>(end_ - begin_), more)); }

    const char* fault_start() const { return op_; }
    const char* fault_end() const { return p_; }
    const char* begin() const { return begin_; }
    bool binary() const { return binary_; }
    std::uint64_t work_done() const { return budget_.work_done(); }

private:
    // ------------------------------------------------------------ refusals
    [[noreturn]] void out_of_place(unsigned char op, const char* where);
    [[noreturn]] void fault(bool ended) {
        if (ended) p_ = end_;
        throw Fault{ended};
    }
    [[noreturn]] void too_many_digits();
    [[noreturn]] void bad_arguments(const char* cls);
    // An integer of qs::kMaxNumberDigits digits at most: below 10 ** that.
    void within_digits(PyObject* v);

    // ------------------------------------------------------------ the stream
    const char* take(std::int64_t n) {
        if (n < 0) fault(false);
        if (end_ - p_ < n) fault(true);
        const char* at = p_;
        p_ += n;
        return at;
    }
    std::uint32_t le(int n) {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(take(n));
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | at[i];
        return v;
    }
    std::int64_t le_signed4() {
        std::uint32_t u = le(4);
        return u & 0x80000000U ? static_cast<std::int64_t>(u) - 0x100000000LL : static_cast<std::int64_t>(u);
    }
    // A line without its line feed.
    const char* line(std::size_t* n) {
        const char* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
        if (!nl) fault(true);
        const char* at = p_;
        *n = static_cast<std::size_t>(nl - p_);
        p_ = nl + 1;
        return at;
    }
    // A Python error of a conversion: a fault of the stream, unless the
    // interpreter itself failed (memory, an interruption).
    [[noreturn]] void conversion_failed() {
        clear_data_error();
        fault(false);
    }

    // ------------------------------------------------------------ objects
    // `look`: an object whose node, if it has one, is not at hand.
    Info info(PyObject* o, std::uint32_t node, bool look = true) const {
        if (node == kNoNode && look) node = nodes_.find(o);
        if (node != kNoNode) {
            const Node& n = nodes_[node];
            return Info{n.hash_work, n.compare_work, n.depth, n.hashable, n.open, n.byte_texts, n.unicode, node};
        }
        return plain_info(o);
    }
    // The entry that made a list or dictionary closes it as it is used: only
    // other references to it are references back to an open container.
    Info info(const Entry& e) const {
        Info i = info(e.obj.get(), e.node, false);
        if (e.filler) i.open = false;
        return i;
    }

    std::uint32_t new_node(qm::Ref obj, Kind kind, std::uint64_t depth, std::uint64_t hash_work,
                           std::uint64_t compare_work, bool hashable, bool open, std::uint64_t byte_texts = 0,
                           bool unicode = false) {
        budget_.deep(depth);
        return nodes_.add(Node{std::move(obj), hash_work, compare_work, static_cast<std::uint32_t>(depth), -1,
                               narrowed(byte_texts), kind, open, hashable, unicode});
    }

    void push(qm::Ref obj, std::uint32_t node = kNoNode, bool filler = false) {
        budget_.room(stack_, stack_counted_);
        stack_.push_back(Entry{std::move(obj), node, filler});
    }
    // A plain value made now.
    void push_value(PyObject* made) {
        qm::Ref obj = qm::Ref::steal(made);
        budget_.hold(size_of(obj.get()));
        push(std::move(obj));
    }
    // An item taken into a container: a reference to a list or dictionary
    // still being filled is counted as adding no depth, which holds only
    // where that one encloses the container; the finished value is then
    // walked (see nesting.h).
    void taken(const Info& i) {
        if (i.open) open_taken_ = true;
    }

    // The entry leaves the stack: a list or dictionary it made is closed.
    qm::Ref take_entry(Entry& e) {
        if (e.filler) {
            Node& n = nodes_[e.node];
            n.open = false;
            keys_.release(n.table);
            e.filler = false;
        }
        return std::move(e.obj);
    }
    void pop_to(std::size_t size) {
        while (stack_.size() > size) {
            take_entry(stack_.back());
            stack_.pop_back();
        }
    }
    // The topmost mark, or a refusal of `op`.
    std::size_t mark_of(unsigned char op);
    // The `n` entries on top, none a mark, or a refusal of `op`.
    void need(std::size_t n, unsigned char op);

    // ------------------------------------------------------------ opcodes
    void make_tuple(std::size_t from);
    void append_items(std::size_t target, std::size_t from, unsigned char op);
    void set_items(std::size_t target, std::size_t from, unsigned char op);
    void put(std::uint64_t key);
    void get(std::uint64_t key);
    std::uint64_t memo_key(unsigned char op);
    void digits_before_end();
    void read_int();
    void read_long();
    void read_float();
    void read_string();

    // ------------------------------------------------------------ classes (reader_classes.cpp)
    void global();
    void reduce();
    void make_set(PyObject* args, bool frozen);
    void make_ordered_dict(PyObject* args);
    void make_bytearray(PyObject* args);
    void make_decimal(PyObject* args);
    void make_date_or_time(PyObject* cls, PyObject* args, Py_ssize_t state_size);
    void make_timedelta(PyObject* args);
    void make_complex(PyObject* args);

    // First of what holds memory: what is counted by it goes after it.
    Budget budget_;
    const char* begin_;
    const char* op_ = nullptr;  // the opcode being read
    const char* p_;
    const char* end_;
    bool text_only_;
    const Classes& classes_;
    bool binary_ = false;
    std::deque<Entry> stack_;
    std::deque<Entry> memo_;
    std::size_t stack_counted_ = 0, memo_counted_ = 0;
    Nodes nodes_;
    bool open_taken_ = false;
    qm::Ref bound_;
    KeyHashes keys_;
};

}  // namespace reading
}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_READER_H
