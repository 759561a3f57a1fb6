/*
 * Implements the two item bases: a flag word, an optional velocity and the bookkeeping that keeps
 * a visible item entered in the chunks of its canvas. State setters flip a flag and then mark the
 * covered chunks changed. moveBy leaves the old chunks, moves, enters the new ones and marks them.
 * Polygonal items work out their chunks by scanning their area polygon, and decide collisions from
 * the regions of both polygons clipped to the canvas.
 */
#include "qtcanvasitem.h"

#include "qtpolygonscanner.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// Rounded as Qt rounds coordinates (halves upwards), within the page's
// limit: stored or computed geometry far beyond it converts without
// overflow (such items are never on a page).
int clampedRound(double v)
{
    // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. The clamp to plus or minus 2^30
    // comes first, so an infinite value gives the limit rather than overflowing the int
    // conversion.
    return static_cast<int>(std::floor(std::clamp(v, -kPageCoordinateLimit, kPageCoordinateLimit) + 0.5));
}

// The pen and brush every new item starts with, made once per process.
const QPen& defaultPen()
{
    static const QPen pen;
    return pen;
}

const QBrush& defaultBrush()
{
    static const QBrush brush;
    return brush;
}

}  // namespace

// ---- QtCanvasItem ----------------------------------------------------------

QtCanvasItem::QtCanvasItem(int rtti) : m_rtti(rtti) {}

QtCanvasItem::~QtCanvasItem()
{
    if (m_canvas) {
        // An item whose subclass left it entered in its chunks cannot tell
        // them any more; take it out of all of them.
        if (isValid() && isVisible())
            m_canvas->purgeItem(this);
        m_canvas->removeItem(this);
        m_canvas->removeAnimation(this);
    }
}

void QtCanvasItem::setAnimated(bool yes)
{
    if (isAnimated() == yes)
        return;
    setFlag(Animated, yes);
    // Without a canvas only the flag changes; setCanvas enters an item
    // with a velocity in the new canvas's animations.
    if (!m_canvas)
        return;
    if (yes)
        m_canvas->addAnimation(this);
    else
        m_canvas->removeAnimation(this);
}

void QtCanvasItem::setVelocity(double vx, double vy)
{
    // Asking for a zero velocity while none is stored changes nothing and leaves the item
    // unanimated. Once a velocity exists, even a zero one is stored and the item stays animated.
    if (!m_velocity && vx == 0 && vy == 0)
        return;
    if (!isAnimated())
        setAnimated(true);
    if (!m_velocity)
        m_velocity = std::make_unique<QPointF>();
    *m_velocity = QPointF(vx, vy);
}

void QtCanvasItem::advance(int phase)
{
    // Only phase 1 moves the item; any other phase does nothing here.
    if (phase == 1 && m_velocity)
        moveBy(m_velocity->x(), m_velocity->y());
}

void QtCanvasItem::setVisible(bool yes)
{
    if (isVisible() == yes)
        return;
    // Visible is set before addToChunks and cleared only after removeFromChunks, because both
    // return early on a hidden item.
    if (yes) {
        setFlag(Visible, true);
        addToChunks();
    } else {
        removeFromChunks();
        setFlag(Visible, false);
    }
}

void QtCanvasItem::setSelected(bool yes)
{
    if (isSelected() == yes)
        return;
    // Marking the covered chunks changed makes the canvas repaint the item in its new state.
    setFlag(Selected, yes);
    changeChunks();
}

void QtCanvasItem::setEnabled(bool yes)
{
    if (isEnabled() == yes)
        return;
    setFlag(Enabled, yes);
    changeChunks();
}

void QtCanvasItem::setActive(bool yes)
{
    if (isActive() == yes)
        return;
    setFlag(Active, yes);
    changeChunks();
}

int QtCanvasItem::rtti() const
{
    return m_rtti;
}

QRect QtCanvasItem::boundingRectAdvanced() const
{
    // The rectangle the item will cover after the next advance, shifted by the whole-pixel
    // velocity offset.
    return boundingRect().translated(velocityOffset());
}

void QtCanvasItem::update()
{
    changeChunks();
}

void QtCanvasItem::moveBy(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The chunks are left at the old position and entered at the new one; update then marks the
    // new ones changed.
    removeFromChunks();
    m_x += dx;
    m_y += dy;
    addToChunks();
    update();
}

QList<QPoint> QtCanvasItem::chunks() const
{
    if (!isVisible() || !m_canvas)
        return {};
    return chunksOfRect(boundingRect());
}

QList<QPoint> QtCanvasItem::chunksOfRect(const QRect& r) const
{
    // The rectangle is clipped to the canvas, so the divisions below work on non-negative
    // coordinates. For example, chunk size 16 and area QRect(10, 20, 31, 31) (right 40, bottom 50)
    // give columns 0 to 2 and rows 1 to 3, which is nine cells.
    const QRect area = r.intersected(QRect(0, 0, m_canvas->width(), m_canvas->height()));
    if (area.isEmpty())
        return {};
    const int k = m_canvas->chunkSize();
    QList<QPoint> cells;
    for (int row = area.top() / k; row <= area.bottom() / k; ++row)
        for (int column = area.left() / k; column <= area.right() / k; ++column)
            if (m_canvas->validChunk(column, row))
                cells.append(QPoint(column, row));
    return cells;
}

void QtCanvasItem::addToChunks()
{
    if (!isVisible() || !m_canvas)
        return;
    for (const QPoint& cell : chunks())
        if (m_canvas->validChunk(cell.x(), cell.y()))
            m_canvas->chunk(cell.x(), cell.y()).add(this);
    // Valid is set even when the item covers no cell.
    setFlag(Valid, true);
}

