// Diagnostics that never show a credential (see qs/diagnostics.h).
#include "qs/diagnostics.h"

#include <algorithm>
#include <cstring>

#include "qs/texts.h"

namespace qs {

namespace {

// The inside of a quoted form of `o` as unicode: repr(o) or json.dumps(o)
// without its quotes (and the u prefix of a unicode repr); null when it
// cannot be made.
qm::Ref quoted_inside(PyObject* o, bool json, bool ensure_ascii) {
    qm::Ref r;
    try {
        if (json) {
            static qm::Keep dumps;  // the interpreter's own, never the host's binding
            if (!dumps) {
                qm::Ref mod = qm::import_absolute("json");
                dumps = qm::getattr(mod, "dumps");
            }
            qm::Ref args = qm::tuple_of({o});
            qm::Ref kw = qm::new_dict();
            qm::set_item(kw, "ensure_ascii", ensure_ascii ? Py_True : Py_False);
            r = qm::Ref::steal(PyObject_Call(dumps, args, kw));
        } else {
            r = qm::Ref::steal(PyObject_Repr(o));
        }
    } catch (const qm::Error&) {
        qm::clear_error();
        return qm::Ref();
    }
    qm::Ref t = as_text(r);
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    Py_ssize_t start = (n > 0 && u[0] == 'u') ? 2 : 1;
    if (n < start + 1) return qm::Ref();
    return qm::Ref::steal(PyUnicode_FromUnicode(u + start, n - start - 1));
}

// A byte string read one character per byte.
qm::Ref latin1(PyObject* b) {
    return qm::Ref::steal(PyUnicode_DecodeLatin1(PyString_AS_STRING(b), PyString_GET_SIZE(b), nullptr));
}

// The text's bytes in `codec`, read one character per byte; null when the
// codec cannot encode it.
qm::Ref raw_bytes_form(const qm::Ref& t, const char* codec) {
    PyObject* b = PyUnicode_AsEncodedString(t.get(), codec, "strict");
    if (!b) {
        qm::clear_error();
        return qm::Ref();
    }
    qm::Ref bytes = qm::Ref::steal(b);
    return latin1(bytes);
}

qm::Ref ascii_text(const std::string& s) {
    return qm::Ref::steal(PyUnicode_DecodeASCII(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr));
}

bool is_blank(Py_UNICODE ch) { return ch == ' ' || ch == '\t'; }

bool ends_credential(Py_UNICODE ch) { return Py_UNICODE_ISSPACE(ch) || ch == '"' || ch == '\''; }

bool word_char(Py_UNICODE ch) { return Py_UNICODE_ISALNUM(ch) || ch == '_'; }

// The credential of every "Bearer <credential>" (the scheme's name in any
// case, as a word, then blanks) replaced by "***": it runs to the next blank,
// line break or quote.  A server may quote a token that no call knows (the
// one issued to the query account inside a call of the CAE client).
qm::Ref mask_bearer(const qm::Ref& t) {
    static const char kScheme[] = "bearer";
    const Py_ssize_t k = sizeof kScheme - 1;
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    std::vector<Py_UNICODE> out;
    bool changed = false;
    Py_ssize_t copied = 0;
    for (Py_ssize_t i = 0; i + k < n; ++i) {
        if (i > 0 && word_char(u[i - 1])) continue;
        Py_ssize_t j = 0;
        while (j < k && u[i + j] < 128 && static_cast<char>(Py_UNICODE_TOLOWER(u[i + j])) == kScheme[j]) ++j;
        if (j < k) continue;
        Py_ssize_t p = i + k;
        if (p >= n || !is_blank(u[p])) continue;
        while (p < n && is_blank(u[p])) ++p;
        Py_ssize_t e = p;
        while (e < n && !ends_credential(u[e])) ++e;
        if (e == p) continue;
        // Masked already (then maybe followed by an escaped break or a sign).
        if (e - p >= 3 && u[p] == '*' && u[p + 1] == '*' && u[p + 2] == '*') continue;
        if (!changed) out.reserve(static_cast<size_t>(n));
        out.insert(out.end(), u + copied, u + p);
        for (char c : {'*', '*', '*'}) out.push_back(static_cast<Py_UNICODE>(c));
        copied = e;
        i = e - 1;
        changed = true;
    }
    if (!changed) return t;
    out.insert(out.end(), u + copied, u + n);
    return qm::Ref::steal(PyUnicode_FromUnicode(out.data(), static_cast<Py_ssize_t>(out.size())));
}

// The first code page of decode_bytes that reads these bytes.
const char* reading_codec(PyObject* b) {
    for (const char* codec : {"utf-8", "cp1252"}) {
        PyObject* u = PyUnicode_Decode(PyString_AS_STRING(b), PyString_GET_SIZE(b), codec, "strict");
        if (u) {
            Py_DECREF(u);
            return codec;
        }
        qm::clear_error();
    }
    return "latin-1";
}

bool same_text(PyObject* a, PyObject* b) {
    if (a == b) return true;
    if (PyUnicode_Check(a) != PyUnicode_Check(b) || PyString_Check(a) != PyString_Check(b)) return false;
    int r = PyObject_RichCompareBool(a, b, Py_EQ);
    if (r < 0) {
        qm::clear_error();
        return false;
    }
    return r == 1;
}

// A character as the masking compares it: the lower case of its upper case,
// by the interpreter's own mappings (those of unicode.lower() and upper(),
// one character for one, which a byte text's lower() and upper() follow for
// ASCII).  Whatever lower() or upper() makes of a character compares equal to
// it: "\xf1" and "\xd1", "k", "K" and the Kelvin sign, the micro sign and
// the Greek capital mu, the long s, "s" and "S".
Py_UNICODE folded_char(Py_UNICODE ch) { return Py_UNICODE_TOLOWER(Py_UNICODE_TOUPPER(ch)); }

// A text with each character mapped by `map`, as a new unicode object of the
// same length.
template <class Map>
qm::Ref mapped(const qm::Ref& t, Map map) {
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    const Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    qm::Ref out = qm::Ref::steal(PyUnicode_FromUnicode(nullptr, n));
    Py_UNICODE* o = PyUnicode_AS_UNICODE(out.get());
    for (Py_ssize_t i = 0; i < n; ++i) o[i] = map(u[i]);
    return out;
}

qm::Ref folded(const qm::Ref& t) { return mapped(t, folded_char); }

bool is_ascii(const qm::Ref& t) {
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    const Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    for (Py_ssize_t i = 0; i < n; ++i)
        if (u[i] >= 128) return false;
    return true;
}

// The failure table of Knuth, Morris and Pratt for `p` (m code units):
// border[i] is the length of the longest proper prefix of p[0..i] that is
// also a suffix of it.
std::vector<Py_ssize_t> borders(const Py_UNICODE* p, Py_ssize_t m) {
    std::vector<Py_ssize_t> border(static_cast<size_t>(m), 0);
    Py_ssize_t k = 0;
    for (Py_ssize_t i = 1; i < m; ++i) {
        while (k > 0 && p[i] != p[k]) k = border[static_cast<size_t>(k - 1)];
        if (p[i] == p[k]) ++k;
        border[static_cast<size_t>(i)] = k;
    }
    return border;
}

// Where `p` first occurs in s[from..n), or -1.  Each code unit of the text
// is read once (the table steps back within the secret, never within the
// text): the time is linear in the text and the secret whatever the letters
// of either, as a general substring search is not (a secret of one repeated
// letter but one against a long text of that letter).
Py_ssize_t find_from(const Py_UNICODE* s, Py_ssize_t n, Py_ssize_t from, const Py_UNICODE* p, Py_ssize_t m,
                     const std::vector<Py_ssize_t>& border) {
    Py_ssize_t k = 0;
    for (Py_ssize_t i = from; i < n; ++i) {
        while (k > 0 && s[i] != p[k]) k = border[static_cast<size_t>(k - 1)];
        if (s[i] == p[k]) ++k;
        if (k == m) return i + 1 - m;
    }
    return -1;
}

// Every occurrence of `secret` (folded) in `t` replaced by "***", left to
// right and without overlaps: found in `low`, the folded copy of `t`, and
// both changed alike.  Each search starts where the last match ended, so
// the text is read once per secret.
void replace_folded(qm::Ref& t, qm::Ref& low, PyObject* secret) {
    const Py_ssize_t n = PyUnicode_GET_SIZE(low.get());
    const Py_ssize_t m = PyUnicode_GET_SIZE(secret);
    if (m == 0 || m > n) return;
    const Py_UNICODE* p = PyUnicode_AS_UNICODE(secret);
    const Py_UNICODE* f = PyUnicode_AS_UNICODE(low.get());
    const std::vector<Py_ssize_t> border = borders(p, m);
    Py_ssize_t at = find_from(f, n, 0, p, m, border);
    if (at < 0) return;
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    std::vector<Py_UNICODE> text, fold;
    text.reserve(static_cast<size_t>(n));
    fold.reserve(static_cast<size_t>(n));
    Py_ssize_t copied = 0;
    while (at >= 0) {
        text.insert(text.end(), u + copied, u + at);
        fold.insert(fold.end(), f + copied, f + at);
        for (int k = 0; k < 3; ++k) {
            text.push_back(static_cast<Py_UNICODE>('*'));
            fold.push_back(static_cast<Py_UNICODE>('*'));
        }
        copied = at + m;
        at = find_from(f, n, copied, p, m, border);
    }
    text.insert(text.end(), u + copied, u + n);
    fold.insert(fold.end(), f + copied, f + n);
    t = qm::Ref::steal(PyUnicode_FromUnicode(text.data(), static_cast<Py_ssize_t>(text.size())));
    low = qm::Ref::steal(PyUnicode_FromUnicode(fold.data(), static_cast<Py_ssize_t>(fold.size())));
}

// Sets an attribute of an exception, failures ignored (the error stays as
// masked as it got).
void set_attr(PyObject* e, const char* name, PyObject* v) {
    if (PyObject_SetAttrString(e, name, v) < 0) qm::clear_error();
}

}  // namespace

std::string form_encode(PyObject* v) {
    qm::Ref b;
    if (PyUnicode_Check(v))
        b = qm::Ref::steal(PyUnicode_AsUTF8String(v));
    else if (PyString_Check(v))
        b = qm::Ref::borrow(v);
    else
        b = qm::Ref::steal(PyObject_Str(v));
    if (PyUnicode_Check(b.get())) b = qm::Ref::steal(PyUnicode_AsUTF8String(b));
    const char* p = PyString_AS_STRING(b.get());
    Py_ssize_t n = PyString_GET_SIZE(b.get());
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<size_t>(n) * 3);
    for (Py_ssize_t i = 0; i < n; ++i) {
        unsigned char ch = static_cast<unsigned char>(p[i]);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '.' || ch == '-') {
            out += static_cast<char>(ch);
        } else if (ch == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

namespace {

// A text as the client quotes it in an address it was sent (a redirect's):
// letters, digits and "-._~!#$%&'()*+,/:;=?@[]" as they are, every other
// byte of its UTF-8 (or of the byte text itself) as "%XX" in capitals.
std::string address_quote(PyObject* v) {
    qm::Ref b = PyUnicode_Check(v) ? qm::Ref::steal(PyUnicode_AsUTF8String(v)) : qm::Ref::borrow(v);
    const char* p = PyString_AS_STRING(b.get());
    Py_ssize_t n = PyString_GET_SIZE(b.get());
    static const char kHex[] = "0123456789ABCDEF";
    static const char kKept[] = "-._~!#$%&'()*+,/:;=?@[]";
    std::string out;
    for (Py_ssize_t i = 0; i < n; ++i) {
        unsigned char ch = static_cast<unsigned char>(p[i]);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            (ch != 0 && std::strchr(kKept, ch))) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

}  // namespace

qm::Ref header_items(PyObject* headers) {
    if (!headers) return qm::Ref();
    if (PyDict_CheckExact(headers)) return qm::Ref::steal(PyDict_Items(headers));
    qm::Ref items = qm::Ref::steal_or_null(PyObject_GetAttrString(headers, "items"));
    if (!items) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw qm::Error{};
        qm::clear_error();
        return qm::Ref();
    }
    qm::Ref given = qm::call(items, {});
    qm::Ref list = qm::Ref::steal(PySequence_List(given));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
        qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(list.get(), i));
        if (PyTuple_CheckExact(item.get()) && PyTuple_GET_SIZE(item.get()) == 2) continue;
        qm::Ref pair = qm::Ref::steal_or_null(PySequence_Tuple(item));
        if (!pair || PyTuple_GET_SIZE(pair.get()) != 2) {
            qm::clear_error();
            qm::raise_obj(PyExc_ValueError, qm::text("A header item is not a (name, value) pair"));
        }
        if (PyList_SetItem(list.get(), i, pair.release()) < 0) throw qm::Error{};
    }
    return list;
}

