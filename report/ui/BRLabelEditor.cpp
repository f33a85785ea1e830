/*
 * Builds the modal text and expression settings forms and drives them from the designer's editors.
 * ShowEditor picks the form by is_expression, fills it from editor_values with the control's
 * current value, and on OK applies only the fields that editor_changes finds differ from what was
 * shown. The form's accept checks every field with check_editor_values first and then calls
 * Confirm. ShowEditor builds Confirm from a shared callback, which EditorConfirmationScope swaps
 * in and restores. The class records let the registry construct both editors by name.
 */
#include "report/ui/BRLabelEditor.h"

#include "platform/core/ClassBuilder.h"
#include "platform/core/HostServices.h"
#include "report/controls/BRExprControl.h"
#include "report/controls/BRLabel.h"
#include "report/ui/BRExprBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <memory>

namespace {

// One callback is shared by every editor shown, and it is empty until a scope sets one. Nested
// EditorConfirmationScope objects save and restore it, so they unwind in reverse order.
report::EditorConfirmation& confirmation() {
    static report::EditorConfirmation confirm;
    return confirm;
}

QString label_text(const std::string& s) { return QString::fromStdString(s); }

// Sets the object name and the geometry and returns the same pointer with its own type, so
// creating, naming and placing a widget fits in one expression.
template <class W>
W* named(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

}  // namespace

// ------------------------------------------------------------ forms

TBRLabelEditorForm::TBRLabelEditorForm(QWidget* parent) : TBRLabelEditorForm(parent, 329, 181, "Text Settings", false) {
    setObjectName("BRLabelEditorForm");
}

TBRLabelEditorForm::TBRLabelEditorForm(QWidget* parent, int width, int height, const char* caption, bool expression)
    : QDialog(parent) {
    setWindowTitle(caption);
    setFixedSize(width, height);
    // In the expression form the mask row sits at y 49, so the size row and the switches move down
    // 29 px; the Width label goes from y 53 to y 82.
    const int extra = expression ? 29 : 0;   // the mask row
    auto* group = named(new QGroupBox("Properties", this), "PropertiesGB", 8, 8, width - 16, height - 52);
    (new QLabel(expression ? "Expression" : "Text", group))->setGeometry(10, 24, 80, 16);
    // For the label form this is 329 - 16 - 100 = 213 px wide. For the expression form it is 367 -
    // 16 - 100 - 26 = 225 px, which leaves 26 px for the 22 px "..." button and its 4 px gap.
    Value = named(new QLineEdit(group), "Value", 90, 20, width - 16 - 100 - (expression ? 26 : 0), 22);
    (new QLabel("Width", group))->setGeometry(10, 53 + extra, 60, 16);
    // Digits and one decimal separator, '.' or ',' (both are read).
    auto* number = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,6}([.,]\d{0,6})?)"), this);
    Width = named(new QLineEdit(group), "Width", 90, 49 + extra, 60, 22);
    // One validator, owned by the dialog, serves both size fields; it accepts up to six digits,
    // then an optional separator and up to six more digits, and it also accepts an empty field.
    Width->setValidator(number);
    (new QLabel("Height", group))->setGeometry(160, 53 + extra, 60, 16);
    Height = named(new QLineEdit(group), "Height", 220, 49 + extra, 60, 22);
    Height->setValidator(number);
    for (QLineEdit* edit : {Value, Width, Height}) PrepareTextField(edit);
    AutoSize = named(new QCheckBox("Autosize", group), "AutoSize", 10, 80 + extra, 90, 20);
    Stretch = named(new QCheckBox("Stretch", group), "Stretch", 110, 80 + extra, 90, 20);
    Transparent = named(new QCheckBox("Transparent", group), "Transparent", 200, 80 + extra, 100, 20);
    OKBtn = named(new QPushButton("OK", this), "OKBtn", width - 168, height - 36, 75, 25);
    CancelBtn = named(new QPushButton("Cancel", this), "CancelBtn", width - 85, height - 36, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

// Only the expression form has a mask; the label form leaves the mask empty.
report::EditorValues TBRLabelEditorForm::Values() const {
    report::EditorValues v;
    v.value = Value->text().toStdString();
    v.width = Width->text().toStdString();
    v.height = Height->text().toStdString();
    v.auto_size = AutoSize->isChecked();
    v.stretch = Stretch->isChecked();
    v.transparent = Transparent->isChecked();
    if (auto* self = dynamic_cast<const TBRExprEditorForm*>(this)) v.mask = self->Mask->currentText().toStdString();
    return v;
}

// The mask is left alone here; the expression form's override sets it. That is why ShowEditor,
// which calls through a base pointer, still fills the mask.
void TBRLabelEditorForm::SetValues(const report::EditorValues& values) {
    Value->setText(label_text(values.value));
    Width->setText(label_text(values.width));
    Height->setText(label_text(values.height));
    AutoSize->setChecked(values.auto_size);
    Stretch->setChecked(values.stretch);
    Transparent->setChecked(values.transparent);
}

// A refusal shows an error box titled with the window caption and returns without closing the
// dialog. Only std::exception from Confirm is caught.
void TBRLabelEditorForm::accept() {
    const auto refuse = [this](const std::string& text) {
        core::MessageBoxRequest box;
        box.Text = text;
        box.Caption = windowTitle().toStdString();
        box.Flags = core::MB_OK | core::MB_ICONERROR;
        core::host().MessageBox(box);
    };
    // Every field is checked before anything is applied.
    if (const auto refused = report::check_editor_values(Values())) return refuse(*refused);
    // Confirm is empty when no EditorConfirmationScope is alive; the form then closes without it.
    if (Confirm) {
        try {
            Confirm(Values());
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
    }
    QDialog::accept();
}

TBRExprEditorForm::TBRExprEditorForm(QWidget* parent)
    : TBRLabelEditorForm(parent, 367, 210, "Expression settings", true) {
    setObjectName("BRExprEditorForm");
    QWidget* group = Value->parentWidget();
    // The button is placed from Value's width as the base constructor set it, so it sits just
    // right of the field: 90 + 225 + 4 = 319.
    ShowExprBuilder = named(new QPushButton("...", group), "ShowExprBuilder", 90 + Value->width() + 4, 20, 22, 22);
    (new QLabel("Format mask", group))->setGeometry(10, 53, 80, 16);
    // Mask is 26 px wider than Value, so its right edge lines up with the "..." button.
    Mask = named(new QComboBox(group), "Mask", 90, 49, Value->width() + 26, 22);
    Mask->setEditable(true);
    PrepareTextField(Mask->lineEdit());
    connect(ShowExprBuilder, &QPushButton::clicked, this, [this] { ShowExprBuilderClick(); });
    // Tab goes down the form as it reads: the expression and its "...",
    // the mask, the sizes, the switches, then OK and Cancel.
    const QWidget* const order[] = {Value, ShowExprBuilder, Mask, Width, Height, AutoSize, Stretch, Transparent,
                                    OKBtn, CancelBtn};
    // setTabOrder links each pair of neighbours, so the loop stops one short of the end.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

void TBRExprEditorForm::SetValues(const report::EditorValues& values) {
    TBRLabelEditorForm::SetValues(values);
    Mask->setEditText(label_text(values.mask));
}

void TBRExprEditorForm::ShowExprBuilderClick() {
    std::string text = Value->text().toStdString();
    // The builder edits `text` in place. Value is replaced only when the builder returns true, so
    // a cancelled builder keeps what was typed.
    if (ShowExpressionBuilder("", text, DataSetForm, Environment, nullptr)) Value->setText(label_text(text));
    // Back on the expression: Enter then confirms the form instead of
    // pressing "..." again.
    Value->setFocus();
}

// ------------------------------------------------------------ editors

TClass TBRLabelEditor::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRLabelEditor, TBRPrintableEditor>("TBRLabelEditor")
                                       .Factory([](TComponent* owner) -> TObject* {
                                           // The registry passes the owner; the dynamic_cast gives
                                           // a null control when the owner is not a TBRPrintable.
                                           return new TBRLabelEditor(dynamic_cast<TBRPrintable*>(owner));
                                       })
                                       .Build();
    return &info;
}
TClass TBRLabelEditor::ClassType() const { return StaticClass(); }

TClass TBRExprEditor::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRExprEditor, TBRLabelEditor>("TBRExprEditor")
                                       .Factory([](TComponent* owner) -> TObject* {
                                           return new TBRExprEditor(dynamic_cast<TBRPrintable*>(owner));
                                       })
                                       .Build();
    return &info;
}
TClass TBRExprEditor::ClassType() const { return StaticClass(); }

// This is null when the edited control is not a TBRCustomLabel; the methods that use it then do
// nothing.
TBRCustomLabel* TBRLabelEditor::label() const { return dynamic_cast<TBRCustomLabel*>(EditedControl); }

// Without a control, the colour is 0 and the font is null.
TColor TBRLabelEditor::EditedColor() const { return EditedControl ? EditedControl->Color() : 0; }
const TFont* TBRLabelEditor::EditedFont() const { return EditedControl ? &EditedControl->Font : nullptr; }
TClass TBRLabelEditor::ServedPrintableClass() const { return TBRLabel::StaticClass(); }
std::string TBRLabelEditor::EditedValue() const { return label() ? label()->Caption() : std::string(); }
int TBRLabelEditor::EditedAlignment() const { return EditedControl ? int(EditedControl->Alignment()) : 0; }
void TBRLabelEditor::ApplyAlignment(int alignment) {
    // An alignment outside the range taLeftJustify to taCenter is ignored and leaves the control
    // as it was.
    if (EditedControl && alignment >= taLeftJustify && alignment <= taCenter)
        EditedControl->SetAlignment(TAlignment(alignment));
}
void TBRLabelEditor::ApplyColor(TColor color) {
    if (EditedControl) EditedControl->SetColor(color);
}
void TBRLabelEditor::ApplyFont(const TFont& font) {
    if (!EditedControl) return;
    EditedControl->Font.Assign(&font);
    // FontChanged is called after Assign, so the label sees the font it now holds.
    if (TBRCustomLabel* l = label()) l->FontChanged();
}
void TBRLabelEditor::ApplyValue(const std::string& value) {
    if (TBRCustomLabel* l = label()) l->SetCaption(value);
}

// Returns false when there is no label or the form is cancelled, and true after applying the
// changes.
bool TBRLabelEditor::ShowEditor() {
    TBRCustomLabel* control = label();
    if (!control) return false;
    std::unique_ptr<TBRLabelEditorForm> form;
    if (is_expression()) {
        auto expr = std::make_unique<TBRExprEditorForm>();
        expr->DataSetForm = report::dataset_component(control);
        expr->Environment = report::report_environment(control);
        form = std::move(expr);
    } else {
        form = std::make_unique<TBRLabelEditorForm>();
    }
    report::EditorValues values = report::editor_values(*control, is_expression());
    // The virtual EditedValue decides the text shown (the caption or the expression), and every
    // later change is measured against this value.
    values.value = EditedValue();
    form->SetValues(values);
    // The callback is copied when the form is shown. The lambda also keeps the values the form was
    // filled with, so the callback gets changes measured against those values and not against the
    // control.
    if (const report::EditorConfirmation confirm = confirmation())
        form->Confirm = [confirm, values](const report::EditorValues& chosen) {
            confirm(chosen, report::editor_changes(values, chosen));
        };
    form->setModal(true);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!ok) return false;
    // Only what the person changed: the main text through the virtual slot,
    // then the size, the switches and the mask (the values were checked
    // when OK was pressed). A field left as shown leaves its value exact.
    const report::EditorValues chosen = form->Values();
    report::EditorChanges changes = report::editor_changes(values, chosen);
    if (changes.value) ApplyValue(chosen.value);
    // The value has already gone through ApplyValue, so it is cleared here to keep
    // apply_editor_values from setting the text a second time.
    changes.value = false;
    report::apply_editor_values(*control, chosen, is_expression(), changes);
    return true;
}

