"""The leak check sees each kind of leak planted in the layer's test module,
and passes the same functions when they do not leak."""
import unittest

from support import leakcheck
import _qmtest as q

ARG = [1, 2, 3]

# (label, call taking the leak flag, exception the call raises, watched
#  objects, what the failure message names, needs the memory run)
CASES = [
    ("new float result", lambda leak: q.leakfloat(2.5, leak), None, (), "memory", True),
    ("reference to None", lambda leak: q.leaknone(ARG, leak), None, (), "NoneType None", False),
    ("reference to the argument", lambda leak: q.leakarg(ARG, leak), None, (ARG,), "list [1, 2, 3]", False),
    ("new text on an error path", lambda leak: q.leakonerror("x", leak), ValueError, (), "memory", True),
    ("reference to a default", lambda leak: q.leakdefault(leak=leak), None, (), "list []", False),
    ("reference to an interned name", lambda leak: q.leakname(leak), None, (), "str 'constante'", False),
]


class PlantedLeakTest(unittest.TestCase):
    def test_each_planted_leak_fails_and_the_same_call_without_it_passes(self):
        memory = leakcheck.memory_run_possible()
        for label, call, expect, watch, named, needs_memory in CASES:
            leakcheck.assert_no_leak(self, lambda: call(False), watch=watch, expect=expect)
            if needs_memory and not memory:
                continue
            with self.assertRaises(self.failureException) as ctx:
                leakcheck.assert_no_leak(self, lambda: call(True), watch=watch, expect=expect)
            self.assertIn(named, str(ctx.exception), label)

    def test_growth_of_an_object_not_watched_by_the_caller_is_named(self):
        # Reference counts of what the compiled modules hold are watched
        # without being passed in.
        with self.assertRaises(self.failureException) as ctx:
            leakcheck.assert_no_leak(self, lambda: q.leakarg(q.echo, True), expect=TypeError)
        self.assertIn("builtin_function_or_method", str(ctx.exception))

    def test_memory_run_is_left_out_under_valgrind(self):
        import os
        saved = os.environ.get("LD_PRELOAD")
        os.environ["LD_PRELOAD"] = "/usr/lib/valgrind/vgpreload_core-amd64-linux.so"
        try:
            self.assertTrue(leakcheck.under_valgrind())
            self.assertIsNone(leakcheck.memory_leak(lambda: q.leakfloat(1.0, True)))
        finally:
            if saved is None:
                del os.environ["LD_PRELOAD"]
            else:
                os.environ["LD_PRELOAD"] = saved


if __name__ == "__main__":
    unittest.main()
