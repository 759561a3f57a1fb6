/*
 * Runs a test body in a forked child whose standard descriptors are closed, and collects what the
 * body reports through a pipe. The parent reads until every write end is gone, then waits for the
 * child and appends any abnormal end. openAmong checks afterwards which descriptors are open.
 */
#include "ksclosedstd.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ks::test {

const std::vector<ClosedStandard>& closedStandardCases()
{
    static const std::vector<ClosedStandard> cases = {
        {"standard output and error closed", {1, 2}},
        {"all three closed", {0, 1, 2}},
    };
    return cases;
}

std::string inChildWithout(const ClosedStandard& closed, const std::function<std::string()>& body)
{
    int report[2];
    // O_CLOEXEC keeps the write end out of any program the body executes. The parent's read then
    // ends when this child exits, not when some grandchild does.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return "no child";
    }
    if (pid == 0) {
        ::close(report[0]);
        for (int fd : closed.fds)
            ::close(fd);
        const std::string problems = body();
        // Printed after the body: if the body left a file on one of the closed descriptors, these
        // lines would land in it.
        std::printf("stray output\n");
        std::fflush(stdout);
        std::fprintf(stderr, "stray error\n");
        (void)!::write(report[1], problems.data(), problems.size());
        // _Exit skips the atexit handlers and static destructors inherited from the test process;
        // stdout was flushed by hand above.
        std::_Exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    // The raw waitpid status is appended: an exit with code 1 reads as 256, and a failed waitpid
    // leaves -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "the child ended with status " + std::to_string(status);
    return text;
}

std::string openAmong(const std::vector<int>& fds)
{
    std::string problems;
    for (int fd : fds)
        if (::fcntl(fd, F_GETFD) != -1)
            problems += "descriptor " + std::to_string(fd) + " is open; ";
    return problems;
}

}  // namespace ks::test
