// The mass result tables as the host gets them: the recording host loads
// Ionvale.so with QPluginLoader, imports the bundled text dataset through
// the plug-in, creates each dock by name through the factories it was
// handed, gives it the mass item and refreshes it after each command.
// The test inspects the module's objects through the shared headers (the
// classes are laid out alike in both copies) and Qt's own classes.
#include <gtest/gtest.h>

#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QPluginLoader>
#include <QScriptEngine>
#include <QStyleOptionViewItem>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <memory>

#include "iplugins.h"
#include "kstest.h"
#include "kstestqt.h"
#include "pageitems.h"
#include "recordinghost.h"
#include "t1dmassplot.h"
#include "tcanvasmass.h"
#include "tcmdanalysis.h"
#include "tmassdataobj.h"
#include "tmasselementcompositiontable.h"
#include "tmassmolmatchtable.h"
#include "tmasspeakstable.h"
#include "tcmdsettings.h"
#include "tcmdview.h"
#include "tdatastream.h"
#include "tmassdataserver.h"
#include "tmolecule.h"
#include "tscriptobjectfactory.h"
#include "wmsbrowserwidget.h"
#include "massutils.h"
#include "tmasstablefactories.h"
#include "ttablesettings.h"

// Scripts get page items as variants of this type (the plug-in's
// MassItem constructor reads them).
Q_DECLARE_METATYPE(TCanvasItem*)

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Path of the built plug-in module under KS_LIB_DIR. SetUp checks this file before anything else,
// so a build without the module reports every case as skipped, not failed.
QString ionvaleModule()
{
    return QString(KS_LIB_DIR) + "/Ionvale.so";
}

// The sample dataset shipped with the text provider, found relative to the source tree. SetUp
// imports it as the document's only item, and some cases import it again to get a second mass item
// built from the same data.
QString bundledTextDataset()
{
    return QString(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt";
}

// True only when the optional provider module was built beside the plug-in. The fixtures whose
// cases read that provider's files skip when it is absent, so no import is attempted.
bool chemStationBuilt()
{
    return QFile::exists(QStringLiteral(KS_LIB_DIR "/KSAgilentProvider.so"));
}

// Screenshots are written into the build tree by name. The return value of each save is ignored
// and no image is compared, so a failed save never fails a case.
QString pngPath(const QString& name)
{
    return QDir(KS_BINARY_DIR).filePath(name);
}

// The texts of a view column, top to bottom.
QStringList columnTexts(QTableWidget* view, int column)
{
    QStringList texts;
    for (int r = 0; r < view->rowCount(); ++r)
        texts.append(view->item(r, column) ? view->item(r, column)->text() : QString("<none>"));
    return texts;
}

QStringList headerTexts(QTableWidget* view)
{
    // Unlike columnTexts, a column without a header item reads as an empty string. The list has
    // one entry per view column, so comparing it with an expected list checks the column count as
    // well.
    QStringList texts;
    for (int c = 0; c < view->columnCount(); ++c)
        texts.append(view->horizontalHeaderItem(c) ? view->horizontalHeaderItem(c)->text() : QString());
    return texts;
}

// Object names of a tool bar's actions ("|" for a separator).
QStringList toolBarNames(QToolBar* bar)
{
    // The names come in the tool bar's own order, so one comparison checks both which actions a
    // table shows and where the separator before Setup falls.
    QStringList names;
    for (QAction* a : bar->actions())
        names.append(a->isSeparator() ? QString("|") : a->objectName());
    return names;
}

// Each case gets a fresh host and plug-in instance. SetUp registers the providers, loads the
// module, imports the bundled dataset and requires it to become the only item, a mass item with a
// dataset. TearDown frees in a fixed order: the docks made by the plug-in's factories, then the
// host that loaded the plug-in, then the plug-in object.
class DocksFixture : public ::testing::Test {
protected:
    // withMoleculePeer and withChemStation are read here, so a derived fixture must set them
    // before it calls this SetUp. Any ASSERT failing here ends the case before its body runs.
    void SetUp() override
    {
        if (!QFile::exists(ionvaleModule()))
            GTEST_SKIP() << "Ionvale.so is not built";
        ks::test::useCaseSettings();
        // A failed registration stops the case at once. The import below needs the text provider
        // in order to read the bundled dataset.
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "ks_tindrel_test_provider"}));
        // The ChemStation provider only for the case that reads its file:
        // loading it costs every case seconds under the sanitizers.
        if (withChemStation) {
            ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider"}));
        }
        // The RecordingHost records commands, calls and actions. The cases count its commands,
        // read its journal and undo through it.
        host = std::make_unique<lumatra::RecordingHost>();
        // Without the peer no molecule page items can be made. MolMatchWithoutPeerTest uses this
        // to check how the tables behave without molecules.
        if (!withMoleculePeer)
            host->removeMoleculePeer();
        // These host actions are the ones the tables place on their tool bars: the constraints
        // action on the composition table, the three match actions on the molecule-match table.
        // The toolBarNames checks expect them, so they are added before the plug-in is loaded.
        for (const char* name : {"massElCompConstraints", "massMoleculeMatch", "massMoleculeMatchMode",
                                 "massMolMatchOpts"})
            host->addHostAction(name);
        // The loader is a local, but the instance it returns is kept in plugin and deleted
        // explicitly in TearDown. Destroying the QPluginLoader object does not unload the library.
        QPluginLoader loader(ionvaleModule());
        plugin = loader.instance();
        ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
        host->loadPlugin(plugin);
        auto* import = pluginInterface<IPluginImport>(plugin, IPluginImport_iid);
        ASSERT_NE(import, nullptr);
        QStringList imported;
        // An import result of 0 counts as success; the imported list is not read. Exactly one item
        // must appear, and only an item whose rtti is 112 is cast to TCanvasMass below.
        ASSERT_EQ(import->importFile(bundledTextDataset(), 0, QString(), true, imported), 0);
        ASSERT_EQ(host->allItems().size(), 1);
        ASSERT_EQ(host->allItems().first()->rtti(), 112);
        mass = static_cast<TCanvasMass*>(host->allItems().first());
        ASSERT_NE(mass->dataset(), nullptr);
        // The element table is read from KSElements.ini beside the test executable. Commands
        // receive it by pointer in compose() and in the molecule-match SetUp, so it lives in the
        // fixture for the whole case.
        ASSERT_TRUE(elements.initialize((QCoreApplication::applicationDirPath() + "/KSElements.ini").toStdWString()));
    }
    // Docks go first, since the plug-in's factories made them. The host goes next, then the
    // plug-in object it was handed.
    void TearDown() override
    {
        docks.clear();
        host.reset();
        delete plugin;
    }

    // Returns the first factory that lists the dock name, or null. The static cast assumes that
    // whichever factory offers a mass table dock is a TMassTableFactory.
    TMassTableFactory* factory(const QString& dock)
    {
        for (TPluginDockWidgetFactory* f : host->factories())
            if (f->docks().contains(dock))
                return static_cast<TMassTableFactory*>(f);
        return nullptr;
    }

    // Another dataset imported through the plug-in: the new mass item.
    TCanvasMass* importItem(const QString& path)
    {
        auto* import = pluginInterface<IPluginImport>(plugin, IPluginImport_iid);
        QStringList imported;
        const int before = host->allItems().size();
        EXPECT_EQ(import->importFile(path, 0, QString(), true, imported), 0);
        if (host->allItems().size() != before + 1 || host->allItems().last()->rtti() != 112)
            return nullptr;
        return static_cast<TCanvasMass*>(host->allItems().last());
    }

    // The dock made by its factory, pointed at the item and refreshed.
    template <class T>
    T* dock(const QString& name, TCanvasItem* item)
    {
        // Unlike factory(), this keeps the last factory that lists the name. A null item is passed
        // through unchanged, which TablesWithoutAnItemOrAfterItLeft relies on.
        TPluginDockWidgetFactory* f = nullptr;
        for (TPluginDockWidgetFactory* candidate : host->factories())
            if (candidate->docks().contains(name))
                f = candidate;
        if (!f)
            return nullptr;
        WPluginDockWidget* d = f->createDockWidget(name);
        if (!d)
            return nullptr;
        // The fixture owns each dock, so execute() can refresh all of them and TearDown frees
        // them. The item is set before the first refresh, the same order the host uses. The static
        // cast trusts the caller's T to match the named dock.
        docks.emplace_back(d);
        d->setItem(item);
        d->refresh();
        return static_cast<T*>(d);
    }

    // Runs a command through the host, then refreshes the docks as the
    // host does.
    void execute(TCommand* command)
    {
        host->executeCommand(command);
        for (const auto& d : docks)
            d->refresh();
    }

    // The first spectrum object in the order dataObjects() iterates, or null when the item has
    // none.
    TMassSpecDataObj* spectrumObject()
    {
        for (TMassDataObj* o : mass->dataObjects())
            if (TMassSpecDataObj* s = TMassSpecDataObj::cast(o))
                return s;
        return nullptr;
    }
    // Likewise, the first chromatogram object, or null.
    TChromatogramDataObj* chromatogramObject()
    {
        for (TMassDataObj* o : mass->dataObjects())
            if (TChromatogramDataObj* c = TChromatogramDataObj::cast(o))
                return c;
        return nullptr;
    }

    // The peaks table follows the item's current plot. A case picks which data object the table
    // shows by making that object's plot current, and the case stops if no plot exists for the
    // object.
    void makeCurrent(TMassDataObj* object)
    {
        TBasePlot* plot = mass->plot(object->id(), false);
        ASSERT_NE(plot, nullptr);
        mass->setCurrentPlot(plot);
    }

    // The peaks dock, shown at 900 x 600, over a new current chromatogram
    // carrying `peaks`.
    TMassPeaksTable* shownPeaksDock(const QVector<TMSChromPeak>& peaks);

    // A real composition of the item's spectrum at its base peak, through
    // the host as an undoable command.
    void compose()
    {
        // A spectrum with peaks is required. The base peak is the one with the greatest y
        // (intensity), and its x (m/z) is handed to the composition command.
        TMassSpecDataObj* spectrum = spectrumObject();
        ASSERT_NE(spectrum, nullptr);
        ASSERT_FALSE(spectrum->peaks().isEmpty());
        const auto top = std::max_element(spectrum->peaks().begin(), spectrum->peaks().end(),
                                          [](const TMSPeak& a, const TMSPeak& b) { return a.position.y() < b.position.y(); });
        // A wide window so that the candidates are many.
        TKSCompositionConstraints constraints = mass->elementComposition().calculator().getConstraints();
        // A tolerance of 500 widens the search so that at least three candidates are found. The
        // later cases need that many to sort rows and to move between them.
        constraints.setTolerance(500);
        mass->elementComposition().calculator().setConstraints(constraints);
        // Running the command through execute() also refreshes any docks that already exist, as
        // the host would.
        execute(new TCmdMassElementComposition(spectrum, top->position.x(), &elements, TCanvasItemList(mass)));
        // Results are read back from the calculator after the command. Fewer than three ends the
        // case through ASSERT_NO_FATAL_FAILURE at the call site.
        ASSERT_GE(mass->elementComposition().calculator().getResults().size(), 3u);
    }

    // The scan of the item's spectrum, the highest peak of its TIC, read
    // where users and scripts read it: the peaks table (cells, report,
    // copy, sorting), the spectrum plot's title and the chromatogram plot
    // object's peaks. All count from 1; the stored peak keeps its index.
    void expectOneScanNumber(TCanvasMass* item);

    std::unique_ptr<lumatra::RecordingHost> host;
    // MolMatchWithoutPeerTest clears this before SetUp runs, so the host drops its molecule peer.
    bool withMoleculePeer = true;
    // Set only by the fixtures whose cases read files of the optional provider; SetUp then
    // registers that provider too.
    bool withChemStation = false;
    QObject* plugin = nullptr;
    TCanvasMass* mass = nullptr;
    TKSElementTable elements;
    // Owns every dock made through dock(). TearDown clears it first.
    std::vector<std::unique_ptr<WPluginDockWidget>> docks;
};

using MassTablesTest = DocksFixture;

// The build check runs before the base SetUp, so a missing provider skips the case before any
// registration or import.
class MassTablesChemStationTest : public DocksFixture {
protected:
    void SetUp() override
    {
        if (!chemStationBuilt())
            GTEST_SKIP() << "KSAgilentProvider is not built";
        withChemStation = true;
        DocksFixture::SetUp();
    }
};

}  // namespace

// ---- factories --------------------------------------------------------------

