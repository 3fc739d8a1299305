# -*- coding: utf-8 -*-
"""Local data files and version checks.

    PYTHONPATH=build/stage python2.7 examples/local_data.py

The host's directory finder (its stand-in `dirFinder`) is pointed at a new
temporary folder, so the add-on's folder and the documents folder (where the
record database "bbdd.dat" would lie) are both in there.  A small data server
runs on the loopback address 127.0.0.1 for the length of the example, started
and stopped here; nothing leaves the machine.

1. A manufacturer's list of insulation materials is downloaded as JSON,
   saved to the add-on's local data folder "bd" and read back.
2. The data version, the record-framework version and the add-on version are
   checked against the server; then the server is stopped and a check shows
   that a failed check reports the version as current.
"""
from __future__ import print_function

import BaseHTTPServer
import json
import os
import shutil
import socket
import tempfile
import threading

import dirFinder

FABRICANTE = 'Aislantes-Norte'
VERSION_DATOS = '2024.2'
VERSION_TABLAS = '1.4'
VERSION_COMPLEMENTO = '3.2.1'
NUEVA_VERSION = u'https://example.invalid/descargas/Quillmar-3.2.1.zip'

MATERIALES = [
    {u'nombre': u'Lana mineral MW-35', u'conductividad': 0.035, u'densidad': 40.0, u'grupo': u'Aislantes'},
    {u'nombre': u'Poliestireno extruido XPS', u'conductividad': 0.034, u'densidad': 33.0,
     u'grupo': u'Aislantes'},
    {u'nombre': u'Poliuretano proyectado PUR', u'conductividad': 0.028, u'densidad': 35.0,
     u'grupo': u'Aislantes'},
    {u'nombre': u'Corcho natural expandido ICB', u'conductividad': 0.040, u'densidad': 110.0,
     u'grupo': u'Aislantes naturales'},
]

ESPERA = 5.0   # seconds: the longest any request of the example may take


def linea(texto):
    print(texto.encode('utf-8') if isinstance(texto, unicode) else texto)


def titulo(texto):
    print()
    print(texto)
    print('-' * len(texto))


# --------------------------------------------------------------------------
# the loopback data server
# --------------------------------------------------------------------------
def respuesta(ruta):
    """(status, body) of the data server for a path."""
    partes = ruta.strip('/').split('/')
    if partes == [FABRICANTE, 'materiales', 'aislantes']:
        return 200, json.dumps(MATERIALES)
    if len(partes) == 3 and partes[0] == 'esLaVersionActual':
        return 200, str(partes[1:] == [FABRICANTE, VERSION_TABLAS])
    if len(partes) == 3 and partes[0] == 'versionDatos':
        return 200, str(partes[1:] == [FABRICANTE, VERSION_DATOS])
    if len(partes) == 4 and partes[:3] == ['controlUsoComplemento', 'comprobarVersion', 'Quillmar']:
        actual = partes[3] == VERSION_COMPLEMENTO
        return 200, json.dumps({u'esVersionActual': actual, u'urlVersionActual': u'' if actual else NUEVA_VERSION})
    return 404, 'no encontrado'


