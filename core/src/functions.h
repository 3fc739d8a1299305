// What the layer's functions and classes share inside the layer (not part of
// its interface: see qm/qm.h).
#ifndef QM_SRC_FUNCTIONS_H
#define QM_SRC_FUNCTIONS_H

#include "qm/qm.h"

#include <string>
#include <vector>

namespace qm {

// A function object: `params` named in order, `defaults` empty or one per
// parameter (null for one without default); `one_arg` takes its argument by
// position only (METH_O), `star` collects surplus arguments (*args, **kwargs).
Ref new_function(PyObject* globals, const char* name, std::vector<std::string> params,
                 std::vector<Ref> defaults, Impl impl, const char* doc, bool one_arg, bool star);

}  // namespace qm

#endif  // QM_SRC_FUNCTIONS_H
