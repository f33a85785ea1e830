// report-tool support ...: the tables as a person sees them.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using test_support::output_lines;

// Unsets LC_ALL, LC_MESSAGES and LANG, so only the variable a case passes in env chooses the
// locale; an empty env runs with none of them set.
std::string tool(const std::string& env, const std::string& args) {
    return "env -u LC_ALL -u LC_MESSAGES -u LANG " + env + " " + test_support::shell_quote(test_support::tool_path("report-tool")) + " " + args;
}

}  // namespace

// Each case runs one support table and checks its row count and the start of one chosen row, so
// only translations, paper records and PDF defaults named in the table are pinned.
TEST(ReportTool, SupportTables) {
    struct Case {
        const char* env;
        const char* args;
        std::size_t rows;
        std::size_t row;
        const char* text;
    } cases[] = {
        {"LANG=pt_BR.UTF-8", "support messages", 76, 0, "0\tImprimindo o relatório..."},
        {"LC_ALL=fr_FR.UTF-8", "support messages", 76, 4, "4\tInvalid printer path"},
        {"LANG=de_DE.UTF-8", "support messages", 76, 75, "75\tDirection"},
        {"", "support papers", 141, 4, "4\tA4 210 x 297 mm\t210\t297\t9\tcoded"},
        {"", "support papers", 141, 36, "36\t9x11 228.6 x 279.4 mm\t228.6\t279.4\t44\tcoded"},
        {"", "support papers", 141, 140, "140\tUser Defined\t0\t0\t256\tcoded"},
        {"", "support papers", 141, 0, "0\tA0 841 x 1189 mm\t841\t1189\t0\temulated"},
        {"", "support pdf-defaults", 9, 4, "DocumentInfo.Creator\tReportSupport v3.23"},
        {"", "support pdf-defaults", 9, 8, "TextControl.TabSize\t8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        // status, out and err come back separately, so the checks below can require an empty
        // stderr even when the command succeeds.
        const auto r = test_support::run_split(tool(c.env, c.args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto rows = output_lines(r.out);
        // An assert, not an expect, so a short table stops the case before rows[c.row] is indexed
        // out of range.
        ASSERT_EQ(rows.size(), c.rows);
        // Compares only a prefix: for row 4 of papers, the line must begin with "4\tA4 210 x 297
        // mm\t210\t297\t9\tcoded", and anything after it is not checked.
        EXPECT_EQ(rows[c.row].substr(0, std::string(c.text).size()), c.text);
    }
}

// A missing, incomplete, extra or unknown argument must end with status 2, print nothing on
// stdout, and show the usage on stderr.
TEST(ReportTool, UnknownCommandsPrintTheUsage) {
    for (const char* args : {"", "support", "support tables", "support papers extra", "nonsense"}) {
        SCOPED_TRACE(args);
        const auto r = test_support::run_split(tool("", args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: report-tool"), std::string::npos) << r.err;
    }
}

// report-tool support glyphs: name, TAB, four hexadecimal digits, one record
// a line in stored order.
TEST(GlyphTable, ToolListsEveryRecord) {
    const test_support::SplitResult r =
        test_support::run_split(test_support::shell_quote(test_support::tool_path("report-tool")) + " support glyphs");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected =
        test_support::read_file(test_support::source_path("report/print/tests/data/glyph-list-1.2.txt"));
    // The reference list separates its fields with ';' and the tool with TAB, so every ';' becomes
    // a TAB before the whole output is compared.
    std::replace(expected.begin(), expected.end(), ';', '\t');
    EXPECT_EQ(r.out, expected);
}
