// The builder's and editors' decisions, without a window.

#include "report/ui/BRExprBuilderLogic.h"

#include "platform/core/StringList.h"
#include "platform/data/MemoryDataSet.h"
#include "report/controls/BRExprControl.h"
#include "report/controls/BRLabel.h"

#include <gtest/gtest.h>


namespace {

// A dataset named `name` with an integer field "Id", a text field
// "Credit-limit" and a text field "Last name", one record.
std::unique_ptr<TMemoryDataSet> customers(const std::string& name = "Customers") {
    // The owner argument is null, so the dataset is owned only by the returned unique_ptr. Each
    // caller must keep it alive while a TList or TStringList holds its raw pointer.
    auto ds = std::make_unique<TMemoryDataSet>(nullptr);
    ds->SetName(name);
    ds->AddField("Id", ftInteger);
    // The minus sign in "Credit-limit" is what makes data_field_text bracket this field. Its value
    // 1500 is what turns "+ 1" into 1501 in that test.
    ds->AddField("Credit-limit", ftInteger);
    ds->AddField("Last name", ftString, 20);
    // Values are given as text, and this is the only record, so Customers.Id reads 7 and
    // "Customers.Id + 1" gives 8 in the validation test.
    ds->AppendRecord({data::Value("7"), data::Value("1500"), data::Value("Smith")});
    // Opened only after the fields and the record exist. The validation test later closes it so
    // that reading a field fails.
    ds->Open();
    return ds;
}

}  // namespace

// Each line break becomes one blank, so lines joined stay apart.
TEST(BuilderLogic, StripLineBreaksPutsABlankForEachBreak) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1 +\r\n2", "1 + 2"},
        {"1\n2", "1 2"},
        {"a\rb", "a b"},
        {"\r\n\r\n", "  "},
        {"IF(A, 'x\ty', 2)", "IF(A, 'x\ty', 2)"},
        {"", ""},
    };
    // "\r\n" counts as one break, so "1 +\r\n2" gets one blank and "\r\n\r\n" gets two. A tab
    // inside a quoted string is kept. The input is streamed after a failure so the failing case is
    // named.
    for (const auto& c : cases) EXPECT_EQ(StripLineBreaks(c.in), c.out) << c.in;
}

TEST(BuilderLogic, ValidationTexts) {
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"1 + 1", "There are no errors. The result is : 2"},
        {"1 / 0", "ERROR: Cannot divide by 0"},
        {"''", "There are no errors. The result is : "},
        {"1 = 1", "There are no errors. The result is : True"},
        {"'ab' + 'c'", "There are no errors. The result is : abc"},
        {"1 +\r\n 1", "There are no errors. The result is : 2"},
        // Lines are not glued together: neither 12 nor a name TRUEAND.
        {"1\n2", "ERROR: Illegal character in numeric contant \"1 2\""},
        {"1\n+ 2", "There are no errors. The result is : 3"},
        {"TRUE\nAND FALSE", "There are no errors. The result is : False"},
        {"10\r\n* 2", "There are no errors. The result is : 20"},
        {"SUM(1)", "There are no errors. The result is : 0"},
    };
    // With null datasets and a null environment, only constants, operators and library functions
    // resolve. A success is the fixed prefix plus the result, so an empty string ends the text at
    // ": " and booleans print as True or False. The "1\n2" case proves the break became a blank:
    // the error quotes "1 2", not "12".
    for (const auto& c : cases) EXPECT_EQ(report::validation_text(c.expression, nullptr, nullptr), c.text) << c.expression;
}

