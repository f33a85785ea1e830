// The read-back check that stands between a packed backup and the trash, and
// the hand-off itself run in the test process.

#include "app/handoff/Handoff.h"

#include "archive/arcZip.h"
#include "archive/arcbase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Files.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using app::FileDigest;
using app::check_single_entry_archive;

namespace {

class Scratch : public test_support::ScratchDir {
public:
    Scratch() : ScratchDir("tamblero-handoff") {}
};

using test_support::read_file;
using test_support::write_file;

// Compressible, not trivial: numbered text lines.
std::string backup_bytes() {
    std::string s;
    for (int i = 0; s.size() < 200000; ++i) s += "page " + std::to_string(i * 7919 % 100003) + " of the backup\n";
    return s;
}

uint32_t get32(const std::string& b, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Makes an archive with python3's zipfile (an independent writer); the body
// finds the backup's path in sys.argv[2].
void python_zip(const std::string& zip, const std::string& body, const std::string& backup) {
    const std::string script = "import zipfile, sys\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n" + body + "z.close()\n";
    write_file(zip + ".py", script);
    ASSERT_EQ(test_support::run_status(std::string(test_support::kPython3) + " '" + zip + ".py' '" + zip + "' '" +
                                       backup + "'"),
              0);
}

}  // namespace

TEST(CheckSingleEntryArchive, AcceptsOneIntactEntryOfTheBackupsSizeAndCrcOnly) {
    Scratch dir;
    const std::string bak = dir / "Backup.bak";
    write_file(bak, backup_bytes());
    const FileDigest digest = app::digest_file(bak);
    EXPECT_EQ(digest.size, static_cast<int64_t>(backup_bytes().size()));

    const std::string add = "z.write(sys.argv[2], 'Backup.bak', zipfile.ZIP_DEFLATED)\n";
    const std::string base = dir / "base.zip";
    python_zip(base, add, bak);
    const std::string original = read_file(base);
    const std::size_t end = original.size() - 22, cd = get32(original, end + 16);

    using Mutation = std::function<void(std::string&)>;
    struct Case {
        const char* what;
        std::string body;     // python lines that fill the archive ("" for the base archive)
        Mutation mutate;      // applied to the base archive's bytes
        FileDigest expected;
        const char* verdict;  // "" when accepted, else a piece of the reason
    };
    const FileDigest other_size{digest.size + 1, digest.crc}, other_crc{digest.size, digest.crc ^ 1};
    const Case cases[] = {
        {"deflated", "", nullptr, digest, ""},
        {"stored, with an archive comment",
         "z.comment = b'made by hand'\nz.write(sys.argv[2], 'Backup.bak', zipfile.ZIP_STORED)\n",
         nullptr, digest, ""},
        {"a second entry", add + "z.writestr('other.txt', 'x')\n", nullptr, digest, "2 entradas em vez de uma"},
        {"another file's size", "", nullptr, other_size, "bytes e o backup tem"},
        {"another file's CRC-32", "", nullptr, other_crc, "CRC-32 da entrada"},
        {"a damaged byte in the data", "", [](std::string& b) { b[30 + 10 + 5000] ^= 0x55; }, digest, "entrada"},
        {"a directory CRC that the data does not have", "", [&](std::string& b) { b[cd + 16] ^= 1; }, digest,
         "não confere com o seu registro"},
        {"a directory size that the data does not have", "", [&](std::string& b) { b[cd + 24] ^= 1; }, digest,
         "não confere com o seu registro"},
        {"cut short", "", [](std::string& b) { b.pop_back(); }, digest, "registro final"},
        {"cut before its directory", "", [&](std::string& b) { b.resize(cd); }, digest, "registro final"},
        {"encrypted", "", [&](std::string& b) { b[cd + 8] |= 1; }, digest, "cifrada"},
        {"not a zip at all", "", [](std::string& b) { b.assign(100, 'x'); }, digest, "registro final"},
    };
    for (const Case& c : cases) {
        const std::string zip = dir / "case.zip";
        if (!c.body.empty()) {
            fs::remove(zip);
            python_zip(zip, c.body, bak);
        } else {
            std::string bytes = original;
            if (c.mutate) c.mutate(bytes);
            write_file(zip, bytes);
        }
        const std::string verdict = check_single_entry_archive(zip, c.expected);
        if (*c.verdict == '\0') EXPECT_EQ(verdict, "") << c.what;
        else EXPECT_NE(verdict.find(c.verdict), std::string::npos) << c.what << ": " << verdict;
    }
    EXPECT_NE(check_single_entry_archive(dir / "missing.zip", digest), "");
}

namespace {

// A TZip set up as the backup window's form resource sets it.
struct FormZip : archive::TZip {
    explicit FormZip(const std::string& temp_dir) {
        SetArcType(atZip);
        SetCompressMethod(archive::cmDeflate);
        SetDefaultExt(".zip");
        DeleteOptions = archive::doAllowUndo;
        Switch = archive::swAdd;
        SetTempDir(temp_dir);
    }
};

// XDG_DATA_HOME pointed at a folder of the test while it runs.
struct DataHome {
    explicit DataHome(const std::string& dir) {
        fs::create_directories(dir);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~DataHome() { ::unsetenv("XDG_DATA_HOME"); }
};

}  // namespace

TEST(HandOffBackup, PacksChecksAndTrashes) {
    Scratch dir;
    DataHome home(dir / "data");
    fs::create_directories(dir / "tmp");
    const std::string bak = dir / "Backup_Loja_20240131_235959.bak";
    write_file(bak, backup_bytes());
    FormZip zip(dir / "tmp");
    EXPECT_EQ(app::hand_off_backup(zip, bak), "");
    EXPECT_FALSE(fs::exists(bak));
    EXPECT_EQ(read_file(dir / "data/Trash/files/Backup_Loja_20240131_235959.bak"), backup_bytes());
    EXPECT_EQ(check_single_entry_archive(dir / "Backup_Loja_20240131_235959.zip",
                                         app::digest_file(dir / "data/Trash/files/Backup_Loja_20240131_235959.bak")),
              "");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// The server (or anything else) still writing to the backup while it is
// packed: the archive no longer matches the file, so the file is kept. And
// one written again with the same bytes still matches, but goes to the
// trash only as it was packed.
TEST(HandOffBackup, ABackupThatChangedWhileBeingPackedStays) {
    const struct {
        const char* what;
        std::function<void(const std::string& bak)> change;
        std::string says;  // with BAK for the backup's path
        std::string left;
    } cases[] = {
        {"appended to", [](const std::string& bak) { std::ofstream(bak, std::ios::binary | std::ios::app) << "more"; },
         "não confere com \"BAK\"", backup_bytes() + "more"},
        {"written again",
         [](const std::string& bak) {
             ::usleep(20000);  // past the file system clock's step
             write_file(bak, backup_bytes());
         },
         "o arquivo \"BAK\" foi alterado durante a compactação", backup_bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        DataHome home(dir / "data");
        const std::string bak = dir / "Backup.bak";
        write_file(bak, backup_bytes());
        FormZip zip(dir.path());
        zip.OnDeactivate = [&](TObject*) { c.change(bak); };
        const std::string line = app::hand_off_backup(zip, bak);
        std::string says = c.says;
        says.replace(says.find("BAK"), 3, bak);
        EXPECT_NE(line.find(says), std::string::npos) << line;
        EXPECT_NE(line.find("o arquivo de backup fica onde está"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(read_file(bak), c.left);
        EXPECT_FALSE(fs::exists(dir / "data/Trash/files/Backup.bak"));
    }
}

// The component's own report reaches the line, and a handler that the
// component already had still gets it and is back in place afterwards.
TEST(HandOffBackup, AMissingBackupIsReportedWithTheComponentsText) {
    Scratch dir;
    DataHome home(dir / "data");
    FormZip zip(dir.path());
    int seen = 0;
    zip.OnError = [&](archive::TZipCommon&, const std::string&, const std::string&, const std::string&, int code) {
        EXPECT_EQ(code, archive::E_NOTHINGTODO);
        ++seen;
    };
    const std::string line = app::hand_off_backup(zip, dir / "Backup.bak");
    EXPECT_EQ(line, "não foi possível compactar \"" + (dir / "Backup.bak") + "\" em \"" + (dir / "Backup.zip") +
                        "\": Nothing to do; o arquivo de backup fica onde está");
    EXPECT_EQ(seen, 1);
    ASSERT_TRUE(zip.OnError);
    zip.OnError(zip, "", "", "", archive::E_NOTHINGTODO);
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(fs::exists(dir / "Backup.zip"));
}

// Only a regular file in the folder itself is packed: a link (to a file only
// its owner may read elsewhere, to a file beside it, or to nothing), a FIFO
// or a folder under the backup's name fails the packing step, with nothing
// written, moved or waited on.
TEST(HandOffBackup, ANameThatIsNoRegularFileIsRefusedBeforePacking) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, const std::string& bak)> make;
        const char* reason;
    } cases[] = {
        {"a link to a file only its owner may read",
         [](const std::string& dir, const std::string& bak) {
             fs::create_directories(dir + "/elsewhere");
             write_file(dir + "/elsewhere/secret", "secret");
             fs::permissions(dir + "/elsewhere/secret", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink(dir + "/elsewhere/secret", bak);
         },
         "é um link simbólico"},
        {"a link to a backup beside it",
         [](const std::string& dir, const std::string& bak) {
             write_file(dir + "/real.bak", backup_bytes());
             fs::create_symlink("real.bak", bak);
         },
         "é um link simbólico"},
        {"a dangling link",
         [](const std::string& dir, const std::string& bak) { fs::create_symlink(dir + "/gone.bak", bak); },
         "é um link simbólico"},
        {"a FIFO", [](const std::string&, const std::string& bak) { ASSERT_EQ(::mkfifo(bak.c_str(), 0600), 0); },
         "não é um arquivo comum"},
        {"a folder", [](const std::string&, const std::string& bak) { fs::create_directories(bak); },
         "não é um arquivo comum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        DataHome home(dir / "data");
        fs::create_directories(dir / "backups");
        const std::string bak = dir / "backups/Backup.bak";
        c.make(dir.path(), bak);
        std::map<std::string, std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            before[e.path().string()] = e.is_regular_file() && !e.is_symlink() ? read_file(e.path().string()) : "";
        FormZip zip(dir.path());
        const std::string line = app::hand_off_backup(zip, bak);
        EXPECT_EQ(line, "não foi possível compactar \"" + bak + "\": " + c.reason +
                            "; o arquivo de backup fica onde está");
        std::map<std::string, std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            after[e.path().string()] = e.is_regular_file() && !e.is_symlink() ? read_file(e.path().string()) : "";
        EXPECT_EQ(after, before);
        EXPECT_FALSE(zip.SourceHandle);
    }
}

// Another program (another run of the job) puts its archive at the name while
// this pass runs: the pass's commit is refused, and the archive that is there
// is the other's, left whole; only a file the pass wrote itself is removed.
TEST(HandOffBackup, AnArchiveAnotherProgramPutThereIsNeverRemoved) {
    Scratch dir;
    DataHome home(dir / "data");
    fs::create_directories(dir / "tmp");
    const std::string bak = dir / "Backup.bak", zip_path = dir / "Backup.zip";
    write_file(bak, backup_bytes());
    FormZip zip(dir / "tmp");
    zip.OnTmpFileMoveBegin = [&](archive::TStream32&, const std::string&, const std::string&) {
        write_file(zip_path, "the other run's verified archive");
    };
    const std::string line = app::hand_off_backup(zip, bak);
    EXPECT_NE(line.find("o arquivo de backup fica onde está"), std::string::npos) << line;
    EXPECT_EQ(line.find("removido"), std::string::npos) << line;
    EXPECT_EQ(read_file(zip_path), "the other run's verified archive");
    EXPECT_EQ(read_file(bak), backup_bytes());
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "data/Trash/files/Backup.bak"));
}

// What the archive writer cannot do is said in the job's words, with the
// backup left where it is and nothing written: a backup past what a ZIP
// archive holds (a sparse file, never read), and an archive already there
// holding an entry of the backup's name (the pass never replaces one).
TEST(HandOffBackup, WhatTheArchiveCannotHoldIsSaidInTheJobsWords) {
    Scratch dir;
    DataHome home(dir / "data");
    fs::create_directories(dir / "tmp");
    const std::string bak = dir / "Backup.bak", zip_path = dir / "Backup.zip";
    {
        write_file(bak, "");
        fs::resize_file(bak, (std::uintmax_t(1) << 32));
        FormZip zip(dir / "tmp");
        const std::string line = app::hand_off_backup(zip, bak);
        EXPECT_EQ(line, "não foi possível compactar \"" + bak +
                            "\": o arquivo de backup tem 4294967296 bytes, mais que os 4294967294 bytes que "
                            "um arquivo ZIP guarda; o arquivo de backup fica onde está");
        EXPECT_EQ(fs::file_size(bak), std::uintmax_t(1) << 32);
        EXPECT_FALSE(fs::exists(zip_path));
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        fs::remove(bak);
    }
    {
        write_file(bak, backup_bytes());
        FormZip first(dir / "tmp");
        ASSERT_EQ(app::hand_off_backup(first, bak), "");
        const std::string archive = read_file(zip_path);
        write_file(bak, backup_bytes() + "a later backup of the same name");
        FormZip zip(dir / "tmp");
        const std::string line = app::hand_off_backup(zip, bak);
        EXPECT_NE(line.find("o arquivo compactado já existe e já tem uma entrada com esse nome, que não é substituída"),
                  std::string::npos)
            << line;
        EXPECT_EQ(line.find("Required event"), std::string::npos) << line;
        EXPECT_NE(line.find("o arquivo de backup fica onde está"), std::string::npos) << line;
        EXPECT_TRUE(read_file(zip_path) == archive);
        EXPECT_EQ(read_file(bak), backup_bytes() + "a later backup of the same name");
    }
}

// A run killed where no clean-up runs leaves its temporary archive in a
// folder of its own; a later run that holds its database's lock removes
// what a run no longer alive left, never what a live run (one holding its
// folder) is writing, and leaves its own folder behind no more than its
// archive. A run without the lock removes nothing.
TEST(HandOffBackup, TemporaryArchivesOfKilledRunsAreRemoved) {
    for (const app::Leftovers leftovers : {app::Leftovers::keep, app::Leftovers::remove}) {
        SCOPED_TRACE(leftovers == app::Leftovers::keep ? "keep" : "remove");
        Scratch dir;
        DataHome home(dir / "data");
        const std::string tmp = dir / "tmp";
        fs::create_directories(tmp + "/tamblero-backup-dead01");
        write_file(tmp + "/tamblero-backup-dead01/arc0123456789.tmp", "half an archive");
        fs::create_directories(tmp + "/tamblero-backup-live01");
        write_file(tmp + "/tamblero-backup-live01/arc9876543210.tmp", "an archive being written");
        write_file(tmp + "/arc5555555555.tmp", "another program's temporary archive");
        os::FolderLock live;
        ASSERT_EQ(live.acquire(tmp + "/tamblero-backup-live01"), os::FolderLock::Result::locked);
        const std::string bak = dir / "Backup.bak";
        write_file(bak, backup_bytes());
        FormZip zip(tmp);
        std::string temp_archive;
        zip.OnTmpFileMoveBegin = [&](archive::TStream32&, const std::string&, const std::string& temp) {
            temp_archive = temp;
        };
        EXPECT_EQ(app::hand_off_backup(zip, bak, leftovers), "");
        EXPECT_EQ(temp_archive.rfind(tmp + "/tamblero-backup-", 0), 0u) << temp_archive;
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp)) left.insert(e.path().filename().string());
        std::set<std::string> expected = {"tamblero-backup-live01", "arc5555555555.tmp"};
        if (leftovers == app::Leftovers::keep) expected.insert("tamblero-backup-dead01");
        EXPECT_EQ(left, expected);
        EXPECT_EQ(read_file(tmp + "/tamblero-backup-live01/arc9876543210.tmp"), "an archive being written");
    }
}

// A run killed between making its hidden folder and renaming it leaves that
// folder, empty: a later run removes it when no run holds it. Only folders
// of the job's own kind and this user's go, never through a link, and a
// hidden folder with anything in it is no run's leftover and stays.
TEST(HandOffBackup, HiddenFoldersOfRunsKilledWhileStartingAreRemoved) {
    Scratch dir;
    DataHome home(dir / "data");
    const std::string tmp = dir / "tmp";
    fs::create_directories(tmp + "/.tamblero-backup-dead02");
    fs::create_directories(tmp + "/.tamblero-backup-full01");
    write_file(tmp + "/.tamblero-backup-full01/notes.txt", "not a run's");
    fs::create_directories(tmp + "/.tamblero-backup-held01");
    fs::create_directories(dir / "elsewhere/tamblero-backup-away01");
    write_file(dir / "elsewhere/tamblero-backup-away01/arc0000000001.tmp", "someone's");
    fs::create_directory_symlink(dir / "elsewhere/tamblero-backup-away01", tmp + "/.tamblero-backup-link01");
    fs::create_directory_symlink(dir / "elsewhere/tamblero-backup-away01", tmp + "/tamblero-backup-link02");
    fs::create_directories(tmp + "/.tamblero-backup-toolong1");
    os::FolderLock starting;
    ASSERT_EQ(starting.acquire(tmp + "/.tamblero-backup-held01"), os::FolderLock::Result::locked);
    std::set<std::string> kept = {".tamblero-backup-full01", ".tamblero-backup-held01", ".tamblero-backup-link01",
                                  "tamblero-backup-link02", ".tamblero-backup-toolong1"};
    if (::geteuid() == 0) {
        fs::create_directories(tmp + "/.tamblero-backup-their1");
        ASSERT_EQ(::chown((tmp + "/.tamblero-backup-their1").c_str(), 65534, 65534), 0);
        kept.insert(".tamblero-backup-their1");
    }
    const std::string bak = dir / "Backup.bak";
    write_file(bak, backup_bytes());
    FormZip zip(tmp);
    EXPECT_EQ(app::hand_off_backup(zip, bak, app::Leftovers::remove), "");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(read_file(dir / "elsewhere/tamblero-backup-away01/arc0000000001.tmp"), "someone's");
}

namespace {

// Every path under dir with what it holds (a link as its target, a file as
// its bytes): what a refused pass must leave as it was.
std::map<std::string, std::string> tree_of(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        tree[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                     : e.is_regular_file() ? read_file(e.path().string())
                                           : std::string("<dir>");
    }
    return tree;
}

}  // namespace

// A link at the archive's name (to an empty file elsewhere, to another
// archive, to nothing) is never followed: nothing is read or written through
// it, the line names it, and the backup stays.
TEST(HandOffBackup, ALinkAtTheArchivesNameIsNeverFollowed) {
    struct Case {
        const char* what;
        std::function<void(const std::string& elsewhere)> make;  // what the link points to
        std::string target;
    } cases[] = {
        {"an empty file", [](const std::string& e) { write_file(e + "/empty.zip", ""); }, "empty.zip"},
        {"another archive", [](const std::string& e) {
             write_file(e + "/other.txt", "another program's file");
             python_zip(e + "/other.zip", "z.write(sys.argv[2], 'other.txt')\n", e + "/other.txt");
             fs::remove(e + "/other.zip.py");
         }, "other.zip"},
        {"nothing", [](const std::string&) {}, "nothing.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        DataHome home(dir / "data");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "elsewhere");
        fs::create_directories(dir / "backups");
        c.make(dir / "elsewhere");
        const std::string bak = dir / "backups/Backup.bak", zip_path = dir / "backups/Backup.zip";
        write_file(bak, backup_bytes());
        fs::create_symlink(dir / "elsewhere/" + c.target, zip_path);
        const auto before = tree_of(dir.path());
        FormZip zip(dir / "tmp");
        const std::string line = app::hand_off_backup(zip, bak);
        EXPECT_EQ(line, "não foi possível compactar \"" + bak + "\" em \"" + zip_path + "\": \"" + zip_path +
                            "\" é um link simbólico; o arquivo de backup fica onde está");
        EXPECT_EQ(tree_of(dir.path()), before);
        EXPECT_FALSE(zip.ArchiveInItsFolder);
    }
}

// The archive that was there when the pass began is moved elsewhere during
// the pass and a link to it put at its name: the lock and identity checks
// still see the same file through the link, but the commit writes only a
// file in the backup folder itself, so it is refused, the line names the
// link, and the backup stays.
TEST(HandOffBackup, ALinkThatAppearsAtTheArchivesNameDuringThePassIsRefusedAtTheCommit) {
    Scratch dir;
    DataHome home(dir / "data");
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "elsewhere");
    const std::string bak = dir / "Backup.bak", zip_path = dir / "Backup.zip";
    const std::string moved = dir / "elsewhere/Backup.zip";
    write_file(dir / "other.txt", "another file");
    python_zip(zip_path, "z.write(sys.argv[2], 'other.txt')\n", dir / "other.txt");
    fs::remove(zip_path + ".py");
    const std::string archive = read_file(zip_path);
    write_file(bak, backup_bytes());
    FormZip zip(dir / "tmp");
    zip.OnTmpFileMoveBegin = [&](archive::TStream32&, const std::string&, const std::string&) {
        fs::rename(zip_path, moved);
        fs::create_symlink(moved, zip_path);
    };
    const std::string line = app::hand_off_backup(zip, bak);
    EXPECT_NE(line.find("\"" + zip_path + "\" é um link simbólico"), std::string::npos) << line;
    EXPECT_NE(line.find("o arquivo de backup fica onde está"), std::string::npos) << line;
    EXPECT_TRUE(read_file(moved) == archive);
    EXPECT_TRUE(fs::is_symlink(zip_path));
    EXPECT_EQ(read_file(bak), backup_bytes());
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "data/Trash/files/Backup.bak"));
}

// A trash that cannot take the backup says which of its files and why; the
// archive, checked, stays beside the backup.
TEST(HandOffBackup, ATrashThatCannotTakeTheBackupSaysWhereAndWhy) {
    Scratch dir;
    DataHome home(dir / "data");
    fs::create_directories(dir / "data/Trash/files");
    write_file(dir / "data/Trash/info", "a file where the trash keeps its records");
    const std::string bak = dir / "Backup.bak";
    write_file(bak, backup_bytes());
    FormZip zip(dir.path());
    EXPECT_EQ(app::hand_off_backup(zip, bak),
              "não foi possível mover \"" + bak + "\" para a lixeira: \"" + (dir / "data/Trash/info") +
                  "\": Not a directory; o arquivo de backup fica onde está");
    EXPECT_EQ(read_file(bak), backup_bytes());
    EXPECT_EQ(check_single_entry_archive(dir / "Backup.zip", app::digest_file(bak)), "");
}
