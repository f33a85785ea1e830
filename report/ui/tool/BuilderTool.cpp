#include "report/ui/tool/BuilderTool.h"
#include "report/ui/tool/JsonTextEdit.h"

#include "platform/core/ClassInfo.h"
#include "platform/core/FormResource.h"
#include "platform/core/StringList.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"
#include "platform/data/ToolArguments.h"
#include "platform/data/Startup.h"
#include "platform/graphics/Printers.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/Files.h"
#include "platform/os/ReplacingFile.h"
#include "platform/os/ToolOptions.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Startup.h"
#include "report/bands/BandRptReport.h"
#include "report/controls/BRCustomLabel.h"
#include "report/controls/BRExprControl.h"
#include "report/engine/BRRegister.h"
#include "report/engine/HeadlessRun.h"
#include "report/engine/Startup.h"
#include "report/expr/BRExpr.h"
#include "report/ui/BRExprBuilder.h"
#include "report/ui/BRExprBuilderLogic.h"
#include "report/ui/BRLabelEditor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace report {

namespace {


// The units the commands need, started in order and stopped in reverse.
struct Units {
    explicit Units(bool windows) : windows_(windows) {
        if (windows_) ui::unit_startup();
        else qt_ = std::make_unique<graphics::qt::GraphicsScope>();
        // The builder and the editors print nothing, so they ask no
        // printer: a layout's report, which takes the default printer's
        // paper when it is made, is made without asking a print server,
        // and no window waits on one that does not answer.
        no_printers_.emplace(graphics::print_device_slot, nullptr);
        data::unit_startup();
        report::unit_startup();
        RegisterEditorClasses();
    }
    ~Units() {
        UnregisterEditorClasses();
        report::unit_shutdown();
        data::unit_shutdown();
        no_printers_.reset();
        if (windows_) ui::unit_shutdown();
    }
    bool windows_;
    std::unique_ptr<graphics::qt::GraphicsScope> qt_;
    std::optional<core::ScopedService<graphics::PrintDevice*>> no_printers_;
};

TComponent* find_control(TComponent* root, const std::string& name) {
    if (!root) return nullptr;
    if (TComponent* found = root->FindComponent(name)) return found;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (TComponent* found = find_control(root->Components(i), name)) return found;
    return nullptr;
}

TBRCustomLabel& text_control(Layout& layout, const std::string& name, const std::string& file) {
    auto* control = dynamic_cast<TBRCustomLabel*>(find_control(layout.root.get(), name));
    if (!control) throw Exception("No text or expression control named " + name + " in " + file);
    return *control;
}

int needs_display(std::ostream& err, const std::string& tool, const char* command) {
    err << tool << ": " << command << " needs a display (DISPLAY or WAYLAND_DISPLAY)\n";
    return 1;
}

// The layout a window would open must be there to read, display or none:
// one that cannot be read is named first, as every tool names its files.
void check_readable(const std::string& file) {
    if (!file.empty()) TFileStream(file, fmOpenRead);
}

}  // namespace

std::string builder_usage(const std::string& tool) {
    // report-builder takes the builder's options without the command's name too.
    const std::string builder = tool == "report-builder" ? "[builder]" : "builder";
    return "usage: " + tool + " " + builder + " [--layout LAYOUT.json [--db FILE]] [--validate EXPR]\n" +
           "       " + tool + " edit LAYOUT.json CONTROL [--db FILE]\n";
}

const char* edit_outcome_text(EditOutcome outcome) {
    switch (outcome) {
    case EditOutcome::Saved: return "saved";
    case EditOutcome::Unchanged: return "unchanged";
    case EditOutcome::Cancelled: break;
    }
    return "cancelled";
}