TEST_F(MassTablesTest, FactoriesOfferedInOrderWithTheirDocks)
{
    // The cases index the factories by position. The three table factories must come first and in
    // this order; the browser factory follows them.
    const QList<TPluginDockWidgetFactory*> factories = host->factories();
    ASSERT_GE(factories.size(), 3);
    struct Expected {
        const char* dock;
        const char* caption;
        const char* title;
        const char* reportTip;
        const char* copyTip;
    };
    const Expected expected[] = {
        {"MassElementCompositionTable", "Elemental Composition Table", "Elemental Composition",
         "Report Mass Elemental Composition", "Copy Mass Elemental Composition"},
        {"MassMolMatchTable", "Molecule Match Table", "Molecule Match", "Report Mass Molecule Match",
         "Copy Mass Molecule Match"},
        {"MassPeaksTable", "Mass Peaks Table", "Mass Peaks", "Report Chromatogram Peaks", "Copy Chromatogram Peaks"},
    };
    // For each table factory, the checks cover its dock name, caption, parent, its single dock
    // description, the two actions with their names and tool tips, and the host's registry of
    // those actions.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].dock);
        auto* f = static_cast<TMassTableFactory*>(factories[i]);
        EXPECT_EQ(f->dockName(), expected[i].dock);
        EXPECT_EQ(f->caption(), expected[i].caption);
        EXPECT_EQ(f->parent(), plugin);
        ASSERT_EQ(f->docks().size(), 1);
        const TDockDescription d = f->docks().value(expected[i].dock);
        EXPECT_EQ(d.title, expected[i].title);
        // The flag, group and kind values are pinned as numbers and strings only. This case gives
        // them no meaning.
        EXPECT_EQ(d.firstFlags, 17);
        EXPECT_EQ(d.secondFlags, 3);
        EXPECT_TRUE(d.extra.isEmpty());
        EXPECT_EQ(d.group, "Mass");
        EXPECT_EQ(d.kind, 1);
        // Action object names are the dock name joined to a fixed suffix. The host's registry maps
        // each name back to the very same action object.
        EXPECT_EQ(f->reportAction()->objectName(), QString(expected[i].dock) + "::action_Report");
        EXPECT_EQ(f->copyAction()->objectName(), QString(expected[i].dock) + "::action_CopyToClipboard");
        EXPECT_EQ(f->reportAction()->toolTip(), expected[i].reportTip);
        EXPECT_EQ(f->copyAction()->toolTip(), expected[i].copyTip);
        EXPECT_EQ(host->registeredAction(f->reportAction()->objectName()), f->reportAction());
        EXPECT_EQ(host->registeredAction(f->copyAction()->objectName()), f->copyAction());
        // Another kind's dock name makes nothing.
        for (const Expected& other : expected) {
            if (&other != &expected[i]) {
                EXPECT_EQ(f->createDockWidget(other.dock), nullptr) << other.dock;
            }
        }
        EXPECT_EQ(f->createDockWidget("MSBrowserWidget"), nullptr);
        // With no item there is no subtype, and the report name comes back empty.
        EXPECT_TRUE(f->reportName(nullptr).isEmpty());
    }
    // Report names trace report items back to their factory.
    const QString subtype = mass->subtype();
    // The subtype must not be empty; otherwise the comparisons below would pass on a bare prefix
    // followed by a comma.
    ASSERT_FALSE(subtype.isEmpty());
    EXPECT_EQ(static_cast<TMassTableFactory*>(factories[0])->reportName(mass), "Elem.Comp.," + subtype);
    EXPECT_EQ(static_cast<TMassTableFactory*>(factories[1])->reportName(mass), "Mol.Match," + subtype);
    EXPECT_EQ(static_cast<TMassTableFactory*>(factories[2])->reportName(mass), "Mass.Peaks," + subtype);
    // The same as the tables' own report names.
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->reportName(), "Mass.Peaks," + subtype);
    auto* c = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->reportName(), "Elem.Comp.," + subtype);
}

TEST_F(MassTablesTest, ActiveItemFallsBackToAMoleculeItem)
{
    TMassTableFactory* f = factory("MassPeaksTable");
    ASSERT_NE(f, nullptr);
    // With nothing selected, the factory has no active item.
    EXPECT_EQ(f->activeItem(), nullptr);
    TMolecule molecule;
    auto* molItem = host->moleculePeer()->makeItem(molecule);
    host->addItem(molItem);
    // With only the molecule item selected, the factory falls back to it. With both selected, the
    // mass item wins even though it is listed second.
    host->setSelectedItems(TCanvasItemList(molItem));
    EXPECT_EQ(f->activeItem(), molItem);
    host->setSelectedItems(TCanvasItemList{molItem, mass});
    EXPECT_EQ(f->activeItem(), mass);
    // A table given the molecule item shows nothing, and its actions stay off.
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", molItem);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->massItem(), nullptr);
    EXPECT_EQ(t->tableWidget()->rowCount(), 0);
    EXPECT_EQ(t->tableWidget()->columnCount(), 0);
    EXPECT_FALSE(t->reportAction()->isEnabled());
    EXPECT_FALSE(t->copyAction()->isEnabled());
    EXPECT_FALSE(t->setupAction()->isEnabled());
}

// ---- elemental composition ---------------------------------------------------

TEST_F(MassTablesTest, CompositionWithoutResultsIsEmpty)
{
    // No compose() here, so the item has no composition results. The table shows no columns at
    // all, and its actions stay disabled.
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), "MassElementCompositionTable");
    EXPECT_EQ(t->windowTitle(), "Elemental Composition");
    EXPECT_EQ(t->tableWidget()->rowCount(), 0);
    EXPECT_EQ(t->tableWidget()->columnCount(), 0);
    EXPECT_FALSE(t->reportAction()->isEnabled());
    EXPECT_FALSE(t->setupAction()->isEnabled());
    // Report, Copy, the host's constraints action, a separator, Setup.
    EXPECT_EQ(toolBarNames(t->toolBar()),
              (QStringList{"MassElementCompositionTable::action_Report",
                           "MassElementCompositionTable::action_CopyToClipboard", "massElCompConstraints", "|",
                           "action_ShowSettings"}));
    // deleteAction() exists on every table, but this table does not place it on its tool bar.
    EXPECT_FALSE(t->toolBar()->actions().contains(t->deleteAction()));
    // This is the QSettings key that StoredColumnsThatDoNotFit and the Setup case write to and
    // read back.
    EXPECT_EQ(t->settingsPath(), "Mass Tables/ElementComposition");
}

TEST_F(MassTablesTest, CompositionRowsFromARealCompute)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    const auto& results = mass->elementComposition().calculator().getResults();
    // One view row per calculator result, under the seven default column titles in their default
    // order.
    ASSERT_EQ(view->rowCount(), static_cast<int>(results.size()));
    EXPECT_EQ(headerTexts(view), (QStringList{"Formula", "Calculated Mass", "Double Bond Equivalence",
                                              "Absolute Error (ppm)", "Error (mDa)", "Error (ppm)", "Fitness"}));
    EXPECT_TRUE(t->reportAction()->isEnabled());
    EXPECT_TRUE(t->copyAction()->isEnabled());
    EXPECT_TRUE(t->setupAction()->isEnabled());
    // Only column 0, Formula, is non-numeric. The other columns carry the decimals listed here,
    // and the cell texts below use them: 5 for the calculated mass, 3 for fitness.
    const TTableSettings s = t->currentSettings();
    const int decimals[] = {0, 5, 1, 2, 2, 2, 3};
    for (int id = 0; id < 7; ++id) {
        EXPECT_EQ(s.columns[id].numeric, id > 0) << id;
        if (id > 0) {
            EXPECT_EQ(s.columns[id].decimals, decimals[id]) << id;
        }
    }
    // The view starts sorted by column 0 ascending: result order.
    for (int r = 0; r < view->rowCount(); ++r) {
        // Qt::UserRole on column 0 holds the result index, so a row maps back to its result
        // whatever the sort. Qt::UserRole + 1 on a numeric cell holds the unrounded value.
        const int index = view->item(r, 0)->data(Qt::UserRole).toInt();
        const TKSCompositionResult& result = results[static_cast<size_t>(index)];
        EXPECT_EQ(view->item(r, 0)->text(), QString::fromStdWString(result.getFormula()));
        EXPECT_EQ(view->item(r, 1)->text(), QString::number(result.getCalculatedMass(), 'f', 5));
        EXPECT_EQ(view->item(r, 1)->data(Qt::UserRole + 1).toDouble(), result.getCalculatedMass());
        EXPECT_EQ(view->item(r, 6)->text(), QString::number(result.getFitness(), 'f', 3));
        // Column 2, double bond equivalence, is aligned left and centred vertically.
        EXPECT_EQ(view->item(r, 2)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    view->grab().save(pngPath("composition_table.png"));
    t->grab().save(pngPath("composition_dock.png"));
}

// The host refreshes every shown dock after every command. A refresh that
// finds the results, the item and the settings as the last rebuild left
// them keeps the view: its items (marked here), current cell, selection
// and sort. Other results, other settings or another item rebuild it.
TEST_F(MassTablesTest, CompositionRebuiltOnlyWhenWhatItShowsChanged)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_GE(view->rowCount(), 3);
    // Marks are stored under a spare role on column 0's items. A rebuild replaces those items, so
    // the count of marked rows tells whether the view was kept.
    const int kMark = Qt::UserRole + 9;
    const auto mark = [&] {
        for (int r = 0; r < view->rowCount(); ++r)
            view->item(r, 0)->setData(kMark, r);
    };
    // Rows of the last rebuild still in the view, by their marks.
    const auto markedRows = [&] {
        int marked = 0;
        for (int r = 0; r < view->rowCount(); ++r)
            marked += view->item(r, 0) && view->item(r, 0)->data(kMark).isValid();
        return marked;
    };
    const int rows = view->rowCount();
    // A user sort by Calculated Mass descending and a current cell at row 2: a rebuild would lose
    // both, and the item pointer at row 2 would change.
    view->sortItems(1, Qt::DescendingOrder);
    mark();
    view->setCurrentCell(2, 1);
    QTableWidgetItem* current = view->item(2, 0);

    // An unrelated command, its undo and redo, and a bare refresh.
    execute(new TCmdChangeSpectraIntensity(TCmdChangeSpectraIntensity::Increase, TCanvasItemList(mass)));
    ASSERT_TRUE(host->undo());
    t->refresh();
    ASSERT_TRUE(host->redo());
    t->refresh();
    t->setItem(mass);
    t->refresh();
    EXPECT_EQ(markedRows(), rows);
    EXPECT_EQ(view->item(2, 0), current);
    EXPECT_EQ(view->currentRow(), 2);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_TRUE(t->reportAction()->isEnabled());
    EXPECT_TRUE(t->copyAction()->isEnabled());
    EXPECT_TRUE(t->setupAction()->isEnabled());

    // Each change shows what changed.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    // Each case marks the rows anew, changes one input, refreshes, expects every mark gone, and
    // then checks that the change shows.
    const Case cases[] = {
        {"other decimals",
         [&] {
             TTableSettings s = t->currentSettings();
             s.columns[1].decimals = 2;
             t->setSettings(s);
         },
         [&] {
             // The value comes from the sort-key role, so the cell text must equal that value
             // printed with the new 2 decimals.
             const double value = view->item(0, 1)->data(SortKeyRole).toDouble();
             EXPECT_EQ(view->item(0, 1)->text(), QString::number(value, 'f', 2));
         }},
        {"a column hidden",
         [&] {
             TTableSettings s = t->currentSettings();
             s.columns[3].hidden = true;
             t->setSettings(s);
         },
         [&] { EXPECT_TRUE(view->isColumnHidden(3)); }},
        {"another composition",
         [&] {
             // A narrower tolerance at the same m/z, run as a new command. The row count must
             // follow the new result count.
             TKSCompositionConstraints c = mass->elementComposition().calculator().getConstraints();
             c.setTolerance(100);
             mass->elementComposition().calculator().setConstraints(c);
             execute(new TCmdMassElementComposition(spectrumObject(), mass->elementComposition().calculator().getMZ(),
                                                    &elements, TCanvasItemList(mass)));
         },
         [&] {
             EXPECT_EQ(view->rowCount(),
                       static_cast<int>(mass->elementComposition().calculator().getResults().size()));
         }},
        {"its undo", [&] { ASSERT_TRUE(host->undo()); }, [&] { EXPECT_EQ(view->rowCount(), rows); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        c.change();
        t->refresh();
        EXPECT_EQ(markedRows(), 0);
        c.check();
    }
    // The table of another item with the same results is rebuilt as well.
    TCanvasMass* other = importItem(bundledTextDataset());
    ASSERT_NE(other, nullptr);
    QByteArray state;
    {
        // Each stream lives in its own block, so the writer is finished with the byte array before
        // the reader opens it.
        TDataStream out(&state, QIODevice::WriteOnly);
        mass->elementComposition().save(out);
    }
    {
        TDataStream in(&state, QIODevice::ReadOnly);
        other->elementComposition().load(in);
    }
    ASSERT_EQ(other->elementComposition().calculator().getResults().size(),
              mass->elementComposition().calculator().getResults().size());
    mark();
    t->setItem(other);
    t->refresh();
    EXPECT_EQ(markedRows(), 0);
    EXPECT_EQ(view->rowCount(), rows);
}

TEST_F(MassTablesTest, ClusterFollowsTheResultAfterSortingWithFitnessFirst)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    // Fitness moved first (as the settings dialog's drag would).
    TTableSettings s = t->currentSettings();
    // moveColumn(6, 0) puts Fitness first and shifts the others right by one. Calculated Mass
    // moves from view column 1 to view column 2.
    s.moveColumn(6, 0);
    t->setSettings(s);
    t->refresh();
    EXPECT_EQ(headerTexts(view).first(), "Fitness");
    // Sorted by "Calculated Mass" descending, now the third view column.
    ASSERT_EQ(headerTexts(view).at(2), "Calculated Mass");
    // Setting the sort indicator on the header and refreshing sorts the view. The top row must
    // then hold the heaviest result, found here by a linear scan.
    view->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    t->refresh();
    const auto& results = mass->elementComposition().calculator().getResults();
    size_t heaviest = 0;
    for (size_t i = 1; i < results.size(); ++i)
        if (results[i].getCalculatedMass() > results[heaviest].getCalculatedMass())
            heaviest = i;
    // If the heaviest result were result 0, the row check would pass even if sorting were ignored.
    // The case requires it to be another result.
    ASSERT_NE(heaviest, 0u) << "the heaviest candidate should not be the first result";
    EXPECT_EQ(view->item(0, 0)->data(Qt::UserRole).toInt(), static_cast<int>(heaviest));
    EXPECT_EQ(view->item(0, 2)->text(), QString::number(results[heaviest].getCalculatedMass(), 'f', 5));

    // The journal is cleared so that only the calls made by changing the current cell are counted.
    host->clearJournal();
    // Making a cell current computes the isotope cluster of that row's result and asks the host to
    // repaint the item exactly once.
    view->setCurrentCell(0, 1);
    const IMassPlotData* cluster = mass->isotopeClusterSpectrum();
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(host->calls("repaintItem"), QStringList{"repaintItem(112, 0)"});
    // The same cluster as the core library computes for that formula.
    TKSIsotopeCluster reference;
    reference.setElementTable(&elements);
    TKSMassSpectrum expected;
    const TKSCompositionConstraints& c = mass->elementComposition().calculator().getConstraints();
    ASSERT_TRUE(reference.compute(results[heaviest].getFormula(), c.getAdduct(), c.getChargeState(),
                                  spectrumObject()->peakWidth(), true, expected));
    const TMassSpecDataObj* shown = TMassSpecDataObj::cast(cluster);
    ASSERT_NE(shown, nullptr);
    // The cluster is a spectrum object of subtype 2 that carries the source spectrum's id.
    EXPECT_EQ(shown->subtype(), 2);
    EXPECT_EQ(shown->id(), spectrumObject()->id());
    EXPECT_EQ(shown->spectrum().getMZValues(), expected.getMZValues());

    // Moving within the row computes it again: a new object.
    view->setCurrentCell(0, 3);
    EXPECT_NE(mass->isotopeClusterSpectrum(), nullptr);
    // A second repaint is recorded, which shows that the computation ran again. Its pointer is not
    // compared with the earlier one.
    EXPECT_EQ(host->calls("repaintItem").size(), 2);
    // Another row shows that row's result.
    view->setCurrentCell(1, 0);
    // Row 1 shows another result. Its index comes from the UserRole of column 0, and the reference
    // is computed again for that formula.
    const int second = view->item(1, 0)->data(Qt::UserRole).toInt();
    ASSERT_TRUE(reference.compute(results[static_cast<size_t>(second)].getFormula(), c.getAdduct(),
                                  c.getChargeState(), spectrumObject()->peakWidth(), true, expected));
    EXPECT_EQ(TMassSpecDataObj::cast(mass->isotopeClusterSpectrum())->spectrum().getMZValues(),
              expected.getMZValues());
}

TEST_F(MassTablesTest, ClusterClearedOrKeptOnBadInput)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_GE(view->rowCount(), 3);
    // A reference to the item's own composition state, so the edits below act on what the table
    // reads.
    TMassElementComposition& state = mass->elementComposition();
    const QUuid spectrumId = state.spectrumId();

    // A failed computation keeps the cluster shown.
    view->setCurrentCell(0, 0);
    const IMassPlotData* shown = mass->isotopeClusterSpectrum();
    ASSERT_NE(shown, nullptr);
    // An adduct the calculator cannot use makes the next computation fail. The cluster object
    // shown before stays in place.
    TKSCompositionConstraints broken = state.calculator().getConstraints();
    broken.setAdduct(L"Qq");
    state.calculator().setConstraints(broken);
    view->setCurrentCell(1, 0);
    EXPECT_EQ(mass->isotopeClusterSpectrum(), shown);

    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    TChromatogramDataObj* chromatogram = chromatogramObject();
    ASSERT_NE(chromatogram, nullptr);
    const Case cases[] = {
        // The mended fault: a chromatogram found under the spectrum id.
        {"chromatogram id", [&] { state.setSpectrumId(chromatogram->id()); }},
        {"id without data object", [&] { state.setSpectrumId(QUuid::createUuid()); }},
        {"stale result index", [&] { view->item(2, 0)->setData(Qt::UserRole, 999); }},
        {"negative result index", [&] { view->item(2, 0)->setData(Qt::UserRole, -1); }},
    };
    // Each case first restores a usable adduct and the real spectrum id, refreshes, and checks
    // that a cluster appears at row 0. It then spoils one input and moves to row 2, where the
    // cluster must be cleared, not kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built from broken, so the only difference between the two constraint sets is the adduct.
        TKSCompositionConstraints fine = broken;
        fine.setAdduct(L"H");
        state.calculator().setConstraints(fine);
        state.setSpectrumId(spectrumId);
        t->refresh();
        view->setCurrentCell(0, 0);
        ASSERT_NE(mass->isotopeClusterSpectrum(), nullptr);
        c.spoil();
        view->setCurrentCell(2, 0);
        EXPECT_EQ(mass->isotopeClusterSpectrum(), nullptr);
    }
    // A row past the view clears it too.
    state.setSpectrumId(spectrumId);
    view->setCurrentCell(0, 0);
    ASSERT_NE(mass->isotopeClusterSpectrum(), nullptr);
    // A row index equal to rowCount, one past the last row, also clears the cluster.
    t->onElementCompositionChanged(view->rowCount());
    EXPECT_EQ(mass->isotopeClusterSpectrum(), nullptr);
}

