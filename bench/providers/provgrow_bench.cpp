// The providers as a lab's runs grow: each kind of dataset written at 1,
// 10 and 100 times a small run (grow_datasets.py: scans, spectra,
// functions, experiments or signal points), opened by its reader in this
// process, its last function's last spectrum and total-ion chromatogram
// read (a signal file: its trace), and the reader closed. A row is the
// 10x or 100x run against the 1x run of the same kind: 10 and 100 are
// what a cost that follows the data gives, more is a cost that grows
// faster. Each read is checked once against what the script wrote (the
// last spectrum's points and sum, the chromatogram's sum). Before the
// rounds, `ksdata tree` of each run as a program of its own gives the
// memory (peak resident) beside the data's size.
#include "benchscratch.h"
#include "benchspawn.h"
#include "benchsummary.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brukerdataserver.h"
#include "iontrapdataserver.h"
#include "lcmsddataserver.h"
#include "textdataserver.h"
#ifdef KS_HAVE_COMPASS
#include "brukercompassdataserver.h"
#endif
#ifdef KS_HAVE_MASSLYNX
#include "mldataserver.h"
#endif

extern char** environ;

namespace {

struct Kind {
    const char* name;  // grow_datasets.py's
    std::function<std::unique_ptr<CDataServerImpl>()> reader;
    bool trace;  // the signal trace is read, not a spectrum
};

template <class Reader>
std::unique_ptr<CDataServerImpl> make()
{
    return std::make_unique<Reader>();
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"msd", make<CLCMSDDataServerImpl>, false},
        {"signal", make<CLCMSDDataServerImpl>, true},
        {"text", make<CTextDataServerImpl>, false},
        {"iontrap", make<CAgilentIonTrapDataServerImpl>, false},
#ifdef KS_HAVE_COMPASS
        {"compass", make<CBrukerCompassDataServerImpl>, false},
#endif
#ifdef KS_HAVE_MASSLYNX
        {"masslynx", make<CMLDataServerImpl>, false},
#endif
        {"xmass", make<CBrukerDataServerImpl>, false},
    };
    return all;
}

constexpr int kScales[] = {1, 10, 100};

// What the script wrote: the path to open and what a read must give.
struct Run {
    std::string path;
    long long points = 0;
    double lastSum = 0;
    double ticSum = NAN;  // NAN: not given
    bool checked = false;
};

std::map<std::string, Run>& runs()
{
    static std::map<std::string, Run> all;
    return all;
}

std::string key(const Kind& kind, int scale)
{
    return std::string(kind.name) + "/" + std::to_string(scale);
}

bool registered()
{
    static const bool ok = [] {
        bool all = true;
        for (const char* module : {"KSProviderServer", "KSControls", "IonTrapAnalysis",
#ifdef KS_HAVE_COMPASS
                                   "CompassAnalysis", "KSBrukerCompassProvider",
#endif
#ifdef KS_HAVE_MASSLYNX
                                   "MassLynxRaw", "KSMLProvider_4_1",
#endif
                                   "KSTextProvider", "KSAgilentProvider", "KSBrukerProvider"})
            if (!ksbench::registerComponent(module)) {
                std::fprintf(stderr, "provgrow_bench: %s did not register\n", module);
                all = false;
            }
        return all;
    }();
    return ok;
}

// Writes every run once; false when the scratch folder or a script fails.
bool writeRuns()
{
    const std::string& folder = ksbench::scratchFolder("ks_provgrow_bench");
    if (folder.empty() || !registered())
        return false;
    for (const Kind& kind : kinds())
        for (int scale : kScales) {
            const std::string out = folder + "/" + kind.name + std::to_string(scale);
            const std::string command = std::string(KS_PYTHON3) + " " + KS_GROW_SCRIPT + " " + kind.name + " " +
                                        std::to_string(scale) + " " + out;
            std::FILE* pipe = ::popen(command.c_str(), "r");
            if (!pipe)
                return false;
            char line[4096] = {};
            Run run;
            if (std::fgets(line, sizeof line, pipe)) {
                run.path = line;
                while (!run.path.empty() && run.path.back() == '\n')
                    run.path.pop_back();
            }
            if (std::fgets(line, sizeof line, pipe)) {
                double tic = NAN;
                const int n = std::sscanf(line, "%lld %lf %lf", &run.points, &run.lastSum, &tic);
                run.ticSum = n == 3 ? tic : NAN;
            }
            if (::pclose(pipe) != 0 || run.path.empty()) {
                std::fprintf(stderr, "provgrow_bench: %s failed\n", command.c_str());
                return false;
            }
            runs()[key(kind, scale)] = run;
        }
    return true;
}

