// Layouts written by hand in JSON that the reader used to take and the run
// then printed wrong (rows lost, a blank page, a band painted black) or
// computed past what a number holds: each is refused when it is read, by
// every command that reads it, naming the component and the property. Run
// in the sanitizer build as well, where a number past its bound used to
// be undefined behaviour. Also what report-tool says of the files it
// writes: a full disk names the file, "-" is standard output.

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// Bounded: a run that never ends (a loop that never deepens the stack) fails
// its test with status 124 instead of holding it.
SplitResult rules_tool(const std::string& args) {
    return run_split("timeout 300 env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                     shell_quote(tool_path("report-tool")) + " " + args);
}

// A report over the orders of orders.db ("select id, g from o"): a title,
// a detail band printing "row ID", `bands` and `extra` (more components,
// each followed by a comma), and the query Q; `report` adds to the report's
// properties, `query` to the query's object.
std::string rules_layout(const std::string& extra, const std::string& report = "", const std::string& query = "") {
    return R"J({"class": "TBandReport", "name": "R", "properties": {"ReportTitle": "T", "DataSet": "Q")J" + report +
           R"J(},
 "children": [
  {"class": "TBRBand", "name": "TitleBand1", "properties": {"BandType": "rbTitle", "Size": {"Values": ["60", "1900"]}}},
  {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "E", "properties": {"Expression": "'row ' + STR(Q.id)",
                 "Size": {"Values": ["50", "0", "0", "600"]}, "AutoSize": false}}]},
  )J" + extra + R"J(
  {"class": "TQuery", "name": "Q", "properties": {"SQL": ["select id, g from o order by id"]})J" +
           query + "}]}";
}

void make_rules_orders(const std::string& db) {
    ASSERT_EQ(run_status("sqlite3 " + shell_quote(db) +
                         " \"create table o(id integer primary key, g text);"
                         " insert into o(g) values ('a'), ('a'), ('b'), ('b'), ('c'), ('c');"
                         " create table p(id integer primary key, o integer); insert into p(o) values (1), (2);\""),
              0);
}

std::vector<std::string> rules_pdf_lines(const std::string& pdf) {
    return output_lines(capture("pdftotext -layout " + shell_quote(pdf) + " - | tr -d '\\f' | sed 's/^ *//' | grep ."));
}

// The commands that read a layout, each writing into `dir`.
std::vector<std::string> rules_reading_commands(const std::string& layout, const std::string& db, const ScratchDir& dir) {
    return {"run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(dir / "out.pdf"),
            "design " + shell_quote(layout) + " " + shell_quote(dir / "out.png"),
            "bands run " + shell_quote(layout) + " " + shell_quote(dir / "out.brp") + " 3"};
}

// Every command that reads `json` (written to `layout`) refuses it, saying
// `said` on stderr and nothing more.
void expect_refused(const std::string& json, const std::string& said, const std::string& layout,
                    const std::string& db, const ScratchDir& dir) {
    write_file(layout, json);
    for (const std::string& command : rules_reading_commands(layout, db, dir)) {
        SCOPED_TRACE(command + "\n" + json);
        const SplitResult r = rules_tool(command);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, said);
    }
}

}  // namespace

