// Painting mass traces, as every zoom and pan repaints them, into a
// 1600 x 1000 image:
//   - a 100,000-point profile over an x axis with three cuts;
//   - a 10,000-stick centroid spectrum, sticks alone and with peak labels;
// each against one QPainter::drawLines of the same lines, computed once
// beforehand (the floor: the painter's own cost of what is drawn). The
// target is at most twice the floor.
#include "benchsummary.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <functional>
#include <vector>

#include "t1dmassplotter.h"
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
         {"control: profile / again", "BM_ProfileTrace", "BM_ProfileTrace_again"}});
}
