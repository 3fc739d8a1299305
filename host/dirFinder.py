# -*- coding: utf-8 -*-
"""Stand-in for the host's directory finder.

The host application answers where it is installed (`Directorio`) and where
the user's documents go (`DirectorioDoc`).  Here both come from module
attributes, read each time `BuscaDirFinder` is called, so that a test can set
them after importing this module and before importing the add-on:

    import dirFinder
    dirFinder.Directorio = u'C:\\Apps\\Host'

Their first values come from the environment variables QUILLMAR_DIRECTORIO
and QUILLMAR_DIRECTORIO_DOC (byte texts, as the process got them); without
them the base directory is the folder holding this file and the documents
directory is its sub-folder "documentos" (not created here).
"""
import os

_aqui = os.path.dirname(os.path.abspath(__file__))

Directorio = os.environ.get('QUILLMAR_DIRECTORIO') or _aqui
DirectorioDoc = (os.environ.get('QUILLMAR_DIRECTORIO_DOC')
                 or os.path.join(Directorio, 'documentos'))


class DirFinder(object):
    """What the host hands back: its directories at the time of the call."""

    def __init__(self, directorio, directorioDoc):
        self.Directorio = directorio
        self.DirectorioDoc = directorioDoc

    def __repr__(self):
        return 'DirFinder(%r, %r)' % (self.Directorio, self.DirectorioDoc)


def BuscaDirFinder():
    return DirFinder(Directorio, DirectorioDoc)
