# -*- coding: utf-8 -*-
"""The example host session, run as a user runs it: a fresh interpreter on
the staged tree, with an ASCII console.  Besides the fixed data and the
monthly needs it shows an insulation retrofit, a CAE request answered
in-process, and local data files with version checks against a loopback
server; this checks the key lines of each of those sections, that the
session needs no settings file and no outside server (a proxy and a settings
path that lead nowhere change nothing), and that it leaves nothing behind."""
# memcheck: skip
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

RAIZ = os.environ.get('QM_SOURCE_DIR') or os.path.join(os.path.dirname(__file__), '..', '..')
SESION = os.path.join(RAIZ, 'examples', 'session.py')

SECCIONES = ['Directories and font face', 'Monthly heating and cooling needs',
             'Insulation retrofit', 'Identity and tax numbers', 'Degree-hour coefficient',
             'CAE actions: sheets chosen by calculo', 'Sending the sheets',
             'Sending the window sheet while the server cannot be reached',
             'Local data files', 'Version checks against the loopback server']


def nueva_u(u, espesor=0.06, conductividad=0.035):
    """U-value of an element in contact with air after the layer, rounded as
    the retrofit rounds it."""
    return round(1.0 / (1.0 / u + espesor / conductividad), 3)


class ExampleSession(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='qmexamples')
        cls.tmp_hijo = os.path.join(cls.tmp, 'tmp')
        os.mkdir(cls.tmp_hijo)
        env = dict(os.environ)
        env.update({
            'LC_ALL': 'C',
            'TMPDIR': cls.tmp_hijo,
            # nothing may be read from a settings file, nor sent through a proxy
            'QUILLMAR_SETTINGS': os.path.join(cls.tmp, 'no-existe.ini'),
            'http_proxy': 'http://127.0.0.1:9', 'HTTP_PROXY': 'http://127.0.0.1:9',
        })
        inicio = time.time()
        p = subprocess.Popen([sys.executable, SESION], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=env, cwd=cls.tmp)
        cls.out, cls.err = p.communicate()
        cls.estado = p.returncode
        cls.duracion = time.time() - inicio
        cls.restos = os.listdir(cls.tmp_hijo)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def assertLines(self, esperadas):
        for esperada in esperadas:
            self.assertIn(esperada, self.out)

    def test_runs_cleanly_in_order_and_leaves_nothing(self):
        self.assertEqual(self.estado, 0, self.err)
        self.assertEqual(self.err, '')
        posiciones = [self.out.find('\n' + s) for s in SECCIONES]
        self.assertNotIn(-1, posiciones, self.out)
        self.assertEqual(posiciones, sorted(posiciones))
        self.assertEqual(self.restos, [], 'the temporary data folder was left behind')
        self.assertEqual(sorted(os.listdir(self.tmp)), ['tmp'], 'files written outside the temp folder')
        self.assertLess(self.duracion, 30.0)

    def test_retrofit(self):
        self.assertLines([
            'Fachada sur          aire                Fachada            Conocidas   U     1.400  %.3f  '
            'the same element' % nueva_u(1.40),
            'Cubierta             aire                Cubierta           Por defecto U     2.200  %.3f  '
            'a new one, Conocidas' % nueva_u(2.20),
            # a buried wall without insulation gets the layer's resistance
            'Muro s\xc3\xb3tano          terreno             Fachada            Estimadas   R     0.000  1.714',
            # a slab insulated with 0.02 m: 0.02 / 0.046 + 0.06 / 0.035
            'Solera               terreno             Suelo              Estimadas   R     0.435  2.149',
            'Cubierta enterrada   terreno             Cubierta           Por defecto U     1.100  0.390  a new one',
            'Pared a trastero     vertical ',
            'Techo bajo cubierta  horizontal superior ',
            'Suelo sobre c\xc3\xa1mara   horizontal inferior Partici\xc3\xb3n Interior Conocidas   U     0.800  0.340',
            'Suelo sobre garaje   horizontal inferior Partici\xc3\xb3n Interior Por defecto U     0.750  0.330',
        ])
        # every element ends with a lower U-value or a higher resistance
        seccion = self.out.split('Insulation retrofit')[1].split('\n\n')[0].decode('utf-8')
        filas = [l for l in seccion.splitlines() if l[72:76].strip() in ('U', 'R')]
        self.assertEqual(len(filas), 9)
        for fila in filas:
            que, antes, despues = fila[72:76].strip(), float(fila[77:83]), float(fila[84:90])
            self.assertTrue(despues < antes if que == 'U' else despues > antes, fila)

    def test_numbers_and_zone(self):
        self.assertLines([
            '12345678Z   DNI  True   none',
            '12345678A   DNI  False  El valor del campo "NIF/NIE" no es v\xc3\xa1lido',
            'X1234567L   NIE  True   none',
            'Y1234567A   NIE  False  El valor',
            'B12345674   CIF  True   none',
            'B1234567    CIF  False  El valor',
            'zone D3: G = 61',
        ])

    def test_cae_sheets_sending_and_totals(self):
        # the stand-in server's saving: U-value drop x area x G of zone D3, to 0.1 kWh
        ahorro_envolvente = round((1.692 - 0.341) * 280.0 * 61, 1)
        ahorro_huecos = round(((5.70 - 1.62) * 24.0 + (5.70 - 1.62) * 16.0 + (5.10 - 1.73) * 30.0) * 61, 1)
        self.assertLines([
            '  sheet RES020 "Rehabilitaci\xc3\xb3n de la parte opaca',
            '    duracion=50.0 u_casoBase=1.692 u_cM=0.341 superficieEnvolvente=280.0',
            '    | SITUACI\xc3\x93N DE PARTIDA',
            # host texts in UTF-8 and in the Windows code page, joined as text
            '    | Medianera M1 (ba\xc3\xb1os): U = 0,96 W/m2K',
            '    | TRAS LA ACTUACI\xc3\x93N',
            '    | Cubierta C1 + 0,06 m de lana mineral (a\xc3\xb1adida): U = 0,42 W/m2K',
            '  sheet RES070 "Renovaci\xc3\xb3n o sustituci\xc3\xb3n de ventanas',
            '    duracion=30.0 huecos=[5.70->1.62 W/m2K 24.0 m2, 5.70->1.62 W/m2K 16.0 m2, '
            '5.10->1.73 W/m2K 30.0 m2]',
            '    | Listado huecos que han cambiado:',
            '    | Ventana ba\xc3\xb1o: (1 - 0.20) \xc2\xb7 5.70W/m2K',
            '  RES020  saving %10.1f kWh  price 0.125   EUR/kWh  value %9.2f EUR'
            % (ahorro_envolvente, ahorro_envolvente * 0.125),
            '  totals: ahorroEnergetico = %.1f, ahorroEconomico = %.2f'
            % (ahorro_envolvente, ahorro_envolvente * 0.125),
            '  the server read: report informe_a\xc3\xb1o.pdf; windows Ventana ba\xc3\xb1o, '
            'Ventana dormitorio \xc3\xb1, Balcones',
            '  RES070  saving %10.1f kWh' % ahorro_huecos,
            'all actions: %.1f kWh, %.2f EUR' % (ahorro_envolvente + ahorro_huecos,
                                                 (ahorro_envolvente + ahorro_huecos) * 0.125),
        ])
        self.assertEqual(self.out.count('1 request(s), last reply {"ahorroEnergetico": '), 2)
        # no token reaches the console
        self.assertNotIn('token-de-la-sesion', self.out)

    def test_cae_failure_path(self):
        fallo = self.out.split('Sending the window sheet while the server cannot be reached')[1]
        self.assertIn('client wrote: Max retries exceeded: connection refused', fallo)
        self.assertIn('result None; message box "Error": Max retries exceeded', fallo)
        self.assertIn('  RES070  saving          - kWh  price 0       EUR/kWh  value         - EUR', fallo)
        # the failed sheet is left out: the totals are the integer 0
        self.assertIn('  totals: ahorroEnergetico = 0, ahorroEconomico = 0\n', fallo)

    def test_local_data_and_version_checks(self):
        self.assertLines([
            'record database     : <temp>/Documentos/bbdd.dat',
            'downloaded          : 4 records from /Aislantes-Norte/materiales/aislantes',
            'saved to            : <temp>/Complemento/bd/aislantes_Aislantes-Norte (',
            'read back           : 4 records, equal to the download: True',
            '  Corcho natural expandido ICB      0.040     110.0  Aislantes naturales',
            'data (materialsStore)                2024.2     True',
            'data (materialsStore)                2023.4     False',
            'record tables (recordKit serverLink) 1.4        True',
            'record tables (recordKit serverLink) 1.3        False',
            "add-on (Quillmar.serverLink)         3.2.1      (True, u'')",
            "add-on (Quillmar.serverLink)         3.2.0      (False, u'https://example.invalid/",
            'record tables (recordKit serverLink) 1.3        True  (server stopped: '
            'a failed check reports current)',
            'the server answered 7 requests and is stopped',
        ])


if __name__ == '__main__':
    unittest.main()
