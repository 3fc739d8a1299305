# -*- coding: utf-8 -*-
"""Data structures of the HTTP client stand-in, as the real client offers
them in `requests.structures`.

`CaseInsensitiveDict` follows the documented behaviour of the real one: a
mutable mapping (not a dict) with every MutableMapping operation plus
`copy()` and `lower_items()`; names are compared without regard to case,
and iteration, `keys()` and `items()` give each name as it was last set.
Callers may hand it to the client as request headers, which the client
reads through `items()`.
"""
from collections import Mapping, MutableMapping, OrderedDict


class CaseInsensitiveDict(MutableMapping):

    def __init__(self, data=None, **kwargs):
        self._store = OrderedDict()
        if data is None:
            data = {}
        self.update(data, **kwargs)

    def __setitem__(self, key, value):
        # The spelling of the last assignment is kept with the value.
        self._store[key.lower()] = (key, value)

    def __getitem__(self, key):
        return self._store[key.lower()][1]

    def __delitem__(self, key):
        del self._store[key.lower()]

    def __iter__(self):
        return (spelled for spelled, _ in self._store.values())

    def __len__(self):
        return len(self._store)

    def lower_items(self):
        """The items with lower-case names."""
        return ((lower, pair[1]) for lower, pair in self._store.items())

    def __eq__(self, other):
        if isinstance(other, Mapping):
            other = CaseInsensitiveDict(other)
        else:
            return NotImplemented
        return dict(self.lower_items()) == dict(other.lower_items())

    def __ne__(self, other):
        result = self.__eq__(other)
        return result if result is NotImplemented else not result

    def copy(self):
        return CaseInsensitiveDict(self._store.values())

    def __repr__(self):
        return str(dict(self.items()))
