// Constructors of the eighteen measure-sheet classes.
//
// Each constructor first runs the constructor that follows a given class in
// the record's class order (its own class, or for TER061 and TER100 their
// direct base, so that TER060's and RES060's are passed over), then sets the
// sheet's code, title and duration.  The record framework's initialisation
// thus runs once, and the values of the class actually built are the last
// ones set.  The sheet's documents are created once, by the outermost sheet
// constructor of the record, through the record's own getDocumentacion.
#include "sheets.h"

#include <unordered_set>

namespace {

// Records whose outermost sheet constructor is running.
std::unordered_set<PyObject*>& en_construccion() {
    // The set is a function-local static, created on first use. It holds plain pointers with no
    // reference kept, so an entry means something only while its constructor is running.
    static std::unordered_set<PyObject*> s;
    return s;
}

// A scope guard that marks a record as under construction. Only the guard that inserted the record
// removes it, so nested sheet constructors of the same record leave the mark until the outermost
// one returns.
class Construccion {
public:
    // insert(...).second is true only when the record was not yet in the set. The outermost
    // construir for a record therefore gets true, and any nested construir for the same self gets
    // false.
    explicit Construccion(PyObject* self) : self_(self), exterior_(en_construccion().insert(self).second) {}
    // The destructor runs on every exit from construir, including an exception leaving it, so a
    // failed construction does not leave the record marked.
    ~Construccion() {
        if (exterior_) en_construccion().erase(self_);
    }
    // Copying is not allowed: two guards that both believed they were outermost would erase the
    // same record twice.
    Construccion(const Construccion&) = delete;
    Construccion& operator=(const Construccion&) = delete;
    bool exterior() const { return exterior_; }

private:
    PyObject* self_;
    bool exterior_;
};

// The shared body of every sheet constructor; self is the first call argument. The inner
// constructor chain runs before the three values are set, so whatever an inner sheet constructor
// sets is overwritten. Documents are built only after the outermost constructor's values are in
// place.
qm::Ref construir(const qm::Call& c, const qm::Name& siguiente_a, const char* codigo, const char* nombre,
                  double duracion) {
    PyObject* self = c[0];
    // The guard must exist before super_init, so that any sheet constructor reached from it finds
    // the record already marked and skips the documents.
    Construccion nivel(self);
    // siguiente_a names the class after which the next constructor in the record's class order is
    // looked up.
    qm::super_init(c, siguiente_a, self);
    {
        // Each value is set and released before the next one. If a setattr fails, the values after
        // it stay unset.
        qm::Ref v = qm::text(codigo);
        qm::setattr(self, n_codigo, v);
    }
    {
        qm::Ref v = qm::text(nombre);
        qm::setattr(self, n_nombre, v);
    }
    {
        // The duration is stored as a float, for example 50.0 for the RES010 and RES020 families.
        qm::Ref v = qm::real(duracion);
        qm::setattr(self, n_duracion, v);
    }
    // Only the outermost constructor builds the documents. It calls through a method lookup on
    // self, so an override such as the heat-pump sheets' getDocumentacion is the one that runs;
    // its result is discarded.
    if (nivel.exterior()) qm::call_method(self, n_getDocumentacion);
    // The result is None, as an __init__ must return.
    return qm::none();
}

// Class names handed to construir to choose where super_init continues. They are built once at
// file scope.
const qm::Name n_Ficha_Res010_envolvente_reformaMas25("Ficha_Res010_envolvente_reformaMas25");
const qm::Name n_Ficha_Res011_envolvente_reformaMas25("Ficha_Res011_envolvente_reformaMas25");
const qm::Name n_Ficha_Res020_envolvente_reformaMenos25("Ficha_Res020_envolvente_reformaMenos25");
const qm::Name n_Ficha_Res021_envolvente_reformaMenos25("Ficha_Res021_envolvente_reformaMenos25");
const qm::Name n_Ficha_Res080_envolvente_rehabilitacionProfunda("Ficha_Res080_envolvente_rehabilitacionProfunda");
const qm::Name n_Ficha_Res030_instalacion_solarTermica("Ficha_Res030_instalacion_solarTermica");
const qm::Name n_Ficha_Res060_instalacion_bombaDeCalor("Ficha_Res060_instalacion_bombaDeCalor");
const qm::Name n_Ficha_Res070_envolvente_renovacionHuecos("Ficha_Res070_envolvente_renovacionHuecos");
const qm::Name n_Ficha_Res071_envolvente_renovacionHuecos("Ficha_Res071_envolvente_renovacionHuecos");
const qm::Name n_Ficha_Ter030_instalacion_luminariasLED("Ficha_Ter030_instalacion_luminariasLED");
const qm::Name n_Ficha_Ter010_envolvente_reformaMas25("Ficha_Ter010_envolvente_reformaMas25");
const qm::Name n_Ficha_Ter011_envolvente_reformaMas25("Ficha_Ter011_envolvente_reformaMas25");
const qm::Name n_Ficha_Ter020_envolvente_reformaMenos25("Ficha_Ter020_envolvente_reformaMenos25");
const qm::Name n_Ficha_Ter021_envolvente_reformaMenos25("Ficha_Ter021_envolvente_reformaMenos25");
const qm::Name n_Ficha_Ter060_envolvente_renovacionHuecos("Ficha_Ter060_envolvente_renovacionHuecos");
const qm::Name n_Ficha_Ter080_envolvente_rehabilitacionProfunda("Ficha_Ter080_envolvente_rehabilitacionProfunda");

}  // namespace

