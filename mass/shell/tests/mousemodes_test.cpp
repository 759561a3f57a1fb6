// The mouse-mode framework on the recording host, linked statically: the
// dispatcher's pure rules (distance, axes, cursors), the plug-in's event
// interface over actions of the test, and the bases' routing of synthetic
// mouse events over an item imported from the bundled text dataset.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include "kstest.h"
#include "kstestqt.h"
#include "pluginhost.h"
#include "recordinghost.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "tcmdselect.h"
#include "tcmdview.h"
#include "t1dmassplot.h"
#include "tbaseplotter.h"
#include "tcmdanalysis.h"
#include "tcmdplotobject.h"
#include "tionvale.h"
#include "tksmatcher.h"
#include "tmassmoleculematch.h"
#include "tksvalues.h"
#include "tplotaxis.h"
#include "tmassdataobj.h"
#include "tmmactions.h"
#include "tmousemodes.h"

namespace {

using namespace mousemode;

// A host mode the plug-in does not serve.
const QUuid kElsewhere("{0b7c9a3e-2f4d-4e51-9a6b-7d8e1f203a45}");

QString bundledTextDataset()
{
    // The sample text dataset, found relative to the source folder the build passes in.
    return QString::fromStdString(std::string(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt");
}

QString rectText(const QRectF& r)
{
    // Formats as "(x, y, w, h)" with QString::arg's default number format, so the probes' strings
    // can be matched by prefix or suffix; for example a rectangle of zero height ends in ", 0)".
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Selection base: records what the base delivers.
class SelectionProbe : public TMMActionBaseSelection {
public:
    using TMMActionBaseSelection::TMMActionBaseSelection;
    // Records the point it receives, which is in plot values rather than canvas units, as the
    // rectangle check below shows.
    void click(TCanvasItem*, const QPointF& p) override { calls << QStringLiteral("click(%1, %2)").arg(p.x()).arg(p.y()); }
    void rectangle(TCanvasItem*, const QRectF& r) override { calls << "rectangle" + rectText(r); }
    // Counts resets so that tests can check that each action was reset exactly once.
    void reset() override { ++resets; }
    QStringList calls;
    int resets = 0;
};

class CrosshairsProbe : public TMMActionBaseCrosshairs {
public:
    using TMMActionBaseCrosshairs::TMMActionBaseCrosshairs;
    // Records the click and reports it as handled.
    bool click(TCanvasItem*, const QPointF&) override
    {
        calls << "click";
        return true;
    }
    bool rectangle(TCanvasItem*, const QRectF& r) override
    {
        calls << "rectangle" + rectText(r);
        return true;
    }
    void reset() override { ++resets; }
    QStringList calls;
    int resets = 0;
};

class PanProbe : public TMMActionBasePan {
public:
    using TMMActionBasePan::TMMActionBasePan;
    // Records each rectangle the base pans by; a move that stays in place gives one that ends in
    // ", 0, 0)".
    bool pan(TCanvasItem*, const QRectF& r) override
    {
        calls << "pan" + rectText(r);
        return true;
    }
    void reset() override { ++resets; }
    QStringList calls;
    int resets = 0;
};

class MouseModesTest : public shelltest::PluginHostTest {
protected:
    void SetUp() override
    {
        PluginHostTest::SetUp();
        // OwnModesTest turns the probes off so that only the plug-in's own actions are present.
        if (!probes)
            return;
        TMouseModeDispatcher& d = plugin->mouseModes();
        selection = new SelectionProbe(&d, {kRectZoom, kClickZoom, kCut});
        // With this flag, click zoom behaves as click only, as SelectionBaseClicksAndRectangles
        // shows: no rubber band, and any drag counts as a click.
        selection->setModeFlags(kClickZoom, 1);
        crosshairs = new CrosshairsProbe(&d, {kSpectrumSelection, kElementComposition});
        // With the drag overlay on, a drag in these modes sets the dispatcher's overlay flag.
        crosshairs->setDragOverlay(true);
        pan = new PanProbe(&d, {kPan});
        d.registerAction(selection);
        d.registerAction(crosshairs);
        d.registerAction(pan);
    }
    // Imports the bundled dataset, selects the item and finds two canvas
    // points over its plot area 200 units apart on both axes; the view maps
    // canvas units one to one (origin 20, 20).
    void importItem()
    {
        QStringList imported;
        ASSERT_EQ(plugin->importFile(bundledTextDataset(), 0, QString(), true, imported), 0);
        ASSERT_EQ(host->allItems().size(), 1);
        item = static_cast<TCanvasMass*>(host->allItems().first());
        host->setSelectedItems({item});
        host->setView(1.0, QPointF(20, 20), QSize(4000, 4000));
        const QRectF r = item->itemRect();
        // Scans the item in 25-unit steps, row by row, for a point where both it and the point 200
        // right and 200 down are in the plot area; `break` leaves the row and `first.isNull()`
        // stops the outer loop.
        for (double y = r.top(); y < r.bottom() && first.isNull(); y += 25)
            for (double x = r.left(); x < r.right(); x += 25)
                if (item->plotAreaAt(QPointF(x, y)) == 3 && item->plotAreaAt(QPointF(x + 200, y + 200)) == 3) {
                    first = QPoint(int(x), int(y));
                    break;
                }
        ASSERT_FALSE(first.isNull()) << "no plot area on the item";
        host->clearJournal();
    }
    // Canvas to view: adds the drag offset and the view origin (20, 20).
    QPoint view(const QPoint& canvas, const QPoint& offset = QPoint()) const { return canvas + offset + QPoint(20, 20); }
    bool send(QEvent::Type type, const QPoint& canvasOffset, Qt::MouseButton button = Qt::LeftButton,
              Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Every event is aimed relative to `first`, so tests aim at another point by changing
        // `first`.
        QMouseEvent event(type, QPointF(view(first, canvasOffset)), button, buttons, modifiers);
        return plugin->handleEvent(&event);
    }

    SelectionProbe* selection = nullptr;
    CrosshairsProbe* crosshairs = nullptr;
    PanProbe* pan = nullptr;
    TCanvasMass* item = nullptr;
    QPoint first;
    bool probes = true;
};

// The plug-in's own modes.
class OwnModesTest : public MouseModesTest {
protected:
    OwnModesTest() { probes = false; }
    double visibleWidth() const
    {
        // The visible span of axis 1, which the zoom tests use as the horizontal extent.
        const TPlotAxis& a = item->currentPlot()->axis(1);
        return a.visibleTo - a.visibleFrom;
    }
    // A canvas point over the plot area of a chromatogram plot and one over
    // a spectrum plot, each 200 units clear of the area's right edge.
    void findPlotPoints()
    {
        const QRectF r = item->itemRect();
        // The same 25-unit scan as importItem, but it sorts points by plot kind and needs room
        // only to the right.
        for (double y = r.top(); y < r.bottom(); y += 25)
            for (double x = r.left(); x < r.right(); x += 25) {
                const QPointF p(x, y);
                const TBasePlot* plot = item->plotAt(p);
                if (!plot || item->plotAreaAt(p) != 3 || item->plotAreaAt(p + QPointF(200, 0)) != 3)
                    continue;
                // Only the first point found of each kind is kept.
                if (chromatogramPoint.isNull() && item->isChromatogramPlot(plot->id()))
                    chromatogramPoint = p.toPoint();
                if (spectrumPoint.isNull() && item->isSpectrumPlot(plot->id()))
                    spectrumPoint = p.toPoint();
            }
        ASSERT_FALSE(chromatogramPoint.isNull());
        ASSERT_FALSE(spectrumPoint.isNull());
    }
    TMMActionElementComposition* composition() const
    {
        // The cast holds because the dispatcher's action for this mode is of this type, as
        // ModesRegisteredInTheHostsOrder checks.
        return static_cast<TMMActionElementComposition*>(
            plugin->mouseModes().actionFor(kElementComposition));
    }
    QPoint chromatogramPoint;
    QPoint spectrumPoint;
};

}  // namespace

TEST(MouseModeRules, MovedEnoughByAxes)
{
    struct Case {
        QPointF delta;
        int axes;
        bool moved;
    };
    // The threshold is 6 units in magnitude. With axes 0 both components must reach it, so (6.0,
    // 5.9) is not enough; with axes 1 only x counts, so (5.9, 60.0) is not enough; with axes 2
    // only y counts.
    const QList<Case> cases{
        {{5.9, 5.9}, 0, false}, {{6.0, 6.0}, 0, true},   {{-6.0, -6.0}, 0, true}, {{6.0, 5.9}, 0, false},
        {{5.9, 6.0}, 0, false}, {{6.0, 0.0}, 1, true},   {{5.9, 60.0}, 1, false}, {{-6.0, 0.0}, 1, true},
        {{0.0, 6.0}, 2, true},  {{60.0, 5.9}, 2, false},
    };
    // A dispatcher without a plug-in is enough for these rules, which read only its own fields.
    TMouseModeDispatcher d(nullptr);
    for (const Case& c : cases) {
        // The press point is not on whole units, so the check works on the difference and not on
        // rounded coordinates.
        d.pressPoint = QPointF(100.5, -20.25);
        d.currentPoint = d.pressPoint + c.delta;
        d.axes = c.axes;
        EXPECT_EQ(d.movedEnough(), c.moved) << c.delta.x() << ", " << c.delta.y() << " axes " << c.axes;
    }
}

TEST(MouseModeRules, CycleAxesAndCursorTable)
{
    TMouseModeDispatcher d(nullptr);
    d.axes = 1;
    // Axes cycle 1, 2, 0, 1: each call returns the new value.
    EXPECT_EQ(d.cycleAxes(), 2);
    EXPECT_EQ(d.cycleAxes(), 0);
    EXPECT_EQ(d.cycleAxes(), 1);

    struct Case {
        QUuid mode;
        bool dragging;
        int ids[3];  // axes 0, 1, 2
    };
    // Cursor ids by mode, dragging flag and axes: cut, restore and selection use one id on every
    // axis, while pan switches to its own ids while dragging; composition and any unknown mode
    // give 0, no cursor.
    const QList<Case> cases{
        {kRectZoom, false, {500, 501, 502}},       {kExpansion, true, {500, 501, 502}},
        {kClickZoom, false, {503, 504, 505}},      {kPan, false, {506, 507, 508}},
        {kPan, true, {509, 510, 511}},             {kCut, true, {513, 513, 513}},
        {kRestoreCut, false, {516, 516, 516}},     {kSpectrumSelection, false, {518, 518, 518}},
        {kElementComposition, false, {0, 0, 0}},   {QUuid::createUuid(), false, {0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int axes = 0; axes < 3; ++axes)
            EXPECT_EQ(cursorId(c.mode, axes, c.dragging), c.ids[axes]) << c.mode.toString().toStdString() << " axes " << axes;
}

TEST_F(MouseModesTest, SetMouseModeAxesAndCycle)
{
    struct Case {
        QUuid mode;
        bool active;
        int axes;
        QList<int> cycle;
    };
    // The axes each mode starts with, then the values that successive cycle calls return: cut goes
    // to 0 and stays there, and selection goes to 0.
    const QList<Case> cases{
        {kRectZoom, true, 1, {2, 0, 1}},
        {kClickZoom, true, 1, {2, 0, 1}},
        {kPan, true, 0, {1, 2, 0}},
        {kCut, true, 1, {0, 0}},
        {kSpectrumSelection, true, 1, {0}},
    };
    for (const Case& c : cases) {
        // The null mode between cases clears the axes and drag left by the previous case.
        plugin->setMouseMode(QUuid(), 0, 0);
        plugin->setMouseMode(c.mode, 0, 0);
        const TMouseModeDispatcher& d = plugin->mouseModes();
        EXPECT_EQ(d.active, c.active);
        EXPECT_EQ(d.axes, c.axes) << c.mode.toString().toStdString();
        EXPECT_EQ(d.currentMode, c.mode);
        EXPECT_TRUE(plugin->hasMouseMode(c.mode));
        for (int expected : c.cycle)
            EXPECT_EQ(plugin->cycleMouseModeAxes(), expected) << c.mode.toString().toStdString();
    }
    // A mode nobody serves: the mode is taken, the state stays.
    plugin->setMouseMode(QUuid(), 0, 0);
    // An unserved mode is recorded as current but leaves the dispatcher inactive, and cycling then
    // returns 0.
    plugin->setMouseMode(kElsewhere, 0, 0);
    EXPECT_FALSE(plugin->hasMouseMode(kElsewhere));
    EXPECT_FALSE(plugin->mouseModes().active);
    EXPECT_EQ(plugin->mouseModes().currentMode, kElsewhere);
    EXPECT_EQ(plugin->cycleMouseModeAxes(), 0);
}

TEST_F(MouseModesTest, CursorsNeedAMassItemAndAServedMode)
{
    // A fresh item without a dataset is enough for cursor queries.
    TCanvasItem* loose = plugin->createItem(112);
    ASSERT_NE(loose, nullptr);
    TPluginCursor cursor;
    plugin->setMouseMode(kClickZoom, 0, 0);
    EXPECT_FALSE(plugin->supportsMouseMode(0, nullptr, cursor)) << "no item, no active item";
    ASSERT_TRUE(plugin->supportsMouseMode(0, loose, cursor));
    EXPECT_EQ(cursor.kind, 0);
    EXPECT_EQ(cursor.id, 504);
    // Cycling from axes 1 to 2 changes the click-zoom cursor id from 504 to 505.
    plugin->cycleMouseModeAxes();
    ASSERT_TRUE(plugin->supportsMouseMode(0, loose, cursor));
    EXPECT_EQ(cursor.id, 505);

    // Seeded with non-zero values to prove that a false result leaves the cursor untouched.
    TPluginCursor untouched{7, 9};
    plugin->setMouseMode(kElementComposition, 0, 0);
    EXPECT_FALSE(plugin->supportsMouseMode(0, loose, untouched));
    plugin->setMouseMode(kElsewhere, 0, 0);
    EXPECT_FALSE(plugin->supportsMouseMode(0, loose, untouched));
    EXPECT_EQ(untouched.kind, 7);
    EXPECT_EQ(untouched.id, 9);
    delete loose;
}

TEST_F(MouseModesTest, NullModeResetsDragAndActions)
{
    importItem();
    plugin->setMouseMode(kSpectrumSelection, 0, 0);
    TMouseModeDispatcher& d = plugin->mouseModes();
    // The drag state is set by hand so that the reset to the null mode can be seen on each field.
    d.dragging = true;
    d.overlay = true;
    d.axes = 2;
    plugin->setMouseMode(QUuid(), 0, 0);
    EXPECT_FALSE(d.active);
    EXPECT_FALSE(d.dragging);
    EXPECT_FALSE(d.overlay);
    EXPECT_EQ(d.axes, 0);
    EXPECT_TRUE(d.currentMode.isNull());
    EXPECT_EQ(selection->resets, 1);
    EXPECT_EQ(crosshairs->resets, 1);
    EXPECT_EQ(pan->resets, 1);
    // Leaving the selection mode repaints the active item once; leaving pan, below, repaints
    // nothing.
    EXPECT_EQ(host->calls("repaintItem"), QStringList{"repaintItem(112, 0)"});

    // Not after another mode.
    host->clearJournal();
    plugin->setMouseMode(kPan, 0, 0);
    plugin->setMouseMode(QUuid(), 0, 0);
    EXPECT_TRUE(host->calls("repaintItem").isEmpty());
}

TEST_F(MouseModesTest, SelectionBaseClicksAndRectangles)
{
    importItem();
    // Rectangle zoom (axes 1): the horizontal extent only.
    plugin->setMouseMode(kRectZoom, 0, 0);
    // A press on the plot area is taken and starts both the drag and the rubber-band overlay.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(plugin->mouseModes().dragging);
    EXPECT_TRUE(plugin->mouseModes().overlay);
    // Moves return false, so the host also sees them.
    EXPECT_FALSE(send(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 200}));
    EXPECT_FALSE(plugin->mouseModes().dragging);
    EXPECT_FALSE(plugin->mouseModes().overlay);
    ASSERT_EQ(selection->calls.size(), 1);
    EXPECT_TRUE(selection->calls.first().startsWith("rectangle(")) << selection->calls.first().toStdString();
    EXPECT_TRUE(selection->calls.first().endsWith(", 0)")) << "no height with axes 1";
    EXPECT_FALSE(selection->calls.first().contains(", 0, 0)")) << "a width";
    // The press point mapped to plot values must be the rectangle's x, so the base hands over
    // values and not canvas units.
    QPointF pressValues(first);
    ASSERT_TRUE(item->mapToPlotValues(pressValues, 1));
    EXPECT_TRUE(selection->calls.first().startsWith(QStringLiteral("rectangle(%1, ").arg(pressValues.x())));
    // One repaint for the move and one for the release; the press does not repaint.
    EXPECT_EQ(host->calls("repaintItem").size(), 2);  // the move and the release

    // A short drag is a click at the press point.
    selection->calls.clear();
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    // (5, 5) is under the 6-unit threshold on both axes, so the release is delivered as a click.
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {5, 5}));
    ASSERT_EQ(selection->calls.size(), 1);
    EXPECT_TRUE(selection->calls.first().startsWith("click(")) << selection->calls.first().toStdString();

    // Click zoom is click only: no rubber band, a long drag is a click.
    plugin->setMouseMode(kClickZoom, 0, 0);
    selection->calls.clear();
    // The click-only flag keeps the overlay off even during the press.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(plugin->mouseModes().overlay);
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 200}));
    ASSERT_EQ(selection->calls.size(), 1);
    EXPECT_TRUE(selection->calls.first().startsWith("click("));
}

