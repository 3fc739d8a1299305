// The accounting of equal hashes (see equal_hashes.h).
#include "equal_hashes.h"

#include <frameobject.h>

#include <chrono>
#include <cstring>
#include <random>

namespace materialsstore {
namespace reading {

namespace {

// The tables of hash values are bucketed by the values mixed with a key
// drawn once per process: hash values that a file chooses cannot pile up in
// one bucket (the interpreter's hash of a number is the number itself, and
// the standard library buckets by the value modulo its table size).
std::uint64_t drawn_key() {
    std::uint64_t k = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    k ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&k));
    try {
        std::random_device device;
        k ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        // The clock and the address alone.
    }
    return k;
}

// The message of the warning that a byte text that does not decode gives
// when compared with a unicode text.
const char kTextWarning[] =
    "Unicode equal comparison failed to convert both arguments to Unicode - interpreting them as being unequal";

// Whether the interpreter's warning filters show the warning of a byte text
// that does not decode compared with a unicode text at most once (its
// action "ignore", "default" or "once"), read as its warning machinery reads
// them: the warnings module's filters and default action where that module
// is loaded, its own otherwise.  The warning names the module and line of
// the Python code that called the reader, as the machinery finds them.  The
// filters are taken in order: the first that surely matches decides; one
// that may match (a pattern that fails, no caller to match) counts with its
// action.  Anything unsure is taken as shown each time.
bool cheap_action(PyObject* action) {
    if (!action || !PyString_Check(action)) return false;
    const char* a = PyString_AS_STRING(action);
    return std::strcmp(a, "ignore") == 0 || std::strcmp(a, "default") == 0 || std::strcmp(a, "once") == 0;
}
bool warned_once_at_most() {
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* module = PyDict_GetItemString(modules, "warnings");
    qm::Ref filters, fallback;
    if (module) {
        filters = qm::Ref::steal_or_null(PyObject_GetAttrString(module, "filters"));
        fallback = qm::Ref::steal_or_null(PyObject_GetAttrString(module, "defaultaction"));
        qm::clear_error();
    }
    PyObject* own = PyDict_GetItemString(modules, "_warnings");
    if (!filters && own) filters = qm::Ref::steal_or_null(PyObject_GetAttrString(own, "filters"));
    if (!fallback && own) fallback = qm::Ref::steal_or_null(PyObject_GetAttrString(own, "default_action"));
    qm::clear_error();
    if (!filters || !fallback || !PyList_Check(filters.get())) return false;
    qm::Ref text = qm::Ref::steal_or_null(PyString_FromString(kTextWarning));
    if (!text) {
        qm::clear_error();
        return false;
    }
    // The list as it is now (a filter's pattern is Python code).
    qm::Ref items = qm::Ref::steal_or_null(PyList_AsTuple(filters.get()));
    if (!items) {
        qm::clear_error();
        return false;
    }
    // The caller's module and line.
    PyFrameObject* frame = PyEval_GetFrame();
    qm::Ref caller;
    int caller_line = 0;
    if (frame) {
        PyObject* name = frame->f_globals ? PyDict_GetItemString(frame->f_globals, "__name__") : nullptr;
        caller = name ? qm::Ref::borrow(name) : qm::Ref::steal_or_null(PyString_FromString("<string>"));
        caller_line = PyFrame_GetLineNumber(frame);
    }
    qm::clear_error();
    // -1: fails (may match), 0: no, 1: yes.
    auto matches = [](PyObject* pattern, PyObject* what) {
        if (!what) return -1;
        qm::Ref m = qm::Ref::steal_or_null(
            PyObject_CallMethod(pattern, const_cast<char*>("match"), const_cast<char*>("O"), what));
        int matched = m ? PyObject_IsTrue(m.get()) : -1;
        if (matched < 0) qm::clear_error();
        return matched;
    };
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        PyObject* f = PyTuple_GET_ITEM(items.get(), i);
        if (!PyTuple_Check(f) || PyTuple_GET_SIZE(f) != 5) return false;
        PyObject* action = PyTuple_GET_ITEM(f, 0);
        PyObject* message = PyTuple_GET_ITEM(f, 1);
        PyObject* category = PyTuple_GET_ITEM(f, 2);
        PyObject* module_pattern = PyTuple_GET_ITEM(f, 3);
        PyObject* line = PyTuple_GET_ITEM(f, 4);
        bool surely = true;
        int matched = message == Py_None ? 1 : matches(message, text.get());
        if (matched == 0) continue;
        surely = surely && matched > 0;
        matched = PyObject_IsSubclass(PyExc_UnicodeWarning, category);
        if (matched < 0) qm::clear_error();
        if (matched == 0) continue;
        surely = surely && matched > 0;
        matched = module_pattern == Py_None ? 1 : matches(module_pattern, caller.get());
        if (matched == 0) continue;
        surely = surely && matched > 0;
        if (!PyInt_CheckExact(line)) {
            surely = false;
        } else if (PyInt_AS_LONG(line) != 0) {
            if (!frame) surely = false;
            else if (PyInt_AS_LONG(line) != caller_line) continue;
        }
        if (!cheap_action(action)) return false;
        if (surely) return true;
    }
    return cheap_action(fallback.get());
}

