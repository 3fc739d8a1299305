# -*- coding: utf-8 -*-
"""Stand-in for the maker's PDF package: the sheet-PDF functions that the CAE
action records module imports when it loads.  Each only records its call."""

llamadas = []


def _registra(nombre, args, kwargs):
    llamadas.append((nombre, args, kwargs))


def caePDF_ficha_Res020_rehabilitacionEnvolventeTermicaFinal(*args, **kwargs):
    _registra('caePDF_ficha_Res020_rehabilitacionEnvolventeTermicaFinal', args, kwargs)


def caePDF_ficha_Res070_envolvente_renovacionHuecos(*args, **kwargs):
    _registra('caePDF_ficha_Res070_envolvente_renovacionHuecos', args, kwargs)


def caePDF_ficha_Res030_instalacion_termicaConSolarTermica(*args, **kwargs):
    _registra('caePDF_ficha_Res030_instalacion_termicaConSolarTermica', args, kwargs)


def caePDF_ficha_Res010_envolvente_reformaMas25(*args, **kwargs):
    _registra('caePDF_ficha_Res010_envolvente_reformaMas25', args, kwargs)


def caePDF_ficha_Res080_rehabilitacionProfunda(*args, **kwargs):
    _registra('caePDF_ficha_Res080_rehabilitacionProfunda', args, kwargs)
