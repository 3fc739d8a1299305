// The statements that read the host's pickled data files while a module
// loads (calendarData, climateData).
#ifndef QS_PICKLED_DATA_H
#define QS_PICKLED_DATA_H

#include "qm/qm.h"

namespace qs {
namespace pickled {

// f1 = open(os.path.join(rutaActual, fichero), "rb"); returns the file.
// `open` is the interpreter's builtin, taken first, as the statement
// evaluates it; `os` and `rutaActual` are read back as module globals.
qm::Ref open(qm::Init& m, const char* fichero);

// nombre = pickle.load(f1)
void load(qm::Init& m, const char* nombre);

// f1.close()
void close(qm::Init& m);

// Closes the opened file when the load stops on an error, keeping that
// error as the one that passes on.
class CloseOnFailure {
public:
    explicit CloseOnFailure(const qm::Ref& f);
    ~CloseOnFailure();
    CloseOnFailure(const CloseOnFailure&) = delete;
    CloseOnFailure& operator=(const CloseOnFailure&) = delete;

private:
    qm::Ref f_;
    int pending_;
};

}  // namespace pickled
}  // namespace qs

#endif  // QS_PICKLED_DATA_H
