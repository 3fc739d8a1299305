// Diagnostic lines on standard output and messages for the user that never
// show a credential.  The credentials and tokens known to a call are masked
// out of every line and message, in every form in which a printed value can
// show them (as they are, escaped by repr, escaped as JSON) and in every form
// in which the add-on sends them (form-encoded, and the token of any
// "Bearer ..." credential, known or not), whatever the case of its letters
// (as lower() or upper() of a text or byte text leave them, non-ASCII
// letters included).  Diagnostics never raise what fails in them, but an
// error that is not an Exception (an interrupt while they run) ends the call
// as it would end the Python they stand for (see qm::clear_error).
#ifndef QS_DIAGNOSTICS_H
#define QS_DIAGNOSTICS_H

#include "qm/qm.h"

#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

namespace qs {

// Values shorter than kMinSecret characters are not masked: they occur by
// chance in ordinary words, and no credential of the add-on is that short.
constexpr Py_ssize_t kMinSecret = 4;

// The values that must never reach standard output or a message box.
class Secrets {
public:
    // A credential (a byte or unicode text; anything else is ignored), with
    // the escaped forms a printed value gives it.  A form that cannot be
    // made is gone without, but an interrupt while one is made (json.dumps
    // and the codecs run Python code) is raised (qm::clear_error).
    void add(PyObject* v);
    // The credentials held now by the module globals `names` of c's module.
    void add_globals(const qm::Call& c, std::initializer_list<const qm::Name*> names);
    // The bearer token of an Authorization header in `headers` (a dict), and
    // the header value.  The headers are read from a copy of their items, each
    // held while it is read: a text's own methods may run code that changes
    // the dictionary.
    void add_headers(PyObject* headers);
    // The text with every secret replaced by "***", longest first, whatever
    // the case of the text's letters or of the secret's, and the credential of
    // every "Bearer <credential>" in it as well.  Each secret takes one pass
    // over the text.
    qm::Ref mask(qm::Ref t) const;
    // mask() for a byte or unicode text, keeping its type: a byte text is
    // masked as read in the code page that decodes it (UTF-8, else
    // Windows-1252, else Latin-1), then byte for byte, so that a secret's
    // UTF-8 or Windows-1252 bytes are found in either.  Anything else comes
    // back as it is.
    qm::Ref mask_text(PyObject* t) const;
    // Masks the pending error in place, keeping its class and identity: its
    // arguments, its message, the strerror and filename of the IOError
    // family, and the object of a unicode error (start and end then span the
    // masked object, so that no character of a secret is quoted).  When its
    // text still shows a secret after that (a class of its own that builds
    // its text otherwise), its arguments become that text masked.  Leaves
    // the error pending; never raises (it runs while unwinding, from
    // MaskedErrors): an interrupt met while masking is kept for the module
    // function to raise as it returns (qm::keep_error).
    void mask_pending_error() const;

private:
    void push(const qm::Ref& t);
    void push_forms(const qm::Ref& t, int depth = 2);
    void add_forms(PyObject* v, const qm::Ref& t);
    std::vector<qm::Ref> values_;  // unicode, folded, at least kMinSecret characters
};

// While it lives, an error that leaves its scope (a C++ exception carrying a
// pending error of the interpreter) goes on masked by `secrets`
// (Secrets::mask_pending_error).  The secrets are read as they are then: a
// value added after the guard was made counts.
class MaskedErrors {
public:
    explicit MaskedErrors(const Secrets& secrets) noexcept
        : secrets_(secrets), unwinding_(std::uncaught_exceptions()) {}
    ~MaskedErrors() {
        if (std::uncaught_exceptions() > unwinding_ && PyErr_Occurred()) secrets_.mask_pending_error();
    }
    MaskedErrors(const MaskedErrors&) = delete;
    MaskedErrors& operator=(const MaskedErrors&) = delete;

private:
    const Secrets& secrets_;
    int unwinding_;
};

// A value as the token request encodes it (application/x-www-form-
// urlencoded, as the HTTP client encodes a form): letters, digits and "_.-"
// as they are, a blank as "+", every other byte as "%XX" in capitals; unicode
// goes as UTF-8, any other object as its text.
std::string form_encode(PyObject* v);

// The (name, value) pairs of request headers, read as the HTTP client reads
// them: a plain dict's items, else what the object's items() gives (any
// mapping the client accepts), as a new list of 2-tuples.  An item that is no
// pair raises ValueError; null for an object without items (the client takes
// none such).
qm::Ref header_items(PyObject* headers);

// One diagnostic line on standard output, masked and on one line (every
// line break shown escaped, as repr shows it, so that no text, the server's
// included, can add lines of its own to the console).  Leaves any pending
// error as it was, and raises only an error that is not an Exception (an
// interrupt), which then replaces it.
void diag(PyObject* o, const Secrets& secrets);
// diag() for a byte or unicode text written as it is (a byte text stays
// bytes); any other object as diag() writes it.
void diag_line(PyObject* o, const Secrets& secrets);

// "Error: <description>" as one error line.
void diag_error(PyObject* description, const Secrets& secrets);

// The pending error, taken as the one being handled (it is cleared), as text.
qm::Ref pending_error_text();

}  // namespace qs

#endif  // QS_DIAGNOSTICS_H