namespace sheets {

// Each constructor below passes a class name, a code, a UTF-8 title for qm::text and a duration.
// Passing its own name makes super_init run the constructor that follows this class.
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res010_envolvente_reformaMas25, "RES010",
                     "Rehabilitaci\xc3\xb3n de la envolvente t\xc3\xa9rmica de edificios de viviendas con "
                     "superficie afectada mayor del 25%",
                     50.0);
}

qm::Ref py_Ficha_Res011_envolvente_reformaMas25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res011_envolvente_reformaMas25, "RES011",
                     "Rehabilitaci\xc3\xb3n de la envolvente t\xc3\xa9rmica de edificios de viviendas con "
                     "superficie afectada mayor del 25% (Canarias)",
                     50.0);
}

qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res020_envolvente_reformaMenos25, "RES020",
                     "Rehabilitaci\xc3\xb3n de la parte opaca de la envolvente t\xc3\xa9rmica de edificios de "
                     "viviendas con superficie afectada inferior o igual al 25% de la envolvente t\xc3\xa9rmica "
                     "final",
                     50.0);
}

qm::Ref py_Ficha_Res021_envolvente_reformaMenos25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res021_envolvente_reformaMenos25, "RES021",
                     "Rehabilitaci\xc3\xb3n de la parte opaca de la envolvente t\xc3\xa9rmica de edificios de "
                     "viviendas con superficie afectada inferior o igual al 25% de la envolvente t\xc3\xa9rmica "
                     "final (Canarias)",
                     50.0);
}

// The deep retrofits use 30.0, whereas the partial and over-25 % envelope sheets use 50.0.
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res080_envolvente_rehabilitacionProfunda, "RES080", "Rehabilitaci\xc3\xb3n profunda de un edificio de viviendas", 30.0);
}

// RES030 and RES060 use 15.0.
qm::Ref py_Ficha_Res030_instalacion_solarTermica_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res030_instalacion_solarTermica, "RES030",
                     "Nueva implantaci\xc3\xb3n, sustituci\xc3\xb3n o ampliaci\xc3\xb3n de instalaci\xc3\xb3n "
                     "t\xc3\xa9rmica en un edificio y piscina con tecnolog\xc3\xad" "a solar t\xc3\xa9rmica",
                     15.0);
}

qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_init(const qm::Call& c) {
    // Nine blanks between "bomba de" and "calor", as the sheet's title has them.
    return construir(c, n_Ficha_Res060_instalacion_bombaDeCalor, "RES060",
                     "Sustituci\xc3\xb3n de caldera de combusti\xc3\xb3n por una bomba de         calor tipo "
                     "aire-aire, aire-agua, agua-agua o combinadas",
                     15.0);
}

qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_init(const qm::Call& c) {
    return construir(c, n_Ficha_Res070_envolvente_renovacionHuecos, "RES070", "Renovaci\xc3\xb3n o sustituci\xc3\xb3n de ventanas en edificios de viviendas",
                     30.0);
}

qm::Ref py_Ficha_Res071_envolvente_renovacionHuecos_init(const qm::Call& c) {
    // The code keeps its trailing blank: the CAE server receives it so.
    return construir(c, n_Ficha_Res071_envolvente_renovacionHuecos, "RES071 ",
                     "Renovaci\xc3\xb3n o sustituci\xc3\xb3n de ventanas en edificios de viviendas (Canarias)", 30.0);
}

// TER030's 10.0 is the shortest duration set in this file.
qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter030_instalacion_luminariasLED, "TER030",
                     "Sustituci\xc3\xb3n del sistema iluminaci\xc3\xb3n por sistema con fuentes luminosas y/o "
                     "luminarias tipo LED",
                     10.0);
}

qm::Ref py_Ficha_Ter010_envolvente_reformaMas25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter010_envolvente_reformaMas25, "TER010",
                     "Rehabilitaci\xc3\xb3n de la envolvente t\xc3\xa9rmica de edificios terciarios existentes con "
                     "superficie afectada mayor del 25 %",
                     50.0);
}

qm::Ref py_Ficha_Ter011_envolvente_reformaMas25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter011_envolvente_reformaMas25, "TER011",
                     "Rehabilitaci\xc3\xb3n de la envolvente t\xc3\xa9rmica de edificios terciarios existentes con "
                     "superficie afectada mayor del 25 % (Canarias)",
                     50.0);
}

qm::Ref py_Ficha_Ter020_envolvente_reformaMenos25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter020_envolvente_reformaMenos25, "TER020",
                     "Rehabilitaci\xc3\xb3n de la parte opaca de la envolvente t\xc3\xa9rmica de edificios "
                     "terciarios con superficie afectada inferior o igual del 25 % de la envolvente t\xc3\xa9rmica "
                     "final",
                     50.0);
}

qm::Ref py_Ficha_Ter021_envolvente_reformaMenos25_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter021_envolvente_reformaMenos25, "TER021",
                     "Rehabilitaci\xc3\xb3n de la parte opaca de la envolvente t\xc3\xa9rmica de edificios "
                     "terciarios con superficie afectada inferior o igual del 25 % de la envolvente t\xc3\xa9rmica "
                     "final (Canarias)",
                     50.0);
}

qm::Ref py_Ficha_Ter060_envolvente_renovacionHuecos_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter060_envolvente_renovacionHuecos, "TER060",
                     "Renovaci\xc3\xb3n o sustituci\xc3\xb3n de ventanas en edificios terciarios existentes", 30.0);
}

qm::Ref py_Ficha_Ter061_envolvente_renovacionHuecos_init(const qm::Call& c) {
    // Continues after TER060 in the class order: RES070's constructor runs next.
    return construir(c, n_Ficha_Ter060_envolvente_renovacionHuecos, "TER061",
                     "Renovaci\xc3\xb3n o sustituci\xc3\xb3n de ventanas en edificios terciarios existentes "
                     "(Canarias)",
                     30.0);
}

// TER080 has the same 30.0 as RES080, its residential counterpart.
qm::Ref py_Ficha_Ter080_envolvente_rehabilitacionProfunda_init(const qm::Call& c) {
    return construir(c, n_Ficha_Ter080_envolvente_rehabilitacionProfunda, "TER080",
                     "Rehabilitaci\xc3\xb3n profunda de un edificio existente del sector terciario.", 30.0);
}

// TER100 sets 30.0, twice RES060's 15.0. Because RES060's constructor is skipped, only TER100's
// values are ever set on such a record.
qm::Ref py_Ficha_Ter100_instalacion_bombaDeCalor_init(const qm::Call& c) {
    // Continues after RES060 in the class order: the framework's constructor runs next.
    return construir(c, n_Ficha_Res060_instalacion_bombaDeCalor, "TER100",
                     "Sustituci\xc3\xb3n de caldera de combusti\xc3\xb3n existente por bomba de calor de "
                     "accionamiento el\xc3\xa9" "ctrico.",
                     30.0);
}

}  // namespace sheets
