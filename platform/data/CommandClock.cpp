#include "platform/data/CommandClock.h"

#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/Interrupt.h"
#include "platform/os/OpenFiles.h"

namespace data {

namespace {

// The clock of the command running on this thread (start() to pause()).
thread_local const CommandClock* running_here = nullptr;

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
        start();
        wake_.notify_all();
    }

    void remove(CommandClock* clock) {
        std::lock_guard lock(mutex_);
        clocks_.erase(std::remove(clocks_.begin(), clocks_.end(), clock), clocks_.end());
    }

    void add(ConnectWatch* connect) {
        std::lock_guard lock(mutex_);
        connects_.push_back(connect);
        start();
        wake_.notify_all();
    }

    void remove(ConnectWatch* connect) {
        std::lock_guard lock(mutex_);
        connects_.erase(std::remove(connects_.begin(), connects_.end(), connect), connects_.end());
    }

private:
    Watch() = default;

    // Under the lock.
    void start() {
        if (thread_.joinable()) return;
        // The watch takes no signal: a program's handlers run on its own threads.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (clocks_.empty() && connects_.empty()) {
                wake_.wait(lock, [this] { return !clocks_.empty() || !connects_.empty(); });
                continue;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            for (CommandClock* clock : clocks_) {
                if (!clock->running_and_stop_wanted()) continue;
                if (clock->connection()) sqlite3_interrupt(clock->connection());
                if (!clock->sockets().empty()) shut_down_sockets(clock->sockets());
            }
            for (ConnectWatch* connect : connects_) connect->check();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<CommandClock*> clocks_;
    std::vector<ConnectWatch*> connects_;
    std::thread thread_;
};

}  // namespace

CommandClock::CommandClock(int seconds, sqlite3* db, std::vector<unsigned long> sockets)
    : limit_(std::max(seconds, 0)), db_(db), sockets_(std::move(sockets)) {
    if (db_ || !sockets_.empty()) {
        Watch::instance().add(this);
        watched_ = true;
    }
}

CommandClock::~CommandClock() {
    disarm();
    if (running_here == this) running_here = nullptr;
}

void CommandClock::disarm() {
    if (!watched_) return;
    Watch::instance().remove(this);
    watched_ = false;
}

void CommandClock::start() {
    since_ = now();
    running_here = this;
}

void CommandClock::pause() {
    const std::int64_t since = since_.exchange(0);
    if (since != 0) before_ += now() - since;
    if (running_here == this) running_here = nullptr;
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
    if (os::interrupt_requested()) return "the command was stopped (" + os::interrupt_name() + ")";
    return "the command ran past its time-out (" + std::to_string(limit_) + " s)";
}

namespace {

// The file system layer SQLite opened files through before, and the same
// with its sleep made to end early (stop_lock_waits_with_their_command).
sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs stoppable_vfs;

// SQLite's busy handler sleeps between its tries on a locked file, and
// counts its time by the sleeps it asked for: a sleep that ends at once
// ends the wait, which then fails as a locked file ("database is locked").
int stoppable_sleep(sqlite3_vfs*, int microseconds) {
    if (os::interrupt_requested() || (running_here && running_here->stop_wanted())) return microseconds;
    return base_vfs->xSleep(base_vfs, microseconds);
}

}  // namespace

void stop_lock_waits_with_their_command() {
    static std::once_flag once;
    std::call_once(once, [] {
        base_vfs = sqlite3_vfs_find(nullptr);
        if (!base_vfs) return;
        stoppable_vfs = *base_vfs;
        stoppable_vfs.pNext = nullptr;
        stoppable_vfs.zName = "tamblero-stoppable";
        stoppable_vfs.xSleep = stoppable_sleep;
        sqlite3_vfs_register(&stoppable_vfs, 1);
    });
}

namespace {

// The network sockets of the process: descriptor and inode.
std::vector<std::pair<int, unsigned long>> network_sockets() {
    std::vector<std::pair<int, unsigned long>> out;
    for (const int fd : os::open_handles()) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        int domain = 0;
        socklen_t size = sizeof domain;
        if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) continue;
        if (domain == AF_INET || domain == AF_INET6) out.emplace_back(fd, static_cast<unsigned long>(st.st_ino));
    }
    return out;
}

}  // namespace

void shut_down_sockets(const std::vector<unsigned long>& inodes) {
    if (inodes.empty()) return;
    for (const auto& [fd, inode] : network_sockets())
        if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) ::shutdown(fd, SHUT_RDWR);
}

ConnectWatch::ConnectWatch(int seconds)
    : seconds_(seconds), deadline_(now() + (std::int64_t(std::max(seconds, 0)) + 1) * 1000000000) {
    for (const auto& [fd, inode] : network_sockets()) before_.push_back(inode);
    Watch::instance().add(this);
    watched_ = true;
}

ConnectWatch::~ConnectWatch() { finish(); }

void ConnectWatch::finish() {
    if (!watched_) return;
    Watch::instance().remove(this);
    watched_ = false;
}

void ConnectWatch::check() {
    if (state_ == kRunning) {
        if (os::interrupt_requested())
            state_ = kInterrupted;
        else if (now() >= deadline_)
            state_ = kTimedOut;
        else
            return;
    }
    // A socket opened since the connect began is the driver's: shut down,
    // it ends the driver's wait on it. (The descriptor stays the driver's
    // to close.)
    for (const auto& [fd, inode] : network_sockets())
        if (std::find(before_.begin(), before_.end(), inode) == before_.end()) ::shutdown(fd, SHUT_RDWR);
}

std::vector<unsigned long> ConnectWatch::opened() const {
    std::vector<unsigned long> out;
    for (const auto& [fd, inode] : network_sockets())
        if (std::find(before_.begin(), before_.end(), inode) == before_.end()) out.push_back(inode);
    return out;
}

std::string connection_stopped_text() { return "the connection was stopped (" + os::interrupt_name() + ")"; }

std::string ConnectWatch::stopped() const {
    switch (state_.load()) {
        case kTimedOut:
            return "the server did not complete the login within the login time-out (" + std::to_string(seconds_) +
                   (seconds_ == 1 ? " second)" : " seconds)");
        case kInterrupted: return connection_stopped_text();
        default: return {};
    }
}

}  // namespace data