TEST(BuilderLogic, ValidationReadsDatasetsAndEnvironments) {
    auto ds = customers();
    TStringList datasets;
    // The string key is the name that prefixes the dataset's fields in expressions, as in
    // Customers.Id.
    datasets.AddObject("Customers", ds.get());
    TBREvEnvironment env;
    // DOUBLE's expression 7 * 2 is evaluated when the name is used, which gives 14 below.
    env.DefineEntry("DOUBLE", "7 * 2");
    EXPECT_EQ(report::validation_text("Customers.Id + 1", &datasets, nullptr), "There are no errors. The result is : 8");
    EXPECT_EQ(report::validation_text("DOUBLE", &datasets, &env), "There are no errors. The result is : 14");
    // Brackets allow a field name containing a space, and the evaluator yields the record's text
    // Smith.
    EXPECT_EQ(report::validation_text("[Customers.Last name]", &datasets, nullptr),
              "There are no errors. The result is : Smith");
    // Validation must leave both the report environment and the application environment
    // unprepared, as it found them.
    EXPECT_FALSE(env.IsPrepared());
    EXPECT_FALSE(ApplicationEnvironment().IsPrepared());
    // A closed dataset raises when its field is read: shown as an error.
    ds->Close();
    const std::string closed = report::validation_text("Customers.Id", &datasets, nullptr);
    // rfind at position 0 checks only that the text starts with "ERROR: ", without fixing the
    // exact message.
    EXPECT_EQ(closed.rfind("ERROR: ", 0), 0u) << closed;
    EXPECT_FALSE(env.IsPrepared());
}

TEST(BuilderLogic, DataFieldTextBracketsOnlyWhatWouldNotCompileBare) {
    auto ds = customers();
    TList list;
    // data_field_text takes a TList of datasets, not the named TStringList that validation uses.
    list.Add(ds.get());
    const struct {
        const char* dataset;
        const char* field;
        const char* text;
    } cases[] = {
        {"Customers", "Id", "Customers.Id"},
        {"Customers", "Credit-limit", "[Customers.Credit-limit]"},
        {"Customers", "Last name", "Customers.Last name"},
        {"", "Id", ""},
        {"Customers", "", ""},
    };
    // Brackets are added only where the bare form would misparse: "Credit-limit" would read as a
    // subtraction, while "Last name" stays bare. An empty dataset or field name gives an empty
    // text.
    for (const auto& c : cases) EXPECT_EQ(report::data_field_text(&list, c.dataset, c.field), c.text) << c.field;
    // The inserted texts evaluate to the fields.
    TStringList named;
    named.AddObject("Customers", ds.get());
    // The bracketed text is fed back into validation: 1500 + 1 = 1501 shows that the inserted form
    // reads the field.
    EXPECT_EQ(report::validation_text(report::data_field_text(&list, "Customers", "Credit-limit") + " + 1", &named,
                                      nullptr),
              "There are no errors. The result is : 1501");
}

TEST(BuilderLogic, FunctionCategoriesAndSignatures) {
    // Category 0 is "All", and indices passed to functions_in_category follow this order, so index
    // 3 is "Statistical".
    EXPECT_EQ(report::function_categories(),
              (std::vector<std::string>{"All", "Date & time", "Math & trig", "Statistical", "Database", "Logical",
                                        "Information", "Other"}));
    std::vector<std::string> statistical;
    for (TBRLibraryEntry* e : report::functions_in_category(3)) statistical.push_back(e->Name);
    EXPECT_EQ(statistical, (std::vector<std::string>{"SUM", "COUNT", "MAX", "MIN", "AVERAGE"}));
    // Category 0 lists every function in the library.
    EXPECT_EQ(int(report::functions_in_category(0).size()), FunctionLibrary().Count());
    int listed = 0;
    // The sizes of categories 1 to 7 are summed and must equal the library count. A function left
    // out, or listed twice, breaks the equality.
    for (int c = 1; c < 8; ++c) listed += int(report::functions_in_category(c).size());
    EXPECT_EQ(listed, FunctionLibrary().Count()) << "every function is in one category";

    const struct {
        char letter;
        int number;
        const char* caption;
    } captions[] = {
        {'B', 1, "Argument 1 - logical value"}, {'N', 2, "Argument 2 - numeric value"},
        {'S', 3, "Argument 3 - text Value"},    {'V', 2, "Argument 2 - value"},
    };
    // Letter codes map to argument kinds: B is logical, N numeric, S text and V any value. The
    // number is placed in the caption as given.
    for (const auto& c : captions) EXPECT_EQ(report::argument_caption(c.letter, c.number), c.caption);
    EXPECT_EQ(report::argument_heading(2, "IF"), "Enter 2. parameter for IF");
    // Arguments are joined by commas with no blanks.
    EXPECT_EQ(report::function_call_text("IF", {"a", "b", "c"}), "IF(a,b,c)");

    const struct {
        const char* name;
        const char* letters;
    } signatures[] = {{"IF", "BVV"}, {"COUNT", ""}, {"TIME", ""}, {"DATE", ""}, {"TRUE", ""}, {"FALSE", ""}};
    for (const auto& s : signatures) {
        TBRLibraryEntry* entry = nullptr;
        // The entry is looked up by name in the "All" list. If a name repeated, the last match
        // would be kept.
        for (TBRLibraryEntry* e : report::functions_in_category(0))
            if (e->Name == s.name) entry = e;
        ASSERT_NE(entry, nullptr) << s.name;
        // argument_letters turns an entry's Data into one letter per argument. IF takes a logical
        // and then two values; COUNT, TIME, DATE, TRUE and FALSE yield no letters.
        EXPECT_EQ(report::argument_letters(entry->Data), s.letters) << s.name;
        const report::FunctionInfo info = report::function_info(entry);
        // An entry's Description holds the name and the description joined by "|", and
        // function_info splits them back apart.
        EXPECT_EQ(info.name + "|" + info.description, entry->Description);
    }
    // A null entry gives an empty info instead of failing.
    EXPECT_EQ(report::function_info(nullptr).name, "");
}

