// Where new items go on the page (PageRoom) and how a report is laid out
// for the room it gets (ReportLayout): every cell on one line, the blocks
// of a long list regrouped where that shows it larger, never scaled up.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <QPainter>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>

#include "document.h"
#include "kstest.h"
#include "hostcommands.h"
#include "hostwindow.h"
#include "pageitems.h"
#include "pageroom.h"
#include "paintrecord.h"
#include "reportlayout.h"
#include "reporttable.h"

namespace {

using lumatra::PageRoom;

constexpr double k = PageRoom::kCell;

// ---- PageRoom ------------------------------------------------------------------

TEST(PageRoom, FirstFreePlaceRowByRowBesideThenBelow)
{
    // A page of 20 x 20 cells; places are cell corners, items keep the
    // margin clear around them.
    const QSizeF page(20 * k, 20 * k);
    const QSizeF size(5 * k, 4 * k);
    const double m = PageRoom::kMargin;
    struct Case {
        const char* name;
        QList<QRectF> taken;
        QRectF area;
        bool found;
        QPointF at;
    };
    const Case cases[] = {
        {"empty page: its corner", {}, QRectF(QPointF(0, 0), page), true, QPointF(0, 0)},
        {"beside an item in the corner", {QRectF(0, 0, 10 * k, 6 * k)}, QRectF(QPointF(0, 0), page), true,
         QPointF(11 * k, 0)},
        {"below a row as wide as the page", {QRectF(0, 0, 20 * k, 6 * k)}, QRectF(QPointF(0, 0), page), true,
         QPointF(0, 7 * k)},
        {"within the area only (the part in sight)", {}, QRectF(3.5 * k, 2.5 * k, 6 * k, 5 * k), true,
         QPointF(4 * k, 3 * k)},
        {"an area too small for it", {}, QRectF(0, 0, 4 * k, 10 * k), false, QPointF()},
        {"a gap narrower than the size plus margins",
         {QRectF(0, 0, 8 * k, 20 * k), QRectF(8 * k + 2 * m + 5 * k - 1, 0, 20 * k, 20 * k)},
         QRectF(QPointF(0, 0), page), false, QPointF()},
        {"a gap just wide enough", {QRectF(0, 0, 8 * k - m, 20 * k), QRectF(14 * k + m, 0, 6 * k, 20 * k)},
         QRectF(QPointF(0, 0), page), true, QPointF(8 * k, 0)},
        {"an item on the page's right edge", {QRectF(16 * k, 0, 4 * k, 20 * k)}, QRectF(QPointF(0, 0), page), true,
         QPointF(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRoom room(page, c.taken);
        QPointF at(-1, -1);
        ASSERT_EQ(room.firstFree(size, c.area, at), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(room.isFree(QRectF(at, size)));
        for (const QRectF& t : c.taken)
            EXPECT_FALSE(QRectF(at, size).intersects(t));
    }
}

TEST(PageRoom, NoRoomGivesThePlaceCoveringLeast)
{
    const QSizeF page(20 * k, 20 * k);
    // A page full but for its lowest five rows, which a 6-row item cannot
    // fit: it goes to the bottom, covering one row of the item above.
    const PageRoom room(page, {QRectF(0, 0, 20 * k, 15 * k - PageRoom::kMargin - 1)});
    QPointF at;
    EXPECT_FALSE(room.firstFree(QSizeF(10 * k, 6 * k), QRectF(QPointF(0, 0), page), at));
    EXPECT_EQ(room.leastCovered(QSizeF(10 * k, 6 * k)), QPointF(0, 14 * k));
    // Larger than the page: its corner.
    EXPECT_EQ(room.leastCovered(QSizeF(30 * k, 30 * k)), QPointF(0, 0));
}

TEST(PageRoom, FreeRectsAreAsLargeAsTheyCanBe)
{
    // One small item in the top row: the free space is the columns left
    // and right of it, full height, and everything below it, full width.
    const QSizeF page(20 * k, 20 * k);
    const double m = PageRoom::kMargin;
    const PageRoom room(page, {QRectF(8 * k + m, m, 2 * k - 2 * m, 2 * k - 2 * m)});
    const QList<QRectF> rects = room.freeRects();
    EXPECT_TRUE(rects.contains(QRectF(0, 0, 8 * k, 20 * k)));
    EXPECT_TRUE(rects.contains(QRectF(10 * k, 0, 10 * k, 20 * k)));
    EXPECT_TRUE(rects.contains(QRectF(0, 2 * k, 20 * k, 18 * k)));
    for (const QRectF& r : rects)
        EXPECT_TRUE(room.isFree(r)) << r.x() << " " << r.y() << " " << r.width() << " " << r.height();
    // In the order places are tried: by their top, then their left.
    for (int i = 1; i < rects.size(); ++i)
        EXPECT_TRUE(rects[i - 1].top() < rects[i].top() ||
                    (rects[i - 1].top() == rects[i].top() && rects[i - 1].left() <= rects[i].left()));
}

// Many new items that no free place holds together go one by one, each
// into the room the items before it left: one room for all of them, each
// taken into it once placed (a room made anew from every item for each
// placement cost the number of items squared). The rooms made do not grow
// with the number of items, and the first ones placed cover none of the
// others.
TEST(PagePlacement, ManyItemsShareOneRoom)
{
    struct Placed {
        int rooms = 0;
        QList<QRectF> rects;
    };
    auto place = [](int count) {
        lumatra::LumatraWindow window;
        QString error;
        lumatra::DocumentData empty;
        empty.pageWidth = 2480;
        empty.pageHeight = 3508;
        EXPECT_TRUE(window.openDocumentData(lumatra::serializeDocument(empty), error)) << error.toStdString();
        TCanvasItemList boxes;
        // In one row far wider than the page: together they fit nowhere.
        for (int i = 0; i < count; ++i)
            boxes << new lumatra::BoxItem(RectangleItemType, QStringLiteral("Rectangle"),
                                          QRectF(800.0 * i, 0, 700, 500));
        const int before = PageRoom::madeCount();
        window.executeCommand(new lumatra::PlaceItemsCommand(window, window.page(), boxes));
        Placed placed;
        placed.rooms = PageRoom::madeCount() - before;
        for (TCanvasItem* b : boxes)
            placed.rects << b->geometry().boundingRect();
        return placed;
    };
    const Placed few = place(30);
    const Placed many = place(120);
    EXPECT_EQ(many.rooms, few.rooms);
    EXPECT_LE(many.rooms, 20);
    // A page of 2480 x 3508 holds 3 x 6 of them with their margins.
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(many.rects[i].intersects(many.rects[j])) << i << " " << j;
}

const QString kCaffeine = QStringLiteral(KS_SOURCE_DIR "/../../tindrel/data/molfiles/caffeine.mol");

// A window on an empty A4 page.
std::unique_ptr<lumatra::LumatraWindow> emptyPageWindow()
{
    auto window = std::make_unique<lumatra::LumatraWindow>();
    lumatra::DocumentData empty;
    empty.pageWidth = 2480;
    empty.pageHeight = 3508;
    QString error;
    EXPECT_TRUE(window->openDocumentData(lumatra::serializeDocument(empty), error)) << error.toStdString();
    return window;
}

QRectF extentOf(const TCanvasItem* item)
{
    return item->itemMatrix().map(item->geometry()).boundingRect();
}

// Molecule files added one at a time (the command line's): the page (18
// molecules clear of each other) fills, and the rest go where they cover
// least. However many there are, the rooms made stay the same few.
TEST(PagePlacement, MoleculesAddedOneAtATimeShareOneRoom)
{
    auto roomsFor = [](int count) {
        auto window = emptyPageWindow();
        QString error;
        const int before = PageRoom::madeCount();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(window->addMolecule(kCaffeine, error)) << error.toStdString();
        EXPECT_EQ(window->allItems().size(), count);
        return PageRoom::madeCount() - before;
    };
    const int few = roomsFor(10);
    const int many = roomsFor(60);
    EXPECT_EQ(many, few);
    EXPECT_LE(many, 2);
}

// The room kept from one placement to the next holds what a room made
// anew holds, whatever changed the page in between: every molecule added
// goes where a room made anew from every item places it.
TEST(PagePlacement, KeptRoomFollowsEveryChangeOfThePage)
{
    auto window = emptyPageWindow();
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeine, error)) << error.toStdString();
    // The first goes where it was made: its rectangle as made.
    const QRectF made = extentOf(window->allItems().first());
    auto add = [&](const std::string& after) {
        // Where a room made anew places it.
        QPointF expected = made.topLeft();
        const PageRoom anew = window->placement().pageRoom({});
        if (!anew.isFree(made))
            window->placement().findRoomIn(anew, made.size(), expected);
        double top = 0;
        for (const TCanvasItem* i : window->allItems())
            top = std::max(top, i->z());
        ASSERT_TRUE(window->addMolecule(kCaffeine, error)) << error.toStdString();
        EXPECT_EQ(extentOf(window->allItems().last()).topLeft(), expected) << "after " << after;
        EXPECT_GT(window->allItems().last()->z(), top) << "on top, after " << after;
        ASSERT_NE(window->placement().keptRoom(), nullptr) << after;
        EXPECT_EQ(window->placement().keptRoom()->freeRects(), window->placement().pageRoom({}).freeRects())
            << "after " << after;
    };
    for (int i = 0; i < 5; ++i)
        add("adding molecules");
    auto nth = [&](int n) { return window->allItems().at(n); };
    TCanvasItem* second = nth(1);
    TCanvasItem* third = nth(2);
    const struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a move", [&] { window->moveItems(TCanvasItemList(second), QPointF(0, 2000)); }},
        {"a delete",
         [&] {
             window->setSelectedItems(TCanvasItemList(third));
             window->action(QStringLiteral("editDelete"))->trigger();
         }},
        {"its undo", [&] { window->undoStack()->undo(); }},
        {"its redo", [&] { window->undoStack()->redo(); }},
        {"the delete and the move undone",
         [&] {
             window->undoStack()->undo();
             window->undoStack()->undo();
         }},
        {"a move by hand, no command", [&] { nth(0)->moveBy(1200, 1500); }},
        {"a molecule deleted outright", [&] { delete nth(3); }},
        {"boxes placed by a command",
         [&] {
             window->executeCommand(new lumatra::PlaceItemsCommand(
                 *window, window->page(),
                 {new lumatra::BoxItem(RectangleItemType, QStringLiteral("Rectangle"), QRectF(0, 0, 900, 700)),
                  new lumatra::BoxItem(RectangleItemType, QStringLiteral("Rectangle"), QRectF(0, 0, 300, 300))}));
         }},
        {"the document saved and opened again", [&] {
             const QString path = QString::fromStdString(ks::test::tempDir() + "/page.lmd");
             ASSERT_TRUE(window->saveDocument(path, error)) << error.toStdString();
             ASSERT_TRUE(window->openDocument(path, error)) << error.toStdString();
         }},
    };
    for (const Step& step : steps) {
        step.change();
        add(step.name);
        add(std::string(step.name) + ", then another");
    }
}

// ---- ReportLayout --------------------------------------------------------------

// A block of a report as the result tables write it: a title row, a
// header row and `rows` rows of cells.
QString block(int rows, const QStringList& cells)
{
    QString html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td colspan=\"4\" "
                   "align=\"center\">Elemental Composition</td></tr><tr><td align=\"center\"></td>";
    for (const char* name : {"Formula", "m/z", "Error (ppm)"})
        html += QStringLiteral("<td align=\"center\"><b>%1</b></td>").arg(name);
    html += "</tr>";
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr><td align=\"left\">%1</td>").arg(r + 1);
        for (const QString& c : cells)
            html += QStringLiteral("<td align=\"right\">%1</td>").arg(c);
        html += "</tr>";
    }
    return html + "</table>";
}