TClass TBRExprEditor::ServedPrintableClass() const { return TBRExpr::StaticClass(); }
std::string TBRExprEditor::EditedValue() const {
    auto* expr = dynamic_cast<TBRExpr*>(EditedControl);
    return expr ? expr->Expression() : std::string();
}
void TBRExprEditor::ApplyValue(const std::string& value) {
    if (auto* expr = dynamic_cast<TBRExpr*>(EditedControl)) expr->SetExpression(value);
}
// Forwards to the base; the is_expression override is what makes it build the expression form.
bool TBRExprEditor::ShowEditor() { return TBRLabelEditor::ShowEditor(); }

namespace report {
// The callback in force is moved into was_ and `confirm` is installed; the destructor moves was_
// back.
EditorConfirmationScope::EditorConfirmationScope(EditorConfirmation confirm) : was_(std::move(confirmation())) {
    confirmation() = std::move(confirm);
}
EditorConfirmationScope::~EditorConfirmationScope() { confirmation() = std::move(was_); }

void RegisterEditorClasses() { RegisterClasses({TBRLabelEditor::StaticClass(), TBRExprEditor::StaticClass()}); }
// Unregisters in the reverse of registration order, with the derived editor first.
void UnregisterEditorClasses() {
    for (TClass cls : {TBRExprEditor::StaticClass(), TBRLabelEditor::StaticClass()}) UnRegisterClass(cls);
}
}  // namespace report