TEST_F(MouseModesTest, EventsLeftAlone)
{
    importItem();
    plugin->setMouseMode(kRectZoom, 0, 0);
    TMouseModeDispatcher& d = plugin->mouseModes();
    // A release without a press, other buttons, other events.
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, {}));
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}, Qt::RightButton, Qt::RightButton));
    EXPECT_FALSE(send(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::RightButton));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(plugin->handleEvent(&key));
    // A press outside every plot.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(view(item->itemRect().bottomRight().toPoint(), {500, 500})),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(plugin->handleEvent(&outside));
    EXPECT_FALSE(d.dragging);
    EXPECT_TRUE(selection->calls.isEmpty());
    EXPECT_TRUE(host->journal().filter("repaintItem").isEmpty());

    // No active item: a release still ends the drag.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    host->setSelectedItems({});
    // Without an active item, neither a press nor a release is taken, but the release still clears
    // the drag.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, {200, 200}));
    EXPECT_FALSE(d.dragging);
    EXPECT_TRUE(selection->calls.isEmpty());

    // An unserved mode takes nothing.
    host->setSelectedItems({item});
    plugin->setMouseMode(QUuid(), 0, 0);
    plugin->setMouseMode(kElsewhere, 0, 0);
    // An unserved mode takes no press and starts no drag.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(d.dragging);
}