TEST_F(MassTablesTest, StoredColumnsThatDoNotFit)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    // Stored settings of three columns: reset to the seven defaults at refresh.
    TTableSettings three;
    three.setColumns({0, 1, 2}, {"A", "B", "C"});
    QSettings().setValue("Mass Tables/ElementComposition", writeTableSettings({three}));
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tableWidget()->columnCount(), 7);
    EXPECT_EQ(headerTexts(t->tableWidget()).first(), "Formula");

    // Ids the table does not know: empty titles and empty cells.
    TTableSettings odd = t->currentSettings();
    odd.columns[3].id = 7;
    odd.columns[4].id = 12;
    odd.columns[5].id = -3;
    t->setSettings(odd);
    t->refresh();
    EXPECT_TRUE(t->columnName(7).isEmpty());
    EXPECT_TRUE(t->columnName(-3).isEmpty());
    for (int c : {3, 4, 5})
        for (const QString& text : columnTexts(t->tableWidget(), c))
            EXPECT_TRUE(text.isEmpty()) << c;
    EXPECT_FALSE(columnTexts(t->tableWidget(), 1).first().isEmpty());

    // A damaged stored value gives the defaults.
    QSettings().setValue("Mass Tables/ElementComposition", QByteArray("\x00\x00\x00\x04zzzz", 8));
    auto* again = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tableWidget()->columnCount(), 7);

    // Decimals far outside the Setup dialog's range, stored or handed over:
    // the cells show at most 8 and at least 0 (2147483647 stopped the host
    // at the first refresh).
    TTableSettings wild = again->currentSettings();
    wild.columns[1].decimals = std::numeric_limits<int>::max();
    wild.columns[2].decimals = -5;
    QSettings().setValue("Mass Tables/ElementComposition", writeTableSettings({wild}));
    auto* stored = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->currentSettings().columns[1].decimals, 8);
    EXPECT_EQ(stored->currentSettings().columns[2].decimals, 0);
    // Settings handed over through setSettings are held to the same limits in the cell texts:
    // exactly eight digits after the point, or no point at all.
    for (TMassElementCompositionTable* table : {again, stored}) {
        table->setSettings(wild);
        table->refresh();
        const QStringList masses = columnTexts(table->tableWidget(), 1);
        ASSERT_FALSE(masses.isEmpty());
        for (const QString& text : masses)
            EXPECT_EQ(text.split('.').value(1).size(), 8) << text.toStdString();
        for (const QString& text : columnTexts(table->tableWidget(), 2))
            EXPECT_FALSE(text.contains('.')) << text.toStdString();
    }
}

TEST_F(MassTablesTest, SetupRunsTheDialogOverAMassTable)
{
    ASSERT_NO_FATAL_FAILURE(compose());
    auto* t = dock<TMassElementCompositionTable>("MassElementCompositionTable", mass);
    ASSERT_NE(t, nullptr);
    bool shown = false;
    // The handler is armed before the action opens the dialog. The shown flag proves it ran.
    ks::test::whenModal([&](QDialog* d) {
        shown = true;
        EXPECT_EQ(d->objectName(), "WTableSettingsDialog");
        EXPECT_EQ(d->windowTitle(), "Customize Table - Elemental Composition");
        // In the dialog grid, the table's columns are the grid's columns. Row 2 holds the
        // decimals, editable only for numeric columns; unchecking row 1 hides a column, as the
        // checks after OK confirm.
        auto* grid = d->findChild<QTableWidget*>("twColumns");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columnCount(), 7);
        // Decimals editable only for numeric columns.
        EXPECT_FALSE(grid->item(2, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(grid->item(2, 1)->flags() & Qt::ItemIsEditable);
        grid->item(2, 1)->setText("2");
        grid->item(1, 4)->setCheckState(Qt::Unchecked);
        d->grab().save(pngPath("composition_settings_dialog.png"));
        d->findChild<QPushButton*>("okButton")->click();
    });
    t->setupAction()->trigger();
    EXPECT_TRUE(shown);
    // After OK the edits show in the view and in QSettings: column 4 hidden and 2 decimals in
    // column 1, stored as a single settings set.
    EXPECT_TRUE(t->tableWidget()->isColumnHidden(4));
    EXPECT_EQ(columnTexts(t->tableWidget(), 1).first().split('.').value(1).size(), 2);
    QVector<TTableSettings> stored;
    ASSERT_TRUE(readTableSettings(QSettings().value("Mass Tables/ElementComposition").toByteArray(), stored));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].columns[4].hidden);
    EXPECT_EQ(stored[0].columns[1].decimals, 2);
}

// ---- peaks --------------------------------------------------------------------

namespace {

TMSChromPeak chromPeak(double rt, int scan, int type, double height, double area)
{
    // position.y repeats the height. Start and end lie 0.1 either side of the retention time, at
    // zero height.
    TMSChromPeak p;
    p.position = QPointF(rt, height);
    p.scan = scan;
    p.peakType = type;
    p.height = height;
    p.area = area;
    p.start = QPointF(rt - 0.1, 0);
    p.end = QPointF(rt + 0.1, 0);
    return p;
}

// A chromatogram object of a few points carrying the given peaks.
TChromatogramDataObj* chromatogramWith(const QVector<TMSChromPeak>& peaks)
{
    // Four points are enough for a plot. The peaks are assigned directly, not detected, so the
    // table shows exactly these. Each call makes a new id, and callers hand the object to the item
    // through addPlotObject.
    TKSChromatogram c;
    c.setPoints({0.0, 1.0, 2.0, 3.0}, {1.0, 5.0, 2.0, 1.0});
    auto* object = new TChromatogramDataObj(QUuid::createUuid(), c, 6);
    object->peaks() = peaks;
    return object;
}

}  // namespace

// The dock is resized and shown so that column widths and row heights are laid out as on screen;
// the sizing cases depend on that.
TMassPeaksTable* DocksFixture::shownPeaksDock(const QVector<TMSChromPeak>& peaks)
{
    TChromatogramDataObj* object = chromatogramWith(peaks);
    mass->addPlotObject(object);
    mass->setCurrentPlot(mass->plot(object->id(), false));
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    if (t) {
        t->resize(900, 600);
        t->show();
    }
    return t;
}

TEST_F(MassTablesTest, ChromatogramPeaksOfTheImportedItem)
{
    TChromatogramDataObj* tic = chromatogramObject();
    ASSERT_NE(tic, nullptr);
    // The TIC's plot becomes current before the dock is made, so the table opens in chromatogram
    // mode.
    makeCurrent(tic);
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), "MassPeaksTable");
    EXPECT_EQ(t->settingsPath(), "Mass Tables/MassPeaks");
    EXPECT_EQ(toolBarNames(t->toolBar()),
              (QStringList{"MassPeaksTable::action_Report", "MassPeaksTable::action_CopyToClipboard", "|",
                           "action_ShowSettings"}));
    EXPECT_EQ(t->mode(), TMassPeaksTable::ChromatogramMode);
    QTableWidget* view = t->tableWidget();
    ASSERT_EQ(view->rowCount(), tic->peaks().size());
    ASSERT_GT(view->rowCount(), 1);
    EXPECT_EQ(headerTexts(view), (QStringList{"RT", "Scan", "Type", "Height", "Area", "Total Height %",
                                              "Total Area %", "Start time", "End time"}));
    // The percentage columns keep their unrounded values under UserRole + 1. Summed over all rows,
    // each column comes to 100 within 1e-9.
    double heights = 0;
    double areas = 0;
    for (int r = 0; r < view->rowCount(); ++r) {
        heights += view->item(r, 5)->data(Qt::UserRole + 1).toDouble();
        areas += view->item(r, 6)->data(Qt::UserRole + 1).toDouble();
        // Each row finds its peak through the index stored on column 0; its RT is shown with 3
        // decimals.
        const TMSChromPeak& p = tic->peaks().at(view->item(r, 0)->data(Qt::UserRole).toInt());
        EXPECT_EQ(view->item(r, 0)->text(), QString::number(p.position.x(), 'f', 3));
        EXPECT_EQ(view->item(r, 2)->text(), TMassPeaksTable::peakTypeText(p.peakType));
    }
    EXPECT_NEAR(heights, 100.0, 1e-9);
    EXPECT_NEAR(areas, 100.0, 1e-9);
    t->grab().save(pngPath("peaks_chromatogram_dock.png"));
}

