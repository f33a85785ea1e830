#pragma once
// The time a database spends on one command, and what stops a command that
// has had its time or that Ctrl-C asked to stop. The clock runs only while
// the data layer waits on the database for the command (running it,
// fetching its rows), never while the caller works through rows it has.
//
// A command on a SQLite connection is stopped by the SQLite engine itself:
// a watch thread, which only reads the clocks, calls sqlite3_interrupt on
// the connection of a clock that ran out (documented safe from any thread
// while the connection is open; the statement then fails, and a change it
// was making is rolled back). A command on a connection over the network
// (FreeTDS) is stopped by its link: the watch shuts down the connection's
// sockets, so that the driver's wait on the server ends at once whatever
// the server sends (a reply that trickles in a byte at a time never lets
// the driver's own query time-out run out) and the server, which loses the
// session, rolls back what the command was changing. Nothing is ever
// cancelled from a second thread through ODBC (the SQLite driver's SQLCancel
// frees a statement under a fetch running on another thread).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/DBErrors.h"

struct sqlite3;

namespace data {

// A command or a connect stopped before its end: it ran past its
// time-out, or Ctrl-C (or another signal the program notes, os::Interrupt)
// asked the program to stop.
class ECommandStopped : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class CommandClock {
public:
    // `seconds` 0 (or less): no time limit, only Ctrl-C stops the command.
    // `db`: the SQLite connection the command runs on, interrupted when the
    // command is to stop; it must stay open until disarm() (or the end of
    // the clock). `sockets`: the network sockets of the connection the
    // command runs on (by inode, ConnectWatch::opened()), shut down when
    // the command is to stop.
    CommandClock(int seconds, sqlite3* db, std::vector<unsigned long> sockets = {});
    ~CommandClock();
    CommandClock(const CommandClock&) = delete;
    CommandClock& operator=(const CommandClock&) = delete;

    // The connection is about to close: the watch no longer touches it.
    void disarm();

    // The database works on the command from start() to pause() (the
    // clock stands while the caller holds rows); the watch interrupts only
    // a running command.
    void start();
    void pause();
    // start() to pause() as a scope.
    class Running {
    public:
        explicit Running(CommandClock& clock);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        CommandClock& clock_;
    };

    // The command is to stop: its time ran out, or Ctrl-C asked to stop.
    bool stop_wanted() const;
    // Why, as a sentence for the user: "the command ran past its time-out
    // (N s)" or "the command was stopped (Ctrl-C)" ("(SIGTERM)", ...).
    std::string reason() const;
    int limit() const { return limit_; }

    // Running and to stop: what the watch interrupts.
    bool running_and_stop_wanted() const;
    sqlite3* connection() const { return db_; }
    const std::vector<unsigned long>& sockets() const { return sockets_; }

private:
    std::int64_t spent() const;
    const int limit_;
    sqlite3* const db_;
    const std::vector<unsigned long> sockets_;
    // Read by the watch thread: nanoseconds spent before the running
    // stretch, and when that stretch began (0: not running).
    std::atomic<std::int64_t> before_{0}, since_{0};
    bool watched_ = false;
};

// Makes every wait of SQLite on a file another connection holds locked (the
// busy handler's sleeps, through the default file system layer) end at once
// when Ctrl-C (or another noted signal) asked to stop, or when the clock of
// the command running on that thread has run out: SQLite's
// sqlite3_interrupt does not end such a wait, which lasts the busy time-out
// (the login time-out on the SQLite driver's connection, 15 s on a file
// read directly). Called before SQLite connections are opened; once is
// enough.
void stop_lock_waits_with_their_command();

// Shuts down the process's network sockets of these inodes (the
// descriptors stay open, their owner's to close): a driver's wait on one
// ends at once. A command that stopped over a network connection has its
// link cut so before its statement is freed (FreeTDS would send the server
// a cancel and wait for the answer).
void shut_down_sockets(const std::vector<unsigned long>& inodes);

// How a connect stopped by Ctrl-C (or another noted signal) is said: "the
// connection was stopped (Ctrl-C)".
std::string connection_stopped_text();

// A driver's connect, bounded: once `seconds` have passed from its start,
// and a second more so that the driver's own login time-out speaks first,
// or once Ctrl-C (or another noted signal) asked to stop, the watch thread
// shuts down the network connections the process opened since the connect
// began, again every tenth of a second until the connect returns; the
// driver, whose reads then end, fails at once. (FreeTDS without a protocol
// version falls back, when no answer comes, to older protocols whose login
// waits for a reply without end, whatever its time-outs; its waits go on
// through a signal.) The driver itself closes what was shut down.
class ConnectWatch {
public:
    explicit ConnectWatch(int seconds);
    ~ConnectWatch();
    ConnectWatch(const ConnectWatch&) = delete;
    ConnectWatch& operator=(const ConnectWatch&) = delete;

    // The connect returned: the watch no longer touches it.
    void finish();
    // Whether the watch ended the connect, and why: "the server did not
    // complete the login within the login time-out (N s)", "the connection
    // was stopped (Ctrl-C)"; "" when it did not.
    std::string stopped() const;
    bool interrupted() const { return state_ == kInterrupted; }
    // The network sockets (by inode) the process opened since the connect
    // began and still holds: the connection's, once it is made.
    std::vector<unsigned long> opened() const;

    // Called by the watch thread.
    void check();

private:
    enum State { kRunning, kTimedOut, kInterrupted };
    const int seconds_;
    const std::int64_t deadline_;
    std::vector<unsigned long> before_;  // the sockets open before, by inode
    std::atomic<int> state_{kRunning};
    bool watched_ = false;
};

}  // namespace data