// Blocks side by side in one row of an outer table.
QString sideBySide(int blocks, int rows)
{
    QString html = "<table border=\"1\" frame=\"box\" rules=\"none\" cellspacing=\"0\" cellpadding=\"2\"><tr>";
    for (int b = 0; b < blocks; ++b)
        html += "<td>" + block(rows, {"C33H40N2O9", "609.28066", "-0.25"}) + "</td>";
    return html + "</tr></table>";
}

// Lines of the laid-out text that are not the first of their block: a
// cell broken inside a word adds one.
int brokenLines(const QString& html)
{
    QTextDocument document;
    lumatra::layOutOnPage(document, html);
    int broken = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        if (b.layout())
            broken += std::max(0, b.layout()->lineCount() - 1);
    return broken;
}

// The outer table's rows in the HTML (blocks regrouped into rows).
int outerRows(const QString& html)
{
    // Each block's own rows follow its "<table"; the outer ones are the
    // "<tr><td><table" starts.
    return html.count("<tr><td><table");
}

TEST(ReportLayout, EveryCellOnOneLineAndTheReportWithinTheRoom)
{
    const QSizeF page(lumatra::kPageWidth, lumatra::kPageHeight);
    struct Case {
        const char* name;
        QString html;
        QSizeF room;
        int rowsOfBlocks;  // outer rows after regrouping (0: no blocks, -1: more than one)
        bool scaledDown;
    };
    const QString prose = QString("The quick brown fox jumps over the lazy dog. ").repeated(12);
    const Case cases[] = {
        {"one short block: as it is", sideBySide(1, 10), page, 0, false},
        {"two blocks that fit side by side", sideBySide(2, 17), page, 1, false},
        {"eighteen blocks of a long list, on the page", sideBySide(18, 29), page, -1, true},
        {"eighteen blocks in a room wider than high", sideBySide(18, 29), QSizeF(7000, 1650), -1, true},
        {"a line of prose wider than the page", "<p>" + prose + "</p>", page, 0, true},
        {"a cell left open: no regrouping", "<table><tr><td>a<td>b</td></tr></table>", page, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lumatra::ReportLayout layout(c.html);
        const lumatra::FittedReport fitted = lumatra::fitReport(layout, c.room);
        EXPECT_EQ(brokenLines(fitted.html), 0);
        if (c.rowsOfBlocks < 0)
            EXPECT_GT(outerRows(fitted.html), 1);
        else if (c.rowsOfBlocks)
            EXPECT_EQ(outerRows(fitted.html), c.rowsOfBlocks);
        else
            EXPECT_EQ(fitted.html, c.html);
        // Within the room, as large as the text where it fits, the shape of
        // the text laid out.
        const QSizeF natural = lumatra::naturalSize(fitted.html);
        EXPECT_LE(fitted.size.width(), c.room.width() + 1e-6);
        EXPECT_LE(fitted.size.height(), c.room.height() + 1e-6);
        EXPECT_NEAR(fitted.size.width() / natural.width(), fitted.size.height() / natural.height(), 1e-9);
        if (c.scaledDown)
            EXPECT_LT(fitted.size.width(), natural.width() - 1);
        else
            EXPECT_EQ(fitted.size, natural);
    }
}

// The grouping chosen shows the report at least as large as any other,
// each measured whole.
TEST(ReportLayout, ChosenGroupingShowsTheReportLargest)
{
    const QString html = sideBySide(12, 15);
    const lumatra::ReportLayout layout(html);
    ASSERT_EQ(layout.blockCount(), 12);
    for (const QSizeF room : {QSizeF(2480, 3508), QSizeF(2480, 1100)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(room.width()).arg(room.height()).toStdString());
        const double chosen = lumatra::fitReport(layout, room).size.width() /
                              lumatra::naturalSize(layout.html(layout.fit(room).perRow)).width();
        for (int perRow = 1; perRow <= 12; ++perRow) {
            const QSizeF natural = lumatra::naturalSize(layout.html(perRow));
            const double scale = lumatra::scaledInto(natural, room).width() / natural.width();
            EXPECT_LE(scale, chosen * 1.03) << perRow << " side by side";
        }
    }
}

// The legible scale follows the smallest text the report holds, however it
// is set: 12-point text may shrink to half, 6-point text not at all,
// 24-point text to a quarter; a report without text has none.
TEST(ReportLayout, LegibleScaleFollowsTheSmallestText)
{
    struct Case {
        const char* name;
        QString html;
        double legible;
    };
    const Case cases[] = {
        {"a block at the default 12 points", sideBySide(1, 5), 0.5},
        {"12 points with a 6-point note", block(3, {"C8H10N4O2"}) + "<p><span style=\"font-size:6pt\">note</span></p>", 1.0},
        {"all 24 points", "<p><span style=\"font-size:24pt\">Caffeine</span></p>", 0.25},
        {"a 3-point cell: never scaled up", "<p><span style=\"font-size:3pt\">tiny</span></p>", 1.0},
        {"no text", "<table><tr><td></td></tr></table>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const lumatra::ReportLayout layout(c.html);
        EXPECT_NEAR(layout.legibleScale(), c.legible, 0.02);
    }
}

// The smallest legible size on a roomy page is the legible scale of the
// text; a room smaller than that wins.
TEST(ReportLayout, SmallestLegibleStopsAtTheLegibleScale)
{
    const lumatra::ReportLayout layout(sideBySide(1, 10));
    const QSizeF natural = layout.natural();
    ASSERT_NEAR(layout.legibleScale(), 0.5, 0.02);
    const lumatra::FittedReport roomy = lumatra::smallestLegible(layout, QSizeF(lumatra::kPageWidth, lumatra::kPageHeight));
    EXPECT_NEAR(roomy.scale, layout.legibleScale(), 1e-9);
    EXPECT_NEAR(roomy.size.width(), natural.width() * layout.legibleScale(), 1e-6);
    EXPECT_NEAR(roomy.size.height(), natural.height() * layout.legibleScale(), 1e-6);
    const QSizeF small = natural * 0.2;
    const lumatra::FittedReport cramped = lumatra::smallestLegible(layout, small);
    EXPECT_NEAR(cramped.scale, 0.2, 1e-6);
    EXPECT_LE(cramped.size.width(), small.width() + 1e-6);
    // A report without text has no floor: it keeps its size, not none.
    const lumatra::ReportLayout empty(QStringLiteral("<table border=\"1\" cellpadding=\"20\"><tr><td></td></tr></table>"));
    ASSERT_EQ(empty.legibleScale(), 0);
    ASSERT_FALSE(empty.natural().isEmpty());
    const QSizeF page(lumatra::kPageWidth, lumatra::kPageHeight);
    EXPECT_EQ(lumatra::smallestLegible(empty, page).size, lumatra::fitReport(empty, page).size);
}

// ---- ReportTable ---------------------------------------------------------------

// A report as the result tables write it (tbasetablereport.cpp): blocks of
// at most 30 rows side by side, each a header row and rows of cells in the
// font of a <font> tag, or regrouped with `perRow` blocks in each row of the
// outer table.
struct TableReport {
    int frame = 1;    // the outer table's border
    int borders = 0;  // the blocks' borders
    bool boldHeaders = false;
    bool numbering = true;
    int points = 12;
    QString family = QFont().family();
    int rows = 5;
    int perRow = 0;  // 0: every block in one row
    QString note;    // a cell of the third row, as written
    bool titled = false;
    QString title;  // across the columns of each block, as written
    bool titleOpen = false;  // its cell left open to the row's end
};

QString tableReport(const TableReport& t)
{
    const auto font = [&](const QString& text, bool bold) {
        return QStringLiteral("<font style=\"font-size: %1pt; font-family: %2\">%3</font>")
            .arg(t.points)
            .arg(t.family, bold ? "<b>" + text + "</b>" : text);
    };
    QStringList blocks;
    for (int first = 0; first < t.rows; first += 30) {
        QString html = QStringLiteral("<td><table border=\"%1\" cellspacing=\"0\" cellpadding=\"2\">").arg(t.borders);
        if (t.titled)
            html += QStringLiteral("<tr><td colspan=\"%1\" align=\"center\">").arg(t.numbering ? 4 : 3) +
                    font(t.title, t.boldHeaders) + (t.titleOpen ? "</tr>" : "</td></tr>");
        html += "<tr>";
        if (t.numbering)
            html += "<td align=\"center\">" + font("", t.boldHeaders) + "</td>";
        for (const char* name : {"m/z", "Intensity", "Rel. Abundance"})
            html += "<td align=\"center\">" + font(name, t.boldHeaders) + "</td>";
        html += "</tr>";
        for (int row = first; row < std::min(t.rows, first + 30); ++row) {
            html += "<tr>";
            if (t.numbering)
                html += "<td align=\"left\" rowspan=\"1\">" + font(QString::number(row + 1), false) + "</td>";
            const QString cells[] = {QString::number(100 + 13.7 * row, 'f', 3),
                                     QString::number(1000.25 * (row % 3) + 7, 'f', 3),
                                     row == 2 && !t.note.isEmpty() ? t.note : row % 7 ? "N/ A" : "R &amp; D"};
            for (int c = 0; c < 3; ++c)
                html += QStringLiteral("<td align=\"%1\" rowspan=\"1\">").arg(c == 2 ? "center" : "right") +
                        font(cells[c], false) + "</td>";
            html += "</tr>";
        }
        blocks << html + "</table></td>";
    }
    QString html = QStringLiteral("<table border=\"%1\" frame=\"box\" rules=\"none\" cellspacing=\"0\" "
                                  "cellpadding=\"2\">")
                       .arg(t.frame);
    const int perRow = t.perRow > 0 ? t.perRow : blocks.size();
    for (int first = 0; first < blocks.size(); first += perRow)
        html += "<tr>" + blocks.mid(first, perRow).join(QString()) + "</tr>";
    return html + "</table>";
}

// Texts drawn (text, baseline, size, weight) and rectangles filled, in the
// order drawn; rectangles sorted, as the engine fills a cell's border
// before or after its neighbour's.
std::string drawing(painttest::RecordingEngine& drawn)
{
    QStringList texts, fills;
    for (const painttest::DrawnText& t : drawn.texts)
        texts << QStringLiteral("%1 at %2, %3 (%4 units, weight %5)")
                     .arg(t.text)
                     .arg(t.baseline.x(), 0, 'f', 4)
                     .arg(t.baseline.y(), 0, 'f', 4)
                     .arg(t.pixelSize)
                     .arg(t.weight);
    for (const painttest::DrawnRect& r : drawn.fills)
        fills << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(r.rect.x())
                     .arg(r.rect.y())
                     .arg(r.rect.width())
                     .arg(r.rect.height())
                     .arg(r.color.name());
    fills.sort();
    return (texts + fills).join("\n").toStdString();
}

// The report read and set out by rows: the same size as the rich-text
// engine lays it out, the same texts drawn at the same places in the same
// fonts, the same borders filled; each block alone and the blocks regrouped
// measured as the engine measures their HTML.
void expectSetOutAsTheEngine(const QString& html, int points)
{
    const std::unique_ptr<lumatra::ReportTable> table = lumatra::ReportTable::read(html);
    ASSERT_NE(table, nullptr);
    QTextDocument document;
    lumatra::layOutOnPage(document, html);
    EXPECT_EQ(table->size(0), document.size());
    painttest::RecordingDevice engine, rows;
    {
        QPainter painter(&engine);
        document.drawContents(&painter, QRectF(QPointF(0, 0), document.size()));
    }
    {
        QPainter painter(&rows);
        table->paint(painter, 0, QRectF(QPointF(0, 0), table->size(0)));
    }
    ASSERT_FALSE(engine.drawn().texts.isEmpty());
    EXPECT_EQ(drawing(rows.drawn()), drawing(engine.drawn()));
    // Each block alone, as the layout measures it for regrouping.
    for (int i = 0; i < table->blockSpans().size(); ++i) {
        const lumatra::ReportTable::Span span = table->blockSpans().at(i);
        const QString cell = html.mid(span.start, span.length);
        const int open = cell.indexOf('>') + 1;
        EXPECT_EQ(table->blockAlone(i), lumatra::naturalSize(cell.mid(open, cell.lastIndexOf('<') - open))) << i;
    }
    // Regrouped, the size of the HTML the layout gives for it.
    const lumatra::ReportLayout layout(html);
    EXPECT_EQ(layout.table() != nullptr, true);
    EXPECT_EQ(layout.natural(), document.size());
    EXPECT_DOUBLE_EQ(layout.legibleScale(), std::min(1.0, lumatra::kLegibleUnits / (points * 300.0 / 72)));
    for (int perRow = 1; perRow < layout.blockCount(); ++perRow)
        EXPECT_EQ(layout.natural(perRow), lumatra::naturalSize(layout.html(perRow))) << perRow << " a row";
}

// Reports as the tables write them, set out by rows as the engine sets
// them out.
TEST(ReportTable, SetsTheReportOutAsTheRichTextEngineDoes)
{
    struct Case {
        const char* name;
        TableReport report;
    };
    const auto with = [](std::function<void(TableReport&)> change) {
        TableReport t;
        change(t);
        return t;
    };
    const Case cases[] = {
        {"as the tables write it", TableReport()},
        {"no frame", with([](TableReport& t) { t.frame = 0; })},
        {"borders, bold headers", with([](TableReport& t) { t.borders = 1; t.boldHeaders = true; })},
        {"no numbering, three blocks", with([](TableReport& t) { t.numbering = false; t.rows = 65; })},
        {"6 points: the empty corner has the document font's line",
         with([](TableReport& t) { t.points = 6; })},
        {"24 points of another family, borders, no frame",
         with([](TableReport& t) { t.points = 24; t.family = "DejaVu Serif"; t.borders = 1; t.frame = 0; t.rows = 31; })},
        {"regrouped two a row", with([](TableReport& t) { t.rows = 100; t.perRow = 2; })},
        {"regrouped three a row, the last row short, borders",
         with([](TableReport& t) { t.rows = 95; t.perRow = 3; t.borders = 1; })},
        {"entities and a wide cell", with([](TableReport& t) { t.note = "&lt;C8H10N4O2&gt; &quot;caffeine&apos;s&quot;"; })},
        {"a cell ending in an f: the column as wide as its ink, the text placed by its advance",
         with([](TableReport& t) { t.note = "caffeine, the peak of"; })},
        // A title across the columns shares its width among them.
        {"a short title", with([](TableReport& t) { t.titled = true; t.title = "Peaks"; })},
        {"an empty title, bold headers", with([](TableReport& t) { t.titled = true; t.boldHeaders = true; })},
        {"a title wider than the columns, borders, bold",
         with([](TableReport& t) {
             t.titled = true;
             t.title = "Mass Peaks of the spectrum at 12.345 min, scan 1234 of the run";
             t.borders = 1;
             t.boldHeaders = true;
         })},
        {"a title wider than some columns, ending in an f, borders",
         with([](TableReport& t) { t.titled = true; t.title = "Mass Peaks Table of"; t.borders = 1; })},
        {"a title over three columns, three blocks, entities",
         with([](TableReport& t) {
             t.titled = true;
             t.title = "Peaks &amp; &quot;masses&quot; of the spectrum";
             t.numbering = false;
             t.rows = 65;
         })},
        {"a title, 24 points of another family, regrouped two a row",
         with([](TableReport& t) {
             t.titled = true;
             t.title = "Peaks of caffeine, a long enough title";
             t.points = 24;
             t.family = "DejaVu Serif";
             t.rows = 95;
             t.perRow = 2;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSetOutAsTheEngine(tableReport(c.report), c.report.points);
    }
}

// A title cell left open to its row's end, as documents from elsewhere
// hold the tables' reports: set out by rows as well (it went to the engine
// before, 2,000 rows taking seconds), as the engine sets it out, and as the
// same report with the cell closed.
TEST(ReportTable, ReadsATitleCellLeftOpen)
{
    struct Case {
        const char* name;
        TableReport report;
    };
    const auto titled = [](std::function<void(TableReport&)> change) {
        TableReport t;
        t.titled = true;
        t.titleOpen = true;
        t.title = "Mass Peaks Table";
        change(t);
        return t;
    };
    const Case cases[] = {
        {"bold, as the tables write it", titled([](TableReport& t) { t.boldHeaders = true; })},
        {"plain, borders", titled([](TableReport& t) { t.borders = 1; })},
        {"wider than the columns, three blocks, no numbering",
         titled([](TableReport& t) {
             t.title = "Mass Peaks of the spectrum at 12.345 min, scan 1234 of the run";
             t.numbering = false;
             t.rows = 65;
         })},
        {"empty, regrouped two a row", titled([](TableReport& t) { t.title.clear(); t.rows = 95; t.perRow = 2; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString open = tableReport(c.report);
        ASSERT_TRUE(open.contains("</font></tr>"));
        expectSetOutAsTheEngine(open, c.report.points);
        TableReport closed = c.report;
        closed.titleOpen = false;
        const auto a = lumatra::ReportTable::read(open), b = lumatra::ReportTable::read(tableReport(closed));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->size(0), b->size(0));
    }
}

// Titles of every length from one character to wider than the columns,
// with and without borders: each column's share of the title rounded as
// the engine rounds it.
TEST(ReportTable, SharesATitleAmongTheColumnsAsTheRichTextEngineDoes)
{
    const QString words = "Mass Peaks Table of the spectrum at 12.345 min, scan 1234 of the run";
    for (int length = 1; length <= words.size(); ++length) {
        if (words.at(length - 1) == ' ')
            continue;  // the engine drops a trailing space: not read
        SCOPED_TRACE(words.left(length).toStdString());
        TableReport t;
        t.titled = true;
        t.title = words.left(length);
        t.borders = length % 2;
        t.numbering = length % 3 != 0;
        expectSetOutAsTheEngine(tableReport(t), t.points);
    }
}

// Only a part of the report exposed: only the rows meeting it are drawn,
// as the whole report draws them.
TEST(ReportTable, DrawsOnlyTheRowsExposed)
{
    TableReport t;
    t.rows = 300;
    t.perRow = 2;
    const std::unique_ptr<lumatra::ReportTable> table = lumatra::ReportTable::read(tableReport(t));
    ASSERT_NE(table, nullptr);
    const QSizeF size = table->size(0);
    painttest::RecordingDevice whole, strip;
    {
        QPainter painter(&whole);
        table->paint(painter, 0, QRectF(QPointF(0, 0), size));
    }
    const QRectF exposed(0, size.height() / 2, size.width() / 3, 64);
    {
        QPainter painter(&strip);
        table->paint(painter, 0, exposed);
    }
    const int all = whole.drawn().texts.size();
    const int drawn = strip.drawn().texts.size();
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, all / 20);
    // Each text drawn for the strip is drawn where the whole report has it,
    // and every text of the whole report within the strip is among them.
    QSet<QString> wholeTexts;
    for (const painttest::DrawnText& text : whole.drawn().texts)
        wholeTexts << QStringLiteral("%1 %2 %3").arg(text.text).arg(text.baseline.x()).arg(text.baseline.y());
    for (const painttest::DrawnText& text : strip.drawn().texts)
        EXPECT_TRUE(wholeTexts.contains(QStringLiteral("%1 %2 %3").arg(text.text).arg(text.baseline.x()).arg(text.baseline.y())))
            << text.text.toStdString();
    int inside = 0;
    for (const painttest::DrawnText& text : whole.drawn().texts)
        if (exposed.adjusted(0, 20, 0, -20).contains(text.baseline))
            ++inside;
    EXPECT_GE(drawn, inside);
}

// Text in the tables' 12-point font.
QString font12(const QString& text)
{
    return QStringLiteral("<font style=\"font-size: 12pt; font-family: %1\">%2</font>").arg(QFont().family(), text);
}

TableReport withNote(const QString& note)
{
    TableReport t;
    t.note = note;
    return t;
}

// Whatever the tables do not write is left to the rich-text engine: the
// layout measures it there, as before.
TEST(ReportTable, LeavesOtherHtmlToTheEngine)
{
    const QString report = tableReport(TableReport());
    struct Case {
        const char* name;
        QString html;
    };
    const Case cases[] = {
        {"a title without the tables' font",
         QString(report).replace("<tr><td align=\"center\">",
                                 "<tr><td colspan=\"4\" align=\"center\">Peaks</td></tr><tr><td align=\"center\">")},
        {"an open title cell with more after it",
         QString(report).replace("<tr><td align=\"center\">", "<tr><td colspan=\"4\" align=\"center\">" +
                                                                  font12("Peaks") + "x</tr><tr><td align=\"center\">")},
        {"a row's cell left open",
         QString(report).replace("</font></td></tr><tr><td align=\"left\" rowspan=\"1\">",
                                 "</font></tr><tr><td align=\"left\" rowspan=\"1\">")},
        {"a title across some of the columns",
         QString(report).replace("<tr><td align=\"center\">", "<tr><td colspan=\"3\" align=\"center\">" + font12("Peaks") +
                                                                  "</td></tr><tr><td align=\"center\">")},
        {"a span below the first row",
         QString(report).replace("</tr><tr><td align=\"left\" rowspan=\"1\">",
                                 "</tr><tr><td colspan=\"4\" align=\"center\">" + font12("Peaks") +
                                     "</td></tr><tr><td align=\"left\" rowspan=\"1\">")},
        {"a cell of two lines", tableReport(withNote("two<br/>lines"))},
        {"two spaces the engine collapses", tableReport(withNote("a  b"))},
        {"an entity the tables do not write", tableReport(withNote("&nbsp;"))},
        {"right to left text", tableReport(withNote(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd")))},
        {"a font of pixels (no point size)", QString(report).replace("font-size: 12pt", "font-size: -1pt")},
        {"a border of two", QString(report).replace("<table border=\"0\"", "<table border=\"2\"")},
        {"a block cut short", report.left(report.size() - 20)},
        {"text after the table", report + "<p>more</p>"},
        {"a molecule match's values", "<div border=\"1\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
                                      "<tr><td>Formula:</td><td>C8H10N4O2</td></tr></table></div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumatra::ReportTable::read(c.html), nullptr);
        const lumatra::ReportLayout layout(c.html);
        EXPECT_EQ(layout.table(), nullptr);
        EXPECT_EQ(layout.natural(), lumatra::naturalSize(c.html));
    }
}

}  // namespace
