/* Write faults for archive-tool's runs that no file system gives on demand:
 * loaded before the tool (LD_PRELOAD) and steered by the environment.
 *   TAMBLERO_FAULT_WRITE=ERROR:PATTERN   every write into a file whose path
 *                                        matches PATTERN (fnmatch) fails with
 *                                        ERROR: EIO (a bad disk) or ENOSPC (a
 *                                        full one).
 * Off while the variable is unset. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* The error a write into fd fails with, or 0. */
static int fault_of(int fd) {
    const char* spec = getenv("TAMBLERO_FAULT_WRITE");
    if (spec == NULL || fd < 0) return 0;
    const char* colon = strchr(spec, ':');
    if (colon == NULL) return 0;
    int error = 0;
    if (strncmp(spec, "EIO", (size_t)(colon - spec)) == 0) error = EIO;
    if (strncmp(spec, "ENOSPC", (size_t)(colon - spec)) == 0) error = ENOSPC;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return fnmatch(colon + 1, path, 0) == 0 ? error : 0;
}

#define FAIL_IF_FAULT(fd)              \
    do {                               \
        const int error = fault_of(fd); \
        if (error != 0) {              \
            errno = error;             \
            return -1;                 \
        }                              \
    } while (0)

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t count) {
    FAIL_IF_FAULT(fd);
    return NEXT(write)(fd, buf, count);
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* iov, int count) {
    FAIL_IF_FAULT(fd);
    return NEXT(writev)(fd, iov, count);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
    FAIL_IF_FAULT(fd);
    return NEXT(pwrite)(fd, buf, count, at);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buf, size_t count, off_t at) {
    FAIL_IF_FAULT(fd);
    return NEXT(pwrite64)(fd, buf, count, at);
}

__attribute__((visibility("default"))) ssize_t copy_file_range(int in, off_t* in_at, int out, off_t* out_at,
                                                               size_t count, unsigned flags) {
    FAIL_IF_FAULT(out);
    return NEXT(copy_file_range)(in, in_at, out, out_at, count, flags);
}
