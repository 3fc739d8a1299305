// The entry point of the data-file reader (see data_reader.h): a reading,
// and how it stops, turned into its Outcome.
#include "data_reader.h"

#include "reader.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace materialsstore {

namespace reading {

void refuse(const char* fmt, ...) {
    char what[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    throw Refusal{what};
}

}  // namespace reading

Outcome read_data_stream(const char* data, std::int64_t size, long depth_limit, bool text_only,
                         const Classes& classes, std::uint64_t work_before, std::uint64_t held_before) {
    using namespace reading;
    Outcome out;
    Reader reader(data, size, depth_limit, text_only, classes, work_before);
    try {
        reader.hold_file(held_before);
        out.value = reader.run();
        out.kind = Outcome::kBuilt;
    } catch (const Refusal& r) {
        out.kind = Outcome::kRefused;
        out.why = r.why;
    } catch (const Fault& f) {
        out.kind = Outcome::kFault;
        out.ended = f.ended;
        out.faulty = reader.fault_start() - reader.begin();
        out.checked = reader.fault_end() - reader.begin();
    } catch (const std::bad_alloc&) {
        // The reader's own tables did not fit in memory: the objects would not.
        out.kind = Outcome::kRefused;
        out.why = too_much_memory(size) + ": no cabe en su memoria";
    }
    out.binary = reader.binary();
    out.work = reader.work_done();
    return out;
}

}  // namespace materialsstore
