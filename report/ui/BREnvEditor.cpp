#include "report/ui/BREnvEditor.h"

#include "platform/core/HostServices.h"
#include "report/ui/BRExprBuilder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

QString env_text(const std::string& s) { return QString::fromStdString(s); }

QPushButton* env_button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

// The form's client size.
constexpr int kEditorWidth = 376, kEditorHeight = 269;

}  // namespace

TBREnvironmentEditor::TBREnvironmentEditor(QWidget* parent) : QDialog(parent) {
    setObjectName("EnvironmentEditor");
    setWindowTitle("User Defined Functions Edtor");
    setFixedSize(kEditorWidth, kEditorHeight);

    NewEntryGB = new QGroupBox("New entry", this);
    NewEntryGB->setObjectName("NewEntryGB");
    // Raised over the other group, it hides it whole.
    NewEntryGB->setAutoFillBackground(true);
    (new QLabel("Name :", NewEntryGB))->setGeometry(12, 28, 80, 16);
    Name = new QLineEdit(NewEntryGB);
    Name->setObjectName("Name");
    (new QLabel("Expression :", NewEntryGB))->setGeometry(12, 78, 100, 16);
    Expression = new QLineEdit(NewEntryGB);
    Expression->setObjectName("Expression");
    for (QLineEdit* edit : {Name, Expression}) PrepareTextField(edit);
    SpeedButton1 = env_button(NewEntryGB, "SpeedButton1", "...");
    NewOKBtn = env_button(NewEntryGB, "NewOKBtn", "&OK");
    NewCancelBtn = env_button(NewEntryGB, "NewCancelBtn", "&Cancel");

    AvailableGB = new QGroupBox("Available User Defined Functions", this);
    AvailableGB->setObjectName("AvailableGB");
    AvailableGB->setAutoFillBackground(true);
    // One group shows at a time: the one hidden takes no key.
    NewEntryGB->hide();
    UDFGrid = new QTableWidget(0, 2, AvailableGB);
    UDFGrid->setObjectName("UDFGrid");
    UDFGrid->setHorizontalHeaderLabels({"Name", "Expression"});
    UDFGrid->setColumnWidth(0, 123);
    UDFGrid->setColumnWidth(1, 165);
    UDFGrid->verticalHeader()->setDefaultSectionSize(20);
    UDFGrid->verticalHeader()->setVisible(false);
    UDFGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    UDFGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    UDFGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click opens the entry's builder (a cell is edited by typing
    // or F2), never a cell editor after it.
    UDFGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    UDFGrid->setItemDelegate(new TWholeTextDelegate(UDFGrid));
    Note = new QLabel(AvailableGB);
    Note->setObjectName("Note");
    Note->setWordWrap(true);
    Note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LocalCB = new QRadioButton("&Local defines", AvailableGB);
    LocalCB->setObjectName("LocalCB");
    LocalCB->setChecked(true);
    GlobalCB = new QRadioButton("&Global defines", AvailableGB);
    GlobalCB->setObjectName("GlobalCB");

    AddBtn = env_button(this, "AddBtn", "&Add");
    EditBtn = env_button(this, "EditBtn", "&Edit");
    DeleteBtn = env_button(this, "DeleteBtn", "&Delete");
    OKBtn = env_button(this, "OKBtn", "OK");
    CancelBtn = env_button(this, "CancelBtn", "Cancel");
    OKBtn->setDefault(true);
    place_controls();

    connect(LocalCB, &QRadioButton::toggled, this, [this] { FillGrid(); });
    connect(UDFGrid, &QTableWidget::cellChanged, this, [this](int row, int column) { cell_changed(row, column); });
    connect(UDFGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditRow(row); });
    connect(EditBtn, &QPushButton::clicked, this, [this] {
        CommitCell();
        EditRow(UDFGrid->currentRow());
    });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] {
        CommitCell();
        if (const auto refused = grid().remove_row(UDFGrid->currentRow())) show_refusal(*refused);
        FillGrid();
    });
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        CommitCell();
        // A name refused is said with New entry still asking, the name and
        // the expression as typed.
        if (AskNewEntry([this](const std::string& name, const std::string& text) {
                return grid().add_entry(name, text);
            }))
            FillGrid();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        std::string text = Expression->text().toStdString();
        if (ShowExpressionBuilder(Name->text().toStdString(), text, Component, Environment, this))
            Expression->setText(env_text(text));
        Expression->setFocus();
    });
    connect(NewOKBtn, &QPushButton::clicked, this, [this] { NewEntryResult = 1; });
    connect(NewCancelBtn, &QPushButton::clicked, this, [this] { NewEntryResult = 2; });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        CloseRequested = true;
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TBREnvironmentEditor::place_controls() {
    // The form's places at its own size; grown (over the builder it opens
    // over, or around a builder it holds), the groups and the grid take the
    // room and the buttons keep to the bottom and the right.
    const int dw = width() - kEditorWidth, dh = height() - kEditorHeight;
    for (QGroupBox* group : {NewEntryGB, AvailableGB}) group->setGeometry(8, 8, 360 + dw, 220 + dh);
    Name->setGeometry(12, 46, 335 + dw, 22);
    Expression->setGeometry(12, 96, 307 + dw, 22);
    SpeedButton1->setGeometry(325 + dw, 96, 22, 22);
    NewOKBtn->setGeometry(192 + dw, 180 + dh, 75, 25);
    NewCancelBtn->setGeometry(272 + dw, 180 + dh, 75, 25);
    UDFGrid->setGeometry(12, 22, 336 + dw, 116 + dh);
    Note->setGeometry(12, 140 + dh, 336 + dw, 50);
    LocalCB->setGeometry(12, 194 + dh, 150, 20);
    GlobalCB->setGeometry(180, 194 + dh, 150, 20);
    AddBtn->setGeometry(8, 236 + dh, 66, 25);
    EditBtn->setGeometry(78, 236 + dh, 66, 25);
    DeleteBtn->setGeometry(148, 236 + dh, 66, 25);
    OKBtn->setGeometry(232 + dw, 236 + dh, 66, 25);
    CancelBtn->setGeometry(302 + dw, 236 + dh, 66, 25);
}

void TBREnvironmentEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    place_controls();
}

report::EnvironmentGrid TBREnvironmentEditor::grid() const {
    // The fixed names are a report's own: the application's entries have none.
    return report::EnvironmentGrid(CurrentEnvironment(),
                                   LocalCB->isChecked() ? FixedNames : std::vector<std::string>());
}

void TBREnvironmentEditor::KeepForCancel() {
    local_.emplace(Environment);
    global_.emplace(&ApplicationEnvironment());
}

void TBREnvironmentEditor::DropChanges() {
    if (local_) local_->restore();
    if (global_) global_->restore();
    local_.reset();
    global_.reset();
}

TBREvEnvironment* TBREnvironmentEditor::CurrentEnvironment() const {
    return LocalCB->isChecked() ? Environment : &ApplicationEnvironment();
}

void TBREnvironmentEditor::FillGrid() {
    filling_ = true;
    const report::EnvironmentGrid rows = grid();
    UDFGrid->setRowCount(rows.rows());
    for (int r = 0; r < rows.rows(); ++r) {
        auto* name = new QTableWidgetItem(env_text(rows.name(r)));
        auto* expression = new QTableWidgetItem(env_text(rows.expression(r)));
        if (rows.fixed(r))
            for (QTableWidgetItem* item : {name, expression}) {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
                item->setToolTip(env_text(*rows.fixed(r)));
            }
        UDFGrid->setItem(r, 0, name);
        UDFGrid->setItem(r, 1, expression);
    }
    filling_ = false;
}

void TBREnvironmentEditor::show_refusal(const std::string& message) {
    core::MessageBoxRequest box;
    box.Text = message;
    box.Caption = windowTitle().toStdString();
    box.Flags = core::MB_OK | core::MB_ICONWARNING;
    core::host().MessageBox(box);
}

void TBREnvironmentEditor::cell_changed(int row, int column) {
    if (filling_) return;
    report::EnvironmentGrid rows = grid();
    const std::string text = UDFGrid->item(row, column)->text().toStdString();
    if (column == 0) {
        if (const auto refused = rows.set_name(row, text)) show_refusal(*refused);
    } else if (const auto refused = rows.set_expression(row, text)) {
        show_refusal(*refused);
    }
    // The cell shows what the entry holds now (refused edits come back).
    filling_ = true;
    UDFGrid->item(row, column)->setText(env_text(column == 0 ? rows.name(row) : rows.expression(row)));
    filling_ = false;
}

std::optional<std::pair<std::string, std::string>> TBREnvironmentEditor::AskNewEntry(const NewEntryTaker& take) {
    QPointer<TBREnvironmentEditor> alive(this);
    for (QPushButton* b : {AddBtn, EditBtn, DeleteBtn, OKBtn, CancelBtn}) b->hide();
    // The grid's group is hidden, not only covered: no key reaches the grid
    // while the new entry is asked for. The fields start empty.
    AvailableGB->hide();
    NewEntryGB->show();
    NewEntryGB->raise();
    Name->clear();
    Expression->clear();
    asking_ = true;
    Name->setFocus();
    for (;;) {
        NewEntryResult = 0;
        while (alive && NewEntryResult == 0 && !CloseRequested)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!alive) return std::nullopt;
        if (NewEntryResult != 1 || CloseRequested || !take) break;
        const auto refused = take(Name->text().toStdString(), Expression->text().toStdString());
        if (!refused) break;
        // Asked again with what was typed: only the name needs mending.
        show_refusal(*refused);
        if (!alive) return std::nullopt;
        Name->setFocus();
        Name->selectAll();
    }
    asking_ = false;
    for (QPushButton* b : {AddBtn, EditBtn, DeleteBtn, OKBtn, CancelBtn}) b->show();
    NewEntryGB->hide();
    AvailableGB->show();
    AvailableGB->raise();
    UDFGrid->setFocus();
    if (NewEntryResult != 1 || CloseRequested) return std::nullopt;
    return std::make_pair(Name->text().toStdString(), Expression->text().toStdString());
}

