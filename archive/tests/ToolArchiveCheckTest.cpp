// archive-tool against archives whose directory and local headers disagree,
// files changed within an entry's two-second time step, names that hold a
// backslash or a control character, hidden folders, and the arguments and
// failures a user meets; each archive read back with unzip and python's
// zipfile.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestUtil.h"

using namespace archive_test;

namespace {

std::string quoted_arg(const std::string& s) { return "'" + s + "'"; }

// Runs python3 with Script in Folder; its output.
Result run_python(const std::string& folder, const std::string& script) {
    write_file(folder + "/script.py", script);
    return run("cd " + quoted_arg(folder) + " && python3 script.py");
}

// Sets a file's last-write time to a local time, to the nanosecond.
void set_local_mtime(const std::string& path, int year, int mon, int day, int hour, int min, int sec, long ns = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), ns}, {std::mktime(&tm), ns}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ToolChecks : public ::testing::Test {
protected:
    Result in_dir(const std::string& args) { return run("cd " + quoted_arg(dir.path()) + " && " + tool() + " " + args); }
    // Four entries a.txt, b.txt, c.txt, d.txt (comment "kept", text flag)
    // written by python's zipfile, and e.txt beside them.
    void make_four() {
        ASSERT_EQ(run_python(dir.path(), R"(
import zipfile
with zipfile.ZipFile('t.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for n in 'abcd':
        i = zipfile.ZipInfo(n + '.txt', (2020, 1, 1, 10, 0, 0))
        i.compress_type = zipfile.ZIP_DEFLATED
        if n == 'd':
            i.comment = b'kept'
            i.internal_attr = 1
            i.external_attr = 0o100600 << 16
        z.writestr(i, (n * 40 + '\n') * 3)
)").status, 0);
        write_file(dir / "e.txt", "e\n");
    }
    // Offsets of the end record and of each central record of t.zip.
    std::size_t end_at(const std::string& b) { return b.rfind(std::string("PK\x05\x06", 4)); }
    std::vector<std::size_t> central_at(const std::string& b) {
        std::vector<std::size_t> at;
        for (std::size_t p = u32(b, end_at(b) + 16); p < end_at(b); p += 46 + u16(b, p + 28) + u16(b, p + 30) + u16(b, p + 32))
            at.push_back(p);
        return at;
    }
    ScratchDir dir;
    const std::string zip = dir / "t.zip";
};

}  // namespace

// A directory that leaves out an intact entry, or lists one entry twice, is
// no directory to rewrite the archive from: every command that would rewrite
// it refuses and leaves the file byte for byte, as zip -d does; list says why
// rather than show part of the archive.
TEST_F(ToolChecks, ArchivesWhoseDirectoryAndEntriesDisagreeAreRefused) {
    struct Damage {
        const char* what;
        void (*apply)(std::string& b, std::size_t end, const std::vector<std::size_t>& records);
        const char* reason;
    } damages[] = {
        {"end record counts 3 of 4",
         [](std::string& b, std::size_t end, const std::vector<std::size_t>&) { b[end + 8] = b[end + 10] = 3; },
         "the end record counts 3 entries, the central directory holds 4"},
        {"second central record a copy of the first",
         [](std::string& b, std::size_t, const std::vector<std::size_t>& r) {
             // Same lengths: a.txt and b.txt have names and fields of one size.
             b.replace(r[1], r[2] - r[1], b.substr(r[0], r[1] - r[0]));
         },
         "two central records name the entry at offset 0"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        make_four();
        std::string bytes = read_file(zip);
        d.apply(bytes, end_at(bytes), central_at(bytes));
        write_file(zip, bytes);
        for (const char* command : {"delete t.zip 'a*'", "compress t.zip e.txt", "comment t.zip --archive x", "list t.zip"}) {
            SCOPED_TRACE(command);
            const Result r = in_dir(command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("25246 Archive is damaged (" + std::string(d.reason) + ")"), std::string::npos) << r.output;
            EXPECT_EQ(read_file(zip), bytes);
        }
    }
}

// An entry between two listed ones that the directory leaves out is found
// too, whatever the counts say.
TEST_F(ToolChecks, EntriesMissingFromTheDirectoryAreFound) {
    make_four();
    std::string bytes = read_file(zip);
    const std::size_t end = end_at(bytes);
    const std::vector<std::size_t> r = central_at(bytes);
    // Drop c.txt's record and count three: the directory agrees with itself.
    const std::size_t cut = r[3] - r[2];
    bytes.erase(r[2], cut);
    const std::size_t new_end = end - cut;
    bytes[new_end + 8] = bytes[new_end + 10] = 3;
    const uint32_t size = u32(bytes, new_end + 12) - static_cast<uint32_t>(cut);
    for (int i = 0; i < 4; ++i) bytes[new_end + 12 + i] = static_cast<char>(size >> (8 * i));
    write_file(zip, bytes);
    const Result result = in_dir("compress t.zip e.txt");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("is not in the central directory"), std::string::npos) << result.output;
    EXPECT_EQ(read_file(zip), bytes);
}

// A damaged central record sends the reader to the local headers, which
// is said; the entries whose records are intact keep what those records hold.
TEST_F(ToolChecks, RebuildFromLocalHeadersKeepsWhatIntactRecordsHold) {
    make_four();
    std::string bytes = read_file(zip);
    bytes[central_at(bytes)[1] + 1] = 'X';  // b.txt's record loses its signature
    write_file(zip, bytes);
    const Result r = in_dir("compress t.zip e.txt");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.output, "archive-tool: t.zip: 25249 Archive directory rebuilt (central record 2 of 4 is damaged or missing)\n");
    const Result check = run_python(dir.path(), R"(
import zipfile
z = zipfile.ZipFile('t.zip')
b = z.getinfo('d.txt')
print(z.namelist(), b.comment, b.internal_attr, oct(b.external_attr >> 16), b.create_system)
print(z.testzip())
)");
    EXPECT_EQ(check.output, "['a.txt', 'b.txt', 'c.txt', 'd.txt', 'e.txt'] b'kept' 1 0o100600 3\nNone\n");
}

