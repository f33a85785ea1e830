// report-tool builder and edit from outside, over a layout and a SQLite
// file made by make_sales_db.py; the edited layout run with report-tool run
// and read back with pdftotext; sqlite3 as the oracle of the field values.

#include "report/ui/tool/BuilderTool.h"

#include "platform/core/FormResource.h"
#include "platform/data/ADODB.h"
#include "report/bands/BandRpt.h"
#include "report/controls/BRExprControl.h"
#include "report/ui/BREnvEditor.h"
#include "report/ui/BRExprBuilder.h"
#include "report/ui/BRLabelEditor.h"
#include "report/engine/HeadlessRun.h"
#include "report/ui/tests/BuilderUnits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace test_support;
using builder_tests::later;

namespace {

std::string tool() { return shell_quote(tool_path("report-tool")); }

// The report of the tests: a title band with the expression control Total
// ("'Before'"), over "select id, name, amount from sales order by id".
void write_layout(const std::string& file) {
    TBandReport report(nullptr);
    report.SetName("SalesReport");
    TBRCustomBand* title = report.CreateStandardBand(rbTitle);
    title->Size()->SetCurrentUnit(TBRUnit::MM);
    title->Size()->SetHeight(20);
    auto* total = new TBRExpr(&report);
    total->SetName("Total");
    total->SetParent(title);
    total->AutoSize = false;
    total->Size()->SetCurrentUnit(TBRUnit::MM);
    total->Size()->SetWidth(60);
    total->SetExpression("'Before'");
    auto* query = new TADOQuery(&report);
    query->SetName("Sales");
    query->SQL()->Add("select id, name, amount from sales order by id");
    report.SetDataSet(query);
    core::write_component_file(report, file);
}

std::string pdf_text(const std::string& pdf) { return capture("pdftotext -layout " + shell_quote(pdf) + " -"); }

class BuilderTool : public ::testing::Test {
protected:
    void SetUp() override {
        builder_tests::start_units();
        make_db();
        write_layout(layout_);
    }
    void make_db() {
        ASSERT_EQ(run_status(python_script("report/engine/tests/make_sales_db.py") + " " + shell_quote(db_) + " 20"),
                  0);
    }
    ScratchDir dir_{"report-builder"};
    std::string db_ = dir_ / "sales.db", layout_ = dir_ / "layout.json";
};

}  // namespace

