// The backup program run as cron runs it (no screen) against the SQL Server
// stand-in: exit status, messages on stderr, the file written, and the batch
// text the server received.

#include "app/backup/BackupJob.h"
#include "platform/core/CodePages.h"
#include "tests/sqlserver_standin/StandIn.h"
#include "tests/recording_driver/RecordingDrivers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using standin::SqlServerStandIn;
using standin::TempDir;

namespace {

const std::string kClock = "2024-01-31T23:59:59";
const std::string kBackupName = "Backup_Loja_20240131_235959.bak";

std::string program() { return test_support::tool_path("tamblero-backup"); }

// A copy of the program in its own folder (it reads KESTROVAN.INI beside itself),
// and a server-side drive D: mapped to a folder of the test.
struct Job {
    TempDir tmp;
    std::string prog_dir = tmp.path() + "/prog";
    std::string drive_d = tmp.path() + "/d";
    std::string record = tmp.path() + "/batch.sql";

    Job() {
        fs::create_directories(prog_dir);
        fs::create_directories(drive_d + "/Copias");
        fs::copy_file(program(), prog_dir + "/tamblero-backup");
    }
    std::vector<std::string> server_args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"--clock", kClock, "--record", record, "--map", "D:\\=" + drive_d + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::string ini_path() const { return prog_dir + "/KESTROVAN.INI"; }
    void write_ini(const std::string& body) const { standin::write_file(prog_dir + "/KESTROVAN.INI", body); }
    std::string ini_for(const SqlServerStandIn& server, const std::string& banco = "Loja",
                        const std::string& caminho = "D:\\Copias") const {
        return "[Kestrovan]\r\nServidor=127.0.0.1," + std::to_string(server.port()) + "\r\nBanco=" + banco +
               "\r\nCaminho=" + caminho + "\r\nCompactarArquivo=N\r\n";
    }
    // Runs the program with no screen at all, as from cron; `timeout` guards
    // against a program that waits (status 124).
    standin::CommandResult run(const std::string& env = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM") const {
        return standin::run_command("cd " + standin::shell_quote(tmp.path()) + " && env " + env + " timeout 60 " +
                                    standin::shell_quote(prog_dir + "/tamblero-backup"));
    }
};

// Options never run the job: --help and --version print and end, anything
// else is refused with the usage line. No server is needed: a run that
// started the job would fail to connect and leave its status 1.
// The stand-in answers the batch it keeps a copy of; the job must send
// exactly that.
TEST(BackupRun, TheJobSendsTheBatchTheStandInAnswers) {
    const std::pair<const char*, const char*> cases[] = {
        {"Loja", "D:\\Copias"}, {"Banco X", "/srv/copias"}, {"", ""},
    };
    for (const auto& [banco, caminho] : cases)
        EXPECT_EQ(app::backup_batch(banco, caminho), standin::backup_batch_lines(banco, caminho)) << banco;
}

TEST(BackupArguments, OptionsNeverRunTheJob) {
    Job job;
    job.write_ini("[Kestrovan]\r\nServidor=127.0.0.1,1\r\nBanco=Loja\r\nCaminho=" + job.drive_d + "\r\n");
    const std::string prog = standin::shell_quote(job.prog_dir + "/tamblero-backup");
    auto run = [&](const std::string& args) {
        return standin::run_command("env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " + prog + " " + args);
    };
    const auto help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("uso: tamblero-backup [--help | --version]\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("KESTROVAN.INI"), std::string::npos) << help.output;
    const auto version = run("--version");
    EXPECT_EQ(version.status, 0);
    // As every other tool says it: "TOOL (Tamblero) VERSION".
    const std::string other = standin::run_command(standin::shell_quote(test_support::tool_path("archive-tool")) +
                                                   " --version").output;
    ASSERT_EQ(other.rfind("archive-tool (Tamblero) ", 0), 0u) << other;
    EXPECT_EQ(version.output, "tamblero-backup" + other.substr(std::string("archive-tool").size()));
    // What was asked for must reach standard output, or the run failed.
    for (const char* asked : {"--help", "--version"}) {
        SCOPED_TRACE(asked);
        const auto full = standin::run_command("{ " + prog + " " + asked + " > /dev/full; }");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.output, "tamblero-backup: saída padrão: No space left on device\n");
    }
    for (const char* bad : {"-h", "--backup", "now", "--help --version"}) {
        SCOPED_TRACE(bad);
        const auto r = run(bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.output, "tamblero-backup: argumento inesperado: " + std::string(bad).substr(0, std::string(bad).find(' ')) +
                                "\nuso: tamblero-backup [--help | --version]\n");
    }
}

// The settings file is an input from the start: standard error appended to
// it (`2>> KESTROVAN.INI`) never gets a line, whether the run refuses its
// arguments or fails, and the status still says it failed.
TEST(BackupArguments, NoMessageGoesIntoTheSettingsFile) {
    Job job;
    const std::string ini = "[Kestrovan]\r\nServidor=127.0.0.1,1\r\nBanco=Loja\r\nCaminho=" + job.drive_d + "\r\n";
    job.write_ini(ini);
    for (const std::string args : {"", "now"}) {
        SCOPED_TRACE(args);
        const auto r = standin::run_command("cd " + standin::shell_quote(job.prog_dir) +
                                            " && { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "
                                            "./tamblero-backup " + args + " 2>> KESTROVAN.INI; }");
        EXPECT_EQ(r.status, args.empty() ? 1 : 2) << r.output;
        EXPECT_EQ(standin::read_file(job.ini_path()), ini);
    }
}

std::string golden(const std::string& name) {
    return standin::read_file(test_support::source_path("app/tests/golden/" + name));
}

} // namespace

