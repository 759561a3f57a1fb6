// The user's work kept, by hand on the shown window: a report saved and
// opened again at its size, a long report on the page with every cell on
// one line, the question before a changed document is set aside, one undo
// step per pan drag, one Copy key for the dock or page in focus, no
// crosshair left behind when the pointer leaves the view, page items
// selected, moved and deleted, and a table's report set out by rows.
#include "byhand.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QGlyphRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include "iplugins.h"
#include "itemrecord.h"
#include "paintrecord.h"
#include "reportlayout.h"
#include "tdatastream.h"

namespace byhand {

namespace {

// Type and page rectangle of every item, lowest first.
std::string geometries(lumatra::LumatraWindow& window)
{
    QStringList found;
    for (TCanvasItem* i : window.page().itemsByZ()) {
        const QRectF r = i->geometry().boundingRect();
        found << QStringLiteral("%1 [%2, %3, %4, %5]")
                     .arg(i->rtti())
                     .arg(r.x(), 0, 'f', 3)
                     .arg(r.y(), 0, 'f', 3)
                     .arg(r.width(), 0, 'f', 3)
                     .arg(r.height(), 0, 'f', 3);
    }
    return found.join("; ").toStdString();
}

// Lines of the item's text that are not the first of their block, as it
// is painted: a cell broken inside a word adds one.
int brokenLines(const lumatra::HostTextItem& item)
{
    const QTextDocument& document = item.layout();
    int broken = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        if (b.layout())
            broken += std::max(0, b.layout()->lineCount() - 1);
    return broken;
}

// The smallest text of a report as painted, in page units: its glyphs'
// size as laid out times the scale of the item's rectangle. On paper (300
// units per inch) 6 points are 25 units.
constexpr double kSixPointsOnThePage = 6.0 * 300 / 72;
double smallestPaintedText(const lumatra::HostTextItem& item)
{
    const QTextDocument& document = item.layout();
    double smallest = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            for (const QGlyphRun& run : it.fragment().glyphRuns())
                if (!run.glyphIndexes().isEmpty() && (smallest == 0 || run.rawFont().pixelSize() < smallest))
                    smallest = run.rawFont().pixelSize();
    return smallest * item.geometry().boundingRect().width() / document.size().width();
}

// A box painted red all over: what a report over it must hide.
class RedBox : public lumatra::BoxItem {
public:
    explicit RedBox(const QRectF& rect) : BoxItem(RectangleItemType, QStringLiteral("Rectangle"), rect) {}
    ~RedBox() override { hide(); }

protected:
    void paintBox(QPainter& painter, const QRectF& rect) override { painter.fillRect(rect, Qt::red); }
};

// The items of every plot: what a view command changes.
QJsonArray plotsOnThePage(lumatra::LumatraWindow& window)
{
    QJsonArray plots;
    for (const QJsonValue& v : window.stateDump().value("items").toArray())
        plots.append(v.toObject().value("plots"));
    return plots;
}

}  // namespace

class WorkByHand : public WindowByHand {
protected:
    // A report of the peaks table (its dock's Report button): the item it
    // put on the page.
    lumatra::HostTextItem* peaksReport()
    {
        window->showDock("MassPeaksTable", true);
        QToolButton* button = dockButton("MassPeaksTable", "MassPeaksTable::action_Report");
        if (!button)
            return nullptr;
        const TCanvasItemList before = window->allItems();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        const TCanvasItemList added = itemsAdded(before);
        return added.size() == 1 && added.first()->rtti() == TextItemType
                   ? static_cast<lumatra::HostTextItem*>(added.first())
                   : nullptr;
    }
    // The Report button of a result table's dock: the items it put on the
    // page.
    TCanvasItemList report(const char* dock)
    {
        window->showDock(dock, true);
        QToolButton* button = dockButton(dock, QStringLiteral("%1::action_Report").arg(dock));
        if (!button)
            return {};
        const TCanvasItemList before = window->allItems();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        return itemsAdded(before);
    }
    // Red boxes on the page (no step of the undo stack).
    TCanvasItemList redBoxes(const QList<QRectF>& rects)
    {
        TCanvasItemList boxes;
        for (const QRectF& r : rects)
            boxes << new RedBox(r);
        window->page().putOnTop(boxes);
        window->itemsChanged();
        return boxes;
    }
    // The pixels of the view within the item's rectangle (inside its edge,
    // which blends with what is around) that differ from the item painted
    // alone on the page's white, as the view paints it: what shows through.
    int seenThrough(TCanvasItem* item)
    {
        QApplication::processEvents();
        const QImage shown = view->grab().toImage();
        QImage alone(shown.size(), shown.format());
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.translate(window->view()->origin());
            painter.scale(window->view()->scale(), window->view()->scale());
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            item->draw(painter);
        }
        const QRectF r = item->geometry().boundingRect();
        const double s = window->view()->scale();
        const QRect inside = QRectF(r.topLeft() * s + QPointF(window->view()->origin()), r.size() * s)
                                 .toAlignedRect()
                                 .adjusted(3, 3, -3, -3) &
                             shown.rect();
        int seen = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor a(shown.pixel(x, y)), b(alone.pixel(x, y));
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                    ++seen;
            }
        return seen;
    }
    // A report as a printed page shows it: every cell on one line, on the
    // page, its text no smaller than 6 points, or, where the whole page
    // shows it smaller, as large as the page allows; below no item it
    // meets.
    void expectReadable(lumatra::HostTextItem* report)
    {
        EXPECT_EQ(brokenLines(*report), 0);
        const QRectF rect = report->geometry().boundingRect();
        EXPECT_TRUE(QRectF(window->page().rect()).contains(rect))
            << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
        if (smallestPaintedText(*report) < kSixPointsOnThePage - 1e-6) {
            EXPECT_TRUE(rect.width() > lumatra::kPageWidth - 1 || rect.height() > lumatra::kPageHeight - 1)
                << "smaller than legible: " << rect.width() << " x " << rect.height();
        }
        EXPECT_EQ(above(report), "");
    }
    // The caffeine molecule added from its molfile (as --molecule adds it).
    TCanvasItem* caffeineAdded()
    {
        QString error;
        EXPECT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
        return window->allItems().firstOfType(MoleculeItemType);
    }
    // The items a new item's rectangle meets that are above it.
    std::string above(TCanvasItem* item)
    {
        QStringList found;
        for (TCanvasItem* other : window->allItems())
            if (other != item && other->z() >= item->z() &&
                QRectF(other->boundingRect()).intersects(QRectF(item->boundingRect())))
                found << QString::number(other->rtti());
        return found.join(", ").toStdString();
    }
};

// ---- a report saved and opened again ------------------------------------------

TEST_F(WorkByHand, ReportSavedAndOpenedAgainComesBackAtItsSize)
{
    lumatra::HostTextItem* report = peaksReport();
    ASSERT_NE(report, nullptr);
    const QString html = report->html();
    const std::string saved = geometries(*window);
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/docs";
    ASSERT_TRUE(QDir().mkpath(dir));
    typeInNextFileDialog(dir, "report");
    fileEntry("fileSave");
    ks::test::finishModalAnswers();
    ASSERT_TRUE(QFileInfo::exists(dir + "/report.lmd"));
    // Saved: File, Open asks nothing and opens it in place of the page.
    typeInNextFileDialog(dir, "report.lmd");
    fileEntry("fileOpen");
    ks::test::finishModalAnswers();
    EXPECT_EQ(window->documentPath(), dir + "/report.lmd");
    EXPECT_EQ(geometries(*window), saved);
    TCanvasItemList texts;
    for (TCanvasItem* i : window->allItems())
        if (i->rtti() == TextItemType)
            texts << i;
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(static_cast<lumatra::HostTextItem*>(texts.first())->html(), html);
    shot("report-reopened");
}

// ---- a document opened: shown from its top ---------------------------------------------

