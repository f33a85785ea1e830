#include "platform/os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/ServiceSlot.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Files.h"
#include "platform/os/SignalCleanup.h"
#include "platform/os/tests/InChild.h"
#include "platform/os/tests/TempFolder.h"

namespace fs = std::filesystem;
using ostest::TempFolder;

namespace {

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

unsigned replaced_mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(ReplacingFile, NewFileGetsTheUmaskAndAReplacedFileKeepsItsMode) {
    struct Case {
        const char* what;
        unsigned umask;
        int before;   // -1: no file yet
        unsigned after;
    } cases[] = {
        {"new, umask 022", 022, -1, 0644},
        {"new, umask 077", 077, -1, 0600},
        {"new, umask 002", 002, -1, 0664},
        {"replaced 0664", 022, 0664, 0664},
        {"replaced 0600", 022, 0600, 0600},
        {"replaced 0755", 077, 0755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        const fs::path target = t.dir / "out.pdf";
        if (c.before >= 0) {
            put_bytes(target, "old");
            ::chmod(target.c_str(), mode_t(c.before));
        }
        const mode_t saved = ::umask(c.umask);
        {
            os::ReplacingFile f(target.string());
            core::write_all(f.stream(), "new", 3);
            f.commit();
        }
        ::umask(saved);
        EXPECT_EQ(file_bytes(target), "new");
        EXPECT_EQ(replaced_mode_of(target), c.after);
        EXPECT_EQ(names(t.dir), std::vector<std::string>{"out.pdf"});
    }
}

TEST(ReplacingFile, WhatStandsAtThePathKeepsItsKind) {
    TempFolder t;
    fs::create_directory(t.dir / "real");
    put_bytes(t.dir / "real/file", "old");
    ::chmod((t.dir / "real/file").c_str(), 0640);
    fs::create_symlink("real/file", t.dir / "relative");
    fs::create_symlink(t.dir / "relative", t.dir / "chain");
    fs::create_symlink("real/absent", t.dir / "dangling");

    // A link is followed: the file it names is replaced and the link stays a link.
    for (const char* link : {"relative", "chain"}) {
        SCOPED_TRACE(link);
        os::ReplacingFile f((t.dir / link).string());
        EXPECT_EQ(f.target(), (t.dir / "real/file").string());
        core::write_all(f.stream(), link, std::int64_t(std::strlen(link)));
        f.commit();
        EXPECT_TRUE(fs::is_symlink(t.dir / link));
        EXPECT_EQ(file_bytes(t.dir / "real/file"), link);
        EXPECT_EQ(replaced_mode_of(t.dir / "real/file"), 0640u);
    }
    // A link to nothing makes the file it names, as a shell's redirect does.
    os::write_file((t.dir / "dangling").string(), "made");
    EXPECT_TRUE(fs::is_symlink(t.dir / "dangling"));
    EXPECT_EQ(file_bytes(t.dir / "real/absent"), "made");
    EXPECT_EQ(names(t.dir / "real"), (std::vector<std::string>{"absent", "file"}));

    // A device is written directly and stays a device.
    {
        os::ReplacingFile f("/dev/null");
        EXPECT_TRUE(f.direct());
        core::write_all(f.stream(), "gone", 4);
        f.commit();
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    // A link to a device: the device, not a new file in the link's place.
    fs::create_symlink("/dev/null", t.dir / "to-null");
    os::write_file((t.dir / "to-null").string(), "gone");
    EXPECT_TRUE(fs::is_symlink(t.dir / "to-null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A FIFO is written directly: the reader gets the bytes.
    const fs::path fifo = t.dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = file_bytes(fifo); });
    os::write_file(fifo.string(), "through the pipe");
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A pipe named through the process's own descriptors, as /dev/stdout is.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    os::write_file("/proc/self/fd/" + std::to_string(fds[1]), "via the descriptor");
    ::close(fds[1]);
    char buf[64] = {};
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 18);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf), "via the descriptor");

