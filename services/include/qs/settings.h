// The add-on's settings file (docs/settings.md): addresses, credentials and
// other values that are not built into the code.  An INI file read with the
// interpreter's ConfigParser (RawConfigParser: a '%' in a value is kept),
// found at $QUILLMAR_SETTINGS when that is set and not empty, else at
// quillmar.ini in the folder of the add-on's top package.
#ifndef QS_SETTINGS_H
#define QS_SETTINGS_H

#include "qm/qm.h"

#include <initializer_list>
#include <vector>

namespace qs {

// Reads `keys` of `section`, in order, while a module loads.  An absent or
// empty key gives a null Ref.  A missing or unreadable file never fails the
// load: every value is then null, and only the file's path (never its
// content, which may quote a credential) is reported on standard output.
std::vector<qm::Ref> read_settings(const qm::Init& m, const char* section, std::initializer_list<const char*> keys);

// The current module value of a setting, or a null Ref when it is unset
// (absent, None or an empty text).  The host may rebind it on the module.
qm::Ref setting(const qm::Call& c, const qm::Name& name);

// The user's message for a setting that is missing (names it, never a value):
// "Falta el ajuste '<name>' en la configuración del complemento."
qm::Ref missing_setting_message(const char* name);

// Seconds that every network request waits for the server before it counts
// as a failed connection: `timeout` in section [red], read while a module
// loads.  Missing: kDefaultNetworkTimeout.  A value that is not a positive
// number up to kMaxNetworkTimeout also gives the default, and a line naming
// the setting (not its value) is written on standard output.
constexpr double kDefaultNetworkTimeout = 60.0;
// The longest time-out the interpreter's socket waits hold: it turns a
// socket's time-out into milliseconds in a C int (2**31 - 1 ms, a little
// under 24.9 days) for poll(), and into whole seconds in a C int for
// select() where there is no poll (the Windows build).  A longer one
// overflows that count and the wait has no bound at all.
constexpr double kMaxNetworkTimeout = 2147483.647;
double network_timeout(const qm::Init& m);

}  // namespace qs

#endif  // QS_SETTINGS_H
