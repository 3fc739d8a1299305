// The HTTP calls of the version checks and of the JSON downloads, shared by
// the modules that offer them (recordKit_v124 serverLink, the root serverLink
// and materialsStore).
//
// Every call is a GET of an address alone through the calling module's global
// `urllib2` (looked up at call time), with no body and no header of our own,
// and with the time-out of the settings file (`timeout` of section [red],
// read when the module loads) bounding the whole request: a server that does
// not answer, or answers too slowly, counts as a failed connection after that
// many seconds.  A reply body is refused as a failed request when it is larger
// than the call's bound or shorter than the length it declares; a JSON reply
// is checked before it is parsed (qs/json_budget.h).
#ifndef QS_SERVER_CALLS_H
#define QS_SERVER_CALLS_H

#include "qm/qm.h"

#include <initializer_list>

namespace qs {

// Reads the time-out of the settings file; called by the init of each module
// that makes requests.
void read_timeout(const qm::Init& m);

// The start of the init of a module that offers the update check: `import
// json, logging, urllib2`, the time-out of the settings, then
// comprobarVersionActualComplemento(versionActual=u'', nombreComplemento=u'',
// server=u'') bound to `impl` (which calls update_check).
void bind_update_check(qm::Init& m, qm::Impl impl);

// fmt % (pieces...), as the interpreter's % operator fills a byte format:
// unicode text when any piece is unicode.  Nothing is encoded or checked.
qm::Ref address(const char* fmt, std::initializer_list<PyObject*> pieces);

// The update check of the add-on, at "http://<server>/controlUsoComplemento/
// comprobarVersion/<name>/<version>".  The pair (esVersionActual,
// urlVersionActual) of the JSON reply; (True, u"") with a logged warning
// (logging.warning(u"Exception", exc_info=True)) when the request, the
// reading, the parsing or the look-ups fail.
// Parameters: versionActual, nombreComplemento, server.  `file` and `line`
// name the calling module's function in the traceback entries.
qm::Ref update_check(const qm::Call& c, const char* file, int line);

// A version-current check of `url`: True only for the body "True" exactly,
// False for any other body, True when the request or the reading fails.
qm::Ref version_current(const qm::Call& c, PyObject* url);

// A JSON download of `url`: the parsed body, or a new empty list when the body
// is not JSON.  Errors of the request and of the reading pass to the caller,
// and so does the refusal of a body whose parsing would hold more than the
// data bound or that has a number of too many digits (urllib2's URLError).
qm::Ref download(const qm::Call& c, PyObject* url);

}  // namespace qs

#endif  // QS_SERVER_CALLS_H
