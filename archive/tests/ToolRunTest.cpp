// archive-tool runs that meet other processes: two updates of one archive at
// once, signals that end a pass, and a file-size limit.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestUtil.h"

using namespace archive_test;

namespace {

std::string run_arg(const std::string& s) { return "'" + s + "'"; }

// archive-tool started in the background in the folder of Log; its stdout
// and stderr go to Log. A FileSizeLimit above 0 is set in the child before it
// starts.
pid_t start_tool(const std::vector<std::string>& args, const std::string& log, rlim_t file_size_limit = 0) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    if (::chdir(log.substr(0, log.rfind('/')).c_str()) != 0) ::_exit(126);
    // The tool decides itself how these end it.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) std::signal(sig, SIG_DFL);
    if (file_size_limit > 0) {
        rlimit lim{file_size_limit, file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> argv{const_cast<char*>("archive-tool")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool().c_str(), argv.data());
    ::_exit(127);
}

// Waits until a temporary archive with data shows in Folder.
bool wait_for_temp_archive(const std::string& folder) {
    for (int i = 0; i < 4000; ++i) {
        if (!run("find " + run_arg(folder) + " -name 'arc*' -size +1k").output.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string names_in(const std::string& zip) {
    return run("unzip -Z1 " + run_arg(zip) + " | sort").output;
}

// An archive holding old.txt, and an empty temporary folder "tmp".
class ToolRun : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(d / "old.txt", "already in the archive\n");
        ::mkdir((d / "tmp").c_str(), 0700);
        ASSERT_EQ(run("cd " + run_arg(d.path()) + " && " + tool() + " compress " + run_arg(zip) + " old.txt").status, 0);
        before = read_file(zip);
    }
    ScratchDir d;
    const std::string zip = d / "shared.zip";
    std::string before;
};

}  // namespace

TEST_F(ToolRun, TwoUpdatesOfOneArchiveAtOnceLoseNothing) {
    write_file(d / "big.bak", text_bytes(16u << 20));
    write_file(d / "small.txt", "added while the big pass runs\n");
    ::mkdir((d / "tmp2").c_str(), 0700);

    // The slow pass has read the archive and is writing its temporary copy
    // when the quick one runs: it is stopped there (it holds the archive
    // from before its temporary copy is made) until the quick one is done,
    // however fast it would be.
    const pid_t slow = start_tool({"compress", "--level", "max", "--temp-dir", d / "tmp", zip, "big.bak"},
                                  d / "slow.log");
    ASSERT_TRUE(wait_for_temp_archive(d / "tmp"));
    ::kill(slow, SIGSTOP);
    const Result quick = run("cd " + run_arg(d.path()) + " && " + tool() + " compress --temp-dir " + run_arg(d / "tmp2") + " " + run_arg(zip) + " small.txt");
    ::kill(slow, SIGCONT);
    const int status = wait_status(slow);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(d / "slow.log");

    // The quick pass is refused and says so; what the slow one added is there,
    // and so is what was there before.
    EXPECT_NE(quick.status, 0) << quick.output;
    EXPECT_NE(quick.output.find("archive-tool: " + zip + ": 25235 Error opening file"), std::string::npos) << quick.output;
    EXPECT_EQ(names_in(zip), "big.bak\nold.txt\n");
    EXPECT_EQ(run("unzip -tq " + run_arg(zip)).status, 0);

    // Once the first is done, the refused update goes through.
    EXPECT_EQ(run("cd " + run_arg(d.path()) + " && " + tool() + " compress " + run_arg(zip) + " small.txt").status, 0);
    EXPECT_EQ(names_in(zip), "big.bak\nold.txt\nsmall.txt\n");
    EXPECT_EQ(run("ls -A " + run_arg(d / "tmp") + " " + run_arg(d / "tmp2")).output, d / "tmp:\n\n" + d / "tmp2:\n");
}

TEST_F(ToolRun, SignalsThatEndAPassRemoveTheTemporaryArchive) {
    write_file(d / "big.bak", text_bytes(16u << 20));
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t pid =
            start_tool({"compress", "--level", "max", "--temp-dir", d / "tmp", zip, "big.bak"}, d / "log");
        ASSERT_TRUE(wait_for_temp_archive(d / "tmp"));
        ::kill(pid, sig);
        const int status = wait_status(pid);
        // The signal still ends the process, as it would have without the
        // clean-up; nothing is left in the temporary folder.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(run("ls -A " + run_arg(d / "tmp")).output, "");
        EXPECT_EQ(read_file(zip), before);
    }
}

TEST_F(ToolRun, FileSizeLimitIsReportedAsAFullDisk) {
    write_file(d / "rand.bin", random_bytes(4u << 20));
    const pid_t pid = start_tool({"compress", "--temp-dir", d / "tmp", zip, "rand.bin"}, d / "log", 1u << 20);
    const int status = wait_status(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The temporary archive hit the limit: the line names its folder.
    EXPECT_NE(read_file(d / "log").find("archive-tool: " + (d / "tmp") + ": 25160 Disk full"), std::string::npos)
        << read_file(d / "log");
    EXPECT_EQ(run("ls -A " + run_arg(d / "tmp")).output, "");
    EXPECT_EQ(read_file(zip), before);
}

// A write that fails is said alike by every command that writes an archive
// (compress, delete, comment): a full disk as "Disk full" naming the full
// folder, any other failure as "Error writing to file" naming the file
// written and giving the system's reason. The archive stays as it was and no
// temporary file is left.
TEST_F(ToolRun, FailedWritesAreSaidAlikeByEveryCommand) {
    write_file(d / "new.txt", "new\n");
    // A temporary folder on another file system: the archive is copied into a
    // file beside it, which the fault then hits.
    const std::string shm = "/dev/shm/arcfault-" + std::to_string(::getpid());
    ASSERT_EQ(run("mkdir -p " + run_arg(shm)).status, 0);
    const struct {
        const char* what;
        std::string fault, temp_dir;
        std::string said_before, said_after;  // the line: its start and its end
    } faults[] = {
        {"full temporary folder", "ENOSPC:" + d / "tmp/arc*.tmp", d / "tmp", "archive-tool: " + d / "tmp: 25160 Disk full\n",
         ""},
        {"bad disk under the temporary archive", "EIO:" + d / "tmp/arc*.tmp", d / "tmp", "archive-tool: " + d / "tmp/arc",
         ".tmp: 25136 Error writing to file (Input/output error)\n"},
        // (Named beside the archive as the archive is named.)
        {"bad disk under the copy beside the archive", "EIO:" + d / ".shared.zip.*.tmp", shm,
         "archive-tool: ./.shared.zip.", ".tmp: 25136 Error writing to file (Input/output error)\n"},
    };
    const struct {
        const char* what;
        std::string args;
    } commands[] = {
        {"compress", "compress shared.zip new.txt"},
        {"delete", "delete shared.zip old.txt"},
        {"comment", "comment shared.zip --archive 'a comment'"},
    };
    for (const auto& f : faults) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(f.what) + ", " + c.what);
            const Result r = run("cd " + run_arg(d.path()) + " && env TMPDIR=" + run_arg(f.temp_dir) +
                                 " LD_PRELOAD=" + run_arg(FAULT_PRELOAD) + " TAMBLERO_FAULT_WRITE=" +
                                 run_arg(f.fault) + " ASAN_OPTIONS=${ASAN_OPTIONS}:verify_asan_link_order=0 " + tool() +
                                 " " + c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output.rfind(f.said_before, 0), 0u) << r.output;
            EXPECT_TRUE(r.output.size() >= f.said_after.size() &&
                        r.output.compare(r.output.size() - f.said_after.size(), f.said_after.size(), f.said_after) == 0)
                << r.output;
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
            EXPECT_EQ(read_file(zip), before);
            EXPECT_EQ(run("ls -A " + run_arg(d.path())).output, "new.txt\nold.txt\nshared.zip\ntmp\n");
            EXPECT_EQ(run("ls -A " + run_arg(d / "tmp") + "; ls -A " + run_arg(shm)).output, "");
        }
    }
    run("rm -rf " + run_arg(shm));
}
