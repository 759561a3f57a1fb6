// The deliverable Ionvale.so as the host loads it: exactly Qt's three entry
// points exported, loaded with QPluginLoader into the recording host, cast
// by class name and identifier in order, registered; one instance until the
// host deletes it, then a new one.
#include <gtest/gtest.h>

#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QUuid>

#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "kstest.h"
#include "kstestqt.h"
#include "hostjournal.h"
#include "recordinghost.h"
#include "tcanvasitem.h"
#include "tupdateitem.h"

namespace {

QString modulePath()
{
    // The built module in the library folder that the build passes in as KS_LIB_DIR.
    return QString(KS_LIB_DIR) + "/Ionvale.so";
}

// Defined dynamic code symbols of the module.
QStringList exportedCode()
{
    // Runs the binutils nm tool: -D reads the dynamic symbol table and --defined-only drops the
    // symbols the module imports.
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", modulePath()});
    // Blocks until nm exits; its whole standard output is read after that.
    nm.waitForFinished();
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n')) {
        // A defined symbol line has three fields, address, type and name; for example
        // "0000000000012340 T qt_plugin_instance" keeps the name qt_plugin_instance.
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // T marks a text symbol, W a weak one and i an indirect function; data symbols are not
        // counted, so only exported code reaches the list.
        if (parts.size() == 3 && (parts[1] == "T" || parts[1] == "W" || parts[1] == "i"))
            names.append(parts[2]);
    }
    // Sorting makes the result independent of nm's order; the expected list below is written in
    // alphabetical order.
    names.sort();
    return names;
}

}  // namespace

TEST(IonvaleModule, ExportsOnlyTheEntryPoints)
{
    // Asserted first so that a missing build output fails plainly instead of showing up as an
    // empty symbol list.
    ASSERT_TRUE(QFile::exists(modulePath()));
    EXPECT_EQ(exportedCode(),
              (QStringList{"qt_plugin_instance", "qt_plugin_query_metadata", "qt_plugin_query_verification_data"}));
    // QLibrary is used instead of QPluginLoader to reach the raw C entry point by name.
    QLibrary library(modulePath());
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using Text = const char* (*)();
    // resolve returns null when the symbol is not exported, which the next assert catches.
    auto verification = reinterpret_cast<Text>(library.resolve("qt_plugin_query_verification_data"));
    ASSERT_NE(verification, nullptr);
    // The expected text is built from Qt's version macro; the debug flag is read back from the
    // returned text itself, so the check passes in both debug and release builds while the build
    // key stays fixed.
    EXPECT_EQ(QString(verification()),
              QString("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=") +
                  (QString(verification()).contains("debug=true") ? "true" : "false") +
                  "\nbuildkey=Linux gcc full-config");
}

TEST(IonvaleModule, LoadsCastsAndRegisters)
{
    ks::test::useCaseSettings();
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider"}));
    lumatra::RecordingHost host;
    QPluginLoader loader(modulePath());
    // instance() loads the library and creates the root object; when it returns null, errorString
    // says why.
    QObject* object = loader.instance();
    ASSERT_NE(object, nullptr) << loader.errorString().toStdString();
    // The IID in the plug-in's metadata must equal the info interface's identifier.
    EXPECT_EQ(loader.metaData().value("IID").toString(), IPluginInfo_iid);
    EXPECT_STREQ(object->metaObject()->className(), "TIonvale");
    EXPECT_EQ(object->objectName(), "mass");
    // Casting to the object's own class name gives back the same address.
    EXPECT_EQ(object->qt_metacast("TIonvale"), static_cast<void*>(object));
    // Every interface must answer to both its class name and its iid string; a null cast is
    // reported with the name that failed.
    for (const char* name : {"IPluginActions", "IPluginItemZoom", "IPluginDraw", "IPluginEvent",
                             "IPluginItemIntensity", "IPluginItemCuts", IPluginActions_iid, IPluginItemZoom_iid,
                             IPluginDraw_iid, IPluginEvent_iid, IPluginItemIntensity_iid, IPluginItemCuts_iid,
                             IPluginCanvasItem_iid, "TBasePlugin", "IPluginInfo", "IPluginCanvasItem",
                             "IPluginImport", "IProgress", IPluginInfo_iid, IPluginImport_iid})
        EXPECT_NE(object->qt_metacast(name), nullptr) << name;
    // Casting by iid and by class name gives the same pointer for the same interface.
    EXPECT_EQ(object->qt_metacast(IPluginActions_iid), object->qt_metacast("IPluginActions"));

    auto* info = pluginInterface<IPluginInfo>(object, IPluginInfo_iid);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->id(), QUuid("{5C1895EB-0054-40b1-BD42-192EF6589F83}"));
    // Loading into the recording host must log first and register the script object under the name
    // "mass".
    host.loadPlugin(object);
    EXPECT_EQ(host.journal().first(), "log()");
    EXPECT_TRUE(host.journal().contains("setScriptObject(\"mass\", null, false)"));
    auto* import = pluginInterface<IPluginImport>(object, IPluginImport_iid);
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->importFilters().size(), 1);
    auto* items = pluginInterface<IPluginCanvasItem>(object, IPluginCanvasItem_iid);
    // The item comes from the plug-in's own canvas-item interface and is then handed to the host.
    TCanvasItem* item = items->createItem(112);
    ASSERT_NE(item, nullptr);
    host.addItem(item);
    EXPECT_EQ(host.allItems().size(), 1);

    // The same object until the host deletes it, then a new one.
    EXPECT_EQ(loader.instance(), object);
    // A second QLibrary handle on the same path reaches the same factory that the loader used.
    QLibrary library(modulePath());
    using Instance = QObject* (*)();
    auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);
    // The factory called directly returns the object the loader already holds, so there is one
    // instance per process.
    EXPECT_EQ(instance(), object);
    // The item is deleted while its plug-in object still exists.
    delete item;
    // The freed object's address may come back for the new one (an
    // allocator without quarantine reuses it), so the new one is used, not
    // compared: a stale pointer would be read after its free.
    delete object;
    // After the delete the factory creates a new object, because Qt's plug-in instance is held
    // through a QPointer that the delete cleared.
    QObject* again = instance();
    ASSERT_NE(again, nullptr);
    // A successful interface cast shows that the new pointer is a live plug-in object.
    EXPECT_NE(pluginInterface<IPluginImport>(again, IPluginImport_iid), nullptr);
    // The new object then becomes the one the factory returns.
    EXPECT_EQ(instance(), again);
    delete again;
}

