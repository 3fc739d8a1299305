#!/usr/bin/env python3
"""Checks that the Windows build's own code computes with SSE2, never with the x87 unit.

    check_sse2.py --objdump i686-w64-mingw32-objdump --list objects.txt

x87 arithmetic keeps extra precision in its registers, so sums and products would differ in the
last bits from the interpreter's own (SSE2) doubles.  The disassembly of every object file of the
layer and the modules (one path a line in the list) must hold no x87 arithmetic instruction.  Loads,
stores, integer conversions and sign changes are exact and allowed: the 32-bit calling convention
returns a double in an x87 register, and 64-bit integers convert through it.
"""
import argparse
import re
import subprocess
import sys

X87_ARITHMETIC = re.compile(
    r"^(f(add|sub|subr|mul|div|divr)p?|fi(add|sub|subr|mul|div|divr)|fsqrt|fprem1?|fscale|f2xm1|"
    r"fyl2xp?1?|fptan|fpatan|fsin|fcos|fsincos|frndint)[slt]?$")


def x87_uses(objdump, path):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", path], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    uses = []
    function = "?"
    for line in out.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            function = head.group(1)
            continue
        fields = line.split("\t")
        if len(fields) >= 2:
            mnemonic = fields[1].split()[0] if fields[1].split() else ""
            if X87_ARITHMETIC.match(mnemonic):
                uses.append("%s in %s" % (mnemonic, function))
    return uses


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--list", required=True, help="file naming the object files, one a line")
    args = ap.parse_args(argv)
    with open(args.list) as f:
        objects = [line.strip() for line in f if line.strip()]
    if not objects:
        print("FAIL: no object files listed in %s" % args.list)
        return 1
    failed = 0
    for path in objects:
        for use in x87_uses(args.objdump, path):
            print("FAIL %s: x87 arithmetic %s" % (path, use))
            failed += 1
    if failed:
        return 1
    print("ok: no x87 arithmetic in the %d object files" % len(objects))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