[[noreturn]] void unhashable(PyObject* key) {
    refuse("usa como clave o elemento un objeto sin hash (%.100s)", Py_TYPE(key)->tp_name);
}

}  // namespace

std::size_t MixedHash::operator()(long h) const {
    static const std::uint64_t key = drawn_key();
    return static_cast<std::size_t>(mixed(static_cast<std::uint64_t>(h) + key));
}

KeyHashes::KeyHashes(Budget& budget)
    : budget_(budget),
      hashes_(0, std::hash<std::uint32_t>(), std::equal_to<std::uint32_t>(), decltype(hashes_)::allocator_type(&budget)) {}

HashTable KeyHashes::new_table() {
    return HashTable(0, MixedHash(), std::equal_to<long>(), HashTable::allocator_type(&budget_));
}

HashTable& KeyHashes::table_of(std::int32_t& slot) {
    if (slot < 0) {
        if (!free_tables_.empty()) {
            slot = free_tables_.back();
            free_tables_.pop_back();
        } else {
            budget_.room(tables_);
            tables_.push_back(new_table());
            slot = static_cast<std::int32_t>(tables_.size() - 1);
        }
    }
    return tables_[static_cast<std::size_t>(slot)];
}

void KeyHashes::release(std::int32_t& slot) {
    if (slot < 0) return;
    // Cleared for the next container; a large one is let go, so that
    // clearing it again does not cost its size each time.
    auto& t = tables_[static_cast<std::size_t>(slot)];
    if (t.bucket_count() > 64) t = new_table();
    else t.clear();
    free_tables_.push_back(slot);
    slot = -1;
}

void KeyHashes::count_key(HashTable& table, PyObject* key, const Info& k, std::uint64_t hashes) {
    if (!k.hashable) unhashable(key);
    // The reader's own hash of it, taken once for an object it made (a
    // tuple's or a Decimal's hash is not cached by the object, and
    // never changes).
    auto cached = k.node == kNoNode ? hashes_.end() : hashes_.find(k.node);
    long h = cached == hashes_.end() ? -1 : cached->second;
    if (h == -1) {
        budget_.work(k.hash_work);
        h = PyObject_Hash(key);
        if (h == -1) {
            clear_data_error();
            unhashable(key);
        }
        if (k.node != kNoNode) hashes_.emplace(k.node, h);
    }
    auto found = table.find(h);
    std::uint32_t same = found == table.end() ? 0 : found->second.count;
    if (same >= kMaxEqualHashes)
        refuse("da el mismo hash a m\xc3\xa1s de %u claves de un mismo contenedor",
               static_cast<unsigned>(kMaxEqualHashes));
    // The container's own hashing (the text's hash is cached by now),
    // and a comparison with each key of that hash, none dearer than
    // this key's and the dearest one there.
    Info again = plain_info(key);
    std::uint64_t per_hash = PyString_CheckExact(key) || PyUnicode_CheckExact(key) ? again.hash_work : k.hash_work;
    std::uint64_t compared = 0, warned = 0;
    if (found != table.end()) {
        const SameHash& there = found->second;
        compared = mul_saturated(same, add_saturated(k.compare_work, there.compare_work));
        // A byte text of one may meet a unicode text of the other, in
        // each comparison of each hashing.
        if ((k.byte_texts && there.unicode) || (k.unicode && there.byte_texts))
            warned = warnings_work(
                mul_saturated(mul_saturated(same, add_saturated(k.byte_texts, there.byte_texts)), hashes));
    }
    budget_.work(add_saturated(mul_saturated(hashes, add_saturated(per_hash, compared)), warned));
    if (found == table.end()) {
        table.emplace(h, SameHash{k.compare_work, narrowed(k.byte_texts), 1, k.unicode});
    } else {
        SameHash& there = found->second;
        ++there.count;
        if (k.compare_work > there.compare_work) there.compare_work = k.compare_work;
        if (narrowed(k.byte_texts) > there.byte_texts) there.byte_texts = narrowed(k.byte_texts);
        there.unicode = there.unicode || k.unicode;
    }
}

// The work of `n` comparisons of a byte text that does not decode with a
// unicode text: each warns.  What a warning costs depends on what the
// interpreter's warning filters do with it, read at the first one: shown
// each time, or shown once (the first) or never.
std::uint64_t KeyHashes::warnings_work(std::uint64_t n) {
    if (n == 0) return 0;
    if (!warning_action_read_) {
        warning_shown_once_ = warned_once_at_most();
        warning_action_read_ = true;
    }
    if (!warning_shown_once_) return mul_saturated(n, kTextWarningWork);
    std::uint64_t w = mul_saturated(n, kRepeatedWarningWork);
    if (!warned_) {
        warned_ = true;
        w = add_saturated(w, kTextWarningWork);
    }
    return w;
}

}  // namespace reading
}  // namespace materialsstore
