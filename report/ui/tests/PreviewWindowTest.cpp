// The preview control, the standard preview window, the search and the
// progress form, driven with QtTest on Qt's in-memory platform.
#include <gtest/gtest.h>

#include "tests/support/FakeOpener.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QFocusEvent>
#include <QPushButton>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/qt/MetafilePlayer.h"
#include "platform/print/Printers.h"
#include "platform/ui/Startup.h"
#include "report/pages/BRPageStream.h"
#include "report/pages/BRTextSearch.h"
#include "report/print/BRPreviewFactory.h"
#include "report/print/tests/FakeDevice.h"
#include "report/pages/SamplePage.h"
#include "report/ui/BRPrev.h"
#include "report/ui/BRPrgres.h"
#include "report/ui/BRSearchDlg.h"
#include "report/ui/BRStdPrev.h"
#include "report/ui/Startup.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/TestSupport.h"

namespace {

using test_support::ScratchDir;

// The windowing layer for the whole test program, shut down after the last test.
class Windows : public ::testing::Environment {
public:
    // Runs once, before the first test of the program, so every test below finds the windowing
    // layer up; TearDown shuts it down only after the last test has ended, so windows a test
    // leaves behind are gone by then.
    void SetUp() override { ui::unit_startup(); }
    void TearDown() override { ui::unit_shutdown(); }
};
// Registered while the program's statics are made, before any test runs; Google Test takes
// ownership of the environment, and the pointer is kept only so that start_windows can check it.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// Called at the start of each test and of each Loaded stream: it fails the test at once if the
// environment was never registered, which is what guarantees that ui::unit_startup ran.
void start_windows() { ASSERT_NE(windows, nullptr); }

// A stored stream of count generated pages (A4 on the 96-dpi device).
std::string make_stream(const std::string& path, int count) {
    // The page list writes its pages into a stream held in memory (the argument is passed as it
    // stands), one generated sample page per number from 1 to count; a count of 0 gives a stream
    // with a header and no page.
    TBRPageList list;
    list.SetPageStream(std::make_unique<TBRStream>(1 << 26));
    for (int n = 1; n <= count; ++n) {
        TMetafile page;
        report::sample_page(page, n);
        list.AppendPage(page);
    }
    // The header is finished after the last page is appended and before the pages are saved, so
    // the stored file describes every page written to it.
    list.FinishPageStreamHeader();
    // The path is returned so that a caller can build and load a stream in one expression, as
    // Loaded and the LoadQuery callbacks do.
    list.SaveStoredPages(path);
    return path;
}

// A printer showing a stored stream of count pages.
struct Loaded {
    // The members are made in declaration order, dir and then printer, before this body runs, so
    // the scratch folder exists when the stream is written into it and loaded.
    explicit Loaded(int count, const std::string& name = "pages.brp") {
        start_windows();
        printer->LoadPageStreamFile(make_stream(dir / name, count));
    }
    ScratchDir dir{"preview-test"};
    // Held in a unique_ptr so that a test can destroy the printer while a preview still shows it.
    std::unique_ptr<TBRPrinter> printer = std::make_unique<TBRPrinter>();
};

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override { start_windows(); }
    // A scripted host records the message boxes the windows raise (host_.boxes) and the progress
    // they report to the host (host_.steps), so no box waits for a person.
    test_support::ScriptedHost host_;
    // Installs host_ in the host slot for the life of the test; declared after host_, it is
    // destroyed first, so the slot never points at a host already gone.
    core::ScopedService<core::HostServices*> installed_{core::host_slot, &host_};
};

TEST_F(PreviewWindow, PageAtZoom100IsThePagePlayedAt96Dpi) {
    Loaded stream(3);
    TBRPreview preview;
    preview.resize(900, 1300);
    preview.AttachPrinter(stream.printer.get());
    preview.SetZoom(100);
    preview.SetPageNumber(2);
    // At zoom 100 the image is the 794 x 1123 sheet plus four pixels each way: a one-pixel frame
    // on every side and a two-pixel shadow on the right and bottom, so 794 + 1 + 1 + 2 = 798 and
    // 1123 + 4 = 1127.
    ASSERT_EQ(preview.Image().size(), QSize(798, 1127));
    // The grab is turned into RGB32, the format the rendered page is turned into as well, so that
    // the two images compare pixel by pixel.
    const QImage shot = preview.Image().grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The sheet starts one pixel in, after the left and top frame.
    const QImage sheet = shot.copy(1, 1, 794, 1123);
    // The same stored page played on its own at 96 dpi: the sheet in the preview must match it
    // exactly.
    const QImage page = graphics::qt::render_metafile(*stream.printer->GetStoredPage(2), 96).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(sheet.size(), page.size());
    EXPECT_TRUE(sheet == page);
    // Frame and shadow around the sheet.
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
    // x 795 is the right frame, just past the last sheet column (1 + 794); (797, 1126) is the
    // bottom-right corner of the shadow.
    EXPECT_EQ(shot.pixel(795, 500), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(797, 1126), qRgb(0, 0, 0));

    // The same page as python3-pil reads the tool's rendering of it.
    ASSERT_TRUE(sheet.save(QString::fromStdString(stream.dir / "preview.png")));
    const std::string rendered = stream.dir / "rendered.png";
    // report-tool renders page 2 of the same file into a PNG, and Python's imaging library
    // compares it with the preview's sheet: an empty bounding box of their difference means no
    // pixel differs, printed as True.
    ASSERT_EQ(test_support::run_status(test_support::tool_path("report-tool") + " pages render " +
                                       (stream.dir / "pages.brp") + " 2 " + rendered),
              0);
    const auto pil = test_support::run(std::string(test_support::kPython3) +
                                       " -c 'import sys; from PIL import Image, ImageChops;"
                                       " a = Image.open(sys.argv[1]).convert(\"RGB\"); b = Image.open(sys.argv[2]).convert(\"RGB\");"
                                       " print(a.size == b.size and ImageChops.difference(a, b).getbbox() is None)' " +
                                       (stream.dir / "preview.png") + " " + rendered);
    EXPECT_EQ(pil.output, "True\n");
}

