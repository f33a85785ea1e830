#pragma once
// The scratch folder of this test process (core-tests-XXXXXX under $TMPDIR),
// removed at exit, so that test runs of several worktrees or build passes
// never share files.

#include <csignal>
#include <string>
#include <sys/resource.h>

#include "tests/support/TestSupport.h"

inline std::string test_dir() { return test_support::process_dir("core-tests") + "/"; }

// The process's file-size limit lowered to `bytes` while the object lives (it
// holds for root too): a write past it fails with EFBIG instead of ending
// the process with SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_ {};
    void (*old_handler_)(int);
};
