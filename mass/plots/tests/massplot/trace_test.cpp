// The trace painter: profiles (lines and markers), centroids with their
// tolerance bars, the baseline and the title band, on exact geometry.
#include "massplottest.h"

using namespace massplottest;

namespace {

// Each case builds its own rig, so the x cuts and visible range of one case never reach the next;
// lines holds every segment across all drawLines calls.
struct ProfileCase {
    const char* name;
    std::vector<double> xs, ys;
    Ranges xCuts;
    std::pair<double, double> visibleX;  // (0, 0): all
    std::vector<QLineF> lines;           // expected, in order
};

// Paints one profile through the rig and returns the lines of all recorded calls, after checking
// that no coordinate handed to the painter is NaN or infinite.
QVector<QLineF> profileLines(MassRig& rig, const std::vector<double>& xs, const std::vector<double>& ys)
{
    PaintRecorder rec;
    {
        // The painter lives in its own block so that painting ends before the recording is read.
        QPainter p(&rec);
        rig.plotter.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
    }
    expectFinite(rec);
    return rec.allLines();
}

}  // namespace

// The expected lines follow the rig mapping: for example x 30 and intensity 400 sit at device
// (280, 290).
TEST(MassTrace, ProfileTable)
{
    const double nan = kNaN, inf = kInf;
    const auto px = MassRig::px;
    const auto py = MassRig::py;
    // In the case with one point inside and one on each side, visible x 40..60 spreads 20 units
    // over 600 device units, 30 per unit. So x 50 lands at 400 and intensity 500 at 250, and the
    // two outer segments are cut off at the edges 100 and 700.
    const std::vector<ProfileCase> cases = {
        {"x and y counts differ: the common prefix",
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         {100, 200, 300, 400, 500, 600, 700, 800},
         {},
         {0, 0},
         {QLineF(px(0), py(100), px(10), py(200)), QLineF(px(10), py(200), px(20), py(300)),
          QLineF(px(20), py(300), px(30), py(400)), QLineF(px(30), py(400), px(40), py(500)),
          QLineF(px(40), py(500), px(50), py(600)), QLineF(px(50), py(600), px(60), py(700)),
          QLineF(px(60), py(700), px(70), py(800))}},
        {"all points left of the visible range", {10, 20, 30}, {500, 500, 500}, {}, {50, 100}, {}},
        {"one inside, one on each side: two pieces to the edges",
         {30, 50, 70},
         {500, 500, 500},
         {},
         {40, 60},
         {QLineF(100, 250, 400, 250), QLineF(400, 250, 700, 250)}},
        {"values that are not finite are gaps",
         {0, 10, 20, 30, 40, 50, 60, 70},
         {100, 200, nan, 400, 500, inf, 700, 800},
         {},
         {0, 0},
         {QLineF(px(0), py(100), px(10), py(200)), QLineF(px(30), py(400), px(40), py(500)),
          QLineF(px(60), py(700), px(70), py(800))}},
        {"an x that is not a number is a gap",
         {0, 10, nan, 30, 40},
         {100, 100, 100, 100, 100},
         {},
         {0, 0},
         {QLineF(px(0), py(100), px(10), py(100)), QLineF(px(30), py(100), px(40), py(100))}},
        {"empty arrays", {}, {}, {}, {0, 0}, {}},
        {"one point", {50}, {500}, {}, {0, 0}, {}},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        MassRig rig(c.xCuts);
        // A (0, 0) pair keeps the full range of 0..100.
        if (c.visibleX.first != c.visibleX.second)
            rig.x.setVisibleRange(c.visibleX.first, c.visibleX.second);
        const QVector<QLineF> lines = profileLines(rig, c.xs, c.ys);
        // Asserted rather than expected, so the indexed loop below never reads past either vector.
        ASSERT_EQ(lines.size(), int(c.lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(sameLine(lines[i], c.lines[size_t(i)]))
                << i << ": " << lines[i].x1() << "," << lines[i].y1() << " " << lines[i].x2() << "," << lines[i].y2();
    }
}

// Ten points apart, eleven points give ten lines. Segment 4 (40 to 50) runs into the gap and
// segment 5 (50 to 60) comes out of it, because x 50 lies inside the cut.
TEST(MassTrace, ProfileSplitsAtCutGap)
{
    // x cut (40, 60): segments (0, 40) on 100..388 and (60, 100) on 412..700.
    MassRig rig({{40, 60}});
    // Points run x = 0, 10, ..., 100 at constant intensity 500, which maps to y 250.
    std::vector<double> xs, ys;
    for (int i = 0; i <= 10; ++i) {
        xs.push_back(10.0 * i);
        ys.push_back(500);
    }
    PaintRecorder rec;
    {
        QPainter p(&rec);
        rig.plotter.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
    }
    const QVector<QLineF> lines = onlyLines(rec);  // one call for the whole trace
    ASSERT_EQ(lines.size(), 10);
    for (const QLineF& l : lines) {
        // With the cut, each side maps 40 units onto 288 device units, 7.2 per unit. Left runs
        // 100..388 and right 412..700, leaving a 24-unit gap that no segment may enter; the 1e-9
        // slack absorbs rounding.
        const bool left = l.x1() <= 388 + 1e-9 && l.x2() <= 388 + 1e-9;
        const bool right = l.x1() >= 412 - 1e-9 && l.x2() >= 412 - 1e-9;
        EXPECT_TRUE(left || right) << l.x1() << " " << l.x2();
    }
    // Each polyline leaves and enters its cell at the cell's edge.
    EXPECT_TRUE(sameLine(lines[4], QLineF(388, 250, 388, 250)) || near(lines[4].x2(), 388));
    EXPECT_TRUE(near(lines[5].x1(), 412));
    EXPECT_TRUE(near(lines[9].x2(), 700));
}

// Style 1 draws crosses and style 2 circles, each marker 12 units wide and centred on its point.
TEST(MassTrace, Markers)
{
    const std::vector<double> xs = {50, 60, 70}, ys = {500, 2000, 250};
    for (int style : {1, 2}) {
        SCOPED_TRACE(style);
        MassRig rig;
        rig.look.setLineStyle(style);
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
        }
        // The point at intensity 2000 lies above the visible range: no marker.
        if (style == 1) {
            // Four lines are exactly two crosses of two strokes each, so this style records no
            // connecting profile lines.
            const QVector<QLineF> lines = rec.allLines();
            ASSERT_EQ(lines.size(), 4);
            // x 50 with intensity 500 sits at (400, 250), giving a cross that spans 394..406 in
            // both directions.
            EXPECT_TRUE(sameLine(lines[0], QLineF(394, 256, 406, 244)));
            EXPECT_TRUE(sameLine(lines[1], QLineF(394, 244, 406, 256)));
            // x 70 with intensity 250 sits at (520, 350).
            EXPECT_TRUE(sameLine(lines[2], QLineF(514, 356, 526, 344)));
        } else {
            const QVector<PaintItem> e = rec.itemsOf(PaintItem::Ellipse);
            ASSERT_EQ(e.size(), 2);
            // The circle's rectangle is its centre (400, 250) minus 6 on each axis, with size 12
            // by 12.
            EXPECT_EQ(e[0].rect, QRectF(394, 244, 12, 12));
            EXPECT_EQ(e[1].rect, QRectF(514, 344, 12, 12));
            EXPECT_EQ(e[0].pen.color(), rig.look.tracePen().color());
        }
    }
}

TEST(MassTrace, CentroidSticksAndClipping)
{
    const auto px = MassRig::px;
    {
        MassRig rig;
        // The y array handed over stops after four values, so x 95 has no intensity and is not
        // drawn.
        const std::vector<double> xs = {20, 50, 80, 90, 95}, ys = {500, 1000, kNaN, 1500, 250};
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawCentroids(&p, valueArrayOf(xs),
                                      valueArrayOf(std::vector<double>(ys.begin(), ys.begin() + 4)));
        }
        const QVector<QLineF> lines = onlyLines(rec);
        // 4 points (the y array is shorter), the NaN one without a stick,
        // the one above the visible range clipped at the top edge.
        ASSERT_EQ(lines.size(), 3);
        // Sticks rise from intensity 0 at y 450 to their value: 500 reaches 250, and 1000 and 1500
        // both end at the top edge, 50.
        EXPECT_TRUE(sameLine(lines[0], QLineF(px(20), 450, px(20), 250)));
        EXPECT_TRUE(sameLine(lines[1], QLineF(px(50), 450, px(50), 50)));
        EXPECT_TRUE(sameLine(lines[2], QLineF(px(90), 450, px(90), 50)));
    }
    {
        // The visible intensities start above 0: sticks start below the
        // area and are clipped at its bottom edge; no baseline.
        MassRig rig;
        // Visible 200..1000 maps 800 units onto 400, 0.5 per unit. Intensity 0 would fall at 550,
        // below the area, and 600 maps to 250.
        rig.y.setVisibleRange(200, 1000);
        const std::vector<double> xs = {50, 60}, ys = {600, 100};
        PaintRecorder rec;
        {
            QPainter p(&rec);
            // The baseline call adds no drawLines call, because onlyLines below requires exactly
            // one.
            rig.plotter.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
            rig.plotter.drawBaseline(&p);
        }
        const QVector<QLineF> lines = onlyLines(rec);
        ASSERT_EQ(lines.size(), 1);  // the stick to 100 lies wholly below the area
        EXPECT_TRUE(sameLine(lines[0], QLineF(px(50), 450, px(50), 250)));
    }
}

