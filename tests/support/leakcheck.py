"""Leak check for compiled functions.

`assert_no_leak(testcase, fn, watch=(...))` calls `fn` (a callable taking no
argument, which calls the code under test) many times after a warm-up and
fails when any of these grows with the number of calls:

* the reference counts of the watched objects, and of the objects every
  call may touch: None, True, False, Ellipsis, NotImplemented, the cached
  small integers, the empty tuple and texts, the one-character texts, and
  everything the compiled modules already loaded hold at their top level
  (their functions, the defaults of those functions, their classes and
  what the classes hold, and the interned names they are bound under);
* the number of objects tracked by the garbage collector;
* the memory the process holds, over further runs of calls (up to
  MEMORY_CALLS, fewer for a costly call) long enough that one leaked small
  object per call shows above the noise.  Two figures are read: the bytes
  the C allocator has handed out (mallinfo2; exact, and where the float and
  int free lists take their blocks) and the resident set (/proc/self/statm;
  where the interpreter's small-object allocator, with its 4 KiB pools in
  256 KiB arenas, shows texts, tuples and other small objects).  Growth must
  show in two runs in a row.  The resident set also moves by whole arenas
  as they are emptied and taken again, so it counts only beyond
  RESIDENT_NOISE: a costly call that leaks one small object per call may go
  unseen there.

The memory runs are left out under valgrind (there, every call costs a
hundred times more and the memory figures are valgrind's own) and where the
process can read neither figure.

`fn` may raise: error paths are checked the same way (pass `expect=` the
exception class to make sure the path really raises).
"""
import array
import gc
import os
import sys
import time

WARMUP = 20
ROUNDS = 200

# Memory run: enough calls that a leak of one small object per call passes
# the thresholds below, as far as MEMORY_BUDGET seconds allow (a costly call
# runs MEMORY_MIN_CALLS times, and only a larger leak per call shows).
MEMORY_CALLS = 50000
MEMORY_MIN_CALLS = 400
MEMORY_BUDGET = 0.5
# Growth counts when it is at least LEAK_BYTES_PER_CALL per call and at least
# the figure's noise in all.  The C allocator's figure is exact; the resident
# set also moves with the small-object allocator's arenas (256 KiB each) as
# they are emptied, given back and taken again.
LEAK_BYTES_PER_CALL = 12
MALLOC_NOISE = 16 * 1024
RESIDENT_NOISE = 1536 * 1024
# Runs in a row, after a settling run, that must all grow for a leak.
MEMORY_GROWING_RUNS = 3


def under_valgrind():
    """True when this process runs on valgrind's synthetic CPU."""
    if os.environ.get("QM_UNDER_VALGRIND"):
        return True
    return "vgpreload" in os.environ.get("LD_PRELOAD", "")


_PAGE = None


def resident_bytes():
    """The process's resident set in bytes, or None where it cannot be read."""
    global _PAGE
    try:
        with open("/proc/self/statm") as f:
            fields = f.read().split()
    except (IOError, OSError):
        return None
    if _PAGE is None:
        _PAGE = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096
    return int(fields[1]) * _PAGE


def resident_kb():
    """The process's resident set in kB (where /proc/self/statm can be read)."""
    return resident_bytes() // 1024


def call_often(fn, calls, expect=None, after=None):
    """Calls `fn` `calls` times, letting an exception of class `expect` pass
    (any other raises); `after`, when given, runs after each call."""
    for _ in xrange(calls):
        try:
            fn()
        except Exception as e:
            if expect is None or not isinstance(e, expect):
                raise
        if after is not None:
            after()


def resident_growth_kb(fn, calls, expect=None, after=None):
    """How many kB the resident set grows by over `calls` calls of `fn` (as
    call_often), with a collection before and after."""
    gc.collect()
    before = resident_kb()
    call_often(fn, calls, expect, after)
    gc.collect()
    return resident_kb() - before


_MALLINFO = []


