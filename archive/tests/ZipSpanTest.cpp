// The compress pass on removable and read-only drives: the drive check before
// the pass and the archive written across simulated floppies.

#include "archive/arcZip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/mount.h>

#include "archive/tests/TestHelpers.h"
#include "platform/os/Volumes.h"

using namespace drivetest;
using namespace archive;
namespace fs = std::filesystem;

namespace {

// Runs the compress pass of a TZip subclass that records every error, on four kinds of targets: a
// 1440k tmpfs mounted as a floppy, a folder marked removable, a read-only mount and an ordinary
// folder. Each test sets FileSpec and the archive path, hooks the events it needs (OnInsertDisk,
// OnBegin, OnDiskWriteProtectErr), calls Compress, and then checks the returned count, the
// recorded errors and what is left on disk. The spanning test swaps the mount inside OnInsertDisk
// to simulate a disk change and copies each full part out first, so external tools can join and
// test the set. Tests that need a mount skip when mounting is refused.
struct Error {
    std::string file, extended, volume;
    int code;
};

// OnError is set in the constructor, so every error raised during a pass is appended to errors in
// the order it was raised; the tests read errors[0] as the first one.
struct Zip : TZip {
    std::vector<Error> errors;
    Zip() {
        OnError = [this](TZipCommon&, const std::string& f, const std::string& x, const std::string& v, int c) {
            errors.push_back({f, x, v, c});
        };
    }
};

// The generator is seeded, so the same seed always gives the same bytes. Random data hardly
// deflates, so 1,200,000 bytes of it fill most of a 1440k disk.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

class ZipSpanTest : public DriveTest {};

TEST_F(ZipSpanTest, BackupSpannedOverThreeFloppiesJoinsAndTests) {
    // Mounting may be refused without privileges. ok() reports this, and the test then skips
    // instead of failing.
    auto disk = std::make_unique<Mount>(dir / "a", "tmpfs", 0, "size=1440k");
    if (!disk->ok()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // Marking the mount point removable is what makes Compress span. FixedDriveNeverSpans shows
    // that an unmarked folder never does.
    os::override_drive_type(dir / "a", os::DriveType::Removable);
    // No entry spans three disks: Info-ZIP's join cannot copy such an entry,
    // not even from splits of its own making (7-Zip reads them).
    write_all(dir / "src/Backup_1.bak", random_bytes(1200000, 7));
    write_all(dir / "src/Backup_2.bak", random_bytes(1200000, 8));
    write_all(dir / "src/Backup_X.bak", random_bytes(1200000, 9));
    write_all(dir / "src/notes.txt", std::string(5000, 'n'));

    Zip zip;
    SetLines(zip.FileSpec, {dir / "src/*"});
    // With a password every entry is encrypted, so the 7z and unzip checks below must pass it too.
    zip.Password = "secret";
    zip.SetArchiveFile(dir / "a/Backup_X.zip");
    std::vector<std::string> asked;
    int parts = 0;
    // Runs before each new disk and receives that disk's number as a string. The full part still
    // on the mount is copied out as Backup_X.z01, .z02 and so on, which are the split names the
    // joining tool looks for. A fresh tmpfs then replaces the mount, as a new empty floppy would,
    // and cancel is set if that mount fails.
    zip.OnInsertDisk = [&](TZipCommon& sender, const std::string& volume, bool& cancel) {
        EXPECT_EQ(&sender, &zip);
        asked.push_back(volume);
        char part[24];
        std::snprintf(part, sizeof part, "Backup_X.z%02d", ++parts);
        fs::copy_file(dir / "a/Backup_X.zip", dir / ("out/" + std::string(part)));
        disk.reset();
        disk = std::make_unique<Mount>(dir / "a", "tmpfs", 0, "size=1440k");
        cancel = !disk->ok();
    };
    // Four files are archived. The prompts for disks 2 and 3 only mean that the first disk needs
    // no prompt and three disks are used in all.
    ASSERT_EQ(zip.Compress(), 4);
    for (const auto& e : zip.errors) ADD_FAILURE() << e.code << " " << e.extended;
    EXPECT_EQ(asked, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(zip.DiskManager().DriveType, 2);
    // The label on the last disk numbers it 003, which matches the three disks asked for.
    EXPECT_EQ(zip.DiskManager().VolumeLabel, "PKBACK# 003");
    // The last part is still on the mounted disk and keeps the .zip name, so it is copied out only
    // after the pass.
    fs::copy_file(dir / "a/Backup_X.zip", dir / "out/Backup_X.zip");
    // Nothing of the temporary archive is left beside the parts.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), fs::directory_iterator()), 1);

    std::string out = shell_quote(dir / "out");
    EXPECT_EQ(run("cd " + out + " && 7z t -psecret Backup_X.zip >/dev/null"), 0);
    // zip -s 0 joins the split set into one unsplit archive, which unzip then tests and extracts.
    // 7z above tests the split set as it stands.
    ASSERT_EQ(run("cd " + out + " && zip -q -s 0 Backup_X.zip --out one.zip"), 0);
    ASSERT_EQ(run("cd " + out + " && unzip -P secret -tqq one.zip"), 0);
    ASSERT_EQ(run("cd " + out + " && mkdir x && cd x && unzip -P secret -qq ../one.zip"), 0);
    for (const char* f : {"Backup_1.bak", "Backup_2.bak", "Backup_X.bak", "notes.txt"})
        EXPECT_EQ(read_all(dir / ("out/x/" + std::string(f))), read_all(dir / ("src/" + std::string(f)))) << f;
}

// When the target is removable and no OnInsertDisk handler is set, the pass fails before writing.
// The error names the missing event and disk "1", and Compress returns 0.
TEST_F(ZipSpanTest, RemovableDriveWithoutInsertDiskEventWritesNothing) {
    fs::create_directories(dir / "stick");
    os::override_drive_type(dir / "stick", os::DriveType::Removable);
    write_all(dir / "src/Backup_X.bak", std::string(20000, 'b'));
    Zip zip;
    SetLines(zip.FileSpec, {dir / "src/Backup_X.bak"});
    zip.SetArchiveFile(dir / "stick/Backup_X.zip");
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_FALSE(zip.errors.empty());
    EXPECT_EQ(zip.errors[0].code, 25270);
    EXPECT_EQ(zip.errors[0].extended, "OnInsertDisk");
    EXPECT_EQ(zip.errors[0].volume, "1");
    EXPECT_TRUE(fs::is_empty(dir / "stick"));
}

// archive-tool has no one to insert disks: on a removable drive it writes,
// updates and comments an archive as one file, as on any other drive.
TEST_F(ZipSpanTest, ToolWritesOneFileOnARemovableDrive) {
    // The tool runs as a child process, so the folder is marked removable through the variable set
    // on its command line.
    fs::create_directories(dir / "stick");
    write_all(dir / "src/a.txt", std::string(20000, 'a'));
    write_all(dir / "src/b.txt", "b\n");
    const std::string tool_in_src = "cd " + shell_quote(dir / "src") + " && TAMBLERO_REMOVABLE_DRIVES=" +
                                    shell_quote(dir / "stick") + " " + tool("archive-tool") + " ";
    const std::string zip = shell_quote(dir / "stick/x.zip");
    // The three commands run in order on the same archive: create it with two files, delete b.txt,
    // then set the archive comment. Each must exit 0 and, since 2>&1 merges the streams, print
    // nothing at all.
    for (const std::string& args : {"compress " + zip + " a.txt b.txt", "delete " + zip + " b.txt",
                                    "comment " + zip + " --archive 'on a stick'"}) {
        SCOPED_TRACE(args);
        int status = -1;
        const std::string said = capture(tool_in_src + args + " 2>&1", &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
    }
    EXPECT_EQ(run("unzip -tqq " + zip), 0);
    // -Z1 lists names only, so a.txt alone shows that the delete took effect.
    EXPECT_EQ(capture("unzip -Z1 " + zip), "a.txt\n");
    EXPECT_EQ(capture("unzip -zqq " + zip).find("on a stick"), 0u);
    // Only x.zip is on the stick: there are no split parts and no leftover temporary file.
    EXPECT_EQ(capture("ls -A " + shell_quote(dir / "stick")), "x.zip\n");
}

// On a read-only mount, Compress returns 0 with a single error that names the folder, and OnBegin
// never fires for any file.
TEST_F(ZipSpanTest, ReadOnlyDriveEndsThePassBeforeAnythingIsScanned) {
    Mount ro(dir / "ro", "tmpfs", MS_RDONLY, "size=64k");
    if (!ro.ok()) GTEST_SKIP() << "mounting is not permitted here";
    write_all(dir / "src/Backup_X.bak", "data");
    Zip zip;
    SetLines(zip.FileSpec, {dir / "src/Backup_X.bak"});
    zip.SetArchiveFile(dir / "ro/Backup_X.zip");
    bool scanned = false;
    zip.OnBegin = [&](TZipCommon&, const std::string&, int, bool&) { scanned = true; };
    EXPECT_EQ(zip.Compress(), 0);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25171);
    EXPECT_EQ(zip.errors[0].file, dir / "ro");
    EXPECT_FALSE(scanned);

    // A handler that gives up makes it "User canceled".
    zip.errors.clear();
    int asked = 0;
    // The handler is asked exactly once. Setting abort turns the write-protect error into the
    // cancel code.
    zip.OnDiskWriteProtectErr = [&](TZipCommon& sender, bool& abort) {
        EXPECT_EQ(&sender, &zip);
        ++asked;
        abort = true;
    };
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(zip.errors.size(), 1u);
    EXPECT_EQ(zip.errors[0].code, 25443);
}

// On an ordinary folder, OnInsertDisk is never called. The archive begins directly with a local
// file header signature, so it is one plain file and not a split set.
TEST_F(ZipSpanTest, FixedDriveNeverSpans) {
    write_all(dir / "src/Backup_X.bak", std::string(20000, 'b'));
    Zip zip;
    SetLines(zip.FileSpec, {dir / "src/Backup_X.bak"});
    zip.SetArchiveFile(dir / "out/Backup_X.zip");
    bool asked = false;
    zip.OnInsertDisk = [&](TZipCommon&, const std::string&, bool& cancel) {
        asked = true;
        cancel = true;
    };
    ASSERT_EQ(zip.Compress(), 1);
    EXPECT_FALSE(asked);
    EXPECT_NE(zip.DiskManager().DriveType, 2);
    EXPECT_EQ(read_all(dir / "out/Backup_X.zip").substr(0, 4), std::string("PK\3\4", 4));
    EXPECT_EQ(run("unzip -tqq " + shell_quote(dir / "out/Backup_X.zip")), 0);
}

} // namespace