// A central record whose lengths and disk number are damaged sends the
// reader to the local headers: every command says the directory is rebuilt
// (status 1), and what the record still shows of its entry (made on Unix,
// its mode) is kept with it. A local header that the rebuild cannot make
// agree with its data descriptor is refused, as the directory's own reader
// refuses it: no command writes an archive the next one refuses.
TEST_F(ToolChecks, DamagedDirectoriesAreRebuiltAndSaidSo) {
    write_file(dir / "src/a.txt", "alpha\n");
    write_file(dir / "src/b.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((dir / "src/a.txt").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "src/b.sh").c_str(), 0755), 0);
    ASSERT_EQ(run("cd " + quoted_arg(dir / "src") + " && zip -q ../made.zip a.txt b.sh").status, 0);
    // b.sh's central record: comment length and disk number 0xFFFF.
    std::string made = read_file(dir / "made.zip");
    const std::size_t second = central_at(made)[1];
    for (const std::size_t at : {second + 32, second + 33, second + 34, second + 35}) made[at] = '\xFF';
    write_file(dir / "made.zip", made);
    // Written without seeking: sizes after the data (flag bit 3); the local
    // headers then get a CRC that their descriptors do not give.
    ASSERT_EQ(run_python(dir.path(), R"(
import io, struct, zipfile
class Pipe(io.RawIOBase):
    def __init__(self): self.b = bytearray()
    def writable(self): return True
    def write(self, d): self.b += d; return len(d)
p = Pipe()
with zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('p.txt', b'streamed\n' * 9)
    z.writestr('q.txt', b'streamed too\n')
b = p.b
struct.pack_into('<I', b, 14, 0x12345678)
c = b.find(b'PK\x01\x02')
b[c + 32:c + 36] = b'\xff\xff\xff\xff'
open('streamed.zip', 'wb').write(b)
)").status, 0);
    write_file(dir / "e.txt", "e\n");
    const char* commands[] = {"compress t.zip e.txt", "delete t.zip a.txt", "comment t.zip --archive note",
                              "list t.zip"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        write_file(zip, made);
        const Result r = in_dir(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("archive-tool: t.zip: 25249 Archive directory rebuilt (central record 2 runs past "
                                "the central directory)\n"),
                  std::string::npos)
            << r.output;
        if (std::string(command).find("list") == 0) {
            EXPECT_NE(r.output.find(" b.sh\n"), std::string::npos) << r.output;
            continue;
        }
        EXPECT_NE(read_file(zip), made);
        // Read back by this tool without a word, and by unzip with b.sh's mode.
        const Result again = in_dir("list t.zip");
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(again.output.find("archive-tool:"), std::string::npos) << again.output;
        EXPECT_EQ(run("unzip -tq " + quoted_arg(zip)).status, 0);
        EXPECT_NE(run("zipinfo " + quoted_arg(zip)).output.find("-rwxr-xr-x  3.0 unx"), std::string::npos)
            << run("zipinfo " + quoted_arg(zip)).output;
    }
    const std::string streamed = read_file(dir / "streamed.zip");
    for (const char* command : commands) {
        SCOPED_TRACE(std::string("streamed: ") + command);
        write_file(zip, streamed);
        const Result r = in_dir(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("25246 Archive is damaged (the local header at offset 0 does not describe p.txt as "
                                "its data descriptor does)"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(read_file(zip), streamed);
    }
}

// A file changed within the two seconds of its entry's DOS time is
// refreshed: size and CRC decide where the stored time cannot tell, and the
// time zip stores to the second is compared to the second.
TEST_F(ToolChecks, FilesChangedWithinTwoSecondsAreRefreshed) {
    struct Case {
        const char* maker;
        const char* again;
    } cases[] = {
        {"archive-tool compress up.zip 'up/*'", "compress up.zip 'up/*'"},
        {"archive-tool compress up.zip 'up/*'", "compress --switch refresh up.zip 'up/*'"},
        {"zip -q up.zip up/a.txt up/b.txt", "compress up.zip 'up/*'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maker) + " then " + c.again);
        std::remove((dir / "up.zip").c_str());
        write_file(dir / "up/a.txt", "old text\n");
        write_file(dir / "up/b.txt", "b\n");
        set_local_mtime(dir / "up/a.txt", 2020, 1, 1, 10, 0, 0);
        set_local_mtime(dir / "up/b.txt", 2020, 1, 1, 10, 0, 0);
        const std::string maker = std::string(c.maker).find("archive-tool") == 0
                                      ? tool() + std::string(c.maker).substr(12)
                                      : std::string(c.maker);
        ASSERT_EQ(run("cd " + quoted_arg(dir.path()) + " && " + maker).status, 0);
        // One second later, the same size.
        write_file(dir / "up/a.txt", "new text\n");
        set_local_mtime(dir / "up/a.txt", 2020, 1, 1, 10, 0, 1);
        const Result r = in_dir(c.again);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(run("unzip -p " + quoted_arg(dir / "up.zip") + " up/a.txt").output, "new text\n");
        // Unchanged since: nothing to do.
        EXPECT_EQ(in_dir(c.again).status, 1);
    }
}

// On Linux a backslash is a character of a name: the file is stored under
// its name, as zip stores it (made on Unix), and found again by the next
// update; a/b.txt stays another file.
TEST_F(ToolChecks, NamesWithABackslashAreStoredAsTheyAre) {
    write_file(dir / "a\\b.txt", "backslash\n");
    write_file(dir / "a/b.txt", "slash\n");
    write_file(dir / "ok.txt", "ok\n");
    write_file(dir / "d/x\\y.txt", "inside\n");
    const Result r = in_dir("compress t.zip 'a\\b.txt' ok.txt d");
    EXPECT_EQ(r.status, 0) << r.output;
    const char* read_back = R"(
import zipfile
z = zipfile.ZipFile('t.zip')
print([(i.filename, i.create_system, z.read(i)) for i in z.infolist()])
)";
    EXPECT_EQ(run_python(dir.path(), read_back).output,
              "[('a\\\\b.txt', 3, b'backslash\\n'), ('ok.txt', 0, b'ok\\n'), ('d/x\\\\y.txt', 3, b'inside\\n')]\n");
    EXPECT_EQ(in_dir("compress t.zip 'a\\b.txt'").status, 1);  // found again: nothing to do
    EXPECT_EQ(in_dir("compress --switch move m.zip 'a\\b.txt'").status, 0);
    EXPECT_FALSE(exists(dir / "a\\b.txt"));
    EXPECT_EQ(read_file(dir / "a/b.txt"), "slash\n");
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "m.zip")).output, "a\\b.txt\n");
}

// Folders whose names start with a dot are packed, as zip -r packs them;
// --no-hidden-dirs leaves them out.
TEST_F(ToolChecks, HiddenFoldersArePackedUnlessLeftOut) {
    write_file(dir / "p/a.txt", "a\n");
    write_file(dir / "p/.git/config", "c\n");
    ASSERT_EQ(in_dir("compress p.zip p").status, 0);
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "p.zip") + " | sort").output, "p/.git/config\np/a.txt\n");
    ASSERT_EQ(in_dir("compress --no-hidden-dirs q.zip p").status, 0);
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "q.zip")).output, "p/a.txt\n");
}