// The bar is drawn at the stick's top, y 250, and never narrower than 9 device units. An absolute
// value is the half-width in x units; a ppm value becomes x * value / 1e6.
TEST(MassTrace, ToleranceBars)
{
    struct Case {
        const char* name;
        bool set;
        double value;
        bool absolute;
        double x;
        QLineF bar;  // null: no bar
    };
    const auto px = MassRig::px;
    // At x 50, 10 ppm is 0.0005 units, far under a unit, so the bar is widened to 9 around 400.
    // 20000 ppm is 50 * 0.02 = 1.0, giving 49..51, which is 394..406. At x 1 with half-width 2.0
    // the bar spans -1..3, clipped to 100..118.
    const std::vector<Case> cases = {
        {"free-standing painter: no band until set", false, 0, false, 50, QLineF()},
        {"10 ppm at m/z 50 is narrow: 9 units centred", true, 10, false, 50, QLineF(395.5, 250, 404.5, 250)},
        {"absolute 1.0 is 12 units wide", true, 1.0, true, 50, QLineF(px(49), 250, px(51), 250)},
        {"absolute 0.5 is 6 units: widened to 9", true, 0.5, true, 50, QLineF(395.5, 250, 404.5, 250)},
        {"20000 ppm at m/z 50 is absolute 1.0", true, 20000, false, 50, QLineF(px(49), 250, px(51), 250)},
        {"a bar across the left edge is clipped", true, 2.0, true, 1, QLineF(100, 250, px(3), 250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MassRig rig;
        // A fresh painter starts with mode 0 and value 0, and then draws no bar.
        EXPECT_EQ(rig.plotter.toleranceMode(), 0);
        EXPECT_EQ(rig.plotter.toleranceValue(), 0.0);
        if (c.set)
            rig.plotter.setToleranceBand(c.value, c.absolute);
        const std::vector<double> xs = {c.x}, ys = {500};
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
        }
        const QVector<QLineF> lines = onlyLines(rec);
        // The stick comes first and the bar second, both in the one drawLines call.
        ASSERT_EQ(lines.size(), c.bar.isNull() ? 1 : 2);
        EXPECT_TRUE(sameLine(lines[0], QLineF(px(c.x), 450, px(c.x), 250)));
        if (!c.bar.isNull()) {
            EXPECT_TRUE(sameLine(lines[1], c.bar)) << lines[1].x1() << " " << lines[1].x2();
        }
    }
}

TEST(MassTrace, CentroidsOnCutAndLogAxes)
{
    {
        // Sticks of points in a cut gap are not drawn; one call for all.
        MassRig rig({{40, 60}});
        const std::vector<double> xs = {10, 50, 90}, ys = {500, 500, 500};
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
        }
        const QVector<QLineF> lines = onlyLines(rec);
        ASSERT_EQ(lines.size(), 2);
        // x 10 maps to 100 + 7.2 * 10 = 172 on the left cell, and x 90 maps to 412 + 7.2 * 30 =
        // 628 on the right. x 50 falls in the gap.
        EXPECT_LE(lines[0].x1(), 388);
        EXPECT_GE(lines[1].x1(), 412);
    }
    {
        // Log intensities: sticks start at the bottom of the cell; no
        // baseline (0 has no place).
        MassRig rig;
        // Full range, visible range and y segments are all set to 1..1000 before log scale is
        // switched on.
        rig.y.setFullRange(1, 1000);
        rig.y.showFullRange();
        rig.sy.set(TValueRange(1, 1000));
        rig.y.setLogScale(true);
        // Intensities 0 and -5 have no logarithm, so only x 10 gets a stick.
        const std::vector<double> xs = {10, 20, 30}, ys = {100, 0, -5};
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
            rig.plotter.drawBaseline(&p);
        }
        expectFinite(rec);
        const QVector<QLineF> lines = onlyLines(rec);
        ASSERT_EQ(lines.size(), 1);
        // Three decades span 400 units, and 100 is two decades above 1, so the top lies 2/3 of 400
        // above the bottom edge.
        EXPECT_TRUE(sameLine(lines[0], QLineF(MassRig::px(10), 450, MassRig::px(10), 450 - 400.0 * 2 / 3)));
    }
}