// --validate prints the validation text and exits, with or without a
// display, with status 1 when the text is an error; with a layout it
// validates against the layout's open datasets and its report variables.
TEST_F(BuilderTool, ValidatePrintsTheValidationText) {
    const std::string first_name =
        capture("sqlite3 " + shell_quote(db_) + " 'select name from sales order by id limit 1'");
    const std::string first_amount =
        capture("sqlite3 " + shell_quote(db_) + " \"select printf('%g', amount * 2) from sales order by id limit 1\"");
    const std::string with_layout = " --layout " + shell_quote(layout_) + " --db " + shell_quote(db_);
    struct Case {
        std::string args;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {"", "There are no errors. The result is : 2\n", 0},
        {" --validate '1 / 0'", "ERROR: Cannot divide by 0\n", 1},
        {" --validate '1 +'", "ERROR: Illegal character in numeric contant \"1 +\"\n", 1},
        {" --validate \"''\"", "There are no errors. The result is : \n", 0},
        {with_layout + " --validate Sales.name", "There are no errors. The result is : " + first_name, 0},
        {with_layout + " --validate 'Sales.amount * 2'", "There are no errors. The result is : " + first_amount, 0},
        {with_layout + " --validate Sales.nothing", "ERROR: Unknown function : SALES.NOTHING\n", 1},
        {with_layout + " --validate 'PAGENUMBER + 1'", "There are no errors. The result is : 1\n", 0},
        {with_layout + " --validate REPORTTITLE", "There are no errors. The result is : \n", 0},
    };
    for (const Case& c : cases) {
        const std::string args = c.args.empty() ? " --validate '1 + 1'" : c.args;
        SCOPED_TRACE(args);
        const SplitResult r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " + tool() + " builder" + args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// --validate with a layout opens the layout's datasets as a run does: a
// connection that sets a key no connection may use (the driver's log file,
// the driver manager's environment) is refused naming the key, and the
// file it names stays as it was.
TEST_F(BuilderTool, ValidateOpensALayoutsConnectionOnlyWithTheKeysItMayUse) {
    const std::string notes = dir_ / "notes.txt", hostile = dir_ / "hostile.json";
    for (const std::string& database :
         {"DRIVER=FreeTDS;Server=127.0.0.1;Port=1;UID=a;PWD=S3cret!;DumpFile=" + notes,
          "DRIVER=SQLite3;Database=" + db_ + ";DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={ODBCINI=" + notes + "}"}) {
        SCOPED_TRACE(database);
        write_file(notes, "precious\n");
        write_file(hostile, R"({"class": "TBandReport", "name": "R", "properties": {"DataSet": "Sales"}, "children": [
 {"class": "TQuery", "name": "Sales", "properties": {"SQL": ["select id, name from sales"], "DatabaseName": )" +
                                nlohmann::json(database).dump() + "}}]}");
        const SplitResult r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C timeout 30 " + tool() +
                                        " builder --layout " + shell_quote(hostile) + " --validate Sales.name");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(database.find("DumpFile") != std::string::npos ? "DumpFile" : "DMEnvAttr"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(notes), "precious\n");
    }
}

// report-builder run by its own name answers as itself: its own usage, its
// own prefix on errors, and the builder's options without the command word,
// as report-tool builder takes them.
TEST_F(BuilderTool, ReportBuilderSpeaksForItself) {
    const std::string builder = "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C " + shell_quote(tool_path("report-builder"));
    SplitResult r = run_split(builder + " --validate '1 + 1'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "There are no errors. The result is : 2\n");
    r = run_split(builder + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: report-builder ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("usage: report-tool"), std::string::npos) << r.out;
    const struct {
        std::string args;
        int status;
        std::string starts;
    } cases[] = {
        {"--layout " + shell_quote(dir_ / "missing.json") + " --validate 1", 1,
         "report-builder: " + (dir_ / "missing.json") + ": No such file or directory\n"},
        {"builder", 1, "report-builder: builder needs a display"},
        {"edit " + shell_quote(dir_ / "missing.json") + " Total", 1,
         "report-builder: " + (dir_ / "missing.json") + ": No such file or directory\n"},
        {"--bogus", 2, "report-builder: unknown option --bogus\nusage: report-builder "},
        {"builder --validate", 2, "report-builder: --validate needs a value\nusage: report-builder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        r = run_split(builder + " " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Through report-tool it is report-tool's builder command.
    r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY " + tool() + " builder --bogus");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("report-tool: unknown option --bogus\nusage: report-tool builder ", 0), 0u) << r.err;
}

// Commands that would open a window fail without a display; bad
// invocations fail with the usage; a layout is never touched.
TEST_F(BuilderTool, WithoutADisplayNothingWaitsAndNothingChanges) {
    const std::string before = read_file(layout_);
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"builder", 1, "report-tool: builder needs a display (DISPLAY or WAYLAND_DISPLAY)\n"},
        {"edit " + shell_quote(layout_) + " Total", 1,
         "report-tool: edit needs a display (DISPLAY or WAYLAND_DISPLAY)\n"},
        // A layout that is not there is named first, as every tool names a file.
        {"edit " + shell_quote(dir_ / "missing.json") + " Total", 1,
         "report-tool: " + (dir_ / "missing.json") + ": No such file or directory\n"},
        {"builder --layout " + shell_quote(dir_ / "missing.json"), 1,
         "report-tool: " + (dir_ / "missing.json") + ": No such file or directory\n"},
        {"edit " + shell_quote(layout_), 2, ""},
        {"builder --validate", 2, ""},
        {"builder --layout " + shell_quote(dir_ / "missing.json") + " --validate 1", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const SplitResult r = run_split("env -u DISPLAY -u WAYLAND_DISPLAY " + tool() + " " + c.args);
        EXPECT_EQ(r.status, c.status);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(read_file(layout_), before);
}

// The edit command changes the control's expression and mask through its
// editor and saves the layout; the next run prints the new value. Cancel
// and an unknown control leave the file as it was.
TEST_F(BuilderTool, EditSavesTheLayoutTheNextRunPrints) {
    const std::string pdf = dir_ / "out.pdf";
    const auto run = [&] {
        const SplitResult r = run_split("env LC_ALL=C " + tool() + " run " + shell_quote(layout_) + " --db " +
                                        shell_quote(db_) + " --pdf " + shell_quote(pdf));
        EXPECT_EQ(r.status, 0) << r.err;
        return pdf_text(pdf);
    };
    EXPECT_NE(run().find("Before"), std::string::npos);
    const std::string before = read_file(layout_);

    // Cancel: nothing saved.
    later([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TBRExprEditorForm*>(w); f && f->isVisible()) f->CancelBtn->click();
    });
    EXPECT_EQ(report::edit_layout_control(layout_, "Total", db_), report::EditOutcome::Cancelled);
    EXPECT_EQ(read_file(layout_), before);
    EXPECT_THROW(report::edit_layout_control(layout_, "Nobody", db_), std::exception);
    EXPECT_EQ(read_file(layout_), before);

    // OK with a new expression and mask.
    later([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TBRExprEditorForm*>(w); f && f->isVisible()) {
                EXPECT_EQ(f->Value->text(), "'Before'");
                EXPECT_EQ(f->Width->text(), "60");
                f->Value->setText("1234.5 * 2");
                f->Mask->setEditText("#,##0.00");
                f->OKBtn->click();
            }
    });
    EXPECT_EQ(report::edit_layout_control(layout_, "Total", db_), report::EditOutcome::Saved);
    const std::string after = read_file(layout_);
    // Only the changed lines differ; the file keeps its indentation.
    std::string expected = before;
    const std::string was = R"("Expression": "'Before'")";
    ASSERT_NE(expected.find(was), std::string::npos);
    expected.replace(expected.find(was), was.size(),
                     "\"Expression\": \"1234.5 * 2\",\n            \"Mask\": \"#,##0.00\"");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.find("DatabaseName"), before.find("DatabaseName")) << "no connection saved";
    EXPECT_EQ(after.find("TADOConnection"), std::string::npos);
    const std::string printed = run();
    EXPECT_NE(printed.find("2,469.00"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Before"), std::string::npos);
}

// report-tool edit on a display (an X server of the test's own), the
// editor cancelled with Escape: "cancelled" (not the "unchanged" of OK),
// status 1, the layout as it was.
TEST_F(BuilderTool, CancelledEditSaysSo) {
    const std::string before = read_file(layout_);
    const std::string script =
        tool() + " edit " + shell_quote(layout_) + " Total --db " + shell_quote(db_) +
        " & pid=$!; wid=$(timeout 60 xdotool search --sync --onlyvisible --limit 1 --name '^Expression settings$');"
        " xdotool windowfocus --sync $wid; xdotool key Escape; wait $pid";
    // A display of its own (xvfb-run -a may pick one a test beside it takes).
    const PrivateDisplay display;
    const SplitResult r = run_split("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=" + display.name() +
                                    " timeout 120 sh -c " + shell_quote(script));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "cancelled\n");
    EXPECT_EQ(read_file(layout_), before);
}

namespace {

// A layout written by hand, in inches: two bands 1900 wide, an expression
// control 45 inches wide (1143) and 50 high, and nothing at its default.
constexpr const char* kHandLayout = R"({
  "class": "TBandReport",
  "name": "OrdersReport",
  "properties": {
    "ReportTitle": "Orders",
    "Units": "Inches",
    "Page": {"PaperSize": "A4", "Orientation": "poPortrait", "Columns": 1,
             "Values": ["100", "2970", "100", "2100", "100", "100", "0"]}
  },
  "children": [
    {"class": "TBRBand", "name": "TitleBand1",
     "properties": {"BandType": "rbTitle", "Size": {"Values": ["150", "1900"]}},
     "children": [
       {"class": "TBRExpr", "name": "Total",
        "properties": {"Expression": "'Before'", "AutoSize": false,
                       "Size": {"Values": ["50", "100", "10", "1143"]}}}
     ]},
    {"class": "TBRBand", "name": "DetailBand1",
     "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}}}
  ]
}
)";

// Fills the visible expression editor's fields through `act` and presses OK.
void on_editor(std::function<void(TBRExprEditorForm*)> act) {
    later([act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TBRExprEditorForm*>(w); f && f->isVisible()) {
                act(f);
                f->OKBtn->click();
            }
    });
}

}  // namespace

// OK leaves a layout as written but for what the person changed: nothing
// changed, the file is not touched; a new expression changes that one
// property; a width typed with either decimal separator changes the width
// value only. The shown sizes are rounded to what inches tell apart.
TEST(BuilderToolEdit, OkWritesOnlyWhatWasChanged) {
    builder_tests::start_units();
    ScratchDir dir("report-edit");
    const std::string file = dir / "orders.json";
    using Json = nlohmann::ordered_json;
    const Json original = Json::parse(kHandLayout);
    struct Case {
        const char* what;
        std::function<void(TBRExprEditorForm*)> act;
        report::EditOutcome outcome;
        std::function<void(Json&)> expected;   // the original with the change made
        std::vector<std::pair<std::string, std::string>> text;   // the file's text changed so, and no more
    };
    const Case cases[] = {
        {"nothing changed",
         [](TBRExprEditorForm* f) {
             EXPECT_EQ(f->Width->text(), "4.5");
             EXPECT_EQ(f->Height->text(), "0.197");
         },
         report::EditOutcome::Unchanged, nullptr, {}},
        {"a new expression",
         [](TBRExprEditorForm* f) { f->Value->setText("1 + 2"); },
         report::EditOutcome::Saved,
         [](Json& j) { j["children"][0]["children"][0]["properties"]["Expression"] = "1 + 2"; },
         {{R"("Expression": "'Before'")", R"("Expression": "1 + 2")"}}},
        {"a width with a comma",
         [](TBRExprEditorForm* f) { f->Width->setText("4,6"); },
         report::EditOutcome::Saved,
         [](Json& j) { j["children"][0]["children"][0]["properties"]["Size"]["Values"][3] = "1168.4"; },
         {{R"("1143"]})", R"("1168.4"]})"}}},
        {"a width with a point, Transparent on",
         [](TBRExprEditorForm* f) {
             f->Width->setText("5.5");
             f->Transparent->setChecked(true);
         },
         report::EditOutcome::Saved,
         [](Json& j) {
             auto& p = j["children"][0]["children"][0]["properties"];
             p["Size"]["Values"][3] = "1397";
             p["Transparent"] = true;
         },
         {{R"("1143"]}})", "\"1397\"]},\n                       \"Transparent\": true}"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, kHandLayout);
        on_editor(c.act);
        EXPECT_EQ(report::edit_layout_control(file, "Total", ""), c.outcome);
        if (!c.expected) {
            EXPECT_EQ(read_file(file), kHandLayout);
            continue;
        }
        Json expected = original;
        c.expected(expected);
        EXPECT_EQ(Json::parse(read_file(file)).dump(2), expected.dump(2));
        // The file keeps its own layout and key order: only the changed
        // values differ.
        std::string text = kHandLayout;
        for (const auto& [from, to] : c.text) {
            ASSERT_NE(text.find(from), std::string::npos) << from;
            text.replace(text.find(from), from.size(), to);
        }
        EXPECT_EQ(read_file(file), text);
    }
}

// A control stored by its pixel bounds only (no Size): a new width writes
// the control's whole Size and drops the pixel bounds, which would be read
// over it; the control keeps the place and height it is read with.
TEST(BuilderToolEdit, AControlStoredInPixelsGetsItsSize) {
    builder_tests::start_units();
    ScratchDir dir("report-edit-pixels");
    const std::string file = dir / "title.json";
    write_file(file, R"({"class": "TBandReport", "name": "R", "properties": {"Units": "MM"},
  "children": [{"class": "TBRBand", "name": "TitleBand1",
    "properties": {"BandType": "rbTitle", "Size": {"Values": ["150", "1900"]}},
    "children": [{"class": "TBRLabel", "name": "Title",
      "properties": {"Caption": "Orders", "AutoSize": false, "Left": 10, "Top": 5, "Width": 200, "Height": 20}}]}]})");
    // The place and height the control has as the layout is read.
    struct {
        int Left, Top, Height;
    } was{};
    {
        const report::Layout before = report::read_layout(file);
        auto* title = dynamic_cast<TBRCustomLabel*>(before.root->FindComponent("Title"));
        ASSERT_NE(title, nullptr);
        was = {title->Left(), title->Top(), title->Height()};
    }
    later([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TBRLabelEditorForm*>(w); f && f->isVisible()) {
                f->Width->setText("80,5");
                f->OKBtn->click();
            }
    });
    EXPECT_EQ(report::edit_layout_control(file, "Title", ""), report::EditOutcome::Saved);
    const auto j = nlohmann::ordered_json::parse(read_file(file));
    const auto& props = j["children"][0]["children"][0]["properties"];
    for (const char* pixels : {"Left", "Top", "Width", "Height"}) EXPECT_FALSE(props.contains(pixels)) << pixels;
    ASSERT_EQ(props["Size"]["Values"].size(), 4u);
    EXPECT_EQ(props["Size"]["Values"][3], "805");
    EXPECT_EQ(props["Caption"], "Orders");
    const report::Layout after = report::read_layout(file);
    auto* title = dynamic_cast<TBRCustomLabel*>(after.root->FindComponent("Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(double(title->Size()->NativeWidth()), 805);
    EXPECT_EQ(title->Left(), was.Left);
    EXPECT_EQ(title->Top(), was.Top);
    EXPECT_EQ(title->Height(), was.Height);
}

namespace {

// A layout written by hand with a variable of its own, EMPRESA, besides a
// query of the sales file.
constexpr const char* kVariablesLayout = R"({
  "class": "TBandReport",
  "name": "SalesReport",
  "properties": {
    "ReportTitle": "Sales",
    "Functions": {"Strings": ["EMPRESA"], "DATA": ["'ACME'"]},
    "DataSet": "Sales"
  },
  "children": [
    {"class": "TBRBand", "name": "TitleBand1",
     "properties": {"BandType": "rbTitle", "Size": {"Values": ["150", "1900"]}},
     "children": [
       {"class": "TBRExpr", "name": "Total",
        "properties": {"Expression": "EMPRESA", "AutoSize": false,
                       "Size": {"Values": ["50", "100", "10", "1143"]}}}
     ]},
    {"class": "TADOQuery", "name": "Sales",
     "properties": {"SQL": ["select id, name, amount from sales order by id"]}}
  ]
}
)";

std::vector<std::string> items(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

}  // namespace

// Every builder a layout opens knows the layout's own variables: the
// builder command's and the one behind the expression editor's "..." list
// EMPRESA and validate it; one changed under Modify variables is written
// into the layout (that value only, the rest of the file as it was) with
// the builder's OK, and dropped with its Cancel or the editor's Cancel.
// The variables editor offers no global defines (they would end with the
// program), says where its changes go, and shows the report's own
// variables with their values (REPORTTITLE the layout's title) without
// letting them be changed, renamed, deleted or edited.
TEST_F(BuilderTool, BuildersKnowTheLayoutsVariablesAndKeepTheirChanges) {
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    write_file(layout_, kVariablesLayout);
    using builder_tests::builder;
    QPointer<TBRExpressionBuilder> b;
    const auto validate_and_list = [&] {
        b = builder();
        ASSERT_TRUE(b);
        EXPECT_GE(b->AvailableDatasets->count(), 1);
        EXPECT_EQ(items(b->AvailableVariables).at(0), "EMPRESA");
        b->ExpressionEdit->setPlainText("EMPRESA");
        b->ValidateBtn->click();
    };
    struct Case {
        const char* what;
        bool editor_ok;    // the variables editor's answer
        bool builder_ok;   // the builder's
        bool saved;
    };
    const Case cases[] = {
        {"OK, OK", true, true, true},
        {"OK, Cancel", true, false, false},
        {"Cancel, OK", false, true, false},
    };
    const std::vector<std::string> fixed_refused = {
        "PAGENUMBER is set by the report as it prints: it cannot be changed or removed"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(layout_, kVariablesLayout);
        host.boxes.clear();
        QPointer<TBREnvironmentEditor> editor;
        builder_tests::steps({
            validate_and_list,
            [&] { b->InsertVariableBtn->click(); },
            [&] { b->ModifyVariablesBtn->click(); },
            [&] {
                editor = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(editor);
                EXPECT_FALSE(editor->GlobalCB->isEnabled());
                EXPECT_EQ(editor->Note->text().toStdString(),
                          "Local defines are the report's variables: they are saved in layout.json when the "
                          "builder ends with OK.");
                ASSERT_EQ(editor->UDFGrid->rowCount(), 4);
                const std::vector<std::pair<std::string, std::string>> shown = {
                    {"EMPRESA", "'ACME'"}, {"PAGENUMBER", "0"}, {"COLUMNNUMBER", "0"}, {"REPORTTITLE", "'Sales'"}};
                for (int row = 0; row < 4; ++row) {
                    EXPECT_EQ(editor->UDFGrid->item(row, 0)->text().toStdString(), shown[row].first);
                    EXPECT_EQ(editor->UDFGrid->item(row, 1)->text().toStdString(), shown[row].second);
                    EXPECT_EQ(bool(editor->UDFGrid->item(row, 1)->flags() & Qt::ItemIsEditable), row == 0);
                }
                // A report's own variable is never changed.
                host.boxes.clear();
                editor->UDFGrid->item(1, 0)->setText("PAGINA");
                editor->UDFGrid->setCurrentCell(1, 1);
                editor->DeleteBtn->click();
                editor->EditBtn->click();
                EXPECT_EQ(host.boxes, std::vector<std::string>(3, fixed_refused[0]));
                EXPECT_EQ(editor->UDFGrid->item(1, 0)->text(), "PAGENUMBER");
                EXPECT_EQ(editor->UDFGrid->rowCount(), 4);
                host.boxes = {"There are no errors. The result is : ACME"};
                editor->UDFGrid->item(0, 1)->setText("'Tamblero'");
                (c.editor_ok ? editor->OKBtn : editor->CancelBtn)->click();
            },
            [&] {
                EXPECT_EQ(b->AvailableVariables->item(0)->text(), "EMPRESA");
                EXPECT_EQ(b->VariableValue->text().toStdString(), c.editor_ok ? "'Tamblero'" : "'ACME'");
                b->VariableCancelBtn->click();
            },
            [&] { (c.builder_ok ? b->OKBtn : b->CancelBtn)->click(); },
        });
        const std::optional<std::string> expression = report::build_expression(layout_, db_);
        builder_tests::finish_steps();
        EXPECT_EQ(expression.has_value(), c.builder_ok);
        if (c.builder_ok) {
            EXPECT_EQ(*expression, "EMPRESA");
        }
        EXPECT_EQ(host.boxes, std::vector<std::string>{"There are no errors. The result is : ACME"});
        std::string expected = kVariablesLayout;
        if (c.saved) expected.replace(expected.find("\"'ACME'\""), 8, "\"'Tamblero'\"");
        EXPECT_EQ(read_file(layout_), expected);
    }

    // The expression editor's "..." of report-tool edit: a variable
    // changed there is saved with Expression settings' OK only.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Expression settings OK" : "Expression settings Cancel");
        write_file(layout_, kVariablesLayout);
        host.boxes.clear();
        QPointer<TBRExprEditorForm> form;
        builder_tests::steps({
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* f = dynamic_cast<TBRExprEditorForm*>(w); f && f->isVisible()) form = f;
                ASSERT_TRUE(form);
                form->ShowExprBuilder->click();
            },
            validate_and_list,
            [&] { b->InsertVariableBtn->click(); },
            [&] { b->ModifyVariablesBtn->click(); },
            [&] {
                auto* editor = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(editor);
                EXPECT_NE(editor->Note->text().indexOf("when Expression settings ends with OK"), -1);
                editor->UDFGrid->item(0, 1)->setText("'Tamblero'");
                editor->OKBtn->click();
            },
            [&] { b->VariableCancelBtn->click(); },
            [&] { b->OKBtn->click(); },
            [&] { (ok ? form->OKBtn : form->CancelBtn)->click(); },
        });
        EXPECT_EQ(report::edit_layout_control(layout_, "Total", db_),
                  ok ? report::EditOutcome::Saved : report::EditOutcome::Cancelled);
        builder_tests::finish_steps();
        EXPECT_EQ(host.boxes, std::vector<std::string>{"There are no errors. The result is : ACME"});
        std::string expected = kVariablesLayout;
        if (ok) {
            expected.replace(expected.find("\"'ACME'\""), 8, "\"'Tamblero'\"");
        }
        EXPECT_EQ(read_file(layout_), expected);
    }
    core::host_slot.install(previous);
}

