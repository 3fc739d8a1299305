# -*- coding: utf-8 -*-
"""sharedState: two process-wide slots for host code."""
import unittest

from s1support import run_fresh


class Slots(unittest.TestCase):

    def test_fresh_module_holds_two_empty_slots(self):
        r = run_fresh(self, '''
import Quillmar.sharedState as s
result = (s.proyecto, s.esVersionActualComplemento,
          sorted(k for k in vars(s) if not k.startswith('__')), s.__name__)
''')
        self.assertEqual(r, (None, None, ['esVersionActualComplemento', 'proyecto'],
                             'Quillmar.sharedState'))

    def test_assignments_seen_by_every_importer(self):
        r = run_fresh(self, '''
import Quillmar.sharedState as a
from Quillmar import sharedState as b
proyecto = object()
a.proyecto = proyecto
b.esVersionActualComplemento = False
import importlib
c = importlib.import_module('Quillmar.sharedState')
result = (c is a, c.proyecto is proyecto, a.esVersionActualComplemento)
''')
        self.assertEqual(r, (True, True, False))


if __name__ == '__main__':
    unittest.main()