// Two documents saved; the page scrolled down a page: File, Open of the
// other shows it from its top, as a fresh start does.
TEST_F(WorkByHand, DocumentOpenedIsShownFromItsTop)
{
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/two";
    ASSERT_TRUE(QDir().mkpath(dir));
    QString error;
    ASSERT_TRUE(window->saveDocument(dir + "/first.lmd", error)) << error.toStdString();
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    ASSERT_TRUE(window->saveDocument(dir + "/second.lmd", error)) << error.toStdString();
    auto* scroll = window->findChild<QScrollArea*>("pageScroll");
    ASSERT_NE(scroll, nullptr);
    for (const char* name : {"first.lmd", "second.lmd"}) {
        SCOPED_TRACE(name);
        scrollDownAPage();
        ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
        ASSERT_GT(visiblePage().top(), 0);
        typeInNextFileDialog(dir, name);
        fileEntry("fileOpen");
        ks::test::finishModalAnswers();
        ASSERT_EQ(window->documentPath(), dir + "/" + name);
        QApplication::processEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(visiblePage().top(), 0);
        EXPECT_EQ(visiblePage().left(), 0);
    }
}

// ---- a long report: every cell on one line, the whole item on the page ---------

// A run of five centroid scans of 400 lines each: its spectrum's peaks
// table holds 400 rows, which its report lays out as 14 blocks side by
// side, five times as wide as the page.
class LongReportByHand : public WorkByHand {
protected:
    QString dataset() override
    {
        const QString path = QString::fromStdString(ks::test::tempDir()) + "/many_peaks.txt";
        QString text = "Synthetic run: many lines per scan\nWritten by the test\n";
        for (int scan = 1; scan <= 5; ++scan) {
            text += QStringLiteral("Scan %1, retention time = %2\nmany lines, scan %1\n")
                        .arg(scan)
                        .arg(0.1 * scan, 0, 'f', 3);
            for (int line = 0; line < 400; ++line)
                text += QStringLiteral("%1\t%2\n")
                            .arg(100.0 + 2.5031 * line, 0, 'f', 4)
                            .arg(1000.0 + 37 * ((line * 7919) % 101) + 500 * scan, 0, 'f', 2);
        }
        ks::test::writeFile(path.toStdString(), text.toStdString());
        return path;
    }
};