// report-tool builder --layout driven by keys typed into whatever has the
// focus: Variable, Modify variables, Edit of EMPRESA opens a builder inside
// the variables editor; what is typed there reaches that builder only (the
// editor's Delete, Global defines and Add under it take no key), and its
// OK or Cancel lands on EMPRESA alone.
TEST_F(BuilderTool, KeysInTheBuilderInsideTheVariablesEditorReachItOnly) {
    using builder_tests::type;
    using builder_tests::type_text;
    struct Case {
        const char* what;
        std::vector<std::function<void()>> inside;   // typed into the nested builder
        const char* value;                           // EMPRESA's afterwards
    };
    const Case cases[] = {
        // Alt+D is the builder's Database field; Tab Enter takes the
        // dataset's first field (the list's current item when it takes the
        // focus); Enter confirms the builder.
        {"Alt+D Enter, OK",
         {[] { type(Qt::Key_D, Qt::AltModifier); }, [] { type(Qt::Key_Tab); }, [] { type(Qt::Key_Return); },
          [] { type(Qt::Key_Return); }},
         "Sales.id"},
        {"Alt+D Enter, Cancel",
         {[] { type(Qt::Key_D, Qt::AltModifier); }, [] { type(Qt::Key_Return); }, [] { type(Qt::Key_Escape); }},
         "'ACME'"},
        {"777 Alt+G, OK", {[] { type_text("777"); }, [] { type(Qt::Key_G, Qt::AltModifier); },
                           [] { type(Qt::Key_Return); }},
         "777"},
        {"Alt+A, OK", {[] { type_text("5"); }, [] { type(Qt::Key_A, Qt::AltModifier); },
                       [] { type(Qt::Key_Return); }},
         "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(layout_, kVariablesLayout);
        QPointer<TBRExpressionBuilder> b;
        QPointer<TBREnvironmentEditor> editor;
        std::vector<std::function<void()>> list = {
            [&] {
                b = builder_tests::builder();
                ASSERT_TRUE(b);
                type(Qt::Key_V, Qt::AltModifier);
            },
            [&] { type(Qt::Key_M, Qt::AltModifier); },
            [&] {
                editor = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(editor);
                const auto found = editor->UDFGrid->findItems("EMPRESA", Qt::MatchExactly);
                ASSERT_FALSE(found.isEmpty());
                editor->UDFGrid->setCurrentCell(found.first()->row(), 0);
                editor->UDFGrid->setFocus();
                type(Qt::Key_E, Qt::AltModifier);
            },
        };
        list.insert(list.end(), c.inside.begin(), c.inside.end());
        list.push_back([&] {
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_FALSE(editor->findChild<TBRExpressionBuilder*>("ExpressionBuilder")) << "the nested builder stays";
            type(Qt::Key_Return);   // the editor's OK
        });
        list.push_back([&] { type(Qt::Key_Escape); });   // leaves the variable page
        list.push_back([&] {
            ASSERT_TRUE(b);
            b->ExpressionEdit->setFocus();
            type(Qt::Key_Return);   // the builder's OK
        });
        list.push_back(builder_tests::closed_at_last);
        builder_tests::steps(list, 0, builder_tests::kKeyInterval);
        const std::optional<std::string> expression = report::build_expression(layout_, db_);
        builder_tests::finish_steps();
        EXPECT_TRUE(expression.has_value());
        const auto functions = nlohmann::ordered_json::parse(read_file(layout_))["properties"]["Functions"];
        EXPECT_EQ(functions["Strings"], nlohmann::ordered_json::array({"EMPRESA"}));
        EXPECT_EQ(functions["DATA"], nlohmann::ordered_json::array({c.value}));
    }
}

// builder --layout driven by keys: EMPRESA's builder is open (Edit in the
// variables editor) and 999 typed there; a variables editor opened over it
// refuses every change of EMPRESA's value, whichever way it comes (typed
// into its cell, pasted there, or through EMPRESA's own builder), saying
// why, so the value confirmed behind is the one saved and no change made in
// front is silently written over.
TEST_F(BuilderTool, AnEntryEditedBehindKeepsItsValueInWindowsOverIt) {
    using builder_tests::type;
    using builder_tests::type_text;
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    const std::string refusal = "EMPRESA is being edited in a window behind this one: end that edit first";
    const auto empresa_row = [](TBREnvironmentEditor* editor) {
        const auto found = editor->UDFGrid->findItems("EMPRESA", Qt::MatchExactly);
        return found.isEmpty() ? -1 : found.first()->row();
    };
    struct Case {
        const char* route;
        std::vector<std::function<void()>> keys;   // typed into the editor in front, on EMPRESA's value
    };
    const Case cases[] = {
        {"typed into its cell",
         {[] { type(Qt::Key_F2); }, [] { type(Qt::Key_A, Qt::ControlModifier); }, [] { type_text("777"); },
          [] { type(Qt::Key_Return); }}},
        {"pasted into its cell",
         {[] {
              QApplication::clipboard()->setText("777");
              type(Qt::Key_F2);
          },
          [] { type(Qt::Key_A, Qt::ControlModifier); }, [] { type(Qt::Key_V, Qt::ControlModifier); },
          [] { type(Qt::Key_Return); }}},
        {"its own builder", {[] { type(Qt::Key_E, Qt::AltModifier); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        write_file(layout_, kVariablesLayout);
        host.boxes.clear();
        QPointer<TBREnvironmentEditor> outer, inner;
        std::vector<std::function<void()>> list = {
            [] { type(Qt::Key_V, Qt::AltModifier); },
            [] { type(Qt::Key_M, Qt::AltModifier); },
            [&] {
                outer = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(outer);
                outer->UDFGrid->setCurrentCell(empresa_row(outer), 0);
                outer->UDFGrid->setFocus();
                type(Qt::Key_E, Qt::AltModifier);
            },
            [] { type(Qt::Key_A, Qt::ControlModifier); },
            [] { type_text("999"); },
            [] { type(Qt::Key_V, Qt::AltModifier); },
            [] { type(Qt::Key_M, Qt::AltModifier); },
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* found = dynamic_cast<TBREnvironmentEditor*>(w); found && found != outer && found->isVisible())
                        inner = found;
                ASSERT_TRUE(inner);
                inner->UDFGrid->setCurrentCell(empresa_row(inner), 1);
                inner->UDFGrid->setFocus();
            },
        };
        list.insert(list.end(), c.keys.begin(), c.keys.end());
        list.insert(list.end(), {
            [&] {
                EXPECT_EQ(host.boxes, std::vector<std::string>{refusal});
                ASSERT_TRUE(inner);
                EXPECT_EQ(inner->UDFGrid->item(empresa_row(inner), 1)->text().toStdString(), "'ACME'");
                EXPECT_FALSE(inner->findChild<TBRExpressionBuilder*>("ExpressionBuilder"));
                type(Qt::Key_Return);   // the editor in front's OK
            },
            [] { type(Qt::Key_Escape); },   // the variable page of EMPRESA's builder
            [] {
                builder_tests::builder()->ExpressionEdit->setFocus();
                type(Qt::Key_Return);   // EMPRESA's builder's OK
            },
            [&] {
                ASSERT_TRUE(outer);
                EXPECT_EQ(outer->UDFGrid->item(empresa_row(outer), 1)->text().toStdString(), "999");
                type(Qt::Key_Return);   // the variables editor's OK
            },
            [] { type(Qt::Key_Escape); },   // the builder's variable page
            [] {
                builder_tests::builder()->ExpressionEdit->setFocus();
                type(Qt::Key_Return);   // the builder's OK: the layout is saved
            },
            builder_tests::closed_at_last,
        });
        builder_tests::steps(list, 0, builder_tests::kKeyInterval);
        EXPECT_TRUE(report::build_expression(layout_, db_));
        builder_tests::finish_steps();
        const auto functions = nlohmann::ordered_json::parse(read_file(layout_))["properties"]["Functions"];
        EXPECT_EQ(functions["DATA"], nlohmann::ordered_json::array({"999"}));
    }
    core::host_slot.install(previous);
}

namespace {

using builder_tests::type;
using builder_tests::type_text;

// The visible expression or text editor form.
TBRLabelEditorForm* editor_form() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TBRLabelEditorForm*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// Types `text` over the field `field` of the editor in front.
void retype(QLineEdit* TBRLabelEditorForm::*field, const char* text) {
    TBRLabelEditorForm* form = editor_form();
    ASSERT_TRUE(form);
    (form->*field)->setFocus();
    type(Qt::Key_A, Qt::ControlModifier);
    type_text(text);
}

// Runs the builder over `layout` with keys typed as a person does:
// Variable, Modify variables, the first variable set to 'Tamblero' (after
// `look` saw the variables editor), the editor's OK, then the builder's
// OK (after `before_ok`) and the steps `after`; answers the builder's
// expression.
std::optional<std::string> build_with_first_variable_changed(const std::string& layout, const std::string& db,
                                                             std::function<void(TBREnvironmentEditor*)> look = {},
                                                             std::function<void()> before_ok = {},
                                                             std::vector<std::function<void()>> after = {}) {
    std::vector<std::function<void()>> list = {
        [] { type(Qt::Key_V, Qt::AltModifier); },
        [] { type(Qt::Key_M, Qt::AltModifier); },
        [look] {
            auto* editor = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
            ASSERT_TRUE(editor);
            if (look) look(editor);
            editor->UDFGrid->item(0, 1)->setText("'Tamblero'");
            type(Qt::Key_Return);
        },
        [] { type(Qt::Key_Escape); },
        [before_ok] {
            if (before_ok) before_ok();
            builder_tests::builder()->ExpressionEdit->setFocus();
            type(Qt::Key_Return);
        },
    };
    list.insert(list.end(), after.begin(), after.end());
    list.push_back(builder_tests::closed_at_last);
    builder_tests::steps(list, 0, builder_tests::kKeyInterval);
    std::optional<std::string> expression = report::build_expression(layout, db);
    builder_tests::finish_steps();
    return expression;
}

}  // namespace

// OK that would save what cannot be opened again, or over a file another
// window saved since this one read it, is refused before the window
// closes: a box says why, the window stays open, and its Cancel leaves the
// file as it is (no half of either change lost).
TEST(BuilderToolEdit, OkIsRefusedWhereSavingWouldLoseTheLayout) {
    builder_tests::start_units();
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    ScratchDir dir("report-edit");
    const std::string file = dir / "orders.json";
    std::string other = kHandLayout;
    other.replace(other.find("'Before'"), 8, "'Other'");
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* said;
        std::string left;   // the file afterwards
    };
    const Case cases[] = {
        {"a width the layout reader refuses", [] { retype(&TBRLabelEditorForm::Width, "99999"); },
         "Not saved: the layout could not be read again. Error reading Total.Size.Values", kHandLayout},
        {"the file saved by another window meanwhile",
         [&] {
             retype(&TBRLabelEditorForm::Value, "1 + 2");
             write_file(file, other);
         },
         "Not saved: ", other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, kHandLayout);
        host.boxes.clear();
        builder_tests::steps(
            {
                c.act,
                [] { type(Qt::Key_Return); },
                [&] {
                    ASSERT_TRUE(editor_form()) << "the editor closed";
                    ASSERT_EQ(host.boxes.size(), 1u);
                    EXPECT_EQ(host.boxes[0].rfind(c.said, 0), 0u) << host.boxes[0];
                    type(Qt::Key_Escape);
                },
                builder_tests::closed_at_last,
            },
            0, builder_tests::kKeyInterval);
        EXPECT_EQ(report::edit_layout_control(file, "Total", ""), report::EditOutcome::Cancelled);
        builder_tests::finish_steps();
        EXPECT_EQ(read_file(file), c.left);
        EXPECT_NO_THROW(report::read_layout(file));
    }
    EXPECT_NE(host.boxes.at(0).find("changed since it was opened"), std::string::npos) << host.boxes[0];
    core::host_slot.install(previous);
}

// The builder's OK is refused as the editor's is when the layout was saved
// by another window since the builder read it: the variable changed under
// Modify variables is not written over that change.
TEST_F(BuilderTool, BuilderOkIsRefusedOverALayoutSavedMeanwhile) {
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    write_file(layout_, kVariablesLayout);
    std::string other = kVariablesLayout;
    other.replace(other.find("\"Expression\": \"EMPRESA\""), 23, "\"Expression\": \"1\"");
    EXPECT_FALSE(build_with_first_variable_changed(layout_, db_, {}, [&] { write_file(layout_, other); },
                                                   {[&] {
                                                       TBRExpressionBuilder* b = builder_tests::builder();
                                                       ASSERT_TRUE(b && b->isVisible()) << "the builder closed";
                                                       ASSERT_EQ(host.boxes.size(), 1u);
                                                       EXPECT_NE(host.boxes[0].find("changed since it was opened"),
                                                                 std::string::npos)
                                                           << host.boxes[0];
                                                       type(Qt::Key_Escape);
                                                   }}));
    EXPECT_EQ(read_file(layout_), other);
    core::host_slot.install(previous);
}

// A save that fails says what failed, in the box of the window whose OK
// saves (Expression settings of edit, the builder of builder --layout):
// "Disk full" names the layout; a layout that may be written in a folder
// that takes no new file names that folder, where the temporary file
// beside the layout could not be made. The window stays open and its
// Cancel leaves the file as it was.
TEST_F(BuilderTool, AFailedSaveSaysWhatFailed) {
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    const std::string folder = dir_ / "layouts", file = folder + "/sales.json";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    rlimit size_limit{};
    ::getrlimit(RLIMIT_FSIZE, &size_limit);
    // Root writes into any folder: the closed folder is tried with the
    // file-system rights of an ordinary user (this thread's only).
    const bool root = ::geteuid() == 0;
    struct Failure {
        const char* what;
        std::function<void()> arm, disarm;
        std::string said;
    };
    const Failure failures[] = {
        {"the disk is full",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = size_limit;
             small.rlim_cur = 64;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &size_limit);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         "Not saved: " + file + ": Disk full"},
        {"the folder takes no new file",
         [&] {
             ::chmod(folder.c_str(), 0555);
             if (root) ::setfsuid(65534);
         },
         [&] {
             if (root) ::setfsuid(0);
             ::chmod(folder.c_str(), 0755);
         },
         "Not saved: Cannot create a temporary file in \"" + folder + "/\" to replace \"" + file +
             "\". Permission denied"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        write_file(file, kVariablesLayout);
        ::chmod(file.c_str(), 0666);
        f.arm();
        const int readable = ::open(file.c_str(), O_RDONLY);
        f.disarm();
        if (readable < 0) {
            ADD_FAILURE() << "an ordinary user cannot reach " << file;
            continue;
        }
        ::close(readable);
        const auto refused = [&] {
            f.disarm();
            EXPECT_EQ(host.boxes, std::vector<std::string>{f.said});
            type(Qt::Key_Escape);
        };
        host.boxes.clear();
        builder_tests::steps({[] { retype(&TBRLabelEditorForm::Value, "EMPRESA + '!'"); },
                              [&] {
                                  f.arm();
                                  type(Qt::Key_Return);
                              },
                              refused, builder_tests::closed_at_last},
                             0, builder_tests::kKeyInterval);
        EXPECT_EQ(report::edit_layout_control(file, "Total", db_), report::EditOutcome::Cancelled);
        builder_tests::finish_steps();
        EXPECT_EQ(read_file(file), kVariablesLayout);

        host.boxes.clear();
        EXPECT_FALSE(build_with_first_variable_changed(file, db_, {}, f.arm, {refused}));
        EXPECT_EQ(read_file(file), kVariablesLayout);
        EXPECT_EQ(capture("ls -A " + shell_quote(folder)), "sales.json\n");
    }
    core::host_slot.install(previous);
}

// Expression settings' OK saves an expression only when it compiles as the
// run compiles it (the layout's variables and datasets known); one that
// does not is refused in a box naming the control, the expression and the
// compiler's error, and the editor stays open. Without the database the
// datasets' fields are unknown: a field name is left to the run. What is
// saved, runs.
TEST_F(BuilderTool, ExpressionSettingsSavesOnlyWhatCompiles) {
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    const struct {
        const char* typed;
        bool with_db;
        std::string refused;   // the box; empty when saved
    } cases[] = {
        {"STR(EMPRESA)X", true, "Not saved: Total: expression \"STR(EMPRESA)X\": Unknown function : "},
        {"STR(EMPRESA)X", false, "Not saved: Total: expression \"STR(EMPRESA)X\": Unknown function : "},
        {"EMPRESA +", true, "Not saved: Total: expression \"EMPRESA +\": Unknown function : EMPRESA +"},
        {"Sales.nome", true, "Not saved: Total: expression \"Sales.nome\": Unknown function : SALES.NOME"},
        {"EMPRESA + '!'", true, ""},
        {"Sales.name", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        write_file(layout_, kVariablesLayout);
        host.boxes.clear();
        std::vector<std::function<void()>> list = {
            [&] { retype(&TBRLabelEditorForm::Value, c.typed); },
            [] { type(Qt::Key_Return); },
        };
        if (!c.refused.empty())
            list.push_back([&] {
                ASSERT_TRUE(editor_form()) << "the editor closed";
                EXPECT_EQ(host.boxes, std::vector<std::string>{c.refused});
                type(Qt::Key_Escape);
            });
        list.push_back(builder_tests::closed_at_last);
        builder_tests::steps(list, 0, builder_tests::kKeyInterval);
        EXPECT_EQ(report::edit_layout_control(layout_, "Total", c.with_db ? db_ : ""),
                  c.refused.empty() ? report::EditOutcome::Saved : report::EditOutcome::Cancelled);
        builder_tests::finish_steps();
        if (!c.refused.empty()) {
            EXPECT_EQ(read_file(layout_), kVariablesLayout);
            continue;
        }
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.at(0);
        const SplitResult r = run_split(tool() + " run " + shell_quote(layout_) + " --db " + shell_quote(db_) +
                                        " --pdf " + shell_quote(dir_ / "out.pdf"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    core::host_slot.install(previous);
}

// A layout that starts with a byte-order mark is edited as run reads it:
// the editor's and the builder's OK save it, the mark kept, and the
// result still runs.
TEST_F(BuilderTool, ALayoutWithAByteOrderMarkIsSaved) {
    const std::string bom = "\xEF\xBB\xBF";
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    write_file(layout_, bom + kVariablesLayout);
    builder_tests::steps(
        {
            [] { retype(&TBRLabelEditorForm::Value, "EMPRESA + '!'"); },
            [] { type(Qt::Key_Return); },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    EXPECT_EQ(report::edit_layout_control(layout_, "Total", db_), report::EditOutcome::Saved);
    builder_tests::finish_steps();
    std::string expected = kVariablesLayout;
    expected.replace(expected.find("\"Expression\": \"EMPRESA\""), 23, "\"Expression\": \"EMPRESA + '!'\"");
    EXPECT_EQ(read_file(layout_), bom + expected);

    EXPECT_TRUE(build_with_first_variable_changed(layout_, db_));
    expected.replace(expected.find("\"'ACME'\""), 8, "\"'Tamblero'\"");
    EXPECT_EQ(read_file(layout_), bom + expected);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.at(0);
    const SplitResult r = run_split(tool() + " run " + shell_quote(layout_) + " --db " + shell_quote(db_) + " --pdf " +
                                    shell_quote(dir_ / "bom.pdf"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(pdf_text(dir_ / "bom.pdf").find("Tamblero!"), std::string::npos);
    core::host_slot.install(previous);
}

// Values the person did not touch are written as they were read: a
// 40,000-character caption stays whole when only the height is edited,
// and a stored REPORTTITLE of '' stays '' when another variable changes
// (the windows show it as the title, quoted as an expression: 'Joe''s').
TEST_F(BuilderTool, UntouchedValuesAreSavedAsRead) {
    using Json = nlohmann::ordered_json;
    Json layout = Json::parse(kVariablesLayout);
    const std::string caption(40000, 'c');
    layout["properties"]["ReportTitle"] = "Joe's Orders";
    layout["properties"]["Functions"] = {{"Strings", {"EMPRESA", "REPORTTITLE"}}, {"DATA", {"'ACME'", "''"}}};
    layout["children"][0]["children"].push_back(
        {{"class", "TBRLabel"},
         {"name", "Title"},
         {"properties", {{"Caption", caption}, {"AutoSize", false}, {"Size", {{"Values", {"50", "100", "10", "500"}}}}}}});
    write_file(layout_, layout.dump(2));
    builder_tests::steps(
        {
            [] {
                ASSERT_TRUE(editor_form());
                EXPECT_EQ(editor_form()->Value->text().size(), 40000);
                retype(&TBRLabelEditorForm::Height, "0.4");
            },
            [] { type(Qt::Key_Return); },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    EXPECT_EQ(report::edit_layout_control(layout_, "Title", db_), report::EditOutcome::Saved);
    builder_tests::finish_steps();
    Json saved = Json::parse(read_file(layout_));
    EXPECT_EQ(saved["children"][0]["children"][1]["properties"]["Caption"], caption);

    EXPECT_TRUE(build_with_first_variable_changed(layout_, db_, [](TBREnvironmentEditor* editor) {
        const auto title = editor->UDFGrid->findItems("REPORTTITLE", Qt::MatchExactly);
        ASSERT_FALSE(title.isEmpty());
        EXPECT_EQ(editor->UDFGrid->item(title.first()->row(), 1)->text(), "'Joe''s Orders'");
    }));
    saved = Json::parse(read_file(layout_));
    EXPECT_EQ(saved["properties"]["Functions"]["DATA"], Json::array({"'Tamblero'", "''"}));
}

// Without a layout nothing keeps a variable: the builder offers no Modify
// variables (no global defines either).
TEST_F(BuilderTool, WithoutALayoutNoVariableIsOfferedForChange) {
    builder_tests::steps(
        {
            [] { type(Qt::Key_V, Qt::AltModifier); },
            [] {
                TBRExpressionBuilder* b = builder_tests::builder();
                ASSERT_TRUE(b);
                EXPECT_TRUE(b->VariablePage->isEnabled());
                EXPECT_FALSE(b->ModifyVariablesBtn->isEnabled());
                type(Qt::Key_M, Qt::AltModifier);
            },
            [] {
                EXPECT_FALSE(builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor"));
                type(Qt::Key_Escape);
            },
            [] { type(Qt::Key_Escape); },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    EXPECT_FALSE(report::build_expression("", ""));
    builder_tests::finish_steps();
}

namespace {

// A layout whose variables are read by an expression control (TAXA), by
// another variable (BASE, in DOBRO) and by its query's parameter (LIMITE).
constexpr const char* kReadVariablesLayout = R"json({
  "class": "TBandReport", "name": "SalesReport",
  "properties": {
    "ReportTitle": "Sales", "DataSet": "Sales",
    "Functions": {"Strings": ["EMPRESA", "LIMITE", "TAXA", "BASE", "DOBRO"],
                  "DATA": ["'ACME'", "0", "5", "2", "BASE * 2"]}
  },
  "children": [
    {"class": "TBRBand", "name": "TitleBand1",
     "properties": {"BandType": "rbTitle", "Size": {"Values": ["150", "1900"]}},
     "children": [
       {"class": "TBRExpr", "name": "EmpresaExpr",
        "properties": {"Expression": "EMPRESA", "AutoSize": false, "Size": {"Values": ["50", "100", "10", "600"]}}},
       {"class": "TBRExpr", "name": "Total",
        "properties": {"Expression": "STR(TAXA + DOBRO)", "AutoSize": false,
                       "Size": {"Values": ["50", "800", "10", "600"]}}}
     ]},
    {"class": "TQuery", "name": "Sales",
     "properties": {"SQL": ["select id, name, amount from sales where amount > :LIMITE order by id"]}}
  ]
}
)json";

}  // namespace

// A save is checked against the variables as they would be saved, whatever
// the window changed: a variable renamed or removed under Modify variables
// that an expression control, another variable or the query's parameter
// reads is refused at the OK of the builder (builder --layout) or of
// Expression settings (edit, the variable changed in the builder its
// "..." opens, with or without the database), naming what would fail; the
// window stays open and its Cancel leaves the file as it was. A change
// nothing reads is saved, and the layout saved runs.
TEST_F(BuilderTool, ASaveIsCheckedAgainstTheVariablesAsSaved) {
    builder_tests::RecordingHost host;
    auto* previous = core::host_slot.install(&host);
    const auto row_of = [](TBREnvironmentEditor* editor, const char* name) {
        const auto found = editor->UDFGrid->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : found.first()->row();
    };
    using Change = std::function<void(TBREnvironmentEditor*)>;
    const auto rename = [&](const char* from, const char* to) -> Change {
        return [=](TBREnvironmentEditor* editor) {
            const int row = row_of(editor, from);
            ASSERT_GE(row, 0) << from;
            editor->UDFGrid->item(row, 0)->setText(to);
        };
    };
    const auto remove = [&](const char* name) -> Change {
        return [=](TBREnvironmentEditor* editor) {
            const int row = row_of(editor, name);
            ASSERT_GE(row, 0) << name;
            editor->UDFGrid->setCurrentCell(row, 0);
            editor->DeleteBtn->click();
        };
    };
    struct Case {
        const char* what;
        bool edit;      // through edit's Expression settings, else builder --layout
        bool with_db;
        Change change;
        std::string refused;  // the box; empty when saved
    };
    const Case cases[] = {
        {"builder: TAXA renamed", false, true, rename("TAXA", "TX"),
         "Not saved: Total: expression \"STR(TAXA + DOBRO)\": Unknown function : TAXA"},
        {"builder: BASE removed", false, true, remove("BASE"),
         "Not saved: variable DOBRO: expression \"BASE * 2\": Unknown function : BASE"},
        {"builder: LIMITE renamed", false, true, rename("LIMITE", "LIM"),
         "Not saved: Sales: parameter LIMITE has no value"},
        {"builder: EMPRESA renamed", false, true, rename("EMPRESA", "EMP"),
         "Not saved: EmpresaExpr: expression \"EMPRESA\": Unknown function : EMPRESA"},
        {"edit: TAXA renamed", true, true, rename("TAXA", "TX"),
         "Not saved: Total: expression \"STR(TAXA + DOBRO)\": Unknown function : TAXA"},
        // Without the database the datasets' fields are unknown, but a name
        // that was a variable is no field of theirs.
        {"edit without the database: TAXA renamed", true, false, rename("TAXA", "TX"),
         "Not saved: Total: expression \"STR(TAXA + DOBRO)\": Unknown function : TAXA"},
        {"edit: BASE removed", true, true, remove("BASE"),
         "Not saved: variable DOBRO: expression \"BASE * 2\": Unknown function : BASE"},
        {"builder: TAXA's value changed", false, true,
         [&](TBREnvironmentEditor* editor) { editor->UDFGrid->item(row_of(editor, "TAXA"), 1)->setText("7"); }, ""},
        {"edit: a variable nothing reads removed", true, false,
         [&](TBREnvironmentEditor* editor) {
             editor->UDFGrid->item(row_of(editor, "EMPRESA"), 1)->setText("'Novo'");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(layout_, kReadVariablesLayout);
        host.boxes.clear();
        QPointer<TBRExpressionBuilder> b;
        std::vector<std::function<void()>> list;
        if (c.edit)
            list.push_back([] {
                TBRLabelEditorForm* form = editor_form();
                ASSERT_TRUE(form);
                static_cast<TBRExprEditorForm*>(form)->ShowExprBuilder->click();
            });
        list.push_back([&] {
            b = builder_tests::builder();
            ASSERT_TRUE(b);
            b->InsertVariableBtn->click();
        });
        list.push_back([&] { b->ModifyVariablesBtn->click(); });
        list.push_back([&] {
            auto* editor = builder_tests::top_level<TBREnvironmentEditor>("EnvironmentEditor");
            ASSERT_TRUE(editor);
            c.change(editor);
            editor->OKBtn->click();
        });
        list.push_back([&] { b->VariableCancelBtn->click(); });
        list.push_back([&] { b->OKBtn->click(); });
        if (c.edit) list.push_back([] { type(Qt::Key_Return); });   // Expression settings' OK
        if (!c.refused.empty())
            list.push_back([&] {
                EXPECT_EQ(host.boxes, std::vector<std::string>{c.refused});
                if (c.edit) {
                    ASSERT_TRUE(editor_form()) << "Expression settings closed";
                } else {
                    ASSERT_TRUE(b && b->isVisible()) << "the builder closed";
                }
                type(Qt::Key_Escape);
            });
        list.push_back(builder_tests::closed_at_last);
        builder_tests::steps(list, 0, builder_tests::kKeyInterval);
        const std::string db = c.with_db ? db_ : "";
        const bool saved = c.edit ? report::edit_layout_control(layout_, "EmpresaExpr", db) ==
                                        report::EditOutcome::Saved
                                  : report::build_expression(layout_, db).has_value();
        builder_tests::finish_steps();
        EXPECT_EQ(saved, c.refused.empty());
        if (!c.refused.empty()) {
            EXPECT_EQ(read_file(layout_), kReadVariablesLayout);
            continue;
        }
        EXPECT_TRUE(host.boxes.empty()) << host.boxes.at(0);
        EXPECT_NE(read_file(layout_), kReadVariablesLayout);
        const SplitResult r = run_split(tool() + " run " + shell_quote(layout_) + " --db " + shell_quote(db_) +
                                        " --pdf " + shell_quote(dir_ / "out.pdf"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    core::host_slot.install(previous);
}
