// sql-tool: runs one command text over a connection and prints its rows as
// they are fetched.
//
//   sql-tool --connect "Data Source=host,port;Initial Catalog=db;User ID=u;Password=p"
//            (--query "SQL" | --file FILE) [--login-timeout S] [--timeout S] [--messages]
//
// The connection string is of the SQL Server kind or an ODBC one
// ("DRIVER=SQLite3;Database=file.db"). Each result with columns is printed
// as a header line with the column names, then one line per row, values
// separated by tabs, NULL as "NULL"; results are separated by an empty line.
// A statement without columns says on stderr how many rows it changed.
// Errors go to stderr, exit 1; rows printed before an error stay printed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include "platform/data/ADODB.h"
#include "platform/data/DB.h"
#include "platform/os/Files.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

namespace {

const char* const kUsage =
    "usage: sql-tool --connect STRING (--query SQL | --file FILE) [--login-timeout S] [--timeout S] [--messages]\n"
    "  --connect STRING    a SQL Server string (Data Source=host, host,port or host\\instance;\n"
    "                      Initial Catalog=db;User ID=u;Password=p) or an ODBC one\n"
    "                      (DRIVER=SQLite3;Database=file.db)\n"
    "  --query SQL         the command text to run; --file FILE reads it from FILE\n"
    "  --login-timeout S   seconds to wait for the connection, the lookup of a\n"
    "                      host\\instance's port included (1 to 2147483, default 15)\n"
    "  --timeout S         seconds the database may spend on the command: running it and\n"
    "                      fetching its rows, not the time their printing waits on the\n"
    "                      output (0 for no limit, at most 2147483, default 30)\n"
    "  --messages          the server's messages on standard error\n"
    "Rows are printed as they are fetched: the column names, then one line a row, values\n"
    "separated by tabs, NULL as NULL. A statement that returns no rows says on standard\n"
    "error how many rows it changed.\n";

int usage(const std::string& problem = {}) { return os::usage_error("sql-tool", kUsage, std::cerr, problem); }

// The time the database spends on the command: what has passed since it
// started, less the time spent printing rows (between a pause() and a
// resume()). Checked each time a block of rows comes: the SQLite driver's
// SQLCancel frees the statement under a fetch running on another thread, so
// the command is never cancelled from a second thread.
class CommandClock {
public:
    explicit CommandClock(int seconds) : limit_(seconds) {}
    void pause() { paused_at_ = now(); }
    void resume() {
        printing_ += now() - paused_at_;
        paused_at_ = 0;
    }
    // Read by the watch's thread too: while rows are being printed the
    // command's time stands still.
    bool expired() const {
        const std::int64_t paused = paused_at_;
        const std::int64_t at = paused != 0 ? paused : now();
        return limit_ > 0 && at - start_ - printing_ >= std::int64_t(limit_) * 1000000000;
    }
    int limit() const { return limit_; }

private:
    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int limit_;
    const std::int64_t start_ = now();
    std::atomic<std::int64_t> paused_at_{0}, printing_{0};
};

const char* const kTimedOutLine = "sql-tool: the command ran past its time-out (--timeout ";

// A command that sends no rows while it runs (an endless COUNT(*)) never
// reaches the printer's checks: the watch ends the process once the
// database has had its time, after the same line, as timeout(1) would end
// it. What was printed is already out (each block is flushed); a change the
// command was making is rolled back by the database, as for any process
// that ends.
class Watch {
public:
    explicit Watch(const CommandClock& clock) : clock_(clock) {
        if (clock_.limit() > 0) thread_ = std::thread([this] { watch(); });
    }
    ~Watch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; })) {
            if (!clock_.expired()) continue;
            std::cerr << kTimedOutLine << clock_.limit() << ")\n" << std::flush;
            std::_Exit(1);
        }
    }
    const CommandClock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The command ran past its time-out: raised from the printer, it ends the batch.
struct TimedOut {};

