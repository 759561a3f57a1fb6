// Painting mass traces, as every zoom and pan repaints them, into a
// 1600 x 1000 image:
//   - a 100,000-point profile over an x axis with three cuts;
//   - a 10,000-stick centroid spectrum, sticks alone and with peak labels;
// each against one QPainter::drawLines of the same lines, computed once
// beforehand (the floor: the painter's own cost of what is drawn). The
// target is at most twice the floor.
// And a stored mass plot whose axis 1 holds a tick step of 3.7e-306 (the
// test fixture mass_plot_tiny_tick_step.hex) painted whole into 400 x 300
// and 1600 x 1200, beside the same plot with its automatic step (the
// golden mass_plot.hex): its grid and marks cost what the pixels do, a
// grid line every two units (aims: a few milliseconds).
#include "benchsummary.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "imassplotable.h"
#include "smalltrace.h"
#include "t1dmassplot.h"
#include "t1dmassplotter.h"
#include "tdatastream.h"
#include "tracebench.h"

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "ionvale_paint_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

using tracebench::grab;

struct Scene : tracebench::Canvas {
    QVector<TMSPeak> peaks;
    TMSPeakProperties peakProperties;

    Scene(double from, double to, double top)
    {
        application();
        setRanges(from, to, top);
    }
};

// A profile of 100,000 points, three cuts.
Scene& profileScene()
{
    // Made once and kept: the painter points into the scene.
    static Scene* s = [] {
        Scene* p = new Scene(0, 100, 1200);
        for (int i = 0; i < 100000; ++i) {
            const double t = i * 0.001;
            p->xs.push_back(t);
            p->ys.push_back(500 + 400 * std::sin(t * 7.3) * std::cos(t * 0.9) + (i * 7919 % 101));
        }
        for (double c : {20.0, 45.0, 70.0})
            p->sx.remove(TValueRange(c, c + 5));
        return p;
    }();
    return *s;
}

// 10,000 centroid sticks with peaks.
Scene& centroidScene()
{
    static Scene* s = [] {
        Scene* p = new Scene(100, 1100, 1100);
        uint32_t r = 1;
        for (int i = 0; i < 10000; ++i) {
            r = r * 1664525u + 1013904223u;
            const double mz = 100 + i * 0.1;
            const double in = 20 + (r >> 22) * 0.9;
            p->xs.push_back(mz);
            p->ys.push_back(in);
            p->peaks.append(TMSPeak(QPointF(mz, in)));
        }
        p->peakProperties.peakFlags = 1 | 4;
        return p;
    }();
    return *s;
}

void BM_ProfileTrace(benchmark::State& state)
{
    Scene& s = profileScene();
    for (auto _ : state) {
        QPainter p(&s.image);
        s.plotter.drawProfile(&p, valueArrayOf(s.xs), valueArrayOf(s.ys));
    }
}
BENCHMARK(BM_ProfileTrace)->Unit(benchmark::kMillisecond);

// The painter's own work without rasterising: lines handed to a device
// that only keeps them.
void BM_ProfileLinesOnly(benchmark::State& state)
{
    Scene& s = profileScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            grab([&](QPainter* p) { s.plotter.drawProfile(p, valueArrayOf(s.xs), valueArrayOf(s.ys)); }));
}
BENCHMARK(BM_ProfileLinesOnly)->Unit(benchmark::kMillisecond);

void BM_ProfileFloor(benchmark::State& state)
{
    Scene& s = profileScene();
    const QVector<QLineF> lines =
        grab([&](QPainter* p) { s.plotter.drawProfile(p, valueArrayOf(s.xs), valueArrayOf(s.ys)); });
    state.counters["lines"] = lines.size();
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setPen(s.look.tracePen());
        p.drawLines(lines);
    }
}
BENCHMARK(BM_ProfileFloor)->Unit(benchmark::kMillisecond);

void BM_CentroidSticks(benchmark::State& state)
{
    Scene& s = centroidScene();
    for (auto _ : state) {
        QPainter p(&s.image);
        s.plotter.drawCentroids(&p, valueArrayOf(s.xs), valueArrayOf(s.ys));
    }
}
BENCHMARK(BM_CentroidSticks)->Unit(benchmark::kMillisecond);

