# -*- coding: utf-8 -*-
"""An Energy Savings Certificate (CAE) request, as the host makes it.

    PYTHONPATH=build/stage python2.7 examples/cae_action.py

1. The identity and tax numbers of the savings owner are checked (DNI, NIE,
   CIF), directly and through the owner's record.
2. The climate zone of the building gives its degree-hour coefficient.
3. Two improvement-measure sets of a block of flats in Madrid (zone D3) get a
   CAE action each: an insulation retrofit of part of the opaque envelope and
   a window renewal.  `calculo` chooses the standardized sheets and computes
   their parameters; the sheets and the start of their justification texts
   are shown.  Like real host data, some host texts are byte strings with
   accented letters: the envelope texts and the window 'Ventana baño' in
   UTF-8, the window 'Ventana dormitorio ñ' in the Windows code page.
4. The sheets are sent, with the signed report (a file whose name holds an
   "ñ", given as a path in the Windows code page).  No outside server is
   reached: the host's HTTP client (its stand-in `requests`) answers each
   request in-process, in place of the CAE management application, with a
   price per kWh and the energy saving worked out from the sheet it received;
   the window names and the report's name it read are shown.  The action's
   totals are then read.
5. The window sheet is sent once more while the server cannot be reached: the
   user is told in a message box (the wx stand-in records it), the sheet gets
   "-" as its saving and the totals leave it out.

The CAE server address is assigned to the client module, as the host may do
in place of the settings file; nothing is read from a settings file.
"""
from __future__ import print_function

import datetime
import json
import os
import re
import shutil
import sys
import tempfile

import requests   # the host's HTTP client (stand-in)
import wx         # the host's wxPython (stand-in)

from Quillmar.librerias.interfazTrd_v3200 import models as host
from Quillmar.librerias.interfazTrd_v3200.caes import idChecks, zoneCoefficients, serverLink
from Quillmar.librerias.interfazTrd_v3200.caes import models as caes

ZONA = 'D3'
PRECIO_KWH = 0.125    # EUR per kWh saved, what the stand-in server offers
PERFIL = {u'username': u'tecnico.ejemplo', u'first_name': u'Ana', u'last_name': u'Garc\xeda',
          u'id': 7, u'email': u'ana@example.invalid'}


def linea(texto):
    print(texto.encode('utf-8') if isinstance(texto, unicode) else texto)


def titulo(texto):
    print()
    print(texto)
    print('-' * len(texto))


# --------------------------------------------------------------------------
# 1 and 2: identity numbers and the zone coefficient
# --------------------------------------------------------------------------
def numeros():
    titulo('Identity and tax numbers of the savings owner')
    print('{0:<11} {1:<4} {2:<6} {3}'.format('number', 'kind', 'check', 'owner record errors'))
    casos = [('12345678Z', 'DNI', idChecks.comprobacionLetraDNI),
             ('12345678A', 'DNI', idChecks.comprobacionLetraDNI),
             ('X1234567L', 'NIE', idChecks.comprobacionLetraNIE),
             ('Y1234567A', 'NIE', idChecks.comprobacionLetraNIE),
             ('B12345674', 'CIF', idChecks.comprobacionCIF),
             ('B1234567', 'CIF', idChecks.comprobacionCIF)]
    resultados = []
    for numero, tipo, comprobacion in casos:
        propietario = caes.PropietarioAhorro()
        propietario.nif = numero
        errores = propietario.validador_nif()
        linea(u'{0:<11} {1:<4} {2:<6} {3}'.format(numero, tipo, str(comprobacion(numero)),
                                                  u'; '.join(errores) or u'none'))
        resultados.append((numero, comprobacion(numero)))
    return resultados


def coeficiente():
    titulo('Degree-hour coefficient of the climate zone')
    g = zoneCoefficients.coeficienteGgradosHora(ZONA)
    print('zone {0}: G = {1}'.format(ZONA, g))
    return g


