#pragma once
// Whether the program runs with a screen. Without one (no DISPLAY nor
// WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen) windows are drawn in memory
// only, message boxes go to stderr and nothing waits for a person.

#include <string>

namespace ui {

// True when there is no screen to show windows on. Decided from the
// environment the first time it is asked, before any window exists.
bool is_headless();

// Chooses Qt's in-memory platform when there is no screen, so that a
// program started from cron never fails for want of a display.
void prepare_platform();

// For a program that runs unattended and would rather do its work without
// its window than not at all: when the environment names a display
// (DISPLAY, WAYLAND_DISPLAY) and none of them answers now (no X server
// there, a closed SSH forwarding, a Wayland socket no one listens on),
// forgets them (the program then runs without a screen) and answers what
// they named ("DISPLAY=:0"). "" when one answers, when none is named, or
// when QT_QPA_PLATFORM chooses the platform. Called before anything starts
// the windowing layer.
std::string forget_unreachable_display();

} // namespace ui