TEST_F(PreviewWindow, PageNumberZoomAndNotices) {
    Loaded stream(4);
    TBRPreview preview;
    // Before a printer is attached the preview is at zoom 100 on page 1.
    EXPECT_EQ(preview.Zoom(), 100);
    EXPECT_EQ(preview.PageNumber(), 1);
    preview.AttachPrinter(stream.printer.get());
    EXPECT_TRUE(stream.printer->ShowingPreview());
    EXPECT_EQ(stream.printer->Preview, &preview);

    struct Case {
        int set, page;
    };
    // Pairs of the page asked for and the page expected on a four-page stream: 0, -1 and 5 lie
    // outside 1..4 and leave the page at 3, where the first case put it.
    const Case pages[] = {{3, 3}, {0, 3}, {-1, 3}, {5, 3}, {4, 4}, {1, 1}};
    for (const Case& c : pages) {
        preview.SetPageNumber(c.set);
        EXPECT_EQ(preview.PageNumber(), c.page) << c.set;
        EXPECT_EQ(preview.Image().PageNumber(), c.page) << c.set;
        EXPECT_TRUE(preview.Image().HasPage()) << c.set;
    }
    // The current page is not read again while it is shown.
    const TMetafile* shown = preview.Image().Page();
    preview.SetPageNumber(1);
    EXPECT_EQ(preview.Image().Page(), shown);

    // Zooms 2 to 2000 are taken; 1 and 2001 lie outside and leave the zoom at 100, the value it
    // had.
    for (int z : {1, 2001}) {
        preview.SetZoom(z);
        EXPECT_EQ(preview.Zoom(), 100) << z;
    }
    preview.SetZoom(2);
    EXPECT_EQ(preview.Zoom(), 2);
    preview.SetZoom(2000);
    EXPECT_EQ(preview.Zoom(), 2000);

    std::vector<int> available, progress;
    preview.OnPageAvailable = [&](QObject*, int n) { available.push_back(n); };
    preview.OnProgressUpdate = [&](QObject*, int p) { progress.push_back(p); };
    preview.Notice(report::BRM_PAGES_AVAILABLE, 3, stream.printer.get());
    // 70000 is above 65535, so a count kept in 16 bits would arrive as 4464.
    preview.Notice(report::BRM_PAGES_AVAILABLE, 70000, stream.printer.get());  // full numbers, never cut to 16 bits
    preview.Notice(report::BRM_PROGRESS, 45, stream.printer.get());
    EXPECT_EQ(available, (std::vector<int>{3, 70000}));
    EXPECT_EQ(progress, (std::vector<int>{45}));
    // Notices go to the callbacks only: the page shown stays 1.
    EXPECT_EQ(preview.PageNumber(), 1);

    // Detaching clears the printer's mark and runs its after-preview hook.
    int after = 0;
    // Set just before detaching, so the count shows the hook runs once, on the detach.
    stream.printer->OnAfterPreview = [&](TObject*) { ++after; };
    preview.AttachPrinter(nullptr);
    EXPECT_FALSE(stream.printer->ShowingPreview());
    EXPECT_EQ(stream.printer->Preview, nullptr);
    EXPECT_EQ(after, 1);
    // Once detached the image drops the page it showed.
    EXPECT_FALSE(preview.Image().HasPage());
}

// An outline view set on the preview shows the attached printer's outline.
// Focus coming to the preview (a click on the page) keeps the place the
// person scrolled to, at 100 % and fitted to the width alike.
TEST_F(PreviewWindow, FocusKeepsTheScrollPosition) {
    Loaded stream(2);
    TBRPreview preview;
    preview.resize(400, 300);
    preview.AttachPrinter(stream.printer.get());
    preview.show();
    // Run once at zoom 100 and once fitted to the width; at the width no horizontal scroll is
    // asked for, and x is read back after setting, since the bar keeps its value in its own range.
    for (bool width : {false, true}) {
        SCOPED_TRACE(width ? "to width" : "100 %");
        if (width) preview.FitPageToWidth();
        else preview.SetZoom(100);
        QApplication::processEvents();
        preview.horizontalScrollBar()->setValue(width ? 0 : 150);
        preview.verticalScrollBar()->setValue(150);
        const int x = preview.horizontalScrollBar()->value();
        ASSERT_EQ(preview.verticalScrollBar()->value(), 150);
        // A focus-in event with the mouse reason stands in for a click on the page.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&preview, &in);
        EXPECT_EQ(preview.horizontalScrollBar()->value(), x);
        EXPECT_EQ(preview.verticalScrollBar()->value(), 150);
    }
}

TEST_F(PreviewWindow, AttachedPrinterShowsItsOutlineInThePreviewsView) {
    // Records the outline view's calls: Clear counts and empties the captions, AddChild keeps each
    // caption and answers its 1-based position as the node's id.
    struct Nodes : TBROutlineNodes {
        std::vector<std::string> captions;
        int cleared = 0;
        void Clear() override { ++cleared, captions.clear(); }
        int AddChild(int, const std::string& caption) override {
            captions.push_back(caption);
            return int(captions.size());
        }
    } nodes;
    Loaded stream(2);
    // An outline entry captioned Clientes is added to the stream's page list before the printer is
    // attached, so attaching must rebuild the view from it.
    stream.printer->PageList().Outline().Entries().push_back({"Clientes", 1, {}, 2, 0});
    TBRPreview preview;
    preview.SetOutline(&nodes);
    preview.AttachPrinter(stream.printer.get());
    // Attaching clears the view once and adds one node, the entry's caption.
    EXPECT_EQ(nodes.cleared, 1);
    EXPECT_EQ(nodes.captions, (std::vector<std::string>{"Clientes"}));
    preview.AttachPrinter(nullptr);
    stream.printer->SetOutline(nullptr);
}

TEST_F(PreviewWindow, PagesAppearAsARunMakesThem) {
    TBRPrinter printer;
    TBRPreview preview;
    preview.AttachPrinter(&printer);
    std::vector<int> available;
    preview.OnPageAvailable = [&](QObject*, int n) { available.push_back(n); };
    // A run made page by page with no stored stream: the image shows nothing while the first page
    // is still being drawn.
    printer.BeginOutput();
    printer.StartNewPage();
    printer.Canvas()->TextOut(10, 10, "first");
    EXPECT_FALSE(preview.Image().HasPage());
    // Finishing page 1 makes it available, and the image loads it.
    printer.StartNewPage();
    EXPECT_TRUE(preview.Image().HasPage());
    printer.Canvas()->TextOut(10, 10, "second");
    printer.EndOutput();
    EXPECT_EQ(available, (std::vector<int>{1, 2}));
    // The image still shows page 1, the page whose text is "first".
    EXPECT_TRUE(FindTextInPage("first", *preview.Image().Page(), true));
    EXPECT_EQ(printer.PageCount(), 2);
}

