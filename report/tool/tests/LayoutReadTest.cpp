// How a layout written by hand is read: its own variables beside the
// report's, child bands, and the layouts refused because they would drop
// rows. Driven as a user drives them: JSON layouts, report-tool run, the
// PDF's text read with pdftotext, a database made with sqlite3.

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {

SplitResult run_read_tool(const std::string& args) {
    return run_split("env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                     shell_quote(tool_path("report-tool")) + " " + args);
}

void make_read_orders(const std::string& db) {
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " \"create table orders(id integer primary key, customer text);"
                         " insert into orders(customer) values ('Ana'), ('Bruno'), ('Carla');\""),
              0);
}

// The words of a PDF's text, line by line as laid out, one string.
std::string pdf_words(const std::string& pdf) {
    std::string words, word;
    for (char c : capture("pdftotext -layout " + shell_quote(pdf) + " -") + " ") {
        if (c != ' ' && c != '\n' && c != '\f') {
            word += c;
            continue;
        }
        if (!word.empty()) words += (words.empty() ? "" : " ") + word;
        word.clear();
    }
    return words;
}

// Runs `json` as dir/layout.json over `db` into dir/out.pdf, which it
// answers; the run must succeed.
std::string run_read_pdf(const ScratchDir& dir, const std::string& db, const std::string& json) {
    const std::string file = dir / "layout.json", pdf = dir / "out.pdf";
    write_file(file, json);
    const SplitResult r = run_read_tool("run " + shell_quote(file) + " --db " + shell_quote(db) + " --pdf " + shell_quote(pdf));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return pdf;
}

// A control printing `expression`.
std::string expr(const std::string& name, const std::string& expression) {
    return R"({"class": "TBRExpr", "name": ")" + name + R"(", "properties": {"Expression": ")" + expression +
           R"(", "Size": {"Values": ["50", "0", "0", "800"]}}})";
}

// A report over the orders with one detail band (printing "D" and the id)
// and the given bands; `report_properties` and `detail_properties` are put
// in front of the report's and the detail band's own.
std::string read_layout(const std::string& bands, const std::string& report_properties = "",
                   const std::string& detail_properties = "") {
    return R"({"class": "TBandReport", "name": "R", "properties": {)" + report_properties +
           R"("ReportTitle": "Orders", "DataSet": "Orders"},
 "children": [
  {"class": "TBRBand", "name": "DetailBand1",
   "properties": {)" + detail_properties + R"("BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [)" + expr("IdExpr", "'D' + STR(Orders.id)") + R"(]},
  )" + bands + R"(
  {"class": "TQuery", "name": "Orders", "properties": {"SQL": ["select id from orders order by id"]}}]})";
}

// A band of `cls` with its own properties, printing `expression`.
std::string band(const std::string& cls, const std::string& name, const std::string& properties,
                 const std::string& expression) {
    return R"({"class": ")" + cls + R"(", "name": ")" + name + R"(", "properties": {)" + properties +
           R"("Size": {"Values": ["60", "1900"]}}, "children": [)" + expr(name + "Expr", expression) + "]},";
}

std::string child(const std::string& name, const std::string& parent, const std::string& more = "") {
    return band("TBRChildBand", name, R"("ParentBand": ")" + parent + R"(", )" + more, "'" + name + "'");
}

}  // namespace

// A scratch folder with the orders database (three rows).
class LayoutRead : public ::testing::Test {
protected:
    void SetUp() override { make_read_orders(db); }
    ScratchDir dir{"report-layout-read"};
    const std::string db = dir / "shop.db";
};

// The report's variables stay when a layout brings entries of its own:
// those are added to PAGENUMBER, COLUMNNUMBER and REPORTTITLE, in a run and
// in the builder's validation against the layout.
TEST_F(LayoutRead, ALayoutsOwnFunctionsAreAddedToTheReportVariables) {
    const std::string file = dir / "layout.json";
    const std::string footer = band("TBRBand", "PageFooterBand1", R"("BandType": "rbPageFooter", )",
                                    "REPORTTITLE + ' page ' + STR(PAGENUMBER) + ' column ' + STR(COLUMNNUMBER) + "
                                    "' x ' + STR(X)");
    EXPECT_EQ(pdf_words(run_read_pdf(dir, db, read_layout(footer, R"("Functions": {"Strings": ["X"], "DATA": ["40 + 2"]}, )"))),
              "D1 D2 D3 Orders page 1 column 1 x 42");

    struct Case {
        const char* expression;
        const char* out;
    };
    for (const Case& c : {Case{"'PAGENUMBER + X'", "There are no errors. The result is : 42\n"},
                          Case{"COLUMNNUMBER", "There are no errors. The result is : 0\n"},
                          Case{"REPORTTITLE", "There are no errors. The result is : \n"}}) {
        SCOPED_TRACE(c.expression);
        const SplitResult v = run_read_tool("builder --layout " + shell_quote(file) + " --db " + shell_quote(db) + " --validate " + c.expression);
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_EQ(v.out, c.out);
    }
}

