/*
 * Finds what the process holds open or has mapped, and refuses an output that would land on a file
 * it read. open_handles lists /proc/self/fd, open_regular_files looks up each descriptor's regular
 * file and names it, and opened_since compares two such lists. Reads are recorded by device and
 * inode through core::detail::note_input or remember_input. refuse_output_over_read_files first
 * lets the library slot and the memory map add their files. It then matches the output, by
 * identity and by the path a link-following writer would create, against every recorded file and
 * each read database's companions.
 */
#include "platform/os/OpenFiles.h"

#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"
#include "platform/os/StandardOutput.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <cstdlib>
#include <optional>

namespace os {

namespace {

// readlink does not end its text with a terminator, so the string is built from the length it
// returns. A failure (not a link, or gone) gives nullopt.
std::optional<std::string> read_link(const std::string& path) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return std::nullopt;
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// realpath with a null buffer allocates its result with malloc, hence the free once it is copied.
std::optional<std::string> real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Where a writer that follows links would put `path`: its folder resolved,
// and its name, the links at the name followed (a link to nothing names
// the file it would make).
std::optional<std::string> written_path(std::string path) {
    // Follows at most 40 links at the name. A relative target is taken from the link's own folder:
    // "out/a" linking to "b" becomes "out/b". A dangling link's target has no status, so the walk
    // stops there and that target is the path kept.
    for (int links = 0; links < 40; ++links) {
        const auto status = link_status(path);
        if (!status || !status->is_link()) break;
        const auto target = read_link(path);
        if (!target) break;
        const std::size_t slash = path.rfind('/');
        path = (*target)[0] == '/' || slash == std::string::npos ? *target : path.substr(0, slash + 1) + *target;
    }
    // Only the folder is resolved, since the name may not exist yet. "a" gives ".", "/a" gives
    // "/", and "x/y/a" gives "x/y".
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto real_dir = real_path(dir);
    // An empty name (a path ending in '/') or a dot entry names no file a writer could create.
    if (!real_dir || name.empty() || name == "." || name == "..") return std::nullopt;
    // The root folder resolves to "/", so it is dropped to avoid "//": "/" with "a" gives "/a".
    return (*real_dir == "/" ? "" : *real_dir) + "/" + name;
}

// The files SQLite keeps beside a database while it reads or writes it.
constexpr const char* kCompanions[] = {"-wal", "-journal", "-shm"};

// "-" is named in words rather than shown as a dash, and the message names the read file that
// matched.
[[noreturn]] void refuse(const std::string& output, const std::string& input, ToolLanguage language) {
    const bool portuguese = language == ToolLanguage::portuguese;
    const std::string out_name = output != "-" ? output : portuguese ? "saída padrão" : "standard output";
    throw EFCreateError(Format("Cannot create file \"%s\". %s \"%s\"",
                               {out_name, portuguese ? "É o arquivo de entrada" : "It is the input", input}));
}

// The companion of the database `input` that `out` is, or `written` would
// make; empty: none.
std::string matched_companion(const std::optional<FileStatus>& out, const std::optional<std::string>& written,
                              const std::string& input) {
    // The companions stand beside the file itself, wherever a name led to it.
    const std::string base = real_path(input).value_or(input);
    // There are two ways to match. An existing regular output with a companion's device and inode
    // matches, and so does a would-be path equal to the companion's name, e.g. "db.sqlite-wal" for
    // the base "db.sqlite".
    for (const char* suffix : kCompanions) {
        const std::string companion = base + suffix;
        const auto status = file_status(companion);
        if (out && out->is_regular() && status && status->is_regular() && out->id == status->id) return companion;
        if (written && *written == companion) return companion;
    }
    return {};
}

// The read file `out` is, found by its identity, else the companion of a read
// database it is or `written` would make; empty: none.
std::string matched_read_file(const std::optional<FileStatus>& out, const std::optional<std::string>& written) {
    // Identity against any recorded read file is tried first. Only then are the read databases'
    // companions tried, which may not exist yet.
    if (out && out->is_regular())
        if (const auto file = core::detail::read_file_of(out->id.device, out->id.inode)) return file->name;
    for (const core::detail::ReadFile& database : core::detail::read_databases()) {
        std::string name = matched_companion(out, written, database.name);
        if (!name.empty()) return name;
    }
    return {};
}

}  // namespace

// The descriptor that opendir holds for the listing is left out, and entries that are not wholly
// digits ("." and "..") are dropped. Without /proc the list is empty.
std::vector<int> open_handles() {
    std::vector<int> handles;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return handles;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long handle = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || handle == own) continue;
        handles.push_back(static_cast<int>(handle));
    }
    ::closedir(dir);
    return handles;
}

