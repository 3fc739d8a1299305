"""Checks of the Windows tree, of its SSE2 arithmetic and of the release archive (Python 3).

Registered by the Windows build, whose ctest sets: QM_WIN32_STAGE, the built Windows tree;
QM_WIN32_CRT, the C runtime it links against; QM_WIN32_ZIP, where the win32_package target writes
the archive (checked too when it exists); QM_WIN32_CXX, QM_WIN32_OBJDUMP and QM_WIN32_NM, the
cross tools; QM_WIN32_INCLUDE, the interpreter's headers with the Windows pyconfig.h.
Everything else is written under temporary folders.
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "win32"))
import check_sse2  # noqa: E402
import python27_def  # noqa: E402
import pack  # noqa: E402
import winbuild  # noqa: E402

STAGE = os.environ.get("QM_WIN32_STAGE", "")
CRT = os.environ.get("QM_WIN32_CRT", "msvcr90.dll")
BUILT_ZIP = os.environ.get("QM_WIN32_ZIP", "")
CXX = os.environ.get("QM_WIN32_CXX", "")
OBJDUMP = os.environ.get("QM_WIN32_OBJDUMP", "")
NM = os.environ.get("QM_WIN32_NM", "")
PY_INCLUDE = os.environ.get("QM_WIN32_INCLUDE", "")


def module_file(stage, dotted):
    return os.path.join(stage, winbuild.TOP, *winbuild.addon_path(dotted).split("/"))


@unittest.skipUnless(STAGE and os.path.isdir(STAGE), "no Windows tree (QM_WIN32_STAGE)")
class ArchiveLayout(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qm-win32-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def check_archive(self, path):
        with zipfile.ZipFile(path) as z:
            names = z.namelist()
            manifest = json.loads(z.read(pack.MANIFEST_NAME).decode("utf-8"))
            members = {n: z.read(n) for n in names if n != pack.MANIFEST_NAME}
        self.assertEqual(len(names), len(set(names)), "a member is written twice")
        # Laid out as the add-on's folder: Quillmar.a.b is a/b.pyd, nothing else but the manifest.
        expected = {"/".join(d.split(".")[1:]) + ".pyd" for d in winbuild.DELIVERABLES}
        self.assertEqual(set(members), expected)
        self.assertIn("librerias/interfazTrd_v3200/caes/serverLink.pyd", members)
        self.assertIn("librerias/recordKit_v124/serverLink.pyd", members)
        self.assertIn("serverLink.pyd", members)
        for n in names:
            self.assertFalse(n.startswith("/") or ".." in n.split("/") or "\\" in n, n)
        # The manifest describes each member as it is in the archive and in the tree.
        self.assertEqual(sorted(m["dotted_name"] for m in manifest["modules"]), sorted(winbuild.DELIVERABLES))
        for m in manifest["modules"]:
            data = members[m["path"]]
            self.assertEqual(m["path"], winbuild.addon_path(m["dotted_name"]))
            self.assertEqual(m["module"], m["dotted_name"].rsplit(".", 1)[1])
            self.assertEqual(m["size"], len(data), m["path"])
            self.assertEqual(m["sha256"], hashlib.sha256(data).hexdigest(), m["path"])
            with open(module_file(STAGE, m["dotted_name"]), "rb") as f:
                self.assertEqual(f.read(), data, m["path"])
        self.assertEqual(manifest["c_runtime"], CRT)
        for key in ("version", "build_date", "compiler"):
            self.assertTrue(manifest[key], key)
        self.assertRegex(manifest["build_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        # Unzipped over an add-on folder, each module sits where its dotted name is imported from.
        addon = os.path.join(self.tmp, "unzipped", winbuild.TOP)
        with zipfile.ZipFile(path) as z:
            z.extractall(addon)
        for dotted in winbuild.DELIVERABLES:
            self.assertTrue(os.path.isfile(module_file(os.path.dirname(addon), dotted)), dotted)

    def test_packed_archive_matches_the_dotted_names(self):
        out = os.path.join(self.tmp, "Quillmar-core-win32-test.zip")
        pack.pack(STAGE, out, "test", "test compiler", CRT)
        self.check_archive(out)
        with zipfile.ZipFile(out) as z:
            manifest = json.loads(z.read(pack.MANIFEST_NAME).decode("utf-8"))
        self.assertEqual((manifest["version"], manifest["compiler"]), ("test", "test compiler"))

    @unittest.skipUnless(BUILT_ZIP and os.path.isfile(BUILT_ZIP), "the win32_package target has not been built")
    def test_built_archive_matches_the_dotted_names(self):
        self.check_archive(BUILT_ZIP)


@unittest.skipUnless(STAGE and os.path.isdir(STAGE), "no Windows tree (QM_WIN32_STAGE)")
class TreeChecks(unittest.TestCase):
    """The checks name the module and the fault; a faulty tree is never packed."""

    def setUp(self):
        tmp = tempfile.mkdtemp(prefix="qm-win32-")
        self.addCleanup(shutil.rmtree, tmp)
        self.stage = os.path.join(tmp, "stage")
        shutil.copytree(STAGE, self.stage)
        self.out = os.path.join(tmp, "out.zip")

    def patch(self, dotted, old, new):
        path = module_file(self.stage, dotted)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(len(old), len(new))
        self.assertIn(old, data)
        with open(path, "wb") as f:
            f.write(data.replace(old, new))

    def overwrite(self, dotted, data):
        with open(module_file(self.stage, dotted), "wb") as f:
            f.write(data)

    def set_machine(self, dotted, machine):
        path = module_file(self.stage, dotted)
        with open(path, "r+b") as f:
            data = f.read()
            (pe_off,) = struct.unpack_from("<I", data, 0x3C)
            f.seek(pe_off + 4)
            f.write(struct.pack("<H", machine))

    def assertFault(self, what, fragment):
        faults = winbuild.tree_faults(self.stage, CRT)
        self.assertTrue(any(w == what and fragment in t for w, t in faults), faults)
        with self.assertRaises(SystemExit):
            pack.pack(self.stage, self.out, "v", "c", CRT)
        self.assertFalse(os.path.exists(self.out))

    def test_clean_tree_has_no_fault(self):
        self.assertEqual(winbuild.tree_faults(self.stage, CRT), [])

    def test_faults_name_the_module(self):
        energy = "Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds"
        cases = [
            # (what is done to the tree, module named, fragment of the message)
            (lambda: self.patch(energy, b"python27.dll", b"libgcc_s.dll"), energy, "imports libgcc_s.dll"),
            (lambda: self.patch(energy, b"python27.dll", b"msvcr100.dll"), energy, "C runtime msvcr100.dll"),
            (lambda: self.patch(energy, b"initenergyNeeds", b"initenergyNeedz"), energy, "initenergyNeedz"),
            (lambda: self.set_machine(energy, 0x8664), energy, "not a PE32 i386 DLL"),
            (lambda: os.remove(module_file(self.stage, "Quillmar.uiKit.styledLabel")),
             "Quillmar.uiKit.styledLabel", "missing"),
            (lambda: shutil.copy(module_file(self.stage, "Quillmar.fixedPaths"),
                                 os.path.join(self.stage, winbuild.TOP, "_qmtest.pyd")),
             "Quillmar._qmtest", "not a deliverable"),
            # The same image under another module's name exports the other init function.
            (lambda: shutil.copy(module_file(self.stage, "Quillmar.fixedPaths"),
                                 module_file(self.stage, "Quillmar.sharedState")),
             "Quillmar.sharedState", "expected exactly ['initsharedState']"),
            (lambda: self.overwrite("Quillmar.serverLink", b"\x7fELF" + b"\0" * 60),
             "Quillmar.serverLink", "not a PE image"),
        ]
        for i, (damage, what, fragment) in enumerate(cases):
            with self.subTest(case=i, module=what):
                shutil.rmtree(self.stage)
                shutil.copytree(STAGE, self.stage)
                damage()
                self.assertFault(what, fragment)



@unittest.skipUnless(CXX and OBJDUMP, "no cross compiler (QM_WIN32_CXX, QM_WIN32_OBJDUMP)")
class Sse2Check(unittest.TestCase):
    """The same running sum compiled with x87 and with SSE2 arithmetic: only the first is flagged."""

    SOURCE = ("double total(const double* v, int n) { double s = 0.0;"
              " for (int i = 0; i < n; ++i) s += v[i] * 0.5; return s; }\n")

    def test_x87_arithmetic_is_named(self):
        tmp = tempfile.mkdtemp(prefix="qm-win32-")
        self.addCleanup(shutil.rmtree, tmp)
        src = os.path.join(tmp, "sum.cpp")
        with open(src, "w") as f:
            f.write(self.SOURCE)
        for flags, flagged in ((["-mfpmath=387"], True), (["-msse2", "-mfpmath=sse"], False)):
            with self.subTest(flags=flags):
                obj = os.path.join(tmp, "sum.obj")
                subprocess.run([CXX, "-O2", "-c", src, "-o", obj] + flags, check=True)
                uses = check_sse2.x87_uses(OBJDUMP, obj)
                self.assertEqual(bool(uses), flagged, uses)
                if flagged:
                    self.assertTrue(any("total" in u for u in uses), uses)



@unittest.skipUnless(CXX and NM and PY_INCLUDE, "no cross compiler (QM_WIN32_CXX, QM_WIN32_NM, QM_WIN32_INCLUDE)")
class ImportList(unittest.TestCase):
    """The list of python27.dll names made from an object: data marked, renamed unicode functions
    under the exported name; a name that python27.dll does not export, and functions that pass a
    FILE* or errno, refused."""

    SOURCE = """#include <Python.h>