TEST_F(MouseModesTest, CrosshairsAndPanBases)
{
    importItem();
    plugin->setMouseMode(kSpectrumSelection, 0, 0);
    // A move without buttons is taken, repaints and leaves the move to the host.
    EXPECT_FALSE(send(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton));
    EXPECT_EQ(host->calls("repaintItem").size(), 1);
    EXPECT_FALSE(plugin->mouseModes().overlay);
    // A drag shows the overlay and gives the rectangle with both extents.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_EQ(plugin->mouseModes().modifiers, Qt::ShiftModifier);
    EXPECT_FALSE(send(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(plugin->mouseModes().overlay);
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 200}));
    EXPECT_FALSE(plugin->mouseModes().overlay);
    ASSERT_EQ(crosshairs->calls.size(), 1);
    EXPECT_TRUE(crosshairs->calls.first().startsWith("rectangle("));
    // Both extents: a drag of 200 in each direction gives a non-zero height, unlike the rectangle
    // zoom's axes 1.
    EXPECT_FALSE(crosshairs->calls.first().endsWith(", 0)"));
    // A press and release on the spot is a click.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    // value(1) returns an empty string when there is no second call, so a missing click fails the
    // comparison instead of crashing.
    EXPECT_EQ(crosshairs->calls.value(1), "click");

    // Pan: every move pans from the last position; the release ends it.
    plugin->setMouseMode(kPan, 0, 0);
    // Before a press, a move is left alone and pans nothing.
    EXPECT_FALSE(send(QEvent::MouseMove, {100, 0}, Qt::NoButton, Qt::LeftButton)) << "no drag yet";
    EXPECT_TRUE(pan->calls.isEmpty());
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(send(QEvent::MouseMove, {100, 0}, Qt::NoButton, Qt::LeftButton));
    // The second move reaches the same point, so it pans by an empty rectangle; this shows that
    // each move starts from the last one.
    EXPECT_FALSE(send(QEvent::MouseMove, {100, 0}, Qt::NoButton, Qt::LeftButton));
    ASSERT_EQ(pan->calls.size(), 2);
    EXPECT_FALSE(pan->calls[0].endsWith(", 0, 0)")) << pan->calls[0].toStdString();
    EXPECT_TRUE(pan->calls[1].endsWith(", 0, 0)")) << "the second move starts where the first ended";
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {100, 0}));
    EXPECT_FALSE(plugin->mouseModes().dragging);
    // A second release with no drag in progress is not taken.
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, {100, 0}));
}

TEST_F(OwnModesTest, ZoomCommands)
{
    importItem();
    // A click (short drag) in the rectangle zoom mode zooms in by 0.5, a
    // click in the click zoom mode out by 2.0; both fit to height.
    struct Case {
        QUuid mode;
        QPoint release;
        double factor;
    };
    // (3, 3) is under the 6-unit threshold, so rectangle zoom treats it as a click and zooms in by
    // 0.5; click zoom treats even (200, 200) as a click and zooms out by 2.0. For a visible width
    // of 10, the rectangles are 5 and 20 wide.
    const QList<Case> cases{{kRectZoom, {3, 3}, 0.5}, {kClickZoom, {200, 200}, 2.0}};
    for (const Case& c : cases) {
        plugin->setMouseMode(c.mode, 0, 0);
        const double before = visibleWidth();
        host->clearJournal();
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, c.release));
        // Exactly one command must reach the host for each click.
        ASSERT_EQ(host->calls("executeCommand"), QStringList{"executeCommand(command)"});
        auto* command = static_cast<TCmdZoomSpectra*>(host->commands().last());
        // The tolerance scales with the width, so the check holds for any axis range.
        EXPECT_NEAR(command->zoomRect.width(), c.factor * before, 1e-9 * before);
        EXPECT_EQ(command->zoomRect.height(), 0.0) << "axes 1";
        EXPECT_NE(command->fitToHeight, nullptr);
    }
    // A rectangle in the rectangle zoom mode: its horizontal extent, fitted.
    plugin->setMouseMode(kRectZoom, 0, 0);
    // The values are mapped before the gesture, because the zoom changes the mapping.
    QPointF from(first), to(first + QPoint(200, 200));
    ASSERT_TRUE(item->mapToPlotValues(from, 1));
    ASSERT_TRUE(item->mapToPlotValues(to, 1));
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(send(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 200}));
    auto* command = static_cast<TCmdZoomSpectra*>(host->commands().last());
    EXPECT_DOUBLE_EQ(command->zoomRect.x(), from.x());
    EXPECT_DOUBLE_EQ(command->zoomRect.width(), to.x() - from.x());
    EXPECT_NE(command->fitToHeight, nullptr);
    // After the zoom, the visible width equals the dragged span.
    EXPECT_NEAR(visibleWidth(), std::abs(to.x() - from.x()), 1e-9 * visibleWidth());
}

