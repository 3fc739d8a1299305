// The entry point of the data-file reader: what it takes (a file's bytes,
// the classes a file may name) and what it gives (the value, a refusal or a
// fault).  Its rooms, one concern each:
//   - costs.h: the cost model (budgets, memory, work charges);
//   - reader.h: the reader of the opcodes, with the writers' states
//     (reader.cpp) and the classes allowed (reader_classes.cpp);
//   - equal_hashes.h: the accounting of keys of equal hash;
//   - nesting.h: the bounds of the nesting;
//   - common.h: how a reading stops, the arithmetic of its counts.
#ifndef MATERIALSSTORE_DATA_READER_H
#define MATERIALSSTORE_DATA_READER_H

#include "qm/qm.h"

#include <cstdint>
#include <string>

namespace materialsstore {

// A data file is read whole, then its stream is read here, opcode by opcode,
// and its objects are built with the C API.  Only what pickle.dump and
// cPickle.dump write (protocols 0 to 2) is taken, each opcode only in a state
// those writers produce:
//   - values: None, booleans, ints, longs, floats, byte and unicode texts,
//     tuples, lists and dictionaries;
//   - a list or dictionary is filled (APPEND, APPENDS, SETITEM, SETITEMS)
//     only through the stack entry that made it, while it lies right below
//     the items; once that entry is used (an item, a call's argument, popped)
//     the container is never filled again;
//   - the memo: PUT of the top entry under a decimal index, as the writers
//     number their entries (from 0, or from 1 as cPickle does: at most one
//     index left out past the highest put), GET of a key put;
//   - GLOBAL of the allowed classes only, and REDUCE of such a class with
//     exactly the arguments its pickles carry (see reader_classes.cpp);
//   - a stream of one value, ended by STOP on a stack that holds only it.
// Anything else (INST, OBJ, NEWOBJ, BUILD, PERSID, BINPERSID, EXT1/2/4, DUP,
// items for what is not the container being filled, a mark nothing closes,
// a memo key never put...) is refused.
//
// What is built is counted as it is built, against the budgets of the file
// (costs.h):
//   - memory: the real size of every object made (list over-allocation and
//     dictionary and set tables read off the objects), and the reader's own
//     stack, memo and tables (their blocks as the heap allocates them, while
//     they live), within kHeldPerByte times the file's size plus kHeldFloor;
//   - work: hashing of every dictionary key, set element and OrderedDict key
//     at its cost (texts by their length until their hash is cached, longs by
//     their digits and tuples by their nodes, sharing expanded, each time;
//     Decimals by the cost of their Python hash, which depends on their
//     digits and on the float they are turned into first; the reader's own
//     hash of a tuple or Decimal once), the comparisons that keys with equal
//     hashes make (each at the cost of the two keys compared: texts by their
//     length, cached hash or not; longs by their turning into decimal text,
//     which a Decimal does with them; tuples and frozensets by their items;
//     a byte text against a unicode text by the warning it may give, as the
//     interpreter's warning filters show it), integer texts and Decimal texts
//     converted, in units of about a nanosecond (each operation's processor
//     time on the interpreter, with a fifth more), within kWorkPerByte times
//     the file's size plus kWorkFloor;
//   - keys of one container sharing one hash value: at most kMaxEqualHashes
//     (equal_hashes.h);
//   - nesting: at most the interpreter's recursion limit, a reference back to
//     a container still being filled (an enclosing one) adding no depth; when
//     such a reference was taken (it may also be a finished sibling waiting
//     for its batch), the finished value is walked for its depth as the
//     interpreter recurses into it or into any container in it (nesting.h);
//   - an integer or Decimal written in text: at most qs::kMaxNumberDigits
//     digits, the limit the JSON check of downloads shares
//     (qs/object_memory.h; a Decimal's exponent: reader.h).

// The classes a data file may name, kept when the module loads.
struct Classes {
    PyObject* ordered_dict = nullptr;
    PyObject* decimal = nullptr;
    PyObject* date = nullptr;
    PyObject* time = nullptr;
    PyObject* datetime = nullptr;
    PyObject* timedelta = nullptr;
};

struct Outcome {
    enum Kind {
        kBuilt,     // `value` is the stream's value
        kRefused,   // `why` says what the file does (a Spanish phrase)
        kFault      // the stream is broken at the opcode ending at `checked`
    };
    Kind kind = kFault;
    qm::Ref value;
    std::string why;
    // kFault: where the faulty opcode starts, and where it ends (as far as
    // the stream goes: the bytes checked); whether the stream ended inside
    // that opcode.
    std::int64_t faulty = 0;
    std::int64_t checked = 0;
    bool ended = false;
    // Whether an opcode of protocol 1 or 2 was met (before the end or the
    // fault).
    bool binary = false;
    // The work counted, that of an earlier reading of the file included.
    std::uint64_t work = 0;
};

// Reads the `size` bytes at `data`; `depth_limit` is the interpreter's
// recursion limit; with `text_only`, an opcode of protocol 1 or 2 is refused;
// `work_before` is the work an earlier reading of the same file counted (it
// draws on the same budget), `held_before` the bytes that reading still keeps
// (its copy of the file).  Python errors of the interpreter itself
// (memory, an interruption) are thrown as qm::Error.
Outcome read_data_stream(const char* data, std::int64_t size, long depth_limit, bool text_only,
                         const Classes& classes, std::uint64_t work_before = 0, std::uint64_t held_before = 0);

}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_H