TEST_F(PreviewWindow, APrinterFreedUnderThePreviewIsLetGo) {
    Loaded stream(3);
    // The form is made on the heap and is not deleted by the test: closing it ends it.
    TBRStandardPreview* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    form->GoToPage(2);
    // The printer is destroyed while the form shows page 2: the preview and its image must both
    // let go of it.
    stream.printer.reset();
    EXPECT_EQ(form->BRPreview->Printer(), nullptr);
    EXPECT_EQ(form->BRPreview->Image().Printer(), nullptr);
    // Every control below is used with no printer behind it: the page stays 2, load and print
    // raise no box, the status reads "Page 2 of 0" and a search finds nothing.
    form->NextPageClick();
    EXPECT_EQ(form->BRPreview->PageNumber(), 2);
    form->ZoomToWidthClick();
    form->PrintClick();
    form->LoadFile(stream.dir / "pages.brp");
    EXPECT_TRUE(host_.boxes.empty());
    form->LastPageClick();
    form->UpdateStatusText();
    EXPECT_EQ(form->StatusPage->text(), "Page 2 of 0");
    // SearchQuery stands in for the search dialog: it fills in the text and answers true as if
    // Search was clicked.
    form->SearchQuery = [](std::string& text, bool&) { text = "x"; return true; };
    form->FindButtonClick();
    EXPECT_EQ(form->SearchResultBox->item(0)->text(), "No matching text");
    form->BRPreview->repaint();
    form->close();
}

TEST_F(PreviewWindow, HyperlinkAreasGiveEvents) {
    Loaded stream(1);
    TBRPreview preview;
    preview.resize(400, 400);
    preview.AttachPrinter(stream.printer.get());
    preview.SetZoom(50);
    TBRPreviewImage& image = preview.Image();
    // One link area in page coordinates, from (100, 100) to (200, 150).
    image.HyperlinkAreas = {{{100, 100, 200, 150}, "https://example.invalid/a"}};
    struct Event {
        TBRHyperlinkEventType type;
        std::string link;
    };
    std::vector<Event> events;
    // The sender is the attached printer; marking the event handled keeps the preview from
    // following the link itself.
    image.OnHyperlink = [&](TObject* sender, TBRHyperlinkEventType t, const std::string& link, bool& handled) {
        EXPECT_EQ(sender, stream.printer.get());
        events.push_back({t, link});
        handled = true;
    };
    preview.show();
    // At zoom 50 the point (10, 10) is page (20, 20), outside the area: no event.
    QTest::mouseMove(&image, QPoint(10, 10));
    QTest::mouseMove(&image, QPoint(75, 60));  // page (150, 120) at 50 %
    EXPECT_TRUE(image.OverLink());
    QTest::mouseMove(&image, QPoint(76, 61));  // still over: no new event
    // Three events in all: one on entering the area, one for the click (heGoto) and one on leaving
    // it, which carries no link; moving within the area gives none.
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(76, 61));
    QTest::mouseMove(&image, QPoint(300, 300));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, heCursorMoveOver);
    EXPECT_EQ(events[0].link, "https://example.invalid/a");
    EXPECT_EQ(events[1].type, heGoto);
    EXPECT_EQ(events[1].link, "https://example.invalid/a");
    EXPECT_EQ(events[2].type, heCursorMoveAway);
    EXPECT_EQ(events[2].link, "");
}

// An unhandled click follows the link: an EXT: target reaches the desktop's
// opener as its one argument, however it is quoted.
TEST_F(PreviewWindow, ClickedExternalLinkReachesTheOpenerWhole) {
    Loaded stream(1);
    TBRPreview preview;
    preview.resize(400, 400);
    preview.AttachPrinter(stream.printer.get());
    preview.SetZoom(50);
    TBRPreviewImage& image = preview.Image();
    // Spaces, both quote marks, a semicolon, an ampersand and two command substitutions: each must
    // reach the opener as part of a single argument, never read by a shell.
    const std::string target = "/srv/Q1 \"final\" report; it's done & $(id) `id`.pdf";
    // The prefix is written "Ext:", a case other than EXT:; the opener gets the target without it.
    image.HyperlinkAreas = {{{100, 100, 200, 150}, "Ext:" + target}};
    // The handler leaves handled false, so the click goes on to the link's own action.
    image.OnHyperlink = [](TObject*, TBRHyperlinkEventType, const std::string&, bool&) {};
    preview.show();
    test_support::FakeOpener desktop;
    QTest::mouseMove(&image, QPoint(75, 60));
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(75, 60));
    EXPECT_EQ(desktop.wait_for_call(), std::vector<std::string>{target});
}

