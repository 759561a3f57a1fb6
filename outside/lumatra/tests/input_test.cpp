// The window used as a person uses it: the shown window driven with mouse
// and key events through the platform (QTest, offscreen), the plug-in
// loaded with QPluginLoader and the bundled text dataset imported. Each
// case checks what the page, the undo stack, the tables and the pixels
// of the view hold afterwards: the composition mode chosen from the Mode
// menu, table reports on the page, new items where the user looks, every
// menu entry's own key, the composition label after a deleted plot, the
// document extension of Save As, the docks over several mass items, a
// second molecule match under other settings and a refused composition.
#include "byhand.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace byhand {

// ---- the composition mode from the host's Mode menu -------------------------

TEST_F(WindowByHand, CompositionFromTheModeMenuComputesAndLabelsTheComputedPeak)
{
    chooseMode("modeElementComposition");
    ASSERT_EQ(window->currentMouseMode(), kCompositionMode);
    QUndoStack* stack = window->undoStack();
    const int before = stack->index();
    QImage hovered, clicked;
    composeAtTheBasePeak(&hovered, &clicked);

    // One composition on the undo stack, protonated caffeine first.
    ASSERT_EQ(stack->index(), before + 1);
    EXPECT_EQ(stack->text(before), "Elemental Composition");
    QDockWidget* dock = window->dock("MassElementCompositionTable");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    QTableWidget* table = tableOf("MassElementCompositionTable");
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->rowCount(), 0) << "no candidates: the element table was not loaded";
    EXPECT_TRUE(cells(table, 0).contains("C8H10N4O2")) << cells(table, 0).join(" | ").toStdString();
    EXPECT_TRUE(window->action("MassElementCompositionTable::action_Report")->isEnabled());
    EXPECT_TRUE(window->action("MassElementCompositionTable::action_CopyToClipboard")->isEnabled());

    // The label after the click is the one of the hover: the snapped peak
    // that was computed, not the cursor's point. The label box stands
    // above and to the right of the point.
    const int peak = basePeakColumn();
    const QRect label(peak + 2, 300, 200, 130);
    EXPECT_TRUE(hovered.copy(label) == clicked.copy(label)) << "the label changed with the click";
}

// ---- table reports -----------------------------------------------------------

