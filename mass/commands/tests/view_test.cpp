// View commands through the recording host's undo stack: intensity, fit
// to height, zoom about a point and to a rectangle, pan, cuts.
#include "commandtest.h"

#include <cmath>
#include <functional>
#include <limits>

#include "tcmdview.h"

using namespace cmdtest;

class ViewCommand : public CommandTest {};

TEST_F(ViewCommand, ZoomAboutAPoint)
{
    struct Case {
        double centre;
        int direction;
        const char* name;
        Range want;
    };
    // The expected ranges keep the centre at the same fraction of the visible 100 .. 200. The
    // centre 150 is in the middle, so zooming in halves the width to 125 .. 175 and zooming out
    // doubles it to 50 .. 250. The centre 100 is at the left end, so zooming in gives 100 .. 150.
    const Case cases[] = {
        {150, TCmdZoomSpectra::ZoomIn, "Zoom In", {125, 175}},
        {150, TCmdZoomSpectra::ZoomOut, "Zoom Out", {50, 250}},
        {100, TCmdZoomSpectra::ZoomIn, "Zoom In", {100, 150}},
    };
    TCanvasMass* item = massItem();
    for (const Case& c : cases) {
        // setRanges runs again on every pass, so each case starts from 100 .. 200 and 0 .. 500
        // whatever the previous case left.
        TBasePlot* plot = setRanges(item);
        auto* zoom = new TCmdZoomSpectra(c.centre, 0, c.direction, 1, TCanvasItemList(item));
        EXPECT_EQ(zoom->name, QByteArray(c.name));
        // A zoom about a point carries the Step flag; the Full Zoom Out below carries no flags at
        // all.
        EXPECT_EQ(zoom->flags & TCommand::Step, TCommand::Step);
        host.executeCommand(zoom);
        EXPECT_EQ(visible(plot, 1), c.want) << c.centre;
        EXPECT_EQ(visible(plot, 2), (Range{0, 500})) << "axis 2 left alone";
        host.undo();
        EXPECT_EQ(visible(plot, 1), (Range{100, 200}));
    }
}

TEST_F(ViewCommand, ZoomAboutAPointWithoutCurrentPlotDoesNothing)
{
    TCanvasMass* item = massItem();
    TCanvasMass* empty = emptyItem();
    TBasePlot* plot = setRanges(item);
    // Making the plotless item active makes it the current item. The command then finds no current
    // plot, even though the other listed item has one.
    empty->setActive(true);  // the current item has no plot
    auto* zoom = new TCmdZoomSpectra(150, 0, TCmdZoomSpectra::ZoomIn, 0, TCanvasItemList({item, empty}));
    host.executeCommand(zoom);
    EXPECT_FALSE(zoom->isDone());
    EXPECT_FALSE(zoom->isApplied());
    EXPECT_EQ(visible(plot, 1), (Range{100, 200}));  // not a full zoom out
    host.undo();
    EXPECT_EQ(visible(plot, 1), (Range{100, 200}));
}

TEST_F(ViewCommand, FullZoomOutAndItsUndo)
{
    TCanvasMass* a = massItem();
    TCanvasMass* b = massItem();
    TBasePlot* pa = setRanges(a);
    TBasePlot* pb = setRanges(b);
    // The second plot gets its own ranges on both axes, which shows that undo gives each plot back
    // its own view.
    pb->zoom(1, 300, 400);
    pb->zoom(2, 10, 20);
    // An empty rectangle builds Full Zoom Out. It sets both axes of every listed item back to
    // their full ranges, here 0 .. 1000 and 0 .. 500.
    auto* zoom = new TCmdZoomSpectra(QRectF(0, 0, 0, 0), TCanvasItemList({a, b}));
    EXPECT_EQ(zoom->name, QByteArray("Full Zoom Out"));
    EXPECT_EQ(zoom->flags, 0);
    host.executeCommand(zoom);
    EXPECT_EQ(visible(pa, 1), (Range{0, 1000}));
    EXPECT_EQ(visible(pb, 1), (Range{0, 1000}));
    EXPECT_EQ(visible(pb, 2), (Range{0, 500}));
    host.undo();
    EXPECT_EQ(visible(pa, 1), (Range{100, 200}));
    EXPECT_EQ(visible(pb, 1), (Range{300, 400}));
    EXPECT_EQ(visible(pb, 2), (Range{10, 20}));
}

