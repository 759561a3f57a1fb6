// What the element table costs the elemental composition: the table of
// every natural element (85 entries) beside a table of the 15 it held
// before (H, D, B, C, N, O, F, Na, Si, P, S, Cl, K, Br, I: their sections
// of the build's table, written into a scratch folder):
//   - the README's wide search, `tindrel compose 2999.5 --tolerance 0.5
//     --unit Da --elements C0-300,H0-600,N0-60,O0-60,S0-20`, which keeps
//     200,000 candidates and then ends at the search's bound (exit status
//     1): whole programs, five runs of each and of a control in a shuffled
//     order, their CPU time (user and system) and peak resident memory;
//     aim: both within 1.2 times the former table's, the same answer;
//   - ordinary queries in this process: the compositions of the [M+H]+
//     m/z of 2,000 random formulas (C1-40, H, N0-4, O0-6, S0-1) with the
//     default constraints, CPU time; aim: within 1.2 times.
#include "benchscratch.h"
#include "benchspawn.h"
#include "benchsummary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tindrel.h"

namespace {

using ksbench::median;

const std::string kTool = std::string(KS_BIN_DIR) + "/tindrel";
const std::string kWholeTable = std::string(KS_BIN_DIR) + "/KSElements.ini";

std::string& formerTablePath()
{
    static std::string path;
    return path;
}

// The sections of the former elements of the build's table, comments left
// out; false unless all 15 were found and written.
bool writeFormerTable(const std::string& path)
{
    static const std::set<std::string> kFormer = {"H",  "D", "B", "C",  "N", "O",  "F", "Na",
                                                  "Si", "P", "S", "Cl", "K", "Br", "I"};
    std::ifstream in(kWholeTable);
    std::ofstream out(path);
    std::string line;
    bool keep = false;
    size_t sections = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            keep = kFormer.count(line.substr(1, line.find(']') - 1)) > 0;
            sections += keep;
        }
        if (keep && line[0] != ';' && line[0] != '#')
            out << line << '\n';
    }
    out.close();
    return sections == kFormer.size() && bool(out);
}

std::vector<std::string> wideSearch(bool former)
{
    std::vector<std::string> argv = {kTool,   "compose", "2999.5",     "--tolerance",
                                     "0.5",   "--unit",  "Da",         "--elements",
                                     "C0-300,H0-600,N0-60,O0-60,S0-20"};
    if (former) {
        argv.push_back("--table");
        argv.push_back(formerTablePath());
    }
    return argv;
}

// What the program prints on both streams.
std::string printed(const std::vector<std::string>& argv)
{
    std::string command;
    for (const std::string& a : argv)
        command += "'" + a + "' ";
    command += "2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

const TKSElementTable& table(bool former)
{
    auto load = [](const std::string& path) {
        TKSElementTable t;
        if (!t.initialize(std::wstring(path.begin(), path.end())))
            std::abort();
        return t;
    };
    static const TKSElementTable whole = load(kWholeTable);
    static const TKSElementTable formerTable = load(formerTablePath());
    return former ? formerTable : whole;
}

// [M+H]+ of random formulas within the default ranges.
const std::vector<double>& queries()
{
    static const std::vector<double> mz = [] {
        std::vector<double> out;
        uint32_t x = 20251214;
        auto next = [&x](int n) {
            x = x * 1664525u + 1013904223u;
            return int((x >> 8) % uint32_t(n));
        };
        while (out.size() < 2000) {
            const int c = 1 + next(40);
            const std::wstring text = L"C" + std::to_wstring(c) + L"H" + std::to_wstring(next(2 * c + 3)) + L"N" +
                                      std::to_wstring(next(5)) + L"O" + std::to_wstring(next(7)) + L"S" +
                                      std::to_wstring(next(2));
            TKSFormula f;
            if (f.parse(text, table(false)))
                out.push_back(f.getMonoisotopicMass() + 1.007276466621);
        }
        return out;
    }();
    return mz;
}

// Argument: 0 the whole table, 1 the former one.
void BM_OrdinaryQueries(benchmark::State& state)
{
    TKSCompositionCalculator calculator;
    calculator.setElementTable(&table(state.range(0) == 1));
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (double mz : queries()) {
            if (!calculator.compute(mz))
                state.SkipWithError("compute failed");
            found += calculator.getResults().size();
        }
    }
    state.counters["candidates per query"] = double(found) / double(queries().size());
}
BENCHMARK(BM_OrdinaryQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_OrdinaryQueries_again(benchmark::State& state)
{
    BM_OrdinaryQueries(state);
}
BENCHMARK(BM_OrdinaryQueries_again)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!ksbench::initialize(argc, argv))
        return 1;
    const std::string before = ksbench::loadAverage();
    const std::string scratch = ksbench::scratchFolder("tindrel_compose_bench");
    formerTablePath() = scratch + "/former.ini";
    if (scratch.empty() || !writeFormerTable(formerTablePath())) {
        std::fprintf(stderr, "tindrel_compose_bench: cannot write the former table from %s\n", kWholeTable.c_str());
        return 1;
    }
    const std::string answer = printed(wideSearch(false));
    if (answer != printed(wideSearch(true)) || answer.find("200,000") == std::string::npos) {
        std::fprintf(stderr, "tindrel_compose_bench: the two tables answer differently:\n%s---\n%s", answer.c_str(),
                     printed(wideSearch(true)).c_str());
        return 1;
    }
    // Spawned while this process is small (before the in-process rows).
    ksbench::ProgramRuns measured;
    if (!ksbench::runShuffled("tindrel_compose_bench", ksbench::kRepetitions,
                              {{"program:whole", wideSearch(false)},
                               {"program:former", wideSearch(true)},
                               {"program:whole-again", wideSearch(false)}},
                              measured, 1))
        return 1;

    ksbench::SummaryReporter reporter(ksbench::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, s] : measured.cpuSeconds)
        reporter.addRuns(name, s);
    reporter.printSummary(
        ksbench::programName(argv[0]),
        {{"wide search, table of 85 / of the former 15", "program:whole", "program:former",
          "tindrel compose 2999.5 --tolerance 0.5 --unit Da --elements C0-300,H0-600,N0-60,O0-60,S0-20 (200,000 "
          "candidates, then the bound: exit status 1), the build's table of every natural element",
          "the same with --table of the 15 former elements' sections", 1.2},
         {"control: wide search, table of 85 / again", "program:whole", "program:whole-again"},
         {"2,000 [M+H]+ queries, table of 85 / of the former 15", "BM_OrdinaryQueries/0", "BM_OrdinaryQueries/1",
          "the default constraints (CHNOS), random formulas C1-40, H, N0-4, O0-6, S0-1, in this process",
          "the same calculator given the former table", 1.2},
         {"control: 2,000 queries, table of 85 / again", "BM_OrdinaryQueries/0", "BM_OrdinaryQueries_again/0"}},
        before);

    auto& mb = measured.megabytes;
    const double ratio = median(mb["program:whole"]) / median(mb["program:former"]);
    char line[256];
    std::snprintf(line, sizeof line,
                  "\nwide search, peak resident memory (medians): table of 85 %.1f MB, of the former 15 %.1f MB, "
                  "control %.1f MB; ratio %.2f (aim: at most 1.2): %s\n",
                  median(mb["program:whole"]), median(mb["program:former"]), median(mb["program:whole-again"]), ratio,
                  std::round(ratio * 100) / 100 <= 1.2 ? "goal met" : "goal NOT met");
    ksbench::printToSummary(line);
    benchmark::Shutdown();
    return 0;
}