def _mallinfo():
    if not _MALLINFO:
        fn = None
        try:
            import ctypes

            class Info(ctypes.Structure):
                _fields_ = [(name, ctypes.c_size_t) for name in (
                    "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                    "uordblks", "fordblks", "keepcost")]
            fn = ctypes.CDLL(None).mallinfo2
            fn.restype = Info
            fn.argtypes = []
        except (ImportError, OSError, AttributeError):
            fn = None
        _MALLINFO.append(fn)
    return _MALLINFO[0]


def malloc_bytes():
    """Bytes the C allocator has handed out and not had back (mallinfo2), or
    None where the C library does not tell."""
    fn = _mallinfo()
    if fn is None:
        return None
    info = fn()
    return info.uordblks + info.hblkhd


def memory_in_use():
    """(resident set, C allocator's bytes in use): the first sees the small
    objects' pools as they are touched, the second the blocks of the free
    lists and everything else taken from malloc, even where it reuses memory
    that is already resident.  Either may be None."""
    return resident_bytes(), malloc_bytes()


def _run(fn, expect):
    if expect is None:
        fn()
        return
    try:
        fn()
    except expect:
        return
    raise AssertionError("expected %s" % expect.__name__)


def _compiled_modules():
    stage = os.environ.get("QM_STAGE")
    found = []
    for name, module in list(sys.modules.items()):
        path = getattr(module, "__file__", None) if module is not None else None
        if not path or not path.endswith(".so"):
            continue
        if stage and not os.path.abspath(path).startswith(os.path.abspath(stage)):
            continue
        found.append(module)
    return found


def _defaults_of(obj):
    # The layer keeps a function's defaults in the object behind __self__.
    data = getattr(obj, "__self__", None)
    if data is not None and type(data).__name__ == "functiondata":
        return data.defaults
    return ()


def shared_objects():
    """Objects any compiled call may take a reference to, without duplicates."""
    objs = [None, True, False, Ellipsis, NotImplemented, (), "", u""]
    objs.extend(int(i) for i in xrange(-5, 257))
    objs.extend(chr(i) for i in xrange(256))
    objs.extend(unichr(i) for i in xrange(256))
    for module in _compiled_modules():
        objs.append(module)
        for key, value in list(module.__dict__.items()):
            objs.append(key)
            objs.append(value)
            objs.extend(_defaults_of(value))
            if isinstance(value, type) or type(value).__name__ == "classobj":
                if getattr(value, "__module__", None) != module.__name__:
                    continue
                for ckey, cvalue in list(value.__dict__.items()):
                    objs.append(ckey)
                    objs.append(cvalue)
                    objs.extend(_defaults_of(getattr(cvalue, "__func__", cvalue)))
    seen = set()
    unique = []
    for o in objs:
        if id(o) not in seen:
            seen.add(id(o))
            unique.append(o)
    return unique


def _counts(objs):
    # The interpreter's attribute cache holds names for as long as a slot
    # keeps them: emptied first, so that it shows no growth of its own.
    sys._clear_type_cache()
    counts = array.array("l")
    for o in objs:
        counts.append(sys.getrefcount(o))
    return counts


def measure(fn, watch=(), expect=None, rounds=ROUNDS):
    """Reference counts of `watch` and the gc-tracked object count, before and
    after `rounds` calls that follow a warm-up."""
    for _ in xrange(WARMUP):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    # Held as raw numbers: a list of counts would itself hold small integers.
    before_refs = _counts(watch)
    before_objs = len(gc.get_objects())
    for _ in xrange(rounds):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    after_refs = _counts(watch)
    after_objs = len(gc.get_objects())
    return before_refs, after_refs, before_objs, after_objs


def _memory_growth(fn, expect, calls):
    """How much each of the process's memory figures (see memory_in_use)
    grew over `calls` calls (None for a figure that cannot be read)."""
    # The calls' own passing peaks take their pages here, before measuring.
    for _ in xrange(max(WARMUP, calls // 10)):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    before = memory_in_use()
    for _ in xrange(calls):
        _run(fn, expect)
    sys.exc_clear()
    gc.collect()
    after = memory_in_use()
    return [None if a is None or b is None else a - b for a, b in zip(after, before)]


def memory_calls(fn, expect):
    """How many calls a memory run makes: MEMORY_CALLS, fewer for a costly
    call (within MEMORY_BUDGET seconds), never under MEMORY_MIN_CALLS."""
    start = time.time()
    for _ in xrange(WARMUP):
        _run(fn, expect)
    per_call = (time.time() - start) / WARMUP
    if per_call <= 0:
        return MEMORY_CALLS
    return max(MEMORY_MIN_CALLS, min(MEMORY_CALLS, int(MEMORY_BUDGET / per_call)))


def memory_run_possible():
    return not under_valgrind() and any(figure is not None for figure in memory_in_use())


def memory_leak(fn, expect=None):
    """Bytes per call the process keeps growing by when calling `fn`, or None
    when it does not grow (or the run is left out, see the module's text)."""
    if not memory_run_possible():
        return None
    calls = memory_calls(fn, expect)
    thresholds = [max(floor, LEAK_BYTES_PER_CALL * calls) for floor in (RESIDENT_NOISE, MALLOC_NOISE)]
    # The first run only settles the figures: the allocator may hand out
    # memory that is free but already resident.  A leak then keeps growing in
    # every run; a passing peak (a free list's new block, a table that grows
    # once) does not come back run after run, so three runs in a row must
    # show growth in the same figure.
    _memory_growth(fn, expect, calls)
    runs = []

    def growing(figure, run):
        while len(runs) <= run:
            runs.append(_memory_growth(fn, expect, calls))
        g = runs[run][figure]
        return g is not None and g >= thresholds[figure]

    found = []
    for figure in (0, 1):
        if all(growing(figure, run) for run in range(MEMORY_GROWING_RUNS)):
            found.append(min(r[figure] for r in runs[:MEMORY_GROWING_RUNS]) // calls)
    return max(found) if found else None


def assert_no_leak(testcase, fn, watch=(), expect=None, rounds=ROUNDS):
    shared = shared_objects()
    ids = set(id(o) for o in watch)
    watched = list(watch) + [o for o in shared if id(o) not in ids]
    b_refs, a_refs, b_objs, a_objs = measure(fn, watched, expect, rounds)
    grown = ["%s from %d to %d" % (_describe(obj), b, a)
             for obj, b, a in zip(watched, b_refs, a_refs) if a - b >= rounds // 2]
    del watched, shared
    testcase.assertFalse(grown, "reference counts grew over %d calls: %s" % (rounds, "; ".join(grown[:8])))
    testcase.assertTrue(a_objs - b_objs < rounds // 2,
                        "gc-tracked objects grew from %d to %d over %d calls" % (b_objs, a_objs, rounds))
    per_call = memory_leak(fn, expect)
    testcase.assertIsNone(per_call, "memory in use grew by about %s bytes per call" % per_call)


def _describe(obj):
    try:
        text = repr(obj)
    except Exception:
        text = "?"
    if len(text) > 60:
        text = text[:57] + "..."
    return "%s %s" % (type(obj).__name__, text)
