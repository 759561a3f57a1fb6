// Where new items go on the page: the page as a grid of square cells, the
// cells under the items already there (their bounding rectangles widened
// by a margin) taken. A new item goes where it covers no taken cell, its
// corner on a cell's corner; places are tried row by row from the top,
// each row from the left, so an item goes beside the items of a row where
// there is room, else below them.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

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

}  // namespace lumatra
