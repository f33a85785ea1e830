// Removing a file that was read only while its name stands for that file,
// unchanged: deleted at once (remove_file_as_read) or moved to the trash
// (move_to_trash with the state read), and what happens when another file
// takes the name, or the file is written, in the moment between the last
// look and the rename.

#include "platform/os/RemoveAsRead.h"
#include "platform/os/Trash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/ServiceSlot.h"
#include "tests/support/TestSupport.h"

namespace {

using test_support::read_file;
using test_support::make_file;

std::string listing(const std::string& dir) {
    std::string out;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out += n + "\n";
    return out;
}

// The file's state as a reader that opened it now finds it.
os::FileAsRead as_read_now(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const auto state = os::handle_as_read(fd);
    ::close(fd);
    EXPECT_TRUE(state.has_value());
    return state.value_or(os::FileAsRead{});
}

// What happens in the moment between the last look at the name and its
// rename (before_rename_call).
std::string g_folder;
void another_file_takes_the_name(int, const char* name) {
    make_file(g_folder + "/newcomer", "new log\n");
    ASSERT_EQ(std::rename((g_folder + "/newcomer").c_str(), (g_folder + "/" + name).c_str()), 0);
}
int g_writer = -1;
void a_writer_appends(int, const char*) { ASSERT_EQ(::write(g_writer, "more\n", 5), 5); }

struct Race {
    const char* what;
    void (*between)(int, const char*);
    os::AsRead found;
    std::string left;  // what the name holds afterwards
};

class RemoveAsRead : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        g_folder = dir / "logs";
        make_file(log, "line 1\n");
    }
    void TearDown() override {
        os::before_rename_call.install(nullptr);
        ::unsetenv("XDG_DATA_HOME");
        if (g_writer >= 0) ::close(g_writer);
        g_writer = -1;
    }
    // Removes the log through one of the two routes; what it found.
    os::AsRead remove(bool to_trash, const os::FileAsRead& state) {
        if (!to_trash) return os::remove_file_as_read(log, state);
        os::TrashFailure why;
        if (os::move_to_trash(log, state, &why)) return os::AsRead::same;
        EXPECT_EQ(why.path, log);
        return why.found;
    }
    test_support::ScratchDir dir{"osremove"};
    const std::string log = dir / "logs/app.log";
};

TEST_F(RemoveAsRead, OnlyTheFileAsReadGoes) {
    for (const bool to_trash : {false, true}) {
        SCOPED_TRACE(to_trash ? "to the trash" : "deleted");
        make_file(log, "line 1\n");
        const os::FileAsRead state = as_read_now(log);
        // Written since: stays.
        std::FILE* f = std::fopen(log.c_str(), "a");
        std::fputs("line 2\n", f);
        std::fclose(f);
        EXPECT_EQ(remove(to_trash, state), os::AsRead::changed);
        EXPECT_EQ(read_file(log), "line 1\nline 2\n");
        // Another file at the name: stays, and so does the one renamed away.
        const os::FileAsRead second = as_read_now(log);
        ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
        make_file(log, "new log\n");
        EXPECT_EQ(remove(to_trash, second), os::AsRead::replaced);
        EXPECT_EQ(read_file(log), "new log\n");
        EXPECT_EQ(read_file(log + ".1"), "line 1\nline 2\n");
        // Nothing at the name.
        std::remove(log.c_str());
        EXPECT_EQ(remove(to_trash, second), os::AsRead::gone);
        // As read: it goes.
        const os::FileAsRead third = as_read_now(log + ".1");
        ASSERT_EQ(std::rename((log + ".1").c_str(), log.c_str()), 0);
        // (A rename changes the file's status time: read it again.)
        const os::FileAsRead now = as_read_now(log);
        EXPECT_EQ(now.id, third.id);
        EXPECT_EQ(remove(to_trash, now), os::AsRead::same);
        EXPECT_EQ(listing(dir / "logs"), "");
    }
    EXPECT_EQ(read_file(dir / "data/Trash/files/app.log"), "line 1\nline 2\n");
    EXPECT_EQ(listing(dir / "data/Trash/info"), "app.log.trashinfo\n");
}

// The name changes hands, or the file is written through a descriptor held
// open, after the last look and before the rename: what was renamed is
// looked at again and put back, and nothing is lost or left in the trash.
TEST_F(RemoveAsRead, WhatChangesJustBeforeTheRenameIsPutBack) {
    const Race races[] = {
        {"another file takes the name", &another_file_takes_the_name, os::AsRead::replaced, "new log\n"},
        {"a writer appends", &a_writer_appends, os::AsRead::changed, "line 1\nmore\n"},
    };
    for (const bool to_trash : {false, true}) {
        for (const Race& race : races) {
            SCOPED_TRACE(std::string(race.what) + (to_trash ? ", to the trash" : ", deleted"));
            make_file(log, "line 1\n");
            if (g_writer >= 0) ::close(g_writer);
            g_writer = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(g_writer, 0);
            const os::FileAsRead state = as_read_now(log);
            core::ScopedService between(os::before_rename_call, race.between);
            EXPECT_EQ(remove(to_trash, state), race.found);
            EXPECT_EQ(read_file(log), race.left);
            EXPECT_EQ(listing(dir / "logs"), "app.log\n");
            if (to_trash) {
                EXPECT_EQ(listing(dir / "data/Trash/files"), "");
                EXPECT_EQ(listing(dir / "data/Trash/info"), "");
            }
        }
    }
}

}  // namespace
