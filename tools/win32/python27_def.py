#!/usr/bin/env python3
"""Writes the module-definition file of python27.dll that the 32-bit Windows build links against.

    python27_def.py --nm NM --headers DIR --out python27.def OBJECT...

Lists every name of the interpreter's C API that the given object files import: the undefined
symbols `__imp__<name>` (and `_<name>`) whose name starts with Py or _Py.  Each must be declared
with PyAPI_FUNC or PyAPI_DATA in the interpreter's headers (what python27.dll exports); a name
declared with PyAPI_DATA is marked DATA, so the import library gives only its `__imp_` pointer.
A function that hands a C runtime object to or from the interpreter (a FILE*, or errno) is refused:
the module's C runtime need not be the interpreter's.
The build turns the file into libpython27.a with dlltool; the modules then name python27.dll
and exactly the functions and data they use.
"""
import argparse
import os
import re
import subprocess
import sys

API_NAME = re.compile(r"^_?Py\w*$")


def declared_names(header_dir):
    """(functions, data, crt) that the headers declare with PyAPI_FUNC / PyAPI_DATA, the functions
    also under the names the headers' macros give them (PyUnicode_X is PyUnicodeUCS2_X); crt are
    the functions whose declaration names FILE or that read errno (PyErr_SetFromErrno...)."""
    funcs, data, crt, renames = set(), set(), set(), {}
    func_decl = re.compile(r"PyAPI_FUNC\s*\((?:[^()]|\([^()]*\))*\)\s*[*\s]*\(?\s*\*?\s*([A-Za-z_]\w*)")
    data_decl = re.compile(r"PyAPI_DATA\s*\([^)]*\)([^;]*);")
    rename = re.compile(r"^\s*#\s*define\s+(_?Py\w+)\s+(_?Py\w+)\s*$", re.M)
    for fname in sorted(os.listdir(header_dir)):
        if not fname.endswith(".h"):
            continue
        with open(os.path.join(header_dir, fname), encoding="latin-1") as f:
            text = f.read()
        for m in func_decl.finditer(text):
            funcs.add(m.group(1))
            rest = text[m.end():text.find(";", m.end())]
            if re.search(r"\bFILE\b", m.group(0) + rest) or "FromErrno" in m.group(1):
                crt.add(m.group(1))
        for m in data_decl.finditer(text):
            for part in m.group(1).split(","):
                ident = re.search(r"[A-Za-z_]\w*", part)
                if ident:
                    data.add(ident.group(0))
        for m in rename.finditer(text):
            renames[m.group(2)] = m.group(1)
    funcs.update(new for new, old in renames.items() if old in funcs)
    crt.update(new for new, old in renames.items() if old in crt)
    return funcs, data, crt


def imported_names(nm, objects):
    out = subprocess.run([nm, "--undefined-only", "--format=posix"] + objects,
                         check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        sym = fields[0]
        # i386 Windows decorates a C name with one leading underscore.
        if sym.startswith("__imp__"):
            name = sym[len("__imp__"):]
        elif sym.startswith("_"):
            name = sym[1:]
        else:
            continue
        if API_NAME.match(name):
            names.add(name)
    return names


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--nm", required=True)
    ap.add_argument("--headers", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("objects", nargs="+")
    args = ap.parse_args(argv)
    funcs, data, crt = declared_names(args.headers)
    if not funcs or not data:
        sys.exit("python27_def.py: no PyAPI_FUNC or PyAPI_DATA declaration found under %s" % args.headers)
    names = imported_names(args.nm, args.objects)
    # python27.dll exports exactly what its headers declare with PyAPI_FUNC / PyAPI_DATA.
    unknown = sorted(names - funcs - data)
    if unknown:
        sys.exit("python27_def.py: the objects use names that python27.dll does not export "
                 "(not declared PyAPI_FUNC or PyAPI_DATA in %s): %s" % (args.headers, " ".join(unknown)))
    crossing = sorted(names & crt)
    if crossing:
        sys.exit("python27_def.py: the objects use functions that pass a C runtime object (FILE*, errno) "
                 "between a module and the interpreter: %s" % " ".join(crossing))
    lines = ["LIBRARY python27.dll", "EXPORTS"]
    lines += ["    %s%s" % (n, " DATA" if n in data else "") for n in sorted(names)]
    text = "\n".join(lines) + "\n"
    with open(args.out, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
