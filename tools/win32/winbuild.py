"""What the Windows build must deliver, and the reading of its modules' PE headers.

Shared by check_pyd.py (the checks of build-win32/stage), pack.py (the release archive) and
tests/win32/test_release.py.  Python 3, standard library only.
"""
import os
import struct

# The deliverable modules, by the dotted name the host imports.  The Windows tree holds exactly
# these, each as <name>.pyd in its package folder (test-only modules are never shipped).
DELIVERABLES = (
    "Quillmar.fixedPaths",
    "Quillmar.sharedState",
    "Quillmar.serverLink",
    "Quillmar.librerias.interfazTrd_v3200.fuelList",
    "Quillmar.librerias.interfazTrd_v3200.solarTables",
    "Quillmar.librerias.interfazTrd_v3200.blindsSchedule",
    "Quillmar.librerias.interfazTrd_v3200.insulationRetrofit",
    "Quillmar.librerias.interfazTrd_v3200.ISO52016.calendarData",
    "Quillmar.librerias.interfazTrd_v3200.ISO52016.climateData",
    "Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds",
    "Quillmar.librerias.interfazTrd_v3200.caes.serverLink",
    "Quillmar.librerias.interfazTrd_v3200.caes.idChecks",
    "Quillmar.librerias.interfazTrd_v3200.caes.zoneCoefficients",
    "Quillmar.librerias.interfazTrd_v3200.caes.models",
    "Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore",
    "Quillmar.librerias.recordKit_v124.serverLink",
    "Quillmar.uiKit.styledLabel",
    "Quillmar.paneles.largeTertiaryNotice",
    "Quillmar.paneles.highPowerNotice",
)

TOP = "Quillmar"

# DLLs of Windows itself that a module may import besides python27.dll and the C runtime.
SYSTEM_DLLS = frozenset(
    "kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll "
    "ws2_32.dll winmm.dll version.dll crypt32.dll bcrypt.dll secur32.dll rpcrt4.dll".split())
# C runtimes a module must not bring besides the chosen one.
C_RUNTIMES = frozenset(
    "msvcrt.dll msvcr70.dll msvcr71.dll msvcr80.dll msvcr90.dll msvcr100.dll msvcr110.dll "
    "msvcr120.dll ucrtbase.dll".split())


def addon_path(dotted):
    """Path of a module's .pyd below the add-on's folder (the folder of the top package)."""
    parts = dotted.split(".")
    if parts[0] != TOP or len(parts) < 2:
        raise ValueError("not a module of the %s package: %r" % (TOP, dotted))
    return "/".join(parts[1:]) + ".pyd"


def dotted_name(relpath):
    """Dotted name of a .pyd given by its path below the add-on's folder (inverse of addon_path)."""
    rel = relpath.replace(os.sep, "/")
    if not rel.endswith(".pyd"):
        raise ValueError("not a .pyd: %r" % relpath)
    return ".".join([TOP] + rel[:-len(".pyd")].split("/"))


class PEError(Exception):
    pass


IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x10B


