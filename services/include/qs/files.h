// Files of the user's disk opened for reading without letting what lies at
// the path (a named pipe, a device, a folder) block or feed the caller.
#ifndef QS_FILES_H
#define QS_FILES_H

#include "qm/qm.h"

namespace qs {

// Opens `path` for reading ("r" or "rb") and returns the file object, once it
// is known to be a regular file.  The path is opened through the interpreter's
// os module without waiting (O_NONBLOCK where the platform has it, cleared
// again before the file is handed out), and the file that was opened is the
// one checked (fstat), so that nothing swapped in at the path afterwards is
// read.  `opener` is the open the caller would use: when it is the
// interpreter's own builtin open, the checked descriptor itself becomes the
// file (os.fdopen, in text mode for "r" as open gives it); anything else that
// a host or a test put in its place is called as open(path, mode) after the
// check, as the caller called it before.
//
// Errors: what os.open raises comes back as the IOError that open would have
// raised (same errno, message and filename); a folder gives IOError EISDIR as
// open does; any other file that is not regular gives
// IOError("not a regular file: <repr of path>"); with `max_bytes` not
// negative, a file whose size is over it (by fstat, before anything is read)
// gives IOError("file too large: <repr of path>").
qm::Ref open_regular_file(PyObject* opener, PyObject* path, const char* mode, long max_bytes = -1);

}  // namespace qs

#endif  // QS_FILES_H
