// report-tool eval against sqlite3 on a generated SQLite database.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

using test_support::run_split;
using test_support::shell_quote;

namespace {

using test_support::output_lines;

// The tool in the C locale: numbers with a decimal point, as sqlite3 prints them.
std::string report_tool() { return "env LC_ALL=C " + shell_quote(test_support::tool_path("report-tool")); }

// Suite fixture: one orders database is built in SetUpTestSuite and shared by every test. `tool`
// runs an expression through report-tool and `sqlite` runs a query through sqlite3, so the tests
// compare their output line by line.
class EvalTool : public ::testing::Test {
protected:
    // Fills 400 rows through a recursive CTE. For i = 1, amount is 3719 / 100.0 - 250 = -212.81
    // and qty is 7919 % 5000 - 2500 = 419. Ids that are multiples of 97 (97, 194, 291 and 388) get
    // an empty name, so four rows carry ''.
    static void SetUpTestSuite() {
        dir_ = new test_support::ScratchDir("eval-tool");
        db_ = *dir_ / "orders.db";
        // 400 orders: amounts with cents, signed quantities, names in mixed case
        auto made = test_support::run("sqlite3 " + shell_quote(db_) + " " + shell_quote(R"(
            CREATE TABLE orders(id INTEGER, amount REAL, qty INTEGER, name TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
            INSERT INTO orders
              SELECT i, (i * 3719 % 100000) / 100.0 - 250, i * 7919 % 5000 - 2500,
                     CASE WHEN i % 97 = 0 THEN '' ELSE
                       substr('mAcDoNaLdOsIlVa', 1 + i % 7, 1 + i % 6) || substr('jOhN pAuL', 1 + i % 4) || i END
              FROM n;)"));
        // On failure the message includes the sqlite3 output, which shows why the database could
        // not be made.
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // Deletes the scratch directory that SetUpTestSuite allocated with new.
    static void TearDownTestSuite() {
        delete dir_;
        // Reset so no test after teardown can reach a deleted directory.
        dir_ = nullptr;
    }

    // What `report-tool eval` prints over the orders, one line a value.
    static std::vector<std::string> tool(const std::string& mode, const std::string& expression) {
        // Every run reads the orders sorted by id, so line n of `--each` output lines up with row
        // n of sqlite's `ORDER BY id` queries. The mode goes before the `--` and the quoted
        // expression after it.
        auto r = run_split(report_tool() + " eval --db " + shell_quote(db_) +
                           " --sql " + shell_quote("SELECT * FROM orders ORDER BY id") + " " + mode + " -- " +
                           shell_quote(expression));
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(r.status, 0) << r.err;
        return output_lines(r.out);
    }
    static std::vector<std::string> sqlite(const std::string& query) {
        // -noheader leaves only the values, one line per row, the same shape as the tool's output.
        auto r = run_split("sqlite3 -noheader " + shell_quote(db_) + " " + shell_quote(query));
        EXPECT_EQ(r.status, 0) << r.err;
        return output_lines(r.out);
    }

    // Static so that the static setup, teardown and helper functions can reach them; dir_ is owned
    // by this fixture, through new and delete.
    static test_support::ScratchDir* dir_;
    static std::string db_;
};

test_support::ScratchDir* EvalTool::dir_ = nullptr;
std::string EvalTool::db_;

// One aggregate check. `kind` is the type word the tool prints, followed by a space, before the
// value.
struct ToolAggregateCase {
    const char* expression;
    const char* sql;
    const char* kind;
};

TEST_F(EvalTool, AggregatesEqualTheSqlAggregates) {
    const ToolAggregateCase cases[] = {
        {"SUM(amount)", "SELECT SUM(amount) FROM orders", "FLOAT"},
        {"SUM(qty)", "SELECT SUM(qty) FROM orders", "INTEGER"},
        {"COUNT", "SELECT COUNT(*) FROM orders", "INTEGER"},
        {"AVERAGE(amount)", "SELECT AVG(amount) FROM orders", "FLOAT"},
        {"AVERAGE(qty)", "SELECT AVG(qty) FROM orders", "FLOAT"},
        {"MAX(amount)", "SELECT MAX(amount) FROM orders", "FLOAT"},
        {"MIN(amount)", "SELECT MIN(amount) FROM orders", "FLOAT"},
        {"MAX(qty)", "SELECT MAX(qty) FROM orders", "INTEGER"},
        {"MIN(qty)", "SELECT MIN(qty) FROM orders", "INTEGER"},
        {"MAX(name)", "SELECT MAX(name) FROM orders", "STRING"},
        {"MIN(name)", "SELECT MIN(name) FROM orders", "STRING"},
    };
    for (const ToolAggregateCase& c : cases) {
        auto got = tool("--aggregate", c.expression);
        auto want = sqlite(c.sql);
        // An aggregate gives exactly one line on each side; comparing by index below relies on
        // this.
        ASSERT_EQ(got.size(), 1u) << c.expression;
        ASSERT_EQ(want.size(), 1u) << c.sql;
        const std::string kind = std::string(c.kind) + " ";
        // The type word is checked first, then stripped, so only the value is compared with
        // sqlite3.
        ASSERT_EQ(got[0].substr(0, kind.size()), kind) << c.expression << ": " << got[0];
        std::string value = got[0].substr(kind.size());
        if (std::string(c.kind) == "FLOAT") {
            double a = StrToFloat(value), b = StrToFloat(want[0]);
            // FLOAT values are compared as numbers, not text, with a relative bound of 1e-13 plus
            // 1e-12 absolute. For example, b = 40000 allows a difference of about 4e-9. INTEGER
            // and STRING must match exactly.
            EXPECT_NEAR(a, b, std::fabs(b) * 1e-13 + 1e-12) << c.expression;
        } else {
            EXPECT_EQ(value, want[0]) << c.expression;
        }
    }
}

TEST_F(EvalTool, StringFunctionsEqualTheSqlFunctionsRowByRow) {
    // Each tool expression is paired with the SQL that must give the same text. The tool's COPY
    // offset 0 is matched against sqlite's substr position 1, and PRETTY against capitalising the
    // first letter and lowering the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"UPPER(name)", "upper(name)"},
        {"LOWER(name)", "lower(name)"},
        {"COPY(name, 2, 3)", "substr(name, 2, 3)"},
        {"COPY(name, 0, 4)", "substr(name, 1, 4)"},
        {"PRETTY(name)", "upper(substr(name, 1, 1)) || lower(substr(name, 2))"},
        {"UPPER(name) + '/' + STR(qty)", "upper(name) || '/' || qty"},
    };
    for (const auto& [expression, sql] : cases) {
        auto got = tool("--each", expression);
        auto want = sqlite(std::string("SELECT ") + sql + " FROM orders ORDER BY id");
        // Every record prints, including the four with empty names, so both sides must have 400
        // lines.
        ASSERT_EQ(got.size(), 400u) << expression;
        ASSERT_EQ(want.size(), 400u) << sql;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], "STRING " + want[i]) << expression << " row " << i + 1;
    }
}

TEST_F(EvalTool, RunningTotalsPerRecordAndReportVariables) {
    // COUNT under --each is a running count: record n prints n.
    auto got = tool("--each", "COUNT");
    ASSERT_EQ(got.size(), 400u);
    EXPECT_EQ(got[0], "INTEGER 1");
    EXPECT_EQ(got[399], "INTEGER 400");
    // Without --db the expression is evaluated once. Each --env defines a report variable that
    // later ones can use: RATE is 0.5, DOUBLE is 0.5 * 4 = 2, and DOUBLE + 1 is 3.
    auto r = run_split(report_tool() +
                       " eval --env 'RATE=0.5' --env 'DOUBLE=RATE * 4' 'DOUBLE + 1'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "FLOAT 3\n");
    // A division by zero is printed as an ERROR value on stdout and makes the exit status 1.
    r = run_split(report_tool() + " eval '1 / 0'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR Cannot divide by 0\n");
}

// A chain of report variables, each using the one before inside `wrap`
// parentheses, evaluates to its end; one too deep for the stack gives an
// error value, not a crash.
TEST_F(EvalTool, ChainsOfReportVariables) {
    struct Case {
        int length;
        int wrap;
        const char* want;
    };
    const Case cases[] = {
        {1000, 0, "INTEGER 1000\n"},
        {4, 100, "INTEGER 304\n"},
        {20000, 0, "ERROR Error in expression : "},
        {200, 500, "ERROR Error in expression : "},
    };
    for (const Case& c : cases) {
        // Builds the opening half of the wrap: "1+(" repeated c.wrap times, balanced by the c.wrap
        // closing parentheses below.
        const std::string open = [&] {
            std::string s;
            for (int i = 0; i < c.wrap; ++i) s += "1+(";
            return s;
        }();
        const std::string close(static_cast<std::size_t>(c.wrap), ')');
        // Link Vi is open + V(i-1) + "+1" + close, so each link adds wrap + 1. For {4, 100}: V0 =
        // 1, and V1 to V3 each add 101, giving 1 + 303 = 304. For {1000, 0}: 999 links each add 1,
        // giving 1000.
        std::string command = report_tool() + " eval --env V0=1";
        for (int i = 1; i < c.length; ++i)
            command += " --env " + shell_quote("V" + std::to_string(i) + "=" + open + "V" + std::to_string(i - 1) +
                                               "+1" + close);
        // Evaluates the last link, which pulls in the whole chain.
        command += " V" + std::to_string(c.length - 1) + "\n";
        // Too long for one shell argument: the shell reads it from a file.
        const std::string script = *dir_ / ("chain" + std::to_string(c.length) + ".sh");
        test_support::write_file(script, command);
        auto r = run_split("sh " + shell_quote(script));
        // Cases whose expected text starts with ERROR must exit with status 1, all others with 0.
        const bool error = std::string(c.want).rfind("ERROR", 0) == 0;
        EXPECT_EQ(r.status, error ? 1 : 0) << c.length << ": " << r.err;
        // Only a prefix is compared, because the text after "Error in expression : " is not fixed
        // by these cases.
        EXPECT_EQ(r.out.substr(0, std::string(c.want).size()), c.want) << c.length << " x " << c.wrap;
    }
}

// Report variables that each use the next one twice (V0 = V1 + V1, ...):
// each is computed once per evaluation, and anew for every record, so forty
// of them over the 400 orders give each record's own value.
TEST_F(EvalTool, VariablesThatDoubleEachOtherFollowEveryRecord) {
    std::string env;
    // V0 to V38 each equal the next variable twice over, and V39 is qty. Thirty-nine doublings
    // make V0 equal to qty times 2^39 = 549755813888.
    for (int i = 0; i < 39; ++i)
        env += " --env " + shell_quote("V" + std::to_string(i) + "=V" + std::to_string(i + 1) + " + V" +
                                       std::to_string(i + 1));
    env += " --env " + shell_quote("V39=[qty] * 1.0");
    // Two that use each other: the recursion is found however often they are named.
    env += " --env " + shell_quote("R1=R2 + R2") + " --env " + shell_quote("R2=R1 * 2");
    // An error value makes the command fail.
    auto each = [&](const std::string& expression, int status = 0) {
        auto r = run_split(report_tool() + " eval --db " + shell_quote(db_) + " --sql " +
                           shell_quote("SELECT * FROM orders ORDER BY id") + " --each" + env + " -- " +
                           shell_quote(expression));
        EXPECT_EQ(r.status, status) << r.err;
        return output_lines(r.out);
    };
    // The qty column read by sqlite3 in the same id order gives the expected value for each line.
    const std::vector<std::string> qty = sqlite("SELECT qty FROM orders ORDER BY id");
    const std::vector<std::string> values = each("V0");
    ASSERT_EQ(values.size(), qty.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], "FLOAT " + FloatToStr(std::stod(qty[i]) * 549755813888.0)) << i;
    // V0 is twice V1, so V0 - V1 - V1 is 0 on every record.
    for (const std::string& z : each("V0 - V1 - V1")) EXPECT_EQ(z, "FLOAT 0");
    // The recursive pair still prints one line per record, which the size check confirms, but the
    // run fails with status 1.
    const std::vector<std::string> recursive = each("R1 + R2", 1);
    ASSERT_EQ(recursive.size(), qty.size());
    EXPECT_EQ(recursive.front(), "ERROR Recursive calls not allowed");
}

TEST_F(EvalTool, BadArgumentsAndDatabasesAreClearErrors) {
    const std::string tool = report_tool() + " eval ";
    auto r = run_split(tool);
    // Usage errors exit with status 2: no expression, --each without a database, --db without
    // --sql, --env with no '=', and an unknown option.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: report-tool eval"), std::string::npos);
    EXPECT_EQ(run_split(tool + "--each 1").status, 2);
    EXPECT_EQ(run_split(tool + "--db x.db 1").status, 2);
    EXPECT_EQ(run_split(tool + "--env NOEQUALS 1").status, 2);
    EXPECT_EQ(run_split(tool + "--bogus 1").status, 2);

    const std::string missing = *dir_ / "missing.db";
    r = run_split(tool + "--db " + shell_quote(missing) + " --sql 'SELECT 1' 1");
    EXPECT_EQ(r.status, 1);
    // The message is fixed and does not name the path.
    EXPECT_EQ(r.err, "report-tool: no such database: no file has the name given\n");
    // The tool must not create the file while trying to open it, which sqlite would otherwise do
    // by default.
    EXPECT_FALSE(FileExists(missing));  // never created by asking

    // A query that names an unknown column fails with status 1 and prints some message on stderr.
    r = run_split(tool + "--db " + shell_quote(db_) + " --sql 'SELECT nope FROM orders' 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
}

// An expression that evaluates to an error prints it and fails: once, or on
// any record of --each.
// No message shows a database argument that is not an existing file's
// name, nor a password: not a connection string that fails (it was shown as
// a missing file's name, the password with it), nor a mistyped one that is
// no file ("Password:..." for "Password=...").
TEST_F(EvalTool, ADatabaseArgumentIsShownOnlyWhenItIsAFile) {
    // Each argument is text that looks like a connection string and names no file. stderr must
    // start with the tool's prefix and contain neither the password value nor the host part.
    for (const char* db :
         {"DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;PWD=S3cr3tZ", "Data Source=127.0.0.1,1;User ID=sa;Password=S3cr3tZ",
          "Password:S3cr3tZ", "DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;PWD:S3cr3tZ", "PWD=S3cr3tZ"}) {
        SCOPED_TRACE(db);
        const auto r = run_split(report_tool() + " eval --db " + shell_quote(db) + " --sql 'select 1' --each a");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("report-tool: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("S3cr3tZ"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("127.0.0.1"), std::string::npos) << r.err;
    }
}

TEST_F(EvalTool, AnErrorValueIsAFailure) {
    const std::string tool = report_tool() + " eval ";
    struct Case {
        std::string args;
        std::string first_line;
        int status;
    } cases[] = {
        {"'1 +'", "ERROR Illegal character in numeric contant \"1 +\"", 1},
        {"'custumer'", "ERROR Unknown function : CUSTUMER", 1},
        {"'1 + 1'", "INTEGER 2", 0},
        {"--db " + shell_quote(db_) + " --sql 'SELECT qty FROM orders ORDER BY id' --each 'IF(qty > 0, qty, 1 / 0)'", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run_split(tool + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.first_line.empty()) {
            // Only the first line of stdout is compared, and it must match verbatim.
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
        }
    }
}

TEST_F(EvalTool, TheDatabaseIsOpenedReadOnly) {
    // A snapshot of the count, the qty sum and the least name, taken before any write is tried.
    const std::string before = sqlite("SELECT count(*), sum(qty), min(name) FROM orders").at(0);
    // The RETURNING forms yield rows as a SELECT does, so these cases cannot pass just because a
    // statement returns no rows.
    const char* changes[] = {
        "DELETE FROM orders",
        "DELETE FROM orders RETURNING id",
        "UPDATE orders SET qty = 0 RETURNING qty",
        "INSERT INTO orders(id) VALUES (9999) RETURNING id",
        "DROP TABLE orders",
        "PRAGMA user_version = 7",
    };
    for (const char* sql : changes) {
        // Each statement is tried once evaluated, once with --each and once with --aggregate.
        // Every try must fail with status 1 and a message.
        for (const char* mode : {"", "--each ", "--aggregate "}) {
            auto r = run_split(report_tool() + " eval --db " + shell_quote(db_) + " --sql " + shell_quote(sql) + " " +
                               mode + "COUNT");
            EXPECT_EQ(r.status, 1) << sql << " " << mode << r.out;
            EXPECT_FALSE(r.err.empty()) << sql;
        }
    }
    EXPECT_EQ(sqlite("SELECT count(*), sum(qty), min(name) FROM orders").at(0), before);
    EXPECT_EQ(sqlite("PRAGMA user_version").at(0), "0");
}

}  // namespace

namespace {

// en_US and pt_BR compiled once for the whole program, found through LOCPATH.
const std::string& compiled_locales() {
    // Function-local statics: the locales are compiled on the first call only, and the directory
    // lives until the program exits.
    static test_support::ScratchDir dir("eval-locales");
    static const std::string path = [] {
        for (const char* name : {"en_US", "pt_BR"}) {
            const int status = test_support::run_status("localedef -i " + std::string(name) + " -f UTF-8 " +
                                                        shell_quote(dir / (std::string(name) + ".UTF-8")) + " 2>/dev/null");
            // localedef output is discarded, so its status is the only sign of a failure.
            EXPECT_EQ(status, 0) << name;
        }
        return dir.path();
    }();
    return path;
}

}  // namespace

// Dates and masks follow one rule: the locale the environment names when the
// system has it, else '.' decimals, ',' thousands and dd/mm/yyyy, the same
// under cron's C locale, C.UTF-8 and no locale at all.
TEST(EvalToolLocale, DatesAndMasksFollowANamedLocaleElseTheDefaults) {
    // LOCPATH points the tool at the compiled locales, so en_US and pt_BR exist even when the
    // system lacks them.
    const std::string locpath = compiled_locales();
    struct Case {
        const char* environment;
        const char* date_format;  // for date(1)
        const char* amount;
    } cases[] = {
        {"LC_ALL=C", "+%d/%m/%Y", "40,616.06"},
        {"LC_ALL=POSIX", "+%d/%m/%Y", "40,616.06"},
        {"-u LC_ALL LANG=C.UTF-8", "+%d/%m/%Y", "40,616.06"},
        {"-u LC_ALL -u LANG -u LC_TIME -u LC_NUMERIC", "+%d/%m/%Y", "40,616.06"},
        {"LC_ALL=xx_NOWHERE.UTF-8", "+%d/%m/%Y", "40,616.06"},
        {"LC_ALL=en_US.UTF-8", "+%m/%d/%Y", "40,616.06"},
        {"LC_ALL=pt_BR.UTF-8", "+%d/%m/%Y", "40.616,06"},
        {"-u LC_ALL LANG=C LC_NUMERIC=pt_BR.UTF-8 LC_TIME=en_US.UTF-8", "+%m/%d/%Y", "40.616,06"},
    };
    const std::string tool = shell_quote(test_support::tool_path("report-tool"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        // The LSAN suppressions file is passed in the environment of every run.
        const std::string env = "env " + std::string(c.environment) + " LOCPATH=" + shell_quote(locpath) +
                                " LSAN_OPTIONS=suppressions=" +
                                shell_quote(test_support::source_path("report/tool/tests/locpath.supp")) + " " +
                                tool + " eval ";
        const auto date = run_split(env + "DATE");
        // The expected date comes from date(1) with the case's format: month first for en_US time,
        // day first otherwise.
        const std::string today = test_support::capture(std::string("date ") + shell_quote(c.date_format));
        EXPECT_EQ(date.status, 0) << date.err;
        EXPECT_EQ(date.out, "STRING " + today);
        // Mask '#,##0.00' on 40616.06: pt_BR numbers give "40.616,06", and every other case gives
        // "40,616.06".
        const auto masked = run_split(env + shell_quote("FORMATNUMERIC('#,##0.00', 40616.06)"));
        EXPECT_EQ(masked.out, std::string("STRING ") + c.amount + "\n");
    }
}
