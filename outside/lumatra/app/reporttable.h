// A result table's report set out by rows, without the rich-text engine.
//
// The tables write their report as an outer table whose cells are blocks
// of rows side by side, each block a table of one-line cells in the fonts
// of `<font style="font-size: Npt; font-family: F">` (bold within `<b>`).
// Laid out by the rich-text engine at the page's resolution, such a report
// of 1,000 rows takes seconds and hundreds of megabytes; this reader sets
// the same cells out at the same places (the engine's rules for such
// tables: whole units of the page for margins, paddings and borders, each
// column as wide as its widest text rounded up, each row as high as its
// tallest line), measuring each text once, and paints the rows a painter
// exposes, in the engine's colours and fonts.
//
// A block's title (a first row of one cell across all the columns, its
// cell closed or, as the tables wrote it before and documents keep it,
// left open to the row's end) widens
// the columns as the engine does: its width, paddings included, shared
// among them in turn (to each what is left over the columns left, rounded
// up to a whole unit), each column as wide as its share or its widest
// text, whichever is wider.
//
// Any other HTML (a cell across some of the columns, a cell of two lines,
// right to left text, attributes or entities the tables do not write) is
// not read: the rich-text engine lays it out.
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QPaintDevice;
class QPainter;

namespace lumatra {

class ReportTable {
public:
    // The report read from its HTML; null where the HTML is not of that
    // form. The outer table's rows hold the blocks in order: one row as the
    // tables write it, or rows of as many blocks (the last fewer) as a
    // regrouped report keeps.
    static std::unique_ptr<ReportTable> read(const QString& html);

    int blockCount() const { return m_blocks.size(); }
    // Blocks side by side in the HTML as read.
    int givenPerRow() const { return m_givenPerRow; }
    // The outer table's row as written, when it is one: where each block's
    // cell starts and ends in the HTML (its <td> to its </td>), and where
    // the outer table's opening tag ends and its closing tag starts.
    struct Span {
        int start = 0;
        int length = 0;
    };
    const QVector<Span>& blockSpans() const { return m_spans; }
    int headEnd() const { return m_headEnd; }
    int tailStart() const { return m_tailStart; }

    // The size of the report laid out on the page with `perRow` blocks side
    // by side (0: as read), margins included, as the engine gives it.
    QSizeF size(int perRow) const;
    // The size of one block laid out alone on the page, margins included.
    QSizeF blockAlone(int block) const;
    // The size of the smallest text, in page units (0 without any text).
    double smallestText() const { return m_smallest; }

    // Paints the report with `perRow` blocks side by side (0: as read) from
    // (0, 0), in page units, drawing only what meets `exposed` (in the same
    // units).
    void paint(QPainter& painter, int perRow, const QRectF& exposed) const;

private:
    struct Font {
        QFont font;  // resolved for the page's resolution
        int lineHeight = 0;
    };
    struct Cell {
        QString text;
        int width64 = 0;    // natural width (ink included), in 64ths of a unit
        int advance64 = 0;  // advance, in 64ths of a unit
        quint8 font = 0;
        quint8 align = 0;  // Qt::AlignLeft, AlignRight or AlignHCenter
    };
    struct Block {
        int border = 0;  // the block table's border, in units
        int columns = 0;
        int rows = 0;        // rows of columns, below the title
        bool title = false;  // a first row of one cell across the columns
        int firstCell = 0;   // the title's, when there is one
        int titleHeight = 0;      // content height, in units
        // Where each column's cells start and the last ends, in units from
        // the block's left (whole units, as the engine places them).
        QVector<int> columnEdges;
        QVector<int> rowHeights;  // content heights, in units
        int width = 0;              // the block table's outer size
        int height = 0;
    };
    struct Outer {
        QVector<int> columnWidths;  // cell contents (blocks)
        QVector<int> rowHeights;
        int width = 0;
        int height = 0;
    };

    ReportTable() = default;
    bool measure();
    Outer outer(int perRow) const;
    void paintBlock(QPainter& painter, const Block& block, const QPointF& at, const QRectF& exposed) const;
    // A cell's border and text in the box (border included) it fills.
    void paintCell(QPainter& painter, const Cell& cell, const QRectF& box, int border) const;

    int m_outerBorder = 0;
    int m_givenPerRow = 0;
    int m_headEnd = 0;
    int m_tailStart = 0;
    double m_smallest = 0;
    int m_emptyLine = 0;
    QVector<Font> m_fonts;
    QVector<Cell> m_cells;
    QVector<Block> m_blocks;
    QVector<Span> m_spans;
};

// The page's resolution (300 per inch), for measuring and laying out text
// as it is printed: reports and their measures share this one device.
QPaintDevice* pageDevice();

}  // namespace lumatra
