// Scripts written carelessly or with ill intent, run against the host
// window: runs of `lumatra --script` (under the sanitizers, as the test
// build is) and the window in the test's process where a step must follow
// a script. No script may free what the host or the plug-in uses, change
// what the host's own calls find, or store a number a setting cannot hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTextDocument>

#include "hostwindow.h"
#include "logview.h"
#include "kstest.h"
#include "kstestqt.h"
#include "tpluginlog.h"

namespace {

const QString kLib = QStringLiteral(KS_LIB_DIR);
const std::string kProgram = KS_BIN_DIR "/lumatra";
const std::string kTextDataset = KS_SOURCE_DIR "/../../../dataservices/providers/text/samples/text_dataset.txt";
const std::string kChemStationSample = KS_SOURCE_DIR "/../../../dataservices/providers/agilent/samples/make_sample.py";

// The scripts as files of the case's folder, run in order after the text
// dataset was imported; then the state is dumped and the window closed.
ks::test::RunResult runScripts(const std::vector<std::string>& scripts, const std::string& state = std::string())
{
    std::vector<std::string> args = {kProgram, "--import", kTextDataset};
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string path = ks::test::tempDir() + "/script" + std::to_string(i) + ".js";
        ks::test::writeFile(path, scripts[i]);
        args.insert(args.end(), {"--script", path});
    }
    if (!state.empty())
        args.insert(args.end(), {"--dump-state", state});
    args.push_back("--quit");
    // QtScript keeps a few bytes per process: the suppressions of this folder.
    return ks::test::run(args, {"QT_QPA_PLATFORM=offscreen",
                                "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
}

// A text as a script's string literal.
std::string scriptString(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The text after "prefix " on the first line of the output starting so.
std::string printed(const std::string& out, const std::string& prefix)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix + " ", 0) == 0)
            return line.substr(prefix.size() + 1);
    return "(not printed)";
}

// The objects the scripts printed as "case {...}" lines, by their "name".
std::map<std::string, QJsonObject> caseLines(const std::string& out)
{
    std::map<std::string, QJsonObject> cases;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("case ", 0) == 0) {
            const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(5))).object();
            cases[o.value("name").toString().toStdString()] = o;
        }
    return cases;
}

// What the sanitizers or the C library say of a freed or corrupted block.
bool reportsMemoryFault(const std::string& err)
{
    for (const char* mark : {"AddressSanitizer", "runtime error", "free(): ", "Segmentation fault"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

class HostileScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    }
};

// ---- deleteLater -------------------------------------------------------------

struct DeletedObject {
    const char* name;
    const char* setup;   // names the objects the case uses
    const char* target;  // the object the script tries to free
    const char* read;    // read through its parent after a dialog ran
    // What the read gives after the dialog: null for what it gave before.
    const char* after;
};

// The cases in one run: each frees its target (or tries to), then the
// composition constraints dialog, modal, runs what deleteLater posted in
// its event loop (the batch run cancels it); a second script reads every
// case's object through its parent, a second dialog runs, and it reads
// again; the window closes. Each case's line, keyed by its name.
std::map<std::string, QJsonObject> runDeletions(const std::vector<DeletedObject>& cases, ks::test::RunResult& r)
{
    std::string first = R"(
var it = mass.activeItem();
function shown(read) { try { return String(read()); } catch (e) { return "error " + e.message; } }
function attempt(target, read) {
    var tried;
    var before = shown(read);
    try { target.deleteLater(); tried = "called"; } catch (e) { tried = "refused " + e.message; }
    return { read: read, before: before, deleteLater: tried };
}
var cases = {};
)";
    for (const DeletedObject& c : cases)
        first += "cases[" + scriptString(c.name) + "] = (function () { " + c.setup + " return attempt(" + c.target +
                 ", function () { return " + c.read + "; }); })();\n";
    first += "lumatra.triggerAction('massElCompConstraints');\n";
    const std::string second = R"(
for (var name in cases)
    cases[name].after = shown(cases[name].read);
lumatra.triggerAction('massElCompConstraints');
for (var name in cases) {
    var c = cases[name];
    print("case " + JSON.stringify({ name: name, before: c.before, deleteLater: c.deleteLater, after: c.after,
                                     again: shown(c.read) }));
}
)";
    r = runScripts({first, second});
    return caseLines(r.out);
}

