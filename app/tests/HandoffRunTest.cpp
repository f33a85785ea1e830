// The backup program packing its backup (CompactarArquivo=S), run as cron
// runs it against the SQL Server stand-in: the archive beside the backup,
// checked with zipinfo, unzip and python3's zipfile; the backup in the trash
// of a temporary XDG_DATA_HOME; and the failures that must leave the backup
// where the server wrote it, each told in one line on stderr.
//
// Full disks and foreign file systems are small tmpfs mounts made in a mount
// namespace of the test's own (root only); the stand-in and the program
// started by the test see them, nothing else on the machine does.

#include "tests/sqlserver_standin/StandIn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <pwd.h>
#include <memory>
#include <sched.h>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using standin::SqlServerStandIn;
using standin::TempDir;
using standin::shell_quote;

namespace {

const std::string kClock = "2024-01-31T23:59:59";
const std::string kBackupName = "Backup_Loja_20240131_235959.bak";
const std::string kArchiveName = "Backup_Loja_20240131_235959.zip";
const std::string kNoScreen = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

std::string program() { return test_support::tool_path("tamblero-backup"); }
std::string zip_check() { return test_support::oracle_command("zip_check.py"); }

// Moves this test process (and what it starts afterwards) into a mount
// namespace of its own, once; false where mounting is not permitted.
bool private_mounts() {
    static const bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

// A tmpfs (or a bind mount) inside the private namespace, undone when destroyed.
class Mount {
public:
    static std::unique_ptr<Mount> tmpfs(const std::string& dir, const std::string& options) {
        fs::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
        return std::unique_ptr<Mount>(new Mount(dir));
    }
    static std::unique_ptr<Mount> bind(const std::string& from, const std::string& dir) {
        if (::mount(from.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
        return std::unique_ptr<Mount>(new Mount(dir));
    }
    ~Mount() { ::umount2(dir_.c_str(), MNT_DETACH); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

private:
    explicit Mount(std::string dir) : dir_(std::move(dir)) {}
    std::string dir_;
};

// A copy of the program in its own folder with its KESTROVAN.INI, the
// backup folder (the same path for the server and the program, as when both
// run on one machine) and a temporary XDG_DATA_HOME on the same file system
// as the backup folder.
struct Job {
    TempDir tmp;
    std::string prog_dir = tmp.path() + "/prog";
    std::string drive_d = tmp.path() + "/d";
    std::string xdg = tmp.path() + "/xdg";
    std::string backups = drive_d + "/Copias";

    Job() {
        fs::create_directories(prog_dir);
        fs::create_directories(xdg);
        fs::copy_file(program(), prog_dir + "/tamblero-backup");
    }
    std::vector<std::string> server_args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"--clock", kClock};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    void write_ini(const SqlServerStandIn& server, const std::string& compactar = "S") const {
        standin::write_file(prog_dir + "/KESTROVAN.INI",
                            "[Kestrovan]\r\nServidor=127.0.0.1," + std::to_string(server.port()) +
                                "\r\nBanco=Loja\r\nCaminho=" + backups + "\r\nCompactarArquivo=" + compactar + "\r\n");
    }
    // Runs the program with no screen, as from cron; `prefix` wraps it
    // (another user, a file size limit). `timeout` stops a program that waits.
    standin::CommandResult run(const std::string& prefix = "") const {
        return standin::run_command("cd " + shell_quote(tmp.path()) + " && env " + kNoScreen +
                                    " XDG_DATA_HOME=" + shell_quote(xdg) + " timeout 60 " + prefix + " " +
                                    shell_quote(prog_dir + "/tamblero-backup"));
    }
    std::string backup() const { return backups + "/" + kBackupName; }
    std::string archive() const { return backups + "/" + kArchiveName; }
    std::string trashed() const { return xdg + "/Trash/files/" + kBackupName; }
    std::string trashinfo() const { return xdg + "/Trash/info/" + kBackupName + ".trashinfo"; }
};

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Every path under dir (relative, sub-folders included), with its content
// for files: what a run must leave exactly as it was.
std::map<std::string, std::string> tree_of(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        tree[name] = entry.is_regular_file() ? standin::read_file(entry.path().string()) : std::string("<dir>");
    }
    return tree;
}

// The path as the freedesktop trash writes it (every byte outside
// [A-Za-z0-9/._~-] as %XX), escaped by Python's own URL quoting.
std::string url_escaped(const std::string& path) {
    return standin::run_command(std::string(test_support::kPython3) + " -c 'import sys, urllib.parse; "
                                "sys.stdout.write(urllib.parse.quote(sys.argv[1], safe=\"/\"))' " +
                                shell_quote(path))
        .output;
}

// The entry's date as python3's zipfile shows it: the file's local time, to
// two seconds (the DOS clock).
std::string dos_time_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "?";
    const time_t t = st.st_mtime & ~static_cast<time_t>(1);
    struct tm lt {};
    ::localtime_r(&t, &lt);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &lt);
    return text;
}

// Exactly one line on stderr (and nothing on stdout) saying the backup stays;
// the run's status (4) tells a scheduler that the packing step failed.
void expect_one_line_saying_the_backup_stays(const standin::CommandResult& run) {
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(run.output.rfind("tamblero-backup: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("o arquivo de backup fica onde está"), std::string::npos) << run.output;
}

// Packs and checks the result the way another user of the archive would.
void expect_packed_and_trashed(const Job& job, const standin::CommandResult& run) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(names_in(job.backups), std::set<std::string>{kArchiveName});
    ASSERT_TRUE(fs::is_regular_file(job.trashed()));

    const auto zipinfo = standin::run_command("zipinfo -v " + shell_quote(job.archive()));
    ASSERT_EQ(zipinfo.status, 0) << zipinfo.output;
    for (const char* line : {"version of encoding software:                   2.0",
                             "minimum software version required to extract:   2.0",
                             "compression method:                             deflated",
                             "file security status:                           not encrypted",
                             "extended local header:                          no"})
        EXPECT_NE(zipinfo.output.find(line), std::string::npos) << line << "\n" << zipinfo.output;
    EXPECT_EQ(standin::run_command("zipinfo -1 " + shell_quote(job.archive())).output, kBackupName + "\n");

    // name | flags | method | made by | needed | system | attributes | date
    const auto described = standin::run_command(zip_check() + " describe " + shell_quote(job.archive()));
    ASSERT_EQ(described.status, 0) << described.output;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t bar; (bar = described.output.find('|', from)) != std::string::npos; from = bar + 1)
        fields.push_back(described.output.substr(from, bar - from));
    fields.push_back(described.output.substr(from));
    ASSERT_EQ(fields.size(), 8u) << described.output;
    EXPECT_EQ(fields[0], kBackupName);
    EXPECT_EQ(fields[1], "0") << "flags";
    EXPECT_EQ(fields[2], "8") << "method";
    EXPECT_EQ(fields[3], "20") << "made by";
    EXPECT_EQ(fields[4], "20") << "needed";
    EXPECT_EQ(fields[7], dos_time_of(job.trashed()) + "\n") << "the backup's last write";

    const auto tested = standin::run_command("unzip -tq " + shell_quote(job.archive()));
    EXPECT_EQ(tested.status, 0) << tested.output;
    const auto content = standin::run_command("unzip -p " + shell_quote(job.archive()) + " 2>/dev/null");
    const std::string backup = standin::read_file(job.trashed());
    EXPECT_EQ(backup.size(), 1u << 20);
    EXPECT_TRUE(content.output == backup) << "unzip -p gives " << content.output.size() << " bytes";

    const std::string info = standin::read_file(job.trashinfo());
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("\nPath=" + url_escaped(fs::canonical(job.backups).string() + "/" + kBackupName) + "\n"),
              std::string::npos)
        << info;
    const std::size_t date = info.find("\nDeletionDate=");
    ASSERT_NE(date, std::string::npos) << info;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(std::sscanf(info.c_str() + date, "\nDeletionDate=%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s), 6)
        << info;
}

}  // namespace

TEST(BackupHandOff, PacksTheBackupBesideItAndMovesTheBackupToTheTrash) {
    Job job;
    fs::create_directories(job.backups);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    expect_packed_and_trashed(job, job.run());
}

// Only the file name's ".bak" becomes ".zip": a folder named x.bak (and the
// URL escaping of an unusual path in the trash) changes nothing.
TEST(BackupHandOff, AFolderNamedLikeABackupStillGetsItsArchive) {
    Job job;
    job.backups = job.drive_d + "/x.bak/Cópias 1";
    fs::create_directories(job.backups);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    expect_packed_and_trashed(job, job.run());
    EXPECT_FALSE(fs::exists(job.drive_d + "/x.zip"));
}

TEST(BackupHandOff, WithoutAnSTheArchiveComponentDoesNothing) {
    for (const char* compactar : {"N", "s", "Sim"}) {
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server, compactar);
        const auto run = job.run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "") << compactar;
        EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName}) << compactar;
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash/files")) << compactar;
    }
}

TEST(BackupHandOff, AFolderInTheArchivesPlaceLeavesTheBackupWhereItIs) {
    Job job;
    fs::create_directories(job.archive());
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_NE(run.output.find("já existe uma pasta com esse nome"), std::string::npos) << run.output;
    EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
    EXPECT_TRUE(fs::is_directory(job.archive()));
    EXPECT_TRUE(fs::is_empty(job.archive()));
    EXPECT_EQ(fs::file_size(job.backup()), 1u << 20);
    EXPECT_FALSE(fs::exists(job.trashed()));
}