double sumOf(const double* values, LONG count)
{
    double sum = 0;
    for (LONG i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

// Open, the last function's last spectrum and TIC (or the trace), close;
// an empty text, or what went wrong.
std::string readOnce(const Kind& kind, Run& run)
{
    std::unique_ptr<CDataServerImpl> reader = kind.reader();
    const std::wstring path(run.path.begin(), run.path.end());
    if (FAILED(reader->Open(CString(path.c_str()))))
        return "the run does not open";
    CChromatogram chromatogram;
    long long points = 0;
    double lastSum = 0;
    if (kind.trace) {
        if (FAILED(reader->Trace(0, 0, chromatogram)))
            return "its trace does not read";
        points = chromatogram.GetCount();
        lastSum = points > 0 ? chromatogram.Intensities()[points - 1] : 0;
    } else {
        const int function = reader->FunctionCount(0) - 1;
        const int last = reader->SpectrumCount(0, function) - 1;
        CMassSpectrum spectrum;
        if (function < 0 || last < 0 || FAILED(reader->Spectrum(0, function, last, spectrum)))
            return "its last spectrum does not read";
        if (FAILED(reader->TIC(true, 0, function, chromatogram)))
            return "its TIC does not read";
        points = spectrum.GetCount();
        lastSum = sumOf(spectrum.Intensities(), spectrum.GetCount());
    }
    reader->Close();
    if (!run.checked) {
        const double tic = sumOf(chromatogram.Intensities(), chromatogram.GetCount());
        if (points != run.points || lastSum != run.lastSum)
            return "read " + std::to_string(points) + " points summing to " + std::to_string(lastSum) +
                   ", written " + std::to_string(run.points) + " summing to " + std::to_string(run.lastSum);
        if (!std::isnan(run.ticSum) && tic != run.ticSum)
            return "read a chromatogram summing to " + std::to_string(tic) + ", written " +
                   std::to_string(run.ticSum);
        run.checked = true;
    }
    return std::string();
}

// A modification time of its own for every call.
void touch(const std::string& path)
{
    static long long tick = 0;
    ++tick;
    const struct timespec times[2] = {{1000000000 + tick, 0}, {1000000000 + tick, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void BM_Grown(benchmark::State& state, const Kind* kind)
{
    auto found = runs().find(key(*kind, static_cast<int>(state.range(0))));
    if (found == runs().end()) {
        state.SkipWithError("the run was not written");
        return;
    }
    const bool masslynx = std::string(kind->name) == "masslynx";
    for (auto _ : state) {
        if (masslynx) {
            // The stand-in keeps the manifest it read last while the file
            // is unchanged: a new time makes every round read it.
            state.PauseTiming();
            touch(found->second.path + "/_manifest.txt");
            state.ResumeTiming();
        }
        const std::string why = readOnce(*kind, found->second);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
}

double megabytes(const std::string& path)
{
    std::error_code ec;
    uintmax_t bytes = 0;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file(ec))
                bytes += entry.file_size(ec);
    } else {
        bytes = std::filesystem::file_size(path, ec);
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// ksdata tree of each run, each in a process of its own, while this one is
// still small (a child's peak counts its parent's).
std::string memoryLines()
{
    std::string out = "\n== provgrow_bench: ksdata tree, peak resident memory (MB) beside the data (MB)\n";
    const std::string ksdata = std::string(KS_BIN_DIR) + "/ksdata";
    for (const Kind& kind : kinds())
        for (int scale : kScales) {
            const Run& run = runs()[key(kind, scale)];
            char* const argv[] = {const_cast<char*>(ksdata.c_str()), const_cast<char*>("tree"),
                                  const_cast<char*>(run.path.c_str()), nullptr};
            const ksbench::ProgramRun tree = ksbench::spawnToEnd(argv, environ);
            char line[256];
            std::snprintf(line, sizeof line, "%-9s %4dx  data %7.1f  peak %7.1f  wall %8.1f ms\n", kind.name, scale,
                          megabytes(run.path), tree.residentMb, tree.wallSeconds * 1e3);
            out += line;
        }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!writeRuns())
        return 1;
    const std::string memory = memoryLines();
    std::vector<std::string> names;
    for (const Kind& kind : kinds()) {
        const std::string name = std::string("BM_Grown_") + kind.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Grown, &kind)
            ->Arg(1)
            ->Arg(10)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(ksbench::kRepetitions);
        benchmark::RegisterBenchmark(name.c_str(), BM_Grown, &kind)
            ->Arg(100)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(ksbench::kRepetitions);
        for (int scale : {10, 100}) {
            names.push_back(std::string(kind.name) + ": " + std::to_string(scale) + "x / 1x");
            names.push_back(name + "/" + std::to_string(scale));
            names.push_back(name + "/1");
        }
    }
    std::vector<ksbench::Pair> pairs;
    for (size_t i = 0; i < names.size(); i += 3)
        pairs.push_back({names[i].c_str(), names[i + 1].c_str(), names[i + 2].c_str(),
                         i == 0 ? "open, the last function's last spectrum and TIC (a signal file: its trace), "
                                  "close; at 10 or 100 times the run"
                                : nullptr,
                         "the same at 1x"});
    const int rc = ksbench::runWithSummary(argc, argv, pairs);
    ksbench::printToSummary(memory);
    return rc;
}
