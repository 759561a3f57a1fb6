// Where new items go on the page: the page as a grid of square cells, the
// cells under the items already there (their bounding rectangles widened
// by a margin) taken. A new item goes where it covers no taken cell, its
// corner on a cell's corner; places are tried row by row from the top,
// each row from the left, so an item goes beside the items of a row where
// there is room, else below them.
//
// PageRoom is the grid; PagePlacement places the items of a page by it:
// new items together where they cover nothing, reports shrunk to fit, one
// room kept from one placement to the next, and the offset that keeps
// moved items on the page.
#pragma once

#include "tcanvasitem.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

class QtCanvas;
class QtCanvasItem;

namespace lumatra {

class PageRoom {
public:
    // Cell size and the clearance kept around the items, in page units.
    static constexpr double kCell = 32;
    static constexpr double kMargin = 30;

    // Time in proportion to the cells and the rectangles (each rectangle
    // counts once, however many cells it covers).
    PageRoom(const QSizeF& page, const QList<QRectF>& taken);

    // Rooms made in this process: placing items must not make one per item.
    static int madeCount();

    const QSizeF& pageSize() const { return m_page; }

    // Takes the cells under one more rectangle (widened by the margin, as
    // the constructor does): a room kept while items are placed one after
    // another, instead of one made anew from every item for each.
    void take(const QRectF& rect);

    // The rectangle lies on the page and covers no taken cell.
    bool isFree(const QRectF& rect) const;
    // The first place within `area` (and the page) where a rectangle of the
    // size covers no taken cell; false when there is none.
    bool firstFree(const QSizeF& size, const QRectF& area, QPointF& at) const;
    // The first place on the page where a rectangle of the size covers the
    // fewest taken cells (its corner at the page's for one larger than it).
    QPointF leastCovered(const QSizeF& size) const;
    // Free rectangles, each as large as the taken cells and the page's edges
    // allow (for every height the widest), in the order places are tried.
    QList<QRectF> freeRects() const;

private:
    // Taken cells among columns [c0, c1) and rows [r0, r1).
    int takenIn(int c0, int r0, int c1, int r1) const;
    bool taken(int column, int row) const { return takenIn(column, row, column + 1, row + 1) > 0; }
    // Cells a length spans from a cell's edge.
    static int cellsFor(double length);
    // The cells [c0, c1) x [r0, r1) under a rectangle widened by the margin;
    // false for one that is not finite.
    bool cellsUnder(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const;
    // The sums again from cell (c0, r0) on.
    void sumFrom(int c0, int r0);

    QSizeF m_page;
    int m_columns = 0;
    int m_rows = 0;
    // 1 for a taken cell, row by row: columns x rows.
    std::vector<char> m_cells;
    // Taken cells summed from the page's corner: (columns + 1) x (rows + 1).
    std::vector<int> m_sums;
};

// Places the items of one page (its items are page items, TCanvasItem).
// Placing items one after another (molecule files, reports) keeps one
// room instead of making it from every item for each: the page items
// whose rectangles it took, and the items that joined the page since (to
// be placed, or hidden). Any other change on the page drops it; while a
// placement runs, the changes are the placed items' own.
class PagePlacement {
public:
    // `inSight`: the page rectangle the view shows (new items go there
    // first).
    PagePlacement(QtCanvas& page, std::function<QRectF()> inSight);

    // What an item covers of the page: its rectangle as turned (pens and
    // outlines are within the room's margin).
    static QRectF extentOf(const TCanvasItem* item);

    // The room on the page around every shown item but `except`, made anew.
    PageRoom pageRoom(const TCanvasItemList& except) const;
    // The room kept from one placement to the next, holding every shown
    // page item; null where the next placement makes it anew.
    const PageRoom* keptRoom() const { return m_room ? &*m_room : nullptr; }
    // A place for a rectangle of the size covering no item but `except`:
    // in sight where there is room, else the page's first free place;
    // false (and the place covering least) where there is none.
    bool findRoom(const QSizeF& size, const TCanvasItemList& except, QPointF& at);
    // The same in a room already made.
    bool findRoomIn(const PageRoom& room, const QSizeF& size, QPointF& at) const;
    // New items, together, where they cover no other item: left where they
    // are when they cover none there, else at findRoom's place, else
    // together with their reports shrunk (shrinkTogether); where no free
    // place holds them together, each in turn as placeAlone places it.
    // Answers the page rectangle they cover then, for the view to show;
    // nothing where there was nothing to place (no items, or geometry on
    // no page).
    std::optional<QRectF> placeClear(const TCanvasItemList& items);
    // New items that no free place holds together at their size, with
    // reports among them: the reports shrunk (each from its corner) by the
    // largest factor that lets them go together where they cover nothing,
    // no report below its legible scale. False, changing nothing, where
    // none does; else the group's rectangle and its new place.
    bool shrinkTogether(const TCanvasItemList& items, QRectF& group, QPointF& at);
    // One new item where it covers nothing taken in `room` (the items but
    // the new ones not placed yet): left where it is when it covers none,
    // else at findRoom's place. A report that no free place holds at its
    // size goes to the free area that shows it largest, laid out for it,
    // though never below its legible scale; where none does, it goes at
    // that scale where it covers least, on top. Another item goes where it
    // covers least, on top. Gives the rectangle the item then covers.
    QRectF placeAlone(TCanvasItem* item, const PageRoom& room);
    // The page offset, at most `by`, that keeps the items' rectangle on the
    // page: each side within the page where the group fits, a group larger
    // than the page with its top left corner on it. Null for items on no
    // page or an offset that is not finite.
    QPointF onPageOffset(const TCanvasItemList& items, const QPointF& by) const;

    // Takes the shown page items among `items`, placed, into the kept room.
    void keepPlaced(const TCanvasItemList& items);
    // The next placement makes its room anew.
    void dropRoom();
    // The page's notices: an item joined it, one of its items changed (a
    // chunk under it changed), one left it.
    void itemJoined(const QtCanvasItem* item);
    void itemChanged();
    void itemLeft(const QtCanvasItem* item);

private:
    // The room placing `except` goes by: the kept one where it holds every
    // shown page item but those, else one made anew (then kept).
    const PageRoom& placingRoom(const TCanvasItemList& except);

    QtCanvas& m_page;
    std::function<QRectF()> m_inSight;
    std::optional<PageRoom> m_room;
    QSet<const QtCanvasItem*> m_roomHolds;
    QSet<const QtCanvasItem*> m_roomPending;
    int m_placing = 0;
};

}  // namespace lumatra