// The backup folder and the temporary folder on one small file system: the
// 1 MiB backup fits, its archive (about 190 KiB) does not.
TEST(BackupHandOff, AFullDiskLeavesTheBackupAndNoArchive) {
    Job job;
    std::unique_ptr<Mount> disk, temp;
    std::string prefix;
    if (private_mounts()) {
        disk = Mount::tmpfs(job.drive_d, "size=1100k");
        ASSERT_TRUE(disk);
        fs::create_directories(job.backups);
        fs::create_directories(job.drive_d + "/tmp");
        temp = Mount::bind(job.drive_d + "/tmp", "/var/tmp");
        ASSERT_TRUE(temp);
    } else {
        // No mounts here: a file size limit stands in for the full disk.
        fs::create_directories(job.backups);
        prefix = "sh -c 'trap \"\" XFSZ; exec prlimit --fsize=65536 \"$0\"'";
    }
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run(prefix);
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
    EXPECT_EQ(fs::file_size(job.backup()), 1u << 20);
    if (temp) {
        // The archive component's own report of the failure reaches the line.
        EXPECT_NE(run.output.find(": Disk full (pasta temporária /var/tmp/"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(job.drive_d + "/tmp")) << "a temporary archive was left behind";
    }
    EXPECT_FALSE(fs::exists(job.trashed()));
}

// Only the temporary folder is full: the line says so of the temporary
// folder, not of the archive, whose own disk has room.
TEST(BackupHandOff, AFullTemporaryFolderIsNamedAsWhatIsFull) {
    if (!private_mounts()) GTEST_SKIP() << "needs a private mount namespace";
    Job job;
    fs::create_directories(job.backups);
    fs::create_directories(job.drive_d + "/tmp");
    auto small = Mount::tmpfs(job.drive_d + "/tmp", "size=64k");
    ASSERT_TRUE(small);
    auto temp = Mount::bind(job.drive_d + "/tmp", "/var/tmp");
    ASSERT_TRUE(temp);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_NE(run.output.find(": Disk full (pasta temporária /var/tmp/"), std::string::npos) << run.output;
    EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
    EXPECT_FALSE(fs::exists(job.trashed()));
}

// The temporary folder is a bind mount of the backups' own file system (a
// private /tmp, a container volume): the same device, but no rename from one
// mount to the other. The archive is still made, and no temporary file stays.
TEST(BackupHandOff, ATemporaryFolderBoundFromTheBackupsFileSystemStillPacks) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to make a bind mount";
    Job job;
    fs::create_directories(job.backups);
    fs::create_directories(job.drive_d + "/tmp");
    auto temp = Mount::bind(job.drive_d + "/tmp", "/var/tmp");
    ASSERT_TRUE(temp);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    expect_packed_and_trashed(job, job.run());
    EXPECT_TRUE(fs::is_empty(job.drive_d + "/tmp")) << "a temporary archive was left behind";
}

// The program runs as an ordinary user; the backups are on a disk of their
// own whose top folder belongs to root, and XDG_DATA_HOME is elsewhere: no
// trash can take the file without copying it, so it stays.
TEST(BackupHandOff, NoTrashOnTheBackupsFileSystemLeavesTheBackup) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to mount a file system of its own";
    Job job;
    ::chmod(job.tmp.path().c_str(), 0755);
    auto disk = Mount::tmpfs(job.drive_d, "size=4m,mode=0755");
    ASSERT_TRUE(disk);
    fs::create_directories(job.backups);
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(job.backups.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(job.xdg.c_str(), nobody, nobody), 0);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run("setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_NE(run.output.find("não foi possível mover \"" + job.backup() + "\" para a lixeira: \"" + job.drive_d +
                              "/.Trash-65534\": Permission denied; "),
              std::string::npos)
        << run.output;
    EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
    EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
    EXPECT_FALSE(fs::exists(job.drive_d + "/.Trash-65534"));
    EXPECT_FALSE(fs::exists(job.trashed()));
}

namespace {

// The job's temporary folder (/var/tmp) on another mount of the backup
// folder's file system: a folder of the job's bound there, in the test's own
// mount namespace. Null when it cannot be bound.
std::unique_ptr<Mount> temp_folder_elsewhere(const Job& job) {
    if (!private_mounts()) return nullptr;
    fs::create_directories(job.drive_d + "/tmp");
    return Mount::bind(job.drive_d + "/tmp", "/var/tmp");
}

// Runs the job with the fault library loaded before it (FaultPreload.c),
// `faults` being its variables; a value that starts with "XDG/" starts with
// the job's data folder as the system names it (a temporary folder's own
// name may hold the letters XDG, so only a value's start is read).
standin::CommandResult run_with_faults(const Job& job, std::string faults) {
    if (const auto at = faults.find("=XDG/"); at != std::string::npos)
        faults.replace(at + 1, 3, fs::canonical(job.xdg).string());
    return job.run("env LD_PRELOAD=" + shell_quote(FAULT_PRELOAD) + " " + faults +
                   " ASAN_OPTIONS=${ASAN_OPTIONS}:verify_asan_link_order=0");
}

// Every path under dir (links as their targets, files as their bytes).
std::map<std::string, std::string> tree_with_links(const std::string& dir) {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        t[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_regular_file() ? standin::read_file(e.path().string())
                                        : std::string("<dir>");
    }
    return t;
}

// How the job's line ends when the backup stays.
const std::string kStaysLineEnd = "; o arquivo de backup fica onde está\n";

}  // namespace

