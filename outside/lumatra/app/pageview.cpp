/*
 * Paints the page at its scale and origin, maps between page units and view pixels, and scrolls
 * the enclosing scroll area to show a page rectangle. Painting fills the grey margin, then the
 * page, then hands the exposed part, in page units, to the site before drawing the selection marks
 * in pixels. Every input event goes to the site unchanged. A number counts the left-button drags,
 * and it is set before the press is passed on and cleared only after the release is handled.
 */
#include "pageview.h"

#include "document.h"
#include "pagecanvas.h"
#include "pageroom.h"
#include "tcanvasitem.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace lumatra {

Qt::CursorShape cursorShapeForId(int id)
{
    // The README's table: zoom by rectangle and expansion, zoom by click,
    // pan, panning, cut, restore cut, spectrum selection; by axes (both,
    // horizontal, vertical) where the mode has them.
    switch (id) {
    // Any id outside 500 to 518 falls through to the arrow.
    case 500: return Qt::CrossCursor;
    case 501: return Qt::SplitHCursor;
    case 502: return Qt::SplitVCursor;
    case 503: return Qt::PointingHandCursor;
    case 504: return Qt::SizeHorCursor;
    case 505: return Qt::SizeVerCursor;
    case 506: return Qt::OpenHandCursor;
    case 507: return Qt::SizeHorCursor;
    case 508: return Qt::SizeVerCursor;
    case 509: return Qt::ClosedHandCursor;
    case 510: return Qt::SizeHorCursor;
    case 511: return Qt::SizeVerCursor;
    case 512: return Qt::IBeamCursor;
    case 513: return Qt::SplitHCursor;
    case 514: return Qt::IBeamCursor;
    case 515: return Qt::IBeamCursor;
    case 516: return Qt::SizeAllCursor;
    case 517: return Qt::WhatsThisCursor;
    case 518: return Qt::UpArrowCursor;
    default: return Qt::ArrowCursor;
    }
}

