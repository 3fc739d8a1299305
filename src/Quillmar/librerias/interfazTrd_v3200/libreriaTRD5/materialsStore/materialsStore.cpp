// The add-on's local data: where the record framework's database file lies,
// loading record descriptions into the table of a record class, deleting
// records by group or by word, keeping data objects in pickle files under the
// folder "bd", and the version check and JSON download of record data from a
// server that the caller names.
//
// The record classes are the caller's: the functions use only their table
// operations (existeTablaSqlite, crearTablaSqlite, rellenarTablaSqlite,
// cargaTablaDesdeBBDD, borrarInstanciaEnTablaSqlite), their `rutaBaseDatos`
// and their manager `objects`.  Nothing is caught: every error passes to the
// caller, and what was done before it stays done.
#include "qm/qm.h"

#include <cstdarg>
#include <cstring>

#include "qs/files.h"
#include "qs/server_calls.h"
#include "data_reader/data_reader.h"

namespace {

// Module globals, looked up at each call.
const qm::Name n_os("os");
const qm::Name n_pickle("pickle");
const qm::Name n_ruta("ruta");
const qm::Name n_open("open");

// Attributes and methods of the objects used.
const qm::Name n_path("path");
const qm::Name n_join("join");
const qm::Name n_exists("exists");
const qm::Name n_makedirs("makedirs");
const qm::Name n_basename("basename");
const qm::Name n_dump("dump");
const qm::Name n_close("close");
const qm::Name n_Unpickler("Unpickler");
const qm::Name n_find_class("find_class");
const qm::Name n_load("load");
const qm::Name n_UnpicklingError("UnpicklingError");
const qm::Name n_existeTablaSqlite("existeTablaSqlite");
const qm::Name n_crearTablaSqlite("crearTablaSqlite");
const qm::Name n_rellenarTablaSqlite("rellenarTablaSqlite");
const qm::Name n_cargaTablaDesdeBBDD("cargaTablaDesdeBBDD");
const qm::Name n_borrarInstanciaEnTablaSqlite("borrarInstanciaEnTablaSqlite");
const qm::Name n_rutaBaseDatos("rutaBaseDatos");
const qm::Name n_objects("objects");
const qm::Name n_all("all");
const qm::Name n_get("get");
const qm::Name n_filter("filter");
const qm::Name n_keys("keys");
const qm::Name n_replace("replace");
const qm::Name n_dunder_name("__name__");

// A module function whose errors leave with a traceback entry naming it.
#define QM_TRACED_FUNCTION(fname)                                                                         \
    qm::Ref fname##_body(const qm::Call& c);                                                              \
    qm::Ref fname(const qm::Call& c) {                                                                    \
        return qm::traced(c, __FILE__, __LINE__, [&] { return fname##_body(c); });              \
    }                                                                                                     \
    qm::Ref fname##_body(const qm::Call& c)

// The classes a data file may name, kept when the module loads; the
// restricted class look-up and BUILD step that the pickle module is given
// for a broken stream; cStringIO's StringIO.
qm::Keep g_ordered_dict, g_decimal, g_date, g_time, g_datetime, g_timedelta;
qm::Keep g_find_class;
qm::Keep g_load_build;
qm::Keep g_string_io;

// The most one data file may hold, and the longest byte text it may ask for
// (far above any real data file).
const long kMaxDataBytes = 64L * 1024L * 1024L;

// ---------------------------------------------------------------- helpers

// f(**mapping), as the call statement passes a mapping: a new dictionary
// with its entries goes to the callee.
qm::Ref call_with_fields(PyObject* f, PyObject* mapping) {
    qm::Ref kw;
    if (PyDict_Check(mapping)) {
        kw = qm::Ref::steal(PyDict_Copy(mapping));
    } else {
        kw = qm::new_dict();
        if (PyDict_Update(kw, mapping) != 0) {
            if (PyErr_ExceptionMatches(PyExc_AttributeError))
                qm::raise_format(PyExc_TypeError, "%.200s%.200s argument after ** must be a mapping, not %.200s",
                                 PyEval_GetFuncName(f), PyEval_GetFuncDesc(f), Py_TYPE(mapping)->tp_name);
            qm::fail();
        }
    }
    qm::Ref args = qm::Ref::steal(PyTuple_New(0));
    return qm::Ref::steal(PyObject_Call(f, args, kw));
}

qm::Ref call_one_kw(PyObject* f, const char* name, PyObject* value) {
    return qm::call_kw(f, {}, {{name, value}});
}

// Loading rule of the deletion functions: point the class at the module's
// `ruta` as it is now, and load its table when none of its records is in
// memory.
void point_and_load(const qm::Call& c, PyObject* clase) {
    qm::Ref ruta = c.global(n_ruta);
    qm::setattr(clase, n_rutaBaseDatos, ruta);
    qm::Ref objects = qm::getattr(clase, n_objects);
    qm::Ref todos = qm::call_method(objects, n_all);
    if (qm::length(todos) == 0) qm::call_method(clase, n_cargaTablaDesdeBBDD);
}

bool is_special_class(PyObject* nombre) {
    return qm::text_eq(nombre, "Material") || qm::text_eq(nombre, "Compone") ||
           qm::text_eq(nombre, "CerramientoBD") || qm::text_eq(nombre, "GrupoMaterial");
}

// The characters that fixture texts must not keep, and what takes their
// place, in the order they are cleaned: the byte-order mark, INCREMENT and
// SUBSCRIPT TWO.
struct Cleaning {
    const char* from;  // UTF-8
    const char* to;    // UTF-8
};
const Cleaning kCleanings[] = {
    {"\xef\xbb\xbf", ""},
    {"\xe2\x88\x86", "incremento"},
    {"\xe2\x82\x82", "2"},
};

// Cleans the unicode values of a fixture's fields in place (keys, byte
// strings and other values are left alone).
void clean_texts(PyObject* fields) {
    qm::Ref keys = qm::call_method(fields, n_keys);
    qm::Ref it = qm::iter(keys);
    while (qm::Ref key = qm::next(it)) {
        qm::Ref value = qm::getitem(fields, key);
        if (Py_TYPE(value.get()) != &PyUnicode_Type) continue;
        for (const Cleaning& step : kCleanings) {
            qm::Ref from = qm::text(step.from);
            qm::Ref current = qm::getitem(fields, key);
            if (!qm::check(PySequence_Contains(current, from))) continue;
            qm::Ref to = qm::text(step.to);
            qm::Ref cleaned = qm::call_method(current, n_replace, {from.get(), to.get()});
            qm::set_item(fields, key, cleaned);
        }
    }
}

// A data name must name one file inside the folder "bd": no folder
// separator of either platform, no drive or stream colon, no NUL, and not a
// name made only of dots and spaces (the folder itself or its parent once
// Windows trims it).  The empty name is left to fail on opening, as a folder.
template <class Ch>
bool valid_data_name(const Ch* s, Py_ssize_t n) {
    if (n == 0) return true;
    bool only_dots = true;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ch ch = s[i];
        if (ch == '/' || ch == '\\' || ch == ':' || ch == 0) return false;
        if (ch != '.' && ch != ' ') only_dots = false;
    }
    return !only_dots;
}

void check_data_name(PyObject* nombre) {
    bool ok = true;
    if (PyString_Check(nombre)) {
        ok = valid_data_name(reinterpret_cast<const unsigned char*>(PyString_AS_STRING(nombre)),
                             PyString_GET_SIZE(nombre));
    } else if (PyUnicode_Check(nombre)) {
        ok = valid_data_name(PyUnicode_AS_UNICODE(nombre), PyUnicode_GET_SIZE(nombre));
    }
    if (ok) return;
    qm::Ref shown = qm::Ref::steal(PyObject_Repr(nombre));
    qm::raise_format(PyExc_ValueError,
                     "nombre de datos rechazado: %.200s (ha de ser un nombre de fichero de la carpeta bd, "
                     "sin carpetas ni unidad)",
                     PyString_AsString(shown));
}

// os.path.join(directorioComplemento, "bd"[, nombreJson])
qm::Ref data_path(const qm::Call& c, PyObject* directorio, PyObject* nombre) {
    qm::Ref os = c.global(n_os);
    qm::Ref path = qm::getattr(os, n_path);
    qm::Ref join = qm::getattr(path, n_join);
    qm::Ref bd = qm::bytes("bd");
    if (!nombre) return qm::call(join, {directorio, bd.get()});
    return qm::call(join, {directorio, bd.get(), nombre});
}

// The classes that a data file may name: value types of the standard
// library that build themselves from plain data.  A data file never names a
// callable that could run anything else.
struct Allowed {
    const char* module;
    const char* name;
    PyTypeObject* type;    // a builtin type, or
    const qm::Keep* kept;  // a class kept when the module loaded
};
const Allowed kAllowedGlobals[] = {
    {"__builtin__", "set", &PySet_Type, nullptr},
    {"__builtin__", "frozenset", &PyFrozenSet_Type, nullptr},
    {"__builtin__", "complex", &PyComplex_Type, nullptr},
    {"__builtin__", "bytearray", &PyByteArray_Type, nullptr},
    {"datetime", "date", nullptr, &g_date},
    {"datetime", "time", nullptr, &g_time},
    {"datetime", "datetime", nullptr, &g_datetime},
    {"datetime", "timedelta", nullptr, &g_timedelta},
    {"decimal", "Decimal", nullptr, &g_decimal},
    {"collections", "OrderedDict", nullptr, &g_ordered_dict},
};

[[noreturn]] void refuse(const qm::Call& c, const char* fmt, ...);

// The BUILD step of the pickle module's reading of a broken stream: no
// allowed class carries state.
qm::Ref py_load_build(const qm::Call& c) {
    refuse(c, "usa la operaci\xc3\xb3n BUILD, que ning\xc3\xban fichero de datos lleva");
}

// find_class(module, name) of the pickle module's reading of a broken
// stream: the allowed classes, as kept when the module loaded.
qm::Ref py_find_class(const qm::Call& c) {
    PyObject* module = c[0];
    PyObject* name = c[1];
    if (PyString_Check(module) && PyString_Check(name)) {
        const char* m = PyString_AS_STRING(module);
        const char* n = PyString_AS_STRING(name);
        for (const Allowed& a : kAllowedGlobals) {
            if (std::strcmp(a.module, m) != 0 || std::strcmp(a.name, n) != 0) continue;
            if (static_cast<size_t>(PyString_GET_SIZE(module)) != std::strlen(m) ||
                static_cast<size_t>(PyString_GET_SIZE(name)) != std::strlen(n))
                break;
            return qm::Ref::borrow(a.kept ? a.kept->get() : reinterpret_cast<PyObject*>(a.type));
        }
    }
    qm::Ref m_text = qm::Ref::steal(PyString_Check(module) ? PyObject_Str(module) : PyObject_Repr(module));
    qm::Ref n_text = qm::Ref::steal(PyString_Check(name) ? PyObject_Str(name) : PyObject_Repr(name));
    refuse(c, "nombra %.200s.%.200s, que no es un tipo de datos permitido", PyString_AsString(m_text),
           PyString_AsString(n_text));
}

// pickle.UnpicklingError("el fichero de datos " + what); the reader adds
// the file's path.
void refuse(const qm::Call& c, const char* fmt, ...) {
    char what[600];
    va_list ap;
    va_start(ap, fmt);
    PyOS_vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    qm::Ref pickle = c.global(n_pickle);
    qm::Ref error = qm::getattr(pickle, n_UnpicklingError);
    qm::raise_format(error, "el fichero de datos %s", what);
}

// The data file's content as the C runtime's text mode reads it on
// Windows: each CR LF a LF, and the byte 0x1A the end of the file.
qm::Ref as_text_mode(PyObject* content) {
    const char* s = PyString_AS_STRING(content);
    const Py_ssize_t n = PyString_GET_SIZE(content);
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (s[i] == '\x1a') break;
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return qm::bytes(out);
}

// The pickle module's own error for a stream broken at its opcode from
// `faulty` to `checked` bytes into `stream`: that module reads the bytes of
// that opcode only, with the allowed classes, no BUILD and no codes of
// copy_reg's registry.  The faults the reader hands over (the stream ends, a
// byte that is no opcode, an argument the module rejects) fail in that
// module before it looks at its stack or memo, so the error is the one it
// gives at that point of the whole stream, without building again what
// comes before.  Its error is left pending; where it reads the opcode
// without the error that the reader met, the file is refused.
[[noreturn]] void hand_over(const qm::Call& c, PyObject* stream, const materialsstore::Outcome& out) {
    qm::Ref prefix = qm::bytes(PyString_AS_STRING(stream) + out.faulty,
                               static_cast<Py_ssize_t>(out.checked - out.faulty));
    qm::Ref memory = qm::call(g_string_io, {prefix.get()});
    qm::Ref pickle = c.global(n_pickle);
    qm::Ref unpickler_class = qm::getattr(pickle, n_Unpickler);
    qm::Ref unpickler = qm::call(unpickler_class, {memory.get()});
    qm::setattr(unpickler, n_find_class, g_find_class);
    qm::Ref steps = qm::Ref::steal(PyDict_Copy(qm::getattr(unpickler, "dispatch")));
    qm::Ref build_code = qm::getattr(pickle, "BUILD");
    qm::set_item(steps, build_code, g_load_build);
    for (const char* ext : {"EXT1", "EXT2", "EXT4"}) {
        qm::Ref code = qm::getattr(pickle, ext);
        if (PyDict_DelItem(steps, code) != 0) qm::fail();
    }
    qm::setattr(unpickler, "dispatch", steps);
    qm::Ref loaded = qm::Ref::steal_or_null(PyObject_CallMethod(unpickler, const_cast<char*>("load"), nullptr));
    if (!loaded) {
        // The module met the end of what it was given where the stream
        // itself goes on: it took the opcode that the reader did not.
        if (out.ended || !PyErr_ExceptionMatches(PyExc_EOFError)) qm::fail();
        qm::clear_error();
    }
    refuse(c, "tiene en el byte %ld algo que ning\xc3\xban escritor de pickle escribe",
           static_cast<long>(out.checked));
}

// The data file's object, read by the reader from `content` (see
// data_reader/data_reader.h), the recursion limit read now.  On Windows the
// file was read in binary: a stream that uses the opcodes of protocol 1 or 2
// is read as it is (the C runtime's text mode would change its CR LF pairs
// and stop at its bytes 0x1A); any other is read as the text mode would give
// it, protocol 0 only (the module's own files hold CR LF).
qm::Ref read_content(const qm::Call& c, PyObject* content, bool windows) {
    using namespace materialsstore;
    Classes classes;
    classes.ordered_dict = g_ordered_dict.get();
    classes.decimal = g_decimal.get();
    classes.date = g_date.get();
    classes.time = g_time.get();
    classes.datetime = g_datetime.get();
    classes.timedelta = g_timedelta.get();
    const long depth_limit = Py_GetRecursionLimit();
    qm::Ref stream = qm::Ref::borrow(content);
    Outcome out = read_data_stream(PyString_AS_STRING(content), PyString_GET_SIZE(content), depth_limit, false,
                                   classes);
    if (windows && !out.binary) {
        qm::Ref text = as_text_mode(content);
        if (out.kind != Outcome::kBuilt || !qm::eq(text, content)) {
            // The second reading draws on what is left of the file's work
            // budget, and the first one's objects are let go before it.
            const std::uint64_t used = out.work;
            out = Outcome();
            stream = text;
            out = read_data_stream(PyString_AS_STRING(text.get()), PyString_GET_SIZE(text.get()), depth_limit, true,
                                   classes, used, static_cast<std::uint64_t>(PyString_GET_SIZE(content)));
        }
    }
    switch (out.kind) {
    case Outcome::kBuilt:
        return out.value;
    case Outcome::kRefused:
        refuse(c, "%s", out.why.c_str());
    case Outcome::kFault:
        break;
    }
    hand_over(c, stream, out);
}

// Whether the module's `os` is that of Windows.
bool on_windows(const qm::Call& c) {
    qm::Ref os = c.global(n_os);
    qm::Ref name = qm::getattr(os, "name");
    return qm::text_eq(name, "nt");
}

// The error `pending` holds with the data file's path added to it, of the
// same type: "<message> (<path>)", the path in UTF-8; an environment error
// without a file name gets the path as its file name, and a unicode error
// the path after its reason.  Null where the error cannot be made again
// with the path (its class takes other arguments) or is no failure of the
// file (MemoryError, an interruption, an exit).
qm::Ref with_the_path(const qm::ErrorAside& pending, PyObject* fichero) {
    PyObject* type = pending.type();
    PyObject* old = pending.value();
    if (!old || !PyExceptionClass_Check(type) || !PyObject_IsSubclass(type, PyExc_Exception) ||
        PyErr_GivenExceptionMatches(type, PyExc_MemoryError))
        return qm::Ref();
    qm::Ref path = PyUnicode_Check(fichero) ? qm::Ref::steal(PyUnicode_AsUTF8String(fichero))
                                            : qm::Ref::steal(PyObject_Str(fichero));
    qm::Ref args = qm::getattr(old, "args");
    if (!PyTuple_Check(args.get())) return qm::Ref();
    Py_ssize_t n = PyTuple_GET_SIZE(args.get());
    if (PyErr_GivenExceptionMatches(type, PyExc_EnvironmentError)) {
        qm::Ref filename = qm::getattr(old, "filename");
        if (filename.get() != Py_None || n != 2) return qm::Ref();
        return qm::call(type, {PyTuple_GET_ITEM(args.get(), 0), PyTuple_GET_ITEM(args.get(), 1), path.get()});
    }
    if (PyErr_GivenExceptionMatches(type, PyExc_UnicodeError) && n >= 4) {
        qm::Ref reason = qm::getattr(old, "reason");
        qm::Ref text = qm::Ref::steal(PyNumber_Remainder(qm::bytes("%s (%s)"),
                                                         qm::tuple_of({reason.get(), path.get()})));
        qm::Ref made = qm::Ref::steal(PyTuple_GetSlice(args, 0, n - 1));
        made = qm::add(made, qm::tuple_of({text.get()}));
        return qm::Ref::steal(PyObject_Call(type, made, nullptr));
    }
    qm::Ref message = qm::Ref::steal(PyObject_Str(old));
    qm::Ref text = qm::length(message) == 0
                       ? path
                       : qm::Ref::steal(PyNumber_Remainder(qm::bytes("%s (%s)"),
                                                           qm::tuple_of({message.get(), path.get()})));
    return qm::call(type, {text.get()});
}

// Adds the data file's path to the pending error of the reader (see
// with_the_path); an error that cannot take it passes as it is.  An
// interrupt while the path is added passes in its place.
void name_the_file(PyObject* fichero) {
    qm::ErrorAside pending;
    pending.normalize();
    qm::Ref value;
    try {
        value = with_the_path(pending, fichero);
    } catch (const qm::Error&) {
        qm::clear_error();
    }
    // The reader's error with the path added keeps its traceback.
    if (value && PyObject_IsInstance(value, pending.type()) == 1) pending.replace(pending.type(), value);
    qm::clear_error();
    pending.restore();
}

// ---------------------------------------------------------------- record tables

QM_TRACED_FUNCTION(py_eliminarTodosElementosDeGrupo) {
    PyObject* nombre = c[0];
    PyObject* padre = c[1];
    PyObject* hija = c[2];
    point_and_load(c, padre);
    qm::Ref padre_objects = qm::getattr(padre, n_objects);
    qm::Ref get = qm::getattr(padre_objects, n_get);
    qm::Ref grupo = call_one_kw(get, "nombre", nombre);
    point_and_load(c, hija);
    qm::Ref hija_objects = qm::getattr(hija, n_objects);
    qm::Ref filter = qm::getattr(hija_objects, n_filter);
    qm::Ref elementos = call_one_kw(filter, "grupo", grupo);
    qm::Ref it = qm::iter(elementos);
    while (qm::Ref elemento = qm::next(it)) qm::call_method(elemento, n_borrarInstanciaEnTablaSqlite);
    return qm::none();
}

// An empty word would be found in every text and delete every record of the
// class: it deletes nothing.
QM_TRACED_FUNCTION(py_eliminarTodosElementosConPalabra) {
    PyObject* palabra = c[0];
    PyObject* padre = c[1];
    PyObject* atributo = c[2];
    point_and_load(c, padre);
    qm::Ref objects = qm::getattr(padre, n_objects);
    qm::Ref todos = qm::call_method(objects, n_all);
    if (qm::is_text(palabra) && PyObject_Size(palabra) == 0) return qm::none();
    qm::Ref it = qm::iter(todos);
    while (qm::Ref registro = qm::next(it)) {
        // getattr(registro, atributo): the attribute name must be text.
        if (!PyString_Check(atributo) && !PyUnicode_Check(atributo))
            qm::raise(PyExc_TypeError, "getattr(): attribute name must be string");
        qm::Ref valor = qm::Ref::steal(PyObject_GetAttr(registro, atributo));
        if (qm::check(PySequence_Contains(valor, palabra)))
            qm::call_method(registro, n_borrarInstanciaEnTablaSqlite);
    }
    return qm::none();
}

QM_TRACED_FUNCTION(py_cargarElementosBD) {
    PyObject* cls = c[0];
    PyObject* lista = c[1];
    PyObject* kwargs = c[2];
    qm::Ref existe = qm::call_method(cls, n_existeTablaSqlite);
    if (!qm::truth(existe)) qm::call_method(cls, n_crearTablaSqlite);

    qm::Ref k_fields = qm::bytes("fields");
    qm::Ref k_pk = qm::bytes("pk");
    qm::Ref k_id = qm::bytes("id");
    qm::Ref k_imagen = qm::bytes("imagen");
    qm::Ref it = qm::iter(lista);
    while (qm::Ref elemento = qm::next(it)) {
        qm::Ref keys = qm::call_method(elemento, n_keys);
        if (!qm::check(PySequence_Contains(keys, k_fields))) {
            call_with_fields(cls, elemento);
            continue;
        }
        qm::Ref nombre = qm::getattr(cls, n_dunder_name);
        qm::Ref fields;
        if (!is_special_class(nombre)) {
            qm::Ref pk = qm::getitem(elemento, k_pk);
            fields = qm::getitem(elemento, k_fields);
            qm::set_item(fields, k_id, pk);
        } else {
            fields = qm::getitem(elemento, k_fields);
            if (qm::check(PySequence_Contains(fields, k_imagen))) {
                qm::Ref os = c.global(n_os);
                qm::Ref path = qm::getattr(os, n_path);
                qm::Ref basename = qm::getattr(path, n_basename);
                qm::Ref imagen = qm::getitem(fields, k_imagen);
                qm::set_item(fields, k_imagen, qm::call(basename, {imagen.get()}));
            }
        }
        if (qm::truth(kwargs)) {
            qm::Ref kit = qm::iter(kwargs);
            while (qm::Ref key = qm::next(kit)) qm::set_item(fields, key, qm::getitem(kwargs, key));
        }
        clean_texts(fields);
        call_with_fields(cls, fields);
    }
    qm::call_method(cls, n_rellenarTablaSqlite);
    return qm::none();
}

// ---------------------------------------------------------------- data files

// open(fichero, mode), the builtin looked up now.
qm::Ref open_file(const qm::Call& c, PyObject* fichero, const char* mode) {
    qm::Ref open = c.global(n_open);
    qm::Ref modo = qm::bytes(mode);
    return qm::call(open, {fichero, modo.get()});
}

QM_TRACED_FUNCTION(py_guardaInformacionJsonDB) {
    PyObject* directorio = c[0];
    PyObject* nombre = c[1];
    PyObject* datos = c[2];
    check_data_name(nombre);
    qm::Ref carpeta = data_path(c, directorio, nullptr);
    qm::Ref os = c.global(n_os);
    qm::Ref path = qm::getattr(os, n_path);
    qm::Ref existe = qm::call_method(path, n_exists, {carpeta.get()});
    if (!qm::truth(existe)) qm::call_method(os, n_makedirs, {carpeta.get()});
    qm::Ref fichero = data_path(c, directorio, nombre);
    qm::Ref f = open_file(c, fichero, "w");
    try {
        qm::Ref pickle = c.global(n_pickle);
        qm::Ref dump = qm::getattr(pickle, n_dump);
        qm::call(dump, {datos, f.get()});
    } catch (const qm::Error&) {
        qm::close_keeping_error(f);
        throw;
    }
    qm::call_method(f, n_close);
    return qm::none();
}

// The file is read as a pickle stream whose only classes may be the plain
// value types above: a data file cannot make the host run code.
QM_TRACED_FUNCTION(py_extraeInformacionJsonDB) {
    PyObject* directorio = c[0];
    PyObject* nombre = c[1];
    check_data_name(nombre);
    qm::Ref fichero = data_path(c, directorio, nombre);
    // A named pipe or a device at the path is refused, not waited on.
    const bool windows = on_windows(c);
    qm::Ref f = qs::open_regular_file(c.global(n_open), fichero, windows ? "rb" : "r");
    qm::Ref content;
    try {
        // Read whole, in pieces, at most kMaxDataBytes.
        qm::Ref piece_size = qm::integer(1L << 20);
        qm::Ref pieces = qm::new_list();
        long total = 0;
        for (;;) {
            qm::Ref piece = qm::call_method(f, "read", {piece_size.get()});
            Py_ssize_t n = qm::length(piece);
            if (n == 0) break;
            total += static_cast<long>(n);
            if (total > kMaxDataBytes) refuse(c, "tiene m\xc3\xa1s de %ld bytes", kMaxDataBytes);
            qm::append(pieces, piece);
        }
        content = qm::call_method(qm::bytes(""), "join", {pieces.get()});
        if (!PyString_Check(content.get())) refuse(c, "no se lee como bytes");
    } catch (const qm::Error&) {
        // Closed first: naming the file may be interrupted.
        qm::close_keeping_error(f);
        name_the_file(fichero);
        throw;
    }
    qm::call_method(f, n_close);
    try {
        return read_content(c, content, windows);
    } catch (const qm::Error&) {
        name_the_file(fichero);
        throw;
    }
}

// ---------------------------------------------------------------- server

QM_TRACED_FUNCTION(py_OnComprobarVersionBDActual) {
    PyObject* server = c[0];
    PyObject* url_path = c[1];
    PyObject* fabricante = c[2];
    PyObject* versionActual = c[3];
    qm::Ref url = qs::address("%s/%s/%s/%s", {server, url_path, fabricante, versionActual});
    return qs::version_current(c, url);
}

QM_TRACED_FUNCTION(py_descargaDatosDelServidor) {
    PyObject* server = c[0];
    PyObject* fabricante = c[1];
    PyObject* funcionURL = c[2];
    qm::Ref url = qm::truth(fabricante) ? qs::address("%s/%s/%s", {server, fabricante, funcionURL})
                                        : qs::address("%s/%s", {server, funcionURL});
    return qs::download(c, url);
}

// BuscaDirFinder().DirectorioDoc
qm::Ref documents_directory(qm::Init& m) {
    qm::Ref dir_finder = m.global("dirFinder");
    qm::Ref busca = qm::getattr(dir_finder, "BuscaDirFinder");
    qm::Ref finder = qm::call(busca);
    return qm::getattr(finder, "DirectorioDoc");
}

}  // namespace

QM_MODULE_INIT(materialsStore) {
    QM_AT; m.bind("dirFinder", m.import_module("dirFinder"));
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("pickle", m.import_module("pickle"));
    QM_AT; m.bind("urllib2", m.import_module("urllib2"));
    QM_AT; m.bind("json", m.import_module("json"));
    QM_AT; qs::read_timeout(m);

    QM_AT; m.bind("DirectorioBD", documents_directory(m));
    QM_AT; m.bind("ruta", qm::add(m.global("DirectorioBD"), qm::bytes("\\bbdd.dat")));
    QM_AT; m.bind("DirectorioBBDD", documents_directory(m));
    QM_AT; {
        qm::Ref path = qm::getattr(m.global("os"), "path");
        qm::Ref join = qm::getattr(path, "join");
        m.bind("rutaBaseDatos", qm::call(join, {m.global("DirectorioBBDD").get(), qm::bytes("bbdd.dat").get()}));
    }

    QM_AT; g_ordered_dict = qm::getattr(qm::import_absolute("collections"), "OrderedDict");
    QM_AT; g_decimal = qm::getattr(qm::import_absolute("decimal"), "Decimal");
    QM_AT; {
        qm::Ref datetime = qm::import_absolute("datetime");
        g_date = qm::getattr(datetime, "date");
        g_time = qm::getattr(datetime, "time");
        g_datetime = qm::getattr(datetime, "datetime");
        g_timedelta = qm::getattr(datetime, "timedelta");
    }
    QM_AT; g_string_io = qm::getattr(qm::import_absolute("cStringIO"), "StringIO");
    // The codecs the pickle module names for protocol-0 texts, found now:
    // a broken stream handed to it then imports nothing.
    QM_AT; qm::Ref::steal(qm::check(PyCodec_Decoder("string-escape")));
    QM_AT; qm::Ref::steal(qm::check(PyCodec_Decoder("raw-unicode-escape")));
    QM_AT; g_find_class = qm::make_function(m.globals(), "find_class", {"module", "name"}, py_find_class);
    QM_AT; g_load_build = qm::make_function(m.globals(), "load_build", {"self"}, py_load_build);
    QM_AT; m.def("eliminarTodosElementosDeGrupo", {qm::arg("nombreGrupoAEliminar") = qm::bytes(""),
                 qm::arg("clasePadre") = qm::none(), qm::arg("claseHija") = qm::none()},
                 py_eliminarTodosElementosDeGrupo);
    QM_AT; m.def("eliminarTodosElementosConPalabra", {qm::arg("palabra") = qm::bytes(""),
                 qm::arg("clasePadre") = qm::none(), qm::arg("atributo") = qm::bytes("")},
                 py_eliminarTodosElementosConPalabra);
    QM_AT; m.def("guardaInformacionJsonDB", {qm::arg("directorioComplemento") = qm::bytes(""),
                 qm::arg("nombreJson") = qm::bytes(""), qm::arg("datosJson") = qm::new_list()},
                 py_guardaInformacionJsonDB);
    QM_AT; m.def("extraeInformacionJsonDB", {qm::arg("directorioComplemento") = qm::bytes(""),
                 qm::arg("nombreJson") = qm::bytes("")}, py_extraeInformacionJsonDB);
    QM_AT; m.def("cargarElementosBD", {qm::arg("cls") = qm::bytes(""), qm::arg("lista") = qm::new_list(),
                 qm::arg("kwargs") = qm::new_dict()}, py_cargarElementosBD);
    QM_AT; m.def("OnComprobarVersionBDActual", {qm::arg("server") = qm::bytes(""), qm::arg("url") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("versionActual") = qm::bytes("")},
                 py_OnComprobarVersionBDActual);
    QM_AT; m.def("descargaDatosDelServidor", {qm::arg("server") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("funcionURL") = qm::bytes("")},
                 py_descargaDatosDelServidor);
}
