// Text items on the page as a printed report shows them: the HTML laid
// out at the page's resolution (300 units per inch, so that a font of so
// many points is as large on the page as on paper) without breaking any
// line, so that no table cell is broken inside a word; a report larger
// than the room it gets is scaled down as a whole, never up.
//
// A report is never scaled below what a printed page shows legibly: its
// smallest text no smaller than kLegiblePoints on paper.
//
// A report whose outermost table holds one row of cells, each a block of
// the report's rows side by side (as the result tables lay out a long
// list), may be laid out with fewer blocks side by side and more rows of
// blocks, whichever shows it largest within the room.
//
// A result table's report is measured without the rich-text engine, as
// reporttable.h sets it out (the same sizes, in proportion to its rows);
// other HTML is laid out by the engine once, its blocks measured alone.
#pragma once

#include "pageitems.h"  // kLegiblePoints, kLegibleUnits

#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QTextDocument;

namespace lumatra {

// Lays the HTML out at the page's resolution, no line broken.
void layOutOnPage(QTextDocument& document, const QString& html);
// The size of the HTML so laid out, in page units.
QSizeF naturalSize(const QString& html);
// The largest size of the same shape within `room` that is no larger than
// `size`; empty for an empty size.
QSizeF scaledInto(const QSizeF& size, const QSizeF& room);

class ReportTable;

class ReportLayout {
public:
    // Measures the report and, when its rows are blocks side by side, each
    // block.
    explicit ReportLayout(const QString& html);
    ~ReportLayout();

    struct Fit {
        int perRow = 0;  // blocks side by side (0: the report as it is)
        double scale = 0;
    };
    // The blocks side by side that show the report largest within the room
    // (the fewest rows of blocks among equals), with its scale (at most 1).
    Fit fit(const QSizeF& room) const;
    // The report with that many blocks side by side (as it is for 0 or for
    // its own number of blocks).
    QString html(int perRow) const;
    int blockCount() const { return m_cells.size(); }
    // The report's size as it is.
    QSizeF natural() const { return m_natural; }
    // Its size laid out with that many blocks side by side, as html(perRow)
    // lays out.
    QSizeF natural(int perRow) const;
    // The report set out by rows, when it is a result table's; else null
    // (the rich-text engine lays it out).
    const ReportTable* table() const { return m_table.get(); }
    // The least scale that shows its smallest text legibly (kLegibleUnits
    // high), at most 1; 0 for a report without text.
    double legibleScale() const { return m_legibleScale; }

private:
    // The estimated size with `perRow` blocks side by side.
    QSizeF estimate(int perRow) const;

    QString m_html;
    std::unique_ptr<ReportTable> m_table;
    QSizeF m_natural;
    double m_legibleScale = 0;
    // The outermost table in the HTML: the end of the text before it and
    // its opening tag, each cell whole (start, length), and the start of
    // the text after it.
    struct Span {
        int start = 0;
        int length = 0;
    };
    int m_headEnd = 0;
    QVector<Span> m_cells;
    int m_tailStart = 0;
    QVector<QSizeF> m_cellSizes;
    // What the outer table adds per block beside and below the blocks.
    double m_extraWidth = 0;
    double m_extraHeight = 0;
};

// The report laid out for the room: its HTML (blocks regrouped) and its
// size on the page, scaled down to the room where it is larger.
struct FittedReport {
    QString html;
    QSizeF size;
    double scale = 0;  // size over the HTML's natural size
    int perRow = 0;    // blocks side by side (0: as made)
};
FittedReport fitReport(const ReportLayout& layout, const QSizeF& room);
// The report laid out for the room as fitReport does, no larger than its
// legible scale: the smallest it shows legibly (smaller only where the
// room is).
FittedReport smallestLegible(const ReportLayout& layout, const QSizeF& room);

}  // namespace lumatra