TEST(BuilderLogic, VariablesComeFromTheReportThenTheApplication) {
    TBREvEnvironment env;
    env.DefineEntry("TAX", "0.15");
    env.DefineEntry("SHARED", "'report'");
    // The application environment is shared by every test, so the entries added here are removed
    // at the end.
    ApplicationEnvironment().DefineEntry("SHARED", "'application'");
    ApplicationEnvironment().DefineEntry("APPONLY", "42");
    // Report entries come first, in the order they were defined, ahead of the application's
    // entries.
    const std::vector<std::string> names = report::variable_names(&env);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "TAX");
    EXPECT_EQ(names[1], "SHARED");
    // A name defined in both environments takes the report's value. Without a report environment
    // the application's value is used, and a name in neither gives an empty text.
    EXPECT_EQ(report::variable_value(&env, "SHARED"), "'report'");
    EXPECT_EQ(report::variable_value(nullptr, "SHARED"), "'application'");
    EXPECT_EQ(report::variable_value(&env, "APPONLY"), "42");
    EXPECT_EQ(report::variable_value(&env, "NONE"), "");
    ApplicationEnvironment().RemoveEntry("SHARED");
    ApplicationEnvironment().RemoveEntry("APPONLY");
}

TEST(BuilderLogic, EnvironmentGridEdits) {
    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    env.DefineEntry("B", "2");
    // The grid edits env in place, so every accepted change is seen by later evaluation against
    // env.
    report::EnvironmentGrid grid(&env);
    ASSERT_EQ(grid.rows(), 2);
    // Names: upper-cased; empty and duplicates refused, nothing changes.
    EXPECT_EQ(grid.set_name(0, "total"), std::nullopt);
    EXPECT_EQ(grid.name(0), "TOTAL");
    // Renaming a row to its own name in a different case is not treated as a duplicate.
    EXPECT_EQ(grid.set_name(0, "Total"), std::nullopt) << "its own name again";
    // A name made only of blanks counts as empty.
    EXPECT_EQ(grid.set_name(1, "  "), std::optional<std::string>("A name is needed"));
    EXPECT_EQ(grid.set_name(1, "total"), std::optional<std::string>("TOTAL is already defined"));
    EXPECT_EQ(grid.name(1), "B");
    // A was renamed TOTAL and keeps its value 1; adding B's 2 gives 3.
    EXPECT_EQ(report::validation_text("TOTAL + B", nullptr, &env), "There are no errors. The result is : 3");
    // Expressions: replaced, unless the environment is prepared.
    EXPECT_EQ(grid.set_expression(1, "5"), std::nullopt);
    EXPECT_EQ(grid.expression(1), "5");
    env.PrepareEntries();
    // While env is prepared the call still returns nullopt, but the expression stays "5".
    EXPECT_EQ(grid.set_expression(1, "6"), std::nullopt);
    EXPECT_EQ(grid.expression(1), "5");
    env.UnprepareEntries();
    // Once unprepared, TOTAL's 1 plus B's 5 gives 6.
    EXPECT_EQ(report::validation_text("TOTAL + B", nullptr, &env), "There are no errors. The result is : 6");
    // New entries.
    EXPECT_EQ(grid.add_entry("net", "TOTAL * 10"), std::nullopt);
    EXPECT_EQ(grid.add_entry("", "1"), std::optional<std::string>("A name is needed"));
    // The duplicate check ignores case: "Net" clashes with NET.
    EXPECT_EQ(grid.add_entry("Net", "2"), std::optional<std::string>("NET is already defined"));
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.name(2), "NET");
    EXPECT_EQ(report::validation_text("NET", nullptr, &env), "There are no errors. The result is : 10");
    // Removing TOTAL leaves NET's expression naming a missing entry, so evaluating NET reports
    // TOTAL as unknown.
    grid.remove_row(0);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(report::validation_text("NET", nullptr, &env), "ERROR: Unknown function : TOTAL");
    // Without an environment there is nothing to edit.
    report::EnvironmentGrid none(nullptr);
    EXPECT_EQ(none.rows(), 0);
    // A null environment has no rows, and edits return nullopt rather than a refusal.
    EXPECT_EQ(none.set_expression(0, "1"), std::nullopt);
}

