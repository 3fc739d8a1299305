# -*- coding: utf-8 -*-
"""The monthly needs example composes a building's heating and cooling needs
from the energyNeeds functions: heating in winter, cooling in summer, and
the printed table and yearly totals."""
# memcheck: skip
import os
import subprocess
import sys
import unittest

RAIZ = os.environ.get('QM_SOURCE_DIR') or os.path.join(os.path.dirname(__file__), '..', '..')
EJEMPLOS = os.path.join(RAIZ, 'examples')
sys.path.insert(0, EJEMPLOS)

import monthly_needs  # noqa: E402


class MonthlyNeedsExample(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.filas = monthly_needs.necesidades_mensuales(
            monthly_needs.edificio_de_ejemplo(), monthly_needs.Clima(), *monthly_needs.consignas_horarias())

    def test_heating_in_winter_cooling_in_summer(self):
        f = dict((fila['mes'], fila) for fila in self.filas)
        for mes in (u'Ene', u'Feb', u'Dic'):
            self.assertGreater(f[mes]['calefaccion'], 500.0, mes)
            self.assertLess(f[mes]['refrigeracion'], 0.1 * f[mes]['calefaccion'], mes)
        for mes in (u'Jun', u'Jul', u'Ago', u'Sep'):
            self.assertEqual(f[mes]['calefaccion'], 0.0, mes)
        for mes in (u'Jul', u'Ago'):
            self.assertGreater(f[mes]['refrigeracion'], 500.0, mes)
        self.assertEqual(max(self.filas, key=lambda x: x['calefaccion'])['mes'], u'Ene')
        self.assertIn(max(self.filas, key=lambda x: x['refrigeracion'])['mes'], (u'Jul', u'Ago'))
        total_h = sum(x['calefaccion'] for x in self.filas)
        total_c = sum(x['refrigeracion'] for x in self.filas)
        # an insulated office in an inland climate: tens of kWh per m2 a year
        self.assertTrue(5 * 250 < total_h < 80 * 250, total_h)
        self.assertTrue(5 * 250 < total_c < 80 * 250, total_c)

    def test_setpoints_follow_the_schedules(self):
        for fila in self.filas:
            # heating: between the 16 C setback and the 20 C set-point, or off
            # (the integer 0) when no hour of the month is left for heating
            if isinstance(fila['tH'], int):
                self.assertEqual(fila['tH'], 0)
                self.assertGreater(fila['te'], 16.0)
            else:
                self.assertTrue(16.0 < fila['tH'] <= 20.0, fila)
            self.assertTrue(25.0 < fila['tC'] < 30.0, fila)
            self.assertTrue(0.0 <= fila['etaH'] <= 1.0 and 0.0 <= fila['etaC'] <= 1.0, fila)

    def test_prints_the_table_and_the_totals(self):
        env = dict(os.environ, LC_ALL='C')
        p = subprocess.Popen([sys.executable, os.path.join(EJEMPLOS, 'monthly_needs.py')],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        out, err = p.communicate()
        self.assertEqual(p.returncode, 0, err)
        lineas = out.splitlines()
        self.assertEqual(len([l for l in lineas if l[:3] in ('Ene', 'Feb', 'Mar', 'Abr', 'May', 'Jun', 'Jul',
                                                             'Ago', 'Sep', 'Oct', 'Nov', 'Dic')]), 24)
        self.assertTrue(any(l.startswith('year heating') and 'kWh' in l for l in lineas))
        self.assertTrue(any(l.startswith('year cooling') and 'kWh' in l for l in lineas))


if __name__ == '__main__':
    unittest.main()
