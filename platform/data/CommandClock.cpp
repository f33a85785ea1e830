#include "platform/data/CommandClock.h"

#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/Interrupt.h"

namespace data {

namespace {

std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The one thread of the process that watches the clocks of SQLite
// connections: it reads their clocks and interrupts the connection of a
// command that is to stop. A clock leaves the watch (under its lock)
// before its connection may close, so the watch never touches a closed one.
class Watch {
public:
    static Watch& instance() {
        // Never destroyed: a clock may end during the program's exit.
        static Watch* watch = new Watch;
        return *watch;
    }

    void add(CommandClock* clock) {
        std::lock_guard lock(mutex_);
        clocks_.push_back(clock);
        if (!thread_.joinable()) {
            // The watch takes no signal: a program's handlers run on its own threads.
            sigset_t all, before;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &before);
            thread_ = std::thread([this] { run(); });
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
        wake_.notify_all();
    }

    void remove(CommandClock* clock) {
        std::lock_guard lock(mutex_);
        clocks_.erase(std::remove(clocks_.begin(), clocks_.end(), clock), clocks_.end());
    }

private:
    Watch() = default;

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (clocks_.empty()) {
                wake_.wait(lock, [this] { return !clocks_.empty(); });
                continue;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            for (CommandClock* clock : clocks_)
                if (clock->running_and_stop_wanted()) sqlite3_interrupt(clock->connection());
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<CommandClock*> clocks_;
    std::thread thread_;
};

}  // namespace

CommandClock::CommandClock(int seconds, sqlite3* db) : limit_(std::max(seconds, 0)), db_(db) {
    if (db_) {
        Watch::instance().add(this);
        watched_ = true;
    }
}

CommandClock::~CommandClock() { disarm(); }

void CommandClock::disarm() {
    if (!watched_) return;
    Watch::instance().remove(this);
    watched_ = false;
}

void CommandClock::start() { since_ = now(); }

void CommandClock::pause() {
    const std::int64_t since = since_.exchange(0);
    if (since != 0) before_ += now() - since;
}

CommandClock::Running::Running(CommandClock& clock) : clock_(clock) { clock_.start(); }

CommandClock::Running::~Running() { clock_.pause(); }

std::int64_t CommandClock::spent() const {
    const std::int64_t since = since_;
    return before_ + (since != 0 ? now() - since : 0);
}

bool CommandClock::stop_wanted() const {
    return os::interrupt_requested() || (limit_ > 0 && spent() >= std::int64_t(limit_) * 1000000000);
}

bool CommandClock::running_and_stop_wanted() const { return since_ != 0 && stop_wanted(); }

std::string CommandClock::reason() const {
    if (os::interrupt_requested()) return "the command was stopped (Ctrl-C)";
    return "the command ran past its time-out (" + std::to_string(limit_) + " s)";
}

}  // namespace data