TEST_F(OwnModesTest, PanByNothingNeverReachesTheHost)
{
    importItem();
    plugin->setMouseMode(kPan, 0, 0);
    ASSERT_EQ(plugin->mouseModes().axes, 0);
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    // A press, a move of zero and a release pan by nothing, and no command is sent to the host.
    EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    EXPECT_TRUE(host->calls("executeCommand").isEmpty());

    // A move to the right shifts the view left by the dragged width.
    QPointF from(first), to(first + QPoint(100, 0));
    ASSERT_TRUE(item->mapToPlotValues(from, 3));
    ASSERT_TRUE(item->mapToPlotValues(to, 3));
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_FALSE(send(QEvent::MouseMove, {100, 0}, Qt::NoButton, Qt::LeftButton));
    ASSERT_EQ(host->calls("executeCommand").size(), 1);
    auto* command = static_cast<TCmdPanSpectra*>(host->commands().last());
    // A drag of 100 units to the right that spans +d in values gives dx = -d.
    EXPECT_DOUBLE_EQ(command->dx, -(to.x() - from.x()));
    EXPECT_NE(command->dx, 0.0);
    EXPECT_EQ(command->dy, 0.0) << "a horizontal drag";
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {100, 0}));
}

TEST_F(OwnModesTest, PressWithoutModeMakesThePlotCurrent)
{
    // No active item: nothing (the handler used to take it unchecked).
    QMouseEvent early(QEvent::MouseButtonPress, QPointF(40, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Before the import there is no active item, so the press is not taken and nothing is
    // repainted.
    EXPECT_FALSE(plugin->handleEvent(&early));
    EXPECT_TRUE(host->journal().filter("repaintItem").isEmpty());

    importItem();
    item->setCurrentPlot(nullptr);
    // A right press neither is taken nor changes the current plot.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}, Qt::RightButton, Qt::RightButton));
    EXPECT_EQ(item->currentPlot(), nullptr);
    // Without a mode, a left press is not taken but still makes the plot under it current,
    // repaints the item and refreshes the peaks dock.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}));
    EXPECT_EQ(item->currentPlot(), item->plotAt(QPointF(first)));
    EXPECT_NE(item->currentPlot(), nullptr);
    EXPECT_EQ(host->calls("repaintItem"), QStringList{"repaintItem(112, 0)"});
    EXPECT_EQ(host->calls("refreshDock"), QStringList{"refreshDock(\"MassPeaksTable\")"});

    // With a mode current the press belongs to the mode.
    host->clearJournal();
    plugin->setMouseMode(kElsewhere, 0, 0);
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(host->calls("refreshDock").isEmpty());
}

TEST_F(OwnModesTest, SpectrumSelectionOnChromatogramsOnly)
{
    importItem();
    // A point over a chromatogram plot and one over a spectrum plot.
    QPoint chromatogram, spectrum;
    const QRectF r = item->itemRect();
    // Unlike findPlotPoints, this scan needs no 200-unit clearance, because only clicks are sent.
    for (double y = r.top(); y < r.bottom(); y += 25)
        for (double x = r.left(); x < r.right(); x += 25) {
            const QPointF p(x, y);
            const TBasePlot* plot = item->plotAt(p);
            if (!plot || item->plotAreaAt(p) != 3)
                continue;
            if (chromatogram.isNull() && item->isChromatogramPlot(plot->id()))
                chromatogram = p.toPoint();
            if (spectrum.isNull() && item->isSpectrumPlot(plot->id()))
                spectrum = p.toPoint();
        }
    ASSERT_FALSE(chromatogram.isNull());
    ASSERT_FALSE(spectrum.isNull());
    plugin->setMouseMode(kSpectrumSelection, 0, 0);
    // Moves `first` to the target, sends a click in place, and returns how many commands reached
    // the host.
    auto click = [&](const QPoint& at, Qt::KeyboardModifiers modifiers) {
        host->clearJournal();
        first = at;
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton, modifiers));
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}, Qt::LeftButton, Qt::NoButton, modifiers));
        return host->calls("executeCommand").size();
    };
    for (const bool shift : {false, true}) {
        ASSERT_EQ(click(chromatogram, shift ? Qt::ShiftModifier : Qt::NoModifier), 1);
        auto* command = static_cast<TCmdSelectMassSpectrum*>(host->commands().last());
        // Shift at the press makes the selection append.
        EXPECT_EQ(command->append, shift);
        EXPECT_EQ(host->calls("repaintItem").size(), 1);
    }
    // A click on a spectrum plot selects nothing.
    EXPECT_EQ(click(spectrum, Qt::NoModifier), 0) << "no selection on a spectrum plot";
}

TEST_F(OwnModesTest, CutsGiveTheHorizontalRangeOnly)
{
    importItem();
    // Cut sends operation 1, restore sends operation 0.
    for (const auto& [mode, operation] : {std::pair{kCut, 1}, std::pair{kRestoreCut, 0}}) {
        // Values as the axis stands (the cut changes the mapping).
        QPointF from(first), to(first + QPoint(200, 0));
        ASSERT_TRUE(item->mapToPlotValues(from, 1));
        ASSERT_TRUE(item->mapToPlotValues(to, 1));
        plugin->setMouseMode(mode, 0, 0);
        host->clearJournal();
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
        // A 200-unit drag with no vertical movement.
        EXPECT_FALSE(send(QEvent::MouseMove, {200, 0}, Qt::NoButton, Qt::LeftButton));
        EXPECT_TRUE(plugin->mouseModes().overlay);
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 0}));
        ASSERT_EQ(host->calls("executeCommand").size(), 1);
        auto* command = static_cast<TCmdSpectraCuts*>(host->commands().last());
        EXPECT_EQ(command->operation, operation);
        EXPECT_EQ(command->axes, 1) << "a zero-height drag gives the horizontal range only";
        // The range is stored as min and max, so the result does not depend on the drag direction.
        EXPECT_DOUBLE_EQ(command->horizontalRange.from(), std::min(from.x(), to.x()));
        EXPECT_DOUBLE_EQ(command->horizontalRange.to(), std::max(from.x(), to.x()));
    }
    // A click cuts nothing.
    host->clearJournal();
    // After the loop, restore is the current mode; a click in place restores nothing.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    EXPECT_TRUE(host->calls("executeCommand").isEmpty());
}

TEST_F(OwnModesTest, ModesRegisteredInTheHostsOrder)
{
    const QList<TMouseModeAction*>& actions = plugin->mouseModes().actions();
    // Six actions in the order the host lists its modes; the fourth is checked only by the mode
    // ids it serves.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_NE(dynamic_cast<TMMActExpansion*>(actions[0]), nullptr);
    EXPECT_NE(dynamic_cast<TMMActZoom*>(actions[1]), nullptr);
    EXPECT_NE(dynamic_cast<TMMActCuts*>(actions[2]), nullptr);
    EXPECT_EQ(actions[3]->modeIds(), QList<QUuid>{kSpectrumSelection});
    EXPECT_NE(dynamic_cast<TMMActionElementComposition*>(actions[4]), nullptr);
    EXPECT_NE(dynamic_cast<TMMActPan*>(actions[5]), nullptr);
    for (const QUuid& mode : {kExpansion, kRectZoom, kClickZoom, kCut, kRestoreCut, kSpectrumSelection,
                              kElementComposition, kPan})
        EXPECT_TRUE(plugin->hasMouseMode(mode)) << mode.toString().toStdString();
    // The composition action uses the plug-in's own element table by pointer, not a copy.
    EXPECT_EQ(composition()->elementTable, &plugin->elementTable());
    EXPECT_TRUE(composition()->snapOnTrace);
}

