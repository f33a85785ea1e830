/*
 * An expression builder dialog: a navy banner over a main page (the expression and the buttons
 * that insert into it) and four picker pages (data field, function, function arguments, variable)
 * stacked at the same place. Each picker runs in a nested event loop in run_page until its result
 * field turns 1 (OK) or 2 (Cancel); the main level ends when MainResult is set.
 * ShowExpressionBuilder either runs the builder modally or embeds it in a parent window through
 * RunInside, and puts the report and application environments back unless OK ended it. The
 * argument "..." buttons and Modify variables open further builders or the environment editor
 * inside this one.
 */
#include "report/ui/BRExprBuilder.h"

#include "platform/core/HostServices.h"
#include "platform/core/StringList.h"
#include "platform/data/DB.h"
#include "report/engine/BRRegister.h"
#include "report/ui/BREnvEditor.h"
#include "report/ui/BRExprBuilderLogic.h"

#include <limits>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Converts through QString::fromStdString, so the text is read as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Builds W from the extra arguments followed by the parent, so W needs a constructor taking
// (args..., parent), as QLabel(QString, parent) and QGroupBox(QString, parent) have.
template <class W, class... A>
W* make(QWidget* parent, const char* name, int x, int y, int w, int h, A&&... args) {
    W* widget = new W(std::forward<A>(args)..., parent);
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Buttons default to 75 by 25 pixels, the size of every OK and Cancel on the pages.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int w = 75, int h = 25) {
    return make<QPushButton>(parent, name, x, y, w, h, QString::fromUtf8(caption));
}

QLabel* label(QWidget* parent, const char* caption, int x, int y, int w, int h = 16) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// The builder's client size and the banner's height; each page fills the rest, 317 - 51 = 266
// pixels tall.
constexpr int kWidth = 378, kHeight = 317, kTop = 51;

}  // namespace

// ------------------------------------------------------------ text fields

void PrepareTextField(QLineEdit* edit) { edit->setMaxLength(std::numeric_limits<int>::max()); }

// ------------------------------------------------------------ TWordWrapEdit

TWordWrapEdit::TWordWrapEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Long words wrap at the widget width, and a token with no spaces still breaks anywhere, so no
    // horizontal scroll bar is needed; Tab moves the focus instead of typing a tab.
    setObjectName("ExpressionEdit");
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

void TWordWrapEdit::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the dialog (its default button, OK); Ctrl+Enter
    // breaks the line.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        // The typed line break stays in the text until OK, where StripLineBreaks removes it.
        textCursor().insertBlock();
        return;
    }
    if (enter) {
        // Ignored, the key goes on to the builder's keyPressEvent, which clicks the OK of the
        // level in front.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

std::string TWordWrapEdit::Text() const { return toPlainText().toStdString(); }
void TWordWrapEdit::SetText(const std::string& text) { setPlainText(q(text)); }

QWidget* TWholeTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    // The default delegate's line edit keeps QLineEdit's 32767-character limit unless
    // PrepareTextField lifts it, which would cut long expressions typed in a grid cell.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) PrepareTextField(line);
    return editor;
}

// ------------------------------------------------------------ the builder

