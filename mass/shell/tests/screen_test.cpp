// Every dialog of the plug-in on a small screen at scale factor 2: a
// virtual 1280 x 800 screen (Xvfb, the xcb platform) holds 640 x 400
// logical pixels. Each dialog, opened as its opener opens it, lies within
// the screen's available area, and each of its fields and buttons can be
// brought into view there (a scroll area where its layout is larger than
// the screen). The cases run in a process of their own under xvfb-run;
// the offscreen platform's screen (800 x 600 at scale 1) would not show
// it. Before, Molecule Match Settings opened at 732 x 526 logical pixels
// (OK and Cancel off the screen) and Elemental Composition Constraints at
// 500 x 477. At scale 1 the element table shows its three columns whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>

#include <cstdio>
#include <functional>

#include "kstest.h"
#include "kstestqt.h"
#include "pluginhost.h"
#include "qtcolorpicker.h"
#include "recordinghost.h"
#include "tbasetable.h"
#include "tcanvasmass.h"
#include "tionvale.h"
#include "tmassplottitleparser.h"
#include "tmasselementcomposition.h"
#include "tmassmoleculematch.h"
#include "tpluginfactories.h"
#include "wcolorpicker.h"
#include "wecconstraintsdialog.h"
#include "wfontwidget.h"
#include "welementconstraintdialog.h"
#include "wmacroeditordialog.h"
#include "wmasszoomdialog.h"
#include "wmolmatchsettingsdialog.h"
#include "wmsmergetolerancedlg.h"
#include "wnewadductdialog.h"
#include "wnewmschromdialog.h"
#include "wnewmsspecdialog.h"
#include "wplugindockwidget.h"

namespace {

QString rectText(const QRect& r)
{
    return QString("%1, %2, %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The dialog within the area, and every field and button within it once
// scrolled into view.
void expectWithinScreen(QDialog* dialog)
{
    QScreen* screen = dialog->screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    std::printf("[ dialog   ] %-40s %s in %s\n", qPrintable(dialog->windowTitle()),
                qPrintable(rectText(dialog->frameGeometry())), qPrintable(rectText(area)));
    EXPECT_TRUE(area.contains(dialog->frameGeometry())) << rectText(dialog->frameGeometry()).toStdString();
    auto* scroll = dialog->findChild<QScrollArea*>("dialogFitScroll");
    int fields = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractItemView*>(w);
        if (!field || !w->isVisible() || w->window() != dialog)
            continue;
        // Parts of other widgets (a spin box's line edit, a view's header
        // buttons) come with their widget.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            continue;
        ++fields;
        QSize shown = w->size();
        if (scroll && scroll->isAncestorOf(w)) {
            // Scrolled into view whole; one larger than the view from its
            // corner on.
            const QRect r(w->mapTo(scroll->widget(), QPoint(0, 0)), w->size());
            shown = shown.boundedTo(scroll->viewport()->size());
            scroll->ensureVisible(r.x() + shown.width() / 2, r.y() + shown.height() / 2, shown.width() / 2,
                                  shown.height() / 2);
        }
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), shown);
        EXPECT_TRUE(area.contains(onScreen)) << w->objectName().toStdString() << " at "
                                             << rectText(onScreen).toStdString();
        EXPECT_TRUE(dialog->geometry().contains(onScreen))
            << w->objectName().toStdString() << " at " << rectText(onScreen).toStdString() << " outside "
            << rectText(dialog->geometry()).toStdString();
    }
    EXPECT_GT(fields, 0);
}

// Opens the dialog `open` shows (modal, answered at once) and checks it;
// `then` may change it (show a part) before a second check.
void checkDialog(const std::function<void()>& open, const std::function<void(QDialog*)>& then = {})
{
    bool shown = false;
    ks::test::whenModal([&](QDialog* dialog) {
        shown = true;
        expectWithinScreen(dialog);
        if (then) {
            then(dialog);
            QCoreApplication::processEvents();
            expectWithinScreen(dialog);
        }
        dialog->reject();
    });
    open();
    ks::test::finishModalAnswers();
    EXPECT_TRUE(shown);
}

class DialogsOnItsScreen : public shelltest::PluginHostTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KS_TEST_SCREEN_CHILD"))
            GTEST_SKIP() << "run by SmallScreen under a virtual screen";
        PluginHostTest::SetUp();
        // The host's window, as large as the screen's area.
        window.setGeometry(window.screen()->availableGeometry());
        window.show();
        host->setDialogParent(&window);
        QStringList imported;
        ASSERT_EQ(plugin->importFile(QString::fromStdString(std::string(KS_SOURCE_DIR) +
                                                            "/../../dataservices/providers/text/samples/"
                                                            "text_dataset.txt"),
                                     0, QString(), true, imported),
                  0);
        item = static_cast<TCanvasMass*>(host->allItems().last());
        host->setSelectedItems({item});
    }

    QWidget window;
    TCanvasMass* item = nullptr;
};

}  // namespace

