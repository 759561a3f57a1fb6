// The overlays the plug-in paints over the active mass item after the host
// painted it: the missing-dataset frame, the current plot's outline, the
// rubber band of a drag, the crosshair and element-composition labels, the
// isotope cluster of the selected composition and the molecule-match
// marker.
#include "tionvale.h"

#include <QPainter>

#include <algorithm>

#include "ipluginhost.h"
#include "t1dmassplot.h"
#include "t1dmassplotter.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "tmassdataobj.h"
#include "tmmactions.h"
#include "tplotaxis.h"

namespace {

// Each plot's painter laid out over its band, as the item's paint does.
void layOut(TCanvasMass* item)
{
    QList<QRectF> rects;
    item->layoutPlots(item->itemRect(), rects);
    for (int i = 0; i < item->plotCount() && i < rects.size(); ++i)
        if (TBasePlot* p = item->plotAtIndex(i))
            p->plotter().setDeviceRect(rects.at(i));
}

int decimalsOf(const TPlotAxis* axis)
{
    // A missing axis gives 0 decimals, and a stored count is clamped into 0 to kMaxDecimals, so a
    // stored -2 prints with no decimals.
    return axis ? std::clamp<int>(axis->decimals, 0, TBasePlotter::kMaxDecimals) : 0;
}

QString valueText(const TBasePlotter& plotter, const QPointF& values)
{
    // Each value uses its own axis's decimals: 12.3456 and 900.7 on axes with 2 and 0 decimals
    // give "12.35 [901]".
    return QStringLiteral("%1 [%2]")
        .arg(QString::number(values.x(), 'f', decimalsOf(plotter.horizontalAxis())))
        .arg(QString::number(values.y(), 'f', decimalsOf(plotter.verticalAxis())));
}

// The label of a device point: its plot values, empty when they do not
// convert.
QString pointText(const TBasePlotter& plotter, const QPointF& point)
{
    // pointToValues converts in place, so the device point is copied first. The copy holds plot
    // values only when the call returns true.
    QPointF values = point;
    return plotter.pointToValues(values) ? valueText(plotter, values) : QString();
}

}  // namespace

QString TIonvale::overlayLabel(const TBasePlotter& plotter, const QPointF& point)
{
    // Gives the same text the crosshair labels use, empty when the conversion fails.
    return pointText(plotter, point);
}

