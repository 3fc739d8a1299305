// energyNeeds: monthly energy-needs arithmetic (transmission, ventilation,
// solar and internal gains, dynamics, set-points, intermittency).
//
// Load order: ln, exp, diccPeridosTiempo, minut, megaSeg, then the functions
// in definition order (each one's list defaults created just before it).
#include "defs.h"
#include "series.h"

using namespace energyneeds;

// The periods of the year: each month, then the whole year.
static const char* const kPeriodos[13] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                          "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre", "Anno"};
static const long kDias[13] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365};
static const long kHoras[13] = {744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760};

QM_MODULE_INIT(energyNeeds) {
    // from math import log as ln, exp  (one import of math with both names,
    // then each name taken and bound in turn)
    {
        QM_AT; qm::Ref math_mod = m.import_for("math", {"log", "exp"});
        QM_AT; qm::Ref log_fn = qm::import_attr(math_mod, "log");
        QM_AT; m.bind("ln", log_fn);
        g_ln.own(log_fn);
        QM_AT; qm::Ref exp_fn = qm::import_attr(math_mod, "exp");
        QM_AT; m.bind("exp", exp_fn);
        g_exp.own(exp_fn);
    }

    // The builtins the functions call by name are fetched once, now.
    QM_AT; load_builtins(m);

    QM_AT; qm::Ref periods = qm::new_dict();
    QM_AT; m.bind("diccPeridosTiempo", periods);
    {
        qm::Ref tp = qm::Ref::steal(PyTuple_New(13));
        qm::Ref td = qm::Ref::steal(PyTuple_New(13));
        qm::Ref th = qm::Ref::steal(PyTuple_New(13));
        for (int i = 0; i < 13; ++i) {
            PyTuple_SET_ITEM(tp.get(), i, qm::text(kPeriodos[i]).release());
            PyTuple_SET_ITEM(td.get(), i, qm::integer(kDias[i]).release());
            PyTuple_SET_ITEM(th.get(), i, qm::integer(kHoras[i]).release());
        }
        QM_AT; qm::set_item(periods, "periodo", tp);
        QM_AT; qm::set_item(periods, "dias", td);
        QM_AT; qm::set_item(periods, "horas", th);
    }
    QM_AT; m.bind("minut", qm::integer(60));
    QM_AT; m.bind("megaSeg", qm::real(5.9999999999999995e-05));
    {
        // t = (h * minut) * megaSeg for the hours of each period, minut and
        // megaSeg read back from the module as they stand now.
        QM_AT; qm::Ref minut = m.global("minut");
        QM_AT; qm::Ref mega = m.global("megaSeg");
        qm::Ref tt = qm::Ref::steal(PyTuple_New(13));
        for (int i = 0; i < 13; ++i) {
            QM_AT; qm::Ref v = qm::mul(qm::mul(qm::integer(kHoras[i]), minut), mega);
            PyTuple_SET_ITEM(tt.get(), i, v.release());
        }
        QM_AT; qm::set_item(periods, "t", tt);
    }

    // the functions, in definition order
#define ENERGYNEEDS_DEFINE(name) \
    QM_AT;                       \
    def_##name(m);
    ENERGYNEEDS_FUNCTIONS(ENERGYNEEDS_DEFINE)
#undef ENERGYNEEDS_DEFINE
}
