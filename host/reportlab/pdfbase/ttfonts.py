"""Stand-in TrueType font: keeps its name and file."""


class TTFont(object):
    def __init__(self, name, filename, *args, **kwargs):
        self.fontName = name
        self.filename = filename
