// archive-tool used as a Linux user uses zip: updates, deletes, names and
// arguments, each archive read back with unzip, 7z and python's zipfile.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestUtil.h"

using namespace archive_test;

namespace {

std::string cli_arg(const std::string& s) { return "'" + s + "'"; }

// Sets a file's last-write time ("2020-01-01 10:00").
void touch(const std::string& path, const std::string& when) {
    ASSERT_EQ(run("touch -d " + cli_arg(when) + " " + cli_arg(path)).status, 0);
}

std::string listed_names(const std::string& zip) { return run("unzip -Z1 " + cli_arg(zip)).output; }
// An entry's bytes as unzip gives them.
std::string unzipped(const std::string& zip, const std::string& name) {
    return run("unzip -p " + cli_arg(zip) + " " + cli_arg(name)).output;
}

// A folder "dir" with a.txt and sub/b.txt, both last written at ten.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "dir/a.txt", "first a\n");
        write_file(dir / "dir/sub/b.txt", "first b\n");
        touch(dir / "dir/a.txt", "2020-01-01 10:00");
        touch(dir / "dir/sub/b.txt", "2020-01-01 10:00");
    }
    Result in_dir(const std::string& args) { return run("cd " + cli_arg(dir.path()) + " && " + tool() + " " + args); }
    // Packing 'dir/*' again stores nothing, and says so.
    void expect_nothing_to_do() {
        const Result r = in_dir("compress A.zip 'dir/*'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "archive-tool: A.zip: 25268 Nothing to do (every file is in the archive as it is)\n");
    }
    ScratchDir dir;
    const std::string zip = dir / "A.zip";
};

}  // namespace

// Packing again into an archive refreshes what changed, as zip -u does.
TEST_F(CommandLine, PackingAgainRefreshesNewerFilesAndSkipsTheRestSilently) {
    ASSERT_EQ(in_dir("compress A.zip 'dir/*'").status, 0);

    // Nothing changed: nothing to ask, nothing written.
    const std::string before = read_file(zip);
    expect_nothing_to_do();
    EXPECT_EQ(read_file(zip), before);

    // a.txt changed (newer), c.txt is new: both stored, b.txt kept.
    write_file(dir / "dir/a.txt", "second a, longer\n");
    touch(dir / "dir/a.txt", "2020-01-01 11:00");
    write_file(dir / "dir/c.txt", "new c\n");
    const Result update = in_dir("compress A.zip 'dir/*'");
    EXPECT_EQ(update.status, 0);
    EXPECT_EQ(update.output, "");
    EXPECT_EQ(unzipped(zip, "dir/a.txt"), "second a, longer\n");
    EXPECT_EQ(unzipped(zip, "dir/c.txt"), "new c\n");
    EXPECT_EQ(unzipped(zip, "dir/sub/b.txt"), "first b\n");
    EXPECT_EQ(run("unzip -tq " + cli_arg(zip)).status, 0);

    // A file put back to an older copy is not newer: the entry stays; the
    // file is not as its entry is (another size), which is said.
    write_file(dir / "dir/a.txt", "older a\n");
    touch(dir / "dir/a.txt", "2020-01-01 09:00");
    const Result older = in_dir("compress A.zip 'dir/*'");
    EXPECT_EQ(older.status, 1);
    EXPECT_EQ(older.output, "archive-tool: dir/a.txt: not stored (the archive's entry dir/a.txt is newer, and of "
                            "another size; --replace stores the file)\n");
    EXPECT_EQ(unzipped(zip, "dir/a.txt"), "second a, longer\n");
}