    // A folder, a link to one and a loop of links are refused; nothing is left.
    fs::create_symlink("real", t.dir / "to-folder");
    fs::create_symlink("loop-b", t.dir / "loop-a");
    fs::create_symlink("loop-a", t.dir / "loop-b");
    for (const char* bad : {"real", "to-folder", "loop-a", "missing/file"}) {
        SCOPED_TRACE(bad);
        try {
            os::write_file((t.dir / bad).string(), "x");
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message().rfind("Cannot create file \"" + (t.dir / bad).string() + "\". ", 0), 0u)
                << e.Message();
        }
    }
    EXPECT_EQ(names(t.dir), (std::vector<std::string>{"chain", "dangling", "loop-a", "loop-b", "pipe", "real",
                                                      "relative", "to-folder", "to-null"}));
    EXPECT_EQ(names(t.dir / "real"), (std::vector<std::string>{"absent", "file"}));
}

TEST(ReplacingFile, AFileTheUserMayNotWriteIsRefused) {
    TempFolder t;
    const fs::path target = t.dir / "locked.txt";
    put_bytes(target, "old");
    ::chmod(target.c_str(), 0444);
    // Refused as a shell's redirect refuses it; root may write anything, so
    // the check runs as an ordinary user when the tests run as root.
    const int rc = ostest::in_child([&] {
        if (::geteuid() == 0) {
            ::chmod(t.dir.c_str(), 0777);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
        }
        try {
            os::write_file(target.string(), "new");
        } catch (const EFCreateError& e) {
            return e.Message().find("Permission denied") != std::string::npos ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names(t.dir), std::vector<std::string>{"locked.txt"});
}

// A file the user may write in a folder the user may not: the temporary
// file beside it is what cannot be made, and the message names the folder.
// A new file there is the file that cannot be made.
TEST(ReplacingFile, AFolderThatTakesNoNewFileIsNamed) {
    TempFolder t;
    const fs::path target = t.dir / "layout.json", fresh = t.dir / "new.json";
    put_bytes(target, "old");
    ::chmod(target.c_str(), 0666);
    ::chmod(t.dir.c_str(), 0555);
    const struct {
        fs::path path;
        std::string said;
    } cases[] = {
        {target, "Cannot create a temporary file in \"" + t.dir.string() + "/\" to replace \"" + target.string() +
                     "\". Permission denied"},
        {fresh, "Cannot create file \"" + fresh.string() + "\". Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int rc = ostest::in_child([&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
            try {
                os::write_file(c.path.string(), "new");
            } catch (const EFCreateError& e) {
                return e.Message() == c.said ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(rc, 0);
    }
    ::chmod(t.dir.c_str(), 0755);
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names(t.dir), std::vector<std::string>{"layout.json"});
}

TEST(ReplacingFile, UncommittedOrFailedWritesLeaveTheOldFileWhole) {
    TempFolder t;
    const fs::path target = t.dir / "data.bin";
    put_bytes(target, "old");
    {
        // Dropped without commit: the new file goes, the old one stays.
        os::ReplacingFile f(target.string());
        core::write_all(f.stream(), "half", 4);
        EXPECT_TRUE(fs::exists(f.work_path()));
        EXPECT_EQ(fs::path(f.work_path()).parent_path(), t.dir);
    }
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names(t.dir), std::vector<std::string>{"data.bin"});

    // Past the file-size limit (in a buffer-sized write and at the final
    // flush): "Disk full", the old file whole and no new file left.
    for (std::size_t size : {std::size_t(1) << 20, std::size_t(6000)}) {
        SCOPED_TRACE(size);
        const int rc = ostest::in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                os::write_file(target.string(), std::string(size, 'x'));
            } catch (const EWriteError& e) {
                return e.Message() == "Disk full" ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(file_bytes(target), "old");
        EXPECT_EQ(names(t.dir), std::vector<std::string>{"data.bin"});
    }

    // A full device written directly.
    if (::access("/dev/full", W_OK) == 0) {
        os::ReplacingFile f("/dev/full");
        core::write_all(f.stream(), "x", 1);  // held in the buffer
        try {
            f.commit();
            ADD_FAILURE() << "no error";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Disk full");
        }
    }
}

namespace {

// A device whose write-back fails: each sync behind the writer answers EIO
// once, as the kernel does; later syncs of the same file succeed.
std::atomic<int> failing_syncs{0};
int sync_that_fails(int) {
    ++failing_syncs;
    errno = EIO;
    return -1;
}

}  // namespace

// The kernel tells a write-back error to the first sync that asks, and that
// is a sync behind the writer: the commit fails with it, the old file stays
// whole and no new file is left, whether the bytes came through the stream,
// were written in place by name, or were appended by the kernel.
TEST(ReplacingFile, AWriteBackErrorSeenBehindTheWriterFailsTheCommit) {
    TempFolder t;
    const fs::path target = t.dir / "backup.zip";
    const std::string chunk(1 << 20, 'z');
    const fs::path source_file = t.dir / "source";
    put_bytes(source_file, std::string(6 << 20, 's'));
    const std::vector<std::pair<const char*, std::function<void(os::ReplacingFile&)>>> routes = {
        {"stream", [&](os::ReplacingFile& f) {
             for (int i = 0; i < 6; ++i) core::write_all(f.stream(), chunk.data(), std::int64_t(chunk.size()));
         }},
        {"in place", [&](os::ReplacingFile& f) {
             put_bytes(f.work_path(), std::string(6 << 20, 'p'));
             f.wrote_in_place(6 << 20);
         }},
        {"appended", [&](os::ReplacingFile& f) {
             const int fd = ::open(source_file.c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             EXPECT_TRUE(f.append_file(fd, 6 << 20));
             ::close(fd);
         }},
    };
    for (const auto& [route, write] : routes) {
        SCOPED_TRACE(route);
        put_bytes(target, "the good backup");
        failing_syncs = 0;
        core::ScopedService failing(os::sync_behind_call, &sync_that_fails);
        os::ReplacingFile f(target.string());
        write(f);
        try {
            f.commit();
            ADD_FAILURE() << "committed";
        } catch (const EFCreateError& e) {
            EXPECT_NE(e.Message().find(SysErrorMessage(EIO)), std::string::npos) << e.Message();
        }
        EXPECT_GE(failing_syncs.load(), 1);
        EXPECT_TRUE(file_bytes(target) == "the good backup");
        EXPECT_EQ(names(t.dir), (std::vector<std::string>{"backup.zip", "source"}));
    }
    // With syncs that succeed, the same writes commit.
    os::ReplacingFile f(target.string());
    routes[0].second(f);
    f.commit();
    EXPECT_EQ(fs::file_size(target), 6u << 20);
}

namespace {

std::atomic<int> failing_folder_syncs{0};
int folder_sync_that_fails(int) {
    ++failing_folder_syncs;
    errno = EIO;
    return -1;
}

// Every way of committing "new" as the contents of `target` (in `dir`):
// commit, commit_if_absent (the target removed first), and an adopted file.
std::vector<std::pair<const char*, std::function<void()>>> every_commit(const fs::path& dir, const fs::path& target) {
    return {
        {"commit", [=] {
             os::ReplacingFile f(target.string());
             core::write_all(f.stream(), "new", 3);
             f.commit();
         }},
        {"commit_if_absent", [=] {
             fs::remove(target);
             os::ReplacingFile f(target.string());
             core::write_all(f.stream(), "new", 3);
             f.commit_if_absent();
         }},
        {"adopted", [=] {
             put_bytes(dir / "finished", "new");
             auto f = os::ReplacingFile::adopt((dir / "finished").string(), target.string(),
                                               os::ReplacingFile::Links::refuse);
             ASSERT_TRUE(f);
             f->commit();
         }},
    };
}

}  // namespace

// The rename is the commit, and only the folder's sync makes it durable: a
// failed sync of the folder fails the commit with the system's reason, as a
// failed write does, for every way of committing.
TEST(ReplacingFile, AFailedSyncOfTheFolderAfterTheRenameFailsTheCommit) {
    TempFolder t;
    const fs::path target = t.dir / "backup.zip";
    const auto commits = every_commit(t.dir, target);
    for (const auto& [what, commit] : commits) {
        SCOPED_TRACE(what);
        put_bytes(target, "old");
        failing_folder_syncs = 0;
        core::ScopedService failing(os::sync_dir_call, &folder_sync_that_fails);
        try {
            commit();
            ADD_FAILURE() << "committed";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Cannot sync folder \"" + t.dir.string() + "\". " + SysErrorMessage(EIO));
        }
        EXPECT_EQ(failing_folder_syncs.load(), 1);
        EXPECT_EQ(names(t.dir), std::vector<std::string>{"backup.zip"});
    }
    // With a folder sync that succeeds, the same commit succeeds.
    os::write_file(target.string(), "synced");
    EXPECT_EQ(file_bytes(target), "synced");
}

namespace {

// The file a commit has just renamed into place; whether it was still held
// (flock) by its writer at the folder's sync, the first thing after the
// rename.
std::string renamed_file;
std::atomic<int> held_at_sync{-1};

int folder_sync_that_looks(int fd) {
    const int probe = ::open(renamed_file.c_str(), O_RDONLY | O_CLOEXEC);
    held_at_sync = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 1 : 0;
    if (probe >= 0) ::close(probe);
    return ::fsync(fd);
}

}  // namespace

// A writer holds its new file (flock) from the moment it is made until its
// rename is done, so a later run's clean-up of killed writers' files never
// takes it for one, for every way of committing.
TEST(ReplacingFile, TheNewFileIsHeldUntilItsRenameIsDone) {
    TempFolder t;
    const fs::path target = t.dir / "backup.zip";
    renamed_file = target.string();
    const auto commits = every_commit(t.dir, target);
    for (const auto& [what, commit] : commits) {
        SCOPED_TRACE(what);
        put_bytes(target, "old");
        held_at_sync = -1;
        {
            core::ScopedService looking(os::sync_dir_call, &folder_sync_that_looks);
            commit();
        }
        EXPECT_EQ(held_at_sync.load(), 1);
        EXPECT_EQ(file_bytes(target), "new");
        EXPECT_EQ(names(t.dir), std::vector<std::string>{"backup.zip"});
    }
}

// A writer that refuses links gets a file in the path's own folder or
// nothing: a link at the name (to a file elsewhere, to nothing), a folder, a
// FIFO (never opened, so never waited on) are refused before anything is
// written, and what they point to is left as it was; nothing but a regular
// file of the folder is replaced, and its mode is kept.
TEST(ReplacingFile, AWriterThatRefusesLinksWritesOnlyAFileInTheFolderItself) {
    TempFolder t;
    const fs::path dir = t.dir / "backups", elsewhere = t.dir / "elsewhere";
    fs::create_directories(dir);
    fs::create_directories(elsewhere);
    put_bytes(elsewhere / "archive.zip", "another archive");
    const fs::path target = dir / "Backup.zip";
    using Links = os::ReplacingFile::Links;
    struct Case {
        const char* what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a link to a file elsewhere", [&] { fs::create_symlink(elsewhere / "archive.zip", target); }, ELOOP},
        {"a relative link beside it", [&] {
             put_bytes(dir / "real.zip", "beside");
             fs::create_symlink("real.zip", target);
         }, ELOOP},
        {"a link to nothing", [&] { fs::create_symlink(elsewhere / "nothing.zip", target); }, ELOOP},
        {"a folder", [&] { fs::create_directory(target); }, EISDIR},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        const auto before = names(dir);
        for (int adopted = 0; adopted < 2; ++adopted) {
            try {
                if (adopted) {
                    put_bytes(t.dir / "finished", "new archive");
                    os::ReplacingFile::adopt((t.dir / "finished").string(), target.string(), Links::refuse);
                } else {
                    os::ReplacingFile f(target.string(), Links::refuse);
                    core::write_all(f.stream(), "new archive", 11);
                    f.commit();
                }
                ADD_FAILURE() << "written";
            } catch (const EFCreateError& e) {
                EXPECT_NE(e.Message().find(SysErrorMessage(c.error)), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find(target.string()), std::string::npos) << e.Message();
            }
            EXPECT_EQ(names(dir), before);
        }
        EXPECT_EQ(file_bytes(elsewhere / "archive.zip"), "another archive");
        EXPECT_EQ(names(elsewhere), std::vector<std::string>{"archive.zip"});
    }

    // Nothing there, then a regular file (whose mode is kept).
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        os::ReplacingFile f(target.string(), Links::refuse);
        core::write_all(f.stream(), "first", 5);
        f.commit();
    }
    ::chmod(target.c_str(), 0640);
    put_bytes(t.dir / "finished", "second");
    auto adopted = os::ReplacingFile::adopt((t.dir / "finished").string(), target.string(), Links::refuse);
    ASSERT_TRUE(adopted);
    adopted->commit();
    EXPECT_EQ(file_bytes(target), "second");
    EXPECT_EQ(replaced_mode_of(target), 0640u);
    EXPECT_EQ(names(dir), std::vector<std::string>{"Backup.zip"});

    // A finished file that is a link is not taken: the caller copies instead.
    put_bytes(elsewhere / "finished", "through a link");
    fs::create_symlink(elsewhere / "finished", t.dir / "finished-link");
    EXPECT_FALSE(os::ReplacingFile::adopt((t.dir / "finished-link").string(), target.string(), Links::refuse));
    EXPECT_EQ(file_bytes(elsewhere / "finished"), "through a link");

    // A link put at the name after the writer opened is replaced itself by
    // the rename; nothing is written through it.
    {
        os::ReplacingFile f(target.string(), Links::refuse);
        core::write_all(f.stream(), "third", 5);
        fs::remove(target);
        fs::create_symlink(elsewhere / "archive.zip", target);
        f.commit();
    }
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(file_bytes(target), "third");
    EXPECT_EQ(file_bytes(elsewhere / "archive.zip"), "another archive");

    // The same links are followed by a writer that does not refuse them.
    fs::remove(target);
    fs::create_symlink(elsewhere / "archive.zip", target);
    os::write_file(target.string(), "followed");
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(file_bytes(elsewhere / "archive.zip"), "followed");
}

TEST(ReplacingFile, StreamsByNameAndInPartsAndAdoptsAFinishedFile) {
    TempFolder t;
    const fs::path target = t.dir / "out.txt";
    // A writer that opens the work file by name, as a PDF writer does.
    {
        os::ReplacingFile f(target.string());
        put_bytes(f.work_path(), "by name");
        f.commit();
    }
    EXPECT_EQ(file_bytes(target), "by name");

    // Many small writes and one larger than the buffer, in order.
    std::string expected;
    {
        os::ReplacingFile f(target.string());
        for (int i = 0; i < 20000; ++i) {
            const std::string line = std::to_string(i) + "\r\n";
            core::write_all(f.stream(), line.data(), std::int64_t(line.size()));
            expected += line;
        }
        const std::string block(200000, 'b');
        core::write_all(f.stream(), block.data(), std::int64_t(block.size()));
        expected += block;
        EXPECT_EQ(f.stream().Position(), std::int64_t(expected.size()));
        f.commit();
    }
    EXPECT_EQ(file_bytes(target), expected);

    // A finished file on the same file system becomes the target by rename;
    // with commit_if_absent a target that appeared meanwhile is kept.
    ::chmod(target.c_str(), 0604);
    put_bytes(t.dir / "finished", "adopted");
    auto adopted = os::ReplacingFile::adopt((t.dir / "finished").string(), target.string());
    ASSERT_TRUE(adopted);
    adopted->commit();
    EXPECT_EQ(file_bytes(target), "adopted");
    EXPECT_EQ(replaced_mode_of(target), 0604u);
    put_bytes(t.dir / "finished", "second");
    adopted = os::ReplacingFile::adopt((t.dir / "finished").string(), target.string());
    EXPECT_FALSE(adopted->commit_if_absent());
    adopted.reset();
    EXPECT_EQ(file_bytes(target), "adopted");
    EXPECT_EQ(names(t.dir), std::vector<std::string>{"out.txt"});
    // Not for a device.
    put_bytes(t.dir / "finished", "x");
    EXPECT_FALSE(os::ReplacingFile::adopt((t.dir / "finished").string(), "/dev/null"));
}

// A finished file in a folder that is a bind mount of the target's file
// system (a private /tmp, a container volume): same device, but no rename
// between the mounts. Its bytes are copied beside the target instead; with
// commit_if_absent a target that appeared meanwhile is still kept. Mounts
// are made in a namespace of a child's own (root only).
TEST(ReplacingFile, AnAdoptedFileOnAnotherMountOfTheFileSystemIsCopied) {
    TempFolder t;
    const fs::path store = t.dir / "store", temp = t.dir / "temp", bound = t.dir / "store" / "tmp";
    fs::create_directories(bound);
    fs::create_directories(temp);
    const std::string content(3 << 20, 'k');
    const int rc = ostest::in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount(bound.c_str(), temp.c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        struct Case {
            const char* what;
            bool if_absent;
            const char* before;  // nullptr: no target
            bool committed;
            std::string after;
        } cases[] = {
            {"commit over a file", false, "old", true, content},
            {"commit_if_absent, no file", true, nullptr, true, content},
            {"commit_if_absent, a file appeared", true, "theirs", false, "theirs"},
        };
        int failures = 0;
        for (const Case& c : cases) {
            const fs::path target = store / "archive.zip";
            fs::remove(target);
            if (c.before) put_bytes(target, c.before);
            put_bytes(temp / "arc1.tmp", content);
            bool committed = false;
            try {
                auto adopted = os::ReplacingFile::adopt((temp / "arc1.tmp").string(), target.string());
                if (!adopted) return 3;
                committed = c.if_absent ? adopted->commit_if_absent() : (adopted->commit(), true);
            } catch (const Exception& e) {
                std::fprintf(stderr, "%s: %s\n", c.what, e.Message().c_str());
                ++failures;
                continue;
            }
            const bool ok = committed == c.committed && file_bytes(target) == c.after &&
                            names(store) == std::vector<std::string>{"archive.zip", "tmp"} && fs::is_empty(temp);
            if (!ok) std::fprintf(stderr, "%s: wrong result\n", c.what);
            failures += ok ? 0 : 1;
        }
        return failures;
    });
    if (rc == 77) GTEST_SKIP() << "needs root to make a bind mount";
    EXPECT_EQ(rc, 0);
}