TEST_F(WindowByHand, EachTableReportIsOneUndoableItemOnThePage)
{
    QUndoStack* stack = window->undoStack();
    // The peaks dock through View, Docks; then its Report button, and the
    // Report entry of the "Mass Peaks Table" menu.
    QMenu* viewMenu = clickMenu("menuView");
    ASSERT_NE(viewMenu, nullptr);
    auto* docks = viewMenu->findChild<QMenu*>("menuDocks");
    ASSERT_NE(docks, nullptr);
    ASSERT_EQ(clickSubmenu(viewMenu, docks), docks);
    QAction* peaks = nullptr;
    for (QAction* a : docks->actions())
        if (plain(a->text()) == "Mass Peaks")
            peaks = a;
    ASSERT_NE(peaks, nullptr) << "no Mass Peaks entry in View, Docks";
    clickEntry(docks, peaks);
    ASSERT_NE(window->dock("MassPeaksTable"), nullptr);
    ASSERT_TRUE(window->dock("MassPeaksTable")->isVisible());
    const QStringList firstPeak = cells(tableOf("MassPeaksTable"), 0);
    ASSERT_FALSE(firstPeak.isEmpty());

    struct Row {
        const char* name;
        std::function<void()> report;
        const char* subtype;
    };
    const Row rows[] = {
        {"peaks dock's button",
         [&] {
             QToolButton* button = dockButton("MassPeaksTable", "MassPeaksTable::action_Report");
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         },
         "Mass.Peaks,"},
        {"peaks table's menu",
         [&] {
             QMenu* open = clickMenu("caption:Mass Peaks Table");
             ASSERT_NE(open, nullptr);
             clickEntry(open, window->action("MassPeaksTable::action_Report"));
         },
         "Mass.Peaks,"},
        {"composition dock's button",
         [&] {
             chooseMode("modeElementComposition");
             composeAtTheBasePeak();
             chooseMode("modeNone");
             QToolButton* button =
                 dockButton("MassElementCompositionTable", "MassElementCompositionTable::action_Report");
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         },
         "Elem.Comp.,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TCanvasItemList before = window->allItems();
        const TCanvasItemList selected = window->selectedItems(0);
        row.report();
        QApplication::processEvents();
        const TCanvasItemList added = itemsAdded(before);
        ASSERT_EQ(added.size(), 1);
        TCanvasItem* item = added.first();
        EXPECT_EQ(item->rtti(), TextItemType);
        EXPECT_EQ(item->type(), "Mass Table");
        EXPECT_TRUE(item->subtype().startsWith(row.subtype)) << item->subtype().toStdString();
        EXPECT_EQ(stack->text(stack->index() - 1), "Create Item");
        // The selection stays: the dock goes on showing the item reported.
        EXPECT_EQ(window->selectedItems(0), selected);
        // Where it covers no other item, on the page and in sight (the
        // view follows it), with the table's rows.
        EXPECT_EQ(overlaps(added), "");
        const QRectF rect = item->geometry().boundingRect();
        EXPECT_TRUE(QRectF(window->page().rect()).contains(rect))
            << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
        EXPECT_TRUE(visiblePage().intersects(rect));
        const QString html = static_cast<lumatra::HostTextItem*>(item)->html();
        EXPECT_TRUE(html.contains("<table")) << html.toStdString();
        if (QString(row.subtype).startsWith("Mass.Peaks"))
            EXPECT_TRUE(html.contains(firstPeak.at(3))) << html.toStdString();
        else
            EXPECT_TRUE(html.contains("C8H10N4O2")) << html.toStdString();
        // One undo takes it away, one redo brings it back (Edit, Undo and
        // Redo by their keys).
        editEntry("editUndo");
        EXPECT_EQ(window->allItems().size(), before.size());
        editEntry("editRedo");
        EXPECT_EQ(itemsAdded(before), added);
    }
}

// A report of nothing (a table without results, as the plug-in still
// sends it when asked) puts nothing on the page and no step on the stack.
TEST_F(WindowByHand, EmptyReportPutsNothingOnThePage)
{
    QObject* peer = window->findPlugin(QUuid(LUMATRA_DRAWING_TOOLS_ID), 0);
    ASSERT_NE(peer, nullptr);
    auto* drawing = static_cast<IDrawingTools*>(peer->qt_metacast(IDrawingTools_iid));
    ASSERT_NE(drawing, nullptr);
    const int items = window->allItems().size();
    const int steps = window->undoStack()->count();
    EXPECT_EQ(drawing->createTextItem(QString(), "Mass Table", "Mass.Peaks,", true, QPoint(0, 0), true), nullptr);
    EXPECT_EQ(window->allItems().size(), items);
    EXPECT_EQ(window->undoStack()->count(), steps);
}

TEST_F(WindowByHand, MoleculeMatchReportLandsInSightCoveringNothing)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(matchMolecules());
    // Scrolled down a page first: the report goes where the user looks.
    scrollDownAPage();
    const QRectF sight = visiblePage();
    ASSERT_GT(sight.top(), 0.0) << "the page did not scroll";
    QUndoStack* stack = window->undoStack();
    const int done = stack->index();
    const TCanvasItemList before = window->allItems();
    QToolButton* button = dockButton("MassMolMatchTable", "MassMolMatchTable::action_Report");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    const TCanvasItemList added = itemsAdded(before);
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(stack->index(), done + 1);
    // A column of items, the molecule above its values, together where
    // they cover no other item, in sight.
    EXPECT_EQ(overlaps(added), "");
    const QRectF now = visiblePage();
    for (TCanvasItem* i : added)
        EXPECT_TRUE(now.intersects(i->geometry().boundingRect())) << i->rtti() << " at " << i->x() << ", " << i->y();
    const auto molecule = std::find_if(added.begin(), added.end(), [](TCanvasItem* i) { return i->rtti() == MoleculeItemType; });
    ASSERT_NE(molecule, added.end());
    for (TCanvasItem* i : added) {
        if (i->rtti() == TextItemType) {
            EXPECT_GE(i->y(), (*molecule)->geometry().boundingRect().bottom() - 0.5);
        }
    }
}

