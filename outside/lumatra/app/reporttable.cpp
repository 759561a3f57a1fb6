/*
 * Reads the exact HTML the result tables write: an outer table of block tables, each with an
 * optional title row and rows of font-tagged cells. A strict character reader parses it and
 * returns null on anything else, which leaves the HTML to the rich-text engine. read parses,
 * builds one page-resolution font per family, size and weight, then calls measure to size every
 * cell and block. outer, size and blockAlone derive grid sizes for any number of blocks per row,
 * and paint draws borders and text to match. Cells of all blocks sit in one list, and each block
 * keeps the index of its first.
 */
#include "reporttable.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumatra {

// One 1-by-1 image is shared by every layout and measurement; 11811 dots per metre is the page's
// 300 per inch.
QPaintDevice* pageDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        return image;
    }();
    return &device;
}

namespace {

// HTML lengths (pixels of a 96-per-inch screen) on the page, as the
// engine takes them: whole units, the fraction dropped.
int pageUnits(int pixels)
{
    // 4 pixels give 12.5, so 12 units; 2 give 6.25, so 6; 1 gives 3.
    return int(pixels * 300.0 / 96.0);
}

const int kMargin = pageUnits(4);   // the document's margin
const int kPadding = pageUnits(2);  // cellpadding="2"

// The engine's border colours: a table stands out, its cells sink in.
const QColor kBorderLight(0xc0, 0xc0, 0xc0);
const QColor kBorderDark(0x80, 0x80, 0x80);

// Reads the tables' HTML: literal pieces, attribute values, cell text.
class Reader {
public:
    // The reader points into the characters of `html`, so the string must outlive it unchanged.
    explicit Reader(const QString& html) : m_begin(html.constData()), m_at(m_begin), m_end(m_begin + html.size()) {}