// Kept folded (see folded_char): forms that differ only in case are one.
void Secrets::push(const qm::Ref& form) {
    if (!form || PyUnicode_GET_SIZE(form.get()) < kMinSecret) return;
    qm::Ref t = folded(form);
    for (const qm::Ref& v : values_)
        if (PyUnicode_GET_SIZE(v.get()) == PyUnicode_GET_SIZE(t.get()) &&
            PyUnicode_Compare(v.get(), t.get()) == 0)
            return;
    values_.push_back(t);
}

// The text and the escaped forms a printed value gives it: repr of the
// unicode text and of its bytes (UTF-8, Windows-1252, Latin-1), JSON with
// and without ASCII escapes; and those forms escaped once more (a reply
// that quotes a printed value, printed in its turn).
void Secrets::push_forms(const qm::Ref& t, int depth) {
    push(t);
    if (depth == 0) return;
    std::vector<qm::Ref> variants = {quoted_inside(t, false, false), quoted_inside(t, true, true),
                                     quoted_inside(t, true, false)};
    for (const char* codec : {"utf-8", "cp1252", "latin-1"}) {
        PyObject* b = PyUnicode_AsEncodedString(t.get(), codec, "strict");
        if (!b) {
            qm::clear_error();
            continue;
        }
        qm::Ref bytes = qm::Ref::steal(b);
        variants.push_back(quoted_inside(bytes, false, false));
    }
    for (const qm::Ref& v : variants)
        if (v && PyUnicode_Compare(v.get(), t.get()) != 0) push_forms(v, depth - 1);
}

