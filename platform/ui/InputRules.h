#pragma once
// Rules every window of the program follows for the mouse and the keys,
// kept by one filter over the whole application (the windowing layer's
// start-up installs it):
// - A click that closes a window never acts on the window it uncovers: when
//   a modal window (a dialog, or a dialog put inside another window, such
//   as a builder inside the variables editor) closes after a click, the
//   second click of that double-click, which would land on whatever lay
//   under the closed window, goes nowhere.
// - An Alt chord that reaches a text field (no shortcut took it: its
//   control is hidden, disabled, or there is none) types nothing there and
//   goes on to the window, as in a dialog's edit.

namespace ui {

// The decision about the rest of a double-click, without windows: fed the
// mouse's presses and releases as they reach the program's windows (the
// time in milliseconds of the display's clock, the place on the screen),
// the keys, and modal windows closing.
class UncoveredClicks {
public:
    // interval: the longest time between the release of a click and the
    // next press for the two to be one double-click; distance: how far
    // apart (pixels, either way) they may lie.
    UncoveredClicks(int interval, int distance) : interval_(interval), distance_(distance) {}

    // Each answers true when the event goes nowhere.
    bool Pressed(unsigned long time, int x, int y, int button);
    bool DoubleClicked(int button) const { return button != 0 && button == swallowing_; }
    bool Released(unsigned long time, int x, int y, int button);
    // A key was pressed: the click before it is no longer the last input.
    void Keyed();
    // A modal window closed: when the last input was a click's release, the
    // press that completes its double-click is not the person's next click.
    void WindowClosed();

private:
    struct Release {
        unsigned long time = 0;
        int x = 0, y = 0, button = 0;
    };
    int interval_, distance_;
    bool last_input_released_ = false;  // the last input was a release, kept in release_
    bool armed_ = false;                // a window closed since that release
    Release release_;
    int swallowing_ = 0;                // the button whose press went nowhere, until its release
};

// Installs the application's filter of these rules (once) and removes it.
void install_input_rules();
void remove_input_rules();

}  // namespace ui
