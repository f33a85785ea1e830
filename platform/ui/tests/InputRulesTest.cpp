// The rules of the mouse and the keys that every window follows: the rest
// of a double-click whose first click closed a window goes nowhere, and an
// Alt chord types nothing in a text field. The decision is tested alone;
// the application's filter on Qt's in-memory platform, with clicks and keys
// given to the windows as the display gives them.

#include "platform/ui/InputRules.h"
#include "platform/ui/Startup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using ui::UncoveredClicks;

namespace {

constexpr int kInterval = 400, kDistance = 5, kLeft = 1, kRight = 2;

}  // namespace

// The click (press, release) that closes a window, then the events after
// it: which of them go nowhere.
TEST(UncoveredClicks, OnlyTheRestOfTheDoubleClickThatClosedAWindowGoesNowhere) {
    struct Event {
        enum Kind { Press, DoubleClick, Release, Key, Close } kind;
        unsigned long time = 0;
        int x = 100, y = 100, button = kLeft;
    };
    using E = Event;
    struct Case {
        const char* what;
        std::vector<Event> events;   // after the first click's press and release at (100, 100), time 1000
        std::vector<bool> nowhere;   // for each event
    };
    const Case cases[] = {
        {"the second click of a double-click that closed a window",
         {{E::Close}, {E::Press, 1150}, {E::DoubleClick, 1150}, {E::Release, 1200}, {E::Press, 2500}, {E::Release, 2550}},
         {false, true, true, true, false, false}},
        {"a few pixels off", {{E::Close}, {E::Press, 1150, 104, 97}, {E::Release, 1200, 104, 97}},
         {false, true, true}},
        {"no window closed", {{E::Press, 1150}, {E::DoubleClick, 1150}, {E::Release, 1200}}, {false, false, false}},
        {"a press after the double-click time", {{E::Close}, {E::Press, 1000 + kInterval + 1}},
         {false, false}},
        {"a press elsewhere", {{E::Close}, {E::Press, 1150, 100 + kDistance + 1, 100}}, {false, false}},
        {"another button", {{E::Close}, {E::Press, 1150, 100, 100, kRight}}, {false, false}},
        // The window closed on a key pressed after the click.
        {"a key between", {{E::Key}, {E::Close}, {E::Press, 1150}}, {false, false, false}},
        // A window that closes on the press (before any release) leaves
        // that click's release and the next click alone.
        {"a window closed on a press",
         {{E::Press, 1100}, {E::Close}, {E::Release, 1150}, {E::Press, 1200}},
         {false, false, false, false}},
        {"two windows closed by one click", {{E::Close}, {E::Close}, {E::Press, 1150}, {E::Release, 1200}},
         {false, false, true, true}},
        {"a press stamped before the release", {{E::Close}, {E::Press, 999}}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UncoveredClicks clicks(kInterval, kDistance);
        ASSERT_FALSE(clicks.Pressed(990, 100, 100, kLeft));
        ASSERT_FALSE(clicks.Released(1000, 100, 100, kLeft));
        ASSERT_EQ(c.events.size(), c.nowhere.size());
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            bool nowhere = false;
            switch (e.kind) {
                case E::Press: nowhere = clicks.Pressed(e.time, e.x, e.y, e.button); break;
                case E::DoubleClick: nowhere = clicks.DoubleClicked(e.button); break;
                case E::Release: nowhere = clicks.Released(e.time, e.x, e.y, e.button); break;
                case E::Key: clicks.Keyed(); break;
                case E::Close: clicks.WindowClosed(); break;
            }
            EXPECT_EQ(nowhere, c.nowhere[i]) << "event " << i;
        }
    }
}

namespace {

// The windowing layer, started for the tests of its application's filter.
class InputRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::unit_startup(); }
    static void TearDownTestSuite() { ui::unit_shutdown(); }
};

}  // namespace

// A dialog put inside a window covers a button of that window; a
// double-click on the dialog's button that closes it: the second click
// does not press the button it uncovered. Without the close, a double-click
// presses a button twice, as ever.
TEST_F(InputRules, AClickThatClosesADialogNeverActsOnWhatItUncovers) {
    QWidget window;
    window.resize(300, 200);
    auto* under = new QPushButton("Under", &window);
    under->setGeometry(100, 100, 80, 30);
    auto* dialog = new QDialog;
    dialog->setParent(&window, Qt::Widget);
    dialog->setGeometry(0, 0, 300, 200);
    auto* cancel = new QPushButton("Cancel", dialog);
    cancel->setGeometry(100, 100, 80, 30);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QWidget::hide);
    dialog->show();
    int under_clicks = 0, cancel_clicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++under_clicks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancel_clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);

    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(140, 115));
    EXPECT_EQ(cancel_clicks, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(under_clicks, 0) << "the second click pressed the button under the dialog";
    EXPECT_FALSE(under->isDown());

    // A click of its own, later, presses it; a double-click presses it twice.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(140, 115));
    EXPECT_EQ(under_clicks, 1);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(140, 115));
    EXPECT_EQ(under_clicks, 3);
}

// An Alt chord that no shortcut takes types nothing in any text field,
// whatever made it, and goes on to the window; plain letters type.
TEST_F(InputRules, AnAltChordTypesNothingInATextField) {
    QDialog dialog;
    auto* line = new QLineEdit(&dialog);
    auto* plain = new QPlainTextEdit(&dialog);
    auto* rich = new QTextEdit(&dialog);
    auto* box = new QComboBox(&dialog);
    box->setEditable(true);
    auto* spin = new QSpinBox(&dialog);
    spin->setRange(0, 99999);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    struct Case {
        const char* what;
        QWidget* field;
        std::function<QString()> text;
    };
    const Case cases[] = {
        {"line edit", line, [&] { return line->text(); }},
        {"plain text edit", plain, [&] { return plain->toPlainText(); }},
        {"rich text edit", rich, [&] { return rich->toPlainText(); }},
        {"editable combo box", box, [&] { return box->currentText(); }},
        {"spin box", spin, [&] { return spin->cleanText(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.field->setFocus();
        const QString before = c.text();
        const bool digits = c.field == spin;
        QTest::keyClick(c.field, digits ? Qt::Key_7 : Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(c.text(), before) << "the Alt chord typed";
        QTest::keyClick(c.field, digits ? Qt::Key_7 : Qt::Key_D);
        EXPECT_NE(c.text(), before) << "a plain key typed nothing";
    }
}
