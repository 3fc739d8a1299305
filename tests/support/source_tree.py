"""The source tree is left as it was by the test suite: tests write only
under temporary folders.

    source_tree.py snapshot <source dir> <build dir> <listing>
    source_tree.py compare  <source dir> <build dir> <listing>

`snapshot` writes a listing of every file and folder of the source tree (its
path, kind, size and modification time; the top folder's own time too) to
<listing>; `compare` lists the
tree again, names whatever was added, removed or changed, and exits 1 when
anything was.  Left out: the version-control folder, the build folder given
and any other folder holding a CMakeCache.txt (another build).  The test
suite runs `snapshot` first and `compare` last (ctest fixture), so tests that
run in parallel are all covered by one check.
"""
import json
import os
import stat
import sys


def listing(source, build):
    build = os.path.realpath(build)
    entries = {".": ["dir", 0, repr(os.lstat(source).st_mtime)]}
    for folder, dirs, files in os.walk(source):
        keep = []
        for d in sorted(dirs):
            full = os.path.join(folder, d)
            if d == ".git" or os.path.realpath(full) == build or \
                    os.path.exists(os.path.join(full, "CMakeCache.txt")):
                continue
            keep.append(d)
        dirs[:] = keep
        for name in keep + sorted(files):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, source)
            if name == ".git":
                continue
            try:
                st = os.lstat(full)
            except OSError:
                continue
            kind = "dir" if stat.S_ISDIR(st.st_mode) else "file"
            # A folder's time changes when a file is made or removed in it,
            # so a test that writes a file and removes it again shows too.
            entries[rel] = [kind, 0 if kind == "dir" else st.st_size, repr(st.st_mtime)]
    return entries


def compare(before, after):
    lines = []
    for rel in sorted(set(before) | set(after)):
        if rel not in before:
            lines.append("added: " + rel)
        elif rel not in after:
            lines.append("removed: " + rel)
        elif before[rel] != after[rel]:
            lines.append("changed: " + rel)
    return lines


def main(argv):
    command, source, build, path = argv[1:5]
    if command == "snapshot":
        with open(path, "w") as f:
            json.dump(listing(source, build), f)
        return 0
    with open(path) as f:
        before = json.load(f)
    after = json.loads(json.dumps(listing(source, build)))
    changes = compare(before, after)
    for line in changes:
        print line
    if changes:
        print "The test suite changed the source tree (tests must write only under temporary folders)."
        return 1
    print "Source tree unchanged (%d entries)." % len(after)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
