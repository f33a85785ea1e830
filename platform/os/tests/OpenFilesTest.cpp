#include "platform/os/OpenFiles.h"

#include "platform/core/SysUtils.h"
#include "platform/core/detail/Files.h"
#include "platform/os/ReplacingFile.h"
#include "platform/os/StandardOutput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

bool refused(const std::string& output) {
    try {
        os::refuse_output_over_read_files(output);
        return false;
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.Message()).find("It is the input"), std::string::npos) << e.Message();
        return true;
    }
}

void write_through(const std::string& path, const std::string& text,
                   os::ReplacingFile::Replaces replaces = os::ReplacingFile::Replaces::output) {
    os::ReplacingFile out(path, os::ReplacingFile::Links::follow, replaces);
    core::write_all(out.stream(), text.data(), std::int64_t(text.size()));
    out.commit();
}

}  // namespace

// What a command opened to read is known from its descriptors, whatever
// name led to it; a descriptor number taken again for another file counts
// as new.
TEST(OpenFiles, TheFilesAStepOpenedAreKnownByTheirDescriptors) {
    test_support::ScratchDir dir("open-files");
    const std::string db = dir / "shop.db";
    test_support::write_file(db, "data");
    const auto before = os::open_regular_files();
    const int fd = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto opened = os::opened_since(before, os::open_regular_files());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].handle, fd);
    EXPECT_EQ(opened[0].path, db);
    ::close(fd);
    EXPECT_TRUE(os::opened_since(before, os::open_regular_files()).empty());
}

// A file read is no output: the same file by any name, and the files SQLite
// keeps beside a database read, there or not (by name, a link to one
// included), are refused, where the writer is made and again at its commit
// (a file read after the writer was made counts); a FIFO among the names is
// only looked at, never opened; a writer that updates the file it read may.
TEST(OpenFiles, AnOutputOverAFileReadIsRefused) {
    test_support::ScratchDir dir("open-files");
    const std::string db = dir / "shop.db", other = dir / "other.db", hard = dir / "hard.db", text = dir / "a.txt";
    test_support::write_file(db, "data");
    test_support::write_file(other, "data");
    test_support::write_file(text, "text");
    test_support::write_file(db + "-wal", "log");
    ASSERT_EQ(::link(db.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink((db + "-journal").c_str(), (dir / "to-journal").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    os::protect_read_files();
    // Made before the file is read: refused at its commit.
    auto early = std::make_unique<os::ReplacingFile>(hard);
    os::note_read_file(db, true);
    core::write_all(early->stream(), "over", 4);
    EXPECT_THROW(early->commit(), EFCreateError);
    early.reset();
    EXPECT_EQ(test_support::read_file(db), "data");
    for (const std::string& output :
         {db, hard, db + "-wal", db + "-shm", db + "-journal", dir / "to-journal", dir / "./shop.db-journal"})
        EXPECT_TRUE(refused(output)) << output;
    for (const std::string& output : {other, dir / "shop.db-walx", dir / "pipe", dir / "new.pdf", text})
        EXPECT_FALSE(refused(output)) << output;
    // Companions are a database's only.
    os::note_read_file(text);
    EXPECT_TRUE(refused(text));
    EXPECT_FALSE(refused(text + "-wal"));
    EXPECT_THROW(write_through(db + "-shm", "x"), EFCreateError);
    EXPECT_EQ(test_support::read_file(db), "data");
    write_through(text, "updated", os::ReplacingFile::Replaces::its_input);
    EXPECT_EQ(test_support::read_file(text), "updated");
    write_through(other, "new");
    EXPECT_EQ(test_support::read_file(other), "new");
}

// "-" is standard output where it stands: the new contents are appended to
// the file descriptor 1 is open on (O_APPEND, as `>>` opens it), which keeps
// its name and its other links; no file is made beside it.
TEST(OpenFiles, ADashIsWrittenThroughStandardOutput) {
    test_support::ScratchDir dir("open-files");
    const std::string log = dir / "log.bin", link = dir / "log-link.bin";
    test_support::write_file(log, "before\n");
    ASSERT_EQ(::link(log.c_str(), link.c_str()), 0);
    // What the test runner printed goes out before descriptor 1 is moved.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, STDOUT_FILENO), STDOUT_FILENO);
    ::close(file);
    write_through("-", "contents\n");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(test_support::read_file(log), "before\ncontents\n");
    EXPECT_EQ(test_support::read_file(link), "before\ncontents\n");
    EXPECT_EQ(test_support::capture("ls -A " + test_support::shell_quote(dir.path())), "log-link.bin\nlog.bin\n");
}

// The registry of files read: one entry per file (device and inode), found
// by its identity; noting it again changes nothing but a database flag, which
// upgrades the entry (and its name); every change, and only a change, moves
// the generation.
TEST(OpenFiles, TheRegistryKeepsOneEntryAFileFoundByItsIdentity) {
    test_support::ScratchDir dir("open-files");
    const std::string a = dir / "a.txt", b = dir / "b.db";
    test_support::write_file(a, "a");
    test_support::write_file(b, "b");
    const auto id_a = os::file_status(a)->id, id_b = os::file_status(b)->id;
    const auto count_of = [](const os::FileIdentity& id) {
        const auto all = core::detail::read_files();
        return std::count_if(all.begin(), all.end(),
                             [&](const core::detail::ReadFile& f) { return f.device == id.device && f.inode == id.inode; });
    };
    const auto is_database = [](const os::FileIdentity& id) {
        const auto dbs = core::detail::read_databases();
        return std::any_of(dbs.begin(), dbs.end(),
                           [&](const core::detail::ReadFile& f) { return f.device == id.device && f.inode == id.inode; });
    };
    EXPECT_FALSE(core::detail::read_file_of(id_a.device, id_a.inode));

    std::uint64_t generation = core::detail::read_files_generation();
    os::note_read_file(a);
    EXPECT_GT(core::detail::read_files_generation(), generation);
    generation = core::detail::read_files_generation();
    os::note_read_file(id_a, dir / "other name of a");
    os::note_read_file(a);
    EXPECT_EQ(core::detail::read_files_generation(), generation);
    EXPECT_EQ(count_of(id_a), 1);
    EXPECT_EQ(core::detail::read_file_of(id_a.device, id_a.inode)->name, a);
    EXPECT_FALSE(core::detail::read_file_of(id_a.device, id_a.inode)->database);
    EXPECT_FALSE(is_database(id_a));

    // Read first as a file, then as a database under another name: upgraded.
    os::note_read_file(id_b, dir / "first name");
    EXPECT_FALSE(is_database(id_b));
    generation = core::detail::read_files_generation();
    os::note_read_file(b, true);
    EXPECT_GT(core::detail::read_files_generation(), generation);
    EXPECT_EQ(count_of(id_b), 1);
    EXPECT_TRUE(core::detail::read_file_of(id_b.device, id_b.inode)->database);
    EXPECT_EQ(core::detail::read_file_of(id_b.device, id_b.inode)->name, b);
    EXPECT_TRUE(is_database(id_b));
    // A database stays one.
    generation = core::detail::read_files_generation();
    os::note_read_file(b);
    EXPECT_EQ(core::detail::read_files_generation(), generation);
    EXPECT_TRUE(core::detail::read_file_of(id_b.device, id_b.inode)->database);
    // In the order first noted.
    const auto all = core::detail::read_files();
    const auto at = [&](const os::FileIdentity& id) {
        return std::find_if(all.begin(), all.end(),
                            [&](const core::detail::ReadFile& f) { return f.device == id.device && f.inode == id.inode; });
    };
    EXPECT_LT(at(id_a), at(id_b));
}