# --------------------------------------------------------------------------
# 3: the host's measure sets
# --------------------------------------------------------------------------
class Hueco(object):
    """A window of a host project."""

    def __init__(self, nombre, Uhueco, superficie, Uvidrio, Umarco, porcMarco):
        self.nombre = nombre
        self.Uhueco = Uhueco
        self.superficie = superficie
        self.Uvidrio = Uvidrio
        self.Umarco = Umarco
        self.porcMarco = porcMarco


class Datos(object):
    def __init__(self, **valores):
        self.__dict__.update(valores)


def proyecto_base(huecos=()):
    administrativos = Datos(nombre=u'Bloque de viviendas Arganzuela',
                            listadoReferenciasCatastrales=[u'9872023VK4797S0001WX'],
                            nombreVia=u'Calle de la Ribera', numeroVia=u'14', escalera=u'', planta=u'',
                            puerta=u'', codigoPostal=u'28005')
    return host.Proyecto(programa=u'Residencial', estaEnCanarias=False, HE1=ZONA, provincia=u'Madrid',
                         localidad=u'Madrid', datosAdministrativos=administrativos, proyecto=Datos(),
                         huecos=list(huecos), superficie=1240.0)


class ConjuntoAislamiento(host.ConjuntoMedidaMejora):
    """Insulation of the party walls to the stairwell and of the roof: the
    host's comparison of the affected envelope before and after."""

    def convierteEnCasoBase(self):
        pass

    def get_UcasoBase(self):
        return 1.6925

    def get_UcasoBase_justificacion(self):
        # the host's text as UTF-8 bytes
        return (u'<br/>Cubierta C1: U = 2,10 W/m<sup size=6 rise=3>2</sup>K \xb7 180,0 m<sup size=6 rise=3>2'
                u'</sup><br/>Medianera M1 (ba\xf1os): U = 0,96 W/m<sup size=6 rise=3>2</sup>K \xb7 100,0 m'
                u'<sup size=6 rise=3>2</sup>').encode('utf-8')

    def get_UcasoMejorado(self):
        return (0.3412, 280.0)

    def get_UcasoMejorado_justificacion(self):
        # the host's text in the Windows code page
        return (u'<br/>Cubierta C1 + 0,06 m de lana mineral (a\xf1adida): U = 0,42 W/m<sup size=6 rise=3>2'
                u'</sup>K<br/>Medianera M1 + 0,06 m de lana mineral: U = 0,37 W/m<sup size=6 rise=3>2</sup>K'
                ).encode('cp1252')


class ConjuntoHuecos(host.ConjuntoMedidaMejora):
    """New windows: aluminium frames without thermal break and single glazing
    replaced by frames with thermal break and low-emissivity double glazing."""

    def convierteEnCasoBase(self):
        pass


def conjuntos():
    aislamiento = ConjuntoAislamiento(
        nombre=u'Aislamiento cubierta y medianera', proyecto=proyecto_base(), proyectoMejorado=Datos(),
        medidas=[host.MedidaMejoraAislamiento()], porcentaje_envolvente_rehabilitada=18.5)
    # window names as the host stores them: UTF-8 bytes, Windows code page
    # bytes, ASCII bytes
    bano, dormitorio = u'Ventana ba\xf1o'.encode('utf-8'), u'Ventana dormitorio \xf1'.encode('cp1252')
    antes = [Hueco(bano, 5.70, 24.0, 5.7, 5.7, 20), Hueco(dormitorio, 5.70, 16.0, 5.7, 5.7, 20),
             Hueco('Balcones', 5.10, 30.0, 5.7, 5.7, 30)]
    despues = [Hueco(bano, 1.62, 24.0, 1.4, 2.5, 20), Hueco(dormitorio, 1.62, 16.0, 1.4, 2.5, 20),
               Hueco('Balcones', 1.73, 30.0, 1.4, 2.5, 30)]
    huecos = ConjuntoHuecos(
        nombre=u'Renovaci\xf3n de ventanas', proyecto=proyecto_base(antes),
        proyectoMejorado=proyecto_base(despues), medidas=[host.MedidaMejoraHueco()],
        porcentaje_envolvente_rehabilitada=9.0)
    return [aislamiento, huecos]