TBRExpressionBuilder::TBRExpressionBuilder(QWidget* parent) : QDialog(parent) {
    setObjectName("ExpressionBuilder");
    setWindowTitle("Expression Builder");
    // The fixed size is what RunInside compares with its parent's size to decide whether the
    // parent must grow.
    setFixedSize(kWidth, kHeight);

    TopPanel = make<QWidget>(this, "TopPanel", 0, 0, kWidth, kTop);
    TopPanel->setAutoFillBackground(true);
    QPalette banner = TopPanel->palette();
    banner.setColor(QPalette::Window, QColor(0, 0, 128));
    TopPanel->setPalette(banner);
    auto* caption = make<QLabel>(TopPanel, "Caption", 16, 12, 300, 26, QString("Expression Builder"));
    QFont bold("Arial");
    bold.setPixelSize(16);
    bold.setBold(true);
    caption->setFont(bold);
    caption->setStyleSheet("color: white");

    // Full-size pages, one in front at a time: each paints its background.
    auto page = [this](const char* name) {
        // Each page starts below the banner; being raised is what brings a page in front, so all
        // of them paint their own background.
        auto* p = make<QWidget>(this, name, 0, kTop, kWidth, kHeight - kTop);
        p->setAutoFillBackground(true);
        return p;
    };

    // ---- main page
    MainPage = page("MainPage");
    Heading = make<QLabel>(MainPage, "Heading", 20, 16, 341, 16, QString("Enter expression:"));
    ExpressionEdit = new TWordWrapEdit(MainPage);
    ExpressionEdit->setGeometry(20, 36, 341, 91);
    auto* insert = make<QGroupBox>(MainPage, "InsertGB", 20, 132, 341, 88, QString("Insert at cursor position"));
    InsertDataFieldBtn = button(insert, "InsertDataFieldBtn", "&Database field", 8, 18, 105);
    InsertFunctionBtn = button(insert, "InsertFunctionBtn", "&Function", 118, 18, 105);
    InsertVariableBtn = button(insert, "InsertVariableBtn", "&Variable", 228, 18, 105);
    static const char* const kOperators[] = {"+", "-", "*", "/", "=", "<", ">", "<>", "<=", ">=", "Not", "And", "Or"};
    for (int i = 0; i < 13; ++i) {
        const std::string name = std::string("Operator") + std::to_string(i + 1);
        // Thirteen buttons at 25-pixel steps: the last, i = 12, starts at 8 + 300 = 308 and ends
        // at 332, inside the 341-pixel group.
        QPushButton* b = button(insert, name.c_str(), kOperators[i], 8 + i * 25, 52, i < 10 ? 24 : 24);
        // Without focus, a click on an operator leaves the caret in the expression, where
        // InsertAtCaret puts " op " with a space on each side, for example " And ".
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this,
                [this, op = std::string(kOperators[i])] { InsertAtCaret(" " + op + " "); });
    }
    ClearBtn = button(MainPage, "ClearBtn", "&Clear", 20, 230);
    ValidateBtn = button(MainPage, "ValidateBtn", "Valida&te", 100, 230);
    OKBtn = button(MainPage, "OKBtn", "OK", 206, 230);
    CancelBtn = button(MainPage, "CancelBtn", "Cancel", 286, 230);
    OKBtn->setDefault(true);
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ExpressionEdit->clear(); });
    connect(ValidateBtn, &QPushButton::clicked, this, [this] { ValidateExpression(); });
    // Confirm, when given, sees the expression without line breaks; an exception it throws is
    // shown and keeps the builder open. MainResult 1 ends RunInside's loop; accept() only applies
    // to the modal exec() path.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (Confirm) {
            try {
                Confirm(StripLineBreaks(ExpressionEdit->Text()));
            } catch (const std::exception& e) {
                core::MessageBoxRequest box;
                box.Text = e.what();
                box.Caption = windowTitle().toStdString();
                box.Flags = core::MB_OK | core::MB_ICONERROR;
                core::host().MessageBox(box);
                return;
            }
        }
        MainResult = 1;
        if (isModal()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // As with OK, MainResult alone ends an embedded builder; only a modal one is also
        // rejected.
        MainResult = 2;
        if (isModal()) QDialog::reject();
    });
    connect(InsertDataFieldBtn, &QPushButton::clicked, this, [this] {
        const std::optional<std::string> text = PickDataField();
        // The main page is put back in front even when the picker was cancelled; only a picked
        // text is inserted.
        bring_main_to_front();
        if (text) InsertAtCaret(*text);
    });
    connect(InsertFunctionBtn, &QPushButton::clicked, this, [this] {
        const std::optional<std::string> text = PickFunction();
        bring_main_to_front();
        if (text) InsertAtCaret(*text);
    });
    connect(InsertVariableBtn, &QPushButton::clicked, this, [this] {
        const std::optional<std::string> text = PickVariable();
        bring_main_to_front();
        if (text) InsertAtCaret(*text);
    });

    // ---- data field page
    DataFieldPage = page("DataFieldPage");
    auto* fields = make<QGroupBox>(DataFieldPage, "DataFieldGB", 20, 8, 341, 212,
                                   QString("Insert database field in expression"));
    label(fields, "Select dataset", 8, 18, 160);
    AvailableDatasets = make<QListWidget>(fields, "AvailableDatasets", 8, 36, 158, 166);
    label(fields, "Available fields", 175, 18, 160);
    AvailableFields = make<QListWidget>(fields, "AvailableFields", 175, 36, 158, 166);
    DataFieldOKBtn = button(DataFieldPage, "DataFieldOKBtn", "OK", 206, 230);
    DataFieldCancelBtn = button(DataFieldPage, "DataFieldCancelBtn", "Cancel", 286, 230);
    // Choosing a dataset refills the field list for it.
    connect(AvailableDatasets, &QListWidget::currentRowChanged, this, [this] { available_datasets_click(); });
    connect(DataFieldOKBtn, &QPushButton::clicked, this, [this] { DataFieldResult = 1; });
    // A double click on a field counts as the page's OK; run_page waits for these codes.
    connect(AvailableFields, &QListWidget::itemDoubleClicked, this, [this] { DataFieldResult = 1; });
    connect(DataFieldCancelBtn, &QPushButton::clicked, this, [this] { DataFieldResult = 2; });

    // ---- function page
    FunctionPage = page("FunctionPage");
    auto* functions = make<QGroupBox>(FunctionPage, "FunctionGB", 20, 8, 341, 212, QString("Select function"));
    label(functions, "Category", 8, 18, 110);
    Categories = make<QListWidget>(functions, "Categories", 8, 36, 110, 110);
    for (const std::string& c : report::function_categories()) Categories->addItem(q(c));
    label(functions, "Available functions", 126, 18, 200);
    AvailableFunc = make<QListWidget>(functions, "AvailableFunc", 126, 36, 207, 110);
    FuncName = make<QLabel>(functions, "FuncName", 8, 152, 325, 16);
    QFont name_font = FuncName->font();
    name_font.setBold(true);
    FuncName->setFont(name_font);
    FuncDescription = make<QLabel>(functions, "FuncDescription", 8, 170, 325, 38);
    FuncDescription->setWordWrap(true);
    FuncDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FunctionOKBtn = button(FunctionPage, "FunctionOKBtn", "Continue", 206, 230);
    FunctionCancelBtn = button(FunctionPage, "FunctionCancelBtn", "Cancel", 286, 230);
    connect(Categories, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 comes when the list is cleared and is ignored.
        if (row >= 0) FillFunctionList(row);
    });
    connect(AvailableFunc, &QListWidget::currentRowChanged, this, [this](int row) { ShowFunctionInfo(row); });
    connect(FunctionOKBtn, &QPushButton::clicked, this, [this] { FunctionResult = 1; });
    connect(AvailableFunc, &QListWidget::itemDoubleClicked, this, [this] { FunctionResult = 1; });
    connect(FunctionCancelBtn, &QPushButton::clicked, this, [this] { FunctionResult = 2; });

    // ---- argument page
    FuncParamsPage = page("FuncParamsPage");
    auto* params = make<QGroupBox>(FuncParamsPage, "FuncParamsGB", 20, 8, 341, 212,
                                   QString("Enter parameters for function"));
    CopyFuncName = make<QLabel>(params, "CopyFuncName", 8, 18, 325, 16);
    CopyFuncName->setFont(name_font);
    CopyFuncDescription = make<QLabel>(params, "CopyFuncDescription", 8, 36, 325, 30);
    CopyFuncDescription->setWordWrap(true);
    CopyFuncDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FuncParamSB = make<QScrollArea>(params, "FuncParamSB", 8, 70, 325, 134);
    FuncParamSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FuncParamSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FuncParamOkBtn = button(FuncParamsPage, "FuncParamOkBtn", "OK", 206, 230);
    FuncArgCancelBtn = button(FuncParamsPage, "FuncArgCancelBtn", "Cancel", 286, 230);
    connect(FuncParamOkBtn, &QPushButton::clicked, this, [this] { ArgumentsResult = 1; });
    connect(FuncArgCancelBtn, &QPushButton::clicked, this, [this] { ArgumentsResult = 2; });

    // ---- variable page
    VariablePage = page("VariablePage");
    auto* variables = make<QGroupBox>(VariablePage, "VariableGB", 20, 8, 341, 212, QString("Select variable"));
    AvailableVariables = make<QListWidget>(variables, "AvailableVariables", 8, 20, 325, 130);
    label(variables, "Value :", 8, 158, 50);
    VariableValue = make<QLabel>(variables, "VariableValue", 60, 158, 273, 46);
    VariableValue->setWordWrap(true);
    VariableValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ModifyVariablesBtn = button(VariablePage, "ModifyVariablesBtn", "&Modify variables", 20, 230, 110);
    VariableOKBtn = button(VariablePage, "VariableOKBtn", "OK", 206, 230);
    VariableCancelBtn = button(VariablePage, "VariableCancelBtn", "Cancel", 286, 230);
    connect(AvailableVariables, &QListWidget::currentRowChanged, this, [this](int row) {
        VariableValue->setText(
            row < 0 ? QString() : q(report::variable_value(Environment, AvailableVariables->item(row)->text().toStdString())));
    });
    connect(ModifyVariablesBtn, &QPushButton::clicked, this, [this] {
        // The Global defines permission and the note come from the one shared VariablesEditing,
        // not from the caller.
        const report::VariablesEditing& editing = report::variables_editing();
        ShowEnvironmentEditor(Environment, editing.global_defines, Component, editing.note, this);
        // The environment editor may have added, renamed or removed entries, so the list is built
        // again.
        FillVariables();
    });
    connect(VariableOKBtn, &QPushButton::clicked, this, [this] { VariableResult = 1; });
    connect(AvailableVariables, &QListWidget::itemDoubleClicked, this, [this] { VariableResult = 1; });
    connect(VariableCancelBtn, &QPushButton::clicked, this, [this] { VariableResult = 2; });

    // Only the page being run is enabled; LevelButtons finds the level in front by that flag.
    for (QWidget* p : {DataFieldPage, FunctionPage, FuncParamsPage, VariablePage}) p->setEnabled(false);
    MainPage->raise();
    // Fills the function list with category 0 so the function page never opens empty.
    FillFunctionList(0);
}

