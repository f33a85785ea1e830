#pragma once
// libcups, loaded when a printer is first asked for rather than when the
// program starts: a run that writes a page stream or a PDF never talks to
// CUPS, and loading the library with what it needs (TLS, Kerberos, service
// discovery) would cost every start of every tool. Private to platform/print.

#include <cups/cups.h>

#include <string>

namespace print::detail {

// The functions the print device calls, by their own names.
#define TAMBLERO_CUPS_FUNCTIONS(F)                                                                                 \
    F(cupsAddOption) F(cupsCancelDestJob) F(cupsConnectDest) F(cupsCopyDestInfo) F(cupsCreateDestJob)             \
    F(cupsEncryption) F(cupsFindDestDefault) F(cupsFindDestSupported) F(cupsFinishDestDocument)                   \
    F(cupsFreeDestInfo) F(cupsFreeDests) F(cupsFreeOptions) F(cupsGetDestMediaByIndex) F(cupsGetDestMediaCount)   \
    F(cupsGetDestMediaDefault) F(cupsGetDestWithURI) F(cupsGetDests2) F(cupsGetNamedDest) F(cupsGetOption)        \
    F(cupsLastError) F(cupsLastErrorString) F(cupsServer) F(cupsStartDestDocument) F(cupsWriteRequestData)        \
    F(httpClose) F(httpConnect2) F(httpSetTimeout) F(ippGetCount) F(ippGetInteger) F(ippGetResolution)            \
    F(ippGetString) F(ippGetValueTag) F(ippPort)

struct CupsLibrary {
#define TAMBLERO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    TAMBLERO_CUPS_FUNCTIONS(TAMBLERO_CUPS_POINTER)
#undef TAMBLERO_CUPS_POINTER
    // Why the library could not be loaded ("" when it was).
    std::string Error;
    bool Loaded() const { return Error.empty(); }
};

// The library, loaded on the first call (from any thread); its Error says
// why it is missing, and then none of its functions may be called.
const CupsLibrary& cups_library();

}  // namespace print::detail
