/*
 * Measures a report's HTML once, through ReportTable when it reads as a result table and through a
 * QTextDocument at page resolution otherwise, and records where the cells of its outermost one-row
 * table lie. fit estimates every grouping from the measured block sizes plus a per-block extra and
 * picks the largest scale. fitReport then builds that grouping's HTML and measures it for real,
 * and smallestLegible caps the result at the legible scale. Construction comes first; everything
 * else reads its state.
 */
#include "reportlayout.h"

#include "reporttable.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lumatra {

namespace {

// Finds the outermost table when it is one row of cells (explicitly
// closed, nothing but white space between them): where its opening tag
// ends, each cell whole, and where its closing tag starts.
template <class Span>
bool splitBlocks(const QString& html, int& headEnd, QVector<Span>& cells, int& tailStart)
{
    // Case-insensitive, and it matches only table, tr, td and th tags; all other markup is text
    // between them.
    static const QRegularExpression tag(QStringLiteral("<(/?)(table|tr|td|th)\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    int depth = 0, rows = 0, rowsClosed = 0, cellStart = -1, gapStart = -1;
    QVector<Span> found;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.capturedRef(1).isEmpty();
        const QString name = m.captured(2).toLower();
        // Between tags of the outer table, outside its cells, only white space may appear.
        // gapStart is set at the outer opening tag before this can first hold.
        const bool outerLevel = depth == 1 && cellStart < 0;
        if (outerLevel && !html.midRef(gapStart, m.capturedStart() - gapStart).trimmed().isEmpty())
            return false;
        if (name == QLatin1String("table")) {
            // A nested table placed directly in the outer table, not in a cell, refuses the split.
            if (outerLevel && !closing)
                return false;
            if (!closing && depth == 0) {
                headEnd = m.capturedEnd();
                gapStart = m.capturedEnd();
            }
            depth += closing ? -1 : 1;
            // A stray closing tag, or the outer table closing with a cell still open, refuses the
            // split.
            if (depth < 0 || (depth == 0 && cellStart >= 0))
                return false;
            if (depth == 0) {
                tailStart = m.capturedStart();
                cells = found;
                // For "<table><tr><td>A</td> <td>B</td></tr></table>" this gives headEnd 7, cells
                // {11, 10} and {22, 10}, and tailStart 37.
                return rows == 1 && rowsClosed == 1 && cells.size() >= 2;
            }
            continue;
        }
        // Tags inside nested tables are skipped; only the outer table's rows and cells count.
        if (depth != 1)
            continue;
        if (name == QLatin1String("tr")) {
            if (cellStart >= 0)
                return false;
            (closing ? rowsClosed : rows) += 1;
            // Exactly one row may open and close.
            if (rows > 1 || rowsClosed > rows)
                return false;
        } else if (!closing) {
            // A cell (td or th alike) opens only inside the single open row and not within another
            // cell.
            if (cellStart >= 0 || rows != 1 || rowsClosed != 0)
                return false;
            cellStart = m.capturedStart();
        } else {
            if (cellStart < 0)
                return false;
            found.append(Span{cellStart, m.capturedEnd() - cellStart});
            cellStart = -1;
        }
        gapStart = m.capturedEnd();
    }
    // Without the outer closing tag the report is not split.
    return false;
}

// The size of the smallest text laid out, in page units (0 without any):
// the glyphs' own, whatever set them (a font tag, a heading, a default).
double smallestText(const QTextDocument& document)
{
    double smallest = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            for (const QGlyphRun& run : it.fragment().glyphRuns()) {
                // The sizes are in page units because layOutOnPage gives the layout the page
                // device; runs without glyphs are skipped.
                const double size = run.rawFont().pixelSize();
                if (!run.glyphIndexes().isEmpty() && size > 0 && (smallest == 0 || size < smallest))
                    smallest = size;
            }
    return smallest;
}

// The content of a cell, without its own tags.
QString cellContent(const QStringRef& cell)
{
    // Drops the cell's own opening and closing tags: "<td align=\"left\">A</td>" gives "A".
    const int open = cell.indexOf('>') + 1;
    const int close = cell.lastIndexOf('<');
    return cell.mid(open, close - open).toString();
}

}  // namespace

void layOutOnPage(QTextDocument& document, const QString& html)
{
    // The page device comes before the HTML, so the text is laid out at the page's resolution.
    document.documentLayout()->setPaintDevice(pageDevice());
    document.setHtml(html);
    // No width: a line breaks only where the HTML breaks it.
    document.setTextWidth(-1);
}

QSizeF naturalSize(const QString& html)
{
    QTextDocument document;
    layOutOnPage(document, html);
    return document.size();
}

QSizeF scaledInto(const QSizeF& size, const QSizeF& room)
{
    // An empty size (no width or no height) would divide by zero below.
    if (size.isEmpty())
        return QSizeF();
    // The scale is the least of 1 and the two room ratios, and never below 0: 2000 by 1000 into
    // 1000 by 1000 gives 0.5, so 1000 by 500.
    const double scale = std::max(0.0, std::min({1.0, room.width() / size.width(), room.height() / size.height()}));
    return size * scale;
}

ReportLayout::ReportLayout(const QString& html) : m_html(html), m_table(ReportTable::read(html))
{
    if (m_table) {
        // A result table's report: measured as set out by rows.
        m_natural = m_table->size(0);
        const double smallest = m_table->smallestText();
        // Smallest text twice kLegibleUnits high gives 0.5; text no larger than kLegibleUnits
        // gives 1.
        m_legibleScale = smallest > 0 ? std::min(1.0, kLegibleUnits / smallest) : 0;
        // With fewer than two blocks there is nothing to regroup, so m_cells stays empty and only
        // the natural size counts.
        if (m_table->blockSpans().size() < 2)
            return;
        m_headEnd = m_table->headEnd();
        m_tailStart = m_table->tailStart();
        for (const ReportTable::Span& span : m_table->blockSpans())
            m_cells.append(Span{span.start, span.length});
        for (int i = 0; i < m_cells.size(); ++i)
            m_cellSizes.append(m_table->blockAlone(i));
    } else {
        QTextDocument document;
        layOutOnPage(document, html);
        m_natural = document.size();
        const double smallest = smallestText(document);
        m_legibleScale = smallest > 0 ? std::min(1.0, kLegibleUnits / smallest) : 0;
        // A failed split leaves no cells, so fit and html treat the report as one piece.
        if (!splitBlocks(html, m_headEnd, m_cells, m_tailStart)) {
            m_cells.clear();
            return;
        }
        for (const Span& cell : m_cells)
            m_cellSizes.append(naturalSize(cellContent(html.midRef(cell.start, cell.length))));
    }
    double widths = 0, tallest = 0;
    for (const QSizeF& size : m_cellSizes) {
        widths += size.width();
        tallest = std::max(tallest, size.height());
    }
    // m_cells has at least two entries here. A natural width of 3000 with blocks of 1400 and 1400
    // gives 100 per block for paddings, borders and margin.
    m_extraWidth = std::max(0.0, (m_natural.width() - widths) / m_cells.size());
    m_extraHeight = std::max(0.0, m_natural.height() - tallest);
}

ReportLayout::~ReportLayout() = default;

QSizeF ReportLayout::natural(int perRow) const
{
    // 0 and the full count are the report as made, so no new layout is measured.
    if (perRow <= 0 || perRow >= m_cells.size())
        return m_natural;
    return m_table ? m_table->size(perRow) : naturalSize(html(perRow));
}

QSizeF ReportLayout::estimate(int perRow) const
{
    const int n = m_cells.size();
    double width = 0, height = 0;
    // Block i goes to column i mod perRow and to row i div perRow. With 5 blocks at 2 per row, the
    // columns hold blocks 0, 2, 4 and 1, 3, and the rows hold 0-1, 2-3 and 4.
    for (int column = 0; column < perRow; ++column) {
        double widest = 0;
        for (int i = column; i < n; i += perRow)
            widest = std::max(widest, m_cellSizes.at(i).width());
        width += widest + m_extraWidth;
    }
    for (int first = 0; first < n; first += perRow) {
        double tallest = 0;
        for (int i = first; i < std::min(n, first + perRow); ++i)
            tallest = std::max(tallest, m_cellSizes.at(i).height());
        height += tallest + m_extraHeight;
    }
    return QSizeF(width, height);
}

ReportLayout::Fit ReportLayout::fit(const QSizeF& room) const
{
    auto scaleOf = [&](const QSizeF& size) {
        return size.isEmpty() ? 1.0 : scaledInto(size, room).width() / size.width();
    };
    // perRow 0 with the natural size's scale is the starting choice, and the answer when there are
    // no blocks.
    Fit best{0, scaleOf(m_natural)};
    if (m_cells.isEmpty())
        return best;
    // From the blocks as they are to one block a row: a layout replaces
    // the one before only when it shows the report larger.
    best.perRow = m_cells.size();
    // Counting down, only a strictly larger scale (beyond rounding) replaces the best, so among
    // equals the most blocks per row, and so the fewest rows, stay.
    for (int perRow = m_cells.size() - 1; perRow >= 1; --perRow) {
        const double scale = scaleOf(estimate(perRow));
        if (scale > best.scale * (1 + 1e-9))
            best = Fit{perRow, scale};
    }
    return best;
}

QString ReportLayout::html(int perRow) const
{
    if (perRow <= 0 || perRow >= m_cells.size())
        return m_html;
    QString html;
    // Nine characters per row for "<tr></tr>".
    html.reserve(m_html.size() + 9 * (m_cells.size() / perRow + 1));
    // The head stops after the outer opening tag and the tail starts at its closing tag, so the
    // original row tags are left out and replaced by one pair per group.
    html += m_html.leftRef(m_headEnd);
    for (int first = 0; first < m_cells.size(); first += perRow) {
        html += QLatin1String("<tr>");
        for (int i = first; i < std::min<int>(m_cells.size(), first + perRow); ++i)
            html += m_html.midRef(m_cells.at(i).start, m_cells.at(i).length);
        html += QLatin1String("</tr>");
    }
    return html + m_html.midRef(m_tailStart);
}

FittedReport fitReport(const ReportLayout& layout, const QSizeF& room)
{
    FittedReport fitted;
    fitted.perRow = layout.fit(room).perRow;
    // As many per row as there are blocks is the report as made.
    if (fitted.perRow >= layout.blockCount())
        fitted.perRow = 0;
    fitted.html = layout.html(fitted.perRow);
    const QSizeF natural = layout.natural(fitted.perRow);
    fitted.size = scaledInto(natural, room);
    // The scale is taken against the real size of the chosen HTML, not against fit's estimate.
    fitted.scale = natural.isEmpty() ? 1 : fitted.size.width() / natural.width();
    return fitted;
}

FittedReport smallestLegible(const ReportLayout& layout, const QSizeF& room)
{
    FittedReport fitted = fitReport(layout, room);
    // Without text there is no floor: as fitReport lays it out.
    if (layout.legibleScale() > 0 && fitted.scale > layout.legibleScale()) {
        // A scale of 1 with a legible scale of 0.6 shrinks the size to 0.6 of itself.
        fitted.size *= layout.legibleScale() / fitted.scale;
        fitted.scale = layout.legibleScale();
    }
    return fitted;
}

}  // namespace lumatra
