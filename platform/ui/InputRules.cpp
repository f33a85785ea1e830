#include "platform/ui/InputRules.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTextEdit>

#include <cstdlib>

namespace ui {

bool UncoveredClicks::Pressed(unsigned long time, int x, int y, int button) {
    // The release of the click that closed the window, and this press
    // soon after at its place: one double-click.
    const bool rest_of_double_click = armed_ && button == release_.button && time - release_.time <= unsigned(interval_) &&
                                      std::abs(x - release_.x) <= distance_ && std::abs(y - release_.y) <= distance_;
    armed_ = false;
    last_input_released_ = false;
    swallowing_ = rest_of_double_click ? button : 0;
    return rest_of_double_click;
}

bool UncoveredClicks::Released(unsigned long time, int x, int y, int button) {
    if (button != 0 && button == swallowing_) {
        swallowing_ = 0;
        return true;
    }
    release_ = {time, x, y, button};
    last_input_released_ = true;
    armed_ = false;
    return false;
}

void UncoveredClicks::Keyed() {
    last_input_released_ = false;
    armed_ = false;
}

void UncoveredClicks::WindowClosed() {
    if (last_input_released_) armed_ = true;
}

namespace {

// A control that types what it is given.
bool types_text(QObject* watched) {
    if (!watched->isWidgetType()) return false;
    if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched)) return true;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(watched)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(watched)) return !rich->isReadOnly();
    // An editable combo box takes the keys and hands them to its edit itself.
    if (auto* box = qobject_cast<QComboBox*>(watched)) return box->isEditable();
    return false;
}

class InputRulesFilter : public QObject {
public:
    explicit InputRulesFilter(QObject* parent)
        : QObject(parent),
          clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                  QGuiApplication::styleHints()->mouseDoubleClickDistance()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease: {
                // A click reaches the program once at its window, before
                // any control under it.
                if (!watched->isWindowType()) break;
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const QPoint at = mouse->globalPosition().toPoint();
                const int button = int(mouse->button());
                if (event->type() == QEvent::MouseButtonPress)
                    return clicks_.Pressed(mouse->timestamp(), at.x(), at.y(), button);
                if (event->type() == QEvent::MouseButtonDblClick) return clicks_.DoubleClicked(button);
                return clicks_.Released(mouse->timestamp(), at.x(), at.y(), button);
            }
            case QEvent::KeyPress:
                clicks_.Keyed();
                if ((static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier) && types_text(watched)) {
                    // Unread here, it goes on to the window around the field.
                    event->ignore();
                    return true;
                }
                break;
            case QEvent::Hide:
                // A dialog closing, as a window or inside another one; not
                // a window the desktop hid (minimised).
                if (!event->spontaneous() && qobject_cast<QDialog*>(watched)) clicks_.WindowClosed();
                break;
            default: break;
        }
        return false;
    }

private:
    UncoveredClicks clicks_;
};

QPointer<InputRulesFilter> installed;

}  // namespace

void install_input_rules() {
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app) return;
    installed = new InputRulesFilter(app);
    app->installEventFilter(installed);
}

void remove_input_rules() { delete installed.data(); }

}  // namespace ui
