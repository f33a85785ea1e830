// Archives written by archive-tool, checked with independent ZIP tools.

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "TestUtil.h"

using namespace archive_test;

namespace {

std::string zip_oracle() { return test_support::oracle_command("zip_check.py"); }

std::string oracle_arg(const std::string& s) { return "'" + s + "'"; }

// Nested folders, empty files, files under 257 bytes, a name with "Ação",
// a FIFO, a symbolic-link loop and a hidden folder.
class ToolTree : public ::testing::Test {
protected:
    void SetUp() override {
        src = dir / "src";
        write_file(src + "/Backup_Loja.bak", text_bytes(200000));
        write_file(src + "/empty.txt", "");
        write_file(src + "/tiny.txt", "hello\n");
        write_file(src + "/rand.bin", random_bytes(256));
        write_file(src + "/A\xC3\xA7\xC3\xA3o.txt", text_bytes(300, 3));
        write_file(src + "/sub/deep/er/n.txt", text_bytes(70000, 5));
        write_file(src + "/sub/empty2.dat", "");
        write_file(src + "/.hidden/secret.txt", "hidden");
        ASSERT_EQ(::mkfifo((src + "/pipe").c_str(), 0600), 0);
        ASSERT_EQ(::symlink("../..", (src + "/sub/deep/loop").c_str()), 0);
    }
    ScratchDir dir;
    std::string src;
};

}  // namespace

TEST_F(ToolTree, PeersAcceptTheArchive) {
    const std::string zip = dir / "out.zip";
    // The hidden folder is left out (--no-hidden-dirs), as the library's
    // callers leave it out.
    const Result r =
        run("cd " + oracle_arg(src) + " && " + tool() + " compress --oem --no-hidden-dirs " + oracle_arg(zip) + " .");
    ASSERT_EQ(r.status, 0) << r.output;

    const Result unzip = run("unzip -t " + oracle_arg(zip));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos);
    const Result sevenz = run("7z t " + oracle_arg(zip));
    EXPECT_EQ(sevenz.status, 0) << sevenz.output;
    EXPECT_NE(sevenz.output.find("Everything is Ok"), std::string::npos);
    const Result py = run("/usr/bin/python3 -m zipfile -t " + oracle_arg(zip));
    EXPECT_EQ(py.status, 0) << py.output;
    const Result zi = run("zipinfo -v " + oracle_arg(zip));
    EXPECT_EQ(zi.status, 0) << zi.output;
    EXPECT_NE(zi.output.find("central directory contains 7 entries"), std::string::npos) << zi.output;
    EXPECT_NE(zi.output.find("minimum software version required to extract:   2.0"), std::string::npos);
    EXPECT_NE(zi.output.find("MS-DOS file attributes (20 hex):                arc"), std::string::npos);

    // Entries in scan order: byte order of names within a folder, a
    // sub-folder walked where it comes in that order; no FIFO, no hidden
    // folder, no trip round the loop. Names are code page 850 (shown by
    // zipfile as code page 437), versions 2.0 on FAT, the archive attribute,
    // and the file's local last-write time.
    const Result desc = run(zip_oracle() + " describe " + oracle_arg(zip));
    ASSERT_EQ(desc.status, 0) << desc.output;
    std::vector<std::string> lines, names;
    for (std::size_t at = 0, nl; (nl = desc.output.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(desc.output.substr(at, nl - at));
    for (const auto& l : lines) names.push_back(l.substr(0, l.find('|')));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A\xC3\xA7\xE2\x95\x9Eo.txt", "/A\xC3\xA7\xC3\xA3o.txt"},  // ã is 0xC6, "╞" in code page 437
        {"Backup_Loja.bak", "/Backup_Loja.bak"},
        {"empty.txt", "/empty.txt"},
        {"rand.bin", "/rand.bin"},
        {"sub/deep/er/n.txt", "/sub/deep/er/n.txt"},
        {"sub/empty2.dat", "/sub/empty2.dat"},
        {"tiny.txt", "/tiny.txt"},
    };
    std::vector<std::string> expected_names;
    for (const auto& e : expected) expected_names.push_back(e.first);
    ASSERT_EQ(names, expected_names) << desc.output;
    for (const auto& [name, path] : expected) {
        auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        const std::string line = lines[static_cast<std::size_t>(it - names.begin())];
        struct stat st {};
        ASSERT_EQ(::stat((src + path).c_str(), &st), 0);
        struct tm lt {};
        ::localtime_r(&st.st_mtime, &lt);
        char when[96];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                      lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec / 2 * 2);
        const bool stored = st.st_size == 0 || path == "/rand.bin" || path == "/tiny.txt";
        // name|flags|method|made by|needed|system|external attributes|date
        EXPECT_EQ(line, name + "|0|" + (stored ? "0" : "8") + "|20|20|0|32|" + when) << path;
    }
}

