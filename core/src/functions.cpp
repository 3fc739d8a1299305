// Functions bound to Python: the argument binding with the interpreter's
// texts, module globals looked up at call time, and Global (see qm/qm.h).
// The layer is compiled into every module with hidden visibility, so each
// module has its own copy of its state.
#include "functions.h"

namespace qm {

// ---------------------------------------------------------------- functions

struct FunctionData {
    PyMethodDef def;
    std::string name;
    std::string doc;
    std::vector<std::string> params;
    std::vector<PyObject*> pnames;   // interned, immortal
    std::vector<Ref> defaults;
    Impl impl;
    Ref globals;
    bool star = false;  // def f(params..., *args, **kwargs)
};

PyObject* Call::globals() const noexcept { return f_->globals.get(); }
const char* Call::name() const noexcept { return f_->name.c_str(); }

Ref lookup_global(PyObject* globals, PyObject* name) {
    PyObject* v = PyDict_GetItem(globals, name);
    if (!v) {
        PyObject* builtins = PyEval_GetBuiltins();
        if (builtins) v = PyDict_GetItem(builtins, name);
    }
    if (!v) raise_format(PyExc_NameError, "name '%.200s' is not defined", PyString_AsString(name));
    return Ref::borrow(v);
}

Ref Call::global(const Name& name) const { return lookup_global(f_->globals, name.get()); }
Ref Call::global(const char* name) const {
    Ref n = Ref::steal(PyString_InternFromString(name));
    return lookup_global(f_->globals, n);
}

Ref global_attr(const Call& c, const Name& global, const Name& attr) {
    Ref g = c.global(global);
    return getattr(g, attr);
}

// ---------------------------------------------------------------- Global

bool Global::is_own(const Call& c) const {
    if (!own_) return false;
    PyObject* v = PyDict_GetItem(c.globals(), name_.get());
    if (!v) {
        PyObject* builtins = PyEval_GetBuiltins();
        if (builtins) v = PyDict_GetItem(builtins, name_.get());
    }
    return v == own_.get();
}

Ref Global::get(const Call& c) const { return lookup_global(c.globals(), name_.get()); }

// A tiny object holding the FunctionData of one function; it is the
// function's m_self, and frees the data with the function.
struct Holder {
    PyObject_HEAD FunctionData* f;
};

static void holder_dealloc(PyObject* o) {
    delete reinterpret_cast<Holder*>(o)->f;
    PyObject_Del(o);
}

static PyTypeObject HolderType = {
    PyVarObject_HEAD_INIT(nullptr, 0) "qm.functiondata", sizeof(Holder), 0, holder_dealloc,
};

// ---- read-only view of a function's defaults (for the leak check, which
// watches their reference counts): the tuple of the defaults given, in
// parameter order.
static PyObject* holder_defaults(PyObject* o, void*) {
    return guard<PyObject*>(nullptr, [&] {
        Ref items = new_list();
        for (const Ref& d : reinterpret_cast<Holder*>(o)->f->defaults)
            if (d) append(items, d);
        return PyList_AsTuple(items);
    });
}

static PyGetSetDef holder_getset[] = {
    {const_cast<char*>("defaults"), holder_defaults, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// ---- end of the defaults view

// Readies the type of the function data holder, once.
static bool ready_holder_type() {
    static bool done = false;
    if (done) return true;
    HolderType.tp_flags = Py_TPFLAGS_DEFAULT;
    HolderType.tp_getset = holder_getset;
    if (PyType_Ready(&HolderType) < 0) return false;
    done = true;
    return true;
}

static FunctionData* data_of(PyObject* self) { return reinterpret_cast<Holder*>(self)->f; }

static int find_param(FunctionData* f, PyObject* key) {
    Ref ascii;
    PyObject* b = key;
    if (!PyString_Check(key)) {
        ascii = Ref::steal_or_null(PyUnicode_AsASCIIString(key));
        if (!ascii) {
            PyErr_Clear();
            return -1;
        }
        b = ascii.get();
    }
    // Compared with its length: a name holding a NUL is no parameter's name.
    const std::string k(PyString_AS_STRING(b), static_cast<size_t>(PyString_GET_SIZE(b)));
    for (size_t i = 0; i < f->params.size(); ++i)
        if (f->params[i] == k) return static_cast<int>(i);
    return -1;
}

// The parameter a keyword names, or -1; TypeError when the key is no text.
static int keyword_param(FunctionData* f, PyObject* key) {
    if (!PyString_Check(key) && !PyUnicode_Check(key))
        raise_format(PyExc_TypeError, "%.200s() keywords must be strings", f->name.c_str());
    return find_param(f, key);
}

static const char* key_text(PyObject* key, Ref& keep) {
    if (PyString_Check(key)) return PyString_AS_STRING(key);
    keep = Ref::steal_or_null(PyUnicode_AsUTF8String(key));
    if (!keep) {
        PyErr_Clear();
        return "?";
    }
    return PyString_AS_STRING(keep.get());
}

static PyObject* call_varargs(PyObject* self, PyObject* args, PyObject* kw) {
    FunctionData* f = data_of(self);
    return finish_entry(guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const Py_ssize_t np = static_cast<Py_ssize_t>(f->params.size());
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        const bool has_defaults = !f->defaults.empty();
        if (n > np)
            raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                         f->name.c_str(), has_defaults ? "at most" : "exactly", np, np == 1 ? "" : "s", n);
        PyObject* small[16];
        std::vector<PyObject*> big;
        PyObject** vals = small;
        if (np > 16) {
            big.resize(static_cast<size_t>(np));
            vals = big.data();
        }
        for (Py_ssize_t i = 0; i < n; ++i) vals[i] = PyTuple_GET_ITEM(args, i);
        Py_ssize_t used = 0;
        const Py_ssize_t nkw = kw ? PyDict_Size(kw) : 0;
        // Keyword values are borrowed from the caller's dict, which may change
        // while later names are looked up (a key's own __eq__ runs then) and
        // while the call runs (`apply(f, (), d)` hands over `d` itself): with
        // keywords, every value from the first keyword parameter on is held
        // as soon as it is bound, until the call returns.
        struct KeywordHold {
            PyObject** v;
            Py_ssize_t from, to;
            ~KeywordHold() {
                for (Py_ssize_t i = from; i < to; ++i) Py_DECREF(v[i]);
            }
        } hold{vals, n, n};
        for (Py_ssize_t i = n; i < np; ++i) {
            PyObject* v = nkw ? PyDict_GetItem(kw, f->pnames[static_cast<size_t>(i)]) : nullptr;
            if (v) {
                vals[i] = v;
                ++used;
            } else if (has_defaults && f->defaults[static_cast<size_t>(i)]) {
                vals[i] = f->defaults[static_cast<size_t>(i)].get();
            } else if (has_defaults) {
                // Leading parameters without a default, in a function whose
                // later parameters have one: "at least", with the number of
                // positional arguments given.
                Py_ssize_t nreq = 0;
                while (nreq < np && !f->defaults[static_cast<size_t>(nreq)]) ++nreq;
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "at least", nreq, nreq == 1 ? "" : "s", n);
            } else {
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "exactly", np, np == 1 ? "" : "s", i);
            }
            if (nkw) {
                Py_INCREF(vals[i]);
                hold.to = i + 1;
            }
        }
        if (nkw > used) {
            PyObject *key, *value;
            Py_ssize_t pos = 0;
            while (PyDict_Next(kw, &pos, &key, &value)) {
                int j = keyword_param(f, key);
                Ref keep;
                if (j < 0)
                    raise_format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%.200s'",
                                 f->name.c_str(), key_text(key, keep));
                if (j < n)
                    raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%s'",
                                 f->name.c_str(), key_text(key, keep));
            }
        }
        Call c(f, vals, np);
        return f->impl(c).release();
    }));
}