TEST_F(MassTablesTest, ChromatogramCellRules)
{
    // Types 0 to 6, a negative scan, and zero totals.
    QVector<TMSChromPeak> peaks;
    // Seven peaks of types 0 to 6. Peak 3 has scan -1, the others scan 10 × type. Heights run 1 to
    // 7 and areas 2, 4, ... 14.
    for (int type = 0; type <= 6; ++type)
        peaks.append(chromPeak(0.5 + type, type == 3 ? -1 : 10 * type, type, 1.0 + type, 2.0 * (type + 1)));
    TChromatogramDataObj* object = chromatogramWith(peaks);
    mass->addPlotObject(object);
    makeCurrent(object);
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_EQ(view->rowCount(), 7);
    // Types 0 and 6 both read "Un" and "Unknown"; only 1 to 5 have names of their own.
    const QStringList types{"Un", "BB", "BV", "VB", "VV", "Sh", "Un"};
    const QStringList tips{"Unknown", "Baseline to Baseline", "Baseline to Valley", "Valley to Baseline",
                           "Valley to Valley", "Shoulder", "Unknown"};
    EXPECT_EQ(columnTexts(view, 2), types);
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(view->item(r, 2)->toolTip(), tips[r]) << r;
    // A scan shows its stored index plus one, so 10 becomes 11. The negative scan reads N/A.
    EXPECT_EQ(columnTexts(view, 1), (QStringList{"1", "11", "21", "N/A", "41", "51", "61"}));
    // Sorting by Scan: the "N/A" cell keeps its row number as sort key.
    EXPECT_EQ(view->item(3, 1)->data(Qt::UserRole + 1).toDouble(), 3.0);
    // The reference height is the sum of the heights, 28, and the total area is 56. The last row's
    // share is 7 × 100 / 28 = 25, printed as 25.00.
    EXPECT_DOUBLE_EQ(t->referenceHeight(), 1 + 2 + 3 + 4 + 5 + 6 + 7);
    EXPECT_DOUBLE_EQ(t->totalArea(), 2 * (1 + 2 + 3 + 4 + 5 + 6 + 7));
    EXPECT_EQ(view->item(6, 5)->text(), QString::number(700.0 / 28, 'f', 2));

    // Heights summing to 0, areas summing to 0: "N/A", no division.
    object->peaks() = {chromPeak(1, 1, 1, 0, 0), chromPeak(2, 2, 2, 0, 0)};
    t->refresh();
    EXPECT_EQ(columnTexts(view, 5), (QStringList{"N/A", "N/A"}));
    EXPECT_EQ(columnTexts(view, 6), (QStringList{"N/A", "N/A"}));
    // Without detected peaks: no rows, still chromatogram mode.
    object->peaks().clear();
    t->refresh();
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(t->mode(), TMassPeaksTable::ChromatogramMode);
    EXPECT_FALSE(t->reportAction()->isEnabled());
}

namespace {

// Counts the size hints the view asks its cells for: a text layout each.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Counts every size hint the view asks for. hints is mutable because the override is const.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++hints;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int hints = 0;
};

}  // namespace

TEST_F(MassTablesTest, PeakRowsSizedWithoutALayoutOfEveryRow)
{
    // A long run's peak list in a shown dock: sizing the rows must not lay
    // out every cell of every row (500,000 peaks were 4,500,000 layouts).
    constexpr int kPeaks = 5000;
    QVector<TMSChromPeak> peaks;
    for (int i = 0; i < kPeaks; ++i)
        peaks.append(chromPeak(0.002 * i, 3 * i, 1 + i % 5, 100.0 + i % 7, 1.0 + i % 11));
    TMassPeaksTable* t = shownPeaksDock(peaks);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    // The delegate is installed before the refresh so that every hint the rebuild asks for is
    // counted. The view is its parent, so it goes with the view.
    auto* counting = new CountingDelegate(view);
    view->setItemDelegate(counting);
    t->refresh();
    ASSERT_EQ(view->rowCount(), kPeaks);
    // Column widths sample a bounded number of rows (Qt's precision, 1,000
    // by default) and measure each column's widest text; the rows' heights
    // take the first row's: not the 5,000.
    const int sampled = std::min(kPeaks, view->horizontalHeader()->resizeContentsPrecision());
    // The bound allows the sampled rows plus two per column. With the default 1,000 and nine
    // columns that is 9,018 hints, against 45,000 for every cell.
    EXPECT_LE(counting->hints, (sampled + 2) * view->columnCount()) << "size hints asked for " << counting->hints;
    // Every row as tall as the first, which holds its one line.
    EXPECT_GE(view->rowHeight(kPeaks - 1), view->fontMetrics().height());
    EXPECT_EQ(view->rowHeight(kPeaks - 1), view->rowHeight(0));
    // The last row shows the last peak.
    view->selectRow(kPeaks - 1);
    EXPECT_EQ(t->selectedRows(), QList<int>{kPeaks - 1});
    EXPECT_EQ(view->item(kPeaks - 1, 1)->text(), QString::number(3 * (kPeaks - 1) + 1));
    EXPECT_EQ(view->item(kPeaks - 1, 0)->text(), QString::number(0.002 * (kPeaks - 1), 'f', 3));
}

// As the composition table: the host refreshes the shown peaks dock
// after every command, and a long run's peak list took seconds to build
// each time. The same peaks keep the view; other peaks, another object
// or mode rebuild it.
TEST_F(MassTablesTest, PeaksRebuiltOnlyWhenWhatTheyShowChanged)
{
    QVector<TMSChromPeak> peaks;
    for (int i = 0; i < 50; ++i)
        peaks.append(chromPeak(0.5 * i, 3 * i, 1 + i % 5, 100.0 + i % 7, 1.0 + i % 11));
    TMassPeaksTable* t = shownPeaksDock(peaks);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_EQ(view->rowCount(), 50);
    const int kMark = Qt::UserRole + 9;
    const auto markedRows = [&] {
        int marked = 0;
        for (int r = 0; r < view->rowCount(); ++r)
            marked += view->item(r, 0) && view->item(r, 0)->data(kMark).isValid();
        return marked;
    };
    // A sort by Area descending, marks on every row and a current cell at row 7: all three must
    // survive an unrelated command and its undo.
    view->sortItems(4, Qt::DescendingOrder);
    for (int r = 0; r < view->rowCount(); ++r)
        view->item(r, 0)->setData(kMark, r);
    view->setCurrentCell(7, 3);
    QTableWidgetItem* current = view->item(7, 0);

    // An unrelated command, its undo, and a bare refresh.
    execute(new TCmdChangeSpectraIntensity(TCmdChangeSpectraIntensity::Increase, TCanvasItemList(mass)));
    ASSERT_TRUE(host->undo());
    t->refresh();
    EXPECT_EQ(markedRows(), 50);
    EXPECT_EQ(view->item(7, 0), current);
    EXPECT_EQ(view->currentRow(), 7);
    EXPECT_TRUE(t->copyAction()->isEnabled());

    // One peak's area changed: rebuilt, still sorted by Area.
    auto* object = TChromatogramDataObj::cast(mass->currentDataObject());
    ASSERT_NE(object, nullptr);
    // 1e6 is far above the other areas, which are at most 11. After the rebuild it sorts to the
    // top under Area descending and shows with three decimals.
    object->peaks()[10].area = 1e6;
    t->refresh();
    EXPECT_EQ(markedRows(), 0);
    EXPECT_EQ(view->item(0, 4)->text(), "1000000.000");
    // Another object current (the spectrum): spectrum mode, rebuilt.
    for (int r = 0; r < view->rowCount(); ++r)
        view->item(r, 0)->setData(kMark, r);
    TMassSpecDataObj* spectrum = spectrumObject();
    ASSERT_NE(spectrum, nullptr);
    // Another data object made current changes the mode to spectrum, and the peak list is rebuilt
    // from the spectrum's peaks.
    makeCurrent(spectrum);
    t->refresh();
    EXPECT_EQ(t->mode(), TMassPeaksTable::SpectrumMode);
    EXPECT_EQ(view->rowCount(), spectrum->peaks().size());
    EXPECT_EQ(markedRows(), 0);
}

TEST_F(MassTablesTest, LongRunTextsFitTheirColumns)
{
    // A long run whose most intense peaks come late: Qt sizes a column by
    // the rows about those in view (1,000), so the late, wider heights and
    // areas were cut off ("99...").
    constexpr int kPeaks = 5000;
    QVector<TMSChromPeak> peaks;
    // Heights and areas grow with i², so the widest texts sit in the last rows, far past the rows
    // Qt samples.
    for (int i = 0; i < kPeaks; ++i)
        peaks.append(chromPeak(0.2 * i, 3 * i, 1, 10.0 + 1000.0 * i * i, 5.0 + 100.0 * i * i));
    TMassPeaksTable* t = shownPeaksDock(peaks);
    ASSERT_NE(t, nullptr);
    t->refresh();
    QTableWidget* view = t->tableWidget();
    ASSERT_EQ(view->rowCount(), kPeaks);
    // The case proves nothing unless the peaks outnumber the rows Qt samples.
    ASSERT_GT(kPeaks, view->horizontalHeader()->resizeContentsPrecision());
    // Shown from the top, as the user first sees it; then the last row.
    for (const int row : {0, kPeaks / 2, kPeaks - 1})
        for (int c = 0; c < view->columnCount(); ++c)
            EXPECT_GE(view->columnWidth(c), view->sizeHintForIndex(view->model()->index(row, c)).width())
                << "row " << row << " column " << c << ": " << view->item(row, c)->text().toStdString();
    // The last height is 10 + 1000 × 4999² = 24,990,001,010, shown with three decimals.
    EXPECT_EQ(view->item(kPeaks - 1, 3)->text(), QString::number(10.0 + 1000.0 * 4999 * 4999, 'f', 3));
    view->selectRow(kPeaks - 1);
    view->scrollToBottom();
    t->grab().save(pngPath("peaks_long_run_dock.png"));
}

TEST_F(MassTablesTest, ScansCountFromOneInCellsAndSortKeys)
{
    // The stored index, the cell text and the sort key.
    struct Case {
        const char* name;
        int stored;
        const char* text;
    };
    // The largest int32 index plus one does not fit an int32. The text 2147483648 shows the number
    // is formed in a wider type. Any negative index, the smallest included, reads N/A.
    const Case cases[] = {{"first scan", 0, "1"},
                          {"scan index 5", 5, "6"},
                          {"largest index", std::numeric_limits<int32_t>::max(), "2147483648"},
                          {"no scan", -1, "N/A"},
                          {"smallest index", std::numeric_limits<int32_t>::min(), "N/A"}};
    QVector<TMSChromPeak> peaks;
    for (const Case& c : cases)
        peaks.append(chromPeak(0.5 + peaks.size(), c.stored, 1, 1.0, 1.0));
    TChromatogramDataObj* object = chromatogramWith(peaks);
    mass->addPlotObject(object);
    makeCurrent(object);
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_EQ(view->rowCount(), int(std::size(cases)));
    // The copy and the report are made once, before the loop, and then searched for each row's
    // text.
    const QString copy = t->clipboardText();
    const QString html = t->reportHtml();
    for (int r = 0; r < view->rowCount(); ++r) {
        // The case is found by the result index on column 0, since the view may be sorted.
        const Case& c = cases[view->item(r, 0)->data(Qt::UserRole).toInt()];
        EXPECT_EQ(view->item(r, 1)->text(), c.text) << c.name;
        EXPECT_EQ(t->cellText(r, 1, -1), c.text) << c.name;
        // Numbers sort by the number shown; "N/A" keeps its row as key.
        const double key = view->item(r, 1)->data(Qt::UserRole + 1).toDouble();
        // Scan follows RT, so in the copied text its value sits between the tab that ends RT and
        // its own tab.
        EXPECT_TRUE(copy.contains(QString("\t%1\t").arg(c.text))) << c.name;
        // Only real scans are looked for in the report and have their sort key checked; an N/A
        // cell's key is its row.
        if (c.stored >= 0) {
            EXPECT_EQ(key, double(c.stored) + 1) << c.name;
            EXPECT_TRUE(html.contains(QString(">%1</font>").arg(c.text))) << c.name;
        }
    }
    // The stored peaks keep their indexes.
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(object->peaks().at(i).scan, cases[i].stored) << cases[i].name;
}