// An expression is checked as the run compiles it: against the report's
// variables and the datasets, a name neither holds is an error, as is
// what the grammar cannot read; a name that a dataset not open might hold
// as a field is left to the run.
TEST(BuilderLogic, CompileProblemsAreTheRunsCompilerErrors) {
    // This dataset is open, so its fields are known to the compile check. "Sales" below is never
    // opened and has no fields.
    const auto open = customers("Orders");
    auto closed = std::make_unique<TMemoryDataSet>(nullptr);
    closed->SetName("Sales");
    TBREvEnvironment env;
    // LIMITE resolves through env, which is passed in every case.
    env.DefineEntry("LIMITE", "10");
    TList only_open, both;
    only_open.Add(open.get());
    both.Add(open.get());
    both.Add(closed.get());
    const struct {
        const char* expression;
        TList* datasets;
        std::optional<std::string> problem;
    } cases[] = {
        {"1 + 2", nullptr, std::nullopt},
        {"STR(LIMITE)", nullptr, std::nullopt},
        {"STR(LIMITE)X", nullptr, "Unknown function : "},
        {"STR(LIMITE)X", &both, "Unknown function : "},
        {"1 +", nullptr, "Illegal character in numeric contant \"1 +\""},
        {"LIMITE * NOPE", nullptr, "Unknown function : NOPE"},
        {"NOPE(1)", &both, "Unknown function : NOPE"},
        {"Orders.Id + 1", &only_open, std::nullopt},
        {"[Orders.Credit-limit]", &only_open, std::nullopt},
        {"Orders.Nothing", &only_open, "Unknown function : ORDERS.NOTHING"},
        {"Orders.Nothing", &both, "Unknown function : ORDERS.NOTHING"},
        {"Sales.Name + Orders.Id", &both, std::nullopt},
        {"Name", &both, std::nullopt},
        {"Name", &only_open, "Unknown function : NAME"},
        {"Sales.", &both, "Unknown function : SALES."},
        {"LIMITE +", nullptr, "Unknown function : LIMITE +"},
    };
    // This count of the application environment's preparations is compared after the loop:
    // compile_problem must leave it unchanged.
    const int prepared = ApplicationEnvironment().PreparationCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // SCOPED_TRACE labels each failing comparison with its expression.
        EXPECT_EQ(report::compile_problem(c.expression, c.datasets, &env), c.problem);
    }
    EXPECT_EQ(ApplicationEnvironment().PreparationCount(), prepared) << "left as prepared as it was";
}

