#include "platform/graphics/qt/FontFiles.h"

#include "platform/os/OpenFiles.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <string>
#include <vector>

namespace graphics::qt {

namespace {

// The paths of a list fontconfig hands out, the list then let go.
void take_paths(FcStrList* list, std::vector<std::string>& paths) {
    if (!list) return;
    while (const FcChar8* path = FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(path));
    FcStrListDone(list);
}

std::mutex g_fontconfig_mutex;
FcConfig* g_fontconfig_noted = nullptr;  // the configuration whose files are noted (compared, never used)

}  // namespace

void note_font_configuration_files() {
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> lock(g_fontconfig_mutex);
        // The configuration in use (the one Qt reads its fonts through),
        // loaded now when nothing has asked for it yet.
        FcConfig* config = FcConfigReference(nullptr);
        if (!config || config == g_fontconfig_noted) {
            if (config) FcConfigDestroy(config);
            return;
        }
        take_paths(FcConfigGetConfigFiles(config), files);
        std::vector<std::string> folders;
        take_paths(FcConfigGetFontDirs(config), folders);
        for (const std::string& folder : folders) {
            FcChar8* cache_file = nullptr;
            if (FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(folder.c_str()), config, &cache_file))
                FcDirCacheUnload(cache);
            if (cache_file) {
                files.emplace_back(reinterpret_cast<const char*>(cache_file));
                FcStrFree(cache_file);
            }
        }
        g_fontconfig_noted = config;
        FcConfigDestroy(config);
    }
    // (A folder among them, conf.d, is passed by: only regular files are noted.)
    for (const std::string& file : files) os::note_read_file(file);
}

}  // namespace graphics::qt