// Layouts whose rows the run would lose without a word: a sub-detail over
// its master's dataset, a group whose footer is the detail band or the
// title, a sub-detail that is its own header, a band written among a
// query's children, a child band that follows no band, a band or control of
// negative size, a second band of a type printed once, a header or footer
// band shared by two groups or sub-details, a detail band of height 0. Each
// is refused when read, naming the components.
TEST(LayoutRules, LayoutsThatLoseRowsAreRefusedWhenRead) {
    ScratchDir dir("report-rules");
    const std::string db = dir / "orders.db", layout = dir / "layout.json";
    make_rules_orders(db);
    struct Case {
        const char* what;
        std::string json;
        std::string message;
    };
    // The layout with its detail band `height` high.
    auto detail_of_height = [](const std::string& height) {
        std::string json = rules_layout("");
        const std::string stored = R"("rbDetail", "Size": {"Values": ["60")";
        return json.replace(json.find(stored), stored.size(), R"("rbDetail", "Size": {"Values": [")" + height + "\"");
    };
    const Case cases[] = {
        {"a sub-detail over its master's dataset",
         rules_layout(R"({"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "Q", "Master": "R"}},)"),
         "Error reading Sub.DataSet: Q is the dataset of its master R; a sub-detail reads a dataset of its own"},
        {"a sub-detail over the dataset of a level above its master",
         rules_layout(R"({"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "Master": "R"}},
           {"class": "TBRSubDetail", "name": "SubSub", "properties": {"DataSet": "Q", "Master": "Sub"}},
           {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p"]}},)"),
         "Error reading SubSub.DataSet: Q is the dataset of a level above it, R; a sub-detail reads a dataset of its own"},
        {"a group whose footer is the detail band",
         rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "DetailBand1"}},)"),
         "Error reading G.FooterBand: DetailBand1 is a band of BandType rbDetail, not rbGroupFooter"},
        {"a group whose footer is the title band",
         rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "TitleBand1"}},)"),
         "Error reading G.FooterBand: TitleBand1 is a band of BandType rbTitle, not rbGroupFooter"},
        {"a group whose footer is another group",
         rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "H"}},
           {"class": "TBRGroup", "name": "H", "properties": {"Expression": "Q.id"}},)"),
         "Error reading G.FooterBand: H is a TBRGroup, not a TBRBand of BandType rbGroupFooter"},
        {"a sub-detail that is its own header",
         rules_layout(R"({"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "HeaderBand": "Sub"}},
           {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p"]}},)"),
         "Error reading Sub.HeaderBand: a band cannot be its own header band"},
        {"a sub-detail whose footer is the detail band",
         rules_layout(R"({"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "FooterBand": "DetailBand1"}},
           {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p"]}},)"),
         "Error reading Sub.FooterBand: DetailBand1 is a band of BandType rbDetail, not rbGroupFooter"},
        {"a band among a query's children",
         rules_layout("", "", R"(, "children": [{"class": "TBRBand", "name": "Lost", "properties": {"BandType": "rbSummary"}}])"),
         "Error reading Lost: a band is placed on the report, not inside Q"},
        {"a control among a query's children",
         rules_layout("", "", R"(, "children": [{"class": "TBRLabel", "name": "Lost", "properties": {"Caption": "x"}}])"),
         "Error reading Lost: a control is placed on a band or the report, not inside Q"},
        {"a child band that follows no band",
         rules_layout(R"({"class": "TBRChildBand", "name": "Orphan", "properties": {"Size": {"Values": ["60"]}}},)"),
         "Error reading Orphan.ParentBand: a child band names the band it follows"},
        {"a band of negative height",
         rules_layout(R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary", "Size": {"Values": ["-60", "1900"]}}},)"),
         "Error reading Summary.Size: a band's height cannot be negative (-60)"},
        {"a control of negative width",
         rules_layout(R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary"},
            "children": [{"class": "TBRLabel", "name": "Back", "properties": {"Caption": "x", "Size": {"Values": ["50", "0", "0", "-600"]}}}]},)"),
         "Error reading Back.Size: a control's width cannot be negative (-600)"},
        {"a second detail band",
         rules_layout(R"({"class": "TBRBand", "name": "DetailBand2", "properties": {"BandType": "rbDetail"}},)"),
         "Error reading DetailBand2.BandType: the report prints one rbDetail band, DetailBand1"},
        {"a second title band",
         rules_layout(R"({"class": "TBRBand", "name": "TitleBand2", "properties": {"BandType": "rbTitle"}},)"),
         "Error reading TitleBand2.BandType: the report prints one rbTitle band, TitleBand1"},
        {"two summary bands",
         rules_layout(R"({"class": "TBRBand", "name": "S1", "properties": {"BandType": "rbSummary"}},
           {"class": "TBRBand", "name": "S2", "properties": {"BandType": "rbSummary", "Enabled": false}},)"),
         "Error reading S2.BandType: the report prints one rbSummary band, S1"},
        {"two page footers",
         rules_layout(R"({"class": "TBRBand", "name": "F1", "properties": {"BandType": "rbPageFooter"}},
           {"class": "TBRBand", "name": "F2", "properties": {"BandType": "rbPageFooter"}},)"),
         "Error reading F2.BandType: the report prints one rbPageFooter band, F1"},
        {"two groups sharing a footer band",
         rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "GF"}},
           {"class": "TBRGroup", "name": "H", "properties": {"Expression": "Q.id", "FooterBand": "GF"}},
           {"class": "TBRBand", "name": "GF", "properties": {"BandType": "rbGroupFooter"}},)"),
         "Error reading H.FooterBand: GF is the footer band of G already: a band prints for one group or sub-detail"},
        {"a sub-detail whose footer is a group's footer",
         rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "GF"}},
           {"class": "TBRBand", "name": "GF", "properties": {"BandType": "rbGroupFooter"}},
           {"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "FooterBand": "GF"}},
           {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p"]}},)"),
         "Error reading Sub.FooterBand: GF is the footer band of G already: a band prints for one group or sub-detail"},
        {"two sub-details sharing a header band",
         rules_layout(R"({"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "HeaderBand": "SH"}},
           {"class": "TBRSubDetail", "name": "Sub2", "properties": {"DataSet": "P2", "HeaderBand": "SH"}},
           {"class": "TBRBand", "name": "SH", "properties": {"BandType": "rbGroupHeader"}},
           {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p"]}},
           {"class": "TQuery", "name": "P2", "properties": {"SQL": ["select id from p"]}},)"),
         "Error reading Sub2.HeaderBand: SH is the header band of Sub already: a band prints for one group or sub-detail"},
        {"a detail band of height 0",
         detail_of_height("0"),
         "Error reading DetailBand1.Size: a band of height 0 prints none of its controls (E)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.json, "report-tool: " + c.message + "\n", layout, db, dir);
    }
    // Written as the reader wants them, the same layouts print every row.
    write_file(layout, rules_layout(R"({"class": "TBRGroup", "name": "G", "properties": {"Expression": "Q.g", "FooterBand": "GF"}},
      {"class": "TBRBand", "name": "GF", "properties": {"BandType": "rbGroupFooter", "Size": {"Values": ["60", "1900"]}},
       "children": [{"class": "TBRExpr", "name": "F", "properties": {"Expression": "'end ' + Q.g",
                     "Size": {"Values": ["50", "0", "0", "600"]}, "AutoSize": false}}]},
      {"class": "TBRSubDetail", "name": "Sub", "properties": {"DataSet": "P", "HeaderBand": "SH"}},
      {"class": "TBRBand", "name": "SH", "properties": {"BandType": "rbGroupHeader", "Size": {"Values": ["60", "1900"]}}},
      {"class": "TQuery", "name": "P", "properties": {"SQL": ["select id from p where id = 1"]}},)"));
    const SplitResult r = rules_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(dir / "out.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rules_pdf_lines(dir / "out.pdf"), (std::vector<std::string>{"row 1", "row 2", "end a", "row 3", "row 4", "end b",
                                                                      "row 5", "row 6", "end c"}));
}