TBRExpressionBuilder::~TBRExpressionBuilder() = default;

void TBRExpressionBuilder::FillFunctionList(int category) {
    // Signals are blocked while the list is rebuilt, so no ShowFunctionInfo runs for passing rows;
    // it is called once at the end instead.
    AvailableFunc->blockSignals(true);
    AvailableFunc->clear();
    for (TBRLibraryEntry* entry : report::functions_in_category(category)) {
        auto* item = new QListWidgetItem(q(entry->Name), AvailableFunc);
        // The entry's pointer rides in the item; ShowFunctionInfo and PickFunction read it back
        // with the same cast.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry)));
    }
    AvailableFunc->blockSignals(false);
    if (AvailableFunc->count() > 0) AvailableFunc->setCurrentRow(0);
    // With an empty list, index 0 is out of range and function_info gets a null entry.
    ShowFunctionInfo(0);
}

void TBRExpressionBuilder::ShowFunctionInfo(int index) {
    const TBRLibraryEntry* entry = nullptr;
    if (index >= 0 && index < AvailableFunc->count())
        entry = static_cast<TBRLibraryEntry*>(AvailableFunc->item(index)->data(Qt::UserRole).value<void*>());
    const report::FunctionInfo info = report::function_info(entry);
    FuncName->setText(q(info.name));
    FuncDescription->setText(q(info.description));
}