TEST(MassTrace, Baseline)
{
    {
        // The baseline at intensity 0 is split like the profile: 100..388 and 412..700, in the
        // grid pen's colour.
        MassRig rig({{40, 60}});
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawBaseline(&p);
        }
        const QVector<PaintItem> items = rec.itemsOf(PaintItem::Lines);
        ASSERT_EQ(items.size(), 1);
        ASSERT_EQ(items[0].lines.size(), 2);
        EXPECT_TRUE(sameLine(items[0].lines[0], QLineF(100, 450, 388, 450)));
        EXPECT_TRUE(sameLine(items[0].lines[1], QLineF(412, 450, 700, 450)));
        EXPECT_EQ(items[0].pen.color(), rig.look.gridPen().color());
    }
    {
        // A y cut: intensity 0 lies in the first y segment only.
        MassRig rig({}, {{400, 600}});
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawBaseline(&p);
        }
        EXPECT_EQ(rec.allLines().size(), 1);
    }
}

// A hidden title neither draws nor takes space. A visible one takes a band of font height plus 6
// from the top of the base area.
TEST(MassTrace, TitleBand)
{
    MassRig rig;
    // An empty rectangle is passed so that plotArea is computed from the base painter rather than
    // from the rig's fixed area.
    rig.plotter.setFixedPlotArea(QRectF());
    // Calls the base-class plotArea directly, so the comparisons below measure the band against
    // the area without a title.
    const QRectF base = rig.plotter.TBasePlotter::plotArea();
    EXPECT_EQ(rig.plotter.plotArea(), base);
    PaintRecorder rec;
    {
        QPainter p(&rec);
        rig.plotter.drawTitle(&p, QStringLiteral("Run 7"));
    }
    EXPECT_TRUE(rec.items().isEmpty());

    rig.title.visible = true;
    rig.title.color = Qt::darkGreen;
    const double h = QFontMetricsF(testFont()).height() + 6.0;
    const QRectF area = rig.plotter.plotArea();
    EXPECT_DOUBLE_EQ(area.top(), base.top() + h);
    EXPECT_DOUBLE_EQ(area.bottom(), base.bottom());
    EXPECT_EQ(rig.plotter.titleRect(), QRectF(base.left(), base.top(), base.width(), h));
    {
        QPainter p(&rec);
        // Drawing the title must leave the painter's state as it found it.
        const PainterState before(p);
        rig.plotter.drawTitle(&p, QStringLiteral("Run 7"));
        EXPECT_TRUE(PainterState(p) == before);
    }
    ASSERT_EQ(rec.texts(), QVector<QString>{QStringLiteral("Run 7")});
    const PaintItem text = rec.itemsOf(PaintItem::Text).first();
    EXPECT_EQ(text.pen.color(), QColor(Qt::darkGreen));
    // The text starts at the band's left edge and its position lies inside the band's height.
    EXPECT_NEAR(text.position.x(), base.left(), 1.0);
    EXPECT_GT(text.position.y(), base.top());
    EXPECT_LT(text.position.y(), base.top() + h);
}

