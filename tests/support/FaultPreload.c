/* Faults that no file system gives on demand, for runs of the programs
 * (tamblero-backup, archive-tool): loaded before the program (LD_PRELOAD) and
 * steered by the environment. Each fault is off while its variable is unset.
 *   TAMBLERO_FAULT_WRITE=ERROR:PATTERN  every write into a file whose path
 *                                    matches PATTERN (fnmatch) fails with
 *                                    ERROR: EIO (a bad disk) or ENOSPC (a
 *                                    full one);
 *   TAMBLERO_FAULT_READ_EIO=PATH     every read of an open file whose path is
 *                                    PATH fails with EIO (a bad disk);
 *   TAMBLERO_FAULT_FLOCK=ENOLCK      every flock fails with ENOLCK (a network
 *                                    file system without a lock service);
 *   TAMBLERO_FAULT_FSYNC_DIR=DIR     a sync of the folder DIR fails with EIO
 *                                    (a disk that lost the folder's entries);
 *   TAMBLERO_FAULT_TRASHINFO=ERROR   every write of a file whose name ends in
 *                                    ".trashinfo" fails with ERROR (ENOSPC or
 *                                    EIO); SIGTERM: the write is done, and
 *                                    the process gets SIGTERM right after;
 *   TAMBLERO_FAULT_RENAME_INTO=DIR   a rename into the folder DIR fails with
 *   TAMBLERO_FAULT_RENAME=ERROR      ERROR (EIO); SIGTERM: the process gets
 *                                    SIGTERM just before it, and it is done;
 *   TAMBLERO_FAULT_PREAD_EIO=PATH    only positioned reads (pread) of PATH
 *                                    fail with EIO (a sector that goes bad
 *                                    after the file was first read through);
 *   TAMBLERO_FAULT_TERM_AFTER_CREATE=PATTERN  the process gets SIGTERM right
 *                                    after it makes a new file whose name
 *                                    matches PATTERN (fnmatch);
 *   TAMBLERO_FAULT_WRITE_CENTRAL=PATTERN  a write into a file whose name
 *                                    matches PATTERN of bytes holding a ZIP
 *                                    central record's signature fails with
 *                                    ENOSPC (the disk fills as the archive's
 *                                    directory is written);
 *   TAMBLERO_FAULT_REOPEN=PATTERN    opening for writing a file that is
 *                                    there (no O_CREAT) whose name matches
 *                                    PATTERN fails with EACCES (a finished
 *                                    temporary file that cannot be opened
 *                                    again);
 *   TAMBLERO_FAULT_UNLINK=PATTERN    removing a file whose name matches
 *                                    PATTERN fails with EPERM (an
 *                                    append-only folder);
 *   TAMBLERO_FAULT_WAIT_FILE=FILE    where a call told to wait waits: it
 *                                    makes FILE and waits while FILE is
 *                                    there (at most 60 s), once per run,
 *                                    so a test looks at the run at that
 *                                    moment and then removes FILE to let
 *                                    it go on. Told to wait: a rename of
 *                                    a file whose name matches
 *                                    TAMBLERO_FAULT_WAIT_RENAME=PATTERN,
 *                                    and the removal of a file whose name
 *                                    matches TAMBLERO_FAULT_WAIT_UNLINK=
 *                                    PATTERN;
 *   TAMBLERO_FAULT_REPLACE_READ=PATH once a file whose path is PATH has
 *   TAMBLERO_FAULT_REPLACE_WITH=NEW  been read from and closed, NEW is
 *                                    renamed over PATH (a new version of
 *                                    the file saved while the program
 *                                    runs). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* The path an open descriptor stands for, or "" (AT_FDCWD: the current folder). */
static void path_of(int fd, char* out, size_t size) {
    char link[64];
    if (fd == AT_FDCWD) snprintf(link, sizeof link, "/proc/self/cwd");
    else snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n < 0 ? 0 : n] = '\0';
}

static int error_named(const char* name) {
    if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (strcmp(name, "EIO") == 0) return EIO;
    return 0;
}

/* Reads of one file. */

static int fails_to_read(int fd) {
    const char* path = getenv("TAMBLERO_FAULT_READ_EIO");
    if (path == NULL || *path == '\0' || fd < 0) return 0;
    char target[PATH_MAX];
    path_of(fd, target, sizeof target);
    return strcmp(target, path) == 0;
}

/* The descriptor of the file to replace once it has been read (-1: none). */
static int replace_after_close = -1;

static int is_path(int fd, const char* name) {
    const char* path = getenv(name);
    if (path == NULL || *path == '\0' || fd < 0) return 0;
    char target[PATH_MAX];
    path_of(fd, target, sizeof target);
    return strcmp(target, path) == 0;
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t count) {
    if (fails_to_read(fd)) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = NEXT(read)(fd, buf, count);
    if (n > 0 && replace_after_close < 0 && is_path(fd, "TAMBLERO_FAULT_REPLACE_READ")) replace_after_close = fd;
    return n;
}