void QtCanvasItem::removeFromChunks()
{
    if (!isVisible() || !m_canvas)
        return;
    for (const QPoint& cell : chunks())
        if (m_canvas->validChunk(cell.x(), cell.y()))
            m_canvas->chunk(cell.x(), cell.y()).remove(this);
}

void QtCanvasItem::changeChunks()
{
    if (!isVisible() || !m_canvas)
        return;
    // After invalidate, the item is entered again here before its chunks are marked.
    if (!isValid())
        addToChunks();
    for (const QPoint& cell : chunks())
        m_canvas->setChangedChunk(cell.x(), cell.y());
}

void QtCanvasItem::setCanvas(QtCanvas* canvas)
{
    const bool wasVisible = isVisible();
    // Hiding first takes the item out of the old canvas's chunks while m_canvas still points
    // there. The final setVisible enters it into the new canvas's chunks only if it was visible
    // before.
    setVisible(false);
    if (m_canvas) {
        if (m_velocity)
            m_canvas->removeAnimation(this);
        m_canvas->removeItem(this);
    }
    m_canvas = canvas;
    if (m_canvas) {
        m_canvas->addItem(this);
        if (m_velocity)
            m_canvas->addAnimation(this);
    }
    setVisible(wasVisible);
}

QPoint QtCanvasItem::velocityOffset() const
{
    if (!m_velocity)
        return QPoint();
    auto offset = [](double at, double v) {
        // Only whole-unit crossings count. For example, x = 1.5 and v = 0.7 give trunc(2.2) -
        // trunc(1.5) = 1. A non-finite result gives 0.
        const double moved = std::trunc(at + v) - std::trunc(at);
        return std::isfinite(moved) ? clampedRound(moved) : 0;
    };
    return QPoint(offset(m_x, m_velocity->x()), offset(m_y, m_velocity->y()));
}

// ---- QtCanvasPolygonalItem -------------------------------------------------

QtCanvasPolygonalItem::QtCanvasPolygonalItem(int rtti)
    : QtCanvasItem(rtti), m_brush(defaultBrush()), m_pen(defaultPen())
{
}

QtCanvasPolygonalItem::~QtCanvasPolygonalItem() = default;

bool QtCanvasPolygonalItem::collidesWith(const QtCanvasSprite*, const QtCanvasPolygonalItem* polygonal,
                                         const QtCanvasRectangle*, const QtCanvasEllipse*,
                                         const QtCanvasText*) const
{
    // Only polygonal pairs are decided: the other item kinds of the host's
    // canvas do not exist here. Regions are taken within the canvas.
    if (!polygonal || !canvas())
        return false;
    const QRect page = canvas()->rect();
    const QPolygon mine = qtcanvas::scanPolygon(areaPointsAdvanced(), page);
    const QPolygon theirs = qtcanvas::scanPolygon(polygonal->areaPointsAdvanced(), page);
    // A polygon clipped to fewer than 3 points covers no area, so it collides with nothing.
    if (mine.size() < 3 || theirs.size() < 3)
        return false;
    const QRegion a(mine, winding() ? Qt::WindingFill : Qt::OddEvenFill);
    const QRegion b(theirs, Qt::OddEvenFill);
    return a.intersects(b);
}

bool QtCanvasPolygonalItem::collidesWith(const QtCanvasItem* other) const
{
    // Double dispatch: the other item decides, with this item passed as the polygonal argument.
    return other && other->collidesWith(nullptr, this, nullptr, nullptr, nullptr);
}

void QtCanvasPolygonalItem::draw(QPainter& painter)
{
    // save and restore keep this item's pen and brush from reaching the next item drawn.
    painter.save();
    painter.setPen(m_pen);
    painter.setBrush(m_brush);
    drawShape(painter);
    painter.restore();
}

QRect QtCanvasPolygonalItem::boundingRect() const
{
    // A single non-finite point gives an empty rectangle, so chunksOfRect finds no cells for it.
    const QPolygonF area = areaPoints();
    for (const QPointF& p : area)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return QRect();
    const QRectF r = area.boundingRect();
    // QRectF::toRect: position and size rounded each.
    return QRect(clampedRound(r.x()), clampedRound(r.y()), clampedRound(r.width()), clampedRound(r.height()));
}

QList<QPoint> QtCanvasPolygonalItem::chunks() const
{
    if (!isVisible() || !canvas())
        return {};
    return qtcanvas::polygonChunks(areaPoints(), winding(), *canvas());
}

void QtCanvasPolygonalItem::setPen(const QPen& pen)
{
    if (m_pen == pen)
        return;
    // The item leaves its chunks before the pen changes and enters them again afterwards. Entries
    // therefore always match chunks() computed with the current state. setBrush, in contrast, only
    // marks the chunks changed.
    removeFromChunks();
    m_pen = pen;
    addToChunks();
}

void QtCanvasPolygonalItem::setBrush(const QBrush& brush)
{
    if (m_brush == brush)
        return;
    m_brush = brush;
    update();
}

QPolygonF QtCanvasPolygonalItem::areaPointsAdvanced() const
{
    const QPoint offset = velocityOffset();
    QPolygonF area = areaPoints();
    // The offset is whole pixels, matching boundingRectAdvanced.
    if (!offset.isNull())
        area.translate(offset);
    return area;
}

void QtCanvasPolygonalItem::invalidate()
{
    // Valid is cleared first, so the next changeChunks enters the item afresh through addToChunks.
    setFlag(Valid, false);
    removeFromChunks();
}
