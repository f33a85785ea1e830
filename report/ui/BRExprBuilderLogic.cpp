/*
 * Holds the widget-free logic behind the expression builder, the environment grid and the label
 * editors. Function lookups filter the library by a category digit, and argument letters become
 * captions and a comma-joined call text. Validation and compiling run a throwaway evaluator
 * against datasets and environments, with KeepPreparation guards returning each environment to the
 * preparation count it had. The grid's edits pass through refusals: fixed names, names unreadable
 * as variables, and entries that an open window is editing. That last list is a shared stack which
 * EntryEditScope pushes and pops, so scopes must end in reverse order of creation.
 */
#include "report/ui/BRExprBuilderLogic.h"

#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DB.h"
#include "platform/ui/Forms.h"
#include "report/bands/BandRptControl.h"
#include "report/bands/BandRptReport.h"
#include "report/controls/BRExprControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <exception>

// Each CR, LF or CR LF pair becomes one blank, so "A\r\nB" gives "A B"; LF then CR counts as two
// breaks, so "A\n\rB" gives two blanks.
std::string StripLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // One blank for the break, so the lines stay apart: "1\n2" is
            // not 12, "TRUE\nAND FALSE" not a name TRUEAND.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
            continue;
        }
        out += text[i];
    }
    return out;
}

namespace report {

namespace {

// The pattern must hold exactly one %d; snprintf cuts the result at 127 characters.
std::string format_number(const char* pattern, int number) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, number);
    return buf;
}

// One row per argument letter: its caption pattern.
struct ArgumentKind {
    char letter;
    const char* caption;
};
// Looked up by argument_caption; a letter missing here falls back to the plain value caption.
constexpr ArgumentKind kArgumentKinds[] = {
    {'B', "Argument %d - logical value"},
    {'N', "Argument %d - numeric value"},
    {'S', "Argument %d - text Value"},
    {'V', "Argument %d - value"},
};

}  // namespace

// A name's index is the category number that functions_in_category takes: 0 lists everything, and
// 1 to 7 match the first character of an entry's Data.
const std::vector<std::string>& function_categories() {
    static const std::vector<std::string> names = {"All",      "Date & time", "Math & trig", "Statistical",
                                                   "Database", "Logical",     "Information", "Other"};
    return names;
}

// Category 0 keeps every non-null entry; category n keeps entries whose Data starts with the digit
// n, so 3 keeps Data "3…" (Statistical). An empty Data is left out of every category but 0.
std::vector<TBRLibraryEntry*> functions_in_category(int category) {
    std::vector<TBRLibraryEntry*> out;
    TBRFunctionLibrary& library = FunctionLibrary();
    for (int i = 0; i < library.Count(); ++i) {
        TBRLibraryEntry* entry = library.EntryAt(i);
        if (!entry) continue;
        if (category > 0 && (entry->Data.empty() || entry->Data[0] != char('0' + category))) continue;
        out.push_back(entry);
    }
    return out;
}

// Splits Description at its first bar: "ABS(x)|Absolute value" gives "ABS(x)" and "Absolute
// value". With no bar the whole text is the first part and the second is empty; a null entry gives
// an empty FunctionInfo.
FunctionInfo function_info(const TBRLibraryEntry* entry) {
    if (!entry) return {};
    const std::size_t bar = entry->Description.find('|');
    if (bar == std::string::npos) return {entry->Description, {}};
    return {entry->Description.substr(0, bar), entry->Description.substr(bar + 1)};
}

// Drops the signature's first character and keeps one letter per argument: "NNS" gives "NS", two
// arguments. A signature under two characters gives no arguments.
std::string argument_letters(const std::string& signature) {
    return signature.size() >= 2 ? signature.substr(1) : std::string();
}

// ('N', 2) gives "Argument 2 - numeric value"; a letter missing from the table gives "Argument 2 -
// value".
std::string argument_caption(char letter, int number) {
    for (const ArgumentKind& k : kArgumentKinds)
        if (k.letter == letter) return format_number(k.caption, number);
    return format_number("Argument %d - value", number);
}

// (1, "ABS") gives "Enter 1. parameter for ABS".
std::string argument_heading(int number, const std::string& function_name) {
    return format_number("Enter %d. parameter for ", number) + function_name;
}

