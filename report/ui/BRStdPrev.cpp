/*
 * Runs the standard print preview window. build puts a toolbar, a thumbnails and search-result tab
 * pane, and a TBRPreview side by side in a splitter, and each toolbar action calls one click
 * handler. Page moves go through GoToPage, which updates the preview, the status bar and the
 * thumbnail selection, while the texts and the go-to-page parsing come from report::. Printer
 * state 2, which the code treats as finished, gates printing, setup and saving. Text search runs
 * on the window's thread, and a close asked for during a search waits until it ends; ShowModal
 * waits in a local loop for the self-deleting window to go.
 */
#include "report/ui/BRStdPrev.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/core/HostServices.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Headless.h"
#include "report/pages/BRTextSearch.h"
#include "report/ui/BRPrgres.h"
#include "report/ui/BRSearchDlg.h"

// UpdateStatusText shows this in the title panel, and LoadFile sets it to the file name. Because
// it is global, every preview window in the process shares it.
std::string PreviewTitleText;

namespace {

// How many pages a search reads between two turns of the message loop.
constexpr int kSearchSlice = 50;
// The status bar's page panel: at least this wide, wider for a longer text.
constexpr int kStatusPageWidth = 120;

// The box goes through core::host(), so whichever host is installed decides how it appears.
void error_box(const std::string& text) {
    core::MessageBoxRequest box;
    box.Text = text;
    box.Flags = core::MB_OK | core::MB_ICONERROR;
    core::host().MessageBox(box);
}

constexpr const char* kNoPrinter = "There is no printer";

// Why the preview has no printer to print on: none listed, the list not
// read yet, or why it could not be read.
std::string no_printer_text(const TBRPrinter* p) {
    // A pending list is reported before a failure text; the plain text covers no printer and the
    // case where neither applies.
    if (p && p->PrintersPending()) return std::string(kNoPrinter) + " yet: the printer list is still being read";
    if (p && !p->PrinterListFailure().empty()) return p->PrinterListFailure();
    return kNoPrinter;
}

// The process's host while the preview prints: the preview's progress form
// is the one progress window (its Cancel stops the job), so the host's own
// progress shows nothing; everything else goes to the host.
class FormProgressHost : public core::HostServices {
public:
    // PrintClick installs this only while PrintStoredPages runs. Every call except BeginProgress
    // is passed to outer_, which must outlive this object.
    explicit FormProgressHost(core::HostServices& outer) : outer_(outer) {}
    std::string Title() const override { return outer_.Title(); }
    int MessageBox(const core::MessageBoxRequest& request) override { return outer_.MessageBox(request); }
    void Information(const std::string& text) override { outer_.Information(text); }
    // Hands back a monitor whose Step returns true for every step and shows nothing.
    std::unique_ptr<core::ProgressMonitor> BeginProgress(const std::string&) override {
        struct Quiet : core::ProgressMonitor {
            bool Step(int, const std::string&) override { return true; }
        };
        return std::make_unique<Quiet>();
    }
    void ProcessMessages() override { outer_.ProcessMessages(); }
    void Post(std::function<void()> notice) override { outer_.Post(std::move(notice)); }

private:
    core::HostServices& outer_;
};

// The printer has pages to print and a destination, or a file to print into.
bool can_print(const TBRPrinter* p) {
    // All of these must hold: a printer, state 2, at least one page, and either a listed printer
    // or an output file. PrintersRead checks this again once the printer list is taken.
    return p && p->State() == 2 && p->PageCount() > 0 && (p->PrintersPresent() || !p->OutputFile.empty());
}

}  // namespace