// Another file's bytes appended by the kernel land between what was written
// before and after them, across several hand-over slices; a target the
// kernel cannot copy to takes nothing; a source that ends early, or a
// file-size limit on the way, fails the commit and keeps the old file.
TEST(ReplacingFile, AppendedFilesLandInOrderAndTheirFailuresKeepTheOldFile) {
    TempFolder t;
    const fs::path source = t.dir / "source.bin";
    std::string bytes(9 * 1024 * 1024 + 12345, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 % 251);
    put_bytes(source, bytes);
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const fs::path target = t.dir / "target.bin";
    {
        os::ReplacingFile f(target.string());
        core::write_all(f.stream(), "head", 4);
        ASSERT_TRUE(f.append_file(fd, std::int64_t(bytes.size())));
        core::write_all(f.stream(), "tail", 4);
        f.commit();
    }
    EXPECT_TRUE(file_bytes(target) == "head" + bytes + "tail");

    // A pipe is written directly and cannot take a kernel copy.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    {
        os::ReplacingFile f("/proc/self/fd/" + std::to_string(pipe_fds[1]));
        EXPECT_FALSE(f.append_file(fd, 10));
        core::write_all(f.stream(), "x", 1);
        f.commit();
    }
    char got[8] = {};
    EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);

    put_bytes(target, "old");
    {
        os::ReplacingFile f(target.string());
        EXPECT_TRUE(f.append_file(fd, std::int64_t(bytes.size()) + 1));
        EXPECT_THROW(f.commit(), EFCreateError);
    }
    const int rc = ostest::in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        os::ReplacingFile f(target.string());
        f.append_file(fd, std::int64_t(bytes.size()));
        try {
            f.commit();
        } catch (const EWriteError& e) {
            return e.Message() == "Disk full" ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(rc, 0);
    ::close(fd);
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names(t.dir), (std::vector<std::string>{"source.bin", "target.bin"}));
}

TEST(ReplacingFile, ASignalRemovesTheNewFile) {
    TempFolder t;
    const fs::path target = t.dir / "out.bin";
    put_bytes(target, "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
        os::remove_temp_files_on_signals();
        os::ReplacingFile f(target.string());
        core::write_all(f.stream(), std::string(100000, 'x').data(), 100000);
        ::raise(SIGTERM);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names(t.dir), std::vector<std::string>{"out.bin"});
}
