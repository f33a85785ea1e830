#pragma once
// What the expression builder, the environment editor and the label and
// expression editors decide, without a widget: the function categories and
// argument prompts, the texts they insert, the validation text, the
// environment grid's rules and the values the editors show and apply. The
// dialogs (BRExprBuilder.h, BREnvEditor.h, BRLabelEditor.h) only show these.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/bands/BandRptUnits.h"
#include "report/expr/BRExpr.h"

class TComponent;
class TStringList;
class TBRCustomLabel;
class TCustomBandReport;

// The text on one line: every line break (a CR and the LF after it, a lone
// LF, a lone CR) becomes one blank. Nothing else changes.
std::string StripLineBreaks(const std::string& text);

namespace report {

// ------------------------------------------------------------ functions

// "All", "Date & time", ... "Other": the categories' list, index = category.
const std::vector<std::string>& function_categories();
// The library's entries in registration order; a category above 0 keeps
// those whose argument signature starts with that digit.
std::vector<TBRLibraryEntry*> functions_in_category(int category);
// The description of an entry split at its first '|': the syntax line and
// the explanation (empty texts for no entry).
struct FunctionInfo {
    std::string name;
    std::string description;
};
FunctionInfo function_info(const TBRLibraryEntry* entry);
// The letters to prompt for: the signature without its first character
// (empty when the function is inserted bare).
std::string argument_letters(const std::string& signature);
// The caption of argument `number` (from 1) of kind `letter` (B, N, S, V).
std::string argument_caption(char letter, int number);
// The heading of a nested builder for an argument: "Enter %d. parameter for %s".
std::string argument_heading(int number, const std::string& function_name);
// NAME(a,b,c).
std::string function_call_text(const std::string& name, const std::vector<std::string>& arguments);

// ------------------------------------------------------------ data fields

// DATASET.FIELD; bracketed as [DATASET.FIELD] when the bare form would not
// compile to that one field against `datasets` (a blank or an operator sign
// in a name). Empty when either name is empty.
std::string data_field_text(TList* datasets, const std::string& dataset, const std::string& field);
// The field names of a dataset in field order (none for no dataset).
std::vector<std::string> field_names(TDataSet* dataset);

// ------------------------------------------------------------ variables

// The names of `environment` (when there is one) followed by those of the
// application environment.
std::vector<std::string> variable_names(TBREvEnvironment* environment);
// The expression text of `name`: from `environment` when it holds the name,
// else from the application environment; empty when neither does.
std::string variable_value(TBREvEnvironment* environment, const std::string& name);

// ------------------------------------------------------------ validation

// A value as the validation shows it: integers and floats in the report
// locale's form, the string itself, True or False.
std::string validation_value_text(const EvalValue& value);
// Evaluates `expression` once against `datasets` (a list whose objects are
// the datasets, in order) and `environment`, and answers what the person is
// shown: "ERROR: " and the message for an error value or for a failure of a
// dataset, else "There are no errors. The result is : " and the value.
// The environments are prepared around the evaluation and unprepared after.
std::string validation_text(const std::string& expression, TStringList* datasets, TBREvEnvironment* environment);

// What keeps `expression` from compiling as a run compiles it, against
// `datasets` (the objects are the datasets) and `environment` (the report's
// variables): the message of its first error ("Unknown function : X",
// "Missing ]", ...); nothing when it compiles. A name that could be a
// field of a dataset that is not open (its fields unknown here) is not
// held against it: only the run can tell; the names in `not_fields` (the
// variables a change took away) are held against it all the same.
std::optional<std::string> compile_problem(const std::string& expression, TList* datasets,
                                           TBREvEnvironment* environment,
                                           const std::vector<std::string>& not_fields = {});

// ------------------------------------------------------------ environment grid

// The rows of an environment editor's grid over an environment (or none).
// Rows named in `fixed` (a report's own variables, which its run sets) are
// shown and never changed.
class EnvironmentGrid {
public:
    explicit EnvironmentGrid(TBREvEnvironment* environment, std::vector<std::string> fixed = {})
        : environment_(environment), fixed_(std::move(fixed)) {}
    TBREvEnvironment* environment() const { return environment_; }
    // Data rows: one per entry (none without an environment).
    int rows() const;
    std::string name(int row) const;
    std::string expression(int row) const;
    // The message that refuses a change of row `row`, when it is fixed.
    std::optional<std::string> fixed(int row) const;
    // The message that refuses any change of row `row` (its name, its
    // value, its removal, opening its builder): a fixed row, or an entry
    // that a window behind this one edits (EntryEditScope).
    std::optional<std::string> refused(int row) const;
    // A name typed in row `row`: the entry takes it upper-cased. An empty
    // name, the name of another entry, a name an expression would not read
    // as the entry's (9), a fixed row or an entry a window behind edits is
    // refused: the answer is the message, and nothing changes.
    std::optional<std::string> set_name(int row, const std::string& text);
    // An expression given to row `row` (typed, pasted, or confirmed in its
    // builder): a new compiled entry for the text. A fixed row or an entry
    // a window behind edits is refused with the message; while the
    // environment is prepared nothing changes and nothing is said.
    std::optional<std::string> set_expression(int row, const std::string& text);
    // Defines a new entry; an empty name, one already defined or one an
    // expression would not read as the entry's is refused with the message.
    std::optional<std::string> add_entry(const std::string& name, const std::string& text);
    // Removes the entry of `row`; a fixed row, or an entry a window behind
    // edits, is refused with the message.
    std::optional<std::string> remove_row(int row);

private:
    TBREvEnvironment* environment_;
    std::vector<std::string> fixed_;
};

// While it lives, a window edits the entry `name` of `environment`: a
// window in front of it may not remove or rename that entry (the edit
// would have nowhere to go) nor change its value (the edit behind would
// write over it).
class EntryEditScope {
public:
    EntryEditScope(const TBREvEnvironment* environment, std::string name);
    ~EntryEditScope();
    EntryEditScope(const EntryEditScope&) = delete;
    EntryEditScope& operator=(const EntryEditScope&) = delete;
};

// The entries of an environment (names and expression texts) as they were
// when it was taken: a window's Cancel puts them back.
class EnvironmentSnapshot {
public:
    explicit EnvironmentSnapshot(TBREvEnvironment* environment);
    bool changed() const;
    // The environment as it was taken; nothing when it did not change.
    void restore() const;

private:
    std::vector<std::pair<std::string, std::string>> read() const;
    TBREvEnvironment* environment_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The variables every report has and sets as it prints (PAGENUMBER, ...).
std::vector<std::string> report_variable_names();
// Gives the report's REPORTTITLE, where the layout leaves it at its
// default (''), the report's title as its run does, so that the windows
// show and validate the value it prints.
void show_report_title(TCustomBandReport& report);
// The report among `component` and the components it owns whose
// environment (Functions) is `environment`; null when none.
TCustomBandReport* report_of_environment(TComponent* component, TBREvEnvironment* environment);

// ------------------------------------------------------------ control editors

// What the label and expression editors show and apply.
struct EditorValues {
    std::string value;      // the caption, or the expression
    std::string width;      // in the control's current units, rounded to
    std::string height;     // what the unit tells apart (size_text)
    bool auto_size = false;
    bool stretch = false;
    bool transparent = false;
    std::string mask;       // expression controls only
};
// Which fields an editor applies.
struct EditorChanges {
    bool value = true, width = true, height = true, auto_size = true, stretch = true, transparent = true,
         mask = true;
    bool any() const { return value || width || height || auto_size || stretch || transparent || mask; }
};
// A size in a field: the value rounded to what its unit tells apart at the
// native 0.1 mm (millimetres 1 decimal, inches 3, characters 2, pixels and
// native units none), in the report locale's form.
std::string size_text(long double value, TBRUnit unit);
// A size typed in a field: digits with '.' or ',' as the decimal separator,
// whatever the locale's (the fields let either be typed).
bool parse_size(const std::string& text, double& value);
// The control's values; `expression` takes the expression and mask of an
// expression control instead of the caption.
EditorValues editor_values(const TBRCustomLabel& control, bool expression);
// The fields of `chosen` that differ from `shown`, what the form was filled
// with: a size counts when its number differs, not its spelling.
EditorChanges editor_changes(const EditorValues& shown, const EditorValues& chosen);
// Checks every value before applying any: a width or height that is no
// number is refused with the message, and the control is left as it was.
std::optional<std::string> check_editor_values(const EditorValues& values);
// Applies checked values, those `changes` names only: the main text
// (caption or expression), width, height, the three switches and, for an
// expression control, the mask.
void apply_editor_values(TBRCustomLabel& control, const EditorValues& values, bool expression,
                         const EditorChanges& changes = {});

// The component whose datasets an editor offers for `control`: the first
// form up its parents, else the root of its owners (the layout).
TComponent* dataset_component(TComponent* control);
// The environment of the report that holds `control` (its Functions, the
// layout's own variables), found up its parents and owners; null outside a
// report.
TBREvEnvironment* report_environment(TComponent* control);

}  // namespace report
