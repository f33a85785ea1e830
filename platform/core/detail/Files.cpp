// Core's own file access: the loaders' whole-file read, the savers' replacing
// write and the temporary-file maker that platform/os builds on.
#include "platform/core/detail/Files.h"

#include "platform/core/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace core::detail {

int make_temp_file(const std::string& folder, std::string_view prefix, std::string& path, int* error) {
    static thread_local std::mt19937_64 rng{std::random_device{}() ^ (std::uint64_t(::getpid()) << 32)};
    const std::string base = IncludeTrailingPathDelimiter(folder) + std::string(prefix);
    int last = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + IntToHex(std::int64_t(rng() & 0xFFFFFFFFFFull), 10) + ".tmp";
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = std::move(name);
            if (error) *error = 0;
            return fd;
        }
        last = errno;
        if (last != EEXIST) break;
    }
    if (error) *error = last;
    return -1;
}

void save_file(const std::string& path, std::string_view data) {
    std::string dir = ExtractFilePath(path);
    std::string temp;
    auto fail = [&](int err) {
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, SysErrorMessage(err)}));
    };
    int made = 0;
    int fd = make_temp_file(dir.empty() ? std::string("./") : dir, "." + ExtractFileName(path) + ".", temp, &made);
    if (fd < 0) fail(made);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // keep the permissions of the file being replaced; a new file gets 0666 less the umask
    struct stat st;
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            ::unlink(name.data());
            fail(EISDIR);
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const char* p = data.data();
    std::size_t left = data.size();
    int err = 0;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += w;
        left -= std::size_t(w);
    }
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    // On the disk before it takes the name: a failed flush leaves the old file.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(name.data(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(name.data());
        fail(err);
    }
    const std::string folder = ExtractFileDir(path);
    if (int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

namespace {

// The files noted, looked up by identity: noting a file costs the same
// however many were noted before (a scan notes every file it takes).
struct ReadFileKey {
    std::uint64_t device, inode;
    bool operator==(const ReadFileKey&) const = default;
};
struct ReadFileKeyHash {
    std::size_t operator()(const ReadFileKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.inode * 0x9E3779B97F4A7C15ull ^ k.device);
    }
};
struct ReadFiles {
    std::vector<ReadFile> files;  // in the order first noted
    std::vector<char> held;       // per file: held against the standard streams
    std::unordered_map<ReadFileKey, std::size_t, ReadFileKeyHash> index;  // -> files
    std::vector<std::size_t> databases;  // the entries flagged database, -> files
};

std::mutex g_read_mutex;
ReadFiles g_read;  // guarded by g_read_mutex
std::atomic<std::uint64_t> g_read_generation{0};

// Raises when a standard stream goes into the regular file (device, inode).
void refuse_standard_streams(std::uint64_t device, std::uint64_t inode, const std::string& name) {
    for (const auto& [fd, stream] : {std::pair{STDOUT_FILENO, "standard output"}, std::pair{STDERR_FILENO, "standard error"}}) {
        struct stat out {};
        if (::fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) continue;
        if (std::uint64_t(out.st_dev) != device || std::uint64_t(out.st_ino) != inode) continue;
        throw EFCreateError(Format("Cannot create file \"%s\". %s \"%s\"", {std::string(stream), "It is the input", name}));
    }
}

}  // namespace

std::string open_failure_reason(const std::string& path, int error) {
    if (path == "-" && error == ENOENT) return "Standard input is not read here: name a file (./- for a file named -)";
    return SysErrorMessage(error);
}

namespace {

// Notes the file; answers its entry and whether it is held against the
// standard streams already.
std::pair<std::size_t, bool> remember(std::uint64_t device, std::uint64_t inode, const std::string& name,
                                      bool database) {
    std::lock_guard<std::mutex> lock(g_read_mutex);
    const auto [at, fresh] = g_read.index.try_emplace(ReadFileKey{device, inode}, g_read.files.size());
    const std::size_t entry = at->second;
    if (fresh) {
        g_read.files.push_back(ReadFile{device, inode, name, database});
        g_read.held.push_back(0);
        if (database) g_read.databases.push_back(entry);
        ++g_read_generation;
    } else if (ReadFile& file = g_read.files[entry]; database && !file.database) {
        // Known as a database by any name, its companions are checked.
        file.database = true;
        file.name = name;
        g_read.databases.push_back(entry);
        ++g_read_generation;
    } else if (g_read.held[entry]) {
        return {entry, true};
    }
    return {entry, false};
}

}  // namespace