// The archive's name is predictable and the backup folder writable by the
// server's account: a link put there (to an empty file elsewhere, to
// another archive, to nothing) is never followed. Nothing is read or written
// through it, the line names it, the backup stays, and the run fails its
// packing step.
TEST(BackupHandOff, ALinkAtTheArchivesNameIsNeverFollowed) {
    struct Case {
        const char* what;
        const char* target;  // in the folder "elsewhere"
        std::string python;  // makes it ("" for nothing)
    } cases[] = {
        {"an empty file elsewhere", "empty.zip", "open(sys.argv[1], 'wb').close()"},
        {"another archive elsewhere", "other.zip",
         "import zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); z.writestr('other.txt', 'another file'); "
         "z.close()"},
        {"nothing", "nothing.zip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        const std::string elsewhere = job.tmp.path() + "/elsewhere";
        fs::create_directories(elsewhere);
        if (!c.python.empty()) {
            ASSERT_EQ(standin::run_command(std::string(test_support::kPython3) + " -c " +
                                           shell_quote("import sys; " + c.python) + " " +
                                           shell_quote(elsewhere + "/" + c.target))
                          .status,
                      0);
        }
        fs::create_symlink(elsewhere + "/" + c.target, job.archive());
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        auto before = tree_with_links(job.drive_d);
        const auto elsewhere_before = tree_with_links(elsewhere);
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_EQ(run.output, "tamblero-backup: não foi possível compactar \"" + job.backup() + "\" em \"" +
                                  job.archive() + "\": \"" + job.archive() + "\" é um link simbólico" +
                                  kStaysLineEnd);
        before[fs::relative(job.backup(), job.drive_d).string()] = standin::read_file(job.backup());
        EXPECT_EQ(tree_with_links(job.drive_d), before);
        EXPECT_EQ(tree_with_links(elsewhere), elsewhere_before);
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// The backup folder is a bind mount of a folder on the trash's own file
// system (a container's volume, a service's BindPaths=): the same device,
// another mount, so no rename reaches the home trash. The backup goes to the
// trash at the top of the mount it lies on, and the run succeeds.
TEST(BackupHandOff, ABackupFolderBoundFromTheTrashsFileSystemReachesTheTrashOfItsMount) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to make a bind mount";
    Job job;
    const std::string store = job.tmp.path() + "/store";
    fs::create_directories(store);
    fs::create_directories(job.backups);
    auto bound = Mount::bind(store, job.backups);
    ASSERT_TRUE(bound);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::string trash = job.backups + "/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kArchiveName, ".Trash-" + std::to_string(::getuid())}));
    EXPECT_EQ(fs::file_size(trash + "/files/" + kBackupName), 1u << 20);
    EXPECT_EQ(standin::read_file(trash + "/info/" + kBackupName + ".trashinfo").rfind(
                  "[Trash Info]\nPath=" + kBackupName + "\nDeletionDate=", 0),
              0u);
    EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
    EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
}

// The archive's rename is made durable by the sync of the backup folder: a
// sync that fails is a failed commit, and the backup stays.
TEST(BackupHandOff, AFailedSyncOfTheBackupFolderIsAFailedCommit) {
    Job job;
    fs::create_directories(job.backups);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = run_with_faults(job, "TAMBLERO_FAULT_FSYNC_DIR=" + shell_quote(fs::canonical(job.backups)));
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_NE(run.output.find("não foi possível compactar \"" + job.backup() + "\" em \"" + job.archive() + "\": "),
              std::string::npos)
        << run.output;
    // Said as the write that failed, with the system's reason, not as a file
    // that could not be opened.
    EXPECT_EQ(run.output.find("Error opening file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Input/output error"), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(job.backup()), 1u << 20);
    EXPECT_FALSE(fs::exists(job.xdg + "/Trash/files/" + kBackupName));
}

// A trash that cannot take the backup (its .trashinfo file cannot be
// written, the rename into it fails) says which file and the system's
// reason; the backup stays beside its checked archive, and no record of a
// move that did not happen is left in the trash.
TEST(BackupHandOff, ATrashThatCannotTakeTheBackupSaysWhichFileAndWhy) {
    struct Case {
        const char* what;
        std::string faults;  // with XDG for the trash's folder
        std::string file;    // under the trash
        const char* reason;
    } cases[] = {
        {"a full disk writing .trashinfo", "TAMBLERO_FAULT_TRASHINFO=ENOSPC", "info/" + kBackupName + ".trashinfo",
         "No space left on device"},
        {"an I/O error writing .trashinfo", "TAMBLERO_FAULT_TRASHINFO=EIO", "info/" + kBackupName + ".trashinfo",
         "Input/output error"},
        {"a failed rename", "TAMBLERO_FAULT_RENAME=EIO TAMBLERO_FAULT_RENAME_INTO=XDG/Trash/files",
         "files/" + kBackupName, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_with_faults(job, c.faults);
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: não foi possível mover \"" + job.backup() + "\" para a lixeira: \"" +
                                  job.xdg + "/Trash/" + c.file + "\": " + c.reason + kStaysLineEnd);
        EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
        EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
        EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/info"));
        EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/files"));
    }
}

// A signal between writing the .trashinfo file and the move leaves no record
// of a move that never happened; one during the move finds it whole, the
// backup and its record both in the trash.
TEST(BackupHandOff, ASignalWhileTheBackupGoesToTheTrashLeavesNoRecordWithoutItsFile) {
    struct Case {
        const char* what;
        std::string faults;
        bool moved;
    } cases[] = {
        {"after the .trashinfo file is written", "TAMBLERO_FAULT_TRASHINFO=SIGTERM", false},
        {"at the move", "TAMBLERO_FAULT_RENAME=SIGTERM TAMBLERO_FAULT_RENAME_INTO=XDG/Trash/files", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_with_faults(job, c.faults);
        EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
        EXPECT_NE(run.output.find("tamblero-backup: encerrado pelo sinal SIGTERM"), std::string::npos) << run.output;
        if (c.moved) {
            EXPECT_EQ(names_in(job.backups), std::set<std::string>{kArchiveName});
            EXPECT_TRUE(fs::is_regular_file(job.trashed()));
            EXPECT_TRUE(fs::is_regular_file(job.trashinfo()));
        } else {
            EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
            EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/info"));
            EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/files"));
        }
    }
}

// A backup folder on a removable drive (a USB disk) is packed like any
// other: no one is there at night to insert disks, so none is asked for.
TEST(BackupHandOff, ABackupFolderOnARemovableDriveIsPackedAsOneFile) {
    Job job;
    fs::create_directories(job.backups);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = run_with_faults(job, "TAMBLERO_REMOVABLE_DRIVES=" + shell_quote(job.backups));
    expect_packed_and_trashed(job, run);
}

// A run killed outright between making the trash's record of its backup and
// moving the backup leaves the record alone, whole or not yet written (empty,
// or cut short); the next run of the database removes it. Records of other
// databases, of other folders, of files that did reach the trash, and one a
// live process holds stay.
TEST(BackupHandOff, ALaterRunRemovesTheTrashRecordsAKilledRunOfItsDatabaseLeft) {
    Job job;
    fs::create_directories(job.backups);
    fs::create_directories(job.xdg + "/Trash/info");
    fs::create_directories(job.xdg + "/Trash/files");
    const std::string folder = fs::canonical(job.backups).string();
    const auto record = [&](const std::string& name, const std::string& path) {
        standin::write_file(job.xdg + "/Trash/info/" + name + ".trashinfo",
                            "[Trash Info]\nPath=" + url_escaped(path) + "\nDeletionDate=2024-01-30T23:59:59\n");
    };
    record("Backup_Loja_20240130_235959.bak", folder + "/Backup_Loja_20240130_235959.bak");
    record("Backup_Loja_20240129_235959.bak.2", folder + "/Backup_Loja_20240129_235959.bak");
    record("Backup_Estoque_20240130_235959.bak", folder + "/Backup_Estoque_20240130_235959.bak");
    record("Backup_Loja_20240128_235959.bak", job.tmp.path() + "/other/Backup_Loja_20240128_235959.bak");
    record("Backup_Loja_20240127_235959.bak", folder + "/Backup_Loja_20240127_235959.bak");
    standin::write_file(job.xdg + "/Trash/files/Backup_Loja_20240127_235959.bak", "trashed");
    const std::string info = job.xdg + "/Trash/info/";
    standin::write_file(info + "Backup_Loja_20240126_235959.bak.trashinfo", "");
    standin::write_file(info + "Backup_Loja_20240125_235959.bak.3.trashinfo", "[Trash Info]\nPath=" +
                                                                                 url_escaped(folder).substr(0, 4));
    standin::write_file(info + "Backup_Estoque_20240126_235959.bak.trashinfo", "");
    standin::write_file(info + "Backup_Loja_20240124_235959.bak.trashinfo", "");
    const int live = ::open((info + "Backup_Loja_20240124_235959.bak.trashinfo").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    ::close(live);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(names_in(job.xdg + "/Trash/info"),
              (std::set<std::string>{"Backup_Estoque_20240130_235959.bak.trashinfo",
                                     "Backup_Loja_20240128_235959.bak.trashinfo",
                                     "Backup_Loja_20240127_235959.bak.trashinfo",
                                     "Backup_Estoque_20240126_235959.bak.trashinfo",
                                     "Backup_Loja_20240124_235959.bak.trashinfo", kBackupName + ".trashinfo"}));
    EXPECT_TRUE(fs::is_regular_file(job.trashed()));
}

// Failures the archive writer's codes alone would mislead about are said
// with the file and the system's reason: a read error of the backup while
// its archive is checked against it, and a probe of the backup folder that
// was made but cannot be removed (which is not write protection).
TEST(BackupHandOff, ThePackingLineSaysTheSystemsReasonForEachStep) {
    struct Case {
        const char* what;
        std::string faults;
        std::string says;
        const char* never;
    } cases[] = {
        {"a read error while the archive is checked", "TAMBLERO_FAULT_PREAD_EIO=BAK",
         "erro ao ler \"BAK\": Input/output error", "não foi possível ler"},
        {"a probe that cannot be removed", "TAMBLERO_FAULT_UNLINK='arc*.tmp'",
         "Error writing to file (Cannot remove file \"COPIAS/arc", "write protected"},
        {"a full disk as the archive's directory is written", "TAMBLERO_FAULT_WRITE_CENTRAL='arc*.tmp'",
         "Disk full (pasta temporária", "Error writing to file"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        for (std::string* text : {&c.faults, &c.says}) {
            if (const auto at = text->find("BAK"); at != std::string::npos) text->replace(at, 3, job.backup());
            if (const auto at = text->find("COPIAS"); at != std::string::npos) text->replace(at, 6, job.backups);
        }
        const auto run = run_with_faults(job, c.faults);
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(c.never), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_regular_file(job.backup()));
        EXPECT_FALSE(fs::exists(job.trashed()));
    }
}

// A signal right after a file of the run's is made in the backup folder (the
// archive writer's probe of the folder, the file beside the archive into
// which a temporary archive on another mount is copied) removes it: nothing
// of the run's stays beside the backup.
TEST(BackupHandOff, ASignalLeavesNothingOfTheRunsInTheBackupFolder) {
    struct Case {
        const char* what;
        const char* made;
        bool temp_elsewhere;
    } cases[] = {{"the probe of the folder", "arc*.tmp", false},
                 {"the file beside the archive", ".Backup_*.zip.*.tmp", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        const auto temp = c.temp_elsewhere ? temp_folder_elsewhere(job) : nullptr;
        if (c.temp_elsewhere && !temp) GTEST_SKIP() << "needs root to make a bind mount";
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_with_faults(job, "TAMBLERO_FAULT_TERM_AFTER_CREATE=" + shell_quote(c.made));
        EXPECT_EQ(run.status, 128 + SIGTERM) << run.output;
        EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
    }
}

// A run killed outright (SIGKILL, a power cut) while it copied its archive
// into the backup folder leaves the file it copied into; the next run of
// the same database removes it. Files of other databases, a file a writer
// still holds, another account's file and a link are left alone.
TEST(BackupHandOff, ALaterRunRemovesWhatAKilledRunOfItsDatabaseLeftBesideTheArchive) {
    Job job;
    fs::create_directories(job.backups);
    fs::create_directories(job.tmp.path() + "/elsewhere");
    const std::vector<std::string> left = {".Backup_Loja_20240130_235959.zip.0123456789.tmp",
                                           ".BACKUP_LOJA_20240131_235959.zip.abcdef0123.tmp"};
    std::set<std::string> kept = {".Backup_Estoque_20240130_235959.zip.0123456789.tmp",
                                  ".Backup_Loja_2_20240130_235959.zip.0123456789.tmp",
                                  ".Backup_Loja_20240130_235959.zip.0123456789.tmp.part",
                                  ".Backup_Loja_20240129_235959.zip.4444444444.tmp",
                                  ".Backup_Loja_20240128_235959.zip.5555555555.tmp"};
    for (const auto& name : left) standin::write_file(job.backups + "/" + name, std::string(4096, 'x'));
    for (const auto& name : kept) standin::write_file(job.backups + "/" + name, "keep");
    // A writer still at work holds its file.
    const int live = ::open((job.backups + "/.Backup_Loja_20240129_235959.zip.4444444444.tmp").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    const std::string link = ".Backup_Loja_20240127_235959.zip.6666666666.tmp";
    standin::write_file(job.tmp.path() + "/elsewhere/target", "target");
    fs::create_symlink(job.tmp.path() + "/elsewhere/target", job.backups + "/" + link);
    kept.insert(link);
    const std::string foreign = job.backups + "/.Backup_Loja_20240128_235959.zip.5555555555.tmp";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        fs::remove(foreign);
        kept.erase(fs::path(foreign).filename().string());
    }

    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    ::close(live);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    std::set<std::string> expected = kept;
    expected.insert(kArchiveName);
    EXPECT_EQ(names_in(job.backups), expected);
    EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
    for (const auto& name : kept) {
        if (!fs::is_symlink(job.backups + "/" + name)) {
            EXPECT_EQ(standin::read_file(job.backups + "/" + name), "keep");
        }
    }
    EXPECT_EQ(standin::read_file(job.tmp.path() + "/elsewhere/target"), "target");
}

// A run killed between making its hidden run folder and renaming it leaves
// that folder, empty, in the temporary folder: the next run removes it.
// What is not a killed run's is left alone: a hidden folder holding anything,
// a link of that name (and the folder it names).
TEST(BackupHandOff, TheHiddenFolderOfARunKilledWhileStartingIsRemovedByTheNextRun) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to give the run a temporary folder of the test's own";
    Job job;
    fs::create_directories(job.backups);
    const std::string temp = job.tmp.path() + "/vartmp";
    fs::create_directories(temp + "/.tamblero-backup-Kd93xQ");
    fs::create_directories(temp + "/.tamblero-backup-notrun");
    standin::write_file(temp + "/.tamblero-backup-notrun/notes.txt", "not a run's");
    fs::create_directories(job.tmp.path() + "/elsewhere");
    fs::create_directory_symlink(job.tmp.path() + "/elsewhere", temp + "/.tamblero-backup-link01");
    auto bound = Mount::bind(temp, "/var/tmp");
    ASSERT_TRUE(bound);
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    expect_packed_and_trashed(job, job.run());
    EXPECT_EQ(names_in(temp), (std::set<std::string>{".tamblero-backup-notrun", ".tamblero-backup-link01"}));
    EXPECT_TRUE(fs::is_directory(job.tmp.path() + "/elsewhere"));
}

// The name the server gives back is a file name in the backup folder, never
// a path or a mask: anything else fails the packing step, told on stderr, and
// nothing is written or moved (a file outside the folder least of all).
TEST(BackupHandOff, ANameThatIsNoPlainFileNameIsNeverPacked) {
    const std::string names[] = {"../victim/secret.txt", "*.bak", "Backup_Loja_*.bak",
                                 "Backup_Loja_2024013?_235959.bak", "sub/" + kBackupName, "sub\\" + kBackupName,
                                 "..", "."};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Job job;
        fs::create_directories(job.backups + "/sub");
        fs::create_directories(job.drive_d + "/victim");
        standin::write_file(job.drive_d + "/victim/secret.txt", "secret");
        standin::write_file(job.backups + "/sub/" + kBackupName, "an older backup");
        standin::write_file(job.backups + "/other.bak", "another backup");
        SqlServerStandIn server(job.server_args({"--reply-name", name}));
        job.write_ini(server);
        auto before = tree_of(job.drive_d);
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_NE(run.output.find("não é um nome de arquivo simples"), std::string::npos) << run.output;
        // The server wrote its backup under its real name; nothing else changed.
        before[fs::relative(job.backup(), job.drive_d).string()] = standin::read_file(job.backup());
        EXPECT_EQ(tree_of(job.drive_d), before);
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// The name the server gives back is a symbolic link in the backup folder: to
// a file only its owner may read elsewhere, or even to the real backup beside
// it. The packing step fails, says why, and neither the link nor what it
// points to is packed, moved or changed.
TEST(BackupHandOff, ALinkInTheBackupFolderIsNeverPacked) {
    const std::string link_name = "Backup_Loja_20240131_235958.bak";
    struct Case {
        const char* what;
        std::string target;  // relative to the drive
    } cases[] = {
        {"a file only its owner may read, elsewhere", "victim/secret.txt"},
        {"the backup beside it", "Copias/" + kBackupName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        fs::create_directories(job.drive_d + "/victim");
        standin::write_file(job.drive_d + "/victim/secret.txt", "secret");
        fs::permissions(job.drive_d + "/victim/secret.txt", fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(job.drive_d + "/" + c.target, job.backups + "/" + link_name);
        SqlServerStandIn server(job.server_args({"--reply-name", link_name}));
        job.write_ini(server);
        // Links are compared as links, not by what they point to.
        const auto tree = [&] {
            std::map<std::string, std::string> t;
            for (const auto& e : fs::recursive_directory_iterator(job.drive_d)) {
                const std::string name = e.path().lexically_relative(job.drive_d).string();
                t[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                          : e.is_regular_file() ? standin::read_file(e.path().string())
                                                : std::string("<dir>");
            }
            return t;
        };
        auto before = tree();
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_NE(run.output.find("é um link simbólico"), std::string::npos) << run.output;
        before[fs::relative(job.backup(), job.drive_d).string()] = standin::read_file(job.backup());
        EXPECT_EQ(tree(), before);
        EXPECT_TRUE(fs::is_symlink(job.backups + "/" + link_name));
        EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, link_name}));
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// Without a backup file to pack the run fails (status 1, the error box on
// stderr) and packs nothing: no name back (the date function gave NULL and
// EXEC ran nothing, or an empty name), or a name with no such file.
TEST(BackupHandOff, NoBackupFileIsAFailedRunAndNothingIsPacked) {
    struct Case { std::vector<std::string> fault; const char* message; };
    const Case cases[] = {
        {{"--fault", "null-fformatdate"}, "O servidor não devolveu o nome do arquivo de backup"},
        {{"--reply-name", ""}, "O servidor não devolveu o nome do arquivo de backup"},
        {{"--reply-name", "Backup_Loja_20240101_000000.bak"}, "não existe depois do comando de cópia de segurança"},
        {{"--reply-name", "Backup_Loja_20240131_235958.bak"},
         "/Backup_Loja_20240131_235958.bak\" é uma pasta, não o arquivo de backup; nada foi compactado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault[1]);
        Job job;
        fs::create_directories(job.backups + "/sub");
        fs::create_directories(job.backups + "/Backup_Loja_20240131_235958.bak");
        standin::write_file(job.backups + "/sub/older.bak", "an older backup");
        standin::write_file(job.backups + "/notes.txt", "notes");
        SqlServerStandIn server(job.server_args(c.fault));
        job.write_ini(server);
        auto before = tree_of(job.drive_d);
        const auto run = job.run();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output.rfind("Tamblero: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        if (fs::exists(job.backup()))
            before[fs::relative(job.backup(), job.drive_d).string()] = standin::read_file(job.backup());
        EXPECT_EQ(tree_of(job.drive_d), before);
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// The pass takes the one backup file: a file of the same name in a sub-folder
// stays out of the archive and where it is.
TEST(BackupHandOff, AFileOfTheSameNameInASubFolderIsLeftAlone) {
    Job job;
    fs::create_directories(job.backups + "/sub");
    standin::write_file(job.backups + "/sub/" + kBackupName, "an older backup");
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kArchiveName, "sub"}));
    EXPECT_EQ(standin::run_command("zipinfo -1 " + shell_quote(job.archive())).output, kBackupName + "\n");
    EXPECT_EQ(standin::read_file(job.backups + "/sub/" + kBackupName), "an older backup");
    EXPECT_TRUE(fs::is_regular_file(job.trashed()));
}

// Names in the archive writer's scan match without regard to case, so a file
// whose name differs only in case would come along: the pass is rejected,
// says why, and removes the archive it wrote.
TEST(BackupHandOff, ARejectedPassRemovesItsArchive) {
    Job job;
    fs::create_directories(job.backups);
    const std::string sibling = "backup_loja_20240131_235959.bak";
    standin::write_file(job.backups + "/" + sibling, "not this one");
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    const auto run = job.run();
    EXPECT_EQ(run.status, 4) << run.output;
    expect_one_line_saying_the_backup_stays(run);
    EXPECT_NE(run.output.find("2 entradas em vez de uma"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("foi removido"), std::string::npos) << run.output;
    EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, sibling}));
    EXPECT_EQ(standin::read_file(job.backups + "/" + sibling), "not this one");
    EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
}

namespace {

// A second copy of the program, beside the job's, with settings of its own
// for the same backup folder.
std::string second_program(const Job& job, const SqlServerStandIn& server, const std::string& banco,
                           const std::string& compactar = "S") {
    const std::string dir = job.tmp.path() + "/prog-" + std::to_string(server.port());
    fs::create_directories(dir);
    fs::copy_file(program(), dir + "/tamblero-backup", fs::copy_options::overwrite_existing);
    standin::write_file(dir + "/KESTROVAN.INI", "[Kestrovan]\r\nServidor=127.0.0.1," + std::to_string(server.port()) +
                                                    "\r\nBanco=" + banco + "\r\nCaminho=" + job.backups +
                                                    "\r\nCompactarArquivo=" + compactar + "\r\n");
    return dir + "/tamblero-backup";
}

struct Overlap {
    standin::CommandResult first, second;
};

// Runs the job's program and, while its server holds it in the middle of its
// backup (the stand-in's --pause file is there), the program `other`; then
// lets the first one finish. Both as from cron, `prefix` wrapping each.
Overlap overlapping_runs(const Job& job, const std::string& pause, const std::string& other,
                         const std::string& prefix = "") {
    const std::string env = "env " + kNoScreen + " XDG_DATA_HOME=" + shell_quote(job.xdg) + " timeout 60 " + prefix + " ";
    const std::string out = job.tmp.path() + "/overlap";
    fs::create_directories(out);
    standin::run_command("cd " + shell_quote(job.tmp.path()) + " && { " + env +
                         shell_quote(job.prog_dir + "/tamblero-backup") + " >" + out + "/1 2>&1; echo $? >" + out +
                         "/1.status; } & i=0; while [ ! -e " + shell_quote(pause) +
                         " ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; " + env + shell_quote(other) + " >" +
                         out + "/2 2>&1; echo $? >" + out + "/2.status; rm -f " + shell_quote(pause) + "; wait");
    const auto result = [&](const std::string& n) {
        standin::CommandResult r;
        r.output = standin::read_file(out + "/" + n);
        r.status = std::atoi(standin::read_file(out + "/" + n + ".status").c_str());
        return r;
    };
    return {result("1"), result("2")};
}

}  // namespace

// Two databases backed up into one folder at the same time write names that
// never meet: both runs make their backups. A run of the same database
// (its name in any case, as the archive writer's scan matches names) is kept
// out while the first one works, says so, and sends nothing. Whatever
// another account put where earlier versions locked the first database (the
// shared lock folder, the backup folder itself) decides nothing, and two
// runs of that database still meet; what was put there stays as it was.
TEST(BackupHandOff, RunsOfOtherDatabasesInTheSameFolderBothMakeTheirBackups) {
    struct Case {
        const char* banco;
        int status;
        std::string planted;
    } cases[] = {{"Estoque", 0, ""},     {"Loja", 5, ""},         {"LOJA", 5, ""},
                 {"Estoque", 0, "fifo"}, {"Loja", 5, "fifo"},     {"Estoque", 0, "link"},
                 {"Loja", 5, "folder"},  {"Estoque", 0, "foreign file"}, {"Loja", 5, "foreign file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.banco) + " " + c.planted);
        if (c.planted == "foreign file" && ::geteuid() != 0) continue;  // needs root to give a file away
        Job job;
        fs::create_directories(job.backups);
        struct stat folder {};
        ASSERT_EQ(::stat(job.backups.c_str(), &folder), 0);
        char key[64];
        std::snprintf(key, sizeof key, ".%llx-%llx", static_cast<unsigned long long>(folder.st_dev),
                      static_cast<unsigned long long>(folder.st_ino));
        std::vector<std::string> planted;
        if (!c.planted.empty())
            planted = {"/run/lock/tamblero-backup-loja" + std::string(key) + ".lock",
                       job.backups + "/.tamblero-backup-loja.lock"};
        struct Remove {
            const std::vector<std::string>& paths;
            ~Remove() {
                for (const auto& p : paths) fs::remove_all(p);
            }
        } remove{planted};
        for (const std::string& at : planted) {
            if (c.planted == "fifo") {
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
            }
            if (c.planted == "link") fs::create_symlink(job.tmp.path() + "/elsewhere", at);
            if (c.planted == "folder") fs::create_directory(at);
            if (c.planted == "foreign file") {
                standin::write_file(at, "");
                ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
            }
        }
        const std::string pause = job.tmp.path() + "/paused";
        SqlServerStandIn first(job.server_args({"--pause", pause}));
        SqlServerStandIn second(job.server_args({"--database", c.banco}));
        job.write_ini(first);
        const Overlap runs = overlapping_runs(job, pause, second_program(job, second, c.banco));
        EXPECT_EQ(runs.first.status, 0) << runs.first.output;
        EXPECT_EQ(runs.first.output, "");
        EXPECT_EQ(runs.second.status, c.status) << runs.second.output;
        std::set<std::string> expected = {kArchiveName};
        if (!planted.empty()) expected.insert(".tamblero-backup-loja.lock");
        const std::string other_archive = "Backup_" + std::string(c.banco) + "_20240131_235959.zip";
        if (c.status == 0) {
            EXPECT_EQ(runs.second.output, "");
            expected.insert(other_archive);
            EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.backups + "/" + other_archive)).status, 0);
        } else {
            EXPECT_EQ(runs.second.output, "tamblero-backup: " + job.backups +
                                              ": outra execução de tamblero-backup está fazendo o backup de " +
                                              c.banco + " nesta pasta; nada foi feito\n");
        }
        EXPECT_EQ(names_in(job.backups), expected);
        EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
        for (const std::string& at : planted) EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << at;
        EXPECT_FALSE(fs::exists(job.tmp.path() + "/elsewhere"));
    }
}

// The archive writer's texts for what went wrong say what and where in the
// job's words, with the system's reason: a read error of the backup file,
// and a link to nothing at the archive's name.
TEST(BackupHandOff, ThePackingLineNamesTheFileAndTheSystemsReason) {
    {
        SCOPED_TRACE("a read error of the backup file");
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_with_faults(job, "TAMBLERO_FAULT_READ_EIO=" + shell_quote(job.backup()));
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_NE(run.output.find("erro ao ler \"" + job.backup() + "\": Input/output error"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Error writing"), std::string::npos) << run.output;
        EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
    }
    {
        SCOPED_TRACE("a link to nothing at the archive's name");
        Job job;
        fs::create_directories(job.backups);
        fs::create_symlink(job.tmp.path() + "/nothing.zip", job.archive());
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_EQ(run.output.find("Required event"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"" + job.archive() + "\" é um link simbólico"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_symlink(job.archive()));
        EXPECT_FALSE(fs::exists(job.tmp.path() + "/nothing.zip"));
        EXPECT_TRUE(fs::is_regular_file(job.backup()));
    }
}

// In a folder the job may only read (the server writes its backups, the job
// does not pack them) runs of two databases both make their backups, and a
// run of the same database is still kept out: the lock needs no file in the
// backup folder.
TEST(BackupHandOff, InAFolderTheJobMayOnlyReadOnlyRunsOfOneDatabaseKeepEachOtherOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    struct Case {
        const char* banco;
        int status;
    } cases[] = {{"Estoque", 0}, {"Loja", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banco);
        Job job;
        fs::create_directories(job.backups);
        fs::permissions(job.tmp.path(), fs::perms::all);
        fs::permissions(job.prog_dir, fs::perms::all);
        const std::string pause = job.tmp.path() + "/paused";
        SqlServerStandIn first(job.server_args({"--pause", pause}));
        SqlServerStandIn second(job.server_args({"--database", c.banco}));
        job.write_ini(first, "N");
        const std::string other = second_program(job, second, c.banco, "N");
        fs::permissions(fs::path(other).parent_path(), fs::perms::all);
        const Overlap runs = overlapping_runs(job, pause, other, "setpriv --reuid=65534 --regid=65534 --clear-groups");
        EXPECT_EQ(runs.first.status, 0) << runs.first.output;
        EXPECT_EQ(runs.first.output, "");
        EXPECT_EQ(runs.second.status, c.status) << runs.second.output;
        if (c.status == 0) {
            EXPECT_EQ(runs.second.output, "");
            EXPECT_EQ(names_in(job.backups),
                      (std::set<std::string>{kBackupName, "Backup_Estoque_20240131_235959.bak"}));
        } else {
            EXPECT_EQ(runs.second.output, "tamblero-backup: " + job.backups +
                                              ": outra execução de tamblero-backup está fazendo o backup de Loja "
                                              "nesta pasta; nada foi feito\n");
            EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
        }
    }
}

namespace {

// How a lock file names the backup folder: ".DEVICE-INODE" in hexadecimal.
std::string folder_key(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    char key[64];
    std::snprintf(key, sizeof key, ".%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return key;
}

// The lock folder of this account: in its home's .cache.
std::string account_lock_folder() {
    const passwd* entry = ::getpwuid(::geteuid());
    return std::string(entry ? entry->pw_dir : "") + "/.cache/tamblero-backup";
}

// Waits up to `seconds` for `ready`; false when it never came.
bool wait_for(const std::function<bool()>& ready, double seconds = 60) {
    for (int i = 0; i < int(seconds * 20); ++i) {
        if (ready()) return true;
        ::usleep(50000);
    }
    return ready();
}

// A process of another account (nobody) that opens `path` (`redirect` "<"
// to read it, ">>" to make it) and holds it with flock until the object
// goes; held() says whether it could.
class ForeignHolder {
public:
    ForeignHolder(const std::string& path, const std::string& redirect, const std::string& scratch) {
        static int count = 0;
        ready_ = scratch + "/held-" + std::to_string(++count);
        const auto started = standin::run_command(
            "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
            shell_quote("exec 9" + redirect + shell_quote(path) + " && flock -n 9 && : > " + shell_quote(ready_) +
                        " && exec sleep 120") +
            " >/dev/null 2>&1 & echo $!");
        pid_ = std::atoi(started.output.c_str());
        wait_for([&] { return fs::exists(ready_) || (pid_ > 0 && ::kill(pid_, 0) != 0); }, 10);
    }
    ~ForeignHolder() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;
    bool held() const { return fs::exists(ready_); }

private:
    std::string ready_;
    pid_t pid_ = 0;
};

// A scratch folder every account may write (where ForeignHolder says it
// holds).
struct OpenScratch {
    TempDir dir;
    OpenScratch() { fs::permissions(dir.path(), fs::perms::all); }
};

// The names at which earlier versions locked a database's names in a backup
// folder: files in the shared lock folder that any account could make.
std::vector<std::string> shared_lock_names(const std::string& backups, const std::string& name) {
    std::vector<std::string> names;
    for (const char* n : {"", ".1", ".2", ".3"})
        names.push_back("/run/lock/tamblero-backup-" + name + folder_key(backups) + n + ".lock");
    return names;
}

// The job's program started in the background as from cron (`env` added to
// its environment): its process, status and output once it ended.
class Background {
public:
    Background(const Job& job, const std::string& env, const std::string& name) : out_(job.tmp.path() + "/" + name) {
        standin::run_command("{ cd " + shell_quote(job.tmp.path()) + " && env " + kNoScreen + " XDG_DATA_HOME=" +
                             shell_quote(job.xdg) + " " + env + " timeout 60 sh -c " +
                             shell_quote("echo $$ > " + shell_quote(out_ + ".pid") + "; exec " +
                                         shell_quote(job.prog_dir + "/tamblero-backup")) +
                             " >" + shell_quote(out_) + " 2>&1; echo $? >" + shell_quote(out_ + ".status") +
                             "; } >/dev/null 2>&1 &");
    }
    pid_t pid() const {
        wait_for([&] { return fs::exists(out_ + ".pid"); }, 10);
        return std::atoi(standin::read_file(out_ + ".pid").c_str());
    }
    standin::CommandResult result() const {
        wait_for([&] { return fs::exists(out_ + ".status") && fs::file_size(out_ + ".status") > 0; }, 90);
        standin::CommandResult r;
        r.output = standin::read_file(out_);
        r.status = std::atoi(standin::read_file(out_ + ".status").c_str());
        return r;
    }

private:
    std::string out_;
};

// The files whose names begin with `prefix` in the folders a run may lock
// in: the shared lock folders and the account's own.
std::set<std::string> lock_files_named(const std::string& prefix) {
    std::set<std::string> found;
    const std::vector<std::string> dirs = {"/run/lock", "/var/lock", "/tmp", account_lock_folder()};
    for (const std::string& dir : dirs) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            // One removed meanwhile (another run's, let go) is not there.
            std::error_code gone;
            const fs::path path = fs::canonical(e.path(), gone);
            if (!gone && e.path().filename().string().rfind(prefix, 0) == 0) found.insert(path.string());
        }
    }
    return found;
}

}  // namespace

// Nothing another account can do keeps a run out: it may hold the backup
// folder itself (any account that may read it), make and hold a file at
// the name where earlier versions locked the database in the shared lock
// folder, or hold the lock file a run killed outright left (which it cannot
// even open: the lock is in a folder of the run's account's own). Each run
// makes and packs its backup.
TEST(BackupHandOff, NothingAnotherAccountHoldsKeepsARunOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    for (const char* what : {"the backup folder", "a file at a shared lock name", "a killed run's lock file"}) {
        SCOPED_TRACE(what);
        Job job;
        fs::create_directories(job.backups);
        fs::permissions(job.tmp.path(), fs::perms::all);
        OpenScratch scratch;
        std::vector<std::unique_ptr<ForeignHolder>> holders;
        std::vector<std::string> planted;
        struct Remove {
            std::vector<std::string>& paths;
            ~Remove() {
                for (const auto& p : paths) fs::remove(p);
            }
        } remove{planted};
        if (std::string(what) == "the backup folder") {
            holders.push_back(std::make_unique<ForeignHolder>(job.backups, "<", scratch.dir.path()));
            ASSERT_TRUE(holders.back()->held());
        } else if (std::string(what) == "a file at a shared lock name") {
            planted = shared_lock_names(job.backups, "loja");
            for (const std::string& name : planted) {
                holders.push_back(std::make_unique<ForeignHolder>(name, ">>", scratch.dir.path()));
                ASSERT_TRUE(holders.back()->held());
            }
        } else {
            // A run held in the middle of its backup, killed outright.
            const std::string pause = job.tmp.path() + "/paused";
            auto server = std::make_unique<SqlServerStandIn>(job.server_args({"--pause", pause}));
            job.write_ini(*server);
            const std::set<std::string> before = lock_files_named("tamblero-backup-loja");
            Background killed(job, "", "killed");
            ASSERT_TRUE(wait_for([&] { return fs::exists(pause); })) << killed.result().output;
            std::set<std::string> left = lock_files_named("tamblero-backup-loja");
            for (const auto& f : before) left.erase(f);
            ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0) << killed.result().output;
            EXPECT_EQ(killed.result().status, 128 + SIGKILL);
            server.reset();  // stopped while it waits: it never writes that backup
            fs::remove(pause);
            ASSERT_FALSE(left.empty()) << "the run held no lock file";
            for (const std::string& file : left) {
                planted.push_back(file);
                holders.push_back(std::make_unique<ForeignHolder>(file, "<", scratch.dir.path()));
                EXPECT_FALSE(holders.back()->held()) << "another account holds " << file;
            }
        }
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        expect_packed_and_trashed(job, job.run());
    }
}

// While a run moves its backup into the trash, copies its archive beside
// the target (the temporary folder on another mount), or probes the backup
// folder, the file it made is held by it all along: a later run's clean-up
// never takes it for a killed run's. A second run of the database
// meanwhile, whatever another account planted at the shared lock names
// where earlier versions locked, is kept out, and the first run ends whole.
TEST(BackupHandOff, ALiveRunsFilesAreNeverTakenForAKilledRunsLeftovers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give planted files away";
    struct Case {
        const char* what;
        std::string faults;
        std::string held;  // a pattern of the file held, in the folder named first
        bool temp_elsewhere;
    } cases[] = {
        {"the trash's record", "TAMBLERO_FAULT_WAIT_RENAME=" + kBackupName, "XDG/Trash/info/" + kBackupName + ".trashinfo",
         false},
        {"the archive writer's probe", "TAMBLERO_FAULT_WAIT_UNLINK='arc*.tmp'", "COPIAS/arc", false},
        {"the copy beside the archive", "TAMBLERO_FAULT_WAIT_RENAME='.Backup_*.zip.*.tmp'", "COPIAS/." + kArchiveName,
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        const auto temp = c.temp_elsewhere ? temp_folder_elsewhere(job) : nullptr;
        if (c.temp_elsewhere && !temp) GTEST_SKIP() << "needs root to make a bind mount";
        fs::create_directories(job.backups);
        std::vector<std::string> planted = shared_lock_names(job.backups, "loja");
        struct Remove {
            std::vector<std::string>& paths;
            ~Remove() {
                for (const auto& p : paths) fs::remove(p);
            }
        } remove{planted};
        for (const std::string& at : planted) {
            standin::write_file(at, "");
            ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
        }
        SqlServerStandIn first(job.server_args());
        SqlServerStandIn second({"--clock", "2024-02-01T23:59:59"});
        job.write_ini(first);
        const std::string other = second_program(job, second, "Loja");
        const std::string wait = job.tmp.path() + "/waiting";
        Background run(job,
                       "LD_PRELOAD=" + shell_quote(FAULT_PRELOAD) + " TAMBLERO_FAULT_WAIT_FILE=" +
                           shell_quote(wait) + " " + c.faults + " ASAN_OPTIONS=${ASAN_OPTIONS}:verify_asan_link_order=0",
                       "first");
        ASSERT_TRUE(wait_for([&] { return fs::exists(wait); })) << run.result().output;

        // The file the first run is about to rename or remove, held by it.
        const std::string xdg = fs::canonical(job.xdg).string();
        std::string pattern = c.held;
        if (pattern.rfind("XDG/", 0) == 0) pattern.replace(0, 3, xdg);
        if (pattern.rfind("COPIAS/", 0) == 0) pattern.replace(0, 6, job.backups);
        std::string held;
        for (const auto& e : fs::directory_iterator(fs::path(pattern).parent_path()))
            if (e.path().filename().string().rfind(fs::path(pattern).filename().string(), 0) == 0 &&
                e.path().string() != job.archive())
                held = e.path().string();
        ASSERT_FALSE(held.empty()) << pattern;
        EXPECT_NE(standin::run_command("flock -n " + shell_quote(held) + " true").status, 0) << held << " is not held";

        const auto later = standin::run_command("cd " + shell_quote(job.tmp.path()) + " && env " + kNoScreen +
                                                " XDG_DATA_HOME=" + shell_quote(job.xdg) + " timeout 60 " +
                                                shell_quote(other));
        fs::remove(wait);
        const auto ended = run.result();
        EXPECT_EQ(later.status, 5) << later.output;
        EXPECT_EQ(later.output, "tamblero-backup: " + job.backups +
                                    ": outra execução de tamblero-backup está fazendo o backup de Loja nesta pasta; "
                                    "nada foi feito\n");
        expect_packed_and_trashed(job, ended);
    }
}

// A run killed outright between making the archive writer's probe of the
// backup folder and removing it (or whose removal failed) leaves the probe;
// the next run removes it.
TEST(BackupHandOff, ALaterRunRemovesTheProbeAKilledRunLeftInTheBackupFolder) {
    Job job;
    fs::create_directories(job.backups);
    standin::write_file(job.backups + "/arc0A1B2C3D4E.tmp", "");
    SqlServerStandIn server(job.server_args());
    job.write_ini(server);
    expect_packed_and_trashed(job, job.run());
}

// A run that cannot take its lock (its lock folder's file system keeps no
// locks, as NFS without its lock service; an account without a home of its
// own whose folder in the shared lock folder another account took) still
// makes and packs the night's backup, says on one line that it ran without
// the lock, and removes nothing an earlier run left: without the lock it
// cannot tell a killed run's files from a live one's.
TEST(BackupHandOff, ARunWithoutItsLockMakesItsBackupAndRemovesNothing) {
    struct Case {
        const char* what;
        bool as_nobody;
    } cases[] = {{"a file system without locks", false}, {"another account's folder at the lock folder's name", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && !private_mounts()) GTEST_SKIP() << "needs root to act as another account";
        Job job;
        fs::create_directories(job.backups);
        fs::create_directories(job.xdg + "/Trash/info");
        fs::create_directories(job.xdg + "/Trash/files");
        const std::string left_record = job.xdg + "/Trash/info/Backup_Loja_20240130_235959.bak.trashinfo";
        standin::write_file(left_record, "[Trash Info]\nPath=" +
                                             url_escaped(fs::canonical(job.backups).string() +
                                                         "/Backup_Loja_20240130_235959.bak") +
                                             "\nDeletionDate=2024-01-30T23:59:59\n");
        const std::set<std::string> left = {".Backup_Loja_20240130_235959.zip.0123456789.tmp", "arc0123456789.tmp"};
        for (const auto& name : left) standin::write_file(job.backups + "/" + name, "");
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        standin::CommandResult run;
        std::string why;
        if (!c.as_nobody) {
            run = run_with_faults(job, "TAMBLERO_FAULT_FLOCK=ENOLCK");
            // The lock file in the account's own lock folder.
            why = account_lock_folder() + "/tamblero-backup-loja" + folder_key(job.backups) +
                  ".lock: No locks available";
        } else {
            // A shared lock folder of this test's own, where another account
            // (65533) made a folder at the name nobody's runs lock in.
            const std::string shared = job.tmp.path() + "/lock";
            fs::create_directories(shared);
            fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
            auto bound = Mount::bind(shared, "/run/lock");
            ASSERT_TRUE(bound);
            ASSERT_EQ(::mkdir("/run/lock/tamblero-backup-65534", 0700), 0);
            ASSERT_EQ(::chown("/run/lock/tamblero-backup-65534", 65533, 65533), 0);
            fs::permissions(job.tmp.path(), fs::perms::all);
            for (const std::string& p : {job.drive_d, job.backups, job.xdg, job.xdg + "/Trash", job.xdg + "/Trash/info",
                                         job.xdg + "/Trash/files", left_record, job.backups + "/" + *left.begin(),
                                         job.backups + "/" + *left.rbegin()})
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
            run = job.run("setpriv --reuid=65534 --regid=65534 --clear-groups");
            why = "/run/lock/tamblero-backup-65534: Permission denied";
        }
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: " + job.backups +
                                  ": o backup de Loja não pode ser travado contra outras execuções de tamblero-backup (" +
                                  why + "); o backup é feito sem trava, e o que execuções anteriores deixaram não é "
                                  "removido\n");
        std::set<std::string> expected = left;
        expected.insert(kArchiveName);
        EXPECT_EQ(names_in(job.backups), expected);
        EXPECT_TRUE(fs::is_regular_file(left_record));
        EXPECT_TRUE(fs::is_regular_file(job.trashed()));
        // Nor is a lock file that could not be locked left behind.
        EXPECT_FALSE(fs::exists(account_lock_folder() + "/tamblero-backup-loja" + folder_key(job.backups) + ".lock"));
    }
}

namespace {

// The password database as the test's own mount namespace sees it: a copy
// of /etc/passwd in which the account `uid` has the home `home`, bound over
// /etc/passwd until the object goes (what the program started meanwhile
// reads, nothing else on the machine). Null when it cannot be bound.
class AccountHome {
public:
    static std::unique_ptr<AccountHome> set(const TempDir& scratch, uid_t uid, const std::string& home) {
        if (!private_mounts()) return nullptr;
        std::string copy;
        const std::string passwd = standin::read_file("/etc/passwd");
        for (std::size_t from = 0, end; from < passwd.size(); from = end + 1) {
            end = passwd.find('\n', from);
            if (end == std::string::npos) end = passwd.size();
            std::string line = passwd.substr(from, end - from);
            std::vector<std::string> fields;
            for (std::size_t at = 0, colon; ; at = colon + 1) {
                colon = line.find(':', at);
                fields.push_back(line.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
                if (colon == std::string::npos) break;
            }
            if (fields.size() == 7 && fields[2] == std::to_string(uid)) {
                fields[5] = home;
                line.clear();
                for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? ":" : "") + fields[i];
            }
            if (!line.empty()) copy += line + "\n";
        }
        const std::string file = scratch.path() + "/passwd";
        standin::write_file(file, copy);
        ::chmod(file.c_str(), 0644);
        auto bound = Mount::bind(file, "/etc/passwd");
        if (!bound) return nullptr;
        return std::unique_ptr<AccountHome>(new AccountHome(std::move(bound)));
    }

private:
    explicit AccountHome(std::unique_ptr<Mount> bound) : bound_(std::move(bound)) {}
    std::unique_ptr<Mount> bound_;
};

const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// The same with every file and folder under `dir` (and `dir`) given to
// nobody.
void give_to_nobody(const std::string& dir) {
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0) << dir;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
}

// Runs the job's program as from cron, but as nobody and with an empty
// environment (env -i: no HOME, no XDG_DATA_HOME), only the sanitizers'
// settings passed on.
standin::CommandResult run_without_environment(const Job& job) {
    return standin::run_command("cd " + shell_quote(job.tmp.path()) +
                                " && env -i ASAN_OPTIONS=\"$ASAN_OPTIONS\" UBSAN_OPTIONS=\"$UBSAN_OPTIONS\" "
                                "LSAN_OPTIONS=\"$LSAN_OPTIONS\" /usr/bin/timeout 60 " + kAsNobody + " " +
                                shell_quote(job.prog_dir + "/tamblero-backup"));
}

}  // namespace

// Each night's backup goes to the trash of the backup disk, and nothing
// else empties it: the job keeps its own trashed backups of the database
// within a tenth of the disk (the newest always), and makes room for the
// night's backup and its archive out of them. Thirty nights of 1 MiB
// backups on a 12 MiB disk all end well and keep every archive; what
// else is in that trash (another folder's backup, another database's,
// another file of the folder) is never touched.
TEST(BackupHandOff, ThirtyNightsOnASmallDiskAllEndWellAndKeepEveryArchive) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to mount a small disk";
    Job job;
    auto disk = Mount::tmpfs(job.drive_d, "size=12m");
    ASSERT_TRUE(disk);
    fs::create_directories(job.backups);
    const std::string trash = job.drive_d + "/.Trash-" + std::to_string(::getuid());
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");
    const auto trashed_before = [&](const std::string& name, const std::string& recorded) {
        standin::write_file(trash + "/files/" + name, std::string(64 * 1024, 'k'));
        standin::write_file(trash + "/info/" + name + ".trashinfo",
                            "[Trash Info]\nPath=" + recorded + "\nDeletionDate=2023-12-31T23:59:59\n");
    };
    trashed_before("Backup_Loja_20231201_235959.bak", "Outras/Backup_Loja_20231201_235959.bak");
    trashed_before("Backup_Estoque_20231201_235959.bak", "Copias/Backup_Estoque_20231201_235959.bak");
    trashed_before("notas.txt", "Copias/notas.txt");
    const auto others = tree_of(trash);

    std::set<std::string> archives;
    for (int night = 1; night <= 30; ++night) {
        SCOPED_TRACE("night " + std::to_string(night));
        char clock[32], name[64];
        std::snprintf(clock, sizeof clock, "2024-01-%02dT23:59:59", night);
        std::snprintf(name, sizeof name, "Backup_Loja_202401%02d_235959", night);
        SqlServerStandIn server({"--clock", clock});
        job.write_ini(server);
        const auto run = job.run();
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        archives.insert(std::string(name) + ".zip");
        // The night's backup is the newest in the trash, never removed.
        EXPECT_TRUE(fs::is_regular_file(trash + "/files/" + name + ".bak"));
    }
    EXPECT_EQ(names_in(job.backups), archives);
    for (const std::string& archive : archives)
        EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.backups + "/" + archive)).status, 0) << archive;
    // The other files of the trash, as they were; of the job's backups,
    // only the last few, each with its record.
    auto left = tree_of(trash);
    std::size_t kept = 0;
    for (auto it = left.begin(); it != left.end();) {
        const std::string& path = it->first;
        if (path.starts_with("files/Backup_Loja_202401")) {
            ++kept;
            EXPECT_TRUE(left.count("info/" + path.substr(6) + ".trashinfo")) << path;
        }
        if (path.starts_with("files/Backup_Loja_202401") || path.starts_with("info/Backup_Loja_202401"))
            it = left.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(left, others);
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, 3u);
}