TEST(BackupRun, WritesTheBackupAndEndsWithStatusZero) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server));
    const auto run = job.run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + kBackupName));
    EXPECT_EQ(standin::read_file(job.record), golden("backup_Loja_D_Copias.sql"));
}

TEST(BackupRun, OffscreenPlatformCountsAsNoScreen) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server));
    const auto run = job.run("QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + kBackupName));
}

// Without a settings file no connection is tried: the one box names the
// missing file, never the login.
TEST(BackupRun, WithoutSettingsTheBoxNamesTheMissingFileAndTheStatusIsNonZero) {
    Job job;
    const auto run = job.run();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "Tamblero: O arquivo de configuração " + job.ini_path() +
                              " não existe: a chave Banco da seção [Kestrovan] é necessária para o comando de "
                              "cópia de segurança.\n");
}

TEST(BackupRun, RefusedBackupReportsTheServersTextAndFails) {
    Job job;
    SqlServerStandIn server(job.server_args({"--fault", "backup-refused"}));
    job.write_ini(job.ini_for(server));
    const auto run = job.run();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Tamblero: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cannot open backup device 'D:\\Copias\\" + kBackupName +
                              "'. Operating system error 5(Access is denied.)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Erro: "), std::string::npos) << run.output;
}

TEST(BackupRun, MissingFolderOnTheServerFails) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server, "Loja", "D:\\NaoExiste"));
    const auto run = job.run();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Operating system error 3"), std::string::npos) << run.output;
}

TEST(BackupRun, BlanksAroundTheDatabaseNameAreTrimmedForTheLoginOnly) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server, "\" Loja \""));
    const auto run = job.run();
    // The login names database Loja (no "Erro" box); the batch keeps the blanks.
    EXPECT_EQ(run.output.find("Erro: "), std::string::npos) << run.output;
    const std::string batch = standin::read_file(job.record);
    EXPECT_EQ(batch.substr(0, batch.find("\r\n")), "USE  Loja ");
    EXPECT_NE(batch.find("'Backup_ Loja _'"), std::string::npos) << batch;
    EXPECT_NE(batch.find("BACKUP DATABASE [ Loja ]"), std::string::npos) << batch;
}

// A database name with a blank inside reaches the server as a name, not as
// two words of a statement.
TEST(BackupRun, ADatabaseNameWithABlankIsQuoted) {
    Job job;
    SqlServerStandIn server(job.server_args({"--database", "Banco X"}));
    job.write_ini(job.ini_for(server, "Banco X"));
    const auto run = job.run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::string batch = standin::read_file(job.record);
    EXPECT_EQ(batch.substr(0, batch.find("\r\n")), "USE [Banco X]");
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/Backup_Banco X_20240131_235959.bak"));
}

TEST(BackupRun, ValuesThatWouldBreakTheBatchAreRefusedBeforeAnythingIsSent) {
    struct Case { const char* banco; const char* caminho; const char* message; };
    const Case cases[] = {
        {"Loja'; DROP DATABASE Loja --", "D:\\Copias",
         "Tamblero: O valor de Banco em KESTROVAN.INI contém um apóstrofo (') e não pode ser usado no comando de "
         "cópia de segurança.\n"},
        {"Loja", "D:\\Copias]", "Tamblero: O valor de Caminho em KESTROVAN.INI contém um colchete (]) e não pode ser "
                                "usado no comando de cópia de segurança.\n"},
    };
    for (const Case& c : cases) {
        Job job;
        SqlServerStandIn server(job.server_args());
        job.write_ini(job.ini_for(server, c.banco, c.caminho));
        const auto run = job.run();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, c.message);
        EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
    }
}