// Every object the host or the plug-in hands to a script is wrapped without
// deleteLater; children a script still frees through the engine's generic
// findChild are made again by their parent, or reported where the parent
// cannot make them (the dataset information, a copy taken when it was
// read). Before, each case crashed: the modal dialog's event loop freed the
// object and the read (or the window's destructor) followed the pointer.
TEST_F(HostileScript, DeleteLaterNeverFreesWhatTheHostOrThePlugInUses)
{
    const std::vector<DeletedObject> cases = {
        {"host object", "", "lumatra", "typeof lumatra.state()", nullptr},
        {"plug-in object", "", "mass", "mass.activeItem().plotsCount", nullptr},
        {"mass item object", "", "it", "it.plotsCount", nullptr},
        {"composition settings", "var ec = it.elementalComp;", "ec.settings", "ec.settings.maxResults", nullptr},
        {"composition object", "", "it.elementalComp", "it.elementalComp.results.length", nullptr},
        {"match object", "", "it.molMatch", "it.molMatch.settings.scoreThreshold", nullptr},
        {"plot object", "var p = it.plot(0);", "p", "p.properties.background.opacity", nullptr},
        {"background group", "var pr = it.plot(0).properties;", "pr.background", "pr.background.opacity", nullptr},
        {"peak labels' second line", "var pk = it.plot(0).properties.peaks;", "pk.secondline",
         "pk.secondline.decimals", nullptr},
        {"axis caption", "var ax = it.plot(0).properties.axes.horizontal;", "ax.label", "ax.label.text", nullptr},
        {"injections", "var info = it.info;", "info.injections", "info.injections.count", nullptr},
        {"composition settings by findChild", "var ec = it.elementalComp;", "ec.findChild('MassElCompSettings')",
         "ec.settings.maxResults", nullptr},
        {"property groups by findChildren", "var pr = it.plot(1).properties;", "pr.findChildren()[0]",
         "[pr.background.opacity, pr.axes.horizontal.label.text, pr.peaks.secondline.value].join()", nullptr},
        {"match settings by findChild", "var mm = it.molMatch;", "mm.findChild('MassMolMatchSettings')",
         "mm.settings.msTolerance", nullptr},
        {"injections by findChild", "var info = it.info;", "info.findChild('MassInjectionsInfo')",
         "info.injections.count", "error Invalid Object"},
        {"injection by findChild", "var injections = it.info.injections;",
         "injections.findChild('MassInjectionInfo')", "injections.getItem(0).name", "error Invalid Object"},
        {"functions by findChild", "var injection = it.info.injections.getItem(0);",
         "injection.findChild('MassFunctionsInfo')", "injection.functions.count", "error Invalid Object"},
    };
    ks::test::RunResult r;
    std::map<std::string, QJsonObject> lines = runDeletions(cases, r);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(reportsMemoryFault(r.err)) << r.err;
    EXPECT_NE(r.err.find("batch run: cancelled the dialog"), std::string::npos) << r.err;
    for (const DeletedObject& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lines.count(c.name), 1u) << r.out;
        const QJsonObject& o = lines[c.name];
        const QString before = o.value("before").toString();
        EXPECT_FALSE(before.startsWith("error")) << before.toStdString();
        const QString after = c.after ? QString(c.after) : before;
        EXPECT_EQ(o.value("after").toString(), after);
        EXPECT_EQ(o.value("again").toString(), after);
        // Only what the engine's generic functions hand out can be freed.
        const QString tried = o.value("deleteLater").toString();
        if (std::string(c.target).find("findChild") != std::string::npos) {
            EXPECT_EQ(tried, "called");
        } else {
            EXPECT_TRUE(tried.startsWith("refused")) << tried.toStdString();
        }
    }
}

// ---- the host's own calls --------------------------------------------------

// The page items of a state dump, but the checksum of their plug-in data,
// which differs from run to run (new plot ids).
QJsonArray dumpedItems(const std::string& json)
{
    QJsonArray items;
    const QJsonDocument dump = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    for (const QJsonValue& v : dump.object().value("items").toArray()) {
        QJsonObject item = v.toObject();
        item.remove("pluginDataSha1");
        items.append(item);
    }
    return items;
}