// Prints each result as its blocks come.
class Printer : public data::BatchSink {
public:
    explicit Printer(CommandClock& clock) : clock_(clock) {}
    void begin_result(const std::vector<data::ColumnInfo>& columns) override {
        if (clock_.expired()) throw TimedOut{};
        Paused p(clock_);
        columns_ = columns;
        if (results_++) std::cout << '\n';
        for (std::size_t c = 0; c < columns.size(); ++c) std::cout << (c ? "\t" : "") << columns[c].name;
        std::cout << '\n';
    }
    void take_rows(const data::RowBlock& block) override {
        if (clock_.expired()) throw TimedOut{};
        Paused p(clock_);
        for (std::size_t r = 0; r < block.rows; ++r) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                if (c) std::cout << '\t';
                const data::ColumnValues& v = block.columns[c];
                if (v.nulls[r] != 0)
                    std::cout << "NULL";
                else
                    std::cout << data::value_text(columns_[c], v, r);
            }
            std::cout << '\n';
        }
        // Each block reaches the output as soon as it is fetched.
        std::cout.flush();
    }
    void rows_changed(std::int64_t rows) override {
        if (rows < 0) return;
        std::cerr << rows << (rows == 1 ? " row" : " rows") << " changed\n";
    }

private:
    struct Paused {
        CommandClock& clock;
        explicit Paused(CommandClock& c) : clock(c) { clock.pause(); }
        ~Paused() { clock.resume(); }
    };
    CommandClock& clock_;
    std::vector<data::ColumnInfo> columns_;
    int results_ = 0;
};

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (auto answered = os::answer_help_or_version("sql-tool", args, kUsage, std::cout)) return *answered;
    std::string connect, sql, file;
    bool have_sql = false, messages = false;
    int login_timeout = 15, timeout = 30;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--messages") {
            messages = true;
            continue;
        }
        if (a != "--connect" && a != "--query" && a != "--file" && a != "--login-timeout" && a != "--timeout")
            return usage(a.rfind("-", 0) == 0 ? "unknown option " + a : "unexpected argument " + a);
        if (i + 1 >= args.size()) return usage(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--connect") {
            connect = v;
        } else if (a == "--query") {
            sql = v;
            have_sql = true;
        } else if (a == "--file") {
            file = v;
            have_sql = true;
        } else {
            // A mistyped number is refused, never read as 0 (no time limit).
            const bool login = a == "--login-timeout";
            const auto n = os::bounded_integer(v, login ? 1 : 0, data::kMaxTimeoutSeconds);
            if (!n)
                return usage(a + " takes whole seconds from " + (login ? "1" : "0") + " to " +
                             std::to_string(data::kMaxTimeoutSeconds) + ": " + v);
            (login ? login_timeout : timeout) = int(*n);
        }
    }
    if (connect.empty() || !have_sql) return usage();
    if (!file.empty()) {
        if (const int error = os::read_open_error(file)) {
            std::cerr << os::file_error_line("sql-tool", file, error) << "\n";
            return 1;
        }
    }

    TADOConnection connection(nullptr);
    data::BatchResult result;
    bool expired = false;
    try {
        // Results appended to the query's own file would change it.
        if (!file.empty()) {
            os::refuse_output_over_inputs("-", {file});
            sql = os::read_file(file);
        }
        connection.SetLoginPrompt(false);
        connection.SetConnectionTimeout(login_timeout);
        connection.SetConnectionString(connect);
        connection.Open();
        CommandClock clock(timeout);
        Printer printer(clock);
        Watch watch(clock);
        // The driver's own limit for each wait on the server as well.
        try {
            result = connection.odbc().execute(sql, timeout, {}, &printer);
        } catch (const TimedOut&) {
            expired = true;
        }
    } catch (const data::OdbcError& e) {
        if (messages)
            for (const auto& m : e.Diagnostics()) std::cerr << m.text << "\n";
        std::cerr << os::error_line("sql-tool", e.Message()) << "\n";
        return 1;
    } catch (const Exception& e) {
        std::cerr << os::error_line("sql-tool", e.Message()) << "\n";
        return 1;
    }
    if (messages)
        for (const auto& m : result.diagnostics) std::cerr << m.text << "\n";
    if (expired) {
        std::cerr << kTimedOutLine << timeout << ")\n";
        return 1;
    }
    if (result.failed) {
        std::string text = data::error_text(result.diagnostics);
        if (result.link_lost && text.empty()) text = "The connection to the server was lost.";
        std::cerr << os::error_line("sql-tool", text.empty() ? "the command failed" : text) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // No output of the run goes into a file it reads.
    os::protect_read_files();
    return os::finish_standard_output("sql-tool", run(argc, argv));
}