TEST_F(LongReportByHand, EveryCellOnOneLineAndTheWholeItemOnThePage)
{
    // A click on the spectrum (the item's lower plot) makes it the plot
    // whose peaks the table lists.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    lumatra::HostTextItem* report = peaksReport();
    ASSERT_NE(report, nullptr);
    ASSERT_GE(tableOf("MassPeaksTable")->rowCount(), 300);
    EXPECT_EQ(brokenLines(*report), 0);
    const QRectF rect = report->geometry().boundingRect();
    EXPECT_TRUE(QRectF(window->page().rect()).contains(rect))
        << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
    // Painted whole: the rectangle has the shape of the text laid out.
    const QSizeF natural = report->layout().size();
    EXPECT_NEAR(rect.width() / natural.width(), rect.height() / natural.height(), 1e-6);
    // Its 12-point text shows legibly on no free part of the page, nor on
    // the whole page: as large as the page allows, over the mass item.
    EXPECT_LT(smallestPaintedText(*report), kSixPointsOnThePage);
    expectReadable(report);
    shot("long-report");
    // Saved and opened again at the size it got.
    const std::string saved = geometries(*window);
    const QString doc = QString::fromStdString(ks::test::tempDir()) + "/long.lmd";
    QString error;
    ASSERT_TRUE(window->saveDocument(doc, error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(doc, error)) << error.toStdString();
    EXPECT_EQ(geometries(*window), saved);
}

// The same report in a document whose record keeps no rectangle (written
// before rectangles were stored, or by another writer), opened with File,
// Open: it comes at the size a new report of its text takes on the page,
// every cell on one line, painted whole, and a save keeps that size.
// Before, its text as made was scaled into the page: a strip as wide as
// the page and a fifth of its height.
TEST_F(LongReportByHand, ReportWithoutAStoredRectangleOpensAsANewReport)
{
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    lumatra::HostTextItem* made = peaksReport();
    ASSERT_NE(made, nullptr);
    const QString html = made->report().html(0);
    lumatra::HostTextItem unsized(html, made->type(), made->subtype(), QRectF());
    unsized.setOwnerPlugin(made->ownerPlugin());
    lumatra::DocumentData data;
    data.pageWidth = lumatra::kPageWidth;
    data.pageHeight = lumatra::kPageHeight;
    lumatra::DocumentItem entry;
    entry.type = unsized.rtti();
    entry.pluginId = made->pluginId();
    {
        TDataStream s(&entry.record, QIODevice::WriteOnly);
        writeItemRecord(s, unsized);
    }
    data.items << entry;
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/unsized";
    ASSERT_TRUE(QDir().mkpath(dir));
    ks::test::writeFile((dir + "/old.lmd").toStdString(), lumatra::serializeDocument(data).toStdString());
    window->undoStack()->setClean();
    typeInNextFileDialog(dir, "old.lmd");
    fileEntry("fileOpen");
    ks::test::finishModalAnswers();
    ASSERT_EQ(window->documentPath(), dir + "/old.lmd");
    ASSERT_EQ(window->allItems().size(), 1);
    ASSERT_EQ(window->allItems().first()->rtti(), TextItemType);
    auto* opened = static_cast<lumatra::HostTextItem*>(window->allItems().first());
    const QSizeF asNew = lumatra::fitReport(lumatra::ReportLayout(html), QSizeF(lumatra::kPageWidth, lumatra::kPageHeight)).size;
    const QRectF rect = opened->geometry().boundingRect();
    EXPECT_NEAR(rect.width(), asNew.width(), 1e-6);
    EXPECT_NEAR(rect.height(), asNew.height(), 1e-6);
    EXPECT_EQ(brokenLines(*opened), 0);
    EXPECT_TRUE(QRectF(window->page().rect()).contains(rect))
        << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
    const QSizeF natural = opened->layout().size();
    EXPECT_NEAR(rect.width() / natural.width(), rect.height() / natural.height(), 1e-6);
    // Saved (now with its rectangle) and opened again: as it was shown.
    const std::string shown = geometries(*window);
    QString error;
    ASSERT_TRUE(window->saveDocument(dir + "/again.lmd", error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(dir + "/again.lmd", error)) << error.toStdString();
    EXPECT_EQ(geometries(*window), shown);
}

// The real orange ChemStation run: the spectrum's peak list (522 rows) and
// the composition at the spectrum's base peak reported, every cell on one
// line, on the page, legible as far as the page allows.
class OrangeRunByHand : public WorkByHand {
protected:
    void SetUp() override
    {
        if (!ks::test::haveRealData())
            GTEST_SKIP() << "no real data folder";
        WorkByHand::SetUp();
    }
    QString dataset() override
    {
        return QString::fromStdString(ks::test::realData("chemstation-ms/rainbow-orange.D"));
    }
};

TEST_F(OrangeRunByHand, ReportsBreakNoCellAndStayReadable)
{
    // The composition first: the peak list, as large as the page, goes
    // over the plots.
    chooseMode("modeElementComposition");
    composeAtTheBasePeak();
    chooseMode("modeNone");
    ASSERT_GT(tableOf("MassElementCompositionTable")->rowCount(), 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    lumatra::HostTextItem* peaks = peaksReport();
    ASSERT_NE(peaks, nullptr);
    EXPECT_GE(tableOf("MassPeaksTable")->rowCount(), 500);
    {
        SCOPED_TRACE("the peak list");
        expectReadable(peaks);
    }
    const TCanvasItemList added = report("MassElementCompositionTable");
    ASSERT_EQ(added.size(), 1);
    auto* composition = dynamic_cast<lumatra::HostTextItem*>(added.first());
    ASSERT_NE(composition, nullptr);
    {
        SCOPED_TRACE("the composition");
        expectReadable(composition);
    }
    shot("orange-reports");
}

// The main job's run of the orange run (caffeine on the page, the demo
// script: the composition at the spectrum's base peak and the match), then
// the reports of the chromatogram's peaks, of the composition and of the
// match, by their buttons. The page has room for the match's molecule and
// values together, the values shrunk: they cover nothing; no report is
// smaller than legible or below another item.
TEST_F(OrangeRunByHand, DemoReportsLegibleTheMatchCoveringNothing)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    ASSERT_TRUE(window->runScript(QStringLiteral(KS_SOURCE_DIR "/../samples/demo.js"), error))
        << error.toStdString();
    QApplication::processEvents();
    ASSERT_GT(tableOf("MassElementCompositionTable")->rowCount(), 0);
    ASSERT_GT(tableOf("MassMolMatchTable")->rowCount(), 0);
    ASSERT_GT(tableOf("MassPeaksTable")->rowCount(), 0);
    ASSERT_LT(tableOf("MassPeaksTable")->rowCount(), 100);
    QList<lumatra::HostTextItem*> reports;
    TCanvasItemList match;
    for (const char* dock : {"MassPeaksTable", "MassElementCompositionTable", "MassMolMatchTable"}) {
        SCOPED_TRACE(dock);
        const TCanvasItemList added = report(dock);
        ASSERT_FALSE(added.isEmpty());
        for (TCanvasItem* i : added)
            if (auto* text = dynamic_cast<lumatra::HostTextItem*>(i)) {
                expectReadable(text);
                EXPECT_GE(smallestPaintedText(*text), kSixPointsOnThePage - 1e-6);
                reports << text;
            }
        match = added;
    }
    ASSERT_EQ(reports.size(), 3);
    shot("orange-demo-reports");
    EXPECT_EQ(overlaps(match), "");
}

// ---- new items where room is left, reports legible and on top ----------------------

// A molecule match's report (the molecule's copy above its values) where
// the room left is a column narrower than the values: together in it,
// the values shrunk, still legible, rather than over another item.
TEST_F(WorkByHand, MatchReportShrinksToGoTogetherInTheRoomLeft)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(matchMolecules());
    // Reported once on the roomy page for the sizes of its items, undone.
    TCanvasItemList added = report("MassMolMatchTable");
    ASSERT_EQ(added.size(), 2);
    if (added.first()->rtti() != MoleculeItemType)
        std::swap(added[0], added[1]);
    ASSERT_EQ(added[1]->rtti(), TextItemType);
    const QSizeF molecule = added[0]->geometry().boundingRect().size();
    const QSizeF values = added[1]->geometry().boundingRect().size();
    editEntry("editUndo");
    ASSERT_TRUE(itemsAdded(window->allItems()).isEmpty());
    // Room left: a column below the first molecule [0, 1856, 600, 450], as
    // wide as halfway between the molecule and its values (whole cells).
    const double k = lumatra::PageRoom::kCell, m = lumatra::PageRoom::kMargin;
    const double width = std::floor((molecule.width() + values.width()) / 2 / k) * k;
    ASSERT_GT(width, molecule.width() + k / 2);
    ASSERT_LT(width, values.width());
    const double top = 1856;
    redBoxes({QRectF(width + m, top, lumatra::kPageWidth - width - m, lumatra::kPageHeight - top),
              QRectF(2400, 0, lumatra::kPageWidth - 2400, top)});

    added = report("MassMolMatchTable");
    ASSERT_EQ(added.size(), 2);
    if (added.first()->rtti() != MoleculeItemType)
        std::swap(added[0], added[1]);
    auto* text = dynamic_cast<lumatra::HostTextItem*>(added[1]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(overlaps(added), "");
    const QRectF a = added[0]->geometry().boundingRect(), b = text->geometry().boundingRect();
    EXPECT_EQ(a.size(), molecule);
    EXPECT_LE(b.right(), width);
    EXPECT_LT(b.width(), values.width() - 1);
    EXPECT_GE(b.top(), a.bottom() - 0.5) << "the values are not below their molecule";
    EXPECT_NEAR(b.left(), a.left(), 0.5);
    EXPECT_GE(smallestPaintedText(*text), kSixPointsOnThePage - 1e-6);
    shot("match-in-a-column");
}

// A page left without room for a report at its legible size: the report
// goes at that size where it covers least, above what it covers, which
// does not show through it: red boxes, or the mass item's plots.
TEST_F(WorkByHand, ReportWithoutRoomIsLegibleOnTopAndOpaque)
{
    const double w = lumatra::kPageWidth, h = lumatra::kPageHeight, m = lumatra::PageRoom::kMargin;
    // Below the mass item [0, 0, 2400, 1800] and its margin.
    const double below = 1856;
    struct Case {
        const char* name;
        QList<QRectF> boxes;
        bool overThePlots;
    };
    const Case cases[] = {
        {"a strip too low for it", {QRectF(0, below, w, h - below - 128 - m), QRectF(2400, 0, w - 2400, below)}, false},
        {"no room at all", {QRectF(0, below, w, h - below), QRectF(2400, 0, w - 2400, below)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCanvasItemList boxes = redBoxes(c.boxes);
        const TCanvasItemList added = report("MassPeaksTable");
        ASSERT_EQ(added.size(), 1);
        auto* text = dynamic_cast<lumatra::HostTextItem*>(added.first());
        ASSERT_NE(text, nullptr);
        // The table's text (12 points) at 6 points: as small as legible.
        EXPECT_NEAR(smallestPaintedText(*text), kSixPointsOnThePage, 0.01);
        const QRectF rect = text->geometry().boundingRect();
        EXPECT_TRUE(QRectF(window->page().rect()).contains(rect))
            << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
        EXPECT_NE(overlaps(added), "");
        EXPECT_EQ(above(text), "");
        if (c.overThePlots) {
            EXPECT_TRUE(rect.intersects(QRectF(0, 0, 2400, 1800)));
        }
        shot(QStringLiteral("report-on-a-full-page-%1").arg(c.overThePlots));
        EXPECT_EQ(seenThrough(text), 0);
        // What it covers shows where it is not.
        text->hide();
        EXPECT_GT(seenThrough(text), 100);
        text->show();
        editEntry("editUndo");
        qDeleteAll(boxes);
        window->itemsChanged();
    }
}

// ---- a molecule over a plot ---------------------------------------------------------

// Caffeine moved over the chromatogram, above it: inside its box the view
// shows only the molecule as drawn alone on the page's white, and its N
// and O are drawn no smaller than the legible size of reports.
TEST_F(WorkByHand, MoleculeOverAPlotHidesItAndLabelsItLegibly)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    const TCanvasItemList molecules = window->allItems().itemsOfType(MoleculeItemType);
    ASSERT_EQ(molecules.size(), 1);
    TCanvasItem* molecule = molecules.first();
    // Over the chromatogram's trace, the mass item's upper plot.
    molecule->move(700, 250);
    window->itemsChanged();
    ASSERT_TRUE(molecule->geometry().boundingRect().intersects(QRectF(0, 0, 2400, 900)));
    EXPECT_EQ(above(molecule), "");
    shot("molecule-over-a-plot");
    EXPECT_EQ(seenThrough(molecule), 0);
    // What it covers shows where it is not.
    molecule->hide();
    EXPECT_GT(seenThrough(molecule), 100);
    molecule->show();

    painttest::RecordingDevice device;
    {
        QPainter painter(&device);
        molecule->draw(painter);
    }
    QStringList labels;
    for (const painttest::DrawnText& text : device.drawn().texts) {
        labels << text.text;
        EXPECT_GE(text.pixelSize, lumatra::kLegibleUnits) << text.text.toStdString();
    }
    labels.sort();
    EXPECT_EQ(labels.join(' ').toStdString(), "N N N N O O");
}

// A document may hold a molecule with an atom at no finite place and a box
// of any size: the labels follow the bonds that can be drawn, between
// legible and a page's height.
TEST_F(WorkByHand, MoleculeLabelsHoldInBoxesOfAnySize)
{
    const int lost = 5;  // the atom without finite coordinates
    auto spiral = [&](bool bondsToTheLostAtom) {
        TMolecule molecule;
        for (int i = 0; i < 24; ++i) {
            TAtom a;
            a.setElement(i % 3 ? QStringLiteral("C") : QStringLiteral("N"));
            a.x = i == lost ? std::nan("") : std::cos(i * 0.5) * i;
            a.y = i == lost ? std::nan("") : std::sin(i * 0.5) * i;
            molecule.addAtom(a);
        }
        for (int i = 0; i + 1 < 24; ++i) {
            if (!bondsToTheLostAtom && (i == lost || i + 1 == lost))
                continue;
            TBond b;
            b.first = i;
            b.second = i + 1;
            molecule.addBond(b);
        }
        return molecule;
    };
    auto labelSizes = [](const TMolecule& molecule, double side) {
        lumatra::MoleculeItem item(molecule, QUuid(), QRectF(0, 0, side, side));
        painttest::RecordingDevice device;
        {
            QPainter painter(&device);
            item.draw(painter);
        }
        QSet<double> sizes;
        for (const painttest::DrawnText& text : device.drawn().texts)
            sizes << text.pixelSize;
        return sizes;
    };
    for (const double side : {300.0, 3000.0, 1e6, 1e12}) {
        const QSet<double> sizes = labelSizes(spiral(true), side);
        EXPECT_EQ(sizes, labelSizes(spiral(false), side)) << side;
        for (const double size : sizes) {
            EXPECT_GE(size, lumatra::kLegibleUnits) << side;
            EXPECT_LE(size, 11 * 300) << side;
        }
    }
    // Bonds of a tenth of the box: labels as tall as half a bond.
    const QSet<double> drawn = labelSizes(spiral(true), 3000.0);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_GT(*drawn.begin(), 2 * lumatra::kLegibleUnits);
}

// ---- the question before a changed document is set aside -------------------------

TEST_F(WorkByHand, ChangedDocumentAsksToSaveDiscardOrCancel)
{
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/asked";
    ASSERT_TRUE(QDir().mkpath(dir));
    QUndoStack* stack = window->undoStack();
    struct Way {
        const char* name;
        std::function<void()> go;
        bool closes;  // else a file dialog to open a document follows
    };
    const Way ways[] = {
        {"File, Open", [&] { fileEntry("fileOpen"); }, false},
        {"File, Quit", [&] { fileEntry("fileQuit"); }, true},
        {"a script's File, Quit",
         [&] {
             const QString script = dir + "/quit.js";
             ks::test::writeFile(script.toStdString(), "lumatra.triggerAction('fileQuit');\n");
             QString error;
             EXPECT_TRUE(window->runScript(script, error)) << error.toStdString();
         },
         true},
        {"closing the window", [&] { window->close(); }, true},
    };
    int saves = 0;
    for (const Way& way : ways)
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save}) {
            SCOPED_TRACE(std::string(way.name) + (answer == QMessageBox::Cancel    ? ", cancelled"
                                                  : answer == QMessageBox::Discard ? ", discarded"
                                                                                   : ", saved"));
            if (!window->isVisible()) {
                ASSERT_NO_FATAL_FAILURE(showWindow());
            }
            // A change: one step on the undo stack.
            window->action("viewDecreaseIntensity")->trigger();
            ASSERT_FALSE(stack->isClean());
            const int done = stack->index();
            const std::string page = geometries(*window);
            QString asked;
            bool openDialog = false;
            ks::test::whenModal([&](QMessageBox* box) {
                asked = box->text() + " " + box->informativeText();
                box->button(answer)->click();
            });
            const QString name = QStringLiteral("doc%1.lmd").arg(++saves);
            if (answer == QMessageBox::Save && window->documentPath().isEmpty())
                typeInNextFileDialog(dir, name);
            const QString savedTo = window->documentPath().isEmpty() ? dir + "/" + name : window->documentPath();
            if (!way.closes && answer != QMessageBox::Cancel)
                ks::test::whenModal([&](QFileDialog* d) {
                    openDialog = true;
                    d->reject();
                });
            way.go();
            ks::test::finishModalAnswers();
            EXPECT_EQ(asked, "The document has unsaved changes. Do you want to save them?");
            if (answer == QMessageBox::Cancel) {
                // Nothing happened: the window, the page and its changes.
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(stack->index(), done);
                EXPECT_FALSE(stack->isClean());
                EXPECT_EQ(geometries(*window), page);
                EXPECT_FALSE(openDialog);
                continue;
            }
            if (answer == QMessageBox::Save) {
                EXPECT_TRUE(QFileInfo::exists(savedTo));
                EXPECT_TRUE(stack->isClean());
            }
            if (way.closes) {
                EXPECT_FALSE(window->isVisible());
            }
            else
                EXPECT_TRUE(openDialog) << "the open dialog did not follow";
        }

    // Nothing changed since the last save: closing asks nothing.
    if (!window->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }
    window->action("viewDecreaseIntensity")->trigger();
    QString error;
    ASSERT_TRUE(window->saveDocument(dir + "/last.lmd", error)) << error.toStdString();
    int boxes = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    guard.start(10);
    window->close();
    guard.stop();
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(window->isVisible());
}

// ---- one drag, one undo step --------------------------------------------------------

TEST_F(WorkByHand, OnePanDragIsOneUndoStep)
{
    QUndoStack* stack = window->undoStack();
    chooseMode("modeRectZoom");
    drag(QPoint(300, 430), QPoint(460, 480));
    chooseMode("modePan");
    const QJsonArray before = plotsOnThePage(*window);
    const int done = stack->index();
    // One drag of twelve moves, each shifting the spectrum.
    const QPoint from(420, 430);
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(view, from - QPoint(8 * i, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from - QPoint(96, 0));
    QApplication::processEvents();
    ASSERT_EQ(stack->index(), done + 1);
    EXPECT_EQ(stack->text(done), "Panning");
    const QJsonArray after = plotsOnThePage(*window);
    EXPECT_NE(after, before);
    // Undone and redone whole, through the Edit menu's keys.
    editEntry("editUndo");
    EXPECT_EQ(plotsOnThePage(*window), before);
    editEntry("editRedo");
    EXPECT_EQ(plotsOnThePage(*window), after);
    // The next drag is a step of its own.
    drag(from, from - QPoint(60, 0));
    EXPECT_EQ(stack->index(), done + 2);
    editEntry("editUndo");
    EXPECT_EQ(plotsOnThePage(*window), after);
}

// ---- Full Zoom Out after zooms that fit the intensity -----------------------------

// Zooms that fit the intensity to what they show (a Zoom Rectangle drag,
// View, Fit to Height after one, twenty drags each followed by Full Zoom
// Out), then View, Full Zoom Out by its keys: every plot shows what it
// showed as imported, the whole range of both axes. Before, the fitted
// intensity range stayed the "full" one: the low part of the trace stayed
// cut off, and repeated zooms drifted it further.
class FullZoomOutByHand : public WorkByHand {
protected:
    void expectEverythingShownAfterZooms()
    {
        const QJsonArray imported = plotsOnThePage(*window);
        const auto zoomRectangle = [&](int n) {
            chooseMode("modeRectZoom");
            drag(QPoint(300 + 3 * n, 420), QPoint(460 - 2 * n, 500));
            chooseMode("modeNone");
        };
        struct Case {
            const char* name;
            std::function<void()> zoom;
        };
        const Case cases[] = {
            {"a Zoom Rectangle drag", [&] { zoomRectangle(0); }},
            {"a Zoom Rectangle drag, then View, Fit to Height",
             [&] {
                 zoomRectangle(0);
                 menuEntry("menuView", "viewFitToHeight");
             }},
            {"twenty Zoom Rectangle drags, each followed by Full Zoom Out",
             [&] {
                 for (int n = 0; n < 20; ++n) {
                     zoomRectangle(n);
                     menuEntry("menuView", "viewFullZoomOut");
                 }
                 zoomRectangle(0);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.zoom();
            ASSERT_NE(plotsOnThePage(*window), imported) << "nothing zoomed";
            menuEntry("menuView", "viewFullZoomOut");
            EXPECT_EQ(QJsonDocument(plotsOnThePage(*window)).toJson().toStdString(),
                      QJsonDocument(imported).toJson().toStdString());
        }
    }
};

TEST_F(FullZoomOutByHand, ShowsTheWholeRangeOfBothAxesAfterFittedZooms)
{
    expectEverythingShownAfterZooms();
}

// The same on the real orange run (its trace 550k-1.17M after 100 cycles).
class FullZoomOutOfTheOrangeRun : public FullZoomOutByHand {
protected:
    void SetUp() override
    {
        if (!ks::test::haveRealData())
            GTEST_SKIP() << "no real data folder";
        FullZoomOutByHand::SetUp();
    }
    QString dataset() override { return QString::fromStdString(ks::test::realData("chemstation-ms/rainbow-orange.D")); }
};

TEST_F(FullZoomOutOfTheOrangeRun, ShowsTheWholeRangeOfBothAxesAfterFittedZooms)
{
    expectEverythingShownAfterZooms();
}

// ---- one refresh of a shown table per step ------------------------------------------

// The peaks dock shown, then view commands from the View menu and the
// plug-in's own entries, each undone and redone: the table is filled at
// most once for each (the clear that starts a fill resets its model), and
// not at all where the peaks it lists stay as they were (a view change).
TEST_F(WorkByHand, ShownPeaksTableRefreshesOncePerCommandUndoAndRedo)
{
    // Not made yet: the first showing makes the dock.
    window->showDock("MassPeaksTable", true);
    QTableWidget* table = tableOf("MassPeaksTable");
    ASSERT_NE(table, nullptr);
    int fills = 0;
    // The count lives in this body; the table outlives it (the window goes
    // after the test, and its model resets as it goes): the connection
    // ends with the body.
    QObject counting;
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, &counting, [&] { ++fills; });
    auto fillsOf = [&](const std::function<void()>& step) {
        fills = 0;
        step();
        QApplication::processEvents();
        return fills;
    };
    // Hidden and shown again: filled once as it shows.
    window->showDock("MassPeaksTable", false);
    EXPECT_LE(fillsOf([&] { window->showDock("MassPeaksTable", true); }), 1);
    ASSERT_GT(table->rowCount(), 0);
    QUndoStack* stack = window->undoStack();
    for (const char* entry : {"viewDecreaseIntensity", "viewIncreaseIntensity", "viewFullZoomOut"}) {
        SCOPED_TRACE(entry);
        QAction* action = window->action(entry);
        ASSERT_NE(action, nullptr);
        const int done = stack->index();
        EXPECT_EQ(fillsOf([&] { action->trigger(); }), 0);
        ASSERT_EQ(stack->index(), done + 1) << "no command";
        EXPECT_EQ(fillsOf([&] { editEntry("editUndo"); }), 0);
        EXPECT_EQ(stack->index(), done);
        EXPECT_EQ(fillsOf([&] { editEntry("editRedo"); }), 0);
        EXPECT_EQ(stack->index(), done + 1);
    }
    // A command of the plug-in's own menu entry.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    QApplication::processEvents();
    const int rows = table->rowCount();
    QAction* hide = window->action("massHidePlot");
    ASSERT_NE(hide, nullptr);
    const int done = stack->index();
    EXPECT_LE(fillsOf([&] { hide->trigger(); }), 1);
    ASSERT_EQ(stack->index(), done + 1);
    EXPECT_LE(fillsOf([&] { window->action("editUndo")->trigger(); }), 1);
    EXPECT_EQ(table->rowCount(), rows);
    EXPECT_LE(fillsOf([&] { window->action("editRedo")->trigger(); }), 1);
}

// ---- a hidden table's report and copy: the current data -----------------------------

// The peaks dock hidden while the chromatogram becomes the current plot:
// the table's Report and Copy from the menu bar give the chromatogram's
// peaks, as the dock lists them when shown again. From the shown dock they
// fill the table no further: Copy not at all, Report at most once (its
// step; the table is kept while its peaks stay as they were).
TEST_F(WorkByHand, HiddenTableReportsAndCopiesTheCurrentData)
{
    QAction* report = window->action("MassPeaksTable::action_Report");
    QAction* copy = window->action("MassPeaksTable::action_CopyToClipboard");
    ASSERT_NE(report, nullptr);
    ASSERT_NE(copy, nullptr);
    const auto copied = [&] {
        QApplication::clipboard()->clear();
        copy->trigger();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? data->text() : QString();
    };
    // The report's HTML as made (the table's fills counted); its step
    // undone.
    int fills = 0, reportFills = 0;
    const auto reported = [&] {
        const TCanvasItemList before = window->allItems();
        fills = 0;
        report->trigger();
        QApplication::processEvents();
        reportFills = fills;
        const TCanvasItemList added = itemsAdded(before);
        if (added.size() != 1 || added.first()->rtti() != TextItemType)
            return QString();
        const QString html = static_cast<lumatra::HostTextItem*>(added.first())->report().html(0);
        window->undoStack()->undo();
        return html;
    };
    // The spectrum's peaks listed, then the dock hidden.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    window->showDock("MassPeaksTable", true);
    QTableWidget* table = tableOf("MassPeaksTable");
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->rowCount(), 0);
    const QString spectrum = copied();
    window->showDock("MassPeaksTable", false);
    // A click on the chromatogram, the item's upper plot.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 150));
    QApplication::processEvents();
    const QString hiddenCopy = copied();
    const QString hiddenReport = reported();

    window->showDock("MassPeaksTable", true);
    // Counted while the test runs (not as the window goes).
    QObject counting;
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, &counting, [&] { ++fills; });
    fills = 0;
    const QString shownCopy = copied();
    EXPECT_EQ(fills, 0);
    const QString shownReport = reported();
    EXPECT_LE(reportFills, 1) << "the report's step";
    ASSERT_NE(shownCopy, spectrum) << "the chromatogram's peaks are the spectrum's";
    EXPECT_EQ(hiddenCopy.toStdString(), shownCopy.toStdString());
    ASSERT_FALSE(shownReport.isEmpty());
    EXPECT_EQ(hiddenReport.toStdString(), shownReport.toStdString());
}

// ---- one Copy key --------------------------------------------------------------------

TEST_F(WorkByHand, OneCopyKeyCopiesFromTheDockOrThePageInFocus)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg)
            warnings << m;
    });
    for (const char* dock : {"MassPeaksTable", "MassElementCompositionTable", "MassMolMatchTable"})
        window->showDock(dock, true);
    chooseMode("modeElementComposition");
    composeAtTheBasePeak();
    chooseMode("modeNone");
    // One entry of every menu, tool bar and dock has the Copy key.
    QSet<QAction*> withCopy;
    for (QWidget* w : QApplication::allWidgets())
        for (QAction* a : w->actions())
            if (a->shortcuts().contains(QKeySequence(QKeySequence::Copy)))
                withCopy << a;
    EXPECT_EQ(withCopy, QSet<QAction*>{window->action("editCopy")});

    QClipboard* clipboard = QApplication::clipboard();
    // The spectrum's first peak: its m/z.
    const QString firstPeak = cells(tableOf("MassPeaksTable"), 0).value(0);
    ASSERT_FALSE(firstPeak.isEmpty());
    struct Row {
        const char* name;
        std::function<QWidget*()> focus;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"the peaks table", [&] { return tableOf("MassPeaksTable"); },
         [&] { EXPECT_TRUE(clipboard->text().contains(firstPeak)) << clipboard->text().toStdString(); }},
        {"the composition dock's tool bar",
         [&] { return dockButton("MassElementCompositionTable", "MassElementCompositionTable::action_Report"); },
         [&] { EXPECT_TRUE(clipboard->text().contains("C8H10N4O2")) << clipboard->text().toStdString(); }},
        {"the page with the mass item selected",
         [&] {
             QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 140));
             return view;
         },
         [&] {
             // The item as the documents keep it, and its picture.
             const QMimeData* data = clipboard->mimeData();
             ASSERT_NE(data, nullptr);
             lumatra::DocumentData copied;
             QString error;
             ASSERT_TRUE(lumatra::parseDocument(data->data(lumatra::kItemsMimeType), copied, error))
                 << error.toStdString();
             ASSERT_EQ(copied.items.size(), 1);
             EXPECT_EQ(copied.items.first().type, MassSpectrumItemType);
             const QImage image = qvariant_cast<QImage>(data->imageData());
             ASSERT_EQ(window->selectedItems(0).size(), 1);
             EXPECT_EQ(image.size(), window->selectedItems(0).first()->boundingRect().size());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clipboard->clear();
        QWidget* focus = row.focus();
        ASSERT_NE(focus, nullptr);
        focus->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(focus->hasFocus());
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        QApplication::processEvents();
        row.check();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter("Ambiguous").isEmpty()) << warnings.join("\n").toStdString();
}

