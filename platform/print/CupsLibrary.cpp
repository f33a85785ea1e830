#include "platform/print/CupsLibrary.h"

#include "platform/os/SharedLibrary.h"

#include <mutex>

namespace print::detail {

namespace {

// The soname of the libcups 2 interface, the one the header describes.
constexpr const char* kSoname = "libcups.so.2";

CupsLibrary load() {
    CupsLibrary lib;
    // Kept for the life of the process (never unloaded): its functions may
    // be reached from any thread until the end.
    static auto* const library = new os::SharedLibrary(os::SharedLibrary::open(kSoname));
    if (!library->loaded()) {
        lib.Error = std::string(kSoname) + " cannot be loaded";
        return lib;
    }
#define TAMBLERO_CUPS_LOOKUP(name)                                         \
    lib.name = reinterpret_cast<decltype(lib.name)>(library->symbol(#name)); \
    if (!lib.name && lib.Error.empty()) lib.Error = std::string(kSoname) + " has no " #name;
    TAMBLERO_CUPS_FUNCTIONS(TAMBLERO_CUPS_LOOKUP)
#undef TAMBLERO_CUPS_LOOKUP
    return lib;
}

}  // namespace

const CupsLibrary& cups_library() {
    static std::once_flag once;
    static CupsLibrary lib;
    std::call_once(once, [] { lib = load(); });
    return lib;
}

}  // namespace print::detail