TEST_F(ViewCommand, ZoomRectangleNamesAndBadSides)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = setRanges(item);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF rect;
        const char* name;
        Range want1, want2;
    };
    // A side of size zero leaves that axis alone, so the first case zooms only axis 1 and the
    // second only axis 2. A NaN or infinite side also leaves its axis unchanged, yet the command
    // is still named Zoom.
    const Case cases[] = {
        {QRectF(300, 0, 100, 0), "Zoom", {300, 400}, {0, 500}},
        {QRectF(0, 50, 0, 100), "Zoom", {100, 200}, {50, 150}},
        {QRectF(300, 0, nan, 0), "Zoom", {100, 200}, {0, 500}},
        {QRectF(nan, nan, nan, nan), "Zoom", {100, 200}, {0, 500}},
        {QRectF(0, 0, inf, 0), "Zoom", {100, 200}, {0, 500}},
    };
    for (const Case& c : cases) {
        setRanges(item);
        auto* zoom = new TCmdZoomSpectra(c.rect, TCanvasItemList(item));
        EXPECT_EQ(zoom->name, QByteArray(c.name));
        host.executeCommand(zoom);
        EXPECT_EQ(visible(plot, 1), c.want1) << c.rect.x() << " " << c.rect.width();
        EXPECT_EQ(visible(plot, 2), c.want2) << c.rect.y() << " " << c.rect.height();
        host.undo();
        EXPECT_EQ(visible(plot, 1), (Range{100, 200}));
        EXPECT_EQ(visible(plot, 2), (Range{0, 500}));
    }
}

TEST_F(ViewCommand, ZoomWithFitToHeight)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = item->currentPlot();  // the TIC over its own data
    // Visible is set to full first, so full1 is also the visible range that axis 1 must return to
    // after undo.
    plot->fullZoomOut(3);
    const Range full1 = full(plot, 1);
    const Range before2 = visible(plot, 2);
    const Range full2 = full(plot, 2);
    // With zero height, axis 2 is not zoomed. Only fitting to the first quarter of axis 1 changes
    // axis 2's full range.
    auto* zoom = new TCmdZoomSpectra(QRectF(full1.from, 0, (full1.to - full1.from) / 4, 0), TCanvasItemList(item));
    zoom->enableFitToHeight();
    TCmdFitSpectraIntensityToHeight* fit = zoom->fitToHeight;
    // Enabling it a second time keeps the first fit command instead of making a new one.
    zoom->enableFitToHeight();
    EXPECT_EQ(zoom->fitToHeight, fit);
    host.executeCommand(zoom);
    EXPECT_NE(full(plot, 2), full2);  // fitted to the quarter's intensities
    host.undo();
    EXPECT_EQ(full(plot, 2), full2);
    EXPECT_EQ(visible(plot, 2), before2);
    EXPECT_EQ(visible(plot, 1), full1);
}

