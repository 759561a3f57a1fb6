// The document's page: a chunked canvas that owns the items on it (deletes
// them when it goes), puts new items on top of it without a search of
// every item for each, answers at once whether an item is on it, and tells
// its watcher (the window) of items joining, changing and leaving, and of
// chunks to repaint.
#pragma once

#include "qtcanvas.h"
#include "tcanvasitem.h"

#include <QSet>

namespace lumatra {

// What the page tells as it changes.
class PageWatcher {
public:
    virtual ~PageWatcher() = default;
    // An item joined the page.
    virtual void pageItemJoined(const QtCanvasItem* item) = 0;
    // An item left the page, maybe on its way to being freed: its address
    // is compared, never followed.
    virtual void pageItemLeft(const QtCanvasItem* item) = 0;
    // A chunk changed: an item on it changed.
    virtual void pageItemChanged() = 0;
    // The chunk at (column, row), on the page, to repaint.
    virtual void pageChunkChanged(int column, int row) = 0;
    // The canvas's update: the whole view to repaint.
    virtual void pageUpdated() = 0;
};

class PageCanvas : public QtCanvas {
public:
    PageCanvas(PageWatcher& watcher, int width, int height);
    ~PageCanvas() override;

    void setChangedChunk(int column, int row) override;
    void addItem(QtCanvasItem* item) override;
    void removeItem(QtCanvasItem* item) override;
    void placeNewItems(const QtCanvasItemList& items) override;
    void update() override;

    // The items on the page, in the canvas's order.
    TCanvasItemList items() const;
    // Page items, lowest z first.
    TCanvasItemList itemsByZ() const;
    // Whether the item is on the page, at once however many are: the
    // address is compared, never followed (it may be freed).
    bool holds(const QtCanvasItem* item) const { return m_onPage.contains(item); }
    // Puts the items (nulls passed over) on the page, those not on it yet
    // placed on top of it, and shows them; answers them.
    TCanvasItemList putOnTop(const TCanvasItemList& items);
    // What a step on chosen items (the selection) acts on: the chosen
    // items and their children, as far as they are on the page, each once,
    // lowest z first. Drags, moves, Delete and Copy all go by it.
    TCanvasItemList actedOn(const TCanvasItemList& chosen) const;
    // The shown page item under a page point (topmost), or null.
    TCanvasItem* itemAt(const QPointF& pagePoint) const;
    // Deletes every item on the page (the chunks emptied first).
    void deleteAllItems();
    // Forgets the highest z kept for placeNewItems (items may have changed
    // in ways no chunk tells).
    void forgetTop() { m_topKnown = false; }

private:
    PageWatcher& m_watcher;
    // The highest finite z of the items on the page (0 at least), kept
    // while items only join the page: new items go above it without a
    // search of every item for each.
    double m_top = 0;
    bool m_topKnown = false;
    // The items on the page (allItems), for holds().
    QSet<const QtCanvasItem*> m_onPage;
};

}  // namespace lumatra