void DocksFixture::expectOneScanNumber(TCanvasMass* item)
{
    TChromatogramDataObj* tic = nullptr;
    TMassSpecDataObj* spectrum = nullptr;
    // The first chromatogram and the first spectrum, in iteration order, are taken as the TIC and
    // the spectrum.
    for (TMassDataObj* o : item->dataObjects()) {
        if (!tic)
            tic = TChromatogramDataObj::cast(o);
        if (!spectrum)
            spectrum = TMassSpecDataObj::cast(o);
    }
    ASSERT_NE(tic, nullptr);
    ASSERT_NE(spectrum, nullptr);
    ASSERT_FALSE(tic->peaks().isEmpty());
    // The apex is the peak of greatest height, and k is its index in the TIC's peak list. Its scan
    // must be a real index.
    const auto apex = std::max_element(tic->peaks().begin(), tic->peaks().end(),
                                       [](const TMSChromPeak& a, const TMSChromPeak& b) { return a.height < b.height; });
    const int k = int(apex - tic->peaks().begin());
    ASSERT_GE(apex->scan, 0);
    const int32_t storedIndex = apex->scan;
    // qint64 keeps the plus-one from overflowing when the index is the largest int32.
    const QString number = QString::number(qint64(storedIndex) + 1);

    // The plot title of the spectrum taken at that peak.
    auto* plot = static_cast<T1DMassPlot*>(item->plot(spectrum->id(), false));
    ASSERT_NE(plot, nullptr);
    const TMSTitleProperties& titleRecord = plot->titleProperties();
    // The title is formatted with the plot's own format and decimals. The {scan_ranges} token
    // alone, trimmed, gives only the number.
    const QString title = item->plotTitle(spectrum->id(), titleRecord.format, titleRecord.decimals);
    EXPECT_TRUE(title.endsWith("spectrum " + number)) << title.toStdString();
    EXPECT_EQ(item->plotTitle(spectrum->id(), "{scan_ranges}", 3).trimmed(), number);

    // The peaks table: the peak's cell, its copy and report, sorting.
    item->setCurrentPlot(item->plot(tic->id(), false));
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", item);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    int row = -1;
    // The row whose column 0 index is k. The view may be sorted, so the row need not be k.
    for (int r = 0; r < view->rowCount(); ++r)
        if (view->item(r, 0)->data(Qt::UserRole).toInt() == k)
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->item(row, 1)->text(), number);
    EXPECT_EQ(t->cellText(row, 1, -1), number);
    const QString copy = t->clipboardText();
    EXPECT_TRUE(copy.contains(QString("\t%1\t").arg(number))) << copy.toStdString();
    const QString html = t->reportHtml();
    EXPECT_TRUE(html.contains(QString(">%1</font>").arg(number)));
    // After sorting by Scan descending, each row's sort key equals the number shown, and that
    // number is its peak's stored index plus one.
    view->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    t->refresh();
    QList<qint64> sorted;
    for (int r = 0; r < view->rowCount(); ++r) {
        const qint64 scan = view->item(r, 1)->text().toLongLong();
        EXPECT_EQ(view->item(r, 1)->data(Qt::UserRole + 1).toDouble(), double(scan));
        EXPECT_EQ(scan, qint64(tic->peaks().at(view->item(r, 0)->data(Qt::UserRole).toInt()).scan) + 1);
        sorted.append(scan);
    }
    // Scans read back to front must be ascending, which means the view is descending.
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));

    // The chromatogram plot object's peaks.
    ASSERT_FALSE(host->scriptFactories().isEmpty());
    // The plug-in's first script factory registers the MassItem constructor in a fresh engine. The
    // item goes in as a variant of TCanvasItem*, which the Q_DECLARE_METATYPE above allows.
    QScriptEngine engine;
    host->scriptFactories().first()->registerObjects("MassItem", &engine);
    engine.globalObject().setProperty("x", engine.newVariant(QVariant::fromValue<TCanvasItem*>(item)));
    // The script finds the TIC's plot by id among the item's plots and reads the scan of peak k.
    // Both are put into the script text with arg before evaluation.
    const QScriptValue scan = engine.evaluate(
        QString("var it = MassItem(x), peaks; for (var i = 0; i < it.plotsCount; ++i) "
                "if (it.plot(i).id == '%1') peaks = it.plot(i).peaks; peaks[%2].scan")
            .arg(tic->id().toString())
            .arg(k));
    EXPECT_FALSE(engine.hasUncaughtException()) << scan.toString().toStdString();
    EXPECT_EQ(scan.toString(), number);

    // What the document stores is the index, unchanged.
    EXPECT_EQ(tic->peaks().at(k).scan, storedIndex);
}

TEST_F(MassTablesTest, OneScanNumberInTableTitleAndScript)
{
    // The bundled dataset's item, imported in SetUp.
    expectOneScanNumber(mass);
}

TEST_F(MassTablesChemStationTest, OneScanNumberInTableTitleAndScriptOfTheOrangeRun)
{
    // A real recorded run read through the optional provider. The same checks must hold on data
    // from that reader.
    TCanvasMass* item = importItem(QString::fromStdString(ks::test::realData("chemstation-ms/rainbow-orange.D")));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->dataset(), nullptr);
    expectOneScanNumber(item);
}

TEST_F(MassTablesTest, SpectrumPeaksAndSortKeptPerMode)
{
    QVector<TMSChromPeak> peaks;
    // After sorting by Area descending, the areas 5, 9, 1, 7 read 9, 7, 5, 1.
    const double areas[] = {5, 9, 1, 7};
    for (int i = 0; i < 4; ++i)
        peaks.append(chromPeak(i + 0.5, i, 1, 1.0, areas[i]));
    TChromatogramDataObj* chromatogram = chromatogramWith(peaks);
    mass->addPlotObject(chromatogram);
    makeCurrent(chromatogram);
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    // The user sorts by Area descending.
    view->sortItems(4, Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(view, 4), (QStringList{"9.000", "7.000", "5.000", "1.000"}));

    // The spectrum: sorted by Intensity.
    TMassSpecDataObj* spectrum = spectrumObject();
    ASSERT_NE(spectrum, nullptr);
    // The spectrum made current switches the table to its three spectrum columns. The reference
    // height becomes the largest peak intensity.
    makeCurrent(spectrum);
    t->refresh();
    EXPECT_EQ(t->mode(), TMassPeaksTable::SpectrumMode);
    EXPECT_EQ(headerTexts(view), (QStringList{"m/z", "Intensity", "Rel. Abundance"}));
    ASSERT_EQ(view->rowCount(), spectrum->peaks().size());
    EXPECT_DOUBLE_EQ(t->referenceHeight(), spectrum->getMaximumPeakIntensity());
    view->sortItems(1, Qt::AscendingOrder);
    QStringList intensities = columnTexts(view, 1);
    // Texts are compared as numbers, since plain string order would not match numeric order.
    EXPECT_TRUE(std::is_sorted(intensities.begin(), intensities.end(),
                               [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); }));
    // The base peak's own row shows 100.
    EXPECT_EQ(view->item(view->rowCount() - 1, 2)->text(), "100.00");
    t->grab().save(pngPath("peaks_spectrum_dock.png"));

    // Back to the chromatogram: sorted by Area descending again.
    makeCurrent(chromatogram);
    t->refresh();
    EXPECT_EQ(t->mode(), TMassPeaksTable::ChromatogramMode);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 4);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(columnTexts(view, 4), (QStringList{"9.000", "7.000", "5.000", "1.000"}));
    // And the spectrum by Intensity.
    makeCurrent(spectrum);
    t->refresh();
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(columnTexts(view, 1), intensities);
}

TEST_F(MassTablesTest, SpectrumWithoutIntensityReadsNotAvailable)
{
    // Every intensity is zero, so relative abundance has no base to divide by and reads N/A. m/z
    // still shows with three decimals.
    TKSMassSpectrum flat;
    flat.setPoints({100.0, 101.0, 102.0}, {0.0, 0.0, 0.0});
    flat.setCentroid(true);
    auto* object = new TMassSpecDataObj(QUuid::createUuid(), flat, 6);
    object->peaks() = {TMSPeak(QPointF(100, 0)), TMSPeak(QPointF(101, 0))};
    mass->addPlotObject(object);
    makeCurrent(object);
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode(), TMassPeaksTable::SpectrumMode);
    EXPECT_EQ(columnTexts(t->tableWidget(), 2), (QStringList{"N/A", "N/A"}));
    EXPECT_EQ(columnTexts(t->tableWidget(), 0), (QStringList{"100.000", "101.000"}));
}

TEST_F(MassTablesTest, TablesWithoutAnItemOrAfterItLeft)
{
    for (const char* name : {"MassElementCompositionTable", "MassPeaksTable"}) {
        SCOPED_TRACE(name);
        // A null item: both table kinds show no rows and no columns, leave Setup disabled, and
        // give an empty report.
        auto* t = dock<TMassTableWidgetTable>(name, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tableWidget()->rowCount(), 0);
        EXPECT_EQ(t->tableWidget()->columnCount(), 0);
        EXPECT_FALSE(t->setupAction()->isEnabled());
        EXPECT_TRUE(t->reportHtml().isEmpty());
    }
    auto* t = dock<TMassPeaksTable>("MassPeaksTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_GT(t->tableWidget()->rowCount(), 0);
    // Nothing is selected at first. The Delete action follows the selection, enabled only while a
    // row is selected.
    EXPECT_TRUE(t->tableWidget()->selectedItems().isEmpty());
    t->tableWidget()->selectRow(0);
    EXPECT_TRUE(t->deleteAction()->isEnabled());
    t->tableWidget()->clearSelection();
    EXPECT_FALSE(t->deleteAction()->isEnabled());
    // The item leaves the document: no rows.
    delete mass;
    mass = nullptr;
    t->refresh();
    EXPECT_EQ(t->tableWidget()->rowCount(), 0);
    EXPECT_FALSE(t->reportAction()->isEnabled());
}

// ---- molecule match -------------------------------------------------------------

namespace {

// The atoms and bonds of a V2000 molfile (enough for the bundled ones).
TMolecule readMolfile(const QString& text)
{
    // The counts line is the fourth line: atoms in its first three characters, bonds in the next
    // three. Atoms give x and y in ten-character fields and the element from character 31. Bond
    // atom numbers are 1-based in the file and made 0-based.
    const QStringList lines = text.split('\n');
    const QString counts = lines.value(3);
    const int atoms = counts.mid(0, 3).trimmed().toInt();
    const int bonds = counts.mid(3, 3).trimmed().toInt();
    TMolecule m;
    for (int i = 0; i < atoms; ++i) {
        const QString line = lines.value(4 + i);
        TAtom a;
        a.x = line.mid(0, 10).trimmed().toDouble();
        a.y = line.mid(10, 10).trimmed().toDouble();
        a.setElement(line.mid(31, 3).trimmed());
        m.addAtom(a);
    }
    for (int i = 0; i < bonds; ++i) {
        const QString line = lines.value(4 + atoms + i);
        TBond b;
        b.first = line.mid(0, 3).trimmed().toInt() - 1;
        b.second = line.mid(3, 3).trimmed().toInt() - 1;
        b.type = line.mid(6, 3).trimmed().toInt();
        m.addBond(b);
    }
    return m;
}

// Three atoms, C, C and O, joined by two single bonds: 1 to 2 and 2 to 3.
const char* const kEthanol =
    "ethanol\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  1  0\n"
    "M  END\n";

QString bundledMolfile(const char* name)
{
    // A file that cannot be opened gives an empty text. readMolfile then yields no atoms, and the
    // SetUp check on the atom count stops the case.
    QFile f(QString(KS_SOURCE_DIR) + "/../../outside/tindrel/data/molfiles/" + name + ".mol");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

int nonWhitePixels(const QImage& image)
{
    // Counts the pixels that differ from opaque white; the cell image is filled white before each
    // paint.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return n;
}

QImage iconImage(const QIcon& icon)
{
    // Icons are compared as 16 × 16 images, because QIcon objects cannot be compared directly.
    return icon.pixmap(16, 16).toImage();
}

class MolMatchTest : public DocksFixture {
protected:
    void SetUp() override
    {
        DocksFixture::SetUp();
        // Return at once if the base SetUp skipped or failed, since the host and the plug-in may
        // be unusable.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A generated run whose compound is protonated caffeine; nicotine
        // and ethanol are not in it.
        const std::string path = ks::test::tempDir() + "/caffeine.run";
        ks::test::writeFile(path,
                            "kestrom-run 1\n"
                            "injection name=\"A\"\n"
                            "function name=\"MS+\" type=1 polarity=1 scans=20 start=0 step=0.02 low=100 high=300\n"
                            "compound function=1 apex=0.2 width=0.03 height=1000 peaks=195.0877:100,196.09:10\n");
        // mass now points at the generated run's item. The bundled dataset's item stays in the
        // host.
        mass = importItem(QString::fromStdString(path));
        ASSERT_NE(mass, nullptr);
        // Each molecule contributes its molfile text and a fresh id to the matcher. A page item
        // with that id is added only when the peer exists. The formulas list keeps the same order
        // as ids.
        for (const char* name : {"caffeine", "nicotine", "ethanol"}) {
            const QString text = QString(name) == "ethanol" ? QString(kEthanol) : bundledMolfile(name);
            const TMolecule molecule = readMolfile(text);
            ASSERT_GT(molecule.atoms.size(), 0) << name;
            molfiles.push_back(text.toStdWString());
            const QUuid id = QUuid::createUuid();
            ids.push_back(id.toString().toStdWString());
            if (withMoleculePeer) {
                auto* item = host->moleculePeer()->makeItem(molecule, id, QRectF(0, 0, 400, 300));
                host->addItem(item);
                molecules.append(item);
            }
            formulas.append(molecule.formula());
        }
        // The matcher runs as an undoable command. At least one matched and one unmatched result
        // are required by the cases.
        execute(new TCmdMoleculeMatcher(molfiles, ids, &elements, TCanvasItemList(mass)));
        const auto& results = mass->moleculeMatch().matcher().getResults();
        ASSERT_GE(results.size(), 3u);
        for (size_t i = 0; i < results.size(); ++i)
            (results[i].getIsMatched() ? matched : unmatched).append(static_cast<int>(i));
        ASSERT_FALSE(matched.isEmpty());
        ASSERT_FALSE(unmatched.isEmpty());
    }

    // The view row showing a result.
    int rowOf(QTableWidget* view, int result)
    {
        // UserRole + 3 on column 0 holds the result index. Returns -1 when no row shows the
        // result.
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->item(r, 0)->data(Qt::UserRole + 3).toInt() == result)
                return r;
        return -1;
    }

    std::vector<std::wstring> molfiles;
    std::vector<std::wstring> ids;
    QList<TCanvasItem*> molecules;
    QStringList formulas;
    QList<int> matched;
    QList<int> unmatched;
};

class MolMatchWithoutPeerTest : public MolMatchTest {
protected:
    void SetUp() override
    {
        withMoleculePeer = false;
        MolMatchTest::SetUp();
    }
};

}  // namespace

TEST_F(MolMatchTest, MatchedAndUnmatchedCells)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), "MassMolMatchTable");
    EXPECT_EQ(t->settingsPath(), "Mass Tables/MolMatch");
    EXPECT_EQ(toolBarNames(t->toolBar()),
              (QStringList{"MassMolMatchTable::action_Report", "MassMolMatchTable::action_CopyToClipboard",
                           "massMoleculeMatch", "massMoleculeMatchMode", "massMolMatchOpts", "|",
                           "action_ShowSettings"}));
    QTableWidget* view = t->tableWidget();
    const auto& results = mass->moleculeMatch().matcher().getResults();
    ASSERT_EQ(view->rowCount(), static_cast<int>(results.size()));
    EXPECT_EQ(headerTexts(view), (QStringList{"Molecule", "Formula", "Molecular Weight", "Match", "Match Score",
                                              "Similarity", "MS Purity", "RT", "Scan"}));
    // Custom delegates paint the Molecule and Formula columns. The other columns use the view's
    // default delegate.
    EXPECT_EQ(view->itemDelegateForColumn(0), t->moleculeDelegate());
    EXPECT_EQ(view->itemDelegateForColumn(1), t->formulaDelegate());
    EXPECT_EQ(view->itemDelegateForColumn(2), nullptr);
    // Rows are at least 125 pixels tall, enough for the molecule drawing.
    EXPECT_GE(view->rowHeight(0), 125);
    const QImage apply = iconImage(QIcon(":/images/apply.png"));
    const QImage cancel = iconImage(QIcon(":/images/cancel.png"));
    ASSERT_FALSE(apply.isNull());
    for (int r = 0; r < view->rowCount(); ++r) {
        SCOPED_TRACE(r);
        const int index = view->item(r, 0)->data(Qt::UserRole + 3).toInt();
        const TKSMoleculeMatchResult2& result = results[static_cast<size_t>(index)];
        // The result's molecule id is located in ids, and that position gives the expected
        // formula.
        const int molecule = static_cast<int>(
            std::find(ids.begin(), ids.end(), result.getMoleculeId()) - ids.begin());
        ASSERT_LT(molecule, formulas.size());
        // The Molecule cell has no text and keeps the molecule's id under UserRole + 2. The
        // Formula cell keeps rich text with subscripts under UserRole.
        EXPECT_TRUE(view->item(r, 0)->text().isEmpty());
        EXPECT_EQ(QUuid(view->item(r, 0)->data(Qt::UserRole + 2).toString()),
                  QUuid(QString::fromStdWString(result.getMoleculeId())));
        EXPECT_EQ(view->item(r, 1)->text(), formulas[molecule]);
        EXPECT_TRUE(view->item(r, 1)->data(Qt::UserRole).toString().contains("<sub>"));
        EXPECT_FALSE(view->item(r, 2)->text().isEmpty());
        EXPECT_TRUE(view->item(r, 3)->text().isEmpty());
        if (result.getIsMatched()) {
            EXPECT_EQ(iconImage(view->item(r, 3)->icon()), apply);
            EXPECT_EQ(view->item(r, 3)->data(Qt::UserRole).toString(), "Yes");
            EXPECT_EQ(view->item(r, 4)->text(), QString::number(result.getMatchScore(), 'f', 3));
            EXPECT_EQ(view->item(r, 7)->text(), QString::number(result.getChromatogramPeak().apexRT, 'f', 2));
            // As in the peaks table, the scan shows the stored index plus one.
            EXPECT_EQ(view->item(r, 8)->text(), QString::number(result.getChromatogramPeak().scan + 1));
            EXPECT_TRUE(view->item(r, 4)->flags() & Qt::ItemIsEnabled);
        } else {
            EXPECT_EQ(iconImage(view->item(r, 3)->icon()), cancel);
            EXPECT_EQ(view->item(r, 3)->data(Qt::UserRole).toString(), "No");
            for (int c : {4, 5, 6})
                EXPECT_EQ(view->item(r, c)->text(), "0.000") << c;
            EXPECT_TRUE(view->item(r, 7)->text().isEmpty());
            EXPECT_TRUE(view->item(r, 8)->text().isEmpty());
            // An unmatched row shows zeros for the scores, leaves RT and Scan empty and disables
            // columns 4 to 8. Its Match cell stays enabled.
            for (int c = 4; c <= 8; ++c)
                EXPECT_FALSE(view->item(r, c)->flags() & Qt::ItemIsEnabled) << c;
            EXPECT_TRUE(view->item(r, 3)->flags() & Qt::ItemIsEnabled);
        }
    }
    // The base's reports show the Molecule and Match cells empty.
    for (int r = 0; r < view->rowCount(); ++r) {
        // The Molecule and Match cells are drawn, not text, so the base class's report and copy
        // see them as empty.
        EXPECT_TRUE(t->cellText(r, 0, -1).isEmpty());
        EXPECT_TRUE(t->cellText(r, 3, -1).isEmpty());
    }
    EXPECT_TRUE(t->clipboardText().contains("Match Score"));
    // The molecule cell is painted by the delegate through the molecule's
    // page item; the same cell with its item gone stays empty.
    t->resize(1000, 520);
    t->grab().save(pngPath("molmatch_dock.png"));
    QImage cell(125, 125, QImage::Format_ARGB32);
    const auto paintCell = [&] {
        cell.fill(Qt::white);
        QPainter painter(&cell);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 125, 125);
        // The delegate paints row 0's molecule through that molecule's page item. Once the items
        // are deleted, the same cell stays white.
        t->moleculeDelegate()->paint(&painter, option, view->model()->index(0, 0));
    };
    paintCell();
    EXPECT_GT(nonWhitePixels(cell), 0);
    EXPECT_EQ(t->moleculeDelegate()->sizeHint(QStyleOptionViewItem(), view->model()->index(0, 0)), QSize(125, 125));
    qDeleteAll(molecules);
    molecules.clear();
    paintCell();
    EXPECT_EQ(nonWhitePixels(cell), 0);
}