// The libraries start on every run, the backup job's included: the client
// library of the InterBase binding is loaded when present and let go at exit,
// a client library that lacks a mandatory entry point stops the program
// before its window exists, and a stale report log beside the program goes.
TEST(BackupRun, LibraryStartUpsRunOnEveryRun) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server));
    standin::write_file(job.prog_dir + "/RSLib.log", "stale");

    const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TAMBLERO_INTERBASE_CLIENT "
                             "LD_DEBUG=files");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(job.prog_dir + "/RSLib.log"));
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + kBackupName));
    // Loaded by name at start-up, and unmapped (not merely finalised) at exit.
    EXPECT_NE(run.output.find("file=libfbclient.so.2 [0];  dynamically loaded"), std::string::npos);
    EXPECT_NE(run.output.find("libfbclient.so.2 [0];  destroying link map"), std::string::npos);
}

TEST(BackupRun, AClientLibraryLackingAMandatoryEntryPointStopsTheStart) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server));

    const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAMBLERO_INTERBASE_CLIENT=" +
                             standin::shell_quote(IB_STUB_LACKING));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, 124) << "the program waited";
    EXPECT_NE(run.output.find("Unable to locate DLL import isc_event_block"), std::string::npos) << run.output;
    // Nothing of the job ran: no box, no batch, no backup.
    EXPECT_EQ(run.output.find("Erro"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(job.record));
    EXPECT_FALSE(fs::exists(job.drive_d + "/Copias/" + kBackupName));
}

// The database and the folder are needed by the batch: without either the run
// fails before anything reaches the server (a folder of "" would have the
// server write at the root of its drive, and the packing scan from "/").
TEST(BackupRun, AMissingDatabaseOrFolderFailsBeforeTheBatch) {
    struct Case { const char* settings; const char* key; };
    const Case cases[] = {
        {"Caminho=D:\\Copias\r\n", "Banco"},
        {"Banco=\r\nCaminho=D:\\Copias\r\n", "Banco"},
        {"Banco=  \r\nCaminho=D:\\Copias\r\n", "Banco"},
        {"Banco=Loja\r\n", "Caminho"},
        {"Banco=Loja\r\nCaminho=\r\nCompactarArquivo=S\r\n", "Caminho"},
        {"Banco=Loja\r\nCaminho= \t\r\n", "Caminho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Job job;
        SqlServerStandIn server(job.server_args());
        job.write_ini("[Kestrovan]\r\nServidor=127.0.0.1," + std::to_string(server.port()) + "\r\n" + c.settings);
        const auto run = job.run();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, std::string("Tamblero: O valor de ") + c.key + " em " + job.ini_path() +
                                  " (seção [Kestrovan]) está vazio ou ausente e é necessário para o comando de "
                                  "cópia de segurança.\n");
        EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
    }
}

// An empty server name is no settings error of the job's own: the connection
// box comes first, then the batch fails in the error box, as with no
// settings file at all.
TEST(BackupRun, AnEmptyServerShowsTheConnectionBoxThenTheErrorBox) {
    Job job;
    job.write_ini("[Kestrovan]\r\nServidor=\r\nBanco=Loja\r\nCaminho=D:\\Copias\r\nCompactarArquivo=S\r\n");
    const auto run = job.run();
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string erro = "Erro: Conexão ao Servidor(ADO) não acessível,\nconfira o usuário ou senha !\n";
    ASSERT_EQ(run.output.rfind(erro, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("Tamblero: ", erro.size()), erro.size()) << run.output;
    EXPECT_EQ(run.output.find("KESTROVAN.INI"), std::string::npos) << run.output;
}

// The folder stands inside a quoted text of the batch, where ";" is an
// ordinary character of a folder name.
TEST(BackupRun, ASemicolonInTheFolderIsKept) {
    Job job;
    fs::create_directories(job.drive_d + "/Cópias;1");
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server, "Loja", "D:\\Cópias;1"));
    const auto run = job.run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Cópias;1/" + kBackupName));
}

