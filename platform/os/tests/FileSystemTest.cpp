// Status and identity, folders, random bytes, the exclusive lock, the probe
// file, and atomic replacement and temporary files as seen from outside.

#include "platform/os/Files.h"
#include "platform/os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/os/tests/TempFolder.h"

namespace fs = std::filesystem;
using ostest::TempFolder;

namespace {

// Writes Text as the whole content of P, creating or truncating it; binary mode keeps every byte
// as given.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Reads the whole file into a string; a file that cannot be opened gives an empty string, since
// the iterator starts at its end.
std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Builds a regular file, a folder, a link to the file, a link to a missing name and a hard link,
// then checks kind and identity through each way of asking.
TEST(OsFileSystem, StatusAndIdentity) {
    TempFolder t;
    put(t.dir / "a", "12345");
    fs::create_directory(t.dir / "d");
    fs::create_symlink(t.dir / "a", t.dir / "link");
    fs::create_symlink(t.dir / "gone", t.dir / "dangling");
    fs::create_hard_link(t.dir / "a", t.dir / "hard");
    struct Case {
        const char* name;
        bool follow;
        // The test follows the link when Follow is set (file_status) and asks about the name
        // itself when it is not (link_status).
        std::optional<os::FileKind> kind;  // nullopt: absent
    };
    const Case cases[] = {
        {"a", true, os::FileKind::regular},    {"d", true, os::FileKind::directory},
        {"link", true, os::FileKind::regular}, {"link", false, os::FileKind::link},
        {"dangling", true, std::nullopt},      {"dangling", false, os::FileKind::link},
        {"none", true, std::nullopt},          {"none", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string p = (t.dir / c.name).string();
        const auto s = c.follow ? os::file_status(p) : os::link_status(p);
        // ASSERT rather than EXPECT, so *c.kind below is only read when both sides agree that a
        // status exists.
        ASSERT_EQ(s.has_value(), c.kind.has_value()) << c.name;
        if (s) {
            EXPECT_EQ(s->kind, *c.kind) << c.name;
        }
    }
    EXPECT_FALSE(os::file_status("").has_value());

    const auto a = os::file_status((t.dir / "a").string());
    EXPECT_EQ(a->size, 5);
    // mtime is the whole seconds of mtime_ns; for example, mtime_ns 1700000000123456789 gives
    // mtime 1700000000.
    EXPECT_EQ(a->mtime, a->mtime_ns / 1000000000);
    // id belongs to the file, not the name: a hard link and a followed link share it, while the
    // link's own status and the folder do not.
    EXPECT_EQ(os::file_status((t.dir / "hard").string())->id, a->id);    // same file, other name
    EXPECT_EQ(os::file_status((t.dir / "link").string())->id, a->id);    // followed
    EXPECT_NE(os::link_status((t.dir / "link").string())->id, a->id);    // the link itself
    EXPECT_NE(os::file_status((t.dir / "d").string())->id, a->id);

    auto f = TFileStream::TryOpen((t.dir / "a").string(), fmOpenRead);
    ASSERT_NE(f, nullptr);
    // A status from an open handle names the same file as its path; handle -1 gives none.
    EXPECT_EQ(os::handle_status(f->Handle())->id, a->id);
    EXPECT_FALSE(os::handle_status(-1).has_value());
    for (os::FileTime w : {os::FileTime::created, os::FileTime::modified, os::FileTime::accessed})
        EXPECT_TRUE(os::handle_time(f->Handle(), w).has_value());
    // handle_time is compared with the whole-second mtime, so it is expected in whole seconds.
    EXPECT_EQ(*os::handle_time(f->Handle(), os::FileTime::modified), a->mtime);
    EXPECT_FALSE(os::handle_time(-1, os::FileTime::modified).has_value());
}

TEST(OsFileSystem, PermissionsAndRemoval) {
    TempFolder t;
    const std::string a = (t.dir / "a").string();
    put(a, "x");
    EXPECT_TRUE(os::set_file_mode(a, 0640));
    EXPECT_EQ(os::file_status(a)->mode, 0640u);
    EXPECT_TRUE(os::file_status(a)->owner_may_write());
    EXPECT_TRUE(os::set_file_mode(a, 0440));
    EXPECT_FALSE(os::file_status(a)->owner_may_write());
    // New files get no bits outside 0666, so no execute or special bits whatever the umask.
    EXPECT_EQ(os::new_file_mode() & ~0666u, 0u);
    EXPECT_FALSE(os::set_file_mode((t.dir / "none").string(), 0600));
    EXPECT_TRUE(os::may_write(t.dir.string()));
    // remove_file refuses a folder; the second removal fails because the file is already gone.
    EXPECT_FALSE(os::remove_file(t.dir.string()));  // never a folder
    EXPECT_TRUE(os::remove_file(a));
    EXPECT_FALSE(os::remove_file(a));
    EXPECT_FALSE(os::remove_file(""));
}

TEST(OsFileSystem, FoldersAndWalking) {
    TempFolder t;
    EXPECT_TRUE(os::make_dir((t.dir / "d").string()));
    // make_dir accepts a folder that already exists but creates no missing parents and fails where
    // a file holds the name.
    EXPECT_TRUE(os::make_dir((t.dir / "d").string()));  // already there
    EXPECT_FALSE(os::make_dir((t.dir / "x/y").string()));
    put(t.dir / "f", "");
    EXPECT_FALSE(os::make_dir((t.dir / "f").string()));  // a file holds the name
    fs::create_symlink(t.dir / "f", t.dir / "l");
    put(t.dir / ".hidden", "h");

    auto entries = os::list_dir(t.dir.string());
    // list_dir's order is not relied on; the entries are sorted by name first.
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    std::vector<std::pair<std::string, os::FileKind>> seen;
    // The entries include hidden names but not "." or "..", and a link is reported as a link, not
    // as what it names.
    for (const auto& e : entries) seen.emplace_back(e.name, e.status.kind);
    const std::vector<std::pair<std::string, os::FileKind>> want{{".hidden", os::FileKind::regular},
                                                                 {"d", os::FileKind::directory},
                                                                 {"f", os::FileKind::regular},
                                                                 {"l", os::FileKind::link}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(os::list_dir((t.dir / "none").string()).empty());
    EXPECT_TRUE(os::list_dir((t.dir / "d").string()).empty());
    EXPECT_EQ(os::current_dir().back(), '/');
    // Appending "" gives fs::current_path a trailing separator, to match current_dir's trailing
    // '/'.
    EXPECT_EQ(fs::path(os::current_dir()), fs::current_path() / "");
}

// A folder a killed run left: removed when no one holds it, it is this
// user's and it holds nothing but its leftovers; never through a link, and
// never a folder that is held, another user's, or holds anything else.
TEST(OsFileSystem, AnAbandonedFolderIsRemovedOnlyWhenItIsSafe) {
    TempFolder t;
    // Only names ending in ".tmp" count as leftovers; any other entry keeps the folder.
    const auto leftover = [](std::string_view name) { return name.ends_with(".tmp"); };
    const std::string base = t.dir.string();
    fs::create_directories(t.dir / "dead");
    put(t.dir / "dead/arc1.tmp", "half");
    EXPECT_TRUE(os::remove_abandoned_folder(base, "dead", leftover));
    EXPECT_FALSE(fs::exists(t.dir / "dead"));

    fs::create_directories(t.dir / "other");
    put(t.dir / "other/arc1.tmp", "half");
    put(t.dir / "other/notes.txt", "not a leftover");
    EXPECT_FALSE(os::remove_abandoned_folder(base, "other", leftover));
    // The file that is no leftover is still there.
    EXPECT_EQ(fs::directory_iterator(t.dir / "other")->path().filename(), "notes.txt");

    fs::create_directories(t.dir / "held");
    put(t.dir / "held/arc1.tmp", "being written");
    os::FolderLock lock;
    // A lock held in this same process is enough to keep the folder.
    ASSERT_EQ(lock.acquire((t.dir / "held").string()), os::FolderLock::Result::locked);
    EXPECT_FALSE(os::remove_abandoned_folder(base, "held", leftover));
    EXPECT_TRUE(fs::exists(t.dir / "held/arc1.tmp"));

    fs::create_directories(t.dir / "target");
    put(t.dir / "target/arc1.tmp", "someone's");
    // A link to a folder is refused; the link stays and the leftover in its target is untouched.
    fs::create_directory_symlink(t.dir / "target", t.dir / "link");
    EXPECT_FALSE(os::remove_abandoned_folder(base, "link", leftover));
    EXPECT_TRUE(fs::is_symlink(t.dir / "link"));
    EXPECT_TRUE(fs::exists(t.dir / "target/arc1.tmp"));

    // A link is no leftover: it stays, and the folder with it; what it names is untouched.
    fs::create_directories(t.dir / "dead2");
    // A link named like a leftover still blocks removal, and the file it names survives.
    fs::create_symlink(t.dir / "target/arc1.tmp", t.dir / "dead2/arc2.tmp");
    EXPECT_FALSE(os::remove_abandoned_folder(base, "dead2", leftover));
    EXPECT_TRUE(fs::exists(t.dir / "target/arc1.tmp"));

    // Only root can hand the folder to another user (uid 65534), so this case runs only there.
    if (::geteuid() == 0) {
        fs::create_directories(t.dir / "theirs");
        ASSERT_EQ(::chown((t.dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(os::remove_abandoned_folder(base, "theirs", leftover));
        EXPECT_TRUE(fs::exists(t.dir / "theirs"));
    }
    // The empty name, ".", ".." and a name that climbs back out are each refused.
    for (const char* name : {"", ".", "..", "dead/.."}) EXPECT_FALSE(os::remove_abandoned_folder(base, name, leftover));
}

TEST(OsFileSystem, ProbeAndRandomBytes) {
    TempFolder t;
    // The probe file is created and removed again, leaving the folder empty; in a missing folder,
    // creation fails with ENOENT and nothing is removed.
    const os::Probe ok = os::probe_create(t.dir.string(), "arc");
    EXPECT_EQ(ok.create_error, 0);
    EXPECT_TRUE(ok.removed);
    EXPECT_TRUE(fs::is_empty(t.dir));
    const os::Probe missing = os::probe_create((t.dir / "none").string(), "arc");
    EXPECT_EQ(missing.create_error, ENOENT);
    EXPECT_FALSE(missing.removed);

    std::set<std::string> seen;
    // Eight draws of 32 bytes must all differ; a zero-length request with a null buffer must
    // simply return.
    for (int i = 0; i < 8; ++i) {
        std::string b(32, '\0');
        os::random_bytes(b.data(), b.size());
        seen.insert(b);
    }
    EXPECT_EQ(seen.size(), 8u);
    os::random_bytes(nullptr, 0);
}

// A probe a process killed outright left (an empty file of this account
// named like a probe, held by no one) is removed; a probe a live process
// holds, a file with content, another account's, a link and other names
// stay.
TEST(OsFileSystem, OnlyAbandonedProbesAreRemoved) {
    TempFolder t;
    const fs::path dir = t.dir / "copias";
    fs::create_directories(dir);
    fs::create_directories(t.dir / "elsewhere");
    // The kept names differ from the removed ones by a shorter tail, letters outside hexadecimal,
    // another prefix or an extra suffix.
    const std::set<std::string> gone = {"arc0123456789.tmp", "arcABCDEF0123.tmp"};
    std::set<std::string> kept = {"arc1111111111.tmp", "arc2222222222.tmp", "arc012345678.tmp", "arcXYZXYZXYZX.tmp",
                                  "zip0123456789.tmp", "arc0123456789.tmp.1"};
    for (const auto& name : gone) put(dir / name, "");
    for (const auto& name : kept) put(dir / name, "");
    // Giving this name content makes it a file being written, so it is kept.
    put(dir / "arc1111111111.tmp", "an archive being written");
    const int live = ::open((dir / "arc2222222222.tmp").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    // An flock held through this process's own descriptor marks the probe as held by a live
    // process; it is closed only after the sweep.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    put(t.dir / "elsewhere" / "target", "");
    // A link named like a probe stays, and the file it leads to is untouched.
    fs::create_symlink(t.dir / "elsewhere" / "target", dir / "arc3333333333.tmp");
    kept.insert("arc3333333333.tmp");
    if (::geteuid() == 0) {
        put(dir / "arc4444444444.tmp", "");
        ASSERT_EQ(::chown((dir / "arc4444444444.tmp").c_str(), 65534, 65534), 0);
        kept.insert("arc4444444444.tmp");
    }
    // The return value counts the probes removed.
    EXPECT_EQ(os::remove_abandoned_probes(dir.string(), "arc"), int(gone.size()));
    ::close(live);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(fs::exists(t.dir / "elsewhere" / "target"));
}

TEST(OsFileSystem, LockIsExclusiveAndSeesReplacement) {
    TempFolder t;
    const std::string a = (t.dir / "a.zip").string();
    put(a, "old");
    os::FileLock first, second;
    EXPECT_EQ(first.acquire((t.dir / "none").string()), os::FileLock::Result::missing);
    // A missing name gives missing, a folder gives failed, and a second holder of a held file
    // gives busy.
    EXPECT_EQ(first.acquire(t.dir.string()), os::FileLock::Result::failed);  // a folder
    EXPECT_EQ(first.acquire(a), os::FileLock::Result::locked);
    EXPECT_EQ(second.acquire(a), os::FileLock::Result::busy);
    EXPECT_TRUE(first.unchanged());
    put(t.dir / "b", "new");
    // rename puts another file under the held name; unchanged() then turns false, and because the
    // lock belongs to the old file, the new one can be locked.
    fs::rename(t.dir / "b", a);  // another file under the name
    EXPECT_FALSE(first.unchanged());
    EXPECT_EQ(second.acquire(a), os::FileLock::Result::locked);  // the new file is free
    first.release();
    // After release, unchanged() is false.
    EXPECT_FALSE(first.unchanged());
}

TEST(OsFileSystem, ReplaceLeavesTheOldFileOnFailureAndTempFilesAreNew) {
    TempFolder t;
    const std::string target = (t.dir / "target.txt").string();
    put(target, "old");
    // write_file replaces the content but keeps the replaced file's mode 0604.
    os::set_file_mode(target, 0604);
    os::write_file(target, "new");
    EXPECT_EQ(get(target), "new");
    EXPECT_EQ(os::file_status(target)->mode, 0604u);  // keeps the replaced file's permissions

    const std::string temp = os::create_temp_file("pre", t.dir.string());
    EXPECT_EQ(fs::path(temp).filename().string().rfind("pre", 0), 0u);
    EXPECT_EQ(os::file_status(temp)->mode, 0600u);
    EXPECT_EQ(os::file_status(temp)->size, 0);
    fs::remove(temp);

    // A target that cannot be replaced (a folder) raises and leaves no temporary file.
    fs::create_directory(t.dir / "folder");
    // A target that is a folder makes write_file throw EFCreateError, and the folder survives.
    EXPECT_THROW(os::write_file((t.dir / "folder").string(), "x"), EFCreateError);
    EXPECT_TRUE(fs::is_directory(t.dir / "folder"));
    fs::remove(t.dir / "folder");

    // A write that fails half-way (a file-size limit, which binds every user):
    // the replacement raises, the old file stays and no temporary file remains.
    const std::string big(1 << 16, 'b');
    // The file-size limit is set in a forked child, so it binds only that process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            os::write_file(target, big);
        } catch (const EWriteError& e) {
            ::_exit(e.Message() == "Disk full" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(get(target), "new");
    // Only the target is left in the folder, so the failed write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1);

    // A folder that refuses new files: the replacement fails and the old file stays.
    // Run as root, the check happens in a child that has given up root's privileges.
    fs::permissions(t.dir, fs::perms::owner_write, fs::perm_options::remove);
    // Returns a bit mask: 1 when write_file succeeded and 2 when create_temp_file succeeded; 0
    // means both were refused.
    auto refused = [&] {
        int faults = 0;
        try {
            os::write_file(target, "newer");
            faults |= 1;
        } catch (const EFCreateError&) {
        }
        try {
            os::create_temp_file("x", t.dir.string());
            faults |= 2;
        } catch (const EOSError&) {
        }
        return faults;
    };
    // may_write still answering true without owner write means privileges that ignore permissions;
    // of those, only root can test by switching account.
    if (!os::may_write(t.dir.string())) {
        EXPECT_EQ(refused(), 0);
    } else {
        if (::geteuid() != 0) GTEST_SKIP() << "running with privileges that ignore permissions";
        // Others get read and search rights, so the unprivileged child can reach the folder and
        // the target.
        fs::permissions(t.dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        const pid_t unprivileged = ::fork();
        ASSERT_GE(unprivileged, 0);
        if (unprivileged == 0) {
            const uid_t nobody = 65534;
            // Groups and the gid are dropped before the uid, since after setuid the process could
            // no longer change them; exit 8 if any step fails, and 4 if the folder is still
            // writable.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(8);
            ::_exit(os::may_write(t.dir.string()) ? 4 : refused());
        }
        int code = -1;
        ::waitpid(unprivileged, &code, 0);
        EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << code;
    }
    // Write permission comes back so the folder's content can be checked and TempFolder can clean
    // up.
    fs::permissions(t.dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(get(target), "new");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"target.txt"});
}

TEST(OsFileSystem, FileBytesMapsOrCopiesAndRefusesWhatCannotBeRead) {
    TempFolder dir;
    const fs::path text = dir.dir / "bytes.bin";
    std::string content(70000, '\0');
    // Each byte is its position times seven, truncated to char, so a shifted or wrong copy of the
    // 70000 bytes shows.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    put(text, content);
    const fs::path empty = dir.dir / "empty.bin";
    put(empty, "");

    const os::FileBytes mapped(text.string());
    ASSERT_EQ(mapped.size(), content.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()), content);
    // An empty file gives size 0 rather than an error; a missing file throws Exception.
    EXPECT_EQ(os::FileBytes(empty.string()).size(), 0u);
    EXPECT_THROW(os::FileBytes((dir.dir / "missing.bin").string()), Exception);
}