// While a window behind edits an entry, every change of that entry in a
// window in front (its name, its value, its removal) is refused with one
// message; other entries and other environments take their changes, and
// the entry takes them again once that edit ends.
TEST(BuilderLogic, AnEntryEditedBehindIsNotChangedInFront) {
    TBREvEnvironment env, other;
    // Both environments get the same names, so a refusal can be shown to follow the environment
    // and not just the name.
    for (TBREvEnvironment* e : {&env, &other}) {
        e->DefineEntry("LIMITE", "10");
        e->DefineEntry("TAXA", "2");
    }
    report::EnvironmentGrid grid(&env), other_grid(&other);
    const std::optional<std::string> refusal =
        "LIMITE is being edited in a window behind this one: end that edit first";
    {
        // For its lifetime, the scope marks env's LIMITE as edited in a window behind. The edit
        // ends at the closing brace.
        const report::EntryEditScope editing(&env, "LIMITE");
        // refused reports the message without changing anything, so a window can check before it
        // edits.
        EXPECT_EQ(grid.refused(0), refusal);
        EXPECT_EQ(grid.set_expression(0, "777"), refusal);
        EXPECT_EQ(grid.set_name(0, "OUTRO"), refusal);
        EXPECT_EQ(grid.remove_row(0), refusal);
        // Refused changes leave the row count, the name and the value untouched.
        ASSERT_EQ(grid.rows(), 2);
        EXPECT_EQ(grid.name(0), "LIMITE");
        EXPECT_EQ(grid.expression(0), "10");
        EXPECT_EQ(grid.refused(1), std::nullopt);
        // TAXA, in the same environment, is not held.
        EXPECT_EQ(grid.set_expression(1, "3"), std::nullopt);
        EXPECT_EQ(grid.expression(1), "3");
        // The same name in another environment is not held.
        EXPECT_EQ(other_grid.set_expression(0, "777"), std::nullopt);
        EXPECT_EQ(other_grid.expression(0), "777");
    }
    // After the scope ends, LIMITE accepts changes again.
    EXPECT_EQ(grid.set_expression(0, "999"), std::nullopt);
    EXPECT_EQ(grid.expression(0), "999");
}

TEST(BuilderLogic, EditorValuesAreCheckedBeforeAnyIsApplied) {
    TBRExpr control(nullptr);
    control.SetExpression("Customers.Id");
    control.SetMask("#,##0");
    control.Size()->SetWidth(50.5);
    control.Size()->SetHeight(12);
    // editor_values reads the control into text fields; for example, width 50.5 shows as "50.5".
    report::EditorValues v = report::editor_values(control, true);
    EXPECT_EQ(v.value, "Customers.Id");
    EXPECT_EQ(v.width, "50.5");
    EXPECT_EQ(v.height, "12");
    EXPECT_EQ(v.mask, "#,##0");

    // A refusal names the field to correct.
    const struct {
        const char* width;
        const char* height;
        bool accepted;
        const char* message;
    } cases[] = {
        {"50.5", "12", true, ""},
        {"60", "8.25", true, ""},
        {"abc", "12", false, "Width: 'abc' is not a valid floating point value"},
        {"50", "", false, "Height is empty"},
        {"", "12", false, "Width is empty"},
        {"50", "1e", false, "Height: '1e' is not a valid floating point value"},
        {"-5", "12", false, "Width: '-5' is not a valid size"},
    };
    for (const auto& c : cases) {
        // Each case starts from the values read and changes the value, width, height and mask
        // together, so an accepted case checks that all four land on a fresh control.
        report::EditorValues changed = v;
        changed.value = "Customers.Id * 2";
        changed.width = c.width;
        changed.height = c.height;
        changed.mask = "0.00";
        // Checks run before anything is applied, so a refused case never touches a control. The
        // message names the field and the reason: empty, not a number, or negative.
        const auto refused = report::check_editor_values(changed);
        EXPECT_EQ(!refused.has_value(), c.accepted) << c.width << " " << c.height;
        if (refused) {
            EXPECT_EQ(*refused, c.message);
            continue;
        }
        TBRExpr target(nullptr);
        // On a fresh control, width and height must equal the typed texts read as doubles.
        report::apply_editor_values(target, changed, true);
        EXPECT_EQ(target.Expression(), "Customers.Id * 2");
        EXPECT_EQ(target.Mask(), "0.00");
        EXPECT_DOUBLE_EQ(double(target.Size()->Width()), std::stod(c.width));
        EXPECT_DOUBLE_EQ(double(target.Size()->Height()), std::stod(c.height));
    }
    // Unchanged values give the control back as it was.
    TBRExpr same(nullptr);
    // Applying the values that were read back gives the same width text and mask.
    report::apply_editor_values(same, v, true);
    EXPECT_EQ(report::editor_values(same, true).width, "50.5");
    EXPECT_EQ(same.Mask(), "#,##0");

    TBRLabel label(nullptr);
    label.SetCaption("Total");
    // For a label, the caption fills the value field.
    EXPECT_EQ(report::editor_values(label, false).value, "Total");
}

