// The exception a thread is handling: what sys.exc_info() gives, and
// sys.exc_type, sys.exc_value and sys.exc_traceback for older code.
#ifndef QM_HANDLED_H
#define QM_HANDLED_H

#include "qm/qm.h"

namespace qm {

// Saves the thread's handled exception when made and puts it back, the three
// sys attributes included, when it goes out of scope: what the interpreter
// does when a function that handled an exception returns, so that the
// handled error (and the frames its traceback keeps alive) does not outlive
// the call.  A pending error is left as it is.
class HandledScope {
public:
    HandledScope();
    ~HandledScope();
    HandledScope(const HandledScope&) = delete;
    HandledScope& operator=(const HandledScope&) = delete;

    // Makes (type, value, traceback) the exception being handled, as an
    // except clause does (None stands for a missing part).
    void handle(PyObject* type, PyObject* value, PyObject* traceback);

private:
    Ref type_, value_, traceback_;              // the thread state's (may be null)
    Ref sys_type_, sys_value_, sys_traceback_;  // the sys attributes (null when absent)
};

}  // namespace qm

#endif  // QM_HANDLED_H
