// The page items of the host's own peers in the program: molecules of the
// molecule peer (type 110) and HTML text of the drawing tools (type 107).
// Unlike the recording host's items they keep their content in the plug-in
// data block of their record, so that documents keep them.
//
// Molecule plug-in data: the molfile text (QString) and the object
// identifier (QUuid). Text plug-in data: the HTML (QString). A block that
// does not read leaves the item as it was.
#pragma once

#include "pageitems.h"

#include <QString>

#include <memory>

class QTextDocument;
class TKSElementTable;

namespace lumatra {

class ReportLayout;
struct FittedReport;

// A molfile read into a molecule: false with the reason when the text is
// no V2000 molfile the element table reads (the table must be loaded).
bool moleculeFromMolfile(const QByteArray& text, const TKSElementTable& table, TMolecule& molecule,
                         QString& error);

// Drawn as the recording host's molecule item draws (bonds as lines,
// symbols other than carbon at their atoms).
class HostMoleculeItem : public MoleculeItem {
public:
    HostMoleculeItem(const TMolecule& molecule, const QUuid& objectId, const QRectF& rect);
    ~HostMoleculeItem() override;

    QUuid objectId() const override { return m_objectId; }
    void writePluginData(TDataStream& s) const override;
    void readPluginData(TDataStream& s) override;
    // Reading needs the element table of the molecule peer.
    void setElementTable(const TKSElementTable* table) { m_table = table; }
    // Why the molfile last read does not read (empty when it did); the
    // item then keeps its text.
    const QString& unreadMolfile() const { return m_unread; }

private:
    QUuid m_objectId;
    const TKSElementTable* m_table = nullptr;
    QString m_unread;
};

// The HTML is laid out at the page's resolution without breaking a line
// (reportlayout.h) and painted scaled into the item's rectangle, so that
// the rectangle a document keeps shows the text as it was, on the page's
// white: a report placed over other items where no room was left stays
// readable. A result table's report is set out by rows (reporttable.h);
// other HTML by the rich-text engine. Only the part a painter exposes is
// drawn, and the view's drawing is kept as a pixmap, as the mass item's is.
class HostTextItem : public BoxItem {
public:
    HostTextItem(const QString& html, const QString& typeName, const QString& subtypeName, const QRectF& rect);
    ~HostTextItem() override;

    const QString& html() const { return m_html; }
    // The report as made or read, for laying it out again.
    const ReportLayout& report() const;
    // Laid out as `fitted` (a layout of report()) from its corner.
    void setFitted(const FittedReport& fitted);
    // Blocks side by side of report() as laid out (0: as made).
    int perRow() const { return m_perRow; }
    // The size of the HTML as laid out; painted scaled into the rectangle.
    QSizeF laidOutSize() const;
    // The text drawn at its own size from (0, 0), as far as it meets
    // `exposed` (in the same units).
    void paintText(QPainter& painter, const QRectF& exposed) const;
    // The HTML as laid out by the rich-text engine (made when asked).
    QTextDocument& layout() const;
    void writePluginData(TDataStream& s) const override;
    void readPluginData(TDataStream& s) override;
    // A record without a rectangle lays the report out as a new report of
    // its text is laid out for the page (blocks regrouped, legible).
    void read(TDataStream& s) override;

protected:
    void paintBox(QPainter& painter, const QRectF& rect) override;
    // The size a new report of the text takes on the page.
    QSizeF sizeWithoutRecord() const override;

private:
    QString m_html;
    int m_perRow = 0;
    // The HTML laid out by the rich-text engine, made when first asked.
    mutable std::unique_ptr<QTextDocument> m_layout;
    // The HTML as made or read and its measures, made when first asked.
    QString m_made;
    mutable std::unique_ptr<ReportLayout> m_report;
    // Set when the record read had no rectangle (sizeWithoutRecord asked).
    mutable bool m_sizedWithoutRecord = false;
};

}  // namespace lumatra