TEST_F(OwnModesTest, ExpansionIsAThirdOfTheViewWithTheCurrentPlotOnly)
{
    importItem();
    ASSERT_GE(item->plotCount(), 2);
    plugin->setMouseMode(kExpansion, 0, 0);
    ASSERT_EQ(plugin->mouseModes().axes, 1);
    // A click makes nothing.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    // (2, 2) is under the threshold, so expansion treats it as a click and builds nothing.
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {2, 2}));
    EXPECT_TRUE(host->calls("executeCommand").isEmpty());

    QPointF from(first), to(first + QPoint(200, 200));
    ASSERT_TRUE(item->mapToPlotValues(from, 1));
    ASSERT_TRUE(item->mapToPlotValues(to, 1));
    const QUuid currentId = item->currentPlot()->id();
    // The view rectangle is taken before the gesture; the new item's size is derived from it.
    const QRectF view = host->viewRect();
    host->clearJournal();
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 200}));
    ASSERT_EQ(host->calls("executeCommand").size(), 1);
    const QStringList journal = host->journal();
    // The host is asked to place the new items before the create command runs.
    EXPECT_LT(journal.indexOf("canvas.placeNewItems([112])"), journal.indexOf("executeCommand(command)"));
    auto* command = dynamic_cast<TCmdCreateItem*>(host->commands().last());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->name, QByteArray("Spectrum Expansion"));
    EXPECT_EQ(command->operation, int(TCmdCreateItem::Create));
    ASSERT_EQ(command->items.size(), 1);
    auto* made = static_cast<TCanvasMass*>(command->items.first());
    EXPECT_NE(made, item);
    EXPECT_TRUE(host->allItems().contains(made));
    ASSERT_EQ(made->plotCount(), 1);
    ASSERT_NE(made->currentPlot(), nullptr);
    EXPECT_EQ(made->currentPlot()->id(), currentId);
    EXPECT_EQ(made->dataObjects().keys(), QList<QUuid>{currentId});
    // The new item sits at the view's origin and is a third of its size. For a view of 3000 × 1500
    // at (0, 0), the result is (0, 0, 1000, 500).
    EXPECT_EQ(made->itemRect(), QRectF(view.x(), view.y(), view.width() / 3, view.height() / 3));
    const TPlotAxis& axis = made->currentPlot()->axis(1);
    // The new plot's horizontal axis shows exactly the dragged range, sorted.
    EXPECT_NEAR(axis.visibleFrom, std::min(from.x(), to.x()), 1e-9 * std::abs(from.x()));
    EXPECT_NEAR(axis.visibleTo, std::max(from.x(), to.x()), 1e-9 * std::abs(to.x()));
    // The source keeps its plots.
    EXPECT_GE(item->plotCount(), 2);
}

TEST_F(OwnModesTest, ElementCompositionSnapsWithinFivePercentAndComputes)
{
    importItem();
    findPlotPoints();
    // The table is loaded first, so that a click can compute.
    ASSERT_TRUE(plugin->ensureElementTable());
    plugin->setMouseMode(kElementComposition, 0, 0);
    TMMActionElementComposition* action = composition();
    TMouseModeDispatcher& d = plugin->mouseModes();

    // A move over the spectrum snaps to the data point nearest the cursor.
    first = spectrumPoint + QPoint(100, 0);
    // A hover move without buttons snaps: it sets onSpectrum and snapped, and repaints once.
    EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::NoButton));
    EXPECT_TRUE(action->onSpectrum);
    ASSERT_TRUE(action->snapped);
    EXPECT_EQ(host->calls("repaintItem").size(), 1);
    QPointF cursor(first);
    ASSERT_TRUE(item->mapToPlotValues(cursor, 1));
    const TMassDataObj* spectrum = item->currentDataObject();
    ASSERT_NE(spectrum, nullptr);
    // The tolerance is 5 % of the spectrum's x span; for x from 100 to 1000 that is 45.
    const double tolerance = 0.05 * (spectrum->getMaximumX() - spectrum->getMinimumX());
    EXPECT_LE(std::abs(action->snapPoint.x() - cursor.x()), tolerance);
    // A brute-force search for the data point nearest the cursor in x; the first point seeds
    // `nearest`.
    const TValueArray xs = spectrum->getXValues();
    double nearest = 0;
    for (int i = 0; i < xs.count; ++i)
        if (i == 0 || std::abs(xs.at(i) - cursor.x()) < std::abs(nearest - cursor.x()))
            nearest = xs.at(i);
    // Exact equality holds because the snap point is one of the spectrum's own x values.
    EXPECT_EQ(action->snapPoint.x(), nearest);
    // The dispatcher's points sit on the snapped point.
    QPointF snappedAt = d.currentPoint;
    ASSERT_TRUE(item->mapToPlotValues(snappedAt, 1));
    // Mapping the dispatcher's point back to values gives the snapped x within a tenth of the
    // tolerance, which allows for the rounding to device units.
    EXPECT_NEAR(snappedAt.x(), nearest, tolerance / 10);
    EXPECT_EQ(d.pressPoint, d.currentPoint);

    // Press and release compute at the snapped m/z and show the dock.
    host->clearJournal();
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(d.dragging);
    const QPointF hovered = action->snapPoint;
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    EXPECT_FALSE(d.dragging);
    // The snap stays until the next move: the label shows the m/z computed.
    EXPECT_TRUE(action->snapped);
    EXPECT_EQ(action->snapPoint, hovered);
    ASSERT_EQ(host->calls("executeCommand").size(), 1);
    auto* command = dynamic_cast<TCmdMassElementComposition*>(host->commands().last());
    ASSERT_NE(command, nullptr);
    // The command computes at the snapped m/z, not at the cursor's.
    EXPECT_EQ(command->mz, nearest);
    EXPECT_EQ(command->elementTable, &plugin->elementTable());
    EXPECT_EQ(host->calls("showDock"), QStringList{"showDock(\"MassElementCompositionTable\", true)"});
    EXPECT_EQ(host->calls("repaintItem").size(), 1);

    // Without a snap the press point's m/z is taken.
    plugin->setMouseMode(QUuid(), 0, 0);
    plugin->setMouseMode(kElementComposition, 0, 0);
    first = spectrumPoint;
    QPointF pressed(first);
    ASSERT_TRUE(item->mapToPlotValues(pressed, 1));
    // No hover move comes before this press, so nothing is snapped and the press point's m/z is
    // used.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    command = dynamic_cast<TCmdMassElementComposition*>(host->commands().last());
    ASSERT_NE(command, nullptr);
    EXPECT_DOUBLE_EQ(command->mz, pressed.x());
}

// Entered by the host (its Mode menu) rather than the plug-in's action, the
// mode loads the element table itself, and a click finds the candidates.
TEST_F(OwnModesTest, CompositionModeEnteredByTheHostLoadsTheElementTable)
{
    importItem();
    findPlotPoints();
    // The table is not loaded yet; entering the mode by id loads it.
    ASSERT_FALSE(plugin->elementTableLoaded());
    plugin->setMouseMode(kElementComposition, 0, 0);
    EXPECT_TRUE(plugin->elementTableLoaded());
    // The base peak, protonated caffeine (C8H10N4O2 + H+, m/z 195.0877).
    item->setCurrentPlotAt(spectrumPoint);
    QPointF peak(195.0877, 0);
    ASSERT_TRUE(item->mapFromPlotValues(peak, 1));
    // The peak's x is cut to whole units; the snap brings the cursor back to exactly 195.0877.
    first = QPoint(int(peak.x()), spectrumPoint.y());
    EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::NoButton));
    ASSERT_TRUE(composition()->snapped);
    EXPECT_DOUBLE_EQ(composition()->snapPoint.x(), 195.0877);
    host->clearJournal();
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    ASSERT_EQ(host->calls("executeCommand").size(), 1);
    QStringList formulas;
    // The candidate formulas are read from the item's composition calculator after the command.
    for (const TKSCompositionResult& r : item->elementComposition().calculator().getResults())
        formulas << QString::fromStdWString(r.getFormula());
    EXPECT_TRUE(formulas.contains("C8H10N4O2")) << formulas.join(", ").toStdString();
}