// What narrows or widens the intensity axis' full range for the view (a
// zoom fitted to height, Fit to Height after a zoom, a vertical pan past
// the top) is dropped by Full Zoom Out, which shows the range the plot was
// given again, at the intensity factor of the day. Before, the fitted
// range stayed the full one.
TEST_F(ViewCommand, FullZoomOutShowsTheGivenIntensityRangeNotTheFittedOne)
{
    // Builds a zoom to the first quarter of axis 1 with fit to height, but does not run it.
    const auto fittedZoom = [](TCanvasMass* item, const Range& x) {
        auto* zoom = new TCmdZoomSpectra(QRectF(x.from, 0, (x.to - x.from) / 4, 0), TCanvasItemList(item));
        zoom->enableFitToHeight();
        return zoom;
    };
    struct Case {
        const char* name;
        std::function<void(TCanvasMass*, TBasePlot*)> change;
        double factor;  // of the intensities afterwards
    };
    // Each case changes axis 2's full range in its own way. Increase divides the top by 1.2 (see
    // IntensityUpThenDown), so Decrease multiplies it by 1.2. Full Zoom Out must then show the
    // given range times 1.2.
    const Case cases[] = {
        {"a zoom fitted to height",
         [&](TCanvasMass* item, TBasePlot* plot) { host.executeCommand(fittedZoom(item, full(plot, 1))); }, 1},
        {"Fit to Height after a zoom",
         [&](TCanvasMass* item, TBasePlot* plot) {
             const Range x = full(plot, 1);
             host.executeCommand(new TCmdZoomSpectra(QRectF(x.from, 0, (x.to - x.from) / 4, 0), TCanvasItemList(item)));
             host.executeCommand(new TCmdFitSpectraIntensityToHeight(TCanvasItemList(item)));
         },
         1},
        {"a fitted zoom, then Decrease Intensity",
         [&](TCanvasMass* item, TBasePlot* plot) {
             host.executeCommand(fittedZoom(item, full(plot, 1)));
             host.executeCommand(
                 new TCmdChangeSpectraIntensity(TCmdChangeSpectraIntensity::Decrease, TCanvasItemList(item)));
         },
         1.2},
        {"a vertical pan past the top",
         [&](TCanvasMass*, TBasePlot* plot) { plot->pan(2, full(plot, 2).to - full(plot, 2).from); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh item per case, so each case starts from the range its TIC was imported with.
        TCanvasMass* item = massItem();
        TBasePlot* plot = item->currentPlot();
        const Range given = full(plot, 2);
        c.change(item, plot);
        // Stops a case that changed nothing, whose later checks would prove nothing.
        ASSERT_NE(full(plot, 2), (Range{given.from * c.factor, given.to * c.factor})) << "nothing changed";
        host.executeCommand(new TCmdZoomSpectra(QRectF(0, 0, 0, 0), TCanvasItemList(item)));
        // The tolerance is relative, 1e-9 of the given top, because multiplying by 1.2 need not
        // give exact doubles.
        EXPECT_NEAR(full(plot, 2).from, given.from * c.factor, 1e-9 * std::abs(given.to));
        EXPECT_NEAR(full(plot, 2).to, given.to * c.factor, 1e-9 * std::abs(given.to));
        EXPECT_EQ(visible(plot, 2), full(plot, 2));
    }
}

TEST_F(ViewCommand, IntensityUpThenDown)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = setRanges(item);
    // Increase divides the top of axis 2 by 1.2, so 500 becomes about 416.67.
    auto* up = new TCmdChangeSpectraIntensity(TCmdChangeSpectraIntensity::Increase, TCanvasItemList(item));
    EXPECT_EQ(up->name, QByteArray("Increase Intensity"));
    EXPECT_TRUE(up->flags & TCommand::Step);
    host.executeCommand(up);
    EXPECT_NEAR(full(plot, 2).to, 500 / 1.2, 1e-9);
    auto* down = new TCmdChangeSpectraIntensity(TCmdChangeSpectraIntensity::Decrease, TCanvasItemList(item));
    EXPECT_EQ(down->name, QByteArray("Decrease Intensity"));
    // Decrease multiplies by 1.2 again, back to 500, and the visible top follows it.
    host.executeCommand(down);
    EXPECT_NEAR(full(plot, 2).to, 500, 1e-9);
    EXPECT_NEAR(visible(plot, 2).to, 500, 1e-9);
    host.undo();
    host.undo();
    EXPECT_NEAR(full(plot, 2).to, 500, 1e-9);
    // Any other direction: no name, no change.
    TCmdChangeSpectraIntensity other(7, TCanvasItemList(item));
    EXPECT_TRUE(other.name.isEmpty());
    // A code that is neither Increase nor Decrease gets no name, and its redo leaves 500 in place.
    other.redo();
    EXPECT_NEAR(full(plot, 2).to, 500, 1e-9);
}

TEST_F(ViewCommand, FitToHeightOnAnItemThatGainedAPlot)
{
    TCanvasMass* item = massItem();
    TCanvasMass* late = emptyItem();
    // The command is built while the second item has no plot. After undo, the plot added later
    // still has its own 0 .. 40.
    auto* fit = new TCmdFitSpectraIntensityToHeight(TCanvasItemList({item, late}));
    // The empty item gains a plot after the command was built.
    TBasePlot* plot = item->currentPlot();
    auto* copy = new T1DMassPlot(1, 1, QUuid::createUuid(), nullptr);
    copy->setFullRange(1, 0, 10);
    copy->setFullRange(2, 0, 40);
    late->addPlot(copy);
    ASSERT_EQ(late->currentPlot(), copy);
    const Range full1 = full(plot, 1);
    plot->zoom(1, full1.from, full1.from + (full1.to - full1.from) / 4);
    const Range before = full(plot, 2);
    host.executeCommand(fit);
    EXPECT_NE(full(plot, 2), before);
    host.undo();
    EXPECT_EQ(full(plot, 2), before);
    EXPECT_EQ(full(copy, 2), (Range{0, 40}));
}

TEST_F(ViewCommand, Pan)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = setRanges(item);
    plot->zoom(2, 100, 200);
    TCmdPanSpectra none{TCanvasItemList(item)};
    EXPECT_FALSE(none.hasShift());  // its builder deletes it
    auto* pan = new TCmdPanSpectra(TCanvasItemList(item));
    EXPECT_EQ(pan->name, QByteArray("Panning"));
    // Only dy is set, so axis 2 moves by 5, from 100 .. 200 to 105 .. 205, and axis 1 stays where
    // it was.
    pan->dy = 5;
    ASSERT_TRUE(pan->hasShift());
    host.executeCommand(pan);
    EXPECT_EQ(visible(plot, 1), (Range{100, 200}));
    EXPECT_EQ(visible(plot, 2), (Range{105, 205}));
    host.undo();
    EXPECT_EQ(visible(plot, 2), (Range{100, 200}));

    // Offsets that are not numbers count as a shift and move nothing.
    auto* bad = new TCmdPanSpectra(TCanvasItemList(item));
    bad->dx = std::numeric_limits<double>::quiet_NaN();
    bad->dy = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(bad->hasShift());
    host.executeCommand(bad);
    EXPECT_EQ(visible(plot, 1), (Range{100, 200}));
    EXPECT_EQ(visible(plot, 2), (Range{100, 200}));
    host.undo();
    EXPECT_EQ(visible(plot, 2), (Range{100, 200}));
}