    bool atEnd() const { return m_at == m_end; }
    int position() const { return int(m_at - m_begin); }
    // The literal, taken when it comes next.
    bool take(QLatin1String literal)
    {
        // A literal that does not match is not taken: the position moves only on a whole match.
        if (m_end - m_at < literal.size())
            return false;
        for (int i = 0; i < literal.size(); ++i)
            if (m_at[i] != QLatin1Char(literal.data()[i]))
                return false;
        m_at += literal.size();
        return true;
    }
    bool peek(QLatin1String literal)
    {
        const QChar* at = m_at;
        const bool found = take(literal);
        m_at = at;
        return found;
    }
    // A whole number of at most six digits.
    bool number(int& value)
    {
        value = 0;
        int digits = 0;
        // ASCII digits only. The six-digit limit keeps the value below a million, so it cannot
        // overflow.
        while (m_at != m_end && m_at->isDigit() && m_at->unicode() < 128 && digits < 6) {
            value = value * 10 + (m_at->unicode() - '0');
            ++m_at;
            ++digits;
        }
        // A seventh digit in a row fails the number rather than splitting it: "12\"" gives 12,
        // while "1234567" gives nothing.
        return digits > 0 && (m_at == m_end || !m_at->isDigit());
    }
    // Characters up to the next `stop`, none of them `<`, `>`, quotes,
    // `;`, `,` or `&` (a font family as the tables write it).
    bool plainUpTo(QChar stop, QString& text)
    {
        const QChar* from = m_at;
        // The stop itself is left for the caller to take.
        while (m_at != m_end && *m_at != stop) {
            const ushort c = m_at->unicode();
            if (c == '<' || c == '>' || c == '"' || c == '\'' || c == ';' || c == ',' || c == '&' || c < 32)
                return false;
            ++m_at;
        }
        // Fails when no stop follows or the text would be empty.
        if (m_at == m_end || m_at == from)
            return false;
        text = QString(from, int(m_at - from));
        return true;
    }
    // A cell's text up to the next tag: the entities the tables write
    // turned back into their characters. False for text the engine would
    // change (white space other than single spaces between words, which it
    // collapses; other entities; right to left text).
    bool text(QString& text)
    {
        const QChar* from = m_at;
        bool entities = false;
        while (m_at != m_end && *m_at != QLatin1Char('<')) {
            const QChar c = *m_at;
            if (c == QLatin1Char('&'))
                entities = true;
            else if (c == QLatin1Char('>'))
                return false;
            else if (c.isSpace()) {
                // A space is allowed only singly and between two other characters: "a b" reads,
                // while " a", "a  b" and "a " do not.
                if (c != QLatin1Char(' ') || m_at == from || m_at + 1 == m_end || m_at[1].isSpace() ||
                    m_at[1] == QLatin1Char('<'))
                    return false;
            } else if (c.unicode() >= 0x0590 && (c.direction() == QChar::DirR || c.direction() == QChar::DirAL ||
                                                 c.direction() == QChar::DirRLE || c.direction() == QChar::DirRLO ||
                                                 c.direction() == QChar::DirRLI)) {
                // Right-to-left text is refused; its directions are checked only from U+0590 up.
                return false;
            } else if (c.unicode() < 32 || c.isSurrogate() || c.category() == QChar::Other_Format) {
                // Control characters, surrogates (and so anything outside the basic plane) and
                // format characters are refused too.
                return false;
            }
            ++m_at;
        }
        text = QString(from, int(m_at - from));
        // Text without an ampersand is taken as it stands.
        if (!entities)
            return true;
        static const struct {
            QLatin1String entity;
            QChar character;
        } kEntities[] = {{QLatin1String("&amp;"), QLatin1Char('&')},   {QLatin1String("&quot;"), QLatin1Char('"')},
                         {QLatin1String("&lt;"), QLatin1Char('<')},    {QLatin1String("&gt;"), QLatin1Char('>')},
                         {QLatin1String("&apos;"), QLatin1Char('\'')}};
        QString plain;
        plain.reserve(text.size());
        for (int i = 0; i < text.size();) {
            if (text.at(i) != QLatin1Char('&')) {
                plain += text.at(i++);
                continue;
            }
            bool known = false;
            for (const auto& e : kEntities)
                if (text.midRef(i, e.entity.size()) == e.entity) {
                    plain += e.character;
                    i += e.entity.size();
                    known = true;
                    break;
                }
            // An ampersand that starts none of the five entities, including one at the very end,
            // refuses the text.
            if (!known)
                return false;
        }
        text = plain;
        return true;
    }

private:
    const QChar* m_begin;
    const QChar* m_at;
    const QChar* m_end;
};

// The attributes of a block table's cell as the tables write them.
struct CellTag {
    int align = 0;
    int columnSpan = 1;
};

// Reads "<td" and its attributes in any order, each at most once, written exactly with one leading
// space and double quotes; any other attribute fails.
bool readCellTag(Reader& r, CellTag& tag)
{
    if (!r.take(QLatin1String("<td")))
        return false;
    bool align = false, rowSpan = false, columnSpan = false;
    for (;;) {
        if (r.take(QLatin1String(">")))
            return align;
        if (!align && r.take(QLatin1String(" align=\""))) {
            align = true;
            if (r.take(QLatin1String("left\"")))
                tag.align = Qt::AlignLeft;
            else if (r.take(QLatin1String("right\"")))
                tag.align = Qt::AlignRight;
            else if (r.take(QLatin1String("center\"")))
                tag.align = Qt::AlignHCenter;
            else
                return false;
        } else if (!rowSpan && r.take(QLatin1String(" rowspan=\"1\""))) {
            rowSpan = true;
        } else if (!columnSpan && r.take(QLatin1String(" colspan=\""))) {
            columnSpan = true;
            // colspan must be a number of at least 1, followed by its closing quote.
            if (!r.number(tag.columnSpan) || tag.columnSpan < 1 || !r.take(QLatin1String("\"")))
                return false;
        } else {
            return false;
        }
    }
}

// A table's border attribute: 0 or 1 (the tables write no other).
bool readBorder(Reader& r, int& border)
{
    // A border of 2 or more is refused, so the only border widths are 0 and 3 units.
    return r.take(QLatin1String("<table border=\"")) && r.number(border) && border <= 1 &&
           r.take(QLatin1String("\""));
}

}  // namespace

