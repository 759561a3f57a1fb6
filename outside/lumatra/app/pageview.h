// The view of the document's page: paints the page at its scale with the
// page's corner at its origin (the page's chunks repaint as they change),
// marks the selected items around them, maps between the page and its
// pixels, scrolls the scroll area it sits in to show a part of the page,
// counts the drags on it, and hands every mouse, key and wheel event to its
// site (the window), which offers it to the plug-ins first.
#pragma once

#include "tcanvasitem.h"

#include <QWidget>

class QPainter;

namespace lumatra {

class PageCanvas;

// Host cursor ids of the plug-ins' mouse modes (500 to 518) as Qt cursor
// shapes; Qt::ArrowCursor for an id outside the table.
Qt::CursorShape cursorShapeForId(int id);

// What the view shows and whom it hands its input to.
class PageViewSite {
public:
    virtual ~PageViewSite() = default;
    // Paints what lies on the page within `pageRect` into the painter set
    // to page units.
    virtual void paintPage(QPainter& painter, const QRectF& pageRect) = 0;
    // The items the view marks as selected.
    virtual TCanvasItemList markedItems() const = 0;
    // A mouse, key or wheel event on the view.
    virtual void viewEvent(QEvent* event) = 0;
    // The pointer left the view.
    virtual void pointerLeftView() = 0;
};

class PageView : public QWidget {
    Q_OBJECT

public:
    PageView(PageCanvas& page, PageViewSite& site);

    QSize sizeHint() const override { return QSize(1000, 900); }

    // View pixels per page unit, and where the page's corner is.
    double scale() const { return m_scale; }
    QPoint origin() const { return m_origin; }
    // A page rectangle in view pixels.
    QRectF onView(const QRectF& pageRect) const;
    // A view position on the page.
    QPointF onPage(const QPointF& viewPosition) const;
    // What the user sees of the page: the view as far as the scroll area's
    // viewport shows it, in page units, without the grey margin around the
    // page; the page while none of it is in sight.
    QRectF shownRect() const;
    // Scrolls to show the page rectangle (its corner first where it is
    // larger than the view).
    void showOnView(const QRectF& pageRect);
    // Scrolls to the page's top, as at a fresh start.
    void showPageTop();
    // Repaints the page's chunk at (column, row).
    void updateChunk(int column, int row);
    // The current drag on the view: a number per press of the left button,
    // until its release; 0 while no such button is down. The commands of
    // one kind one drag gives are one undo step.
    int drag() const { return m_drag; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The marks of the selected items, on the view's pixels.
    void paintSelection(QPainter& painter);

    PageCanvas& m_page;
    PageViewSite& m_site;
    // An A4 page at 300 per inch shown at 0.3, in a grey margin.
    double m_scale = 0.3;
    QPoint m_origin{20, 20};
    int m_drag = 0;
    int m_drags = 0;
};

}  // namespace lumatra