// The dock's Settings and Match buttons, wired to the plug-in as the host
// wires its actions: an adduct typed into the settings that the matcher
// would pass by refuses the match with a box naming it; no step, and the
// rows shown before stay (caffeine matched). Before, the match ran and
// showed every molecule unmatched.
TEST_F(MolMatchTest, MatchFromTheDockRefusesAnAdductItCannotUse)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    // The plug-in's actions are reached through its IPluginActions interface. The test calls
    // executeAction by name, as the host does.
    auto* actions = pluginInterface<IPluginActions>(plugin, IPluginActions_iid);
    ASSERT_NE(actions, nullptr);
    QToolButton* buttons[2] = {};
    const char* names[2] = {"massMolMatchOpts", "massMoleculeMatch"};
    for (int k = 0; k < 2; ++k) {
        // Each host action already on the dock's tool bar is wired to the plug-in. Its tool bar
        // button must exist so the test can click it.
        QAction* action = host->addHostAction(names[k]);
        const QString name = names[k];
        QObject::connect(action, &QAction::triggered, t, [actions, name] { actions->executeAction(name); });
        buttons[k] = qobject_cast<QToolButton*>(t->toolBar()->widgetForAction(action));
        ASSERT_NE(buttons[k], nullptr) << names[k];
    }
    // Selecting the mass item makes the plug-in's actions apply to it.
    host->setSelectedItems(TCanvasItemList(mass));
    QTableWidget* view = t->tableWidget();
    const auto matchCells = [&] {
        QStringList cells;
        for (int r = 0; r < view->rowCount(); ++r)
            cells << view->item(r, 3)->data(Qt::UserRole).toString();
        return cells;
    };
    const QStringList before = matchCells();
    ASSERT_TRUE(before.contains("Yes"));

    // The options dialog's handler replaces the first positive adduct with one the element table
    // cannot spell, then accepts the dialog.
    ks::test::whenModal([](QDialog* dialog) {
        auto* adducts = dialog->findChild<QTableWidget*>("tblPosAdducts");
        ASSERT_NE(adducts, nullptr);
        ASSERT_GE(adducts->rowCount(), 1);
        adducts->item(0, 0)->setText("Hx+");
        dialog->accept();
    });
    buttons[0]->click();
    ks::test::finishModalAnswers();
    // The command count and the message box recorder are both set up before Match is clicked.
    const int commands = host->commands().size();
    ks::test::MessageBoxSeen seen;
    ks::test::answerMessageBox(seen);
    buttons[1]->click();
    ks::test::finishModalAnswers();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Molecule Match");
    EXPECT_EQ(seen.text, "The molecules were not matched: the matcher cannot use the positive adduct \"Hx+\" (the "
                         "element table cannot spell \"Hx+\").");
    EXPECT_EQ(host->commands().size(), commands) << "no step";
    // Refreshing every dock, as the host does, must leave the Match cells as they were.
    for (const auto& d : docks)
        d->refresh();
    EXPECT_EQ(matchCells(), before);
}

TEST_F(MolMatchTest, SelectingAMatchedRowIssuesOneCommand)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    const int done = host->commands().size();
    // An unmatched result builds no command.
    view->setCurrentCell(rowOf(view, unmatched.first()), 2);
    EXPECT_EQ(host->commands().size(), done);
    EXPECT_FALSE(t->skipNextRefresh());

    const int row = rowOf(view, matched.first());
    // A matched row issues exactly one command, selects that result in the item, and sets
    // skipNextRefresh.
    view->setCurrentCell(row, 2);
    ASSERT_EQ(host->commands().size(), done + 1);
    EXPECT_EQ(host->commands().last()->name, QByteArray("Select Molecule Match Result"));
    EXPECT_EQ(mass->moleculeMatch().selectedResult(), matched.first());
    EXPECT_TRUE(t->skipNextRefresh());
    // The host's refresh after the command keeps the rows and current row.
    QTableWidgetItem* before = view->item(row, 0);
    // The first refresh after the command is skipped and clears the flag, so the row items stay
    // the same objects.
    t->refresh();
    EXPECT_FALSE(t->skipNextRefresh());
    EXPECT_EQ(view->item(row, 0), before);
    EXPECT_EQ(view->currentRow(), row);
    // The next one rebuilds.
    t->refresh();
    EXPECT_NE(view->item(row, 0), before);
    // Undone through the host.
    ASSERT_TRUE(host->undo());
    EXPECT_NE(mass->moleculeMatch().selectedResult(), matched.first());
}

TEST_F(MolMatchTest, FormulaColumnFirstStillSelectsTheRightResult)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    TTableSettings s = t->currentSettings();
    // After the move the delegates follow the columns: Formula's delegate is on view column 0 and
    // Molecule's on view column 1.
    s.moveColumn(1, 0);
    t->setSettings(s);
    t->refresh();
    ASSERT_EQ(headerTexts(view).first(), "Formula");
    EXPECT_EQ(view->itemDelegateForColumn(0), t->formulaDelegate());
    EXPECT_EQ(view->itemDelegateForColumn(1), t->moleculeDelegate());
    // Sorted by Match Score descending, so view rows are not result indexes.
    view->sortItems(4, Qt::DescendingOrder);
    const int result = matched.last();
    const int row = rowOf(view, result);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(view->item(row, 0)->data(Qt::UserRole).toString().contains("<sub>"));
    view->setCurrentCell(row, 3);
    ASSERT_FALSE(host->commands().isEmpty());
    EXPECT_EQ(host->commands().last()->name, QByteArray("Select Molecule Match Result"));
    EXPECT_EQ(mass->moleculeMatch().selectedResult(), result);
}

TEST_F(MolMatchTest, ReportOfThreeRowsIsOneCreateItemCommand)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_GE(view->rowCount(), 3);
    // The host's view is set so the report is placed at its visible top-left corner.
    host->setView(0.25, QPointF(20, 20), QSize(800, 600));
    const QPointF corner = host->viewRect().topLeft();
    for (int r = 0; r < 3; ++r)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const TCanvasItemList existing = host->allItems();
    const int items = existing.size();
    const int commands = host->commands().size();
    host->clearJournal();
    t->onReport();
    // The six new items are one copy of each molecule and one text item under each, all made by a
    // single Create Item command.
    ASSERT_EQ(host->commands().size(), commands + 1);
    EXPECT_EQ(host->commands().last()->name, QByteArray("Create Item"));
    const TCanvasItemList all = host->allItems();
    ASSERT_EQ(all.size(), items + 6);
    // No lookup of a molecule for an item returned null during the report.
    EXPECT_TRUE(host->calls("molecule.moleculeOfItem").filter("null").isEmpty());
    // Three columns from the corner: a molecule with its text under it.
    TCanvasItemList made;
    for (TCanvasItem* i : all)
        if (!existing.contains(i))
            made.append(i);
    ASSERT_EQ(made.size(), 6);
    QList<double> xs;
    for (TCanvasItem* i : made)
        if (i->rtti() == MoleculeItemType)
            xs.append(i->x());
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3);
    EXPECT_DOUBLE_EQ(xs[0], corner.x());
    for (TCanvasItem* molecule : made) {
        if (molecule->rtti() != MoleculeItemType)
            continue;
        // Each molecule sits at the corner's height. Its text item sits at the same x, just below
        // the molecule's bounding box.
        EXPECT_DOUBLE_EQ(molecule->y(), corner.y());
        const auto under = std::find_if(made.begin(), made.end(), [&](TCanvasItem* i) {
            return i->rtti() == TextItemType && i->x() == molecule->x();
        });
        ASSERT_NE(under, made.end());
        EXPECT_DOUBLE_EQ((*under)->y(), corner.y() + molecule->boundingRect().height());
        const auto* html = static_cast<lumatra::HtmlTextItem*>(*under);
        EXPECT_TRUE(html->html().contains("Formula</font>:</td>"));
        EXPECT_TRUE(html->html().contains("<sub>"));
    }
    // No gap: the second column starts where the first row's widest item ends.
    double firstWidth = 0;
    for (TCanvasItem* i : made)
        if (i->x() == xs[0])
            firstWidth = std::max(firstWidth, double(i->boundingRect().width()));
    EXPECT_DOUBLE_EQ(xs[1], xs[0] + firstWidth);
    // One undo takes all six away.
    ASSERT_TRUE(host->undo());
    EXPECT_EQ(host->allItems().size(), items);
}

