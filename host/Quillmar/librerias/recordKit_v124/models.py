# -*- coding: utf-8 -*-
"""Stand-in for the host's record framework.

A record class derives from `Model` and declares its fields as class
attributes made from the field classes below.  The metaclass collects them,
in the order in which the field objects were created, into the class
attribute `_fields` (a list of fields, the base classes' fields first) and
gives every field its attribute name.  It also gives the class a `Manager`
named `objects` when the class body declares none.

- Constructing a record registers it with its class's `objects`.
- A field never assigned reads as its `default` (None when not given).
- Fields keep the keyword arguments they were made with, both as attributes
  (`field.verbose_name`, `field.choices`, ...) and as the dict
  `field.kwargs`; they check nothing (no choices, no `min` or `max`).
- Nothing is saved anywhere.
"""
import itertools

__all__ = ['Model', 'ModelBase', 'Manager', 'Field', 'CharField', 'FloatField',
           'BooleanField', 'DateField', 'ChoiceField', 'ListField',
           'OneToOneField', 'ForeignKey', 'DoesNotExist',
           'MultipleObjectsReturned']

_contador = itertools.count()


class DoesNotExist(Exception):
    """`Manager.get` found no record."""


class MultipleObjectsReturned(Exception):
    """`Manager.get` found more than one record."""


class Field(object):
    """A declared field: keeps its keywords and its creation order.

    As a descriptor it reads the record's own value, or `default` while the
    field was never assigned.
    """

    def __init__(self, *args, **kwargs):
        self.args = args
        self.kwargs = dict(kwargs)
        self.creation_counter = next(_contador)
        self.name = None
        self.model = None
        for clave in ('verbose_name', 'default', 'choices', 'min', 'max',
                      'related_name'):
            setattr(self, clave, kwargs.get(clave))
        for clave, valor in kwargs.items():
            if not hasattr(self, clave):
                setattr(self, clave, valor)

    def __get__(self, obj, tipo=None):
        if obj is None:
            return self
        try:
            return obj.__dict__[self.name]
        except KeyError:
            return self.default

    def __set__(self, obj, valor):
        obj.__dict__[self.name] = valor

    def __repr__(self):
        return '<%s %s>' % (type(self).__name__, self.name)


class CharField(Field):
    pass


class FloatField(Field):
    pass


class BooleanField(Field):
    pass


class DateField(Field):
    pass


class ChoiceField(Field):
    pass


class ListField(Field):
    pass


# Relations
#
# A relation field names its target class as the first argument or as the
# keyword `model` (kept as `to`; `model` stays the class that declares the
# field).  Assigning a record to the field links the two: the field then
# reads as the target, and the target gets the attribute named by
# `related_name`: for a one-to-one relation the record itself, for a foreign
# key a list of every record linked to it, in linking order.  While nothing is
# linked that attribute does not exist.  Any object is accepted as target
# (records of subclasses of the target class included); assigning another
# target, or None, unlinks the previous one.


class _Reverso(list):
    """Reverse attribute of a foreign key: the records linked to a target."""


class _Relacion(Field):

    def __init__(self, to=None, *args, **kwargs):
        Field.__init__(self, *args, **kwargs)
        self.to = kwargs['model'] if 'model' in kwargs else to

    def __set__(self, obj, destino):
        anterior = obj.__dict__.get(self.name)
        if self.name in obj.__dict__ and anterior is destino:
            return
        if destino is not None and self.related_name:
            self._enlaza(destino, obj)
        obj.__dict__[self.name] = destino
        if anterior is not None and self.related_name:
            self._desenlaza(anterior, obj)


class OneToOneField(_Relacion):
    """Relation to one record."""

    def _enlaza(self, destino, obj):
        setattr(destino, self.related_name, obj)

    def _desenlaza(self, destino, obj):
        if getattr(destino, self.related_name, None) is obj:
            delattr(destino, self.related_name)