// A click whose composition the calculator refuses (a search past its
// bounds, constraints it cannot search): the candidates found before stay,
// the command is marked not applied, a box says why and the dock is not
// shown again.
TEST_F(OwnModesTest, RefusedCompositionSaysWhyAndKeepsTheCandidates)
{
    importItem();
    findPlotPoints();
    plugin->setMouseMode(kElementComposition, 0, 0);
    item->setCurrentPlotAt(spectrumPoint);
    QPointF peak(195.0877, 0);
    ASSERT_TRUE(item->mapFromPlotValues(peak, 1));
    first = QPoint(int(peak.x()), spectrumPoint.y());
    // A hover move to snap onto the peak, then a press and release in place.
    auto click = [&] {
        EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::NoButton));
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}));
    };
    click();
    auto formulas = [this] {
        QStringList list;
        for (const TKSCompositionResult& r : item->elementComposition().calculator().getResults())
            list << QString::fromStdWString(r.getFormula());
        return list;
    };
    const QStringList before = formulas();
    ASSERT_TRUE(before.contains("C8H10N4O2"));
    // The m/z of the accepted computation, which a refused computation must leave unchanged.
    const double mz = item->elementComposition().calculator().getMZ();

    const TKSCompositionConstraints constraints = item->elementComposition().calculator().getConstraints();
    // 5,000 Da: every formula of the ranges, more than 200,000 candidates.
    TKSCompositionConstraints wide = constraints;
    // A tolerance of 5000 Da lets every formula in the ranges through, which is more than the
    // search's bounds allow.
    wide.setUseToleranceInDa(true);
    wide.setTolerance(5000);
    TKSCompositionConstraints unsearchable = constraints;
    // The constraints name an element that the table does not contain.
    unsearchable.setElementConstraints({TKSElementConstraint(L"C", 0, 10), TKSElementConstraint(L"Xq", 0, 2)});
    struct Case {
        const char* what;
        TKSCompositionConstraints constraints;
        const char* text;
    };
    const Case cases[] = {
        {"past the bounds", wide,
         "The elemental composition was not computed: the search would pass its bounds (50,000,000 formulas "
         "visited or 200,000 found). Narrow the element ranges or the tolerance."},
        {"unsearchable", unsearchable,
         "The elemental composition was not computed: the constraints cannot be searched with the element \"Xq\", "
         "which the element table lacks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        item->elementComposition().calculator().setConstraints(c.constraints);
        host->clearJournal();
        // Captures the box's title, text and icon and answers it.
        ks::test::MessageBoxSeen seen;
        ks::test::answerMessageBox(seen);
        click();
        ks::test::finishModalAnswers();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Elemental Composition");
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.icon, int(QMessageBox::Warning));
        ASSERT_EQ(host->calls("executeCommand").size(), 1);
        auto* command = dynamic_cast<TCmdMassElementComposition*>(host->commands().last());
        ASSERT_NE(command, nullptr);
        // The command is executed but marked not applied, and it keeps the reason as its failure
        // text.
        EXPECT_FALSE(command->isApplied());
        EXPECT_EQ(command->failure, c.text);
        EXPECT_TRUE(host->calls("showDock").isEmpty());
        // The earlier candidates and m/z remain.
        EXPECT_EQ(formulas(), before);
        EXPECT_EQ(item->elementComposition().calculator().getMZ(), mz);
    }
}

TEST_F(OwnModesTest, ElementCompositionOnChromatogramsSelectsSpectra)
{
    importItem();
    findPlotPoints();
    plugin->setMouseMode(kElementComposition, 0, 0);
    first = chromatogramPoint;
    for (const bool shift : {false, true}) {
        host->clearJournal();
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // On a chromatogram, the composition mode does not mark the spectrum; the click selects a
        // spectrum instead, appending with Shift.
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton, modifiers));
        EXPECT_FALSE(composition()->onSpectrum);
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, {}, Qt::LeftButton, Qt::NoButton, modifiers));
        ASSERT_EQ(host->calls("executeCommand").size(), 1);
        auto* command = dynamic_cast<TCmdSelectMassSpectrum*>(host->commands().last());
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->append, shift);
        EXPECT_TRUE(host->calls("showDock").isEmpty());
    }
    // The computation needs a spectrum.
    host->clearJournal();
    // Computing while a chromatogram plot is current returns false and makes no call to the host.
    EXPECT_FALSE(composition()->compute(item, 195.0));
    EXPECT_TRUE(host->journal().isEmpty());
}

TEST_F(OwnModesTest, ElementCompositionWithoutANearPointOrItem)
{
    importItem();
    findPlotPoints();
    plugin->setMouseMode(kElementComposition, 0, 0);
    TMMActionElementComposition* action = composition();
    // The spectrum replaced by one without points: nothing to snap to.
    first = spectrumPoint;
    // A click on the spectrum first, so that the current plot below is the spectrum.
    ASSERT_TRUE(send(QEvent::MouseButtonPress, {}));
    ASSERT_TRUE(send(QEvent::MouseButtonRelease, {}));
    host->clearJournal();
    const QUuid id = item->currentPlot()->id();
    auto* empty = new TMassSpecDataObj;
    empty->setId(id);
    // replaceDataObject hands back the old object, which the test deletes.
    delete item->replaceDataObject(empty);
    // With no points, the move still finds the spectrum but snaps to nothing.
    EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::NoButton));
    EXPECT_TRUE(action->onSpectrum);
    EXPECT_FALSE(action->snapped);

    // Far outside the item, and without an active item: nothing, and a
    // release still ends the drag.
    EXPECT_FALSE(send(QEvent::MouseButtonPress, {100000, 100000}));
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
    host->setSelectedItems({});
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, {}));
    EXPECT_FALSE(plugin->mouseModes().dragging);
    EXPECT_TRUE(host->calls("executeCommand").isEmpty());

    // A null mode resets the action.
    action->snapped = true;
    plugin->setMouseMode(QUuid(), 0, 0);
    EXPECT_FALSE(action->snapped);
    EXPECT_FALSE(action->onSpectrum);
}

