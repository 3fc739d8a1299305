// The accounting of equal hashes: each key of a dictionary, element of a
// set and key of an OrderedDict that the reader fills is hashed at its cost,
// and counted in a table of the hash values of its container, so that the
// comparisons that keys of one hash make with one another are charged at
// the cost of the two keys compared (and the warning a byte text may give
// against a unicode one, as the interpreter's warning filters show it), and
// a container holds at most kMaxEqualHashes keys of one hash.
#ifndef MATERIALSSTORE_DATA_READER_EQUAL_HASHES_H
#define MATERIALSSTORE_DATA_READER_EQUAL_HASHES_H

#include "costs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace materialsstore {
namespace reading {

// Each comparison among keys of one hash is counted at its cost, so the bound
// only needs to keep a container's insertions from growing quadratic: keys of
// k small signed integers carry 2^k of one hash (-1 and -2 hash alike).
const std::uint32_t kMaxEqualHashes = 128;

// The tables of hash values are bucketed by the values mixed with a key
// drawn once per process (see equal_hashes.cpp).
struct MixedHash {
    std::size_t operator()(long h) const;
};
// Keys of one hash value in a container: how many, the dearest comparison
// among them, the most byte texts one of them holds and whether one holds a
// unicode text.
struct SameHash {
    std::uint64_t compare_work;
    std::uint32_t byte_texts;
    std::uint16_t count;
    bool unicode;
};
// The hash values of one container's keys.
using HashTable =
    std::unordered_map<long, SameHash, MixedHash, std::equal_to<long>, Counted<std::pair<const long, SameHash>>>;

// The tables of the containers being filled, and the hash values the reader
// took of the objects it made, by node (a tuple's or a Decimal's hash is
// not cached by the object, and never changes).  Its tables are held within
// `budget`, which outlives it.
class KeyHashes {
public:
    explicit KeyHashes(Budget& budget);

    // A table of its own, for a container made whole (a set, an OrderedDict).
    HashTable new_table();
    // The table of a container still being filled, whose number is kept in
    // `slot` (-1: none yet).
    HashTable& table_of(std::int32_t& slot);
    // The container at `slot` is filled: its table is cleared for the next.
    void release(std::int32_t& slot);

    // A key (or element) of a container whose hash values `table` holds:
    // its hash and the comparisons with the keys of equal hash are counted
    // (`hashes` times: the container's own hashing), then the key is
    // counted in the table.  `k` is what counts of the key (its node, if
    // it has one, names its hash value once taken).
    void count_key(HashTable& table, PyObject* key, const Info& k, std::uint64_t hashes);

private:
    std::uint64_t warnings_work(std::uint64_t n);

    Budget& budget_;
    std::unordered_map<std::uint32_t, long, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                       Counted<std::pair<const std::uint32_t, long>>>
        hashes_;
    std::vector<HashTable> tables_;
    std::vector<std::int32_t> free_tables_;
    bool warning_action_read_ = false;
    bool warning_shown_once_ = false;
    bool warned_ = false;
};

}  // namespace reading
}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_EQUAL_HASHES_H