PageView::PageView(PageCanvas& page, PageViewSite& site) : m_page(page), m_site(site)
{
    setObjectName(QStringLiteral("pageView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    // The whole scaled page plus the origin's margin on both sides: a page 1000 units wide at 0.3
    // needs 300 + 2 × 20 = 340 pixels.
    setMinimumSize(int(page.width() * m_scale) + 2 * m_origin.x(), int(page.height() * m_scale) + 2 * m_origin.y());
}

QRectF PageView::onView(const QRectF& pageRect) const
{
    // Inverse of onPage: page point (100, 50) at scale 0.3 lands at (30 + 20, 15 + 20) = (50, 35).
    return QRectF(pageRect.topLeft() * m_scale + QPointF(m_origin), pageRect.size() * m_scale);
}

QPointF PageView::onPage(const QPointF& viewPosition) const
{
    return (viewPosition - QPointF(m_origin)) / m_scale;
}

QRectF PageView::shownRect() const
{
    // It follows the scroll position: new items the plug-ins place from its
    // corner land in sight and on the page.
    const QRectF page(0, 0, m_page.width(), m_page.height());
    // The widget may be larger than its scroll viewport, so it is cut to the viewport's area
    // mapped into the view's own coordinates.
    QRect shown = rect();
    if (QWidget* port = parentWidget())
        shown &= QRect(mapFrom(port, QPoint(0, 0)), port->size());
    // Removing the origin and dividing by the scale gives page units, and clipping to the page
    // drops the grey margin.
    const QRectF onPage = QRectF(QPointF(shown.topLeft() - m_origin) / m_scale, QSizeF(shown.size()) / m_scale) & page;
    // Nothing of the page in sight (a view not laid out yet): the page.
    return onPage.isEmpty() ? page : onPage;
}

namespace {

// The scroll area the view sits in (its viewport's parent), or null.
QScrollArea* scrollAreaOf(QWidget* view)
{
    QWidget* port = view->parentWidget();
    return port ? qobject_cast<QScrollArea*>(port->parentWidget()) : nullptr;
}

}  // namespace

void PageView::showOnView(const QRectF& pageRect)
{
    QScrollArea* scroll = scrollAreaOf(this);
    if (!scroll)
        return;
    // The bottom-right corner is shown first and the top-left last, so that for a rectangle larger
    // than the viewport the last call leaves its top-left in sight.
    const QRect shown = onView(pageRect).toAlignedRect();
    const int margin = m_origin.x();
    scroll->ensureVisible(shown.right(), shown.bottom(), margin, margin);
    scroll->ensureVisible(shown.left(), shown.top(), margin, margin);
}

void PageView::showPageTop()
{
    if (QScrollArea* scroll = scrollAreaOf(this)) {
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(0);
    }
}

void PageView::updateChunk(int column, int row)
{
    const int k = m_page.chunkSize();
    // The chunk's page square in pixels, widened by one pixel on each side to cover the rounding
    // of its scaled edges.
    update(onView(QRectF(column * k, row * k, k, k)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0xa0, 0xa0, 0xa0));
    painter.translate(m_origin);
    painter.scale(m_scale, m_scale);
    const QRectF page(m_page.rect());
    painter.fillRect(page, kPageColor);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The exposed pixels, less the origin and divided by the scale, give the page rectangle the
    // site must paint.
    const QRectF exposed = QRectF(event->rect()).translated(-m_origin);
    const QRectF pageRect(exposed.x() / m_scale, exposed.y() / m_scale, exposed.width() / m_scale,
                          exposed.height() / m_scale);
    // The clip keeps the site's painting off the grey margin.
    painter.setClipRect(page & pageRect);
    m_site.paintPage(painter, pageRect);
    // Marks go last so that no item paints over them.
    paintSelection(painter);
}

void PageView::paintSelection(QPainter& painter)
{
    // Around each selected item, outside it, so that nothing of the item
    // is hidden: a frame and the eight handles, in the palette's highlight.
    painter.resetTransform();
    // The transform is reset and clipping switched off because the marks are drawn in pixels and
    // may lie beyond the page or the exposed area.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor mark = palette().color(QPalette::Highlight);
    for (TCanvasItem* item : m_site.markedItems()) {
        // Only shown items of this page get marks.
        if (!item || !item->isVisible() || item->canvas() != &m_page)
            continue;
        // The rectangle is widened outward so the one-pixel frame lies outside the item.
        const QRect r = onView(PagePlacement::extentOf(item)).toAlignedRect().adjusted(-2, -2, 1, 1);
        painter.setPen(QPen(mark, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        constexpr int kHandle = 5;
        // Corner handles sit just outside the frame's corners, and middle handles are centred on
        // its edges.
        const int left = r.left() - kHandle, top = r.top() - kHandle;
        const int right = r.right() + 1, bottom = r.bottom() + 1;
        const int middleX = r.center().x() - kHandle / 2, middleY = r.center().y() - kHandle / 2;
        for (const QPoint& at : {QPoint(left, top), QPoint(middleX, top), QPoint(right, top), QPoint(right, middleY),
                                 QPoint(right, bottom), QPoint(middleX, bottom), QPoint(left, bottom),
                                 QPoint(left, middleY)})
            painter.fillRect(QRect(at, QSize(kHandle, kHandle)), mark);
    }
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        m_drag = ++m_drags;
    m_site.viewEvent(event);
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    m_site.viewEvent(event);
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    m_site.viewEvent(event);
    if (event->button() == Qt::LeftButton)
        m_drag = 0;
}

void PageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_site.viewEvent(event);
}

void PageView::keyPressEvent(QKeyEvent* event)
{
    m_site.viewEvent(event);
}

void PageView::keyReleaseEvent(QKeyEvent* event)
{
    m_site.viewEvent(event);
}

void PageView::wheelEvent(QWheelEvent* event)
{
    m_site.viewEvent(event);
}

void PageView::leaveEvent(QEvent*)
{
    m_site.pointerLeftView();
}

}  // namespace lumatra
