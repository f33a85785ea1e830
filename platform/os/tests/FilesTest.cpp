#include "platform/os/Files.h"
#include "platform/os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/tests/TempFolder.h"

namespace fs = std::filesystem;
using ostest::TempFolder;

TEST(OsFiles, ExecutablePathAndFolder) {
    std::string exe = os::executable_path();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(ExtractFileName(exe), "platform_os_tests");
    EXPECT_EQ(os::executable_dir(), ExtractFilePath(exe));
    EXPECT_EQ(os::executable_dir().back(), '/');
}

TEST(OsFiles, TempFolderFollowsTmpdir) {
    TempFolder t;
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", t.dir.c_str(), 1);
    EXPECT_EQ(os::temp_dir(), t.dir.string() + "/");
    setenv("TMPDIR", (t.dir / "missing").c_str(), 1);
    EXPECT_EQ(os::temp_dir(), "/tmp/");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(os::temp_dir(), "/tmp/");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(OsFiles, UniqueTempFiles) {
    TempFolder t;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string p = os::create_temp_file("arc", t.dir.string());
        EXPECT_TRUE(FileExists(p));
        EXPECT_EQ(ExtractFileName(p).rfind("arc", 0), 0u);
        EXPECT_EQ(ExtractFileExt(p), ".tmp");
        EXPECT_EQ(FileSizeOf(p), 0);
        names.insert(p);
    }
    EXPECT_EQ(names.size(), 50u);
    EXPECT_THROW(os::create_temp_file("arc", (t.dir / "missing").string()), EOSError);
}

TEST(OsFiles, FileTimes) {
    TempFolder t;
    std::string p = (t.dir / "f.bak").string();
    EXPECT_FALSE(os::file_modified(p));
    os::write_file(p, "x");
    TDateTime when = EncodeDateTime(2023, 7, 14, 9, 30, 15, 500);
    os::set_file_modified(p, when);
    ASSERT_TRUE(os::file_modified(p));
    EXPECT_NEAR(*os::file_modified(p), when, 0.5 / 86400000.0 * 2);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(FileAge(p)), EncodeDateTime(2023, 7, 14, 9, 30, 14, 0));
    EXPECT_THROW(os::set_file_modified((t.dir / "none").string(), when), EOSError);
}

TEST(OsFiles, AttributesFromPosix) {
    TempFolder t;
    std::string plain = (t.dir / "a.txt").string();
    std::string hidden = (t.dir / ".hidden").string();
    os::write_file(plain, "x");
    os::write_file(hidden, "x");
    struct Case {
        std::string path;
        int attr;
    } cases[] = {
        {plain, faArchive},
        {hidden, faArchive | faHidden},
        {t.dir.string(), faDirectory},
        {t.dir.string() + "/", faDirectory},
        {(t.dir / "none").string(), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(os::file_attributes(c.path), c.attr) << c.path;
    EXPECT_TRUE(os::set_read_only(plain, true));
    EXPECT_EQ(os::file_attributes(plain), faArchive | faReadOnly);
    EXPECT_TRUE(os::set_read_only(plain, false));
    EXPECT_EQ(os::file_attributes(plain), faArchive);
    EXPECT_FALSE(os::set_read_only((t.dir / "none").string(), true));
}

TEST(OsFiles, WriteFileReplacesWhole) {
    TempFolder t;
    std::string target = (t.dir / "Backup.zip").string();
    os::write_file(target, "old");
    chmod(target.c_str(), 0640);
    os::write_file(target, "new");
    EXPECT_EQ(os::read_file(target), "new");
    struct stat st;
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions kept
    EXPECT_THROW(os::read_file((t.dir / "none").string()), EFOpenError);
    EXPECT_THROW(os::read_file(t.dir.string()), EFOpenError);
}

TEST(OsFiles, SyncBehindSyncsEveryFewBytesAndLeavesTheDataAlone) {
    TempFolder t;
    std::string path;
    const int fd = os::open_temp_file(t.dir.string(), "sb", path);
    ASSERT_GE(fd, 0);
    std::string written;
    {
        os::SyncBehind behind(fd, 1 << 20);
        const std::string chunk(300 * 1024, 'q');
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), ssize_t(chunk.size()));
            written += chunk;
            behind.wrote(std::int64_t(chunk.size()));
            // One sync each time another MiB has been written since the last.
            EXPECT_EQ(behind.syncs(), (i + 1) / 4) << "after " << written.size() << " bytes";
        }
        behind.wrote(0);
        behind.wrote(-5);
        EXPECT_EQ(behind.syncs(), 2);
        // Destroyed while a sync may be under way: it waits for it.
    }
    ::close(fd);
    EXPECT_EQ(os::read_file(path), written);
    // A writer that never reaches the step never starts its thread, and a
    // closed handle is never synced.
    os::SyncBehind none(-1, 1);
    none.wrote(100);
    EXPECT_EQ(none.syncs(), 0);
    EXPECT_EQ(none.settle(), 0);
}