TEST(MassTrace, PropertiesWithPenAndIdentity)
{
    MassRig rig;
    rig.look.setLineStyle(2);
    // Only the trace pen is replaced; the line style and the grid pen come from the rig's
    // properties unchanged.
    const T1DPlotProperties p = rig.plotter.propertiesWithPen(QPen(Qt::blue, 4));
    EXPECT_EQ(p.tracePen(), QPen(Qt::blue, 4));
    EXPECT_EQ(p.lineStyle(), 2);
    EXPECT_EQ(p.gridPen(), rig.look.gridPen());
    EXPECT_EQ(rig.plotter.typeId(), QUuid("{bbfdc628-b1be-46da-883a-5ea2ec1fd955}"));
}

TEST(MassTrace, DamagedAxesDrawNothingUnsafe)
{
    // Axes and data of every damaged kind: every call returns and hands
    // only finite coordinates to the painter.
    const std::vector<std::pair<double, double>> ranges = {
        {0, 0}, {kNaN, 10}, {0, kInf}, {-kMax, kMax}, {10, 0}, {1e-300, 2e-300}};
    const std::vector<double> xs = {0, 1e308, -1e308, kNaN, 50, kInf}, ys = {kInf, -kInf, 0, 5, kNaN, 1e308};
    for (const auto& r : ranges) {
        MassRig rig;
        rig.x.setFullRange(r.first, r.second);
        // The visible ends are written straight into the axis fields as well as set through
        // setFullRange.
        rig.x.visibleFrom = r.first;
        rig.x.visibleTo = r.second;
        rig.sx.set(TValueRange(r.first, r.second));
        rig.plotter.setToleranceBand(kNaN, false);
        PaintRecorder rec;
        {
            QPainter p(&rec);
            rig.plotter.drawProfile(&p, valueArrayOf(xs), valueArrayOf(ys));
            rig.plotter.drawCentroids(&p, valueArrayOf(xs), valueArrayOf(ys));
            rig.plotter.drawBaseline(&p);
        }
        // Only finiteness is checked; any number of lines, including none, passes.
        expectFinite(rec);
    }
}