// A path given to a file is stored as --names says, the same name as when
// the file is reached through its folder.
TEST_F(ToolChecks, NameModesApplyToPathsGivenToFiles) {
    write_file(dir / "d1/x/TODO", "todo\n");
    for (const char* mode : {"absolute", "relative-start", "no-root"}) {
        SCOPED_TRACE(mode);
        const std::string in_d1 = "cd " + quoted_arg(dir / "d1") + " && " + tool() + " compress --names " + mode;
        ASSERT_EQ(run(in_d1 + " ../file.zip x/TODO").status, 0);
        ASSERT_EQ(run(in_d1 + " ../folder.zip x").status, 0);
        EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "file.zip")).output, run("unzip -Z1 " + quoted_arg(dir / "folder.zip")).output);
        std::remove((dir / "file.zip").c_str());
        std::remove((dir / "folder.zip").c_str());
    }
}

// list shows control characters of names as unzip does (^[, ^J), never raw.
TEST_F(ToolChecks, ListShowsControlCharactersEscaped) {
    ASSERT_EQ(run_python(dir.path(), R"(
import zipfile
with zipfile.ZipFile('t.zip', 'w') as z:
    z.writestr('a\x1b[31mred.txt', 'x')
    z.writestr('new\nline.txt', 'y')
    z.writestr('del\x7f.txt', 'z')
)").status, 0);
    const Result r = in_dir("list t.zip");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.output.find(" a^[[31mred.txt\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" new^Jline.txt\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" del^?.txt\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
}

// Names an archive holds reach the terminal only escaped, in the listing
// and in every message that names them: C0 controls as ^X, the C1 controls
// (U+009B and U+009D, a terminal's CSI and OSC) as M-^X.
TEST_F(ToolChecks, NamesFromArchivesReachNoTerminalRaw) {
    ASSERT_EQ(run_python(dir.path(), R"(
import zipfile
with zipfile.ZipFile('t.zip', 'w') as z:
    z.writestr('a\x1b[31mred.txt', 'x')
    z.writestr('csi\u009b31m.txt', 'y')
    z.writestr('osc\u009d0;title\x07.txt', 'z')
)").status, 0);
    const auto raw_controls = [](const std::string& out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
            if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F) return true;
        }
        return false;
    };
    const std::string made = read_file(zip);
    const Result listed = in_dir("list t.zip");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find(" a^[[31mred.txt\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(" csiM-^[31m.txt\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(" oscM-^]0;title^G.txt\n"), std::string::npos) << listed.output;
    EXPECT_FALSE(raw_controls(listed.output)) << listed.output;
    // The events of a delete name the entries it removes.
    const Result deleted = in_dir("delete --events t.zip 'csi*'");
    EXPECT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_NE(deleted.output.find("OnDeleteFile csiM-^[31m.txt"), std::string::npos) << deleted.output;
    EXPECT_FALSE(raw_controls(deleted.output)) << deleted.output;
    // The comment listing, JSON, escapes them as JSON does.
    const Result comments = in_dir("comment t.zip");
    EXPECT_EQ(comments.status, 0) << comments.output;
    EXPECT_NE(comments.output.find("\"name\": \"a\\u001b[31mred.txt\""), std::string::npos) << comments.output;
    EXPECT_NE(comments.output.find("\"name\": \"osc\\u009d0;title\\u0007.txt\""), std::string::npos)
        << comments.output;
    EXPECT_FALSE(raw_controls(comments.output)) << comments.output;
    // A local header that says another method than its central record.
    std::string damaged = made;
    damaged[8] = 8;
    write_file(zip, damaged);
    write_file(dir / "e.txt", "e\n");
    for (const char* command : {"list t.zip", "compress t.zip e.txt", "delete t.zip 'osc*'", "comment t.zip"}) {
        SCOPED_TRACE(command);
        const Result r = in_dir(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("25246 Archive is damaged (the local header at offset 0 does not describe "
                                "a^[[31mred.txt as its central record does)"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(raw_controls(r.output)) << r.output;
    }
}

// A name in Latin-1 shows in the comment listing as the characters it
// holds, and --entry takes it in that spelling.
TEST_F(ToolChecks, CommentListingNamesLatin1EntriesAsEntryTakesThem) {
    write_file(dir / "caf\xE9.txt", "latin-1 name\n");
    ASSERT_EQ(in_dir("compress t.zip 'caf\xE9.txt'").status, 0);
    const Result shown = in_dir("comment t.zip");
    EXPECT_NE(shown.output.find("\"name\": \"caf\xC3\xA9.txt\""), std::string::npos) << shown.output;
    const Result set = in_dir("comment t.zip --entry 'caf\xC3\xA9.txt' 'a comment'");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(in_dir("comment t.zip").output.find("\"comment\": \"a comment\""), std::string::npos);
}

// "--" ends the options: what follows is a name, even one that starts with
// two dashes.
TEST_F(ToolChecks, DoubleDashEndsTheOptions) {
    write_file(dir / "--store", "a file\n");
    for (const char* args : {"compress d.zip -- --store", "compress -- e.zip --store"}) {
        SCOPED_TRACE(args);
        const Result r = in_dir(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "d.zip")).output, "--store\n");
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "e.zip")).output, "--store\n");
}