// Paints a thumbnail: the page in the cell, its number at the top left.
class ThumbDelegate : public QStyledItemDelegate {
public:
    // The delegate's parent is the grid, which sits inside the form, so the delegate goes when the
    // form goes.
    ThumbDelegate(TBRStandardPreview& form) : QStyledItemDelegate(form.ThumbGrid), form_(form) {}
    // Row r shows page r + 1, drawn from thumb_hoffset_ to 30 pixels short of the cell's right
    // edge and 10 pixels in from top and bottom. When GetStoredPage returns no page, only the
    // background and the number are painted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect cell = option.rect;
        painter->save();
        painter->fillRect(cell, option.palette.color(QPalette::Button));
        if (option.state & QStyle::State_Selected) painter->fillRect(cell, option.palette.color(QPalette::Highlight));
        if (TBRPrinter* printer = form_.Printer()) {
            if (auto page = printer->GetStoredPage(index.row() + 1))
                DrawPage(page.get(), *painter,
                         QRect(QPoint(cell.left() + form_.thumb_hoffset_, cell.top() + 10),
                               QPoint(cell.right() + 1 - 30, cell.bottom() + 1 - 10)),
                         true);
        }
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(index.row() + 1));
        painter->restore();
    }

private:
    TBRStandardPreview& form_;
};

TBRStandardPreview::TBRStandardPreview(QWidget* owner, TBRPrinter* printer) : QMainWindow(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    // build must run first, because every step below uses its widgets.
    build();
    // Without a report of its own the preview shows thumbnails and search
    // and fits the page to the window.
    BRPreview->AttachPrinter(printer);
    if (printer && !printer->Title.empty()) setWindowTitle(QString::fromStdString(printer->Title));
    // The tab pane is hidden when neither tab is wanted, and without search the Find button is
    // hidden too.
    const bool tabs = show_thumbs_ || show_search_;
    Tabs->setVisible(tabs);
    if (tabs) {
        if (printer) ThumbGrid->setRowCount(printer->PageCount());
        Tabs->setTabVisible(Tabs->indexOf(TabThumbs), show_thumbs_);
        if (!show_search_) {
            Tabs->setTabVisible(Tabs->indexOf(TabSearchResult), false);
            FindButton->setVisible(false);
        }
    }
    if (initial_zoom_ == brZoomToFit) {
        BRPreview->FitPageToWindow();
        ZoomFit->setChecked(true);
    } else if (initial_zoom_ == brZoomToWidth) {
        BRPreview->FitPageToWidth();
        ZoomToWidth->setChecked(true);
    } else {
        BRPreview->SetZoom(100);
        BRPreview->SizePreviewImage();
        Zoom100->setChecked(true);
    }
    const bool finished = printer && printer->State() == 2;
    // Without a printer, Print is off and Printer setup says why.
    Print->setEnabled(can_print(printer));
    PrintSetup->setEnabled(finished);
    // Every child widget existing at this point routes its events through eventFilter. Widgets
    // created later are not filtered.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // A printer whose list is still to be read reads it now, off the
    // window's thread: the window shows at once, and Print is offered when
    // the list is in, whatever the print server does meanwhile.
    if (printer && printer->PrintersPending()) {
        // The callback may arrive on another thread, so it only queues PrintersRead onto the
        // application object's thread. The QPointer becomes null once the self-deleting window is
        // gone, and the late notice is then dropped.
        QPointer<TBRStandardPreview> self(this);
        printer->ReadPrintersLater([self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self) self->PrintersRead();
                },
                Qt::QueuedConnection);
        });
    }
}

void TBRStandardPreview::PrintersRead() {
    TBRPrinter* p = Printer();
    // Print is reconsidered only when TakePrinters reports that it took a list.
    if (p && p->TakePrinters()) Print->setEnabled(can_print(p));
}

TBRStandardPreview::~TBRStandardPreview() = default;

