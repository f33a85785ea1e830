#pragma once
// The bank code of billing-tool's --bank option, and the refusal of a wrong
// invocation.

#include "billing/TitleJson.h"
#include "platform/core/SysUtils.h"

#include <string>

namespace billing::tool {

// A wrong invocation (a missing or malformed argument): the tool says what is
// wrong, prints the command's usage and exits 2.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

// A bank code as the user gives it: one to three digits ("1" is bank 001),
// read as a title's Banco.Codigo is.
inline std::string bank_code(const std::string& s) {
    if (s.empty() || !billing::is_bank_code(s)) throw UsageError("Código de banco inválido: \"" + s + "\" (esperados até 3 dígitos)");
    return s;
}

}  // namespace billing::tool
