// Test module over the memory model of the interpreter's allocators
// (qs/object_memory.h); tests/core/test_object_memory.py compares it with
// what the running interpreter's allocators take.
#include "qm/qm.h"
#include "qs/object_memory.h"

namespace {

std::size_t request(PyObject* n) {
    long v = qm::as_long(n);
    if (v < 0) qm::raise(PyExc_ValueError, "a size is never negative");
    return static_cast<std::size_t>(v);
}

qm::Ref py_small_block(const qm::Call& c) { return qm::real(qs::small_block(request(c[0]))); }

qm::Ref py_heap_block(const qm::Call& c) { return qm::real(qs::heap_block(request(c[0]))); }

}  // namespace

QM_MODULE_INIT(_objectMemory) {
    QM_AT; m.def("small_block", {"n"}, py_small_block);
    QM_AT; m.def("heap_block", {"n"}, py_heap_block);
}
