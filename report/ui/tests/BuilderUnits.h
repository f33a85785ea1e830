#pragma once
// The units the window tests need, started once for the test program.

#include "platform/core/HostServices.h"
#include "platform/data/Startup.h"
#include "platform/ui/Startup.h"
#include "report/engine/Startup.h"
#include "report/ui/BRExprBuilder.h"
#include "report/ui/BRLabelEditor.h"

#include <QApplication>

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
inline void steps(std::vector<std::function<void()>> list, std::size_t i = 0) {
    if (i >= list.size()) return;
    QTimer::singleShot(10, [list, i] {
        steps(list, i + 1);
        list[i]();
    });
}

// Runs `step` once the window loop that is about to start runs.
inline void later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace builder_tests