TEST_F(ToolTree, DeflatedBytesEqualZlibAtEachLevel) {
    for (const auto& [level, name] : std::vector<std::pair<int, std::string>>{{1, "fast"}, {6, "normal"}, {9, "max"}}) {
        const std::string zip = dir / ("l" + std::to_string(level) + ".zip");
        ASSERT_EQ(run("cd " + oracle_arg(src) + " && " + tool() + " compress --level " + name + " " + oracle_arg(zip) + " .").status, 0);
        const Result r = run(zip_oracle() + " deflate " + oracle_arg(zip) + " " + oracle_arg(src) + " " + std::to_string(level));
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

TEST_F(ToolTree, PasswordArchives) {
    const std::string zip = dir / "pw.zip";
    ASSERT_EQ(run("cd " + oracle_arg(src) + " && " + tool() + " compress --password secret " + oracle_arg(zip) + " .").status, 0);
    const Result ok = run("unzip -P secret -t " + oracle_arg(zip));
    EXPECT_EQ(ok.status, 0) << ok.output;
    const Result wrong = run("unzip -P notsecret -t " + oracle_arg(zip));
    EXPECT_NE(wrong.status, 0) << wrong.output;
    const Result py = run(zip_oracle() + " password " + oracle_arg(zip) + " " + oracle_arg(src) + " secret");
    EXPECT_EQ(py.status, 0) << py.output;
    const Result sevenz = run("7z t -psecret " + oracle_arg(zip));
    EXPECT_EQ(sevenz.status, 0) << sevenz.output;

    const std::string stored = dir / "pws.zip";
    ASSERT_EQ(run("cd " + oracle_arg(src) + " && " + tool() + " compress --store --password secret " + oracle_arg(stored) + " .").status, 0);
    EXPECT_EQ(run("unzip -P secret -t " + oracle_arg(stored)).status, 0);
    EXPECT_EQ(run(zip_oracle() + " password " + oracle_arg(stored) + " " + oracle_arg(src) + " secret").status, 0);
}

// A file whose size field would hold the ZIP64 marker (4294967295) or more
// is refused before anything is written, however it would be packed; so is
// one whose stored bytes (with an encryption header) would, or whose entry,
// its name and extra field counted, would end past the archive's 4 GiB. The
// refusal says what reaches the limit. (A file-size limit of 4 MiB shows
// that nothing was written first.)
TEST(Tool, FourGiBSourceIsRefusedAndLeavesNoArchive) {
    const struct {
        const char* size;
        const char* options;
        std::string why;  // after the file's path, or the whole reason
    } cases[] = {
        {"4G", "--level fast", " is 4294967296 bytes; an entry holds at most 4,294,967,294 bytes"},
        {"4294967295", "--level fast", " is 4294967295 bytes; an entry holds at most 4,294,967,294 bytes"},
        {"4294967283", "--store --password secret",
         " takes 4294967295 bytes stored, with its encryption header; an entry holds at most 4,294,967,294 bytes"},
        // 30 + 4294967260 bytes alone would fit; with the name (8 bytes)
        // the entry ends past the limit (and its extended timestamp takes 9).
        {"4294967260", "--store", "the archive would reach 4 GiB; its entries end before byte 4,294,967,295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.options);
        ScratchDir dir;
        ASSERT_EQ(run(std::string("truncate -s ") + c.size + " " + oracle_arg(dir / "huge.bak")).status, 0);
        const Result r = run("cd " + oracle_arg(dir.path()) + " && ulimit -f 4096 && " + tool() + " compress " +
                             c.options + " " + oracle_arg(dir / "huge.zip") + " huge.bak");
        EXPECT_EQ(r.status, 1);
        // The refusal names the file and the format's limit.
        const std::string why = c.why[0] == ' ' ? dir / "huge.bak" + c.why : c.why;
        EXPECT_EQ(r.output, "archive-tool: " + dir / "huge.zip" + ": 25136 Error writing to file (" + why + ")\n");
        EXPECT_FALSE(exists(dir / "huge.zip"));
    }
}

TEST(Tool, KilledMidPassLeavesNoTarget) {
    ScratchDir dir;
    write_file(dir / "big.bak", text_bytes(48u << 20));
    ::mkdir((dir / "tmp").c_str(), 0700);
    const std::string target = dir / "big.zip";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(tool().c_str(), "archive-tool", "compress", "--level", "max", "--temp-dir", (dir / "tmp").c_str(),
                target.c_str(), (dir / "big.bak").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the temporary archive has data, then kill the writer.
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
        const Result ls = run("find " + oracle_arg(dir / "tmp") + " -name 'arc*' -size +1k");
        writing = !ls.output.empty();
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(writing);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(exists(target));
}

TEST(Tool, ListAndUsage) {
    ScratchDir dir;
    write_file(dir / "a.txt", text_bytes(1000));
    ASSERT_EQ(run("cd " + oracle_arg(dir.path()) + " && " + tool() + " compress " + oracle_arg(dir / "a.zip") + " a.txt").status, 0);
    const Result l = run(tool() + " list " + oracle_arg(dir / "a.zip"));
    EXPECT_EQ(l.status, 0);
    EXPECT_NE(l.output.find("DeflateN"), std::string::npos) << l.output;
    EXPECT_NE(l.output.find("a.txt"), std::string::npos);
    EXPECT_EQ(run(tool() + " compress").status, 2);
    EXPECT_NE(run(tool() + " compress --level bogus x.zip y").status, 0);
    EXPECT_NE(run(tool() + " list " + oracle_arg(dir / "a.txt")).status, 0);
}

TEST(Tool, ArchiveOfExactly65534EntriesCanBeListedUpdatedAndDeletedFrom) {
    ScratchDir dir;
    ASSERT_EQ(run("mkdir " + oracle_arg(dir / "many") + " && cd " + oracle_arg(dir / "many") +
                  " && /usr/bin/python3 -c \"[open(str(i),'w').close() for i in range(65534)]\"")
                  .status,
              0);
    const std::string zip = dir / "many.zip";
    auto count = [](const std::string& archive) {
        return run("/usr/bin/python3 -c \"import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))\" " +
                   oracle_arg(archive)).output;
    };
    ASSERT_EQ(run("cd " + oracle_arg(dir / "many") + " && " + tool() + " compress " + oracle_arg(zip) + " .").status, 0);
    ASSERT_EQ(count(zip), "65534\n");
    const std::string bytes = read_file(zip);
    EXPECT_EQ(u16(bytes, bytes.size() - 12), 0xFFFEu);

    const Result listed = run(tool() + " list " + oracle_arg(zip) + " | wc -l");
    EXPECT_EQ(listed.output, "65535\n");  // the heading and every entry
    const Result deleted = run(tool() + " delete " + oracle_arg(zip) + " 7");
    EXPECT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_EQ(count(zip), "65533\n");
    write_file(dir / "many/7", "back again");
    const Result added = run("cd " + oracle_arg(dir / "many") + " && " + tool() + " compress " + oracle_arg(zip) + " 7");
    EXPECT_EQ(added.status, 0) << added.output;
    EXPECT_EQ(count(zip), "65534\n");
    EXPECT_EQ(run("unzip -p " + oracle_arg(zip) + " 7").output, "back again");

    // One entry more would put 0xFFFF, ZIP64's marker, into both counts: it
    // is refused with the reason, and the archive stays as it was.
    write_file(dir / "many/one-more", "x");
    const Result refused = run("cd " + oracle_arg(dir / "many") + " && " + tool() + " compress " + oracle_arg(zip) + " one-more");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "archive-tool: " + zip +
                                  ": 25136 Error writing to file (an archive holds at most 65,534 entries)\n");
    EXPECT_EQ(count(zip), "65534\n");

    // Another writer's archive of 65,535 entries (counts 0xFFFF, no ZIP64
    // locator) is read as plain counts, and an entry deleted from it.
    const std::string other = dir / "other.zip";
    ASSERT_EQ(run("/usr/bin/python3 -c \"import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    [z.writestr(str(i), '') for i in range(65535)]\" " + oracle_arg(other)).status, 0);
    const std::string theirs = read_file(other);
    ASSERT_EQ(u16(theirs, theirs.size() - 12), 0xFFFFu);
    ASSERT_NE(u32(theirs, theirs.size() - 22 - 20), 0x07064B50u);
    EXPECT_EQ(run(tool() + " list " + oracle_arg(other) + " | wc -l").output, "65536\n");
    const Result from_theirs = run(tool() + " delete " + oracle_arg(other) + " 7");
    EXPECT_EQ(from_theirs.status, 0) << from_theirs.output;
    EXPECT_EQ(count(other), "65534\n");
}

// Whichever way the archive is built (a temporary file beside the target, in
// another folder, in memory), it gets the usual permissions.
TEST(Tool, ArchivesGetTheUsualPermissions) {
    ScratchDir dir;
    write_file(dir / "a.txt", text_bytes(5000));
    const std::string zip = dir / "a.zip";
    struct Case {
        const char* what;
        std::string options;
    } cases[] = {
        {"temporary file beside the target", ""},
        {"temporary file in another folder", " --temp-dir " + oracle_arg(dir.path())},
        {"temporary file on another file system", " --temp-dir /dev/shm"},
        {"in memory", " --in-memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.options == " --temp-dir /dev/shm" && ::access("/dev/shm", W_OK) != 0) continue;
        const auto modes =
            test_support::output_modes("cd " + oracle_arg(dir.path()) + " && " + tool() + " compress --rename-old" + c.options + " " + oracle_arg(zip) + " a.txt", zip);
        EXPECT_EQ(modes.made, 0644);
        EXPECT_EQ(modes.replaced, 0664);
        EXPECT_EQ(run("unzip -p " + oracle_arg(zip) + " a.txt").output, text_bytes(5000));
    }
}

// A run that fails says why on stderr.
TEST(Tool, FailuresSayWhy) {
    ScratchDir dir;
    write_file(dir / "a.txt", text_bytes(100));
    const std::string zip = dir / "a.zip";
    ASSERT_EQ(run("cd " + oracle_arg(dir.path()) + " && " + tool() + " compress " + oracle_arg(zip) + " a.txt").status, 0);
    struct Case {
        const char* what;
        std::string command;
        std::string message;
    } cases[] = {
        {"delete of a name that matches nothing", tool() + " delete " + oracle_arg(zip) + " 'b*' c.txt",
         "archive-tool: no entry of " + zip + " matches b* c.txt\n"},
        {"listing to a full device", "{ " + tool() + " list " + oracle_arg(zip) + " >/dev/full; }",
         "archive-tool: cannot write standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, c.message);
    }
    EXPECT_EQ(run("unzip -Z1 " + oracle_arg(zip)).output, "a.txt\n");
}

// A large file deflated on several threads, with and without a password:
// every reader unpacks it, and the archive is within 0.5 % of zip -6's.
TEST(Tool, LargeFilesDeflatedOnSeveralThreadsPassEveryReader) {
    ScratchDir dir;
    std::string data = text_bytes(5 << 20, 21);
    data.replace(1 << 20, 300000, random_bytes(300000, 9));
    write_file(dir / "Backup_Loja.bak", data);
    const std::string plain = dir / "plain.zip", locked = dir / "locked.zip", peer = dir / "peer.zip";
    ASSERT_EQ(run("cd " + oracle_arg(dir.path()) + " && " + tool() + " compress --threads 4 " + oracle_arg(plain) + " Backup_Loja.bak").status, 0);
    ASSERT_EQ(run("cd " + oracle_arg(dir.path()) + " && " + tool() + " compress --threads 3 --password secret " + oracle_arg(locked) + " Backup_Loja.bak").status,
              0);
    for (const std::string& zip : {plain, locked}) {
        SCOPED_TRACE(zip);
        const std::string password = zip == locked ? "secret" : "";
        const Result unzip = run("unzip -P '" + password + "' -p " + oracle_arg(zip) + " Backup_Loja.bak | cmp - " +
                                 oracle_arg(dir / "Backup_Loja.bak"));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        const Result sevenz = run("7z t -p'" + password + "' " + oracle_arg(zip));
        EXPECT_EQ(sevenz.status, 0) << sevenz.output;
        const Result py = run("/usr/bin/python3 -c \"import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "z.setpassword(sys.argv[2].encode())\n"
                              "assert z.read('Backup_Loja.bak') == open(sys.argv[3], 'rb').read()\" " +
                              oracle_arg(zip) + " '" + password + "' " + oracle_arg(dir / "Backup_Loja.bak"));
        EXPECT_EQ(py.status, 0) << py.output;
    }
    ASSERT_EQ(run("cd " + oracle_arg(dir.path()) + " && zip -6 -q " + oracle_arg(peer) + " Backup_Loja.bak").status, 0);
    const double ours = static_cast<double>(read_file(plain).size()), theirs = static_cast<double>(read_file(peer).size());
    EXPECT_LT(ours, theirs * 1.005);
}
