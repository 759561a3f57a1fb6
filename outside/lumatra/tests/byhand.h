// The window used as a person uses it: the shown window (the plug-in
// loaded with QPluginLoader, a dataset imported) driven with mouse and key
// events through the platform (QTest, offscreen), with the helpers the
// cases share: menus by click and by key, mode choice, drags, pictures of
// the view, tables and docks, the part of the page in sight.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "document.h"
#include "hostitems.h"
#include "hostwindow.h"
#include "ipeers.h"
#include "kstest.h"
#include "kstestqt.h"
#include "menukeys.h"
#include "pageitems.h"
#include "pageview.h"

namespace byhand {

inline const QString kPluginModule = QStringLiteral(KS_LIB_DIR "/Ionvale.so");
inline const QString kTextData = QStringLiteral(KS_SOURCE_DIR "/../../../dataservices/providers/text/samples/text_dataset.txt");
inline const QString kCaffeineMolfile = QStringLiteral(KS_SOURCE_DIR "/../../tindrel/data/molfiles/caffeine.mol");
inline const QUuid kCompositionMode("{543e9223-4ebf-412c-89b3-fe9bf1299465}");

// The key a menu entry's text gives, upper case; null without one.
inline QChar keyOf(const QString& text)
{
    const int key = QKeySequence::mnemonic(text)[0] & ~Qt::AltModifier;
    return key ? QChar(key).toUpper() : QChar();
}

inline QString plain(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

// While it lives, every message box that shows is closed, and what it
// said kept.
class BoxesClosed {
public:
    BoxesClosed()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said << box->text();
                box->reject();
            }
        });
        m_timer.start(10);
    }
    QStringList said;

private:
    QTimer m_timer;
};