// A descriptor closed between the listing and handle_status drops out. A path that readlink cannot
// give is kept as an empty string.
std::vector<OpenFile> open_regular_files() {
    std::vector<OpenFile> files;
    for (const int handle : open_handles()) {
        const auto status = handle_status(handle);
        if (!status || !status->is_regular()) continue;
        const auto path = read_link("/proc/self/fd/" + std::to_string(handle));
        files.push_back(OpenFile{handle, status->id, path.value_or(std::string())});
    }
    return files;
}

// A file counts as held only when both its descriptor number and its identity appear together in
// before.
std::vector<OpenFile> opened_since(const std::vector<OpenFile>& before, const std::vector<OpenFile>& now) {
    std::vector<OpenFile> out;
    for (const OpenFile& file : now) {
        const bool held = std::any_of(before.begin(), before.end(), [&](const OpenFile& old) {
            return old.handle == file.handle && old.id == file.id;
        });
        if (!held) out.push_back(file);
    }
    return out;
}

// Only an existing regular file is noted; a missing path or a folder is skipped without error.
void note_read_file(const std::string& path, bool database) {
    const auto status = file_status(path);
    if (!status || !status->is_regular()) return;
    core::detail::note_input(status->id.device, status->id.inode, path, database);
}

void note_read_file(const FileIdentity& id, const std::string& name) {
    core::detail::note_input(id.device, id.inode, name);
}

// Each line of /proc/self/maps is one mapping. A file mapped in several segments is looked up only
// once, thanks to seen.
void note_mapped_files() {
    const std::string maps = read_system_file("/proc/self/maps");
    std::set<std::string> seen;
    for (std::size_t at = 0; at < maps.size();) {
        std::size_t end = maps.find('\n', at);
        if (end == std::string::npos) end = maps.size();
        const std::string_view line(maps.data() + at, end - at);
        // at moves past the newline. On a last line without one it goes past the end, which ends
        // the loop.
        at = end + 1;
        // ADDRESS PERMS OFFSET DEV INODE PATH: the path starts at the first '/'
        // after the inode; a file gone from its folder is "(deleted)".
        const std::size_t slash = line.find('/');
        // Anonymous mappings and entries such as [heap] or [stack] contain no '/', so they are
        // skipped.
        if (slash == std::string_view::npos || line.ends_with(" (deleted)")) continue;
        std::string path(line.substr(slash));
        if (!seen.insert(path).second) continue;
        const auto status = file_status(path);
        if (status && status->is_regular()) core::detail::remember_input(status->id.device, status->id.inode, path);
    }
}

// Library and mapped files are noted before the output is looked up, so that a font or
// configuration a library holds already counts as read.
void refuse_output_over_read_files(const std::string& output, ToolLanguage language) {
    if (!read_files_protected()) return;
    if (const auto library = library_read_files_call.get()) library();
    note_mapped_files();
    // For "-" the output is descriptor 1, which is already open, so there is no would-be path to
    // compare.
    const auto out = output == "-" ? handle_status(1) : file_status(output);
    const auto written = output == "-" ? std::nullopt : written_path(output);
    const std::string matched = matched_read_file(out, written);
    if (!matched.empty()) refuse(output, matched, language);
}

// A descriptor's file already exists, so only its identity is compared.
std::string read_file_behind(int fd) { return matched_read_file(handle_status(fd), std::nullopt); }

}  // namespace os