namespace {
std::atomic<int> sync_calls{0};
// Fails the first sync with EIO, the second with ENOSPC, then succeeds.
int sync_failing_twice(int) {
    const int call = ++sync_calls;
    if (call > 2) return 0;
    errno = call == 1 ? EIO : ENOSPC;
    return -1;
}
}  // namespace

// The first error a sync behind met is what settle() answers, also after
// later syncs succeeded; no sync starts after settle().
TEST(OsFiles, SyncBehindKeepsTheFirstErrorItsSyncsMet) {
    TempFolder t;
    std::string path;
    const int fd = os::open_temp_file(t.dir.string(), "sb", path);
    ASSERT_GE(fd, 0);
    core::ScopedService failing(os::sync_behind_call, &sync_failing_twice);
    {
        os::SyncBehind behind(fd, 1);
        for (int i = 0; i < 4; ++i) {
            behind.wrote(1);
            // Each sync asked for finishes before the next is asked, so none merges.
            while (sync_calls.load() < i + 1) std::this_thread::yield();
        }
        EXPECT_EQ(behind.settle(), EIO);
        behind.wrote(1);
        EXPECT_EQ(behind.syncs(), 4);
        EXPECT_EQ(behind.settle(), EIO);
    }
    {
        os::SyncBehind clean(fd, 1);
        clean.wrote(1);
        EXPECT_EQ(clean.settle(), 0);
    }
    ::close(fd);
}

// One holder of a folder at a time, in this process or another; the lock goes
// with its holder.
TEST(OsFiles, AFolderLockHasOneHolderAtATime) {
    TempFolder t;
    const std::string folder = t.dir.string();
    {
        os::FolderLock first, second;
        EXPECT_EQ(first.acquire(folder), os::FolderLock::Result::locked);
        EXPECT_EQ(second.acquire(folder + "/"), os::FolderLock::Result::busy);
        // Another process (flock(1)) finds it held too.
        EXPECT_NE(std::system(("flock -n " + folder + " true").c_str()), 0);
        first.release();
        EXPECT_EQ(second.acquire(folder), os::FolderLock::Result::locked);
    }
    EXPECT_EQ(std::system(("flock -n " + folder + " true").c_str()), 0);
    EXPECT_TRUE(fs::is_empty(t.dir)) << "the lock made a file in the folder";
    os::FolderLock none;
    EXPECT_EQ(none.acquire(folder + "/absent"), os::FolderLock::Result::missing);
}

// Shared holders of a folder hold it together and keep an exclusive one out.
TEST(OsFiles, ASharedFolderLockKeepsOnlyAnExclusiveHolderOut) {
    TempFolder t;
    const std::string folder = t.dir.string();
    os::FolderLock a, b, c;
    EXPECT_EQ(a.acquire(folder, os::FolderLock::Share::shared), os::FolderLock::Result::locked);
    EXPECT_EQ(b.acquire(folder, os::FolderLock::Share::shared), os::FolderLock::Result::locked);
    EXPECT_EQ(c.acquire(folder), os::FolderLock::Result::busy);
    a.release();
    b.release();
    EXPECT_EQ(c.acquire(folder), os::FolderLock::Result::locked);
    EXPECT_EQ(a.acquire(folder, os::FolderLock::Share::shared), os::FolderLock::Result::busy);
}

namespace {

// The lock files a name lock of `folder` may use, in the system's lock folder.
std::vector<fs::path> lock_files(const std::string& folder, const std::string& name) {
    const auto id = os::file_status(folder);
    std::vector<fs::path> files;
    for (const std::string& file : os::NameLock::file_names(id ? id->id : os::FileIdentity{}, name))
        files.push_back(fs::path(os::NameLock::lock_folder()) / file);
    return files;
}

}  // namespace

