#include "platform/os/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace os {

namespace {

// A fixed table, so that the signal handler reads it without locks or
// allocation: a slot is free, being written, or holds a path to remove.
enum SlotState : int { kFree = 0, kWriting = 1, kReady = 2 };

// Zero, kFree, at start: the table is in the program's zeroed data, with
// nothing for the program to write (and a page to fault in for each slot)
// before main.
struct Slot {
    std::atomic<int> state;
    char path[PATH_MAX];
};
static_assert(kFree == 0);

constexpr int kSlots = 64;
constinit Slot g_slots[kSlots]{};

// Children to end: their process ids, 0 for a free slot.
constexpr int kChildren = 16;
std::atomic<int> g_children[kChildren];

// The signals whose default action ends the process (SIGKILL and SIGSTOP
// cannot be caught; SIGXFSZ is ignored instead), the real-time ones apart.
constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1,
                            SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                            SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free state");

// The last words: written once, whole, before the handlers are installed
// or while a program changes them (the handler reads the length last).
char g_before[256], g_after[256];
std::atomic<int> g_before_size{0}, g_after_size{0};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGUSR1: return "SIGUSR1";
        case SIGSEGV: return "SIGSEGV";
        case SIGUSR2: return "SIGUSR2";
        case SIGPIPE: return "SIGPIPE";
        case SIGALRM: return "SIGALRM";
        case SIGTERM: return "SIGTERM";
        case SIGSTKFLT: return "SIGSTKFLT";
        case SIGXCPU: return "SIGXCPU";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGIO: return "SIGIO";
        case SIGPWR: return "SIGPWR";
        case SIGSYS: return "SIGSYS";
        default: return nullptr;
    }
}

// Async-signal-safe: one write of a line built in a local buffer.
void say_last_words(int sig) {
    const int before = g_before_size.load(std::memory_order_acquire);
    const int after = g_after_size.load(std::memory_order_acquire);
    if (before == 0 && after == 0) return;
    char line[sizeof g_before + sizeof g_after + 16];
    std::size_t n = 0;
    std::memcpy(line, g_before, std::size_t(before));
    n += std::size_t(before);
    if (const char* name = signal_name(sig)) {
        const std::size_t len = std::strlen(name);
        std::memcpy(line + n, name, len);
        n += len;
    } else {
        const int rt = sig - SIGRTMIN;
        std::memcpy(line + n, "SIGRT", 5);
        n += 5;
        char digits[8];
        int d = 0;
        for (int v = rt < 0 ? 0 : rt; d == 0 || v > 0; v /= 10) digits[d++] = char('0' + v % 10);
        while (d > 0) line[n++] = digits[--d];
    }
    std::memcpy(line + n, g_after, std::size_t(after));
    n += std::size_t(after);
    line[n++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(2, line, n);
}

// Only async-signal-safe calls: unlink, kill and write, then the signal
// again with its default action (SA_RESETHAND restored it on entry).
void remove_registered() {
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kReady) ::unlink(s.path);
    for (std::atomic<int>& child : g_children)
        if (const int pid = child.load(std::memory_order_acquire); pid > 0) ::kill(pid, SIGTERM);
}

void remove_and_reraise(int sig) {
    const int saved = errno;
    remove_registered();
    say_last_words(sig);
    errno = saved;
    ::raise(sig);
}

void install(int sig, const sigset_t& mask) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;  // ignored or handled
    struct sigaction sa {};
    sa.sa_handler = remove_and_reraise;
    sa.sa_mask = mask;
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void remove_temp_files_on_signals() {
    // While one signal is handled the others wait.
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : kSignals) sigaddset(&mask, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&mask, sig);
    for (int sig : kSignals) install(sig, mask);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, mask);
    std::signal(SIGXFSZ, SIG_IGN);
}

void remove_temp_files_now() { remove_registered(); }

void say_on_signal(std::string_view before, std::string_view after) {
    g_before_size.store(0, std::memory_order_release);
    g_after_size.store(0, std::memory_order_release);
    before = before.substr(0, sizeof g_before);
    after = after.substr(0, sizeof g_after);
    std::memcpy(g_before, before.data(), before.size());
    std::memcpy(g_after, after.data(), after.size());
    g_after_size.store(int(after.size()), std::memory_order_release);
    g_before_size.store(int(before.size()), std::memory_order_release);
}

SignalEndsChild::SignalEndsChild(int pid) {
    if (pid <= 0) return;
    for (int i = 0; i < kChildren; ++i) {
        int expected = 0;
        if (g_children[i].compare_exchange_strong(expected, pid, std::memory_order_acq_rel)) {
            slot_ = i;
            return;
        }
    }
}

SignalEndsChild::~SignalEndsChild() {
    if (slot_ >= 0) g_children[slot_].store(0, std::memory_order_release);
}

void SignalCleanupPath::assign(const std::string& path) {
    reset();
    if (path.empty() || path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(kReady, std::memory_order_release);
        slot_ = i;
        return;
    }
}

void SignalCleanupPath::reset() {
    if (slot_ < 0) return;
    g_slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

SignalsHeld::SignalsHeld() {
    static_assert(sizeof before_ >= sizeof(sigset_t));
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(before_));
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(before_), nullptr); }

}  // namespace os
