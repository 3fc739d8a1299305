"""Comparison of results for the tests that hold the compiled modules to a
plain-Python model or to expected values."""


def same(a, b):
    """Equal in type and repr, recursively through lists (so 1 and 1.0 differ,
    -0.0 and 0.0 differ, and NaN equals NaN)."""
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return repr(a) == repr(b)
