// The check of a data file's pickle stream before the pickle module reads it.
#ifndef MATERIALSSTORE_STREAM_CHECK_H
#define MATERIALSSTORE_STREAM_CHECK_H

#include <Python.h>

namespace materialsstore {

// A data file is read whole, then its pickle stream is walked once here,
// opcode by opcode, on a model of the reader's stack and memo, before the
// pickle module builds anything.  The walk refuses what would make the reader
// run away on a file that it did not write:
//   - nesting deeper than the interpreter's recursion limit: the hashing of a
//     nested tuple (a dictionary key) recurses in C without any check, so
//     such a key takes the C stack down; pickle.dump cannot write deeper data,
//     since it recurses to write it;
//   - an integer written in text (INT, LONG) of more than kMaxIntegerDigits
//     digits: the conversion takes time quadratic in the digits;
//   - a file that would make the reader hold more than kHeldPerByte times
//     its own size (plus kHeldFloor): one-byte opcodes that each make an
//     empty dictionary, say;
//   - a file whose keys (of dictionaries, sets and OrderedDicts) would make
//     the interpreter visit more than kHashedPerByte nodes per byte of the
//     file (plus kHashedFloor) to hash them: a tuple's hash visits every
//     tuple inside it, each time, so tuples that share their sub-tuples
//     through the memo ((t, t), then (u, u) of that...) hash in time
//     exponential in their few bytes, and a large tuple used as a key many
//     times costs its size each time.  A visit is a few nanoseconds, about
//     what reading a byte of the file costs the pickle module, so the bound
//     keeps hashing within the time of the reading itself.
// The model gives every list, dictionary, text, tuple and rebuilt object a
// node of its own, which its stack and memo refer to, as the reader's stack
// and memo refer to one object: what is added to a container through any
// reference is seen through all of them, and each rebuilt object is charged
// with what its arguments hold when it is built.
// What the model holds is an estimate from the interpreter's own object
// sizes: each object made, each element added to a container, each memo
// key, and the walk's own tables (checked before they grow).  Nothing made
// is counted as given back.  Where the walk's own tables cannot be had, the
// file is refused as one that asks too much.
// Where the stream goes wrong (an unknown opcode, an argument cut short, a
// stack without the items or the mark an opcode takes, items added to what
// cannot take them, a memo key never stored) the walk ends there: the pickle module fails on that same opcode,
// with its own error, having done only what was checked.
//
// The depth of an object is known when it is made; what is added later to a
// container that another one already holds is not carried up to the holder.
// Only lists and dictionaries grow that way, and the interpreter stops at
// them when it hashes (they have no hash), while every walk of its own into
// them (comparison, repr, the pickle modules) is bounded by the recursion
// limit.

// Digits of an integer written in text: later interpreters refuse text to
// integer conversions beyond this, for the same reason.
const Py_ssize_t kMaxIntegerDigits = 4300;
// What one file may make the reader hold: kHeldPerByte times its size, plus
// kHeldFloor for small files (a few empty containers each with its memo entry
// already cost more than a hundred times their few bytes).
const unsigned long long kHeldPerByte = 100;
const unsigned long long kHeldFloor = 1024ULL * 1024ULL;
// That budget for a file of `size` bytes (the checked bytearrays of a load
// draw on one of their own).
inline unsigned long long held_budget(long long size) {
    return kHeldPerByte * static_cast<unsigned long long>(size) + kHeldFloor;
}

// Nodes that hashing may visit: kHashedPerByte per byte of the file, plus
// kHashedFloor.  A tuple's hash visits 1 + the visits of its elements (a
// text or a number is one; a list or a dictionary one too, and fails); a
// Decimal, which hashes through its digits, 1 + its text's length.
const unsigned long long kHashedPerByte = 100;
const unsigned long long kHashedFloor = 1024ULL * 1024ULL;
inline unsigned long long hash_budget(long long size) {
    return kHashedPerByte * static_cast<unsigned long long>(size) + kHashedFloor;
}

// The reader itself checks what the walk cannot value:
//   - its bytearrays: each at most 64 MB, and all those of one file together
//     within the file's own held_budget, counted as they are made (the
//     length they are asked for, before it is taken);
//   - its Decimals: a text of more than kMaxIntegerDigits digits, or an
//     integer of more than kMaxDecimalBits bits (every one below
//     10 ** kMaxIntegerDigits fits), is refused: Decimal converts them
//     between text and integer in quadratic time.
const long kMaxDecimalBits = 14284;

// What the walk finds: the stream fits, or the first bound it breaks.
enum class Verdict { kFits, kTooDeep, kLongInteger, kTooMuch, kHashesTooMuch };

// Walks the `size` bytes of `data` (see above); `depth_limit` is the
// interpreter's recursion limit.
Verdict check_pickle_stream(const char* data, Py_ssize_t size, long depth_limit);

}  // namespace materialsstore

#endif  // MATERIALSSTORE_STREAM_CHECK_H
