// libFuzzer target over connection strings, as every connection reads them
// before the driver manager sees them: any text is split into its keys and
// values, translated into the ODBC connection string of its kind (an ODBC
// string, or a SQL Server string for the FreeTDS driver), every value is
// quoted as the translation quotes it, and its keys are checked as every
// connection checks them. Each must end in a result or in
// Exception (EDatabaseError for what cannot be passed), never a crash, a
// hang or another exception; a value quoted for ODBC reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/data/ConnectionKeys.h"
#include "platform/data/ConnectionString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [key, value] : data::parse_connection_string(text)) {
            try {
                const std::string quoted = data::odbc_quote(value);
                // Braces are the one quoting ODBC knows: what they hold is the value as it stands.
                if (quoted.size() >= 2 && quoted.front() == '{' && quoted.substr(1, quoted.size() - 2) != value)
                    __builtin_trap();
            } catch (const Exception&) {
            }
            (void)key;
        }
    } catch (const Exception&) {
    }
    try {
        (void)data::odbc_connection_string(text);
    } catch (const Exception&) {
    }
    // The keys a connection may use, read as the driver manager reads them.
    try {
        (void)data::connection_string_problem(text);
    } catch (const Exception&) {
    }
    return 0;
}