// ---- page items selected, moved and deleted by hand ---------------------------------

// Where the item is on the view: its page rectangle at the view's scale.
QRect onView(lumatra::LumatraWindow& window, TCanvasItem* item)
{
    const QRectF r = item->geometry().boundingRect();
    const double s = window.view()->scale();
    return QRectF(r.topLeft() * s + QPointF(window.view()->origin()), r.size() * s).toAlignedRect();
}

// Pixels of the colour in the band around the rectangle, outside it.
int marksAround(const QImage& image, const QRect& r, const QColor& mark)
{
    const QRect outer = r.adjusted(-9, -9, 9, 9) & image.rect();
    const QRect inner = r.adjusted(-1, -1, 1, 1);
    int found = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!inner.contains(x, y) && QColor(image.pixel(x, y)) == mark)
                ++found;
    return found;
}

// The page rectangle of an item, moved by a view offset at the view's
// scale, against where it is now.
void expectAt(TCanvasItem* item, const QRectF& start, const QPointF& by)
{
    const QRectF now = item->geometry().boundingRect();
    EXPECT_NEAR(now.x(), start.x() + by.x(), 1e-6);
    EXPECT_NEAR(now.y(), start.y() + by.y(), 1e-6);
    EXPECT_NEAR(now.width(), start.width(), 1e-6);
    EXPECT_NEAR(now.height(), start.height(), 1e-6);
}