// Every number of a layout has bounds, checked when the layout is read:
// places and sizes to what a page holds, widths of pens and frames
// likewise. A number past them is refused naming the component and the
// property; it used to be computed with (RoundFactor, a control's Left and
// a pen's Width were undefined behaviour in design, a frame of 100000 points
// painted its band black).
TEST(LayoutRules, NumbersPastTheirBoundsAreRefusedWhenRead) {
    ScratchDir dir("report-rules");
    const std::string db = dir / "orders.db", layout = dir / "layout.json";
    make_rules_orders(db);
    auto on_summary = [](const std::string& control) {
        return R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary"}, "children": [)" +
               control + "]},";
    };
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"Shape": "brsRoundRect", "RoundFactor": 2147483647}})")),
         "S.RoundFactor: 2147483647 is out of range (-1 to 1)"},
        {rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"Pen": {"Width": 2147483647}}})")),
         "S.Pen.Width: 2147483647 is out of range (-37795 to 37795)"},
        {rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"Width": 2147483647}})")),
         "S.Width: 2147483647 is out of range (0 to 113386)"},
        {rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"VertAdjust": -2147483648}})")),
         "S.VertAdjust: -2147483648 is out of range (-113386 to 113386)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Left": 2147483647}})")),
         "L.Left: 2147483647 is out of range (-113386 to 113386)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Height": -1}})")),
         "L.Height: -1 is out of range (0 to 113386)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Frame": {"Width": 100000}}})")),
         "L.Frame.Width: 100000 is out of range (-28346 to 28346)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Size": {"Left": 1e9}}})")),
         "L.Size.Left: Invalid property value: length 1e+09"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Size": {"Values": ["1e15", "0", "0", "100"]}}})")),
         "L.Size.Values: Invalid property value: length 1e15"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Font": {"Charset": 256}}})")),
         "L.Font.Charset: 256 is out of range (0 to 255)"},
        // Without a declared range, a number is held to what its property's
        // type holds: a tag and a colour are 32-bit signed numbers.
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Tag": 2147483648}})")),
         "L.Tag: 2147483648 is out of range (-2147483648 to 2147483647)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Color": 4294967295}})")),
         "L.Color: 4294967295 is out of range (-2147483648 to 2147483647)"},
        {rules_layout(on_summary(R"({"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Tag": 18446744073709551615}})")),
         "L.Tag: 18446744073709551615 is out of range"},
        {rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"Pen": {"Width": 18446744073709551615}}})")),
         "S.Pen.Width: 18446744073709551615 is out of range (-37795 to 37795)"},
        {rules_layout(R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary",
            "Frame": {"Width": 100000, "DrawTop": true}}},)"),
         "Summary.Frame.Width: 100000 is out of range (-28346 to 28346)"},
        {rules_layout(R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary", "Left": 2147483647}},)"),
         "Summary.Left: 2147483647 is out of range (-67108864 to 67108864)"},
        {rules_layout(R"({"class": "TBRBand", "name": "Summary", "properties": {"BandType": "rbSummary", "Size": {"Height": 1e30}}},)"),
         "Summary.Size.Height: Invalid property value: length 1e+30"},
        {rules_layout("", R"(, "Zoom": 0)"), "R.Zoom: 0 is out of range (1 to 300)"},
        {rules_layout("", R"(, "PreviewWidth": 2147483647)"), "R.PreviewWidth: 2147483647 is out of range (-113386 to 113386)"},
        {rules_layout("", R"(, "PrinterSettings": {"Copies": 100000})"), "R.PrinterSettings.Copies: 100000 is out of range (0 to 999)"},
        {rules_layout("", R"(, "PrinterSettings": {"MemoryLimit": -1})"),
         "R.PrinterSettings.MemoryLimit: -1 is out of range (0 to 2147483647)"},
        {rules_layout("", R"(, "Page": {"Columns": 0})"), "R.Page.Columns: 0 is out of range (1 to 1000)"},
        {rules_layout("", R"(, "Page": {"Columns": -3})"), "R.Page.Columns: -3 is out of range (1 to 1000)"},
        {rules_layout("", R"(, "Page": {"PaperSize": "Custom", "LeftMargin": 1e12})"),
         "R.Page.LeftMargin: Invalid property value: length 1e+12"},
    };
    for (const Case& c : cases) expect_refused(c.json, "report-tool: Error reading " + c.message + "\n", layout, db, dir);
    // At their bounds they are read, designed and run.
    write_file(layout, rules_layout(on_summary(R"({"class": "TBRShape", "name": "S", "properties": {"Shape": "brsRoundRect",
        "RoundFactor": 1, "Pen": {"Width": 37795}, "Frame": {"Width": -28346}}},
      {"class": "TBRLabel", "name": "L", "properties": {"Caption": "x", "Left": -113386, "Font": {"Charset": 255},
        "Tag": -2147483648, "Color": 2147483647}})"),
                                     R"(, "Zoom": 300, "Page": {"Columns": 2}, "PrinterSettings": {"MemoryLimit": 2147483647})"));
    for (const std::string& command : rules_reading_commands(layout, db, dir)) {
        SCOPED_TRACE(command);
        const SplitResult r = rules_tool(command);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A page no row fits on is refused with the file and the property: a
// Custom page of length 0 or less (it made empty pages of no height, or
// "Invalid metafile size"), margins that leave no room on the page (they
// were cleared without a word, or the rows printed off the page), columns
// that leave none beside each other.
TEST(LayoutRules, APageWithoutRoomIsRefused) {
    ScratchDir dir("report-rules");
    const std::string db = dir / "orders.db", layout = dir / "layout.json";
    make_rules_orders(db);
    auto page = [](const std::string& paper, const std::string& values, const std::string& columns = "1") {
        return rules_layout("", R"(, "Page": {"PaperSize": ")" + paper + R"(", "Columns": )" + columns +
                                     R"(, "Values": [)" + values + "]}");
    };
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {page("Custom", R"("100", "0", "100", "2100", "100", "100", "0")"),
         "R.Page.Length: a page's length must be more than 0, not 0"},
        {page("Custom", R"("100", "-2970", "100", "2100", "100", "100", "0")"),
         "R.Page.Length: a page's length must be more than 0, not -2970"},
        {page("Custom", R"("100", "2970", "100", "-5", "0", "0", "0")"),
         "R.Page.Width: a page's width must be more than 0, not -5"},
        {page("Custom", R"("100", "150", "100", "2100", "100", "100", "0")"),
         "R.Page.TopMargin: the top and bottom margins, 100 and 100, leave no room on a page 150 long (tenths of a "
         "millimetre)"},
        {page("A4", R"("1500", "2970", "1500", "2100", "100", "100", "0")"),
         "R.Page.TopMargin: the top and bottom margins, 1500 and 1500, leave no room on a page 2970 long (tenths of a "
         "millimetre)"},
        {page("A4", R"("100000", "2970", "100", "2100", "100", "100", "0")"),
         "R.Page.BottomMargin: the top and bottom margins, 100 and 100000, leave no room on a page 2970 long (tenths of a "
         "millimetre)"},
        {page("A4", R"("100", "2970", "100", "2100", "100", "5000", "0")"),
         "R.Page.RightMargin: the left and right margins, 100 and 5000, leave no room on a page 2100 wide (tenths of a "
         "millimetre)"},
        {page("A4", R"("100", "2970", "100", "2100", "1100", "1000", "0")"),
         "R.Page.LeftMargin: the left and right margins, 1100 and 1000, leave no room on a page 2100 wide (tenths of a "
         "millimetre)"},
        {page("A4", R"("100", "2970", "100", "2100", "100", "100", "1000")", "3"),
         "R.Page.Columns: 3 columns 1000 apart leave none of the 1900 between the margins (tenths of a millimetre)"},
    };
    for (const Case& c : cases)
        expect_refused(c.json, "report-tool: Error reading " + c.message + " (" + layout + ")\n", layout, db, dir);
}

