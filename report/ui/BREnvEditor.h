#pragma once
// The environment editor: the entries of a report's environment or of the
// application environment in a grid, where names and expressions are edited
// in place, entries are added through the "New entry" group, and an entry's
// expression can be written in a nested expression builder. Changes apply to
// the environment at once; OK keeps them, Cancel (Escape, closing the
// window) puts both environments back as the editor found them. A note
// says where the changes go. A report's own variables (PAGENUMBER, ...),
// which its run sets, are shown and cannot be changed.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "report/ui/BRExprBuilderLogic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TBREnvironmentEditor : public QDialog {
public:
    explicit TBREnvironmentEditor(QWidget* parent = nullptr);

    TBREvEnvironment* Environment = nullptr;   // the edited environment, not owned
    TComponent* Component = nullptr;          // whose datasets nested builders offer, not owned
    std::vector<std::string> FixedNames;       // entries shown that cannot be changed
    bool CloseRequested = false;
    int NewEntryResult = 0;

    QGroupBox* AvailableGB;
    QTableWidget* UDFGrid;
    QRadioButton *LocalCB, *GlobalCB;
    QLabel* Note;
    QPushButton *AddBtn, *EditBtn, *DeleteBtn, *OKBtn, *CancelBtn;
    QGroupBox* NewEntryGB;
    QLineEdit *Name, *Expression;
    QPushButton *SpeedButton1, *NewOKBtn, *NewCancelBtn;

    // The edited environment when Local defines is checked, else the
    // application environment.
    TBREvEnvironment* CurrentEnvironment() const;
    void FillGrid();
    // Waits for the New entry group's OK or Cancel: the name and expression
    // on OK, nothing on Cancel. `take`, when given, takes the entry at OK:
    // a refusal it answers is said and the group asks again, the name and
    // the expression as typed.
    using NewEntryTaker = std::function<std::optional<std::string>(const std::string& name, const std::string& text)>;
    std::optional<std::pair<std::string, std::string>> AskNewEntry(const NewEntryTaker& take = {});
    // Edits the expression of `row` in a builder inside the editor.
    void EditRow(int row);
    // Shows `text` as the note, whole (a word too wide is shortened in its middle).
    void SetNote(const std::string& text);
    // Writes a cell being typed in to its entry and ends its editing.
    void CommitCell();
    // Takes the environments as they are now; DropChanges puts them back.
    void KeepForCancel();
    void DropChanges();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_controls();
    report::EnvironmentGrid grid() const;
    std::optional<report::EnvironmentSnapshot> local_, global_;
    bool asking_ = false;   // the New entry group waits for OK or Cancel
    void cell_changed(int row, int column);
    void show_refusal(const std::string& message);
    bool filling_ = false;
};

// Shows the editor over `environment` (or only the application environment
// when there is none) until it is closed. `global_allowed` false disables
// Global defines. The builders the editor opens offer the datasets of
// `component` (the builder's that opened the editor); when `environment` is
// the environment of a report among them, the report's own variables are
// shown and cannot be changed. `note` says where the changes go (a general
// note when empty). Opened over a window (`over`, the builder whose Modify
// variables opens it), the editor takes that window's place and at least
// its size (its grid and groups grow, its buttons keep to the bottom): no
// strip of that window shows around it, and a builder run inside it covers
// that window exactly. Otherwise it is centred at its own size.
void ShowEnvironmentEditor(TBREvEnvironment* environment, bool global_allowed, TComponent* component = nullptr,
                           const std::string& note = {}, QWidget* over = nullptr);