void TBRStandardPreview::build() {
    setObjectName("BRStandardPreview");
    setWindowTitle("Print Preview");
    resize(800, 639);
    // Centres the fixed 800 x 639 size in the primary screen's free area. Without a screen, the
    // window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - 800) / 2, area.top() + (area.height() - 639) / 2);
    }

    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    QStyle* s = style();
    // SP_CustomBase marks a text-only action with no icon. handler is a member pointer, called on
    // this form when the action fires.
    auto action = [&](const char* name, const char* text, const char* hint, QStyle::StandardPixmap icon,
                      void (TBRStandardPreview::*handler)()) {
        QAction* a = icon == QStyle::SP_CustomBase ? ToolBar1->addAction(text) : ToolBar1->addAction(s->standardIcon(icon), text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    ZoomFit = action("ZoomFit", "Fit", "Zoom to fit", QStyle::SP_CustomBase, &TBRStandardPreview::ZoomToFitClick);
    ZoomToWidth = action("ZoomToWidth", "Width", "Zoom to width", QStyle::SP_CustomBase,
                         &TBRStandardPreview::ZoomToWidthClick);
    Zoom100 = action("Zoom100", "100%", "100%", QStyle::SP_CustomBase, &TBRStandardPreview::ZoomTo100Click);
    // A QActionGroup is exclusive by default, so checking one of the three zoom actions unchecks
    // the other two.
    auto* zooms = new QActionGroup(this);
    for (QAction* a : {ZoomFit, ZoomToWidth, Zoom100}) {
        a->setCheckable(true);
        zooms->addAction(a);
    }
    ToolBar1->addSeparator();
    FirstPage = action("FirstPage", "First", "First page", QStyle::SP_MediaSkipBackward, &TBRStandardPreview::FirstPageClick);
    PreviousPage = action("PreviousPage", "Previous", "Previous page", QStyle::SP_MediaSeekBackward,
                          &TBRStandardPreview::PrevPageClick);
    ToolButton2 = action("ToolButton2", "Next", "Next page", QStyle::SP_MediaSeekForward, &TBRStandardPreview::NextPageClick);
    LastPage = action("LastPage", "Last", "Last page", QStyle::SP_MediaSkipForward, &TBRStandardPreview::LastPageClick);
    ToolBar1->addSeparator();
    GotoPageButton = action("GotoPageButton", "Go to", "Go to page", QStyle::SP_CustomBase,
                            &TBRStandardPreview::GotoPageButtonClick);
    FindButton = action("FindButton", "Find", "Search for text", QStyle::SP_FileDialogContentsView,
                        &TBRStandardPreview::FindButtonClick);
    ToolBar1->addSeparator();
    PrintSetup = action("PrintSetup", "Setup", "Printer setup", QStyle::SP_FileDialogDetailedView,
                        &TBRStandardPreview::PrintSetupClick);
    Print = action("Print", "Print", "Print", QStyle::SP_CustomBase, &TBRStandardPreview::PrintClick);
    ToolBar1->addSeparator();
    SaveReport = action("SaveReport", "Save", "Save Report", QStyle::SP_DialogSaveButton, &TBRStandardPreview::SaveClick);
    LoadReport = action("LoadReport", "Load", "Load Report", QStyle::SP_DialogOpenButton, &TBRStandardPreview::LoadClick);
    ToolBar1->addSeparator();
    ExitButton = new QToolButton(ToolBar1);
    ExitButton->setObjectName("ExitButton");
    // Qt creates a mnemonic shortcut from the '&' in a button's text.
    ExitButton->setText("&Close");
    ExitButton->setToolTip("Close preview");
    connect(ExitButton, &QToolButton::clicked, this, [this] { ExitClick(); });
    ToolBar1->addWidget(ExitButton);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Tabs = new QTabWidget(Splitter1);
    Tabs->setObjectName("Tabs");
    TabThumbs = new QWidget;
    TabThumbs->setObjectName("TabThumbs");
    ThumbGrid = new QTableWidget(0, 1, TabThumbs);
    ThumbGrid->setObjectName("ThumbGrid");
    ThumbGrid->horizontalHeader()->hide();
    ThumbGrid->verticalHeader()->hide();
    ThumbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ThumbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ThumbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThumbGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ThumbGrid->setShowGrid(false);
    // These 90-pixel sizes last only until SizeThumbnails sets the sizes from the page's
    // proportions.
    ThumbGrid->verticalHeader()->setDefaultSectionSize(90);
    ThumbGrid->horizontalHeader()->setDefaultSectionSize(90);
    ThumbGrid->setItemDelegate(new ThumbDelegate(*this));
    // Selecting a row shows its page. select_row raises selecting_row_ so that moves made by the
    // form itself are not fed back.
    connect(ThumbGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ThumbGridSelectCell(row); });
    (new QVBoxLayout(TabThumbs))->addWidget(ThumbGrid);
    Tabs->addTab(TabThumbs, "Thumbnails");
    TabSearchResult = new QWidget;
    TabSearchResult->setObjectName("TabSearchResult");
    auto* searchLayout = new QVBoxLayout(TabSearchResult);
    GroupBox1 = new QGroupBox("Search text", TabSearchResult);
    GroupBox1->setObjectName("GroupBox1");
    SearchTextLabel = new QLabel(GroupBox1);
    SearchTextLabel->setObjectName("SearchTextLabel");
    SearchStateLabel = new QLabel(GroupBox1);
    SearchStateLabel->setObjectName("SearchStateLabel");
    // The list is narrow: the texts go on over more lines, never cut.
    for (QLabel* l : {SearchTextLabel, SearchStateLabel}) l->setWordWrap(true);
    auto* searchGroupLayout = new QVBoxLayout(GroupBox1);
    searchGroupLayout->addWidget(SearchTextLabel);
    searchGroupLayout->addWidget(SearchStateLabel);
    SearchResultBox = new QListWidget(TabSearchResult);
    SearchResultBox->setObjectName("SearchResultBox");
    SearchResultBox->setEnabled(false);
    // A click on a result shows its page, as Enter or a double click does.
    const auto show_result = [this](QListWidgetItem* item) {
        const QString text = item->text();
        // Items read "Page N", so the text after the fifth character is N. The "No matching text"
        // item fails this test and does nothing.
        if (text.startsWith("Page ")) GoToPage(text.mid(5).toInt());
    };
    connect(SearchResultBox, &QListWidget::itemActivated, this, show_result);
    connect(SearchResultBox, &QListWidget::itemClicked, this, show_result);
    searchLayout->addWidget(GroupBox1);
    searchLayout->addWidget(SearchResultBox);
    Tabs->addTab(TabSearchResult, "Search result");
    // Both tab captions whole: the page list is never narrower than its tabs.
    Tabs->tabBar()->setElideMode(Qt::ElideNone);
    Tabs->setUsesScrollButtons(false);
    Tabs->setMinimumWidth(Tabs->tabBar()->sizeHint().width());

    BRPreview = new TBRPreview(Splitter1);
    BRPreview->setObjectName("BRPreview");
    // The value 70 holds only until the constructor applies the starting zoom state.
    BRPreview->SetZoom(70);
    BRPreview->OnPageAvailable = [this](QObject*, int count) { BRPreviewPageAvailable(count); };
    BRPreview->OnProgressUpdate = [this](QObject*, int percent) { BRPreviewProgressUpdate(percent); };
    Splitter1->addWidget(Tabs);
    Splitter1->addWidget(BRPreview);
    Splitter1->setStretchFactor(1, 1);
    // 193 plus 607 fills the starting width of 800 pixels, and the stretch factor gives later
    // growth to the preview.
    Splitter1->setSizes({193, 800 - 193});
    setCentralWidget(Splitter1);

    StatusBar = statusBar();
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    StatusProgress = new QLabel("0%");
    StatusProgress->setObjectName("StatusProgress");
    StatusProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusProgress->setFixedWidth(40);
    StatusPage = new QLabel("Page");
    StatusPage->setObjectName("StatusPage");
    StatusPage->setFixedWidth(kStatusPageWidth);
    StatusTitle = new QLabel;
    StatusTitle->setObjectName("StatusTitle");
    StatusTitle->setMinimumWidth(50);
    StatusBar->addWidget(StatusProgress);
    StatusBar->addWidget(StatusPage);
    StatusBar->addWidget(StatusTitle, 1);
}