// ---- new items where they cover nothing, in sight ------------------------------

TEST_F(WindowByHand, ExpansionLandsInSightCoveringNothing)
{
    struct Row {
        const char* name;
        int pageDowns;
    };
    for (const Row& row : {Row{"unscrolled", 0}, Row{"scrolled down", 1}}) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < row.pageDowns; ++i)
            scrollDownAPage();
        const QRectF sight = visiblePage();
        if (row.pageDowns) {
            ASSERT_GT(sight.top(), 0.0) << "the page did not scroll";
        }
        chooseMode("modeExpansion");
        const TCanvasItemList before = window->allItems();
        // A drag across the spectrum (view coordinates, in sight either way).
        drag(QPoint(300, 430), QPoint(420, 470));
        const TCanvasItemList added = itemsAdded(before);
        ASSERT_EQ(added.size(), 1);
        const QRectF rect = added.first()->geometry().boundingRect();
        EXPECT_EQ(window->undoStack()->text(window->undoStack()->index() - 1), "Spectrum Expansion");
        // A third of what was in sight large, on the page where it covers
        // no other item, and in sight (the view follows it).
        EXPECT_NEAR(rect.width(), sight.width() / 3, 1.0);
        EXPECT_NEAR(rect.height(), sight.height() / 3, 1.0);
        EXPECT_EQ(overlaps(added), "");
        EXPECT_TRUE(QRectF(window->page().rect()).contains(rect));
        EXPECT_TRUE(visiblePage().contains(rect)) << "not in sight";
        shot(QStringLiteral("expansion-%1").arg(row.pageDowns));
    }
}

// Keys (and wheel turns) that no plug-in takes go on to the scroll area
// around the view: Page Down over the page scrolls it.
TEST_F(WindowByHand, KeysTheViewLeavesScrollThePage)
{
    auto* scroll = window->findChild<QScrollArea*>("pageScroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(300, 800));
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0) << "Page Down";
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0) << "Page Up";
}

// ---- every menu entry its own key ---------------------------------------------