TEST_F(PreviewWindow, StandardPreviewComponents) {
    Loaded stream(5);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    EXPECT_EQ(form->windowTitle(), "Print Preview");
    // The form's own size once shown, with no resize by the test.
    EXPECT_EQ(form->size(), QSize(800, 639));
    // Each toolbar action found by its object name and the tooltip it must have; the names are the
    // form's own.
    const std::pair<const char*, const char*> hints[] = {
        {"ZoomFit", "Zoom to fit"},         {"ZoomToWidth", "Zoom to width"}, {"Zoom100", "100%"},
        {"FirstPage", "First page"},        {"PreviousPage", "Previous page"}, {"ToolButton2", "Next page"},
        {"LastPage", "Last page"},          {"GotoPageButton", "Go to page"}, {"FindButton", "Search for text"},
        {"PrintSetup", "Printer setup"},    {"Print", "Print"},               {"SaveReport", "Save Report"},
        {"LoadReport", "Load Report"},
    };
    for (const auto& [name, hint] : hints) {
        auto* action = form->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->toolTip(), hint) << name;
    }
    EXPECT_EQ(form->ExitButton->text(), "&Close");
    EXPECT_EQ(form->ExitButton->toolTip(), "Close preview");
    EXPECT_EQ(form->Tabs->tabText(0), "Thumbnails");
    EXPECT_EQ(form->Tabs->tabText(1), "Search result");
    EXPECT_EQ(form->GroupBox1->title(), "Search text");
    EXPECT_FALSE(form->SearchResultBox->isEnabled());
    // The panel's first "0%" is gone: a stored stream is a finished run.
    EXPECT_EQ(form->StatusProgress->text(), "");
    EXPECT_EQ(form->StatusPage->text(), "Page 1 of 5");
    EXPECT_EQ(form->ThumbGrid->rowCount(), 5);
    EXPECT_EQ(form->BRPreview->ZoomState(), brZoomToFit);
    EXPECT_TRUE(form->ZoomFit->isChecked());
    // Print is on only when the printer sees a printer; the test follows whatever this machine
    // has.
    EXPECT_EQ(form->Print->isEnabled(), stream.printer->PrintersPresent());

    // Progress notices in the status bar.
    const std::pair<int, const char*> progress[] = {{0, ""}, {3, ""}, {4, ""}, {5, "5%"}, {100, ""}};
    for (const auto& [percent, text] : progress) {
        form->BRPreview->Notice(report::BRM_PROGRESS, percent, stream.printer.get());
        EXPECT_EQ(form->StatusProgress->text(), text) << percent;
    }
    form->ZoomTo100Click();
    EXPECT_EQ(form->BRPreview->Zoom(), 100);
    form->ZoomToWidthClick();
    EXPECT_EQ(form->BRPreview->ZoomState(), brZoomToWidth);

    // A thumbnail chosen in the grid shows its page.
    form->ThumbGrid->setCurrentCell(3, 0);
    EXPECT_EQ(form->BRPreview->PageNumber(), 4);
    EXPECT_EQ(form->StatusPage->text(), "Page 4 of 5");
    form->close();
}

// A stream without pages shows no sheet ("Page 1 of 0" on a blank sheet
// before) but says the report is empty, and Print is off; loading a stream
// with pages shows its first page again.
TEST_F(PreviewWindow, AnEmptyStreamShowsNoPageAndSaysSo) {
    Loaded stream(0, "empty.brp");
    make_stream(stream.dir / "two.brp", 2);
    ASSERT_EQ(stream.printer->PageCount(), 0);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    // The notice is a child label of the preview named EmptyNotice; on an empty stream it is shown
    // in place of the page image.
    auto* notice = form->BRPreview->findChild<QLabel*>("EmptyNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(form->BRPreview->Image().isVisibleTo(form));
    EXPECT_TRUE(notice->isVisibleTo(form));
    EXPECT_EQ(notice->text(), "The report is empty");
    EXPECT_EQ(form->StatusPage->text(), "The report is empty");
    // An empty stream also turns Print off, whatever printer the machine has.
    EXPECT_FALSE(form->Print->isEnabled());
    // The notice stays in the middle of the view as it resizes.
    form->resize(900, 700);
    // Lets the new size reach the view before the notice's place is measured; one pixel of
    // difference is allowed for an odd width.
    QApplication::processEvents();
    const QRect view = form->BRPreview->viewport()->rect();
    EXPECT_LE(std::abs(notice->geometry().center().x() - view.center().x()), 1);

    // Loading a stream with pages brings the page back and hides the notice; loading the empty one
    // again hides the page once more.
    form->LoadFile(stream.dir / "two.brp");
    EXPECT_TRUE(form->BRPreview->Image().isVisibleTo(form));
    EXPECT_FALSE(notice->isVisibleTo(form));
    EXPECT_EQ(form->StatusPage->text(), "Page 1 of 2");
    form->LoadFile(stream.dir / "empty.brp");
    EXPECT_FALSE(form->BRPreview->Image().isVisibleTo(form));
    EXPECT_EQ(form->StatusPage->text(), "The report is empty");
    form->close();
}

TEST_F(PreviewWindow, GoToPageAndKeys) {
    Loaded stream(5);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    struct Case {
        std::optional<std::string> typed;
        int page;
    };
    std::string caption, prompt, value;
    // Typed text and page expected, in order from page 1: "3" goes to 3, "0" then goes to 1, "6"
    // and "abc" leave page 1, "5" goes to 5, a cancelled box (no value) keeps 5 and "2" goes to 2.
    const Case boxes[] = {{"3", 3}, {"0", 1}, {"6", 1}, {"abc", 1}, {"5", 5}, {std::nullopt, 5}, {"2", 2}};
    for (const Case& c : boxes) {
        // The callback stands in for the input box and keeps its caption, prompt and offered
        // value; the value offered is always the page shown before the click.
        form->InputQuery = [&](const std::string& a, const std::string& b, const std::string& v) {
            caption = a, prompt = b, value = v;
            return c.typed;
        };
        const int before = form->BRPreview->PageNumber();
        form->GotoPageButtonClick();
        EXPECT_EQ(form->BRPreview->PageNumber(), c.page) << c.typed.value_or("(cancelled)");
        // The thumbnail grid follows the page: its current row is the page less one.
        EXPECT_EQ(form->ThumbGrid->currentRow(), c.page - 1);
        EXPECT_EQ(value, std::to_string(before));
    }
    EXPECT_EQ(caption, "Select a page from 1 to 5");
    EXPECT_EQ(prompt, "Go to page >>");

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    // Keys in order from page 2: PageDown and PageUp step one page and stop at the ends (5 and 1),
    // Ctrl with them and End and Home go to the last or first page, and Ctrl+Shift+PageDown counts
    // as plain PageDown, so from 1 it goes to 2.
    const Key keys[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 3}, {Qt::Key_PageUp, Qt::NoModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 5}, {Qt::Key_PageDown, Qt::NoModifier, 5},
        {Qt::Key_PageUp, Qt::ControlModifier, 1}, {Qt::Key_PageUp, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, 5}, {Qt::Key_Home, Qt::NoModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier, 2},  // not Ctrl alone: next page
    };
    for (const Key& k : keys) {
        QTest::keyClick(form->BRPreview, k.key, k.modifiers);
        EXPECT_EQ(form->BRPreview->PageNumber(), k.page) << k.key << " " << k.modifiers;
    }
    QPointer<TBRStandardPreview> alive(form);
    // Escape in the thumbnail grid closes the form; the form is deleted later, so the pending
    // deferred deletions are run before the QPointer is checked.
    QTest::keyClick(form->ThumbGrid, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PreviewWindow, SearchListsThePagesThatHoldTheText) {
    Loaded stream(12);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    struct Case {
        std::string text;
        bool match_case;
        std::vector<std::string> results;
        bool enabled;
    };
    // Text, match case, pages listed and whether the list is on: on 12 pages, "página 1" without
    // case matches 1, 10, 11 and 12; a search that finds nothing lists "No matching text" and
    // turns the list off.
    const Case cases[] = {
        {"página 1", false, {"Page 1", "Page 10", "Page 11", "Page 12"}, true},
        {"PÁGINA 7", false, {"Page 7"}, true},
        {"PÁGINA 7", true, {"No matching text"}, false},
        {"cobrança - página 12", true, {"Page 12"}, true},
        {"Título 905", false, {"Page 9"}, true},
        {"inexistente", false, {"No matching text"}, false},
    };
    for (const Case& c : cases) {
        form->SearchQuery = [&](std::string& text, bool& match_case) {
            text = c.text;
            match_case = c.match_case;
            return true;
        };
        form->FindButtonClick();
        std::vector<std::string> got;
        for (int i = 0; i < form->SearchResultBox->count(); ++i)
            got.push_back(form->SearchResultBox->item(i)->text().toStdString());
        EXPECT_EQ(got, c.results) << c.text;
        EXPECT_EQ(form->SearchResultBox->isEnabled(), c.enabled) << c.text;
        // The label shows the text searched for as it was given.
        EXPECT_EQ(form->SearchTextLabel->text().toStdString(), c.text);
    }
    // Cancelling the dialog keeps the last results.
    form->SearchQuery = [](std::string&, bool&) { return false; };
    form->FindButtonClick();
    EXPECT_EQ(form->SearchResultBox->item(0)->text(), "No matching text");
    // Loading other pages drops the results found on these.
    form->SearchQuery = [](std::string& text, bool&) {
        text = "página 1";
        return true;
    };
    form->FindButtonClick();
    ASSERT_EQ(form->SearchResultBox->count(), 4);
    // Loading goes through LoadQuery, which answers the path of a new two-page stream as if it had
    // been picked in the dialog.
    form->LoadQuery = [&] { return std::optional<std::string>(make_stream(stream.dir / "other.brp", 2)); };
    form->LoadClick();
    EXPECT_EQ(stream.printer->PageCount(), 2);
    // Results found on the old pages, and both labels, are cleared on load.
    EXPECT_EQ(form->SearchResultBox->count(), 0);
    EXPECT_EQ(form->SearchTextLabel->text(), "");
    EXPECT_EQ(form->SearchStateLabel->text(), "");
    form->close();
}

// The status bar's page panel shows the whole text, also for five-digit
// page numbers (End on a 10,000-page stream).
TEST_F(PreviewWindow, PagePanelShowsTheWholeText) {
    Loaded stream(10000);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    QTest::keyClick(form->BRPreview, Qt::Key_End);
    EXPECT_EQ(form->StatusPage->text(), "Page 10000 of 10000");
    // The text's width in the panel's font must fit the panel's contents, with no part cut.
    EXPECT_LE(form->StatusPage->fontMetrics().horizontalAdvance(form->StatusPage->text()),
              form->StatusPage->contentsRect().width());
    form->close();
}

TEST_F(PreviewWindow, ASearchStartedWhileOneRunsIsRefused) {
    Loaded stream(120);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    int asked = 0;
    form->SearchQuery = [&](std::string& text, bool&) {
        ++asked;
        // On 120 pages, "página 11" matches 11 and 110 to 119: eleven pages.
        text = "página 11";
        // Clicked again while the search lets the message loop run.
        QTimer::singleShot(0, form, [form] { form->FindButtonClick(); });
        return true;
    };
    form->FindButtonClick();
    EXPECT_EQ(asked, 1);
    std::vector<std::string> got;
    for (int i = 0; i < form->SearchResultBox->count(); ++i) got.push_back(form->SearchResultBox->item(i)->text().toStdString());
    EXPECT_EQ(got, (std::vector<std::string>{"Page 11", "Page 110", "Page 111", "Page 112", "Page 113", "Page 114",
                                             "Page 115", "Page 116", "Page 117", "Page 118", "Page 119"}));
    form->close();
}

TEST_F(PreviewWindow, SearchDialogAnswers) {
    struct Case {
        bool search;
        bool answered;
    };
    // One dialog ends with the search button, answered; the other with the other button,
    // cancelled.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        TSearchDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "BandReport Preview : Text Search");
        EXPECT_EQ(dialog.size(), QSize(305, 118));
        dialog.Edit1->setText("Ação");
        dialog.CheckBox1->setChecked(true);
        // Queued before exec, the click runs once the dialog's own loop starts, and closes the
        // dialog so that exec returns.
        QTimer::singleShot(0, &dialog, [&] { (c.search ? dialog.SpeedButton2 : dialog.SpeedButton1)->click(); });
        dialog.exec();
        EXPECT_EQ(!dialog.Cancelled, c.answered);
    }
}