void TBRStandardPreview::ShowPreview() {
    // Status and thumbnail sizes are set once the window is shown. Every resize of the window or
    // of the grid sets them again.
    show();
    UpdateStatusText();
    SizeThumbnails();
}

void TBRStandardPreview::UpdateStatusText() {
    TBRPrinter* p = Printer();
    // A preview that shows the empty report says so instead of giving a page number. With no
    // printer, the page count reads as 0.
    const QString page = BRPreview->ShowsEmptyReport()
                             ? QString::fromUtf8(report::kEmptyReportText)
                             : QString::fromStdString(report::PageStatusText(BRPreview->PageNumber(), p ? p->PageCount() : 0));
    StatusPage->setText(page);
    // The panel grows with its text ("Page 20000 of 20000"), never cuts it.
    const int margins = StatusPage->contentsMargins().left() + StatusPage->contentsMargins().right() + 8;
    StatusPage->setFixedWidth(std::max(kStatusPageWidth, StatusPage->fontMetrics().horizontalAdvance(page) + margins));
    StatusTitle->setText(QString::fromStdString(PreviewTitleText));
    // A finished run (or a stored stream) has no progress to show.
    if (p && p->State() == 2) StatusProgress->clear();
}

void TBRStandardPreview::select_row(int row) {
    // While the flag is up, ThumbGridSelectCell ignores the row change, so the preview is not
    // moved a second time.
    selecting_row_ = true;
    ThumbGrid->setCurrentCell(row, 0);
    selecting_row_ = false;
}

