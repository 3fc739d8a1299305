# -*- coding: utf-8 -*-
"""Time of materialsStore.extraeInformacionJsonDB on a realistic data file of
about 5 MB (protocol 0) against pickle.load alone on the same file.

Run from the repository root, with a build's stage on the module path:

    PYTHONPATH=build/stage python2.7 bench/bench_data_reader.py

The file holds records of the kind the host keeps (names with accents,
codes, floats, ints, nested layer lists, longs, booleans, None), written by
pickle.dump in protocol 0, the module's own format, and for comparison in
protocol 2.  Each time is the best of 5 reads.
"""
import os
import pickle
import shutil
import sys
import tempfile
import time

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store


def records(n):
    return [{u"nombre": u"Lana mineral %d \xf1\u2206" % i, "codigo": "LM-%05d" % i, u"lambda": 0.035 + i * 1e-6,
             u"densidad": 40 + i, u"capas": [{u"espesor": 0.05, u"material": i}, {u"espesor": 0.1, u"material": None}],
             u"notas": u"Panel semirr\xedgido de lana mineral", u"grande": 2 ** 70 + i, u"activo": i % 2 == 0}
            for i in range(n)]


def best(f, repeats=5):
    times = []
    for _ in range(repeats):
        start = time.time()
        f()
        times.append(time.time() - start)
    return min(times)


def main():
    folder = tempfile.mkdtemp(prefix="qmbench")
    try:
        os.makedirs(os.path.join(folder, "bd"))
        path = os.path.join(folder, "bd", "datos")
        data = records(23000)
        for protocol in (0, 2):
            with open(path, "wb") as f:
                pickle.dump(data, f, protocol)
            size = os.path.getsize(path)

            def plain():
                with open(path, "rb") as f:
                    return pickle.load(f)

            assert store.extraeInformacionJsonDB(folder, "datos") == plain() == data
            ours = best(lambda: store.extraeInformacionJsonDB(folder, "datos"))
            theirs = best(plain)
            print "protocol %d, %.2f MB: extraeInformacionJsonDB %.3f s, pickle.load %.3f s, ratio %.3f" % (
                protocol, size / 1e6, ours, theirs, ours / theirs)
    finally:
        shutil.rmtree(folder, True)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
