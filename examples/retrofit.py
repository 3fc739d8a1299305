# -*- coding: utf-8 -*-
"""An insulation retrofit: the host adds a layer of insulation to some of its
enclosure elements and goes on with the element each call returns.

    PYTHONPATH=build/stage python2.7 examples/retrofit.py

The enclosure class is the host's `Cerramiento` (its stand-in in hostEnvelope),
which takes the add-on's retrofit mix-in as a base; the envelope tables are
the stand-ins in shellData (simple closed formulas with the shape of the real
appendix rules, so the figures show the road, not certified values).

For every element the table gives what it touches (contact), its type, how
its U-value is defined (mode), the value before and after, and whether the
host gets the same element back, changed, or a new one converted to a known
U-value.  Elements on the ground in estimated mode keep their mode and carry
the added layer as an insulation resistance (m2K/W) instead of a U-value.
"""
from __future__ import print_function

import shellData
from hostEnvelope import Cerramiento, SistemaConstructivo, proyecto

ESPESOR = 0.06          # m
CONDUCTIVIDAD = 0.035   # W/mK

CAMARA = u'C\xe1mara Sanitaria'
GARAJE = u'Garaje/espacio enterrado'


def elementos():
    """(label, what the table shows, the element) of a small dwelling."""
    obra = proyecto(normativaVigente=u'Actual', alturaMediaLibre=2.5)
    return [
        (u'Fachada sur', 'U', Cerramiento(
            'fachada', enContactoCon='aire', tipo=u'Fachada', modoDefinicionU='Conocidas', U=1.40,
            definidoPorCapas=True, sistemaConstructivo=SistemaConstructivo('muro', masaM2=210.0),
            uConocida=1.40, masaM2Conocida=0.0)),
        (u'Cubierta', 'U', Cerramiento(
            'cubierta', enContactoCon='aire', tipo=u'Cubierta', modoDefinicionU='Por defecto', U=2.20)),
        (u'Muro s\xf3tano', 'R', Cerramiento(
            'sotano', enContactoCon='terreno', tipo=u'Fachada', modoDefinicionU='Estimadas', U=0.95,
            tieneAislamiento=False, definidoPorTipoAislamiento=False, resistenciaAislamiento=0.0)),
        (u'Solera', 'R', Cerramiento(
            'solera', enContactoCon='terreno', tipo=u'Suelo', modoDefinicionU='Estimadas', U=0.60,
            profundidad=0.3, tieneAislamiento=True, definidoPorEspesorAislamiento=True,
            espesorAislamiento=0.02, resistenciaForjado=0.0, resistenciaAislamiento=0.0)),
        (u'Cubierta enterrada', 'U', Cerramiento(
            'enterrada', enContactoCon='terreno', tipo=u'Cubierta', modoDefinicionU='Por defecto', U=1.10)),
        (u'Pared a trastero', 'U', Cerramiento(
            'trastero', enContactoCon='vertical', tipo=u'Partici\xf3n Interior', modoDefinicionU='Por defecto',
            U=1.20, superficie=14.0, proyecto=obra)),
        (u'Techo bajo cubierta', 'U', Cerramiento(
            'bajocubierta', enContactoCon='horizontal superior', tipo=u'Partici\xf3n Interior',
            modoDefinicionU='Conocidas', U=0.90, uConocida=0.90, superficie=60.0, proyecto=obra)),
        (u'Suelo sobre c\xe1mara', 'U', Cerramiento(
            'camara', enContactoCon='horizontal inferior', tipo=u'Partici\xf3n Interior',
            modoDefinicionU='Conocidas', tipoEspacioNoHabitable=CAMARA, U=0.80, uConocida=0.80,
            superficie=64.0)),
        (u'Suelo sobre garaje', 'U', Cerramiento(
            'garaje', enContactoCon='horizontal inferior', tipo=u'Partici\xf3n Interior',
            modoDefinicionU='Por defecto', tipoEspacioNoHabitable=GARAJE, U=0.75, superficie=64.0,
            proyecto=obra)),
    ]


def valor(el, que):
    """The figure the table shows: the known U-value when the element has one,
    else its U; or the insulation resistance of an element on the ground."""
    v = el._valores()
    if que == 'R':
        if v.get('tieneAislamiento') and v.get('definidoPorEspesorAislamiento'):
            return v['espesorAislamiento'] / 0.046
        if v.get('profundidad', 0.0) > 0.5:
            return v.get('resistenciaForjado', 0.0)
        return v.get('resistenciaAislamiento', 0.0)
    if v.get('modoDefinicionU') == 'Conocidas' and 'uConocida' in v:
        return v['uConocida']
    return v['U']


def main():
    print()
    titulo = u'Insulation retrofit: {0:.2f} m at {1:.3f} W/mK (R = {2:.3f} m2K/W) on each element'.format(
        ESPESOR, CONDUCTIVIDAD, ESPESOR / CONDUCTIVIDAD)
    print(titulo)
    print('-' * len(titulo))
    print(u'{0:<20} {1:<19} {2:<18} {3:<11} {4:<4} {5:>6} {6:>6}  {7}'.format(
        'element', 'contact', 'type', 'mode', 'what', 'before', 'after', 'host goes on with'))
    filas = []
    for nombre, que, el in elementos():
        antes = valor(el, que)
        v = el._valores()
        nuevo = el.anadirAislamientoACerramiento(ESPESOR, CONDUCTIVIDAD)
        despues = valor(nuevo, que)
        if nuevo is el:
            destino = u'the same element'
        else:
            destino = u'a new one, %s' % nuevo._valores()['modoDefinicionU']
        linea = u'{0:<20} {1:<19} {2:<18} {3:<11} {4:<4} {5:6.3f} {6:6.3f}  {7}'.format(
            nombre, v['enContactoCon'], v['tipo'], v['modoDefinicionU'], que, antes, despues, destino)
        print(linea.encode('utf-8'))
        filas.append((nombre, que, antes, despues, nuevo is el))
        shellData.clearJournal()   # the stand-ins log every read; nothing here needs it
    print(u'U in W/m2K; R, the insulation resistance of an element on the ground, in m2K/W')
    return filas


if __name__ == '__main__':
    main()