void TBRExpressionBuilder::FillDataSets() {
    // The held dataset list is replaced on every fill, so the field page and validation see the
    // datasets as they are when the builder opens.
    datasets_.reset(CollectDataSets(Component, true));
    AvailableDatasets->blockSignals(true);
    AvailableDatasets->clear();
    for (int i = 0; i < datasets_->Count(); ++i) AvailableDatasets->addItem(q(datasets_->Strings(i)));
    AvailableDatasets->blockSignals(false);
    if (AvailableDatasets->count() > 0) AvailableDatasets->setCurrentRow(0);
    // Called directly, since the blocked signals did not call it for row 0.
    available_datasets_click();
}

void TBRExpressionBuilder::available_datasets_click() {
    AvailableFields->clear();
    const int row = AvailableDatasets->currentRow();
    // Nothing to list when no dataset list is held or no row is chosen.
    if (!datasets_ || row < 0 || row >= datasets_->Count()) return;
    // An object that is not a TDataSet reaches field_names as null.
    for (const std::string& name : report::field_names(dynamic_cast<TDataSet*>(datasets_->Objects(row))))
        AvailableFields->addItem(q(name));
}

void TBRExpressionBuilder::FillVariables() {
    AvailableVariables->clear();
    for (const std::string& name : report::variable_names(Environment)) AvailableVariables->addItem(q(name));
    if (AvailableVariables->count() > 0) AvailableVariables->setCurrentRow(0);
}

