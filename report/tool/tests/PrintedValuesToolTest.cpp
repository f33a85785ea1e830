// What report-tool prints of the values it is given: text in any script,
// numbers of every size, text where numbers were expected. The shipped
// example layout over databases made with sqlite3; PDFs read back with
// poppler-utils (pdftotext) and qpdf.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

using namespace test_support;

namespace {

std::string printed_tool() { return shell_quote(tool_path("report-tool")); }

SplitResult run_printed_tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR LC_ALL=C " + printed_tool() + " " + args);
}

std::string example() { return source_path("examples/orders.json"); }

// A shop whose orders are the given SQL values: "(customer, total)" each.
void make_printed_shop(const std::string& db, const std::string& values, const std::string& table =
                                                                      "create table orders(id integer primary key, "
                                                                      "customer text, total real);") {
    const std::string sql = table + "insert into orders(customer, total) values " + values + ";";
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) + " " + shell_quote(sql)), 0);
}

// The text of a PDF without its blanks (a box drawn for a missing character
// may stand apart from its neighbours).
std::string packed_text(const std::string& pdf) {
    std::string text = capture("pdftotext " + shell_quote(pdf) + " -");
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return text;
}

}  // namespace

// Names in scripts no installed font holds (Devanagari, Bengali, Tamil),
// and a caption in one, print in a PDF, by a run and from stored pages: each
// such character is the missing-character box of its font and reads back as
// U+FFFD; the other text is whole.
TEST(PrintedValues, TextInScriptsWithoutAFontPrints) {
    for (const char* cp : {"930", "9b0", "bb0"})
        if (!capture(std::string("fc-list ':charset=") + cp + "' family").empty())
            GTEST_SKIP() << "an installed font holds U+0" << cp;
    ScratchDir dir("report-scripts");
    const std::string db = dir / "shop.db", layout = dir / "orders.json", brp = dir / "orders.brp";
    make_printed_shop(db, "('\u0930\u093E\u092E', 12.5), ('Bruno', 7), ('\u09B0\u09BE\u09AE', 1), ('\u0BB0\u0BBE\u0BAE\u0BCD', 2)");
    std::string json = read_file(example());
    const std::string caption = R"("Caption": "Orders")";
    const auto at = json.find(caption);
    ASSERT_NE(at, std::string::npos);
    json.replace(at, caption.size(), "\"Caption\": \"Orders \u0931\"");
    write_file(layout, json);

    const std::string runPdf = dir / "run.pdf", printPdf = dir / "print.pdf";
    SplitResult r = run_printed_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(runPdf));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_printed_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --brp " + shell_quote(brp));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_printed_tool("print " + shell_quote(brp) + " --pdf " + shell_quote(printPdf));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& pdf : {runPdf, printPdf}) {
        SCOPED_TRACE(pdf);
        EXPECT_EQ(run_status("qpdf --check " + shell_quote(pdf) + " >/dev/null"), 0);
        const std::string text = packed_text(pdf);
        // One box for each of the 1 + 3 + 3 + 4 characters no font holds.
        size_t boxes = 0;
        for (size_t at = text.find("\uFFFD"); at != std::string::npos; at = text.find("\uFFFD", at + 1)) ++boxes;
        EXPECT_EQ(boxes, 11u) << text;
        for (const char* want : {"Orders", "Bruno", "12.50", "7.00", "1.00", "2.00", "Totalofallorders22.50"})
            EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
}