void TBRStandardPreview::GoToPage(int n) {
    // n is passed on without a check; only the thumbnail selection is limited to 1..PageCount.
    // Previous on page 1 therefore passes 0, and no row is selected.
    BRPreview->SetPageNumber(n);
    UpdateStatusText();
    TBRPrinter* p = Printer();
    if (p && n >= 1 && n <= p->PageCount()) select_row(n - 1);
}

void TBRStandardPreview::SizeThumbnails() {
    // Rows take the page's proportions at the thumbnail width, less one text line. With no
    // printer, a 200-pixel viewport and a 16-pixel text height, the column is 196, the thumbnail
    // width 176, the row lrint(176 x 2794 / 2159 - 16) = 212 and the offset 10.
    const int text_height = ThumbGrid->fontMetrics().boundingRect("P").height();
    const int column = std::max(ThumbGrid->viewport()->width() - 4, 1);
    thumb_width_ = column - 20;
    TBRPrinter* p = Printer();
    double width = p ? p->PagePaperWidth() : 2159, length = p ? p->PagePaperLength() : 2794;
    // A zero or negative paper size falls back to a ratio of 1 instead of dividing by zero.
    if (width <= 0 || length <= 0) width = length = 1;
    const int row = std::max(int(std::lrint(thumb_width_ * length / width - text_height)), 1);
    ThumbGrid->setColumnWidth(0, column);
    ThumbGrid->verticalHeader()->setDefaultSectionSize(row);
    thumb_hoffset_ = int(std::lrint((column - thumb_width_) / 2.0));
    ThumbGrid->viewport()->update();
}

bool TBRStandardPreview::AskSearchText(std::string& text, bool& matchCase) {
    // When SearchQuery is set, it replaces the dialog and its result is returned unchanged.
    if (SearchQuery) return SearchQuery(text, matchCase);
    TSearchDlg dialog(this);
    dialog.exec();
    if (dialog.Cancelled) return false;
    text = dialog.Edit1->text().toStdString();
    matchCase = dialog.CheckBox1->isChecked();
    return true;
}

void TBRStandardPreview::ZoomToFitClick() {
    QApplication::processEvents();
    BRPreview->FitPageToWindow();
}

void TBRStandardPreview::ZoomTo100Click() {
    QApplication::processEvents();
    BRPreview->SetZoom(100);
    BRPreview->SizePreviewImage();
}

