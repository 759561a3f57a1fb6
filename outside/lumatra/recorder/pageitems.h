// The host's own page items of the recording host: a rectangle-shaped base
// and the items of the two peer plug-ins (molecule, HTML text) and of page
// templates (layout template). All are TCanvasItems, as every item on a
// page is.
#pragma once

#include "tcanvasitem.h"
#include "tmolecule.h"

#include <QSizeF>

namespace lumatra {

// The smallest text a printed page shows legibly, in points, and the same
// on the page (300 units per inch): 25 units. Reports and molecule labels
// keep it.
constexpr double kLegiblePoints = 6;
constexpr double kLegibleUnits = kLegiblePoints * 300 / 72;

// An item occupying a rectangle in page units, turned by its angle about
// the rectangle's centre. The rectangle is the item record's own
// (TCanvasItem::rect), in the item's coordinates: its position (x, y) is
// the origin, so the item's box on the page is rect() moved by (x, y). The
// record keeps both, so a document brings the item back at its size.
class BoxItem : public TCanvasItem {
public:
    BoxItem(int type, const QString& typeText, const QRectF& rect, IProgress* progress = nullptr);
    ~BoxItem() override;

    QPolygonF areaPoints() const override;
    void drawShape(QPainter& painter) override;
    QPolygonF geometry() const override;
    // Corners 0 and 2 give the rectangle; a polygon of fewer points or with
    // coordinates that are not finite changes nothing.
    void setGeometry(const QPolygonF& polygon) override;
    // A record without a rectangle (earlier writers kept none for these
    // items: an empty one) or with one that is not finite keeps the size
    // the item has (sizeWithoutRecord).
    void read(TDataStream& s) override;

    // The rectangle on the page.
    QRectF box() const;
    QSizeF size() const { return box().size(); }

protected:
    // Paints the content into the unrotated rectangle.
    virtual void paintBox(QPainter& painter, const QRectF& rect);
    // The size an item read from a record without a rectangle takes: the
    // size it was made with.
    virtual QSizeF sizeWithoutRecord() const { return m_madeSize; }
    // Sets the rectangle (item coordinates), repainting the chunks.
    void setBoxRect(const QRectF& rect);

private:
    QSizeF m_madeSize;
};

// Type 110: a molecule of the molecule plug-in. Its object identifier
// names the molecule it shows; copies of one molecule share it. Drawn on
// the page's white (a molecule placed over a plot hides it), its atom
// labels no smaller than legible.
class MoleculeItem : public BoxItem {
public:
    MoleculeItem(const TMolecule& molecule, const QUuid& objectId, const QRectF& rect);
    ~MoleculeItem() override;

    QUuid objectId() const override { return m_objectId; }
    TMolecule* molecule() { return &m_molecule; }

protected:
    void paintBox(QPainter& painter, const QRectF& rect) override;

private:
    TMolecule m_molecule;
    QUuid m_objectId;
};

// Type 107: HTML text of the drawing tools, bearing a type and a subtype
// text (a report's table name, for instance).
class HtmlTextItem : public BoxItem {
public:
    HtmlTextItem(const QString& html, const QString& typeName, const QString& subtypeName, const QRectF& rect);
    ~HtmlTextItem() override;

    const QString& html() const { return m_html; }

protected:
    void paintBox(QPainter& painter, const QRectF& rect) override;

private:
    QString m_html;
};

// Type 108: a placeholder of a page template. Its own property container
// and its template properties (the properties it hands to the items made
// from it) both carry the placeholder's type and subtype texts.
class LayoutTemplateItem : public BoxItem {
public:
    LayoutTemplateItem(const QString& typeName, const QString& subtypeName, const QRectF& rect);
    ~LayoutTemplateItem() override;

    TItemProperties* templateProperties() { return &m_template; }
    // TemplatePropertiesQuery answers the template properties.
    void* queryObject(qint32 code) override;

protected:
    void paintBox(QPainter& painter, const QRectF& rect) override;

private:
    TItemProperties m_template;
};

}  // namespace lumatra