namespace {

// Overlays painted by IPluginDraw::draw over the page as the recording
// host shows it (scale 0.25, origin 20, 20); one PNG per overlay in the
// build folder, pixel probes on the marks.
class OverlayTest : public OwnModesTest {
protected:
    // The item imported, the composition mode on, the cursor moved onto
    // the spectrum (it snaps there).
    void restOnTheSpectrumInCompositionMode()
    {
        importItem();
        findPlotPoints();
        plugin->setMouseMode(kElementComposition, 0, 0);
        first = spectrumPoint + QPoint(100, 0);
        EXPECT_FALSE(send(QEvent::MouseMove, {}, Qt::NoButton, Qt::NoButton));
    }
    // The page painted, then the plug-in's overlays; written as name.png.
    // Events map canvas units one to one; the picture is a quarter of that.
    QImage paint(const QString& name)
    {
        // The picture is painted at scale 0.25; the view is set back to scale 1 afterwards so that
        // events still map one to one.
        host->setView(0.25, QPointF(20, 20), QSize(700, 520));
        QImage image(700, 520, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // The page is rendered under the view's world matrix, and the matrix is reset before
            // the plug-in draws its overlays.
            painter.setTransform(host->currentView().worldMatrix);
            host->page().render(painter);
            painter.resetTransform();
            EXPECT_FALSE(plugin->draw(&painter));
        }
        host->setView(1.0, QPointF(20, 20), QSize(4000, 4000));
        // Saved in the build folder for inspection.
        EXPECT_TRUE(image.save(QStringLiteral(KS_BINARY_DIR "/overlay-%1.png").arg(name)));
        return image;
    }
    // Item (page) coordinates to the image's pixels.
    static QPoint pixel(const QPointF& page) { return (page * 0.25 + QPointF(20, 20)).toPoint(); }
    // Whether a pixel within `radius` of the point has exactly that colour.
    static bool hasColour(const QImage& image, const QPoint& at, const QColor& colour, int radius = 2)
    {
        // Checks a square of side 2·radius + 1 around the point for an exact RGB match, skipping
        // pixels outside the image.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (image.rect().contains(p) && QColor(image.pixel(p)).rgb() == colour.rgb())
                    return true;
            }
        return false;
    }
    // A device point of the plot from its values.
    static QPointF devicePoint(const TBasePlot* plot, QPointF values)
    {
        // valuesToPoint converts the point in place; the returned copy holds the device point.
        EXPECT_TRUE(plot->plotter().valuesToPoint(values));
        return values;
    }
    // Moves between canvas points with the left button held (a drag).
    void drag(const QPoint& from, const QPoint& to)
    {
        // Press and one move, with the button still held, so the drag overlay can be painted.
        first = from;
        EXPECT_TRUE(send(QEvent::MouseButtonPress, {}));
        EXPECT_FALSE(send(QEvent::MouseMove, to - from, Qt::NoButton, Qt::LeftButton));
    }
    const QColor darkRed = QColor::fromRgbF(0.78125, 0, 0);
    const QColor darkBlue = QColor::fromRgbF(0, 0, 0.78125);
};

}  // namespace

TEST_F(OverlayTest, NothingWithoutAnActiveItem)
{
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_FALSE(plugin->draw(&painter));
    painter.end();
    // With no active item nothing is drawn, so the centre pixel stays white.
    EXPECT_EQ(image.pixel(25, 25), QColor(Qt::white).rgb());
}

TEST_F(OverlayTest, MissingDatasetFrameAndPlotOutline)
{
    // An item whose dataset is missing: the red frame at its bounds.
    TCanvasItem* lost = plugin->createItem(112);
    host->addItem(lost);
    // Moved away from the origin so that the frame's position depends on the item's bounds.
    lost->move(400, 400);
    host->setSelectedItems({lost});
    QImage image = paint("missing-dataset");
    const QRectF bounds = lost->geometry().boundingRect();
    EXPECT_TRUE(hasColour(image, pixel({bounds.center().x(), bounds.top()}), Qt::red));
    EXPECT_TRUE(hasColour(image, pixel({bounds.left(), bounds.center().y()}), Qt::red));
    // Radius 0 at the centre: the frame lies only along the edges.
    EXPECT_FALSE(hasColour(image, pixel(bounds.center()), Qt::red, 0));
    host->setSelectedItems({});
    delete lost;

    // An imported item: no frame, the current plot outlined in green.
    importItem();
    image = paint("plot-outline");
    const QRectF band = item->currentPlot()->plotter().deviceRect();
    ASSERT_FALSE(band.isEmpty());
    EXPECT_TRUE(hasColour(image, pixel({band.center().x(), band.top()}), Qt::green, 1));
    EXPECT_TRUE(hasColour(image, pixel({band.left(), band.center().y()}), Qt::green, 1));
    const QRectF bounds2 = item->geometry().boundingRect();
    // An item with its dataset gets no red frame.
    EXPECT_FALSE(hasColour(image, pixel({bounds2.center().x(), bounds2.top()}), Qt::red));
}

TEST_F(OverlayTest, CutRubberBand)
{
    importItem();
    findPlotPoints();
    plugin->setMouseMode(kCut, 0, 0);
    // The picture before the drag, for comparing pixels.
    const QImage before = paint("cut-before");
    drag(spectrumPoint, spectrumPoint + QPoint(200, 0));
    ASSERT_TRUE(plugin->mouseModes().overlay);
    const QImage image = paint("cut-band");
    // A vertical band over the whole height, dark blue (the cut mode's
    // colour) at 40 % over the plot.
    const QRectF area = item->currentPlot()->plotter().plotArea();
    // Probes 10 % inside the top and bottom of the area, halfway across the 200-unit band.
    for (const double y : {area.top() + 0.1 * area.height(), area.bottom() - 0.1 * area.height()}) {
        const QPoint p = pixel({spectrumPoint.x() + 100.0, y});
        const QColor c(image.pixel(p));
        EXPECT_NE(image.pixel(p), before.pixel(p));
        // The band tints towards blue: blue must exceed red by more than 60.
        EXPECT_GT(c.blue(), c.red() + 60) << p.x() << ", " << p.y();
    }
    // Outside the band nothing changes.
    const QPoint outside = pixel({spectrumPoint.x() - 60.0, area.center().y()});
    EXPECT_EQ(image.pixel(outside), before.pixel(outside));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 0}));
}

TEST_F(OverlayTest, CrosshairLabelsWhileDragging)
{
    importItem();
    findPlotPoints();
    TBasePlot* plot = item->plotAt(QPointF(chromatogramPoint));
    // Three decimals on axis 1 and one on axis 2 set the label's format, which the checks below
    // expect.
    plot->axis(1).setDecimals(3);
    plot->axis(2).setDecimals(1);
    plugin->setMouseMode(kSpectrumSelection, 0, 0);
    drag(chromatogramPoint, chromatogramPoint + QPoint(200, 0));
    ASSERT_TRUE(plugin->mouseModes().dragging);
    const QImage image = paint("crosshair");
    // The press point's lines in dark red, the current point's in dark blue.
    const QRectF area = plot->plotter().plotArea();
    // 20 units above the bottom of the area, on the press point's line and on the current point's
    // line.
    EXPECT_TRUE(hasColour(image, pixel({double(chromatogramPoint.x()), area.bottom() - 20}), darkRed, 1));
    EXPECT_TRUE(hasColour(image, pixel({chromatogramPoint.x() + 200.0, area.bottom() - 20}), darkBlue, 1));
    // "%1 [%2]" with each axis' decimals.
    QPointF values(chromatogramPoint);
    const QString label = TIonvale::overlayLabel(plot->plotter(), values);
    ASSERT_TRUE(plot->plotter().pointToValues(values));
    EXPECT_EQ(label, QStringLiteral("%1 [%2]").arg(values.x(), 0, 'f', 3).arg(values.y(), 0, 'f', 1));
    EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d{3} \\[-?\\d+\\.\\d\\]$").match(label).hasMatch()) << label.toStdString();
    // A NaN value gives an empty label.
    EXPECT_EQ(TIonvale::overlayLabel(plot->plotter(), {std::nan(""), 0}), QString());
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {200, 0}));
}

TEST_F(OverlayTest, ElementCompositionMarkerOnAPeak)
{
    restOnTheSpectrumInCompositionMode();
    ASSERT_TRUE(composition()->snapped);
    const QImage image = paint("element-composition");
    const TBasePlot* plot = item->currentPlot();
    const QPointF snapped = devicePoint(plot, composition()->snapPoint);
    // The thick dark-red marker line from the snapped point down to
    // intensity 0, the label's dark-blue line through it up to the top.
    const QRectF area = plot->plotter().plotArea();
    EXPECT_TRUE(hasColour(image, pixel(snapped), darkRed, 2));
    // The label line is probed 20 % below the area's top, above the marker.
    EXPECT_TRUE(hasColour(image, pixel({snapped.x(), area.top() + 0.2 * area.height()}), darkBlue, 1));
    EXPECT_TRUE(composition()->snapOnTrace);
}