void TBRExpressionBuilder::run_page(QWidget* page, int& code) {
    // The builder can be destroyed while events are processed; alive is checked before any member
    // is touched again.
    QPointer<TBRExpressionBuilder> alive(this);
    // The page takes the focus before the main page gives it away, so it
    // never falls on a control of another level.
    page->setEnabled(true);
    page->raise();
    focus_page(page);
    MainPage->setEnabled(false);
    // The result field is zeroed here, so a code left from an earlier run of the same page cannot
    // end this one at once.
    code = 0;
    EscapeRequested = false;
    // A page hidden with its window (closed) waits no more. Escape and
    // Space leave it through its Cancel button, so it never ends the level
    // around it.
    while (alive && code == 0 && isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The builder is gone: nothing of it may be touched.
    if (!alive) return;
    MainPage->setEnabled(true);
    page->setEnabled(false);
}

void TBRExpressionBuilder::focus_page(QWidget* page) {
    // The argument edits sit in a box built for each call, so the first of them takes the focus
    // directly.
    if (page == FuncParamsPage && !argument_edits_.empty()) {
        argument_edits_.front()->setFocus();
        return;
    }
    // The page's first control that takes the focus from the keyboard.
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabledTo(page) && w->isVisibleTo(page)) {
            w->setFocus();
            return;
        }
}

void TBRExpressionBuilder::bring_main_to_front() {
    // Back on the expression, whatever the picker gave: Enter then
    // confirms the builder instead of pressing the picker's button again.
    MainPage->raise();
    ExpressionEdit->setFocus();
}

std::optional<std::string> TBRExpressionBuilder::PickDataField() {
    run_page(DataFieldPage, DataFieldResult);
    // Cancel gives nothing, while OK with no dataset or field chosen gives an empty string.
    if (DataFieldResult != 1) return std::nullopt;
    const int ds = AvailableDatasets->currentRow();
    QListWidgetItem* field = AvailableFields->currentItem();
    if (ds < 0 || !field || !datasets_) return std::string();
    TList list;
    // Only the held objects that are TDataSets go into the list given to data_field_text.
    for (int i = 0; i < datasets_->Count(); ++i)
        if (auto* ds = dynamic_cast<TDataSet*>(datasets_->Objects(i))) list.Add(ds);
    return report::data_field_text(&list, AvailableDatasets->item(ds)->text().toStdString(),
                                   field->text().toStdString());
}

std::optional<std::string> TBRExpressionBuilder::PickFunction() {
    run_page(FunctionPage, FunctionResult);
    if (FunctionResult != 1) return std::nullopt;
    QListWidgetItem* item = AvailableFunc->currentItem();
    if (!item) return std::nullopt;
    const auto* entry = static_cast<TBRLibraryEntry*>(item->data(Qt::UserRole).value<void*>());
    // A function whose Data holds fewer than two characters is inserted as its bare name, without
    // parentheses.
    if (entry->Data.size() < 2) return entry->Name;
    const std::optional<std::string> arguments = PromptArguments(report::argument_letters(entry->Data));
    // Cancelling the argument page cancels the whole pick, so nothing is inserted.
    if (!arguments) return std::nullopt;
    return entry->Name + "(" + *arguments + ")";
}

std::optional<std::string> TBRExpressionBuilder::PromptArguments(const std::string& letters) {
    CopyFuncName->setText(FuncName->text());
    CopyFuncDescription->setText(FuncDescription->text());
    const int width = FuncParamSB->width();
    auto* box = new QWidget;
    box->setObjectName("FuncParamBox");
    // Forty pixels a row: three arguments make a 120-pixel box, which fits the 134-pixel scroll
    // area; more rows scroll by one row a step.
    box->resize(width - 20, int(letters.size()) * 40);
    argument_edits_.clear();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const int top = int(i) * 40;
        // In each row the caption comes first, the edit 15 pixels below it, and a 20-pixel "..."
        // button 20 pixels from the right.
        auto* caption = new QLabel(q(report::argument_caption(letters[i], int(i) + 1)), box);
        caption->setObjectName(QString("ArgumentLabel%1").arg(i + 1));
        caption->setGeometry(10, top, width - 60, 15);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QString("ArgumentEdit%1").arg(i + 1));
        edit->setGeometry(10, top + 15, width - 60, 20);
        PrepareTextField(edit);
        auto* more = new QPushButton("...", box);
        more->setObjectName(QString("ArgumentBuilder%1").arg(i + 1));
        more->setGeometry(width - 40, top + 15, 20, 20);
        // The index is captured by value, so each button opens a builder for its own argument.
        connect(more, &QPushButton::clicked, this, [this, i] { argument_builder_click(int(i)); });
        argument_edits_.push_back(edit);
    }
    FuncParamSB->setWidget(box);
    FuncParamSB->verticalScrollBar()->setSingleStep(40);
    run_page(FuncParamsPage, ArgumentsResult);
    std::optional<std::string> out;
    if (ArgumentsResult == 1) {
        std::vector<std::string> texts;
        for (QLineEdit* e : argument_edits_) texts.push_back(e->text().toStdString());
        const std::string call = report::function_call_text("", texts);
        // The call text built with an empty name loses its first and last characters, leaving the
        // argument list that PickFunction wraps with the real name.
        out = call.substr(1, call.size() - 2);
    }
    argument_edits_.clear();
    // The edit pointers are dropped before the box that owns them is taken out of the scroll area
    // and deleted; each prompt builds a fresh box.
    delete FuncParamSB->takeWidget();
    return out;
}