// With no file name back (the date function gave NULL, so EXEC ran nothing,
// or the name came back empty) there is no backup: the run fails.
TEST(BackupRun, NoFileNameFromTheServerIsAFailedRun) {
    const std::vector<std::string> faults[] = {
        {"--fault", "null-fformatdate"}, {"--reply-name", ""}, {"--reply-name", "  "}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault[1]);
        Job job;
        SqlServerStandIn server(job.server_args(fault));
        job.write_ini(job.ini_for(server));
        const auto run = job.run();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "Tamblero: O servidor não devolveu o nome do arquivo de backup: a cópia de segurança "
                              "não foi confirmada.\n");
    }
}

// A reply the driver cannot read (a varchar(max) value not sent in PLP
// chunks) ends the run with one report, at once, and without eating memory.
TEST(BackupRun, AnUnreadableReplyFailsTheRunOnce) {
    Job job;
    SqlServerStandIn server(job.server_args({"--fault", "malformed-varchar-max"}));
    job.write_ini(job.ini_for(server));
#if defined(TAMBLERO_SANITIZE)
    // The sanitizer reserves more address space than any limit would allow;
    // and FreeTDS asks malloc for exabytes on this reply and copes with NULL,
    // where the sanitizer's allocator would abort.
    const std::string limit = " ASAN_OPTIONS=${ASAN_OPTIONS}:allocator_may_return_null=1";
#else
    const std::string limit = " prlimit --as=1000000000";
#endif
    const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" + limit);
    EXPECT_EQ(run.status, 1) << run.output;
    // (The sanitizer may add a line of its own about the allocation it refused.)
    const std::string told = "Tamblero: Unknown error\nThe connection to the server was lost.\n";
    EXPECT_NE(run.output.find(told), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Unknown error"), run.output.rfind("Unknown error")) << run.output;
}

// The job sets no time limit of its own (a server that accepts and never
// answers holds it for weeks); the README shows how to run it under
// timeout(1) from cron. That very command, with a short limit, ends a job
// whose server never answers, with timeout's status 124.
TEST(BackupRun, TheReadmesTimeoutCommandEndsAJobWhoseServerNeverAnswers) {
    const std::string readme = standin::read_file(std::string(TAMBLERO_SOURCE_DIR) + "/README.md");
    std::string command;
    for (std::size_t from = 0, end; from < readme.size(); from = end + 1) {
        end = readme.find('\n', from);
        if (end == std::string::npos) end = readme.size();
        const std::string line = readme.substr(from, end - from);
        const std::size_t at = line.find("timeout ");
        if (at != std::string::npos && line.find("tamblero-backup", at) != std::string::npos) {
            command = line.substr(at);
            break;
        }
    }
    ASSERT_FALSE(command.empty()) << "no cron line with timeout in README.md";
    // timeout [OPTION]... DURATION PROGRAM: the last two words.
    const std::size_t program_at = command.rfind(' ');
    const std::size_t duration_at = command.rfind(' ', program_at - 1);
    ASSERT_NE(duration_at, std::string::npos) << command;
    ASSERT_EQ(command.substr(0, 8), "timeout ") << command;

    Job job;
    SqlServerStandIn server(job.server_args({"--fault", "no-reply"}));
    job.write_ini(job.ini_for(server));
    const auto start = std::chrono::steady_clock::now();
    const auto run = standin::run_command(
        "cd " + standin::shell_quote(job.tmp.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
        command.substr(0, duration_at) + " 3s " + standin::shell_quote(job.prog_dir + "/tamblero-backup"));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 124) << command << "\n" << run.output;
    // The job says why it ended, in one line.
    EXPECT_EQ(run.output, "tamblero-backup: encerrado pelo sinal SIGTERM antes do fim; nenhum backup foi pedido ao "
                          "servidor\n");
    EXPECT_LT(took, 60.0);
    EXPECT_FALSE(fs::exists(job.record));
}

// scripts/demo's status is the job's: 0 for a backup written, non-zero when
// the stand-in, told to misbehave, makes the job fail.
TEST(Demo, EndsWithTheJobsStatus) {
    struct Case { const char* fault; int status; };
    const Case cases[] = {{"", 0}, {"null-fformatdate", 1}, {"backup-refused", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto run = standin::run_command(
            "TAMBLERO_DEMO_FAULT=" + standin::shell_quote(c.fault) + " timeout 120 " +
            standin::shell_quote(std::string(TAMBLERO_SOURCE_DIR) + "/scripts/demo") + " --built " +
            standin::shell_quote(TAMBLERO_BINARY_DIR));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("demo: exit status " + std::to_string(c.status) + "\n"), std::string::npos)
            << run.output;
    }
}

// Servidor and Banco go into the connection string, where ";" ends a key,
// "=" gives it a value and braces quote one: a value holding any of them
// would add keys of its own (one of which ends the driver manager on
// SIGABRT). Refused, naming the key, before any connection is tried.
TEST(BackupRun, ConnectionStringCharactersInTheServerOrDatabaseAreRefused) {
    struct Case {
        const char* key;
        std::string value;
        const char* what;
    };
    const Case cases[] = {
        {"Servidor", ";DRIVER=" + std::string(1001, 'x'), "um ponto e vírgula (;)"},
        {"Servidor", ";UID=sa;PWD=x", "um ponto e vírgula (;)"},
        {"Servidor", "=x", "um sinal de igual (=)"},
        {"Servidor", "{x}", "uma chave ({)"},
        {"Banco", "Loja=1", "um sinal de igual (=)"},
        {"Banco", "Loja{1", "uma chave ({)"},
        {"Banco", "Loja}", "uma chave (})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.substr(0, 20));
        Job job;
        SqlServerStandIn server(job.server_args());
        const std::string servidor = "127.0.0.1," + std::to_string(server.port());
        const bool is_server = std::string(c.key) == "Servidor";
        job.write_ini("[Kestrovan]\r\nServidor=" + servidor + (is_server ? c.value : "") +
                      "\r\nBanco=" + (is_server ? "Loja" : c.value) + "\r\nCaminho=D:\\Copias\r\n");
        const auto run = job.run();
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "Tamblero: O valor de " + std::string(c.key) + " em KESTROVAN.INI contém " + c.what +
                                  " e não pode ser usado na conexão com o servidor.\n");
        EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
    }
}

// Servidor and Banco reach the driver as the pairs checked, through the
// driver manager's narrow entry point, to the recording driver registered
// for the test under FreeTDS's name: FreeTDS reads a connection string in
// ISO 8859-1, so the text is written so, and a database name beyond it is
// chosen once connected, through the wide entry point. A wide text the
// driver manager narrowed a UTF-16 unit at a time for its own reading
// (U+013B became ';', U+013D '=', U+017B '{' and U+017D '}'): a database
// name loaded a second driver and set the process's environment
// (DMEnvAttr: TDSDUMP had FreeTDS replace a file with its log). A server
// name the driver cannot read is refused before anything is loaded.
TEST(BackupRun, TheSettingsReachTheDriverAsChecked) {
    const std::string smuggled = "\u013bDRIVER\u013dRecorder\u013bDMEnvAttr\u013dSQL_ATTR_UNIXODBC_ENVATTR\u013d"
                                 "\u017bTDSDUMP\u013d/tmp/tamblero-dump-never\u017d";
    struct Case {
        std::string servidor, banco;
        std::string received;  // as FreeTDS reads it; "" when nothing connects
        std::string catalog;   // chosen once connected
    };
    const std::string tail = ";UID=BKP;PWD=" + std::string(standin::kBackupPassword) + ";TDS_Version=7.4;ClientCharset=UTF-8;";
    const std::string tds = test_support::RecordingDrivers::library("recording_tdsodbc");
    const Case cases[] = {
        {"srv,1433", "Padaria_S\u00e3o_Jo\u00e3o",
         "DRIVER=" + tds + ";Server=srv;Port=1433;Database=Padaria_S\u00e3o_Jo\u00e3o" + tail, ""},
        {"srv,1433", "Loja" + smuggled, "DRIVER=" + tds + ";Server=srv;Port=1433" + tail, "Loja" + smuggled},
        {"srv" + smuggled + ",1433", "Loja", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.servidor + " " + c.banco);
        Job job;
        ASSERT_TRUE(fs::create_directories(job.tmp.path() + "/odbc"));
        const test_support::RecordingDrivers drivers(job.tmp.path() + "/odbc");
        job.write_ini("[Kestrovan]\r\nServidor=" + c.servidor + "\r\nBanco=" + c.banco +
                      "\r\nCaminho=D:\\Copias\r\nCompactarArquivo=N\r\n");
        const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH " +
                                 drivers.shell_environment());
        EXPECT_NE(run.status, 0) << run.output;  // the recording driver gives no backup's name
        const auto connects = drivers.connects();
        if (c.received.empty()) {
            EXPECT_TRUE(connects.empty()) << "a driver was loaded";
            continue;
        }
        ASSERT_EQ(connects.size(), 1u) << run.output;
        EXPECT_FALSE(connects.front().wide);
        std::string read;
        for (unsigned char ch : connects.front().text) core::append_utf8(read, ch);
        EXPECT_EQ(read, c.received);
        EXPECT_EQ(connects.front().catalog, c.catalog);
        for (const std::string& variable : connects.front().environment)
            EXPECT_EQ(variable.rfind("TDSDUMP=", 0), std::string::npos) << "the environment changed";
        for (const std::string& mapped : connects.front().mapped)
            EXPECT_EQ(mapped.find("/librecording_odbc.so"), std::string::npos) << "a second driver was loaded";
    }
}