// The spectrum plot deleted (the context menu's entry) while the cursor
// rests on it in the composition mode: its label and marker go with it at
// the repaint, not at the next move; the page shows what it shows without
// the mode.
TEST_F(OverlayTest, CompositionLabelGoesWithItsPlot)
{
    restOnTheSpectrumInCompositionMode();
    ASSERT_TRUE(composition()->snapped);
    const QUuid spectrum = item->currentPlot()->id();
    const QImage before = paint("composition-before-delete");
    // Deletes the current plot, the spectrum the cursor rests on.
    plugin->executeAction("massDeletePlot");
    ASSERT_EQ(item->plot(spectrum, false), nullptr);
    ASSERT_NE(item->currentPlot(), nullptr);
    const QImage after = paint("composition-plot-deleted");
    plugin->setMouseMode(QUuid(), 0, 0);
    const QImage plain = paint("composition-plot-deleted-no-mode");
    EXPECT_TRUE(before != after);
    // QImage equality compares pixels, so equal pictures mean that nothing the mode drew for the
    // deleted plot remains.
    EXPECT_TRUE(after == plain) << "the deleted plot's label or marker is still drawn";
}

TEST_F(OverlayTest, IsotopeClusterSticksAndHighlightBox)
{
    importItem();
    findPlotPoints();
    auto* plot = static_cast<T1DMassPlot*>(item->plotAt(QPointF(spectrumPoint)));
    item->setCurrentPlot(plot);
    // Opaque magenta, so the tint can be told apart by its low green value.
    plot->highlight().color = QColor(255, 0, 255, 255);
    plot->highlight().boxVisible = 1;
    const QImage before = paint("cluster-before");
    // Three sticks in the middle of the visible range.
    const TPlotAxis& axis = plot->axis(1);
    const double mid = 0.5 * (axis.visibleFrom + axis.visibleTo);
    // For a visible range of 100 to 300: mid 200, step 10, and sticks at 190, 200 and 210.
    const double step = 0.05 * (axis.visibleTo - axis.visibleFrom);
    TKSMassSpectrum sticks;
    ASSERT_TRUE(sticks.setPoints({mid - step, mid, mid + step}, {100, 60, 20}));
    sticks.setCentroid(true);
    // The cluster is tied to the plot by its id.
    item->setIsotopeClusterSpectrum(new TMassSpecDataObj(plot->id(), sticks, 3));
    const QImage image = paint("isotope-cluster");
    // The box covers the cluster widened by 5 % each side: tinted magenta
    // between the sticks, untouched well outside.
    const QRectF area = plot->plotter().plotArea();
    // Halfway between the first two sticks, inside the box.
    const QPointF between = devicePoint(plot, {mid - 0.5 * step, 0});
    const QPoint probe = pixel({between.x(), area.top() + 0.1 * area.height()});
    const QColor tinted(image.pixel(probe));
    EXPECT_NE(image.pixel(probe), before.pixel(probe));
    EXPECT_LT(tinted.green(), QColor(before.pixel(probe)).green());
    // The tint raises red and blue well above green.
    EXPECT_GE(tinted.red(), tinted.green() + 40);
    EXPECT_GE(tinted.blue(), tinted.green() + 40);
    // Four steps left of the centre lies outside the box.
    const QPointF away = devicePoint(plot, {mid - 4 * step, 0});
    const QPoint outside = pixel({away.x(), area.top() + 0.1 * area.height()});
    EXPECT_EQ(image.pixel(outside), before.pixel(outside));
    // The tallest stick is drawn in the highlight colour over the box.
    const int column = pixel(devicePoint(plot, {mid, 0})).x();
    int stick = 0;
    // Counts rows in which one of the three columns at the tallest stick shows strong magenta,
    // darker in green than the box tint; more than 10 such rows show a drawn stick.
    for (int y = pixel(area.topLeft()).y(); y < pixel(area.bottomLeft()).y(); ++y)
        for (int x = column - 1; x <= column + 1; ++x) {
            const QColor c(image.pixel(x, y));
            if (c.green() < tinted.green() - 40 && c.red() > 200 && c.blue() > 200) {
                ++stick;
                break;
            }
        }
    EXPECT_GT(stick, 10);
    // Without the box flag only the sticks are drawn.
    plot->highlight().boxVisible = 0;
    const QImage plain = paint("isotope-cluster-nobox");
    EXPECT_EQ(plain.pixel(probe), before.pixel(probe));
}

TEST_F(OverlayTest, MoleculeMatchMarkerAtTheRetentionTime)
{
    QStringList imported;
    ASSERT_EQ(plugin->importFile(shelltest::caffeineRun(), 0, QString(), true, imported), 0);
    item = static_cast<TCanvasMass*>(host->allItems().last());
    host->setSelectedItems({item});
    ASSERT_TRUE(plugin->ensureElementTable());
    // A molecule match of the caffeine molfile against the item, using the plug-in's element
    // table.
    host->executeCommand(new TCmdMoleculeMatcher({shelltest::caffeineMolfile().toStdWString()},
                                                 {L"caffeine"}, &plugin->elementTable(), {item}));
    const QImage before = paint("match-before");
    // Selecting the first result puts its chromatogram in a plot.
    host->executeCommand(new TCmdSelectMolMatchResult(0, item));
    const TMassDataObj* mic = item->moleculeMatch().resultObject(4);
    ASSERT_NE(mic, nullptr);
    TBasePlot* plot = item->plot(mic->id(), true);
    ASSERT_NE(plot, nullptr);
    const QImage image = paint("molecule-match");
    const double time =
        item->moleculeMatch().matcher().getResults().front().getChromatogramPeak().apexRT;
    // The apex retention time must be close to 0.2.
    EXPECT_NEAR(time, 0.2, 0.03);
    // A line across the plot area at the apex time, rgb(0, 0, 255) at
    // alpha 200 over white: (55, 55, 255).
    const QRectF area = plot->plotter().plotArea();
    const QPointF at = devicePoint(plot, {time, 0});
    const QPoint probe = pixel({at.x(), area.top() + 0.1 * area.height()});
    EXPECT_TRUE(hasColour(image, probe, QColor(55, 55, 255), 1)) << QColor(image.pixel(probe)).name().toStdString();
    EXPECT_FALSE(hasColour(before, probe, QColor(55, 55, 255), 1));

    // Hidden results: no marker.
    host->executeCommand(new TCmdHideMolMatchHighlight({item}));
    const QImage hidden = paint("molecule-match-hidden");
    EXPECT_FALSE(hasColour(hidden, probe, QColor(55, 55, 255), 1));
}

TEST_F(OwnModesTest, ItemWithoutItsDatasetBuildsNothing)
{
    // No dataset, no plots: every mode's press, drag and release pass.
    TCanvasItem* lost = plugin->createItem(112);
    host->addItem(lost);
    host->setSelectedItems({lost});
    // The centre of the item's bounds, where no plot exists.
    const QPoint at = lost->boundingRect().center();
    for (const QUuid& mode : {kExpansion, kRectZoom, kClickZoom, kCut, kRestoreCut, kSpectrumSelection,
                              kElementComposition, kPan}) {
        plugin->setMouseMode(QUuid(), 0, 0);
        plugin->setMouseMode(mode, 0, 0);
        first = at;
        // Without plots, no mode takes the press, the move or the release, and none leaves a drag
        // behind.
        EXPECT_FALSE(send(QEvent::MouseButtonPress, {})) << mode.toString().toStdString();
        EXPECT_FALSE(send(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton));
        EXPECT_FALSE(send(QEvent::MouseButtonRelease, {200, 200}));
        EXPECT_FALSE(plugin->mouseModes().dragging);
    }
    EXPECT_TRUE(host->calls("executeCommand").isEmpty());
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    // Even with an active item, nothing is drawn for an item without plots.
    EXPECT_FALSE(plugin->draw(&painter));
}
