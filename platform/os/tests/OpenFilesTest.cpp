#include "platform/os/OpenFiles.h"

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

bool refused_over_open(const std::string& output, const std::vector<os::OpenFile>& inputs) {
    try {
        os::refuse_output_over_open_inputs(output, inputs);
        return false;
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.Message()).find("It is the input"), std::string::npos) << e.Message();
        return true;
    }
}

}  // namespace

// What a command opened to read is known from its descriptors, whatever
// name led to it: the same file by another name, and the files SQLite keeps
// beside it, there or not (by name, a link to one included), are refused;
// a FIFO among the names is only looked at, never opened.
TEST(OpenFiles, AnOutputOverAFileHeldOpenIsRefused) {
    test_support::ScratchDir dir("open-files");
    const std::string db = dir / "shop.db", other = dir / "other.db", hard = dir / "hard.db";
    test_support::write_file(db, "data");
    test_support::write_file(other, "data");
    test_support::write_file(db + "-wal", "log");
    ASSERT_EQ(::link(db.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink((db + "-journal").c_str(), (dir / "to-journal").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const auto before = os::open_regular_files();
    const int fd = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto opened = os::opened_since(before, os::open_regular_files());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].handle, fd);
    for (const std::string& output :
         {db, hard, db + "-wal", db + "-shm", db + "-journal", dir / "to-journal", dir / "./shop.db-journal"})
        EXPECT_TRUE(refused_over_open(output, opened)) << output;
    for (const std::string& output : {other, dir / "shop.db-walx", dir / "pipe", dir / "new.pdf"})
        EXPECT_FALSE(refused_over_open(output, opened)) << output;
    ::close(fd);
    EXPECT_TRUE(os::opened_since(before, os::open_regular_files()).empty());
    // Before the database is open, its name tells the same.
    EXPECT_THROW(os::refuse_output_over_database_files(dir / "to-journal", {db}), EFCreateError);
    EXPECT_NO_THROW(os::refuse_output_over_database_files(other, {db}));
}