namespace {

using Json = nlohmann::ordered_json;

// The path to the node of the component named `name` in a layout document.
std::optional<JsonTextEdit::Path> find_node(const Json& node, const std::string& name, JsonTextEdit::Path at = {}) {
    if (!node.is_object()) return std::nullopt;
    if (node.contains("name") && node["name"].is_string() && SameText(node["name"].get<std::string>(), name))
        return at;
    if (node.contains("children") && node["children"].is_array())
        for (std::size_t i = 0; i < node["children"].size(); ++i) {
            JsonTextEdit::Path child = at;
            child.push_back("children");
            child.push_back(i);
            if (auto found = find_node(node["children"][i], name, child)) return found;
        }
    return std::nullopt;
}

Json node_at(const Json& root, const JsonTextEdit::Path& path) {
    const Json* at = &root;
    for (const JsonTextEdit::Step& step : path)
        at = step.is_index ? &(*at)[step.index] : &(*at)[step.key];
    return *at;
}

// The report's variables as the layout stores them (null without any).
Json functions_property(const TCustomBandReport* report) {
    if (!report) return nullptr;
    const Json written = Json::parse(core::write_component(*report));
    const auto props = written.find("properties");
    if (props == written.end() || !props->is_object()) return nullptr;
    const auto functions = props->find("Functions");
    return functions == props->end() ? Json() : *functions;
}

// Writes the report's variables into the layout's text when they are no
// longer `before`; true when they changed.
bool patch_functions(JsonTextEdit& edit, const Json& document, const TCustomBandReport* report, const Json& before) {
    Json now = functions_property(report);
    if (now == before) return false;
    const std::optional<JsonTextEdit::Path> path = find_node(document, report->Name());
    if (!path) throw Exception("No report named " + report->Name() + " in the layout");
    // The variables every report defines for itself (PAGENUMBER, ...) are
    // written only where the layout stored them: they are not the layout's
    // (the editor shows them and changes none).
    const Json stored = node_at(document, *path).value("properties", Json::object()).value("Functions", Json());
    const Json stored_names = stored.is_object() ? stored.value("Strings", Json::array()) : Json::array();
    const Json stored_data = stored.is_object() ? stored.value("DATA", Json::array()) : Json::array();
    const std::vector<std::string> built_in = report_variable_names();
    if (now.is_object() && now.contains("Strings") && now.contains("DATA")) {
        Json names = Json::array(), data = Json::array();
        for (std::size_t i = 0; i < now["Strings"].size(); ++i) {
            const Json& name = now["Strings"][i];
            Json text = i < now["DATA"].size() ? now["DATA"][i] : Json("");
            if (name.is_string() &&
                std::find(built_in.begin(), built_in.end(), UpperCase(name.get<std::string>())) != built_in.end()) {
                // Stored, it keeps the text the layout has (the windows
                // show REPORTTITLE's '' as the title the run prints);
                // not stored, it is not written.
                const auto at = std::find(stored_names.begin(), stored_names.end(), name);
                if (at == stored_names.end()) continue;
                const auto index = std::size_t(at - stored_names.begin());
                if (index < stored_data.size()) text = stored_data[index];
            }
            names.push_back(name);
            data.push_back(text);
        }
        now["Strings"] = names;
        now["DATA"] = data;
    }
    JsonTextEdit::Path functions = *path;
    functions.push_back("properties");
    functions.push_back("Functions");
    if (now.is_null()) edit.erase(functions);
    else edit.set(functions, now);
    return true;
}

// A native value to a millionth of a native unit (far below what any unit
// shows), as the shortest text that reads back: a typed 4.6 inches is
// stored as 1168.4, not as the conversion's 1168.39999999999991.
std::string native_text(long double v) {
    char buf[64];
    const double kept = std::round(double(v) * 1e6) / 1e6;
    auto res = std::to_chars(buf, buf + sizeof buf, kept == 0 ? 0.0 : kept);
    return std::string(buf, res.ptr);
}

// Writes what the editor changed of `control` into its node and nothing
// else: the other properties, the other components and every value the
// person left alone stay as the file has them.
void patch_control(Json& node, const TBRCustomLabel& control, const EditorChanges& changes, bool expression) {
    Json& props = node["properties"];
    if (!props.is_object()) props = Json::object();
    // The property as the control writes it now; gone when at its default.
    const Json written = Json::parse(core::write_component(control))["properties"];
    const auto take = [&](const char* property) {
        if (written.contains(property)) props[property] = written[property];
        else props.erase(property);
    };
    if (changes.value) take(expression ? "Expression" : "Caption");
    if (changes.auto_size) take("AutoSize");
    if (changes.stretch) take("AutoStretch");
    if (changes.transparent) take("Transparent");
    if (expression && changes.mask) take("Mask");
    if (changes.width || changes.height) {
        // Size values: height, left, top, width in native units; only the
        // ones changed are written over the stored ones.
        const std::vector<long double> now = control.Size()->WriteValueList();
        Json& values = props["Size"]["Values"];
        if (!values.is_array() || values.size() < now.size()) {
            values = Json::array();
            for (long double v : now) values.push_back(native_text(v));
        } else {
            if (changes.height) values[0] = native_text(now[0]);
            if (changes.width) values[3] = native_text(now[3]);
        }
        // Pixel bounds stored beside them would be read over the new size.
        for (const char* pixels : {"Left", "Top", "Width", "Height"}) props.erase(pixels);
    }
}

// While a window of the tool runs: the builders' variables editor offers
// the report's own variables only (global defines end with the program, so
// they are not offered) and says they are saved in the layout when
// `window` is confirmed; the report's REPORTTITLE shows the layout's title.
class VariablesOfLayout {
public:
    VariablesOfLayout(const std::string& file, TCustomBandReport* report, const char* window)
        : was_(variables_editing()) {
        variables_editing() = {false, "Local defines are the report's variables: they are saved in " +
                                          ExtractFileName(file) + " when " + window + " ends with OK."};
        if (report) show_report_title(*report);
    }
    ~VariablesOfLayout() { variables_editing() = was_; }

private:
    VariablesEditing was_;
};

// While the builder runs without a layout: no variable it could change is
// kept anywhere (global defines end with the program), so none is offered.
class NoVariablesKept {
public:
    NoVariablesKept() : was_(variables_editing()) { variables_editing() = {false, {}}; }
    ~NoVariablesKept() { variables_editing() = was_; }

private:
    VariablesEditing was_;
};

// Every component of a layout (the root included) by its name.
void collect_named(TComponent* component, std::vector<TComponent*>& out) {
    if (!component) return;
    out.push_back(component);
    for (int i = 0; i < component->ComponentCount(); ++i) collect_named(component->Components(i), out);
}

TComponent* named(const std::vector<TComponent*>& components, const std::string& name) {
    for (TComponent* c : components)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// The expression a component publishes ("Expression": an expression
// control's, a group's), if it has one.
std::optional<std::string> published_expression(const TComponent& component) {
    const core::PropInfo* prop = component.ClassType()->FindProperty("Expression");
    if (!prop || prop->kind != core::PropKind::String) return std::nullopt;
    return std::get<std::string>(prop->get(component));
}

// Checks the layout to be saved against its variables as they would be
// saved, whatever the window changed (the edited expression, a variable
// renamed or removed under Modify variables): an expression of a component
// or of a variable that compiled in the layout as read (`before`) must
// compile in `after`, an expression that changed must compile, and a
// query's parameter a variable filled must still be filled. Compiled as
// the run compiles them, against the datasets of `open` (the fields of
// those not open are left to the run, but never for a name that was a
// variable). Raises "Not saved: ..." naming the first that would fail.
void check_against_variables(Layout& before, Layout& after, TComponent* open) {
    std::unique_ptr<TStringList> found(CollectDataSets(open, true));
    TList datasets;
    for (int i = 0; i < found->Count(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(found->Objects(i))) datasets.Add(ds);
    TBREvEnvironment* was = before.report ? before.report->Functions() : nullptr;
    TBREvEnvironment* now = after.report ? after.report->Functions() : nullptr;
    std::vector<std::string> taken_away;
    for (int i = 0; was && i < was->Count(); ++i)
        if (!now || now->IndexOf(was->Strings(i)) < 0) taken_away.push_back(was->Strings(i));
    // An expression `text` that was `old` (none: new) breaks when it does
    // not compile now, unless it was the same and did not compile before.
    const auto breaks = [&](const std::string& text, const std::optional<std::string>& old) {
        std::optional<std::string> problem = compile_problem(text, &datasets, now, taken_away);
        if (problem && old == text && compile_problem(text, &datasets, was)) problem.reset();
        return problem;
    };
    std::vector<TComponent*> old_components, new_components;
    collect_named(before.root.get(), old_components);
    collect_named(after.root.get(), new_components);
    for (TComponent* component : new_components) {
        const std::optional<std::string> text = published_expression(*component);
        if (!text) continue;
        const TComponent* old = named(old_components, component->Name());
        if (const auto problem = breaks(*text, old ? published_expression(*old) : std::nullopt))
            throw Exception("Not saved: " + component->Name() + ": expression \"" + *text + "\": " + *problem);
    }
    for (int i = 0; now && i < now->Count(); ++i) {
        const std::string name = now->Strings(i);
        const std::string text = now->Entry(i) ? now->Entry(i)->ExpressionText() : std::string();
        std::optional<std::string> old;
        if (const int at = was ? was->IndexOf(name) : -1; at >= 0 && was->Entry(at))
            old = was->Entry(at)->ExpressionText();
        if (const auto problem = breaks(text, old))
            throw Exception("Not saved: variable " + name + ": expression \"" + text + "\": " + *problem);
    }
    // A query's parameter that a variable filled and that nothing fills now.
    const auto unfilled = [](const TParam& param, TBREvEnvironment* environment) {
        return param.IsNull() && (!environment || environment->IndexOf(param.Name()) < 0);
    };
    for (TComponent* component : new_components) {
        const auto* query = dynamic_cast<TQuery*>(component);
        const auto* old = dynamic_cast<TQuery*>(named(old_components, component->Name()));
        if (!query || !old) continue;
        for (int i = 0; i < query->ParamCount(); ++i) {
            const TParam& param = *query->Params()->Items(i);
            const TParam* old_param = old->Params()->FindParam(param.Name());
            if (unfilled(param, now) && old_param && !unfilled(*old_param, was))
                throw Exception("Not saved: " + query->Name() + ": parameter " + param.Name() + " has no value");
        }
    }
}

// Writes `text` over the layout `file`, which was `read` when its window
// opened. Refused, the file left as it is, when the layout reader refuses
// the text (nothing could open the layout again), when `check` raises over
// the layout read back from it, or when the file no longer holds what was
// read (another window or program saved it since: writing would drop that
// change).
void save_layout(const std::string& file, const std::string& read, const std::string& text,
                 const std::function<void(Layout&)>& check = {}) {
    Layout read_back;
    try {
        read_back = read_layout_text(text, file);
    } catch (const std::exception& e) {
        throw Exception("Not saved: the layout could not be read again. " + std::string(e.what()));
    }
    if (check) check(read_back);
    std::string now;
    try {
        now = os::read_file(file);
    } catch (const std::exception& e) {
        throw Exception("Not saved: " + std::string(e.what()));
    }
    if (now != read)
        throw Exception("Not saved: " + file +
                        " changed since it was opened here. Cancel, and open it again to edit what it holds now.");
    try {
        os::write_file(file, text, os::ReplacingFile::Replaces::its_input);
    } catch (const EWriteError& e) {
        // A failed write ("Disk full") is said of the layout being written.
        throw Exception("Not saved: " + file + ": " + e.Message());
    } catch (const std::exception& e) {
        throw Exception("Not saved: " + std::string(e.what()));
    }
}

}  // namespace

EditOutcome edit_layout_control(const std::string& file, const std::string& name, const std::string& database) {
    // The control is edited in a copy whose datasets are open (the builder
    // lists their fields). What the editor changed is then written into the
    // layout's own text, so the file keeps every other value, its layout
    // and key order as it was written and never gains the opened state, a
    // connection or defaults. The text read here is the one the editor
    // shows and the one the file must still hold when it is saved.
    const std::string document = os::read_file(file);
    Layout shown = read_layout_text(document, file);
    if (!database.empty()) open_datasets(shown, database);
    TBRCustomLabel& control = text_control(shown, name, file);
    const bool expression = control.EditorClass() == "TBRExprEditor";
    const long double width = control.Size()->NativeWidth(), height = control.Size()->NativeHeight();
    const VariablesOfLayout variables_of(file, shown.report, "Expression settings");
    const Json functions = functions_property(shown.report);
    const Json layout = Json::parse(document);
    std::optional<EditOutcome> outcome;
    // At the editor's OK, before it closes: the values chosen are applied
    // to a fresh copy of the control, and the layout's text with them (and
    // the report's variables changed in the builder the editor opened) is
    // saved, or refused with the editor left open.
    const EditorConfirmationScope confirmation([&](const EditorValues& chosen, EditorChanges changes) {
        Layout copy = read_layout_text(document, file);
        TBRCustomLabel& edited = text_control(copy, name, file);
        apply_editor_values(edited, chosen, expression, changes);
        changes.width = edited.Size()->NativeWidth() != width;
        changes.height = edited.Size()->NativeHeight() != height;
        JsonTextEdit edit(document);
        const bool variables = patch_functions(edit, layout, shown.report, functions);
        if (changes.any()) {
            const std::optional<JsonTextEdit::Path> path = find_node(layout, edited.Name());
            if (!path) throw Exception("No text or expression control named " + name + " in " + file);
            Json node = node_at(layout, *path);
            patch_control(node, edited, changes, expression);
            JsonTextEdit::Path properties = *path;
            properties.push_back("properties");
            edit.set(properties, node["properties"]);
        }
        if (!variables && !changes.any()) {
            outcome = EditOutcome::Unchanged;
            return;
        }
        // Checked against the variables as they will be saved, in the
        // layout read back, against the datasets the editor has open.
        const auto compiles = [&](Layout& saved) {
            Layout read = read_layout_text(document, file);
            check_against_variables(read, saved, shown.root.get());
        };
        save_layout(file, document, edit.text(), compiles);
        outcome = EditOutcome::Saved;
    });
    std::unique_ptr<TBRPrintableEditor> editor = create_printable_editor(control);
    if (!editor) throw Exception("No editor for " + name);
    if (!editor->ShowEditor() || !outcome) return EditOutcome::Cancelled;
    return *outcome;
}

std::optional<std::string> build_expression(const std::string& file, const std::string& database) {
    Layout layout;
    std::string document;
    Json functions;
    std::optional<VariablesOfLayout> variables_of;
    std::optional<NoVariablesKept> nothing_kept;
    if (!file.empty()) {
        document = os::read_file(file);
        layout = read_layout_text(document, file);
        open_datasets(layout, database);
        variables_of.emplace(file, layout.report, "the builder");
        functions = functions_property(layout.report);
    } else {
        nothing_kept.emplace();
    }
    std::string expression;
    // The report's variables changed under Modify variables are saved at
    // the builder's OK, before it closes (its Cancel has put them back).
    const auto save = [&](const std::string&) {
        if (!layout.report) return;
        JsonTextEdit edit(document);
        if (patch_functions(edit, Json::parse(document), layout.report, functions))
            save_layout(file, document, edit.text(), [&](Layout& saved) {
                Layout read = read_layout_text(document, file);
                check_against_variables(read, saved, layout.root.get());
            });
    };
    const bool ok = ShowExpressionBuilder("", expression, layout.root.get(),
                                          layout.report ? layout.report->Functions() : nullptr, nullptr, save);
    if (!ok) return std::nullopt;
    return expression;
}

int builder_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::string& tool) {
    const std::string usage = builder_usage(tool);
    if (args.empty()) {
        err << usage;
        return 2;
    }
    std::string layout_file, database, control;
    std::optional<std::string> validate;
    std::vector<std::string> plain;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--layout" && has_value) layout_file = args[++i];
        else if (a == "--db" && has_value) database = args[++i];
        else if (a == "--validate" && has_value) validate = args[++i];
        else if (!a.empty() && a[0] != '-') plain.push_back(a);
        else {
            const bool known = a == "--layout" || a == "--db" || a == "--validate";
            return os::usage_error(tool, usage, err, known ? a + " needs a value" : "unknown option " + data::shown_argument(a));
        }
    }
    try {
        if (args[0] == "builder" && plain.empty()) {
            check_readable(layout_file);
            if (!validate && ui::is_headless()) return needs_display(err, tool, "builder");
            Units units(!validate);
            if (validate) {
                Layout layout;
                if (!layout_file.empty()) {
                    layout = read_layout(layout_file);
                    open_datasets(layout, database);
                }
                std::unique_ptr<TStringList> datasets(CollectDataSets(layout.root.get(), true));
                // With a layout, the report's variables (PAGENUMBER, ...) are known too.
                const std::string text =
                    validation_text(*validate, datasets.get(), layout.report ? layout.report->Functions() : nullptr);
                out << text << '\n';
                return text.rfind("ERROR: ", 0) == 0 ? 1 : 0;
            }
            const std::optional<std::string> expression = build_expression(layout_file, database);
            if (!expression) return 1;
            out << *expression << '\n';
            return 0;
        }
        if (args[0] == "edit" && plain.size() == 2 && layout_file.empty() && !validate) {
            check_readable(plain[0]);
            if (ui::is_headless()) return needs_display(err, tool, "edit");
            Units units(true);
            const EditOutcome outcome = edit_layout_control(plain[0], plain[1], database);
            out << edit_outcome_text(outcome) << '\n';
            return outcome == EditOutcome::Saved || outcome == EditOutcome::Unchanged ? 0 : 1;
        }
    } catch (const std::exception& e) {
        err << os::error_line(tool, e.what()) << '\n';
        return 1;
    }
    err << usage;
    return 2;
}

}  // namespace report
