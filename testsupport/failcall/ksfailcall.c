// A test-only fault injector, loaded with LD_PRELOAD (or linked into a
// test): the Nth call of one libc function on a matching path fails with a
// chosen errno, optionally every later one too. Configured by environment:
//
//   KS_FAILCALL        the call: open (open, openat, creat and their 64-bit
//                      and fortified forms), read, pread, write, pwrite,
//                      fsync, fdatasync, ftruncate, close, fclose, rename
//                      (rename, renameat, renameat2), link (link, linkat),
//                      unlink (unlink, unlinkat), mkdir (mkdir, mkdirat),
//                      fstat, lseek (with their 64-bit forms), stat (stat,
//                      lstat, fstatat, statx and their 64-bit forms: a
//                      status asked by name), access (access, faccessat,
//                      euidaccess, eaccess), opendir
//                      (opendir, fdopendir), readdir (readdir, readdir64:
//                      a listing that breaks off part way); and, on no
//                      path (counted only without KS_FAILCALL_PATH),
//                      pthread_create (answers the errno, EAGAIN as a
//                      process out of threads) and clock_gettime
//   KS_FAILCALL_AT     N: the Nth matching call fails (1 by default)
//   KS_FAILCALL_ERRNO  errno name (ENOSPC, EIO, ...) or number
//   KS_FAILCALL_LATER  "1": every matching call after the Nth fails too
//   KS_FAILCALL_SHORT  "1": read or pread does not fail but answers a short
//                      count, half the bytes asked (at least one), as a
//                      pipe, a FUSE or network file system may
//   KS_FAILCALL_PATH   only calls whose path (for a descriptor, what it is
//                      open on) contains this text count
//   KS_FAILCALL_LOG    a line "CALL N PATH" is appended here per failure
//
// A failed close or fclose still closes (as the kernel does on an error);
// every other failed call is not made. stdio writes its buffers through
// glibc's own write, which no preload sees: fclose stands for them.
// Under AddressSanitizer the preload needs
// ASAN_OPTIONS=verify_asan_link_order=0.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define KS_EXPORT __attribute__((visibility("default")))

static char g_call[32];
static uint64_t g_at = 1;
static int g_errno = EIO;
static int g_later = 0;
static int g_short = 0;
static char g_path[512];
static char g_log[512];
static _Atomic uint64_t g_seen;
static _Atomic uint64_t g_injected;