TEST_F(WindowByHand, EveryMenuEntryHasItsOwnKey)
{
    // Every dock made, so that their menus are there too, and the Docks
    // submenu filled as when it opens.
    for (const char* dock : {"MSBrowserWidget", "MassPeaksTable", "MassElementCompositionTable", "MassMolMatchTable"})
        window->showDock(dock, true);
    auto* docks = window->findChild<QMenu*>("menuDocks");
    ASSERT_NE(docks, nullptr);
    emit docks->aboutToShow();
    // The menu bar and every menu in the application: the menu bar's menus
    // and their submenus, the context menus, the tool bars' drop-downs. A
    // tool bar's overflow popup is Qt's own list of the buttons that do not
    // fit, reached with the mouse, and is left out.
    QList<QList<QAction*>> menus{window->menuBar()->actions()};
    for (QWidget* w : QApplication::allWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
            if (!menu->parent() || !menu->parent()->inherits("QToolBarExtension"))
                menus.append(menu->actions());
    int checked = 0;
    for (const QList<QAction*>& entries : menus) {
        QMap<QChar, QString> byKey;
        for (QAction* a : entries) {
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
                continue;
            ++checked;
            const QChar key = keyOf(a->text());
            EXPECT_FALSE(key.isNull()) << "no key: " << a->text().toStdString();
            if (key.isNull())
                continue;
            EXPECT_FALSE(byKey.contains(key)) << "'" << QString(key).toStdString() << "' of "
                                              << a->text().toStdString() << " and "
                                              << byKey.value(key).toStdString();
            byKey.insert(key, a->text());
        }
    }
    EXPECT_GT(checked, 40);
}

TEST(MenuKeys, FreeLetterWordInitialsFirst)
{
    const struct {
        const char* text;
        const char* taken;
        const char* keyed;
    } rows[] = {
        {"Mass Analysis", "M", "Mass &Analysis"},
        {"Mass Peaks Table", "MEV", "Mass &Peaks Table"},
        {"Report", "", "&Report"},
        {"&Docks", "D", "D&ocks"},                    // a taken key moves on
        {"Salt && Pepper", "S", "Salt && &Pepper"},   // "&&" is the character
        {"MS Browser", "MBS", "MS B&rowser"},         // then the other letters
        {"2D Plot", "", "&2D Plot"},                  // digits count
        {"Ab", "AB", "Ab"},                           // none left: as it was
        {"...", "", "..."},
    };
    for (const auto& r : rows) {
        QSet<QChar> taken;
        for (const char* c = r.taken; *c; ++c)
            taken.insert(QChar(*c));
        const QString keyed = lumatra::textWithFreeKey(QString::fromUtf8(r.text), taken);
        EXPECT_EQ(keyed.toStdString(), r.keyed) << r.text;
        EXPECT_EQ(lumatra::mnemonicKey(keyed), keyOf(keyed)) << "as Qt reads it: " << r.text;
    }
}

TEST_F(WindowByHand, EachModeEntryIsChosenByItsKey)
{
    auto* modes = window->menuBar()->findChild<QMenu*>("menuMode");
    ASSERT_NE(modes, nullptr);
    // From the last entry up, so that each key changes the mode.
    QList<QAction*> entries = modes->actions();
    std::reverse(entries.begin(), entries.end());
    for (QAction* entry : entries) {
        SCOPED_TRACE(plain(entry->text()).toStdString());
        QMenu* open = keyMenu(keyOf(modes->title()));
        ASSERT_EQ(open, modes);
        pressKey(open, entry);
        EXPECT_EQ(window->currentMouseMode(), entry->data().toUuid());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the key only moved the highlight";
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

TEST_F(WindowByHand, ViewKeysDecreaseIntensityAndOpenTheDocks)
{
    auto* viewMenu = window->menuBar()->findChild<QMenu*>("menuView");
    ASSERT_NE(viewMenu, nullptr);
    QMenu* open = keyMenu(keyOf(viewMenu->title()));
    ASSERT_EQ(open, viewMenu);
    const int done = window->undoStack()->index();
    pressKey(open, window->action("viewDecreaseIntensity"));
    EXPECT_EQ(window->undoStack()->index(), done + 1);
    EXPECT_EQ(window->undoStack()->text(done), "Decrease Intensity");

    open = keyMenu(keyOf(viewMenu->title()));
    ASSERT_EQ(open, viewMenu);
    auto* docks = viewMenu->findChild<QMenu*>("menuDocks");
    EXPECT_EQ(pressKey(open, docks->menuAction()), docks);
}

// ---- the composition label goes with a deleted plot ----------------------------

TEST_F(WindowByHand, DeletedSpectrumPlotTakesItsCompositionLabelAlong)
{
    chooseMode("modeElementComposition");
    const int peak = basePeakColumn();
    ASSERT_GT(peak, 0);
    const QPoint at(peak, 430);
    QTest::mouseMove(view, at + QPoint(20, 0));
    QTest::mouseMove(view, at);
    const QImage hovered = shot("delete-hover");
    // The spectrum's context menu, its Delete Plot entry.
    QTest::mousePress(view, Qt::RightButton, {}, at);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu, window->lastContextMenu());
    // The button comes up over the menu that opened under it, as a hand
    // lets it go (else the platform keeps it down for the cases after).
    QTest::mouseRelease(menu, Qt::RightButton, {}, menu->mapFromGlobal(view->mapToGlobal(at)));
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    clickEntry(menu, window->action("massDeletePlot"));
    QApplication::processEvents();
    ASSERT_EQ(window->undoStack()->text(window->undoStack()->index() - 1), "Remove ms plot object");
    const QImage deleted = shot("delete-done");
    // Nothing of the mode is left: the page looks as it does without it.
    chooseMode("modeNone");
    const QImage plainPage = shot("delete-no-mode");
    EXPECT_TRUE(hovered != deleted);
    EXPECT_TRUE(deleted == plainPage) << "the label or marker of the deleted plot is still drawn";
}

// ---- Save As adds the document extension ---------------------------------------

TEST_F(WindowByHand, SaveAsWithoutAnExtensionWritesADocumentTheOpenFilterLists)
{
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/saved";
    ASSERT_TRUE(QDir().mkpath(dir));
    typeInNextFileDialog(dir, "doc1");
    fileEntry("fileSave");
    ks::test::finishModalAnswers();
    EXPECT_FALSE(QFileInfo::exists(dir + "/doc1"));
    // What the Open dialog's filter lists, and it opens with the item.
    EXPECT_EQ(QDir(dir).entryList({"*.lmd"}, QDir::Files), QStringList{"doc1.lmd"});
    EXPECT_EQ(window->documentPath(), dir + "/doc1.lmd");
    QString error;
    ASSERT_TRUE(window->openDocument(dir + "/doc1.lmd", error)) << error.toStdString();
    EXPECT_EQ(window->allItems().size(), 1);
}

// ---- docks over several mass items ------------------------------------------------

// Two mass items of one dataset, a composition on the first: a click on
// an item points every dock at it (the second has no composition, the
// first has its own again). The peaks table sorted by a click on its
// Intensity header and two rows picked by hand copies those rows, as the
// view shows them, numbered from 1.
TEST_F(WindowByHand, DocksFollowTheClickedItemAndCopyTheRowsPicked)
{
    for (const char* dock : {"MassPeaksTable", "MassElementCompositionTable"})
        window->showDock(dock, true);
    chooseMode("modeElementComposition");
    ASSERT_NO_FATAL_FAILURE(composeAtTheBasePeak());
    chooseMode("modeNone");
    QTableWidget* composition = tableOf("MassElementCompositionTable");
    QTableWidget* peaks = tableOf("MassPeaksTable");
    ASSERT_NE(composition, nullptr);
    ASSERT_NE(peaks, nullptr);
    ASSERT_GT(composition->rowCount(), 0);
    const QStringList first = cells(composition, 0);
    TCanvasItem* a = window->allItems().first();

    QString error;
    ASSERT_TRUE(window->importFile(kTextData, error)) << error.toStdString();
    QApplication::processEvents();
    ASSERT_EQ(window->allItems().size(), 2);
    EXPECT_EQ(composition->rowCount(), 0) << "the new item has no composition";
    EXPECT_GT(peaks->rowCount(), 0);

    // The first item in sight again, and a click on it.
    window->findChild<QScrollArea*>("pageScroll")->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 150));
    QApplication::processEvents();
    ASSERT_EQ(window->selectedItems(0), TCanvasItemList{a});
    ASSERT_GT(composition->rowCount(), 0);
    EXPECT_EQ(cells(composition, 0), first);

    // Intensity, descending (its second click), then rows 1 and 3 picked.
    QHeaderView* header = peaks->horizontalHeader();
    const QPoint intensity(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, intensity);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, intensity);
    ASSERT_GT(peaks->rowCount(), 3);
    for (int r = 1; r < peaks->rowCount(); ++r)
        ASSERT_GE(peaks->item(r - 1, 1)->text().toDouble(), peaks->item(r, 1)->text().toDouble()) << r;
    QTest::mouseClick(peaks->viewport(), Qt::LeftButton, {}, peaks->visualItemRect(peaks->item(1, 0)).center());
    QTest::mouseClick(peaks->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      peaks->visualItemRect(peaks->item(3, 0)).center());
    QToolButton* copy = dockButton("MassPeaksTable", "MassPeaksTable::action_CopyToClipboard");
    ASSERT_NE(copy, nullptr);
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 3) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(lines.at(1), QStringList({"1", cells(peaks, 1).join('\t')}).join('\t'));
    // The last line keeps its closing tab.
    EXPECT_EQ(lines.at(2), QStringList({"2", cells(peaks, 3).join('\t'), QString()}).join('\t'));
}

