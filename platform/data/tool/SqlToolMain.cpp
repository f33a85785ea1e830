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
// A value's backslashes and control characters are shown as escapes ("\t"
// for a tab, "\\" for a backslash), and a text reading NULL in double
// quotes.
// A statement without columns says on stderr how many rows it changed; one
// that returns rows (INSERT ... RETURNING, VALUES) prints them.
// Errors go to stderr, exit 1; rows printed before an error stay printed.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/ADODB.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"
#include "platform/data/ToolArguments.h"
#include "platform/os/Files.h"
#include "platform/os/Interrupt.h"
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
    "separated by tabs, NULL as NULL, a backslash as \\\\, a tab as \\t, a line feed as \\n, a\n"
    "carriage return as \\r, any other control character as \\xHH (\\x00, \\x1b), a text that reads\n"
    "NULL as \"NULL\". A statement that returns no rows says on standard error how many rows\n"
    "it changed. Ctrl-C, SIGTERM or any other signal that would end the tool stops the command\n"
    "(its change rolled back) and ends the tool as the signal would.\n";

int usage(const std::string& problem = {}) { return os::usage_error("sql-tool", kUsage, std::cerr, problem); }

const char* const kTimedOutLine = "sql-tool: the command ran past its time-out (--timeout ";

// A value as a line shows it, written straight to `out` (a value may be
// hundreds of megabytes: no copy is made): NULL as NULL; a backslash and a
// control character as an escape ("\\", "\t", "\n", "\r", "\xHH"), so
// that nothing in it breaks the line, its columns or the terminal and
// every value reads back as itself; a text that reads NULL, between however
// many double quotes, between one pair more, so that it is never taken for
// a NULL.
void write_value(std::ostream& out, std::string_view text) {
    std::size_t quotes = 0;
    while (quotes < text.size() / 2 && text[quotes] == '"' && text[text.size() - 1 - quotes] == '"') ++quotes;
    if (text.size() == 2 * quotes + 4 && text.compare(quotes, 4, "NULL") == 0) {
        out << '"' << text << '"';
        return;
    }
    static const char hex[] = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F && c != '\\') continue;
        out.write(text.data() + run, static_cast<std::streamsize>(i - run));
        run = i + 1;
        switch (c) {
            case '\\': out << "\\\\"; break;
            case '\t': out << "\\t"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            default: out << "\\x" << hex[c >> 4] << hex[c & 15];
        }
    }
    out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

