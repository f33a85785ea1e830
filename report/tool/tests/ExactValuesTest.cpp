// A value is printed as the database keeps it or not at all: layouts
// written by hand in JSON, run by report-tool over SQLite files that
// sqlite3 makes, read directly (--db) and through the SQLite ODBC driver
// (a DatabaseName of DRIVER=SQLite3), their PDFs read back by pdftotext.

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {

SplitResult run_report_tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                     shell_quote(tool_path("report-tool")) + " " + args);
}

// A list of t's rows, "row ID: N" each, and the total of n in the summary.
std::string list_layout(const std::string& dataset_properties) {
    return R"J({"class": "TBandReport", "name": "R", "properties": {"DataSet": "Data"},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "Line", "properties":
                 {"Expression": "'row ' + STR(Data.id) + ': ' + STR(Data.n)", "Size": {"Values": ["50", "0", "0", "1500"]},
                  "AutoSize": false}}]},
  {"class": "TBRBand", "name": "SummaryBand1", "properties": {"BandType": "rbSummary", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "Total", "properties":
                 {"Expression": "'total ' + STR(SUM(Data.n))", "Size": {"Values": ["50", "0", "0", "1500"]},
                  "AutoSize": false}}]},
  {"class": "TQuery", "name": "Data", "properties": {)J" +
           dataset_properties + R"(}}
 ]})";
}

struct Route {
    const char* what;
    std::string properties;  // the query's properties besides its SQL
    std::string db_argument;
};

// The two ways a layout reads an SQLite file: the library itself, and the
// SQLite ODBC driver.
std::vector<Route> routes(const std::string& db, const std::string& field_kinds = "") {
    const std::string kinds = field_kinds.empty() ? "" : R"("FieldKinds": [")" + field_kinds + R"("], )";
    return {{"read directly", kinds, " --db " + shell_quote(db)},
            {"through ODBC", kinds + R"("DatabaseName": "DRIVER=SQLite3;Database=)" + db + R"(", )", ""}};
}

std::string sql() { return R"("SQL": ["select id, n from t order by id"])"; }

std::vector<std::string> pdf_lines(const std::string& pdf) {
    return output_lines(capture("pdftotext -layout " + shell_quote(pdf) + " - | tr -d '\\f' | sed 's/^ *//' | grep ."));
}

}  // namespace

// SQLite keeps a real (2.5, -0.7, 1e20) as it is in an INTEGER column, and a
// text of such a number in a column read as an integer (FieldKinds): no
// integer holds it, so the run ends naming the dataset, the field and the
// row, and writes nothing, read directly and through the driver alike; it is never printed cut (2, 0,
// 9223372036854775807, or 1 through the driver).
TEST(ExactValues, ANumberNoIntegerHoldsEndsTheRun) {
    ScratchDir dir("report-exact");
    struct Case {
        const char* what;
        std::string column, value, kinds, printed;
    };
    const Case cases[] = {
        {"a half", "integer", "2.5", "", "2.5"},
        {"a negative fraction", "integer", "-0.7", "", "-0.7"},
        {"past 64 bits", "integer", "1e20", "", "e+20"},
        // -2^63 as a real: through the driver its text of 15 digits reads
        // back past the least integer, so neither path takes it as one.
        {"-2^63 as a real", "integer", "-9223372036854775808.0", "", "e+18"},
        {"text of a fraction read as an integer", "text", "'2.5'", "n=ftInteger", "2.5"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const std::string db = dir / ("t" + std::to_string(++made) + ".db");
        ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) + " \"create table t(id integer primary key, n " + c.column +
                             "); insert into t(n) values (4), (" + c.value + "), (5);\""),
                  0);
        for (const Route& route : routes(db, c.kinds)) {
            SCOPED_TRACE(std::string(c.what) + ", " + route.what);
            const std::string layout = dir / "layout.json", out = dir / "out.pdf";
            write_file(layout, list_layout(route.properties + sql()));
            const SplitResult r = run_report_tool("run " + shell_quote(layout) + route.db_argument + " --pdf " + shell_quote(out));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Data: field n, row 2: '"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.printed + "' is not an integer"), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(out));
        }
    }
}

// What an integer holds exactly still prints: a whole real (3.0) in an
// INTEGER column, and a text of digits read as an integer; and a column of
// reals read as ftFloat prints them and adds them up as they are.
TEST(ExactValues, WholeNumbersPrintAndRealsReadAsFloatsAddUp) {
    ScratchDir dir("report-exact");
    const std::string db = dir / "t.db";
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " \"create table t(id integer primary key, n integer); insert into t(n) values (4), (3.0), (' 7 ');"
                         " create table f(id integer primary key, n integer); insert into f(n) values (10), (2.5), (12.5);\""),
              0);
    for (const Route& route : routes(db)) {
        SCOPED_TRACE(route.what);
        const std::string layout = dir / "layout.json", out = dir / "out.pdf";
        write_file(layout, list_layout(route.properties + sql()));
        SplitResult r = run_report_tool("run " + shell_quote(layout) + route.db_argument + " --pdf " + shell_quote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pdf_lines(out), (std::vector<std::string>{"row 1: 4", "row 2: 3", "row 3: 7", "total 14"}));
    }
    for (const Route& route : routes(db, "n=ftFloat")) {
        SCOPED_TRACE(std::string(route.what) + ", as ftFloat");
        const std::string layout = dir / "layout.json", out = dir / "out.pdf";
        write_file(layout, list_layout(route.properties + R"("SQL": ["select id, n from f order by id"])"));
        SplitResult r = run_report_tool("run " + shell_quote(layout) + route.db_argument + " --pdf " + shell_quote(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pdf_lines(out), (std::vector<std::string>{"row 1: 10", "row 2: 2.5", "row 3: 12.5", "total 25"}));
    }
}
