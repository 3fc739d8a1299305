// Texts of the host: byte texts joined to unicode ones, and any object as
// text for a diagnostic or a message.
#ifndef QS_TEXTS_H
#define QS_TEXTS_H

#include "qm/qm.h"

namespace qs {

// The host keeps Spanish names as byte texts, in UTF-8 or in its Windows code
// page.  Joined to a unicode text such a text would be decoded as ASCII and
// fail; these helpers decode it properly, for the join only.
//
// join_text(o): a byte text holding a byte above 127 comes back as unicode,
// decoded as UTF-8, or as cp1252 where it is not valid UTF-8; a byte that
// neither decodes (0x81 after invalid UTF-8, say) raises the cp1252 codec's
// UnicodeDecodeError.  Anything else (unicode, ASCII bytes, other objects)
// comes back as it is.
qm::Ref join_text(PyObject* o);
// a + b as the interpreter adds them, except that when one side is unicode a
// non-ASCII byte text on the other side goes through join_text first.  Two
// byte texts stay a byte text.
qm::Ref add_text(PyObject* a, PyObject* b);

// A byte text (str) as unicode: UTF-8 when it is, else Windows-1252, else
// Latin-1 (which never fails).
qm::Ref decode_bytes(PyObject* s);

// Any object as unicode text, for diagnostics and messages; never raises a
// conversion error (unicode(), else str(), else repr(), else the type name).
// An error that is not an Exception (an interrupt while the object's own
// methods run) is raised.
qm::Ref as_text(PyObject* o);

}  // namespace qs

#endif  // QS_TEXTS_H