// Database names with signs that look like quotes or brackets outside the
// server's code page (a fullwidth apostrophe, a modifier letter apostrophe, a
// fullwidth bracket) reach the statement that EXEC runs as they are, never
// as the quote or bracket they look like.
TEST(BackupRun, LookAlikeQuotesInTheDatabaseNameReachTheServerAsTheyAre) {
    for (const char* sign : {"\uFF07", "\u02BC", "\uFF3D"}) {
        const std::string banco = std::string("Loja") + sign;
        SCOPED_TRACE(banco);
        Job job;
        const std::string exec = job.tmp.path() + "/exec.sql";
        SqlServerStandIn server(job.server_args({"--database", banco, "--record-exec", exec}));
        job.write_ini(job.ini_for(server, banco));
        const auto run = job.run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        const std::string file = "Backup_" + banco + "_20240131_235959.bak";
        EXPECT_EQ(standin::read_file(exec), "BACKUP DATABASE [" + banco + "] TO  DISK = N'D:\\Copias\\" + file +
                                                "' WITH NOFORMAT, INIT,  NAME = N'" + banco +
                                                "-Full Database Backup', SKIP, NOREWIND, NOUNLOAD, STATS = 10");
        EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + file));
        EXPECT_EQ(standin::read_file(job.record).substr(0, banco.size() + 6), "USE [" + banco + "]");
    }
}

