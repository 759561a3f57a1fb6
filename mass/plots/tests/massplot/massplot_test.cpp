// The 1-D plot and the mass plot: construction, intensity zoom, fit to
// height, property groups, what draw paints in which order, the title,
// the stream form and its damaged prefixes, and two PNGs for a person.
#include "massplottest.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <memory>
#include <vector>

#include "tdatastream.h"
#include "tictest.h"

using namespace massplottest;
using streamtest::written;

namespace {

const QUuid kId("{6a1d4f00-0000-4000-8000-00000000a001}");

// A mass plot over a data object of the source, ranges set as the item
// would: x over the data, intensities over 0..1000.
struct PlotRig {
    TestSource source;
    TestData data;
    T1DMassPlot plot;

    PlotRig(int kind, int style, std::vector<double> xs, std::vector<double> ys)
        : data(std::move(xs), std::move(ys)), plot(kind, style, kId, &source)
    {
        source.data.insert(kId, &data);
        plot.setFullRange(1, 0, 100);
        plot.setFullRange(2, 0, 1000);
        plot.fullZoomOut(3);
        plot.restoreAllRanges(3);
    }
};

QByteArray plotBytes(const TBasePlot& plot)
{
    return written([&](TDataStream& s) { plot.write(s); });
}

}  // namespace

TEST(MassPlot, Construction)
{
    TestSource source;
    const T1DMassPlot fresh(kId, &source);
    EXPECT_EQ(fresh.type(), 1);
    EXPECT_EQ(fresh.id(), kId);
    EXPECT_EQ(fresh.kind(), 0);
    EXPECT_EQ(fresh.traceStyle(), 0);
    EXPECT_EQ(fresh.axis2().labelSide, 2);
    EXPECT_EQ(fresh.axis1().type, 0);
    EXPECT_EQ(fresh.axis2().type, 1);
    EXPECT_EQ(fresh.intensityScale(), 1.0);
    EXPECT_EQ(fresh.segments1().count(), 1);
    EXPECT_EQ(fresh.properties().flags(), 3);
    EXPECT_EQ(&fresh.plotter(), &fresh.massPlotter());
    EXPECT_EQ(fresh.plotter().typeId(), T1DMassPlotter::massTypeId());

    const T1DMassPlot centroid(2, 2, kId, &source);
    EXPECT_EQ(centroid.properties().flags(), 16);  // no grid, baseline
    EXPECT_TRUE(centroid.properties().showBaseline());
    EXPECT_EQ(centroid.axis2().labelSide, 2);
    const T1DMassPlot profile(1, 1, kId, &source);
    EXPECT_EQ(profile.properties().flags(), 0);
    EXPECT_EQ(profile.kind(), 1);
    EXPECT_EQ(profile.traceStyle(), 1);
}

TEST(MassPlot, ZoomIntensity)
{
    PlotRig r(2, 1, {}, {});
    r.plot.cutRange(2, TValueRange(400, 500));
    r.plot.zoomIntensity(false);
    EXPECT_DOUBLE_EQ(r.plot.axis2().fullTo, 1200);
    EXPECT_DOUBLE_EQ(r.plot.axis2().visibleTo, 1200);
    EXPECT_DOUBLE_EQ(r.plot.intensityScale(), 1.2);
    // The gap is kept, the segments reach the new full range.
    EXPECT_EQ(rangesOf(r.plot.segments2()), (Ranges{{0, 400}, {500, 1200}}));
    r.plot.zoomIntensity(true);
    EXPECT_NEAR(r.plot.axis2().fullTo, 1000, 1e-9);
    EXPECT_NEAR(r.plot.intensityScale(), 1.0, 1e-12);
    EXPECT_EQ(r.plot.segments2().count(), 2);
    EXPECT_NEAR(r.plot.segments2().last().to(), 1000, 1e-9);
}

