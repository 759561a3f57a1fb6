// What the standard-output tests share: a child process whose standard
// error goes to a file, and how it ended.
#pragma once

#include "kstest.h"

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace stdouttest {

struct Ended {
    int signal = 0;  // the signal that ended the child, or 0
    int status = -1;
    std::string err;
};

// The file a child's standard error goes to.
inline std::string errFile()
{
    return ks::test::tempDir() + "/stderr.txt";
}

// In the child: standard input from /dev/null, standard error into
// errFile(); exits 90 when it cannot.
inline void redirectInAndErr()
{
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int err = ::open(errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || err < 0 || ::dup2(in, 0) != 0 || ::dup2(err, 2) != 2)
        ::_exit(90);
}

// In the child: standard output on `path`, opened for writing; exits 90
// when it cannot.
inline void stdoutOn(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, 1) != 1)
        ::_exit(90);
    ::close(fd);
}

// In the child: standard output on a pipe whose reader is gone, SIGPIPE
// with `action` (SIG_DFL, as a shell starts the programs of a pipeline;
// SIG_IGN, as a parent may leave it, so a write fails with EPIPE).
inline void stdoutOnAClosedPipe(void (*action)(int))
{
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], 1) != 1)
        ::_exit(90);
    ::close(ends[0]);
    ::close(ends[1]);
    std::signal(SIGPIPE, action);
}

// In the child: the files it writes end at `bytes`, and a write past them
// fails with EFBIG (SIGXFSZ ignored).
inline void limitFiles(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Waits for the child and reads what it wrote to standard error.
inline Ended waitFor(pid_t pid)
{
    Ended e;
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid)
        return e;
    if (WIFSIGNALED(raw))
        e.signal = WTERMSIG(raw);
    else
        e.status = WEXITSTATUS(raw);
    e.err = ks::test::readFile(errFile());
    return e;
}

}  // namespace stdouttest
