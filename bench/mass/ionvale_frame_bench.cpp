// The first frame of a large spectrum: a one-spectrum text file of
// 1,280,000 points, once as centroids and once as a profile ("continuum"),
// imported into the host window (1600 x 1000, offscreen) through the
// plug-in, beside the same import without a frame: in this process, and
// as whole programs (lumatra importing the file and quitting, beside the
// same with a screenshot, which renders the window and writes a PNG; the
// bundled text dataset shows what that costs whatever the data), the CPU
// time each program took; and the trace painter
// alone drawing the same points into a 1600 x 1000 image, antialiased as
// the host paints, beside one QPainter::drawLines of the lines it hands
// the painter (the floor), and beside itself drawing every point as the
// plain rule does (the cost before the trace was reduced to the device's
// columns), and the spectrum's peak labels laid out and drawn alone, as
// the host draws them. CPU time of the benchmark's thread, of the
// programs' user and system time. Components are registered into a
// registry folder of the benchmark's own.
//
// Ion-counting spectra beside them: 1,280,000 and 5,000,000 centroids
// whose intensities are counts of one to five, all one count, or rising
// from one, imported with and without the first frame, in process and as
// whole programs, whose peak resident memory is shown too (the maximum
// resident set of each run: what a frame adds to the import's, and that
// it does not grow with the peaks).
#include "benchscratch.h"
#include "benchspawn.h"
#include "hostwindowbench.h"
#include "benchsummary.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "t1dmassplotter.h"
#include "tracebench.h"

namespace {

constexpr int kPoints = 1280000;

// How the intensities of a spectrum file go: a fixed pseudo-random spread,
// or as ion counts: one to five (pseudo-random), all one, rising from one.
enum class Intensities { Spread, Counts, Equal, Rising };

// The spectrum files, by the kind that the in-process rows take as their
// argument.
struct SpectrumKind {
    const char* name;
    int points;
    Intensities intensities;
    bool profile;
};
const SpectrumKind kKinds[] = {
    {"centroid", kPoints, Intensities::Spread, false},  {"profile", kPoints, Intensities::Spread, true},
    {"counts", kPoints, Intensities::Counts, false},    {"equal", kPoints, Intensities::Equal, false},
    {"rising", kPoints, Intensities::Rising, false},    {"counts-5m", 5000000, Intensities::Counts, false},
    {"equal-5m", 5000000, Intensities::Equal, false},   {"rising-5m", 5000000, Intensities::Rising, false},
};
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

using ksbench::registerComponent;

// The points of both spectra: m/z rising from 500 as in the real
// one-spectrum file (by 0.0125, or over the same span for more points),
// intensities of a fixed pseudo-random spread.
double mzAt(int i, int points = kPoints)
{
    return points == kPoints ? 500.0 + 0.0125 * i : 500.0 + 16000.0 * i / points;
}

double intensityAt(int i, Intensities intensities = Intensities::Spread)
{
    const int64_t spread = int64_t(i) * 7919 % 10007;
    switch (intensities) {
    case Intensities::Spread: return 100.0 + spread;
    case Intensities::Counts: return 1.0 + spread % 5;
    case Intensities::Equal: return 1.0;
    case Intensities::Rising: return 1.0 + i;
    }
    return 0;
}

// The text file of one kind in the scratch folder; a "continuum" line
// makes the spectrum a profile.
std::string spectrumFile(const SpectrumKind& kind)
{
    const std::string path = ksbench::scratchFolder() + "/spectrum_" + kind.name + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    if (kind.profile)
        std::fprintf(f, "Continuum spectrum of the frame benchmark\n");
    for (int i = 0; i < kind.points; ++i)
        std::fprintf(f, "%.4f, %.1f\n", mzAt(i, kind.points), intensityAt(i, kind.intensities));
    return std::fclose(f) == 0 ? path : std::string();
}

struct Fixture {
    std::unique_ptr<lumatra::LumatraWindow> window;
    std::string files[kKindCount];
    bool ok = false;
};

bool& fixtureMade()
{
    static bool made = false;
    return made;
}

Fixture& fixture()
{
    static Fixture f = [] {
        fixtureMade() = true;
        Fixture x;
        if (ksbench::scratchFolder("ionvale_frame_bench").empty())
            return x;
        if (!registerComponent("KSProviderServer") || !registerComponent("KSTextProvider"))
            return x;
        for (int kind = 0; kind < kKindCount; ++kind) {
            x.files[kind] = spectrumFile(kKinds[kind]);
            if (x.files[kind].empty())
                return x;
        }
        x.ok = ksbench::openHostWindow(x.window);
        return x;
    }();
    return f;
}

using ksbench::emptyDocument;

// What of an import and its first frame the clock sees.
enum Timed { ImportOnly, ImportAndFrame, FrameOnly };

// The window imports the spectrum of the kind onto an empty page (made
// outside the clock) and, unless only the import is timed, is then
// rendered into an image. Every import starts, as in a program just
// started, from memory the system has to hand out: the previous
// document's is returned beforehand. Without that the import's cost
// depended on the rows run before it (60 to 170 ms), as the allocator
// kept or returned the pages it had freed, and a fresh page costs the
// system some microseconds on these machines.
void importInto(benchmark::State& state, Timed timed)
{
    Fixture& f = fixture();
    const int kind = static_cast<int>(state.range(0));
    if (!f.ok) {
        state.SkipWithError("the plug-in, the providers or the spectrum files are missing");
        return;
    }
    QImage image(f.window->size(), QImage::Format_ARGB32_Premultiplied);
    const QString path = QString::fromStdString(f.files[kind]);
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        f.window->openDocumentData(emptyDocument(), error);
        malloc_trim(0);
        if (timed != FrameOnly)
            state.ResumeTiming();
        if (!f.window->importFile(path, error)) {
            state.SkipWithError("the spectrum does not import");
            return;
        }
        if (timed == FrameOnly)
            state.ResumeTiming();
        if (timed != ImportOnly) {
            QPainter painter(&image);
            f.window->render(&painter);
        }
    }
    // The other rows do not paint this spectrum (the clock has stopped).
    f.window->openDocumentData(emptyDocument(), error);
}

