// Diagnostic lines on standard output and messages for the user that never
// show a credential.  The credentials and tokens known to a call are masked
// out of every line and message, in every form in which a printed value can
// show them (as they are, escaped by repr, escaped as JSON).  Diagnostics
// never raise.
#ifndef QS_DIAGNOSTICS_H
#define QS_DIAGNOSTICS_H

#include "qm/qm.h"

#include <initializer_list>
#include <vector>

namespace qs {

// Values shorter than kMinSecret characters are not masked: they occur by
// chance in ordinary words, and no credential of the add-on is that short.
constexpr Py_ssize_t kMinSecret = 4;

// The values that must never reach standard output or a message box.
class Secrets {
public:
    // A credential (a byte or unicode text; anything else is ignored), with
    // the escaped forms a printed value gives it.
    void add(PyObject* v);
    // The credentials held now by the module globals `names` of c's module.
    void add_globals(const qm::Call& c, std::initializer_list<const qm::Name*> names);
    // The bearer token of an Authorization header in `headers` (a dict), and
    // the header value.  The headers are read from a copy of their items, each
    // held while it is read: a text's own methods may run code that changes
    // the dictionary.
    void add_headers(PyObject* headers);
    // The text with every secret replaced by "***", longest first.
    qm::Ref mask(qm::Ref t) const;

private:
    void push(const qm::Ref& t);
    void push_forms(const qm::Ref& t, int depth = 2);
    std::vector<qm::Ref> values_;  // unicode, at least kMinSecret characters
};

// One diagnostic line on standard output, masked.  Never raises and leaves
// any pending error as it was.
void diag(PyObject* o, const Secrets& secrets);

// An error text as one line: every line break (CR LF, CR, LF and the other
// breaks unicode knows) becomes one blank, so that no text, the server's
// included, can add lines of its own to the console.
qm::Ref one_line(qm::Ref t);

// One error line on standard output (see one_line and diag).
void diag_one_line(PyObject* o, const Secrets& secrets);
// "Error: <description>" as one error line.
void diag_error(PyObject* description, const Secrets& secrets);

// An exception's text: unicode(e), else str(e); when neither can be made (a
// unicode message with accented letters makes both fail for the IOError
// family), the text of its arguments.
qm::Ref exception_text(PyObject* e);

// The pending error, taken as the one being handled (it is cleared), as text.
qm::Ref pending_error_text();

}  // namespace qs

#endif  // QS_DIAGNOSTICS_H