class WindowByHand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
        window = std::make_unique<lumatra::LumatraWindow>();
        // The cases' view positions are those of a window of this size;
        // the offscreen screen (800 x 600) lets it be larger than itself.
        if (!windowSize().isEmpty())
            window->resize(windowSize());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QString error;
        ASSERT_TRUE(window->loadPlugin(kPluginModule, error)) << error.toStdString();
        ASSERT_TRUE(window->importFile(dataset(), error)) << error.toStdString();
        view = window->view();
        QApplication::processEvents();
    }
    // The window shown and active, as a person sees it.
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The dataset imported first.
    virtual QString dataset() { return kTextData; }
    // The window's size; empty: the size the window takes itself.
    virtual QSize windowSize() { return QSize(1600, 1000); }
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
    }

    // A menu of the menu bar opened by a click on its title.
    QMenu* clickMenu(const char* objectName)
    {
        auto* menu = window->menuBar()->findChild<QMenu*>(objectName);
        if (!menu)
            return nullptr;
        QTest::mouseClick(window->menuBar(), Qt::LeftButton, {},
                          window->menuBar()->actionGeometry(menu->menuAction()).center());
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // A menu of the menu bar opened by Alt and its key.
    QMenu* keyMenu(QChar key)
    {
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        QTest::keyClick(window.get(), key.toLower().toLatin1(), Qt::AltModifier);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // The key of a menu's entry pressed in the open menu: the entry runs,
    // or its submenu opens (answered).
    QMenu* pressKey(QMenu* open, QAction* entry)
    {
        if (!open || !entry)
            return nullptr;
        const QChar key = keyOf(entry->text());
        if (key.isNull()) {
            ADD_FAILURE() << "no key: " << entry->text().toStdString();
            return nullptr;
        }
        QTest::keyClick(open, key.toLower().toLatin1());
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void clickEntry(QMenu* menu, QAction* entry)
    {
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->actions().contains(entry));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
    // A submenu opened by a click on its entry (it opens at once or after
    // the hover delay).
    QMenu* clickSubmenu(QMenu* menu, QMenu* sub)
    {
        clickEntry(menu, sub->menuAction());
        (void)QTest::qWaitFor([&] { return QApplication::activePopupWidget() == sub; }, 3000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void chooseMode(const char* entryName)
    {
        QMenu* modes = clickMenu("menuMode");
        ASSERT_NE(modes, nullptr);
        clickEntry(modes, window->action(entryName));
        QApplication::processEvents();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
    QImage shot(const QString& name)
    {
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        image.save(QStringLiteral(KS_BINARY_DIR "/input-%1.png").arg(name));
        return image;
    }
    // The view column of the spectrum's tallest stick: the base peak of
    // the bundled dataset, protonated caffeine at m/z 195.088. The
    // spectrum is the item's lower plot (view rows 300 to 560); its trace
    // is drawn red.
    int basePeakColumn()
    {
        const QImage image = shot("before-composition");
        int best = -1, bestRun = 0;
        for (int x = 0; x < image.width(); ++x) {
            int run = 0;
            for (int y = 300; y < std::min(560, image.height()); ++y) {
                const QColor c(image.pixel(x, y));
                run += c.red() > 120 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
            }
            if (run > bestRun) {
                bestRun = run;
                best = x;
            }
        }
        return bestRun > 40 ? best : -1;
    }
    // An entry of a menu of the menu bar by the menu's key and the entry's.
    void menuEntry(const char* menuName, const char* name)
    {
        auto* menu = window->menuBar()->findChild<QMenu*>(menuName);
        ASSERT_NE(menu, nullptr);
        QMenu* open = keyMenu(keyOf(menu->title()));
        ASSERT_EQ(open, menu);
        pressKey(open, window->action(name));
    }
    void editEntry(const char* name) { menuEntry("menuEdit", name); }
    void fileEntry(const char* name) { menuEntry("menuFile", name); }
    // The next file dialog answered with a name typed in the folder (where
    // no name completes what is typed).
    void typeInNextFileDialog(const QString& dir, const QString& name)
    {
        ks::test::whenModal([dir, name](QFileDialog* dialog) { typeIn(dialog, dir, name); });
    }
    // A name typed in the open file dialog's folder, then Return.
    static void typeIn(QFileDialog* dialog, const QString& dir, const QString& name)
    {
        dialog->setDirectory(dir);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // An entry of the open file dialog's folder selected in its view, as a
    // click there selects it, once the dialog lists it (it lists a folder
    // in a thread of its own). QFileDialog::selectFile leaves the name
    // field as it was where that field has the keyboard's focus, which the
    // dialog's activation gives it sooner or later: Open stayed disabled
    // where the activation came first.
    static void selectListed(QFileDialog* dialog, const QString& name)
    {
        QAbstractItemView* view = nullptr;
        for (const char* viewName : {"listView", "treeView"}) {
            auto* v = dialog->findChild<QAbstractItemView*>(viewName);
            if (v && v->isVisible())
                view = v;
        }
        ASSERT_NE(view, nullptr);
        QModelIndex entry;
        const bool listed = QTest::qWaitFor(
            [&] {
                const QAbstractItemModel* model = view->model();
                for (int r = 0; model && r < model->rowCount(view->rootIndex()); ++r)
                    if (model->index(r, 0, view->rootIndex()).data().toString() == name) {
                        entry = model->index(r, 0, view->rootIndex());
                        return true;
                    }
                return false;
            },
            10000);
        ASSERT_TRUE(listed) << name.toStdString() << " is not listed";
        view->setFocus();
        view->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QTableWidget* tableOf(const char* dock)
    {
        QDockWidget* d = window->dock(dock);
        return d ? d->widget()->findChild<QTableWidget*>() : nullptr;
    }
    QToolButton* dockButton(const char* dock, const QString& actionName)
    {
        QDockWidget* d = window->dock(dock);
        QAction* a = window->action(actionName);
        if (!d || !a)
            return nullptr;
        for (QToolBar* bar : d->findChildren<QToolBar*>())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                return button;
        return nullptr;
    }
    QStringList cells(QTableWidget* table, int row)
    {
        QStringList texts;
        for (int c = 0; table && c < table->columnCount(); ++c)
            texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return texts;
    }
    // Mass Analysis, Molecule Match, Calculate: the match of the molecules
    // on the page, listed in its dock.
    void matchMolecules()
    {
        QMenu* analysis = clickMenu("Mass Analysis");
        ASSERT_NE(analysis, nullptr);
        auto* match = analysis->findChild<QMenu*>("Molecule Match");
        ASSERT_NE(match, nullptr);
        ASSERT_EQ(clickSubmenu(analysis, match), match);
        clickEntry(match, window->action("massMoleculeMatch"));
        QApplication::processEvents();
        QTableWidget* table = tableOf("MassMolMatchTable");
        ASSERT_NE(table, nullptr);
        (void)QTest::qWaitFor([&] { return table->rowCount() > 0; }, 3000);
        ASSERT_GT(table->rowCount(), 0);
    }
    // Over the base peak (the mode snaps to its data point), then a click:
    // the composition there.
    void composeAtTheBasePeak(QImage* hovered = nullptr, QImage* clicked = nullptr)
    {
        const int peak = basePeakColumn();
        ASSERT_GT(peak, 0) << "no spectrum stick in the view";
        // Its column: the nearest data point is the peak's (the next are a
        // dalton and more away, a pixel about 0.9).
        const QPoint at(peak, 430);
        QTest::mouseMove(view, at + QPoint(20, 0));
        QTest::mouseMove(view, at);
        if (hovered)
            *hovered = shot("composition-hover");
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        if (clicked)
            *clicked = shot("composition-clicked");
    }
    // A click on the vertical scroll bar below its handle: a page down.
    void scrollDownAPage()
    {
        auto* scroll = window->findChild<QScrollArea*>("pageScroll");
        QScrollBar* bar = scroll->verticalScrollBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
        QApplication::processEvents();
    }
    // The part of the page in sight, in page units.
    QRectF visiblePage()
    {
        auto* scroll = window->findChild<QScrollArea*>("pageScroll");
        const QRect port(view->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        const QRectF onPage(QPointF(port.topLeft() - window->view()->origin()) / window->view()->scale(),
                            QSizeF(port.size()) / window->view()->scale());
        return onPage & QRectF(window->page().rect());
    }
    // The items added whose page rectangles meet another item's, by type
    // codes ("107 over 112"); empty when none does.
    std::string overlaps(const TCanvasItemList& added)
    {
        QStringList found;
        for (TCanvasItem* a : added)
            for (TCanvasItem* other : window->allItems())
                if (!added.contains(other) && QRectF(a->boundingRect()).intersects(QRectF(other->boundingRect())))
                    found << QStringLiteral("%1 over %2").arg(a->rtti()).arg(other->rtti());
        return found.join("; ").toStdString();
    }
    TCanvasItemList itemsAdded(const TCanvasItemList& before)
    {
        TCanvasItemList added;
        for (TCanvasItem* i : window->allItems())
            if (!before.contains(i))
                added.append(i);
        return added;
    }

    std::unique_ptr<lumatra::LumatraWindow> window;
    QWidget* view = nullptr;
};

}  // namespace byhand