void Secrets::add(PyObject* v) {
    if (!v || v == Py_None) return;
    if (!PyString_Check(v) && !PyUnicode_Check(v)) return;
    qm::Ref t = as_text(v);
    add_forms(v, t);
    // The forms of the text lower- or upper-cased as unicode before it was
    // escaped or encoded: its letters beyond ASCII change then, and their
    // escapes and bytes with them ("\xd1" and "%C3%91" for "\xf1").  A
    // change of case made after the escaping is matched as it is (see
    // folded_char); one of ASCII letters alone gives no other form.
    if (!is_ascii(t)) {
        qm::Ref lower = mapped(t, [](Py_UNICODE ch) { return Py_UNICODE_TOLOWER(ch); });
        qm::Ref upper = mapped(t, [](Py_UNICODE ch) { return Py_UNICODE_TOUPPER(ch); });
        add_forms(lower, lower);
        add_forms(upper, upper);
    }
}

// `v` (a byte or unicode text) read as the text `t`.
void Secrets::add_forms(PyObject* v, const qm::Ref& t) {
    push_forms(t);
    // As it goes in a form (the value's own bytes, and its text in UTF-8);
    // a redirect address written back by the client shows "~" unquoted; and
    // as written, in such an address (blanks and non-ASCII bytes quoted).
    for (PyObject* o : {v, t.get()}) {
        std::string encoded = form_encode(o);
        push(ascii_text(encoded));
        push(ascii_text(address_quote(o)));
        std::string tilde;
        for (size_t i = 0; i < encoded.size(); ++i) {
            if (encoded.compare(i, 3, "%7E") == 0) {
                tilde += '~';
                i += 2;
            } else {
                tilde += encoded[i];
            }
        }
        if (tilde != encoded) push(ascii_text(tilde));
    }
    // Its UTF-8 and Windows-1252 bytes, as a byte text read byte for byte
    // shows them.
    for (const char* codec : {"utf-8", "cp1252"}) push(raw_bytes_form(t, codec));
    // A byte secret may also appear decoded the other way round.
    if (PyString_Check(v)) {
        push(quoted_inside(v, false, false));
        PyObject* l = PyUnicode_Decode(PyString_AS_STRING(v), PyString_GET_SIZE(v), "latin-1", "strict");
        if (l) {
            qm::Ref lt = qm::Ref::steal(l);
            push_forms(lt);
        } else {
            qm::clear_error();
        }
    }
}

