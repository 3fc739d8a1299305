// The bounds of the nesting: a finished value that a reference back to a
// container still being filled went into is walked for its depth as the
// interpreter recurses into it (or into any container in it), and refused
// beyond the recursion limit.  Five bounds, cheapest first: the first walk
// (runs across, runs back, the groups of containers that lead to one
// another), the kinds (containers of one kind taken away), the blocks (what
// no single container cuts apart), then the bounding walk and the exact
// walk.  A bound is tuned in nesting.cpp; what a step of a walk costs is a
// charge of the cost model (costs.h).
#ifndef MATERIALSSTORE_DATA_READER_NESTING_H
#define MATERIALSSTORE_DATA_READER_NESTING_H

#include "costs.h"

#include <cstddef>
#include <cstdint>

namespace materialsstore {
namespace reading {

// What the bounds take from the reader: the objects it made that are not
// plain values (every container of the value among them), numbered from 0.
class Containers {
public:
    virtual ~Containers() = default;
    // How many there are.
    virtual std::size_t count() const = 0;
    // The object of container `node`.
    virtual PyObject* object(std::uint32_t node) const = 0;
    // The number of the container `o`; one the reader did not make is
    // refused.
    virtual std::uint32_t node_of(PyObject* o) const = 0;
};

// Refuses `root` (the stream's value, all its containers among
// `containers`) where a path of containers from it or from any container in
// it, entering none twice, is longer than budget.depth_limit().  Every item
// met is counted as work, the walks' own memory while they last.
void check_nesting(PyObject* root, const Containers& containers, Budget& budget);

}  // namespace reading
}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_NESTING_H
