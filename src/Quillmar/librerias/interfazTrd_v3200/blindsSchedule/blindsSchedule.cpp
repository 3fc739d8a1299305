// Records of the fraction of time that blinds stay lowered, by climate zone,
// activation threshold of the solar protection and orientation, built while
// the module loads from the table embedded below.
#include "qm/qm.h"

#include <string>

namespace {

#include "tablaPersianas.inc"

const char kDocClase[] =
    "Clase que gestiona la fracci\xc3\xb3n de tiempo que las persianas est\xc3\xa1n bajadas "
    "para cada orientaci\xc3\xb3n, clima y radiaci\xc3\xb3n umbral";

// Month names in calendar order. They name the twelve float fields and match the order of n_meses
// in the constructor, which reads them from row cells 3 to 14.
const char* const kMeses[12] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

// Nine choices for the orientation field, turned into a list by make_text_list.
const char* const kOrientaciones[9] = {"Techo", "NE", "Este", "SE", "Sur", "SO", "Oeste", "NO", "Norte"};

const char* const kZonas[32] = {"A3",  "A4",  "B3",  "B4",  "C1",  "C2",  "C3",     "C4",
                                "D1",  "D2",  "D3",  "E1",  "A1c", "A2c", "A3c",    "A4c",
                                "B1c", "B2c", "B3c", "B4c", "C1c", "C2c", "C3c",    "C4c",
                                "D1c", "D2c", "D3c", "E1c", "alpha1", "alpha2", "alpha3", "alpha4"};

// The table text as it is stored: its lines joined by line feeds.
std::string join_table_lines() {
    std::string texto;
    // Only a capacity hint; the text grows past it if the table is larger.
    texto.reserve(96 * 1024);
    bool primera = true;
    for (const char* linea : kLineasTablaPersianas) {
        // A separator goes before every line but the first, so the text has no trailing line feed:
        // lines "a" and "b" give "a\nb".
        if (!primera) texto += '\n';
        texto += linea;
        primera = false;
    }
    return texto;
}

// Builds a list of n texts, index i from textos[i]. n must not exceed the array's length.
qm::Ref make_text_list(const char* const* textos, int n) {
    qm::Ref lista = qm::new_list(n);
    for (int i = 0; i < n; ++i) qm::list_set(lista, i, qm::text(textos[i]));
    return lista;
}

// Zone, threshold, orientation and the twelve months from the cells of one
// table row, then the base constructor.
qm::Ref py_BlindsSchedule_init(const qm::Call& c) {
    static const qm::Name n_zonaClimatica("zonaClimatica");
    static const qm::Name n_umbralActivacionProteccionSolar("umbralActivacionProteccionSolar");
    static const qm::Name n_orientacion("orientacion");
    static const qm::Name n_BlindsSchedule("BlindsSchedule");
    static const qm::Name n_meses[12] = {
        qm::Name("enero"),      qm::Name("febrero"), qm::Name("marzo"),     qm::Name("abril"),
        qm::Name("mayo"),       qm::Name("junio"),   qm::Name("julio"),     qm::Name("agosto"),
        qm::Name("septiembre"), qm::Name("octubre"), qm::Name("noviembre"), qm::Name("diciembre")};
    // Positional arguments: the instance and the cells of one split table row.
    PyObject* self = c[0];
    PyObject* auxL = c[1];
    {
        // Cell 0 is the zone and is kept as it came. Only the threshold and month cells are
        // converted to floats.
        qm::Ref v = qm::getitem(auxL, Py_ssize_t(0));
        qm::setattr(self, n_zonaClimatica, v);
    }
    {
        qm::Ref celda = qm::getitem(auxL, 1);
        // The threshold is converted, but it is not checked against the 200/300/500 choices.
        qm::setattr(self, n_umbralActivacionProteccionSolar, qm::to_float(celda));
    }
    {
        qm::Ref v = qm::getitem(auxL, 2);
        qm::setattr(self, n_orientacion, v);
    }
    // Cells 3..14 go to the months in calendar order, so a row needs at least fifteen cells; a
    // shorter one fails at getitem and stops the module load.
    for (int i = 0; i < 12; ++i) {
        qm::Ref celda = qm::getitem(auxL, 3 + i);
        qm::setattr(self, n_meses[i], qm::to_float(celda));
    }
    // The base constructor runs last, after every field is set, and gets no arguments beyond the
    // instance.
    qm::super_init(c, n_BlindsSchedule, self);
    return qm::none();
}

}  // namespace