void Secrets::add_globals(const qm::Call& c, std::initializer_list<const qm::Name*> names) {
    PyObject* g = c.globals();
    for (const qm::Name* n : names) {
        // held: converting a text subclass may run code that rebinds the global
        qm::Ref v = qm::Ref::borrow(PyDict_GetItem(g, n->get()));
        add(v);
    }
}

void Secrets::add_headers(PyObject* headers) {
    qm::Ref items = header_items(headers);
    if (!items) return;
    for (Py_ssize_t h = 0; h < PyList_GET_SIZE(items.get()); ++h) {
        qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(items.get(), h));
        PyObject* k = PyTuple_GET_ITEM(item.get(), 0);
        PyObject* v = PyTuple_GET_ITEM(item.get(), 1);
        if (!PyString_Check(k) && !PyUnicode_Check(k)) continue;
        qm::Ref kt = as_text(k);
        qm::Ref lower = qm::Ref::steal_or_null(PyObject_CallMethod(kt.get(), const_cast<char*>("lower"), nullptr));
        if (!lower) {
            qm::clear_error();
            continue;
        }
        if (!qm::text_eq(lower, "authorization")) continue;
        qm::Ref vt = as_text(v);
        const Py_UNICODE* u = PyUnicode_AS_UNICODE(vt.get());
        Py_ssize_t n = PyUnicode_GET_SIZE(vt.get());
        Py_ssize_t i = 0;
        while (i < n && u[i] != ' ') ++i;
        while (i < n && u[i] == ' ') ++i;
        if (i > 0 && n - i >= kMinSecret) {
            qm::Ref rest = qm::Ref::steal(PyUnicode_FromUnicode(u + i, n - i));
            add(rest);  // every form of a credential, the case-changed ones included
        }
        add(vt);
    }
}

