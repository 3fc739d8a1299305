#!/usr/bin/env python3
"""Packs the Windows tree into the release archive (the build's target win32_package runs it).

    pack.py --stage build-win32/stage --out .../Quillmar-core-win32-<version>.zip
            --version V --compiler TEXT --crt msvcr90.dll

The archive is laid out as the add-on's own folder (the folder of the Quillmar package): unzipped
over it, every module lands where the host imports it (Quillmar.a.b -> a/b.pyd).  It also holds
MANIFEST_NAME, a JSON manifest: version, build date (UTC, the newest module's time), compiler, C
runtime, and for each module its name, dotted name, path, size and SHA-256.  A tree that fails the
checks of check_pyd.py is not packed.
"""
import argparse
import datetime
import hashlib
import json
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winbuild  # noqa: E402

MANIFEST_NAME = "Quillmar-core-win32.manifest.json"


def build_manifest(stage, version, compiler, crt):
    top = os.path.join(stage, winbuild.TOP)
    modules = []
    newest = 0.0
    for dotted in sorted(winbuild.DELIVERABLES):
        rel = winbuild.addon_path(dotted)
        full = os.path.join(top, *rel.split("/"))
        with open(full, "rb") as f:
            data = f.read()
        newest = max(newest, os.path.getmtime(full))
        modules.append({"module": dotted.rsplit(".", 1)[1], "dotted_name": dotted, "path": rel,
                        "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
    built = datetime.datetime.fromtimestamp(int(newest), datetime.timezone.utc)
    return {"version": version, "build_date": built.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "compiler": compiler, "c_runtime": crt, "modules": modules}


def pack(stage, out, version, compiler, crt):
    faults = winbuild.tree_faults(stage, crt)
    if faults:
        raise SystemExit("pack.py: the Windows tree fails its checks, not packed:\n" +
                         "\n".join("  %s: %s" % f for f in faults))
    manifest = build_manifest(stage, version, compiler, crt)
    top = os.path.join(stage, winbuild.TOP)
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for m in manifest["modules"]:
            z.write(os.path.join(top, *m["path"].split("/")), m["path"])
        z.writestr(MANIFEST_NAME, json.dumps(manifest, indent=1, sort_keys=True) + "\n")
    os.replace(tmp, out)
    return manifest


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--stage", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--compiler", required=True)
    ap.add_argument("--crt", required=True)
    args = ap.parse_args(argv)
    manifest = pack(args.stage, args.out, args.version, args.compiler, args.crt)
    print("%s: %d modules, built %s" % (args.out, len(manifest["modules"]), manifest["build_date"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
