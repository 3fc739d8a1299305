# -*- coding: utf-8 -*-
"""Replies that are not what the application promises, and the order in
which the savings totals read and add the sheets' values."""
import unittest

import modelskit as kit
from modelskit import M
from leakcheck import assert_no_leak

GOOD = {u"precioCAEkWh": 0.5, u"ahorroEnergetico": 100.0}


def prepared(n):
    """An action with `n` stand-in sheets linked (FakeSheets active)."""
    a = kit.actuacion()
    for i in range(n):
        f = M.Ficha_Res070_envolvente_renovacionHuecos()
        f.actuacion = a
    return a


class MalformedReplies(unittest.TestCase):
    def setUp(self):
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()

    def tearDown(self):
        self.fakes.__exit__()

    def test_sheet_marked_failed_and_the_next_one_sent(self):
        bad = u"Respuesta del servidor no v\xe1lida: "
        cases = [
            # (malformed reply, line written)
            ([1, 2], bad + u"no es un diccionario"),
            (7, bad + u"no es un diccionario"),
            (u"texto", bad + u"no es un diccionario"),
            (True, bad + u"no es un diccionario"),
            ({}, bad + u'le falta "precioCAEkWh"'),
            ({u"ahorroEnergetico": 5.0}, bad + u'le falta "precioCAEkWh"'),
            ({u"precioCAEkWh": 7}, bad + u'le falta "ahorroEnergetico"'),
        ]
        for reply, line in cases:
            for order in ("malformed first", "malformed last"):
                a = prepared(2)
                first, second = list(a.fichas)
                replies = [reply, GOOD] if order == "malformed first" else [GOOD, reply]
                with kit.Post(*replies) as post:
                    with kit.Console() as out:
                        result = a.conexionServidorCaes()
                self.assertEqual(len(post.calls), 2, (reply, order))
                self.assertIs(result, replies[-1])
                failed, ok = (first, second) if order == "malformed first" else (second, first)
                self.assertEqual((failed.preciokWh, failed.ahorroEnergetico), (0, u"-"), (reply, order))
                self.assertIs(type(failed.preciokWh), int)
                self.assertEqual((ok.preciokWh, ok.ahorroEnergetico), (0.5, 100.0))
                self.assertEqual(out.text, line.encode("ascii", "backslashreplace") + "\n", (reply, order))
                self.assertEqual((a.ahorroEnergetico, a.ahorroEconomico), (100.0, 50.0))

    def test_no_leak(self):
        a = prepared(2)

        def run():
            with kit.Post([1], {}), kit.Console():
                a.conexionServidorCaes()
        assert_no_leak(self, run, watch=(a,))


class TotalsCollectFirst(unittest.TestCase):
    def action_with(self, log, *values):
        a = kit.actuacion()
        for i, (energia, precio) in enumerate(values):
            f = M.Ficha()
            f.ahorroEnergetico, f.preciokWh = energia, precio
            f.actuacion = a
        return a

    def test_error_of_a_later_value_comes_first(self):
        cases = [
            # (sheet values, total read, error raised)
            ([(u"7", 2), (u"7", 10 ** 30)], "ahorroEconomico", OverflowError),
            ([(u"7", 2), (u"7", 3)], "ahorroEconomico", TypeError),
            ([(1.0, 1), (None, 1)], "ahorroEnergetico", TypeError),
        ]
        for values, which, error in cases:
            a = self.action_with([], *values)
            self.assertRaises(error, getattr, a, which)

    def test_values_read_before_any_addition(self):
        log = []

        class Valor(object):
            def __init__(self, n):
                self.n = n

            def __eq__(self, other):
                log.append(("compare", self.n))
                return False

            def __ne__(self, other):
                return not self.__eq__(other)

            def __radd__(self, other):
                log.append(("add", self.n))
                return other + self.n

        class Hoja(M.Ficha):
            objects = M.Ficha.objects

            @property
            def ahorroEconomico(self):
                log.append(("read", self.valor.n))
                return self.valor

        a = kit.actuacion()
        for n in (1, 2, 3):
            h = Hoja()
            h.valor = Valor(n)
            h.actuacion = a
        self.assertEqual(a.ahorroEconomico, 6)
        reads = [e for e in log if e[0] == "read"]
        adds = [e for e in log if e[0] == "add"]
        self.assertEqual(reads, [("read", 1), ("read", 2), ("read", 3)])
        self.assertEqual(adds, [("add", 1), ("add", 2), ("add", 3)])
        self.assertLess(log.index(("read", 3)), log.index(("add", 1)))

    def test_no_leak(self):
        a = self.action_with([], (u"7", 2), (u"7", 10 ** 30))
        assert_no_leak(self, lambda: a.ahorroEconomico, watch=(a,), expect=OverflowError)
        b = self.action_with([], (1.0, 2), (3.0, 4))
        assert_no_leak(self, lambda: b.ahorroEconomico, watch=(b,))


if __name__ == "__main__":
    unittest.main()
