"""Stand-in of the host's envelope-table package, for tests.

Besides the two table modules, the package holds `journal`, the shared record
of what the retrofit code did, in order: every call of a table function here and
every read, write and host call on the enclosure stand-ins of hostEnvelope.

Entries are tuples (who, kind, name, detail):
  - kind 'get': an attribute read, detail None;
  - kind 'set': an attribute write, detail the value written;
  - kind 'call': a call, detail (args, kwargs) as they were received.
"""

journal = []


def clearJournal():
    del journal[:]


def record(who, kind, name, detail=None):
    journal.append((who, kind, name, detail))


def entries(kind=None, who=None):
    """The journal's entries, optionally only those of one kind and/or owner."""
    return [e for e in journal
            if (kind is None or e[1] == kind) and (who is None or e[0] == who)]