// One holder per name of a folder, in the system's lock folder: nothing is
// written into the folder itself, other names and the same name of another
// folder are free meanwhile. The lock file goes with its holder, and a file
// left behind (a holder killed outright) is taken over.
TEST(OsFiles, ANameLockHasOneHolderPerNameAndFolder) {
    if (os::NameLock::lock_folder().empty()) GTEST_SKIP() << "no system lock folder";
    TempFolder t;
    fs::create_directories(t.dir / "a");
    fs::create_directories(t.dir / "b");
    const std::string a = (t.dir / "a").string(), b = (t.dir / "b").string();
    const fs::path file = lock_files(a, "loja").front();
    {
        os::NameLock first, second, other, elsewhere;
        EXPECT_EQ(first.acquire(a, "loja"), os::NameLock::Result::locked);
        EXPECT_EQ(second.acquire(a + "/", "loja"), os::NameLock::Result::busy);
        EXPECT_NE(std::system(("flock -n " + file.string() + " true").c_str()), 0);
        EXPECT_EQ(other.acquire(a, "estoque"), os::NameLock::Result::locked);
        EXPECT_EQ(elsewhere.acquire(b, "loja"), os::NameLock::Result::locked);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
            << "another account's run must be able to lock it";
        first.release();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(second.acquire(a, "loja"), os::NameLock::Result::locked);
    }
    EXPECT_TRUE(fs::is_empty(t.dir / "a"));
    for (const auto& f : lock_files(a, "loja")) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }

    os::write_file(file.string(), "");
    {
        os::NameLock lock;
        EXPECT_EQ(lock.acquire(a, "loja"), os::NameLock::Result::locked);
    }
    EXPECT_FALSE(fs::exists(file));
    os::NameLock none;
    EXPECT_EQ(none.acquire(a + "/absent", "loja"), os::NameLock::Result::missing);
}

// The lock folder is everyone's: whatever another account put at a lock's
// name (a link, a FIFO, a folder, a file of its own) is never followed,
// opened to wait, removed or written, and two holders of the name still meet
// on one file; only when every name is taken so does the lock fail.
TEST(OsFiles, WhatOthersPutAtANameLocksFileDecidesOnlyWhichFileHoldsIt) {
    if (os::NameLock::lock_folder().empty()) GTEST_SKIP() << "no system lock folder";
    TempFolder t;
    fs::create_directories(t.dir / "copias");
    fs::create_directories(t.dir / "elsewhere");
    const std::string folder = (t.dir / "copias").string();
    const std::vector<fs::path> files = lock_files(folder, "loja");
    const auto plant = [&](const std::string& kind, const fs::path& at) {
        if (kind == "link") fs::create_symlink(t.dir / "elsewhere" / "target", at);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
        }
        if (kind == "folder") fs::create_directory(at);
        if (kind == "foreign file") {
            os::write_file(at.string(), "theirs");
            ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
        }
    };
    struct Cleanup {
        const std::vector<fs::path>& files;
        ~Cleanup() {
            for (const auto& f : files) fs::remove_all(f);
        }
    } cleanup{files};
    std::vector<std::string> kinds = {"link", "fifo", "folder"};
    if (::geteuid() == 0) kinds.push_back("foreign file");
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        plant(kind, files[0]);
        {
            os::NameLock first, second, other;
            EXPECT_EQ(first.acquire(folder, "loja"), os::NameLock::Result::locked);
            EXPECT_EQ(second.acquire(folder, "loja"), os::NameLock::Result::busy);
            EXPECT_EQ(other.acquire(folder, "estoque"), os::NameLock::Result::locked);
            // Gone while held: a run starting now makes the first name again
            // and still meets the holder of the second.
            fs::remove_all(files[0]);
            EXPECT_EQ(second.acquire(folder, "loja"), os::NameLock::Result::busy);
            EXPECT_FALSE(fs::exists(files[0]));
            plant(kind, files[0]);
        }
        EXPECT_TRUE(fs::is_empty(t.dir / "elsewhere"));
        EXPECT_TRUE(fs::is_empty(t.dir / "copias"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(files[0]))) << "another's file was removed";
        for (std::size_t i = 1; i < files.size(); ++i) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(files[i])));
        }
        if (kind == "foreign file") {
            EXPECT_EQ(os::read_file(files[0].string()), "theirs");
        }
        fs::remove_all(files[0]);
    }

    for (const auto& f : files) plant("fifo", f);
    os::NameLock lock;
    EXPECT_EQ(lock.acquire(folder, "loja"), os::NameLock::Result::failed);
    EXPECT_EQ(lock.error(), EINVAL);
    os::NameLock other;
    EXPECT_EQ(other.acquire(folder, "estoque"), os::NameLock::Result::locked);
}
