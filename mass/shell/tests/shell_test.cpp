// The plug-in object on the recording host, linked statically: identity and
// interface casts, registration in its order, items and bags, the import
// driver and the mass converters over the text provider, the UI
// description and icons, the element table, reports of a small table
// through the factories, template items, the wait cursor and events.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableWidget>
#include <QXmlStreamReader>

#include <filesystem>

#include "ksfailcall.h"
#include "kstest.h"
#include "kstestqt.h"
#include "owningdrawingpeer.h"
#include "pageitems.h"
#include "recordinghost.h"
#include "tbaseconverter.h"
#include "tbasetable.h"
#include "tcanvasmass.h"
#include "tionvale.h"
#include "tupdateitem.h"
#include "tmassspectrumpropertiesbag.h"
#include "tpluginfactories.h"

namespace {

// Provider ids that import results are checked against: the converter's provider after loading,
// and the source a ChemStation import reports.
const QUuid kTextProviderId("{127AC576-D36A-11D3-91D9-00400536072C}");
const QUuid kChemStationProviderId("{BDE6E083-7747-4417-938D-A8BD8D3A5BBC}");

// The bundled sample found from the source tree, so the tests need no installed data; the tests
// import it and match its file name in reports.
QString bundledTextDataset()
{
    return QString::fromStdString(std::string(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt");
}

// A converter of the test: answers what it is told.
class ScriptedConverter : public TBaseConverter {
public:
    ScriptedConverter(TBasePlugin* plugin, const QString& filter, QString rewrite, int result)
        : TBaseConverter(plugin, {filter}, {})
        , rewrite(std::move(rewrite))
        , result(result)
    {
    }
    int exportFile(const QList<TCanvasItem*>&, const QString&) override { return 7; }
    bool acceptsItems(const QList<TCanvasItem*>&) override { return false; }
    // rewrite of "-" refuses the file. An empty rewrite accepts it and leaves the path as it is.
    // Any other text accepts it and replaces the path with that text, the way a converter names
    // the dataset a file belongs to.
    bool canImport(QString& path) override
    {
        if (rewrite == "-")
            return false;
        if (!rewrite.isEmpty())
            path = rewrite;
        return true;
    }
    // Returns the scripted result whatever the path; the driver decides from it whether to stop,
    // go on to the next converter or take the items.
    int importFile(const QString& path, int) override
    {
        runs.append(path);
        return result;
    }
    QString rewrite;
    int result;
    QStringList runs;
};

// A plug-in whose converters the test sets.
class ConverterPlugin : public TIonvale {
public:
    // Deletes the converters the plug-in held before adopting the new list, so each case of the
    // import driver starts from its own converters and the previous case's are freed.
    void setConverters(const QList<TBaseConverter*>& list)
    {
        qDeleteAll(m_converters);
        m_converters = list;
    }
};

// A one-column table of the rows of a mass item's dataset name, and its
// factory (report name "TestReport").
class NameTable : public TBaseTable {
public:
    NameTable(TEmptyPlugin* plugin, QAction* report, QAction* copy)
        : TBaseTable(plugin, "Names", "Mass", report, copy)
    {
        widget = new QTableWidget(this);
        setupTable();
    }
    QString columnName(int) override { return "Dataset"; }
    QString reportName() override { return "TestReport"; }
    QAbstractItemView* view() override { return widget; }
    QList<int> selectedRows() override { return {}; }
    void formatDefaultColumns() override {}
    const char* settingsKey() override { return "Names"; }
    // One result while an item is set, none otherwise; rowCount follows it and there are no
    // sub-rows, so a report holds one cell or nothing.
    int resultCount() override { return item() ? 1 : 0; }
    int rowCount() override { return resultCount(); }
    int subRowCount(int) override { return 0; }
    // Only an item whose rtti is 112 is read as a TCanvasMass, the type createItem(112) gives. The
    // cell is the file name part of the dataset name, which the report test looks for.
    QString cellText(int, int, int) override
    {
        auto* mass = item() && item()->rtti() == 112 ? static_cast<TCanvasMass*>(item()) : nullptr;
        return mass ? QFileInfo(mass->datasetName()).fileName() : QString();
    }
    int columnCount() override { return 1; }
    // No header view; headers and hidden columns are ignored by the overrides below.
    QHeaderView* headerView() override { return nullptr; }
    void setHeaderLabels(const QStringList&) override {}
    void setColumnHidden(int, bool) override {}
    QList<int> defaultColumnIds() override { return {0}; }
    void onDelete() override {}
    QTableWidget* widget;
};

// Factory of the name table under the dock name "NamesDock".
class NameTableFactory : public TBaseTableFactory {
public:
    NameTableFactory(QObject* parent, IPluginHost* host)
        : TBaseTableFactory(parent, host, "Names", "NamesDock")
    {
    }
    // Counts every request in made, even those for other dock names, which get nullptr. The table
    // is parented to the factory's parent plug-in and shares the factory's report and copy
    // actions, so enabling those actions follows the factory.
    WPluginDockWidget* createDockWidget(const QString& name) override
    {
        ++made;
        return name == dockName() ? new NameTable(static_cast<TEmptyPlugin*>(parent()), reportAction(), copyAction())
                                  : nullptr;
    }
    // Every item maps to "TestReport", the name that tableReport and the template placeholders ask
    // for.
    QString reportName(TCanvasItem*) override { return "TestReport"; }
    int made = 0;
};

class ShellTest : public ::testing::Test {
protected:
    // Per-case settings and the provider components come first, so loading the plug-in finds the
    // text provider. The host's own drawing peer is swapped for an OwningDrawingPeer so the tests
    // can see which items it made.
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider"}));
        host = std::make_unique<lumatra::RecordingHost>();
        host->removeDrawingPeer();
        drawing = std::make_unique<OwningDrawingPeer>(*host);
        host->addPlugin(drawing.get());
    }
    // The drawing peer takes the host by reference, so it is reset before the host. The plug-in is
    // deleted last, whichever kind a test stored in plugin.
    void TearDown() override
    {
        drawing.reset();
        host.reset();
        delete plugin;
    }
    // The plug-in is kept in plugin so TearDown deletes it; loadPlugin runs its registration
    // against the recording host.
    TIonvale* load()
    {
        plugin = new TIonvale;
        host->loadPlugin(plugin);
        return plugin;
    }

    std::unique_ptr<lumatra::RecordingHost> host;
    std::unique_ptr<OwningDrawingPeer> drawing;
    TIonvale* plugin = nullptr;
};

}  // namespace

TEST_F(ShellTest, IdentityAndInterfaceCasts)
{
    // Built without a host: identity comes from the object alone, and host() stays null until
    // loadPlugin.
    TIonvale p;
    EXPECT_EQ(p.objectName(), "mass");
    EXPECT_EQ(p.name(), "Mass");
    EXPECT_EQ(p.version(), "1.0");
    EXPECT_EQ(p.date(), QDate(2009, 10, 9));
    EXPECT_EQ(p.id(), QUuid("{5C1895EB-0054-40b1-BD42-192EF6589F83}"));
    EXPECT_EQ(p.secondId(), p.id());
    EXPECT_EQ(p.uiDescriptionPath(), ":/ui/Ionvale.pui");
    EXPECT_TRUE(p.description().isEmpty());
    EXPECT_EQ(TEmptyPlugin::instance(), &p);
    EXPECT_EQ(p.host(), nullptr);

    // qt_metacast must answer both the class and interface names and the interface ids with the
    // matching base pointer. The last two entries are near-misses of real names, which must give
    // null rather than match by prefix.
    const QList<std::pair<const char*, void*>> casts{
        {"TIonvale", &p},
        {"IPluginActions", static_cast<IPluginActions*>(&p)},
        {"IPluginItemZoom", static_cast<IPluginItemZoom*>(&p)},
        {"IPluginDraw", static_cast<IPluginDraw*>(&p)},
        {"IPluginEvent", static_cast<IPluginEvent*>(&p)},
        {"IPluginItemIntensity", static_cast<IPluginItemIntensity*>(&p)},
        {"IPluginItemCuts", static_cast<IPluginItemCuts*>(&p)},
        {IPluginActions_iid, static_cast<IPluginActions*>(&p)},
        {IPluginItemZoom_iid, static_cast<IPluginItemZoom*>(&p)},
        {IPluginDraw_iid, static_cast<IPluginDraw*>(&p)},
        {IPluginEvent_iid, static_cast<IPluginEvent*>(&p)},
        {IPluginItemIntensity_iid, static_cast<IPluginItemIntensity*>(&p)},
        {IPluginItemCuts_iid, static_cast<IPluginItemCuts*>(&p)},
        {IPluginCanvasItem_iid, static_cast<IPluginCanvasItem*>(&p)},
        {"TBasePlugin", static_cast<TBasePlugin*>(&p)},
        {"IPluginInfo", static_cast<IPluginInfo*>(&p)},
        {"IPluginCanvasItem", static_cast<IPluginCanvasItem*>(&p)},
        {"IPluginImport", static_cast<IPluginImport*>(&p)},
        {"IProgress", static_cast<IProgress*>(&p)},
        {IPluginInfo_iid, static_cast<IPluginInfo*>(&p)},
        {IPluginImport_iid, static_cast<IPluginImport*>(&p)},
        {"QObject", static_cast<QObject*>(&p)},
        {"IProgress/1.0", nullptr},
        {"TEmptyPluginX", nullptr},
    };
    for (const auto& [name, expected] : casts)
        EXPECT_EQ(p.qt_metacast(name), expected) << name;
    EXPECT_EQ(TIonvale::scriptClassName(0), "Ionvale");
    EXPECT_EQ(TIonvale::scriptClassName(1), "MassItem");
    EXPECT_EQ(TIonvale::scriptClassName(2), "???");
}

TEST_F(ShellTest, InstanceFollowsTheNewestObject)
{
    // instance() is the most recently constructed plug-in. Deleting it resets instance() to null
    // rather than leaving a dangling pointer.
    auto* first = new TIonvale;
    EXPECT_EQ(TEmptyPlugin::instance(), first);
    delete first;
    EXPECT_EQ(TEmptyPlugin::instance(), nullptr);
    TIonvale second;
    EXPECT_EQ(TEmptyPlugin::instance(), &second);
}

TEST_F(ShellTest, RegistrationInOrder)
{
    // The static log is cleared first so the registration line checked below comes from this load
    // alone.
    lumatra::RecordingHost::clearLog();
    load();
    EXPECT_EQ(plugin->host(), host.get());
    // Order matters. For each table, the report and copy actions are registered before its
    // factory, and the three tables come in composition, match, peaks order. The fourth factory
    // comes next, then the script factories and the script object. The peers are looked up last,
    // molecule before drawing.
    EXPECT_EQ(host->journal(),
              (QStringList{"log()",
                           "registerAction(\"MassElementCompositionTable::action_Report\", \"Elemental Composition Table\")",
                           "registerAction(\"MassElementCompositionTable::action_CopyToClipboard\", \"Elemental Composition Table\")",
                           "addFactory(factory)",
                           "registerAction(\"MassMolMatchTable::action_Report\", \"Molecule Match Table\")",
                           "registerAction(\"MassMolMatchTable::action_CopyToClipboard\", \"Molecule Match Table\")",
                           "addFactory(factory)",
                           "registerAction(\"MassPeaksTable::action_Report\", \"Mass Peaks Table\")",
                           "registerAction(\"MassPeaksTable::action_CopyToClipboard\", \"Mass Peaks Table\")",
                           "addFactory(factory)",
                           "addFactory(factory)",
                           "addScriptFactories(3)",
                           "setScriptObject(\"mass\", null, false)",
                           "findPlugin({65b47fe2-e426-4d14-87ce-eb8428e84301}, 0) -> molecule",
                           "findPlugin({bb281d8b-a70c-4dca-844f-0bc5a7e8ca55}, 0) -> drawing"}))
        << host->journal().join("\n").toStdString();
    EXPECT_TRUE(lumatra::RecordingHost::logText().contains("Mass 1.0 id:{5c1895eb-0054-40b1-bd42-192ef6589f83} has been registered"))
        << lumatra::RecordingHost::logText().toStdString();
    // The converters were built before the script object was cleared: one
    // per provider the core library lists (here the text provider).
    ASSERT_EQ(plugin->converters().size(), 1);
    // Both peers are found because SetUp added the drawing peer and the recording host supplies a
    // molecule peer.
    EXPECT_NE(plugin->moleculePlugin(), nullptr);
    EXPECT_EQ(static_cast<void*>(plugin->drawingTools()), static_cast<IDrawingTools*>(drawing.get()));
    // The three table factories, in the order composition, match, peaks;
    // the dataset browser's factory went to the host alone.
    EXPECT_EQ(host->factories().size(), 4);
    ASSERT_EQ(plugin->tableFactories().size(), 3);
    EXPECT_EQ(plugin->tableFactories().at(0)->dockName(), "MassElementCompositionTable");
    EXPECT_EQ(plugin->tableFactories().at(1)->dockName(), "MassMolMatchTable");
    EXPECT_EQ(plugin->tableFactories().at(2)->dockName(), "MassPeaksTable");
}

// With neither peer present, loading still succeeds and leaves both pointers null. A template item
// is then not made even for a mass item.
TEST_F(ShellTest, MissingPeersLeaveNullPointers)
{
    host->removeMoleculePeer();
    host->removePlugin(drawing.get());
    load();
    EXPECT_EQ(plugin->moleculePlugin(), nullptr);
    EXPECT_EQ(plugin->drawingTools(), nullptr);
    auto* item = plugin->createItem(112);
    host->addItem(item);
    lumatra::LayoutTemplateItem placeholder("Mass Table", "TestReport", QRectF(0, 0, 10, 10));
    EXPECT_EQ(plugin->createTemplateItem(placeholder.templateProperties(), item), nullptr);
}

TEST_F(ShellTest, ActivationAndDeactivation)
{
    load();
    host->clearJournal();
    plugin->activate();
    EXPECT_TRUE(plugin->isActive());
    plugin->deactivate();
    EXPECT_FALSE(plugin->isActive());
    // The plug-in script object is published while active.
    EXPECT_EQ(host->journal(), QStringList({"setScriptObject(\"mass\", object, true)",
                                            "setScriptObject(\"mass\", null, false)"}));
}

TEST_F(ShellTest, ItemsAndBags)
{
    load();
    // The plug-in lets edited bags make their commands.
    EXPECT_NE(bagCommandMaker(), nullptr);
    // Only rtti 112 and bag type 5 are known to the plug-in; other values give null rather than a
    // default object.
    EXPECT_EQ(plugin->createItem(113), nullptr);
    EXPECT_EQ(plugin->createPropertiesBag(4), nullptr);
    EXPECT_EQ(plugin->createMultiPropertiesBag(4, 0, {}), nullptr);
    TCanvasItem* item = plugin->createItem(112);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->rtti(), 112);
    auto* mass = static_cast<TCanvasMass*>(item);
    EXPECT_EQ(mass->dataset(), nullptr);
    host->addItem(item);
    // Single and multi bags of type 5 are separate objects owned by the caller; the multi bag
    // holds one item bag for each item in its list, here one.
    std::unique_ptr<TItemPropertiesBag> bag(plugin->createPropertiesBag(5));
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->bagType(), 5);
    std::unique_ptr<TItemPropertiesBag> multi(plugin->createMultiPropertiesBag(5, 0, TCanvasItemList(item)));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(static_cast<TMultiMassSpectrumPropertiesBag*>(multi.get())->itemBags().size(), 1);
    std::unique_ptr<QWidget> page(plugin->createPropertiesWidget(5));
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(plugin->createPropertiesWidget(4), nullptr);
    // A template item is made only for a mass item: a text item or null gives nothing, even with
    // the report name the placeholder carries.
    lumatra::HtmlTextItem text("x", "Text", "", QRectF(0, 0, 10, 10));
    lumatra::LayoutTemplateItem placeholder("Mass Table", "TestReport", QRectF(0, 0, 10, 10));
    EXPECT_EQ(plugin->createTemplateItem(placeholder.templateProperties(), &text), nullptr);
    EXPECT_EQ(plugin->createTemplateItem(placeholder.templateProperties(), nullptr), nullptr);
}