namespace {

// The module loaded and registered by the recording host (view scale 1,
// origin 20, 20), with an item imported from the bundled text dataset:
// its first plot is the TIC (a chromatogram), its second a spectrum.
class ModuleInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider"}));
        // The host is created before the plug-in object is loaded into it; TearDown releases them
        // in the reverse order.
        host = std::make_unique<lumatra::RecordingHost>();
        object = loader.instance();
        ASSERT_NE(object, nullptr) << loader.errorString().toStdString();
        host->loadPlugin(object);
        events = pluginInterface<IPluginEvent>(object, IPluginEvent_iid);
        actions = pluginInterface<IPluginActions>(object, IPluginActions_iid);
        // A fatal assert in SetUp skips the test body, so every test can use both interfaces
        // without checking them.
        ASSERT_TRUE(events && actions);
        QStringList imported;
        auto* import = pluginInterface<IPluginImport>(object, IPluginImport_iid);
        const QString path =
            QString::fromStdString(std::string(KS_SOURCE_DIR) + "/../../dataservices/providers/text/samples/text_dataset.txt");
        // A return value of 0 means the import succeeded; the host then holds exactly the imported
        // item.
        ASSERT_EQ(import->importFile(path, 0, QString(), true, imported), 0);
        item = host->allItems().first();
        host->setSelectedItems({item});
        // Scale 1 with origin (20, 20): a view point is the canvas point plus (20, 20), which is
        // exactly what send adds.
        host->setView(1.0, QPointF(20, 20), QSize(4000, 4000));
        // The item lays its two plots out in equal bands, top to bottom;
        // these points lie in each plot's area with room to drag 200 units
        // right and down.
        const QRectF r = item->boundingRect();
        // The first plot sits in the upper half and the second in the lower half. For a height of
        // 1000, the points are at y 170 and y 640, and a 200-unit drag ends at 370 and 840, each
        // still inside its own band.
        points[0] = (r.topLeft() + QPointF(0.3 * r.width(), 0.17 * r.height())).toPoint();
        points[1] = (r.topLeft() + QPointF(0.3 * r.width(), 0.64 * r.height())).toPoint();
        // Cleared so that each test sees only the calls made by its own gestures.
        host->clearJournal();
    }
    void TearDown() override
    {
        // The host goes first, then the plug-in object it was given.
        host.reset();
        delete object;
    }
    bool send(QEvent::Type type, const QPoint& canvas, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // `button` is the button that changed: none for a move, left for a press or release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // `buttons` are the buttons still held: none after a release. A press therefore sends
        // Left/Left, a move NoButton/Left and a release Left/NoButton.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(canvas + QPoint(20, 20)), button, buttons, modifiers);
        return events->handleEvent(&event);
    }
    // Names of the commands done since the done count `from`, so earlier commands are ignored.
    QStringList commandNames(int from) const { return shelltest::doneCommandNames(*host, from); }
    QStringList requests() const
    {
        // Only these three kinds of host request are compared; other journal lines are ignored.
        return shelltest::journalLines(*host, {"setMouseMode", "showDock", "canvas.placeNewItems"});
    }

    // Initialised at construction, so the loader already has its path when SetUp calls instance().
    QPluginLoader loader{modulePath()};
    std::unique_ptr<lumatra::RecordingHost> host;
    QObject* object = nullptr;
    IPluginEvent* events = nullptr;
    IPluginActions* actions = nullptr;
    TCanvasItem* item = nullptr;
    // points[0] lies over the chromatogram, points[1] over the spectrum; Row::plot picks one of
    // them.
    QPoint points[2];
};

