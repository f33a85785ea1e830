#pragma once
// The expression builder: a dialog that edits one report expression,
// inserting dataset fields, functions with prompted arguments, environment
// entries and operators at the caret, and validating the expression once
// against the datasets it can find. Each page runs a local loop until one of
// its buttons sets its result code (0 waiting, 1 OK, 2 cancel), so the pages
// behave as nested dialogs inside one window. The builder can also be put
// inside another window (the environment editor and the argument prompts
// do so for nested expressions).

#include <QDialog>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QGroupBox;
class QLineEdit;
class TComponent;
class TStringList;
class TBREvEnvironment;

// A plain-text edit that wraps a long expression at word ends and never
// scrolls sideways. Enter goes to the dialog's default button; Ctrl+Enter
// breaks the line; an Alt chord that no shortcut takes types nothing (as in
// every text field: platform/ui/InputRules.h).
class TWordWrapEdit : public QPlainTextEdit {
public:
    explicit TWordWrapEdit(QWidget* parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Every line edit of the windows: no text field cuts what it is given (Qt's
// default maximum is 32767 characters). The grids' cell editors are made
// so by TWholeTextDelegate.
void PrepareTextField(QLineEdit* edit);
class TWholeTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

class TBRExpressionBuilder : public QDialog {
public:
    explicit TBRExpressionBuilder(QWidget* parent = nullptr);
    ~TBRExpressionBuilder() override;

    // ---- state
    TComponent* Component = nullptr;           // whose datasets are offered, not owned
    TBREvEnvironment* Environment = nullptr;   // offered entries, not owned
    int MainResult = 0, DataFieldResult = 0, FunctionResult = 0, ArgumentsResult = 0, VariableResult = 0;
    bool EscapeRequested = false;   // Escape or Space last left a level
    // Called at OK with the expression before the builder ends: an
    // exception it raises is shown in a box and the builder stays open.
    std::function<void(const std::string&)> Confirm;

    // ---- controls (found by these object names)
    QWidget* TopPanel;
    QLabel* Heading;
    TWordWrapEdit* ExpressionEdit;
    QWidget *MainPage, *DataFieldPage, *FunctionPage, *FuncParamsPage, *VariablePage;
    QPushButton *InsertDataFieldBtn, *InsertFunctionBtn, *InsertVariableBtn;
    QPushButton *ClearBtn, *ValidateBtn, *OKBtn, *CancelBtn;
    QListWidget *AvailableDatasets, *AvailableFields;
    QPushButton *DataFieldOKBtn, *DataFieldCancelBtn;
    QListWidget *Categories, *AvailableFunc;
    QLabel *FuncName, *FuncDescription;
    QPushButton *FunctionOKBtn, *FunctionCancelBtn;
    QLabel *CopyFuncName, *CopyFuncDescription;
    QScrollArea* FuncParamSB;
    QPushButton *FuncParamOkBtn, *FuncArgCancelBtn;
    QListWidget* AvailableVariables;
    QLabel* VariableValue;
    QPushButton *ModifyVariablesBtn, *VariableOKBtn, *VariableCancelBtn;

    // ---- operations
    void FillFunctionList(int category);
    void ShowFunctionInfo(int index);
    void FillDataSets();
    void FillVariables();
    // The pickers: the text to insert, or nothing (cancelled).
    std::optional<std::string> PickDataField();
    std::optional<std::string> PickFunction();
    std::optional<std::string> PickVariable();
    std::optional<std::string> PromptArguments(const std::string& letters);
    // Replaces the edit's selection by `text`, the caret after it.
    void InsertAtCaret(const std::string& text);
    // Shows the validation text of the edit's expression.
    void ValidateExpression();
    // Runs until the main result is set (or Escape, or the window holding it
    // is closed), as a part of `parent`, which grows to the builder's size
    // meanwhile when it is smaller.
    void RunInside(QWidget* parent);
    // The OK and Cancel buttons of the level in front: the enabled picker
    // page's, else the main page's.
    std::pair<QPushButton*, QPushButton*> LevelButtons() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void run_page(QWidget* page, int& code);
    void focus_page(QWidget* page);
    void bring_main_to_front();
    void available_datasets_click();
    void argument_builder_click(int index);
    std::unique_ptr<TStringList> datasets_;
    std::vector<QLineEdit*> argument_edits_;
};

namespace report {

// What the environment editor that a builder's Modify variables opens
// offers and says, for every builder of the program: whether global
// defines are offered, and where the changes go (the editor's note; a
// general one when empty). A program that keeps only a report's own
// variables sets it.
struct VariablesEditing {
    bool global_defines = true;
    std::string note;
};
VariablesEditing& variables_editing();

}  // namespace report

// Edits `expression` in a builder: true on OK (the expression is then the
// edited text without line breaks), else false with the expression emptied.
// A non-empty heading replaces "Enter expression:". With a parent the
// builder is put inside it; otherwise it is shown modally. Cancel also
// drops what was changed meanwhile in the environments (through Modify
// variables): they are as the builder found them. `confirm`, when given,
// is the builder's Confirm.
bool ShowExpressionBuilder(const std::string& heading, std::string& expression, TComponent* component,
                           TBREvEnvironment* environment, QWidget* parent,
                           std::function<void(const std::string&)> confirm = {});