// A character beyond the Basic Multilingual Plane cannot reach the server
// through the driver: the setting is refused, naming the key and the
// character, rather than the login blamed for it.
TEST(BackupRun, ACharacterBeyondTheBasicPlaneIsRefusedNamingTheKey) {
    Job job;
    SqlServerStandIn server(job.server_args({"--database", "Loja\U0001F600"}));
    job.write_ini(job.ini_for(server, "Loja\U0001F600"));
    const auto run = job.run();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "Tamblero: O valor de Banco em KESTROVAN.INI contém o caractere U+1F600, fora do Plano "
                          "Multilíngue Básico, que o driver não transmite ao servidor, e não pode ser usado no "
                          "comando de cópia de segurança.\n");
    EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
}

// A settings file that is there but cannot be read (a folder of that name, a
// file the job may not read) is said with the system's reason, not taken for
// a missing file or an empty key; one that is no file (a FIFO, which would
// hold the job for ever, a link to a device that never ends) is said so
// without being read.
TEST(BackupRun, AnUnreadableSettingsFileIsSaidWithTheSystemsReason) {
    struct Case {
        const char* what;
        const char* reason;
    } cases[] = {{"folder", "Is a directory"},
                 {"unreadable", "Permission denied"},
                 {"fifo", "não é um arquivo comum"},
                 {"link to /dev/zero", "não é um arquivo comum"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        SqlServerStandIn server(job.server_args());
        std::string prefix;
        if (std::string(c.what) == "folder") {
            fs::create_directories(job.ini_path());
        } else if (std::string(c.what) == "fifo") {
            ASSERT_EQ(::mkfifo(job.ini_path().c_str(), 0644), 0);
        } else if (std::string(c.what) == "link to /dev/zero") {
            fs::create_symlink("/dev/zero", job.ini_path());
        } else {
            job.write_ini(job.ini_for(server));
            fs::permissions(job.ini_path(), fs::perms::owner_write);
            // Root reads any file: run as nobody, who may still run the program.
            fs::permissions(job.tmp.path(), fs::perms::all);
            fs::permissions(job.prog_dir, fs::perms::all);
            if (::geteuid() == 0) prefix = " setpriv --reuid=65534 --regid=65534 --clear-groups";
        }
        const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" + prefix);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "Tamblero: O arquivo de configuração " + job.ini_path() + " não pode ser lido: " +
                                  c.reason + ".\n");
        EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
    }
}

