/*
 * PageCanvas hooks QtCanvas's add, remove and changed-chunk calls to keep a set of the items on
 * the page and a cached highest z, and it passes each event on to its watcher. placeNewItems
 * stacks new items above the cached top. Any change that could lower the top marks the cache
 * stale, and the next placement recounts it. The destructor deletes every item.
 */
#include "pagecanvas.h"

#include "document.h"

#include <algorithm>
#include <cmath>

namespace lumatra {

PageCanvas::PageCanvas(PageWatcher& watcher, int width, int height)
    : QtCanvas(width, height, kPageChunkSize), m_watcher(watcher)
{
}

PageCanvas::~PageCanvas()
{
    deleteAllItems();
}

void PageCanvas::deleteAllItems()
{
    clearChunkItems();
    // The loop ends only because each deleted item leaves allItems.
    while (!allItems().isEmpty())
        delete allItems().first();
}

void PageCanvas::setChangedChunk(int column, int row)
{
    QtCanvas::setChangedChunk(column, row);
    // A change may have moved a z, so the top is counted again at the next placement.
    m_topKnown = false;
    m_watcher.pageItemChanged();
    // The watcher is asked to repaint only chunks inside the canvas's grid.
    if (validChunk(column, row))
        m_watcher.pageChunkChanged(column, row);
}

void PageCanvas::addItem(QtCanvasItem* item)
{
    QtCanvas::addItem(item);
    m_onPage.insert(item);
    // An item with an infinite or NaN z never becomes the top.
    if (std::isfinite(item->z()))
        m_top = std::max(m_top, item->z());
    m_watcher.pageItemJoined(item);
}

void PageCanvas::removeItem(QtCanvasItem* item)
{
    QtCanvas::removeItem(item);
    m_onPage.remove(item);
    // The item leaving may have held the top, which is never lowered here.
    m_topKnown = false;
    m_watcher.pageItemLeft(item);
}

void PageCanvas::placeNewItems(const QtCanvasItemList& items)
{
    if (!m_topKnown) {
        m_top = 0;
        for (const QtCanvasItem* i : allItems())
            if (std::isfinite(i->z()))
                m_top = std::max(m_top, i->z());
        m_topKnown = true;
    }
    double top = m_top;
    for (QtCanvasItem* i : items) {
        if (!i)
            continue;
        // With a top of 3, two new items get z 4 and 5.
        i->setZ(++top);
        i->setOwnerTag(quintptr(this));
        // Only items on the page count (the others count when they join).
        if (i->canvas() == this)
            m_top = std::max(m_top, i->z());
    }
}

void PageCanvas::update()
{
    // The base update is not called; repainting is left to the watcher.
    m_watcher.pageUpdated();
}

TCanvasItemList PageCanvas::items() const
{
    TCanvasItemList items;
    for (QtCanvasItem* i : allItems())
        items.append(static_cast<TCanvasItem*>(i));
    return items;
}

TCanvasItemList PageCanvas::itemsByZ() const
{
    return items().sortByZ(1);
}

TCanvasItemList PageCanvas::putOnTop(const TCanvasItemList& items)
{
    TCanvasItemList put;
    for (TCanvasItem* i : items) {
        if (!i)
            continue;
        if (i->canvas() != this) {
            // The z is given before setCanvas, so addItem sees it and raises the top.
            placeNewItems(QtCanvasItemList() << i);
            i->setCanvas(this);
        }
        i->show();
        put.append(i);
    }
    return put;
}

TCanvasItemList PageCanvas::actedOn(const TCanvasItemList& chosen) const
{
    TCanvasItemList items;
    QSet<TCanvasItem*> seen;
    // Children come with their chosen parents; duplicates and items off the page are dropped.
    for (TCanvasItem* i : chosen.topLevelItems().withChildItems())
        if (i && i->canvas() == this && !seen.contains(i)) {
            seen.insert(i);
            items.append(i);
        }
    return items.sortByZ(1);
}

TCanvasItem* PageCanvas::itemAt(const QPointF& pagePoint) const
{
    const TCanvasItemList items = itemsByZ();
    // Walks from the highest z down, so the topmost shown item wins.
    for (int i = items.size() - 1; i >= 0; --i)
        if (items.at(i)->isVisible() && items.at(i)->areaPoints().containsPoint(pagePoint, Qt::OddEvenFill))
            return items.at(i);
    return nullptr;
}

}  // namespace lumatra
