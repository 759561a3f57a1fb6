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
#include "benchscratch.h"
#include "hostwindowbench.h"
#include "benchsummary.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "t1dmassplotter.h"
#include "tracebench.h"

namespace {

constexpr int kPoints = 1280000;
const char* const kKinds[] = {"centroid", "profile"};

using ksbench::registerComponent;

// The points of both spectra: m/z rising from 500 as in the real
// one-spectrum file, intensities of a fixed pseudo-random spread.
double mzAt(int i)
{
    return 500.0 + 0.0125 * i;
}

double intensityAt(int i)
{
    return 100.0 + (int64_t(i) * 7919 % 10007);
}

// The text file of one kind in the scratch folder; a "continuum" line
// makes the spectrum a profile.
std::string spectrumFile(int kind)
{
    const std::string path = ksbench::scratchFolder() + "/spectrum_" + kKinds[kind] + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    if (kind == 1)
        std::fprintf(f, "Continuum spectrum of the frame benchmark\n");
    for (int i = 0; i < kPoints; ++i)
        std::fprintf(f, "%.4f, %.1f\n", mzAt(i), intensityAt(i));
    return std::fclose(f) == 0 ? path : std::string();
}

struct Fixture {
    std::unique_ptr<lumatra::LumatraWindow> window;
    std::string files[2];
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
        for (int kind = 0; kind < 2; ++kind) {
            x.files[kind] = spectrumFile(kind);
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

// The centroid spectrum's peak labels: 1,280,000 candidates laid out, the
// labels that stay drawn.
void BM_PeakLabels(benchmark::State& state)
{
    Scene& s = scene();
    double maximum = 0;
    for (double y : s.ys)
        maximum = std::max(maximum, y);
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setRenderHint(QPainter::Antialiasing);
        s.plotter.drawSpectrumPeakLabels(&p, s.peaks, s.peakProperties, maximum);
    }
}

// The CPU time (user and system) of a whole program run to its end with
// its output thrown away; negative when it does not start or end well.
double programCpuSeconds(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
    const std::pair<std::string, std::string> files[] = {
        {kKinds[0], f.files[0]},
        {kKinds[1], f.files[1]},
        {"bundled", std::string(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt"}};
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
        const double s = programCpuSeconds(argv);
        if (s < 0)
            return false;
        seconds[name].push_back(s);
    }
    for (const auto& [name, s] : seconds)
        reporter.addRuns(name, s);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ksbench::prepareHostApplication();
    QApplication app(argc, argv);
    for (auto* b : {benchmark::RegisterBenchmark("BM_Import", BM_Import),
                    benchmark::RegisterBenchmark("BM_ImportAndFirstFrame", BM_ImportAndFirstFrame),
                    benchmark::RegisterBenchmark("BM_FirstFrame", BM_FirstFrame),
                    benchmark::RegisterBenchmark("BM_Trace", BM_Trace),
                    benchmark::RegisterBenchmark("BM_TraceFloor", BM_TraceFloor),
                    benchmark::RegisterBenchmark("BM_TraceEveryPoint", BM_TraceEveryPoint),
                    ksbench::registerControl("BM_ImportAndFirstFrame_again", BM_ImportAndFirstFrame)})
        b->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Repetitions(ksbench::kRepetitions);
    benchmark::RegisterBenchmark("BM_PeakLabels", BM_PeakLabels)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(ksbench::kRepetitions);
    const char* program = "lumatra --plugin Ionvale.so --import FILE --quit (offscreen): the same import, no frame";
    const char* floor = "floor: one QPainter::drawLines of the lines our painter hands the painter, grabbed "
                        "beforehand, same pen, antialiased";
    const std::vector<ksbench::Pair> pairs = {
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
        {"1,280,000 peak labels laid out and drawn / the import", "BM_PeakLabels", "BM_Import/0",
         "drawSpectrumPeakLabels over the centroid spectrum's peaks (labels with the relative intensity, as "
         "the host draws them) into the same image",
         "the import of the centroid file"},
        {"control: centroids, import + first frame / again", "BM_ImportAndFirstFrame/0",
         "BM_ImportAndFirstFrame_again/0"},
    };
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
    benchmark::Shutdown();
    if (fixtureMade())
        fixture().window.reset();
    return 0;
}