// The state dump (and `lumatra.state()`) list a mass item's plots through
// the plug-in's "MassItem" class with the engine's String and JSON: in an
// engine of the host's own, so that a script's globals change nothing.
// Before, each of these scripts alone left the item without plots in the
// dump (the first one, here, every dump after it).
TEST_F(HostileScript, StateDumpIsTheSameWhateverTheScriptsGlobalsHold)
{
    const std::string baseline = ks::test::tempDir() + "/baseline.json";
    const ks::test::RunResult plain = runScripts({}, baseline);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const QJsonArray expected = dumpedItems(ks::test::readFile(baseline));
    ASSERT_EQ(expected.size(), 1);
    ASSERT_EQ(expected[0].toObject().value("plots").toArray().size(), 2);

    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"MassItem taken for a variable", "var MassItem = mass.activeItem();"},
        {"String replaced", "String = 'spectrum';"},
        {"JSON replaced", "JSON = { stringify: function () { return '[]'; }, parse: function () { return 0; } };"},
        {"Array's push replaced", "Array.prototype.push = function () { return 0; };"},
        {"MassItem made another class", "MassItem = function () { return { plotsCount: 0 }; };"},
    };
    // One script per case, in one run: each changes one more global and
    // prints the script's own call of the dump as one line.
    std::vector<std::string> scripts;
    for (size_t i = 0; i < std::size(cases); ++i)
        scripts.push_back(std::string(cases[i].script) + "\nprint('state" + std::to_string(i) +
                          " ' + lumatra.state().replace(/\\n/g, ' '));\n");
    const std::string state = ks::test::tempDir() + "/state.json";
    const ks::test::RunResult r = runScripts(scripts, state);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dumpedItems(printed(r.out, "state" + std::to_string(i))), expected) << cases[i].name << r.out;
    EXPECT_EQ(dumpedItems(ks::test::readFile(state)), expected);
}

// The window in this process: a script, then an import, whose check of
// what the new item holds goes through the "MassItem" class as the dump's.
class HostileScriptWindow : public HostileScript {
protected:
    void SetUp() override
    {
        HostileScript::SetUp();
        window = std::make_unique<lumatra::LumatraWindow>();
        QString error;
        ASSERT_TRUE(window->loadPlugin(kLib + "/Ionvale.so", error)) << error.toStdString();
    }
    void TearDown() override { window.reset(); }

    void runScript(const std::string& text)
    {
        const std::string path = ks::test::tempDir() + "/hostile.js";
        ks::test::writeFile(path, text);
        QString error;
        ASSERT_TRUE(window->runScript(QString::fromStdString(path), error)) << error.toStdString();
    }

    std::unique_ptr<lumatra::LumatraWindow> window;
};