class PEInfo(object):
    """The parts of a PE image the checks read: machine, kind, exports and imported DLLs."""

    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PEError("not a PE image (no MZ header)")
        (pe_off,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_off:pe_off + 4] != b"PE\0\0":
            raise PEError("not a PE image (no PE signature)")
        coff = pe_off + 4
        (self.machine, nsections, _, _, _, opt_size, self.characteristics) = struct.unpack_from(
            "<HHIIIHH", data, coff)
        opt = coff + 20
        (self.magic,) = struct.unpack_from("<H", data, opt)
        self.sections = []
        sect = opt + opt_size
        for i in range(nsections):
            _, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, sect + 40 * i)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr, rawsize))
        self.directories = []
        if self.magic == PE32_MAGIC:
            (ndirs,) = struct.unpack_from("<I", data, opt + 92)
            for i in range(min(ndirs, 16)):
                self.directories.append(struct.unpack_from("<II", data, opt + 96 + 8 * i))

    @property
    def is_i386_dll(self):
        return (self.machine == IMAGE_FILE_MACHINE_I386 and self.magic == PE32_MAGIC
                and bool(self.characteristics & IMAGE_FILE_DLL))

    def describe(self):
        return "machine 0x%04x, optional header magic 0x%03x, characteristics 0x%04x" % (
            self.machine, self.magic, self.characteristics)

    def _offset(self, rva):
        for vaddr, size, rawptr, rawsize in self.sections:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rawsize:
                    raise PEError("address 0x%x has no file data" % rva)
                return rawptr + rva - vaddr
        raise PEError("address 0x%x is in no section" % rva)

    def _cstr(self, rva):
        off = self._offset(rva)
        end = self.data.find(b"\0", off)
        if end < 0:
            raise PEError("unterminated name at 0x%x" % rva)
        return self.data[off:end].decode("ascii", "replace")

    def _directory(self, index):
        if index < len(self.directories) and self.directories[index][0]:
            return self.directories[index]
        return None

    def exports(self):
        """(names, number of exported functions); nothing exported gives ([], 0)."""
        d = self._directory(0)
        if not d:
            return [], 0
        off = self._offset(d[0])
        nfuncs, nnames, _, names_rva = struct.unpack_from("<IIII", self.data, off + 20)
        names = []
        if nnames:
            names_off = self._offset(names_rva)
            for i in range(nnames):
                (rva,) = struct.unpack_from("<I", self.data, names_off + 4 * i)
                names.append(self._cstr(rva))
        return names, nfuncs

    def _dll_names(self, index, size, name_field):
        """DLL names of an import-like table: descriptors of `size` bytes, ended by a zeroed one."""
        d = self._directory(index)
        names = []
        if d:
            off = self._offset(d[0])
            while True:
                desc = struct.unpack_from("<%dI" % (size // 4), self.data, off)
                if not any(desc):
                    break
                names.append(self._cstr(desc[name_field]))
                off += size
        return names

    def imported_dlls(self):
        """Names of the DLLs of the import and delay-import tables, as written in the image."""
        return self._dll_names(1, 20, 3) + self._dll_names(13, 32, 1)


def module_faults(path, dotted, crt):
    """What is wrong with the built module at `path` for the dotted name, as a list of texts."""
    name = dotted.rsplit(".", 1)[1]
    try:
        with open(path, "rb") as f:
            pe = PEInfo(f.read())
        if not pe.is_i386_dll:
            return ["not a PE32 i386 DLL (%s)" % pe.describe()]
        faults = []
        names, nfuncs = pe.exports()
        if names != ["init" + name] or nfuncs != 1:
            faults.append("exports %s (%d function(s)), expected exactly ['init%s']" % (names, nfuncs, name))
        dlls = pe.imported_dlls()
    except (PEError, struct.error) as e:
        return ["unreadable PE image: %s" % e]
    lowered = [d.lower() for d in dlls]
    for dll, low in zip(dlls, lowered):
        if low == "python27.dll" or low == crt or low in SYSTEM_DLLS:
            continue
        if low in C_RUNTIMES or low.startswith("api-ms-win-crt-"):
            faults.append("imports the C runtime %s instead of %s" % (dll, crt))
        else:
            faults.append("imports %s, which is neither python27.dll, %s nor a Windows system DLL" % (dll, crt))
    if "python27.dll" not in lowered:
        faults.append("does not import python27.dll")
    if crt not in lowered:
        faults.append("does not import the C runtime %s" % crt)
    return faults


def tree_faults(stage, crt):
    """Faults of a Windows tree (the folder holding the top package): (dotted or path, text) pairs."""
    crt = crt.lower()
    top = os.path.join(stage, TOP)
    found = {}
    faults = []
    for folder, _, files in os.walk(top):
        for f in files:
            full = os.path.join(folder, f)
            rel = os.path.relpath(full, top).replace(os.sep, "/")
            if f.endswith(".pyd"):
                found[dotted_name(rel)] = full
            else:
                faults.append((TOP + "/" + rel, "unexpected file in the Windows tree"))
    for dotted in sorted(set(found) - set(DELIVERABLES)):
        faults.append((dotted, "is not a deliverable module (%s)" % found[dotted]))
    for dotted in DELIVERABLES:
        if dotted not in found:
            faults.append((dotted, "missing: no %s/%s" % (TOP, addon_path(dotted))))
        else:
            faults.extend((dotted, t) for t in module_faults(found[dotted], dotted, crt))
    return faults