// Arguments are joined by commas without blanks: ("MAX", {"1","2"}) gives "MAX(1,2)", and no
// arguments gives "MAX()".
std::string function_call_text(const std::string& name, const std::vector<std::string>& arguments) {
    std::string out = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) out += ',';
        out += arguments[i];
    }
    return out + ")";
}

namespace {

// Compiling prepares the application environment (and an entry's
// environment) again, and not every such preparation is given back: an
// environment is left as prepared as it was found, so the grid can still
// edit it.
class KeepPreparation {
public:
    // Records the count at construction; a null environment makes the guard do nothing.
    explicit KeepPreparation(TBREvEnvironment* environment)
        : environment_(environment), before_(environment ? environment->PreparationCount() : 0) {}
    // Only undoes preparations made since construction; it never prepares an environment whose
    // count has fallen below the recorded one.
    ~KeepPreparation() {
        while (environment_ && environment_->PreparationCount() > before_) environment_->UnprepareEntries();
    }
    KeepPreparation(const KeepPreparation&) = delete;
    KeepPreparation& operator=(const KeepPreparation&) = delete;

private:
    TBREvEnvironment* environment_;
    int before_;
};

}  // namespace

// Compiles "dataset.field" alone. The bare text is kept only when it compiles to exactly one
// data-field element at that field's index, as "Orders.Qty" would; otherwise it is bracketed, e.g.
// "[Orders.Unit Price]". An empty dataset or field name gives an empty text.
std::string data_field_text(TList* datasets, const std::string& dataset, const std::string& field) {
    if (dataset.empty() || field.empty()) return {};
    const std::string bare = dataset + "." + field;
    const KeepPreparation application(&ApplicationEnvironment());
    TBREvaluator evaluator;
    evaluator.UseDataSetList(datasets);
    evaluator.CompileExpression(bare);
    auto* element = dynamic_cast<TBREvElementDataField*>(evaluator.CompiledElementAt(0));
    // A null second element means the compiled expression is that one element.
    const bool one_field = element && evaluator.CompiledElementAt(1) == nullptr &&
                           element->DataSet->Fields().FindField(field) != nullptr &&
                           element->DataSet->Fields().FindField(field)->Index() == element->FieldIndex;
    return one_field ? bare : "[" + bare + "]";
}

// Names in the dataset's field order; a null dataset gives an empty list.
std::vector<std::string> field_names(TDataSet* dataset) {
    std::vector<std::string> out;
    if (!dataset) return out;
    TFields& fields = dataset->Fields();
    for (int i = 0; i < fields.Count(); ++i) out.push_back(fields[i].FieldName());
    return out;
}

// The given environment's names come first, then the application's; a name in both is listed
// twice.
std::vector<std::string> variable_names(TBREvEnvironment* environment) {
    std::vector<std::string> out;
    if (environment)
        for (int i = 0; i < environment->Count(); ++i) out.push_back(environment->Strings(i));
    TBREvEnvironment& app = ApplicationEnvironment();
    for (int i = 0; i < app.Count(); ++i) out.push_back(app.Strings(i));
    return out;
}

// The given environment is searched before the application environment, so its entry wins over a
// same-named one. No match, or a null entry, gives an empty text.
std::string variable_value(TBREvEnvironment* environment, const std::string& name) {
    for (TBREvEnvironment* env : {environment, &ApplicationEnvironment()}) {
        if (!env) continue;
        const int i = env->IndexOf(name);
        if (i >= 0 && env->Entry(i)) return env->Entry(i)->ExpressionText();
    }
    return {};
}

// Floats use the report's format settings; a kind outside the switch gives an empty text.
std::string validation_value_text(const EvalValue& value) {
    switch (value.Kind) {
    case vkInteger: return IntToStr(value.IntValue);
    case vkFloat: return FloatToStr(value.FloatValue, report::ReportFormatSettings());
    case vkString: return value.Text;
    case vkBoolean: return value.BoolValue ? "True" : "False";
    case vkError: return value.Text;
    }
    return {};
}