class ForeignKey(_Relacion):
    """Relation to a record that many records may share."""

    def _enlaza(self, destino, obj):
        enlazados = getattr(destino, self.related_name, None)
        if isinstance(enlazados, _Reverso):
            enlazados.append(obj)
        else:
            setattr(destino, self.related_name, _Reverso([obj]))

    def _desenlaza(self, destino, obj):
        enlazados = getattr(destino, self.related_name, None)
        if not isinstance(enlazados, _Reverso):
            return
        for i, r in enumerate(enlazados):
            if r is obj:
                del enlazados[i]
                break
        if not enlazados:
            delattr(destino, self.related_name)


class _Descriptores(object):
    """What a record offers about its fields to the code that validates it."""

    def getInstanciaDescriptor(self, nombre):
        """The record's own copy of the field named `nombre`, made on first
        use, so that changing it (its `required`, say) changes this record
        only."""
        propios = self.__dict__.setdefault('_descriptores', {})
        if nombre not in propios:
            campo = getattr(type(self), str(nombre))
            if not isinstance(campo, Field):
                raise AttributeError('%s has no field %r' % (type(self).__name__, nombre))
            copia = object.__new__(type(campo))
            copia.__dict__.update(campo.__dict__)
            copia.kwargs = dict(campo.kwargs)
            propios[nombre] = copia
        return propios[nombre]

    def getListaErroresDeDescriptor(self, nombreDescriptor):
        """A new list with the error text of the field named
        `nombreDescriptor`."""
        campo = self.getInstanciaDescriptor(nombreDescriptor)
        etiqueta = campo.verbose_name or campo.name
        if isinstance(etiqueta, str):
            etiqueta = etiqueta.decode('utf-8', 'replace')
        return [u'El valor del campo "%s" no es v\xe1lido' % etiqueta]


class Manager(object):
    """Collects the records of one class, in creation order."""

    def __init__(self):
        self.model = None
        self._registros = []

    def _registrar(self, registro):
        self._registros.append(registro)

    def all(self):
        """A new list of the registered records."""
        return list(self._registros)

    def filter(self, **condiciones):
        """A new list of the records whose attributes equal the given
        values."""
        return [r for r in self._registros
                if all(getattr(r, k) == v for k, v in condiciones.items())]

    def get(self, **condiciones):
        """The one record that matches, or `DoesNotExist` /
        `MultipleObjectsReturned`."""
        encontrados = self.filter(**condiciones)
        if not encontrados:
            raise DoesNotExist('%s: no record matches %r'
                               % (self._nombre(), condiciones))
        if len(encontrados) > 1:
            raise MultipleObjectsReturned('%s: %d records match %r'
                                          % (self._nombre(), len(encontrados),
                                             condiciones))
        return encontrados[0]

    def _nombre(self):
        return self.model.__name__ if self.model is not None else '?'


class ModelBase(type):
    """Metaclass of the record classes."""

    def __new__(mcs, name, bases, attrs):
        cls = super(ModelBase, mcs).__new__(mcs, name, bases, attrs)
        propios = sorted(((k, v) for k, v in attrs.items()
                          if isinstance(v, Field)),
                         key=lambda kv: kv[1].creation_counter)
        heredados = []
        for base in bases:
            for campo in getattr(base, '_fields', ()):
                if campo.name not in attrs and campo not in heredados:
                    heredados.append(campo)
        for nombre, campo in propios:
            campo.name = nombre
            campo.model = cls
        cls._fields = heredados + [campo for _, campo in propios]
        manager = attrs.get('objects')
        if not isinstance(manager, Manager):
            manager = Manager()
            cls.objects = manager
        manager.model = cls
        return cls


class Model(_Descriptores):
    """Base of the record classes."""

    __metaclass__ = ModelBase

    def __init__(self, **valores):
        nombres = set(campo.name for campo in type(self)._fields)
        for clave, valor in valores.items():
            if clave not in nombres:
                raise TypeError("%s() got an unexpected keyword argument '%s'"
                                % (type(self).__name__, clave))
            setattr(self, clave, valor)
        type(self).objects._registrar(self)