def nueva_actuacion(conjunto):
    a = caes.Actuacion()
    a.conjunto = conjunto
    a.fechaInicio = datetime.datetime(2024, 3, 4, 9, 0, 0)
    a.fechaFin = datetime.datetime(2024, 6, 28, 18, 30, 0)
    return a


def texto_llano(marcado, lineas=5, ancho=96):
    """The first lines of a justification text, its paragraph markup read as
    plain text."""
    texto = marcado.replace(u'<br/>', u'\n').replace(u'<greek>S</greek>', u'\u03a3')
    texto = re.sub(u'<sup[^>]*>2</sup>', u'2', texto)
    texto = re.sub(u'<[^>]+>', u'', texto)
    filas = [re.sub(u'\\s+', u' ', f).strip() for f in texto.split(u'\n')]
    return [f if len(f) <= ancho else f[:ancho - 3] + u'...' for f in filas if f][:lineas]


ORDEN = (u'duracion', u'u_casoBase', u'u_cM', u'superficieEnvolvente', u'huecos')


def parametros(datos):
    """A sheet's data, but its code and its justification, as short text."""
    partes = []
    claves = [c for c in ORDEN if c in datos] + sorted(c for c in datos if c not in ORDEN)
    for clave in claves:
        valor = datos[clave]
        if clave in (u'codigo', u'justificacion'):
            continue
        if isinstance(valor, list):
            valor = u'[%s]' % u', '.join(
                u'%.2f->%.2f W/m2K %.1f m2' % (h[u'UhuecoExistente'], h[u'UhuecoMejorado'], h[u'superficie'])
                for h in valor)
        partes.append(u'%s=%s' % (clave, valor))
    return u' '.join(partes)


def mostrar_fichas(accion):
    for ficha in accion.fichas:
        datos = ficha.get_dict_datos()
        nombre = ficha.nombre if len(ficha.nombre) <= 60 else ficha.nombre[:57] + u'...'
        linea(u'  sheet {0} "{1}" (G = {2})'.format(ficha.codigo, nombre, ficha.G))
        linea(u'    ' + parametros(datos))
        for fila in texto_llano(datos[u'justificacion']):
            linea(u'    | ' + fila)


# --------------------------------------------------------------------------
# 4: the CAE management application, answered in-process
# --------------------------------------------------------------------------
def servidor_caes(llamada):
    """Answers one action-creation request as the CAE management application
    would: the energy saving of the sheet over a year, from the U-values and
    areas it carries and the zone's degree-hour coefficient (W/K x kKh = kWh)."""
    campos = dict(llamada.fields())
    ficha = json.loads(campos[u'ficha'])
    leidos.append((re.findall(u'\n([^\n:<>]+): \\(1 - ', ficha[u'justificacion']),
                   [p.filename for p in llamada.part_list]))
    proyecto = json.loads(campos[u'proyecto'])
    g = zoneCoefficients.coeficienteGgradosHora(proyecto[u'zonaClimatica'])
    if u'huecos' in ficha:
        ua = sum((h[u'UhuecoExistente'] - h[u'UhuecoMejorado']) * h[u'superficie'] for h in ficha[u'huecos'])
    else:
        ua = (ficha[u'u_casoBase'] - ficha[u'u_cM']) * ficha[u'superficieEnvolvente']
    return requests.respuesta({u'precioCAEkWh': PRECIO_KWH, u'ahorroEnergetico': round(ua * g, 1)})


leidos = []   # (window names, report file names) the in-process server read


