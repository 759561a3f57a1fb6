#include "pageroom.h"

#include "hostitems.h"
#include "qtcanvas.h"
#include "reportlayout.h"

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

// ---- PagePlacement ------------------------------------------------------------

namespace {

// A rectangle that may lie on a page: not empty, its coordinates finite.
bool onSomePage(const QRectF& r)
{
    return !r.isEmpty() && std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// The free area that shows the report largest, at no less than its legible
// scale; empty where none does.
QRectF largestFree(const ReportLayout& report, const PageRoom& room)
{
    QRectF best;
    double largest = 0;
    for (const QRectF& r : room.freeRects()) {
        const double scale = report.fit(r.size()).scale;
        if (scale >= report.legibleScale() * (1 - 1e-9) && scale > largest * (1 + 1e-9)) {
            largest = scale;
            best = r;
        }
    }
    return best;
}

}  // namespace

PagePlacement::PagePlacement(QtCanvas& page, std::function<QRectF()> inSight)
    : m_page(page), m_inSight(std::move(inSight))
{
}

QRectF PagePlacement::extentOf(const TCanvasItem* item)
{
    return item->itemMatrix().map(item->geometry()).boundingRect();
}

PageRoom PagePlacement::pageRoom(const TCanvasItemList& except) const
{
    const QSet<TCanvasItem*> passed(except.begin(), except.end());
    QList<QRectF> taken;
    for (QtCanvasItem* on : m_page.allItems()) {
        auto* i = static_cast<TCanvasItem*>(on);
        if (i->isVisible() && !passed.contains(i))
            taken << extentOf(i);
    }
    return PageRoom(QSizeF(m_page.width(), m_page.height()), taken);
}

const PageRoom& PagePlacement::placingRoom(const TCanvasItemList& except)
{
    const QSizeF page(m_page.width(), m_page.height());
    bool kept = m_room && m_room->pageSize() == page;
    // It must hold none of them, and every item it does not hold must be
    // one of them.
    for (int n = 0; kept && n < except.size(); ++n)
        kept = !m_roomHolds.contains(except.at(n));
    if (kept && !m_roomPending.isEmpty()) {
        const QSet<const QtCanvasItem*> passed(except.begin(), except.end());
        for (const QtCanvasItem* i : m_roomPending)
            if (!passed.contains(i)) {
                kept = false;
                break;
            }
    }
    if (kept)
        return *m_room;
    const QSet<const QtCanvasItem*> passed(except.begin(), except.end());
    QList<QRectF> taken;
    m_roomHolds.clear();
    m_roomPending.clear();
    for (QtCanvasItem* i : m_page.allItems()) {
        if (i->isVisible() && !passed.contains(i)) {
            taken << extentOf(static_cast<TCanvasItem*>(i));
            m_roomHolds.insert(i);
        } else {
            m_roomPending.insert(i);
        }
    }
    m_room.emplace(page, taken);
    return *m_room;
}

void PagePlacement::keepPlaced(const TCanvasItemList& items)
{
    if (!m_room)
        return;
    for (TCanvasItem* i : items) {
        if (!i || i->canvas() != &m_page || !i->isVisible() || m_roomHolds.contains(i))
            continue;
        // A child's change while placed was told to its parent, which may
        // have changed with it.
        if (!i->parentId().isNull()) {
            dropRoom();
            return;
        }
        m_room->take(extentOf(i));
        m_roomHolds.insert(i);
        m_roomPending.remove(i);
    }
}

void PagePlacement::dropRoom()
{
    m_room.reset();
    m_roomHolds.clear();
    m_roomPending.clear();
}

void PagePlacement::itemJoined(const QtCanvasItem* item)
{
    if (m_room)
        m_roomPending.insert(item);
}

void PagePlacement::itemChanged()
{
    if (!m_placing)
        dropRoom();
}

void PagePlacement::itemLeft(const QtCanvasItem* item)
{
    // Its cells in the kept room would stay taken.
    if (m_roomHolds.contains(item))
        dropRoom();
    m_roomPending.remove(item);
}

bool PagePlacement::findRoom(const QSizeF& size, const TCanvasItemList& except, QPointF& at)
{
    return findRoomIn(placingRoom(except), size, at);
}

bool PagePlacement::findRoomIn(const PageRoom& room, const QSizeF& size, QPointF& at) const
{
    if (room.firstFree(size, m_inSight(), at) || room.firstFree(size, m_page.rect(), at))
        return true;
    at = room.leastCovered(size);
    return false;
}

std::optional<QRectF> PagePlacement::placeClear(const TCanvasItemList& items)
{
    // The items' own changes while placed leave the kept room as it is;
    // it takes them at their places when done.
    struct Placing {
        PagePlacement& p;
        const TCanvasItemList& items;
        explicit Placing(PagePlacement& placement, const TCanvasItemList& placed) : p(placement), items(placed)
        {
            ++p.m_placing;
        }
        ~Placing()
        {
            --p.m_placing;
            p.keepPlaced(items);
        }
    } placing(*this, items);
    QRectF group;
    for (TCanvasItem* i : items)
        if (i)
            group |= extentOf(i);
    // Nothing to place, or geometry that is on no page (not finite).
    if (!onSomePage(group))
        return std::nullopt;
    QPointF at = group.topLeft();
    if (placingRoom(items).isFree(group) || findRoom(group.size(), items, at) || shrinkTogether(items, group, at)) {
        const QPointF by = at - group.topLeft();
        for (TCanvasItem* i : items)
            if (i)
                i->moveBy(by.x(), by.y());
        return group.translated(by);
    }
    // Together they cover other items wherever they go: each on its own,
    // the ones placed taken for the next. One room for all of them, each
    // taken into it once placed: a room made anew from every item for each
    // would cost the number of items squared.
    QRectF placed;
    PageRoom room = placingRoom(items);
    QSet<TCanvasItem*> done;
    for (TCanvasItem* i : items) {
        if (!i || done.contains(i))
            continue;
        done.insert(i);
        placed |= placeAlone(i, room);
        if (i->isVisible())
            room.take(extentOf(i));
    }
    return placed;
}

bool PagePlacement::shrinkTogether(const TCanvasItemList& items, QRectF& group, QPointF& at)
{
    if (items.size() < 2)
        return false;
    // The factor by which every report may shrink, the least legible one's.
    QList<HostTextItem*> reports;
    double least = 0;
    for (TCanvasItem* i : items)
        if (auto* report = dynamic_cast<HostTextItem*>(i)) {
            const QSizeF laidOut = report->laidOutSize();
            if (laidOut.isEmpty() || report->size().isEmpty())
                continue;
            reports << report;
            least = std::max(least, report->report().legibleScale() * laidOut.width() / report->size().width());
        }
    if (reports.isEmpty() || least >= 1)
        return false;
    // The items' rectangle with the reports shrunk by the factor (each
    // from its corner), and whether a free place holds it.
    auto shrunk = [&](double factor) {
        QRectF r;
        for (TCanvasItem* i : items) {
            if (!i)
                continue;
            const QRectF e = extentOf(i);
            r |= reports.contains(dynamic_cast<HostTextItem*>(i)) ? QRectF(e.topLeft(), e.size() * factor) : e;
        }
        return r;
    };
    auto fits = [&](double factor, QPointF& place) { return findRoom(shrunk(factor).size(), items, place); };
    QPointF place;
    if (!fits(least, place))
        return false;
    // Smaller shrinks fit wherever larger ones do: the largest that fits.
    double fitting = least, tooLarge = 1;
    for (int step = 0; step < 12; ++step) {
        const double middle = (fitting + tooLarge) / 2;
        QPointF there;
        if (fits(middle, there)) {
            fitting = middle;
            place = there;
        } else {
            tooLarge = middle;
        }
    }
    for (HostTextItem* report : reports) {
        const double scale = report->size().width() / report->laidOutSize().width() * fitting;
        report->setFitted(FittedReport{report->html(), report->size() * fitting, scale, report->perRow()});
    }
    group = shrunk(1);
    at = place;
    return true;
}

QRectF PagePlacement::placeAlone(TCanvasItem* item, const PageRoom& room)
{
    const QRectF extent = extentOf(item);
    if (!onSomePage(extent))
        return QRectF();
    QPointF at = extent.topLeft();
    if (!room.isFree(extent) && !findRoomIn(room, extent.size(), at)) {
        auto* report = dynamic_cast<HostTextItem*>(item);
        const QRectF area = report ? largestFree(report->report(), room) : QRectF();
        if (!area.isEmpty()) {
            report->setFitted(fitReport(report->report(), area.size()));
            at = area.topLeft();
        } else {
            if (report)
                report->setFitted(smallestLegible(report->report(), QSizeF(m_page.width(), m_page.height())));
            at = room.leastCovered(extentOf(item).size());
            // Over what it covers: seen whole.
            m_page.placeNewItems(QtCanvasItemList() << item);
        }
    }
    const QRectF now = extentOf(item);
    item->moveBy(at.x() - now.x(), at.y() - now.y());
    return now.translated(at - now.topLeft());
}

QPointF PagePlacement::onPageOffset(const TCanvasItemList& items, const QPointF& by) const
{
    QRectF group;
    for (TCanvasItem* i : items)
        if (i)
            group |= extentOf(i);
    if (!onSomePage(group) || !std::isfinite(by.x()) || !std::isfinite(by.y()))
        return QPointF();
    // Each side within the page where the group fits; a group larger than
    // the page keeps its top left corner on it.
    const QRectF page(m_page.rect());
    const auto within = [](double offset, double low, double high, double first, double last) {
        if (low + offset < first)
            offset = first - low;
        if (high + offset > last)
            offset = std::max(last - high, first - low);
        return offset;
    };
    return QPointF(within(by.x(), group.left(), group.right(), page.left(), page.right()),
                   within(by.y(), group.top(), group.bottom(), page.top(), page.bottom()));
}

}  // namespace lumatra
