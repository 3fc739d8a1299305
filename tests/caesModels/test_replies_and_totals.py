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

    def test_a_figure_that_is_no_number(self):
        # Stored, a text saving times a price of 10**8 made a text of that
        # many copies: the sheet counts as failed instead, as for a refusal.
        bad = u"Respuesta del servidor no v\xe1lida: "
        values = [u"abcd", "abcd", u"", u"12.5", True, False, None, [1.0], [], {u"a": 1.0}, {}]
        cases = [({u"precioCAEkWh": 100000000, u"ahorroEnergetico": u"abcd"}, u"ahorroEnergetico")]
        for field in (u"precioCAEkWh", u"ahorroEnergetico"):
            for value in values:
                reply = dict(GOOD)
                reply[field] = value
                cases.append((reply, field))
        cases.append(({u"precioCAEkWh": u"1", u"ahorroEnergetico": None}, u"precioCAEkWh"))
        for reply, field in cases:
            a = prepared(2)
            failed, ok = list(a.fichas)
            with kit.Post(reply, GOOD):
                with kit.Console() as out:
                    a.conexionServidorCaes()
            self.assertEqual((failed.preciokWh, failed.ahorroEnergetico), (0, u"-"), reply)
            self.assertIs(type(failed.preciokWh), int)
            self.assertEqual(failed.ahorroEconomico, u"", reply)
            self.assertEqual((ok.preciokWh, ok.ahorroEnergetico), (0.5, 100.0))
            line = bad + u'"%s" no es un n\xfamero' % field
            self.assertEqual(out.text, line.encode("ascii", "backslashreplace") + "\n", reply)
            self.assertEqual((a.ahorroEnergetico, a.ahorroEconomico), (100.0, 50.0))

    def test_numbers_stored_as_they_came(self):
        cases = [
            # (price, saving)
            (0, 0),
            (7, 2.5),
            (0.02, 1500),
            (100000000, 12345678901234567890),
            (2 ** 70, 3),
            (1e300, 1e-300),
            (-1.5, 10 ** 40),
        ]
        for precio, ahorro in cases:
            a = prepared(1)
            sheet, = list(a.fichas)
            reply = {u"precioCAEkWh": precio, u"ahorroEnergetico": ahorro}
            with kit.Post(reply):
                with kit.Console() as out:
                    a.conexionServidorCaes()
            self.assertIs(sheet.preciokWh, precio)
            self.assertIs(sheet.ahorroEnergetico, ahorro)
            self.assertEqual(out.text, "")
            self.assertEqual(sheet.ahorroEconomico, ahorro * precio)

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