TEST_F(PreviewWindow, SaveAndLoadPageStreams) {
    Loaded stream(3);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    form->GoToPage(3);

    // Missing and damaged files leave the pages shown.
    struct Bad {
        std::string file;
        std::string message;
    };
    // 200 bytes of 'x', which report-tool cannot read as a page stream.
    test_support::write_file(stream.dir / "damaged.brp", std::string(200, 'x'));
    // A damaged one is named with the reason, as the command line says it.
    const std::string said = test_support::run_split(test_support::shell_quote(test_support::tool_path("report-tool")) +
                                                     " pages info " + test_support::shell_quote(stream.dir / "damaged.brp"))
                                 .err;
    // report-tool's line starts "report-tool: " and ends with a newline: dropping those 13 and 1
    // characters, substr(13, size - 14) keeps only the reason the box must give.
    ASSERT_EQ(said.rfind("report-tool: ", 0), 0u) << said;
    // gone.BRP does not exist; both bad files must raise one box each and leave the three pages
    // and page 3 as they were.
    const Bad bad[] = {{stream.dir / "gone.BRP", "File does not exist"},
                       {stream.dir / "damaged.brp", said.substr(13, said.size() - 14)}};
    for (const Bad& b : bad) {
        host_.boxes.clear();
        form->LoadQuery = [&] { return std::optional<std::string>(b.file); };
        form->LoadClick();
        ASSERT_EQ(host_.boxes.size(), 1u) << b.file;
        EXPECT_EQ(host_.boxes[0].text, b.message);
        EXPECT_EQ(stream.printer->PageCount(), 3) << b.file;
        EXPECT_EQ(form->BRPreview->PageNumber(), 3) << b.file;
    }

    // Both spellings of the extension load; a saved stream loads back whole.
    make_stream(stream.dir / "seven.BRP", 7);
    make_stream(stream.dir / "five.brp", 5);
    // Save goes through SaveQuery, answering a fixed path in the scratch folder.
    form->SaveQuery = [&] { return std::optional<std::string>(stream.dir / "saved.brp"); };
    const std::pair<std::string, int> loads[] = {{"seven.BRP", 7}, {"five.brp", 5}};
    for (const auto& [name, count] : loads) {
        host_.boxes.clear();
        form->LoadQuery = [&] { return std::optional<std::string>(stream.dir / name); };
        form->LoadClick();
        EXPECT_TRUE(host_.boxes.empty()) << name;
        EXPECT_EQ(stream.printer->PageCount(), count) << name;
        EXPECT_EQ(form->BRPreview->PageNumber(), 1);
        EXPECT_EQ(form->ThumbGrid->rowCount(), count);
        EXPECT_EQ(form->StatusPage->text().toStdString(), "Page 1 of " + std::to_string(count));
        // PreviewTitleText and StoredFileLoaded are set by each load, to the file's path and to
        // true.
        EXPECT_EQ(PreviewTitleText, stream.dir / name);
        EXPECT_TRUE(StoredFileLoaded);
        // Print is on wherever there is a printer to print on.
        EXPECT_EQ(form->Print->isEnabled(), stream.printer->PrintersPresent());
    }
    // Saves the stream loaded last, five.brp's five pages; a new printer reads the saved file
    // back, and its page 5 must have the same bytes as the page shown.
    form->SaveClick();
    TBRPrinter again;
    again.LoadPageStreamFile(stream.dir / "saved.brp");
    EXPECT_EQ(again.PageCount(), 5);
    EXPECT_EQ(again.GetStoredPage(5)->Bytes(), stream.printer->GetStoredPage(5)->Bytes());
    form->close();
}

