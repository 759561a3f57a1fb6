// A whole program run to its end from a benchmark, its standard output and
// error thrown away: its wall time, CPU time (user and system) and peak
// resident memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace ksbench {

struct ProgramRun {
    double wallSeconds = -1;  // negative when it did not start or end well
    double cpuSeconds = -1;
    double residentMb = 0;
};

// `argv` and `env` end with a null pointer; the run ends well with the exit
// status `status`. The peak resident memory is
// the child's, or that of the process it was started from where that was
// larger (the kernel keeps the larger at exec): spawn from a small process.
inline ProgramRun spawnToEnd(char* const* argv, char* const* env, int status = 0)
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
    int ended = 0;
    struct rusage usage = {};
    if (wait4(pid, &ended, 0, &usage) != pid || !WIFEXITED(ended) || WEXITSTATUS(ended) != status)
        return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.residentMb = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
    return run;
}

// The program of `argv` (path first) to its end, in this process's
// environment.
inline ProgramRun runToEnd(const std::vector<std::string>& argv, int status = 0)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return spawnToEnd(args.data(), ::environ, status);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Named whole-program runs, each (name, argv) kRepetitions times over,
// shuffled into one order (seed 7) and run to their ends (exit status
// `status`); the wall seconds, CPU seconds and peak resident megabytes of
// each by name. False, a line on standard error naming the run, when one
// did not run to its end.
struct ProgramRuns {
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> cpuSeconds;
    std::map<std::string, std::vector<double>> megabytes;
};
inline bool runShuffled(const char* program, int repetitions,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& named, ProgramRuns& out,
                        int status = 0)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    for (const auto& n : named)
        for (int r = 0; r < repetitions; ++r)
            runs.push_back(n);
    std::shuffle(runs.begin(), runs.end(), std::mt19937(7));
    for (const auto& [name, argv] : runs) {
        const ProgramRun run = runToEnd(argv, status);
        if (run.wallSeconds < 0) {
            std::fprintf(stderr, "%s: %s did not run to its end\n", program, name.c_str());
            return false;
        }
        out.seconds[name].push_back(run.wallSeconds);
        out.cpuSeconds[name].push_back(run.cpuSeconds);
        out.megabytes[name].push_back(run.residentMb);
    }
    return true;
}

}  // namespace ksbench