// A child band stored with the layout prints after the band that names it
// as its ParentBand, whether that band states HasChild or not, and so does
// a chain of them. HasChild stated with no child band stored gives the band
// an empty one, as setting it does.
TEST_F(LayoutRead, StoredChildBandsPrintAfterTheirBand) {
    struct Case {
        const char* what;
        std::string json;
        const char* words;
    };
    const Case cases[] = {
        {"HasChild stated", read_layout(child("C", "DetailBand1"), "", R"("HasChild": true, )"), "D1 C D2 C D3 C"},
        {"HasChild left out", read_layout(child("C", "DetailBand1")), "D1 C D2 C D3 C"},
        {"a chain", read_layout(child("C", "DetailBand1", R"("HasChild": true, )") + child("G", "C"), "",
                           R"("HasChild": true, )"),
         "D1 C G D2 C G D3 C G"},
        {"a chain stored child first", read_layout(child("G", "C") + child("C", "DetailBand1")), "D1 C G D2 C G D3 C G"},
        {"HasChild without a child band", read_layout("", "", R"("HasChild": true, )"), "D1 D2 D3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pdf_words(run_read_pdf(dir, db, c.json)), c.words);
    }
}

// Layouts whose bands could not all print as written are refused when they
// are read, naming the components, by every command that reads a layout;
// nothing is written.
TEST_F(LayoutRead, LayoutsThatWouldDropBandsOrRowsAreRefused) {
    const std::string file = dir / "layout.json";
    const std::string rows2 = R"({"class": "TQuery", "name": "Rows2", "properties": {"SQL": ["select 1"]}},)";
    auto sub = [](const std::string& name, const std::string& master) {
        return band("TBRSubDetail", name, R"("Master": ")" + master + R"(", "DataSet": "Orders", )", "'" + name + "'");
    };
    // A component of `cls` named Inner read among the detail band's
    // children, or among its control's.
    auto nested = [](const std::string& cls, bool in_control) {
        const std::string inner = R"({"class": ")" + cls + R"(", "name": "Inner"})";
        return R"({"class": "TBandReport", "name": "R", "properties": {"DataSet": "Orders"}, "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail"},
   "children": [{"class": "TBRExpr", "name": "IdExpr", "properties": {"Expression": "Orders.id"},
     "children": [)" + (in_control ? inner : "") + R"(]})" + (in_control ? "" : ", " + inner) + R"(]},
  {"class": "TQuery", "name": "Orders", "properties": {"SQL": ["select id from orders order by id"]}}]})";
    };
    struct Case {
        const char* what;
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {"sub-details that are each other's Master", read_layout(sub("S1", "S2") + sub("S2", "S1")),
         "Error reading S2.Master: Circular linking not allowed"},
        {"a ring of three sub-details", read_layout(sub("S1", "S2") + sub("S2", "S3") + sub("S3", "S1") + rows2),
         "Error reading S3.Master: Circular linking not allowed"},
        {"a sub-detail that is its own Master", read_layout(sub("S1", "S1") + rows2),
         "Error reading S1.Master: Circular linking not allowed"},
        {"a sub-detail whose Master is a plain band", read_layout(sub("S1", "DetailBand1")),
         "Error reading S1.Master: DetailBand1 is no report, sub-detail or group band"},
        {"a group whose Master is a dataset",
         read_layout(band("TBRGroup", "G1", R"("Master": "Orders", "Expression": "Orders.id", )", "'G'")),
         "Error reading G1.Master: Orders is no report, sub-detail or group band"},
        {"child bands that are each other's ParentBand", read_layout(child("A", "B") + child("B", "A")),
         "Error reading B.ParentBand: Circular linking not allowed"},
        {"a second child band of one band", read_layout(child("A", "DetailBand1") + child("B", "DetailBand1")),
         "Error reading B.ParentBand: DetailBand1 has a child band already: A"},
        {"HasChild false with a child band", read_layout(child("A", "DetailBand1"), "", R"("HasChild": false, )"),
         "Error reading DetailBand1.HasChild: false, but the child band A names DetailBand1 as its ParentBand"},
        {"a band inside a band", nested("TBRBand", false),
         "Error reading Inner: a band is placed on the report, not inside DetailBand1"},
        {"a band inside a control", nested("TBRBand", true),
         "Error reading Inner: a band is placed on the report, not inside IdExpr"},
        {"a report inside a band", nested("TBandReport", false),
         "Error reading Inner: a report cannot be placed inside DetailBand1"},
        {"a report inside a control", nested("TBandReport", true),
         "Error reading Inner: a report cannot be placed inside IdExpr"},
    };
    for (const Case& c : cases) {
        write_file(file, c.json);
        const std::string out = dir / "out.pdf", png = dir / "out.png", brp = dir / "out.brp";
        for (const std::string& command :
             {"run " + shell_quote(file) + " --db " + shell_quote(db) + " --pdf " + shell_quote(out),
              "design " + shell_quote(file) + " " + shell_quote(png),
              "bands run " + shell_quote(file) + " " + shell_quote(brp)}) {
            SCOPED_TRACE(std::string(c.what) + ": " + command);
            const SplitResult r = run_read_tool(command);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(png));
        EXPECT_FALSE(FileExists(brp));
    }
}