TEST_F(PreviewWindow, PrintPrintsTheStoredPages) {
    Loaded stream(4);
    // An output file set on the printer: the pages are printed into this PDF, which pdfinfo and
    // pdftotext then read.
    stream.printer->OutputFile = stream.dir / "printed.pdf";
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    ASSERT_TRUE(form->Print->isEnabled());
    form->PrintClick();
    EXPECT_TRUE(host_.boxes.empty());
    // After printing, the printer still reports the form's preview as the one showing it.
    EXPECT_EQ(stream.printer->Preview, form->BRPreview);
    const auto info = test_support::run("pdfinfo " + (stream.dir / "printed.pdf"));
    // pdfinfo pads its labels with spaces, which the searched text includes.
    EXPECT_NE(info.output.find("Pages:           4"), std::string::npos) << info.output;
    const auto text = test_support::run("pdftotext -enc UTF-8 -f 3 -l 3 " + (stream.dir / "printed.pdf") + " -");
    EXPECT_NE(text.output.find("cobrança - página 3"), std::string::npos) << text.output;
    form->close();
}

// Without a printer Print is off and Print and Printer setup say so; with
// one, printing shows one progress window (the preview's form, not the
// host's progress besides it), whose Cancel stops the job.
TEST_F(PreviewWindow, PrintingSaysWhenThereIsNoPrinterAndShowsOneProgress) {
    start_windows();
    ScratchDir dir("preview-print");
    const std::string file = make_stream(dir / "pages.brp", 20);
    // A fake device with no destinations: no printer at all.
    report::testing::FakeDevice none;
    TBRPrinter bare(nullptr, nullptr, &none);
    bare.LoadPageStreamFile(file);
    auto* form = new TBRStandardPreview(nullptr, &bare);
    form->ShowPreview();
    EXPECT_FALSE(form->Print->isEnabled());
    // Printer setup stays on with no printer and says so in a box, as Print does; no job reaches
    // the device.
    EXPECT_TRUE(form->PrintSetup->isEnabled());
    form->PrintSetupClick();
    form->PrintClick();
    EXPECT_EQ(host_.boxes.size(), 2u);
    for (const auto& box : host_.boxes) EXPECT_EQ(box.text, "There is no printer");
    EXPECT_FALSE(form->Print->isEnabled());
    EXPECT_TRUE(none.jobs.empty());
    form->close();
    host_.boxes.clear();

    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        report::testing::FakeDevice office;
        office.destinations = {report::testing::office_printer()};
        // A fake device with one office printer: each pass makes its own device, printer and form,
        // so jobs never carry over.
        TBRPrinter printer(nullptr, nullptr, &office);
        printer.LoadPageStreamFile(file);
        auto* shown = new TBRStandardPreview(nullptr, &printer);
        shown->ShowPreview();
        ASSERT_TRUE(shown->Print->isEnabled());
        int progress_forms = 0;
        // Queued before PrintClick, this runs once printing lets the event loop turn with its
        // progress window shown; in the cancelled pass it clicks that window's Cancel.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TBRProgressForm*>(w); f && f->isVisible()) {
                    ++progress_forms;
                    if (cancel) f->CancelButton->click();
                }
        });
        shown->PrintClick();
        EXPECT_EQ(progress_forms, 1);
        // Progress reported to the host would be a second progress window beside the form's.
        EXPECT_TRUE(host_.steps.empty()) << "a second progress window";
        ASSERT_EQ(office.jobs.size(), 1u);
        // The one job is aborted when cancelled and finished otherwise, and only the finished one
        // holds all 20 pages.
        EXPECT_EQ(office.jobs[0]->aborted, cancel);
        EXPECT_EQ(office.jobs[0]->finished, !cancel);
        if (!cancel) {
            EXPECT_EQ(office.jobs[0]->pages.size(), 20u);
        }
        EXPECT_TRUE(host_.boxes.empty());
        shown->close();
    }
}

