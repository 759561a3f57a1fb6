// No script frees what the plug-in still uses: no object offers deleteLater
// or its Qt children by name, and children a script frees through the
// engine's generic findChild are made again by their parent (the dataset
// information, which has nothing to make them from, reports them).
#include <QCoreApplication>
#include <QEvent>

#include "scripttest.h"

namespace {

using scripttest::kTextProviderId;
using scripttest::ScriptTest;

// Fixture that imports the bundled text dataset as the script global `x` and publishes the plug-in
// object as `plugin`, so every test starts from the same script variables.
class ScriptOwnership : public ScriptTest {
protected:
    // After the base setup, builds the script variables `it`, `pr`, `info` and `injection`, which
    // the tables below name as plain expressions.
    void SetUp() override
    {
        ScriptTest::SetUp();
        TCanvasMass* item = import(bundledTextDataset(), kTextProviderId);
        publish("x", item);
        // The engine's newQObject defaults to Qt ownership, so the engine never deletes the
        // plug-in when its wrapper is collected.
        engine->globalObject().setProperty("plugin", engine->newQObject(plugin.get()));
        // `pr` and `info` are both read from `it`, and `injection` from `info`, so this script
        // must run after `x` is published.
        run("var it = MassItem(x); var pr = it.plot(1).properties; var info = it.info;"
            "var injection = info.injections.getItem(0);");
    }
    // What deleteLater posted, run as the event loop would.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Uses `typeof`, which gives "undefined" for an absent property, so each check passes only when
// the wrapper hides the member rather than exposing it.
TEST_F(ScriptOwnership, NoObjectOffersDeleteLaterOrItsChildrenByName)
{
    // Each row is a script expression; a null child means only deleteLater is checked for that
    // object.
    const struct {
        const char* object;
        const char* child;  // the object name of a Qt child, or null
    } objects[] = {
        {"Ionvale(plugin)", nullptr},
        {"it", "MassElemComposition"},
        {"it.elementalComp", "MassElCompSettings"},
        {"it.elementalComp.settings", nullptr},
        {"it.elementalComp.settings.elements[0]", nullptr},
        {"it.molMatch", "MassMolMatchSettings"},
        {"it.molMatch.settings", nullptr},
        {"it.plot(1)", "MassPlotProperties"},
        {"pr", "MassPlotBackgroundProps"},
        {"pr.background", nullptr},
        {"pr.grid", nullptr},
        {"pr.axes", "MassPlotAxisProps"},
        {"pr.axes.vertical", "MassPlotAxisLabelProps"},
        {"pr.axes.vertical.label", nullptr},
        {"pr.line", nullptr},
        {"pr.title", nullptr},
        {"pr.peaks", "MassPlotPeakExtProps"},
        {"pr.peaks.secondline", nullptr},
        {"pr.highlight", nullptr},
        {"info", "MassInjectionsInfo"},
        {"info.injections", "MassInjectionInfo"},
        {"injection", "MassFunctionsInfo"},
        {"injection.functions", "MassFunctionInfo"},
        {"injection.functions.getItem(0)", nullptr},
        {"injection.traces", nullptr},
    };
    for (const auto& o : objects) {
        // The streamed expression names the failing row, because the assertion text alone would be
        // the same for every row.
        EXPECT_EQ(run(QString("typeof %1.deleteLater").arg(o.object)).toString(), "undefined") << o.object;
        if (o.child) {
            EXPECT_EQ(run(QString("typeof %1.%2").arg(o.object, o.child)).toString(), "undefined") << o.object;
        }
    }
}

// For each row, frees a child that findChild reaches, destroys it, then reads through the parent
// again and expects the same text as before the free.
TEST_F(ScriptOwnership, ChildrenFreedThroughFindChildAreMadeAgain)
{
    const struct {
        const char* parent;
        const char* child;
        const char* read;  // through the parent, kept in `parent`
    } children[] = {
        {"it", "MassElemComposition", "parent.elementalComp.settings.maxResults"},
        {"it", "MassMolMatch", "parent.molMatch.settings.msTolerance"},
        {"it.elementalComp", "MassElCompSettings", "parent.settings.chargeState"},
        {"it.molMatch", "MassMolMatchSettings", "parent.settings.scoreThreshold"},
        {"it.plot(1)", "MassPlotProperties", "parent.properties.line.width"},
        {"pr", "MassPlotBackgroundProps", "parent.background.opacity"},
        {"pr", "MassPlotGridProps", "parent.grid.showFrame"},
        {"pr", "MassPlotAxesProps", "parent.axes.margin"},
        {"pr.axes", "MassPlotAxisProps", "parent.horizontal.decimals"},
        {"pr.axes.vertical", "MassPlotAxisLabelProps", "parent.label.text"},
        {"pr", "MassPlotLineProps", "parent.line.style"},
        {"pr", "MassPlotTitleProps", "parent.title.format"},
        {"pr", "MassPlotPeaksProps", "parent.peaks.threshold"},
        {"pr.peaks", "MassPlotPeakExtProps", "parent.secondline.decimals"},
        {"pr", "MassPlotHighlightProps", "parent.highlight.opacity"},
    };
    for (const auto& c : children) {
        SCOPED_TRACE(c.child);
        // `parent` is one script global reassigned on each row, which is why the `read`
        // expressions all start with it.
        run(QString("var parent = %1").arg(c.parent));
        const QString before = run(c.read).toString();
        // deleteLater only posts the deletion, so `freed` still reads as an object at this point.
        EXPECT_EQ(run(QString("var freed = parent.findChild('%1'); freed.deleteLater(); typeof freed").arg(c.child))
                      .toString(),
                  "object");
        // Without this the posted DeferredDelete never runs in a test with no event loop, and the
        // re-read would see the old child.
        runDeferredDeletes();
        EXPECT_EQ(run(c.read).toString(), before);
    }
}

// Freed information objects are not made again; reading them through their parent must give the
// engine error "Invalid Object".
TEST_F(ScriptOwnership, InformationFreedThroughFindChildIsReported)
{
    const struct {
        const char* freed;
        const char* read;
    } cases[] = {
        {"info.findChild('MassInjectionsInfo')", "info.injections"},
        {"info.injections.findChild('MassInjectionInfo')", "info.injections.getItem(0)"},
        {"injection.findChild('MassFunctionsInfo')", "injection.functions"},
        {"injection.findChild('MassTracesInfo')", "injection.traces"},
        {"injection.functions.findChild('MassFunctionInfo')", "injection.functions.getItem(0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freed);
        // Refreshed on every row because the previous row may have destroyed what `info` or
        // `injection` held.
        run("info = it.info; injection = info.injections.getItem(0)");
        // Confirms the object is live before it is freed, so the later error can only come from
        // the free.
        EXPECT_TRUE(run(c.read).isQObject());
        run(QString("%1.deleteLater()").arg(c.freed));
        runDeferredDeletes();
        EXPECT_EQ(error(c.read), "Invalid Object");
    }
    // A dataset that did not open has no injections: null, not an error.
    publish("y", emptyItem());
    // Reading `injections` on the empty item must give null rather than throwing, unlike a freed
    // object.
    EXPECT_TRUE(run("MassItem(y).info.injections").isNull());
}

}  // namespace
