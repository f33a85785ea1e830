#pragma once
// Runs a part of a platform/os test in a child process: to act as another
// account, to take a signal or a resource limit, to enter a namespace of its
// own, without touching the test's process.

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostest {

// `body`'s answer as the child's exit status (98: it threw); -1 when the
// child did not exit. With `uid` the child first becomes that account, its
// group of the same number and no other groups (root only; 99 when it
// cannot).
inline int in_child(const std::function<int()>& body, std::optional<uid_t> uid = std::nullopt) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        if (!uid || (::setgroups(0, nullptr) == 0 && ::setresgid(*uid, *uid, *uid) == 0 &&
                     ::setresuid(*uid, *uid, *uid) == 0)) {
            try {
                rc = body();
            } catch (...) {
                rc = 98;
            }
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ostest