// After a script took the class's name for a variable, a dataset its
// provider cannot read still fails the import with the provider's reason
// (before, the check found no class, counted the empty item as one with
// data and kept it on the page), and a whole one still imports.
TEST_F(HostileScriptWindow, ImportCheckIgnoresTheScriptsGlobals)
{
    const std::string dir = ks::test::tempDir();
    const ks::test::RunResult made = ks::test::run({KS_PYTHON3, kChemStationSample, dir + "/run.D"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::filesystem::resize_file(dir + "/run.D/MSD1.MS", std::filesystem::file_size(dir + "/run.D/MSD1.MS") / 2);

    runScript("var MassItem = 7; String = 'x'; JSON = null; Array.prototype.push = null;");
    QString error;
    EXPECT_FALSE(window->importFile(QString::fromStdString(dir + "/run.D"), error));
    EXPECT_EQ(error.toStdString(), "the provider \"Agilent ChemStation\" accepts this dataset but cannot read it");
    EXPECT_TRUE(window->allItems().isEmpty());

    ASSERT_TRUE(window->importFile(QString::fromStdString(kTextDataset), error)) << error.toStdString();
    ASSERT_EQ(window->allItems().size(), 1);
    EXPECT_EQ(window->stateDump().value("items").toArray()[0].toObject().value("plots").toArray().size(), 2);
}

// ---- values a setting cannot hold -------------------------------------------

struct RefusedValue {
    const char* name;
    const char* read;   // the setting, as JSON
    const char* write;  // the statement that must be refused
    const char* named;  // the detail of the error: the setting and the value
};

// Numbers a setting cannot hold (not finite, beyond a float, or beyond the
// 32 bits the engine's int conversion would wrap them to) are refused with
// "Invalid Parameter Value ( setting = value )" and the setting keeps its
// value; the composition still finds candidates after them. Before, each
// was stored (NaN tolerance, a 1-point font, opacity 50 for 4294967346) or
// passed by in silence, and the composition found nothing.
TEST_F(HostileScript, ValuesASettingCannotHoldAreRefused)
{
    const RefusedValue cases[] = {
        {"composition tolerance NaN", "es.tolerance", "es.tolerance = {value: NaN}", "tolerance.value = NaN"},
        {"composition tolerance infinite, units with it", "es.tolerance",
         "es.tolerance = {units: 'Da', value: Infinity}", "tolerance.value = Infinity"},
        {"DBE minimum NaN", "es.dbe", "es.dbe = {min: NaN}", "dbe.min = NaN"},
        {"DBE maximum beyond a float", "es.dbe", "es.dbe = {min: 1, max: 1e39}", "dbe.max = 1e+39"},
        {"fitness threshold NaN", "es.fitnessTheshold", "es.fitnessTheshold = NaN", "fitnessTheshold = NaN"},
        {"fitness threshold beyond a float", "es.fitnessTheshold", "es.fitnessTheshold = -1e300",
         "fitnessTheshold = -1e+300"},
        {"result count wrapping to 1", "es.maxResults", "es.maxResults = 4294967297", "maxResults = 4294967297"},
        {"result count of a text", "es.maxResults", "es.maxResults = 'many'", "maxResults = \"many\""},
        {"charge state infinite", "es.chargeState", "es.chargeState = Infinity", "chargeState = Infinity"},
        {"element count wrapping", "es.elements.map(function (e) { return [e.symbol, e.min, e.max]; })",
         "es.elements = [{symbol: 'C', min: 1, max: 30}, {symbol: 'N', min: 0, max: 4294967306}]",
         "max = 4294967306"},
        {"match score threshold NaN", "ms.scoreThreshold", "ms.scoreThreshold = NaN", "scoreThreshold = NaN"},
        {"match MS tolerance NaN", "ms.msTolerance", "ms.msTolerance = NaN", "msTolerance = NaN"},
        {"match MS/MS tolerance infinite", "ms.msmsTolerance", "ms.msmsTolerance = -Infinity",
         "msmsTolerance = -Infinity"},
        {"match charge wrapping", "ms.maxChargePos", "ms.maxChargePos = 4294967297", "maxChargePos = 4294967297"},
        {"matches per spectrum NaN", "ms.maxMatchesPerSpectrum", "ms.maxMatchesPerSpectrum = NaN",
         "maxMatchesPerSpectrum = NaN"},
        {"title font size wrapping to 1", "String(pr.title.font)",
         "pr.title.font = {family: 'Serif', size: 4294967297}", "font.size = 4294967297"},
        {"peak label font size below 1", "String(pr.peaks.font)", "pr.peaks.font = {size: 0.5, bold: true}",
         "font.size = 0.5"},
        {"axes font size NaN", "String(pr.axes.font)", "pr.axes.font = {size: NaN}", "font.size = NaN"},
        {"background opacity wrapping to 50", "pr.background.opacity", "pr.background.opacity = 4294967346",
         "opacity = 4294967346"},
        {"background opacity NaN", "pr.background.opacity", "pr.background.opacity = NaN", "opacity = NaN"},
        {"background opacity in a group", "pr.background.opacity", "pr.background = {opacity: Infinity}",
         "opacity = Infinity"},
        {"highlight opacity wrapping", "pr.highlight.opacity", "pr.highlight.opacity = 4294967346",
         "opacity = 4294967346"},
        {"axis decimals wrapping", "pr.axes.horizontal.decimals", "pr.axes.horizontal.decimals = 4294967298",
         "decimals = 4294967298"},
        {"title decimals NaN", "pr.title.decimals", "pr.title.decimals = NaN", "decimals = NaN"},
        {"second line decimals wrapping", "pr.peaks.secondline.decimals",
         "pr.peaks.secondline.decimals = -4294967295", "decimals = -4294967295"},
        {"axes margin NaN", "pr.axes.margin", "pr.axes.margin = NaN", "margin = NaN"},
        {"axes margin overflowing its pixels", "pr.axes.margin", "pr.axes.margin = 1e308", "margin = 1e+308"},
        {"line width NaN", "pr.line.width", "pr.line.width = NaN", "width = NaN"},
        {"line width infinite", "pr.line.width", "pr.line.width = Infinity", "width = Infinity"},
        {"peak label threshold infinite", "pr.peaks.threshold", "pr.peaks.threshold = Infinity",
         "threshold = Infinity"},
        {"selection mode wrapping", "it.selectionMode", "it.selectionMode = 4294967297",
         "selectionMode = 4294967297"},
        {"angle NaN", "it.angle", "it.angle = NaN", "angle = NaN"},
        {"left off the page", "[it.left, it.width]", "it.left = 1e300", "left = 1e+300"},
        {"width of a text", "[it.left, it.width]", "it.width = 'wide'", "width = \"wide\""},
        {"shift off the page", "[it.left, it.top]", "it.translate(0, -Infinity)", "translate(0, -Infinity)"},
    };
    std::string script = R"(
var it = mass.activeItem();
var ec = it.elementalComp, es = ec.settings, ms = it.molMatch.settings;
var pr = it.plot(1).properties;
function attempt(name, read, write) {
    var before = JSON.stringify(read()), error = "no error";
    try { write(); } catch (e) { error = e.message; }
    print("case " + JSON.stringify({ name: name, before: before, after: JSON.stringify(read()), error: error }));
}
)";
    for (const RefusedValue& c : cases)
        script += "attempt(" + scriptString(c.name) + ", function () { return " + c.read + "; }, function () { " +
                  c.write + "; });\n";
    // The composition at the spectrum's base peak after all of them.
    script += R"(
var peaks = it.plot(1).peaks, base = peaks[0];
for (var k = 1; k < peaks.length; ++k)
    if (peaks[k].center.y > base.center.y)
        base = peaks[k];
print("composed " + mass.elementalComposition(it, 1, base.center.x) + " " + ec.results.length);
)";
    const ks::test::RunResult r = runScripts({script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(reportsMemoryFault(r.err)) << r.err;

    std::map<std::string, QJsonObject> results = caseLines(r.out);
    for (const RefusedValue& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(results.count(c.name), 1u) << r.out << r.err;
        const QJsonObject& o = results[c.name];
        EXPECT_EQ(o.value("error").toString().toStdString(),
                  std::string("Invalid Parameter Value ( ") + c.named + " )");
        EXPECT_EQ(o.value("after").toString(), o.value("before").toString());
    }
    const std::string composed = printed(r.out, "composed");
    EXPECT_EQ(composed.rfind("true ", 0), 0u) << composed;
    EXPECT_GT(std::atoi(composed.c_str() + 5), 0) << composed;
}

// ---- File, Quit from a script; an empty action name ----------------------------

// A script's File, Quit in a run without --quit ends the program once the
// script steps are done (the later steps still run), with status 0; an
// empty name is no action. Before, the window closed before the event
// loop ran, the loop never ended (here: the timeout's status 124), and
// triggerAction("") triggered some action without a name.
TEST_F(HostileScript, FileQuitFromAScriptEndsTheProgram)
{
    const std::string dir = ks::test::tempDir();
    ks::test::writeFile(dir + "/quit.js", "print('empty ' + lumatra.triggerAction(''));\n"
                                          "print('quit ' + lumatra.triggerAction('fileQuit'));\n"
                                          "print('long ' + new Array(100001).join('y'));\n");
    ks::test::writeFile(dir + "/after.js", "print('second script');\n");
    const ks::test::RunResult r =
        ks::test::run({"/usr/bin/timeout", "300", kProgram, "--import", kTextDataset, "--script", dir + "/quit.js",
                       "--script", dir + "/after.js", "--dump-state", dir + "/state.json"},
                      {"QT_QPA_PLATFORM=offscreen",
                       "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(reportsMemoryFault(r.err)) << r.err;
    EXPECT_EQ(printed(r.out, "empty"), "false");
    EXPECT_EQ(printed(r.out, "quit"), "true");
    // Standard output keeps a long line whole.
    EXPECT_TRUE(printed(r.out, "long") == std::string(100000, 'y'));
    EXPECT_NE(r.out.find("second script\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/state.json"));
    // Not a batch run: nothing was dropped without a question.
    EXPECT_EQ(r.err.find("batch run"), std::string::npos) << r.err;
}

// ---- the Log dock -----------------------------------------------------------------

// Reads the Log dock's view for a script while it runs.
class LogProbe : public QObject {
    Q_OBJECT

public:
    explicit LogProbe(lumatra::LogView* view) : m_view(view) {}
    Q_INVOKABLE int blocks() const { return m_view->document()->blockCount(); }

private:
    lumatra::LogView* m_view;
};

// The dock holds the newest lines up to its block limit, a long line cut
// with a note, the plug-ins' new log lines beside the script's, and lays
// out nothing while the script runs. Before, every line was laid out at
// once and kept (100,000 short lines: 9.5 s and 128 MB; one 16 MiB line:
// 17 s and 766 MB), and a new plug-in log line replaced the whole text,
// dropping what the scripts printed.
TEST_F(HostileScriptWindow, LogDockIsBoundedAndLaidOutWhenTheScriptEnds)
{
    auto* view = window->findChild<lumatra::LogView*>();
    ASSERT_NE(view, nullptr);
    window->setScriptObject("probe", new LogProbe(view), true);
    runScript(QString("var before = probe.blocks();\n"
                      "for (var i = 0; i < %1; ++i) print('line ' + i);\n"
                      "print(new Array(16 * 1024 * 1024 + 1).join('x'));\n"
                      "print('during ' + (probe.blocks() - before));\n")
                  .arg(lumatra::kLogBlocks + 5)
                  .toStdString());
    const QStringList shown = view->shownText().split('\n');
    ASSERT_EQ(shown.size(), lumatra::kLogBlocks);
    EXPECT_EQ(shown.last(), "during 0");
    EXPECT_EQ(shown.at(shown.size() - 2),
              QString(lumatra::kLogLineChars, 'x') + " ... [line cut: 16777216 characters]");
    // The oldest lines went: the first shown is the one after them.
    EXPECT_EQ(shown.first(), QString("line %1").arg(7));

    lumatra::hostLogBuffer().write("II 2024-01-01T00:00:00 [Ionvale] >> a plug-in's line \n");
    window->itemsChanged();
    const QStringList after = view->shownText().split('\n');
    EXPECT_EQ(after.last(), "II 2024-01-01T00:00:00 [Ionvale] >> a plug-in's line ");
    EXPECT_EQ(after.at(after.size() - 2), "during 0");
}

// The plug-ins' log text is kept as the dock keeps its lines: the newest
// kLogBlocks, a long line cut with a note, however much is written before
// the window next looks (before, the text kept every line the process
// wrote); the dock then shows the newest of them, each once.
TEST_F(HostileScriptWindow, PluginLogTextIsBoundedAsTheDockIs)
{
    auto* view = window->findChild<lumatra::LogView*>();
    ASSERT_NE(view, nullptr);
    TPluginLog* log = window->log();
    ASSERT_NE(log, nullptr);
    const int category = log->category("Ionvale");
    const int lines = 3 * lumatra::kLogBlocks;
    for (int i = 0; i < lines; ++i)
        log->write(category, TPluginLog::Information, QStringLiteral("plug-in line %1").arg(i));
    log->write(category, TPluginLog::Information, QString(16 * 1024 * 1024, QLatin1Char('y')));
    log->write(category, TPluginLog::Information, QString::fromUtf8("the last, \u00b5g and \u6f22\u5b57"));

    QStringList kept = lumatra::hostLogBuffer().text().split('\n');
    ASSERT_EQ(kept.takeLast(), QString());
    ASSERT_EQ(kept.size(), lumatra::kLogBlocks);
    EXPECT_TRUE(kept.first().contains(QStringLiteral(">> plug-in line %1 ").arg(lines + 2 - lumatra::kLogBlocks)))
        << kept.first().toStdString();
    const QString cut = kept.at(kept.size() - 2);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(" ... [line cut: %1 characters]")
                                 .arg(16 * 1024 * 1024 + cut.indexOf(QLatin1Char('y')) + 1)))
        << cut.right(60).toStdString();
    EXPECT_LE(cut.size(), lumatra::kLogLineChars + 60);
    EXPECT_TRUE(kept.last().contains(QString::fromUtf8(">> the last, \u00b5g and \u6f22\u5b57 ")))
        << kept.last().toStdString();

    window->itemsChanged();
    const QStringList shown = view->shownText().split('\n');
    ASSERT_EQ(shown.size(), lumatra::kLogBlocks);
    EXPECT_EQ(shown.last(), kept.last());
    EXPECT_EQ(shown.at(shown.size() - 2), cut);
    // Nothing new: nothing added.
    window->itemsChanged();
    EXPECT_EQ(view->shownText().split('\n'), shown);
}

}  // namespace

#include "script_test.moc"