namespace {

// The hidden parts of an axis are the complement of its shown segments within the full range. A
// cut of 300 .. 400 on 0 .. 1000 is one gap.
QVector<TValueRange> gaps(const TBasePlot* plot, int axis)
{
    const TPlotAxis& a = plot->axis(axis);
    return plot->segments(axis).complement(a.fullFrom, a.fullTo).toVector();
}

}  // namespace

TEST_F(ViewCommand, CutAndRestoreWithEarlierGaps)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = setRanges(item);
    plot->cutRange(1, TValueRange(300, 400));
    const QVector<TValueRange> first = gaps(plot, 1);
    ASSERT_EQ(first.size(), 1);

    // A cut over the earlier one: undo shows only what this cut hid.
    auto* cut = new TCmdSpectraCuts(1, TCanvasItemList(item));
    EXPECT_EQ(cut->name, QByteArray("Cut range"));
    // The new cut overlaps the earlier 300 .. 400, and the two merge into one gap, 300 .. 600.
    cut->setCutRange(TValueRange(350, 600));
    host.executeCommand(cut);
    EXPECT_EQ(gaps(plot, 1), QVector<TValueRange>({TValueRange(300, 600)}));
    host.undo();
    EXPECT_EQ(gaps(plot, 1), first);
    host.redo();
    EXPECT_EQ(gaps(plot, 1), QVector<TValueRange>({TValueRange(300, 600)}));

    // Restore part of the gap; undo hides exactly the gap there was.
    auto* restore = new TCmdSpectraCuts(0, TCanvasItemList(item));
    EXPECT_EQ(restore->name, QByteArray("Restore range"));
    // Restoring 500 .. 700 shows the upper end of the gap, leaving 300 .. 500 hidden. The part
    // past 600 was not hidden, so it changes nothing.
    restore->setCutRange(TValueRange(500, 700));
    host.executeCommand(restore);
    EXPECT_EQ(gaps(plot, 1), QVector<TValueRange>({TValueRange(300, 500)}));
    host.undo();
    EXPECT_EQ(gaps(plot, 1), QVector<TValueRange>({TValueRange(300, 600)}));

    // Restore all ranges of both axes, two cuts, and back.
    plot->cutRange(2, TValueRange(100, 200));
    const QVector<TValueRange> vertical = gaps(plot, 2);
    // Without an axis code the command clears every cut on both axes; its axes value 3 matches
    // setRanges' restoreAllRanges(3).
    auto* all = new TCmdSpectraCuts(TCanvasItemList(item));
    EXPECT_EQ(all->name, QByteArray("Restore all ranges"));
    EXPECT_EQ(all->axes, 3);
    host.executeCommand(all);
    EXPECT_TRUE(gaps(plot, 1).isEmpty());
    EXPECT_TRUE(gaps(plot, 2).isEmpty());
    host.undo();
    EXPECT_EQ(gaps(plot, 1), QVector<TValueRange>({TValueRange(300, 600)}));
    EXPECT_EQ(gaps(plot, 2), vertical);
}