std::unique_ptr<ReportTable> ReportTable::read(const QString& html)
{
    std::unique_ptr<ReportTable> table(new ReportTable);
    Reader r(html);
    // Fonts by their family, size and weight.
    struct FontKey {
        QString family;
        int points;
        bool bold;
    };
    QVector<FontKey> keys;
    // Each distinct family, size and weight gets one index, the one of its first use, found by a
    // linear search.
    auto fontOf = [&](const QString& family, int points, bool bold) {
        for (int i = 0; i < keys.size(); ++i)
            if (keys.at(i).points == points && keys.at(i).bold == bold && keys.at(i).family == family)
                return i;
        keys.append(FontKey{family, points, bold});
        return keys.size() - 1;
    };
    // A cell's content: its text in its font. A title cell may be left
    // open, as the tables wrote it before (its row's end closes it, for
    // the engine too).
    auto readContent = [&](Cell& cell, bool mayStayOpen) {
        int points = 0;
        QString family;
        // The font tag must read exactly so, with a positive point size; the family runs to the
        // closing quote.
        if (!r.take(QLatin1String("<font style=\"font-size: ")) || !r.number(points) || points < 1 ||
            !r.take(QLatin1String("pt; font-family: ")) || !r.plainUpTo(QLatin1Char('"'), family) ||
            !r.take(QLatin1String("\">")))
            return false;
        const bool bold = r.take(QLatin1String("<b>"));
        if (!r.text(cell.text) || (bold && !r.take(QLatin1String("</b>"))) || !r.take(QLatin1String("</font>")) ||
            !(r.take(QLatin1String("</td>")) || (mayStayOpen && r.peek(QLatin1String("</tr>")))))
            return false;
        const int font = fontOf(family.trimmed(), points, bold);
        // A cell stores its font in one byte, so a 257th distinct font refuses the whole table.
        if (font > 255)
            return false;
        cell.font = quint8(font);
        return true;
    };
    auto readBlock = [&](Block& block) {
        if (!readBorder(r, block.border) || !r.take(QLatin1String(" cellspacing=\"0\" cellpadding=\"2\">")))
            return false;
        // Cells of all blocks go into one list in order, the title first and then row by row; the
        // block keeps the index of its first.
        block.firstCell = table->m_cells.size();
        // The title: a first row of one cell across the columns.
        int titleSpan = 0;
        // Peeked, so that a first row without a colspan cell is read below as an ordinary row.
        if (r.peek(QLatin1String("<tr><td colspan=\""))) {
            r.take(QLatin1String("<tr>"));
            CellTag tag;
            Cell cell;
            if (!readCellTag(r, tag) || !readContent(cell, true) || !r.take(QLatin1String("</tr>")))
                return false;
            cell.align = quint8(tag.align);
            table->m_cells.append(cell);
            block.title = true;
            titleSpan = tag.columnSpan;
        }
        while (r.take(QLatin1String("<tr>"))) {
            int cells = 0;
            while (!r.take(QLatin1String("</tr>"))) {
                CellTag tag;
                Cell cell;
                // Body cells may not span columns.
                if (!readCellTag(r, tag) || !readContent(cell, false) || tag.columnSpan > 1)
                    return false;
                cell.align = quint8(tag.align);
                table->m_cells.append(cell);
                ++cells;
            }
            if (cells == 0)
                return false;
            // The first row fixes the block's column count, and every later row must match it.
            if (block.columns == 0)
                block.columns = cells;
            else if (cells != block.columns)
                return false;
            ++block.rows;
        }
        // Across as many columns as the rows have, and no other span.
        if (block.title && titleSpan != block.columns)
            return false;
        // A block needs at least one row besides its title.
        return block.rows > 0 && r.take(QLatin1String("</table>"));
    };

    if (!readBorder(r, table->m_outerBorder) ||
        !r.take(QLatin1String(" frame=\"box\" rules=\"none\" cellspacing=\"0\" cellpadding=\"2\">")))
        return nullptr;
    // The HTML before this position, the outer opening tag included, is kept as is when blocks are
    // regrouped.
    table->m_headEnd = r.position();
    int outerRows = 0, lastRow = 0;
    while (r.take(QLatin1String("<tr>"))) {
        int cells = 0;
        while (!r.take(QLatin1String("</tr>"))) {
            const int start = r.position();
            Block block;
            if (!r.take(QLatin1String("<td>")) || !readBlock(block) || !r.take(QLatin1String("</td>")))
                return nullptr;
            table->m_blocks.append(block);
            // Each outer cell's whole text, from its "<td>" to its "</td>", kept for regrouping.
            table->m_spans.append(Span{start, r.position() - start});
            ++cells;
        }
        // Only the last outer row may be shorter. Rows of 3, 3, 2 read, while 3, 2, 3 fail at the
        // third because the row before was short.
        if (cells == 0 || (outerRows > 0 && lastRow != table->m_givenPerRow))
            return nullptr;
        if (outerRows == 0)
            table->m_givenPerRow = cells;
        else if (cells > table->m_givenPerRow)
            return nullptr;
        lastRow = cells;
        ++outerRows;
    }
    table->m_tailStart = r.position();
    // Nothing may follow the outer table, not even white space.
    if (outerRows == 0 || !r.take(QLatin1String("</table>")) || !r.atEnd())
        return nullptr;
    // With more than one outer row there are no spans, so ReportLayout leaves the blocks as they
    // are.
    if (outerRows > 1)
        table->m_spans.clear();

    // An empty cell has a line of the document's font, not of its own.
    {
        const QFontMetricsF metrics(QFont(QFont(), pageDevice()), pageDevice());
        // Rounded up to a whole unit, as each font's line height is below.
        table->m_emptyLine = int(std::ceil(metrics.ascent() + metrics.descent()));
    }
    for (const FontKey& key : keys) {
        QFont font;
        font.setFamily(key.family);
        font.setPointSize(key.points);
        font.setWeight(key.bold ? QFont::Bold : QFont::Normal);
        Font f;
        // Bound to the page device, so metrics and layouts use its resolution.
        f.font = QFont(font, pageDevice());
        const QFontMetricsF metrics(f.font, pageDevice());
        f.lineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
        table->m_fonts.append(f);
    }
    // Fails when a block has a column without any text, and the table is then refused.
    if (!table->measure())
        return nullptr;
    return table;
}