// Options may follow the archive's name and the names, as zip takes them;
// one that cannot be read there is refused as anywhere else (status 2),
// and "--" still ends them.
TEST_F(ToolChecks, OptionsAfterTheArchivesNameAreRead) {
    const struct {
        const char* args;
        int status;
        const char* method;  // of d/a.txt in the listing, or the refusal
        bool d_stays;
    } cases[] = {
        {"compress o.zip d --switch move", 0, "DeflateN", false},
        {"compress o.zip --store d", 0, "Stored", true},
        {"compress o.zip d --level max --threads 1", 0, "DeflateX", true},
        {"compress o.zip d --frobnicate", 2, "archive-tool: unknown option --frobnicate\n", true},
        {"compress o.zip d --level", 2, "archive-tool: missing value for --level\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::remove((dir / "o.zip").c_str());
        write_file(dir / "d/a.txt", std::string(200, 'a') + "\n");
        const Result r = in_dir(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(exists(dir / "d/a.txt"), c.d_stays);
        if (c.status != 0) {
            EXPECT_FALSE(exists(dir / "o.zip"));
            EXPECT_EQ(r.output, c.method);
            continue;
        }
        EXPECT_EQ(r.output, "");
        const Result listed = in_dir("list o.zip");
        EXPECT_NE(listed.output.find(std::string(c.method) + " "), std::string::npos) << listed.output;
        EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "o.zip")).output, "d/a.txt\n");
    }
    write_file(dir / "e.txt", "e\n");
    ASSERT_EQ(in_dir("compress o.zip d e.txt").status, 0);
    const Result deleted = in_dir("delete o.zip 'e*' --temp-dir d");
    EXPECT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(dir / "o.zip")).output, "d/a.txt\n");
}

