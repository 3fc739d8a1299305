#!/usr/bin/env python3
"""Checks the Windows tree that the 32-bit Windows build stages (build-win32/stage).

    check_pyd.py --crt msvcr90.dll build-win32/stage

Every module must be a PE32 i386 DLL exporting exactly init<name>, importing only python27.dll,
the given C runtime and Windows' own DLLs (no libstdc++, libgcc or winpthread DLL), and the tree
must hold exactly the deliverable modules.  Each fault names the module; the exit status is 1
when there is any.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winbuild  # noqa: E402


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--crt", required=True, help="the C runtime DLL the modules link against")
    ap.add_argument("stage", help="folder holding the top package")
    args = ap.parse_args(argv)
    faults = winbuild.tree_faults(args.stage, args.crt)
    for what, text in faults:
        print("FAIL %s: %s" % (what, text))
    if faults:
        print("%d fault(s) in the Windows tree %s" % (len(faults), args.stage))
        return 1
    print("ok: the %d deliverable modules are PE32 i386 DLLs exporting init<name> only and importing "
          "only python27.dll, %s and Windows system DLLs" % (len(winbuild.DELIVERABLES), args.crt))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
