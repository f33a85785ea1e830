// libFuzzer target over INI files: any bytes, stored as the file, must read
// (sections, their keys and values, each value as every kind) and take a
// write, never a crash, a hang or a runaway allocation; reading the key just
// written answers what was written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/IniFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "platform/os/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = os::create_temp_file("ini_fuzz_");
    TFileStream(path, fmCreate).WriteBuffer(data, int64_t(size));
    TIniFile ini(path);
    try {
        TStringList sections;
        ini.ReadSections(sections);
        for (int s = 0; s < sections.Count() && s < 16; ++s) {
            const std::string section = sections[s];
            TStringList keys, values;
            ini.ReadSection(section, keys);
            ini.ReadSectionValues(section, values);
            for (int k = 0; k < keys.Count() && k < 16; ++k) {
                const std::string key = keys[k];
                (void)ini.ReadString(section, key, "");
                (void)ini.ReadInteger(section, key, 0);
                (void)ini.ReadBool(section, key, false);
                (void)ini.ReadFloat(section, key, 0);
                (void)ini.ReadDate(section, key, 0);
                (void)ini.ValueExists(section, key);
            }
        }
        ini.WriteString("Fuzz", "Key", "value 1");
        if (ini.ReadString("Fuzz", "Key", "") != "value 1") __builtin_trap();
        if (sections.Count() > 0) {
            const std::string first = sections[0];
            TStringList keys;
            ini.ReadSection(first, keys);
            if (keys.Count() > 0) ini.DeleteKey(first, keys[0]);
            ini.EraseSection(first);
        }
    } catch (const Exception&) {
    }
    return 0;
}