// Started with an empty environment (no HOME), the job's trash is the one
// in the account's home as the password database gives it, as its lock
// is: not a trash at the top of the disk the account cannot make. A home
// the account cannot write is said plainly, and the backup stays.
TEST(BackupHandOff, WithoutHomeInItsEnvironmentTheTrashIsInTheAccountsHome) {
    if (::geteuid() != 0 || !private_mounts()) GTEST_SKIP() << "needs root to act as another account";
    struct Case {
        const char* what;
        bool home_writable;
    } cases[] = {{"a home of the account's own", true}, {"a home the account cannot write", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::permissions(job.tmp.path(), fs::perms::all);
        // One disk, root's at its top, with the account's home and its
        // backup folder.
        auto disk = Mount::tmpfs(job.drive_d, "size=8m,mode=0755");
        ASSERT_TRUE(disk);
        const std::string home = job.drive_d + "/home";
        fs::create_directories(home);
        fs::create_directories(job.backups);
        give_to_nobody(job.backups);
        if (c.home_writable) give_to_nobody(home);
        fs::permissions(job.prog_dir, fs::perms::all);
        const auto account = AccountHome::set(job.tmp, 65534, home);
        ASSERT_TRUE(account);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_without_environment(job);
        const std::string home_trash = home + "/.local/share/Trash";
        if (c.home_writable) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(names_in(job.backups), std::set<std::string>{kArchiveName});
            EXPECT_EQ(fs::file_size(home_trash + "/files/" + kBackupName), 1u << 20);
            EXPECT_TRUE(fs::is_regular_file(home_trash + "/info/" + kBackupName + ".trashinfo"));
        } else {
            EXPECT_EQ(run.status, 4) << run.output;
            EXPECT_EQ(run.output, "tamblero-backup: não foi possível mover \"" + job.backup() +
                                      "\" para a lixeira: a pasta pessoal da conta, \"" + home +
                                      "\", não pode receber a lixeira (\"" + home +
                                      "/.local\": Permission denied); o arquivo de backup fica onde está\n");
            EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
            EXPECT_TRUE(fs::is_empty(home));
        }
        EXPECT_FALSE(fs::exists(job.drive_d + "/.Trash-65534"));
        EXPECT_FALSE(fs::exists("/.local"));
    }
}

