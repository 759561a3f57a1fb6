/*
 * Mouse-mode actions for mass canvas items: each action registers the mode ids it serves and turns
 * a finished click, drag rectangle or pan into a host command. The shared dispatcher supplies the
 * current mode, axes, modifiers, press and current points and the dragging flag. The actions read
 * these, and the element-composition action also writes them. Commands go through execute, which
 * hands them to the host or deletes them when there is none. The element-composition action
 * handles raw events itself: a move snaps to a nearby point, a press starts a drag and the release
 * computes a composition at the chosen m/z.
 */
#include "tmmactions.h"

#include <memory>

#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPolygonF>

#include "ipluginhost.h"
#include "qtcanvas.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "tcmdanalysis.h"
#include "tcmdplotobject.h"
#include "tcmdselect.h"
#include "tcmdview.h"
#include "tdatastream.h"
#include "tionvale.h"
#include "tmassdataobj.h"

namespace {

// With no host the list is empty, so commands built from it act on no items.
TCanvasItemList selectedItems(const TMouseModeDispatcher* dispatcher)
{
    IPluginHost* host = dispatcher->host();
    return host ? host->selectedItems(0) : TCanvasItemList();
}

// Ownership of the command passes to the host; with no host it is deleted here so it does not
// leak.
void execute(const TMouseModeDispatcher* dispatcher, TCommand* command)
{
    if (IPluginHost* host = dispatcher->host())
        host->executeCommand(command);
    else
        delete command;
}

}  // namespace

TMMActExpansion::TMMActExpansion(TMouseModeDispatcher* dispatcher)
    : TMMActionBaseSelection(dispatcher, {mousemode::kExpansion})
{
}

// Builds a new item from the dragged rectangle: a copy of the source item keeping one plot, placed
// on the canvas, zoomed to the rectangle and handed to the host as a create command.
void TMMActExpansion::rectangle(TCanvasItem* item, const QRectF& rect)
{
    TIonvale* plugin = m_dispatcher->plugin();
    IPluginHost* host = m_dispatcher->host();
    if (!plugin || !host)
        return;
    // A failed creation returns before the source item is read or anything is placed.
    auto* made = static_cast<TCanvasMass*>(plugin->createItem(112));
    if (!made)
        return;
    // The copy: the source's plug-in data read into the new item.
    QByteArray bytes;
    {
        // Each stream sits in its own block, so the writer is finished with the buffer before the
        // reader opens the same bytes.
        TDataStream out(&bytes, QIODevice::WriteOnly);
        item->writePluginData(out);
    }
    {
        TDataStream in(&bytes, QIODevice::ReadOnly);
        made->readPluginData(in);
    }
    // Only the current plot stays.
    const TBasePlot* current = made->currentPlot();
    // Ids are gathered first and removed after the loop, so the plot list is not changed while it
    // is being iterated.
    QList<QUuid> others;
    for (const TBasePlot* p : made->plots())
        if (p && p != current)
            others.append(p->id());
    for (const QUuid& id : others)
        made->removePlotObject(id);
    const QRectF view = host->viewRect();
    // The new item takes a third of the view's width and height, anchored at the view's top-left
    // corner.
    made->setGeometry(QPolygonF(QRectF(view.x(), view.y(), view.width() / 3, view.height() / 3)));
    if (QtCanvas* canvas = host->canvas())
        canvas->placeNewItems(QtCanvasItemList({made}));
    if (TBasePlot* plot = made->currentPlot()) {
        // A zero extent leaves that axis unzoomed. A rectangle with width 0 and height 50 zooms
        // only axis 2.
        if (rect.width() != 0)
            plot->zoom(1, rect.x(), rect.x() + rect.width());
        if (rect.height() != 0)
            plot->zoom(2, rect.y(), rect.y() + rect.height());
    }
    // The new item reaches the host only through this create command, which carries the name
    // below.
    auto* command = new TCmdCreateItem(TCmdCreateItem::Create, TCanvasItemList(made), host, true);
    command->name = "Spectrum Expansion";
    host->executeCommand(command);
}

TMMActZoom::TMMActZoom(TMouseModeDispatcher* dispatcher)
    : TMMActionBaseSelection(dispatcher, {mousemode::kRectZoom, mousemode::kClickZoom})
{
    // Only click zoom gets mode flag 1. In click, a click in this mode zooms out, while a click in
    // rect-zoom mode zooms in.
    setModeFlags(mousemode::kClickZoom, 1);
}

void TMMActZoom::click(TCanvasItem*, const QPointF& point)
{
    const int direction =
        m_dispatcher->currentMode == mousemode::kClickZoom ? TCmdZoomSpectra::ZoomOut : TCmdZoomSpectra::ZoomIn;
    auto* command =
        new TCmdZoomSpectra(point.x(), point.y(), direction, m_dispatcher->axes, selectedItems(m_dispatcher));
    command->enableFitToHeight();
    execute(m_dispatcher, command);
}

