# -*- coding: utf-8 -*-
"""The C++ layer every module is written on, through its test module _qmtest."""
import sys
import unittest

from support import fresh, leakcheck

import _qmtest as q


class BindingTest(unittest.TestCase):
    def test_binding_texts(self):
        cases = [
            (lambda: q.echo(1, 2, 3, 4), "echo() takes at most 3 positional arguments (4 given)"),
            (lambda: q.nodefaults(1), "nodefaults() takes exactly 2 positional arguments (1 given)"),
            (lambda: q.nodefaults(y=1), "nodefaults() takes exactly 2 positional arguments (0 given)"),
            (lambda: q.nodefaults(1, 2, 3), "nodefaults() takes exactly 2 positional arguments (3 given)"),
            (lambda: q.echo(1, a=2), "echo() got multiple values for keyword argument 'a'"),
            (lambda: q.echo(z=1), "echo() got an unexpected keyword argument 'z'"),
            (lambda: q.echo(**{u"z": 1}), "echo() got an unexpected keyword argument 'z'"),
            (lambda: q.one(), "one() takes exactly one argument (0 given)"),
            (lambda: q.one(1, 2), "one() takes exactly one argument (2 given)"),
            (lambda: q.one(x=1), "one() takes no keyword arguments"),
        ]
        for call, text in cases:
            with self.assertRaises(TypeError) as cm:
                call()
            self.assertEqual(str(cm.exception), text)

    def test_non_text_keyword(self):
        # Only reachable through a dict built in C; the interpreter itself
        # refuses such a call first, which is fine either way.
        with self.assertRaises(TypeError):
            q.echo(**{1: 2})

    def test_keywords_bytes_and_unicode_and_defaults(self):
        self.assertEqual(q.echo(5), (5, [], None))
        self.assertEqual(q.echo(c=9, a=0), (0, [], 9))
        self.assertEqual(q.echo(**{u"b": 5}), (1, 5, None))
        # a list default is one object shared by every call
        self.assertIs(q.echo()[1], q.echo()[1])

    def test_keyword_holding_a_nul_is_unexpected(self):
        for key in ("c\x00", u"c\x00x", "a\x00b"):
            with self.assertRaises(TypeError) as cm:
                q.echo(**{key: 9})
            self.assertIn("unexpected keyword argument", str(cm.exception))

    def test_keyword_values_held_while_the_call_runs(self):
        # apply() hands the function the caller's own dict; emptying it from
        # inside the call must not free the argument being used.
        kw = {}

        def helper():
            kw.clear()
        saved = q.helper
        q.helper = helper
        try:
            kw["x"] = [1, 2, 3]
            self.assertEqual(apply(q.afterhelper, (), kw), [[1, 2, 3]])
        finally:
            q.helper = saved

    def test_keyword_values_held_while_later_names_are_looked_up(self):
        # Looking up "b" meets a key of the same hash whose __eq__ drops the
        # value already bound to "a"; the key itself passes for "c".
        class SameHashAsB(str):
            def __hash__(self):
                return hash("b")

            def __eq__(self, other):
                kw.pop("a", None)
                return False

            def __ne__(self, other):
                return True

        for _ in range(20):
            kw = {"a": [object() for _ in range(3)], SameHashAsB("c"): 5}
            a, b, c = q.echo(**kw)
            [object() for _ in range(100)]
            self.assertEqual((len(a), type(a[0]), b, c), (3, object, [], None))

    def test_extra_keywords_held_while_stored(self):
        # Storing an extra keyword hashes its key, whose __hash__ empties the
        # caller's dict (and so drops the key and its value).
        armed = []

        class Emptying(str):
            def __hash__(self):
                if armed:
                    del armed[:]
                    kw.clear()
                return 12345

            def __eq__(self, other):
                return str.__eq__(self, other)

        self.assertEqual(q.star(1, 2, b=3), (1, (2,), {"b": 3}))
        for i in range(20):
            kw = {"a": [object() for _ in range(3)]}
            kw[Emptying("x%d" % i)] = [object()]
            armed.append(1)
            a, args, extra = q.star(**kw)
            [object() for _ in range(100)]
            [(key, value)] = extra.items()
            self.assertEqual((len(a), args, str(key), len(value), type(value[0])),
                             (3, (), "x%d" % i, 1, object))

    def test_cpp_exception_becomes_python_error(self):
        with self.assertRaises(SystemError):
            q.raisecpp()


    def test_each_cpp_exception_has_its_python_error(self):
        for kind, exc, text in [("bad_alloc", MemoryError, ""),
                                ("logic", SystemError, "wrong"),
                                ("int", SystemError, "unknown C++ exception"),
                                ("error", SystemError, "error return without exception set")]:
            with self.assertRaises(exc) as cm:
                q.throwcpp(kind)
            self.assertEqual(str(cm.exception), text, kind)

    def test_parameter_without_default_after_one_with_default_is_refused(self):
        with self.assertRaises(SystemError) as cm:
            q.badparams()
        self.assertIn("without default follows", str(cm.exception))