TEST_F(ViewCommand, CutThatWouldHideEverythingIsNotApplied)
{
    TCanvasMass* item = massItem();
    TBasePlot* plot = setRanges(item);
    plot->cutRange(1, TValueRange(300, 400));
    const QVector<TValueRange> before = gaps(plot, 1);
    auto* cut = new TCmdSpectraCuts(1, TCanvasItemList(item));
    // -10 .. 2000 covers all of axis 1's 0 .. 1000, so nothing would stay shown. The gaps stay as
    // they were.
    cut->setCutRange(TValueRange(-10, 2000));
    host.executeCommand(cut);
    EXPECT_EQ(gaps(plot, 1), before);
    host.undo();
    EXPECT_EQ(gaps(plot, 1), before);
}

TEST_F(ViewCommand, EmptyListsAndItemsWithoutPlots)
{
    TCanvasMass* empty = emptyItem();
    QList<TCommand*> commands;
    // Each command gets nothing usable: no items, a null entry or only plotless items. The pan
    // gets dx 3 so that it has a shift. Undo and redo must each succeed.
    commands << new TCmdChangeSpectraIntensity(0, TCanvasItemList()) << new TCmdFitSpectraIntensityToHeight({empty})
             << new TCmdZoomSpectra(QRectF(1, 2, 3, 4), {nullptr, empty}) << new TCmdSpectraCuts({empty});
    auto* pan = new TCmdPanSpectra({empty});
    pan->dx = 3;
    commands << pan;
    for (TCommand* c : commands) {
        host.executeCommand(c);
        EXPECT_TRUE(host.undo());
        EXPECT_TRUE(host.redo());
    }
    EXPECT_EQ(empty->plotCount(), 0);
}
