// Large traces drawn at the cost of the device's columns: the lines a
// dense trace hands the painter, and the pictures of the reduced drawing
// against those of every point drawn (antialiased, as the host paints),
// dense and sparse, centroids and profiles, over cut axes, clipped, and
// through scaled, shifted and turned painters.
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <functional>

#include "kstest.h"
#include "massplottest.h"

using namespace massplottest;

namespace {

// Pseudo-random numbers of a fixed sequence.
struct Random {
    uint32_t state = 12345;
    double next()  // in [0, 1)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    }
};

// How two pictures of the same trace differ, pixel by pixel. Background
// is white; the trace's own colour marks a pixel it covers whole, any
// other colour one its antialiased edge blends.
struct Difference {
    int touched = 0;    // pixels the full drawing touches
    int differing = 0;  // pixels not equal
    int blended = 0;    // differing, touched in both: edges blended another number of times
    int fringe = 0;     // touched in one only, blended, beside what the other touches
    int shape = 0;      // a pixel covered whole against background, or a lone blended one
};

bool touchedNear(const QImage& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < image.width() && v < image.height() && image.pixel(u, v) != 0xffffffffu)
                return true;
        }
    return false;
}

Difference compare(const QImage& full, const QImage& reduced, QRgb trace)
{
    Difference d;
    const QRgb white = 0xffffffffu;
    auto kind = [&](QRgb p) { return p == white ? 0 : p == trace ? 2 : 1; };
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const QRgb a = full.pixel(x, y), b = reduced.pixel(x, y);
            d.touched += a != white;
            if (a == b)
                continue;
            ++d.differing;
            const int ka = kind(a), kb = kind(b);
            if (ka != 0 && kb != 0)
                ++d.blended;
            else if (ka == 2 || kb == 2)
                ++d.shape;
            else if (touchedNear(ka == 0 ? full : reduced, x, y))
                ++d.fringe;
            else
                ++d.shape;
        }
    return d;
}

using Draw = std::function<void(QPainter&, T1DMassPlotter&)>;

QImage picture(T1DMassPlotter& plotter, bool reduced, const QSize& size, const QTransform& transform, const Draw& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    plotter.setReducedToColumns(reduced);
    draw(p, plotter);
    plotter.setReducedToColumns(true);
    return image;
}

// The lines of one drawing, through a painter with the transform.
QVector<QLineF> linesOf(T1DMassPlotter& plotter, const QTransform& transform, const Draw& draw)
{
    PaintRecorder rec;
    {
        QPainter p(&rec);
        p.setTransform(transform);
        draw(p, plotter);
    }
    return rec.allLines();
}

// Points over x 0..100, ascending.
std::vector<double> ascending(int n)
{
    std::vector<double> xs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        xs[size_t(i)] = 100.0 * i / n;
    return xs;
}

// Intensities of a noisy spectrum between `low` and `high`, a few peaks
// beyond `high`.
std::vector<double> noisy(int n, double low, double high)
{
    Random r;
    std::vector<double> ys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double y = low + (high - low) * r.next() * r.next();
        if (r.next() < 0.001)
            y = high * (1 + r.next());
        ys[size_t(i)] = y;
    }
    return ys;
}

// A slow wave with noise on it: a profile whose polyline fills a band.
std::vector<double> wave(int n)
{
    Random r;
    std::vector<double> ys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ys[size_t(i)] = 500 + 400 * std::sin(i * 40.0 / n) + 150 * (r.next() - 0.5);
    return ys;
}