qm::Ref Secrets::mask(qm::Ref t) const {
    std::vector<qm::Ref> sorted(values_);
    std::stable_sort(sorted.begin(), sorted.end(), [](const qm::Ref& a, const qm::Ref& b) {
        return PyUnicode_GET_SIZE(a.get()) > PyUnicode_GET_SIZE(b.get());
    });
    if (!sorted.empty()) {
        // Matched whatever the case of either side (a client may lower- or
        // upper-case what it quotes): on a folded copy of the text.
        if (!PyUnicode_CheckExact(t.get()))
            t = qm::Ref::steal(PyUnicode_FromUnicode(PyUnicode_AS_UNICODE(t.get()), PyUnicode_GET_SIZE(t.get())));
        qm::Ref low = folded(t);
        for (const qm::Ref& s : sorted) replace_folded(t, low, s);
    }
    return mask_bearer(t);
}

qm::Ref Secrets::mask_text(PyObject* t) const {
    if (PyUnicode_Check(t)) {
        qm::Ref masked = mask(qm::Ref::borrow(t));
        return same_text(masked, t) ? qm::Ref::borrow(t) : masked;
    }
    if (!PyString_Check(t)) return qm::Ref::borrow(t);
    const char* codec = reading_codec(t);
    qm::Ref read = qm::Ref::steal(PyUnicode_Decode(PyString_AS_STRING(t), PyString_GET_SIZE(t), codec, "strict"));
    qm::Ref masked = mask(read);
    qm::Ref back = qm::Ref::steal(PyUnicode_AsEncodedString(masked, codec, "strict"));
    qm::Ref bytewise = mask(latin1(back));
    qm::Ref out = qm::Ref::steal(PyUnicode_AsLatin1String(bytewise));
    if (same_text(out, t)) return qm::Ref::borrow(t);
    return out;
}