__attribute__((visibility("default"))) int close(int fd) {
    const int closed = NEXT(close)(fd);
    if (fd == replace_after_close) {
        static int replaced = 0;
        const char* with = getenv("TAMBLERO_FAULT_REPLACE_WITH");
        if (!replaced && with != NULL) NEXT(rename)(with, getenv("TAMBLERO_FAULT_REPLACE_READ"));
        replaced = 1;
    }
    return closed;
}

static int fails_to_pread(int fd) {
    const char* path = getenv("TAMBLERO_FAULT_PREAD_EIO");
    if (path == NULL || *path == '\0' || fd < 0) return fails_to_read(fd);
    char target[PATH_MAX];
    path_of(fd, target, sizeof target);
    return strcmp(target, path) == 0 || fails_to_read(fd);
}

__attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    if (fails_to_pread(fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread)(fd, buf, count, offset);
}

__attribute__((visibility("default"))) ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    if (fails_to_pread(fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread64)(fd, buf, count, offset);
}

__attribute__((visibility("default"))) ssize_t readv(int fd, const struct iovec* iov, int count) {
    if (fails_to_read(fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(readv)(fd, iov, count);
}

/* Locks. */

__attribute__((visibility("default"))) int flock(int fd, int operation) {
    const char* fault = getenv("TAMBLERO_FAULT_FLOCK");
    if (fault != NULL && strcmp(fault, "ENOLCK") == 0) {
        errno = ENOLCK;
        return -1;
    }
    return NEXT(flock)(fd, operation);
}

/* The packing step's commit and hand-off: the folder's sync, the trash's
 * .trashinfo file and the move into the trash. */

__attribute__((visibility("default"))) int fsync(int fd) {
    const char* dir = getenv("TAMBLERO_FAULT_FSYNC_DIR");
    struct stat st;
    if (dir != NULL && *dir != '\0' && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char path[PATH_MAX];
        path_of(fd, path, sizeof path);
        if (strcmp(path, dir) == 0) {
            errno = EIO;
            return -1;
        }
    }
    return NEXT(fsync)(fd);
}

static int name_matches(const char* name, const char* path);

/* The error every write into fd fails with (TAMBLERO_FAULT_WRITE), or 0. */
static int write_fault_of(int fd) {
    const char* fault = getenv("TAMBLERO_FAULT_WRITE");
    if (fault == NULL || fd < 0) return 0;
    const char* colon = strchr(fault, ':');
    if (colon == NULL) return 0;
    char error[16];
    snprintf(error, sizeof error, "%.*s", (int)(colon - fault), fault);
    char path[PATH_MAX];
    path_of(fd, path, sizeof path);
    return path[0] != '\0' && fnmatch(colon + 1, path, 0) == 0 ? error_named(error) : 0;
}

#define FAIL_ON_WRITE_FAULT(fd)              \
    do {                                     \
        const int error = write_fault_of(fd); \
        if (error != 0) {                    \
            errno = error;                   \
            return -1;                       \
        }                                    \
    } while (0)

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buf, size_t count, off_t at) {
    FAIL_ON_WRITE_FAULT(fd);
    return NEXT(pwrite)(fd, buf, count, at);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t at) {
    FAIL_ON_WRITE_FAULT(fd);
    return NEXT(pwrite64)(fd, buf, count, at);
}

__attribute__((visibility("default"))) ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at,
                                                               size_t count, unsigned int flags) {
    FAIL_ON_WRITE_FAULT(out);
    return NEXT(copy_file_range)(in, in_at, out, out_at, count, flags);
}