void TBRExpressionBuilder::argument_builder_click(int index) {
    if (index < 0 || index >= int(argument_edits_.size())) return;
    // The nested builder runs an event loop, during which the edit can be destroyed; the guarded
    // pointer turns null then.
    QPointer<QLineEdit> edit = argument_edits_[std::size_t(index)];
    std::string text = edit->text().toStdString();
    const bool ok = ShowExpressionBuilder(report::argument_heading(index + 1, FuncName->text().toStdString()), text,
                                          Component, Environment, this);
    if (!edit) return;
    if (ok) edit->setText(q(text));
    // The argument page is raised again over the nested builder's remains before the edit takes
    // the focus back.
    FuncParamsPage->raise();
    edit->setFocus();
    edit->selectAll();
}

std::optional<std::string> TBRExpressionBuilder::PickVariable() {
    run_page(VariablePage, VariableResult);
    if (VariableResult != 1) return std::nullopt;
    QListWidgetItem* item = AvailableVariables->currentItem();
    if (!item) return std::nullopt;
    return item->text().toStdString();
}

void TBRExpressionBuilder::InsertAtCaret(const std::string& text) {
    QTextCursor cursor = ExpressionEdit->textCursor();
    // Inserting through the cursor replaces any selected text.
    cursor.insertText(q(text));
    ExpressionEdit->setTextCursor(cursor);
}

void TBRExpressionBuilder::ValidateExpression() {
    // The dataset list is collected here when no fill has built it yet.
    if (!datasets_) datasets_.reset(CollectDataSets(Component, true));
    core::host().Information(report::validation_text(ExpressionEdit->Text(), datasets_.get(), Environment));
}

std::pair<QPushButton*, QPushButton*> TBRExpressionBuilder::LevelButtons() const {
    // The picker pages are checked in a fixed order; when none is enabled, the main page's OK and
    // Cancel answer.
    if (DataFieldPage->isEnabled()) return {DataFieldOKBtn, DataFieldCancelBtn};
    if (FunctionPage->isEnabled()) return {FunctionOKBtn, FunctionCancelBtn};
    if (FuncParamsPage->isEnabled()) return {FuncParamOkBtn, FuncArgCancelBtn};
    if (VariablePage->isEnabled()) return {VariableOKBtn, VariableCancelBtn};
    return {OKBtn, CancelBtn};
}

void TBRExpressionBuilder::keyPressEvent(QKeyEvent* event) {
    // Keys no control of the builder took act on the level in front, and
    // on that level only (a builder inside another window or builder never
    // reaches the window around it): Enter confirms it, Escape cancels it;
    // Space, when it reaches the builder itself, leaves a picker page.
    const auto [ok, cancel] = LevelButtons();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter with Ctrl or Alt does not confirm: Ctrl+Enter has already broken the line in the
    // expression.
    if (enter && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        ok->click();
    } else if (event->key() == Qt::Key_Escape) {
        EscapeRequested = true;
        cancel->click();
    } else if (event->key() == Qt::Key_Space) {
        // On the main page Space clicks nothing; on a picker page it acts as that page's Cancel.
        EscapeRequested = true;
        if (ok != OKBtn) cancel->click();
    } else {
        QDialog::keyPressEvent(event);
        // Inside another window, no key goes on to the window under it.
        if (!isWindow()) event->accept();
        return;
    }
    event->accept();
}

void TBRExpressionBuilder::reject() {
    // The cancel key: leaves the level in front only.
    EscapeRequested = true;
    // Escape through QDialog cancels only the level in front: a picker page ends, not the whole
    // builder.
    LevelButtons().second->click();
}

