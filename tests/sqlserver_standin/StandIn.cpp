#include "tests/sqlserver_standin/StandIn.h"

#include <cctype>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standin {

std::string SqlServerStandIn::script() { return STANDIN_SCRIPT; }

namespace {

// Starts a python3 script that prints the port it listens on as its first
// line; answers that port (the process in `pid`).
int start_listening(std::vector<std::string> argv, pid_t& pid, const char* what) {
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error(std::string("cannot start the ") + what + ": " + std::strerror(rc));
    }
    // The script prints its port as the first line once it listens.
    std::string line;
    pollfd pfd{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 20000) <= 0) break;
        char buf[64];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const int port = std::atoi(line.c_str());
    if (port <= 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error(std::string("the ") + what + " did not report its port");
    }
    return port;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

SqlServerStandIn::SqlServerStandIn(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test_support::kPython3, script(), "--port", "0", "--deadline", "300"};
    argv.insert(argv.end(), args.begin(), args.end());
    port_ = start_listening(argv, pid_, "stand-in");
}

SqlServerStandIn::~SqlServerStandIn() { stop(pid_); }

SlowReplyProxy::SlowReplyProxy(int target, const std::string& mode, const std::string& match, double interval) {
    port_ = start_listening({test_support::kPython3, SLOW_REPLY_PROXY_SCRIPT, "--target", std::to_string(target),
                             "--mode", mode, "--match", match, "--interval", std::to_string(interval),
                             "--deadline", "300"},
                            pid_, "slow-reply proxy");
}

SlowReplyProxy::~SlowReplyProxy() { stop(pid_); }

namespace {
// USE with the name bare when it is a regular identifier, else bracketed
// (trimmed), as SQL Server takes names; a name beyond ASCII is bracketed.
std::string use_line(const std::string& banco) {
    std::size_t from = banco.find_first_not_of(' '), to = banco.find_last_not_of(' ');
    const std::string name = from == std::string::npos ? std::string() : banco.substr(from, to - from + 1);
    bool regular = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) && name[0] != '$';
    for (const char ch : name)
        regular = regular && (std::isalnum(static_cast<unsigned char>(ch)) ||
                              ch == '_' || ch == '@' || ch == '#' || ch == '$');
    return regular ? "USE " + banco : "USE [" + name + "]";
}
}  // namespace

// The stand-in's own copy of the batch: the data layer's tests, below the
// program, drive the stand-in with it; the program's tests check that the
// backup job sends the same lines.
std::vector<std::string> backup_batch_lines(const std::string& banco, const std::string& caminho) {
    return {
        use_line(banco),
        "",
        "DECLARE @sSELECT NVARCHAR(4000)    ",
        "DECLARE @sNomeArquivo NVARCHAR(200) ",
        "SET @sNomeArquivo = N'Backup_" + banco +
            "_'+dbo.fFormatDate('AAAAMMDD',GETDATE()) +'_'+ dbo.fFormatDate('HHmmSS',GETDATE())+'.bak'",
        "",
        "SET @sSELECT = N'BACKUP DATABASE [" + banco + "] TO  DISK = N''" + caminho +
            "\\'+ @sNomeArquivo +N''' WITH NOFORMAT, INIT,  NAME = N''" + banco +
            "-Full Database Backup'', SKIP, NOREWIND, NOUNLOAD, STATS = 10'",
        "",
        "EXEC(@sSELECT)",
        "",
        "SELECT @sNomeArquivo NomeArquivo",
    };
}

}  // namespace standin