// Text that no installed font holds (Thai, Devanagari) is seen as a box
// for each such character, in every font and style: the fonts whose missing
// glyph is blank (Times New Roman in every style, Arial italic and bold
// italic) too, in a PDF (pdftoppm) and in a stored page rendered as PNG;
// and reads back as U+FFFD.
TEST(PrintedValues, CharactersNoFontHoldsAreSeenAsBoxes) {
    for (const char* cp : {"e44", "930"})
        if (!capture(std::string("fc-list ':charset=") + cp + "' family").empty())
            GTEST_SKIP() << "an installed font holds U+0" << cp;
    ScratchDir dir("report-boxes");
    struct Line {
        const char* font;
        const char* style;
        const char* text;
    };
    const Line lines[] = {
        {"Times New Roman", "", "[\u0e44\u0e17\u0e22]"},
        {"Times New Roman", R"("fsBold")", "[\u0e44\u0e17\u0e22]"},
        {"Times New Roman", R"("fsItalic")", "[\u0e44\u0e17\u0e22]"},
        {"Times New Roman", R"("fsBold", "fsItalic")", "[\u0e44\u0e17\u0e22]"},
        {"Arial", R"("fsItalic")", "[\u0e44\u0e17\u0e22]"},
        {"Arial", R"("fsBold", "fsItalic")", "[\u0e44\u0e17\u0e22]"},
        {"Arial", "", "[\u0e44\u0e17\u0e22]"},
        {"Times New Roman", "", "[\u0930\u093e\u092e]"},
    };
    // One label a line, 12 mm apart, 80 mm wide, from the page's 10 mm margins.
    std::string controls;
    for (std::size_t i = 0; i < std::size(lines); ++i)
        controls += std::string(i ? "," : "") + R"({"class": "TBRLabel", "name": "L)" + std::to_string(i) +
                    R"(", "properties": {"Caption": ")" + lines[i].text + R"(", "FontSize": 20, "AutoSize": false,
                      "Font": {"Name": ")" + lines[i].font + R"(", "Style": [)" + lines[i].style + R"(]},
                      "Size": {"Values": ["100", "0", ")" + std::to_string(i * 120) + R"(", "800"]}}})";
    const std::string layout = dir / "boxes.json", pdf = dir / "boxes.pdf", brp = dir / "boxes.brp";
    write_file(layout, R"({"class": "TBandReport", "name": "R", "properties": {"Page": {"PaperSize": "A4"}},
      "children": [{"class": "TBRBand", "name": "DetailBand1",
        "properties": {"BandType": "rbDetail", "Size": {"Values": ["1000", "1900"]}}, "children": [)" +
                           controls + "]}]}");
    ASSERT_EQ(run_printed_tool("run " + shell_quote(layout) + " --pdf " + shell_quote(pdf)).status, 0);
    ASSERT_EQ(run_printed_tool("run " + shell_quote(layout) + " --brp " + shell_quote(brp)).status, 0);
    ASSERT_EQ(run_printed_tool("pages render " + shell_quote(brp) + " 1 " + shell_quote(dir / "render.png")).status, 0);
    ASSERT_EQ(run_status("pdftoppm -r 96 -png -singlefile " + shell_quote(pdf) + " " + shell_quote(dir / "pdf")), 0);
    for (const std::string& png : {dir / "pdf.png", dir / "render.png"}) {
        for (std::size_t i = 0; i < std::size(lines); ++i) {
            SCOPED_TRACE(png + ": " + lines[i].font + " " + lines[i].style + " " + lines[i].text);
            // The label's box at 96 pixels to the inch (254 native units).
            auto px = [](int native) { return std::to_string(native * 96 / 254); };
            const int top = 100 + int(i) * 120;
            const std::vector<std::string> said = output_lines(capture(
                oracle_command("ink_middle.py") + " " + shell_quote(png) + " " + px(100) + " " + px(top) + " " +
                px(900) + " " + px(top + 100)));
            ASSERT_EQ(said.size(), 2u);
            // The brackets print at both ends, the boxes between them.
            EXPECT_NE(said[0], "span none");
            EXPECT_NE(said[1], "middle 0") << said[0];
        }
    }
    const std::string text = packed_text(pdf);
    size_t boxes = 0;
    for (size_t at = text.find("\uFFFD"); at != std::string::npos; at = text.find("\uFFFD", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 3u * std::size(lines)) << text;
}

// Whole numbers print with every digit, under the empty mask and a mask
// alike, past 32 bits and up to 64; text where a column holds numbers ends
// the run naming the dataset, the field, the row and the text (as a truth
// value that is none does), and the output stays as it was.
TEST(PrintedValues, NumbersPrintWholeOrSayWhyNot) {
    ScratchDir dir("report-numbers");
    const std::string layout = dir / "orders.json", pdf = dir / "out.pdf";
    std::string json = read_file(example());
    // The customer column shows a number through the empty mask.
    const std::string customer = R"("Expression": "Orders.customer", )";
    const auto at = json.find(customer);
    ASSERT_NE(at, std::string::npos);
    json.replace(at, customer.size(), R"("Expression": "Orders.customer", "Mask": "", )");
    // The total's column wide enough for 19 digits.
    const std::string total = R"(["50", "1600", "5", "400"])";
    const auto size = json.find(total);
    ASSERT_NE(size, std::string::npos);
    json.replace(size, total.size(), R"(["50", "1600", "5", "1100"])");
    write_file(layout, json);

    const std::string integers = "create table orders(id integer primary key, customer integer, total integer);";
    const std::string db = dir / "whole.db";
    make_printed_shop(db, "(9223372036854775807, 9223372036854775807), (-9223372036854775808, 2147483648), (7, -2147483649)",
              integers);
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) + " 'update orders set id = 2147483648 where id = 3'"), 0);
    SplitResult r = run_printed_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(pdf));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text =
        capture("pdftotext -layout " + shell_quote(pdf) + " - | sed 's/  */ /g; s/^ //'");
    for (const char* line : {"0001 9223372036854775807 9,223,372,036,854,775,807.00\n",
                             "0002 -9223372036854775808 2,147,483,648.00\n",
                             "2147483648 7 -2,147,483,649.00\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;

    struct Case {
        const char* what;
        std::string table, values, message;
    } cases[] = {
        {"text in an INTEGER column", integers, "(5, 1), ('x7', 2)", "Orders: field customer, row 2: 'x7' is not an integer"},
        {"text in a REAL column", "create table orders(id integer primary key, customer text, total real);",
         "('Ana', 'abc')", "Orders: field total, row 1: 'abc' is not a number"},
        {"text in a BIGINT column", "create table orders(id integer primary key, customer bigint, total real);",
         "('1e', 1)", "Orders: field customer, row 1: '1e' is not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir / "bad.db";
        std::remove(bad.c_str());
        make_printed_shop(bad, c.values, c.table);
        write_file(pdf, "yesterday");
        r = run_printed_tool("run " + shell_quote(layout) + " --db " + shell_quote(bad) + " --pdf " + shell_quote(pdf));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "report-tool: " + c.message + "\n");
        EXPECT_EQ(read_file(pdf), "yesterday");
    }
}