// ---- a second molecule match under other settings --------------------------------

// Caffeine matched (the run holds its protonated ion) and its row picked;
// then the Settings dialog's positive adduct edited by hand to "Na+" and
// the match calculated again: nothing matches now, and the dock lists
// caffeine as not matched, its scores 0 and no time or scan, the picked
// result's highlight gone. Before, the second match kept the first one's
// results: caffeine matched with score 1.000 at 0.35 minutes, as if under
// the sodium adduct.
TEST_F(WindowByHand, SecondMatchUnderOtherSettingsShowsItsOwnAnswer)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(kCaffeineMolfile, error)) << error.toStdString();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(360, 150));
    ASSERT_NO_FATAL_FAILURE(matchMolecules());
    QTableWidget* table = tableOf("MassMolMatchTable");
    ASSERT_EQ(table->rowCount(), 1);
    // Match, Match Score, RT.
    const auto shown = [&] {
        return QStringList{table->item(0, 3)->data(Qt::UserRole).toString(), table->item(0, 4)->text(),
                           table->item(0, 7)->text()}
            .join(" | ")
            .toStdString();
    };
    ASSERT_EQ(shown(), "Yes | 1.000 | 0.35");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 2)).center());
    QAction* highlight = window->action("massMoleculeMatchMode");
    ASSERT_NE(highlight, nullptr);
    ASSERT_TRUE(highlight->isChecked());

    ks::test::whenModal([](QDialog* settings) {
        auto* adducts = settings->findChild<QTableWidget*>("tblPosAdducts");
        auto* ok = settings->findChild<QPushButton*>("btnOk");
        ASSERT_TRUE(adducts && ok);
        ASSERT_EQ(adducts->rowCount(), 1);
        const QPoint cell = adducts->visualItemRect(adducts->item(0, 0)).center();
        QTest::mouseClick(adducts->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(adducts->viewport(), Qt::LeftButton, {}, cell);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "Na+");
        QTest::keyClick(editor, Qt::Key_Tab);
        ASSERT_EQ(adducts->item(0, 0)->text(), "Na+");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    window->action("massMolMatchOpts")->trigger();
    ks::test::finishModalAnswers();
    ASSERT_NO_FATAL_FAILURE(matchMolecules());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "C8H10N4O2");
    EXPECT_EQ(shown(), "No | 0.000 | ");
    EXPECT_FALSE(highlight->isChecked());
}

