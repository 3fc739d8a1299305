# -*- coding: utf-8 -*-
"""The memory model that the JSON check of downloads and the reader of the
data files count with (qs/object_memory.h), against what the running
interpreter's allocators take: the small-object allocator's size classes and
pool header, read from where its blocks lie, and the C library's heap, read
from its own count of the bytes in use.  Run as a script, it prints both."""
# memcheck: skip    (valgrind replaces the C library's heap with its own)
import ctypes
import unittest

import _objectMemory as model

POOL = 4096
SMALL_LIMIT = 512

api = ctypes.pythonapi
api.PyObject_Malloc.restype = ctypes.c_void_p
api.PyObject_Malloc.argtypes = [ctypes.c_size_t]
api.PyObject_Free.argtypes = [ctypes.c_void_p]
libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]


class MallInfo(object):
    """The C library's count of the bytes its heap has in use."""

    def __init__(self):
        self.call = getattr(libc, "mallinfo2", None)
        field = ctypes.c_size_t
        if self.call is None:
            self.call, field = libc.mallinfo, ctypes.c_int

        class Info(ctypes.Structure):
            _fields_ = [(name, field) for name in
                        "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]
        self.call.restype = Info
        self.call.argtypes = []

    def in_use(self):
        return self.call().uordblks


mallinfo = MallInfo()


def allocated(allocate, n, count):
    """`count` blocks of `n` bytes, their addresses kept outside the
    interpreter's objects (so that keeping them allocates nothing more)."""
    kept = (ctypes.c_void_p * count)()
    fill(kept, allocate, n)
    return kept


def fill(kept, allocate, n):
    for i in xrange(len(kept)):
        kept[i] = allocate(n)


def small_object_layout(n):
    """The spacing of consecutive blocks of `n` bytes from PyObject_Malloc
    (their size class) and the most of them that one pool holds, over eight
    pools' worth of blocks (pools that other objects use are filled first)."""
    count = 8 * POOL // n
    kept = allocated(api.PyObject_Malloc, n, count)
    try:
        step = min(abs(kept[i + 1] - kept[i]) for i in range(count - 1) if kept[i + 1] != kept[i])
        per_pool = {}
        for i in xrange(count):
            per_pool[kept[i] // POOL] = per_pool.get(kept[i] // POOL, 0) + 1
    finally:
        for i in xrange(count):
            api.PyObject_Free(kept[i])
    return step, max(per_pool.values())


def heap_bytes(allocate, free, n, count=2000):
    """The heap's bytes in use for one block of `n` bytes, over `count`.
    Blocks of that size freed earlier, which the C library keeps aside for
    reuse and counts as in use, are taken first."""
    kept = (ctypes.c_void_p * count)()
    aside = allocated(allocate, n, 64)
    before = mallinfo.in_use()
    fill(kept, allocate, n)
    after = mallinfo.in_use()
    for block in list(kept) + list(aside):
        free(block)
    return float(after - before) / count


HEAP_SIZES = [0, 1, 8, 12, 13, 16, 24, 25, 28, 29, 40, 41, 100, 255, 512, 513, 520, 1000, 4096, 10000]


class SmallObjectAllocatorTest(unittest.TestCase):
    def test_each_request_takes_its_share_of_a_pool(self):
        for n in range(1, SMALL_LIMIT + 1):
            step, per_pool = small_object_layout(n)
            self.assertEqual(model.small_block(n), float(POOL) / per_pool, (n, step, per_pool))

    def test_larger_requests_and_empty_ones_are_heap_blocks(self):
        for n in [0, SMALL_LIMIT + 1, 1000, 4096]:
            self.assertEqual(model.small_block(n), model.heap_block(max(n, 1)), n)
            measured = heap_bytes(api.PyObject_Malloc, api.PyObject_Free, n)
            self.assertAlmostEqual(model.small_block(n), measured, delta=0.5, msg=n)


class HeapTest(unittest.TestCase):
    def test_each_block_takes_its_header_and_rounding(self):
        for n in HEAP_SIZES:
            measured = heap_bytes(libc.malloc, libc.free, n)
            self.assertAlmostEqual(model.heap_block(n), measured, delta=0.5, msg=n)


if __name__ == "__main__":
    classes = {}
    for n in range(1, SMALL_LIMIT + 1):
        classes.setdefault(small_object_layout(n), []).append(n)
    for (step, per_pool), sizes in sorted(classes.items()):
        print "PyObject_Malloc %3d-%3d bytes: class %3d, %3d a pool (%d bytes of it unused), model %.2f" % (
            sizes[0], sizes[-1], step, per_pool, POOL - per_pool * step, model.small_block(sizes[-1]))
    for n in HEAP_SIZES:
        print "malloc %5d bytes: %8.2f in use, model %.0f" % (n, heap_bytes(libc.malloc, libc.free, n),
                                                              model.heap_block(n))
