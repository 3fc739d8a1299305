"""The suite's check that the source tree is left as it was
(tests/support/source_tree.py), on a small tree of its own."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support", "source_tree.py")


class SourceTreeCheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.src = os.path.join(self.tmp, "src")
        for folder in ("tests/a", "build/x", ".git", "other-build"):
            os.makedirs(os.path.join(self.src, folder))
        for name in ("tests/a/test_x.py", "README.md", "build/x/out.o", ".git/index",
                     "other-build/CMakeCache.txt"):
            self.write(name, "contenido")
        self.listing = os.path.join(self.tmp, "listing.json")

    def write(self, rel, content):
        with open(os.path.join(self.src, rel), "w") as f:
            f.write(content)

    def run_check(self, command):
        proc = subprocess.Popen([sys.executable, CHECK, command, self.src, os.path.join(self.src, "build"),
                                 self.listing], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = proc.communicate()[0]
        return proc.returncode, out

    def after(self, change):
        self.assertEqual(self.run_check("snapshot")[0], 0)
        time.sleep(0.02)  # file times of another instant
        change()
        return self.run_check("compare")

    def test_changes_are_named_and_fail(self):
        def remove_again():
            self.write("tests/a/temporal.ini", "x")
            os.remove(os.path.join(self.src, "tests/a/temporal.ini"))
        cases = [
            ("added", lambda: self.write("tests/a/ajustes.ini", "x"), "added: tests/a/ajustes.ini"),
            ("changed", lambda: self.write("README.md", "otro contenido"), "changed: README.md"),
            ("removed", lambda: os.remove(os.path.join(self.src, "README.md")), "removed: README.md"),
            ("written and removed again", remove_again, "changed: tests/a"),
        ]
        for label, change, line in cases:
            status, out = self.after(change)
            self.assertEqual(status, 1, (label, out))
            self.assertIn(line, out.splitlines(), (label, out))

    def test_builds_and_version_control_are_left_out(self):
        def elsewhere():
            self.write("build/x/new.o", "x")
            self.write(".git/index", "otro")
            self.write("other-build/new.txt", "x")
        status, out = self.after(elsewhere)
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