// Whether a file is newer than its entry does not depend on the time zone
// an update runs in: entries carry their time in UTC too (as zip's do) and
// are compared by it. A file older than its entry, of another size, is not
// stored and is named; a move leaves it where it is.
TEST_F(CommandLine, UpdatesInAnotherTimeZoneCompareTheSameMoment) {
    const struct {
        const char* maker;
        const char* update;
    } cases[] = {
        {"archive-tool compress", "compress"},
        {"archive-tool compress", "compress --switch move"},
        {"zip -q", "compress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.maker) + " then " + c.update);
        std::remove(zip.c_str());
        write_file(dir / "doc.txt", "first\n");
        touch(dir / "doc.txt", "2024-03-01 10:00:00 UTC");
        const std::string maker = std::string(c.maker).rfind("archive-tool", 0) == 0
                                      ? tool() + std::string(c.maker).substr(12)
                                      : std::string(c.maker);
        ASSERT_EQ(run("cd " + cli_arg(dir.path()) + " && TZ=UTC " + maker + " A.zip doc.txt").status, 0);
        // An hour later, another size.
        write_file(dir / "doc.txt", "second, longer\n");
        touch(dir / "doc.txt", "2024-03-01 11:00:00 UTC");
        write_file(dir / "other.txt", "other\n");
        const bool move = std::string(c.update).find("move") != std::string::npos;
        const Result r = run("cd " + cli_arg(dir.path()) + " && TZ=America/Sao_Paulo " + tool() + " " + c.update +
                             " A.zip doc.txt other.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(unzipped(zip, "doc.txt"), "second, longer\n");
        EXPECT_EQ(exists(dir / "doc.txt"), !move);
        // An older copy of another size, in a zone ahead of UTC.
        write_file(dir / "doc.txt", "an older copy\n");
        touch(dir / "doc.txt", "2024-03-01 09:00:00 UTC");
        const Result older =
            run("cd " + cli_arg(dir.path()) + " && TZ=Asia/Tokyo " + tool() + " " + c.update + " A.zip doc.txt");
        EXPECT_EQ(older.status, 1);
        EXPECT_EQ(older.output, "archive-tool: doc.txt: not stored (the archive's entry doc.txt is newer, and of "
                                "another size; --replace stores the file)\n");
        EXPECT_EQ(unzipped(zip, "doc.txt"), "second, longer\n");
        EXPECT_EQ(read_file(dir / "doc.txt"), "an older copy\n");
    }
}

// The options that answer otherwise still do.
TEST_F(CommandLine, KeepReplaceAndRenameOldStillChoose) {
    struct Case {
        const char* option;
        int status;
        std::string names;   // unzip -Z1, in archive order
        std::string a_text;  // a.txt afterwards
    } cases[] = {
        {"--keep", 1, "dir/a.txt\ndir/sub/b.txt\n", "first a\n"},
        {"--replace", 0, "dir/sub/b.txt\ndir/a.txt\n", "second a\n"},
        // Each entry's numbers start at 1; a renamed copy goes beside its successor.
        {"--rename-old", 0, "dir/a~1.txt\ndir/a.txt\ndir/sub/b~1.txt\ndir/sub/b.txt\n", "second a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::remove(zip.c_str());
        write_file(dir / "dir/a.txt", "first a\n");
        touch(dir / "dir/a.txt", "2020-01-01 10:00");
        ASSERT_EQ(in_dir("compress A.zip 'dir/*'").status, 0);
        // Changed, but older than the entry: only --replace and --rename-old store it.
        write_file(dir / "dir/a.txt", "second a\n");
        touch(dir / "dir/a.txt", "2020-01-01 08:00");
        const Result r = in_dir(std::string("compress ") + c.option + " A.zip 'dir/*'");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.output.find("25270"), std::string::npos) << r.output;
        EXPECT_EQ(listed_names(zip), c.names);
        EXPECT_EQ(unzipped(zip, "dir/a.txt"), c.a_text);
    }
}

// Names that differ only in case are different files on Linux: masks on the
// command line match them with case, in deletes and in updates alike.
TEST_F(CommandLine, MasksAndNamesMatchWithCase) {
    write_file(dir / "dir/README", "upper\n");
    write_file(dir / "dir/readme", "lower\n");
    write_file(dir / "dir/notes.TXT", "notes\n");
    for (const char* f : {"dir/README", "dir/readme", "dir/notes.TXT"}) touch(dir / f, "2020-01-01 10:00");
    ASSERT_EQ(in_dir("compress A.zip 'dir/*'").status, 0);
    ASSERT_EQ(listed_names(zip), "dir/README\ndir/a.txt\ndir/notes.TXT\ndir/readme\ndir/sub/b.txt\n");

    // Only readme is deleted.
    Result r = in_dir("delete A.zip dir/readme");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(listed_names(zip), "dir/README\ndir/a.txt\ndir/notes.TXT\ndir/sub/b.txt\n");
    EXPECT_EQ(unzipped(zip, "dir/README"), "upper\n");

    // Back in the archive, then README refreshed: readme is not mistaken for it.
    ASSERT_EQ(in_dir("compress A.zip dir/readme").status, 0);
    write_file(dir / "dir/README", "upper, changed\n");
    touch(dir / "dir/README", "2020-01-01 11:00");
    r = in_dir("compress A.zip 'dir/*'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(unzipped(zip, "dir/README"), "upper, changed\n");
    EXPECT_EQ(unzipped(zip, "dir/readme"), "lower\n");

    // A mask in small letters does not pick up capital ones.
    struct Case {
        const char* command;
        int status;
        std::string names;
    } cases[] = {
        {"compress B.zip 'dir/*.txt'", 0, "dir/a.txt\ndir/sub/b.txt\n"},
        {"compress --exclude '*.TXT' B.zip 'dir/*'", 0, "dir/README\ndir/a.txt\ndir/readme\ndir/sub/b.txt\n"},
        {"delete A.zip '*.txt'", 0, "dir/notes.TXT\ndir/readme\ndir/README\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::remove((dir / "B.zip").c_str());
        r = in_dir(c.command);
        EXPECT_EQ(r.status, c.status) << r.output;
        const std::string target = std::string(c.command).find("B.zip") != std::string::npos ? dir / "B.zip" : zip;
        EXPECT_EQ(listed_names(target), c.names);
    }
}

// A delete's masks match entry names as the shell matches file names, as
// zip -d does: a dot of the mask is one the name must have, so "Makefile.*"
// leaves Makefile and "README." deletes nothing.
TEST_F(CommandLine, DeleteMasksNeedTheDotsTheyHold) {
    ASSERT_EQ(::mkdir((dir / "m").c_str(), 0755), 0);
    for (const char* f : {"Makefile", "Makefile.am", "README", "README.txt", "a.b"}) write_file(dir / "m/" + f, "x\n");
    ASSERT_EQ(run("cd " + cli_arg(dir / "m") + " && zip -q ../base.zip *").status, 0);
    for (const char* mask : {"Makefile.*", "README.", "*.*", "README?", "Make*", "README"}) {
        SCOPED_TRACE(mask);
        ASSERT_EQ(run("cp " + cli_arg(dir / "base.zip") + " " + cli_arg(dir / "Z.zip")).status, 0);
        ASSERT_EQ(run("cp " + cli_arg(dir / "base.zip") + " " + cli_arg(zip)).status, 0);
        const Result peer = run("zip -d " + cli_arg(dir / "Z.zip") + " " + cli_arg(mask));
        const Result r = in_dir(std::string("delete A.zip ") + cli_arg(mask));
        EXPECT_EQ(listed_names(zip), listed_names(dir / "Z.zip"));
        // zip says 12 when nothing matched; the tool says 1, naming the mask.
        EXPECT_EQ(r.status, peer.status == 0 ? 0 : 1) << r.output;
        if (peer.status != 0) {
            EXPECT_EQ(read_file(zip), read_file(dir / "base.zip"));
        }
    }
}

// Every name that is not plain ASCII is stored in UTF-8 with the language
// flag, marked as made on Unix so that Debian's unzip honours the flag too;
// with --oem, names that code page 850 holds are stored in it (for old
// Windows readers) and only the others in UTF-8. A name that is no UTF-8 at
// all keeps its bytes, without the flag, as zip stores it. Each reader gives
// every name back.
TEST(ToolNames, EveryReaderReadsEveryKindOfName) {
    ScratchDir dir;
    const std::string cp850[] = {"A\xC3\xA7\xC3\xA3o.txt", "Pasta/\xC3\xBC.txt"};            // Ação.txt, Pasta/ü.txt
    const std::string utf8[] = {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/x.txt"};  // 日本.txt, データ/x.txt
    const std::string latin1 = "rel\xE9.txt";  // relé.txt written in Latin-1: no UTF-8
    for (const auto& n : cp850) write_file(dir / ("src/" + n), n);
    for (const auto& n : utf8) write_file(dir / ("src/" + n), n);
    write_file(dir / ("src/" + latin1), latin1);
    // Lines that are UTF-8 as they are; the others converted from CHARSET.
    auto as_utf8 = [](const std::string& charset) {
        return " | while IFS= read -r n; do if printf '%s' \"$n\" | iconv -f utf-8 -t utf-8 >/dev/null 2>&1;"
               " then printf '%s\\n' \"$n\"; else printf '%s\\n' \"$n\" | iconv -f " + charset +
               " -t utf-8; fi; done";
    };
    struct Case {
        const char* option;
        std::string flags;  // flag bits, system, version, Unix mode, DOS attributes per entry
    } cases[] = {
        {"", "2048 3 20 0o100644 32\n2048 3 20 0o100644 32\n0 3 20 0o100644 32\n2048 3 20 0o100644 32\n"
             "2048 3 20 0o100644 32\n"},
        {"--oem ", "0 0 20 0o0 32\n0 0 20 0o0 32\n0 3 20 0o100644 32\n2048 3 20 0o100644 32\n"
                   "2048 3 20 0o100644 32\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string zip = dir / "n.zip";
        std::remove(zip.c_str());
        const Result packed = run("cd " + cli_arg(dir / "src") + " && " + tool() + " compress " + c.option + cli_arg(zip) + " .");
        ASSERT_EQ(packed.status, 0) << packed.output;
        const bool oem = c.option[0] != '\0';

        // Listed by each reader, in archive order; unzip shows a code page
        // 850 name in Latin-1 and the Latin-1 one as it is.
        const std::string expected = cp850[0] + "\n" + cp850[1] + "\n";
        const std::string last = utf8[1] + "\n" + utf8[0] + "\n";
        EXPECT_EQ(run("unzip -Z1 " + cli_arg(zip) + as_utf8("latin1")).output, expected + "rel\xC3\xA9.txt\n" + last);
        // 7z gives names without the flag as their bytes: with --oem the code
        // page 850 ones, and the Latin-1 one (here read as code page 850).
        EXPECT_EQ(run("7z l -slt " + cli_arg(zip) + " | sed -n 's/^Path = //p' | tail -n +2" + as_utf8(oem ? "cp850" : "latin1"))
                      .output,
                  expected + (oem ? "rel\xC3\x9A.txt\n" : "rel\xC3\xA9.txt\n") + last);
        EXPECT_EQ(run("/usr/bin/python3 -c \"import sys, zipfile\n"
                      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                      "    print(i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode("
                      "'cp850' if i.create_system == 0 else 'latin1'))\" " +
                      cli_arg(zip))
                      .output,
                  expected + "rel\xC3\xA9.txt\n" + last);
        // The bytes.
        const Result desc = run("/usr/bin/python3 -c \"import sys, zipfile\n"
                                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                "    print(i.flag_bits, i.create_system, i.create_version, oct(i.external_attr >> 16), "
                                "i.external_attr & 0xFFFF)\" " + cli_arg(zip));
        EXPECT_EQ(desc.output, c.flags);
        // archive-tool lists them as they are named on disk.
        const Result listed = run(tool() + " list " + cli_arg(zip) + " | tail -n +2 | sed 's/.* //'");
        EXPECT_EQ(listed.output, expected + latin1 + "\n" + last);

        // unzip unpacks every name exactly, with the usual permissions.
        const std::string out = dir / ("out" + std::string(oem ? "-oem" : ""));
        ASSERT_EQ(run("mkdir " + cli_arg(out) + " && cd " + cli_arg(out) + " && unzip -q " + cli_arg(zip)).status, 0);
        for (const auto& n : utf8) {
            EXPECT_EQ(read_file(out + "/" + n), n);
            EXPECT_EQ(run("stat -c %a " + cli_arg(out + "/" + n)).output, "644\n") << n;
        }
        EXPECT_EQ(read_file(out + "/" + latin1), latin1);
        if (!oem) {
            for (const auto& n : cp850) EXPECT_EQ(read_file(out + "/" + n), n);
        }
        EXPECT_EQ(run("unzip -tq " + cli_arg(zip)).status, 0);
        EXPECT_EQ(run("7z t " + cli_arg(zip) + " >/dev/null").status, 0);
        EXPECT_EQ(run("/usr/bin/python3 -m zipfile -t " + cli_arg(zip)).status, 0);
    }
    // Packing again finds every entry under its name: nothing to do.
    const Result again = run("cd " + cli_arg(dir / "src") + " && " + tool() + " compress " + cli_arg(dir / "n.zip") + " .");
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_NE(again.output.find("every file is in the archive as it is"), std::string::npos) << again.output;
}

// Arguments mean what they mean to zip: a folder is its tree under its own
// name, a file is that file, a name with wildcards is a mask; every name keeps
// the folder part of its argument, without a leading "/", "." or "..". Where
// zip has no ".." in play, `zip -r -D` (no folder entries) gives the same names.
TEST_F(CommandLine, ArgumentsNameFoldersFilesOrMasks) {
    write_file(dir / "TODO", "top\n");
    write_file(dir / "dir/TODO", "dir\n");
    write_file(dir / "dir/sub/TODO", "sub\n");
    ASSERT_EQ(::mkdir((dir / "dir/empty").c_str(), 0755), 0);
    const std::string tree = "dir/TODO\ndir/a.txt\ndir/sub/TODO\ndir/sub/b.txt\n";
    const std::string abs = dir.path().substr(1) + "/";  // the scratch folder as zip names it
    const std::string scratch = dir.path().substr(dir.path().rfind('/') + 1);
    struct Case {
        std::string args;  // as typed in the shell, in the scratch folder
        int status;
        std::string names;
        std::string output;
        bool as_zip;  // zip -r -D gives the same names
    } cases[] = {
        {"A.zip dir", 0, tree, "", true},
        {"A.zip dir/*", 0, tree, "", true},    // expanded by the shell
        {"A.zip 'dir/*'", 0, tree, "", false},  // the same mask, unexpanded
        {"A.zip dir/", 0, tree, "", true},
        {"A.zip TODO", 0, "TODO\n", "", true},
        {"A.zip dir/sub/TODO dir/TODO TODO", 0, "dir/sub/TODO\ndir/TODO\nTODO\n", "", true},
        {"A.zip ./dir/a.txt dir/sub", 0, "dir/a.txt\ndir/sub/TODO\ndir/sub/b.txt\n", "", true},
        {"A.zip \"$PWD/dir/a.txt\" \"$PWD/dir/sub\"", 0,
         abs + "dir/a.txt\n" + abs + "dir/sub/TODO\n" + abs + "dir/sub/b.txt\n", "", true},
        {"A.zip dir/sub/../a.txt ../" + scratch + "/TODO", 0, "dir/a.txt\n" + scratch + "/TODO\n", "", false},
        {"A.zip 'dir/sub/*'", 0, "dir/sub/TODO\ndir/sub/b.txt\n", "", false},
        {"A.zip '*.txt'", 0, "dir/a.txt\ndir/sub/b.txt\n", "", false},
        {"--exclude 'dir/sub/*' A.zip dir", 0, "dir/TODO\ndir/a.txt\n", "", false},
        {"A.zip dir/TODO ./dir/TODO", 0, "dir/TODO\n", "", false},  // one file, taken once
        {"A.zip TODO missing", 1, "TODO\n", "archive-tool: missing: no such file or folder\n", false},
        {"--empty-dirs A.zip dir", 0, "dir/TODO\ndir/a.txt\ndir/empty/\ndir/sub/TODO\ndir/sub/b.txt\n", "", false},
        {"--empty-dirs A.zip 'dir/*'", 0, "dir/TODO\ndir/a.txt\ndir/empty/\ndir/sub/TODO\ndir/sub/b.txt\n", "",
         false},
        {"A.zip TODO pipe", 1, "TODO\n", "archive-tool: pipe: not a file or folder\n", false},
    };
    ASSERT_EQ(run("mkfifo " + cli_arg(dir / "pipe")).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::remove(zip.c_str());
        const Result r = in_dir("compress " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(listed_names(zip), c.names);
        if (c.as_zip) {
            std::remove((dir / "Z.zip").c_str());
            ASSERT_EQ(run("cd " + cli_arg(dir.path()) + " && zip -q -r -D Z.zip " + c.args.substr(6)).status, 0);
            EXPECT_EQ(run("unzip -Z1 " + cli_arg(dir / "Z.zip") + " | sort").output,
                      run("unzip -Z1 " + cli_arg(zip) + " | sort").output);
        }
    }
    // Three files of one name in three folders come back as three files.
    std::remove(zip.c_str());
    ASSERT_EQ(in_dir("compress A.zip dir/sub/TODO dir/TODO TODO").status, 0);
    ASSERT_EQ(run("mkdir " + cli_arg(dir / "out") + " && cd " + cli_arg(dir / "out") + " && unzip -q " + cli_arg(zip)).status, 0);
    EXPECT_EQ(read_file(dir / "out/TODO") + read_file(dir / "out/dir/TODO") + read_file(dir / "out/dir/sub/TODO"),
              "top\ndir\nsub\n");
    // From inside the folder, "." is what it holds; ".." is what its parent
    // holds, and a "../" in front is dropped.
    const std::string inner = "TODO\na.txt\nsub/TODO\nsub/b.txt\n";
    for (const char* args : {"../A.zip .", "../../A.zip ..@sub"}) {
        SCOPED_TRACE(args);
        std::string a = args, where = "dir";
        if (a.find('@') != std::string::npos) {
            where += "/" + a.substr(a.find('@') + 1);
            a = a.substr(0, a.find('@'));
        }
        std::remove(zip.c_str());
        EXPECT_EQ(run("cd " + cli_arg(dir / where) + " && " + tool() + " compress " + a).status, 0);
        EXPECT_EQ(listed_names(zip), inner);
    }
    std::remove(zip.c_str());
    EXPECT_EQ(run("cd " + cli_arg(dir / "dir/sub") + " && " + tool() + " compress ../../A.zip ../a.txt b.txt").status, 0);
    EXPECT_EQ(listed_names(zip), "a.txt\nb.txt\n");
}

// No run stores two files under one name: two files that would share one are
// refused before anything is written, and an archive already there is left
// as it was.
TEST_F(CommandLine, TwoFilesUnderOneNameAreRefused) {
    write_file(dir / "TODO", "top\n");
    write_file(dir / "dir/TODO", "dir\n");
    struct Case {
        std::string where, args, first, second;
    } cases[] = {
        {"", "--names none A.zip TODO dir/TODO", dir / "TODO", dir / "dir/TODO"},
        {"", "--names none A.zip 'dir/*' TODO", "dir/TODO", dir / "TODO"},
        {"dir", "../A.zip ../TODO TODO", "../TODO", dir / "dir/TODO"},
    };
    for (const bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args + (existing ? " (update)" : ""));
            std::remove(zip.c_str());
            if (existing) {
                ASSERT_EQ(in_dir("compress A.zip dir/a.txt").status, 0);
            }
            const std::string before = existing ? read_file(zip) : "";
            const Result r = run("cd " + cli_arg(dir / c.where) + " && " + tool() + " compress " + c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output, "archive-tool: " + std::string(c.where.empty() ? "" : "../") +
                                    "A.zip: 25247 Name repeated in the archive (" + c.first + " and " + c.second +
                                    " would both be stored as TODO)\n");
            if (existing) {
                EXPECT_EQ(read_file(zip), before);
            } else {
                EXPECT_FALSE(exists(zip));
            }
        }
    }
}

// An archive zip made is updated under the names zip gave: the entry of a
// file named with its folder is refreshed, not joined by a second one.
TEST_F(CommandLine, ArchivesMadeByZipAreRefreshedUnderTheirNames) {
    ASSERT_EQ(run("cd " + cli_arg(dir.path()) + " && zip -q Z.zip dir/a.txt dir/sub/b.txt").status, 0);
    write_file(dir / "dir/a.txt", "second a\n");
    touch(dir / "dir/a.txt", "2030-01-01 10:00");
    for (const char* args : {"Z.zip dir/a.txt", "Z.zip 'dir/*.txt'", "Z.zip dir"}) {
        SCOPED_TRACE(args);
        const Result r = in_dir(std::string("compress ") + args);
        EXPECT_EQ(run("unzip -Z1 " + cli_arg(dir / "Z.zip") + " | sort").output, "dir/a.txt\ndir/sub/b.txt\n") << r.output;
        EXPECT_EQ(unzipped(dir / "Z.zip", "dir/a.txt"), "second a\n");
    }
}

// A file that cannot be read is named with the system's reason, not blamed
// on the archive, and the others are stored.
TEST_F(CommandLine, FilesThatCannotBeReadAreNamed) {
    write_file(dir / "dir/locked.txt", "locked\n");
    write_file(dir / "locked.txt", "locked\n");
    // Root reads every file: the tool runs as nobody then.
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    ASSERT_EQ(run("chmod -R a+rwX " + cli_arg(dir.path())).status, 0);
    ASSERT_EQ(::chmod((dir / "dir/locked.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "locked.txt").c_str(), 0), 0);
    const struct {
        const char* args;
        std::string names;
    } cases[] = {
        {"'dir/*'", "dir/a.txt\ndir/sub/b.txt\n"},
        {"dir/locked.txt dir/a.txt", "dir/a.txt\n"},
        {"locked.txt dir/a.txt", "dir/a.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::remove(zip.c_str());
        const Result r = run("cd " + cli_arg(dir.path()) + " && " + as_user + tool() + " compress A.zip " + c.args);
        EXPECT_EQ(r.status, 1);
        const std::string locked = std::string(c.args).find("dir/") == 0 || c.args[0] == '\'' ? "dir/locked.txt"
                                                                                             : "locked.txt";
        EXPECT_EQ(r.output, "archive-tool: " + locked + ": Permission denied\n");
        EXPECT_EQ(listed_names(zip), c.names);
    }
}

// A sub-folder that cannot be read (or only read, not searched) is a read
// that failed: named with the system's reason, status 1, and the rest packed.
TEST_F(CommandLine, FoldersThatCannotBeReadAreNamed) {
    // Root reads every folder: the tool runs as nobody then.
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    ASSERT_EQ(run("chmod -R a+rwX " + cli_arg(dir.path())).status, 0);
    for (const mode_t mode : {0000, 0644}) {
        for (const char* args : {"dir", "'dir/*'"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + args);
            std::remove(zip.c_str());
            ASSERT_EQ(::chmod((dir / "dir/sub").c_str(), mode), 0);
            const Result r = run("cd " + cli_arg(dir.path()) + " && " + as_user + tool() + " compress A.zip " + args);
            ASSERT_EQ(::chmod((dir / "dir/sub").c_str(), 0777), 0);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output, "archive-tool: dir/sub: Permission denied\n");
            EXPECT_EQ(listed_names(zip), "dir/a.txt\n");
        }
    }
}

// A newer file that cannot be read leaves its entry in the archive, as
// zip -u does, and says so; the files that can be read are stored.
TEST_F(CommandLine, EntriesOfFilesThatCannotBeReadAreKept) {
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        const char* args;
        bool b_changed;
        std::string names;  // afterwards
    } cases[] = {
        {"A.zip 'dir/*'", true, "dir/a.txt\ndir/sub/b.txt\n"},
        {"--switch refresh A.zip 'dir/*'", true, "dir/a.txt\ndir/sub/b.txt\n"},
        {"--replace A.zip dir/a.txt dir/sub/b.txt", true, "dir/a.txt\ndir/sub/b.txt\n"},
        {"A.zip dir/a.txt", false, "dir/a.txt\ndir/sub/b.txt\n"},
        // The old entry keeps its name: its rename goes with its successor.
        {"--rename-old A.zip 'dir/*'", true, "dir/a.txt\ndir/sub/b~1.txt\ndir/sub/b.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::remove(zip.c_str());
        ::chmod((dir / "dir/a.txt").c_str(), 0644);
        write_file(dir / "dir/a.txt", "first a\n");
        touch(dir / "dir/a.txt", "2020-01-01 10:00");
        write_file(dir / "dir/sub/b.txt", "first b\n");
        touch(dir / "dir/sub/b.txt", "2020-01-01 10:00");
        ASSERT_EQ(in_dir("compress A.zip 'dir/*'").status, 0);
        const std::string before = read_file(zip);
        write_file(dir / "dir/a.txt", "second a\n");
        touch(dir / "dir/a.txt", "2020-01-01 11:00");
        if (c.b_changed) {
            write_file(dir / "dir/sub/b.txt", "second b\n");
            touch(dir / "dir/sub/b.txt", "2020-01-01 11:00");
        }
        ASSERT_EQ(run("chmod -R a+rwX " + cli_arg(dir.path())).status, 0);
        ASSERT_EQ(::chmod((dir / "dir/a.txt").c_str(), 0), 0);
        const Result r = run("cd " + cli_arg(dir.path()) + " && " + as_user + tool() + " compress " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "archive-tool: dir/a.txt: Permission denied; the archive keeps its earlier copy\n");
        EXPECT_EQ(listed_names(zip), c.names);
        EXPECT_EQ(unzipped(zip, "dir/a.txt"), "first a\n");
        EXPECT_EQ(unzipped(zip, "dir/sub/b.txt"), c.b_changed ? "second b\n" : "first b\n");
        EXPECT_EQ(run("unzip -tq " + cli_arg(zip)).status, 0);
        if (!c.b_changed) {
            EXPECT_EQ(read_file(zip), before);
        }
    }
}

// A move that cannot remove a source it packed says so, names the file and
// ends with a non-zero status; the file stays.
TEST_F(CommandLine, SourcesAMoveCannotRemoveAreNamed) {
    const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        const char* option;
        std::string said;
    } cases[] = {
        {"--final-delete", "archive-tool: dir/a.txt: 25248 Source file kept (it cannot be deleted: Permission denied)\n"},
        {"", "archive-tool: dir/a.txt: 25248 Source file kept (it cannot be moved to the trash: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::remove(zip.c_str());
        ASSERT_EQ(run("chmod -R a+rwX " + cli_arg(dir.path()) + " && mkdir -p " + cli_arg(dir / "data") +
                      " && chmod a+rwx " + cli_arg(dir / "data") + " && chmod a-w " + cli_arg(dir / "dir"))
                      .status,
                  0);
        const Result r = run("cd " + cli_arg(dir.path()) + " && XDG_DATA_HOME=" + cli_arg(dir / "data") + " " +
                             as_user + tool() + " compress --switch move " + c.option + " A.zip dir/a.txt");
        ASSERT_EQ(run("chmod u+w " + cli_arg(dir / "dir")).status, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.rfind(c.said, 0), 0u) << r.output;
        EXPECT_EQ(read_file(dir / "dir/a.txt"), "first a\n");
        EXPECT_EQ(unzipped(zip, "dir/a.txt"), "first a\n");
    }
}

// Two links to one file, both packed by a move: removing the first changes
// the file's link count and status time, which is no change of the file;
// the second goes too, to the trash or at once.
TEST_F(CommandLine, MovesRemoveEveryLinkToAFilePacked) {
    for (const char* option : {"--final-delete", ""}) {
        SCOPED_TRACE(option);
        std::remove(zip.c_str());
        write_file(dir / "one.txt", "linked\n");
        ASSERT_EQ(::link((dir / "one.txt").c_str(), (dir / "two.txt").c_str()), 0);
        const Result r = run("cd " + cli_arg(dir.path()) + " && XDG_DATA_HOME=" + cli_arg(dir / "data") + " " + tool() +
                             " compress --switch move " + option + " A.zip one.txt two.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_FALSE(exists(dir / "one.txt"));
        EXPECT_FALSE(exists(dir / "two.txt"));
        EXPECT_EQ(unzipped(zip, "one.txt"), "linked\n");
        EXPECT_EQ(unzipped(zip, "two.txt"), "linked\n");
    }
}

// Only an account that may write the archive holds its update lock: a
// reader of another account holding a shared lock on it (flock -s) or a read
// lock (fcntl, which conflicts with every write lock) stops no update, and an account that may not write it is refused before anything
// is written, even where it could replace the file. Run as root, with
// nobody as the other account.
TEST_F(CommandLine, ReadersOfAnArchiveStopNoUpdate) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root";
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    ASSERT_EQ(in_dir("compress A.zip 'dir/*'").status, 0);
    ASSERT_EQ(::chmod(zip.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    write_file(dir / "dir/c.txt", "c\n");
    // nobody holds a shared lock and a read lock on the archive until it is
    // stopped.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::setsid();
        const std::string command = "cd " + cli_arg(dir.path()) + " && exec " + as_nobody +
                                    "flock -s A.zip python3 -c " +
                                    cli_arg("import fcntl, time\n"
                                            "f = open(\"A.zip\", \"rb\")\n"
                                            "fcntl.lockf(f, fcntl.LOCK_SH)\n"
                                            "open(\"ready\", \"w\").close()\n"
                                            "time.sleep(100000)\n");
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    while (!exists(dir / "ready")) {
        int status = 0;
        if (::waitpid(reader, &status, WNOHANG) == reader) FAIL() << "the reader ended first";
        ::usleep(10000);
    }
    for (const char* command : {"compress A.zip dir/c.txt", "delete A.zip 'dir/sub/*'", "comment A.zip --archive note"}) {
        SCOPED_TRACE(command);
        const Result r = in_dir(command);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    ::kill(-reader, SIGTERM);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(listed_names(zip), "dir/a.txt\ndir/c.txt\n");
    EXPECT_EQ(run("unzip -z " + cli_arg(zip) + " | tail -n +2").output, "note\n");

    // nobody may not write root's archive, though it may replace it in
    // this folder: it holds no update lock, and nothing is written.
    const std::string before = read_file(zip);
    const Result refused = run("cd " + cli_arg(dir.path()) + " && " + as_nobody + tool() + " delete A.zip dir/a.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "archive-tool: A.zip: 25235 Error opening file (Permission denied)\n");
    EXPECT_EQ(read_file(zip), before);
}

// An archive that is not there, or cannot be read, is named with the
// system's reason, in the same words by every command.
TEST_F(CommandLine, ArchivesThatCannotBeReadAreNamedWithTheReason) {
    ASSERT_EQ(::mkdir((dir / "folder.zip").c_str(), 0755), 0);
    const struct {
        const char* command;
        const char* reason;
    } cases[] = {
        {"list nope.zip", "nope.zip: No such file or directory"},
        {"delete nope.zip 'a*'", "nope.zip: No such file or directory"},
        {"comment nope.zip", "nope.zip: No such file or directory"},
        {"comment nope.zip --archive text", "nope.zip: No such file or directory"},
        {"list folder.zip", "folder.zip: Is a directory"},
        {"delete folder.zip 'a*'", "folder.zip: Is a directory"},
        {"comment folder.zip --archive text", "folder.zip: Is a directory"},
        {"compress folder.zip dir", "folder.zip: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = in_dir(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string("archive-tool: ") + c.reason + "\n");
        EXPECT_FALSE(exists(dir / "nope.zip"));
    }
    // A FIFO (nobody writing) is refused at once by every command that reads
    // an archive, detection included, and stays a FIFO.
    ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
    for (const char* command : {"list fifo.zip", "comment fifo.zip", "comment fifo.zip --archive text",
                                "delete fifo.zip 'a*'", "compress fifo.zip dir", "detect fifo.zip"}) {
        SCOPED_TRACE(command);
        const Result r = run("cd " + cli_arg(dir.path()) + " && timeout 60 " + tool() + " " + command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "archive-tool: fifo.zip: not a regular file\n");
        struct stat st {};
        EXPECT_TRUE(::lstat((dir / "fifo.zip").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

// A file that is no archive is refused whatever its name; a name without a
// file of its own still finds NAME.zip, as unzip does.
TEST_F(CommandLine, FilesThatAreNoArchiveAreRefusedWhateverTheirName) {
    write_file(dir / "notes", "just some notes\n");
    write_file(dir / "notes.txt", "just some notes\n");
    write_file(dir / "empty.zip", "");  // unzip refuses it too
    for (const char* command : {"list notes", "list notes.txt", "comment notes", "list empty.zip", "comment empty.zip",
                                "comment empty.zip --archive text"}) {
        SCOPED_TRACE(command);
        std::string file = std::string(command).substr(std::string(command).find(' ') + 1);
        file = file.substr(0, file.find(' '));
        const Result r = in_dir(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "archive-tool: " + file + ": 25244 Invalid or unsupported archive type for this operation\n");
    }
    ASSERT_EQ(in_dir("compress A.zip dir/a.txt").status, 0);
    const Result listed = in_dir("list A");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find(" dir/a.txt\n"), std::string::npos) << listed.output;
}

// A comment too long for its 16-bit length is refused with the limit, and the
// command changes no comment at all.
TEST_F(CommandLine, CommentsOverTheLimitAreRefusedWithTheLimit) {
    ASSERT_EQ(in_dir("compress A.zip dir/a.txt").status, 0);
    const std::string before = read_file(zip);
    const std::string too_long(70000, 'x');
    write_file(dir / "long.txt", too_long);
    struct Case {
        std::string args;
        std::string detail;
    } cases[] = {
        {"--archive \"$(cat long.txt)\"", "a comment holds at most 65,535 bytes"},
        {"--archive fine --entry dir/a.txt \"$(cat long.txt)\"", "dir/a.txt: a comment holds at most 65,535 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        const Result r = in_dir("comment A.zip " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "archive-tool: A.zip: 25136 Error writing to file (" + c.detail + ")\n");
        EXPECT_EQ(read_file(zip), before);
    }
    EXPECT_EQ(in_dir("comment A.zip --archive \"$(head -c 65535 long.txt)\"").status, 0);
    EXPECT_EQ(run("unzip -z " + cli_arg(zip) + " | tail -n +2").output, std::string(65535, 'x') + "\n");
}

// Encrypted headers keep names from other tools only: archive-tool lists
// them without a password, and its usage says so.
TEST_F(CommandLine, EncryptedHeadersAreDescribedForWhatTheyAre) {
    ASSERT_EQ(in_dir("compress --encrypt-headers A.zip dir/a.txt").status, 0);
    EXPECT_NE(run("unzip -Z1 " + cli_arg(zip)).status, 0);
    const Result listed = in_dir("list A.zip");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.output.find(" dir/a.txt\n"), std::string::npos) << listed.output;
    const std::string usage = run(tool() + " 2>&1 | tr -s ' \\n' ' '").output;
    EXPECT_NE(usage.find("archive-tool lists every name without any password"), std::string::npos) << usage;
}

// Options that cannot be read stop the command before anything is written,
// with the reason; delete takes only the options it shares with compress.
TEST_F(CommandLine, OptionsThatCannotBeReadAreRefusedWithTheReason) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"compress --frobnicate A.zip dir", "unknown option --frobnicate"},
        {"delete --level max A.zip a.txt", "unknown option --level"},
        {"delete --store A.zip a.txt", "unknown option --store"},
        {"compress --level", "missing value for --level"},
        {"compress --exclude", "missing value for --exclude"},
        {"compress --level huge A.zip dir", "unknown level huge"},
        {"compress --names upward A.zip dir", "unknown name mode upward"},
        {"compress --date later A.zip dir", "unknown date mode later"},
        {"compress --switch swap A.zip dir", "unknown switch swap"},
        {"compress --threads 65 A.zip dir", "--threads takes 1 to 64, not 65"},
        {"compress --threads 2x A.zip dir", "--threads takes 1 to 64, not 2x"},
        {"compress --temp-dir missing/tree A.zip dir", "missing/tree: No such file or directory"},
        {"delete --temp-dir dir/a.txt A.zip a.txt", "dir/a.txt: Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = in_dir(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, std::string("archive-tool: ") + c.reason + "\n");
        EXPECT_FALSE(exists(zip));
        EXPECT_FALSE(exists(dir / "missing"));
    }
    // Every word of a word option is taken, and delete takes the options it shares.
    ASSERT_EQ(in_dir("compress --level 9 --names relative --date newest --switch add --threads 64 A.zip dir").status,
              0);
    EXPECT_EQ(in_dir("delete --temp-dir . --in-memory A.zip dir/a.txt").status, 0);
    const std::string names = listed_names(zip);
    EXPECT_EQ(names.find("dir/a.txt"), std::string::npos);
    EXPECT_NE(names.find("dir/sub/b.txt"), std::string::npos);
}

// A command given too little says what is missing and shows its own usage
// lines, not another command's.
TEST_F(CommandLine, CommandsGivenTooLittleShowTheirOwnUsage) {
    ASSERT_EQ(in_dir("compress A.zip dir").status, 0);
    const struct {
        const char* args;
        const char* problem;
        const char* usage;  // the command's own usage line
    } cases[] = {
        {"delete A.zip", "no mask given", "  delete [options] ARCHIVE MASK..."},
        {"delete", "no archive given", "  delete [options] ARCHIVE MASK..."},
        {"compress A.zip", "no file given", "  compress [options] ARCHIVE NAME..."},
        {"comment", "no archive given", "  comment ARCHIVE "},
        {"recycle --final", "no file given", "  recycle [--final] FILE..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = in_dir(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output.rfind(std::string("archive-tool: ") + c.problem + "\nusage: archive-tool ", 0), 0u)
            << r.output;
        EXPECT_NE(r.output.find(c.usage), std::string::npos) << r.output;
        // Nothing of the other commands.
        for (const char* other : {"  compress [", "  delete [", "  comment ARCHIVE", "  recycle ["}) {
            if (std::string(c.usage).rfind(other, 0) != 0) {
                EXPECT_EQ(r.output.find(other), std::string::npos) << other;
            }
        }
    }
}
