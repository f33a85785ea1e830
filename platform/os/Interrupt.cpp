#include "platform/os/Interrupt.h"

#include <csignal>

namespace os {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kStopSignals / sizeof kStopSignals[0];

volatile std::sig_atomic_t requested = 0;
struct sigaction previous[kCount] {};
volatile std::sig_atomic_t installed[kCount] = {};

extern "C" void note_interrupt(int sig) {
    if (requested == 0) requested = sig;
    // The next Ctrl-C is handled as before: a person pressing it again
    // wants the program ended. SIGTERM and SIGHUP stay noted: timeout(1)
    // sends SIGTERM to the program and again to its process group.
    if (sig == SIGINT && installed[0]) sigaction(SIGINT, &previous[0], nullptr);
}

void catch_stop_signal(int index) {
    // A caller that ignores the signal (`trap '' INT`, a script's
    // background job, nohup) asked for no stop: the ignore stays.
    struct sigaction current {};
    if (sigaction(kStopSignals[index], nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    if (sigaction(kStopSignals[index], &action, &previous[index]) == 0) installed[index] = 1;
}

}  // namespace

void catch_interrupt() { catch_stop_signal(0); }

void catch_stop_signals() {
    for (int i = 0; i < kCount; ++i) catch_stop_signal(i);
}

bool interrupt_requested() { return requested != 0; }

std::string interrupt_name() {
    switch (requested) {
        case SIGINT: return "Ctrl-C";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return {};
    }
}

void end_as_interrupted() {
    const int sig = requested;
    if (sig == 0) return;
    // The handlers before the note are put back: the signal does what it
    // did before.
    for (int i = 0; i < kCount; ++i)
        if (installed[i]) sigaction(kStopSignals[i], &previous[i], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}  // namespace os