// After the archive was read back and matched, the backup touched,
// written again or replaced before it goes to the trash stays (it is no
// longer the file packed), and so does the checked archive, which holds
// the night's bytes: the line says both, and the status is 4.
TEST(BackupHandOff, ABackupChangedAfterItsArchiveWasCheckedLeavesBoth) {
    struct Case {
        const char* what;
        std::function<void(const std::string& bak)> change;
        const char* said;
        bool same_bytes;
    } cases[] = {
        {"touched",
         [](const std::string& bak) {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, bak.c_str(), times, 0), 0);
         },
         "alterado", true},
        {"written again",
         [](const std::string& bak) {
             std::string bytes = standin::read_file(bak);
             bytes[100] ^= 1;
             const int fd = ::open(bak.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, bytes.data() + 100, 1, 100), 1);
             const struct timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
             ::futimens(fd, later);
             ::close(fd);
         },
         "alterado", false},
        {"replaced",
         [](const std::string& bak) {
             standin::write_file(bak + ".new", "a later backup");
             ASSERT_EQ(::rename((bak + ".new").c_str(), bak.c_str()), 0);
         },
         "trocado", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const std::string wait = job.tmp.path() + "/waiting";
        Background run(job,
                       "LD_PRELOAD=" + shell_quote(FAULT_PRELOAD) + " TAMBLERO_FAULT_WAIT_FILE=" + shell_quote(wait) +
                           " TAMBLERO_FAULT_WAIT_RENAME=" + kBackupName +
                           " ASAN_OPTIONS=${ASAN_OPTIONS}:verify_asan_link_order=0",
                       "run");
        ASSERT_TRUE(wait_for([&] { return fs::exists(wait); })) << run.result().output;
        const std::string packed = standin::read_file(job.backup());
        c.change(job.backup());
        const std::string now = standin::read_file(job.backup());
        fs::remove(wait);
        const auto ended = run.result();
        EXPECT_EQ(ended.status, 4) << ended.output;
        EXPECT_EQ(ended.output, "tamblero-backup: o arquivo \"" + job.backup() + "\" foi " + c.said +
                                    " durante a compactação e não vai para a lixeira; o arquivo compactado \"" +
                                    job.archive() + "\" foi conferido e fica; o arquivo de backup fica onde está\n");
        EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName, kArchiveName}));
        EXPECT_EQ(standin::read_file(job.backup()), now);
        EXPECT_EQ(c.same_bytes, now == packed);
        const auto content = standin::run_command("unzip -p " + shell_quote(job.archive()) + " 2>/dev/null");
        EXPECT_TRUE(content.output == packed) << "the archive holds " << content.output.size() << " bytes";
        EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/files"));
        EXPECT_TRUE(fs::is_empty(job.xdg + "/Trash/info"));
    }
}