TEST_F(MolMatchTest, ReportWithoutMoleculeColumnOrSelection)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    const QPointF corner = host->viewRect().topLeft();
    // The Molecule column hidden, nothing selected: every row, texts only,
    // all at the corner's height.
    TTableSettings s = t->currentSettings();
    // With the Molecule column hidden, no molecule copies are made.
    s.columns[0].hidden = true;
    t->setSettings(s);
    t->refresh();
    const int items = host->allItems().size();
    // Nothing is selected, so every row is reported as one text item at the corner's height.
    t->onReport();
    const TCanvasItemList all = host->allItems();
    ASSERT_EQ(all.size(), items + view->rowCount());
    for (int i = items; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->rtti(), TextItemType);
        EXPECT_DOUBLE_EQ(all[i]->y(), corner.y());
    }
    // After the report, every row is selected.
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), view->rowCount());
}

TEST_F(MolMatchTest, ReportSkipsAMoleculeWhoseItemIsGone)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    // The rows' molecules: delete the item of the first row's molecule.
    const QUuid gone(view->item(0, 0)->data(Qt::UserRole + 2).toString());
    for (int i = 0; i < molecules.size(); ++i)
        if (molecules[i]->objectId() == gone) {
            delete molecules.takeAt(i);
            break;
        }
    int rowsWithIt = 0;
    for (int r = 0; r < view->rowCount(); ++r)
        rowsWithIt += QUuid(view->item(r, 0)->data(Qt::UserRole + 2).toString()) == gone ? 1 : 0;
    const int items = host->allItems().size();
    host->clearJournal();
    view->selectAll();
    t->onReport();
    const TCanvasItemList all = host->allItems();
    int texts = 0;
    int copies = 0;
    for (int i = items; i < all.size(); ++i)
        (all[i]->rtti() == TextItemType ? texts : copies) += 1;
    // Every row still gets its text, but only the rows whose molecule item exists get a molecule
    // copy.
    EXPECT_EQ(texts, view->rowCount());
    EXPECT_EQ(copies, view->rowCount() - rowsWithIt);
    // The journal is printed on failure so that a null lookup can be traced.
    EXPECT_TRUE(host->calls("molecule.moleculeOfItem").filter("null").isEmpty()) << host->journal().join("\n").toStdString();
}

TEST_F(MolMatchWithoutPeerTest, FormulasReadNotAvailable)
{
    auto* t = dock<TMassMolMatchTable>("MassMolMatchTable", mass);
    ASSERT_NE(t, nullptr);
    QTableWidget* view = t->tableWidget();
    ASSERT_GE(view->rowCount(), 3);
    // Without the peer no formula can be worked out: Formula reads N/A, the weight is empty, and
    // the report makes text items only.
    for (const QString& formula : columnTexts(view, 1))
        EXPECT_EQ(formula, "N/A");
    for (const QString& weight : columnTexts(view, 2))
        EXPECT_TRUE(weight.isEmpty());
    const int items = host->allItems().size();
    view->selectAll();
    t->onReport();
    const TCanvasItemList all = host->allItems();
    ASSERT_EQ(all.size(), items + view->rowCount());
    for (int i = items; i < all.size(); ++i)
        EXPECT_EQ(all[i]->rtti(), TextItemType);
}

// ---- dataset browser ----------------------------------------------------------

namespace {

// Two functions and a trace, caffeine in the first function.
const char* const kTwoFunctionRun =
    "kestrom-run 1\n"
    "injection name=\"A\"\n"
    "function name=\"MS+\" type=1 polarity=1 scans=30 start=0 step=0.02 low=100 high=300\n"
    "function name=\"MS/MS+\" type=2 polarity=1 order=2 msms=2 precursor=195.0877 scans=30 start=0 step=0.02 "
    "low=50 high=200\n"
    "compound function=1 apex=0.3 width=0.03 height=1000 peaks=195.0877:100,196.09:10\n"
    "trace name=\"UV 254\" start=0 step=0.01 points=60 baseline=5 peaks=0.3:0.05:1000\n";

class BrowserTest : public DocksFixture {
protected:
    // Also finds the dock's tree widget, which itemsOfType walks.
    WMSBrowserWidget* browser(TCanvasItem* item)
    {
        auto* b = dock<WMSBrowserWidget>("MSBrowserWidget", item);
        if (b)
            tree = b->findChild<QTreeWidget*>("treeWidget");
        return b;
    }
    template <class W>
    W* child(QWidget* parent, const char* name)
    {
        W* w = parent->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Writes the generated two-function run into the temporary directory and imports it as a new
    // item.
    TCanvasMass* importRun()
    {
        const std::string path = ks::test::tempDir() + "/two.run";
        ks::test::writeFile(path, kTwoFunctionRun);
        return importItem(QString::fromStdString(path));
    }
    // Items of a type, depth first.
    QList<QTreeWidgetItem*> itemsOfType(int type)
    {
        // The iterator walks the whole tree depth first, so children come before later siblings.
        QList<QTreeWidgetItem*> found;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->type() == type)
                found.append(*it);
        return found;
    }
    QStringList commandNames() const
    {
        // Command names in the order the host executed them; the cases read the last one.
        QStringList names;
        for (TCommand* c : host->commands())
            names.append(QString::fromLatin1(c->name));
        return names;
    }

    QTreeWidget* tree = nullptr;
};

// The provider is registered before the plug-in builds its converters.
class BrowserChemStationTest : public BrowserTest {
protected:
    void SetUp() override
    {
        if (!chemStationBuilt())
            GTEST_SKIP() << "KSAgilentProvider is not built";
        withChemStation = true;
        BrowserTest::SetUp();
    }
};

}  // namespace

TEST_F(BrowserTest, DockFactoryAndTheBundledDataset)
{
    const QList<TPluginDockWidgetFactory*> factories = host->factories();
    // Four factories: the three tables, then the browser, last.
    ASSERT_EQ(factories.size(), 4);
    TPluginDockWidgetFactory* f = factories.last();
    EXPECT_EQ(f->parent(), plugin);
    ASSERT_EQ(f->docks().size(), 1);
    const TDockDescription d = f->docks().value("MSBrowserWidget");
    EXPECT_EQ(d.title, "MS Browser");
    EXPECT_EQ(d.firstFlags, 17);
    EXPECT_EQ(d.secondFlags, 3);
    EXPECT_TRUE(d.extra.isEmpty());
    EXPECT_EQ(d.group, "Mass");
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(f->createDockWidget("MassPeaksTable"), nullptr);
    // Dock names are matched exactly, including case.
    EXPECT_EQ(f->createDockWidget("msbrowserwidget"), nullptr);

    WMSBrowserWidget* b = browser(mass);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), "MSBrowserWidget");
    EXPECT_EQ(b->windowTitle(), "MS Browser");
    // The browser accepts a null item.
    EXPECT_TRUE(b->acceptsItem(nullptr));
    for (const char* name : {"gbSource", "leFile", "lbFileStatus", "btnFile", "gbBrowser", "frmToolbar", "btnChrom",
                             "btnSpec", "btnActive", "btnDel", "treeWidget", "gbInfo"})
        EXPECT_NE(b->findChild<QWidget*>(name), nullptr) << name;
    // With the dataset file present, the file button is disabled, the browser group is enabled,
    // and the status shows the apply image.
    EXPECT_EQ(child<QLineEdit>(b, "leFile")->text(), mass->datasetName());
    EXPECT_FALSE(child<QPushButton>(b, "btnFile")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>(b, "gbBrowser")->isEnabled());
    EXPECT_EQ(child<QLabel>(b, "lbFileStatus")->pixmap(Qt::ReturnByValue).toImage(), QPixmap(":/images/apply.png").toImage());
    EXPECT_EQ(tree->headerItem()->text(0), "Dataset");

    // One injection, its functions with their information texts.
    TKSDataset* dataset = mass->dataset();
    ASSERT_EQ(tree->topLevelItemCount(), dataset->getInjectionCount());
    QTreeWidgetItem* injection = tree->topLevelItem(0);
    EXPECT_EQ(injection->type(), WMSBrowserWidget::InjectionItem);
    QTreeWidgetItem* functions = injection->child(0);
    ASSERT_EQ(functions->type(), WMSBrowserWidget::FunctionsGroupItem);
    EXPECT_EQ(functions->text(0), "Functions");
    // The info texts come from the same static functions the cases call, so the comparison checks
    // the browser's use of them and not their wording.
    const int count = functionCount(dataset, 0);
    EXPECT_EQ(functions->data(0, WMSBrowserWidget::InfoRole).toString(), QString("%1 functions").arg(count));
    ASSERT_EQ(functions->childCount(), count);
    for (int j = 0; j < count; ++j) {
        std::unique_ptr<TKSFunction> function(datasetFunction(dataset, 0, j));
        const QString info = functions->child(j)->data(0, WMSBrowserWidget::InfoRole).toString();
        EXPECT_EQ(info, WMSBrowserWidget::functionInfoText(function.get()));
        EXPECT_TRUE(info.startsWith("Analyzer: ")) << info.toStdString();
        EXPECT_TRUE(info.contains(QString("Spectra count: %1").arg(function->getCount())));
    }
    // The item's two plots, both visible and checked.
    const QList<QTreeWidgetItem*> plots = itemsOfType(WMSBrowserWidget::PlotItem);
    ASSERT_EQ(plots.size(), 2);
    EXPECT_EQ(b->visiblePlotCount(), 2);
    for (QTreeWidgetItem* p : plots) {
        EXPECT_EQ(p->checkState(0), Qt::Checked);
        const TMassDataObj* o = mass->dataObject(QUuid(p->data(0, WMSBrowserWidget::PlotIdRole).toString()));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(p->text(0), o->description());
        const QString info = p->data(0, WMSBrowserWidget::InfoRole).toString();
        if (const TChromatogramDataObj* c = TChromatogramDataObj::cast(o)) {
            EXPECT_EQ(info, WMSBrowserWidget::chromatogramInfoText(c->chromatogram()));
            EXPECT_TRUE(info.startsWith(QString("Scans: %1\nRT range: [").arg(c->chromatogram().getCount())));
            EXPECT_FALSE(info.endsWith("\n"));
        } else {
            EXPECT_EQ(info, WMSBrowserWidget::spectrumInfoText(TMassSpecDataObj::cast(o)->spectrum()));
            EXPECT_TRUE(info.contains("\nOrder: 1\nScans: "));
        }
    }
    // No traces: btnActive hidden.
    EXPECT_TRUE(child<QToolButton>(b, "btnActive")->isHidden());

    // The current item's information and the buttons.
    auto* info = child<QGroupBox>(b, "gbInfo");
    // The information group shows only while a function or plot is current. A current injection
    // hides it again.
    EXPECT_FALSE(info->isVisibleTo(b));
    tree->setCurrentItem(functions->child(0));
    EXPECT_TRUE(info->isVisibleTo(b));
    EXPECT_EQ(info->findChild<QLabel*>()->text(), functions->child(0)->data(0, WMSBrowserWidget::InfoRole).toString());
    EXPECT_TRUE(child<QToolButton>(b, "btnChrom")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(b, "btnSpec")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(b, "btnActive")->isEnabled());
    // Delete is enabled for a current plot and disabled for a function.
    EXPECT_FALSE(child<QToolButton>(b, "btnDel")->isEnabled());
    b->resize(480, 520);
    b->grab().save(pngPath("browser_dock.png"));
    tree->setCurrentItem(plots.first());
    EXPECT_TRUE(child<QToolButton>(b, "btnDel")->isEnabled());
    tree->setCurrentItem(injection);
    EXPECT_FALSE(info->isVisibleTo(b));
}

TEST_F(BrowserTest, RealOneSpectrumTextFile)
{
    TCanvasMass* item = importItem(QString::fromStdString(ks::test::realData("xmass/openms-XMassFile_test_data.txt")));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->dataset(), nullptr);
    WMSBrowserWidget* b = browser(item);
    ASSERT_NE(b, nullptr);
    const QList<QTreeWidgetItem*> functions = itemsOfType(WMSBrowserWidget::FunctionItem);
    ASSERT_EQ(functions.size(), 1);
    EXPECT_TRUE(functions[0]->data(0, WMSBrowserWidget::InfoRole).toString().endsWith("Spectra count: 1"));
    EXPECT_FALSE(itemsOfType(WMSBrowserWidget::PlotItem).isEmpty());
}

TEST_F(BrowserChemStationTest, RealChemStationOrange)
{
    TCanvasMass* item = importItem(QString::fromStdString(ks::test::realData("chemstation-ms/rainbow-orange.D")));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->dataset(), nullptr);
    WMSBrowserWidget* b = browser(item);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(tree->topLevelItemCount(), 1);
    EXPECT_FALSE(itemsOfType(WMSBrowserWidget::FunctionItem).isEmpty());
    EXPECT_FALSE(itemsOfType(WMSBrowserWidget::PlotItem).isEmpty());
    b->grab().save(pngPath("browser_chemstation_dock.png"));
}

