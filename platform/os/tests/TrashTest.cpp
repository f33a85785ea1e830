// The freedesktop trash: the home trash, the trash at the top of another
// mount, and the folders it must not trust. Other mounts are small tmpfs made
// in a mount namespace of the test's own (root only; skipped elsewhere).

#include "platform/os/Trash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    test_support::ScratchDir scratch{"ostrash"};
    std::string dir = scratch.path();
};

// XDG_DATA_HOME pointed at a folder of the test while it runs.
struct DataHome {
    explicit DataHome(const std::string& dir) { ::setenv("XDG_DATA_HOME", dir.c_str(), 1); }
    ~DataHome() { ::unsetenv("XDG_DATA_HOME"); }
};

using test_support::read_file;
using test_support::write_file;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Moves the test process into a mount namespace of its own, once; false
// where mounting is not permitted.
bool private_mounts() {
    static const bool private_ns =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return private_ns;
}

// A tmpfs (or a bind mount of a folder) in a private mount namespace,
// unmounted when destroyed.
class Tmpfs {
public:
    explicit Tmpfs(const std::string& dir, const std::string& bound_from = {}) : dir_(dir) {
        fs::create_directories(dir);
        mounted_ = private_mounts() &&
                   (bound_from.empty() ? ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,mode=0755")
                                       : ::mount(bound_from.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr)) == 0;
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// What the trash says when it does not take a file.
std::string why_of(const std::string& file) {
    os::TrashFailure why;
    if (os::move_to_trash(file, &why)) return "taken";
    return why.path + ": " + std::strerror(why.error);
}

}  // namespace

TEST(Trash, HomeTrashRecordsTheOriginalPathAndNeverOverwrites) {
    Scratch s;
    DataHome home(s.dir + "/fresh/data");  // not there yet: made on first use
    const std::string file = s.dir + "/Cópia 1.bak";
    const std::string trash = s.dir + "/fresh/data/Trash";

    write_file(file, "first");
    ASSERT_TRUE(os::move_to_trash(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(trash + "/files/Cópia 1.bak"), "first");
    EXPECT_EQ(mode_of(trash), 0700u);
    const std::string info = read_file(trash + "/info/Cópia 1.bak.trashinfo");
    const std::string head = "[Trash Info]\nPath=" + fs::canonical(s.dir).string() + "/C%C3%B3pia%201.bak\nDeletionDate=";
    EXPECT_EQ(info.rfind(head, 0), 0u) << info;
    int y, mo, d, h, mi, sec;
    char end = 0;
    EXPECT_EQ(std::sscanf(info.c_str() + head.size(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &end), 7)
        << info;
    EXPECT_EQ(end, '\n');

    // The same name again, and a name whose files/ entry lost its info file:
    // each gets a name of its own, nothing in the trash is replaced.
    write_file(file, "second");
    write_file(trash + "/files/Cópia 1.bak.3", "stray");
    ASSERT_TRUE(os::move_to_trash(file));
    write_file(file, "third");
    ASSERT_TRUE(os::move_to_trash(file));
    EXPECT_EQ(read_file(trash + "/files/Cópia 1.bak.2"), "second");
    EXPECT_EQ(read_file(trash + "/files/Cópia 1.bak.3"), "stray");
    EXPECT_EQ(read_file(trash + "/files/Cópia 1.bak.4"), "third");
    EXPECT_FALSE(fs::exists(trash + "/info/Cópia 1.bak.3.trashinfo"));
    EXPECT_TRUE(fs::exists(trash + "/info/Cópia 1.bak.4.trashinfo"));

    // A link goes to the trash itself; what it points at stays.
    write_file(s.dir + "/target", "target");
    fs::create_symlink(s.dir + "/target", s.dir + "/link");
    ASSERT_TRUE(os::move_to_trash(s.dir + "/link"));
    EXPECT_TRUE(fs::is_symlink(trash + "/files/link"));
    EXPECT_EQ(read_file(s.dir + "/target"), "target");

    EXPECT_FALSE(os::move_to_trash(s.dir + "/missing"));
    EXPECT_FALSE(os::move_to_trash(""));
}

// A file on another mount goes to that mount's own trash, with its path
// recorded relative to the mount's top; folders that another user could have
// placed there are not trusted, and the file then stays.
TEST(Trash, OtherMountsUseTheirOwnTrashOnlyWhenItIsSafe) {
    Scratch s;
    DataHome home(s.dir + "/data");
    const std::string top = s.dir + "/disk";
    Tmpfs disk(top);
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a file system of its own";
    const std::string uid = std::to_string(::getuid());
    fs::create_directories(top + "/Copias");
    const std::string file = top + "/Copias/Backup.bak";

    write_file(file, "backup");
    ASSERT_TRUE(os::move_to_trash(file));
    EXPECT_EQ(read_file(top + "/.Trash-" + uid + "/files/Backup.bak"), "backup");
    EXPECT_EQ(mode_of(top + "/.Trash-" + uid), 0700u);
    EXPECT_EQ(read_file(top + "/.Trash-" + uid + "/info/Backup.bak.trashinfo").rfind(
                  "[Trash Info]\nPath=Copias/Backup.bak\nDeletionDate=", 0),
              0u);
    EXPECT_FALSE(fs::exists(s.dir + "/data/Trash/files/Backup.bak"));

    // An administrator's shared .Trash (sticky) comes first.
    fs::create_directory(top + "/.Trash");
    ::chmod((top + "/.Trash").c_str(), 01777);
    write_file(file, "shared");
    ASSERT_TRUE(os::move_to_trash(file));
    EXPECT_EQ(read_file(top + "/.Trash/" + uid + "/files/Backup.bak"), "shared");
    fs::remove_all(top + "/.Trash");
    fs::remove_all(top + "/.Trash-" + uid);

    // Untrusted places for .Trash-$uid: a link elsewhere, a folder of another
    // user, a plain file. The backup stays and the trash gains nothing.
    struct Case {
        const char* what;
        void (*make)(const std::string& trash, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link", [](const std::string& t, const std::string& e) { fs::create_directory_symlink(e, t); }},
        {"another user's folder",
         [](const std::string& t, const std::string&) {
             fs::create_directory(t);
             if (::chown(t.c_str(), 65534, 65534) != 0) std::abort();
         }},
        {"a file", [](const std::string& t, const std::string&) { write_file(t, ""); }},
    };
    const std::string elsewhere = top + "/elsewhere";
    for (const Case& c : cases) {
        fs::create_directories(elsewhere);
        write_file(file, "backup");
        c.make(top + "/.Trash-" + uid, elsewhere);
        EXPECT_FALSE(os::move_to_trash(file)) << c.what;
        EXPECT_EQ(read_file(file), "backup") << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        // The trash says which folder it would not use.
        EXPECT_EQ(why_of(file).rfind(top + "/.Trash-" + uid + ": ", 0), 0u) << c.what << ": " << why_of(file);
        fs::remove_all(top + "/.Trash-" + uid);
        fs::remove_all(elsewhere);
    }
}

// A folder bound from a folder of another mount of the same file system (a
// container volume, a service's BindPaths=): the same device as the home
// trash, but no rename reaches across. The file goes to the trash at the top
// of the mount it lies on, the bind mount, with its path recorded relative
// to that top; the home trash is not tried.
TEST(Trash, AFolderBoundFromTheHomeTrashsFileSystemUsesTheTrashOfItsOwnMount) {
    Scratch s;
    DataHome home(s.dir + "/data");
    fs::create_directories(s.dir + "/data");
    fs::create_directories(s.dir + "/store/Copias");
    Tmpfs bound(s.dir + "/bound", s.dir + "/store");
    if (!bound.mounted()) GTEST_SKIP() << "needs root to make a bind mount";
    const std::string uid = std::to_string(::getuid());
    const std::string file = s.dir + "/bound/Copias/Backup.bak";
    write_file(file, "backup");
    EXPECT_EQ(why_of(file), "taken");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(s.dir + "/bound/.Trash-" + uid + "/files/Backup.bak"), "backup");
    EXPECT_EQ(read_file(s.dir + "/bound/.Trash-" + uid + "/info/Backup.bak.trashinfo")
                  .rfind("[Trash Info]\nPath=Copias/Backup.bak\nDeletionDate=", 0),
              0u);
    EXPECT_FALSE(fs::exists(s.dir + "/data/Trash"));

    // The folder that was bound, on the home trash's own mount, still goes home.
    write_file(s.dir + "/store/Copias/Other.bak", "other");
    EXPECT_EQ(why_of(s.dir + "/store/Copias/Other.bak"), "taken");
    EXPECT_EQ(read_file(s.dir + "/data/Trash/files/Other.bak"), "other");
}

// Nothing in a trash is reached through a link: files/ or info/ that is a
// link is not used (and what it points to stays empty); a link standing at
// the name a .trashinfo file or a trashed file would take is passed over
// for the next name, never written through or replaced.
TEST(Trash, NothingInTheTrashIsReachedThroughALink) {
    Scratch s;
    DataHome home(s.dir + "/data");
    const std::string trash = s.dir + "/data/Trash", elsewhere = s.dir + "/elsewhere";
    const std::string file = s.dir + "/Backup.bak";
    fs::create_directories(elsewhere);
    for (const char* part : {"files", "info"}) {
        SCOPED_TRACE(part);
        fs::remove_all(trash);
        fs::create_directories(trash);
        fs::create_directory_symlink(elsewhere, trash + "/" + part);
        write_file(file, "backup");
        EXPECT_EQ(why_of(file), trash + "/" + part + ": " + std::strerror(ELOOP));
        EXPECT_EQ(read_file(file), "backup");
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    fs::remove_all(trash);
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");
    write_file(elsewhere + "/info", "someone else's file");
    fs::create_symlink(elsewhere + "/info", trash + "/info/Backup.bak.trashinfo");
    fs::create_symlink(elsewhere + "/info", trash + "/files/Backup.bak.2");
    write_file(file, "backup");
    EXPECT_EQ(why_of(file), "taken");
    EXPECT_EQ(read_file(trash + "/files/Backup.bak.3"), "backup");
    EXPECT_EQ(read_file(trash + "/info/Backup.bak.3.trashinfo").rfind("[Trash Info]\n", 0), 0u);
    EXPECT_FALSE(fs::exists(trash + "/info/Backup.bak.2.trashinfo"));
    EXPECT_TRUE(fs::is_symlink(trash + "/info/Backup.bak.trashinfo"));
    EXPECT_TRUE(fs::is_symlink(trash + "/files/Backup.bak.2"));
    EXPECT_EQ(read_file(elsewhere + "/info"), "someone else's file");

    // A file that is not there is said of itself.
    EXPECT_EQ(why_of(s.dir + "/missing.bak"), s.dir + "/missing.bak: " + std::strerror(ENOENT));
}
