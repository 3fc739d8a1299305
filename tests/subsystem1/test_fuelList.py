# -*- coding: utf-8 -*-
"""fuelList: fuel identifiers of the host and the names shown."""
import unittest

import Quillmar.librerias.interfazTrd_v3200.fuelList as fl

# As a dictionary display builds it: presized, filled in this order.
ESPERADO = {
    u'Gas Natural': u'Gas Natural',
    u'Gas\xf3leo-C': u'Gas\xf3leo-C',
    u'Electricidad': u'Electricidad',
    u'GLP': u'GLP',
    u'Carb\xf3n': u'Carb\xf3n',
    u'Biocarburante': u'Biocarburante',
    u'Biomasa/Renovable': u'Biomasa no densificada',
    u'BiomasaDens': u'Biomasa densificada (pelets)',
}


class FuelNames(unittest.TestCase):
    d = fl.diccCombustibles

    def test_entries(self):
        self.assertEqual(self.d, ESPERADO)
        for clave, valor in self.d.items():
            self.assertIs(type(clave), unicode)
            self.assertIs(type(valor), unicode)

    def test_iteration_order_of_a_display(self):
        self.assertEqual(list(self.d), list(ESPERADO))
        self.assertEqual(self.d.values(), ESPERADO.values())

    def test_lookups(self):
        casos = [
            ('BiomasaDens', u'Biomasa densificada (pelets)'),
            (u'Biomasa/Renovable', u'Biomasa no densificada'),
            ('GLP', u'GLP'),
            (u'GLP', u'GLP'),
            (u'Gas\xf3leo-C', u'Gas\xf3leo-C'),
        ]
        for clave, valor in casos:
            self.assertEqual(self.d[clave], valor, clave)
        # A UTF-8 byte text is not the unicode key, nor are other spellings.
        for ausente in ('Gas\xc3\xb3leo-C', 'Gasoleo-C', 'glp', 'Biomasa', 'Gas natural', 42):
            self.assertRaises(KeyError, self.d.__getitem__, ausente)


if __name__ == '__main__':
    unittest.main()