void TBRStandardPreview::ZoomToWidthClick() {
    QApplication::processEvents();
    BRPreview->FitPageToWidth();
}

void TBRStandardPreview::FirstPageClick() { GoToPage(1); }
// Both pass the neighbouring number even past either end, and GoToPage does not clamp it.
void TBRStandardPreview::PrevPageClick() { GoToPage(BRPreview->PageNumber() - 1); }
void TBRStandardPreview::NextPageClick() { GoToPage(BRPreview->PageNumber() + 1); }
void TBRStandardPreview::LastPageClick() { GoToPage(Printer() ? Printer()->PageCount() : 0); }

void TBRStandardPreview::GotoPageButtonClick() {
    const int count = Printer() ? Printer()->PageCount() : 0;
    // Without pages there is no page to go to (and no range "1 to 0").
    if (count < 1) return;
    const std::string caption = "Select a page from 1 to " + std::to_string(count);
    const std::string prompt = "Go to page >>";
    const std::string value = std::to_string(BRPreview->PageNumber());
    std::optional<std::string> answer;
    // When InputQuery is set, it stands in for the Qt input box. A cancelled box leaves answer
    // empty, which keeps the current page; text that is not a page in 1..count goes to page 1.
    if (InputQuery) {
        answer = InputQuery(caption, prompt, value);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QString::fromStdString(caption), QString::fromStdString(prompt),
                                                   QLineEdit::Normal, QString::fromStdString(value), &ok);
        if (ok) answer = text.toStdString();
    }
    GoToPage(report::GoToPageAnswer(answer, BRPreview->PageNumber(), count));
}

void TBRStandardPreview::FindButtonClick() {
    // One search at a time: a click while one runs is refused.
    if (searching_ || report::TextSearchBusy()) return;
    std::string text;
    bool match_case = false;
    if (!AskSearchText(text, match_case)) return;
    // searching_ stays up through the loop, so closeEvent postpones any close until the search
    // ends.
    searching_ = true;
    SearchResultBox->setEnabled(true);
    SearchTextLabel->setText(QString::fromStdString(text));
    SearchStateLabel->setText(QString::fromStdString(report::SearchStateText(true, 0)));
    Tabs->setCurrentWidget(TabSearchResult);
    SearchResultBox->clear();
    // processEvents can let the window be deleted, and alive detects that. Printer() and
    // PageCount() are read again for each page, because the printer or its pages may change while
    // events run.
    QPointer<TBRStandardPreview> alive(this);
    for (int n = 1; alive && !close_pending_ && Printer() && n <= Printer()->PageCount(); ++n) {
        if (auto page = Printer()->GetStoredPage(n); page && FindTextInPage(text, *page, match_case))
            SearchResultBox->addItem("Page " + QString::number(n));
        // With 120 pages, events are handled after pages 50 and 100.
        if (n % kSearchSlice == 0) QApplication::processEvents();
    }
    // A deleted window must not touch its members, so the method returns at once.
    if (!alive) return;
    searching_ = false;
    SearchStateLabel->setText(QString::fromStdString(report::SearchStateText(false, SearchResultBox->count())));
    if (SearchResultBox->count() == 0) {
        SearchResultBox->addItem("No matching text");
        SearchResultBox->setEnabled(false);
    }
    // searching_ is down now, so a close asked for during the search goes through.
    if (close_pending_) close();
}