void TBRExpressionBuilder::closeEvent(QCloseEvent* event) {
    // Closing ends every page that waits and the builder itself, whichever
    // page is in front.
    DataFieldResult = FunctionResult = ArgumentsResult = VariableResult = 2;
    if (MainResult != 1) MainResult = 2;
    event->accept();
    done(MainResult == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void TBRExpressionBuilder::RunInside(QWidget* parent) {
    QPointer<TBRExpressionBuilder> alive(this);
    QPointer<QWidget> host(parent);
    // Becomes a plain child widget at the parent's top-left, covering it.
    setParent(parent, Qt::Widget);
    move(0, 0);
    // A parent smaller than the builder (the environment editor) grows to
    // hold it while it runs, so that none of its controls is cut off.
    const QSize was = parent->size(), min = parent->minimumSize(), max = parent->maximumSize();
    // The environment editor, 376 by 269, holding this 378 by 317 builder grows to 378 by 317; the
    // maximum is raised first so that the resize is allowed.
    const QSize need = was.expandedTo(size());
    if (need != was) {
        parent->setMaximumSize(max.expandedTo(need));
        parent->setMinimumSize(need);
        parent->resize(need);
    }
    FillDataSets();
    FillVariables();
    show();
    raise();
    ExpressionEdit->setFocus();
    // Every control of the window under the builder is disabled while it
    // runs: none that the person cannot see takes a key (a shortcut, Tab,
    // the focus a page gives away when it is disabled).
    std::vector<QPointer<QWidget>> covered;
    // Only direct children not already disabled are switched off, so those disabled before stay
    // disabled afterwards; guarded pointers skip any destroyed meanwhile.
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != this && !w->isWindow() && !w->testAttribute(Qt::WA_Disabled)) {
            w->setEnabled(false);
            covered.emplace_back(w);
        }
    // The loop also ends when the window holding the builder is closed.
    while (alive && MainResult == 0 && isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const QPointer<QWidget>& w : covered)
        if (w) w->setEnabled(true);
    if (alive) hide();
    // The parent may have been destroyed meanwhile; its limits and size are put back only if it
    // still exists and was grown.
    if (host && need != was) {
        host->setMinimumSize(min);
        host->setMaximumSize(max);
        host->resize(was);
    }
}

report::VariablesEditing& report::variables_editing() {
    // One instance for the whole program, made on the first call; every builder reads the same
    // settings.
    static VariablesEditing editing;
    return editing;
}

bool ShowExpressionBuilder(const std::string& heading, std::string& expression, TComponent* component,
                           TBREvEnvironment* environment, QWidget* parent,
                           std::function<void(const std::string&)> confirm) {
    // Taken before the builder runs, so a Cancel also undoes changes made through Modify variables
    // in nested editors and builders.
    const report::EnvironmentSnapshot local(environment), global(&ApplicationEnvironment());
    // Made without a parent; once RunInside embeds it, the parent's destruction can destroy it,
    // which alive detects.
    auto* builder = new TBRExpressionBuilder(nullptr);
    QPointer<TBRExpressionBuilder> alive(builder);
    builder->Component = component;
    builder->Environment = environment;
    builder->Confirm = std::move(confirm);
    // Without an environment of its own and without global defines there
    // is no variable to modify.
    builder->ModifyVariablesBtn->setEnabled(environment || report::variables_editing().global_defines);
    // An empty heading keeps "Enter expression:".
    if (!heading.empty()) builder->Heading->setText(q(heading));
    builder->ExpressionEdit->SetText(expression);
    // All selected, so typing at once replaces the old expression.
    builder->ExpressionEdit->selectAll();
    builder->MainResult = 0;
    builder->EscapeRequested = false;
    if (parent) {
        builder->RunInside(parent);
    } else {
        builder->setModal(true);
        builder->FillDataSets();
        builder->FillVariables();
        builder->ExpressionEdit->setFocus();
        builder->exec();
    }
    // OK needs the builder still alive and its main level confirmed; otherwise the caller's
    // expression is cleared, not left as it was.
    const bool ok = alive && builder->MainResult == 1;
    expression = ok ? StripLineBreaks(builder->ExpressionEdit->Text()) : std::string();
    delete builder;
    if (!ok) {
        local.restore();
        global.restore();
    }
    return ok;
}
