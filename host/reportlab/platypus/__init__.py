"""Stand-in flowables: they keep their arguments and draw nothing."""


class _Flowable(object):
    def __init__(self, *args, **kwargs):
        self.args = args
        self.kwargs = kwargs


class Paragraph(_Flowable):
    pass


class Preformatted(_Flowable):
    pass


class Spacer(_Flowable):
    pass


class Table(_Flowable):
    pass


class TableStyle(_Flowable):
    pass
