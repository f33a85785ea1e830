#pragma once
// The units the window tests need, started once for the test program.

#include "platform/core/HostServices.h"
#include "platform/data/Startup.h"
#include "platform/ui/Startup.h"
#include "report/engine/Startup.h"
#include "report/ui/BRExprBuilder.h"
#include "report/ui/BRLabelEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace builder_tests {

// Started once; stopped in reverse when the tests end, while Qt's own
// statics (the input devices of the key tests among them) still live.
class UnitsEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        report::UnregisterEditorClasses();
        report::unit_shutdown();
        data::unit_shutdown();
        ui::unit_shutdown();
    }
};

inline void start_units() {
    static bool started = false;
    if (started) return;
    started = true;
    ui::unit_startup();
    data::unit_startup();
    report::unit_startup();
    report::RegisterEditorClasses();
    ::testing::AddGlobalTestEnvironment(new UnitsEnvironment);
}

// Records the boxes instead of showing them.
class RecordingHost : public core::ConsoleHost {
public:
    int MessageBox(const core::MessageBoxRequest& request) override {
        boxes.push_back(request.Text);
        return core::IDOK;
    }
    std::vector<std::string> boxes;
};

template <class W>
W* top_level(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* found = dynamic_cast<W*>(w)) return found;
    return nullptr;
}

// The innermost builder shown: a nested one is a child of the window it
// serves (a builder or the environment editor).
inline TBRExpressionBuilder* builder() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        TBRExpressionBuilder* inner = nullptr;
        for (auto* b : w->findChildren<TBRExpressionBuilder*>("ExpressionBuilder"))
            if (b->isVisible()) inner = b;   // children come after their parents
        if (inner) return inner;
    }
    return top_level<TBRExpressionBuilder>("ExpressionBuilder");
}

// Runs `steps` one after the other, each once the window loops turn (the
// next is queued before a step runs, since a step may enter a window loop
// of its own).
// A button's shortcut presses it and clicks it 100 ms later, as it shows
// the press: a step waits while a button is held down so.
inline bool button_held_down() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isDown()) return true;
    return false;
}
inline int& steps_pending() {
    static int pending = 0;
    return pending;
}
inline void steps(std::vector<std::function<void()>> list, std::size_t i = 0, int interval = 10) {
    if (i >= list.size()) return;
    ++steps_pending();
    QTimer::singleShot(interval, [list, i, interval] {
        --steps_pending();
        if (button_held_down()) {
            steps(list, i, interval);
            return;
        }
        steps(list, i + 1, interval);
        list[i]();
    });
}
// Lets the steps still queued run, so that none reaches the next case.
inline void finish_steps() {
    while (steps_pending() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}
// Steps that type keys leave the windows a little longer to answer.
constexpr int kKeyInterval = 30;

// The last step of a sequence that should have closed every window: one
// still open is a failure, and is closed so that the test goes on.
inline void closed_at_last() {
    for (int round = 0; round < 5; ++round)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QDialog")) {
                ADD_FAILURE() << w->objectName().toStdString() << " is still open";
                w->close();
            }
}

// The window in front (the innermost modal one) made the active window,
// as a window manager does with a window that opens.
inline void activate_front_window() {
    QWidget* front = QApplication::activeModalWidget();
    if (front && QApplication::activeWindow() != front) QApplication::setActiveWindow(front);
}

// Types a key as a person does: into the widget that has the focus (the
// active window when no widget has it), shortcuts included.
inline void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    activate_front_window();
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "no window takes keys";
    QTest::keyClick(target, Qt::Key(key), modifiers);
}
inline void type_text(const char* text) {
    activate_front_window();
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClicks(target, QString::fromUtf8(text));
}

// Runs `step` once the window loop that is about to start runs.
inline void later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace builder_tests
