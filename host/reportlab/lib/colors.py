"""Stand-in colours."""


class Color(object):
    def __init__(self, red=0, green=0, blue=0):
        self.red, self.green, self.blue = red, green, blue


black = Color(0, 0, 0)
white = Color(1, 1, 1)
grey = Color(0.5, 0.5, 0.5)