TEST_F(ShellTest, ImportDriver)
{
    // Each case gives the converters as filter, rewrite and result, the call's filter and direct
    // flag, the imported list before and after, the expected answer and how many takeItems calls
    // reach the host.
    struct Case {
        const char* what;
        QList<std::tuple<QString, QString, int>> converters;  // filter, rewrite, result
        QString filter;
        bool direct;
        QStringList imported;
        int expected;
        QStringList importedAfter;
        int taken;
    };
    const QString path = "/data/run.raw/file.dat";
    const QString dataset = "/data/run.raw";
    // Cases traced: a direct import uses only converters that keep the path, and an indirect one
    // only those that rewrite it to a dataset. A path already imported makes an indirect call
    // answer 0 without running anything, while a direct one answers 50. A named filter restricts
    // the choice to that converter. A refusal or a positive result such as 5 moves on to the next
    // converter. A negative result such as -3 ends the import with that value and adds nothing.
    const QList<Case> cases{
        {"no converters", {}, "", false, {}, 50, {}, 0},
        {"unknown filter", {{"A (*.a)", "", 0}}, "B (*.b)", true, {}, 50, {}, 0},
        {"direct, same path", {{"A (*.a)", "", 0}}, "", true, {}, 0, {path}, 1},
        {"direct, rewritten path passed over", {{"A (*.a)", dataset, 0}}, "", true, {}, 50, {}, 0},
        {"indirect, rewritten path", {{"A (*.a)", dataset, 0}}, "A (*.a)", false, {}, 0, {dataset}, 1},
        {"indirect, same path passed over", {{"A (*.a)", "", 0}}, "", false, {}, 50, {}, 0},
        {"already imported, indirect", {{"A (*.a)", dataset, 0}}, "", false, {dataset}, 0, {dataset}, 0},
        {"already imported, direct", {{"A (*.a)", "", 0}}, "", true, {path}, 50, {path}, 0},
        {"refused, next converter", {{"A (*.a)", "-", 0}, {"B (*.b)", "", 0}}, "", true, {}, 0, {path}, 1},
        {"failure ends the import", {{"A (*.a)", "", -3}, {"B (*.b)", "", 0}}, "", true, {}, -3, {}, 0},
        {"other result, next converter", {{"A (*.a)", "", 5}, {"B (*.b)", "", 0}}, "", true, {}, 0, {path}, 1},
    };
    // The plug-in is loaded once and only its converters are replaced per case; the journal is
    // cleared so takeItems counts only that case's import.
    auto* p = new ConverterPlugin;
    plugin = p;
    host->loadPlugin(p);
    for (const Case& c : cases) {
        QList<TBaseConverter*> list;
        for (const auto& [f, rewrite, result] : c.converters)
            list.append(new ScriptedConverter(plugin, f, rewrite, result));
        p->setConverters(list);
        host->clearJournal();
        QStringList imported = c.imported;
        EXPECT_EQ(plugin->importFile(path, 0, c.filter, c.direct, imported), c.expected) << c.what;
        EXPECT_EQ(imported, c.importedAfter) << c.what;
        EXPECT_EQ(host->calls("takeItems").size(), c.taken) << c.what;
        // Export is checked per case: scripted converters offer no export filters, and exportItems
        // answers 50 even though their exportFile would give 7.
        EXPECT_TRUE(plugin->exportFilters().isEmpty());
        EXPECT_EQ(plugin->exportItems("/out.x", "A"), 50);
    }
    QString name;
    // A converter's history entry is named "Import Item" and its flags have the lowest bit set.
    ScriptedConverter c(plugin, "A", "", 0);
    c.historyName(name);
    EXPECT_EQ(name, "Import Item");
    EXPECT_EQ(c.flags() & 1, 1);
}