/* Whether a write of buf into fd is one of the archive's directory. */
static int central_write_fails(int fd, const void* buf, size_t count) {
    if (getenv("TAMBLERO_FAULT_WRITE_CENTRAL") == NULL) return 0;
    static const char kCentral[] = "PK\x01\x02";
    if (memmem(buf, count, kCentral, 4) == NULL) return 0;
    char path[PATH_MAX];
    path_of(fd, path, sizeof path);
    return name_matches("TAMBLERO_FAULT_WRITE_CENTRAL", path);
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* iov, int count) {
    FAIL_ON_WRITE_FAULT(fd);
    for (int i = 0; i < count; ++i) {
        if (central_write_fails(fd, iov[i].iov_base, iov[i].iov_len)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return NEXT(writev)(fd, iov, count);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t count) {
    FAIL_ON_WRITE_FAULT(fd);
    if (central_write_fails(fd, buf, count)) {
        errno = ENOSPC;
        return -1;
    }
    const char* fault = getenv("TAMBLERO_FAULT_TRASHINFO");
    if (fault != NULL && (error_named(fault) != 0 || strcmp(fault, "SIGTERM") == 0)) {
        static const char kEnd[] = ".trashinfo";
        char path[PATH_MAX];
        path_of(fd, path, sizeof path);
        const size_t n = strlen(path);
        if (n >= sizeof kEnd - 1 && strcmp(path + n - (sizeof kEnd - 1), kEnd) == 0) {
            if (strcmp(fault, "SIGTERM") == 0) {
                const ssize_t written = NEXT(write)(fd, buf, count);
                raise(SIGTERM);
                return written;
            }
            errno = error_named(fault);
            return -1;
        }
    }
    return NEXT(write)(fd, buf, count);
}

/* Waits where a test told the run to (TAMBLERO_FAULT_WAIT_FILE). */
static void wait_here(void) {
    static int waited = 0;
    const char* file = getenv("TAMBLERO_FAULT_WAIT_FILE");
    if (file == NULL || *file == '\0' || waited) return;
    waited = 1;
    const int fd = NEXT(open)(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    for (int i = 0; i < 1200 && access(file, F_OK) == 0; ++i) usleep(50000);
}

/* Whether a rename to `to` (in the folder `to_dir`) is to fail; sets errno. */
static int rename_fails(int to_dir, const char* to) {
    const char* dir = getenv("TAMBLERO_FAULT_RENAME_INTO");
    const char* fault = getenv("TAMBLERO_FAULT_RENAME");
    if (dir == NULL || *dir == '\0' || fault == NULL) return 0;
    char path[2 * PATH_MAX + 2];
    if (to[0] == '/') {
        snprintf(path, sizeof path, "%s", to);
    } else {
        char folder[PATH_MAX];
        path_of(to_dir, folder, sizeof folder);
        snprintf(path, sizeof path, "%s/%s", folder, to);
    }
    char* slash = strrchr(path, '/');
    if (slash == NULL) return 0;
    *slash = '\0';
    if (strcmp(path, dir) != 0) return 0;
    if (strcmp(fault, "SIGTERM") == 0) {
        raise(SIGTERM);
        return 0;
    }
    errno = error_named(fault) ? error_named(fault) : EIO;
    return 1;
}

__attribute__((visibility("default"))) int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                                     unsigned int flags) {
    if (name_matches("TAMBLERO_FAULT_WAIT_RENAME", from)) wait_here();
    if (rename_fails(to_dir, to)) return -1;
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}

__attribute__((visibility("default"))) int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (name_matches("TAMBLERO_FAULT_WAIT_RENAME", from)) wait_here();
    if (rename_fails(to_dir, to)) return -1;
    return NEXT(renameat)(from_dir, from, to_dir, to);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    if (name_matches("TAMBLERO_FAULT_WAIT_RENAME", from)) wait_here();
    if (rename_fails(AT_FDCWD, to)) return -1;
    return NEXT(rename)(from, to);
}

/* New files and removals. */

/* Whether the last part of `path` matches the pattern in variable `name`. */
static int name_matches(const char* name, const char* path) {
    const char* pattern = getenv(name);
    if (pattern == NULL || *pattern == '\0' || path == NULL) return 0;
    const char* slash = strrchr(path, '/');
    return fnmatch(pattern, slash ? slash + 1 : path, 0) == 0;
}

static void after_open(int fd, int flags, const char* path) {
    if (fd >= 0 && (flags & O_CREAT) && name_matches("TAMBLERO_FAULT_TERM_AFTER_CREATE", path)) raise(SIGTERM);
}

/* Whether an open of a file that is there, for writing, fails (TAMBLERO_FAULT_REOPEN). */
static int reopen_fails(int flags, const char* path) {
    return !(flags & O_CREAT) && (flags & O_ACCMODE) != O_RDONLY && !(flags & O_PATH) &&
           name_matches("TAMBLERO_FAULT_REOPEN", path);
}

/* open, open64, openat and openat64 alike: the mode is there only for a file
 * that may be made. */
#define OPEN_WRAPPER(fn, PARAMS, ARGS)                                           \
    __attribute__((visibility("default"))) int fn PARAMS {                       \
        va_list list;                                                            \
        va_start(list, flags);                                                   \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(list, mode_t) : 0; \
        va_end(list);                                                            \
        if (reopen_fails(flags, path)) {                                         \
            errno = EACCES;                                                      \
            return -1;                                                           \
        }                                                                        \
        const int fd = NEXT(fn) ARGS;                                            \
        after_open(fd, flags, path);                                             \
        return fd;                                                               \
    }

OPEN_WRAPPER(open, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WRAPPER(open64, (const char* path, int flags, ...), (path, flags, mode))
OPEN_WRAPPER(openat, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))
OPEN_WRAPPER(openat64, (int dir, const char* path, int flags, ...), (dir, path, flags, mode))

__attribute__((visibility("default"))) int unlink(const char* path) {
    if (name_matches("TAMBLERO_FAULT_WAIT_UNLINK", path)) wait_here();
    if (name_matches("TAMBLERO_FAULT_UNLINK", path)) {
        errno = EPERM;
        return -1;
    }
    return NEXT(unlink)(path);
}

__attribute__((visibility("default"))) int unlinkat(int dir, const char* path, int flags) {
    if (name_matches("TAMBLERO_FAULT_WAIT_UNLINK", path)) wait_here();
    if (name_matches("TAMBLERO_FAULT_UNLINK", path)) {
        errno = EPERM;
        return -1;
    }
    return NEXT(unlinkat)(dir, path, flags);
}
