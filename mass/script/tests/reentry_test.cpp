// Values whose reading runs script code: for every writable property and
// every slot of every script object, taken from the objects' meta-objects,
// a value whose valueOf, toString or getters delete the plot, delete the
// item or reopen the item's dataset at their first, second, ... reading.
// Under the sanitizers no case may touch freed memory, and each answers as
// documented: what the same value gives without the script code where
// nothing the call acts on went; a stale object's answer where the engine
// read the value before the setter ran; code 5 ("Invalid Object"), or the
// slot's own refusal, where the call itself read it.
#include "scripttest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>

#include <map>
#include <string>
#include <vector>

#include "kstest.h"
#include "tbaseplot.h"
#include "tionvaleobjectfactory.h"

using namespace scripttest;

namespace {

// What a write or a slot acts on: the plot `p` (the item's spectrum), the
// item, or nothing a script can free (a copy, the information tree).
enum class Target { Plot, Item, Nothing };

// Every class a script meets, the object of it the cases write to (over
// `it`, the item's object, and `p`), and what its writes act on.
struct Receiver {
    const char* className;
    const char* object;
    Target target;
};

const Receiver kReceivers[] = {
    {"TIonvaleWrapper", "mass", Target::Nothing},
    {"TMassItemWrapper", "it", Target::Item},
    {"TMassPlotWrapper", "p", Target::Plot},
    {"TMassPlotPropertiesWrapper", "p.properties", Target::Plot},
    {"TMassPlotBackgroundPropsWrapper", "p.properties.background", Target::Plot},
    {"TMassPlotGridPropsWrapper", "p.properties.grid", Target::Plot},
    {"TMassPlotAxesPropsWrapper", "p.properties.axes", Target::Plot},
    {"TAxisPropsWrapper", "p.properties.axes.horizontal", Target::Plot},
    {"TAxisLabelPropsWrapper", "p.properties.axes.horizontal.label", Target::Plot},
    {"TMassPlotLinePropsWrapper", "p.properties.line", Target::Plot},
    {"TMassPlotTitlePropsWrapper", "p.properties.title", Target::Plot},
    {"TMassPlotPeakPropsWrapper", "p.properties.peaks", Target::Plot},
    {"TExtLineProps", "p.properties.peaks.secondline", Target::Plot},
    {"TMassPlotHighlightPropsWrapper", "p.properties.highlight", Target::Plot},
    {"TMassElemCompWrapper", "it.elementalComp", Target::Item},
    {"TMassElCompSettingsWrapper", "it.elementalComp.settings", Target::Item},
    {"TMassElementConstraintWrapper", "it.elementalComp.settings.elements[0]", Target::Nothing},
    {"TMassMolMatchWrapper", "it.molMatch", Target::Item},
    {"TMassMolMatchSettingsWrapper", "it.molMatch.settings", Target::Item},
    {"TMassItemInfoWrapper", "it.info", Target::Nothing},
    {"TMassInfoBaseCollection", "it.info.injections", Target::Nothing},
    {"TMassInjectionWrapper", "it.info.injections.getItem(0)", Target::Nothing},
    {"TMassFunctionWrapper", "it.info.injections.getItem(0).functions.getItem(0)", Target::Nothing},
    {"TMassTraceWrapper", "it.info.injections.getItem(0).traces.getItem(0)", Target::Nothing},
};

// The plain values written to the properties whose type takes no number
// (by "Class.property", else by property name); numbers take 3 (whole) or
// 2, booleans true.
const std::map<std::string, const char*> kPlainValues = {
    {"color", "'#102030'"},
    {"text", "'m/z'"},
    {"style", "'circles'"},
    {"format", "'{desc}'"},
    {"value", "'area'"},
    {"electronMode", "'Even'"},
    {"adduct", "'+H'"},
    {"symbol", "'N'"},
    {"toleranceUnits", "'da'"},
    {"font", "({family: 'Serif', size: 12, bold: true, italic: true, underline: true})"},
    {"label", "({visible: false, text: 'x'})"},
    {"horizontal", "({visible: false, decimals: 2, label: {text: 'y'}})"},
    {"vertical", "({decimals: 1, label: {visible: false}})"},
    {"background", "({color: '#102030', opacity: 40})"},
    {"grid", "({showHorizontal: false, color: '#304050'})"},
    {"axes", "({color: '#203040', margin: 5, font: {size: 9}, horizontal: {decimals: 1}})"},
    {"line", "({style: 'crosses', color: '#405060', width: 2})"},
    {"title", "({visible: false, format: '{desc}', decimals: 2, color: '#506070', font: {size: 8}})"},
    {"peaks", "({wedges: false, threshold: 0.1, secondline: {value: 'height', decimals: 1}})"},
    {"highlight", "({color: '#607080', opacity: 30, isBoxVisible: false})"},
    {"secondline", "({visible: true, decimals: 3, value: 'intensity'})"},
    {"dbe", "({min: 1, max: 9})"},
    {"tolerance", "({units: 'Da', value: 0.01})"},
    {"elements", "[{symbol: 'C', min: 1, max: 9}, {symbol: 'H', min: 0, max: 20}]"},
    {"adductsPos", "[{adduct: '+H', loss: ''}]"},
    {"adductsNeg", "[{adduct: '-H', loss: ''}]"},
    {"TMassElemCompWrapper.settings", "({maxResults: 5, dbe: {min: 0, max: 5}})"},
    {"TMassMolMatchWrapper.settings", "({scoreThreshold: 0.5, adductsPos: [{adduct: '+Na'}]})"},
};

// A slot with the value in its call (V), or no call when it takes none.
struct SlotCall {
    const char* className;
    const char* slot;
    const char* call;
    const char* plain;
    Target target;
    // Readings of V the engine makes before the slot runs (typed
    // parameters).
    int engineReads;
    // The error when the plot or the item went while the slot read V
    // (null: "Invalid Object").
    const char* plotGone;
    const char* itemGone;
};

const SlotCall kSlots[] = {
    {"TIonvaleWrapper", "activeItem", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TIonvaleWrapper", "toString", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TIonvaleWrapper", "changeDatasetFileName", "mass.changeDatasetFileName(V, it)", "copyPath", Target::Item, 0,
     nullptr, nullptr},
    {"TIonvaleWrapper", "elementalComposition", "mass.elementalComposition(it, si, V)", "mz", Target::Plot, 0,
     "Invalid Parameter Value ( The plot index is out of range )", "Invalid Object ( Invalid MassItem object )"},
    {"TIonvaleWrapper", "elementalComposition", "mass.elementalComposition(it, V, mz)", "si", Target::Plot, 0,
     "Invalid Parameter Value ( The plot index is out of range )", "Invalid Object ( Invalid MassItem object )"},
    {"TIonvaleWrapper", "moleculeMatch", "mass.moleculeMatch(V)", "({})", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "toString", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "item", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "update", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "isValid", nullptr, nullptr, Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "getProperty", "it.getProperty(V)", "'nothing'", Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "setProperty", "it.setProperty(V, 1)", "'nothing'", Target::Nothing, 0, nullptr, nullptr},
    {"TMassItemWrapper", "translate", "it.translate(V, 0)", "1", Target::Item, 1, nullptr, nullptr},
    {"TMassItemWrapper", "plot", "it.plot(V)", "0", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "newChromatogram", "it.newChromatogram(V)",
     "({injectionIndex: 0, functionIndex: 0, type: 'mass', fromMZ: 100, toMZ: 300})", Target::Item, 0, nullptr,
     nullptr},
    {"TMassItemWrapper", "newChromatogram", "it.newChromatogram(V)", "({injectionIndex: 0, traceIndex: 0})",
     Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "selectSpectra", "it.selectSpectra(c, V)", "0.3", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "selectSpectra", "it.selectSpectra(V, 0.3)", "c", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "showPlot", "it.showPlot(V)", "0", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "hidePlot", "it.hidePlot(V)", "pid", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "deletePlot", "it.deletePlot(V)", "pid", Target::Item, 0, nullptr, nullptr},
    {"TMassItemWrapper", "selectMolMatchResult", "it.selectMolMatchResult(V)", "0", Target::Item, 0, nullptr,
     nullptr},
    {"TMassPlotWrapper", "zoom", "p.zoom(V)", "'horz'", Target::Plot, 0, nullptr, nullptr},
    {"TMassPlotWrapper", "zoom", "p.zoom('horz', V)", "({from: 150, to: 200})", Target::Plot, 0, nullptr, nullptr},
    {"TMassInfoBaseCollection", "getItem", "it.info.injections.getItem(V)", "0", Target::Nothing, 0, nullptr,
     nullptr},
};

// What script code run by the reading of the value does.
enum class Action { None, DeletePlot, DeleteItem, ReopenDataset };

const char* actionName(Action action)
{
    switch (action) {
    case Action::DeletePlot: return "deletes the plot";
    case Action::DeleteItem: return "deletes the item";
    case Action::ReopenDataset: return "reopens the dataset";
    default: return "does nothing";
    }
}

const char* actionScript(Action action)
{
    switch (action) {
    case Action::DeletePlot: return "function () { it.deletePlot(pid); }";
    case Action::DeleteItem: return "function () { dropItem(); }";
    case Action::ReopenDataset: return "function () { mass.changeDatasetFileName(copyPath, it); }";
    default: return "function () {}";
    }
}

// The value traps: a primitive becomes an object whose valueOf and
// toString answer it, an object one whose members are getters (of trapped
// members), an array an array of trapped elements. Every reading counts;
// the one counted `fireAt` runs `act`.
const char* const kTraps = R"(
var reads = 0, fireAt = 0, fired = false, act = function () {};
function touch() { if (++reads === fireAt) { fired = true; act(); } }
function trap(v) {
    if (v === null || typeof v !== 'object')
        return { valueOf: function () { touch(); return v; }, toString: function () { touch(); return String(v); } };
    if (v instanceof Array) {
        var a = [];
        for (var i = 0; i < v.length; ++i)
            a.push(trap(v[i]));
        return a;
    }
    var t = {};
    for (var k in v)
        (function (k) {
            t.__defineGetter__(k, function () {
                touch();
                var m = v[k];
                return m !== null && typeof m === 'object' ? trap(m) : m;
            });
        })(k);
    return t;
}
function dump(v, depth) {
    if (v === undefined)
        return 'undefined';
    if (v === null || typeof v !== 'object')
        return String(v);
    if (depth > 3)
        return '...';
    var parts = [];
    for (var k in v) {
        if (k === 'objectName')
            continue;
        var m;
        try { m = v[k]; } catch (e) { m = 'error ' + e.message; }
        if (typeof m !== 'function')
            parts.push(k + ':' + dump(m, depth + 1));
    }
    // A font (a variant) lists nothing: its text.
    return parts.length ? '{' + parts.join(',') + '}' : String(v);
}
)";