TEST_F(DialogsOnItsScreen, EveryDialogFitsTheScreen)
{
    QWidget* parent = &window;
    {
        SCOPED_TRACE("Elemental Composition Constraints");
        checkDialog([&] { plugin->executeAction("massElCompConstraints"); });
    }
    {
        SCOPED_TRACE("Element Constraint");
        checkDialog([&] { WElementConstraintDialog(parent).exec(); });
    }
    {
        SCOPED_TRACE("Molecule Match Settings");
        checkDialog([&] { plugin->executeAction("massMolMatchOpts"); });
    }
    {
        SCOPED_TRACE("New Adduct");
        checkDialog([&] { WNewAdductDialog(parent).exec(); });
    }
    {
        SCOPED_TRACE("merge tolerance");
        checkDialog([&] { plugin->executeAction("massSetMergeTolerance"); });
    }
    {
        SCOPED_TRACE("manual zoom");
        checkDialog([&] { plugin->manualZoom(); });
    }
    {
        SCOPED_TRACE("new chromatogram, then its mass range");
        checkDialog([&] { WNewMSChromDialog(parent, 100, 300, 0.25, true).exec(); },
                    [](QDialog* d) {
                        auto* mass = d->findChild<QRadioButton*>("rbMS");
                        ASSERT_NE(mass, nullptr);
                        mass->setChecked(true);
                    });
    }
    {
        SCOPED_TRACE("new spectrum");
        checkDialog([&] { WNewMSSpecDialog(parent, 0, 99).exec(); });
    }
    {
        SCOPED_TRACE("title macros");
        TMassPlotTitleParser parser(nullptr, nullptr, QString(), 3);
        checkDialog([&] { WMacroEditorDialog(parent, "%1", &parser).exec(); });
    }
    {
        SCOPED_TRACE("table settings of every table");
        for (TPluginDockWidgetFactory* factory : host->factories())
            for (const QString& name : factory->docks().keys()) {
                WPluginDockWidget* dock = factory->createDockWidget(name);
                auto* table = qobject_cast<TBaseTable*>(dock);
                if (table) {
                    SCOPED_TRACE(name.toStdString());
                    table->setItem(item);
                    table->refresh();
                    checkDialog([&] { table->onShowSettings(); });
                }
                delete dock;
            }
    }
    {
        SCOPED_TRACE("colours of the properties page");
        WColorPicker picker(parent);
        checkDialog([&] { QMetaObject::invokeMethod(picker.popupWidget()->dialogCell(), "clicked"); });
    }
    {
        SCOPED_TRACE("fonts of the properties page");
        WFontWidget fonts(parent);
        checkDialog([&] { fonts.button()->click(); });
    }
}

// At scale 1 the element table shows its three columns whole, the last
// one's right edge within the view, without a horizontal scroll bar.
TEST(ElementTableAtScaleOne, ShowsEveryColumn)
{
    WECConstraintsDialog dialog(defaultCompositionConstraints());
    dialog.show();
    QCoreApplication::processEvents();
    auto* table = dialog.findChild<QTableWidget*>("tblElements");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), 3);
    const QHeaderView* header = table->horizontalHeader();
    EXPECT_LE(header->sectionViewportPosition(2) + header->sectionSize(2), table->viewport()->width());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
}

// The cases above in a process of their own under xvfb-run: a 1280 x 800
// screen at scale factors 2 and 1.5, and a 1600 x 1000 one at 2 (where
// Molecule Match Settings lost 52 pixels).
TEST(SmallScreen, EveryDialogFitsAtScaleTwo)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
    struct Screen {
        const char* size;
        const char* factor;
    };
    for (const Screen& screen : {Screen{"1280x800x24", "2"}, Screen{"1600x1000x24", "2"}, Screen{"1280x800x24", "1.5"}}) {
        SCOPED_TRACE(std::string(screen.size) + " at " + screen.factor);
        const ks::test::RunResult r =
            ks::test::run({xvfb.toStdString(), "-a", "-s", std::string("-screen 0 ") + screen.size, self,
                           "--gtest_filter=DialogsOnItsScreen.*"},
                          {"QT_QPA_PLATFORM=xcb", std::string("QT_SCALE_FACTOR=") + screen.factor,
                           "KS_TEST_SCREEN_CHILD=1",
                           // The xcb platform's event thread can make the leak
                           // checker's own stop-the-world fail at exit.
                           "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_odr_violation=0"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
        std::printf("%s", r.out.c_str());
    }
}