void TBRStandardPreview::PrintClick() {
    TBRPrinter* p = Printer();
    // Nothing happens without finished pages. Otherwise, a failing can_print turns Print off and
    // shows why.
    if (!p || p->State() != 2 || p->PageCount() == 0) return;
    if (!can_print(p)) {
        Print->setEnabled(false);
        error_box(no_printer_text(p));
        return;
    }
    // The progress form lives on the stack for the whole print and serves as the printer's
    // Preview, so print progress goes to it. Preview is set back to the control afterwards only if
    // the control still holds the same printer.
    TBRProgressForm progress(p, this);
    progress.show();
    p->Preview = &progress;
    FormProgressHost quiet(core::host());
    try {
        // The scoped service puts quiet in the host slot for the print. It restores the former
        // host when the try block is left, including on an exception.
        const core::ScopedService<core::HostServices*> one_progress(core::host_slot, &quiet);
        p->PrintStoredPages();
    } catch (const std::exception& e) {
        error_box(e.what());
    }
    if (Printer() == p) p->Preview = BRPreview;
}

void TBRStandardPreview::PrintSetupClick() {
    TBRPrinter* p = Printer();
    if (!p) return;
    QStringList names;
    for (const std::string& name : p->Printer().Printers()) names << QString::fromStdString(name);
    // An empty list re-checks Print and shows why no printer is available.
    if (names.isEmpty()) {
        Print->setEnabled(can_print(p));
        error_box(no_printer_text(p));
        return;
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, "Printer setup", "Printer", names, 0, false, &ok);
    // The choice goes back by index; with two printers of the same name, indexOf gives the first
    // one.
    if (ok) p->SelectPrinter(int(names.indexOf(chosen)));
}

void TBRStandardPreview::SaveClick() {
    TBRPrinter* p = Printer();
    // Only finished pages are saved. When SaveQuery is set, it supplies the name instead of the
    // dialog, and an empty or missing name ends the save.
    if (!p || p->State() != 2) return;
    std::optional<std::string> name;
    if (SaveQuery) {
        name = SaveQuery();
    } else {
        QFileDialog dialog(this, "Save report", QString(), "BandReport file (*.BRP *.brp)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without a suffix gets ".brp".
        dialog.setDefaultSuffix("brp");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().front().toStdString();
    }
    if (!name || name->empty()) return;
    try {
        p->SavePageStreamFile(*name);
    } catch (const std::exception& e) {
        // The box names the file, as the command line does ("FILE: Disk full").
        error_box(report::FileFailureText(*name, e.what()));
    }
}

void TBRStandardPreview::LoadClick() {
    std::optional<std::string> name;
    // When LoadQuery is set, it supplies the name. An empty name or a cancelled dialog loads
    // nothing.
    if (LoadQuery) {
        name = LoadQuery();
    } else {
        const QString file =
            QFileDialog::getOpenFileName(this, "Load report", QString(), "BandReport file (*.BRP *.brp)");
        if (!file.isEmpty()) name = file.toStdString();
    }
    if (name && !name->empty()) LoadFile(*name);
}

void TBRStandardPreview::LoadFile(const std::string& fileName) {
    TBRPrinter* p = Printer();
    if (!p) return;
    // A missing file, like a failed read, leaves the shown pages as they were.
    if (!FileExists(fileName)) {
        error_box("File does not exist");
        return;
    }
    try {
        // A damaged file is refused before the pages shown are let go.
        TBRPageList probe;
        probe.OpenStoredPages(fileName);
        p->LoadPageStreamFile(fileName);
    } catch (const std::exception& e) {
        error_box(report::FileFailureText(fileName, e.what()));
        return;
    }
    PreviewTitleText = fileName;
    // The results of a search belong to the pages they were found on.
    SearchTextLabel->clear();
    SearchStateLabel->clear();
    SearchResultBox->clear();
    SearchResultBox->setEnabled(false);
    // After loading, the form goes to page 1 and reapplies the zoom state for the new pages.
    // BRPreviewPageAvailable then refreshes the rows, the status and Print, and the first
    // thumbnail is selected.
    BRPreview->SetPageNumber(1);
    BRPreview->Image().ShowPage(1);
    BRPreview->ApplyZoomState();
    BRPreviewPageAvailable(p->PageCount());
    select_row(0);
    StoredFileLoaded = true;
    Print->setEnabled(can_print(p));
}

void TBRStandardPreview::ExitClick() { close(); }

bool TBRStandardPreview::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Control counts only when it is the sole modifier held among Shift, Control, Alt and Meta, so
    // Ctrl+Shift+PageUp moves one page back.
    const bool ctrl = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
                      Qt::ControlModifier;
    // Returns true when the key was used, so the caller stops it there.
    switch (key) {
        case Qt::Key_Escape: close(); return true;
        case Qt::Key_PageUp: ctrl ? FirstPageClick() : PrevPageClick(); return true;
        case Qt::Key_Home: FirstPageClick(); return true;
        case Qt::Key_PageDown: ctrl ? LastPageClick() : NextPageClick(); return true;
        case Qt::Key_End: LastPageClick(); return true;
        default: return false;
    }
}

