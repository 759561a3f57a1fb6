// Printing from a script: lumatra running a script that prints 100,000
// short lines, and one that prints one 16 MiB line, each beside the same
// script making the same texts without printing them; whole programs
// (--script FILE --quit, offscreen, standard output to /dev/null), five
// runs of each in a shuffled order. The rows give the wall time; the table
// after them what printing adds to the silent run's median wall time and
// peak resident memory, against the goals: within 1.5 s and 40 MB (the
// lines), 3 s and 200 MB (the long line).
#include "benchscratch.h"
#include "benchspawn.h"
#include "benchsummary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ksbench::median;

struct Script {
    const char* name;
    const char* text;
};

// The same texts made in each pair; the silent one keeps their length so
// that the engine cannot drop the work.
const Script kScripts[] = {
    {"print/lines", "for (var i = 0; i < 100000; ++i) print('line ' + i + ' of the printing benchmark');\n"},
    {"silent/lines",
     "var n = 0;\nfor (var i = 0; i < 100000; ++i) n += ('line ' + i + ' of the printing benchmark').length;\n"},
    {"silent/lines-again",
     "var n = 0;\nfor (var i = 0; i < 100000; ++i) n += ('line ' + i + ' of the printing benchmark').length;\n"},
    {"print/long", "var s = 'x';\nwhile (s.length < 16777216) s += s;\nprint(s);\n"},
    {"silent/long", "var s = 'x';\nwhile (s.length < 16777216) s += s;\nvar n = s.length;\n"},
};

struct Goal {
    const char* what;
    const char* printed;
    const char* silent;
    double seconds;
    double megabytes;
};

const Goal kGoals[] = {
    {"100,000 lines", "program:print/lines", "program:silent/lines", 1.5, 40},
    {"one 16 MiB line", "program:print/long", "program:silent/long", 3, 200},
};

}  // namespace

int main(int argc, char** argv)
{
    if (!ksbench::initialize(argc, argv))
        return 1;
    const std::string before = ksbench::loadAverage();
    const std::string scratch = ksbench::scratchFolder("lumatra_print_bench");
    const std::string lumatra = std::string(KS_BIN_DIR) + "/lumatra";
    if (scratch.empty() || !std::filesystem::exists(lumatra)) {
        std::fprintf(stderr, "lumatra_print_bench: no scratch folder or no %s\n", lumatra.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    for (const Script& s : kScripts) {
        std::string file = scratch + "/" + s.name + ".js";
        std::replace(file.begin() + long(scratch.size()) + 1, file.end(), '/', '_');
        if (FILE* f = std::fopen(file.c_str(), "w")) {
            std::fputs(s.text, f);
            std::fclose(f);
        }
        const std::vector<std::string> argv = {lumatra, "--plugin", std::string(KS_LIB_DIR) + "/Ionvale.so",
                                               "--script", file, "--quit"};
        runs.push_back({std::string("program:") + s.name, argv});
    }
    // This process stays small (no Qt), so each child's peak is its own.
    ksbench::ProgramRuns measured;
    if (!ksbench::runShuffled("lumatra_print_bench", ksbench::kRepetitions, runs, measured))
        return 1;
    auto& seconds = measured.seconds;
    auto& megabytes = measured.megabytes;
    ksbench::SummaryReporter reporter;
    for (const auto& [name, s] : seconds)
        reporter.addRuns(name, s);
    const char* silent = "the same script making the same texts without printing them";
    reporter.printSummary(
        ksbench::programName(argv[0]),
        {{"100,000 printed lines / the same, not printed", "program:print/lines", "program:silent/lines",
          "lumatra --plugin Ionvale.so --script FILE --quit (offscreen, standard output to /dev/null): a loop "
          "printing 100,000 lines of some 35 characters",
          silent},
         {"one 16 MiB line printed / the same, not printed", "program:print/long", "program:silent/long",
          "the same with one line of 16,777,216 characters", silent},
         {"control: not printed / again", "program:silent/lines", "program:silent/lines-again"}},
        before);

    // What printing adds to the silent run's medians.
    std::string out = "\nwhat printing adds (medians: wall time, peak resident memory):\n";
    char line[256];
    for (const Goal& g : kGoals) {
        const double addedSeconds = median(seconds[g.printed]) - median(seconds[g.silent]);
        const double addedMb = median(megabytes[g.printed]) - median(megabytes[g.silent]);
        const bool met = addedSeconds <= g.seconds && addedMb <= g.megabytes;
        std::snprintf(line, sizeof line, "%-16s %+.3f s, %+.1f MB (silent: %.3f s, %.1f MB); aim: within %g s and %g "
                                         "MB: %s\n",
                      g.what, addedSeconds, addedMb, median(seconds[g.silent]), median(megabytes[g.silent]), g.seconds,
                      g.megabytes, met ? "goal met" : "goal NOT met");
        out += line;
    }
    ksbench::printToSummary(out);
    return 0;
}