// Prints each result as its blocks come. The time spent here is not the
// database's: the command's clock stands meanwhile.
class Printer : public data::BatchSink {
public:
    void begin_result(const std::vector<data::ColumnInfo>& columns) override {
        columns_ = columns;
        if (results_++) std::cout << '\n';
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c) std::cout << '\t';
            write_value(std::cout, columns[c].name);
        }
        std::cout << '\n';
    }
    void take_rows(const data::RowBlock& block) override {
        for (std::size_t r = 0; r < block.rows; ++r) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                if (c) std::cout << '\t';
                const data::ColumnValues& v = block.columns[c];
                if (v.nulls[r] != 0)
                    std::cout << "NULL";
                else if (columns_[c].storage == data::Storage::Text && columns_[c].kind != data::ValueKind::Boolean)
                    write_value(std::cout, v.texts[r]);
                else
                    write_value(std::cout, data::value_text(columns_[c], v, r));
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
    std::vector<data::ColumnInfo> columns_;
    int results_ = 0;
};

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (auto answered = os::answer_help_or_version("sql-tool", args, kUsage, std::cout)) return *answered;
    const os::CommandLine line(args, {{"--connect", true},
                                      {"--query", true},
                                      {"--file", true},
                                      {"--login-timeout", true},
                                      {"--timeout", true},
                                      {"--messages", false}});
    // The command's file and the files a connection names (its file data
    // source, its database) are known as inputs before anything is said, a
    // refusal of the command line included.
    std::vector<std::string> inputs = line.values("--file");
    for (const std::string& string : line.values("--connect"))
        for (std::string& file : data::connection_string_files(string)) inputs.push_back(std::move(file));
    os::note_named_inputs(inputs);
    if (!line.unknown().empty()) return usage("unknown option " + data::shown_argument(line.unknown()));
    if (!line.plain().empty()) {
        const std::string& a = line.plain()[0];
        return usage((a.size() > 1 && a[0] == '-' ? "unknown option " : "unexpected argument ") + data::shown_argument(a));
    }
    if (!line.missing_value().empty()) return usage(line.missing_value() + " needs a value");
    // An option given twice is a mistake, not a choice of the last.
    for (const char* option : {"--connect", "--query", "--file", "--login-timeout", "--timeout"})
        if (line.values(option).size() > 1) return usage(std::string(option) + " is given twice");
    const bool messages = line.has("--messages");
    const bool have_connect = line.has("--connect"), have_sql = line.has("--query"), have_file = line.has("--file");
    std::string connect = have_connect ? line.values("--connect")[0] : std::string();
    std::string sql = have_sql ? line.values("--query")[0] : std::string();
    const std::string file = have_file ? line.values("--file")[0] : std::string();
    int login_timeout = 15, timeout = 30;
    for (const bool login : {true, false}) {
        const std::string option = login ? "--login-timeout" : "--timeout";
        if (!line.has(option)) continue;
        // A mistyped number is refused, never read as 0 (no time limit).
        const std::string v = line.values(option)[0];
        const auto n = os::bounded_integer(v, login ? 1 : 0, data::kMaxTimeoutSeconds);
        if (!n)
            return usage(option + " takes whole seconds from " + (login ? "1" : "0") + " to " +
                         std::to_string(data::kMaxTimeoutSeconds) + ": " + v);
        (login ? login_timeout : timeout) = int(*n);
    }
    if (have_sql && have_file) return usage("--query and --file each give the command text: give one");
    if (!have_connect) return usage("no --connect");
    if (!have_sql && !have_file) return usage("no --query or --file");
    if (have_file) {
        if (const int error = os::read_open_error(file)) {
            std::cerr << os::file_error_line("sql-tool", file, error) << "\n";
            return 1;
        }
    }

    TADOConnection connection(nullptr);
    data::BatchResult result;
    try {
        // Results appended to the query's own file would change it.
        if (have_file) {
            os::refuse_output_over_inputs("-", {file});
            sql = os::read_file(file);
        }
        connection.SetLoginPrompt(false);
        connection.SetConnectionTimeout(login_timeout);
        connection.SetConnectionString(connect);
        connection.Open();
        Printer printer;
        result = connection.odbc().execute(sql, timeout, {}, &printer);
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
    if (!result.stopped.empty()) {
        // A reader that stopped reading (SIGPIPE) is told nothing.
        if (os::interrupt_signal() == SIGPIPE)
            ;
        else if (os::interrupt_requested())
            std::cerr << os::error_line("sql-tool", result.stopped) << "\n";
        else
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
    // A password in --connect is not left for the process list to show.
    data::hide_passwords_in_arguments(argc, argv);
    // No output of the run goes into a file it reads.
    os::protect_read_files();
    // Ctrl-C, SIGTERM (timeout(1), a stopped service), SIGHUP, SIGQUIT, a
    // timer's or a user's signal, a reader that stopped (SIGPIPE): every
    // signal that would end the tool stops the command as its time-out
    // does: the database rolls back what it was changing, and the
    // connection is closed, before the signal ends the tool.
    os::catch_stop_signals();
    const int status = run(argc, argv);
    // The reader has gone: there is nothing more to say to it, nor of it.
    if (os::interrupt_signal() == SIGPIPE) os::end_as_interrupted();
    const int finished = os::finish_standard_output("sql-tool", status);
    os::end_as_interrupted();
    return finished;
}