// ---- a composition the calculator refuses -----------------------------------------

// Constraints given a second range for carbon by hand (Constraints, Add:
// "C", 0 to 3), the document saved; a click in the composition mode is
// refused with its box. It changed nothing, so it is no step: the document
// stays saved and Edit, Undo takes back the constraints. Before, a step
// "Elemental Composition" that did nothing went on the stack: the document
// counted as changed and Undo undid nothing.
TEST_F(WindowByHand, RefusedCompositionIsNoUndoStep)
{
    window->showDock("MassElementCompositionTable", true);
    ks::test::whenModal([](QDialog* constraints) {
        ks::test::whenModal([](QDialog* element) {
            auto* symbol = element->findChild<QComboBox*>("cmbSymbol");
            auto* most = element->findChild<QSpinBox*>("sbMax");
            ASSERT_TRUE(symbol && most);
            symbol->lineEdit()->selectAll();
            QTest::keyClicks(symbol->lineEdit(), "C");
            most->setValue(3);
            QTest::keyClick(symbol->lineEdit(), Qt::Key_Return);
        });
        auto* add = constraints->findChild<QPushButton*>("btnAdd");
        auto* ok = constraints->findChild<QPushButton*>("btnOk");
        ASSERT_TRUE(add && ok);
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QToolButton* button = dockButton("MassElementCompositionTable", "massElCompConstraints");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ks::test::finishModalAnswers();
    QUndoStack* stack = window->undoStack();
    ASSERT_EQ(window->undoHistory().join(", ").toStdString(), "Set Elemental Composition Constraints");
    QString error;
    ASSERT_TRUE(window->saveDocument(QString::fromStdString(ks::test::tempDir()) + "/refused.lmd", error))
        << error.toStdString();

    chooseMode("modeElementComposition");
    ks::test::MessageBoxSeen box;
    ks::test::answerMessageBox(box);
    ASSERT_NO_FATAL_FAILURE(composeAtTheBasePeak());
    ks::test::finishModalAnswers();
    ASSERT_TRUE(box.shown);
    EXPECT_TRUE(box.text.contains("not computed")) << box.text.toStdString();
    EXPECT_EQ(window->undoHistory().join(", ").toStdString(), "Set Elemental Composition Constraints");
    EXPECT_FALSE(window->hasUnsavedChanges());
    chooseMode("modeNone");
    editEntry("editUndo");
    EXPECT_EQ(stack->index(), 0);
}

// ---- File, Import of folder datasets ---------------------------------------------

// The ion-trap and MassLynx providers registered too (before the plug-in
// loads: it makes a converter per registered provider).
class ImportByHand : public WindowByHand {
protected:
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider",
                                                  "IonTrapAnalysis", "KSMLProvider_4_1", "MassLynxRaw"}));
        WindowByHand::SetUp();
    }
};

