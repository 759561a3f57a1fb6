// The plug-in's actions on the recording host, linked statically: dispatch
// by name against the host's journal and undo stack, the action states,
// the molecule-match flow over molecule items, the zoom, intensity and cut
// interfaces, the context menu and the dialog flows (answered with
// whenModal).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "kstest.h"
#include "kstestqt.h"
#include "pageitems.h"
#include "pluginhost.h"
#include "recordinghost.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "tcmdanalysis.h"
#include "tcmdsettings.h"
#include "tcmdview.h"
#include "tionvale.h"
#include "tmassmoleculematch.h"
#include "tmolecule.h"
#include "tmousemodes.h"
#include "tpluginfactories.h"
#include "tupdateitem.h"

namespace {

using shelltest::caffeineMolfile;

// The exact text of the information box that unimplemented "mass..." actions show; DispatchTable
// compares the box's text with it character for character, so a change on either side fails every
// Box row.
const QString kNotImplemented =
    "This command is not implemented yet. It will be available in the next version of Lumatra.";

// Built from KS_SOURCE_DIR, so it only resolves inside the source tree. The tests that import this
// file assume it gives two visible plots: DispatchTable asserts at least two and
// HideAndDeleteNeedTwoVisiblePlots asserts exactly two.
QString sampleDataset()
{
    return QString::fromStdString(std::string(KS_SOURCE_DIR) +
                                  "/../../dataservices/providers/text/samples/text_dataset.txt");
}

// Only cachedMolfile is set, and every other TMolecule member keeps its default. That is all the
// tests need to make molecule items from a molfile text.
TMolecule moleculeFrom(const QString& molfile)
{
    TMolecule m;
    m.cachedMolfile = molfile;
    return m;
}

// The molecule peer of a host that cannot give the molecules of some items.
class LosingMoleculePeer : public lumatra::MoleculePeer {
public:
    using MoleculePeer::MoleculePeer;
    // For an item listed in `lost`, it answers whatever the base peer gives for a null item; any
    // other item goes to the base peer unchanged. The tests expect the plug-in to pass over the
    // lost items.
    TMolecule* moleculeOfItem(TCanvasItem* item) override
    {
        return lost.contains(item) ? MoleculePeer::moleculeOfItem(nullptr) : MoleculePeer::moleculeOfItem(item);
    }
    // Filled by the test after the items are made. Each call checks membership afresh, so items
    // can be added between two actions.
    QList<TCanvasItem*> lost;
};

// The match results as the dock lists them: molecule, matched, score.
QStringList matchResultTexts(const TMassMoleculeMatch& match)
{
    // Results are listed in the order getResults gives them. The score uses 17 significant digits,
    // so two lists compare equal only when the scores match exactly, not merely after rounding.
    QStringList texts;
    for (const TKSMoleculeMatchResult2& r : match.matcher().getResults())
        texts << QString("%1 %2 %3")
                     .arg(QString::fromStdWString(r.getMoleculeId()))
                     .arg(r.getIsMatched())
                     .arg(r.getMatchScore(), 0, 'g', 17);
    return texts;
}

// Accepts (OK) or cancels the next modal dialog, after `change` ran on it.
void answerDialog(bool accept, std::function<void(QDialog*)> change = {})
{
    // The change runs before accept or reject, so its edits are in place when the dialog closes.
    // Callers run ks::test::finishModalAnswers after the action that opens the dialog.
    ks::test::whenModal([accept, change](QDialog* dialog) {
        if (change)
            change(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// Each test gets a fresh recording host and plug-in. losingPeer must be set in a subclass's
// constructor, because SetUp reads it before the plug-in loads.
class ActionsTest : public shelltest::PluginHostTest {
protected:
    void SetUp() override
    {
        makeHost();
        // The host's own molecule peer is swapped for a LosingMoleculePeer before loadPlugin. This
        // way the plug-in is loaded while that peer is the one present.
        if (losingPeer) {
            host->removeMoleculePeer();
            molecules = std::make_unique<LosingMoleculePeer>(*host);
            host->addPlugin(molecules.get());
        }
        loadPlugin();
        // Scale 1 with origin 20, 20 gives a view offset by exactly 20 in each direction.
        // ContextMenuMakesThePlotCurrent relies on this when it adds QPoint(20, 20) to an item
        // point.
        host->setView(1.0, QPointF(20, 20), QSize(4000, 4000));
    }
    void TearDown() override
    {
        // Items whose rtti() is 110 are deleted here, before the base TearDown runs. The losing
        // peer is released only after the base TearDown, so it still exists while the host is torn
        // down.
        for (TCanvasItem* i : host->allItems())
            if (i->rtti() == 110)
                delete i;
        PluginHostTest::TearDown();
        molecules.reset();
    }
    TCanvasMass* import(const QString& path)
    {
        QStringList imported;
        // Expects importFile to answer 0 with direct set to true. It then takes the last item in
        // allItems() as the import's result, selects it so actions find an active mass item, and
        // clears the journal so later checks see only the test's own calls.
        EXPECT_EQ(plugin->importFile(path, 0, QString(), true, imported), 0);
        auto* made = static_cast<TCanvasMass*>(host->allItems().last());
        host->setSelectedItems({made});
        host->clearJournal();
        return made;
    }
    TCanvasMass* importRun() { return import(shelltest::caffeineRun()); }
    // Gives the names of the commands done since a doneCount() snapshot taken as `from`.
    QStringList commandsSince(int from) const { return shelltest::doneCommandNames(*host, from); }
    // The journal lines of the calls a test looks at.
    QStringList requests() const
    {
        // Only these three call kinds are kept from the journal; every other host call is filtered
        // out.
        return shelltest::journalLines(*host, {"setMouseMode", "showDock", "refreshDock"});
    }
    // The records of one updateActions call, by name: checked, enabled.
    QMap<QString, QPair<bool, bool>> states()
    {
        // Starts from an empty list, so every record comes from the plug-in. Each record must be
        // kind 1 so the cast to TUpdateAction is valid. The records are deleted here because the
        // caller owns them. In the map, a duplicated name keeps its last record.
        QList<TUpdateItem*> records;
        plugin->updateActions(records);
        QMap<QString, QPair<bool, bool>> out;
        for (TUpdateItem* r : records) {
            EXPECT_EQ(r->kind(), 1);
            out.insert(r->name, {static_cast<TUpdateAction*>(r)->checked, r->enabled});
        }
        qDeleteAll(records);
        return out;
    }

    // Owns the replacement peer only when losingPeer is true; otherwise it stays empty.
    std::unique_ptr<LosingMoleculePeer> molecules;
    bool losingPeer = false;
};

}  // namespace

// Each row runs one action name from a clean journal and checks the commands done and the host
// requests. It then undoes back to the starting count and resets the mouse mode and the browser
// dock, so no row sees the effects of an earlier one.
TEST_F(ActionsTest, DispatchTable)
{
    TCanvasMass* item = import(sampleDataset());
    ASSERT_GE(item->visiblePlotCount(), 2);
    enum Answer { NoDialog, Accept, Box };
    struct Row {
        QString name;
        Answer answer;
        QStringList commands;
        QStringList requests;
    };
    // The request every selection-mode row expects. Unlike the massElementComposition row, it
    // carries no plug-in secondId.
    const QString selecting = QStringLiteral("setMouseMode(%1, {00000000-0000-0000-0000-000000000000}, 1)")
                                  .arg(mousemode::kSpectrumSelection.toString());
    // The rows pin which unknown names show the box (massDebug1, massDebug5, massSomethingElse,
    // bare "mass", and "mass" followed by 20000 characters). They also pin which do nothing:
    // mass_anything, a different first-letter case, the empty name, and 20000 characters without
    // the prefix.
    const QList<Row> rows{
        {"massElementComposition", NoDialog, {},
         {QStringLiteral("setMouseMode(%1, %2, 1)")
              .arg(mousemode::kElementComposition.toString(), plugin->secondId().toString())}},
        {"massElCompConstraints", Accept, {"Set Elemental Composition Constraints"}, {}},
        {"massMoleculeMatch", NoDialog, {}, {}},  // no molecule items
        {"massMoleculeMatchMode", NoDialog, {}, {}},  // no match result
        {"massMolMatchOpts", Accept, {"Set Molecule Match Settings"}, {}},
        {"massSelSpecModeNone", NoDialog, {}, {selecting}},  // the mode it has
        {"massSelSpecModePeak", NoDialog, {"Set Spectrum Selection Mode"}, {selecting}},
        {"massSelSpecModePeakBkg", NoDialog, {"Set Spectrum Selection Mode"}, {selecting}},
        {"massSelSpecModeAppend", NoDialog, {"Set Spectrum Selection Append Flag"}, {selecting}},
        {"massHidePlot", NoDialog, {"Toggle plot visibility"}, {}},
        {"massDeletePlot", NoDialog, {"Remove ms plot object"}, {}},
        {"massShowMSBrowser", NoDialog, {}, {"showDock(\"MSBrowserWidget\", true)"}},
        {"massSetMergeTolerance", Accept, {"Set merge tolerance"}, {}},
        {"massDebug1", Box, {}, {}},
        {"massDebug5", Box, {}, {}},
        {"massSomethingElse", Box, {}, {}},
        {"mass", Box, {}, {}},
        {"mass" + QString(20000, 'x'), Box, {}, {}},
        {"mass_anything", NoDialog, {}, {}},
        {"MassElementComposition", NoDialog, {}, {}},
        {"", NoDialog, {}, {}},
        {QString(20000, 'y'), NoDialog, {}, {}},
    };
    for (const Row& row : rows) {
        // The trace is cut to 40 characters so the 20000-character names do not flood a failure
        // message.
        SCOPED_TRACE(row.name.left(40).toStdString());
        // The snapshot is taken before the row runs; commandsSince and the undo loop below both
        // count from it.
        const int before = host->doneCount();
        host->clearJournal();
        // Handlers are registered before executeAction, because a modal dialog opens and blocks
        // inside that call.
        if (row.answer == Accept)
            answerDialog(true);
        if (row.answer == Box)
            ks::test::whenModal([](QMessageBox* box) {
                EXPECT_EQ(box->text(), kNotImplemented);
                EXPECT_EQ(box->windowTitle(), QString());
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                EXPECT_EQ(box->icon(), QMessageBox::Information);
                box->button(QMessageBox::Ok)->click();
            });
        plugin->executeAction(row.name);
        ks::test::finishModalAnswers();
        EXPECT_EQ(commandsSince(before), row.commands);
        // Both lists are joined into one string so a mismatch prints them side by side in readable
        // form.
        EXPECT_EQ(requests().join(" / ").toStdString(), row.requests.join(" / ").toStdString());
        // Back to the item as it was, the host's mode with it.
        while (host->doneCount() > before && host->undo()) {
        }
        plugin->setMouseMode(QUuid(), 0, 0);
        host->showDock("MSBrowserWidget", false);
    }
    // The browser toggles with the dock's visibility.
    host->showDock("MSBrowserWidget", true);
    host->clearJournal();
    plugin->executeAction("massShowMSBrowser");
    EXPECT_EQ(requests(), QStringList{"showDock(\"MSBrowserWidget\", false)"});
    // The four checks show isInvalidated matching "RELEASE" anywhere in the text, with case
    // significant.
    EXPECT_TRUE(plugin->isInvalidated("RELEASE"));
    EXPECT_TRUE(plugin->isInvalidated("x RELEASE y"));
    EXPECT_FALSE(plugin->isInvalidated("release"));
    EXPECT_FALSE(plugin->isInvalidated("Release"));
}

TEST_F(ActionsTest, NothingWithoutAnActiveMassItem)
{
    // A molecule item selected: no mass item among the selection.
    lumatra::MoleculeItem* molecule = host->moleculePeer()->makeItem(moleculeFrom(caffeineMolfile()));
    host->addItem(molecule);
    host->setSelectedItems({molecule});
    host->clearJournal();
    for (const char* name :
         {"massElCompConstraints", "massMoleculeMatch", "massMoleculeMatchMode", "massMolMatchOpts",
          "massSelSpecModeNone", "massSelSpecModePeak", "massSelSpecModePeakBkg", "massSelSpecModeAppend",
          "massHidePlot", "massDeletePlot", "massSetMergeTolerance"})
        plugin->executeAction(name);
    // Without a mass item, manualZoom answers false; none of the zoom, intensity and cut calls
    // below records a command, and contextMenu answers an empty name.
    EXPECT_FALSE(plugin->manualZoom());
    plugin->fullZoomOut();
    plugin->fitToHeight();
    plugin->increaseIntensity();
    plugin->decreaseIntensity();
    plugin->restoreAllCuts();
    EXPECT_EQ(plugin->contextMenu(QPoint(40, 40)), QString());
    EXPECT_TRUE(host->commands().isEmpty());
    EXPECT_TRUE(requests().isEmpty());

    // The three that need no item.
    plugin->executeAction("massElementComposition");
    // Two requests are expected: the mouse-mode request from massElementComposition and the
    // showDock request from the browser action.
    plugin->executeAction("massShowMSBrowser");
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(ActionsTest, ItemWithoutItsDataset)
{
    // A mass item whose dataset is missing: no plot, no data; nothing
    // breaks and nothing needs a plot.
    TCanvasItem* lost = plugin->createItem(112);
    // The item is selected so the actions treat it as the active mass item, even though it has no
    // plot.
    host->addItem(lost);
    host->setSelectedItems({lost});
    host->clearJournal();
    EXPECT_FALSE(plugin->manualZoom()) << "no dialog over nothing";
    for (const char* name : {"massHidePlot", "massDeletePlot", "massMoleculeMatchMode"})
        plugin->executeAction(name);
    EXPECT_TRUE(host->commands().isEmpty());
    // The context menu is still offered for a mass item without data.
    EXPECT_EQ(plugin->contextMenu(QPoint(40, 40)), "massItemContextMenu");
    plugin->fitToHeight();
    plugin->restoreAllCuts();
    // Fit To Height and Restore all ranges still record their commands with no plot, while the
    // plot actions above record none.
    EXPECT_EQ(commandsSince(0), (QStringList{"Fit To Height", "Restore all ranges"}));
}

TEST_F(ActionsTest, SelectionModes)
{
    TCanvasMass* item = import(sampleDataset());
    // The current mode: no command, the mouse mode still asked for.
    plugin->executeAction("massSelSpecModeNone");
    EXPECT_TRUE(host->commands().isEmpty());
    EXPECT_EQ(host->calls("setMouseMode").size(), 1);
    // Another mode: the command; the mouse mode only when not current.
    host->clearJournal();
    // The spectrum-selection mode is made current first, so switching to Peak must not ask for it
    // again.
    plugin->setMouseMode(mousemode::kSpectrumSelection, 0, 0);
    plugin->executeAction("massSelSpecModePeak");
    EXPECT_EQ(commandsSince(0), QStringList{"Set Spectrum Selection Mode"});
    EXPECT_EQ(item->selectionMode(), 1);
    EXPECT_TRUE(host->calls("setMouseMode").isEmpty());

    // Append: switched on asks for the mode unless current; switched off
    // never.
    struct Case {
        QUuid current;
        bool flagBefore;
        int modeRequests;
    };
    // Traced: default QUuid with the flag off gives one request; the spectrum-selection mode
    // already current gives none. The rect-zoom mode with the flag on gives none, since switching
    // off never asks. A default QUuid with the flag on also gives none. Every case still records
    // the command and flips the flag.
    const QList<Case> cases{{QUuid(), false, 1},
                            {mousemode::kSpectrumSelection, false, 0},
                            {mousemode::kRectZoom, true, 0},
                            {QUuid(), true, 0}};
    for (const Case& c : cases) {
        item->setBehaviourFlags(c.flagBefore ? TCanvasMass::AppendSpectra : 0);
        plugin->setMouseMode(c.current, 0, 0);
        host->clearJournal();
        const int before = host->doneCount();
        plugin->executeAction("massSelSpecModeAppend");
        EXPECT_EQ(commandsSince(before), QStringList{"Set Spectrum Selection Append Flag"});
        EXPECT_EQ((item->behaviourFlags() & TCanvasMass::AppendSpectra) != 0, !c.flagBefore);
        EXPECT_EQ(host->calls("setMouseMode").size(), c.modeRequests) << c.current.toString().toStdString();
    }
}

TEST_F(ActionsTest, HideAndDeleteNeedTwoVisiblePlots)
{
    TCanvasMass* item = import(sampleDataset());
    // Exactly two visible plots, so one hide leaves one, which is where both actions must become
    // disabled.
    ASSERT_EQ(item->visiblePlotCount(), 2);
    auto s = states();
    EXPECT_TRUE(s["massHidePlot"].second);
    EXPECT_TRUE(s["massDeletePlot"].second);
    plugin->executeAction("massHidePlot");
    ASSERT_EQ(item->visiblePlotCount(), 1);
    // Makes the remaining visible plot current, so the states below are computed for a plot that
    // is shown.
    item->selectFirstVisiblePlot();
    s = states();
    EXPECT_FALSE(s["massHidePlot"].second);
    EXPECT_FALSE(s["massDeletePlot"].second);
    // Called anyway: nothing.
    plugin->executeAction("massHidePlot");
    plugin->executeAction("massDeletePlot");
    EXPECT_EQ(commandsSince(0), QStringList{"Toggle plot visibility"});
    EXPECT_EQ(item->visiblePlotCount(), 1);
}

TEST_F(ActionsTest, UpdateActionsTable)
{
    using States = QMap<QString, QPair<bool, bool>>;
    const QStringList order{"massElementComposition", "massElCompConstraints", "massMoleculeMatchMode",
                            "massMoleculeMatch",      "massMolMatchOpts",      "massSelSpecModeNone",
                            "massSelSpecModePeak",    "massSelSpecModePeakBkg", "massSelSpecModeAppend",
                            "massHidePlot",           "massDeletePlot",        "massShowMSBrowser",
                            "massSetMergeTolerance"};
    // Appended after what the list holds, in this order, untouched.
    auto* foreign = new TUpdateAction("hostAction");
    foreign->checked = true;
    foreign->enabled = false;
    QList<TUpdateItem*> records{foreign};
    plugin->updateActions(records);
    ASSERT_EQ(records.size(), 1 + order.size());
    EXPECT_EQ(records.first(), foreign);
    EXPECT_TRUE(foreign->checked);
    EXPECT_FALSE(foreign->enabled);
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(records[i + 1]->name, order[i]);
        EXPECT_TRUE(records[i + 1]->visible);
        const auto* action = static_cast<const TUpdateAction*>(records[i + 1]);
        // The plug-in fills only name, visible, checked and enabled; text, tooltip and both extra
        // flags are left unset.
        EXPECT_TRUE(action->text.isEmpty() && action->toolTip.isEmpty());
        EXPECT_FALSE(action->flag2 || action->flag3);
    }
    qDeleteAll(records);

    // No item: only the browser enabled.
    States s = states();
    for (const QString& name : order) {
        EXPECT_FALSE(s[name].first) << name.toStdString();
        EXPECT_EQ(s[name].second, name == "massShowMSBrowser") << name.toStdString();
    }
    // The browser's checked state follows the dock's visibility as the host reports it.
    host->showDock("MSBrowserWidget", true);
    EXPECT_TRUE(states()["massShowMSBrowser"].first);

    TCanvasMass* item = importRun();
    s = states();
    for (const char* name : {"massElementComposition", "massElCompConstraints", "massMolMatchOpts",
                             "massSelSpecModeNone", "massSelSpecModeAppend", "massSetMergeTolerance"})
        EXPECT_TRUE(s[name].second) << name;
    EXPECT_FALSE(s["massMoleculeMatch"].second) << "no molecule item";
    EXPECT_FALSE(s["massMoleculeMatchMode"].second) << "no result";
    EXPECT_FALSE(s["massElementComposition"].first);
    // The mode is set on the host, not through the plug-in; the checked state reads the host's
    // mode.
    host->setMouseMode(mousemode::kElementComposition, QUuid(), 1);
    EXPECT_TRUE(states()["massElementComposition"].first) << "the host's mode";

    // Selection modes: checked only while the spectrum-selection mode is
    // the dispatcher's.
    struct ModeCase {
        int mode;
        bool selecting;
        QString checked;
    };
    // Traced: mode 2 while spectrum selection is current checks PeakBkg. The same mode 2 without
    // spectrum selection checks none, so the item's mode alone is not enough.
    const QList<ModeCase> modes{{0, false, ""},
                                {0, true, "massSelSpecModeNone"},
                                {1, true, "massSelSpecModePeak"},
                                {2, true, "massSelSpecModePeakBkg"},
                                {2, false, ""}};
    for (const ModeCase& c : modes) {
        item->setSelectionMode(c.mode);
        plugin->setMouseMode(QUuid(), 0, 0);
        if (c.selecting)
            plugin->setMouseMode(mousemode::kSpectrumSelection, 0, 0);
        s = states();
        for (const char* name : {"massSelSpecModeNone", "massSelSpecModePeak", "massSelSpecModePeakBkg"})
            EXPECT_EQ(s[name].first, c.checked == name) << name << " mode " << c.mode;
    }
    item->setBehaviourFlags(TCanvasMass::AppendSpectra);
    EXPECT_TRUE(states()["massSelSpecModeAppend"].first);

    // Molecule items and match results.
    lumatra::MoleculeItem* molecule = host->moleculePeer()->makeItem(moleculeFrom(caffeineMolfile()));
    host->addItem(molecule);
    EXPECT_TRUE(states()["massMoleculeMatch"].second);
    ASSERT_TRUE(plugin->ensureElementTable());
    // The matcher command is run directly through the host, so the test gets results without going
    // through the action.
    host->executeCommand(new TCmdMoleculeMatcher({caffeineMolfile().toStdWString()}, {L"caffeine"},
                                                 &plugin->elementTable(), {item}));
    ASSERT_FALSE(item->moleculeMatch().matcher().getResults().empty());
    // Selecting result 0 gives checked and enabled. Hiding the highlight unchecks but keeps
    // enabled. Index 99, beyond the results, disables the action.
    host->executeCommand(new TCmdSelectMolMatchResult(0, item));
    s = states();
    EXPECT_EQ(s["massMoleculeMatchMode"], qMakePair(true, true)) << "shown";
    host->executeCommand(new TCmdHideMolMatchHighlight({item}));
    s = states();
    EXPECT_EQ(s["massMoleculeMatchMode"], qMakePair(false, true)) << "hidden";
    item->moleculeMatch().setSelectedResult(99);
    EXPECT_EQ(states()["massMoleculeMatchMode"], qMakePair(false, false)) << "outside the results";
}

TEST_F(ActionsTest, UpdateRefreshesEveryTableFactory)
{
    ASSERT_FALSE(plugin->tableFactories().isEmpty());
    for (TBaseTableFactory* f : plugin->tableFactories())
        f->reportAction()->setEnabled(true);
    // Called only for its side effect: updateActions must also refresh every table factory's
    // report action.
    states();
    for (TBaseTableFactory* f : plugin->tableFactories())
        EXPECT_FALSE(f->reportAction()->isEnabled()) << "no item, no report";
}

TEST_F(ActionsTest, MoleculeMatchOverMoleculeItems)
{
    TCanvasMass* item = importRun();
    const QString caffeine = caffeineMolfile();
    // A trailing newline makes a second molfile text, so b becomes a separate object from a.
    const QString other = caffeine + "\n";
    lumatra::MoleculePeer* peer = host->moleculePeer();
    // Two items showing one object, then a second object.
    lumatra::MoleculeItem* a = peer->makeItem(moleculeFrom(caffeine));
    // a2 reuses a's object id, so three items stand for two objects.
    lumatra::MoleculeItem* a2 = peer->makeItem(moleculeFrom(caffeine), a->objectId());
    lumatra::MoleculeItem* b = peer->makeItem(moleculeFrom(other));
    for (TCanvasItem* i : {static_cast<TCanvasItem*>(a), static_cast<TCanvasItem*>(a2), static_cast<TCanvasItem*>(b)})
        host->addItem(i);
    host->clearJournal();
    plugin->executeAction("massMoleculeMatch");
    ASSERT_EQ(commandsSince(0), QStringList{"Molecule Matcher"});
    auto* command = static_cast<TCmdMoleculeMatcher*>(host->commands().last());
    // One molfile and id per object, in item order. The peer is asked twice, once per object
    // rather than once per item.
    ASSERT_EQ(command->molfiles.size(), 2u);
    EXPECT_EQ(QString::fromStdWString(command->molfiles[0]), caffeine);
    EXPECT_EQ(QString::fromStdWString(command->molfiles[1]), other);
    EXPECT_EQ(command->moleculeIds, (std::vector<std::wstring>{a->objectId().toString().toStdWString(),
                                                                b->objectId().toString().toStdWString()}));
    EXPECT_EQ(command->elementTable, &plugin->elementTable());
    EXPECT_EQ(host->calls("molecule.moleculeOfItem").size(), 2);
    EXPECT_EQ(requests(), QStringList{"showDock(\"MassMolMatchTable\", true)"});
    const auto& results = item->moleculeMatch().matcher().getResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results.front().getIsMatched());
}

// An adduct the matcher would pass by, typed in Molecule Match Settings:
// the match is refused with a box naming it, no step is recorded and the
// results shown before stay (caffeine matched). Before, the match ran,
// found every molecule unmatched and recorded "Molecule Matcher".
TEST_F(ActionsTest, MatchRefusesAnAdductItCannotUse)
{
    TCanvasMass* item = importRun();
    // A real parent widget is needed so the settings dialog and the warning box have a window.
    QWidget window;
    host->setDialogParent(&window);
    host->addItem(host->moleculePeer()->makeItem(moleculeFrom(caffeineMolfile())));
    plugin->executeAction("massMoleculeMatch");
    // The baseline: one matched caffeine result, which each refused match below must leave
    // unchanged.
    ASSERT_EQ(commandsSince(0), QStringList{"Molecule Matcher"});
    ASSERT_EQ(item->moleculeMatch().matcher().getResults().size(), 1u);
    ASSERT_TRUE(item->moleculeMatch().matcher().getResults().front().getIsMatched());

    struct Case {
        const char* what;
        const char* table;
        const char* adduct;
        const char* loss;
        const char* named;
    };
    const Case cases[] = {
        {"a typo", "tblPosAdducts", "Hx+", "", "the positive adduct \"Hx+\" (the element table cannot spell \"Hx+\")"},
        {"of the other polarity", "tblNegAdducts", "Na+", "", "the negative adduct \"Na+\" (it makes positive ions)"},
        {"no charge", "tblNegAdducts", "Na+", "H+", "the negative adduct \"Na+\" with the loss \"H+\" (it carries no "
                                                   "charge)"},
    };
    // Writes the adduct and the loss into row 0, columns 0 and 1, of the named table, then accepts
    // the dialog.
    const auto typeInto = [](const char* name, const QString& adduct, const QString& loss) {
        answerDialog(true, [=](QDialog* dialog) {
            auto* table = dialog->findChild<QTableWidget*>(name);
            ASSERT_NE(table, nullptr);
            ASSERT_GE(table->rowCount(), 1);
            table->item(0, 0)->setText(adduct);
            table->item(0, 1)->setText(loss);
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are kept so that the table's original first adduct pair can be typed back
        // afterwards.
        const TMolMatchSettings before = item->moleculeMatch().settings();
        const QStringList matched = matchResultTexts(item->moleculeMatch());
        typeInto(c.table, c.adduct, c.loss);
        plugin->executeAction("massMolMatchOpts");
        ks::test::finishModalAnswers();
        const int done = host->doneCount();
        host->clearJournal();
        // Records the next message box's title, text and icon while answering it.
        ks::test::MessageBoxSeen seen;
        ks::test::answerMessageBox(seen);
        plugin->executeAction("massMoleculeMatch");
        ks::test::finishModalAnswers();
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Molecule Match");
        EXPECT_EQ(seen.text, QString("The molecules were not matched: the matcher cannot use %1.").arg(c.named));
        EXPECT_EQ(seen.icon, int(QMessageBox::Warning));
        EXPECT_EQ(commandsSince(done), QStringList()) << "no step";
        EXPECT_TRUE(requests().isEmpty()) << "no dock";
        EXPECT_EQ(matchResultTexts(item->moleculeMatch()), matched) << "the results shown before";
        // Set right again, the match runs.
        const TAdductPair pair = QString(c.table) == "tblPosAdducts" ? before.positiveAdductList.first()
                                                                      : before.negativeAdductList.first();
        typeInto(c.table, pair.first, pair.second);
        plugin->executeAction("massMolMatchOpts");
        ks::test::finishModalAnswers();
        const int again = host->doneCount();
        plugin->executeAction("massMoleculeMatch");
        EXPECT_EQ(commandsSince(again), QStringList{"Molecule Matcher"});
        EXPECT_TRUE(item->moleculeMatch().matcher().getResults().front().getIsMatched());
    }
}

class LostMoleculesTest : public ActionsTest {
protected:
    // Set in the constructor because SetUp reads losingPeer before any test body runs.
    LostMoleculesTest() { losingPeer = true; }
};

TEST_F(LostMoleculesTest, MoleculesThePeerCannotGiveArePassedOver)
{
    import(sampleDataset());
    lumatra::MoleculeItem* kept = molecules->makeItem(moleculeFrom(caffeineMolfile()));
    lumatra::MoleculeItem* gone = molecules->makeItem(moleculeFrom("lost"));
    host->addItem(gone);
    host->addItem(kept);
    // Marked lost only after both items are made and added; the peer checks the list at each call.
    molecules->lost << gone;
    host->clearJournal();
    plugin->executeAction("massMoleculeMatch");
    ASSERT_EQ(commandsSince(0), QStringList{"Molecule Matcher"});
    auto* command = static_cast<TCmdMoleculeMatcher*>(host->commands().last());
    EXPECT_EQ(command->moleculeIds, std::vector<std::wstring>{kept->objectId().toString().toStdWString()});

    // None the peer gives: nothing, no dock.
    molecules->lost << kept;
    host->clearJournal();
    plugin->executeAction("massMoleculeMatch");
    EXPECT_EQ(host->commands().size(), 1);
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(ActionsTest, MoleculeMatchNeedsThePeerAndMolecules)
{
    import(sampleDataset());
    plugin->executeAction("massMoleculeMatch");
    EXPECT_TRUE(host->commands().isEmpty()) << "no molecule items";
    EXPECT_TRUE(requests().isEmpty());
}

class NoMoleculePeerTest : public ActionsTest {
protected:
    // Replaces ActionsTest::SetUp entirely: the peer is removed before the plug-in loads, and no
    // LosingMoleculePeer is made.
    void SetUp() override
    {
        makeHost();
        host->removeMoleculePeer();
        loadPlugin();
    }
};

TEST_F(NoMoleculePeerTest, MoleculeMatchDoesNothing)
{
    import(sampleDataset());
    ASSERT_EQ(plugin->moleculePlugin(), nullptr);
    // Made directly rather than through a peer, so a molecule item is present while the plug-in
    // has no molecule plug-in.
    TCanvasItem* stray = new lumatra::MoleculeItem(moleculeFrom(caffeineMolfile()), QUuid::createUuid(),
                                                   QRectF(0, 0, 10, 10));
    host->addItem(stray);
    plugin->executeAction("massMoleculeMatch");
    EXPECT_TRUE(host->commands().isEmpty());
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(ActionsTest, ZoomIntensityAndCuts)
{
    TCanvasMass* item = import(sampleDataset());
    plugin->fullZoomOut();
    plugin->fitToHeight();
    plugin->increaseIntensity();
    plugin->decreaseIntensity();
    plugin->restoreAllCuts();
    EXPECT_EQ(commandsSince(0), (QStringList{"Full Zoom Out", "Fit To Height", "Increase Intensity",
                                             "Decrease Intensity", "Restore all ranges"}));
    // The command recorded by fullZoomOut carries a zero-sized QRectF as its zoomRect.
    EXPECT_EQ(static_cast<TCmdZoomSpectra*>(host->commands().first())->zoomRect, QRectF(0, 0, 0, 0));
    // No range can be cut here, so cutRange adds nothing to the five commands, and there is still
    // no range to restore.
    EXPECT_FALSE(plugin->canCutRange());
    plugin->cutRange();
    EXPECT_FALSE(plugin->canRestoreRange());
    EXPECT_EQ(host->commands().size(), 5);

    // Manual zoom: equal ends build nothing; from < to zooms.
    const TPlotAxis& axis = item->currentPlot()->axis(1);
    struct Case {
        bool accept;
        double from, to;
        bool zooms;
    };
    const double low = axis.fullFrom, high = axis.fullTo;
    // a and b sit at 25 % and 50 % of the axis's full range; for a range of 100 to 300, a is 150
    // and b is 200.
    const double a = low + 0.25 * (high - low), b = low + 0.5 * (high - low);
    // Equal ends accepted give no zoom; a valid range cancelled gives no zoom; a valid range
    // accepted zooms.
    const QList<Case> cases{{true, a, a, false}, {false, a, b, false}, {true, a, b, true}};
    for (const Case& c : cases) {
        const int before = host->doneCount();
        host->clearJournal();
        answerDialog(c.accept, [&](QDialog* dialog) {
            dialog->findChild<QDoubleSpinBox*>("dsbFrom")->setValue(c.from);
            dialog->findChild<QDoubleSpinBox*>("dsbTo")->setValue(c.to);
        });
        EXPECT_EQ(plugin->manualZoom(), c.zooms);
        ks::test::finishModalAnswers();
        // Each opening of the dialog asks the host for its parent exactly once.
        EXPECT_EQ(host->calls("dialogParent").size(), 1);
        if (!c.zooms) {
            EXPECT_EQ(host->doneCount(), before);
            continue;
        }
        ASSERT_EQ(commandsSince(before), QStringList{"Zoom"});
        auto* zoom = static_cast<TCmdZoomSpectra*>(host->commands().last());
        // The tolerance is 1e-3 relative plus 1e-3 absolute, because QDoubleSpinBox rounds values
        // to its set decimals.
        EXPECT_NEAR(zoom->zoomRect.x(), c.from, 1e-3 * std::abs(c.from) + 1e-3);
        EXPECT_NEAR(zoom->zoomRect.width(), c.to - c.from, 1e-3 * std::abs(c.to - c.from) + 1e-3);
        EXPECT_EQ(zoom->zoomRect.y(), 0.0);
        EXPECT_EQ(zoom->zoomRect.height(), 0.0);
    }
    // No current plot: false without a dialog (the dialog would show
    // nothing).
    item->setCurrentPlot(nullptr);
    host->clearJournal();
    EXPECT_FALSE(plugin->manualZoom());
    EXPECT_TRUE(host->calls("dialogParent").isEmpty());
}

TEST_F(ActionsTest, ContextMenuMakesThePlotCurrent)
{
    TCanvasMass* item = import(sampleDataset());
    // A view point over the second plot's area (the view maps one to one
    // from origin 20, 20).
    QPoint over;
    const QRectF r = item->itemRect();
    // Scans upward from 25 above the item's bottom, in steps of 25 at the centre x, until
    // plotAreaAt answers 3 for a point.
    for (double y = r.bottom() - 25; y > r.top() && over.isNull(); y -= 25)
        if (item->plotAreaAt(QPointF(r.center().x(), y)) == 3)
            over = QPoint(int(r.center().x()), int(y));
    ASSERT_FALSE(over.isNull());
    // Plot 0 is made current first, so the context menu's change to another plot can be seen.
    item->setCurrentPlot(item->plotAtIndex(0));
    // The item point is shifted by the view origin of 20, 20 to give the view point the context
    // menu expects.
    EXPECT_EQ(plugin->contextMenu(over + QPoint(20, 20)), "massItemContextMenu");
    EXPECT_EQ(item->currentPlot(), item->plotAt(QPointF(over)));
    EXPECT_NE(item->currentPlot(), item->plotAtIndex(0));
    EXPECT_EQ(requests(), QStringList{"refreshDock(\"MassPeaksTable\")"});
    // The journal must hold the mapping from that view point back to the item point, here the
    // point shifted back by 20 in each direction.
    EXPECT_TRUE(host->journal().contains(QStringLiteral("mapPoint((%1, %2), 0, 3) -> (%3, %4)")
                                             .arg(over.x() + 20)
                                             .arg(over.y() + 20)
                                             .arg(over.x())
                                             .arg(over.y())))
        << host->journal().join('\n').toStdString();
}

TEST_F(ActionsTest, DialogFlowsAcceptedAndCancelled)
{
    TCanvasMass* item = import(sampleDataset());
    QWidget window;
    host->setDialogParent(&window);
    struct Flow {
        const char* action;
        QString command;
    };
    const QList<Flow> flows{{"massElCompConstraints", "Set Elemental Composition Constraints"},
                            {"massMolMatchOpts", "Set Molecule Match Settings"},
                            {"massSetMergeTolerance", "Set merge tolerance"}};
    for (const Flow& f : flows) {
        // Each flow is cancelled first and then accepted; only the accepted run records its
        // command.
        for (const bool accept : {false, true}) {
            SCOPED_TRACE(std::string(f.action) + (accept ? " accepted" : " cancelled"));
            const int before = host->doneCount();
            QWidget* parentSeen = nullptr;
            // Records the dialog's parent so the test can check it is the window passed to
            // setDialogParent.
            answerDialog(accept, [&](QDialog* dialog) { parentSeen = dialog->parentWidget(); });
            plugin->executeAction(f.action);
            ks::test::finishModalAnswers();
            EXPECT_EQ(parentSeen, &window) << "the host's dialog parent";
            EXPECT_EQ(commandsSince(before), accept ? QStringList{f.command} : QStringList());
        }
    }
    // Opened by the plug-in, the dialogs find its pictures.
    answerDialog(false, [](QDialog* dialog) {
        const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
        int pictured = 0;
        for (const QAbstractButton* b : buttons)
            pictured += !b->icon().isNull() && !b->icon().pixmap(16, 16).isNull();
        EXPECT_GE(pictured, 2);
    });
    plugin->executeAction("massElCompConstraints");
    ks::test::finishModalAnswers();

    // What the dialogs give reaches the commands.
    answerDialog(true, [](QDialog* dialog) {
        // The Da choice is set only when the dialog has a button with that name.
        auto* da = dialog->findChild<QRadioButton*>("rbDa");
        if (da)
            da->setChecked(true);
        // Takes the first QDoubleSpinBox in the dialog as the tolerance value to set.
        auto* value = dialog->findChild<QDoubleSpinBox*>();
        ASSERT_NE(value, nullptr);
        value->setValue(0.5);
    });
    plugin->executeAction("massSetMergeTolerance");
    ks::test::finishModalAnswers();
    // The last command must carry the merge tolerance of 0.5 in Da. The item must hold 0.5
    // afterwards.
    auto* tolerance = static_cast<TCmdSetMassMergeTolerance*>(host->commands().last());
    EXPECT_EQ(tolerance->which, int(TCmdSetMassMergeTolerance::MergeTolerance));
    EXPECT_DOUBLE_EQ(tolerance->tolerance, 0.5);
    EXPECT_TRUE(tolerance->inDa);
    EXPECT_DOUBLE_EQ(item->mergeTolerance(), 0.5);
}