void BM_Import(benchmark::State& state)
{
    importInto(state, ImportOnly);
}

void BM_ImportAndFirstFrame(benchmark::State& state)
{
    importInto(state, ImportAndFrame);
}

void BM_FirstFrame(benchmark::State& state)
{
    importInto(state, FrameOnly);
}

// The trace painter over the points, into a 1600 x 1000 image.
struct Scene : tracebench::Canvas {
    Scene()
    {
        for (int i = 0; i < kPoints; ++i) {
            xs.push_back(mzAt(i));
            ys.push_back(intensityAt(i));
        }
        setRanges(xs.front(), xs.back(), 11000);
        peaks.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
            peaks.append(TMSPeak(QPointF(xs[size_t(i)], ys[size_t(i)])));
        // Labels and the relative intensity below, as the host's spectra.
        peakProperties.peakFlags |= 0x04;
    }

    void draw(QPainter* p, int kind) const
    {
        if (kind == 0)
            plotter.drawCentroids(p, valueArrayOf(xs), valueArrayOf(ys));
        else
            plotter.drawProfile(p, valueArrayOf(xs), valueArrayOf(ys));
    }

    QVector<TMSPeak> peaks;
    TMSPeakProperties peakProperties;
};

Scene& scene()
{
    // Made once and kept: the painter points into it.
    static Scene* s = new Scene;
    return *s;
}

void paintTrace(benchmark::State& state, bool reduced)
{
    Scene& s = scene();
    const int kind = static_cast<int>(state.range(0));
    s.plotter.setReducedToColumns(reduced);
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setRenderHint(QPainter::Antialiasing);
        s.draw(&p, kind);
    }
    s.plotter.setReducedToColumns(true);
}

void BM_Trace(benchmark::State& state)
{
    paintTrace(state, true);
}

void BM_TraceEveryPoint(benchmark::State& state)
{
    paintTrace(state, false);
}

void BM_TraceFloor(benchmark::State& state)
{
    Scene& s = scene();
    const int kind = static_cast<int>(state.range(0));
    const QVector<QLineF> lines = tracebench::grab([&](QPainter* p) { s.draw(p, kind); });
    state.counters["lines"] = lines.size();
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(s.look.tracePen());
        p.drawLines(lines);
    }
}

// The peak labels of a spectrum: 1,280,000 candidates laid out, the labels
// that stay drawn. Argument 0: the centroid spectrum's; 1 to 3: those of
// the ion-counting spectra of 1,280,000 points (counts of one to five,
// equal, rising), over an intensity axis fitted to them as the host fits
// it.
void BM_PeakLabels(benchmark::State& state)
{
    Scene& s = scene();
    const int kind = static_cast<int>(state.range(0));
    QVector<TMSPeak> counted;
    double maximum = 0;
    if (kind == 0) {
        for (double y : s.ys)
            maximum = std::max(maximum, y);
    } else {
        const Intensities intensities = kKinds[1 + kind].intensities;
        counted.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            counted.append(TMSPeak(QPointF(s.xs[size_t(i)], intensityAt(i, intensities))));
            maximum = std::max(maximum, counted.last().position.y());
        }
        s.y.setFullRange(0, maximum * 1.05);
        s.y.showFullRange();
        s.sy.set(TValueRange(0, maximum * 1.05));
    }
    const QVector<TMSPeak>& peaks = kind == 0 ? s.peaks : counted;
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setRenderHint(QPainter::Antialiasing);
        s.plotter.drawSpectrumPeakLabels(&p, peaks, s.peakProperties, maximum);
    }
    s.setRanges(s.xs.front(), s.xs.back(), 11000);
}

