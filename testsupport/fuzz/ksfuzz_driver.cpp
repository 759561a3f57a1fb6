// Replays a fuzz target's corpus: every file of the folders (or the files)
// named on the command line goes once through LLVMFuzzerTestOneInput, in
// name order. In the test build a crash is a test failure; so is an empty
// corpus (the regression test would prove nothing).
//
// The slow-input report of scripts/fuzz runs the same program built
// without sanitizers and times each input:
//   -report=FILE        appends "running\tPATH" before each input and
//                       "cpu\tSECONDS\tSIZE\tPATH" after it (CPU time of
//                       the process, every thread); first a line
//                       "tempdir\tPATH" with the target's temporary folder,
//                       for the script to remove when the process dies
//   -cpu_limit=SECONDS  an input still running after that much CPU time
//                       ends the process with "stopped\tSECONDS\tSIZE\tPATH"
//   -skip_through=PATH  starts after that input (the script's resumption
//                       after a crash or a stop)
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "ksfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int g_report = -1;
// The line the CPU limit writes, prepared before each input: a signal
// handler may only write(2).
char g_stopLine[4096];
size_t g_stopLength = 0;

void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void reportLine(const std::string& line)
{
    if (g_report >= 0)
        writeAll(g_report, line.data(), line.size());
}

void onCpuLimit(int)
{
    writeAll(g_report, g_stopLine, g_stopLength);
    _exit(3);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Arms the profiling timer (CPU time of the process) for one input.
void armCpuLimit(double seconds)
{
    itimerval t{};
    t.it_value.tv_sec = static_cast<time_t>(seconds);
    t.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(t.it_value.tv_sec)) * 1e6);
    setitimer(ITIMER_PROF, &t, nullptr);
}

bool option(const char* arg, const char* name, std::string& value)
{
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    value = arg + n;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::string reportPath, limitText, skipThrough;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (option(argv[i], "-report=", reportPath) || option(argv[i], "-cpu_limit=", limitText) ||
            option(argv[i], "-skip_through=", skipThrough))
            continue;
        const std::filesystem::path p = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& e : std::filesystem::directory_iterator(p, ec))
                if (e.is_regular_file())
                    inputs.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p, ec)) {
            inputs.push_back(p);
        } else {
            std::fprintf(stderr, "%s: no such corpus: %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: the corpus is empty\n", argv[0]);
        return 1;
    }
    if (!skipThrough.empty()) {
        const auto at = std::find(inputs.begin(), inputs.end(), std::filesystem::path(skipThrough));
        if (at != inputs.end())
            inputs.erase(inputs.begin(), at + 1);
    }
    const double limit = limitText.empty() ? 0 : std::atof(limitText.c_str());
    if (!reportPath.empty()) {
        g_report = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (g_report < 0) {
            std::perror(reportPath.c_str());
            return 2;
        }
        // Made now, so that the script knows what to remove if an input
        // ends the process.
        reportLine("tempdir\t" + ks::fuzz::tempDir() + "\n");
    }
    if (limit > 0)
        std::signal(SIGPROF, onCpuLimit);
    for (const auto& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "running %s (%zu bytes)\n", p.filename().c_str(), bytes.size());
        reportLine("running\t" + p.string() + "\n");
        g_stopLength = static_cast<size_t>(std::snprintf(g_stopLine, sizeof g_stopLine, "stopped\t%g\t%zu\t%s\n",
                                                         limit, bytes.size(), p.c_str()));
        g_stopLength = std::min(g_stopLength, sizeof g_stopLine - 1);
        const double before = cpuSeconds();
        if (limit > 0)
            armCpuLimit(limit);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (limit > 0)
            armCpuLimit(0);
        char line[64];
        std::snprintf(line, sizeof line, "cpu\t%.3f\t%zu\t", cpuSeconds() - before, bytes.size());
        reportLine(line + p.string() + "\n");
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    if (g_report >= 0)
        ::close(g_report);
    return 0;
}