void BM_CentroidLabelled(benchmark::State& state)
{
    Scene& s = centroidScene();
    for (auto _ : state) {
        QPainter p(&s.image);
        s.plotter.drawCentroids(&p, valueArrayOf(s.xs), valueArrayOf(s.ys));
        s.plotter.drawSpectrumPeakLabels(&p, s.peaks, s.peakProperties, 1070);
    }
}
BENCHMARK(BM_CentroidLabelled)->Unit(benchmark::kMillisecond);

void BM_CentroidFloor(benchmark::State& state)
{
    Scene& s = centroidScene();
    const QVector<QLineF> lines =
        grab([&](QPainter* p) { s.plotter.drawCentroids(p, valueArrayOf(s.xs), valueArrayOf(s.ys)); });
    state.counters["lines"] = lines.size();
    for (auto _ : state) {
        QPainter p(&s.image);
        p.setPen(s.look.tracePen());
        p.drawLines(lines);
    }
}
BENCHMARK(BM_CentroidFloor)->Unit(benchmark::kMillisecond);

// A plot read from a hex file of the tests' data (null when it does not
// read).
std::unique_ptr<T1DMassPlot> storedPlot(const char* name)
{
    static SmallTraceSource source(false);
    std::ifstream in(std::string(KS_SOURCE_DIR) + "/../../mass/plots/tests/data/" + name + ".hex");
    std::stringstream text;
    text << in.rdbuf();
    QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(text.str()));
    auto plot = std::make_unique<T1DMassPlot>(QUuid(), &source);
    TDataStream s(&bytes, QIODevice::ReadOnly, 0);
    plot->read(s);
    return s.ok() && !bytes.isEmpty() ? std::move(plot) : nullptr;
}

// The stored plot (argument 1: at 1600 x 1200, else 400 x 300) painted
// whole: background, frame, axes, grid, trace, labels, title.
void paintStored(benchmark::State& state, const char* name)
{
    application();
    const std::unique_ptr<T1DMassPlot> plot = storedPlot(name);
    if (!plot) {
        state.SkipWithError("the stored plot does not read");
        return;
    }
    const QSize size = state.range(0) ? QSize(1600, 1200) : QSize(400, 300);
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        plot->paint(&p, QRectF(QPointF(0, 0), size));
    }
}

void BM_StoredTinyStep(benchmark::State& state)
{
    paintStored(state, "mass_plot_tiny_tick_step");
}
BENCHMARK(BM_StoredTinyStep)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_StoredAutomaticStep(benchmark::State& state)
{
    paintStored(state, "mass_plot");
}
BENCHMARK(BM_StoredAutomaticStep)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ksbench::registerControl("BM_ProfileTrace_again", BM_ProfileTrace)->Unit(benchmark::kMillisecond);
    const char* floor = "floor: one QPainter::drawLines of the lines our painter draws, grabbed beforehand, same pen";
    return ksbench::runWithSummary(
        argc, argv,
        {{"paint a 100,000-point profile, 1600 x 1000", "BM_ProfileTrace", "BM_ProfileFloor",
          "the mass plotter's drawProfile over an axis with three cuts into the image", floor, 2.0},
         {"paint a 10,000-stick centroid spectrum", "BM_CentroidSticks", "BM_CentroidFloor",
          "drawCentroids of the 10,000 sticks", floor, 2.0},
         {"the same sticks with their 10,000 peak labels laid out", "BM_CentroidLabelled", "BM_CentroidFloor",
          "drawCentroids, then drawSpectrumPeakLabels (flags 1 | 4)", "the sticks' floor", 2.0},
         {"profile lines made, not rasterised", "BM_ProfileLinesOnly", nullptr,
          "drawProfile into a device that only keeps the lines"},
         {"a stored plot of tick step 3.7e-306, 400 x 300", "BM_StoredTinyStep/0", "BM_StoredAutomaticStep/0",
          "T1DMassPlot::paint of the plot read from mass_plot_tiny_tick_step.hex (axis 1 a stored step far below "
          "a pixel), grid on",
          "the plot of mass_plot.hex (the same but for its automatic step), painted alike", 0, 5},
         {"the same, 1600 x 1200", "BM_StoredTinyStep/1", "BM_StoredAutomaticStep/1", nullptr, nullptr, 0, 20},
         {"control: profile / again", "BM_ProfileTrace", "BM_ProfileTrace_again"}});
}
