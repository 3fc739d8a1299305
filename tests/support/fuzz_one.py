"""Calls every public callable of one compiled module with hostile arguments.

Run as `python2.7 fuzz_one.py <dotted module name>`.  Every call must give a
result or raise a Python exception; a crash of the interpreter is what the
caller (tests/test_fuzz.py) detects.  Prints "done <n calls>" at the end.
"""
import importlib
import itertools
import os
import random
import shutil
import socket
import sys
import tempfile
import types


def _no_network(*args, **kwargs):
    raise socket.error("network disabled while fuzzing")


def isolate():
    """Hostile arguments must reach neither the network nor the caller's
    folders: name resolution and outgoing connections fail at once, and the
    module runs in a scratch folder (returned) as its current directory."""
    for name in ("create_connection", "getaddrinfo", "gethostbyname", "gethostbyname_ex"):
        setattr(socket, name, _no_network)
    import quietnet  # noqa: F401  (no proxy, no .netrc)
    scratch = tempfile.mkdtemp(prefix="qmfuzz")
    os.chdir(scratch)
    return scratch


class Raiser(object):
    """An object whose every protocol raises."""
    def __getattr__(self, name):
        raise RuntimeError("attribute " + name)

    def __eq__(self, other):
        raise RuntimeError("eq")

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__

    def __len__(self):
        raise RuntimeError("len")

    def __float__(self):
        raise RuntimeError("float")

    def __int__(self):
        raise RuntimeError("int")

    def __iter__(self):
        raise RuntimeError("iter")

    def __getitem__(self, i):
        raise RuntimeError("getitem")

    def __nonzero__(self):
        raise RuntimeError("truth")

    def __hash__(self):
        return 1

    def __call__(self, *a, **k):
        raise RuntimeError("call")


class BadLen(list):
    def __len__(self):
        raise RuntimeError("len")


class Weird(object):
    """Numbers and texts that lie about themselves."""
    def __float__(self):
        return "not a float"

    def __len__(self):
        return -1


HOSTILE = [
    None, True, False, 0, -1, 1, 7, 2 ** 100, -(2 ** 100), 10 ** 400 if False else 2 ** 1000,
    float("nan"), float("inf"), -float("inf"), 0.0, -0.0, 1e308, 5e-324,
    "", "abc", "Cubierta", "\xff\xfe\xc3", u"", u"Partici\xf3n Interior", u"\u20ac\U0001F600",
    [], [1], [1.0] * 12, [0] * 13, [None] * 3, [float("nan")] * 24, ["x"] * 12, [[1, 2]] * 12,
    (), (1, 2), (1.5,) * 744, {}, {"a": 1}, {1: [], "t": ()},
    Raiser(), [Raiser()] * 3, BadLen([1, 2]), Weird(), object(), type, len,
]


def callables_of(module):
    for name in sorted(vars(module)):
        if name.startswith("__"):
            continue
        obj = getattr(module, name)
        if getattr(obj, "__module__", None) != module.__name__:
            continue
        if isinstance(obj, types.BuiltinFunctionType):
            yield name, obj
        elif isinstance(obj, (type, types.ClassType)):
            for attr in sorted(vars(obj)):
                if attr.startswith("__") and attr != "__init__":
                    continue
                raw = vars(obj)[attr]
                if type(raw).__name__ != "method":   # the layer's method descriptor
                    continue
                inst = make_instance(obj)
                if inst is None:
                    continue
                try:
                    bound = getattr(inst, attr)
                except Exception:
                    continue
                yield "%s.%s" % (name, attr), bound


def make_instance(cls):
    try:
        if isinstance(cls, types.ClassType):
            return types.InstanceType(cls)
        return cls.__new__(cls)
    except Exception:
        return None


def attempt(fn, args, kwargs=None):
    try:
        fn(*args, **(kwargs or {}))
    except (SystemExit, KeyboardInterrupt):
        raise
    except BaseException:
        pass


def _no_browser(*args, **kwargs):
    return False


def main(dotted):
    # Hostile calls must never start the user's web browser.
    import webbrowser
    webbrowser.open = webbrowser.open_new = webbrowser.open_new_tab = _no_browser
    random.seed(1234)
    scratch = isolate()
    try:
        fuzz(dotted)
    finally:
        os.chdir(os.path.dirname(scratch))
        shutil.rmtree(scratch, ignore_errors=True)


def fuzz(dotted):
    module = importlib.import_module(dotted)
    calls = 0
    for name, fn in list(callables_of(module)):
        sys.stderr.write("fuzzing %s\n" % name)
        for arity in range(0, 5):
            for pos in range(arity):
                for bad in HOSTILE:
                    args = [1.0] * arity
                    args[pos] = bad
                    attempt(fn, args)
                    calls += 1
            if arity == 0:
                attempt(fn, [])
                calls += 1
        for _ in range(300):
            arity = random.randint(0, 5)
            args = [random.choice(HOSTILE) for _ in range(arity)]
            attempt(fn, args)
            calls += 1
        for kw in ("x", u"\xf1", "self"):
            attempt(fn, [], {kw: 1})
            calls += 1
    sys.stdout.write("done %d\n" % calls)


if __name__ == "__main__":
    main(sys.argv[1])
