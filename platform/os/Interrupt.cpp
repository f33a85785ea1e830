#include "platform/os/Interrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace os {

namespace {

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// apart (they cannot be caught): those a person or another program sends
// to end a program (Ctrl-C, Ctrl-\, SIGTERM, SIGHUP, timers, user signals,
// a pipe whose reader stopped, limits), then those the system sends for a
// fault of the program itself (kFaults on), the real-time ones after them.
constexpr int kEnding[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGIO,     SIGPWR,  SIGXCPU, SIGXFSZ, SIGPIPE, SIGSTKFLT,
                           // kFaults
                           SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
constexpr int kNamed = sizeof kEnding / sizeof kEnding[0];
constexpr int kFaults = kNamed - 7;
constexpr int kMaxSignal = 65;

volatile std::sig_atomic_t requested = 0;
struct sigaction previous[kMaxSignal] {};
volatile std::sig_atomic_t installed[kMaxSignal] = {};
bool fault[kMaxSignal] = {};

bool keyboard(int sig) { return sig == SIGINT || sig == SIGQUIT; }

extern "C" void note_interrupt(int sig, siginfo_t* info, void*) {
    // A fault of the program itself (a bad address, an abort), not a
    // signal another program sent: the program cannot go on to clean up.
    // The handler before takes it; the faulting instruction runs again, or
    // abort() raises it again, and it ends the process as it would have.
    if (fault[sig] && (info == nullptr || info->si_code > 0 || info->si_pid == getpid())) {
        sigaction(sig, &previous[sig], nullptr);
        // (A bad address, a bad instruction or a division faults again as
        // it runs again; a raised signal, a trap or a refused system call
        // would not, and is raised again: it is delivered as this returns.)
        if (info == nullptr || info->si_code <= 0 || sig == SIGTRAP || sig == SIGSYS) raise(sig);
        return;
    }
    if (requested == 0) requested = sig;
    // The next Ctrl-C (or Ctrl-\) is handled as before: a person pressing
    // it again wants the program ended. The others stay noted: timeout(1)
    // sends SIGTERM to the program and again to its process group.
    if (keyboard(sig) && installed[sig]) sigaction(sig, &previous[sig], nullptr);
}

void catch_stop_signal(int sig) {
    if (sig <= 0 || sig >= kMaxSignal) return;
    // A caller that ignores the signal (`trap '' INT`, a script's
    // background job, nohup) asked for no stop: the ignore stays.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = note_interrupt;
    sigemptyset(&action.sa_mask);
    for (int s : kEnding) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    if (sigaction(sig, &action, &previous[sig]) == 0) installed[sig] = 1;
}

}  // namespace

void catch_interrupt() { catch_stop_signal(SIGINT); }

void catch_stop_signals() {
    for (int i = 0; i < kNamed; ++i) {
        fault[kEnding[i]] = i >= kFaults;
        catch_stop_signal(kEnding[i]);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_stop_signal(sig);
}

bool interrupt_requested() { return requested != 0; }

int interrupt_signal() { return requested; }

std::string interrupt_name() {
    const int sig = requested;
    if (sig == 0) return {};
    if (sig == SIGINT) return "Ctrl-C";
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    if (const char* name = sigabbrev_np(sig)) return std::string("SIG") + name;
    return "signal " + std::to_string(sig);
}

void end_as_interrupted() {
    const int sig = requested;
    if (sig == 0) return;
    // The handlers before the note are put back: the signal does what it
    // did before. A fault's signal that another process sent ends the
    // process as its default does (a handler before, a sanitizer's, would
    // take it for a fault of the program's own).
    for (int s = 1; s < kMaxSignal; ++s)
        if (installed[s]) sigaction(s, &previous[s], nullptr);
    if (fault[sig]) signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}  // namespace os