TEST_F(PreviewWindow, ProgressFormShowsMultiplesOfFiveAndCancelsTheRun) {
    TBRPrinter printer;
    TBRProgressForm form(&printer);
    EXPECT_EQ(form.windowTitle(), "Printing progress");
    EXPECT_EQ(form.CancelButton->text(), "Cancel");
    // The form stands as the printer's preview so that the printer's progress reaches it.
    printer.Preview = &form;
    // Percent sent and text expected: 7 still shows "5%  Completed", the multiple of five below
    // it; 10 moves it on, and the gauge shows 10.
    const std::pair<int, const char*> steps[] = {{5, "5%  Completed"}, {7, "5%  Completed"}, {10, "10%  Completed"}};
    for (const auto& [percent, text] : steps) {
        printer.NotifyProgress(percent);
        EXPECT_EQ(form.Info->text(), text) << percent;
    }
    EXPECT_EQ(form.Gauge->value(), 10);
    // Cancel is checked inside a run, between BeginOutput and EndOutput.
    printer.BeginOutput();
    EXPECT_FALSE(printer.Cancelled());
    form.CancelButton->click();
    EXPECT_TRUE(printer.Cancelled());
    printer.EndOutput();

    // A printer destroyed under the form is not read again.
    auto gone = std::make_unique<TBRPrinter>();
    TBRProgressForm orphan(gone.get());
    // The printer goes while the form lives: the form drops its pointer, and Cancel and a progress
    // notice afterwards do nothing, the text staying empty.
    gone.reset();
    EXPECT_EQ(orphan.Printer(), nullptr);
    orphan.CancelButton->click();
    orphan.Notice(report::BRM_PROGRESS, 50, nullptr);
    EXPECT_EQ(orphan.Info->text(), "");
}

TEST_F(PreviewWindow, FactoryShowsNothingUntilTheStandardOneIsInstalled) {
    Loaded stream(2);
    // Before report::ui::unit_startup no preview is installed, so neither Show nor ShowModal makes
    // a window, and the printer is not marked as shown.
    EXPECT_EQ(report::preview_factory().Show(stream.printer.get()), nullptr);
    EXPECT_EQ(report::preview_factory().ShowModal(stream.printer.get()), nullptr);
    EXPECT_FALSE(stream.printer->ShowingPreview());
    report::ui::unit_startup();
    // Without a screen a modal preview would wait for no one: it is not shown.
    EXPECT_EQ(report::preview_factory().ShowModal(stream.printer.get()), nullptr);
    EXPECT_FALSE(stream.printer->ShowingPreview());
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
    // A modeless Show makes the standard preview, visible and marking the printer; ClosePreview
    // clears the mark.
    report::PreviewWindow* window = report::preview_factory().Show(stream.printer.get());
    auto* form = dynamic_cast<TBRStandardPreview*>(window);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(stream.printer->ShowingPreview());
    window->ClosePreview();
    EXPECT_FALSE(stream.printer->ShowingPreview());
    report::ui::unit_shutdown();
    // Shutting report::ui down empties the factory slot again.
    EXPECT_EQ(report::preview_factory_slot.get(), nullptr);
}

}  // namespace

// The search result tab: its caption shows whole beside Thumbnails, a search
// brings it to the front and says when it has finished and with how many
// pages, and one click on a result shows its page.
TEST_F(PreviewWindow, SearchResultTabShowsWholeAndSaysTheSearchEnded) {
    Loaded stream(12);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    // The form's own shown size, set again so that the tab widths below are measured at it.
    form->resize(800, 639);
    form->ShowPreview();
    QApplication::processEvents();
    QTabBar* bar = form->Tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        // Each tab is at least as wide as its caption in the bar's font and ends inside the tab
        // widget.
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
        EXPECT_LE(bar->tabRect(i).right(), form->Tabs->width());
    }
    struct Case {
        const char* text;
        const char* state;
    };
    // Searched text and the state expected on 12 pages: the count is given as "N pages", "1 page"
    // or "no page".
    const Case cases[] = {
        {"página 1", "Search finished: 4 pages"},
        {"PÁGINA 7", "Search finished: 1 page"},
        {"inexistente", "Search finished: no page"},
        {"página", "Search finished: 12 pages"},
    };
    // A label shows its whole text in the room it has (on more lines when
    // it wraps).
    const auto shown_whole = [](QLabel* label) {
        const QRect room = label->contentsRect();
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(room.topLeft(), QSize(room.width(), 10000)), int(label->alignment()) | Qt::TextWordWrap,
            label->text());
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    for (const Case& c : cases) {
        // Thumbnails is put in front before each search, so that each search must bring the result
        // tab to the front itself.
        form->Tabs->setCurrentWidget(form->TabThumbs);
        form->SearchQuery = [&](std::string& text, bool&) {
            text = c.text;
            return true;
        };
        form->FindButtonClick();
        EXPECT_EQ(form->Tabs->currentWidget(), form->TabSearchResult) << c.text;
        EXPECT_EQ(form->SearchStateLabel->text().toStdString(), c.state);
        QApplication::processEvents();
        EXPECT_TRUE(shown_whole(form->SearchStateLabel)) << c.state << " is cut";
        EXPECT_TRUE(shown_whole(form->SearchTextLabel)) << c.text << " is cut";
    }
    form->SearchQuery = [](std::string& text, bool&) {
        text = "página 1";
        return true;
    };
    form->FindButtonClick();
    QApplication::processEvents();
    QListWidget* results = form->SearchResultBox;
    ASSERT_EQ(results->count(), 4);
    // One click on the third result, Page 11 (the list being 1, 10, 11 and 12), goes to page 11.
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(results->item(2)).center());
    EXPECT_EQ(form->BRPreview->PageNumber(), 11);
    EXPECT_EQ(form->StatusPage->text(), "Page 11 of 12");
    form->close();
}

// A finished run or a stored stream shows no progress ("0%" stayed before);
// a stream without pages offers no page to go to (not "1 to 0").
TEST_F(PreviewWindow, FinishedAndEmptyStreamsOfferNoProgressOrPageRange) {
    // A stream of 0 pages and one of 3: neither shows progress, and only the one with pages asks
    // for a page, as "1 to 3".
    for (int pages : {0, 3}) {
        SCOPED_TRACE(pages);
        Loaded stream(pages);
        auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
        form->ShowPreview();
        EXPECT_EQ(form->StatusProgress->text(), "");
        std::vector<std::string> asked;
        form->InputQuery = [&](const std::string& caption, const std::string&, const std::string&) {
            asked.push_back(caption);
            return std::optional<std::string>("1");
        };
        form->GotoPageButtonClick();
        EXPECT_EQ(asked, pages ? std::vector<std::string>{"Select a page from 1 to 3"} : std::vector<std::string>{});
        form->close();
    }
    // A run: the panel shows the progress while it runs, nothing once done.
    TBRPrinter printer;
    auto* form = new TBRStandardPreview(nullptr, &printer);
    form->ShowPreview();
    // A run with no stored stream: progress shows while it runs, and the events processed after
    // EndOutput leave the panel empty.
    form->BRPreviewProgressUpdate(40);
    EXPECT_EQ(form->StatusProgress->text(), "40%");
    printer.BeginOutput();
    printer.StartNewPage();
    printer.Canvas()->TextOut(10, 10, "only");
    printer.EndOutput();
    QApplication::processEvents();
    EXPECT_EQ(form->StatusProgress->text(), "");
    form->close();
}