namespace {

// An argument of an error, masked: texts keep their type; numbers, None and
// booleans stay; any other object whose repr shows a secret becomes that
// repr masked (and "***" when it has no repr).
qm::Ref masked_arg(const Secrets& secrets, PyObject* a) {
    if (PyUnicode_Check(a) || PyString_Check(a)) return secrets.mask_text(a);
    if (a == Py_None || PyBool_Check(a) || PyInt_Check(a) || PyLong_Check(a) || PyFloat_Check(a))
        return qm::Ref::borrow(a);
    qm::Ref r = qm::Ref::steal_or_null(PyObject_Repr(a));
    if (!r) {
        qm::clear_error();
        return qm::text("***");
    }
    qm::Ref rt = as_text(r);
    qm::Ref masked = secrets.mask(rt);
    if (same_text(masked, rt)) return qm::Ref::borrow(a);
    return masked;
}

void mask_unicode_error(const Secrets& secrets, PyObject* e) {
    bool translate = PyObject_IsInstance(e, PyExc_UnicodeTranslateError) == 1;
    qm::Ref object = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "object"));
    qm::Ref reason = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "reason"));
    qm::Ref encoding;
    if (!translate) encoding = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "encoding"));
    if (!object || !reason || (!translate && !encoding)) {
        qm::clear_error();
        return;
    }
    qm::Ref masked = secrets.mask_text(object);
    qm::Ref masked_reason = secrets.mask_text(reason);
    if (same_text(masked, object) && same_text(masked_reason, reason)) return;
    Py_ssize_t size = PyObject_Length(masked);
    if (size < 0) {
        qm::clear_error();
        return;
    }
    qm::Ref start = qm::integer(0);
    qm::Ref end = qm::Ref::steal(PyInt_FromSsize_t(size));
    set_attr(e, "object", masked);
    set_attr(e, "start", start);
    set_attr(e, "end", end);
    set_attr(e, "reason", masked_reason);
    qm::Ref args = translate ? qm::tuple_of({masked.get(), start.get(), end.get(), masked_reason.get()})
                             : qm::tuple_of({encoding.get(), masked.get(), start.get(), end.get(),
                                             masked_reason.get()});
    set_attr(e, "args", args);
}