bool ReportTable::measure()
{
    QVector<bool> used(m_fonts.size());
    for (Cell& cell : m_cells) {
        if (cell.text.isEmpty())
            continue;
        // Measured as the engine lays its line out: a last glyph reaching
        // past its advance (an f) widens the column, while the text is
        // aligned by its advance.
        QTextLayout layout(cell.text, m_fonts.at(cell.font).font, pageDevice());
        layout.setCacheEnabled(false);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // Both the natural width and the advance are kept in 64ths of a unit, rounded.
        cell.width64 = int(std::round(line.naturalTextWidth() * 64));
        cell.advance64 = int(std::round(line.horizontalAdvance() * 64));
        // Only fonts used by non-empty cells count toward the smallest text.
        used[cell.font] = true;
    }
    m_smallest = 0;
    for (int i = 0; i < m_fonts.size(); ++i)
        if (used.at(i)) {
            // Points become page units at 300 per inch: 10 points give about 41.7 units.
            const double size = m_fonts.at(i).font.pointSizeF() * 300 / 72;
            m_smallest = m_smallest == 0 ? size : std::min(m_smallest, size);
        }
    const auto lineOf = [&](const Cell& cell) {
        // An empty cell takes the document font's line height, whatever its own font.
        return cell.text.isEmpty() ? m_emptyLine : m_fonts.at(cell.font).lineHeight;
    };
    for (Block& block : m_blocks) {
        QVector<int> widths(block.columns, 0);  // content, in units
        block.rowHeights.fill(0, block.rows);
        // The cell pointer walks this block's cells in the order read appended them.
        const Cell* cell = m_cells.constData() + block.firstCell;
        // The title's width with its paddings shared among the columns as
        // the engine shares it: to each in turn what is left over the
        // columns left, in 64ths of a unit (the fraction dropped), then
        // rounded up to a whole unit.
        QVector<int> shares(block.columns, 0);
        if (block.title) {
            block.titleHeight = lineOf(*cell);
            qint64 rest64 = cell->width64 + 2 * kPadding * 64;
            // Once rest64 reaches 0, the remaining columns get no share.
            for (int column = 0; column < block.columns && rest64 > 0; ++column) {
                // A title 100 units wide with padding 6 gives rest64 7168 over 3 columns. The
                // shares are 38, then 37 and 37, 112 units in all.
                shares[column] = int((rest64 / (block.columns - column) + 63) / 64);
                rest64 -= shares.at(column) * qint64(64);
            }
            ++cell;
        }
        for (int row = 0; row < block.rows; ++row)
            for (int column = 0; column < block.columns; ++column, ++cell) {
                block.rowHeights[row] = std::max(block.rowHeights.at(row), lineOf(*cell));
                // Rounded up to a whole unit.
                widths[column] = std::max(widths.at(column), (cell->width64 + 63) / 64);
            }
        // A column without any text is as wide as the engine's least.
        for (int w : widths)
            if (w == 0)
                return false;
        // Each column as wide as its widest text rounded up, or as its share
        // where that is wider.
        const int border = pageUnits(block.border);
        block.columnEdges.resize(block.columns + 1);
        // Each column adds its content and paddings, or its title share where wider, plus its
        // cells' border on both sides; the first edge sits inside the table's own border. With
        // border 1 (3 units), padding 6 and text 50 units wide, a column takes 50 + 12 + 6 = 68.
        block.columnEdges[0] = border;
        for (int column = 0; column < block.columns; ++column)
            block.columnEdges[column + 1] = block.columnEdges.at(column) +
                                            std::max(widths.at(column) + 2 * kPadding, shares.at(column)) + 2 * border;
        // The table's right border follows the last edge.
        block.width = block.columnEdges.last() + border;
        // The table's top and bottom border, then each row's paddings and its cells' borders above
        // and below.
        block.height = 2 * border;
        if (block.title)
            block.height += block.titleHeight + 2 * kPadding + 2 * border;
        for (int h : block.rowHeights)
            block.height += h + 2 * kPadding + 2 * border;
    }
    return true;
}