TEST_F(ShellTest, ImportFiltersAndTextDatasets)
{
    load();
    ASSERT_EQ(plugin->converters().size(), 1);
    // One converter per listed provider, so with only the text provider registered the single
    // converter must be the text one.
    const auto* converter = static_cast<const TMassSpectrumConverter*>(plugin->converters().first());
    EXPECT_EQ(converter->provider(), kTextProviderId);
    const QStringList filters = plugin->importFilters();
    ASSERT_EQ(filters.size(), 1);
    // The provider's filter text gets " (*.*)" appended, following the rules of importFilterText.
    EXPECT_TRUE(filters.first().endsWith(" (*.*)")) << filters.first().toStdString();
    EXPECT_TRUE(plugin->exportFilters().isEmpty());
    EXPECT_EQ(plugin->exportItems("/tmp/x", filters.first()), 50);

    const QStringList paths{bundledTextDataset(),
                            QString::fromStdString(ks::test::realData("xmass/openms-XMassFile_test_data.txt"))};
    QStringList imported;
    // Each import adds one item through a single takeItems call and appends its path to imported,
    // so after both files imported equals paths in order.
    for (const QString& path : paths) {
        host->clearJournal();
        ASSERT_EQ(plugin->importFile(path, 0, QString(), true, imported), 0) << path.toStdString();
        ASSERT_EQ(host->calls("takeItems").size(), 1);
        EXPECT_EQ(host->calls("takeItems").first(), "takeItems([112], 5, 1)");
    }
    EXPECT_EQ(imported, paths);
    const TCanvasItemList items = host->allItems();
    ASSERT_EQ(items.size(), 2);
    for (TCanvasItem* item : items) {
        auto* mass = static_cast<TCanvasMass*>(item);
        ASSERT_NE(mass->dataset(), nullptr);
        EXPECT_GT(mass->dataset()->getInjectionCount(), 0);
    }
    // The same dataset again is done already.
    host->clearJournal();
    EXPECT_EQ(plugin->importFile(paths.first(), 0, QString(), false, imported), 0);
    EXPECT_EQ(plugin->importFile(paths.first(), 0, QString(), true, imported), 50);
    EXPECT_TRUE(host->calls("takeItems").isEmpty());
    // A file no converter takes.
    const QString other = QDir::temp().filePath("empty.bin");
    // The temporary QFile creates an empty file and closes it at the end of the statement; no
    // converter takes an empty file.
    QFile(other).open(QIODevice::WriteOnly);
    EXPECT_EQ(plugin->importFile(other, 0, QString(), true, imported), 50);
}