#ifdef WITH_UNKNOWN
extern "C" __declspec(dllimport) int PyNotExported(void);
#endif
PyObject* f(double x) {
#ifdef WITH_UNKNOWN
    PyNotExported();
#endif
#ifdef WITH_FILE
    PyObject_Print(Py_None, stdout, 0);
#endif
#ifdef WITH_ERRNO
    PyErr_SetFromErrno(PyExc_IOError);
#endif
    PyObject* u = PyUnicode_FromString("a");
    if (!u || PyErr_Occurred()) return NULL;
    Py_DECREF(u);
    return PyFloat_Type.tp_name ? PyFloat_FromDouble(x) : Py_None;
}
"""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qm-win32-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.src = os.path.join(self.tmp, "uses.cpp")
        with open(self.src, "w") as f:
            f.write(self.SOURCE)

    def make_def(self, *flags):
        obj = os.path.join(self.tmp, "uses.obj")
        out = os.path.join(self.tmp, "python27.def")
        subprocess.run([CXX, "-O2", "-c", self.src, "-o", obj, "-isystem", PY_INCLUDE] + list(flags), check=True)
        python27_def.main(["--nm", NM, "--headers", PY_INCLUDE, "--out", out, obj])
        with open(out) as f:
            return f.read().splitlines()

    def test_names_of_an_object(self):
        self.assertEqual(self.make_def(), [
            "LIBRARY python27.dll", "EXPORTS",
            "    PyErr_Occurred", "    PyFloat_FromDouble", "    PyFloat_Type DATA",
            "    PyUnicodeUCS2_FromString", "    _Py_NoneStruct DATA"])

    def test_refused_names(self):
        for flag, name in (("-DWITH_UNKNOWN", "PyNotExported"), ("-DWITH_FILE", "PyObject_Print"),
                           ("-DWITH_ERRNO", "PyErr_SetFromErrno")):
            with self.subTest(name=name):
                with self.assertRaises(SystemExit) as cm:
                    self.make_def(flag)
                self.assertIn(name, str(cm.exception))


if __name__ == "__main__":
    unittest.main()