// Save's dialog adds the extension in the case the dialog lists first
// among its own files' names: lower-case ".brp".
TEST_F(PreviewWindow, SaveDialogAddsLowerCaseExtension) {
    Loaded stream(1);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    QString suffix = "(not shown)";
    // Queued before SaveClick, this runs inside the file dialog's loop: it reads the suffix the
    // dialog adds and rejects the dialog, so that SaveClick returns with nothing saved.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                suffix = dialog->defaultSuffix();
                dialog->reject();
            }
    });
    form->SaveClick();
    EXPECT_EQ(suffix, "brp");
    form->close();
}

// The search field, as every text field, types nothing for an Alt chord no
// shortcut takes.
TEST_F(PreviewWindow, TheSearchFieldTypesNoAltChord) {
    TSearchDlg dialog;
    dialog.show();
    dialog.Edit1->setFocus();
    // Alt+M is no shortcut of the dialog: the field stays empty; a plain M types "m".
    QTest::keyClick(dialog.Edit1, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(dialog.Edit1->text(), "");
    QTest::keyClick(dialog.Edit1, Qt::Key_M);
    EXPECT_EQ(dialog.Edit1->text(), "m");
}

// A page stream that cannot be saved is said in a box naming the file and
// the reason, as the command line says it.
TEST_F(PreviewWindow, AFailedSaveNamesTheFile) {
    Loaded stream(2);
    auto* form = new TBRStandardPreview(nullptr, stream.printer.get());
    form->ShowPreview();
    const std::string missing = stream.dir / "gone/saved.brp";
    // File and box text: /dev/full takes no data, and the second path's folder does not exist.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/full", "/dev/full: Disk full"},
        {missing, missing + ": No such file or directory"},
    };
    for (const auto& [file, said] : cases) {
        // Skipped where /dev/full is not a character device.
        if (file == "/dev/full" && test_support::run("test -c /dev/full").status != 0) continue;
        host_.boxes.clear();
        form->SaveQuery = [&] { return std::optional<std::string>(file); };
        form->SaveClick();
        ASSERT_EQ(host_.boxes.size(), 1u) << file;
        EXPECT_EQ(host_.boxes[0].text, said);
    }
    form->close();
}

// The preview of report-preview shows at once and reads the printer list
// meanwhile, off the window's thread: Print is offered when a printer is
// in (the stream's paper and orientation kept), Printer setup says the
// list is still being read until then, and a print server that takes the
// connection and never answers is said once its wait is over.
TEST_F(PreviewWindow, ThePrinterListIsReadWhileTheWindowShows) {
    ScratchDir dir("preview-printers");
    const std::string file = make_stream(dir / "pages.brp", 3);
    // Waits up to a minute for the list to be read, and answers whether it was.
    const auto wait_for_list = [](TBRPrinter& printer) {
        return QTest::qWaitFor([&] { return !printer.PrintersPending(); }, 60000);
    };

    report::testing::FakeDevice office;
    office.destinations = {report::testing::office_printer()};
    // ReadLater: the printer list is read beside the window, so it is still pending when the form
    // shows and Print is off until it is in.
    TBRPrinter printer(nullptr, nullptr, &office, TBRPrinter::PrinterList::ReadLater);
    printer.LoadPageStreamFile(file);
    // What a printer that read the list at once makes of the stream.
    TBRPrinter at_once(nullptr, nullptr, &office);
    at_once.LoadPageStreamFile(file);
    auto* form = new TBRStandardPreview(nullptr, &printer);
    form->ShowPreview();
    EXPECT_TRUE(printer.PrintersPending());
    EXPECT_FALSE(form->Print->isEnabled());
    form->PrintSetupClick();
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, "There is no printer yet: the printer list is still being read");
    ASSERT_TRUE(wait_for_list(printer));
    EXPECT_TRUE(printer.PrintersPresent());
    EXPECT_TRUE(form->Print->isEnabled());
    EXPECT_EQ(printer.PaperSize(), at_once.PaperSize());
    EXPECT_EQ(printer.Orientation(), at_once.Orientation());
    EXPECT_EQ(printer.Printer().Device(), at_once.Printer().Device());
    form->close();

    // A print server that never answers.
    host_.boxes.clear();
    test_support::SilentListener server;
    const std::string name = "127.0.0.1:" + std::to_string(server.port());
    // The print server setting is kept and then pointed at a listener that takes the connection
    // and never answers, before the device and the printer are made.
    const char* was = std::getenv("CUPS_SERVER");
    const std::string before = was ? was : "";
    setenv("CUPS_SERVER", name.c_str(), 1);
    print::CupsPrintDevice cups;
    TBRPrinter silent(nullptr, nullptr, &cups, TBRPrinter::PrinterList::ReadLater);
    silent.LoadPageStreamFile(file);
    auto* waiting = new TBRStandardPreview(nullptr, &silent);
    waiting->ShowPreview();
    EXPECT_TRUE(silent.PrintersPending());
    EXPECT_FALSE(waiting->Print->isEnabled());
    // First the connection must be taken; then the read ends on its wait, with no printer, a
    // failure naming the server and the 10-second wait, and the same text in Printer setup's box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections().taken > 0; }, 60000));
    ASSERT_TRUE(wait_for_list(silent));
    EXPECT_FALSE(silent.PrintersPresent());
    const std::string failure =
        "The printer list cannot be read: the print server " + name + " gave no answer within 10 seconds";
    EXPECT_EQ(silent.PrinterListFailure(), failure);
    waiting->PrintSetupClick();
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, failure);
    waiting->close();
    // The print server setting is put back as it was found, or removed when there was none.
    if (was) setenv("CUPS_SERVER", before.c_str(), 1);
    else unsetenv("CUPS_SERVER");
}