// Only the dataset list's objects that are TDataSet are offered to the evaluator. The expression
// is evaluated once with its line breaks turned to blanks, and the result or error becomes the
// text the builder shows.
std::string validation_text(const std::string& expression, TStringList* datasets, TBREvEnvironment* environment) {
    TBREvEnvironment& app = ApplicationEnvironment();
    TList list;
    if (datasets)
        for (int i = 0; i < datasets->Count(); ++i)
            if (auto* ds = dynamic_cast<TDataSet*>(datasets->Objects(i))) list.Add(ds);
    EvalValue value;
    std::string failure;
    bool failed = false;
    // Declared before the preparations, so anything evaluation leaves prepared is undone when the
    // function returns.
    const KeepPreparation application(&app), entries(environment);
    app.PrepareEntries();
    if (environment) environment->PrepareEntries();
    try {
        TBREvaluator evaluator;
        evaluator.UseDataSetList(&list);
        evaluator.NameEnvironment = environment;
        evaluator.EvaluateOnce(StripLineBreaks(expression), value);
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    // Unprepares in the reverse order of preparing; this runs after the caught exception too.
    if (environment) environment->UnprepareEntries();
    app.UnprepareEntries();
    // A thrown exception is reported before an error value, each as "ERROR: " and its message.
    if (failed) return "ERROR: " + failure;
    if (value.Kind == vkError) return "ERROR: " + value.Text;
    return "There are no errors. The result is : " + validation_value_text(value);
}

namespace {

// The run's compiler, noting the names it could not resolve that a dataset
// whose fields are unknown (not open) might hold.
class CompileCheck : public TBREvaluator {
public:
    // The not_fields list is kept by reference, so it must outlive the compiler.
    CompileCheck(TList* datasets, const std::vector<std::string>& not_fields)
        : datasets_(datasets), not_fields_(not_fields) {
        UseDataSetList(datasets);
    }
    std::vector<int> unknown_fields;   // the indexes of their error elements

protected:
    // After the base resolves the name, the last compiled element is found by walking until a null
    // one. If that element is an error that a closed dataset might explain, its index is recorded
    // so compile_problem excuses it.
    void ResolveFieldReference(const std::string& name) override {
        TBREvaluator::ResolveFieldReference(name);
        int last = 0;
        while (CompiledElementAt(last + 1)) ++last;
        if (dynamic_cast<TBREvElementError*>(CompiledElementAt(last)) && closed_dataset_may_hold(name))
            unknown_fields.push_back(last);
    }

private:
    // Splits at the first dot: "Orders.Qty" gives dataset "Orders" and field "Qty"; with no dot
    // any inactive dataset counts. A blank field, a missing dataset list, or a name matching
    // not_fields (case ignored) is never excused.
    bool closed_dataset_may_hold(const std::string& name) const {
        const std::size_t dot = name.find('.');
        const std::string dataset = dot == std::string::npos ? std::string() : name.substr(0, dot);
        const std::string field = dot == std::string::npos ? name : name.substr(dot + 1);
        if (Trim(field).empty() || !datasets_) return false;
        for (const std::string& variable : not_fields_)
            if (SameText(variable, name)) return false;
        for (int i = 0; i < datasets_->Count(); ++i) {
            const auto* ds = static_cast<TDataSet*>(datasets_->Items(i));
            if (ds && !ds->Active() && (dataset.empty() || SameText(ds->Name(), dataset))) return true;
        }
        return false;
    }
    TList* datasets_;
    const std::vector<std::string>& not_fields_;
};

}  // namespace

// Returns the message of the first error element not excused as a closed dataset's field; none
// gives nullopt. With one dataset closed and not_fields empty, an unknown undotted name such as
// FOO is also excused.
std::optional<std::string> compile_problem(const std::string& expression, TList* datasets,
                                           TBREvEnvironment* environment, const std::vector<std::string>& not_fields) {
    const KeepPreparation application(&ApplicationEnvironment());
    CompileCheck compiler(datasets, not_fields);
    compiler.NameEnvironment = environment;
    compiler.CompileExpression(expression);
    // The elements end at the first null one.
    for (int i = 0; TBREvElement* element = compiler.CompiledElementAt(i); ++i) {
        const auto* error = dynamic_cast<TBREvElementError*>(element);
        if (error && std::find(compiler.unknown_fields.begin(), compiler.unknown_fields.end(), i) ==
                         compiler.unknown_fields.end())
            return error->Message;
    }
    return std::nullopt;
}

// ------------------------------------------------------------ environment grid

int EnvironmentGrid::rows() const { return environment_ ? environment_->Count() : 0; }

// A row outside the grid gives an empty name.
std::string EnvironmentGrid::name(int row) const {
    return row >= 0 && row < rows() ? environment_->Strings(row) : std::string();
}

std::string EnvironmentGrid::expression(int row) const {
    if (row < 0 || row >= rows() || !environment_->Entry(row)) return {};
    return environment_->Entry(row)->ExpressionText();
}

// Compares names exactly with std::find, so only an entry spelled as listed in fixed_ is fixed; an
// out-of-range row gives an empty name and so no refusal.
std::optional<std::string> EnvironmentGrid::fixed(int row) const {
    const std::string entry = name(row);
    if (entry.empty() || std::find(fixed_.begin(), fixed_.end(), entry) == fixed_.end()) return std::nullopt;
    return entry + " is set by the report as it prints: it cannot be changed or removed";
}

namespace {

// The windows editing an entry now, each by its environment and name.
std::vector<std::pair<const TBREvEnvironment*, std::string>>& entries_in_edit() {
    // Shared by every window; EntryEditScope pushes and pops it as a stack.
    static std::vector<std::pair<const TBREvEnvironment*, std::string>> entries;
    return entries;
}

// An environment matches by pointer identity, a name with case ignored.
std::optional<std::string> refuse_entry_in_edit(const TBREvEnvironment* environment, const std::string& name) {
    for (const auto& [env, edited] : entries_in_edit())
        if (env == environment && SameText(edited, name))
            return name + " is being edited in a window behind this one: end that edit first";
    return std::nullopt;
}

// Refuses a name that an expression cannot reach the entry by: compiled
// alone in an environment that defines it, it must give that entry's value
// (a number such as 9, an operator or a blank in it would not).
std::optional<std::string> refuse_unreachable_name(const std::string& name) {
    // The probe value is the name with a prefix byte, quoted as text. Validating the bare name
    // must give exactly that text: "TOTAL" does, while "9" evaluates to 9 and "A B" fails to
    // compile, so both are refused.
    const std::string probe = "\x01" + name;
    // A throwaway environment, so the check changes no real one.
    TBREvEnvironment environment;
    environment.DefineEntry(name, QuotedStr(probe));
    if (validation_text(name, nullptr, &environment) == "There are no errors. The result is : " + probe)
        return std::nullopt;
    return name + " cannot name a variable: an expression would not read it as one";
}

}  // namespace

// Nested scopes are fine; the destructor pops the last pushed pair, not the one this scope added.
EntryEditScope::EntryEditScope(const TBREvEnvironment* environment, std::string name) {
    entries_in_edit().emplace_back(environment, std::move(name));
}

EntryEditScope::~EntryEditScope() { entries_in_edit().pop_back(); }

// Fixed names are checked first, then windows editing the entry; an out-of-range row is never
// refused.
std::optional<std::string> EnvironmentGrid::refused(int row) const {
    if (auto refused = fixed(row)) return refused;
    if (row < 0 || row >= rows()) return std::nullopt;
    return refuse_entry_in_edit(environment_, name(row));
}

// Names are stored trimmed and uppercased (" total " becomes "TOTAL"). The checks run in order:
// fixed, empty, unchanged, duplicate, entry being edited, reachable. An unchanged name returns
// before the probe, so keeping a name never runs a validation.
std::optional<std::string> EnvironmentGrid::set_name(int row, const std::string& text) {
    if (row < 0 || row >= rows()) return std::nullopt;
    if (auto refused = fixed(row)) return refused;
    const std::string upper = UpperCase(Trim(text));
    if (upper.empty()) return std::string("A name is needed");
    if (upper == name(row)) return std::nullopt;
    const int other = environment_->IndexOf(upper);
    if (other >= 0 && other != row) return upper + " is already defined";
    if (auto refused = refuse_entry_in_edit(environment_, name(row))) return refused;
    if (auto refused = refuse_unreachable_name(upper)) return refused;
    environment_->Put(row, upper);
    return std::nullopt;
}

std::optional<std::string> EnvironmentGrid::set_expression(int row, const std::string& text) {
    if (row < 0 || row >= rows()) return std::nullopt;
    if (auto refused = this->refused(row)) return refused;
    // A prepared environment is left as it is, and no refusal text is returned.
    if (environment_->IsPrepared()) return std::nullopt;
    environment_->PutObject(row, new TBREvEmbeddedFunction(text));
    return std::nullopt;
}

// A null environment accepts nothing and returns no refusal; the name rules match set_name's,
// except that no existing entry can be in edit.
std::optional<std::string> EnvironmentGrid::add_entry(const std::string& name, const std::string& text) {
    if (!environment_) return std::nullopt;
    const std::string upper = UpperCase(Trim(name));
    if (upper.empty()) return std::string("A name is needed");
    if (environment_->IndexOf(upper) >= 0) return upper + " is already defined";
    if (auto refused = refuse_unreachable_name(upper)) return refused;
    environment_->DefineEntry(upper, text);
    return std::nullopt;
}

// Fixed entries and entries being edited are refused; other rows are deleted at once.
std::optional<std::string> EnvironmentGrid::remove_row(int row) {
    if (row < 0 || row >= rows()) return std::nullopt;
    if (auto refused = this->refused(row)) return refused;
    environment_->Delete(row);
    return std::nullopt;
}

// The snapshot is the name and expression pairs as they stand at construction.
EnvironmentSnapshot::EnvironmentSnapshot(TBREvEnvironment* environment)
    : environment_(environment), entries_(read()) {}

std::vector<std::pair<std::string, std::string>> EnvironmentSnapshot::read() const {
    std::vector<std::pair<std::string, std::string>> out;
    const EnvironmentGrid grid(environment_);
    for (int row = 0; row < grid.rows(); ++row) out.emplace_back(grid.name(row), grid.expression(row));
    return out;
}

// Compares the whole list, order included, so moving an entry counts as a change.
bool EnvironmentSnapshot::changed() const { return read() != entries_; }

// An unchanged environment is left untouched; otherwise it is cleared and redefined in the saved
// order, making new entry objects.
void EnvironmentSnapshot::restore() const {
    if (!environment_ || !changed()) return;
    environment_->Clear();
    for (const auto& [name, text] : entries_) environment_->DefineEntry(name, text);
}

// Reads the names that define_report_variables puts into a fresh environment; that environment is
// dropped on return.
std::vector<std::string> report_variable_names() {
    TBREvEnvironment defined;
    define_report_variables(defined);
    std::vector<std::string> out;
    for (int i = 0; i < defined.Count(); ++i) out.push_back(defined.Strings(i));
    return out;
}

// Replaces REPORTTITLE only while its expression is the empty quoted text '', so a title already
// set stays; a missing entry is left alone.
void show_report_title(TCustomBandReport& report) {
    TBREvEnvironment* functions = report.Functions();
    const int at = functions->IndexOf("REPORTTITLE");
    if (at < 0 || !functions->Entry(at) || functions->Entry(at)->ExpressionText() != "''") return;
    functions->PutObject(at, new TBREvEmbeddedFunction(QuotedStr(report.ReportTitle)));
}

// A depth-first search through owned components, with the component itself tried first; the first
// band report whose Functions is the environment is returned.
TCustomBandReport* report_of_environment(TComponent* component, TBREvEnvironment* environment) {
    if (!component || !environment) return nullptr;
    if (auto* report = dynamic_cast<TCustomBandReport*>(component); report && report->Functions() == environment)
        return report;
    for (int i = 0; i < component->ComponentCount(); ++i)
        if (TCustomBandReport* found = report_of_environment(component->Components(i), environment)) return found;
    return nullptr;
}

// ------------------------------------------------------------ control editors

namespace {

// Decimals a size field shows, per unit (TBRUnit order): what the unit tells
// apart at the native 0.1 mm.
constexpr int kSizeDecimals[] = {1, 3, 0, 2, 0};   // MM, Inches, Pixels, Characters, Native

}  // namespace

// MM keeps one decimal: 12.345 becomes round(123.45) / 10 = 12.3. A unit beyond the table shows
// whole numbers.
std::string size_text(long double value, TBRUnit unit) {
    const std::size_t u = std::size_t(unit);
    const int decimals = u < std::size(kSizeDecimals) ? kSizeDecimals[u] : 0;
    const double scale = std::pow(10.0, decimals);
    double shown = std::round(double(value) * scale) / scale;
    // -0.04 in MM rounds to -0, which would print with a sign.
    if (shown == 0) shown = 0;   // no "-0"
    return FloatToStr(shown, report::ReportFormatSettings());
}

// Commas become dots, so "1,5" reads as 1.5, but "1,000.5" has two dots and fails; thousand
// separators are never accepted.
bool parse_size(const std::string& text, double& value) {
    std::string t = Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    if (std::count(t.begin(), t.end(), '.') > 1) return false;
    TFormatSettings dot;
    dot.ThousandSeparator = '\0';
    return TryStrToFloat(t, value, dot);
}

// When the control is not a TBRExpr, or `expression` is false, the caption is the value and the
// mask stays at its default.
EditorValues editor_values(const TBRCustomLabel& control, bool expression) {
    EditorValues v;
    const auto* expr = expression ? dynamic_cast<const TBRExpr*>(&control) : nullptr;
    v.value = expr ? expr->Expression() : control.Caption();
    const TBRUnit unit = control.Size()->CurrentUnit();
    v.width = size_text(control.Size()->Width(), unit);
    v.height = size_text(control.Size()->Height(), unit);
    v.auto_size = control.AutoSize;
    v.stretch = control.AutoStretch();
    v.transparent = control.Transparent();
    if (expr) v.mask = expr->Mask();
    return v;
}

// Sizes compare by their parsed numbers, so "1.0" against "1" is unchanged; a text that fails to
// parse on either side counts as a change.
EditorChanges editor_changes(const EditorValues& shown, const EditorValues& chosen) {
    const auto size_changed = [](const std::string& a, const std::string& b) {
        double x = 0, y = 0;
        return !(parse_size(a, x) && parse_size(b, y) && x == y);
    };
    EditorChanges c;
    c.value = shown.value != chosen.value;
    c.width = size_changed(shown.width, chosen.width);
    c.height = size_changed(shown.height, chosen.height);
    c.auto_size = shown.auto_size != chosen.auto_size;
    c.stretch = shown.stretch != chosen.stretch;
    c.transparent = shown.transparent != chosen.transparent;
    c.mask = shown.mask != chosen.mask;
    return c;
}

// Width is checked before Height and the first problem is returned; zero passes.
std::optional<std::string> check_editor_values(const EditorValues& values) {
    // The field is named: the person sees which of the two to correct.
    const std::pair<const char*, const std::string*> fields[] = {{"Width", &values.width}, {"Height", &values.height}};
    for (const auto& [field, text] : fields) {
        double number = 0;
        if (text->empty()) return std::string(field) + " is empty";
        if (!parse_size(*text, number)) return std::string(field) + ": '" + *text + "' is not a valid floating point value";
        if (number < 0) return std::string(field) + ": '" + *text + "' is not a valid size";
    }
    return std::nullopt;
}

// Both changed sizes are parsed before anything is set, so a bad size throws with the control
// untouched; only fields marked changed are written.
void apply_editor_values(TBRCustomLabel& control, const EditorValues& values, bool expression,
                         const EditorChanges& changes) {
    auto* expr = expression ? dynamic_cast<TBRExpr*>(&control) : nullptr;
    double width = 0, height = 0;
    if (changes.width && !parse_size(values.width, width))
        throw EConvertError("'" + values.width + "' is not a valid floating point value");
    if (changes.height && !parse_size(values.height, height))
        throw EConvertError("'" + values.height + "' is not a valid floating point value");
    if (changes.value) {
        if (expr) expr->SetExpression(values.value);
        else control.SetCaption(values.value);
    }
    if (changes.width) control.Size()->SetWidth(width);
    if (changes.height) control.Size()->SetHeight(height);
    if (changes.auto_size) control.AutoSize = values.auto_size;
    if (changes.stretch) control.SetAutoStretch(values.stretch);
    if (changes.transparent) control.SetTransparent(values.transparent);
    if (expr && changes.mask) expr->SetMask(values.mask);
}

// Climbs by visual parent, else by owner, and returns the first TForm; without one it returns the
// topmost component reached, and null for null.
TComponent* dataset_component(TComponent* control) {
    TComponent* at = control;
    TComponent* last = control;
    while (at) {
        if (dynamic_cast<TForm*>(at)) return at;
        last = at;
        auto* visual = dynamic_cast<report::Control*>(at);
        at = visual && visual->Parent() ? visual->Parent() : at->Owner();
    }
    return last;
}

// The first band report met on the same climb gives its Functions; none gives null.
TBREvEnvironment* report_environment(TComponent* control) {
    for (TComponent* at = control; at;) {
        if (auto* report = dynamic_cast<TCustomBandReport*>(at)) return report->Functions();
        auto* visual = dynamic_cast<report::Control*>(at);
        at = visual && visual->Parent() ? visual->Parent() : at->Owner();
    }
    return nullptr;
}

}  // namespace report
