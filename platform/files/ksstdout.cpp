#include "ksstdout.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ks {

namespace {

// Why a write to standard output fails now, for a failure whose own
// reason is gone: stdio drops a buffer it could not write, so when the
// program's last write was the one that failed (a large write, or a
// flush of its own), the last flush has nothing left to fail with. A
// pipe without a reader, the device that is always full, a file at the
// process's size limit and a file system without a free block fail every
// write; 0 when none holds.
int reasonFromState()
{
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0)
        return errno;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) ? EPIPE : 0;
    }
    if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7))  // /dev/full
        return ENOSPC;
    if (!S_ISREG(st.st_mode))
        return 0;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(st.st_size) >= limit.rlim_cur)
        return EFBIG;
    struct statvfs fs {};
    if (::fstatvfs(STDOUT_FILENO, &fs) == 0 && (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0)
        return ENOSPC;
    return 0;
}

// Ends the process as a write into a pipe without a reader ends it when
// SIGPIPE keeps its default action: by the signal, without a word.
void endByBrokenPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
}

}  // namespace

int finishStandardOutput(const char* program, int status, int failedStatus)
{
    // std::cout writes through stdout's buffer unless the program took it
    // off stdio; flushed first, its bytes are in stdout's buffer or out.
    errno = 0;
    std::cout.flush();
    int reason = std::cout.fail() ? errno : 0;
    errno = 0;
    if (std::fflush(stdout) != 0 && errno != 0)
        reason = errno;
    if (!std::cout.fail() && !std::ferror(stdout))
        return status;
    if (reason == 0)
        reason = reasonFromState();
    if (reason == EPIPE) {
        endByBrokenPipe();
        return std::max(status, failedStatus);
    }
    std::fprintf(stderr, "%s: standard output: %s\n", program,
                 reason != 0 ? std::strerror(reason) : "an earlier write failed");
    return std::max(status, failedStatus);
}

}  // namespace ks