class ErrorStateTest(unittest.TestCase):
    class File(object):
        def __init__(self, fails):
            self.fails, self.closed = fails, 0

        def close(self):
            self.closed += 1
            if self.fails:
                raise IOError("disk gone")

    def test_close_keeps_the_first_error(self):
        for fails in (False, True):
            f = self.File(fails)
            with self.assertRaises(ValueError) as cm:
                q.closekeeping(f, "first")
            self.assertEqual((str(cm.exception), f.closed), ("first", 1), fails)

    def test_close_failure_alone_passes_on(self):
        f = self.File(False)
        self.assertIsNone(q.closekeeping(f))
        f = self.File(True)
        with self.assertRaises(IOError):
            q.closekeeping(f)
        self.assertEqual(f.closed, 1)

    def test_error_put_aside_is_restored_or_dropped(self):
        held, kind, value = q.putaside("clave")
        self.assertEqual((held, kind, type(value), value.args), (True, KeyError, KeyError, ("clave",)))
        with self.assertRaises(KeyError) as cm:
            q.putaside("otra", True)
        self.assertEqual(cm.exception.args, ("otra",))

    def test_no_leak(self):
        key = object()
        leakcheck.assert_no_leak(self, lambda: q.putaside(key), watch=[key])
        leakcheck.assert_no_leak(self, lambda: q.putaside(key, True), watch=[key], expect=KeyError)
        f = self.File(True)
        leakcheck.assert_no_leak(self, lambda: q.closekeeping(f, key), watch=[key], expect=ValueError)


class GlobalsTest(unittest.TestCase):
    def test_global_looked_up_at_call_time(self):
        self.assertEqual(q.callhelper(3), ("helper", 3))
        saved = q.helper
        try:
            q.helper = lambda x: x * 2
            self.assertEqual(q.callhelper(3), 6)
            del q.helper
            with self.assertRaises(NameError) as cm:
                q.callhelper(1)
            self.assertEqual(str(cm.exception), "name 'helper' is not defined")
        finally:
            q.helper = saved

    def test_builtin_fetched_once(self):
        import __builtin__
        saved = __builtin__.sum
        try:
            __builtin__.sum = lambda xs: "rebound"
            self.assertEqual(q.total([1, 2, 3]), 6)
        finally:
            __builtin__.sum = saved


class OperationsTest(unittest.TestCase):
    def test_arithmetic_and_comparison(self):
        self.assertEqual(q.classicdiv(7, 2), 3)
        self.assertEqual(q.classicdiv(7.0, 2), 3.5)
        nan = float("nan")
        self.assertFalse(q.eq(nan, nan))

    def test_texts(self):
        cases = [
            ("Cubierta", 0, True), (u"Cubierta", 0, True), ("cubierta", 0, False), (3, 0, False),
            (u"Partición Interior", 1, True), (u"Partición Interior".encode("utf-8"), 1, False),
        ]
        for text, accented, expected in cases:
            self.assertEqual(q.texteq(text, accented), expected, repr(text))
        with self.assertRaises(UnicodeDecodeError):
            q.textstrict(u"Partición Interior".encode("latin-1"))
        self.assertTrue(q.textstrict("Partici\xc3\xb3n Interior".decode("utf-8")))

    def test_slices(self):
        self.assertEqual(q.slice13([1, 2, 3, 4]), [2, 3])
        self.assertEqual(q.slice13("abcd"), "bc")

        class OnlyGetitem(object):
            def __getitem__(self, s):
                return ("item", s.start, s.stop)
        self.assertEqual(q.slice13(OnlyGetitem()), ("item", 1, 3))
        with self.assertRaises(TypeError) as cm:
            q.slice13(5)
        self.assertEqual(str(cm.exception), "'int' object is unsliceable")

    def test_diagnostic_never_raises(self):
        q.diag(u"Descripción con acentos")
        q.diag(object())

    def test_diagnostic_console_that_replaces_itself(self):
        # The console's own encoding and write rebind sys.stdout, dropping the
        # last reference to it while the line is being written.
        import sys
        saved = sys.stdout
        chunks = []

        class Console(object):
            def __init__(self):
                self.padding = [object() for _ in range(50)]

            @property
            def encoding(self):
                sys.stdout = saved
                return "ascii"

            def write(self, s):
                sys.stdout = saved
                chunks.append(s)

        try:
            for text in [u"caf\xe9", "plain"] * 20:
                del chunks[:]
                sys.stdout = Console()
                q.diag(text)
                sys.stdout = saved
                [object() for _ in range(200)]
                self.assertEqual("".join(chunks), "%s\n" % text.encode("ascii", "backslashreplace"))
        finally:
            sys.stdout = saved


