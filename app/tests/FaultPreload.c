/* Faults for the backup program's runs, loaded before it (LD_PRELOAD) and
 * steered by the environment:
 *   TAMBLERO_FAULT_READ_EIO=PATH  every read of an open file whose path is
 *                                 PATH fails with EIO (a bad disk);
 *   TAMBLERO_FAULT_FLOCK=ENOLCK   every flock fails with ENOLCK (a network
 *                                 file system without a lock service). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int fails_to_read(int fd) {
    const char* path = getenv("TAMBLERO_FAULT_READ_EIO");
    if (path == NULL || *path == '\0' || fd < 0) return 0;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return 0;
    target[n] = '\0';
    return strcmp(target, path) == 0;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t count) {
    if (fails_to_read(fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(read)(fd, buf, count);
}

__attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    if (fails_to_read(fd)) {
        errno = EIO;
        return -1;
    }
    return NEXT(pread)(fd, buf, count, offset);
}

__attribute__((visibility("default"))) ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    if (fails_to_read(fd)) {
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

__attribute__((visibility("default"))) int flock(int fd, int operation) {
    const char* fault = getenv("TAMBLERO_FAULT_FLOCK");
    if (fault != NULL && strcmp(fault, "ENOLCK") == 0) {
        errno = ENOLCK;
        return -1;
    }
    return NEXT(flock)(fd, operation);
}
