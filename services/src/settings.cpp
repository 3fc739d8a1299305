// The add-on's settings file (see qs/settings.h).
#include "qs/settings.h"

#include <cstring>
#include <string>

#include "qs/files.h"

namespace qs {

using namespace qm;

namespace {

const char kSettingsFile[] = "quillmar.ini";
const char kSettingsEnv[] = "QUILLMAR_SETTINGS";

// Where the settings file is: the environment variable when set, else
// quillmar.ini in the add-on's own folder (the top package's directory).
Ref settings_path(const Init& m) {
    static const Name n_get("get");
    Ref os = import_absolute("os");
    Ref os_environ = getattr(os, "environ");
    Ref from_env = call_method(os_environ, n_get, {bytes(kSettingsEnv).get()});
    if (truth(from_env)) return from_env;
    std::string dotted(m.dotted_name());
    std::string top = dotted.substr(0, dotted.find('.'));
    PyObject* modules = PySys_GetObject(const_cast<char*>("modules"));  // borrowed
    PyObject* package = modules ? PyDict_GetItemString(modules, top.c_str()) : nullptr;
    if (!package) return Ref();
    Ref paths = getattr(package, "__path__");
    Ref folder = getitem(paths, Py_ssize_t(0));
    Ref path = getattr(os, "path");
    return call_method(path, "join", {folder.get(), bytes(kSettingsFile).get()});
}

// A path for a message: unicode as it is; bytes as UTF-8, else Latin-1
// (which never fails).
Ref path_text(PyObject* p) {
    if (PyUnicode_Check(p)) return Ref::borrow(p);
    if (!PyString_Check(p)) return text("?");
    PyObject* u = PyUnicode_DecodeUTF8(PyString_AS_STRING(p), PyString_GET_SIZE(p), "strict");
    if (!u) {
        clear_error();
        u = PyUnicode_DecodeLatin1(PyString_AS_STRING(p), PyString_GET_SIZE(p), "strict");
    }
    return Ref::steal(u);
}

// ---- the file, read once per process
// Every module carries its own copy of the layer, so the parsed file is kept
// where all of them find it: a dictionary in the sys module, by path.  Its
// value is the file's parser, or None when the file was refused or could not
// be parsed.
const char kCacheName[] = "_quillmar_settings";

// A settings file holds a few short lines (the sample, every key with its
// comment: 1.4 KB in 30 lines, none over 150 bytes).  The interpreter's INI
// parser takes time that grows with the square of a line's length (a line
// without '=' or ':' that holds spaces: 8 KB, half a second) and of the
// number of lines it cannot parse (20,000: over five seconds), and the file
// is read while the modules load, so it is held to these bounds before the
// parser sees it.  Within them its slowest file (lines of spaces up to every
// bound) parses in about 0.03 s, so any file is read or refused within 0.2 s
// on a host several times slower.  A line's length leaves out its end ("\n",
// or "\r\n" as text mode on Windows gives it).
const long kMaxSettingsBytes = 8L * 1024L;
const long kMaxSettingsLines = 200;
const long kMaxSettingsLineBytes = 512;

// Raises IOError when `content` is not the text of a file within the
// bounds; the parser never sees such a file.
void check_bounds(PyObject* content) {
    // The interpreter's open gives bytes: anything else cannot be measured
    // as the file is, and is refused.
    if (!PyString_Check(content)) raise(PyExc_IOError, "settings file not read as bytes");
    const char* s = PyString_AS_STRING(content);
    const Py_ssize_t n = PyString_GET_SIZE(content);
    if (n > kMaxSettingsBytes) raise(PyExc_IOError, "file too large");
    long lines = 0;
    for (Py_ssize_t start = 0; start < n;) {
        const void* found = std::memchr(s + start, '\n', static_cast<size_t>(n - start));
        Py_ssize_t end = found ? static_cast<const char*>(found) - s : n;
        Py_ssize_t length = end - start;
        if (found && length > 0 && s[end - 1] == '\r') --length;
        if (++lines > kMaxSettingsLines) raise(PyExc_IOError, "too many lines");
        if (length > kMaxSettingsLineBytes) raise(PyExc_IOError, "line too long");
        start = end + 1;
    }
}

// Closes `f` whatever happens to the reading; an error of the reading wins
// over one of the closing.
template <class F>
Ref read_closing(PyObject* f, F&& body) {
    Ref result;
    try {
        result = body();
    } catch (const Error&) {
        close_keeping_error(f);
        raise_kept();  // an interrupt while it closed passes in place of the failure
        throw;
    }
    call_method(f, "close");
    return result;
}

// Reads and parses the file at `path`.  No file there (or nothing to stat):
// a parser without sections, as the interpreter's ConfigParser.read gives.
// Anything that is not a regular file, a file over the bounds above, or one
// that cannot be read or parsed raises.  The file opened is the file checked:
// nothing put at the path in between (a named pipe) is waited on.
Ref parse_file(const Init& m, PyObject* path) {
    Ref cp = import_absolute("ConfigParser");
    Ref parser = call(getattr(cp, "RawConfigParser"));
    Ref f;
    try {
        f = qs::open_regular_file(m.builtin("open"), path, "r", kMaxSettingsBytes);
    } catch (const Error&) {
        if (!PyErr_ExceptionMatches(PyExc_IOError)) throw;
        // Nothing at the path at all is no settings; anything else refuses.
        ErrorAside failure;
        Ref os = import_absolute("os");
        Ref there = Ref::steal_or_null(PyObject_CallMethod(os, const_cast<char*>("stat"), const_cast<char*>("(O)"), path));
        if (!there && PyErr_ExceptionMatches(PyExc_OSError)) {
            clear_error();
            return parser;
        }
        if (!there) throw;  // the error of the look, not the refusal
        failure.restore();
        throw;
    }
    Ref limit = integer(kMaxSettingsBytes);
    Ref content = read_closing(f, [&] { return call_method(f, "read", {add(limit, integer(1)).get()}); });
    check_bounds(content);
    Ref sio = import_absolute("StringIO");
    Ref buffer = call(getattr(sio, "StringIO"), {content.get()});
    call_method(parser, "readfp", {buffer.get(), path});
    return parser;
}

// The parser of the file at `path` (None: refused or unparsable), read and
// parsed by the first module that asks.
Ref parsed_settings(const Init& m, PyObject* path) {
    Ref cache = Ref::borrow(PySys_GetObject(const_cast<char*>(kCacheName)));
    if (!cache || !PyDict_Check(cache.get())) {
        cache = new_dict();
        check(PySys_SetObject(const_cast<char*>(kCacheName), cache));
    }
    Ref hit = Ref::borrow(PyDict_GetItem(cache, path));
    if (PyErr_Occurred()) fail();
    if (hit) return hit;
    Ref parser;
    try {
        parser = parse_file(m, path);
    } catch (const Error&) {
        // A file that cannot be read is no settings; an interruption by the
        // user, or an exit asked for, passes (clear_error).
        clear_error();
        parser = none();
    }
    set_item(cache, path, parser);
    return parser;
}
// ---- end of the file read once per process

}  // namespace

std::vector<Ref> read_settings(const Init& m, const char* section, std::initializer_list<const char*> keys) {
    static const Name n_get("get");
    std::vector<Ref> values(keys.size());
    Ref path;
    try {
        path = settings_path(m);
        if (!path) return values;
        Ref parser = parsed_settings(m, path);
        if (parser.get() == Py_None) raise(PyExc_IOError, "settings file refused");
        Ref sect = bytes(section);
        size_t i = 0;
        for (const char* key : keys) {
            Ref option = bytes(key);
            if (truth(call_method(parser, "has_option", {sect.get(), option.get()}))) {
                Ref v = call_method(parser, n_get, {sect.get(), option.get()});
                if (truth(v)) values[i] = v;
            }
            ++i;
        }
    } catch (...) {
        // An interruption by the user, or an exit asked for, is no failure
        // to read: it passes (clear_error).  The parser's own message may
        // quote a line of the file, and so a credential: only the file is
        // named.
        clear_error();
        for (Ref& v : values) v.reset();
        try {
            Ref line = text("No se ha podido leer el archivo de configuraci\xc3\xb3n ");
            if (path) line = Ref::steal(PyUnicode_Concat(line, path_text(path)));
            print_line(line);
        } catch (...) {
            clear_error();  // the line is gone without, but an interrupt while it is written passes
        }
    }
    return values;
}

Ref setting(const Call& c, const Name& name) {
    Ref v = Ref::borrow(PyDict_GetItem(c.globals(), name.get()));  // held: its truth may run code
    if (!v || v.get() == Py_None) return Ref();
    if ((PyString_Check(v.get()) || PyUnicode_Check(v.get())) && !truth(v)) return Ref();
    return v;
}

Ref missing_setting_message(const char* name) {
    std::string s = "Falta el ajuste '";
    s += name;
    s += "' en la configuraci\xc3\xb3n del complemento.";
    return text(s.c_str());
}

double network_timeout(const Init& m) {
    Ref v = read_settings(m, "red", {"timeout"})[0];
    if (!v) return kDefaultNetworkTimeout;
    if (PyString_Check(v.get())) {  // ConfigParser values are byte strings
        char* end = nullptr;
        const char* s = PyString_AS_STRING(v.get());
        const char* stop = s + PyString_GET_SIZE(v.get());
        double seconds = PyOS_string_to_double(s, &end, nullptr);
        clear_error();
        while (end && end < stop && (*end == ' ' || *end == '\t')) ++end;
        // The number must be the whole value: a NUL inside it ends no text.
        // Not a number, infinite or past what a wait holds: refused.
        if (end && end != s && end == stop && seconds > 0.0 && seconds <= kMaxNetworkTimeout) return seconds;
    }
    try {
        print_line(text("El ajuste 'timeout' de la secci\xc3\xb3n [red] no es v\xc3\xa1lido; se esperan 60 segundos."));
    } catch (...) {
        clear_error();  // the line is gone without, but an interrupt while it is written passes
    }
    return kDefaultNetworkTimeout;
}

}  // namespace qs