// A report, a molecule and the plug-in's mass item on the page. A click
// marks the item on the page (around it: nothing of it hidden); a drag
// moves it as one undo step ("Move Items"; the mass item through the
// plug-in's own geometry command) that undo and redo take back and do
// again; the Delete key and Edit, Delete take the selected item off the
// page as one step that undo puts back; a save and an open keep the moves
// and the deletion. Before, a click changed the docks only: nothing on
// the page showed it, and no drag or key moved or deleted an item.
TEST_F(WorkByHand, PageItemsAreSelectedMovedAndDeletedByHand)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    lumatra::HostTextItem* report = peaksReport();
    ASSERT_NE(report, nullptr);
    TCanvasItem* mass = window->allItems().firstOfType(MassSpectrumItemType);
    TCanvasItem* molecule = window->allItems().firstOfType(MoleculeItemType);
    ASSERT_NE(mass, nullptr);
    ASSERT_NE(molecule, nullptr);
    QUndoStack* stack = window->undoStack();
    const QColor mark = view->palette().color(QPalette::Highlight);
    const double scale = window->view()->scale();

    // A click on the report: marked around it.
    window->setSelectedItems(TCanvasItemList());
    window->view()->showOnView(report->geometry().boundingRect());
    const QImage unmarked = shot("items-unmarked");
    QRect r = onView(*window, report);
    QTest::mouseClick(view, Qt::LeftButton, {}, r.center());
    ASSERT_EQ(window->selectedItems(0), TCanvasItemList(report));
    const QImage marked = shot("items-report-marked");
    EXPECT_EQ(marksAround(unmarked, r, mark), 0);
    EXPECT_GT(marksAround(marked, r, mark), 8 * 25);
    EXPECT_TRUE(unmarked.copy(r) == marked.copy(r)) << "the marks hide some of the item";

    // Dragged: one step, undone and redone through the Edit menu's keys.
    struct Drag {
        const char* name;
        TCanvasItem* item;
    };
    for (const Drag& d : {Drag{"the report", report}, Drag{"the plug-in's mass item", mass}}) {
        SCOPED_TRACE(d.name);
        window->view()->showOnView(d.item->geometry().boundingRect());
        QApplication::processEvents();
        r = onView(*window, d.item);
        // Where the page has room for it: a side that has none stays.
        const QRectF page(window->page().rect());
        const QRectF extent = d.item->geometry().boundingRect();
        const auto step = [&](double before, double after, int pixels) {
            return after * scale >= 2 * pixels ? pixels : before * scale >= 2 * pixels ? -pixels : 0;
        };
        const QPoint by(step(extent.left() - page.left(), page.right() - extent.right(), 24),
                        step(extent.top() - page.top(), page.bottom() - extent.bottom(), 18));
        ASSERT_FALSE(by.isNull());
        // A point of the item no other item covers.
        QPoint from = r.center();
        for (int y = r.top() + 4; y < r.bottom() && window->page().itemAt((QPointF(from) - window->view()->origin()) / scale) != d.item; y += 6)
            from = QPoint(r.center().x(), y);
        ASSERT_EQ(window->page().itemAt((QPointF(from) - window->view()->origin()) / scale), d.item);
        QTest::mouseClick(view, Qt::LeftButton, {}, from);
        ASSERT_EQ(window->selectedItems(0), TCanvasItemList(d.item));
        const QRectF start = d.item->geometry().boundingRect();
        const std::string others = geometries(*window);
        const int done = stack->index();
        drag(from, from + by);
        ASSERT_EQ(stack->index(), done + 1);
        EXPECT_EQ(stack->text(done), "Move Items");
        expectAt(d.item, start, QPointF(by) / scale);
        EXPECT_EQ(window->selectedItems(0), TCanvasItemList(d.item));
        const std::string moved = geometries(*window);
        EXPECT_NE(moved, others);
        // The marks went with it.
        EXPECT_GT(marksAround(shot("items-moved"), onView(*window, d.item), mark), 8 * 25);
        editEntry("editUndo");
        expectAt(d.item, start, QPointF());
        EXPECT_EQ(geometries(*window), others);
        editEntry("editRedo");
        expectAt(d.item, start, QPointF(by) / scale);
        EXPECT_EQ(stack->index(), done + 1);
    }
    const QRectF reportMoved = report->geometry().boundingRect();
    const QRectF massMoved = mass->geometry().boundingRect();

    // The Delete key on the page, then undo: the molecule goes and comes
    // back where it was, selected; Edit, Delete takes it away again.
    window->view()->showOnView(molecule->geometry().boundingRect());
    // The window active again after the menus, as a click makes it.
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, onView(*window, molecule).center());
    ASSERT_EQ(window->selectedItems(0), TCanvasItemList(molecule));
    ASSERT_TRUE(view->hasFocus());
    const std::string withMolecule = geometries(*window);
    const int done = stack->index();
    QTest::keyClick(view, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_FALSE(window->allItems().contains(molecule));
    EXPECT_TRUE(window->selectedItems(0).isEmpty());
    ASSERT_EQ(stack->index(), done + 1);
    EXPECT_EQ(stack->text(done), "Delete Items");
    editEntry("editUndo");
    EXPECT_EQ(geometries(*window), withMolecule);
    EXPECT_EQ(window->selectedItems(0), TCanvasItemList(molecule));
    editEntry("editDelete");
    EXPECT_FALSE(window->allItems().contains(molecule));
    EXPECT_EQ(stack->index(), done + 1);
    const std::string kept = geometries(*window);

    // Saved and opened again: as moved, without the molecule.
    const QString path = QString::fromStdString(ks::test::tempDir()) + "/moved.lmd";
    ASSERT_TRUE(window->saveDocument(path, error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(path, error)) << error.toStdString();
    EXPECT_EQ(geometries(*window), kept);
    EXPECT_EQ(window->allItems().countOfType(MoleculeItemType), 0);
    ASSERT_EQ(window->allItems().size(), 2);
    expectAt(window->allItems().firstOfType(TextItemType), reportMoved, QPointF());
    expectAt(window->allItems().firstOfType(MassSpectrumItemType), massMoved, QPointF());
}

// ---- a drag to the page's edge ----------------------------------------------------

// The molecule set in the middle of the page and dragged by mouse, in ten
// moves: after each it is where the pointer took it, cut at the page's
// edges, and the release makes one step. Before, each move cut the
// offset against the rectangle already moved, so the item stopped about
// a hundred pixels short and went back and forth.
TEST_F(WorkByHand, DraggedItemFollowsThePointerToThePagesEdge)
{
    TCanvasItem* molecule = caffeineAdded();
    ASSERT_NE(molecule, nullptr);
    QUndoStack* stack = window->undoStack();
    const double scale = window->view()->scale();
    const QRectF page(window->page().rect());
    struct Case {
        const char* name;
        QPoint by;  // view pixels
        bool cut;   // by an edge
    };
    const Case cases[] = {
        {"300 pixels inside the page", QPoint(200, 300), false},
        {"past the bottom-right corner", QPoint(3000, 4000), true},
        {"past the top-left corner", QPoint(-3000, -4000), true},
        {"past the right edge, up", QPoint(3000, -90), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the middle of the page, in sight, selected.
        const QRectF first = molecule->geometry().boundingRect();
        molecule->moveBy(page.center().x() - first.center().x(), page.center().y() - first.center().y());
        window->itemsChanged();
        const QRectF start = molecule->geometry().boundingRect();
        window->view()->showOnView(start);
        QApplication::processEvents();
        const QPoint from = onView(*window, molecule).center();
        QTest::mouseClick(view, Qt::LeftButton, {}, from);
        ASSERT_EQ(window->selectedItems(0), TCanvasItemList(molecule));
        // Where the pointer takes it: each side within the page.
        const auto expected = [&](const QPoint& by) {
            const QPointF want = QPointF(by) / scale;
            return QPointF(std::clamp(want.x(), page.left() - start.left(), page.right() - start.right()),
                           std::clamp(want.y(), page.top() - start.top(), page.bottom() - start.bottom()));
        };
        ASSERT_EQ(expected(c.by) != QPointF(c.by) / scale, c.cut);
        const int done = stack->index();
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            const QPoint by = c.by * step / 10;
            QTest::mouseMove(view, from + by);
            QApplication::processEvents();
            SCOPED_TRACE(step);
            expectAt(molecule, start, expected(by));
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + c.by);
        QApplication::processEvents();
        expectAt(molecule, start, expected(c.by));
        ASSERT_EQ(stack->index(), done + 1);
        EXPECT_EQ(stack->text(done), "Move Items");
        editEntry("editUndo");
        expectAt(molecule, start, QPointF());
    }
}

// The Delete key pressed while the molecule is being dragged: it goes as
// one step, and undo brings it back where the drag found it; the release
// adds nothing. Before, undo brought it back where the pointer had taken
// it, a move no step recorded.
TEST_F(WorkByHand, DeleteDuringADragLeavesNoUnrecordedMove)
{
    TCanvasItem* molecule = caffeineAdded();
    ASSERT_NE(molecule, nullptr);
    QUndoStack* stack = window->undoStack();
    const QRectF start = molecule->geometry().boundingRect();
    window->view()->showOnView(start);
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    const QPoint from = onView(*window, molecule).center();
    QTest::mouseClick(view, Qt::LeftButton, {}, from);
    ASSERT_EQ(window->selectedItems(0), TCanvasItemList(molecule));
    ASSERT_TRUE(view->hasFocus());
    const int done = stack->index();
    const std::string before = geometries(*window);
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(10, 10));
    QTest::mouseMove(view, from + QPoint(30, 20));
    QApplication::processEvents();
    ASSERT_NE(molecule->geometry().boundingRect(), start) << "the drag did not move it";
    QTest::keyClick(view, Qt::Key_Delete, {});
    QApplication::processEvents();
    EXPECT_FALSE(window->allItems().contains(molecule));
    QTest::mouseMove(view, from + QPoint(50, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(50, 30));
    QApplication::processEvents();
    ASSERT_EQ(stack->index(), done + 1);
    EXPECT_EQ(stack->text(done), "Delete Items");
    editEntry("editUndo");
    ASSERT_TRUE(window->allItems().contains(molecule));
    expectAt(molecule, start, QPointF());
    EXPECT_EQ(geometries(*window), before);
}

// ---- one rule for what a step on the selection acts on ------------------------------

// A group on the page (a box and its child box) selected together with a
// box that is on no page (a plug-in may hand any items to the
// selection): a drag, the Delete key and the Copy key each act on the
// group, child included, and on nothing else. Before, the drag moved the
// box off the page too, and Copy left the child out.
TEST_F(WorkByHand, DragDeleteAndCopyActOnTheSameItems)
{
    const TCanvasItemList boxes = redBoxes({QRectF(200, 2600, 600, 400), QRectF(300, 2700, 200, 150)});
    TCanvasItem* parent = boxes.at(0);
    TCanvasItem* child = boxes.at(1);
    parent->setChildMap({{child->ownId(), TCanvasChildRecord()}});
    child->setParentId(parent->ownId());
    RedBox offPage(QRectF(1500, 2600, 300, 300));
    const QRectF offPageAt = offPage.geometry().boundingRect();
    const double scale = window->view()->scale();
    // A point of the parent outside its child.
    const QPointF onParent(700, 2950);
    QUndoStack* stack = window->undoStack();
    const auto select = [&] {
        window->view()->showOnView(parent->geometry().boundingRect());
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        window->setSelectedItems(TCanvasItemList({parent, &offPage}));
        const QPoint at = (onParent * scale + QPointF(window->view()->origin())).toPoint();
        EXPECT_EQ(window->page().itemAt(onParent), parent);
        view->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        return at;
    };
    // The boxes a copied document holds, by their rectangles.
    const auto copiedRects = [] {
        QList<QRectF> rects;
        const QMimeData* data = QApplication::clipboard()->mimeData();
        lumatra::DocumentData copied;
        QString error;
        if (!data || !lumatra::parseDocument(data->data(lumatra::kItemsMimeType), copied, error))
            return rects;
        for (const lumatra::DocumentItem& entry : copied.items) {
            QByteArray record = entry.record;
            TDataStream s(&record, QIODevice::ReadOnly);
            RedBox box{QRectF()};
            box.read(s);
            rects << box.geometry().boundingRect();
        }
        return rects;
    };
    struct Step {
        const char* name;
        std::function<TCanvasItemList(QPoint)> actOn;  // the items it acted on
    };
    const Step steps[] = {
        {"a drag",
         [&](QPoint at) {
             QMap<TCanvasItem*, QRectF> before;
             for (TCanvasItem* i : {parent, child, static_cast<TCanvasItem*>(&offPage)})
                 before.insert(i, i->geometry().boundingRect());
             drag(at, at + QPoint(30, 24));
             TCanvasItemList moved;
             for (auto it = before.cbegin(); it != before.cend(); ++it)
                 if (it.key()->geometry().boundingRect() != it.value()) {
                     moved << it.key();
                     expectAt(it.key(), it.value(), QPointF(30, 24) / scale);
                 }
             EXPECT_EQ(stack->text(stack->index() - 1), "Move Items");
             editEntry("editUndo");
             return moved;
         }},
        {"the Delete key",
         [&](QPoint) {
             const TCanvasItemList before = window->allItems();
             QTest::keyClick(view, Qt::Key_Delete);
             QApplication::processEvents();
             TCanvasItemList gone;
             for (TCanvasItem* i : before)
                 if (!window->allItems().contains(i))
                     gone << i;
             EXPECT_EQ(stack->text(stack->index() - 1), "Delete Items");
             editEntry("editUndo");
             return gone;
         }},
        {"the Copy key",
         [&](QPoint) {
             QApplication::clipboard()->clear();
             QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
             QApplication::processEvents();
             TCanvasItemList copied;
             for (const QRectF& r : copiedRects())
                 for (TCanvasItem* i : {parent, child, static_cast<TCanvasItem*>(&offPage)})
                     if (i->geometry().boundingRect() == r)
                         copied << i;
             return copied;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QPoint at = select();
        ASSERT_TRUE(view->hasFocus());
        TCanvasItemList acted = step.actOn(at);
        std::sort(acted.begin(), acted.end());
        TCanvasItemList group{parent, child};
        std::sort(group.begin(), group.end());
        EXPECT_EQ(acted, group);
        EXPECT_EQ(offPage.geometry().boundingRect(), offPageAt);
        EXPECT_EQ(offPage.canvas(), nullptr);
    }
    window->setSelectedItems(TCanvasItemList());
}

// ---- a placed report deleted, then the document's commands dropped ------------------

// A table's report placed (its dock's Report button), clicked and taken
// off the page with the Delete key: each way the document's commands go
// then (the steps undone and dropped by a new one, another document
// opened, the window closed and gone) frees the report once. Before, the
// placing step deleted it again after the delete step had (under the
// sanitizer: heap-use-after-free).
TEST_F(WorkByHand, DeletedReportIsFreedOnceHoweverTheCommandsGo)
{
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/dropped";
    ASSERT_TRUE(QDir().mkpath(dir));
    QString error;
    ASSERT_TRUE(window->saveDocument(dir + "/other.lmd", error)) << error.toStdString();
    struct Way {
        const char* name;
        std::function<void()> drop;
    };
    const Way ways[] = {
        {"both steps undone, then dropped by a new one",
         [&] {
             editEntry("editUndo");
             editEntry("editUndo");
             QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
             window->action("viewDecreaseIntensity")->trigger();
             EXPECT_EQ(window->undoStack()->count(), window->undoStack()->index());
         }},
        {"File, Open of another document, changes discarded",
         [&] {
             ks::test::whenModal([](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
             typeInNextFileDialog(dir, "other.lmd");
             fileEntry("fileOpen");
             ks::test::finishModalAnswers();
             EXPECT_EQ(window->documentPath(), dir + "/other.lmd");
             EXPECT_EQ(window->undoStack()->count(), 0);
         }},
        {"File, Quit, changes discarded, the window gone",
         [&] {
             ks::test::whenModal([](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
             fileEntry("fileQuit");
             ks::test::finishModalAnswers();
             EXPECT_FALSE(window->isVisible());
             window.reset();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(window);
        // The spectrum current: its peaks are reported.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
        lumatra::HostTextItem* report = peaksReport();
        ASSERT_NE(report, nullptr);
        window->view()->showOnView(report->geometry().boundingRect());
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        QTest::mouseClick(view, Qt::LeftButton, {}, onView(*window, report).center());
        ASSERT_EQ(window->selectedItems(0), TCanvasItemList(report));
        QTest::keyClick(view, Qt::Key_Delete);
        QApplication::processEvents();
        ASSERT_FALSE(window->allItems().contains(report));
        ASSERT_EQ(window->undoHistory().mid(window->undoHistory().size() - 2),
                  QStringList({"Create Item", "Delete Items"}));
        way.drop();
    }
}

// ---- a table's report set out by rows -----------------------------------------------

// The peaks table with its title switched on (Customize Table): its Report
// is set out by rows, without the rich-text engine; so is the same report
// with its title cell left open, as documents from elsewhere hold it, put
// on the page as a table puts it and kept by a document (before, that form
// went to the engine: 2,000 rows took seconds).
TEST_F(WorkByHand, TableReportIsSetOutByRowsAlsoWithItsTitleCellLeftOpen)
{
    window->showDock("MassPeaksTable", true);
    // The table's own Setup button, in its dock's tool bar.
    QToolButton* setup = nullptr;
    for (QToolButton* b : window->dock("MassPeaksTable")->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->objectName() == "action_ShowSettings")
            setup = b;
    ASSERT_NE(setup, nullptr);
    ks::test::whenModal([](QDialog* dialog) {
        auto* title = dialog->findChild<QCheckBox*>("cbTitle");
        auto* ok = dialog->findChild<QPushButton*>("okButton");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(ok, nullptr);
        if (!title->isChecked())
            QTest::mouseClick(title, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(setup, Qt::LeftButton);
    ks::test::finishModalAnswers();
    lumatra::HostTextItem* report = peaksReport();
    ASSERT_NE(report, nullptr);
    const QString html = report->html();
    ASSERT_TRUE(html.contains("colspan=")) << "no title: " << html.left(400).toStdString();
    EXPECT_NE(report->report().table(), nullptr) << html.left(400).toStdString();

    QString open = html;
    open.replace(QRegularExpression("(<td colspan=\"[0-9]+\" align=\"center\"><font [^>]*>(<b>)?[^<]*(</b>)?</font>)"
                                    "</td></tr>"),
                 "\\1</tr>");
    ASSERT_NE(open, html);
    auto* tools = pluginInterface<IDrawingTools>(
        window->findPlugin(QUuid(QStringLiteral(LUMATRA_DRAWING_TOOLS_ID)), 0), IDrawingTools_iid);
    ASSERT_NE(tools, nullptr);
    const TCanvasItemList before = window->allItems();
    tools->createTextItem(open, QStringLiteral("Mass Table"), QStringLiteral("MassPeaksTable"), true, QPoint(0, 0),
                          true);
    QApplication::processEvents();
    const TCanvasItemList added = itemsAdded(before);
    ASSERT_EQ(added.size(), 1);
    auto* opened = static_cast<lumatra::HostTextItem*>(added.first());
    ASSERT_EQ(opened->html(), open);
    EXPECT_NE(opened->report().table(), nullptr);
    EXPECT_EQ(opened->report().natural(), report->report().natural());

    QString error;
    const QString path = QString::fromStdString(ks::test::tempDir()) + "/open-title.lmd";
    ASSERT_TRUE(window->saveDocument(path, error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(path, error)) << error.toStdString();
    int found = 0;
    for (TCanvasItem* i : window->allItems())
        if (i->rtti() == TextItemType && static_cast<lumatra::HostTextItem*>(i)->html() == open) {
            ++found;
            EXPECT_NE(static_cast<lumatra::HostTextItem*>(i)->report().table(), nullptr);
        }
    EXPECT_EQ(found, 1);
}

// ---- the crosshair goes with the pointer ------------------------------------------

TEST_F(WorkByHand, CrosshairGoesWhenThePointerLeavesTheView)
{
    chooseMode("modeSpectrumSelection");
    // Over the chromatogram: the crosshair and its values.
    QTest::mouseMove(view, QPoint(380, 140));
    QTest::mouseMove(view, QPoint(360, 140));
    const QImage over = shot("crosshair-over");
    // Out of the view, onto the menu bar.
    QTest::mouseMove(window->menuBar(), QPoint(window->menuBar()->width() - 20, window->menuBar()->height() / 2));
    const QImage left = shot("crosshair-left");
    // The same page without the mode.
    chooseMode("modeNone");
    const QImage plainPage = shot("crosshair-no-mode");
    EXPECT_TRUE(over != left);
    EXPECT_TRUE(left == plainPage) << "the crosshair stayed after the pointer left";
}

}  // namespace byhand