class Manejador(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    timeout = ESPERA

    def do_GET(self):
        self.server.rutas.append(self.path)
        estado, cuerpo = respuesta(self.path)
        self.send_response(estado)
        self.send_header('Content-Type', 'application/json' if estado == 200 else 'text/plain')
        self.send_header('Content-Length', str(len(cuerpo)))
        self.end_headers()
        self.wfile.write(cuerpo)

    def log_message(self, *args):
        pass


class ServidorLocal(object):
    """The data server on 127.0.0.1 and a free port, in a thread of its own;
    a context manager, so that it always stops."""

    def __init__(self):
        self.httpd = BaseHTTPServer.HTTPServer(('127.0.0.1', 0), Manejador)
        self.httpd.rutas = []
        self.puerto = self.httpd.server_address[1]
        self.anfitrion = '127.0.0.1:%d' % self.puerto
        self.base = 'http://' + self.anfitrion
        self.hilo = threading.Thread(target=self.httpd.serve_forever, kwargs={'poll_interval': 0.05})
        self.hilo.daemon = True

    def __enter__(self):
        self.hilo.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.hilo.join(ESPERA)
        self.httpd.server_close()
        return False


PROXIES = ('http_proxy', 'HTTP_PROXY', 'all_proxy', 'ALL_PROXY', 'no_proxy', 'NO_PROXY')


def sin_proxy():
    """The example talks to its loopback server directly, never through a
    proxy of the environment; gives back what it changed."""
    previo = dict((v, os.environ[v]) for v in PROXIES if v in os.environ)
    for variable in PROXIES:
        os.environ.pop(variable, None)
    os.environ['no_proxy'] = os.environ['NO_PROXY'] = '127.0.0.1,localhost'
    return previo


def restaura_proxy(previo):
    for variable in PROXIES:
        os.environ.pop(variable, None)
    os.environ.update(previo)


# --------------------------------------------------------------------------
# the example
# --------------------------------------------------------------------------
def main():
    carpeta = tempfile.mkdtemp(prefix='quillmar-ejemplo-')
    previos = dirFinder.Directorio, dirFinder.DirectorioDoc
    espera_previa = socket.getdefaulttimeout()
    dirFinder.Directorio = os.path.join(carpeta, 'Complemento')
    dirFinder.DirectorioDoc = os.path.join(carpeta, 'Documentos')
    socket.setdefaulttimeout(ESPERA)   # the host's bound on a server that never answers
    proxies = sin_proxy()
    try:
        return ejemplo(carpeta)
    finally:
        restaura_proxy(proxies)
        socket.setdefaulttimeout(espera_previa)
        dirFinder.Directorio, dirFinder.DirectorioDoc = previos
        shutil.rmtree(carpeta, True)


def relativa(ruta, carpeta):
    """A path inside the temporary folder, written from that folder."""
    if not ruta.startswith(carpeta):
        return ruta
    return u'<temp>' + ruta[len(carpeta):].replace(os.sep, u'/')


def ejemplo(carpeta):
    from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore
    from Quillmar.librerias.recordKit_v124 import serverLink as enlaceTablas
    from Quillmar import serverLink as enlaceComplemento

    directorio = dirFinder.BuscaDirFinder().Directorio
    resultado = {}
    with ServidorLocal() as servidor:
        titulo('Local data files')
        linea(u'record database     : ' + relativa(materialsStore.rutaBaseDatos, carpeta))
        datos = materialsStore.descargaDatosDelServidor(servidor.base, FABRICANTE, 'materiales/aislantes')
        linea(u'downloaded          : %d records from /%s/materiales/aislantes' % (len(datos), FABRICANTE))
        nombre = 'aislantes_' + FABRICANTE
        materialsStore.guardaInformacionJsonDB(directorio, nombre, datos)
        fichero = os.path.join(directorio, 'bd', nombre)
        linea(u'saved to            : %s (%d bytes, pickle protocol 0)' % (
            relativa(fichero, carpeta), os.path.getsize(fichero)))
        leidos = materialsStore.extraeInformacionJsonDB(directorio, nombre)
        linea(u'read back           : %d records, equal to the download: %s' % (len(leidos), leidos == datos))
        print('  {0:<30} {1:>8} {2:>9}  {3}'.format('material', 'W/mK', 'kg/m3', 'group'))
        for m in leidos:
            linea(u'  {0:<30} {1:8.3f} {2:9.1f}  {3}'.format(
                m[u'nombre'], m[u'conductividad'], m[u'densidad'], m[u'grupo']))
        resultado['datos'] = leidos

        titulo('Version checks against the loopback server')
        print('{0:<36} {1:<10} {2}'.format('check', 'version', 'answer'))
        comprobaciones = [
            ('data (materialsStore)', VERSION_DATOS,
             lambda v: materialsStore.OnComprobarVersionBDActual(servidor.base, 'versionDatos', FABRICANTE, v)),
            ('data (materialsStore)', '2023.4',
             lambda v: materialsStore.OnComprobarVersionBDActual(servidor.base, 'versionDatos', FABRICANTE, v)),
            ('record tables (recordKit serverLink)', VERSION_TABLAS,
             lambda v: enlaceTablas.OnComprobarVersionActual(servidor.base, FABRICANTE, v)),
            ('record tables (recordKit serverLink)', '1.3',
             lambda v: enlaceTablas.OnComprobarVersionActual(servidor.base, FABRICANTE, v)),
            ('add-on (Quillmar.serverLink)', VERSION_COMPLEMENTO,
             lambda v: enlaceComplemento.comprobarVersionActualComplemento(v, 'Quillmar', servidor.anfitrion)),
            ('add-on (Quillmar.serverLink)', '3.2.0',
             lambda v: enlaceComplemento.comprobarVersionActualComplemento(v, 'Quillmar', servidor.anfitrion)),
        ]
        respuestas = []
        for nombre, version, comprobar in comprobaciones:
            r = comprobar(version)
            respuestas.append(r)
            linea(u'{0:<36} {1:<10} {2!r}'.format(nombre, version, r))
        resultado['versiones'] = respuestas
        peticiones = len(servidor.httpd.rutas)
    base = servidor.base
    despues = enlaceTablas.OnComprobarVersionActual(base, FABRICANTE, '1.3')
    linea(u'{0:<36} {1:<10} {2!r}  (server stopped: a failed check reports current)'.format(
        'record tables (recordKit serverLink)', '1.3', despues))
    linea(u'the server answered %d requests and is stopped' % peticiones)
    resultado['sin_servidor'] = despues
    return resultado


if __name__ == '__main__':
    main()