// COLUMNNUMBER is the column being printed in every report of a chain, the
// later ones too (it was 0 where the second report started).
TEST(LayoutRules, ColumnNumberRunsOnInAChain) {
    ScratchDir dir("report-rules");
    auto layout = [](const std::string& name) {
        return R"J({"class": "TBandReport", "name": "R", "properties": {"ReportTitle": "T"},
 "children": [{"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}},
   "children": [{"class": "TBRExpr", "name": "E", "properties": {"Size": {"Values": ["50", "0", "0", "1500"]}, "AutoSize": false,
     "Expression": "')J" + name + R"J( page ' + STR(PAGENUMBER) + ' column ' + STR(COLUMNNUMBER)"}}]}]})J";
    };
    write_file(dir / "a.json", layout("A"));
    write_file(dir / "b.json", layout("B"));
    const SplitResult r = rules_tool("run " + shell_quote(dir / "a.json") + " " + shell_quote(dir / "b.json") + " --pdf " +
                               shell_quote(dir / "chain.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rules_pdf_lines(dir / "chain.pdf"), (std::vector<std::string>{"A page 1 column 1", "B page 1 column 1"}));
    // The second report starting on a page of its own.
    std::string forced = read_file(dir / "b.json");
    forced.replace(forced.find(R"("BandType": "rbDetail")"), 22, R"("BandType": "rbDetail", "ForceNewPage": true)");
    write_file(dir / "b.json", forced);
    ASSERT_EQ(rules_tool("run " + shell_quote(dir / "a.json") + " " + shell_quote(dir / "b.json") + " --pdf " +
                   shell_quote(dir / "chain.pdf"))
                  .status,
              0);
    EXPECT_EQ(rules_pdf_lines(dir / "chain.pdf"), (std::vector<std::string>{"A page 1 column 1", "B page 2 column 1"}));
}

// A band that a new column or page prints, and that itself (or a band
// printed with it) starts one, would print without end, each print starting
// the next, until the stack ended. The run leaves it out where it would
// print again, says so once and ends with status 4; every row still prints.
// Each way there: a column header forcing a new column (a summary forcing
// one too, on a short page), a page header whose child does not fit below
// it, a column header whose child forces a new column, a page footer whose
// text goes on on the next page, a column header forcing a new page over
// such a footer on two columns, a page header whose child forces a new page
// that a summary started.
TEST(LayoutRules, ABandThatWouldPrintWithoutEndIsLeftOut) {
    ScratchDir dir("report-rules");
    const std::string db = dir / "orders.db", layout = dir / "layout.json", pdf = dir / "out.pdf";
    make_rules_orders(db);
    auto short_page = [](int columns) {
        return R"(, "Page": {"PaperSize": "Custom", "Columns": )" + std::to_string(columns) +
               R"(, "Values": ["50", "300", "50", "2000", "50", "50", "0"]})";
    };
    auto band = [](const std::string& name, const std::string& properties) {
        return R"({"class": "TBRBand", "name": ")" + name + R"(", "properties": {"Size": {"Values": ["50", "950"]}, )" +
               properties + "}},";
    };
    auto child = [](const std::string& name, const std::string& parent, const std::string& properties) {
        return R"({"class": "TBRChildBand", "name": ")" + name + R"(", "properties": {"ParentBand": ")" + parent +
               R"(", )" + properties + "}},";
    };
    const std::string long_text = "'" + std::string(400, 'x') + "'";
    // A page footer whose text goes on past it, on the next page or column.
    auto running_footer = [&](const std::string& height) {
        return R"({"class": "TBRBand", "name": "PageFooterBand1", "properties": {"BandType": "rbPageFooter",
            "Size": {"Values": [")" + height + R"(", "950"]}}, "children": [{"class": "TBRExpr", "name": "F",
            "properties": {"Expression": ")" + long_text + R"(", "AutoSize": false, "WordWrap": true,
            "AutoStretch": true, "Size": {"Values": ["20", "0", "0", "100"]}}}]},)";
    };
    const struct {
        const char* what;
        int columns;
        std::string bands;
        std::string said;
        std::vector<std::string> then = {};  // told after it, in this order
    } cases[] = {
        {"column header", 2, band("ColumnHeaderBand1", R"("BandType": "rbColumnHeader", "ForceNewColumn": true)") +
                              band("SummaryBand1", R"("BandType": "rbSummary", "ForceNewColumn": true)"),
         "ColumnHeaderBand1 would print without end: the new column that it starts prints it again"},
        {"page header's child", 1, band("PageHeaderBand1", R"("BandType": "rbPageHeader", "HasChild": true)") +
                                    child("ChildBand1", "PageHeaderBand1", R"("Size": {"Values": ["160", "950"]})"),
         "PageHeaderBand1 would print without end: the new page that ChildBand1, printed with it, starts prints it again"},
        {"column header's child", 2,
         band("ColumnHeaderBand1", R"("BandType": "rbColumnHeader", "HasChild": true)") +
             child("ChildBand1", "ColumnHeaderBand1", R"("ForceNewColumn": true, "Size": {"Values": ["20", "950"]})"),
         "ColumnHeaderBand1 would print without end: the new column that ChildBand1, printed with it, starts prints "
         "it again"},
        {"page footer", 1, running_footer("30"),
         "PageFooterBand1 would print without end: the new page that it starts prints it again"},
        // Each new page's footer ran on into the next column, so the page a
        // column header forced never began in its first column, and the run
        // started pages for ever.
        {"column header forcing a page under a footer that runs on", 2,
         band("ColumnHeaderBand1", R"("BandType": "rbColumnHeader", "ForceNewPage": true)") + running_footer("60"),
         "PageFooterBand1 would print without end: the new page that it starts prints it again",
         {"ColumnHeaderBand1 would print without end: the new page that PageFooterBand1, printed with it, starts "
          "prints it again",
          "ColumnHeaderBand1 would print without end: the new column that it starts prints it again"}},
        {"summary's page", 1, band("PageHeaderBand1", R"("BandType": "rbPageHeader", "HasChild": true)") +
                               child("ChildBand1", "PageHeaderBand1", R"("ForceNewPage": true, "Size": {"Values": ["20", "950"]})") +
                               band("SummaryBand1", R"("BandType": "rbSummary", "ForceNewPage": true)"),
         "PageHeaderBand1 would print without end: the new page that ChildBand1, printed with it, starts prints it again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(layout, rules_layout(c.bands, short_page(c.columns)));
        const SplitResult r =
            rules_tool("run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf " + shell_quote(pdf));
        EXPECT_EQ(r.status, 4) << r.err;
        std::string told = "report-tool run: " + c.said + "; it was left out there\n";
        for (const std::string& more : c.then) told += "report-tool run: " + more + "; it was left out there\n";
        EXPECT_EQ(r.err, told);
        const std::string text = capture("pdftotext " + shell_quote(pdf) + " -");
        for (int row = 1; row <= 6; ++row) {
            const std::string printed = "row " + std::to_string(row);
            EXPECT_NE(text.find(printed), std::string::npos) << printed;
            EXPECT_EQ(text.find(printed), text.rfind(printed)) << printed;
        }
        std::filesystem::remove(pdf);
    }
}

