// A whole program run to its end from a benchmark, its standard output and
// error thrown away: its wall time, CPU time (user and system) and peak
// resident memory.
#pragma once

#include <chrono>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace ksbench {

struct ProgramRun {
    double wallSeconds = -1;  // negative when it did not start or end well
    double cpuSeconds = -1;
    double residentMb = 0;
};

// `argv` and `env` end with a null pointer. The peak resident memory is
// the child's, or that of the process it was started from where that was
// larger (the kernel keeps the larger at exec): spawn from a small process.
inline ProgramRun spawnToEnd(char* const* argv, char* const* env)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.residentMb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    return run;
}

}  // namespace ksbench