ReportTable::Outer ReportTable::outer(int perRow) const
{
    const int n = m_blocks.size();
    // Out-of-range counts fall back to the layout as read.
    if (perRow <= 0 || perRow > n)
        perRow = m_givenPerRow;
    Outer o;
    o.columnWidths.fill(0, perRow);
    // Rounded up: 5 blocks at 2 per row need 3 rows.
    o.rowHeights.fill(0, (n + perRow - 1) / perRow);
    for (int i = 0; i < n; ++i) {
        // Each grid column is as wide as its widest block, and each row as tall as its tallest.
        int& w = o.columnWidths[i % perRow];
        int& h = o.rowHeights[i / perRow];
        w = std::max(w, m_blocks.at(i).width);
        h = std::max(h, m_blocks.at(i).height);
    }
    const int border = pageUnits(m_outerBorder);
    o.width = 2 * border;
    for (int w : o.columnWidths)
        o.width += w + 2 * kPadding + 2 * border;
    o.height = 2 * border;
    for (int h : o.rowHeights)
        o.height += h + 2 * kPadding + 2 * border;
    return o;
}

QSizeF ReportTable::size(int perRow) const
{
    const Outer o = outer(perRow);
    // The document margin on every side.
    return QSizeF(o.width + 2 * kMargin, o.height + 2 * kMargin);
}

QSizeF ReportTable::blockAlone(int block) const
{
    const Block& b = m_blocks.at(block);
    // A block measured as if it were the whole document, for ReportLayout's estimates.
    return QSizeF(b.width + 2 * kMargin, b.height + 2 * kMargin);
}

namespace {

// A border of the engine: its four sides as filled rectangles, the left
// and top in one colour, the right and bottom in the other.
void drawBorder(QPainter& painter, const QRectF& box, double width, const QColor& leftTop,
                const QColor& rightBottom)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height(), b = width;
    // The left strip runs the full height and the top strip reaches the right edge, so the
    // top-right and bottom-left corners take leftTop's colour; the right strip fits between the
    // top and bottom strips.
    painter.fillRect(QRectF(x, y, b, h), leftTop);
    painter.fillRect(QRectF(x + b, y, w - b, b), leftTop);
    painter.fillRect(QRectF(x + w - b, y + b, b, h - 2 * b), rightBottom);
    painter.fillRect(QRectF(x + b, y + h - b, w - b, b), rightBottom);
}

}  // namespace

