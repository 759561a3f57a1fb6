// The user's work kept, by hand on the shown window: a report saved and
// opened again at its size, a long report on the page with every cell on
// one line, the question before a changed document is set aside, one undo
// step per pan drag, one Copy key for the dock or page in focus, and no
// crosshair left behind when the pointer leaves the view.
#include "byhand.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QJsonArray>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "reportlayout.h"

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
        const TCanvasItemList before = window->pageItems();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        const TCanvasItemList added = itemsAdded(before);
        return added.size() == 1 && added.first()->rtti() == TextItemType
                   ? static_cast<lumatra::HostTextItem*>(added.first())
                   : nullptr;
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
    for (TCanvasItem* i : window->pageItems())
        if (i->rtti() == TextItemType)
            texts << i;
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(static_cast<lumatra::HostTextItem*>(texts.first())->html(), html);
    shot("report-reopened");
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
    EXPECT_EQ(overlaps(TCanvasItemList(report)), "");
    shot("long-report");
    // Saved and opened again at the size it got, which is not the size
    // of its text on an empty page.
    const std::string saved = geometries(*window);
    const QString doc = QString::fromStdString(ks::test::tempDir()) + "/long.lmd";
    QString error;
    ASSERT_TRUE(window->saveDocument(doc, error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(doc, error)) << error.toStdString();
    EXPECT_EQ(geometries(*window), saved);
}

// The real orange ChemStation run: the spectrum's peak list (522 rows) and
// the composition at the spectrum's base peak reported, each where it
// covers nothing, every cell on one line, on the page.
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

TEST_F(OrangeRunByHand, ReportsBreakNoCellAndCoverNothing)
{
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 430));
    lumatra::HostTextItem* peaks = peaksReport();
    ASSERT_NE(peaks, nullptr);
    EXPECT_GE(tableOf("MassPeaksTable")->rowCount(), 500);
    chooseMode("modeElementComposition");
    composeAtTheBasePeak();
    chooseMode("modeNone");
    ASSERT_GT(tableOf("MassElementCompositionTable")->rowCount(), 0);
    const TCanvasItemList before = window->pageItems();
    QToolButton* button = dockButton("MassElementCompositionTable", "MassElementCompositionTable::action_Report");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    const TCanvasItemList added = itemsAdded(before);
    ASSERT_EQ(added.size(), 1);
    auto* composition = static_cast<lumatra::HostTextItem*>(added.first());
    for (lumatra::HostTextItem* report : {peaks, composition}) {
        EXPECT_EQ(brokenLines(*report), 0);
        EXPECT_TRUE(QRectF(window->page().rect()).contains(report->geometry().boundingRect()));
        EXPECT_EQ(overlaps(TCanvasItemList(report)), "");
    }
    shot("orange-reports");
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
        {"closing the window", [&] { window->close(); }, true},
    };
    int saves = 0;
    for (const Way& way : ways)
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard, QMessageBox::Save}) {
            SCOPED_TRACE(std::string(way.name) + (answer == QMessageBox::Cancel    ? ", cancelled"
                                                  : answer == QMessageBox::Discard ? ", discarded"
                                                                                   : ", saved"));
            if (!window->isVisible())
                ASSERT_NO_FATAL_FAILURE(showWindow());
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
            if (way.closes)
                EXPECT_FALSE(window->isVisible());
            else
                EXPECT_TRUE(openDialog) << "the open dialog did not follow";
        }

    // Nothing changed since the last save: closing asks nothing.
    if (!window->isVisible())
        ASSERT_NO_FATAL_FAILURE(showWindow());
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