// A size field shows the size rounded to what its unit tells apart, in the
// report locale's form, and reads back either decimal separator.
TEST(BuilderLogic, SizesShowWhatTheirUnitTellsApartAndReadEitherSeparator) {
    const struct {
        long double value;
        TBRUnit unit;
        const char* shown;
    } shown[] = {
        {4.5L, TBRUnit::Inches, "4.5"},        {50 / 254.0L, TBRUnit::Inches, "0.197"},
        {45.000000000000089L, TBRUnit::Inches, "45"}, {12.34L, TBRUnit::MM, "12.3"},
        {50.04L, TBRUnit::MM, "50"},           {18.897L, TBRUnit::Pixels, "19"},
        {1899.708L, TBRUnit::Native, "1900"},  {-0.0001L, TBRUnit::MM, "0"},
    };
    // Rounding depends on the unit: inches to three decimals, mm to one, pixels and native to
    // whole numbers. Trailing zeros are dropped, so 45.000000000000089 shows as 45 and 50.04 mm as
    // 50, and -0.0001 shows as 0, not -0.
    for (const auto& c : shown) EXPECT_EQ(report::size_text(c.value, c.unit), c.shown) << double(c.value);

    const struct {
        const char* text;
        bool read;
        double value;
    } typed[] = {
        {"4,5", true, 4.5}, {"4.5", true, 4.5}, {" 12 ", true, 12}, {"0,197", true, 0.197},
        {"1,2.3", false, 0}, {"1.2.3", false, 0}, {"", false, 0},   {"abc", false, 0},
    };
    for (const auto& c : typed) {
        double v = -1;
        // Either separator is read and blanks around the number are trimmed. Two separators, an
        // empty text or a non-number is refused, and v is not checked then.
        EXPECT_EQ(report::parse_size(c.text, v), c.read) << c.text;
        if (c.read) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }

    // In a locale with a decimal comma the field shows a comma and both
    // separators are accepted; a size typed differently but equal is no change.
    TFormatSettings& locale = report::ReportFormatSettings();
    // The report locale is global, so it is saved here and restored at the end.
    const TFormatSettings saved = locale;
    locale.DecimalSeparator = ',';
    locale.ThousandSeparator = '.';
    EXPECT_EQ(report::size_text(4.5L, TBRUnit::Inches), "4,5");
    // The fields are value, width, height, three flags, and the mask last.
    report::EditorValues v{"1", "4,5", "0,197", false, false, false, ""};
    for (const char* width : {"4.5", "4,5", "4,50", "5.5"}) {
        report::EditorValues typed_values = v;
        typed_values.width = width;
        EXPECT_FALSE(report::check_editor_values(typed_values).has_value()) << width;
        // editor_changes compares sizes by value, not by text. "4.5", "4,5" and "4,50" all equal
        // the shown "4,5", so only "5.5" marks the width as changed.
        const report::EditorChanges changes = report::editor_changes(v, typed_values);
        EXPECT_EQ(changes.width, std::string(width) == "5.5") << width;
        EXPECT_FALSE(changes.height || changes.value || changes.mask || changes.transparent);
    }
    locale = saved;
}

// A control given back unchanged values keeps its exact sizes: only the
// fields named as changed are applied.
TEST(BuilderLogic, OnlyChangedFieldsAreApplied) {
    TBRExpr control(nullptr);
    control.Size()->SetCurrentUnit(TBRUnit::Inches);
    // The sizes are shown rounded, so the 0.197 read back is not the exact stored height.
    control.Size()->ReadValueList({50, 100, 10, 1143});
    const report::EditorValues shown = report::editor_values(control, true);
    EXPECT_EQ(shown.width, "4.5");
    EXPECT_EQ(shown.height, "0.197");
    report::EditorValues chosen = shown;
    chosen.value = "2";
    // Only the value is marked as changed, so the sizes are not rewritten from their rounded
    // texts. WriteValueList then returns the exact numbers that were read in.
    report::apply_editor_values(control, chosen, true, report::editor_changes(shown, chosen));
    EXPECT_EQ(control.Expression(), "2");
    EXPECT_EQ(control.Size()->WriteValueList(), (std::vector<long double>{50, 100, 10, 1143}));
}
