"""Stand-in paragraph styles."""


class ParagraphStyle(object):
    def __init__(self, name, parent=None, **kwargs):
        self.name = name
        self.parent = parent
        self.__dict__.update(kwargs)


def getSampleStyleSheet():
    """A new dictionary of a few named styles."""
    normal = ParagraphStyle('Normal')
    return {'Normal': normal, 'BodyText': ParagraphStyle('BodyText', parent=normal),
            'Heading1': ParagraphStyle('Heading1', parent=normal)}