void ReportTable::paint(QPainter& painter, int perRow, const QRectF& exposed) const
{
    const Outer o = outer(perRow);
    // Normalised here as outer does, so the loop's columns match o.columnWidths.
    if (perRow <= 0 || perRow > m_blocks.size())
        perRow = m_givenPerRow;
    const int border = pageUnits(m_outerBorder);
    const QRectF table(kMargin, kMargin, o.width, o.height);
    // Nothing is painted when the exposed area misses the table.
    if (!exposed.intersects(table))
        return;
    painter.save();
    // The pen takes the palette's text colour, which the text drawn below uses.
    painter.setPen(QGuiApplication::palette().color(QPalette::Text));
    // The outer table stands out (light top and left); its cells below sink in (dark top and
    // left).
    if (border > 0)
        drawBorder(painter, table, border, kBorderLight, kBorderDark);
    double y = kMargin + border;
    for (int row = 0; row < o.rowHeights.size(); ++row) {
        const double height = o.rowHeights.at(row) + 2 * kPadding + 2 * border;
        double x = kMargin + border;
        for (int column = 0; column < perRow; ++column) {
            const int i = row * perRow + column;
            const double width = o.columnWidths.at(column) + 2 * kPadding + 2 * border;
            const QRectF box(x, y, width, height);
            if (box.intersects(exposed)) {
                if (border > 0)
                    drawBorder(painter, box, border, kBorderDark, kBorderLight);
                // Grid cells past the last block, in a short last row, get a border but no block.
                // A block starts inside its grid cell's border and padding.
                if (i < m_blocks.size())
                    paintBlock(painter, m_blocks.at(i), QPointF(x + border + kPadding, y + border + kPadding),
                               exposed);
            }
            x += width;
        }
        y += height;
    }
    painter.restore();
}

void ReportTable::paintBlock(QPainter& painter, const Block& block, const QPointF& at, const QRectF& exposed) const
{
    const int border = pageUnits(block.border);
    const QRectF table(at, QSizeF(block.width, block.height));
    if (!exposed.intersects(table))
        return;
    if (border > 0)
        drawBorder(painter, table, border, kBorderLight, kBorderDark);
    const Cell* cell = m_cells.constData() + block.firstCell;
    double y = at.y() + border;
    if (block.title) {
        // Across the columns.
        const QRectF box(at.x() + border, y, block.width - 2 * border, block.titleHeight + 2 * kPadding + 2 * border);
        // The title box spans all columns between the block's borders.
        if (box.intersects(exposed))
            paintCell(painter, *cell, box, border);
        ++cell;
        y += box.height();
    }
    for (int row = 0; row < block.rows; ++row) {
        const int cells = block.columns;
        const double height = block.rowHeights.at(row) + 2 * kPadding + 2 * border;
        // Rows below the exposed area end the loop. Rows above it are skipped, with the cell
        // pointer moved past their cells so it stays in step.
        if (y > exposed.bottom())
            break;
        if (y + height < exposed.top()) {
            cell += cells;
            y += height;
            continue;
        }
        for (int column = 0; column < cells; ++column, ++cell) {
            const int x = block.columnEdges.at(column);
            // A cell box runs from its column edge to the next, so it includes its own borders and
            // paddings.
            const QRectF box(at.x() + x, y, block.columnEdges.at(column + 1) - x, height);
            if (box.intersects(exposed))
                paintCell(painter, *cell, box, border);
        }
        y += height;
    }
}

void ReportTable::paintCell(QPainter& painter, const Cell& cell, const QRectF& box, int border) const
{
    if (border > 0)
        drawBorder(painter, box, border, kBorderDark, kBorderLight);
    if (cell.text.isEmpty())
        return;
    // The text's place in its cell, in 64ths of a unit as the engine has it.
    const int content64 = int(box.width() - 2 * kPadding - 2 * border) * 64;
    int offset64 = 0;
    // Text is aligned by its advance, and left-aligned text stays at offset 0. With content 100
    // units (6400) and advance64 3200, right alignment gives 3200 and centring gives 1600.
    if (cell.align == Qt::AlignRight)
        offset64 = content64 - cell.advance64;
    else if (cell.align == Qt::AlignHCenter)
        offset64 = (content64 - cell.advance64) / 2;
    QTextLayout layout(cell.text, m_fonts.at(cell.font).font, pageDevice());
    layout.setCacheEnabled(false);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Drawn at the content's top-left, inside border and padding, shifted by the offset.
    layout.draw(&painter, QPointF(box.x() + border + kPadding + offset64 / 64.0, box.y() + border + kPadding));
}

}  // namespace lumatra
