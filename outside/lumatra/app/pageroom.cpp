#include "pageroom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumatra {

namespace {

// A cell index of a page coordinate, within [0, limit].
int clampedCell(double v, int limit)
{
    if (!(v > 0))
        return 0;
    return int(std::min<double>(limit, v));
}

int g_roomsMade = 0;

}  // namespace

int PageRoom::madeCount()
{
    return g_roomsMade;
}

int PageRoom::cellsFor(double length)
{
    return int(std::ceil(std::max(0.0, length) / kCell - 1e-9));
}

PageRoom::PageRoom(const QSizeF& page, const QList<QRectF>& taken)
    : m_page(page), m_columns(cellsFor(page.width())), m_rows(cellsFor(page.height()))
{
    ++g_roomsMade;
    // Each rectangle marks its corners in a difference grid; one pass adds
    // them up into the number of rectangles over every cell.
    const int stride = m_columns + 1;
    std::vector<int> corners(size_t(stride) * (m_rows + 1), 0);
    for (const QRectF& r : taken) {
        int c0, r0, c1, r1;
        if (!cellsUnder(r, c0, r0, c1, r1) || c0 >= c1 || r0 >= r1)
            continue;
        ++corners[r0 * stride + c0];
        --corners[r0 * stride + c1];
        --corners[r1 * stride + c0];
        ++corners[r1 * stride + c1];
    }
    m_cells.assign(size_t(m_columns) * m_rows, 0);
    std::vector<int> above(size_t(m_columns), 0);
    for (int row = 0; row < m_rows; ++row) {
        int left = 0;
        for (int column = 0; column < m_columns; ++column) {
            left += corners[row * stride + column];
            above[column] += left;
            m_cells[row * m_columns + column] = above[column] > 0;
        }
    }
    m_sums.assign(size_t(stride) * (m_rows + 1), 0);
    sumFrom(0, 0);
}

bool PageRoom::cellsUnder(const QRectF& rect, int& c0, int& r0, int& c1, int& r1) const
{
    const QRectF wide = rect.normalized().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (!std::isfinite(wide.left()) || !std::isfinite(wide.top()) || !std::isfinite(wide.right()) ||
        !std::isfinite(wide.bottom()))
        return false;
    c0 = clampedCell(std::floor(wide.left() / kCell), m_columns);
    r0 = clampedCell(std::floor(wide.top() / kCell), m_rows);
    c1 = clampedCell(std::ceil(wide.right() / kCell), m_columns);
    r1 = clampedCell(std::ceil(wide.bottom() / kCell), m_rows);
    return true;
}

void PageRoom::sumFrom(int c0, int r0)
{
    const int stride = m_columns + 1;
    for (int row = r0; row < m_rows; ++row)
        for (int column = c0; column < m_columns; ++column)
            m_sums[(row + 1) * stride + column + 1] = m_cells[row * m_columns + column] +
                                                      m_sums[row * stride + column + 1] +
                                                      m_sums[(row + 1) * stride + column] - m_sums[row * stride + column];
}

void PageRoom::take(const QRectF& rect)
{
    int c0, r0, c1, r1;
    if (!cellsUnder(rect, c0, r0, c1, r1) || c0 >= c1 || r0 >= r1 || takenIn(c0, r0, c1, r1) == (c1 - c0) * (r1 - r0))
        return;
    for (int row = r0; row < r1; ++row)
        std::fill(m_cells.begin() + row * m_columns + c0, m_cells.begin() + row * m_columns + c1, 1);
    sumFrom(c0, r0);
}

int PageRoom::takenIn(int c0, int r0, int c1, int r1) const
{
    const int stride = m_columns + 1;
    return m_sums[r1 * stride + c1] - m_sums[r0 * stride + c1] - m_sums[r1 * stride + c0] + m_sums[r0 * stride + c0];
}

bool PageRoom::isFree(const QRectF& rect) const
{
    const QRectF r = rect.normalized();
    if (!(r.left() >= 0 && r.top() >= 0 && r.right() <= m_page.width() && r.bottom() <= m_page.height()))
        return false;
    const int c0 = clampedCell(std::floor(r.left() / kCell), m_columns);
    const int r0 = clampedCell(std::floor(r.top() / kCell), m_rows);
    const int c1 = std::max(c0 + 1, clampedCell(std::ceil(r.right() / kCell), m_columns));
    const int r1 = std::max(r0 + 1, clampedCell(std::ceil(r.bottom() / kCell), m_rows));
    return c1 <= m_columns && r1 <= m_rows && takenIn(c0, r0, c1, r1) == 0;
}

bool PageRoom::firstFree(const QSizeF& size, const QRectF& area, QPointF& at) const
{
    const QRectF within = area.normalized() & QRectF(QPointF(0, 0), m_page);
    if (within.isEmpty() || !(size.width() >= 0 && size.height() >= 0))
        return false;
    const int width = std::max(1, cellsFor(size.width())), height = std::max(1, cellsFor(size.height()));
    const int firstColumn = cellsFor(within.left()), firstRow = cellsFor(within.top());
    // The last corners from which the size stays within the area.
    const double lastX = within.right() - size.width(), lastY = within.bottom() - size.height();
    for (int row = firstRow; row + height <= m_rows && row * kCell <= lastY; ++row)
        for (int column = firstColumn; column + width <= m_columns && column * kCell <= lastX; ++column)
            if (takenIn(column, row, column + width, row + height) == 0) {
                at = QPointF(column * kCell, row * kCell);
                return true;
            }
    return false;
}

QPointF PageRoom::leastCovered(const QSizeF& size) const
{
    const int width = std::clamp(cellsFor(size.width()), 1, std::max(1, m_columns));
    const int height = std::clamp(cellsFor(size.height()), 1, std::max(1, m_rows));
    QPointF best(0, 0);
    int fewest = std::numeric_limits<int>::max();
    for (int row = 0; row + height <= m_rows; ++row)
        for (int column = 0; column + width <= m_columns; ++column) {
            // Within the page's edge where the size allows.
            if (column * kCell + size.width() > m_page.width() && column > 0)
                continue;
            if (row * kCell + size.height() > m_page.height() && row > 0)
                continue;
            const int covered = takenIn(column, row, column + width, row + height);
            if (covered < fewest) {
                fewest = covered;
                best = QPointF(column * kCell, row * kCell);
            }
        }
    return best;
}

QList<QRectF> PageRoom::freeRects() const
{
    // For each row as the bottom, the free cells above each cell (itself
    // included); a free rectangle as large as it can be has a column that
    // no higher one fits, and reaches as far left and right as the columns
    // are as high, and no further down.
    std::vector<int> high(size_t(m_columns), 0);
    QList<QRectF> rects;
    for (int bottom = 0; bottom < m_rows; ++bottom) {
        for (int column = 0; column < m_columns; ++column)
            high[column] = taken(column, bottom) ? 0 : high[column] + 1;
        for (int column = 0; column < m_columns; ++column) {
            const int h = high[column];
            if (h == 0 || (column > 0 && high[column - 1] == h))
                continue;
            int left = column, right = column + 1;
            while (left > 0 && high[left - 1] >= h)
                --left;
            while (right < m_columns && high[right] >= h)
                ++right;
            if (bottom + 1 < m_rows && takenIn(left, bottom + 1, right, bottom + 2) == 0)
                continue;
            rects << (QRectF(left * kCell, (bottom + 1 - h) * kCell, (right - left) * kCell, h * kCell) &
                      QRectF(QPointF(0, 0), m_page));
        }
    }
    std::sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return rects;
}

}  // namespace lumatra
