"""Leak check for compiled functions.

`assert_no_leak(testcase, fn, watch=(...))` calls `fn` (a callable taking no
argument, which calls the code under test) a number of times after a warm-up
and fails when the reference counts of the watched objects, or the number of
objects tracked by the garbage collector, grow with the number of calls.
`fn` may raise: error paths are checked the same way (pass `expect=` the
exception class to make sure the path really raises).
"""
import gc
import sys

WARMUP = 20
ROUNDS = 200


def _run(fn, expect):
    if expect is None:
        fn()
        return
    try:
        fn()
    except expect:
        return
    raise AssertionError("expected %s" % expect.__name__)


def measure(fn, watch=(), expect=None, rounds=ROUNDS):
    for _ in range(WARMUP):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    before_refs = [sys.getrefcount(o) for o in watch]
    before_objs = len(gc.get_objects())
    for _ in range(rounds):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    after_refs = [sys.getrefcount(o) for o in watch]
    after_objs = len(gc.get_objects())
    return before_refs, after_refs, before_objs, after_objs


def assert_no_leak(testcase, fn, watch=(), expect=None, rounds=ROUNDS):
    b_refs, a_refs, b_objs, a_objs = measure(fn, watch, expect, rounds)
    for obj, b, a in zip(watch, b_refs, a_refs):
        testcase.assertTrue(a - b < rounds // 2,
                            "reference count of %r grew from %d to %d over %d calls"
                            % (type(obj), b, a, rounds))
    testcase.assertTrue(a_objs - b_objs < rounds // 2,
                        "gc-tracked objects grew from %d to %d over %d calls" % (b_objs, a_objs, rounds))


def total_refs_supported():
    return hasattr(sys, "gettotalrefcount")