// A backup folder on an overlay (a container's folder): the overlay gives
// its folder a device of its own and a file the device of its upper
// layer, another file system. The backup is packed and trashed all the
// same. What is not in the folder itself, a file mounted over the backup's
// name (from another disk, or from the same one), still is not.
TEST(BackupHandOff, ABackupFolderOnAnOverlayIsPacked) {
    if (!private_mounts()) GTEST_SKIP() << "needs root to mount an overlay";
    for (const char* options : {",xino=off", ""}) {
        SCOPED_TRACE(options);
        Job job;
        const std::string lower = job.tmp.path() + "/lower", layers = job.tmp.path() + "/layers";
        fs::create_directories(lower + "/Copias");
        auto upper_disk = Mount::tmpfs(layers, "size=8m");
        ASSERT_TRUE(upper_disk);
        fs::create_directories(layers + "/upper");
        fs::create_directories(layers + "/work");
        fs::create_directories(job.drive_d);
        ASSERT_EQ(::mount("overlay", job.drive_d.c_str(), "overlay", 0,
                          ("lowerdir=" + lower + ",upperdir=" + layers + "/upper,workdir=" + layers + "/work" +
                           options).c_str()),
                  0)
            << std::strerror(errno);
        struct Unmount {
            std::string dir;
            ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
        } unmount{job.drive_d};
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = job.run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(names_in(job.backups), std::set<std::string>{kArchiveName});
        EXPECT_EQ(standin::run_command("unzip -tq " + shell_quote(job.archive())).status, 0);
        EXPECT_EQ(fs::file_size(job.drive_d + "/.Trash-" + std::to_string(::getuid()) + "/files/" + kBackupName),
                  1u << 20);
    }
    for (const bool other_disk : {true, false}) {
        SCOPED_TRACE(other_disk ? "a file of another disk mounted over the name" : "a file of the same disk");
        Job job;
        fs::create_directories(job.backups);
        const std::string elsewhere = other_disk ? job.tmp.path() + "/other" : job.drive_d + "/other";
        fs::create_directories(elsewhere);
        std::unique_ptr<Mount> other;
        if (other_disk) {
            other = Mount::tmpfs(elsewhere, "size=4m");
            ASSERT_TRUE(other);
        }
        standin::write_file(elsewhere + "/mounted.bak", "");
        standin::write_file(job.backup(), "");
        auto over = Mount::bind(elsewhere + "/mounted.bak", job.backup());
        ASSERT_TRUE(over);
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: não foi possível compactar \"" + job.backup() +
                                  "\": não está na pasta do backup; o arquivo de backup fica onde está\n");
        EXPECT_EQ(fs::file_size(elsewhere + "/mounted.bak"), 1u << 20);
        EXPECT_FALSE(fs::exists(job.archive()));
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// A home on a read-only disk that already holds the account's lock folder
// takes no lock file: the run locks in the shared lock folder instead, as
// when no folder of its own could be made, and a second run of the
// database is still kept out.
TEST(BackupHandOff, AReadOnlyHomeHoldingTheLockFolderLocksInTheSharedFolder) {
    if (::geteuid() != 0 || !private_mounts()) GTEST_SKIP() << "needs root to act as another account";
    Job job;
    fs::permissions(job.tmp.path(), fs::perms::all);
    fs::create_directories(job.backups);
    give_to_nobody(job.drive_d);
    give_to_nobody(job.xdg);
    fs::permissions(job.prog_dir, fs::perms::all);
    const std::string home = job.tmp.path() + "/home";
    auto disk = Mount::tmpfs(home, "size=1m,mode=0755");
    ASSERT_TRUE(disk);
    fs::create_directories(home + "/.cache/tamblero-backup");
    fs::permissions(home + "/.cache", fs::perms::owner_all);
    fs::permissions(home + "/.cache/tamblero-backup", fs::perms::owner_all);
    give_to_nobody(home);
    ASSERT_EQ(::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const auto account = AccountHome::set(job.tmp, 65534, home);
    ASSERT_TRUE(account);
    const std::string pause = job.tmp.path() + "/paused";
    SqlServerStandIn first(job.server_args({"--pause", pause}));
    SqlServerStandIn second(job.server_args());
    job.write_ini(first);
    const std::string other = second_program(job, second, "Loja");
    fs::permissions(fs::path(other).parent_path(), fs::perms::all);
    const Overlap runs = overlapping_runs(job, pause, other, kAsNobody);
    EXPECT_EQ(runs.first.status, 0) << runs.first.output;
    EXPECT_EQ(runs.first.output, "");
    EXPECT_EQ(runs.second.status, 5) << runs.second.output;
    EXPECT_EQ(runs.second.output, "tamblero-backup: " + job.backups +
                                      ": outra execução de tamblero-backup está fazendo o backup de Loja nesta "
                                      "pasta; nada foi feito\n");
    EXPECT_EQ(names_in(job.backups), std::set<std::string>{kArchiveName});
}

// The archive holds the backup's bytes, so it is no more readable than the
// backup the server wrote, whatever the job's umask (cron's 022).
TEST(BackupHandOff, TheArchiveIsNoMoreReadableThanTheBackup) {
    struct Case {
        mode_t server_umask;
        unsigned mode;
    } cases[] = {{077, 0600}, {027, 0640}, {022, 0644}};
    // A night whose backup the server writes under `server_umask`, the job
    // run under cron's 022: the backup in the trash and the archive, as the
    // file system says them.
    const auto night = [](Job& job, mode_t server_umask, struct stat& bak, struct stat& zip) {
        const mode_t before = ::umask(server_umask);
        SqlServerStandIn server(job.server_args());
        ::umask(before);
        job.write_ini(server);
        const auto run = job.run("sh -c 'umask 022; exec \"$0\"'");
        EXPECT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(::stat(job.trashed().c_str(), &bak), 0);
        ASSERT_EQ(::stat(job.archive().c_str(), &zip), 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Job job;
        fs::create_directories(job.backups);
        struct stat bak {}, zip {};
        night(job, c.server_umask, bak, zip);
        EXPECT_EQ(bak.st_mode & 0777, c.mode);
        EXPECT_EQ(zip.st_mode & 0777, c.mode);
    }
    // A setgid folder gives the backup its group; the archive, made in a
    // temporary folder and renamed there, takes that group too, not the
    // job's, whose members may not read the backup.
    if (::geteuid() != 0) return;
    Job job;
    fs::create_directories(job.backups);
    ASSERT_EQ(::chown(job.backups.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(job.backups.c_str(), 02775), 0);
    struct stat bak {}, zip {};
    night(job, 027, bak, zip);
    EXPECT_EQ(bak.st_gid, 65534u);
    EXPECT_EQ(zip.st_gid, 65534u);
    EXPECT_EQ(zip.st_mode & 0777, 0640u);
}

// The job packs only the file it asked the server to write
// (Backup_<Banco>_<date>_<time>.bak), and only as the batch wrote it: an
// answer naming another file of the folder, or an earlier night's backup
// that was there before the batch, unchanged, is refused, and that file is
// neither packed nor moved.
TEST(BackupHandOff, AnAnswerNamingAnotherFileIsNeverPacked) {
    const std::string other = "e não o nome pedido (Backup_Loja_AAAAMMDD_HHmmSS.bak)";
    const std::pair<std::string, std::string> cases[] = {
        {"notas.bak", other},
        {"Backup_Estoque_20240131_235959.bak", other},
        {"Backup_Loja_ontem.bak", other},
        {"Backup_Loja_20240131_235959.BAK", other},
        {"backup_loja_20240131_235959.bak", other},
        {"Backup_Loja_20240131_235959.bak.bak", other},
        {"Backup_Loja_20240130_235959.bak", "um arquivo que já estava na pasta antes do backup, sem mudança"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        Job job;
        fs::create_directories(job.backups);
        standin::write_file(job.backups + "/" + name, "another file of the folder");
        SqlServerStandIn server(job.server_args({"--reply-name", name}));
        job.write_ini(server);
        auto before = tree_of(job.drive_d);
        const auto run = job.run();
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: o servidor devolveu \"" + name + "\" como nome do arquivo de backup, " +
                                  why + "; nada foi compactado e o arquivo de backup fica onde está\n");
        before[fs::relative(job.backup(), job.drive_d).string()] = standin::read_file(job.backup());
        EXPECT_EQ(tree_of(job.drive_d), before);
        EXPECT_FALSE(fs::exists(job.xdg + "/Trash"));
    }
}

// What the packing step cannot do is said once, in the job's words, with
// the file and the system's reason: a backup of exactly 4,294,967,295
// bytes (one more than a ZIP entry without the 64-bit extension holds; a
// sparse file, never read) and a finished temporary archive that cannot be
// opened again to take the archive's name.
TEST(BackupHandOff, WhatThePackingStepCannotDoIsSaidOnceInTheJobsWords) {
    {
        SCOPED_TRACE("a backup of 4294967295 bytes");
        Job job;
        fs::create_directories(job.backups);
        SqlServerStandIn server(job.server_args({"--size", "4096", "--grow-to", "4294967295"}));
        job.write_ini(server);
        const auto run = job.run();
        const std::string big = job.backup();
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: não foi possível compactar \"" + big +
                                  "\": o arquivo de backup tem 4294967295 bytes, mais que os 4294967294 bytes que "
                                  "um arquivo ZIP guarda; o arquivo de backup fica onde está\n");
        EXPECT_EQ(fs::file_size(big), 4294967295u);
        EXPECT_EQ(names_in(job.backups), (std::set<std::string>{kBackupName}));
    }
    {
        SCOPED_TRACE("a temporary archive that cannot be opened again");
        Job job;
        fs::create_directories(job.backups);
        const auto temp = temp_folder_elsewhere(job);
        if (!temp) GTEST_SKIP() << "needs root to give the run a temporary folder on the backups' disk";
        SqlServerStandIn server(job.server_args());
        job.write_ini(server);
        const auto run = run_with_faults(job, "TAMBLERO_FAULT_REOPEN='arc*.tmp'");
        EXPECT_EQ(run.status, 4) << run.output;
        expect_one_line_saying_the_backup_stays(run);
        EXPECT_NE(run.output.find("Cannot open file \"/var/tmp/tamblero-backup-"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(".tmp\". Permission denied"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Cannot create file"), std::string::npos) << run.output;
        EXPECT_EQ(names_in(job.backups), std::set<std::string>{kBackupName});
        EXPECT_TRUE(fs::is_empty(job.drive_d + "/tmp"));
    }
}