// The real XMASS profile spectrum (80,478 points); empty without it.
void realProfile(std::vector<double>& xs, std::vector<double>& ys)
{
    if (!ks::test::haveRealData())
        return;
    QFile f(QString::fromStdString(ks::test::realData("xmass/openms-XMassFile_test_data.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList parts = line.split(',');
        if (parts.size() == 2) {
            xs.push_back(parts[0].toDouble());
            ys.push_back(parts[1].toDouble());
        }
    }
}

}  // namespace

// 1,280,000 points over a 600-unit plot area hand the painter what the
// device's columns can show: a quarter pixel each, so at most 2,400
// columns at scale 1 and 600 at a quarter; every point drawn gave
// 1,280,000 sticks and 1,279,999 polyline pieces.
TEST(TraceColumns, ADenseTraceCostsItsColumns)
{
    const int n = 1280000;
    const std::vector<double> xs = ascending(n), ys = noisy(n, 50, 900);
    MassRig rig;
    const Draw sticks = [&](QPainter& p, T1DMassPlotter& m) {
        m.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
    };
    const Draw profile = [&](QPainter& p, T1DMassPlotter& m) {
        m.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
    };
    const struct {
        const char* name;
        QTransform transform;
        int columns;
    } cases[] = {
        {"device units", QTransform(), 2400},
        {"a quarter scale, shifted", QTransform::fromTranslate(0.3, 7).scale(0.25, 0.25), 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Positive intensities reach up only: one stick a column.
        EXPECT_LE(linesOf(rig.plotter, c.transform, sticks).size(), c.columns + 2);
        // First, lowest, highest and last a column, and the piece to the next.
        EXPECT_LE(linesOf(rig.plotter, c.transform, profile).size(), 4 * (c.columns + 2));
    }
}

// The reduced picture is the full one but for the coverage of
// antialiased edges, which the full drawing blends again for every point
// drawn over them: no pixel covered whole in one is background in the
// other, none is blended in one without a neighbour touched in the other,
// and sparse traces (a point a column or less) are drawn alike.
TEST(TraceColumns, ThePictureOfEveryPoint)
{
    struct Case {
        const char* name;
        bool sticks;
        std::vector<double> xs, ys;
        Ranges xCuts, yCuts;
        std::pair<double, double> yVisible;  // (0, 0): 0..1000
        double tolerance;                    // absolute bar half-width; 0: none
        QTransform transform;
        QSize size;
        bool identical;  // sparse: every pixel alike
    };
    const QSize whole(800, 600), quarter(200, 150);
    const QTransform none, quarterShifted = QTransform::fromTranslate(0.37, 0.21).scale(0.25, 0.25);
    // A quarter turn: the sticks lie along the device's rows.
    const QTransform turned = QTransform::fromTranslate(600, 0).rotate(90);
    std::vector<double> sparseX, sparseY;
    for (int i = 0; i < 60; ++i) {
        sparseX.push_back(1 + i * 1.6);
        sparseY.push_back(60 + (i * 7919 % 101) * 9.0);
    }
    std::vector<Case> cases = {
        {"sparse sticks", true, sparseX, sparseY, {}, {}, {0, 0}, 0, none, whole, true},
        {"sparse sticks at a quarter scale", true, sparseX, sparseY, {}, {}, {0, 0}, 0, quarterShifted, quarter, true},
        {"sparse profile", false, sparseX, sparseY, {}, {}, {0, 0}, 0, none, whole, true},
        {"dense sticks", true, ascending(200000), noisy(200000, 20, 800), {}, {}, {0, 0}, 0, none, whole, false},
        {"dense sticks up and down, clipped at both edges", true, ascending(200000), noisy(200000, -700, 900), {},
         {}, {-500, 1000}, 0, none, whole, false},
        {"dense sticks over cut axes, intensities from 100", true, ascending(200000), noisy(200000, 20, 800),
         {{30, 45}, {70, 71}}, {{400, 450}}, {100, 1000}, 0, none, whole, false},
        {"dense sticks with tolerance bars", true, ascending(30000), noisy(30000, 20, 800), {}, {}, {0, 0}, 0.05,
         none, whole, false},
        {"dense sticks at a quarter scale", true, ascending(200000), noisy(200000, 20, 800), {}, {}, {0, 0}, 0,
         quarterShifted, quarter, false},
        {"dense sticks turned a quarter", true, ascending(200000), noisy(200000, 20, 800), {}, {}, {0, 0}, 0, turned,
         QSize(600, 800), false},
        {"dense profile", false, ascending(200000), wave(200000), {}, {}, {0, 0}, 0, none, whole, false},
        {"dense profile over cut axes, clipped, with gaps", false, ascending(200000), wave(200000), {{30, 45}},
         {{600, 650}}, {100, 800}, 0, none, whole, false},
        {"dense profile at a quarter scale", false, ascending(200000), wave(200000), {}, {}, {0, 0}, 0,
         quarterShifted, quarter, false},
        {"dense profile turned a quarter", false, ascending(200000), wave(200000), {}, {}, {0, 0}, 0, turned,
         QSize(600, 800), false},
    };
    // Gaps: points that are not numbers.
    for (size_t k = 0; k < cases[10].ys.size(); k += 997)
        cases[10].ys[k] = kNaN;
    std::vector<double> realX, realY;
    realProfile(realX, realY);
    if (!realX.empty()) {
        cases.push_back({"the real XMASS profile", false, realX, realY, {}, {}, {0, 0}, 0, none, whole, false});
        cases.push_back({"the real XMASS profile as sticks, a quarter scale", true, realX, realY, {}, {}, {0, 0}, 0,
                         quarterShifted, quarter, false});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MassRig rig(c.xCuts, c.yCuts);
        if (!c.xs.empty() && c.xs.front() > 100) {
            setAxis(rig.x, rig.sx, c.xs.front(), c.xs.back(), c.xCuts);
            double top = 0;
            for (double y : c.ys)
                top = std::max(top, y);
            setAxis(rig.y, rig.sy, 0, top * 1.1, c.yCuts);
        }
        if (c.yVisible.first != c.yVisible.second) {
            setAxis(rig.y, rig.sy, std::min(0.0, c.yVisible.first), c.yVisible.second, c.yCuts);
            rig.y.setVisibleRange(c.yVisible.first, c.yVisible.second);
        }
        if (c.tolerance > 0)
            rig.plotter.setToleranceBand(c.tolerance, true);
        const Draw draw = [&](QPainter& p, T1DMassPlotter& m) {
            if (c.sticks)
                m.drawCentroids(&p, valueArrayOf(c.xs), valueArrayOf(c.ys));
            else
                m.drawProfile(&p, valueArrayOf(c.xs), valueArrayOf(c.ys));
        };
        const QImage full = picture(rig.plotter, false, c.size, c.transform, draw);
        const QImage reduced = picture(rig.plotter, true, c.size, c.transform, draw);
        const Difference d = compare(full, reduced, rig.look.tracePen().color().rgba());
        std::printf("%-52s touched %7d, differing %6d (blended %6d, fringe %5d, shape %d)\n", c.name, d.touched,
                    d.differing, d.blended, d.fringe, d.shape);
        EXPECT_GT(d.touched, 0);
        EXPECT_EQ(d.shape, 0);
        if (c.identical) {
            EXPECT_EQ(d.differing, 0);
        }
        if (d.shape > 0 || (c.identical && d.differing > 0)) {
            full.save(QString::fromLatin1(KS_BINARY_DIR "/trace_columns_full.png"));
            reduced.save(QString::fromLatin1(KS_BINARY_DIR "/trace_columns_reduced.png"));
        }
    }
}

// Sparse traces hand the painter the lines of the plain rule, in its
// order: sticks with their bars, the polyline's pieces.
TEST(TraceColumns, SparseTracesKeepEveryLine)
{
    std::vector<double> xs, ys;
    for (int i = 0; i < 40; ++i) {
        xs.push_back(2 + i * 2.4);
        ys.push_back(i % 3 == 0 ? kNaN : 100 + (i * 37 % 11) * 80.0);
    }
    for (bool sticks : {true, false}) {
        SCOPED_TRACE(sticks ? "sticks" : "profile");
        MassRig rig({{40, 50}});
        rig.plotter.setToleranceBand(0.5, true);
        const Draw draw = [&](QPainter& p, T1DMassPlotter& m) {
            if (sticks)
                m.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
            else
                m.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
        };
        rig.plotter.setReducedToColumns(false);
        const QVector<QLineF> every = linesOf(rig.plotter, QTransform(), draw);
        rig.plotter.setReducedToColumns(true);
        const QVector<QLineF> reduced = linesOf(rig.plotter, QTransform(), draw);
        ASSERT_EQ(reduced.size(), every.size());
        ASSERT_GT(every.size(), 10);
        for (int i = 0; i < every.size(); ++i)
            EXPECT_TRUE(sameLine(reduced[i], every[i], 0)) << i;
    }
}