class ClassesTest(unittest.TestCase):
    def test_classic_and_new_style(self):
        import types
        self.assertIsInstance(q.Clasica, types.ClassType)
        self.assertIs(type(q.Nueva), type)
        for cls in (q.Clasica, q.Nueva):
            obj = cls(4)
            self.assertEqual(obj.doble(), 8)
            self.assertEqual(obj.triple, 12)
            self.assertEqual(cls.doble(obj), 8)
            self.assertEqual(cls.__module__, "_qmtest")
        self.assertEqual(q.Clasica.__doc__, "A classic class.")
        with self.assertRaises(TypeError):
            q.Clasica.doble(3)
        with self.assertRaises(AttributeError):
            q.Nueva(1).triple = 5

    def test_super_and_mixins(self):
        d = q.Derivada(6)
        self.assertEqual((d.valor, d.extra, d.doble()), (6, True, 12))

        class Host(q.Clasica, object):   # a classic mix-in in a new-style class
            pass

        class Sub(q.Clasica):
            def doble(self):
                return "overridden"
        self.assertEqual(Host(2).doble(), 4)
        self.assertEqual(Sub(2).doble(), "overridden")
        self.assertEqual(Sub(2).triple, 6)


class InitFrameTest(unittest.TestCase):
    def test_failed_load_is_reported_and_retried(self):
        code = """
            import __builtin__, sys, traceback
            __builtin__.qmtestFailAt = %r
            try:
                import _qmtest
            except %s as e:
                tb = traceback.extract_tb(sys.exc_info()[2])[-1]
                print tb[0], tb[2], str(e)
            assert '_qmtest' not in sys.modules
            del __builtin__.qmtestFailAt
            import _qmtest
            print _qmtest.constante
        """
        for mode, exc, text in [("import", "ImportError", "No module named noSuchModuleForQmtest"),
                                ("silent", "ImportError", "init _qmtest"),
                                ("value", "ValueError", "late failure")]:
            out = fresh.check(self, code % (mode, exc)).splitlines()
            # file, then the entry's name "init _qmtest", then the message
            self.assertEqual(out[0], "tests/core/_qmtest.cpp init _qmtest " + text)
            self.assertEqual(out[1], "7")

    def test_only_init_exported(self):
        import ctypes
        lib = ctypes.CDLL(q.__file__)
        self.assertTrue(hasattr(lib, "init_qmtest"))
        self.assertFalse(hasattr(lib, "_ZN2qm4failEv"))


class RefArrayTest(unittest.TestCase):
    def test_entries_kept_taken_in_order_and_released(self):
        # Four entries fit inside the array; more move to the heap, and growing
        # after some were taken moves only the others.  Each item is a new
        # object, so that its reference count shows what the array still holds.
        for n in (0, 1, 4, 5, 8, 9, 100):
            for take in (0, 1, 3, n // 2, n):
                items = [object() for _ in range(n)]
                before = [sys.getrefcount(o) for o in items]
                taken, held = q.refarray(items, take)
                t = min(take, n // 2)
                self.assertEqual((taken, held), (items[:t], items[t:]), (n, take))
                del taken, held
                self.assertEqual([sys.getrefcount(o) for o in items], before, (n, take))

    def test_no_leak(self):
        items = [object() for _ in range(9)]
        leakcheck.assert_no_leak(self, lambda: q.refarray(items, 2), watch=items)
        leakcheck.assert_no_leak(self, lambda: q.refarray(items, "dos"), watch=items, expect=TypeError)


class LeakTest(unittest.TestCase):
    def test_calls_do_not_leak(self):
        arg = [1, 2, 3]
        leakcheck.assert_no_leak(self, lambda: q.echo(arg, b=arg), watch=[arg])
        leakcheck.assert_no_leak(self, lambda: q.nodefaults(arg), watch=[arg], expect=TypeError)
        leakcheck.assert_no_leak(self, lambda: q.slice13(arg), watch=[arg])
        obj = q.Nueva(arg)
        leakcheck.assert_no_leak(self, lambda: obj.doble(), watch=[arg, q.Nueva])
        leakcheck.assert_no_leak(self, lambda: q.Derivada(arg), watch=[arg, q.Derivada])


if __name__ == "__main__":
    unittest.main()