void TMMActZoom::rectangle(TCanvasItem*, const QRectF& rect)
{
    auto* command = new TCmdZoomSpectra(rect, selectedItems(m_dispatcher));
    command->enableFitToHeight();
    execute(m_dispatcher, command);
}

TMMActCuts::TMMActCuts(TMouseModeDispatcher* dispatcher)
    : TMMActionBaseSelection(dispatcher, {mousemode::kCut, mousemode::kRestoreCut})
{
}

void TMMActCuts::rectangle(TCanvasItem*, const QRectF& rect)
{
    // The first registered mode, the cut, gives operation 1; restore-cut gives 0.
    const int operation = m_dispatcher->currentMode == m_modeIds.first() ? 1 : 0;
    auto* command = new TCmdSpectraCuts(operation, selectedItems(m_dispatcher));
    // A zero-width rectangle leaves the command without a cut range.
    if (rect.width() != 0)
        command->setCutRange(TValueRange(rect.x(), rect.x() + rect.width()));
    execute(m_dispatcher, command);
}

TMMActPan::TMMActPan(TMouseModeDispatcher* dispatcher)
    : TMMActionBasePan(dispatcher, {mousemode::kPan})
{
}

bool TMMActPan::pan(TCanvasItem*, const QRectF& rect)
{
    // The unique_ptr frees the command when there is nothing to pan and false is returned.
    auto command = std::make_unique<TCmdPanSpectra>(selectedItems(m_dispatcher));
    const int axes = m_dispatcher->axes;
    // Axes 0 shift both directions, 1 only dx and 2 only dy. Each shift is the drag's extent
    // negated: a drag 30 wide gives dx -30.
    if (axes == 0 || axes == 1)
        command->dx = -rect.width();
    if (axes == 0 || axes == 2)
        command->dy = -rect.height();
    // When hasShift reports no shift, no command is sent and false is returned.
    if (!command->hasShift())
        return false;
    execute(m_dispatcher, command.release());
    return true;
}

TMMActCrosshairs::TMMActCrosshairs(TMouseModeDispatcher* dispatcher)
    : TMMActCrosshairs(dispatcher, {mousemode::kSpectrumSelection})
{
}

TMMActCrosshairs::TMMActCrosshairs(TMouseModeDispatcher* dispatcher, QList<QUuid> modeIds)
    : TMMActionBaseCrosshairs(dispatcher, std::move(modeIds))
{
    // Every mode this class serves gets the drag overlay, element composition included.
    setDragOverlay(true);
}

bool TMMActCrosshairs::onChromatogram(TCanvasItem* item)
{
    const auto* mass = static_cast<const TCanvasMass*>(item);
    const TBasePlot* plot = mass->currentPlot();
    // True only when the current plot is a chromatogram. The static_cast assumes the item is a
    // TCanvasMass.
    return plot && mass->isChromatogramPlot(plot->id());
}

bool TMMActCrosshairs::click(TCanvasItem* item, const QPointF& point)
{
    if (!onChromatogram(item))
        return false;
    // Shift adds the picked spectrum to the selection instead of replacing it.
    const bool append = m_dispatcher->modifiers.testFlag(Qt::ShiftModifier);
    execute(m_dispatcher, new TCmdSelectMassSpectrum(point, TCanvasItemList(item), append));
    return true;
}

bool TMMActCrosshairs::rectangle(TCanvasItem* item, const QRectF& rect)
{
    if (!onChromatogram(item))
        return false;
    const bool append = m_dispatcher->modifiers.testFlag(Qt::ShiftModifier);
    execute(m_dispatcher, new TCmdSelectMassSpectrum(rect, TCanvasItemList(item), append));
    return true;
}

// --- TMMActionElementComposition -------------------------------------------

TMMActionElementComposition::TMMActionElementComposition(TMouseModeDispatcher* dispatcher,
                                                         const TKSElementTable* table)
    : TMMActCrosshairs(dispatcher, {mousemode::kElementComposition})
    , elementTable(table)
{
}

// With both flags cleared, the composition overlay draws plain crosshairs and shows no snap until
// the next move.
void TMMActionElementComposition::reset()
{
    onSpectrum = false;
    snapped = false;
}

