# -*- coding: utf-8 -*-
"""The example host session runs from the staged tree and shows the fixed
data, also with an ASCII console and a non-ASCII base directory."""
import os
import subprocess
import sys
import unittest

from s1support import TempDir

# memcheck: skip

RAIZ = os.environ.get('QM_SOURCE_DIR') or os.path.join(os.path.dirname(__file__), '..', '..')
EJEMPLO = os.path.join(RAIZ, 'examples', 'session.py')


def ejecuta(env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    p = subprocess.Popen([sys.executable, EJEMPLO], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = p.communicate()
    return p.returncode, out, err


class ExampleSession(unittest.TestCase):

    def test_runs_and_shows_the_data(self):
        estado, out, err = ejecuta({'LC_ALL': 'C'})
        self.assertEqual(estado, 0, err)
        for esperado in ['font face       : Verdana',
                         'Gas\xc3\xb3leo-C',
                         'Techo      220.32',
                         'U = 5.7  blanco=0.06  pastel=0.11  oscuro=0.15  negro=0.19',
                         'records         : 846',
                         'threshold 500 W/m2: 288',
                         'calendars       : Intensidad Alta - 12h, Intensidad Media - 8h, Residencial']:
            self.assertIn(esperado, out)

    def test_spanish_install_path(self):
        with TempDir() as d:
            base = os.path.join(d, 'Energ\xc3\xada')
            estado, out, err = ejecuta({'LC_ALL': 'C.UTF-8', 'QUILLMAR_DIRECTORIO': base})
        self.assertEqual(estado, 0, err)
        self.assertIn('image directory : %s/Plugins/Quillmar/imagenes' % base, out)


if __name__ == '__main__':
    unittest.main()