void mask_error_fields(const Secrets& secrets, PyObject* e) {
    if (PyObject_IsInstance(e, PyExc_UnicodeError) == 1 &&
        (PyObject_IsInstance(e, PyExc_UnicodeEncodeError) == 1 ||
         PyObject_IsInstance(e, PyExc_UnicodeDecodeError) == 1 ||
         PyObject_IsInstance(e, PyExc_UnicodeTranslateError) == 1)) {
        mask_unicode_error(secrets, e);
        return;
    }
    qm::clear_error();
    PyBaseExceptionObject* base = reinterpret_cast<PyBaseExceptionObject*>(e);
    if (base->args && PyTuple_Check(base->args)) {
        qm::Ref args = qm::Ref::borrow(base->args);
        Py_ssize_t n = PyTuple_GET_SIZE(args.get());
        qm::Ref masked = qm::Ref::steal(PyTuple_New(n));
        bool changed = false;
        for (Py_ssize_t i = 0; i < n; ++i) {
            qm::Ref a = masked_arg(secrets, PyTuple_GET_ITEM(args.get(), i));
            changed = changed || a.get() != PyTuple_GET_ITEM(args.get(), i);
            PyTuple_SET_ITEM(masked.get(), i, a.release());
        }
        if (changed) set_attr(e, "args", masked);
    }
    // The message the interpreter keeps of a one-argument error, read by
    // older code as e.message (set in place: reading it would warn).
    if (base->message && (PyUnicode_Check(base->message) || PyString_Check(base->message))) {
        qm::Ref masked = secrets.mask_text(base->message);
        if (masked.get() != base->message) {
            PyObject* old = base->message;
            base->message = masked.release();
            Py_DECREF(old);
        }
    }
    if (PyObject_IsInstance(e, PyExc_EnvironmentError) == 1) {
        for (const char* name : {"strerror", "filename"}) {
            qm::Ref v = qm::Ref::steal_or_null(PyObject_GetAttrString(e, name));
            if (!v) {
                qm::clear_error();
                continue;
            }
            qm::Ref masked = masked_arg(secrets, v);
            if (masked.get() != v.get()) set_attr(e, name, masked);
        }
    }
    qm::clear_error();
}

// How repr shows a line break: "\\n", "\\r", "\\x0b", "\\u2028", ...
void push_escape(std::vector<Py_UNICODE>& out, unsigned long ch) {
    static const char kHex[] = "0123456789abcdef";
    std::string e;
    if (ch == '\n') {
        e = "\\n";
    } else if (ch == '\r') {
        e = "\\r";
    } else {
        int digits = ch < 0x100 ? 2 : 4;
        e = ch < 0x100 ? "\\x" : "\\u";
        for (int d = digits - 1; d >= 0; --d) e += kHex[(ch >> (4 * d)) & 15];
    }
    for (char c : e) out.push_back(static_cast<Py_UNICODE>(c));
}

bool byte_line_break(unsigned char ch) {
    return ch == '\n' || ch == '\r' || ch == 0x0b || ch == 0x0c || (ch >= 0x1c && ch <= 0x1e);
}

// A text as one line: every line break (CR, LF and the other breaks unicode
// knows; for a byte text CR, LF, VT, FF and the three separators) is shown
// escaped as repr shows it ("\n", "\r", "\x85", "\u2028", ...), so that no
// text, the server's included, can add lines of its own to the console.
// Keeps the type of a byte or unicode text.
qm::Ref one_line(qm::Ref t) {
    if (PyString_Check(t.get())) {
        const char* p = PyString_AS_STRING(t.get());
        Py_ssize_t n = PyString_GET_SIZE(t.get());
        Py_ssize_t i = 0;
        while (i < n && !byte_line_break(static_cast<unsigned char>(p[i]))) ++i;
        if (i == n) return t;
        std::vector<Py_UNICODE> out;
        for (Py_ssize_t j = 0; j < n; ++j) {
            unsigned char ch = static_cast<unsigned char>(p[j]);
            if (byte_line_break(ch))
                push_escape(out, ch);
            else
                out.push_back(ch);
        }
        qm::Ref u = qm::Ref::steal(PyUnicode_FromUnicode(out.data(), static_cast<Py_ssize_t>(out.size())));
        return qm::Ref::steal(PyUnicode_AsLatin1String(u));
    }
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    std::vector<Py_UNICODE> out;
    out.reserve(static_cast<size_t>(n));
    bool changed = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UNICODE ch = u[i];
        if (Py_UNICODE_ISLINEBREAK(ch)) {
            push_escape(out, static_cast<unsigned long>(ch));
            changed = true;
        } else {
            out.push_back(ch);
        }
    }
    if (!changed) return t;
    return qm::Ref::steal(PyUnicode_FromUnicode(out.data(), static_cast<Py_ssize_t>(out.size())));
}