// A settings file written in Latin-1 (Windows-1252), as an editor of the
// system's own code page saves it, gives the same names as one in UTF-8: the
// database is reached and backed up under its name, also from cron's
// environment, which sets no locale.
TEST(BackupRun, ASettingsFileInLatin1GivesTheSameNames) {
    const std::string banco = "Loj\xC3\xA3o";  // "Lojão"
    Job job;
    SqlServerStandIn server(job.server_args({"--database", banco}));
    job.write_ini("[Kestrovan]\r\nServidor=127.0.0.1," + std::to_string(server.port()) +
                  "\r\nBanco=Loj\xE3o\r\nCaminho=D:\\Copias\r\nCompactarArquivo=N\r\n");
    const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANG -u LC_ALL -u LC_CTYPE");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/Backup_" + banco + "_20240131_235959.bak"));
}

namespace {

// The job's settings saved as UTF-16 with its byte-order mark, as a Windows
// editor saves "Unicode", by python3's own codecs.
void write_utf16(const std::string& path, const std::string& text, bool big_endian) {
    const auto run = standin::run_command(
        std::string(test_support::kPython3) + " -c 'import sys; open(sys.argv[1], \"wb\").write(" +
        (big_endian ? "b\"\\xfe\\xff\" + sys.argv[2].encode(\"utf-16-be\")" : "b\"\\xff\\xfe\" + sys.argv[2].encode(\"utf-16-le\")") +
        ")' " + standin::shell_quote(path) + " " + standin::shell_quote(text));
    ASSERT_EQ(run.status, 0) << run.output;
}

}  // namespace

// A settings file saved as UTF-16 with its byte-order mark (a Windows
// editor's "Unicode", either byte order) gives the same names as one in
// UTF-8.
TEST(BackupRun, ASettingsFileInUtf16WithItsByteOrderMarkIsRead) {
    const std::string banco = "Loj\xC3\xA3o";  // "Lojão"
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        Job job;
        SqlServerStandIn server(job.server_args({"--database", banco}));
        write_utf16(job.ini_path(), job.ini_for(server, banco), big_endian);
        const auto run = job.run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/Backup_" + banco + "_20240131_235959.bak"));
    }
}

// A settings file holds a few lines: one larger than a settings file may be
// (what a connection's file data source may hold) is refused, naming it and
// its size, before anything of it is read or anything is sent; a sparse file
// of 64 GiB is refused at once, never read into memory. One of exactly that
// size is read.
TEST(BackupRun, ASettingsFileLargerThanASettingsFileMayBeIsRefusedNamingIt) {
    struct Case {
        const char* what;
        std::uint64_t size;
    } cases[] = {{"at the limit", 65536}, {"one byte more", 65537}, {"64 GiB, sparse", std::uint64_t(64) << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        SqlServerStandIn server(job.server_args());
        job.write_ini(job.ini_for(server));
        ASSERT_EQ(::truncate(job.ini_path().c_str(), off_t(c.size)), 0);
        const auto run = job.run();
        if (c.size <= 65536) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output, "");
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "Tamblero: O arquivo de configuração " + job.ini_path() + " não pode ser lido: tem " +
                                  std::to_string(c.size) +
                                  " bytes, mais que os 65536 que um arquivo de configuração pode ter.\n");
        EXPECT_FALSE(fs::exists(job.record)) << "a batch reached the server";
    }
}

// The settings come from one reading of the file: a new version saved while
// the job runs (here, right after the file was first read) never gives some
// of the values.
TEST(BackupRun, TheSettingsComeFromOneVersionOfTheFile) {
    Job job;
    SqlServerStandIn server(job.server_args());
    job.write_ini(job.ini_for(server));
    const std::string saved = job.tmp.path() + "/new.ini";
    standin::write_file(saved, job.ini_for(server, "Estoque", "D:\\Outra"));
    const std::string ini = fs::canonical(job.ini_path()).string();
    const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_PRELOAD=" +
                             standin::shell_quote(FAULT_PRELOAD) + " TAMBLERO_FAULT_REPLACE_READ=" +
                             standin::shell_quote(ini) + " TAMBLERO_FAULT_REPLACE_WITH=" + standin::shell_quote(saved) +
                             " ASAN_OPTIONS=${ASAN_OPTIONS}:verify_asan_link_order=0");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(standin::read_file(job.record), golden("backup_Loja_D_Copias.sql"));
    EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + kBackupName));
    EXPECT_NE(standin::read_file(ini).find("Banco=Estoque"), std::string::npos) << "the file was not replaced";
}