// --rename-old gives the old entry the next free name NAME~N.EXT.
TEST_F(ToolChecks, RenameOldTakesTheNextFreeNumber) {
    write_file(dir / "a.txt", "first\n");
    write_file(dir / "a~1.txt", "older copy\n");
    set_local_mtime(dir / "a.txt", 2020, 1, 1, 10, 0, 0);
    ASSERT_EQ(in_dir("compress t.zip a.txt a~1.txt").status, 0);
    write_file(dir / "a.txt", "second\n");
    ASSERT_EQ(in_dir("compress --rename-old t.zip a.txt").status, 0);
    // The renamed copy goes beside its successor.
    EXPECT_EQ(run("unzip -Z1 " + quoted_arg(zip)).output, "a~1.txt\na~2.txt\na.txt\n");
    EXPECT_EQ(run("unzip -p " + quoted_arg(zip) + " a~2.txt").output, "first\n");
}

// A renamed old entry never takes the name of a file packed in the same
// pass, whichever of the two the pass meets first: the file keeps its name
// and its bytes, the old entry takes the next free number.
TEST_F(ToolChecks, RenameOldLeavesTheNamesOfFilesOfThePass) {
    for (const char* files : {"a.txt 'a~1.txt'", "'a~1.txt' a.txt", "'a*.txt'"}) {
        SCOPED_TRACE(files);
        std::remove(zip.c_str());
        write_file(dir / "a.txt", "first\n");
        set_local_mtime(dir / "a.txt", 2020, 1, 1, 10, 0, 0);
        ::remove((dir / "a~1.txt").c_str());
        ASSERT_EQ(in_dir("compress t.zip a.txt").status, 0);
        write_file(dir / "a.txt", "second\n");
        write_file(dir / "a~1.txt", "a new file\n");
        const Result r = in_dir(std::string("compress --rename-old t.zip ") + files);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(run("unzip -Z1 " + quoted_arg(zip) + " | sort").output, "a.txt\na~1.txt\na~2.txt\n");
        EXPECT_EQ(run("unzip -p " + quoted_arg(zip) + " a~1.txt").output, "a new file\n");
        EXPECT_EQ(run("unzip -p " + quoted_arg(zip) + " a~2.txt").output, "first\n");
        EXPECT_EQ(run("unzip -p " + quoted_arg(zip) + " a.txt").output, "second\n");
    }
}

// An archive that cannot be made says why, in the system's words.
TEST_F(ToolChecks, ArchivesThatCannotBeMadeSayWhy) {
    write_file(dir / "x", "x\n");
    ASSERT_EQ(::mkdir((dir / "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Root writes into every folder: the tool runs as nobody for that one.
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        const char* archive;
        std::string prefix;
        const char* reason;
    } cases[] = {
        {"/nonexist/t.zip", "", "No such file or directory"},
        {"ro/t.zip", as_user, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const Result r = run("cd " + quoted_arg(dir.path()) + " && " + c.prefix + tool() + " compress " + c.archive + " x");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string("archive-tool: ") + c.archive + ": 25235 Error opening file (Cannot create file \"" +
                                c.archive + "\". " + c.reason + ")\n");
    }
    // A temporary folder that takes no file.
    const Result r = run("cd " + quoted_arg(dir.path()) + " && " + as_user + tool() + " compress --temp-dir ro t.zip x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "archive-tool: t.zip: 25235 Error opening file (Cannot create a temporary file in \"ro/\". "
                        "Permission denied)\n");
}