void remember_input(std::uint64_t device, std::uint64_t inode, const std::string& name) {
    remember(device, inode, name, false);
}

void note_input(std::uint64_t device, std::uint64_t inode, const std::string& name, bool database) {
    const auto [entry, held] = remember(device, inode, name, database);
    // Held against the standard streams already: they go where they went
    // then (the standard output's writer looks again itself).
    if (held) return;
    refuse_standard_streams(device, inode, name);
    std::lock_guard<std::mutex> lock(g_read_mutex);
    g_read.held[entry] = 1;
}

void note_input(int fd, const std::string& name) {
    struct stat in {};
    if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode)) return;
    note_input(std::uint64_t(in.st_dev), std::uint64_t(in.st_ino), name);
}

void refuse_standard_streams(int fd, const std::string& name) {
    struct stat in {};
    if (::fstat(fd, &in) != 0 || !S_ISREG(in.st_mode)) return;
    refuse_standard_streams(std::uint64_t(in.st_dev), std::uint64_t(in.st_ino), name);
}

std::vector<ReadFile> read_files() {
    std::lock_guard<std::mutex> lock(g_read_mutex);
    return g_read.files;
}

std::optional<ReadFile> read_file_of(std::uint64_t device, std::uint64_t inode) {
    std::lock_guard<std::mutex> lock(g_read_mutex);
    const auto at = g_read.index.find(ReadFileKey{device, inode});
    if (at == g_read.index.end()) return std::nullopt;
    return g_read.files[at->second];
}

std::vector<ReadFile> read_databases() {
    std::lock_guard<std::mutex> lock(g_read_mutex);
    std::vector<ReadFile> out;
    out.reserve(g_read.databases.size());
    for (const std::size_t at : g_read.databases) out.push_back(g_read.files[at]);
    return out;
}

std::uint64_t read_files_generation() { return g_read_generation.load(); }

std::string read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto fail = [&](int err) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, open_failure_reason(path, err)}));
    };
    if (fd < 0) fail(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(EISDIR);
    }
    try {
        note_input(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail(err);
        }
        if (r == 0) break;
        out.append(buf, std::size_t(r));
    }
    ::close(fd);
    return out;
}

RegularFile load_regular_file(const std::string& path, std::size_t max_bytes) {
    RegularFile file;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        file.not_regular = !S_ISDIR(st.st_mode);
        return file;
    }
    // Swapped for something else after the look: opened without waiting and
    // looked at again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.error = EINVAL;
        file.not_regular = true;
        return file;
    }
    note_input(fd, path);
    file.size = std::uint64_t(st.st_size);
    if (file.size > max_bytes) {
        file.error = EFBIG;
        return file;
    }
    // As large as the file was when opened, and no more: one that grows
    // meanwhile is read to that size.
    file.bytes.resize(static_cast<std::size_t>(file.size));
    std::size_t got = 0;
    while (got < file.bytes.size()) {
        const ssize_t r = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            file.error = errno;
            file.bytes.clear();
            return file;
        }
        if (r == 0) break;
        got += std::size_t(r);
    }
    file.bytes.resize(got);
    return file;
}

std::string read_regular_file(const std::string& path, std::size_t max_bytes) {
    RegularFile file = load_regular_file(path, max_bytes);
    if (file.error == 0) return std::move(file.bytes);
    const std::string reason = file.error == EFBIG    ? "Larger than " + std::to_string(max_bytes) + " bytes"
                               : file.not_regular    ? std::string("Not a regular file")
                                                      : SysErrorMessage(file.error);
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, reason}));
}

}  // namespace core::detail