// One write or call: what it threw, what reads back afterwards, whether
// the action ran during the call and how often the value was read.
struct Outcome {
    QString error;
    QString after;
    bool fired = false;
    int reads = 0;
    bool plotGone = false;
    bool itemGone = false;
};

QScriptValue dropItem(QScriptContext*, QScriptEngine* engine, void* data)
{
    auto** item = static_cast<TCanvasMass**>(data);
    delete *item;
    *item = nullptr;
    return engine->undefinedValue();
}

class ScriptReentry : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        copyPath = QString::fromStdString(ks::test::tempDir() + "/copy.txt");
        ks::test::writeFile(copyPath.toStdString(), ks::test::readFile(bundledTextDataset().toStdString()));
    }

    // A fresh engine over a fresh item (its spectrum `p` at index `si`,
    // its chromatogram `c`), with `mass`, `copyPath`, `mz` (the spectrum's
    // middle) and `dropItem()`.
    void freshItem()
    {
        // Script objects first, then the item, as the fixture ends.
        engine = std::make_unique<QScriptEngine>();
        delete item;
        TIonvaleObjectFactory factory;
        factory.registerObjects(QStringLiteral("Ionvale"), engine.get());
        factory.registerObjects(QStringLiteral("MassItem"), engine.get());
        item = import(bundledTextDataset(), kTextProviderId);
        publish("x", item);
        QScriptValue global = engine->globalObject();
        global.setProperty("plugin", engine->newQObject(plugin.get()));
        global.setProperty("copyPath", copyPath);
        global.setProperty("dropItem", engine->newFunction(dropItem, &item));
        run("var mass = Ionvale(plugin); var it = MassItem(x); var si = it.plot(0).type == 2 ? 0 : 1;"
            "var p = it.plot(si), c = it.plot(1 - si), pid = p.id;"
            "var mz = (p.fullScale.horizontal.from + p.fullScale.horizontal.to) / 2;"
            "it.elementalComp.settings.elements = [{symbol: 'C', min: 0, max: 20}];");
        run(kTraps);
        plotId = QUuid(run("pid").toString());
    }

    // `statement` (with `v`, the trapped value) after `object` is made,
    // the action run before it (stale) or at the reading `fireAt`.
    Outcome attempt(const QString& object, const QString& plain, const QString& statement, const QString& readBack,
                    Action action, int fireAt, bool stale)
    {
        freshItem();
        const QString script =
            QString("var o = %1; var v = trap(%2); var error = '', result;"
                    "if (%3) (%4)();"
                    "reads = 0; fired = false; fireAt = %5; act = %4;"
                    "try { result = (function () { return %6; })(); } catch (e) { error = e.message; }"
                    "var outcome = { error: error, fired: fired, reads: reads };"
                    "act = function () {}; fireAt = 0;"
                    "outcome.after = (function () {"
                    "    try { return dump(%7, 0); } catch (e) { return 'error ' + e.message; } })();"
                    "JSON.stringify(outcome)")
                .arg(object, plain, stale ? "true" : "false", actionScript(action), QString::number(fireAt),
                     statement, readBack);
        const QJsonObject o = QJsonDocument::fromJson(run(script).toString().toUtf8()).object();
        Outcome out;
        out.error = o.value("error").toString();
        out.after = o.value("after").toString();
        out.fired = o.value("fired").toBool();
        out.reads = o.value("reads").toInt();
        out.itemGone = item == nullptr;
        out.plotGone = out.itemGone || !item->plot(plotId, false);
        return out;
    }

    // Every action at every reading of the value, each against what the
    // same value gives without script code and a stale object gives.
    void check(const QString& name, const QString& object, const QString& plain, const QString& statement,
               const QString& readBack, Target target, int engineReads, const QString& plotGone = QString(),
               const QString& itemGone = QString())
    {
        SCOPED_TRACE(name.toStdString());
        const Outcome plainOutcome = attempt(object, plain, statement, readBack, Action::None, 0, false);
        for (Action action : {Action::DeletePlot, Action::DeleteItem, Action::ReopenDataset}) {
            // Only where the engine reads the value before the call runs.
            const Outcome stale =
                engineReads > 0 ? attempt(object, plain, statement, readBack, action, 0, true) : Outcome();
            for (int at = 1; at <= plainOutcome.reads; ++at) {
                SCOPED_TRACE(QString("%1 at reading %2").arg(actionName(action)).arg(at).toStdString());
                const Outcome o = attempt(object, plain, statement, readBack, action, at, false);
                ASSERT_TRUE(o.fired);
                const bool gone = target == Target::Plot ? o.plotGone : target == Target::Item && o.itemGone;
                if (!gone) {
                    EXPECT_EQ(o.error, plainOutcome.error);
                    EXPECT_EQ(o.after, plainOutcome.after);
                } else if (at <= engineReads) {
                    EXPECT_EQ(o.error, stale.error);
                    EXPECT_EQ(o.after, stale.after);
                } else {
                    const QString own = action == Action::DeleteItem ? itemGone : plotGone;
                    EXPECT_EQ(o.error, own.isEmpty() ? "Invalid Object" : own);
                }
            }
        }
    }

    TCanvasMass* item = nullptr;
    QUuid plotId;
    QString copyPath;
};

