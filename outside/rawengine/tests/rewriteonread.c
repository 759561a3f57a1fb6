// A test-only library, loaded with LD_PRELOAD into a program that reads a
// raw file: right before the program's first pread of that file at a
// given byte, another file's bytes are written over it in place, as `dd
// conv=notrunc` (or a copy onto a share) run at that moment would. So a
// test makes a file change between the open that read its index and the
// read of a scan, at the same place every run. Configured by environment:
//
//   KS_REWRITE_PATH  the file (a read of a descriptor open on it counts)
//   KS_REWRITE_AT    the byte a pread starts at that sets it off
//   KS_REWRITE_WITH  the file whose bytes are written over it, from byte 0
//
// Under AddressSanitizer the preload needs ASAN_OPTIONS=
// verify_asan_link_order=0.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define KS_EXPORT __attribute__((visibility("default")))

static int g_done;

// True when `fd` is open on the file named by KS_REWRITE_PATH.
static int onTheFile(int fd)
{
    const char* path = getenv("KS_REWRITE_PATH");
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (!path || n <= 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, path) == 0;
}

static void rewriteBefore(int fd, off_t offset)
{
    const char* at = getenv("KS_REWRITE_AT");
    const char* with = getenv("KS_REWRITE_WITH");
    if (g_done || !at || !with || offset != (off_t)strtoll(at, NULL, 10) || !onTheFile(fd))
        return;
    g_done = 1;
    const int in = open(with, O_RDONLY | O_CLOEXEC);
    const int out = open(getenv("KS_REWRITE_PATH"), O_WRONLY | O_CLOEXEC);
    char buffer[65536];
    ssize_t got;
    off_t to = 0;
    while (in >= 0 && out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0) {
        ssize_t (*real)(int, const void*, size_t, off_t) =
            (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
        if (real(out, buffer, (size_t)got, to) != got)
            break;
        to += got;
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}

#define PREAD_LIKE(name)                                                                                   \
    KS_EXPORT ssize_t name(int fd, void* buf, size_t n, off_t offset)                                      \
    {                                                                                                      \
        rewriteBefore(fd, offset);                                                                         \
        ssize_t (*real)(int, void*, size_t, off_t) = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, #name); \
        return real(fd, buf, n, offset);                                                                   \
    }
PREAD_LIKE(pread)
PREAD_LIKE(pread64)
