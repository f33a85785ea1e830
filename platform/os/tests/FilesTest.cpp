#include "platform/os/Files.h"
#include "platform/os/ReplacingFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <thread>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/tests/InChild.h"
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

// A program name of this test's own, whose lock folders (this account's and
// another's) go with the object.
struct LockProgram {
    std::string name = "tamblero-test-" + std::to_string(::getpid());
    std::vector<std::string> made;
    ~LockProgram() {
        for (const auto& dir : made) fs::remove_all(dir);
    }
};

}  // namespace

// One holder per name of a folder, in this account's own lock folder:
// nothing is written into the folder itself, other names and the same name
// of another folder are free meanwhile. The lock folder is the account's
// alone (0700) whatever the environment says, and a lock file no other
// account may open (0600); it goes with its holder, and a file left behind
// (a holder killed outright) is taken over.
TEST(OsFiles, ANameLockHasOneHolderPerNameAndFolder) {
    TempFolder t;
    LockProgram program;
    fs::create_directories(t.dir / "a");
    fs::create_directories(t.dir / "b");
    const std::string a = (t.dir / "a").string(), b = (t.dir / "b").string();
    const std::string dir = os::NameLock::lock_folder(program.name);
    ASSERT_FALSE(dir.empty());
    program.made.push_back(dir);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A session's environment does not move it.
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    ::setenv("HOME", t.dir.c_str(), 1);
    EXPECT_EQ(os::NameLock::lock_folder(program.name), dir);
    if (home) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");

    const auto id = os::file_status(a);
    ASSERT_TRUE(id);
    const fs::path file = fs::path(dir) / os::NameLock::file_name(id->id, "loja");
    {
        os::NameLock first(program.name), second(program.name), other(program.name), elsewhere(program.name);
        EXPECT_EQ(first.acquire(a, "loja"), os::NameLock::Result::locked);
        EXPECT_EQ(second.acquire(a + "/", "loja"), os::NameLock::Result::busy);
        EXPECT_NE(std::system(("flock -n " + file.string() + " true").c_str()), 0);
        EXPECT_EQ(other.acquire(a, "estoque"), os::NameLock::Result::locked);
        EXPECT_EQ(elsewhere.acquire(b, "loja"), os::NameLock::Result::locked);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        first.release();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(second.acquire(a, "loja"), os::NameLock::Result::locked);
    }
    EXPECT_TRUE(fs::is_empty(t.dir / "a"));
    EXPECT_TRUE(fs::is_empty(dir));

    os::write_file(file.string(), "");
    {
        os::NameLock lock(program.name);
        EXPECT_EQ(lock.acquire(a, "loja"), os::NameLock::Result::locked);
    }
    EXPECT_FALSE(fs::exists(file));
    os::NameLock none(program.name);
    EXPECT_EQ(none.acquire(a + "/absent", "loja"), os::NameLock::Result::missing);
}

// No other account can open a lock of this account's, so none can hold it;
// an account without a home of its own locks in a folder of its own in the
// system's shared lock folder, and where another account took that name
// (a folder of its own, a link, a file) the lock fails, saying where and
// why, rather than use what another account can reach.
TEST(OsFiles, ANameLockIsTheAccountsAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    std::string shared;
    for (const char* dir : {"/run/lock", "/var/lock", "/tmp"}) {
        struct stat st {};
        if (::stat(dir, &st) == 0 && st.st_uid == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH)) {
            shared = fs::canonical(dir).string();
            break;
        }
    }
    if (shared.empty()) GTEST_SKIP() << "no shared lock folder";
    TempFolder t;
    LockProgram program;
    fs::permissions(t.dir, fs::perms::all);
    fs::create_directories(t.dir / "copias");
    const std::string folder = (t.dir / "copias").string();
    const uid_t nobody = 65534, other = 65533;

    os::NameLock held(program.name);
    ASSERT_EQ(held.acquire(folder, "loja"), os::NameLock::Result::locked);
    program.made.push_back(os::NameLock::lock_folder(program.name));
    const auto id = os::file_status(folder);
    ASSERT_TRUE(id);
    const std::string file = program.made.back() + "/" + os::NameLock::file_name(id->id, "loja");
    EXPECT_EQ(ostest::in_child([&] {
                  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
                  return fd < 0 && errno == EACCES ? 0 : 1;
              }, nobody),
              0)
        << "another account opened the lock file";
    held.release();

    // The account without a home of its own (nobody's is /nonexistent).
    const std::string fallback = shared + "/" + program.name + "-" + std::to_string(nobody);
    program.made.push_back(fallback);
    EXPECT_EQ(ostest::in_child([&] {
                  os::NameLock first(program.name), second(program.name);
                  if (os::NameLock::lock_folder(program.name) != fallback) return 1;
                  if (first.acquire(folder, "loja") != os::NameLock::Result::locked) return 2;
                  if (second.acquire(folder, "loja") != os::NameLock::Result::busy) return 3;
                  return 0;
              }, nobody),
              0);
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    fs::remove_all(fallback);

    struct Squat {
        const char* what;
        int error;
    } squats[] = {{"another account's private folder", EACCES},
                  {"another account's open folder", EPERM},
                  {"a link", ELOOP},
                  {"a file", ENOTDIR}};
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.what);
        const std::string what = squat.what;
        if (what.rfind("another account's", 0) == 0) {
            ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
            ASSERT_EQ(::chown(fallback.c_str(), other, other), 0);
            if (what.find("open") != std::string::npos) {
                ASSERT_EQ(::chmod(fallback.c_str(), 0755), 0);
            }
        } else if (what == "a link") {
            fs::create_directories(t.dir / "theirs");
            ASSERT_EQ(::chown((t.dir / "theirs").c_str(), nobody, nobody), 0);
            fs::create_directory_symlink(t.dir / "theirs", fallback);
        } else {
            os::write_file(fallback, "");
        }
        const int error = squat.error;
        EXPECT_EQ(ostest::in_child([&] {
                      os::NameLock lock(program.name);
                      if (lock.acquire(folder, "loja") != os::NameLock::Result::failed) return 1;
                      if (lock.error() != error) return 2;
                      if (lock.failed_at() != fallback) return 3;
                      return 0;
                  }, nobody),
                  0);
        fs::remove_all(fallback);
        if (fs::exists(t.dir / "theirs")) {
            EXPECT_TRUE(fs::is_empty(t.dir / "theirs"));
        }
    }
}
