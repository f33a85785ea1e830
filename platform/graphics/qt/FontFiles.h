#pragma once
// The files fontconfig read for the process, as fontconfig accounts for
// them itself: Qt finds its fonts through fontconfig, which parses its
// configuration files and reads the caches of its font folders once and
// closes them (a cache small enough is read, not mapped), so neither the
// process's descriptors nor its mappings show them.

namespace graphics::qt {

// Notes as read (os::note_read_file) the configuration files fontconfig
// parsed (FcConfigGetConfigFiles: fonts.conf, the files of conf.d, the
// user's fonts.conf, FONTCONFIG_FILE's) and the cache file of every font
// folder it knows (FcConfigGetFontDirs, each cache as FcDirCacheLoad names
// it), for the configuration in use; once for each configuration. The Qt
// graphics units install it as os::library_read_files_call, so no output of
// a command that draws or measures text replaces one of them.
void note_font_configuration_files();

}  // namespace graphics::qt