// File, Import answered in its dialog as a person answers it: a folder
// dataset typed by name, selected and opened with Open, or a file inside
// it that is no dataset of its own, is imported (a new mass item, no
// message); a file dataset still is; a plain folder typed by name is
// gone into, the dialog still open. Before, the dialog went into every
// folder, and a file inside one said "no converter takes this file".
TEST_F(ImportByHand, TheDialogTakesFolderDatasetsAndFileDatasets)
{
    const QString dir = QString::fromStdString(ks::test::tempDir()) + "/datasets";
    ASSERT_TRUE(QDir().mkpath(dir + "/plain"));
    const QString samples = QStringLiteral(KS_SOURCE_DIR "/../../../dataservices/providers");
    for (const QStringList& make : {QStringList{samples + "/agilent/samples/make_iontrap_sample.py", dir + "/iontrap.d"},
                                    QStringList{samples + "/masslynx/samples/make_sample.py", dir + "/caffeine-es.raw"}}) {
        const ks::test::RunResult r = ks::test::run({KS_PYTHON3, make.at(0).toStdString(), make.at(1).toStdString()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ASSERT_TRUE(QFile::copy(kTextData, dir + "/text_dataset.txt"));
    BoxesClosed boxes;
    struct Case {
        const char* name;
        std::function<void(QFileDialog*)> answer;
        bool imports;
    };
    const Case cases[] = {
        {"the ion-trap folder typed by name", [&](QFileDialog* d) { typeIn(d, dir, "iontrap.d"); }, true},
        {"the MassLynx folder selected, then Open",
         [&](QFileDialog* d) {
             d->setDirectory(dir);
             selectListed(d, "caffeine-es.raw");
             auto* buttons = d->findChild<QDialogButtonBox*>();
             ASSERT_NE(buttons, nullptr);
             QPushButton* open = buttons->button(QDialogButtonBox::Open);
             ASSERT_NE(open, nullptr);
             ASSERT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }, 10000));
             QTest::mouseClick(open, Qt::LeftButton);
         },
         true},
        {"a file inside the MassLynx folder",
         [&](QFileDialog* d) { typeIn(d, dir + "/caffeine-es.raw", "_manifest.txt"); }, true},
        {"a file dataset", [&](QFileDialog* d) { typeIn(d, dir, "text_dataset.txt"); }, true},
        {"a plain folder typed by name",
         [&](QFileDialog* d) {
             typeIn(d, dir, "plain");
             QApplication::processEvents();
             EXPECT_TRUE(d->isVisible()) << "the dialog closed";
             EXPECT_EQ(QFileInfo(d->directory().absolutePath()).fileName(), "plain");
             d->reject();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.said.clear();
        const int before = window->allItems().countOfType(MassSpectrumItemType);
        ks::test::whenModal([&](QFileDialog* d) { c.answer(d); });
        fileEntry("fileImport");
        ks::test::finishModalAnswers();
        QApplication::processEvents();
        EXPECT_EQ(boxes.said.join("\n").toStdString(), "");
        EXPECT_EQ(window->allItems().countOfType(MassSpectrumItemType), before + (c.imports ? 1 : 0));
    }
}

// File, Import of an SD file of two records, typed in the dialog, whose
// filters name molfiles and SD files: a molecule item per record, no
// message. Before, it said "no converter takes this file": only the
// command line's --molecule made molecule items.
TEST_F(WindowByHand, ImportTakesAnSDFileAsAMoleculeItemPerRecord)
{
    const QString dir = QString::fromStdString(ks::test::tempDir());
    const std::string paracetamol = KS_SOURCE_DIR "/../../tindrel/data/molfiles/paracetamol.mol";
    ks::test::writeFile((dir + "/library.sdf").toStdString(),
                        ks::test::readFile(kCaffeineMolfile.toStdString()) + "$$$$\n" +
                            ks::test::readFile(paracetamol) + "$$$$\n");
    BoxesClosed boxes;
    QStringList filters;
    ks::test::whenModal([&](QFileDialog* d) {
        filters = d->nameFilters();
        typeIn(d, dir, "library.sdf");
    });
    fileEntry("fileImport");
    ks::test::finishModalAnswers();
    QApplication::processEvents();
    EXPECT_EQ(boxes.said.join("\n").toStdString(), "");
    EXPECT_TRUE(filters.contains("Molfiles and SD files (*.mol *.sdf)")) << filters.join("; ").toStdString();
    EXPECT_EQ(window->allItems().countOfType(MoleculeItemType), 2);
    EXPECT_EQ(window->allItems().countOfType(MassSpectrumItemType), 1);
}

// ---- a high-density screen ----------------------------------------------------------

// The window as it sizes itself, on the screen a parent case gives it.
class WindowOnItsScreen : public WindowByHand {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KS_TEST_SCREEN_CHILD"))
            GTEST_SKIP() << "run by HighDensityScreen under a virtual screen";
        WindowByHand::SetUp();
    }
    QSize windowSize() override { return QSize(); }
};

// The window and Item Properties (opened from the Edit menu by its keys
// on the selected mass item) lie within the screen's available area, OK
// and Cancel included.
TEST_F(WindowOnItsScreen, WindowAndItemPropertiesFitTheScreen)
{
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    std::printf("[ screen   ] %d x %d at %.2f device pixels each\n", area.width(), area.height(),
                screen->devicePixelRatio());
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().width() << " x " << window->frameGeometry().height();
    TCanvasItem* mass = window->allItems().firstOfType(MassSpectrumItemType);
    ASSERT_NE(mass, nullptr);
    window->setSelectedItems(TCanvasItemList(mass));
    bool shown = false;
    ks::test::whenModal([&](QDialog* dialog) {
        shown = true;
        EXPECT_EQ(dialog->objectName(), "itemPropertiesDialog");
        EXPECT_TRUE(area.contains(dialog->frameGeometry()))
            << dialog->frameGeometry().x() << ", " << dialog->frameGeometry().y() << ", "
            << dialog->frameGeometry().width() << " x " << dialog->frameGeometry().height();
        auto* buttons = dialog->findChild<QDialogButtonBox*>("itemPropertiesButtons");
        EXPECT_NE(buttons, nullptr);
        for (QAbstractButton* b : buttons ? buttons->buttons() : QList<QAbstractButton*>()) {
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(area.contains(onScreen)) << b->text().toStdString();
        }
        dialog->reject();
    });
    editEntry("editProperties");
    ks::test::finishModalAnswers();
    EXPECT_TRUE(shown);
}

// At scale factors 1.5 and 2 on a virtual 1600 x 1000 screen (Xvfb): the
// case above, in a process of its own. Before, the window was made 1600 x
// 1000 logical pixels (3200 x 2000 device pixels at 2) and Item
// Properties opened with OK and Cancel below the screen.
TEST(HighDensityScreen, WindowAndDialogsFitAtEveryScaleFactor)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
    for (const char* factor : {"1.5", "2"}) {
        SCOPED_TRACE(factor);
        const ks::test::RunResult r =
            ks::test::run({xvfb.toStdString(), "-a", "-s", "-screen 0 1600x1000x24", self,
                           "--gtest_filter=WindowOnItsScreen.*"},
                          {"QT_QPA_PLATFORM=xcb", std::string("QT_SCALE_FACTOR=") + factor, "KS_TEST_SCREEN_CHILD=1",
                           // The xcb platform's event thread can make the
                           // leak checker's own stop-the-world fail at exit.
                           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_odr_violation=0"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
    }
}

}  // namespace byhand