// A layout's damaged text is told with its reason by every command that
// reads it: a lone surrogate escape is no text JSON may hold, and a value
// nested deeper than any layout is refused as it is read (60,000 arrays
// followed by more properties, 120 KB, ended every command on the stack).
TEST(LayoutRules, ALayoutThatIsNoJsonSaysWhere) {
    ScratchDir dir("report-rules");
    const std::string layout = dir / "layout.json", db = dir / "orders.db";
    make_rules_orders(db);
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const struct {
        std::string report;  // the report's properties
        std::string reason;
    } cases[] = {
        {R"("ReportTitle": "\ud800x")", "line 1, column 76: syntax error while parsing value - invalid string: "
                                        "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {R"("ReportTitle": )" + deep + R"(, "Tag": 1, "PrintIfEmpty": true)",
         "objects and arrays nested more than 1024 levels deep"},
    };
    for (const auto& c : cases)
        expect_refused(R"({"class": "TBandReport", "name": "R", "properties": {)" + c.report + "}}",
                       "report-tool: " + layout + ": Invalid stream format (" + c.reason + ")\n", layout, db, dir);
}

// Every command that writes a file names it when the disk is full (a
// device that is always full stands for one), as run does; the file the
// command would replace stays as it was.
TEST(LayoutRules, AFullDiskNamesTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir("report-rules");
    const std::string db = dir / "orders.db", layout = dir / "layout.json", brp = dir / "pages.brp";
    make_rules_orders(db);
    write_file(layout, rules_layout(""));
    ASSERT_EQ(rules_tool("pages synth --pages 2 " + shell_quote(brp)).status, 0);
    const std::string pages = shell_quote(brp);
    for (const std::string& command : std::vector<std::string>{
             "design " + shell_quote(layout) + " /dev/full", "pages render " + pages + " 1 /dev/full",
          "pages extract " + pages + " 1 /dev/full", "pages synth --pages 2 /dev/full", "print " + pages + " --pdf /dev/full",
          "bands run " + shell_quote(layout) + " /dev/full 3",
          "run " + shell_quote(layout) + " --db " + shell_quote(db) + " --pdf /dev/full"}) {
        SCOPED_TRACE(command);
        const SplitResult r = rules_tool(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "report-tool: /dev/full: Disk full\n");
    }
}

// "-" as the file a command writes is standard output, never a file named
// "-": pages synth, render and extract, and design, as run, print and
// bands run.
TEST(LayoutRules, ADashIsStandardOutput) {
    ScratchDir dir("report-rules");
    write_file(dir / "layout.json", rules_layout(""));
    const std::string in = "cd " + shell_quote(dir.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " +
                           shell_quote(tool_path("report-tool")) + " ";
    ASSERT_EQ(run_status(in + "pages synth --pages 2 - > pages.brp"), 0);
    EXPECT_EQ(capture(in + "pages info pages.brp | grep '^pages:'"), "pages: 2\n");
    ASSERT_EQ(run_status(in + "pages render pages.brp 1 - > page.png"), 0);
    EXPECT_EQ(read_file(dir / "page.png").substr(1, 3), "PNG");
    ASSERT_EQ(run_status(in + "pages extract pages.brp 1 - > page.emf"), 0);
    EXPECT_EQ(read_file(dir / "page.emf").substr(40, 4), " EMF");
    ASSERT_EQ(run_status(in + "design layout.json - > design.png"), 0);
    EXPECT_EQ(read_file(dir / "design.png").substr(1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));
}