TEST_F(BrowserTest, VisibilityAndDelete)
{
    WMSBrowserWidget* b = browser(mass);
    ASSERT_NE(b, nullptr);
    QList<QTreeWidgetItem*> plots = itemsOfType(WMSBrowserWidget::PlotItem);
    ASSERT_EQ(plots.size(), 2);
    const int commands = host->commands().size();
    QTreeWidgetItem* top = tree->topLevelItem(0);

    // Hiding one: one toggle command; the refresh it causes keeps the tree.
    plots[1]->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(host->commands().size(), commands + 1);
    EXPECT_EQ(commandNames().last(), "Toggle plot visibility");
    EXPECT_EQ(b->visiblePlotCount(), 1);
    EXPECT_TRUE(b->skipRefresh());
    const QUuid hidden(plots[1]->data(0, WMSBrowserWidget::PlotIdRole).toString());
    EXPECT_FALSE(mass->isPlotVisible(hidden));
    b->refresh();
    EXPECT_FALSE(b->skipRefresh());
    EXPECT_EQ(tree->topLevelItem(0), top);
    // The last visible plot is checked again, without a command.
    plots[0]->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(plots[0]->checkState(0), Qt::Checked);
    EXPECT_EQ(host->commands().size(), commands + 1);
    tree->setCurrentItem(plots[0]);
    EXPECT_FALSE(child<QToolButton>(b, "btnDel")->isEnabled());
    child<QToolButton>(b, "btnDel")->click();
    EXPECT_EQ(host->commands().size(), commands + 1);

    // A rebuild shows the hidden plot unchecked; checking it is one command.
    b->refresh();
    plots = itemsOfType(WMSBrowserWidget::PlotItem);
    ASSERT_EQ(plots.size(), 2);
    QTreeWidgetItem* hiddenItem = plots[0]->data(0, WMSBrowserWidget::PlotIdRole).toString() == hidden.toString()
                                      ? plots[0]
                                      : plots[1];
    EXPECT_EQ(hiddenItem->checkState(0), Qt::Unchecked);
    EXPECT_EQ(b->visiblePlotCount(), 1);
    // Checking the hidden plot issues a second command, and both plots are visible again.
    hiddenItem->setCheckState(0, Qt::Checked);
    EXPECT_EQ(host->commands().size(), commands + 2);
    EXPECT_EQ(b->visiblePlotCount(), 2);
    EXPECT_TRUE(mass->isPlotVisible(hidden));
    b->refresh();

    // Delete with two visible plots: the plot goes, through one command.
    tree->setCurrentItem(hiddenItem);
    ASSERT_TRUE(child<QToolButton>(b, "btnDel")->isEnabled());
    const int plotCount = mass->plotCount();
    child<QToolButton>(b, "btnDel")->click();
    EXPECT_EQ(commandNames().last(), "Remove ms plot object");
    EXPECT_EQ(mass->plotCount(), plotCount - 1);
    EXPECT_EQ(itemsOfType(WMSBrowserWidget::PlotItem).size(), 1);
    EXPECT_EQ(b->visiblePlotCount(), 1);
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_FALSE(child<QToolButton>(b, "btnDel")->isEnabled());
    ASSERT_TRUE(host->undo());
    EXPECT_EQ(mass->plotCount(), plotCount);
}

TEST_F(BrowserTest, ActiveFunctionAndNewPlots)
{
    TCanvasMass* item = importRun();
    ASSERT_NE(item, nullptr);
    WMSBrowserWidget* b = browser(item);
    ASSERT_NE(b, nullptr);
    const QList<QTreeWidgetItem*> functions = itemsOfType(WMSBrowserWidget::FunctionItem);
    ASSERT_EQ(functions.size(), 2);
    // The second function is declared with order=2 in the run, and its info text shows it.
    EXPECT_TRUE(functions[1]->data(0, WMSBrowserWidget::InfoRole).toString().contains(" [ n=2, "));
    const QList<QTreeWidgetItem*> traces = itemsOfType(WMSBrowserWidget::TraceItem);
    ASSERT_EQ(traces.size(), 1);
    EXPECT_FALSE(child<QToolButton>(b, "btnActive")->isHidden());
    // Function 0 starts as the active one and is the only function with an icon.
    ASSERT_EQ(item->activeFunction(0), 0);
    EXPECT_FALSE(functions[0]->icon(0).isNull());
    EXPECT_TRUE(functions[1]->icon(0).isNull());

    // The active function: set once, not again on the same function.
    auto* active = child<QToolButton>(b, "btnActive");
    tree->setCurrentItem(functions[1]);
    const int commands = host->commands().size();
    // Setting function 1 active is one command and moves the icon. A second click on the same
    // function does nothing.
    active->click();
    ASSERT_EQ(host->commands().size(), commands + 1);
    EXPECT_EQ(commandNames().last(), "Set active mass function");
    EXPECT_EQ(item->activeFunction(0), 1);
    EXPECT_TRUE(functions[0]->icon(0).isNull());
    EXPECT_FALSE(functions[1]->icon(0).isNull());
    active->click();
    EXPECT_EQ(host->commands().size(), commands + 1);
    b->refresh();

    // A trace's chromatogram: no dialog, one add command.
    tree->setCurrentItem(itemsOfType(WMSBrowserWidget::TraceItem).first());
    const int objects = item->dataObjects().size();
    child<QToolButton>(b, "btnChrom")->click();
    ASSERT_EQ(host->commands().size(), commands + 2);
    EXPECT_EQ(commandNames().last(), "Add ms plot object");
    EXPECT_EQ(item->dataObjects().size(), objects + 1);
    EXPECT_EQ(itemsOfType(WMSBrowserWidget::TraceItem).first()->childCount(), 1);
    b->refresh();
    b->refresh();

    // A function's TIC: the dialog accepted as it opens, a single add.
    QTreeWidgetItem* first = itemsOfType(WMSBrowserWidget::FunctionItem).first();
    tree->setCurrentItem(first);
    ks::test::whenModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "WNewMSChromDialogClass");
        d->accept();
    });
    child<QToolButton>(b, "btnChrom")->click();
    ASSERT_EQ(host->commands().size(), commands + 3);
    EXPECT_EQ(commandNames().last(), "Add ms plot object");
    EXPECT_STRNE(host->commands().last()->metaObject()->className(), "TCmdList");
    b->refresh();

    // A mass chromatogram with another tolerance: the tolerance command and
    // the add in one list, undone together.
    first = itemsOfType(WMSBrowserWidget::FunctionItem).first();
    tree->setCurrentItem(first);
    const double tolerance = item->chromatogramTolerance();
    ks::test::whenModal([](QDialog* d) {
        d->findChild<QRadioButton*>("rbMS")->setChecked(true);
        d->findChild<QDoubleSpinBox*>("dsbStartMZ")->setValue(195.0877);
        auto* box = d->findChild<QDoubleSpinBox*>("dsbTol");
        box->setValue(box->value() == 0.5 ? 0.4 : 0.5);
        d->accept();
    });
    const int before = item->dataObjects().size();
    child<QToolButton>(b, "btnChrom")->click();
    ASSERT_EQ(host->commands().size(), commands + 4);
    EXPECT_EQ(commandNames().last(), "Add ms plot object");
    EXPECT_STREQ(host->commands().last()->metaObject()->className(), "TCmdList");
    EXPECT_NE(item->chromatogramTolerance(), tolerance);
    EXPECT_EQ(item->dataObjects().size(), before + 1);
    ASSERT_TRUE(host->undo());
    EXPECT_EQ(item->chromatogramTolerance(), tolerance);
    EXPECT_EQ(item->dataObjects().size(), before);
    b->refresh();

    // A cancelled dialog changes nothing.
    first = itemsOfType(WMSBrowserWidget::FunctionItem).first();
    tree->setCurrentItem(first);
    ks::test::whenModal([](QDialog* d) { d->reject(); });
    child<QToolButton>(b, "btnChrom")->click();
    EXPECT_EQ(host->doneCount(), commands + 3);

    // A spectrum of an empty scan adds nothing.
    tree->setCurrentItem(first);
    ks::test::whenModal([](QDialog* d) {
        d->findChild<QSpinBox*>("sbFrom")->setValue(0);
        d->accept();
    });
    const int objectCount = item->dataObjects().size();
    child<QToolButton>(b, "btnSpec")->click();
    EXPECT_EQ(host->doneCount(), commands + 3);
    EXPECT_EQ(item->dataObjects().size(), objectCount);

    // A new spectrum, centroided with its peaks built.
    tree->setCurrentItem(first);
    ks::test::whenModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "WNewMSSpecDialogClass");
        // The compound's apex (an empty scan would add nothing).
        d->findChild<QSpinBox*>("sbFrom")->setValue(15);
        d->accept();
    });
    const QList<QUuid> known = item->dataObjects().keys();
    child<QToolButton>(b, "btnSpec")->click();
    EXPECT_EQ(commandNames().last(), "Add ms plot object");
    const TMassSpecDataObj* made = nullptr;
    for (auto it = item->dataObjects().begin(); it != item->dataObjects().end(); ++it)
        if (!known.contains(it.key()))
            made = TMassSpecDataObj::cast(it.value());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isCentroid());
    EXPECT_FALSE(made->peaks().isEmpty());
    b->grab().save(pngPath("browser_run_dock.png"));
}

TEST_F(BrowserTest, DatasetFileMissingAndPointedAgain)
{
    // The filter comes from the file's extension. A path without one gets only All Files.
    EXPECT_EQ(WMSBrowserWidget::datasetFileFilter("/data/run.raw"), "MS Dataset (*.raw);;All Files (*.*)");
    EXPECT_EQ(WMSBrowserWidget::datasetFileFilter("/data/run"), "All Files (*.*)");

    // A copy of the bundled dataset imported, then moved away: the document
    // finds no file where the item's entry points.
    const QString moved = QString::fromStdString(ks::test::tempDir() + "/moved.txt");
    const QString again = QString::fromStdString(ks::test::tempDir() + "/again.txt");
    ASSERT_TRUE(QFile::copy(bundledTextDataset(), moved));
    ASSERT_TRUE(QFile::copy(bundledTextDataset(), again));
    TCanvasMass* item = importItem(moved);
    ASSERT_NE(item, nullptr);
    WMSBrowserWidget* b = browser(item);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    auto* handler = static_cast<TMassDataServerHandler*>(item->dataServer());
    ASSERT_TRUE(QFile::remove(moved));
    // Pointing the entry at the deleted file leaves the item without a dataset.
    handler->changeDatasetFile(item->datasetKey(), moved);
    ASSERT_EQ(item->dataset(), nullptr);
    // A missing file shows as an empty tree, an enabled file button, a disabled browser group and
    // the cancel image.
    const auto expectMissing = [&] {
        EXPECT_EQ(tree->topLevelItemCount(), 0);
        EXPECT_TRUE(child<QPushButton>(b, "btnFile")->isEnabled());
        EXPECT_FALSE(child<QGroupBox>(b, "gbBrowser")->isEnabled());
        EXPECT_EQ(child<QLabel>(b, "lbFileStatus")->pixmap(Qt::ReturnByValue).toImage(),
                  QPixmap(":/images/cancel.png").toImage());
    };
    b->refresh();
    expectMissing();
    EXPECT_EQ(child<QLineEdit>(b, "leFile")->text(), item->datasetName());

    // A file that is no dataset of the provider: the command changes
    // nothing, the plots stay.
    const std::string junk = ks::test::tempDir() + "/not-a-dataset.bin";
    // A file the provider cannot read. The update command keeps the item's plots and leaves the
    // dataset unset.
    ks::test::writeFile(junk, std::string("\x01\x02nothing", 9));
    const int plots = item->plotCount();
    execute(new TCmdUpdateMSDatasetFile(item->datasetKey(), QString::fromStdString(junk), handler, host->allItems()));
    EXPECT_EQ(item->dataset(), nullptr);
    EXPECT_EQ(item->plotCount(), plots);
    expectMissing();

    // A cancelled file dialog changes nothing.
    const int commands = host->commands().size();
    // A cancelled file dialog adds no command.
    ks::test::whenModal([](QFileDialog* d) { d->reject(); });
    child<QPushButton>(b, "btnFile")->click();
    EXPECT_EQ(host->commands().size(), commands);

    // Another file chosen: the command's refresh rebuilds the tree.
    ks::test::whenModal([&](QFileDialog* d) {
        // The dialog's filters come from the missing file's .txt extension.
        EXPECT_EQ(d->windowTitle(), "Set MS dataset file name");
        EXPECT_EQ(d->nameFilters(), (QStringList{"MS Dataset (*.txt)", "All Files (*.*)"}));
        d->selectFile(again);
        static_cast<QDialog*>(d)->accept();
    });
    child<QPushButton>(b, "btnFile")->click();
    // Choosing a file is one command. It does not set skipRefresh, so the refresh rebuilds the
    // tree from the new dataset.
    ASSERT_EQ(host->commands().size(), commands + 1);
    EXPECT_FALSE(b->skipRefresh());
    b->refresh();
    ASSERT_NE(item->dataset(), nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_FALSE(child<QPushButton>(b, "btnFile")->isEnabled());
    EXPECT_EQ(item->plotCount(), plots);
    // Undone: the old (missing) file again, shown as missing.
    ASSERT_TRUE(host->undo());
    b->refresh();
    expectMissing();
}

TEST_F(BrowserTest, ItemOfAnotherTypeKeepsThePreviousItem)
{
    WMSBrowserWidget* b = browser(mass);
    ASSERT_NE(b, nullptr);
    const QUuid id = b->itemId();
    TMolecule molecule;
    auto* molItem = host->moleculePeer()->makeItem(molecule);
    host->addItem(molItem);
    // An item of another type disables the browser but keeps the previous item's id. The next
    // refresh shows that item again.
    b->setItem(molItem);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->itemId(), id);
    b->refresh();
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // A null item disables the browser again.
    b->setItem(nullptr);
    EXPECT_FALSE(b->isEnabled());
    // The item leaves the document: disabled.
    delete mass;
    mass = nullptr;
    b->refresh();
    EXPECT_FALSE(b->isEnabled());
}
