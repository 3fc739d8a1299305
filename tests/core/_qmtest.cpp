// A small module that exercises the qm layer; its behaviour is asserted by
// tests/core/test_layer.py.  Loading fails on purpose when the builtin
// `qmtestFailAt` is set (to "import" or "value"), so the init frame's failure
// path can be tested.
#include <new>
#include <stdexcept>

#include "qm/qm.h"
#include "qs/texts.h"

namespace {

qm::Keep g_sum;  // builtin fetched once at load

qm::Ref py_echo(const qm::Call& c) { return qm::tuple_of({c[0], c[1], c[2]}); }

qm::Ref py_nodefaults(const qm::Call& c) { return qm::tuple_of({c[0], c[1]}); }

// def star(a, *args, **kwargs): return (a, args, kwargs)
qm::Ref py_star(const qm::Call& c) { return qm::tuple_of({c[0], c[1], c[2]}); }

qm::Ref py_one(const qm::Call& c) { return qm::Ref::borrow(c[0]); }

// Does nothing with its arguments: the benchmarks' measure of the call itself.
qm::Ref py_empty(const qm::Call&) { return qm::none(); }

// Calls the module global `helper` looked up at call time.
qm::Ref py_callhelper(const qm::Call& c) {
    static const qm::Name helper("helper");
    qm::Ref h = c.global(helper);
    return qm::call(h, {c[0]});
}

// Calls `helper()` first, then uses its argument.
qm::Ref py_afterhelper(const qm::Call& c) {
    static const qm::Name helper("helper");
    qm::Ref h = c.global(helper);
    qm::call(h);
    return qm::list_of({c[0]});
}

qm::Ref py_total(const qm::Call& c) { return qm::call(g_sum, {c[0]}); }

qm::Ref py_classicdiv(const qm::Call& c) { return qm::div(c[0], c[1]); }

qm::Ref py_eq(const qm::Call& c) { return qm::boolean(qm::eq(c[0], c[1])); }

qm::Ref py_texteq(const qm::Call& c) {
    return qm::boolean(qm::text_eq(c[0], qm::as_long(c[1]) ? "Partici\xc3\xb3n Interior" : "Cubierta"));
}

qm::Ref py_textstrict(const qm::Call& c) { return qm::boolean(qm::text_eq_strict(c[0], "Partici\xc3\xb3n Interior")); }

qm::Ref py_slice13(const qm::Call& c) { return qm::getslice(c[0], 1, 3); }

qm::Ref py_diag(const qm::Call& c) {
    qm::print_line(c[0]);
    return qm::none();
}

qm::Ref py_raisecpp(const qm::Call&) { throw std::runtime_error("boom"); }

// Host byte texts in joins.
// Each kind of C++ exception that reaches a trampoline.
qm::Ref py_throwcpp(const qm::Call& c) {
    PyObject* kind = c[0];
    if (qm::bytes_eq(kind, "bad_alloc")) throw std::bad_alloc();
    if (qm::bytes_eq(kind, "logic")) throw std::logic_error("wrong");
    if (qm::bytes_eq(kind, "int")) throw 7;
    throw qm::Error{};  // no Python error set
}

// f.close(), with the error `first` pending when it is not None.
qm::Ref py_closekeeping(const qm::Call& c) {
    PyObject* f = c[0];
    PyObject* first = c[1];
    if (first == Py_None) {
        qm::close_keeping_error(f);
        return qm::none();
    }
    PyErr_SetObject(PyExc_ValueError, first);
    qm::close_keeping_error(f);
    throw qm::Error{};
}

// KeyError(key) put aside: restored and raised when `restore` is true, else
// dropped, and then (held error, type, value) as seen while it was aside.
qm::Ref py_putaside(const qm::Call& c) {
    PyObject* key = c[0];
    PyObject* restore = c[1];
    PyErr_SetObject(PyExc_KeyError, key);
    qm::ErrorAside aside;
    if (PyErr_Occurred()) qm::raise(PyExc_AssertionError, "the error is still pending");
    aside.normalize();
    qm::Ref seen = qm::tuple_of({qm::boolean(static_cast<bool>(aside)).get(), aside.type(), aside.value()});
    if (qm::truth(restore)) {
        aside.restore();
        if (aside) qm::raise(PyExc_AssertionError, "restored and still held");
        throw qm::Error{};
    }
    aside.drop();
    if (aside || PyErr_Occurred()) qm::raise(PyExc_AssertionError, "dropped and still held");
    return seen;
}

// A parameter without default after one with a default.
qm::Ref py_badparams(const qm::Call& c) {
    return qm::make_function(c.globals(), "bad", {qm::arg("a") = qm::none(), "b"}, py_badparams);
}

qm::Ref py_jointext(const qm::Call& c) { return qs::join_text(c[0]); }
qm::Ref py_addtext(const qm::Call& c) { return qs::add_text(c[0], c[1]); }

// Methods of the classes.
qm::Ref py_Clasica_init(const qm::Call& c) {
    qm::setattr(c[0], "valor", c[1]);
    return qm::none();
}
qm::Ref py_Clasica_doble(const qm::Call& c) {
    qm::Ref v = qm::getattr(c[0], "valor");
    return qm::mul(v, qm::integer(2));
}
qm::Ref py_Clasica_triple(const qm::Call& c) {
    qm::Ref v = qm::getattr(c[0], "valor");
    return qm::mul(v, qm::integer(3));
}
qm::Ref py_Derivada_init(const qm::Call& c) {
    static const qm::Name k("Derivada");
    qm::super_init(c, k, c[0], {c[1]});
    qm::setattr(c[0], "extra", qm::boolean(true));
    return qm::none();
}

// Planted leaks for the leak check's own test: each function does its work
// and, when `leak` is true, keeps one reference too many.
void plant(PyObject* leak, PyObject* o) {
    if (qm::truth(leak)) Py_INCREF(o);
}

// A new float result (not tracked by the garbage collector).
qm::Ref py_leakfloat(const qm::Call& c) {
    qm::Ref r = qm::mul(qm::to_float(c[0]), qm::real(2.0));
    plant(c[1], r);
    return r;
}

// A reference to None, returned as the result.
qm::Ref py_leaknone(const qm::Call& c) {
    plant(c[1], Py_None);
    return qm::none();
}

// A reference to the argument.
qm::Ref py_leakarg(const qm::Call& c) {
    plant(c[1], c[0]);
    return qm::integer_ssize(qm::length(c[0]));
}

// A new text made on the way to an error.
qm::Ref py_leakonerror(const qm::Call& c) {
    qm::Ref msg = qm::add(qm::bytes("sin valor: "), c[0]);
    plant(c[1], msg);
    qm::raise_obj(PyExc_ValueError, msg);
}

// A reference to the function's own list default.
qm::Ref py_leakdefault(const qm::Call& c) {
    plant(c[1], c[0]);
    return qm::none();
}

// A reference to an interned name (a module global's key).
qm::Ref py_leakname(const qm::Call& c) {
    static const qm::Name n_constante("constante");
    qm::Ref v = c.global(n_constante);
    plant(c[0], n_constante.get());
    return v;
}

// The items of `items` kept in a RefArray<4>: room for the first half, which
// is pushed, then `take` of them taken out in order, then room for all and
// the rest pushed (the entries not taken move).  Gives (the entries taken,
// those still held); what is held is released when the array goes.
qm::Ref py_refarray(const qm::Call& c) {
    PyObject* items = c[0];
    PyObject* take = c[1];
    qm::Ref seq = qm::Ref::steal(PySequence_Fast(items, "items"));
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    const Py_ssize_t half = n / 2;
    const long wanted = qm::as_long(take);
    qm::RefArray<4> kept;
    kept.reserve(static_cast<std::size_t>(half));
    for (Py_ssize_t i = 0; i < half; ++i) kept.push(qm::Ref::borrow(PySequence_Fast_GET_ITEM(seq.get(), i)));
    qm::Ref taken = qm::new_list();
    Py_ssize_t t = 0;
    for (; t < half && t < wanted; ++t) qm::append(taken, kept.take());
    kept.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = half; i < n; ++i) kept.push(qm::Ref::borrow(PySequence_Fast_GET_ITEM(seq.get(), i)));
    qm::Ref held = qm::new_list();
    for (Py_ssize_t i = t; i < static_cast<Py_ssize_t>(kept.size()); ++i) qm::append(held, kept[i]);
    return qm::tuple_of({taken.get(), held.get()});
}

}  // namespace