static PyObject* call_o(PyObject* self, PyObject* arg) {
    FunctionData* f = data_of(self);
    return finish_entry(guard<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* vals[1] = {arg};
        Call c(f, vals, 1);
        return f->impl(c).release();
    }));
}

// def f(params..., *args, **kwargs): the fixed parameters bound by position
// or keyword, the surplus positional arguments collected in a tuple and the
// surplus keywords in a new dictionary, with the interpreter's texts.
static PyObject* call_star(PyObject* self, PyObject* args, PyObject* kw) {
    FunctionData* f = data_of(self);
    return finish_entry(guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const Py_ssize_t np = static_cast<Py_ssize_t>(f->params.size());
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        const Py_ssize_t fixed = n < np ? n : np;
        std::vector<PyObject*> vals(static_cast<size_t>(np + 2), nullptr);
        for (Py_ssize_t i = 0; i < fixed; ++i) vals[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
        Ref rest = Ref::steal(PyTuple_GetSlice(args, fixed, n));
        Ref extra = new_dict();
        // Fixed parameters given by keyword are held for the whole call, since
        // the caller's dict may be emptied while it runs.
        std::vector<Ref> held;
        if (kw) {
            PyObject *key, *value;
            Py_ssize_t pos = 0;
            while (PyDict_Next(kw, &pos, &key, &value)) {
                int j = keyword_param(f, key);
                if (j < 0) {
                    // Held while stored: the key's own __hash__ and __eq__ run
                    // then, and may change the caller's dict.
                    Ref k = Ref::borrow(key);
                    Ref v = Ref::borrow(value);
                    check(PyDict_SetItem(extra, k, v));
                    continue;
                }
                if (vals[static_cast<size_t>(j)]) {
                    Ref keep;
                    raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%s'",
                                 f->name.c_str(), key_text(key, keep));
                }
                held.push_back(Ref::borrow(value));
                vals[static_cast<size_t>(j)] = value;
            }
        }
        for (Py_ssize_t i = 0; i < np; ++i)
            if (!vals[static_cast<size_t>(i)])
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "at least", np, np == 1 ? "" : "s", n);
        vals[static_cast<size_t>(np)] = rest.get();
        vals[static_cast<size_t>(np + 1)] = extra.get();
        Call c(f, vals.data(), np + 2);
        return f->impl(c).release();
    }));
}