namespace {

// A port as /proc/net/tcp shows it: four hexadecimal digits.
std::string hex_port(int port) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", port);
    return text;
}

}  // namespace

// A signal says what became of the night: before the backup command (the
// server never answers the login) no backup was asked for; once it is
// sent (the server holds the run in the middle of its backup) a backup
// file may have been written, and it stays.
TEST(BackupRun, ASignalSaysWhetherABackupWasAskedFor) {
    struct Case {
        const char* what;
        std::vector<std::string> server;
        const char* said;
    } cases[] = {
        {"before the backup command", {"--fault", "no-reply"}, "nenhum backup foi pedido ao servidor"},
        {"during the backup", {"--pause", "PAUSE"}, "um arquivo de backup já escrito fica onde está"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job job;
        const std::string pause = job.tmp.path() + "/paused";
        for (std::string& arg : c.server)
            if (arg == "PAUSE") arg = pause;
        SqlServerStandIn server(job.server_args(c.server));
        job.write_ini(job.ini_for(server));
        // SIGTERM once the run is held: in the backup (the pause file is
        // there), or waiting for its login (the stand-in has its connection).
        const std::string held =
            c.server[0] == "--pause" ? "[ -e " + standin::shell_quote(pause) + " ]"
                                     : "grep -qi ' 0100007F:" + hex_port(server.port()) + " 01 ' /proc/net/tcp";
        const auto run = standin::run_command(
            "cd " + standin::shell_quote(job.tmp.path()) +
            " && { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 " +
            standin::shell_quote(job.prog_dir + "/tamblero-backup") + " > out 2>&1 & pid=$!; i=0; until " + held +
            " || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done; kill -TERM $pid; wait $pid; echo $? > status; "
            "rm -f " + standin::shell_quote(pause) + "; }");
        EXPECT_EQ(standin::read_file(job.tmp.path() + "/status"), std::to_string(128 + SIGTERM) + "\n");
        EXPECT_EQ(standin::read_file(job.tmp.path() + "/out"),
                  "tamblero-backup: encerrado pelo sinal SIGTERM antes do fim; " + std::string(c.said) + "\n");
    }
}

// A display that is named but not there (a crontab keeping DISPLAY=:0, a
// closed SSH forwarding, a Wayland socket no one listens on, an X server
// that takes the connection and never answers: a hung one, a forwarding
// whose far end hangs) is no reason
// to skip the night's backup: the job makes it without its window, says so
// once, and ends as a run without a screen does.
TEST(BackupRun, ADisplayThatIsGoneIsNoReasonToSkipTheBackup) {
    // A display number no X server of this machine has, and a TCP port on
    // which no one listens (an SSH forwarding that was closed).
    const std::string number = std::to_string(7000 + ::getpid() % 1000);
    int closed_port = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        closed_port = ntohs(address.sin_port);
        ::close(fd);
    }
    ASSERT_GE(closed_port, 6000);
    Job job;
    const std::string socket = job.tmp.path() + "/wayland-0";
    const std::string tcp = "127.0.0.1:" + std::to_string(closed_port - 6000);
    const test_support::SilentListener hung;
    ASSERT_GE(hung.port(), 6000);
    const std::string silent = "127.0.0.1:" + std::to_string(hung.port() - 6000);
    const std::pair<std::string, std::string> cases[] = {
        {"DISPLAY=:" + number, "DISPLAY=:" + number},
        {"DISPLAY=" + tcp, "DISPLAY=" + tcp},
        {"DISPLAY=" + silent, "DISPLAY=" + silent},
        {"WAYLAND_DISPLAY=" + socket, "WAYLAND_DISPLAY=" + socket},
        {"DISPLAY=:" + number + " WAYLAND_DISPLAY=" + socket,
         "DISPLAY=:" + number + ", WAYLAND_DISPLAY=" + socket},
    };
    for (const auto& [environment, named] : cases) {
        SCOPED_TRACE(environment);
        fs::remove(job.drive_d + "/Copias/" + kBackupName);
        fs::remove(job.record);
        SqlServerStandIn server(job.server_args());
        job.write_ini(job.ini_for(server));
        const auto run = job.run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "tamblero-backup: a tela " + named + " não pode ser aberta; o backup é feito sem a janela\n");
        EXPECT_TRUE(fs::is_regular_file(job.drive_d + "/Copias/" + kBackupName));
        EXPECT_EQ(standin::read_file(job.record), golden("backup_Loja_D_Copias.sql"));
    }
}