QM_MODULE_INIT(_qmtest) {
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* fail_at = PyDict_GetItemString(builtins, "qmtestFailAt");

    QM_AT; g_sum = m.builtin("sum");
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("helper", m.import_from("support.qmtesthelper", "helper"));
    if (fail_at && qm::text_eq(fail_at, "import")) {
        QM_AT; m.import_module("noSuchModuleForQmtest");
    }
    if (fail_at && qm::text_eq(fail_at, "silent")) {
        QM_AT; throw qm::Error{};
    }
    QM_AT; m.bind("constante", qm::integer(7));
    QM_AT; m.def("echo", {qm::arg("a") = qm::integer(1), qm::arg("b") = qm::new_list(), qm::arg("c") = qm::none()},
                 py_echo);
    QM_AT; m.def("nodefaults", {"x", "y"}, py_nodefaults);
    QM_AT; m.def1("empty1", py_empty);
    QM_AT; m.def("empty1k", {"a"}, py_empty);
    QM_AT; m.def("empty2", {"a", "b"}, py_empty);
    QM_AT; m.def("empty3", {"a", "b", "c"}, py_empty);
    QM_AT; m.def("empty4", {"a", "b", "c", "d"}, py_empty);
    QM_AT; m.def("empty5", {"a", "b", "c", "d", "e"}, py_empty);
    QM_AT; m.bind("star", qm::make_function_star(m.globals(), "star", {"a"}, py_star));
    QM_AT; m.def1("one", py_one);
    QM_AT; m.def("callhelper", {"x"}, py_callhelper);
    QM_AT; m.def("afterhelper", {"x"}, py_afterhelper);
    QM_AT; m.def("total", {"xs"}, py_total);
    QM_AT; m.def("refarray", {"items", "take"}, py_refarray);
    QM_AT; m.def("classicdiv", {"a", "b"}, py_classicdiv);
    QM_AT; m.def("eq", {"a", "b"}, py_eq);
    QM_AT; m.def("texteq", {"t", "accented"}, py_texteq);
    QM_AT; m.def1("textstrict", py_textstrict);
    QM_AT; m.def1("slice13", py_slice13);
    QM_AT; m.def1("diag", py_diag);
    QM_AT; m.def1("jointext", py_jointext);
    QM_AT; m.def("addtext", {"a", "b"}, py_addtext);
    QM_AT; m.def("raisecpp", {}, py_raisecpp);
    QM_AT; m.def("throwcpp", {"kind"}, py_throwcpp);
    QM_AT; m.def("closekeeping", {"f", qm::arg("first") = qm::none()}, py_closekeeping);
    QM_AT; m.def("putaside", {"key", qm::arg("restore") = qm::boolean(false)}, py_putaside);
    QM_AT; m.def("badparams", {}, py_badparams);
    QM_AT; m.def("leakfloat", {"x", "leak"}, py_leakfloat);
    QM_AT; m.def("leaknone", {"x", "leak"}, py_leaknone);
    QM_AT; m.def("leakarg", {"x", "leak"}, py_leakarg);
    QM_AT; m.def("leakonerror", {"x", "leak"}, py_leakonerror);
    QM_AT; m.def("leakdefault", {qm::arg("items") = qm::new_list(), qm::arg("leak") = qm::boolean(false)},
                 py_leakdefault);
    QM_AT; m.def("leakname", {"leak"}, py_leakname);

    // A classic class (no base) and a new-style class deriving from object.
    QM_AT; {
        auto k = m.cls("Clasica", {}, "A classic class.");
        k.method("__init__", {"self", "valor"}, py_Clasica_init);
        k.method("doble", {"self"}, py_Clasica_doble);
        k.property("triple", py_Clasica_triple);
        m.bind("Clasica", k.build());
    }
    QM_AT; {
        auto k = m.cls("Nueva", {reinterpret_cast<PyObject*>(&PyBaseObject_Type)});
        k.method("__init__", {"self", "valor"}, py_Clasica_init);
        k.method("doble", {"self"}, py_Clasica_doble);
        k.property("triple", py_Clasica_triple);
        m.bind("Nueva", k.build());
    }
    QM_AT; {
        qm::Ref base = m.global("Nueva");
        auto k = m.cls("Derivada", {base.get()});
        k.method("__init__", {"self", "valor"}, py_Derivada_init);
        m.bind("Derivada", k.build());
    }
    if (fail_at && qm::text_eq(fail_at, "value")) {
        QM_AT; qm::raise(PyExc_ValueError, "late failure");
    }
}