using ksbench::ProgramRun;

// The whole programs are started by a process forked from this one while
// it is small, before its rounds: a program's peak resident memory
// (ru_maxrss) keeps that of the process it was started from (the kernel
// takes the larger at exec), which here grows to a gigabyte in the
// in-process rounds. A request is the arguments and the environment, each
// a count and NUL-ended strings; the answer a ProgramRun.
class Spawner {
public:
    void start()
    {
        int request[2], answer[2];
        if (pipe(request) != 0 || pipe(answer) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            close(request[1]);
            close(answer[0]);
            serve(request[0], answer[1]);
            _exit(0);
        }
        close(request[0]);
        close(answer[1]);
        if (pid < 0) {
            close(request[1]);
            close(answer[0]);
            return;
        }
        m_pid = pid;
        m_request = request[1];
        m_answer = answer[0];
    }
    ~Spawner()
    {
        if (m_pid <= 0)
            return;
        close(m_request);
        close(m_answer);
        waitpid(m_pid, nullptr, 0);
    }
    ProgramRun run(const std::vector<std::string>& argv)
    {
        ProgramRun out;
        if (m_pid <= 0)
            return out;
        std::string message;
        auto add = [&](const std::vector<std::string>& strings) {
            const uint32_t n = uint32_t(strings.size());
            message.append(reinterpret_cast<const char*>(&n), sizeof n);
            for (const std::string& a : strings)
                message.append(a.c_str(), a.size() + 1);
        };
        add(argv);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        add(env);
        const uint32_t size = uint32_t(message.size());
        if (!writeAll(m_request, &size, sizeof size) || !writeAll(m_request, message.data(), size) ||
            !readAll(m_answer, &out, sizeof out))
            return ProgramRun();
        return out;
    }

private:
    static bool writeAll(int fd, const void* data, size_t n)
    {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t k = write(fd, p, n);
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }
    static bool readAll(int fd, void* data, size_t n)
    {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const ssize_t k = read(fd, p, n);
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }
    static void serve(int in, int out)
    {
        uint32_t size = 0;
        while (readAll(in, &size, sizeof size)) {
            std::string message(size, '\0');
            if (!readAll(in, message.data(), size))
                return;
            // Two lists of strings, each a count and NUL-ended strings.
            size_t at = 0;
            auto list = [&](std::vector<char*>& to) {
                uint32_t n = 0;
                if (at + sizeof n > message.size())
                    return;
                std::memcpy(&n, message.data() + at, sizeof n);
                at += sizeof n;
                for (uint32_t k = 0; k < n && at < message.size(); ++k) {
                    to.push_back(message.data() + at);
                    at += std::strlen(message.data() + at) + 1;
                }
                to.push_back(nullptr);
            };
            std::vector<char*> argv, env;
            list(argv);
            list(env);
            const ProgramRun run = argv.size() > 1 ? ksbench::spawnToEnd(argv.data(), env.data()) : ProgramRun();
            if (!writeAll(out, &run, sizeof run))
                return;
        }
    }

    pid_t m_pid = -1;
    int m_request = -1, m_answer = -1;
};

Spawner& spawner()
{
    static Spawner s;
    return s;
}

ProgramRun runProgram(const std::vector<std::string>& argv)
{
    return spawner().run(argv);
}

// Medians of the peak resident memory of the whole programs, by run name.
std::map<std::string, std::vector<double>>& residentMb()
{
    static std::map<std::string, std::vector<double>> mb;
    return mb;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The whole programs' peak resident memory: the import alone, with the
// first frame, and what the frame adds, per spectrum file (appended to the
// summary file too).
void printResident()
{
    std::string out = "\nwhole programs, peak resident memory (maximum resident set, median of the runs):\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %14s %14s %14s\n", "spectrum", "import MB", "and frame MB",
                  "frame adds MB");
    out += line;
    for (const SpectrumKind& kind : kKinds) {
        const auto& mb = residentMb();
        const auto a = mb.find(std::string("program:import/") + kind.name);
        const auto b = mb.find(std::string("program:frame/") + kind.name);
        if (a == mb.end() || b == mb.end())
            continue;
        const double import = median(a->second), frame = median(b->second);
        std::snprintf(line, sizeof line, "%-12s %14.1f %14.1f %14.1f\n", kind.name, import, frame, frame - import);
        out += line;
    }
    ksbench::printToSummary(out);
}