// A control that takes its band's font keeps the size its layout stores
// unless it sizes itself: its whole text prints, whichever way round the
// layout writes ParentFont and AutoSize.
TEST_F(LayoutRead, AControlTakingItsParentsFontKeepsItsStoredSize) {
    struct Case {
        const char* what;
        const char* properties;
    };
    for (const Case& c : {Case{"ParentFont first", R"("ParentFont": true, "AutoSize": false)"},
                          Case{"AutoSize first", R"("AutoSize": false, "ParentFont": true)"},
                          Case{"sizing itself", R"("ParentFont": true, "AutoSize": true)"}}) {
        SCOPED_TRACE(c.what);
        const std::string size = R"(, "Size": {"Values": ["50", ")";
        const std::string json = R"({"class": "TBandReport", "name": "R", "properties": {"DataSet": "Orders"}, "children": [
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]},
    "Font": {"Name": "Arial", "Height": -16}},
   "children": [
    {"class": "TBRExpr", "name": "IdExpr", "properties": {"Expression": "'A' + STR(Orders.id * 7) + ''", )" +
                             std::string(c.properties) + size + R"(0", "0", "600"]}}},
    {"class": "TBRLabel", "name": "Caption", "properties": {"Caption": "B7 label", )" + c.properties + size +
                             R"(700", "0", "600"]}}}]},
  {"class": "TQuery", "name": "Orders", "properties": {"SQL": ["select id from orders order by id"]}}]})";
        EXPECT_EQ(pdf_words(run_read_pdf(dir, db, json)), "A7 B7 label A14 B7 label A21 B7 label");
    }
}

// A named paper decides the page: a layout whose stored width and length
// disagree with its PaperSize and Orientation prints as the same layout
// with the paper's own, every row on a sheet of that paper and each page's
// footer last on it. A Custom page takes its stored size.
TEST_F(LayoutRead, ANamedPaperDecidesThePageSize) {
    const std::string many = dir / "many.db";
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(many) +
                         " \"create table orders(id integer primary key, customer text);"
                         " with recursive c(x) as (select 1 union all select x + 1 from c where x < 60)"
                         " insert into orders(customer) select 'c' || x from c;\""),
              0);
    auto page = [](const std::string& paper, const std::string& orientation, const std::string& length,
                   const std::string& width) {
        return R"("Page": {"PaperSize": ")" + paper + R"(", "Orientation": ")" + orientation +
               R"(", "Values": ["100", ")" + length + R"(", "100", ")" + width + R"(", "100", "100", "0"]}, )";
    };
    const std::string footer =
        band("TBRBand", "PageFooterBand1", R"("BandType": "rbPageFooter", )", "'page ' + STR(PAGENUMBER)");
    struct Run {
        std::string text, size;
    };
    auto run = [&](const std::string& page_properties) {
        const std::string pdf = run_read_pdf(dir, many, read_layout(footer, page_properties));
        return Run{capture("pdftotext -layout " + shell_quote(pdf) + " -"),
                   capture("pdfinfo " + shell_quote(pdf) + " | grep '^Page size'")};
    };
    struct Case {
        const char* what;
        std::string stored, paper;  // the layout's page, and the page of its paper
        const char* size;
    };
    const Case cases[] = {
        {"A4 with a length of 2100", page("A4", "poPortrait", "2100", "2100"), page("A4", "poPortrait", "2970", "2100"),
         "595 x 842"},
        {"Letter with the values of A4", page("Letter", "poPortrait", "2970", "2100"),
         page("Letter", "poPortrait", "2794", "2159"), "612 x 792"},
        {"A4 landscape with portrait values", page("A4", "poLandscape", "2970", "2100"),
         page("A4", "poLandscape", "2100", "2970"), "842 x 595"},
        {"Custom", page("Custom", "poPortrait", "2100", "2100"), page("Custom", "poPortrait", "2100", "2100"),
         "595 x 595"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run stored = run(c.stored), paper = run(c.paper);
        EXPECT_NE(stored.size.find(c.size), std::string::npos) << stored.size;
        EXPECT_EQ(stored.size, paper.size);
        EXPECT_EQ(stored.text, paper.text);
        // Every page ends with its footer, below all its rows.
        std::string rest = stored.text;
        int pages = 0;
        for (std::size_t end; (end = rest.find('\f')) != std::string::npos; rest.erase(0, end + 1)) {
            std::string sheet = rest.substr(0, end);
            while (!sheet.empty() && (sheet.back() == '\n' || sheet.back() == ' ')) sheet.pop_back();
            const std::string last = sheet.substr(sheet.rfind('\n') + 1);
            EXPECT_NE(last.find("page " + std::to_string(++pages)), std::string::npos) << sheet;
        }
        EXPECT_GE(pages, 2);
    }
}