void TBREnvironmentEditor::EditRow(int row) {
    // The entry is held by its environment and name: the builder's OK
    // applies to that entry, whatever the grid shows meanwhile.
    TBREvEnvironment* environment = CurrentEnvironment();
    const report::EnvironmentGrid rows = grid();
    if (row < 0 || row >= rows.rows()) return;
    // A fixed entry, or one a window behind edits, opens no builder: its
    // OK could not land.
    if (const auto refused = rows.refused(row)) {
        show_refusal(*refused);
        return;
    }
    const std::string name = rows.name(row);
    std::string text = rows.expression(row);
    bool ok = false;
    {
        // Windows opened from this builder may not remove or rename the
        // entry meanwhile.
        const report::EntryEditScope editing(environment, name);
        ok = ShowExpressionBuilder(name, text, Component, Environment, this);
    }
    UDFGrid->setFocus();
    const int now = environment ? environment->IndexOf(name) : -1;
    if (ok && now >= 0)
        if (const auto refused = report::EnvironmentGrid(environment).set_expression(now, text)) show_refusal(*refused);
    // The grid shows the entries as they are now, whatever the windows
    // opened from the builder changed.
    FillGrid();
    if (now >= 0 && environment == CurrentEnvironment()) UDFGrid->setCurrentCell(now, 1);
}

void TBREnvironmentEditor::SetNote(const std::string& text) {
    // The note is read whole: a word too wide for it (a long file name) is
    // shortened in its middle until the note fits its place; the tool tip
    // holds the note as written.
    const QFontMetrics metrics(Note->font());
    const QRect room(0, 0, Note->width(), Note->height());
    QStringList words = env_text(text).split(' ');
    const auto fits = [&] {
        const QRect need = metrics.boundingRect(room, Qt::TextWordWrap, words.join(' '));
        return need.height() <= room.height() && need.width() <= room.width();
    };
    while (!fits()) {
        qsizetype longest = 0;
        for (qsizetype i = 1; i < words.size(); ++i)
            if (metrics.horizontalAdvance(words[i]) > metrics.horizontalAdvance(words[longest])) longest = i;
        const int width = metrics.horizontalAdvance(words[longest]);
        // Only a word wider than a third of the line is shortened.
        if (width * 3 <= room.width()) break;
        words[longest] = metrics.elidedText(words[longest], Qt::ElideMiddle, width * 9 / 10);
    }
    Note->setText(words.join(' '));
    Note->setToolTip(Note->text() == env_text(text) ? QString() : env_text(text));
}

void TBREnvironmentEditor::CommitCell() {
    // A cell still being typed in is written to its entry first, as a
    // click on a button would do by taking the focus.
    QWidget* typing = QApplication::focusWidget();
    if (!typing || !UDFGrid->viewport()->isAncestorOf(typing)) return;
    emit UDFGrid->itemDelegate()->commitData(typing);
    emit UDFGrid->itemDelegate()->closeEditor(typing);
}

void TBREnvironmentEditor::keyPressEvent(QKeyEvent* event) {
    // While the New entry group asks, Enter and Escape answer it (the
    // editor's own OK and Cancel are hidden meanwhile); Escape never closes
    // the editor under it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (asking_ && (enter || event->key() == Qt::Key_Escape)) {
        (enter ? NewOKBtn : NewCancelBtn)->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBREnvironmentEditor::reject() {
    if (asking_) {
        NewCancelBtn->click();
        return;
    }
    CloseRequested = true;
    QDialog::reject();
}

void TBREnvironmentEditor::closeEvent(QCloseEvent* event) {
    // Closing the window is its Cancel, also while the New entry group
    // asks (that ends with it).
    CloseRequested = true;
    NewEntryResult = 2;
    asking_ = false;
    QDialog::closeEvent(event);
}

void ShowEnvironmentEditor(TBREvEnvironment* environment, bool global_allowed, TComponent* component,
                           const std::string& note, QWidget* over) {
    TBREnvironmentEditor editor;
    if (over) {
        // In the place of the window it opens over, and at least its size:
        // nothing of that window shows around the editor.
        QWidget* under = over->window();
        editor.setFixedSize(editor.size().expandedTo(under->size()));
        editor.move(under->frameGeometry().topLeft());
    }
    editor.Component = component;
    if (!global_allowed) editor.GlobalCB->setEnabled(false);
    editor.Environment = environment;
    if (!environment) {
        editor.LocalCB->setEnabled(false);
        editor.GlobalCB->setChecked(true);
    }
    if (report::report_of_environment(component, environment)) editor.FixedNames = report::report_variable_names();
    editor.SetNote(note.empty() ? "OK keeps the changes, Cancel drops them." : note);
    editor.KeepForCancel();
    editor.FillGrid();
    editor.CloseRequested = false;
    editor.setModal(true);
    // Put back once every level inside the editor has ended, so no builder
    // still running inside it restores over the editor's Cancel.
    if (editor.exec() != QDialog::Accepted) editor.DropChanges();
}