TEST_F(ShellTest, ImportFilterTexts)
{
    // A text already ending in a parenthesised pattern such as "(*.txt)" or "(*.a *.b)" stays as
    // it is. A pattern in the middle, empty parentheses or no pattern gets " (*.*)" appended. An
    // empty text stays empty.
    const QList<std::pair<QString, QString>> cases{
        {"", ""},
        {"Text files (*.txt)", "Text files (*.txt)"},
        {"Text", "Text (*.*)"},
        {"Runs (*.d) of the lab", "Runs (*.d) of the lab (*.*)"},
        {"Empty ()", "Empty () (*.*)"},
        {"Two (*.a *.b)", "Two (*.a *.b)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(importFilterText(in), out) << in.toStdString();
}

TEST_F(ShellTest, ProviderThatCannotOpenGivesItemWithoutData)
{
    load();
    // A provider id that no registered component has: runImport still answers 0 and adds one item,
    // but the item has no dataset.
    TMassSpectrumConverter converter(plugin, &plugin->dataServer(), QUuid("{00000000-1111-2222-3333-444444444444}"),
                                     {"None (*.none)"}, {});
    EXPECT_EQ(converter.runImport("/no/such/file", 0), 0);
    ASSERT_EQ(host->allItems().size(), 1);
    EXPECT_EQ(static_cast<TCanvasMass*>(host->allItems().first())->dataset(), nullptr);
}

TEST_F(ShellTest, ChemStationRun)
{
    // The ChemStation provider is optional, so the case is skipped when its library is not built,
    // and registers it beside the others when it is.
    if (!QFile::exists(QString(KS_LIB_DIR) + "/KSAgilentProvider.so"))
        GTEST_SKIP() << "KSAgilentProvider is not built";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    load();
    const QString path = QString::fromStdString(ks::test::realData("chemstation-ms/rainbow-orange.D"));
    QStringList imported;
    EXPECT_EQ(plugin->importFile(path, 0, QString(), true, imported), 0);
    ASSERT_EQ(host->allItems().size(), 1);
    auto* mass = static_cast<TCanvasMass*>(host->allItems().first());
    ASSERT_NE(mass->dataset(), nullptr);
    EXPECT_EQ(QUuid(QString::fromStdWString(mass->dataset()->getDatasetProviderID())), kChemStationProviderId);
}

// Beside its answer the plug-in tells what the items of its last import
// hold: a run read whole, everything; a run the ChemStation provider takes
// and cannot read (its data file cut), an item without data although the
// import answers kImported, with the provider it read through; a file no
// converter takes, nothing to tell. The host asked the item's script
// object whether it held a dataset, and opened the run again to learn why
// not.
TEST_F(ShellTest, TheLastImportTellsWhatItsItemsHold)
{
    if (!QFile::exists(QString(KS_LIB_DIR) + "/KSAgilentProvider.so"))
        GTEST_SKIP() << "KSAgilentProvider is not built";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    load();
    // The result interface is reached through qt_metacast by name, the way a host would ask for
    // it.
    auto* told = static_cast<IPluginImportResult*>(plugin->qt_metacast("IPluginImportResult"));
    ASSERT_NE(told, nullptr);
    namespace fs = std::filesystem;
    const std::string orange = ks::test::realData("chemstation-ms/rainbow-orange.D");
    ASSERT_TRUE(fs::exists(orange));
    // A copy of the run with its MSD1.MS cut to half its size, so the provider accepts the run but
    // cannot read its data.
    const std::string cut = ks::test::tempDir() + "/cut.D";
    fs::copy(orange, cut, fs::copy_options::recursive);
    fs::resize_file(cut + "/MSD1.MS", fs::file_size(cut + "/MSD1.MS") / 2);
    const QString other = QDir::temp().filePath("empty.bin");
    QFile(other).open(QIODevice::WriteOnly);
    const struct {
        std::string path;
        int status;
        TImportResult::Held held;
        QUuid source;
    } cases[] = {
        {orange, kImported, TImportResult::Whole, QUuid()},
        {cut, kImported, TImportResult::Unread, kChemStationProviderId},
        {other.toStdString(), kNoConverter, TImportResult::Whole, QUuid()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QStringList imported;
        EXPECT_EQ(plugin->importFile(QString::fromStdString(c.path), 0, QString(), true, imported), c.status);
        const TImportResult r = told->lastImport();
        EXPECT_EQ(r.held, c.held);
        EXPECT_EQ(r.source, c.source);
        // The stand-in's ChemStation reader says nothing of a cut file.
        EXPECT_TRUE(r.reason.isEmpty()) << r.reason.toStdString();
    }
    // The intact and cut runs each leave an item and the empty file none; the last item, from the
    // cut run, holds no dataset.
    ASSERT_EQ(host->allItems().size(), 2);
    EXPECT_EQ(static_cast<TCanvasMass*>(host->allItems().last())->dataset(), nullptr);
}

// A file a provider could not read while it looked at it to tell its
// format is taken by no converter, and the plug-in's result says why in
// the provider's words: the file and the system's reason. Before, the
// result said nothing, and the host read the thread's note itself, a
// second channel beside the result.
TEST_F(ShellTest, TheLastImportTellsWhyAProviderCouldNotTellTheFormat)
{
    load();
    auto* told = static_cast<IPluginImportResult*>(plugin->qt_metacast("IPluginImportResult"));
    ASSERT_NE(told, nullptr);
    // A copy under a temporary name, so the injected failure hits only reads of this file and not
    // the bundled sample.
    const std::string path = ks::test::tempDir() + "/run.txt";
    ks::test::writeFile(path, ks::test::readFile(bundledTextDataset().toStdString()));
    QStringList imported;
    int status = kImported;
    {
        // Reads of run.txt fail with EIO while the scope lives; injected() confirms the failure
        // was actually hit, so the result below comes from it.
        const ks::test::FailCallScope failing({"read", 1, EIO, true, "run.txt"});
        status = plugin->importFile(QString::fromStdString(path), 0, QString(), true, imported);
        EXPECT_GE(failing.injected(), 1u);
    }
    EXPECT_EQ(status, kNoConverter);
    // The reason is the file path followed by the system text for EIO.
    EXPECT_EQ(told->lastImport().reason.toStdString(), path + ": Input/output error");
    // Read, it is taken whole, with nothing to tell.
    EXPECT_EQ(plugin->importFile(QString::fromStdString(path), 0, QString(), true, imported), kImported);
    EXPECT_TRUE(told->lastImport().reason.isEmpty()) << told->lastImport().reason.toStdString();
}

TEST_F(ShellTest, UiDescriptionMatchesTable)
{
    load();
    const QString text = plugin->uiDescription();
    ASSERT_FALSE(text.isEmpty());
    // Flattened: one line per element with its attributes and text.
    QStringList lines;
    QStringList icons;
    // Flattens the description: each element becomes a line indented two spaces per depth,
    // followed by its attributes. Non-whitespace text is added after ": ", and the text of icon
    // elements is collected for the checks below.
    QXmlStreamReader xml(text);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            QString line = QString(depth * 2, ' ') + xml.name().toString();
            for (const auto& a : xml.attributes())
                line += QString(" %1=%2").arg(a.qualifiedName().toString(), a.value().toString());
            ++depth;
            lines.append(line);
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            lines.last() += ": " + xml.text().toString();
            if (lines.last().trimmed().startsWith("icon:"))
                icons.append(xml.text().toString());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    QFile table(QString(KS_SOURCE_DIR) + "/tests/ui_description.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // The saved table ends with a newline, so one is added to the joined lines; any change to the
    // description must be mirrored in tests/ui_description.txt.
    EXPECT_EQ(lines.join("\n") + "\n", QString::fromUtf8(table.readAll()));

    // Every icon the description names, twelve in all, must load through the plug-in's icon lookup
    // at 16 pixels.
    EXPECT_EQ(icons.size(), 12);
    for (const QString& icon : icons)
        EXPECT_FALSE(plugin->icon(icon).pixmap(16).isNull()) << icon.toStdString();
    for (const char* name : {"add", "apply", "cancel", "delete", "new-chromatogram", "new-msspec", "spec-pro-look",
                             "spec-pro-scales", "star", "table", "report-copy", "table-setup"})
        EXPECT_FALSE(QIcon(QString(":/images/%1.png").arg(name)).pixmap(16).isNull()) << name;
    // The plug-in's lookup takes names with a leading "::" and gives a null icon for the
    // single-colon form, while a missing resource gives an empty pixmap.
    EXPECT_FALSE(plugin->icon("::/images/element-comp.png").isNull());
    EXPECT_TRUE(plugin->icon(":/images/element-comp.png").isNull());
    EXPECT_TRUE(plugin->icon("::/images/none.png").pixmap(16).isNull());
    // isInvalidated compares case-sensitively: "RELEASE" matches and "release" does not.
    EXPECT_TRUE(plugin->isInvalidated("RELEASE"));
    EXPECT_FALSE(plugin->isInvalidated("release"));
}

TEST_F(ShellTest, ElementTableFromBesideTheProgram)
{
    load();
    // The element table is read from KSElements.ini beside the test program. A second
    // ensureElementTable call after loading still answers true.
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/KSElements.ini"));
    EXPECT_TRUE(plugin->ensureElementTable());
    EXPECT_TRUE(plugin->elementTableLoaded());
    EXPECT_TRUE(plugin->ensureElementTable());
}

TEST_F(ShellTest, TableReportsAndTemplateItems)
{
    load();
    auto* factory = new NameTableFactory(plugin, host.get());
    host->clearJournal();
    // Adding a table factory journals one addFactory call and appends it to the plug-in's three.
    plugin->addTableFactory(factory);
    EXPECT_EQ(host->journal(), QStringList{"addFactory(factory)"});
    ASSERT_EQ(plugin->tableFactories().size(), 4);

    QStringList imported;
    ASSERT_EQ(plugin->importFile(bundledTextDataset(), 0, QString(), true, imported), 0);
    TCanvasItem* item = host->allItems().first();
    // A report needs both an item and a factory whose report name matches; otherwise the text is
    // empty.
    EXPECT_TRUE(plugin->tableReport("TestReport", nullptr).isEmpty());
    EXPECT_TRUE(plugin->tableReport("Other", item).isEmpty());
    const QString html = plugin->tableReport("TestReport", item);
    EXPECT_TRUE(html.contains("text_dataset.txt")) << html.toStdString();
    // Made for the call and gone afterwards.
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<TBaseTable*>(w), nullptr);

    lumatra::LayoutTemplateItem placeholder("Mass Table", "TestReport", QRectF(0, 0, 10, 10));
    host->clearJournal();
    // The template item is made through the drawing peer's text item call, and the item returned
    // is the one the peer made.
    TCanvasItem* report = plugin->createTemplateItem(placeholder.templateProperties(), item);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(drawing->made.last(), report);
    EXPECT_EQ(host->calls("drawing.createTextItem"),
              QStringList{"drawing.createTextItem(\"Mass Table\", \"TestReport\", true, (0, 0), false) -> 107"});
    // Only placeholders of type "Mass Table" become report items; "Text" gives null with the same
    // report name.
    lumatra::LayoutTemplateItem other("Text", "TestReport", QRectF(0, 0, 10, 10));
    EXPECT_EQ(plugin->createTemplateItem(other.templateProperties(), item), nullptr);

    // The host's update reaches the factories.
    host->setSelectedItems(TCanvasItemList());
    factory->reportAction()->setEnabled(true);
    QList<TUpdateItem*> records;
    plugin->updateActions(records);
    EXPECT_FALSE(factory->reportAction()->isEnabled());
    qDeleteAll(records);
}

TEST_F(ShellTest, WaitCursorAndEvents)
{
    load();
    // Waits nest on the host's cursor stack: beginWait pushes a wait cursor and endWait pops it
    // back to depth 0.
    plugin->beginWait();
    EXPECT_EQ(host->cursorDepth(), 1);
    EXPECT_EQ(host->currentCursor().shape(), Qt::WaitCursor);
    plugin->endWait();
    EXPECT_EQ(host->cursorDepth(), 0);
    // Neither a double click nor a press is consumed by the plug-in's dispatchEvent or
    // handleEvent.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(plugin->dispatchEvent(&dbl));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(plugin->handleEvent(&press));
}