// An exception's text: unicode(e), else str(e); when neither can be made (a
// unicode message with accented letters makes both fail for the IOError
// family), the text of its arguments.
qm::Ref exception_text(PyObject* e) {
    PyObject* u = PyObject_Unicode(e);
    if (u) return qm::Ref::steal(u);
    qm::clear_error();
    PyObject* s = PyObject_Str(e);
    if (s) {
        qm::Ref keep = qm::Ref::steal(s);
        if (PyString_Check(s)) return decode_bytes(s);
        return as_text(s);
    }
    qm::clear_error();
    qm::Ref args = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "args"));
    if (args && PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) >= 1) {
        qm::Ref out = as_text(PyTuple_GET_ITEM(args.get(), 0));
        for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(args.get()); ++i) {
            out = qm::Ref::steal(PyUnicode_Concat(out, qm::text(" ")));
            out = qm::Ref::steal(PyUnicode_Concat(out, as_text(PyTuple_GET_ITEM(args.get(), i))));
        }
        return out;
    }
    args.reset();
    qm::clear_error();
    return as_text(e);
}

}  // namespace

void Secrets::mask_pending_error() const {
    qm::ErrorAside pending;
    if (!pending) return;
    pending.normalize();
    PyObject* e = pending.value();
    if (e && PyExceptionInstance_Check(e)) {
        try {
            mask_error_fields(*this, e);
            // What the error's text shows now; a class that builds it from
            // other fields loses its arguments for that text, masked.
            qm::Ref text = exception_text(e);
            qm::Ref masked = mask(text);
            if (!same_text(masked, text)) {
                qm::Ref args = qm::tuple_of({masked.get()});
                set_attr(e, "args", args);
                if (PyObject_IsInstance(e, PyExc_EnvironmentError) == 1) {
                    for (const char* name : {"errno", "strerror", "filename"}) set_attr(e, name, Py_None);
                }
            }
        } catch (...) {
            // The error stays as masked as it got.  Called while unwinding
            // (MaskedErrors), this never throws: an interrupt met while
            // masking is kept, and the module function raises it as it
            // returns, in place of the error masked here.
            qm::keep_error();
        }
    }
    pending.restore();
}

namespace {

// Runs `write` as a diagnostic: it never raises what failed, and leaves a
// pending error as it was, but an interrupt passes (qm::clear_error).
template <class F>
void diagnostic(F&& write) {
    qm::ErrorAside pending;
    try {
        write();
    } catch (...) {
        qm::clear_error();
    }
    pending.restore();
}

}  // namespace

void diag_line(PyObject* o, const Secrets& secrets) {
    diagnostic([&] {
        qm::Ref text = (PyString_Check(o) || PyUnicode_Check(o)) ? qm::Ref::borrow(o) : as_text(o);
        // Masked before and after the line breaks are escaped: a secret may
        // hold a break, and an escaped break may complete an escaped form.
        qm::Ref line = secrets.mask_text(one_line(secrets.mask_text(text)));
        qm::print_line(line);
    });
}

void diag(PyObject* o, const Secrets& secrets) {
    diagnostic([&] { diag_line(as_text(o), secrets); });
}

void diag_error(PyObject* description, const Secrets& secrets) {
    diagnostic([&] { diag(qm::Ref::steal(PyUnicode_Concat(qm::text("Error: "), as_text(description))), secrets); });
}

qm::Ref pending_error_text() {
    qm::ErrorAside handled;  // taken for good: the handler ends it
    handled.normalize();
    if (PyErr_Occurred()) qm::clear_error();
    if (handled.value()) return exception_text(handled.value());
    if (handled.type()) return as_text(handled.type());
    return qm::text("");
}

}  // namespace qs
