// What the standard-output tests share: a child process whose standard
// error goes to a file, and how it ended.
#pragma once

#include "kstest.h"

#include <string>

#include <fcntl.h>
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