// Parameter names and defaults as the binding reads them: `defaults` empty
// when no parameter has one, else one per parameter with a null Ref for each
// leading parameter without default.
static void split_params(std::vector<Param>& params, std::vector<std::string>& names, std::vector<Ref>& defaults) {
    bool any = false;
    for (const Param& p : params) {
        if (p.has_default && !p.value) raise(PyExc_SystemError, "qm: a default is missing its value");
        any = any || p.has_default;
    }
    for (size_t i = 1; i < params.size(); ++i)
        if (params[i - 1].has_default && !params[i].has_default)
            raise(PyExc_SystemError, "qm: a parameter without default follows one with a default");
    for (Param& p : params) {
        names.push_back(std::move(p.name));
        if (any) defaults.push_back(std::move(p.value));
    }
}

Ref new_function(PyObject* globals, const char* name, std::vector<std::string> params,
                 std::vector<Ref> defaults, Impl impl, const char* doc, bool one_arg, bool star) {
    if (!ready_holder_type()) fail();
    auto* f = new FunctionData();
    f->name = name;
    if (doc) f->doc = doc;
    f->params = std::move(params);
    f->defaults = std::move(defaults);
    f->impl = impl;
    f->globals = Ref::borrow(globals);
    Holder* h = PyObject_New(Holder, &HolderType);
    if (!h) {
        delete f;
        fail();
    }
    h->f = f;
    Ref holder = Ref::steal(reinterpret_cast<PyObject*>(h));
    for (const auto& p : f->params) f->pnames.push_back(check(PyString_InternFromString(p.c_str())));
    f->def.ml_name = f->name.c_str();
    f->def.ml_doc = doc ? f->doc.c_str() : nullptr;
    f->star = star;
    if (star) {
        f->def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(call_star));
        f->def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    } else if (one_arg) {
        f->def.ml_meth = call_o;
        f->def.ml_flags = METH_O;
    } else {
        f->def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(call_varargs));
        f->def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    }
    PyObject* modname = PyDict_GetItemString(globals, "__name__");  // borrowed
    return Ref::steal(PyCFunction_NewEx(&f->def, holder, modname));
}

Ref make_function(PyObject* globals, const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    std::vector<std::string> names;
    std::vector<Ref> defaults;
    split_params(params, names, defaults);
    return new_function(globals, name, std::move(names), std::move(defaults), impl, doc, false, false);
}

Ref make_function1(PyObject* globals, const char* name, Impl impl, const char* doc) {
    return new_function(globals, name, {"arg"}, {}, impl, doc, true, false);
}

Ref make_function_star(PyObject* globals, const char* name, std::vector<std::string> params, Impl impl,
                       const char* doc) {
    return new_function(globals, name, std::move(params), {}, impl, doc, false, true);
}

}  // namespace qm