bool TIonvale::draw(QPainter* painter)
{
    auto* item = static_cast<TCanvasMass*>(activeMassItem());
    // Nothing is painted without an active item, a painter and a host.
    if (!item || !painter || !host())
        return false;
    // The painter state is saved so that the world and item transforms set next are undone at the
    // end for the host's later painting.
    painter->save();
    painter->setTransform(host()->currentView().worldMatrix);
    // The item's matrix is applied on top of the view's world matrix, so later drawing uses item
    // coordinates such as the geometry and plot device rects.
    item->applyItemMatrix(*painter);

    // An item with no data server or no dataset gets a thick red frame around its bounds. Drawing
    // goes on, since a current plot may still exist.
    if (!item->dataServer() || !item->dataset()) {
        QPen pen(QBrush(Qt::red, Qt::SolidPattern), 6.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(pen);
        painter->drawRect(item->geometry().boundingRect());
    }

    if (TBasePlot* plot = item->currentPlot()) {
        // Device rects are laid out again before any overlay uses plotter coordinates, so they
        // match the item's present size.
        layOut(item);
        const TBasePlotter& plotter = plot->plotter();
        const TMouseModeDispatcher& d = m_mouseModes;
        // Press and current points are mapped into item coordinates, the space the painter now
        // draws in.
        const QPointF press = item->mapToItem(d.pressPoint);
        const QPointF current = item->mapToItem(d.currentPoint);
        const QUuid& mode = d.currentMode;
        if (d.overlay) {
            int kind = TBasePlotter::RectSelection;
            // Cut, restore-cut and spectrum selection always draw a vertical band. In other modes,
            // axes 1 gives a vertical band, axes 2 a horizontal band and any other value a full
            // rectangle.
            if (mode == mousemode::kCut || mode == mousemode::kRestoreCut || mode == mousemode::kSpectrumSelection)
                kind = TBasePlotter::VerticalBand;
            else if (d.axes == 1)
                kind = TBasePlotter::VerticalBand;
            else if (d.axes == 2)
                kind = TBasePlotter::HorizontalBand;
            // The marked style is used for a cut, and for a spectrum selection with Shift held,
            // which TMMActCrosshairs treats as an append.
            const bool marked = mode == mousemode::kCut ||
                                (mode == mousemode::kSpectrumSelection && d.modifiers.testFlag(Qt::ShiftModifier));
            // normalized() keeps the rectangle's size positive when the drag goes up or left.
            plotter.drawSelection(painter, QRectF(press, current).normalized(), kind, marked ? 1 : 0);
        }
        // The pen and brush are set inside their own save and restore, so they do not affect the
        // overlays drawn after.
        painter->save();
        // Width 0: one device pixel at any zoom, as the outline always was.
        painter->setPen(QPen(QBrush(Qt::green), 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(plotter.deviceRect());
        painter->restore();

        // The crosshair and composition overlays depend on the mode. The isotope cluster and match
        // marker are drawn in every mode while there is a current plot.
        if (mode == mousemode::kSpectrumSelection)
            drawCrosshairOverlay(painter, plotter, press, current);
        if (mode == mousemode::kElementComposition)
            drawCompositionOverlay(painter, item, plotter, press, current);
        drawIsotopeCluster(painter, item);
        drawMatchMarker(painter, item);
    }
    painter->restore();
    return false;
}

void TIonvale::drawCrosshairOverlay(QPainter* painter, const TBasePlotter& plotter, const QPointF& press,
                                    const QPointF& current)
{
    constexpr int kBothLines = TBasePlotter::VerticalLine | TBasePlotter::HorizontalLine;
    // The press point is labelled only while a drag runs, and the current point always is. The 0
    // and 1 arguments tell the two label boxes apart.
    if (m_mouseModes.dragging)
        plotter.drawLabelBox(painter, press, pointText(plotter, press), 0, kBothLines);
    plotter.drawLabelBox(painter, current, pointText(plotter, current), 1, kBothLines);
}

void TIonvale::drawCompositionOverlay(QPainter* painter, TCanvasMass* item, const TBasePlotter& plotter,
                                      const QPointF& press, const QPointF& current)
{
    const auto* action =
        static_cast<const TMMActionElementComposition*>(m_mouseModes.actionFor(mousemode::kElementComposition));
    // Plain crosshairs are drawn when the action is absent or the last move was not over a
    // spectrum plot.
    if (!action || !action->onSpectrum) {
        drawCrosshairOverlay(painter, plotter, press, current);
        return;
    }
    // The label and marker belong to the spectrum plot under the cursor as
    // the last move found it. When that plot has gone since (deleted or
    // hidden from the context menu, a command undone) they are not drawn
    // over whatever took its place; the next move finds the plot anew.
    const TBasePlot* under = item->plotAt(m_mouseModes.currentPoint);
    if (!under || under != item->currentPlot() || !item->isSpectrumPlot(under->id()))
        return;
    // A snap labels the snapped values themselves, so the label shows the data point rather than
    // the converted cursor pixel.
    const QString text = action->snapped ? valueText(plotter, action->snapPoint) : pointText(plotter, current);
    plotter.drawLabelBox(painter, current, text, 1, TBasePlotter::VerticalLine);
    // The crosshair is drawn only for a snap, and snapOnTrace chooses how it is placed.
    if (action->snapped)
        plotter.drawCrosshair(painter, current, action->snapOnTrace);
}

void TIonvale::drawIsotopeCluster(QPainter* painter, TCanvasMass* item)
{
    const TMassDataObj* cluster = TMassSpecDataObj::cast(item->isotopeClusterSpectrum());
    // Nothing is drawn unless the item's isotope cluster casts to a spectrum data object.
    if (!cluster)
        return;
    TBasePlot* base = item->plot(cluster->id(), true);
    const TMassDataObj* shown = base ? item->dataObject(base->id()) : nullptr;
    // The plot found for the cluster's id must show a data object and use a 1D mass plotter, which
    // makes the static_cast below hold.
    if (!shown || base->plotter().typeId() != T1DMassPlotter::massTypeId())
        return;
    auto* plot = static_cast<T1DMassPlot*>(base);
    // Axis 2 and its segments are scaled by the ratio of the cluster's intensity range to that of
    // the shown object. A temporary plotter built from these local copies draws the centroids,
    // leaving the plot's own axes untouched.
    const double factor = cluster->intensityRangeRatio(*shown);
    const TPlotAxis axis2 = plot->scaledAxis(2, factor);
    const TValueRangeList segments2 = plot->scaledSegments(2, factor);
    QPen pen = plot->tracePen();
    // The centroids use the trace pen recoloured with the highlight colour.
    pen.setColor(plot->highlight().color);
    const T1DPlotProperties look = plot->massPlotter().propertiesWithPen(pen);
    T1DMassPlotter overlay(plot->plotter().deviceRect(), &plot->axis1(), &axis2, &plot->segments1(), &segments2,
                           &look, &plot->titleProperties());
    const TKSCompositionConstraints& constraints = item->elementComposition().calculator().getConstraints();
    // The tolerance band comes from the composition constraints, in Da or not as their flag says.
    overlay.setToleranceBand(constraints.getTolerance(), constraints.getUseToleranceInDa());
    overlay.drawCentroids(painter, cluster->getXValues(), cluster->getYValues());
    if (!plot->highlight().boxVisible)
        return;
    const double low = cluster->getMinimumX(), high = cluster->getMaximumX();
    // The box adds a 5% margin on each side: a cluster from 500.0 to 504.0 gives a margin of 0.2
    // and a box from 499.8 to 504.2.
    const double margin = 0.05 * (high - low);
    painter->save();
    QColor colour = plot->highlight().color;
    // The box is filled at a quarter opacity with no outline.
    colour.setAlphaF(0.25);
    painter->setBrush(QBrush(colour, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    overlay.drawHighlightRect(painter, QRectF(low - margin, 0, (high + margin) - (low - margin), 0));
    painter->restore();
}

void TIonvale::drawMatchMarker(QPainter* painter, TCanvasMass* item)
{
    const TMassMoleculeMatch& match = item->moleculeMatch();
    const auto& results = match.matcher().getResults();
    const int selected = match.selectedResult();
    // Nothing is drawn unless the selected index lies within the results and result objects exist.
    if (selected < 0 || selected >= static_cast<int>(results.size()) || match.resultObjects().isEmpty())
        return;
    // The marker sits at the apex retention time of the selected result's chromatogram peak.
    const double time = results.at(static_cast<size_t>(selected)).getChromatogramPeak().apexRT;
    const QPen pen(QBrush(QColor(0, 0, 255, 200)), 0);
    // Result objects 4 and 5 each get a marker when a plot shows them. A missing object or plot is
    // skipped.
    for (const int key : {4, 5}) {
        const TMassDataObj* object = match.resultObject(key);
        TBasePlot* plot = object ? item->plot(object->id(), true) : nullptr;
        if (plot)
            plot->plotter().drawValueMarker(painter, pen, time, 1);
    }
}