def enviar(accion, respuestas, informe=None):
    requests.reset()
    requests.reply(*respuestas)
    del leidos[:]
    return accion.conexionServidorCaes(profile=PERFIL, token=u'token-de-la-sesion', aceptado=False,
                                       rutaInforme=informe, versionComplemento=u'3.2.0')


def mostrar_envio(accion):
    for ficha in accion.fichas:
        ahorro = ficha.ahorroEnergetico
        linea(u'  {0:<7} saving {1:>10} kWh  price {2:<7} EUR/kWh  value {3:>9} EUR'.format(
            ficha.codigo, ahorro if ahorro == u'-' else u'%.1f' % ahorro, ficha.preciokWh,
            u'-' if ahorro == u'-' else u'%.2f' % ficha.ahorroEconomico))
    linea(u'  totals: ahorroEnergetico = {0}, ahorroEconomico = {1}'.format(
        cifra(accion.ahorroEnergetico, 1), cifra(accion.ahorroEconomico, 2)))


def cifra(valor, decimales):
    """A float with its decimals; anything else as it is (the integer 0 of
    totals without an answered sheet shows as 0)."""
    return u'%.*f' % (decimales, valor) if isinstance(valor, float) else repr(valor)


class Captura(object):
    """Standard output kept aside, to show the client's diagnostic lines."""

    def __init__(self):
        self.partes = []

    def write(self, texto):
        self.partes.append(texto if isinstance(texto, unicode) else texto.decode('utf-8', 'replace'))

    def flush(self):
        pass

    @property
    def lineas(self):
        return [l for l in u''.join(self.partes).split(u'\n') if l]


def main():
    numeros()
    coeficiente()

    # the host names the CAE server; the stand-in client never leaves the process
    serverLink.serverCaes = 'https://caes.example.invalid/gestion/'

    titulo('CAE actions: sheets chosen by calculo')
    acciones = []
    for conjunto in conjuntos():
        accion = nueva_actuacion(conjunto)
        accion.calculo()
        linea(u'{0} ({1:.1f} % of the envelope renovated)'.format(
            conjunto.nombre, conjunto.porcentaje_envolvente_rehabilitada))
        mostrar_fichas(accion)
        acciones.append(accion)

    titulo('Sending the sheets (replies made in-process)')
    carpeta = tempfile.mkdtemp()
    try:
        informe = os.path.join(carpeta, u'informe_a\xf1o.pdf'.encode('cp1252'))
        with open(informe, 'wb') as f:
            f.write('%PDF-1.4 informe firmado\n')
        for accion in acciones:
            respuesta = enviar(accion, [servidor_caes] * len(list(accion.fichas)), informe)
            linea(u'{0}: {1} request(s), last reply {2}'.format(
                accion.conjunto.nombre, len(requests.calls), json.dumps(respuesta, sort_keys=True)))
            for nombres, ficheros in leidos:
                linea(u'  the server read: report {0}{1}'.format(
                    u', '.join(ficheros), u'; windows ' + u', '.join(nombres) if nombres else u''))
            mostrar_envio(accion)
    finally:
        shutil.rmtree(carpeta)
    total = sum(a.ahorroEnergetico for a in acciones)
    linea(u'all actions: {0:.1f} kWh, {1:.2f} EUR'.format(total, sum(a.ahorroEconomico for a in acciones)))

    titulo('Sending the window sheet while the server cannot be reached')
    wx.reset()
    ventanas = acciones[1]
    consola, sys.stdout = sys.stdout, Captura()
    try:
        respuesta = enviar(ventanas, [requests.ConnectionError('Max retries exceeded: connection refused')])
    finally:
        consola, sys.stdout = sys.stdout, consola
    for texto in consola.lineas:
        linea(u'client wrote: ' + texto)
    linea(u'result {0!r}; message box "{1}": {2}'.format(
        respuesta, wx.dialogs[-1].caption, wx.dialogs[-1].message) if wx.dialogs else u'no message box')
    mostrar_envio(ventanas)
    requests.reset()
    return acciones


if __name__ == '__main__':
    main()
