"""Stand-in font registry."""
_fuentes = {}


def registerFont(fuente):
    _fuentes[fuente.fontName] = fuente
