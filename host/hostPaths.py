# -*- coding: utf-8 -*-
"""Stand-in for the host's path module.

`rutaActual` is the directory holding the host's pickled data files
("calendarios.dump", "clima.dump").  It comes from the environment variable
QUILLMAR_RUTA_ACTUAL when set; otherwise it is the folder "datos" beside this
file, where the build stages the sample data files.  A test may also assign
`hostPaths.rutaActual` (or delete it) after importing this module and before
importing the add-on's data modules, which read it once when they load.
"""
import os

rutaActual = (os.environ.get('QUILLMAR_RUTA_ACTUAL')
              or os.path.join(os.path.dirname(os.path.abspath(__file__)), 'datos'))