TEST(MassPlot, FitIntensityToHeight)
{
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        std::pair<double, double> visibleX;
        Ranges xCuts;
        std::pair<double, double> expected;  // full and visible range of axis 2
    };
    const std::vector<Case> cases = {
        {"visible intensities 100 to 600", {10, 20, 30, 40, 50, 60}, {100, 300, 600, 200, 400, 150}, {0, 100}, {},
         {50, 650}},
        // The walk starts on the tallest point: it is examined.
        {"tallest point first", {10, 20, 30}, {900, 100, 500}, {10, 100}, {}, {20, 980}},
        {"points outside the visible range are left out", {10, 20, 30, 40}, {900, 100, 500, 5000}, {15, 35}, {},
         {60, 540}},
        {"points in a cut gap are left out", {10, 20, 30, 40}, {100, 9000, 500, 300}, {0, 100}, {{15, 25}},
         {60, 540}},
        {"values that are not finite are left out", {10, 20, 30, 40}, {100, kNaN, kInf, 500}, {0, 100}, {},
         {60, 540}},
        {"counts differ: the common prefix", {10, 20, 30}, {100, 500}, {0, 100}, {}, {60, 540}},
        {"one value: only the visible range is reset", {10}, {300}, {0, 100}, {}, {0, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotRig r(2, 1, c.xs, c.ys);
        for (const auto& cut : c.xCuts)
            r.plot.cutRange(1, TValueRange(cut.first, cut.second));
        r.plot.zoom(1, c.visibleX.first, c.visibleX.second);
        r.plot.zoom(2, 200, 300);
        r.plot.fitIntensityToHeight();
        EXPECT_NEAR(r.plot.axis2().fullFrom, c.expected.first, 1e-9);
        EXPECT_NEAR(r.plot.axis2().fullTo, c.expected.second, 1e-9);
        EXPECT_NEAR(r.plot.axis2().visibleFrom, c.expected.first, 1e-9);
        EXPECT_NEAR(r.plot.axis2().visibleTo, c.expected.second, 1e-9);
    }
    // Without a data object nothing changes.
    PlotRig r(2, 1, {10}, {300});
    r.source.data.clear();
    r.plot.zoom(2, 200, 300);
    const QByteArray before = plotBytes(r.plot);
    r.plot.fitIntensityToHeight();
    EXPECT_EQ(plotBytes(r.plot), before);
}

TEST(MassPlot, VerticalRanges)
{
    PlotRig r(2, 1, {}, {});
    r.plot.zoom(2, 100, 700);
    const QByteArray bytes = written([&](TDataStream& s) { r.plot.writeVerticalRanges(s); });
    EXPECT_EQ(bytes.size(), 32);
    PlotRig other(2, 1, {}, {});
    other.plot.setFullRange(2, 0, 5000);
    other.plot.cutRange(2, TValueRange(2000, 3000));
    QByteArray copy = bytes;
    TDataStream s(&copy, QIODevice::ReadOnly, 0);
    other.plot.readVerticalRanges(s);
    EXPECT_EQ(other.plot.axis2().fullTo, 1000);
    EXPECT_EQ(other.plot.axis2().visibleFrom, 100);
    EXPECT_EQ(other.plot.axis2().visibleTo, 700);
    EXPECT_EQ(rangesOf(other.plot.segments2()), (Ranges{{0, 1000}}));
    // Cut short: nothing changes.
    QByteArray cut = bytes.left(20);
    TDataStream t(&cut, QIODevice::ReadOnly, 0);
    other.plot.zoom(2, 200, 300);
    other.plot.readVerticalRanges(t);
    EXPECT_EQ(other.plot.axis2().visibleFrom, 200);
}

TEST(MassPlot, SetProperties)
{
    PlotRig r(2, 1, {}, {});
    r.plot.setTracePen(QPen(Qt::green, 3));
    r.plot.setLineStyle(T1DPlotProperties::Crosses);
    TBasePlotProperties base;
    base.setMargin(99);
    r.plot.setProperties(base);
    EXPECT_EQ(r.plot.properties().margin(), 99);
    EXPECT_EQ(r.plot.tracePen(), QPen(Qt::green, 3));
    EXPECT_EQ(r.plot.lineStyle(), T1DPlotProperties::Line);

    T1DPlotProperties one;
    one.setTracePen(QPen(Qt::blue, 1));
    one.setLineStyle(T1DPlotProperties::Circles);
    r.plot.setProperties(one);
    EXPECT_EQ(r.plot.tracePen(), QPen(Qt::blue, 1));
    EXPECT_EQ(r.plot.lineStyle(), T1DPlotProperties::Circles);
    EXPECT_EQ(r.plot.properties().margin(), 15);
}

TEST(MassPlot, DrawOrder)
{
    struct Case {
        const char* name;
        int kind, style;
        int flags;
        bool data;
        QVector<PaintItem::Kind> order;  // Lines items: baseline, trace
        int texts;
    };
    const std::vector<Case> cases = {
        {"centroid spectrum: baseline, sticks, labels", 2, 2, 16, true, {PaintItem::Lines, PaintItem::Lines}, 2},
        {"grid over: baseline after the labels", 2, 2, 16 | 0x100, true, {PaintItem::Lines, PaintItem::Lines}, 2},
        {"profile: no baseline", 2, 1, 16, true, {PaintItem::Lines}, 2},
        {"no data: nothing", 2, 2, 16, false, {}, 0},
        {"unknown kind: nothing", 3, 2, 16, true, {}, 0},
        {"unknown style: nothing", 2, 3, 16, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotRig r(c.kind, c.style, {20, 50, 80}, {300, 600, 200});
        r.plot.setPlotFlags(c.flags);
        r.data.peaks = {peakAt(20, 300), peakAt(80, 200)};
        r.data.maximum = 600;
        r.plot.peakProperties().font = testFont();
        if (!c.data)
            r.source.data.clear();
        r.plot.massPlotter().setDeviceRect(QRectF(0, 0, 800, 600));
        PaintRecorder rec;
        {
            QPainter p(&rec);
            r.plot.draw(&p);
        }
        QVector<PaintItem::Kind> kinds;
        for (const PaintItem& item : rec.items())
            if (item.kind == PaintItem::Lines)
                kinds.append(item.kind);
        EXPECT_EQ(kinds, c.order);
        EXPECT_EQ(rec.texts().size(), c.texts);
        if (c.order.size() == 2) {
            // The baseline is drawn in the grid pen, first or last.
            const int baseline = (c.flags & 0x100) ? rec.items().size() - 1 : 0;
            EXPECT_EQ(rec.items()[baseline].kind, PaintItem::Lines);
            EXPECT_EQ(rec.items()[baseline].pen.color(), r.plot.properties().gridPen().color());
            EXPECT_EQ(rec.items()[baseline].lines.size(), 1);
        }
    }
    // Labels hidden: no texts.
    PlotRig r(2, 2, {20}, {300});
    r.data.peaks = {peakAt(20, 300)};
    r.plot.peakProperties().peakFlags = 0;
    PaintRecorder rec;
    {
        QPainter p(&rec);
        r.plot.paint(&p, QRectF(0, 0, 800, 600));
    }
    EXPECT_FALSE(rec.texts().contains("20.000"));
}

// What a paint item covers meets a rectangle: a filled polygon by its
// area, lines by any of their points.
bool meets(const PaintItem& item, const QRectF& box)
{
    if (item.kind == PaintItem::Polygon) {
        QPainterPath path;
        path.addPolygon(item.transform.map(item.polygon));
        return path.intersects(box);
    }
    if (item.kind != PaintItem::Lines)
        return false;
    for (const QLineF& line : item.lines) {
        const QLineF l = item.transform.map(line);
        QPainterPath path(l.p1());
        path.lineTo(l.p2());
        if (box.contains(l.p1()) || box.contains(l.p2()) || path.intersects(box))
            return true;
    }
    return false;
}

// The label boxes of the texts of a recording, by the position of each in
// its items.
std::vector<std::pair<int, QRectF>> textBoxes(const PaintRecorder& rec)
{
    std::vector<std::pair<int, QRectF>> out;
    const QVector<PaintItem>& items = rec.items();
    for (int k = 0; k < items.size(); ++k) {
        const PaintItem& t = items[k];
        if (t.kind != PaintItem::Text)
            continue;
        const QFontMetricsF fm(t.font);
        out.emplace_back(k, t.transform.mapRect(QRectF(t.position.x(), t.position.y() - fm.ascent(),
                                                       fm.horizontalAdvance(t.text), fm.ascent() + fm.descent())));
    }
    return out;
}

// A crowded TIC (a cluster of peaks every 3 minutes, each starting and
// ending on its neighbours' flanks, as on a real carotenoid run): wedges
// would fall on the labels where they are placed without them, and the
// trace of a taller neighbour would cross them. The marks and the trace
// are drawn before the labels, so nothing painted later covers a label's
// digits, and the labels keep clear of the wedges, which are in their
// colour, and of the trace.
TEST(MassPlot, CrowdedTicLabelsAreDrawnLast)
{
    auto trace = [](double t) {
        double v = 40;
        for (int i = 0; i < 20; ++i)
            v += (200 + 600 * std::fabs(std::sin(i * 1.3))) * std::exp(-std::pow((t - (20 + 3 * i)) / 1.4, 2));
        return v;
    };
    std::vector<double> rt, tic;
    for (int i = 0; i <= 1000; ++i) {
        rt.push_back(i * 0.1);
        tic.push_back(trace(i * 0.1));
    }
    PlotRig r(1, 1, rt, tic);
    for (int i = 0; i < 20; ++i) {
        const double apex = 20 + 3 * i, from = apex - 1.3, to = apex + 1.3;
        r.data.chromPeaks.append(chromPeak(apex, trace(apex), QPointF(from, trace(from)), QPointF(to, trace(to)),
                                           trace(apex) - std::min(trace(from), trace(to))));
    }
    TMSPeakProperties& props = r.plot.peakProperties();
    props.threshold = 0;
    props.font = testFont();
    props.color = Qt::darkBlue;
    r.plot.massPlotter().setDeviceRect(QRectF(0, 0, 800, 600));
    props.peakFlags = TMSPeakProperties::LabelsVisible | TMSPeakProperties::Wedges | TMSPeakProperties::PeakBaseline;
    PaintRecorder marked;
    {
        QPainter p(&marked);
        r.plot.draw(&p);
    }
    const QVector<PaintItem>& items = marked.items();
    // The trace is the first set of lines drawn.
    int traceItem = -1;
    for (int j = 0; j < items.size() && traceItem < 0; ++j)
        if (items[j].kind == PaintItem::Lines)
            traceItem = j;
    ASSERT_GE(traceItem, 0);
    const auto labels = textBoxes(marked);
    EXPECT_GE(labels.size(), 2u);
    for (const auto& [k, box] : labels) {
        for (int j = 0; j < items.size(); ++j) {
            if (j == k || !meets(items[j], box))
                continue;
            EXPECT_LT(j, k) << "\"" << items[k].text.toStdString() << "\" under a "
                            << (items[j].kind == PaintItem::Polygon ? "wedge" : "line") << " drawn after it";
            EXPECT_NE(items[j].kind, PaintItem::Polygon) << "a wedge on \"" << items[k].text.toStdString() << "\"";
            EXPECT_NE(j, traceItem) << "the trace on \"" << items[k].text.toStdString() << "\"";
        }
    }
    // Where the labels lie with nothing to keep clear of, the wedges and
    // the trace fall on them.
    PaintRecorder plainRec;
    {
        QPainter p(&plainRec);
        TMSPeakProperties labelsOnly = props;
        labelsOnly.peakFlags = TMSPeakProperties::LabelsVisible;
        r.plot.massPlotter().drawChromatogramPeakLabels(&p, r.data.chromPeaks, labelsOnly);
    }
    const auto plain = textBoxes(plainRec);
    int covered = 0, crossed = 0;
    for (const PaintItem& wedge : marked.itemsOf(PaintItem::Polygon))
        for (const auto& label : plain)
            covered += meets(wedge, label.second);
    for (const auto& label : plain)
        crossed += meets(items[traceItem], label.second);
    EXPECT_GT(covered, 3);
    EXPECT_GT(crossed, 0);
}

// A trace's columns: one rectangle per pixel column it passes, from the
// highest to the lowest point it reaches there, however many lines.
TEST(MassPlot, TraceColumnsCoverTheLines)
{
    const QVector<QLineF> lines{QLineF(10.0, 50.0, 14.0, 10.0), QLineF(14.0, 10.0, 14.5, 30.0),
                                QLineF(14.5, 30.0, 14.8, 20.0), QLineF(20.0, 5.0, 20.0, 40.0)};
    const QVector<QRectF> columns = T1DMassPlotter::traceColumns(lines, 0.5);
    // Columns 10..14 from the first three lines, 20 from the upright one.
    ASSERT_EQ(columns.size(), 6);
    const struct {
        double left, top, bottom;
    } expected[] = {{10, 40, 50}, {11, 30, 40}, {12, 20, 30}, {13, 10, 20}, {14, 10, 30}, {20, 5, 40}};
    for (int c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_DOUBLE_EQ(columns[c].left(), expected[c].left - 0.5);
        EXPECT_DOUBLE_EQ(columns[c].right(), expected[c].left + 1.5);
        EXPECT_DOUBLE_EQ(columns[c].top(), expected[c].top - 0.5);
        EXPECT_DOUBLE_EQ(columns[c].bottom(), expected[c].bottom + 0.5);
    }
    // A trace far wider than any device is no trace to keep clear of.
    EXPECT_TRUE(T1DMassPlotter::traceColumns({QLineF(0, 0, 1e9, 0)}, 0.5).isEmpty());
    EXPECT_TRUE(T1DMassPlotter::traceColumns({}, 0.5).isEmpty());
}

TEST(MassPlot, Title)
{
    PlotRig r(2, 1, {}, {});
    r.plot.titleProperties().format = "{file}";
    r.plot.titleProperties().decimals = 4;
    r.plot.titleProperties().font = testFont();
    r.plot.massPlotter().setDeviceRect(QRectF(0, 0, 800, 600));
    auto titles = [&] {
        PaintRecorder rec;
        {
            QPainter p(&rec);
            r.plot.paintTitle(&p);
        }
        return rec.texts();
    };
    EXPECT_EQ(titles(), QVector<QString>{"Run 7"});
    EXPECT_EQ(r.source.lastFormat, "{file}");
    EXPECT_EQ(r.source.lastDecimals, 4);
    r.source.title.clear();
    EXPECT_TRUE(titles().isEmpty());
    r.source.title = "Run 7";
    r.plot.titleProperties().visible = false;
    const int calls = r.source.titleCalls;
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(r.source.titleCalls, calls);
}

TEST(MassPlot, StreamRoundTrip)
{
    PlotRig r(1, 2, {}, {});
    r.plot.setFullRange(1, 0.5, 30);
    r.plot.zoom(1, 2, 20);
    r.plot.cutRange(1, TValueRange(5, 7));
    r.plot.zoomIntensity(false);
    r.plot.setAxisLabel(1, "Time (min)");
    r.plot.setTracePen(QPen(Qt::blue, 2));
    r.plot.setLineStyle(2);
    r.plot.peakProperties().peakFlags = 1 | 16;
    r.plot.peakProperties().threshold = 0.25;
    r.plot.titleProperties().format = "{desc}";
    r.plot.titleProperties().visible = false;
    r.plot.highlight().setColor(QColor(1, 2, 3, 4), true);
    r.plot.highlight().boxVisible = 0;
    const QByteArray bytes = plotBytes(r.plot);

    TestSource source;
    T1DMassPlot back(kId, &source);
    QByteArray copy = bytes;
    TDataStream s(&copy, QIODevice::ReadOnly, 0);
    back.read(s);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.atEnd());
    EXPECT_EQ(plotBytes(back), bytes);
    EXPECT_EQ(back.kind(), 1);
    EXPECT_EQ(back.traceStyle(), 2);
    EXPECT_EQ(back.axis1().caption, "Time (min)");
    EXPECT_EQ(rangesOf(back.segments1()), rangesOf(r.plot.segments1()));
    EXPECT_DOUBLE_EQ(back.intensityScale(), 1.2);
    EXPECT_EQ(back.tracePen(), QPen(Qt::blue, 2));
    EXPECT_EQ(back.peakProperties().peakFlags, 1 | 16);
    EXPECT_EQ(back.peakProperties().threshold, 0.25);
    EXPECT_EQ(back.titleProperties().format, "{desc}");
    EXPECT_FALSE(back.titleProperties().visible);
    EXPECT_EQ(back.highlight().color, QColor(1, 2, 3, 4));
    EXPECT_EQ(back.highlight().boxVisible, 0);
}

TEST(MassPlot, EmptyBlocksKeepValues)
{
    PlotRig r(2, 2, {}, {});
    const QByteArray plotPart = written([&](TDataStream& s) { r.plot.T1DPlot::write(s); });
    // An empty highlight header and an empty main block: the highlight,
    // kind, style and records stay.
    QByteArray bytes = plotPart + QByteArray(8, '\0');
    TestSource source;
    T1DMassPlot back(2, 1, kId, &source);
    back.highlight().boxVisible = 5;
    TDataStream s(&bytes, QIODevice::ReadOnly, 0);
    back.read(s);
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(back.highlight().boxVisible, 5);
    EXPECT_EQ(back.kind(), 2);
    EXPECT_EQ(back.traceStyle(), 1);
    // An empty 1-D main block keeps the axes.
    QByteArray empty = QByteArray(8, '\0') + QByteArray(8, '\0');
    back.setFullRange(1, 3, 4);
    TDataStream t(&empty, QIODevice::ReadOnly, 0);
    back.read(t);
    EXPECT_EQ(back.axis1().fullFrom, 3);
}

TEST(MassPlot, EveryPrefixOfAStream)
{
    PlotRig r(2, 2, {}, {});
    r.plot.cutRange(1, TValueRange(10, 20));
    r.plot.setAxisLabel(2, "Intensity");
    const QByteArray bytes = plotBytes(r.plot);
    TestSource source;
    T1DMassPlot fresh(kId, &source);
    const QByteArray freshBytes = plotBytes(fresh);
    for (int n = 0; n < bytes.size(); ++n) {
        QByteArray prefix = bytes.left(n);
        T1DMassPlot plot(kId, &source);
        TDataStream s(&prefix, QIODevice::ReadOnly, 0);
        plot.read(s);
        // A cut stream fails and leaves the plot as made.
        ASSERT_FALSE(s.ok()) << n;
        ASSERT_EQ(plotBytes(plot), freshBytes) << n;
    }
    // Bytes flipped one at a time: every read returns and the plot paints.
    for (int n = 0; n < bytes.size(); n += 3) {
        QByteArray damaged = bytes;
        damaged[n] = char(damaged[n] ^ 0xff);
        T1DMassPlot plot(kId, &source);
        TDataStream s(&damaged, QIODevice::ReadOnly, 0);
        plot.read(s);
        QImage image(200, 150, QImage::Format_ARGB32);
        QPainter p(&image);
        plot.paint(&p, QRectF(0, 0, 200, 150));
    }
}

namespace {

// Pixels that differ between the plot painted antialiased, as the host
// paints it, with its trace reduced to the device's columns and with
// every point drawn.
int differingFromEveryPoint(T1DMassPlot& plot)
{
    auto render = [&](bool reduced) {
        QImage image(1600, 1000, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        plot.massPlotter().setReducedToColumns(reduced);
        plot.paint(&p, QRectF(0, 0, 1600, 1000));
        plot.massPlotter().setReducedToColumns(true);
        return image;
    };
    const QImage every = render(false), reduced = render(true);
    int n = 0;
    for (int y = 0; y < every.height(); ++y)
        for (int x = 0; x < every.width(); ++x)
            n += every.pixel(x, y) != reduced.pixel(x, y);
    return n;
}

}  // namespace

// The pictures, written to the build folder, are also painted alike with
// every point drawn.
TEST(MassPlot, Pictures)
{
    // A labelled centroid spectrum.
    std::vector<double> mz, in;
    QVector<TMSPeak> peaks;
    for (int i = 0; i < 60; ++i) {
        const double x = 100 + i * 13.7;
        const double y = 50 + std::fabs(std::sin(i * 0.7)) * 900 + (i == 23 ? 2000 : 0);
        mz.push_back(x);
        in.push_back(y);
        peaks.append(peakAt(x, y));
    }
    TestSource source;
    TestData spectrum(mz, in);
    spectrum.peaks = peaks;
    spectrum.maximum = 2950;
    const QUuid sid("{6a1d4f00-0000-4000-8000-00000000a002}");
    source.data.insert(sid, &spectrum);
    T1DMassPlot plot(2, 2, sid, &source);
    plot.setFullRange(1, 80, 950);
    plot.setFullRange(2, 0, 3300);
    plot.fullZoomOut(3);
    plot.restoreAllRanges(3);
    plot.peakProperties().peakFlags = 1 | 4;
    plot.setAxisLabel(1, "m/z");
    source.title = "Labelled centroid spectrum";
    QImage image(1600, 1000, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        plot.paint(&p, QRectF(0, 0, 1600, 1000));
    }
    ASSERT_TRUE(image.save(QStringLiteral(KS_BINARY_DIR "/mass_centroid_spectrum.png")));
    EXPECT_EQ(differingFromEveryPoint(plot), 0);
    // The strongest stick is drawn in the trace colour.
    QPointF top(23 * 13.7 + 100, 1500);
    ASSERT_TRUE(plot.mapToDevice(top, 3));
    EXPECT_EQ(rgbAt(image, top.x(), top.y()), plot.tracePen().color().rgb() & 0xffffffu);

    // A cut chromatogram with its peaks marked.
    std::vector<double> rt, tic;
    for (int i = 0; i <= 600; ++i) {
        const double t = i * 0.05;
        rt.push_back(t);
        tic.push_back(100 + 800 * std::exp(-std::pow((t - 6) / 0.4, 2)) + 500 * std::exp(-std::pow((t - 19) / 0.6, 2)) +
                      300 * std::exp(-std::pow((t - 25) / 0.3, 2)));
    }
    TestData chromatogram(rt, tic);
    chromatogram.chromPeaks = {chromPeak(6, 900, QPointF(5, 100), QPointF(7, 100), 800, 560),
                               chromPeak(19, 600, QPointF(17.5, 100), QPointF(20.5, 100), 500, 530),
                               chromPeak(25, 400, QPointF(24.3, 100), QPointF(25.8, 100), 300, 160)};
    const QUuid cid("{6a1d4f00-0000-4000-8000-00000000a003}");
    source.data.insert(cid, &chromatogram);
    T1DMassPlot chrom(1, 1, cid, &source);
    chrom.setFullRange(1, 0, 30);
    chrom.setFullRange(2, 0, 1000);
    chrom.fullZoomOut(3);
    chrom.restoreAllRanges(3);
    chrom.cutRange(1, TValueRange(9, 16));
    chrom.peakProperties().peakFlags = 1 | 8 | 32 | 64;
    chrom.setAxisLabel(1, "Time (min)");
    source.title = "Cut chromatogram";
    image.fill(Qt::white);
    {
        QPainter p(&image);
        chrom.paint(&p, QRectF(0, 0, 1600, 1000));
    }
    ASSERT_TRUE(image.save(QStringLiteral(KS_BINARY_DIR "/mass_cut_chromatogram.png")));
    EXPECT_EQ(differingFromEveryPoint(chrom), 0);
    // Nothing of the trace inside the break gap between the two segments.
    QPointF before(9, 500), after(16, 500);
    ASSERT_TRUE(chrom.mapToDevice(before, 1));
    ASSERT_TRUE(chrom.mapToDevice(after, 1));
    const QRectF area = chrom.massPlotter().plotArea();
    for (double y = area.top() + 1; y < area.bottom() - 1; y += 1)
        EXPECT_NE(rgbAt(image, (before.x() + after.x()) / 2, y), chrom.tracePen().color().rgb() & 0xffffffu) << y;

    // Small intensities at 1 significant digit over 1.5 minutes at 0: the
    // labels take the decimals of their ticks.
    std::vector<double> st, si;
    for (int i = 0; i <= 150; ++i) {
        st.push_back(i * 0.01);
        si.push_back(0.0002 + 0.004 * std::exp(-std::pow((i * 0.01 - 0.8) / 0.15, 2)));
    }
    TestData small(st, si);
    const QUuid smallId("{6a1d4f00-0000-4000-8000-00000000a004}");
    source.data.insert(smallId, &small);
    T1DMassPlot few(1, 1, smallId, &source);
    few.setFullRange(1, 0, 1.5);
    few.setFullRange(2, 0, 0.005);
    few.fullZoomOut(3);
    few.restoreAllRanges(3);
    few.axis1().decimals = 0;
    few.axis2().decimals = 1;
    few.setAxisLabel(1, "Time (min)");
    source.title = "Small intensities, few significant digits";
    image.fill(Qt::white);
    {
        QPainter p(&image);
        few.paint(&p, QRectF(0, 0, 1600, 1000));
    }
    ASSERT_TRUE(image.save(QStringLiteral(KS_BINARY_DIR "/mass_few_digits.png")));
    EXPECT_EQ(differingFromEveryPoint(few), 0);
    PaintRecorder rec;
    {
        QPainter p(&rec);
        few.paint(&p, QRectF(0, 0, 1600, 1000));
    }
    const QVector<QString> texts = rec.texts();
    for (const char* label : {"0.000", "0.001", "0.004", "0.005", "0.1", "0.7", "1.3"})
        EXPECT_EQ(texts.count(label), 1) << label;
}

// A TIC whose peaks come from the core library's detection: they are
// records built from points, so their labels are drawn (the default
// record's attribute hid every one), with the second line when set.
TEST(MassPlot, DetectedChromatogramPeaksAreLabelled)
{
    TChromatogramDataObj tic(kId, tictest::twoPeaks(), 1);
    tic.detectPeaks();
    ASSERT_EQ(tic.peaks().size(), 2);
    TestSource source;
    source.data.insert(kId, &tic);
    T1DMassPlot plot(1, 1, kId, &source);
    plot.setFullRange(1, 0, 4);
    plot.setFullRange(2, 0, 1200);
    plot.fullZoomOut(3);
    plot.restoreAllRanges(3);
    auto labels = [&] {
        PaintRecorder rec;
        {
            QPainter p(&rec);
            plot.paint(&p, QRectF(0, 0, 1600, 1000));
        }
        return rec.texts();
    };
    const TMSPeakProperties& props = plot.peakProperties();
    ASSERT_TRUE(props.peakFlags & TMSPeakProperties::LabelsVisible) << "shown by default";
    const QVector<QString> first = labels();
    for (const TMSChromPeak& peak : tic.peaks())
        EXPECT_TRUE(first.contains(QString::number(peak.position.x(), 'f', props.decimals)))
            << peak.position.x();
    plot.peakProperties().peakFlags |= TMSPeakProperties::SecondLineHeight;
    const QVector<QString> second = labels();
    for (const TMSChromPeak& peak : tic.peaks())
        EXPECT_TRUE(second.contains(QString::number(peak.height, 'f', props.secondLineDecimals))) << peak.height;
}

TEST(MassPlot, StoredLayout)
{
    PlotRig r(2, 2, {}, {});
    r.plot.cutRange(1, TValueRange(40, 45));
    const QByteArray bytes = plotBytes(r.plot);
    const QByteArray plotPart = written([&](TDataStream& s) { r.plot.T1DPlot::write(s); });
    const QByteArray highlight = written([&](TDataStream& s) { r.plot.highlight().write(s); });
    ASSERT_TRUE(bytes.startsWith(plotPart));
    // 1-D part: an empty header block, then the main block to the end of it.
    EXPECT_EQ(plotPart.left(4), QByteArray(4, '\0'));
    EXPECT_EQ(qFromBigEndian<qint32>(plotPart.constData() + 4), plotPart.size() - 8);
    // The intensity scale closes the main block.
    EXPECT_EQ(plotPart.right(8).toHex(), "3ff0000000000000");
    // Mass part: a header block (an empty block and the highlight), then
    // the main block opening with the kind and style bytes.
    const QByteArray mass = bytes.mid(plotPart.size());
    EXPECT_EQ(qFromBigEndian<qint32>(mass.constData()), 4 + highlight.size());
    EXPECT_EQ(mass.mid(4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(mass.mid(8, highlight.size()), highlight);
    const QByteArray main = mass.mid(8 + highlight.size());
    EXPECT_EQ(qFromBigEndian<qint32>(main.constData()), main.size() - 4);
    EXPECT_EQ(main.mid(4, 2).toHex(), "0202");
    plottest::expectGoldenIn(KS_SOURCE_DIR "/tests/data", bytes, "mass_plot");
}

// A stored plot whose axis 1 holds a tick step far below a pixel
// (mass_plot_tiny_tick_step.hex: mass_plot.hex with a step of 3.7e-306,
// the automatic step off). Its grid lines and marks are as many as its
// pixels hold, at 400 x 300 and 1600 x 1200, two units apart at least
// (10,000 of each before, one walk of the stored step up to the cap), and
// the step reads back and writes as stored.
TEST(MassPlot, StoredTickStepFarBelowAPixel)
{
    const QByteArray stored = QByteArray::fromHex(
        QByteArray::fromStdString(ks::test::readFile(KS_SOURCE_DIR "/tests/data/mass_plot_tiny_tick_step.hex")));
    ASSERT_FALSE(stored.isEmpty());
    TestSource source;
    TestData data({10, 20, 30}, {100, 500, 300});
    source.data.insert(kId, &data);
    T1DMassPlot plot(kId, &source);
    QByteArray copy = stored;
    TDataStream s(&copy, QIODevice::ReadOnly, 0);
    plot.read(s);
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(plot.axis1().tickStep, 3.7e-306);
    ASSERT_FALSE(plot.axis1().autoTickStep);
    for (const QSize size : {QSize(400, 300), QSize(1600, 1200)}) {
        SCOPED_TRACE(size.width());
        PaintRecorder rec;
        {
            QPainter p(&rec);
            plot.paint(&p, QRectF(QPointF(0, 0), size));
        }
        expectFinite(rec);
        const QRectF area = plot.plotter().plotArea();
        std::vector<double> grid, marks;
        for (const PaintItem& item : rec.itemsOf(PaintItem::Lines)) {
            for (const QLineF& l : item.lines) {
                if (l.dx() != 0)
                    continue;
                if (std::fabs(std::fabs(l.dy()) - area.height()) < 1e-6)
                    grid.push_back(l.x1());
                else if (std::fabs(l.dy()) == 18)
                    marks.push_back(l.x1());
            }
        }
        for (std::vector<double>* xs : {&grid, &marks}) {
            ASSERT_GT(xs->size(), 2u);
            EXPECT_LE(xs->size(), area.width() / 2 + 1);
            std::sort(xs->begin(), xs->end());
            for (size_t k = 1; k < xs->size(); ++k)
                ASSERT_GE((*xs)[k] - (*xs)[k - 1], 2 - 1e-9) << k;
        }
    }
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        plot.paint(&p, QRectF(0, 0, 400, 300));
    }
    ASSERT_TRUE(image.save(QStringLiteral(KS_BINARY_DIR "/mass_tiny_tick_step.png")));
    EXPECT_EQ(plot.axis1().tickStep, 3.7e-306);
    EXPECT_EQ(plotBytes(plot), stored);
}

// Peak marks on a chromatogram whose intensity is zoomed (three steps of
// Increase Intensity): the wedges, baselines and labels of peaks standing
// above the visible range, and of peaks on a baseline above it, stay in the
// plot area as the trace does, off the title band and the item's edge.
TEST(MassPlot, PeakMarksStayInsideThePlotAreaWhenZoomed)
{
    auto trace = [](double t) {
        // A baseline climbing from 100 to 900 under five peaks of 600.
        double v = 100 + 8 * t;
        for (int i = 0; i < 5; ++i)
            v += 600 * std::exp(-std::pow((t - (10 + 20 * i)) / 1.5, 2));
        return v;
    };
    std::vector<double> rt, tic;
    for (int i = 0; i <= 1000; ++i) {
        rt.push_back(i * 0.1);
        tic.push_back(trace(i * 0.1));
    }
    const QColor marks(0, 200, 0);
    for (int steps : {0, 3, 6}) {
        SCOPED_TRACE(steps);
        PlotRig r(1, 1, rt, tic);
        for (int i = 0; i < 5; ++i) {
            const double apex = 10 + 20 * i, from = apex - 4, to = apex + 4;
            r.data.chromPeaks.append(chromPeak(apex, trace(apex), QPointF(from, trace(from)),
                                               QPointF(to, trace(to)), 600));
        }
        TMSPeakProperties& props = r.plot.peakProperties();
        props.threshold = 0;
        props.font = testFont();
        props.color = marks;
        props.peakFlags = TMSPeakProperties::LabelsVisible | TMSPeakProperties::Wedges |
                          TMSPeakProperties::PeakBaseline | TMSPeakProperties::SecondLineHeight;
        for (int k = 0; k < steps; ++k)
            r.plot.zoomIntensity(true);
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            r.plot.paint(&p, QRectF(0, 0, 800, 600));
        }
        const T1DMassPlotter& plotter = r.plot.massPlotter();
        const TSegmentLayout lx = plotter.segmentLayout(*plotter.horizontalAxis(), *plotter.horizontalSegments());
        const TSegmentLayout ly = plotter.segmentLayout(*plotter.verticalAxis(), *plotter.verticalSegments());
        ASSERT_FALSE(lx.isEmpty());
        ASSERT_FALSE(ly.isEmpty());
        const QRectF area(QPointF(lx.pixels.first().from(), ly.pixels.first().from()),
                          QPointF(lx.pixels.last().to(), ly.pixels.last().to()));
        image.save(QString(KS_BINARY_DIR "/peakmarks_zoom%1.png").arg(steps));
        // Pixels of the marks' colour, anti-aliased edges included.
        auto isMark = [&](QRgb c) {
            return std::abs(qRed(c) - marks.red()) + std::abs(qGreen(c) - marks.green()) +
                       std::abs(qBlue(c) - marks.blue()) < 120 ||
                   (qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40);
        };
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (isMark(image.pixel(x, y)))
                    ++(area.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside);
        EXPECT_GT(inside, 100) << "the fixture draws marks";
        EXPECT_EQ(outside, 0) << "area " << area.left() << "," << area.top() << " " << area.width() << "x"
                              << area.height();
    }
}