// lumatra importing each spectrum file and quitting, with and without a
// screenshot, kRepetitions times each in a shuffled order; the runs go to
// the reporter as "program:import/KIND" and "program:frame/KIND".
bool timePrograms(ksbench::SummaryReporter& reporter)
{
    Fixture& f = fixture();
    const std::string lumatra = std::string(KS_BIN_DIR) + "/lumatra";
    if (!f.ok || !std::filesystem::exists(lumatra))
        return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", ksbench::scratchFolder().c_str(), 1);
    // The bundled text dataset too: what a frame costs whatever the data
    // (the window rendered and written as a PNG).
    std::vector<std::pair<std::string, std::string>> files;
    for (int kind = 0; kind < kKindCount; ++kind)
        files.push_back({kKinds[kind].name, f.files[kind]});
    files.push_back(
        {"bundled", std::string(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt"});
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    for (const auto& [kind, file] : files) {
        const std::vector<std::string> import = {lumatra, "--plugin", std::string(KS_LIB_DIR) + "/Ionvale.so",
                                                 "--import", file};
        std::vector<std::string> alone = import, frame = import;
        alone.push_back("--quit");
        frame.insert(frame.end(), {"--screenshot", ksbench::scratchFolder() + "/frame.png", "--quit"});
        for (int r = 0; r < ksbench::kRepetitions; ++r) {
            runs.push_back({"program:import/" + kind, alone});
            runs.push_back({"program:frame/" + kind, frame});
        }
    }
    std::shuffle(runs.begin(), runs.end(), std::mt19937(7));
    std::map<std::string, std::vector<double>> seconds;
    for (const auto& [name, argv] : runs) {
        const ProgramRun run = runProgram(argv);
        if (run.cpuSeconds < 0)
            return false;
        seconds[name].push_back(run.cpuSeconds);
        residentMb()[name].push_back(run.residentMb);
    }
    for (const auto& [name, s] : seconds)
        reporter.addRuns(name, s);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    spawner().start();  // while this process is small
    ksbench::prepareHostApplication();
    QApplication app(argc, argv);
    for (auto* b : {benchmark::RegisterBenchmark("BM_Import", BM_Import),
                    benchmark::RegisterBenchmark("BM_ImportAndFirstFrame", BM_ImportAndFirstFrame),
                    benchmark::RegisterBenchmark("BM_FirstFrame", BM_FirstFrame)})
        b->DenseRange(0, kKindCount - 1)->Unit(benchmark::kMillisecond)->Repetitions(ksbench::kRepetitions);
    for (auto* b : {benchmark::RegisterBenchmark("BM_Trace", BM_Trace),
                    benchmark::RegisterBenchmark("BM_TraceFloor", BM_TraceFloor),
                    benchmark::RegisterBenchmark("BM_TraceEveryPoint", BM_TraceEveryPoint),
                    ksbench::registerControl("BM_ImportAndFirstFrame_again", BM_ImportAndFirstFrame)})
        b->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Repetitions(ksbench::kRepetitions);
    benchmark::RegisterBenchmark("BM_PeakLabels", BM_PeakLabels)
        ->DenseRange(0, 3)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(ksbench::kRepetitions);
    const char* program = "lumatra --plugin Ionvale.so --import FILE --quit (offscreen): the same import, no frame";
    const char* floor = "floor: one QPainter::drawLines of the lines our painter hands the painter, grabbed "
                        "beforehand, same pen, antialiased";
    std::vector<ksbench::Pair> pairs = {
        {"whole program, 1,280,000 centroids: frame / import", "program:frame/centroid", "program:import/centroid",
         "lumatra --plugin Ionvale.so --import FILE --screenshot PNG --quit (offscreen): the import and the window "
         "rendered into the screenshot; CPU time (user and system) of the program",
         program, 1.5},
        {"whole program, 1,280,000 profile points: frame / import", "program:frame/profile", "program:import/profile",
         nullptr, program, 1.5},
        {"whole program, the bundled text dataset: frame / import", "program:frame/bundled", "program:import/bundled",
         "the same with the bundled text dataset (24 scans): what a frame costs whatever the data", program},
        {"in process, centroids: import + frame / import", "BM_ImportAndFirstFrame/0", "BM_Import/0",
         "the window imports the one-spectrum text file through the plug-in onto an empty page and is rendered "
         "(TIC and spectrum plots, axes, the spectrum's peak labels laid out)",
         "the same import, no frame"},
        {"in process, profile: import + frame / import", "BM_ImportAndFirstFrame/1",
         "BM_Import/1", nullptr, "the same import, no frame"},
        {"in process, centroids: first frame / import", "BM_FirstFrame/0", "BM_Import/0",
         "the window rendered right after the import (the import outside the clock)", "the import alone"},
        {"in process, profile: first frame / import", "BM_FirstFrame/1", "BM_Import/1", nullptr,
         "the import alone"},
        {"1,280,000 sticks drawn / plain drawLines of the reduced", "BM_Trace/0", "BM_TraceFloor/0",
         "drawCentroids into a 1600 x 1000 image, antialiased", floor, 2.0},
        {"1,280,000 profile points drawn / plain drawLines", "BM_Trace/1", "BM_TraceFloor/1",
         "drawProfile into the same image", floor, 2.0},
        {"every stick drawn / the sticks reduced", "BM_TraceEveryPoint/0", "BM_Trace/0",
         "drawCentroids with every point drawn (the plain rule, as before)", "drawCentroids reduced to the columns"},
        {"every profile point drawn / reduced", "BM_TraceEveryPoint/1", "BM_Trace/1",
         "drawProfile with every point drawn", "drawProfile reduced to the columns"},
        {"1,280,000 peak labels laid out and drawn / the import", "BM_PeakLabels/0", "BM_Import/0",
         "drawSpectrumPeakLabels over the centroid spectrum's peaks (labels with the relative intensity, as "
         "the host draws them) into the same image",
         "the import of the centroid file"},
        {"control: centroids, import + first frame / again", "BM_ImportAndFirstFrame/0",
         "BM_ImportAndFirstFrame_again/0"},
    };
    // The ion-counting spectra: the first frame beside the import, in
    // process and as whole programs.
    static const char* const countedKinds[] = {"counts", "equal", "rising", "counts-5m", "equal-5m", "rising-5m"};
    static const char* const countedWhat[] = {
        "1,280,000 counts of 1 to 5", "1,280,000 equal counts", "1,280,000 rising counts",
        "5,000,000 counts of 1 to 5", "5,000,000 equal counts", "5,000,000 rising counts"};
    static std::vector<std::string> names;  // the rows' texts live as long as the table
    names.reserve(3 * 15);
    auto keep = [](std::string s) { return names.push_back(std::move(s)), names.back().c_str(); };
    for (int k = 0; k < 6; ++k) {
        const int kind = 2 + k;
        const std::string arg = "/" + std::to_string(kind);
        pairs.push_back({keep(std::string("in process, ") + countedWhat[k] + ": first frame / import"),
                         keep("BM_FirstFrame" + arg), keep("BM_Import" + arg),
                         k == 0 ? "the window rendered right after the import of an ion-counting spectrum (the "
                                  "peak labels of equal and rising runs)"
                                : nullptr,
                         "the import alone", 0.5});
    }
    for (int k = 0; k < 3; ++k) {
        pairs.push_back({keep(std::string(countedWhat[k]) + ": peak labels laid out and drawn / import"),
                         keep("BM_PeakLabels/" + std::to_string(k + 1)), keep("BM_Import/" + std::to_string(k + 2)),
                         k == 0 ? "drawSpectrumPeakLabels over the spectrum's peaks, intensities fitted" : nullptr,
                         "the import of the spectrum"});
    }
    for (int k = 0; k < 6; ++k) {
        pairs.push_back({keep(std::string("whole program, ") + countedWhat[k] + ": frame / import"),
                         keep(std::string("program:frame/") + countedKinds[k]),
                         keep(std::string("program:import/") + countedKinds[k]), nullptr, program, 1.5});
    }
    if (!ksbench::initialize(argc, argv))
        return 1;
    const std::string before = ksbench::loadAverage();
    ksbench::SummaryReporter reporter(ksbench::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter that names none of them leaves the whole programs out.
    bool programs = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
            programs = std::strstr(argv[i], "program") != nullptr;
    if (programs && !timePrograms(reporter))
        std::fprintf(stderr, "ionvale_frame_bench: the whole programs were not run\n");
    reporter.printSummary(ksbench::programName(argv[0]), pairs, before);
    printResident();
    benchmark::Shutdown();
    if (fixtureMade())
        fixture().window.reset();
    return 0;
}
