"""Stand-in of the host's enclosure model, for tests of the insulation retrofit.

`Cerramiento` is a new-style class with the retrofit mix-in as a base, as the
host's enclosure class is. The stand-ins log to shellData.journal, in order:
  - every read of a public attribute, as (label, 'get', name, None), logged
    before the read, so a read that fails is logged too (the host operations
    below are not logged as reads, only as calls);
  - every write, as (label, 'set', name, value);
  - every call of a host operation, as (label, 'call', name, (args, kwargs)).

Host operations of an element:
  convertirACerramientoConocido()     a new element labelled <label>+'.conocido', a
                                      copy of this one in mode "Conocidas"
  convertirACerramientoEstimado(**kw) a new element labelled <label>+'.estimado', a
                                      copy in mode "Estimadas" with the keywords set
  getIndiceGradoVentilacion()         the element's _indice (default 1)
  getCasoAislamiento()                the element's _caso (default 'Ninguno')
An element given `_fallos={'operation': exception}` raises that exception from the
operation, after logging the call.
"""

import copy

from shellData import record
from Quillmar.librerias.interfazTrd_v3200.insulationRetrofit import AnadirAislamientoACerramiento

OPERACIONES = ('convertirACerramientoConocido', 'convertirACerramientoEstimado',
               'getIndiceGradoVentilacion', 'getCasoAislamiento')


class Registrado(object):
    """Object whose public attribute reads and writes are logged under a label."""

    def __init__(self, _etiqueta='elemento', **atributos):
        object.__setattr__(self, '_etiqueta', _etiqueta)
        for nombre, valor in atributos.items():
            object.__setattr__(self, nombre, valor)

    def __getattribute__(self, nombre):
        if not nombre.startswith('_') and nombre not in OPERACIONES:
            record(object.__getattribute__(self, '_etiqueta'), 'get', nombre)
        return object.__getattribute__(self, nombre)

    def __setattr__(self, nombre, valor):
        record(object.__getattribute__(self, '_etiqueta'), 'set', nombre, valor)
        object.__setattr__(self, nombre, valor)

    def _valores(self):
        """The object's attributes, read without logging."""
        return dict((k, v) for k, v in object.__getattribute__(self, '__dict__').items()
                    if not k.startswith('_'))


class DatosGenerales(Registrado):
    pass


class Proyecto(Registrado):
    pass


class SistemaConstructivo(Registrado):
    pass


def proyecto(normativaVigente=u'Actual', alturaMediaLibre=2.5):
    return Proyecto('proyecto', alturaMediaLibre=alturaMediaLibre,
                    datosGenerales=DatosGenerales('datosGenerales',
                                                  normativaVigente=normativaVigente))


class Cerramiento(AnadirAislamientoACerramiento, Registrado):
    """The host's enclosure element, reduced to what the retrofit uses."""

    def _operacion(self, nombre, args, kwargs):
        record(object.__getattribute__(self, '_etiqueta'), 'call', nombre,
               (args, copy.copy(kwargs)))
        fallos = object.__getattribute__(self, '__dict__').get('_fallos') or {}
        if nombre in fallos:
            raise fallos[nombre]

    def _copia(self, sufijo, modo, extra):
        valores = self._valores()
        valores.update(extra)
        valores['modoDefinicionU'] = modo
        etiqueta = object.__getattribute__(self, '_etiqueta') + sufijo
        return type(self)(etiqueta, **valores)

    def convertirACerramientoConocido(self):
        self._operacion('convertirACerramientoConocido', (), {})
        return self._copia('.conocido', 'Conocidas', {})

    def convertirACerramientoEstimado(self, **kwargs):
        self._operacion('convertirACerramientoEstimado', (), kwargs)
        return self._copia('.estimado', 'Estimadas', kwargs)

    def getIndiceGradoVentilacion(self):
        self._operacion('getIndiceGradoVentilacion', (), {})
        return object.__getattribute__(self, '__dict__').get('_indice', 1)

    def getCasoAislamiento(self):
        self._operacion('getCasoAislamiento', (), {})
        return object.__getattribute__(self, '__dict__').get('_caso', 'Ninguno')