static const struct {
    const char* name;
    int value;
} kErrnos[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EROFS", EROFS},
               {"EDQUOT", EDQUOT}, {"EPERM", EPERM},   {"EFBIG", EFBIG},   {"EINTR", EINTR},
               {"ENOENT", ENOENT}, {"EEXIST", EEXIST}, {"EMFILE", EMFILE}, {"EXDEV", EXDEV},
               {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EINVAL", EINVAL}};

static void copyEnv(char* to, size_t size, const char* name)
{
    const char* v = getenv(name);
    to[0] = '\0';
    if (v) {
        strncpy(to, v, size - 1);
        to[size - 1] = '\0';
    }
}

KS_EXPORT int ks_failcall_configure(void)
{
    copyEnv(g_call, sizeof g_call, "KS_FAILCALL");
    copyEnv(g_path, sizeof g_path, "KS_FAILCALL_PATH");
    copyEnv(g_log, sizeof g_log, "KS_FAILCALL_LOG");
    const char* at = getenv("KS_FAILCALL_AT");
    g_at = at && *at ? strtoull(at, NULL, 10) : 1;
    const char* later = getenv("KS_FAILCALL_LATER");
    g_later = later && strcmp(later, "1") == 0;
    const char* shortCount = getenv("KS_FAILCALL_SHORT");
    g_short = shortCount && strcmp(shortCount, "1") == 0;
    const char* err = getenv("KS_FAILCALL_ERRNO");
    g_errno = EIO;
    if (err && *err) {
        g_errno = atoi(err);
        for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i)
            if (strcmp(err, kErrnos[i].name) == 0)
                g_errno = kErrnos[i].value;
    }
    atomic_store(&g_seen, 0);
    atomic_store(&g_injected, 0);
    return g_call[0] != '\0';
}

// How many failures were injected since the configuration.
KS_EXPORT uint64_t ks_failcall_injected(void)
{
    return atomic_load(&g_injected);
}

// How many calls matched (the call and the path) since the configuration,
// failed or not: armed at an N no run reaches, the count of a clean run.
KS_EXPORT uint64_t ks_failcall_seen(void)
{
    return atomic_load(&g_seen);
}

__attribute__((constructor)) static void configureAtLoad(void)
{
    ks_failcall_configure();
}

static void* real(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        abort();
    return f;
}
#define REAL(name)                         \
    static __typeof__(&name) real_##name; \
    if (!real_##name)                     \
    real_##name = (__typeof__(&name))real(#name)

// Where a descriptor points, by the kernel's own words (no call seen here).
static void fdPath(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void atPath(int dirfd, const char* path, char* out, size_t size)
{
    out[0] = '\0';
    if (!path)
        return;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char dir[4096];
    if (dirfd == AT_FDCWD) {
        const long n = syscall(SYS_getcwd, dir, sizeof dir);
        if (n <= 0)
            dir[0] = '\0';
    } else {
        fdPath(dirfd, dir, sizeof dir);
    }
    snprintf(out, size, "%s/%s", dir, path);
}

static void logFailure(const char* call, uint64_t n, const char* path)
{
    if (!g_log[0])
        return;
    char line[4400];
    const int len = snprintf(line, sizeof line, "%s %" PRIu64 " %s\n", call, n, path);
    const long fd = syscall(SYS_openat, AT_FDCWD, g_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (len > 0)
        (void)syscall(SYS_write, (int)fd, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
    syscall(SYS_close, (int)fd);
}

// True when this call is to fail (errno then set). `path` may be NULL
// with a descriptor (fd >= 0) or a directory and a relative path.
static int shouldFail(const char* family, int dirfd, const char* path, int fd)
{
    if (!g_call[0] || strcmp(g_call, family) != 0)
        return 0;
    // A short count only ever shortens reads: the other calls ignore it.
    if (g_short && strcmp(family, "read") != 0 && strcmp(family, "pread") != 0)
        return 0;
    char where[4400];
    if (path)
        atPath(dirfd, path, where, sizeof where);
    else if (fd >= 0)
        fdPath(fd, where, sizeof where);
    else
        where[0] = '\0';
    if (g_path[0] && !strstr(where, g_path))
        return 0;
    const uint64_t n = atomic_fetch_add(&g_seen, 1) + 1;
    if (n < g_at || (n > g_at && !g_later))
        return 0;
    atomic_fetch_add(&g_injected, 1);
    logFailure(family, n, where);
    if (!g_short)
        errno = g_errno;
    return 1;
}

// The count a read is made with: `n`, or with a short count armed, half of
// it when this call is the one (at least one byte, as a read that answers
// nothing would mean the end of the file). -1 when the call is to fail.
static ssize_t readCount(const char* family, int fd, size_t n)
{
    if (!shouldFail(family, AT_FDCWD, NULL, fd))
        return (ssize_t)n;
    if (!g_short)
        return -1;
    return (ssize_t)(n > 1 ? n / 2 : n);
}

static mode_t modeOf(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

#define OPEN_LIKE(name)                                   \
    KS_EXPORT int name(const char* path, int flags, ...)  \
    {                                                     \
        va_list ap;                                       \
        va_start(ap, flags);                              \
        const mode_t mode = modeOf(flags, ap);            \
        va_end(ap);                                       \
        if (shouldFail("open", AT_FDCWD, path, -1))       \
            return -1;                                    \
        REAL(name);       \
        return real_##name(path, flags, mode);            \
    }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                           \
    KS_EXPORT int name(int dirfd, const char* path, int flags, ...) \
    {                                                               \
        va_list ap;                                                 \
        va_start(ap, flags);                                        \
        const mode_t mode = modeOf(flags, ap);                      \
        va_end(ap);                                                 \
        if (shouldFail("open", dirfd, path, -1))                    \
            return -1;                                              \
        REAL(name);            \
        return real_##name(dirfd, path, flags, mode);               \
    }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

KS_EXPORT int __open_2(const char* path, int flags)
{
    return open(path, flags);
}
KS_EXPORT int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}
KS_EXPORT int __openat_2(int dirfd, const char* path, int flags)
{
    return openat(dirfd, path, flags);
}
KS_EXPORT int __openat64_2(int dirfd, const char* path, int flags)
{
    return openat64(dirfd, path, flags);
}
KS_EXPORT int creat(const char* path, mode_t mode)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
KS_EXPORT int creat64(const char* path, mode_t mode)
{
    return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

KS_EXPORT FILE* fopen(const char* path, const char* mode)
{
    if (shouldFail("open", AT_FDCWD, path, -1))
        return NULL;
    REAL(fopen);
    return real_fopen(path, mode);
}
KS_EXPORT FILE* fopen64(const char* path, const char* mode)
{
    if (shouldFail("open", AT_FDCWD, path, -1))
        return NULL;
    REAL(fopen64);
    return real_fopen64(path, mode);
}

KS_EXPORT ssize_t read(int fd, void* buf, size_t n)
{
    const ssize_t count = readCount("read", fd, n);
    if (count < 0)
        return -1;
    REAL(read);
    return real_read(fd, buf, (size_t)count);
}

#define PREAD_LIKE(name)                                              \
    KS_EXPORT ssize_t name(int fd, void* buf, size_t n, off_t offset) \
    {                                                                 \
        const ssize_t count = readCount("pread", fd, n);              \
        if (count < 0)                                                \
            return -1;                                                \
        REAL(name);                                                   \
        return real_##name(fd, buf, (size_t)count, offset);           \
    }
PREAD_LIKE(pread)
PREAD_LIKE(pread64)

#define FSTAT_LIKE(name, record)                      \
    KS_EXPORT int name(int fd, struct record* st)     \
    {                                                 \
        if (shouldFail("fstat", AT_FDCWD, NULL, fd))  \
            return -1;                                \
        REAL(name);                                   \
        return real_##name(fd, st);                   \
    }
FSTAT_LIKE(fstat, stat)
FSTAT_LIKE(fstat64, stat64)

#define STAT_LIKE(name, record)                                \
    KS_EXPORT int name(const char* path, struct record* st)    \
    {                                                          \
        if (shouldFail("stat", AT_FDCWD, path, -1))            \
            return -1;                                         \
        REAL(name);                                            \
        return real_##name(path, st);                          \
    }
STAT_LIKE(stat, stat)
STAT_LIKE(stat64, stat64)
STAT_LIKE(lstat, stat)
STAT_LIKE(lstat64, stat64)

#define FSTATAT_LIKE(name, record)                                                \
    KS_EXPORT int name(int dirfd, const char* path, struct record* st, int flags) \
    {                                                                             \
        if (shouldFail("stat", dirfd, path, -1))                                  \
            return -1;                                                            \
        REAL(name);                                                               \
        return real_##name(dirfd, path, st, flags);                               \
    }
FSTATAT_LIKE(fstatat, stat)
FSTATAT_LIKE(fstatat64, stat64)

KS_EXPORT int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* st)
{
    if (shouldFail("stat", dirfd, path, -1))
        return -1;
    REAL(statx);
    return real_statx(dirfd, path, flags, mask, st);
}

KS_EXPORT int access(const char* path, int mode)
{
    if (shouldFail("access", AT_FDCWD, path, -1))
        return -1;
    REAL(access);
    return real_access(path, mode);
}

KS_EXPORT int faccessat(int dirfd, const char* path, int mode, int flags)
{
    if (shouldFail("access", dirfd, path, -1))
        return -1;
    REAL(faccessat);
    return real_faccessat(dirfd, path, mode, flags);
}

#define EACCESS_LIKE(name)                                 \
    KS_EXPORT int name(const char* path, int mode)         \
    {                                                      \
        if (shouldFail("access", AT_FDCWD, path, -1))      \
            return -1;                                     \
        REAL(name);                                        \
        return real_##name(path, mode);                    \
    }
EACCESS_LIKE(euidaccess)
EACCESS_LIKE(eaccess)

#define LSEEK_LIKE(name)                                   \
    KS_EXPORT off_t name(int fd, off_t offset, int whence) \
    {                                                      \
        if (shouldFail("lseek", AT_FDCWD, NULL, fd))       \
            return -1;                                     \
        REAL(name);                                        \
        return real_##name(fd, offset, whence);            \
    }
LSEEK_LIKE(lseek)
LSEEK_LIKE(lseek64)

KS_EXPORT ssize_t write(int fd, const void* buf, size_t n)
{
    if (shouldFail("write", AT_FDCWD, NULL, fd))
        return -1;
    REAL(write);
    return real_write(fd, buf, n);
}

#define PWRITE_LIKE(name)                                                     \
    KS_EXPORT ssize_t name(int fd, const void* buf, size_t n, off_t offset)   \
    {                                                                         \
        if (shouldFail("pwrite", AT_FDCWD, NULL, fd))                         \
            return -1;                                                        \
        REAL(name);              \
        return real_##name(fd, buf, n, offset);                               \
    }
PWRITE_LIKE(pwrite)
PWRITE_LIKE(pwrite64)

KS_EXPORT int fsync(int fd)
{
    if (shouldFail("fsync", AT_FDCWD, NULL, fd))
        return -1;
    REAL(fsync);
    return real_fsync(fd);
}

KS_EXPORT int fdatasync(int fd)
{
    if (shouldFail("fdatasync", AT_FDCWD, NULL, fd))
        return -1;
    REAL(fdatasync);
    return real_fdatasync(fd);
}

#define FTRUNCATE_LIKE(name)                                \
    KS_EXPORT int name(int fd, off_t size)                  \
    {                                                       \
        if (shouldFail("ftruncate", AT_FDCWD, NULL, fd))    \
            return -1;                                      \
        REAL(name);                    \
        return real_##name(fd, size);                       \
    }
FTRUNCATE_LIKE(ftruncate)
FTRUNCATE_LIKE(ftruncate64)

KS_EXPORT int close(int fd)
{
    const int fail = shouldFail("close", AT_FDCWD, NULL, fd);
    const int err = errno;
    REAL(close);
    const int r = real_close(fd);
    if (!fail)
        return r;
    errno = err;
    return -1;
}

KS_EXPORT int fclose(FILE* fp)
{
    const int fail = fp && shouldFail("fclose", AT_FDCWD, NULL, fileno(fp));
    const int err = errno;
    REAL(fclose);
    const int r = real_fclose(fp);
    if (!fail)
        return r;
    errno = err;
    return EOF;
}

KS_EXPORT int rename(const char* from, const char* to)
{
    if (shouldFail("rename", AT_FDCWD, to, -1))
        return -1;
    REAL(rename);
    return real_rename(from, to);
}

KS_EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    if (shouldFail("rename", toDir, to, -1))
        return -1;
    REAL(renameat);
    return real_renameat(fromDir, from, toDir, to);
}

KS_EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (shouldFail("rename", toDir, to, -1))
        return -1;
    REAL(renameat2);
    return real_renameat2(fromDir, from, toDir, to, flags);
}

KS_EXPORT int link(const char* from, const char* to)
{
    if (shouldFail("link", AT_FDCWD, to, -1))
        return -1;
    REAL(link);
    return real_link(from, to);
}

KS_EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    if (shouldFail("link", toDir, to, -1))
        return -1;
    REAL(linkat);
    return real_linkat(fromDir, from, toDir, to, flags);
}

KS_EXPORT int unlink(const char* path)
{
    if (shouldFail("unlink", AT_FDCWD, path, -1))
        return -1;
    REAL(unlink);
    return real_unlink(path);
}

KS_EXPORT int unlinkat(int dirfd, const char* path, int flags)
{
    if (shouldFail("unlink", dirfd, path, -1))
        return -1;
    REAL(unlinkat);
    return real_unlinkat(dirfd, path, flags);
}

KS_EXPORT int mkdir(const char* path, mode_t mode)
{
    if (shouldFail("mkdir", AT_FDCWD, path, -1))
        return -1;
    REAL(mkdir);
    return real_mkdir(path, mode);
}

KS_EXPORT int mkdirat(int dirfd, const char* path, mode_t mode)
{
    if (shouldFail("mkdir", dirfd, path, -1))
        return -1;
    REAL(mkdirat);
    return real_mkdirat(dirfd, path, mode);
}

KS_EXPORT DIR* opendir(const char* path)
{
    if (shouldFail("opendir", AT_FDCWD, path, -1))
        return NULL;
    REAL(opendir);
    return real_opendir(path);
}

KS_EXPORT DIR* fdopendir(int fd)
{
    if (shouldFail("opendir", AT_FDCWD, NULL, fd))
        return NULL;
    REAL(fdopendir);
    return real_fdopendir(fd);
}

// A failed readdir answers no entry with errno set, as the kernel's error
// in the middle of a listing does; the entries after it are not read.
#define READDIR_LIKE(name, entry)                                  \
    KS_EXPORT struct entry* name(DIR* dir)                          \
    {                                                              \
        if (shouldFail("readdir", AT_FDCWD, NULL, dirfd(dir)))       \
            return NULL;                                           \
        REAL(name);                                                \
        return real_##name(dir);                                   \
    }
READDIR_LIKE(readdir, dirent)
READDIR_LIKE(readdir64, dirent64)

// pthread_create answers its error instead of setting errno.
KS_EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    if (shouldFail("pthread_create", AT_FDCWD, NULL, -1))
        return g_errno;
    REAL(pthread_create);
    return real_pthread_create(thread, attr, start, arg);
}

KS_EXPORT int clock_gettime(clockid_t clock, struct timespec* now)
{
    if (shouldFail("clock_gettime", AT_FDCWD, NULL, -1))
        return -1;
    REAL(clock_gettime);
    return real_clock_gettime(clock, now);
}