const QUuid kExpansion("{f14ded40-6e09-11dd-ad8b-0800200c9a66}");
const QUuid kRectZoom("{5042ea2a-4b57-4940-a51e-48f7e2bcfd4e}");
const QUuid kClickZoom("{c2a41a4e-75e6-44c9-bb72-9b5f7476c895}");
const QUuid kCut("{fbbacb4f-dc3d-4462-a962-ac6c0a8cf3a0}");
const QUuid kRestoreCut("{05d90524-b709-4d0d-aa3d-dce18343d53a}");
const QUuid kSpectrumSelection("{3d4a0a12-3f9c-49da-8638-cda5e15e7140}");
const QUuid kComposition("{543e9223-4ebf-412c-89b3-fe9bf1299465}");
const QUuid kPan("{a6d2472c-87fa-40c3-b3e0-e329783e4034}");

}  // namespace

TEST_F(ModuleInputTest, EveryModesCommandsThroughTheLoadedModule)
{
    struct Row {
        const char* what;
        QUuid mode;
        int plot;        // 0 the chromatogram, 1 the spectrum
        QPoint drag;     // from the press to the release
        Qt::KeyboardModifiers modifiers;
        int cursor;      // the host cursor id; 0: none offered
        bool repaints;
        QStringList commands;
        QStringList requests;
    };
    // Each row is one press, optional move and release through the loaded module, with the
    // commands, requests, cursor and repaint that must follow.
    const QList<Row> rows{
        {"expansion", kExpansion, 1, {200, 200}, Qt::NoModifier, 501, true, {"Spectrum Expansion"},
         {"canvas.placeNewItems([112])"}},
        {"rectangle zoom", kRectZoom, 1, {200, 200}, Qt::NoModifier, 501, true, {"Zoom"}, {}},
        {"short drag, zoom in", kRectZoom, 1, {3, 3}, Qt::NoModifier, 501, true, {"Zoom In"}, {}},
        {"click zoom out", kClickZoom, 1, {200, 200}, Qt::NoModifier, 504, true, {"Zoom Out"}, {}},
        {"cut, zero height", kCut, 1, {200, 0}, Qt::NoModifier, 513, true, {"Cut range"}, {}},
        {"restore", kRestoreCut, 1, {200, 0}, Qt::NoModifier, 516, true, {"Restore range"}, {}},
        {"selection", kSpectrumSelection, 0, {0, 0}, Qt::NoModifier, 518, true, {"Set Mass Spectrum"}, {}},
        {"selection, Shift", kSpectrumSelection, 0, {0, 0}, Qt::ShiftModifier, 518, true, {"Set Mass Spectrum"},
         {}},
        {"selection on a spectrum", kSpectrumSelection, 1, {0, 0}, Qt::NoModifier, 518, true, {}, {}},
        {"pan", kPan, 1, {100, 0}, Qt::NoModifier, 506, false, {"Panning"}, {}},
        {"pan back to the start", kPan, 1, {0, 0}, Qt::NoModifier, 506, false, {}, {}},
        {"composition", kComposition, 1, {0, 0}, Qt::NoModifier, 0, true, {"Elemental Composition"},
         {"showDock(\"MassElementCompositionTable\", true)"}},
        {"composition on a chromatogram", kComposition, 0, {0, 0}, Qt::NoModifier, 0, true, {"Set Mass Spectrum"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A null mode first clears any drag or snap left by the previous row.
        events->setMouseMode(QUuid(), 0, 0);
        // The composition mode is entered through its action, which loads the element table and
        // asks the host to make the mode current; the assert checks that the host did.
        if (row.mode == kComposition) {
            // The host makes the mode current when the action asks.
            actions->executeAction("massElementComposition");
            ASSERT_EQ(host->currentMouseMode(), kComposition);
        }
        events->setMouseMode(row.mode, 0, 0);
        // Seeded with zeros: in rows with cursor 0, supportsMouseMode returns false and the id
        // stays 0.
        TPluginCursor cursor{0, 0};
        EXPECT_EQ(events->supportsMouseMode(0, item, cursor), row.cursor != 0);
        EXPECT_EQ(cursor.id, row.cursor);
        // Taken before the gesture so that only the commands of this row are named.
        const int before = host->doneCount();
        host->clearJournal();
        const QPoint at = points[row.plot];
        EXPECT_TRUE(send(QEvent::MouseButtonPress, at, row.modifiers));
        // A pan moves even when it ends where it started.
        if (!row.drag.isNull() || row.mode == kPan) {
            // A move returns false: the plug-in leaves the move event to the host as well.
            EXPECT_FALSE(send(QEvent::MouseMove, at + row.drag, row.modifiers));
        }
        EXPECT_TRUE(send(QEvent::MouseButtonRelease, at + row.drag, row.modifiers));
        EXPECT_EQ(commandNames(before), row.commands);
        EXPECT_EQ(requests(), row.requests);
        // Pan rows expect no repaint of the item; every other row expects one.
        EXPECT_EQ(!host->calls("repaintItem").isEmpty(), row.repaints);
        // Undoes each command of the row so that the next row starts from the same view; the loop
        // also stops if an undo fails.
        while (host->doneCount() > before && host->undo()) {
        }
    }
    // The pan that came back deleted its command at once: nothing was
    // handed over, nothing leaked (LeakSanitizer).
}

TEST_F(ModuleInputTest, ActionsThroughTheLoadedModule)
{
    struct Row {
        QString name;
        QStringList commands;
        QStringList requests;
    };
    // The request that both selection-mode actions must make: the selection mode with a null
    // second id and 1.
    const QString selecting = "setMouseMode(" + kSpectrumSelection.toString() +
                              ", {00000000-0000-0000-0000-000000000000}, 1)";
    const QList<Row> rows{
        {"massSelSpecModePeak", {"Set Spectrum Selection Mode"}, {selecting}},
        {"massSelSpecModeAppend", {"Set Spectrum Selection Append Flag"}, {selecting}},
        {"massHidePlot", {"Toggle plot visibility"}, {}},
        {"massDeletePlot", {"Remove ms plot object"}, {}},
        {"massShowMSBrowser", {}, {"showDock(\"MSBrowserWidget\", true)"}},
        {"mass_hidden", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const int before = host->doneCount();
        host->clearJournal();
        // Each action must leave exactly the listed commands and host requests; "mass_hidden"
        // leaves neither.
        actions->executeAction(row.name);
        EXPECT_EQ(commandNames(before), row.commands);
        EXPECT_EQ(requests(), row.requests);
        while (host->doneCount() > before && host->undo()) {
        }
        // Hides the browser dock again so that the next row starts with it closed.
        host->showDock("MSBrowserWidget", false);
    }
    // massDebug1 shows only the "not implemented" box, which is answered with Ok.
    ks::test::whenModal([](QMessageBox* box) {
        EXPECT_EQ(box->text(),
                  "This command is not implemented yet. It will be available in the next version of Lumatra.");
        box->button(QMessageBox::Ok)->click();
    });
    actions->executeAction("massDebug1");
    ks::test::finishModalAnswers();
    // isInvalidated compares names case-sensitively: "RELEASE" is invalidated, "release" is not.
    EXPECT_TRUE(actions->isInvalidated("RELEASE"));
    EXPECT_FALSE(actions->isInvalidated("release"));

    QList<TUpdateItem*> records;
    // updateActions fills the list with new records that the caller owns, hence qDeleteAll below.
    actions->updateActions(records);
    ASSERT_EQ(records.size(), 13);
    EXPECT_EQ(records.first()->name, "massElementComposition");
    EXPECT_EQ(records.last()->name, "massSetMergeTolerance");
    qDeleteAll(records);

    // The menu name is asked for at the spectrum point in view coordinates; the call also
    // refreshes the peaks dock.
    EXPECT_EQ(actions->contextMenu(points[1] + QPoint(20, 20)), "massItemContextMenu");
    EXPECT_TRUE(host->journal().contains("refreshDock(\"MassPeaksTable\")"));
    auto* cuts = pluginInterface<IPluginItemCuts>(object, IPluginItemCuts_iid);
    auto* intensity = pluginInterface<IPluginItemIntensity>(object, IPluginItemIntensity_iid);
    auto* zoom = pluginInterface<IPluginItemZoom>(object, IPluginItemZoom_iid);
    // The five item-level calls must each leave one command, named in the same order as the calls
    // were made.
    const int before = host->doneCount();
    zoom->fullZoomOut();
    intensity->fitToHeight();
    intensity->increaseIntensity();
    intensity->decreaseIntensity();
    cuts->restoreAllCuts();
    EXPECT_EQ(commandNames(before), (QStringList{"Full Zoom Out", "Fit To Height", "Increase Intensity",
                                                 "Decrease Intensity", "Restore all ranges"}));
    // In this state neither cutting nor restoring a range is offered.
    EXPECT_FALSE(cuts->canCutRange());
    EXPECT_FALSE(cuts->canRestoreRange());
}