bool TBRStandardPreview::eventFilter(QObject* watched, QEvent* event) {
    // A grid resize resizes the thumbnails, and the event still goes on to the grid.
    if (watched == ThumbGrid && event->type() == QEvent::Resize) SizeThumbnails();
    // The form sees keys before its controls.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers())) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TBRStandardPreview::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the form itself get the same handling; any key not used goes to QMainWindow.
    if (!FormKeyDown(event->key(), event->modifiers())) QMainWindow::keyPressEvent(event);
}

void TBRStandardPreview::BRPreviewPageAvailable(int count) {
    UpdateStatusText();
    // count is unused; the row count comes from the printer itself.
    if (Printer()) ThumbGrid->setRowCount(Printer()->PageCount());
    (void)count;
    ThumbGrid->viewport()->update();
    // Once the run is finished, Setup is enabled and Print is checked again.
    if (Printer() && Printer()->State() == 2) {
        PrintSetup->setEnabled(true);
        Print->setEnabled(can_print(Printer()));
    }
}

void TBRStandardPreview::BRPreviewProgressUpdate(int percent) {
    // The label changes only when ProgressPanel returns text, and an empty text clears it at 0 and
    // at 100.
    if (const auto text = progress_.Update(percent)) StatusProgress->setText(QString::fromStdString(*text));
}

void TBRStandardPreview::BRPreviewHyperlink(const std::string& link) {
    // The link replaces the title text until the next UpdateStatusText puts PreviewTitleText back.
    StatusTitle->setText(QString::fromStdString(link));
}

void TBRStandardPreview::ThumbGridSelectCell(int row) {
    // row is -1 when no cell is current; row r maps to page r + 1.
    if (selecting_row_ || row < 0) return;
    BRPreview->SetPageNumber(row + 1);
    UpdateStatusText();
}

void TBRStandardPreview::closeEvent(QCloseEvent* event) {
    // FindButtonClick calls close again after its loop.
    if (searching_) {
        // The search ends first, then the form closes.
        close_pending_ = true;
        event->ignore();
        return;
    }
    // The printer is told of the close and then detached from the control.
    if (TBRPrinter* p = Printer()) p->SendCloseNotice();
    BRPreview->AttachPrinter(nullptr);
    QMainWindow::closeEvent(event);
}

void TBRStandardPreview::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // After the base class resizes, the image is re-centred and the thumbnails are resized.
    BRPreview->SizePreviewImage();
    SizeThumbnails();
}

report::PreviewWindow* TBRStandardPreviewInterface::Show(TBRPrinter* printer) {
    // The window is not modal and deletes itself on close, so the returned pointer is valid only
    // while it is open.
    auto* form = new TBRStandardPreview(nullptr, printer);
    form->ShowPreview();
    return form;
}

report::PreviewWindow* TBRStandardPreviewInterface::ShowModal(TBRPrinter* printer) {
    // Without a screen no one could close the window: nothing is shown.
    if (ui::is_headless()) return nullptr;
    auto* form = new TBRStandardPreview(nullptr, printer);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // WA_DeleteOnClose makes a close destroy the form, and its destroyed signal ends the loop. The
    // result is always nullptr.
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->ShowPreview();
    loop.exec();
    return nullptr;
}