QM_MODULE_INIT(blindsSchedule) {
    static const char* const kFramework = "Quillmar.librerias.recordKit_v124.models";
    // One from-import of the four names: the framework is imported once with
    // the whole list, then each name is taken and bound in turn.
    QM_AT;
    {
        // The four names are looked up as attributes of the imported framework and bound as module
        // globals, which the class body reads back.
        qm::Ref marco = m.import_for(kFramework, {"Manager", "Model", "ChoiceField", "FloatField"});
        for (const char* nombre : {"Manager", "Model", "ChoiceField", "FloatField"})
            m.bind(nombre, qm::import_attr(marco, nombre));
    }

    QM_AT;
    {
        qm::Ref Model = m.global("Model");
        qm::ClassBuilder clase = m.cls("BlindsSchedule", {Model.get()}, kDocClase);

        qm::Ref Manager = m.global("Manager");
        // The manager is created once, when the class is built.
        clase.attr("objects", qm::call(Manager));

        // Each field statement reads its field class back as a module
        // global when it runs.
        {
            qm::Ref ChoiceField = m.global("ChoiceField");
            qm::Ref verbose = qm::text(
                "Umbral de radiaci\xc3\xb3n incidente sobre el hueco para que se bajen las persinas (W/m\xc2\xb2)");
            // The default 300.0 is one of the three choices listed below.
            qm::Ref defecto = qm::real(300.0);
            qm::Ref r200 = qm::real(200.0), r300 = qm::real(300.0), r500 = qm::real(500.0);
            qm::Ref opciones = qm::list_of({r200.get(), r300.get(), r500.get()});
            clase.attr("umbralActivacionProteccionSolar",
                       qm::call_kw(ChoiceField, {},
                                   {{"verbose_name", verbose.get()}, {"default", defecto.get()},
                                    {"choices", opciones.get()}}));
        }
        {
            qm::Ref ChoiceField = m.global("ChoiceField");
            qm::Ref verbose = qm::text("Orientaci\xc3\xb3n");
            qm::Ref opciones = make_text_list(kOrientaciones, 9);
            clase.attr("orientacion",
                       qm::call_kw(ChoiceField, {}, {{"verbose_name", verbose.get()}, {"choices", opciones.get()}}));
        }
        {
            qm::Ref ChoiceField = m.global("ChoiceField");
            qm::Ref verbose = qm::text("Zona clim\xc3\xa1tica");
            qm::Ref opciones = make_text_list(kZonas, 32);
            clase.attr("zonaClimatica",
                       qm::call_kw(ChoiceField, {}, {{"verbose_name", verbose.get()}, {"choices", opciones.get()}}));
        }
        // One FloatField per month, limited to the range 0 to 1. The month name is both the
        // attribute name and the end of its label.
        for (const char* mes : kMeses) {
            qm::Ref FloatField = m.global("FloatField");
            qm::Ref verbose = qm::text((std::string("Fraccion tiempo persianas bajadas en ") + mes).c_str());
            qm::Ref minimo = qm::real(0.0);
            qm::Ref maximo = qm::real(1.0);
            clase.attr(mes, qm::call_kw(FloatField, {},
                                        {{"verbose_name", verbose.get()}, {"min", minimo.get()}, {"max", maximo.get()}}));
        }
        // The constructor takes the row cells as its only argument after self.
        clase.method("__init__", {"self", "auxL"}, py_BlindsSchedule_init);
        m.bind("BlindsSchedule", clase.build());
    }

    QM_AT;
    {
        const std::string texto = join_table_lines();
        qm::Ref tabla = qm::text(texto.data(), static_cast<Py_ssize_t>(texto.size()));
        // Stripping drops leading and trailing whitespace, so the split below yields no empty
        // first or last line.
        m.bind("tablaStr", qm::call_method(tabla, "strip"));
    }
    QM_AT;
    {
        qm::Ref tablaStr = m.global("tablaStr");
        qm::Ref salto = qm::bytes("\n");
        // Element 0 of the split is the header line and the rest are data rows, one per record.
        m.bind("tablaAux1", qm::call_method(tablaStr, "split", {salto.get()}));
    }
    // Shared by the header step and the row loop.
    static const qm::Name n_strip("strip");
    static const qm::Name n_split("split");
    QM_AT;
    {
        qm::Ref tablaAux1 = m.global("tablaAux1");
        qm::Ref cabecera = qm::getitem(tablaAux1, Py_ssize_t(0));
        qm::Ref limpia = qm::call_method(cabecera, n_strip);
        // Cells are split on exactly four blanks after the outer whitespace is stripped. Runs of
        // blanks of another length are not treated as separators.
        qm::Ref separador = qm::bytes("    ");
        qm::Ref celdas = qm::call_method(limpia, n_split, {separador.get()});
        // The first header cell sits above the row labels, so it is dropped and only the
        // orientation headings are kept.
        m.bind("encabezadoOrientaciones", qm::getslice(celdas, 1, PY_SSIZE_T_MAX));
    }

    QM_AT;
    {
        qm::Ref tablaAux1 = m.global("tablaAux1");
        qm::Ref resto = qm::getslice(tablaAux1, 1, PY_SSIZE_T_MAX);
        qm::Ref it = qm::iter(resto);
        qm::Ref separador = qm::bytes("    ");
        // Every data row is bound to the module globals lineaStr, auxL and nuevaInstancia in turn.
        // After the loop they keep the values from the last row.
        while (qm::Ref linea = qm::next(it)) {
            m.bind("lineaStr", linea);
            {
                qm::Ref lineaStr = m.global("lineaStr");
                qm::Ref limpia = qm::call_method(lineaStr, n_strip);
                m.bind("auxL", qm::call_method(limpia, n_split, {separador.get()}));
            }
            {
                qm::Ref clase = m.global("BlindsSchedule");
                qm::Ref auxL = m.global("auxL");
                // Calling the class runs py_BlindsSchedule_init with the split cells.
                m.bind("nuevaInstancia", qm::call(clase, {auxL.get()}));
            }
        }
    }

    QM_AT;
    {
        qm::Ref clase = m.global("BlindsSchedule");
        qm::Ref objects = qm::getattr(clase, "objects");
        // Whatever the manager's all() returns is bound once, after every row has been processed.
        m.bind("listadoInstanciasPersianasBajadas", qm::call_method(objects, "all"));
    }
}