bool TMMActionElementComposition::handle(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    TMouseModeDispatcher& d = *m_dispatcher;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    // With no active item the event is not consumed, and only a release changes any state.
    auto* item = static_cast<TCanvasMass*>(activeItem(m_itemType));
    if (!item) {
        // A release always ends the drag.
        if (release)
            d.dragging = false;
        return false;
    }
    const QPoint canvas = d.toCanvas(mouse->pos());
    // The plot under the cursor is looked up only while no drag runs, so a drag keeps the plot it
    // began on. A found plot also becomes current, which the composition overlay requires before
    // it draws.
    if (!d.dragging) {
        const TBasePlot* plot = item->plotAt(QPointF(canvas));
        onSpectrum = plot && item->isSpectrumPlot(plot->id());
        if (plot)
            item->setCurrentPlotAt(canvas);
    }
    // Off a spectrum plot, the crosshair base class handles the event.
    if (!onSpectrum)
        return TMMActCrosshairs::handle(event);

    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // An unsnapped press starts a drag only where plotAreaAt reports 3, and the dispatcher
        // position is then taken from the mouse. A snapped press keeps the position the snap set.
        if (!snapped) {
            if (item->plotAreaAt(QPointF(canvas)) != 3)
                return false;
            d.updatePosition(mouse->pos(), true);
        }
        d.dragging = true;
        return true;
    }
    if (release) {
        if (!d.dragging)
            return false;
        d.dragging = false;
        // A snap supplies plot values directly. Otherwise the press point is mapped to plot
        // values, and a point that does not map computes nothing.
        QPointF values = d.pressPoint;
        bool have = true;
        if (snapped)
            values = snapPoint;
        else
            have = item->mapToPlotValues(values, 1);
        if (have)
            compute(item, values.x());
        // The snap stays until the next move: the label goes on showing the
        // m/z just computed, not the cursor's point, which the view's whole
        // pixels put beside it.
        repaint(item);
        return true;
    }
    // A move: snap while no drag is under way.
    if (!d.dragging) {
        snap(item, mouse->pos());
        repaint(item);
    }
    return false;
}

// Moves the dispatcher's position onto a data point near the cursor. It clears snapped first, so
// any early return leaves no stale snap behind.
void TMMActionElementComposition::snap(TCanvasSpectrum* spectrumItem, const QPoint& viewPosition)
{
    TMouseModeDispatcher& d = *m_dispatcher;
    auto* item = static_cast<TCanvasMass*>(spectrumItem);
    d.updatePosition(viewPosition, false);
    snapped = false;
    QPointF values = d.currentPoint;
    QPointF near;
    if (!item->mapToPlotValues(values, 1) || !item->pointNear(values.x(), near))
        return;
    snapPoint = near;
    QPointF canvas = near;
    // Mapping with 3 puts the cursor on the point's x and y. If that fails, mapping with 1 keeps
    // the point's x and the cursor's own height, and snapOnTrace records which case applied.
    if (item->mapFromPlotValues(canvas, 3)) {
        snapOnTrace = true;
    } else {
        // The intensity does not map: the cursor's height stays.
        canvas = near;
        if (!item->mapFromPlotValues(canvas, 1))
            return;
        canvas.setY(d.currentPoint.y());
        snapOnTrace = false;
    }
    snapped = true;
    // The snapped canvas point is converted back to view coordinates before the dispatcher
    // position is set from it.
    const QPoint view = d.fromCanvas(canvas.toPoint());
    d.updatePosition(view, true);
}

bool TMMActionElementComposition::compute(TCanvasItem* item, double mz)
{
    auto* mass = static_cast<TCanvasMass*>(item);
    TMassSpecDataObj* spectrum = TMassSpecDataObj::cast(mass->currentDataObject());
    // Without a spectrum data object on the current plot, nothing is computed and false is
    // returned.
    if (!spectrum)
        return false;
    // However the mode was entered (the plug-in's action, the host's own
    // mode entry, a script), the computation needs the element table: it is
    // loaded here, or the plug-in's box says why it cannot be, and nothing
    // is computed against an empty table.
    if (TIonvale* plugin = m_dispatcher->plugin(); plugin && !plugin->ensureElementTable())
        return false;
    // The host keeps the command while it is on its undo stack: a refusal
    // (constraints it cannot search, a search past its bounds) is read
    // from it and told, and the dock keeps what it showed.
    QPointer<TCmdMassElementComposition> command =
        new TCmdMassElementComposition(spectrum, mz, elementTable, selectedItems(m_dispatcher));
    // The QPointer goes null if the host deletes the command, and the refusal check is then
    // skipped.
    execute(m_dispatcher, command);
    IPluginHost* host = m_dispatcher->host();
    // A command that was not applied shows its failure text, or nothing when that text is empty.
    // It returns true without opening the dock.
    if (command && !command->isApplied()) {
        if (!command->failure.isEmpty())
            QMessageBox::warning(host ? host->dialogParent() : nullptr,
                                 QCoreApplication::translate("TMMActionElementComposition", "Elemental Composition"),
                                 command->failure);
        return true;
    }
    // Only an applied computation brings the composition table dock into view.
    if (host)
        host->showDock("MassElementCompositionTable", true);
    return true;
}