// The classes a script meets from the plug-in object, the item and a plot,
// found by reading every property (and the information tree's entries).
std::map<std::string, const QMetaObject*> classesMet(QScriptEngine& engine)
{
    std::map<std::string, const QMetaObject*> met;
    QSet<QObject*> seen;
    std::vector<QScriptValue> pending;
    for (const Receiver& r : kReceivers)
        pending.push_back(engine.evaluate(r.object));
    while (!pending.empty()) {
        const QScriptValue value = pending.back();
        pending.pop_back();
        if (value.isArray()) {
            const quint32 n = value.property("length").toUInt32();
            for (quint32 i = 0; i < n; ++i)
                pending.push_back(value.property(i));
            continue;
        }
        QObject* object = value.toQObject();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        const QMetaObject* meta = object->metaObject();
        met[meta->className()] = meta;
        for (int i = 0; i < meta->propertyCount(); ++i)
            if (meta->property(i).isReadable())
                pending.push_back(value.property(QString::fromLatin1(meta->property(i).name())));
    }
    return met;
}

TEST_F(ScriptReentry, EveryValueReadBeforeWhatTheCallActsOn)
{
    freshItem();
    // The index after the spectrum's is no plot once it is deleted.
    ASSERT_EQ(run("si").toInt32(), 1);
    const std::map<std::string, const QMetaObject*> met = classesMet(*engine);
    std::map<std::string, const Receiver*> receivers;
    for (const Receiver& r : kReceivers)
        receivers[r.className] = &r;
    for (const auto& entry : met)
        EXPECT_EQ(receivers.count(entry.first), 1u) << "a class without a case: " << entry.first;

    QSet<QString> slotsCalled;
    for (const SlotCall& s : kSlots) {
        slotsCalled.insert(QString("%1.%2").arg(s.className, s.slot));
        if (!s.call)
            continue;
        const QString call = QString(s.call).replace("V", "v");
        check(QString("%1.%2: %3").arg(s.className, s.slot, s.call), "null", s.plain, call, "result", s.target,
              s.engineReads, s.plotGone, s.itemGone);
    }

    for (const auto& entry : met) {
        const QMetaObject* meta = entry.second;
        const Receiver* receiver = receivers.count(entry.first) ? receivers[entry.first] : nullptr;
        if (!receiver)
            continue;
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal)
                continue;
            const QString name = QString("%1.%2").arg(entry.first.c_str(), method.name().constData());
            EXPECT_TRUE(slotsCalled.contains(name)) << "a slot without a case: " << name.toStdString();
        }
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.isWritable())
                continue;
            const std::string prop = property.name();
            const std::string key = entry.first + "." + prop;
            QString plain;
            int engineReads = 1;
            switch (property.userType()) {
            case QMetaType::Int: plain = "3"; break;
            case QMetaType::Double: plain = "2"; break;
            case QMetaType::Bool:
                plain = "true";
                engineReads = 0;
                break;
            default:
                if (kPlainValues.count(key))
                    plain = kPlainValues.at(key);
                else if (kPlainValues.count(prop))
                    plain = kPlainValues.at(prop);
                engineReads = property.userType() == QMetaType::QString ? 1 : 0;
            }
            if (plain.isEmpty()) {
                ADD_FAILURE() << "a property without a value: " << key;
                continue;
            }
            const QString access = QString("o.%1").arg(prop.c_str());
            check(QString::fromStdString(key), receiver->object, plain, access + " = v", access, receiver->target,
                  engineReads);
        }
    }
    engine = std::make_unique<QScriptEngine>();
    delete item;
    item = nullptr;
}

// The match settings' record takes values past its item (reads answer
// it), but one whose item went while the value was read stays as it was.
TEST_F(ScriptReentry, MatchSettingsKeptWhenTheItemWentWhileTheValueWasRead)
{
    freshItem();
    run("var ms = it.molMatch.settings, before = ms.scoreThreshold, n = 0;"
        "var v = { valueOf: function () { if (++n === 2) dropItem(); return 0.25; } };");
    EXPECT_EQ(error("ms.scoreThreshold = v"), "Invalid Object");
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(run("ms.scoreThreshold === before && before !== 0.25").toBool());
    EXPECT_EQ(run("ms.scoreThreshold = 0.5; ms.scoreThreshold").toNumber(), 0.5);
    engine = std::make_unique<QScriptEngine>();
}

}  // namespace
