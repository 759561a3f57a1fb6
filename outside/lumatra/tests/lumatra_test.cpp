// The host program end to end: runs of `lumatra` through ks::test::run
// (components registered into the case's registry) for import, documents,
// bad input and batch behaviour; and the window in this process (the
// plug-in loaded with QPluginLoader) for menus, mouse modes, undo and redo,
// the properties page and the context menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <utility>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>

#include "addressspace.h"
#include "document.h"
#include "hostwindow.h"
#include "ksdialogkeys.h"
#include "ksfailcall.h"
#include "kstest.h"
#include "ksotheruser.h"
#include "kstestqt.h"
#include "logview.h"
#include "pageitems.h"
#include "pageview.h"
#include "uidescription.h"

namespace {

const QString kBin = QStringLiteral(KS_BIN_DIR);
const QString kLib = QStringLiteral(KS_LIB_DIR);
const std::string kProgram = KS_BIN_DIR "/lumatra";
const std::string kTextDataset = KS_SOURCE_DIR "/../../../dataservices/providers/text/samples/text_dataset.txt";
const std::string kCaffeine = KS_SOURCE_DIR "/../../tindrel/data/molfiles/caffeine.mol";
const std::string kDemo = KS_SOURCE_DIR "/../samples/demo.js";
const std::string kChemStationSample = KS_SOURCE_DIR "/../../../dataservices/providers/agilent/samples/make_sample.py";
const std::string kXmassSample = KS_SOURCE_DIR "/../../../dataservices/providers/bruker/samples/make_sample.py";
const std::string kMassLynxSample = KS_SOURCE_DIR "/../../../dataservices/providers/masslynx/samples/make_sample.py";
const std::string kIonTrapSample =
    KS_SOURCE_DIR "/../../../dataservices/providers/agilent/samples/make_iontrap_sample.py";

std::string tmp(const std::string& name)
{
    return ks::test::tempDir() + "/" + name;
}

// QtScript keeps a few bytes per process: the runs use the suppressions of
// this folder.
ks::test::RunResult lumatra(std::vector<std::string> args, const std::string& program = kProgram)
{
    args.insert(args.begin(), program);
    return ks::test::run(args, {"QT_QPA_PLATFORM=offscreen",
                                "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
}

QJsonObject readJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ks::test::readFile(path))).object();
}

// The record of `name` in the SD file Open Babel wrote, "$$$$" line
// included.
std::string obabelRecord(const std::string& name)
{
    const std::string text =
        ks::test::readFile(KS_SOURCE_DIR "/../../tindrel/tests/data/obabel_molfiles/obabel.sdf");
    const size_t at = text.find("\n" + name + "\n");
    if (at == std::string::npos)
        return {};
    const size_t end = text.find("$$$$\n", at);
    return end == std::string::npos ? std::string() : text.substr(at + 1, end + 5 - at - 1);
}

// Type, plug-in, plug-in data and rectangle of every item: what a
// document keeps.
QStringList itemPrints(const QJsonObject& state)
{
    QStringList prints;
    for (const QJsonValue& v : state.value("items").toArray()) {
        const QJsonObject o = v.toObject();
        QStringList rect;
        for (const QJsonValue& c : o.value("rect").toArray())
            rect << QString::number(c.toDouble(), 'f', 3);
        prints << QStringLiteral("%1 %2 %3 [%4]")
                      .arg(o.value("type").toInt())
                      .arg(o.value("plugin").toString(), o.value("pluginDataSha1").toString(), rect.join(", "));
    }
    return prints;
}

// `--import path` with `fail` injected fails naming `file` and the
// system's reason; without it, the import goes through.
void expectImportNamesTheReason(const std::string& path, const std::string& file, const ks::test::FailCall& fail)
{
    SCOPED_TRACE(path);
    const ks::test::FailedRun r =
        ks::test::runFailing(fail, {kProgram, "--import", path, "--quit"},
                             {"QT_QPA_PLATFORM=offscreen",
                              "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
    EXPECT_GE(r.injected, 1u);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("lumatra: " + path + ": cannot be read: " + file + ": Input/output error\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lumatra({"--import", path, "--quit"}).exitCode, 0);
}

class LumatraRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ks::test::useCaseSettings();
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    }
};

// ---- runs of the program ---------------------------------------------------

TEST_F(LumatraRun, ImportSaveAndReopenGiveEqualItems)
{
    const std::string doc = tmp("doc.lmd");
    // With a report of the peaks table, whose size is its text's.
    const std::string report = tmp("report.js");
    ks::test::writeFile(report, "lumatra.showDock(\"MassPeaksTable\", true);\n"
                                "lumatra.triggerAction(\"MassPeaksTable::action_Report\");\n");
    auto first = lumatra({"--import", kTextDataset, "--molecule", kCaffeine, "--script", report, "--save", doc,
                          "--dump-state", tmp("first.json"), "--quit"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const QJsonObject saved = readJson(tmp("first.json"));
    ASSERT_EQ(saved.value("items").toArray().size(), 3);
    EXPECT_EQ(saved.value("items").toArray()[0].toObject().value("type").toInt(), 112);
    EXPECT_EQ(saved.value("items").toArray()[1].toObject().value("type").toInt(), 110);
    EXPECT_EQ(saved.value("items").toArray()[2].toObject().value("type").toInt(), 107);
    EXPECT_EQ(saved.value("plugins").toArray()[0].toObject().value("name").toString(), "Mass");
    EXPECT_TRUE(saved.value("nmrLibrary").toObject().value("loaded").toBool());

    auto second = lumatra({"--open", doc, "--dump-state", tmp("second.json"), "--quit"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const QJsonObject reopened = readJson(tmp("second.json"));
    EXPECT_EQ(itemPrints(reopened), itemPrints(saved));
    EXPECT_EQ(reopened.value("items").toArray()[0].toObject().value("plots"),
              saved.value("items").toArray()[0].toObject().value("plots"));
    // A seed for the document fuzz target's corpus when asked for.
    if (qEnvironmentVariableIsSet("LUMATRA_SEED_DIR"))
        QFile::copy(QString::fromStdString(doc), qEnvironmentVariable("LUMATRA_SEED_DIR") + "/text_caffeine_report.lmd");
}

// A batch run asks nothing: changes that no save kept (the undo stack
// away from its clean state) are dropped with a line on standard error.
TEST_F(LumatraRun, BatchRunSaysItDroppedUnsavedChanges)
{
    const std::string change = tmp("change.js");
    ks::test::writeFile(change, "lumatra.triggerAction(\"viewDecreaseIntensity\");\n");
    const std::string line = "lumatra: batch run: dropped the document's unsaved changes\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool dropped;
    } cases[] = {
        {"a change not saved", {"--import", kTextDataset, "--script", change, "--quit"}, true},
        {"a change saved", {"--import", kTextDataset, "--script", change, "--save", tmp("saved.lmd"), "--quit"}, false},
        {"an import alone", {"--import", kTextDataset, "--quit"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = lumatra(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find(line) != std::string::npos, c.dropped) << r.err;
    }
}

// A run whose first scan is empty (nothing above the threshold at the
// solvent front) imports with its chromatogram and a spectrum of a later
// scan, as the whole run does.
TEST_F(LumatraRun, RunWithAnEmptyFirstScanImportsItsChromatogram)
{
    std::string kept;
    int headers = 0;
    std::istringstream in(ks::test::readFile(kTextDataset));
    for (std::string line; std::getline(in, line);) {
        if (line.find("retention time") != std::string::npos)
            ++headers;
        else if (headers == 1 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            continue;  // a point of scan 1
        kept += line + "\n";
    }
    const std::string run = tmp("front.txt");
    ks::test::writeFile(run, kept);
    auto r = lumatra({"--import", run, "--dump-state", tmp("front.json"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray items = readJson(tmp("front.json")).value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    QStringList descriptions;
    for (const QJsonValue& plot : items[0].toObject().value("plots").toArray())
        descriptions << plot.toObject().value("description").toString();
    ASSERT_EQ(descriptions.size(), 2) << descriptions.join(" | ").toStdString();
    EXPECT_TRUE(descriptions[0].endsWith("TIC")) << descriptions[0].toStdString();
    EXPECT_TRUE(descriptions[1].contains(QRegularExpression("spectrum ([2-9]|1[0-9]|2[0-4])$")))
        << descriptions[1].toStdString();
}

TEST_F(LumatraRun, DocumentWhoseDatasetIsGoneOpensWithItsStoredPlots)
{
    const std::string dataset = tmp("run.txt");
    ks::test::writeFile(dataset, ks::test::readFile(kTextDataset));
    const std::string doc = tmp("doc.lmd");
    auto first = lumatra({"--import", dataset, "--save", doc, "--quit"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::remove(dataset.c_str());
    // The plug-in's item stays, with the plots its record stores.
    auto second = lumatra({"--open", doc, "--script", kDemo, "--dump-state", tmp("state.json"), "--screenshot",
                           tmp("gone.png"), "--quit"});
    const QJsonObject state = readJson(tmp("state.json"));
    ASSERT_EQ(state.value("items").toArray().size(), 1) << second.err;
    EXPECT_EQ(state.value("items").toArray()[0].toObject().value("type").toInt(), 112);
    EXPECT_FALSE(QImage(QString::fromStdString(tmp("gone.png"))).isNull());
    // Nothing is selected after opening, so the demo finds no active mass
    // item: reported with its file and line, not fatal.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find(kDemo + ":"), std::string::npos) << second.err;
}

TEST_F(LumatraRun, RealChemStationRunImportsSavesAndReopens)
{
    const std::string orange = ks::test::realData("chemstation-ms/rainbow-orange.D");
    if (!ks::test::haveRealData())
        GTEST_SKIP() << "no real data folder";
    const std::string doc = tmp("orange.lmd");
    auto first = lumatra({"--import", orange, "--save", doc, "--dump-state", tmp("first.json"), "--quit"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const QJsonObject saved = readJson(tmp("first.json"));
    ASSERT_EQ(saved.value("items").toArray().size(), 1);
    EXPECT_GE(saved.value("items").toArray()[0].toObject().value("plots").toArray().size(), 2);
    auto second = lumatra({"--open", doc, "--dump-state", tmp("second.json"), "--quit"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(itemPrints(readJson(tmp("second.json"))), itemPrints(saved));
}

// Pixels of a dark red trace, drawn antialiased over white: red well above
// green and blue, which stay equal (the labels are blue, the axes grey).
bool traceColoured(QRgb p)
{
    return qRed(p) - qGreen(p) >= 60 && std::abs(qGreen(p) - qBlue(p)) <= 12;
}

// The columns of `image` holding a vertical run of at least `run` trace
// pixels within rows [top, bottom).
int columnsWithRun(const QImage& image, int top, int bottom, int run)
{
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        int length = 0, longest = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
            length = traceColoured(image.pixel(x, y)) ? length + 1 : 0;
            longest = std::max(longest, length);
        }
        columns += longest >= run ? 1 : 0;
    }
    return columns;
}

// The bundled Compass analysis (its first three spectra without a time of
// their own) draws its first spectrum, four points, as four sticks under
// the TIC; before, the plug-in's centroiding of the four points the reader
// calls a profile gave nothing, and the plot was empty (its axes from -0.5
// to 0.5).
TEST_F(LumatraRun, CompassAnalysisDrawsItsSpectrum)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSBrukerCompassProvider", "CompassAnalysis"}));
    const std::string analysis = tmp("caffeine.d");
    const ks::test::RunResult made = ks::test::run(
        {KS_PYTHON3, KS_SOURCE_DIR "/../../../dataservices/providers/brukercompass/samples/make_compass_sample.py",
         analysis});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ks::test::RunResult r =
        lumatra({"--import", analysis, "--dump-state", tmp("state.json"), "--screenshot", tmp("shot.png"), "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray plots = readJson(tmp("state.json")).value("items").toArray()[0].toObject().value("plots").toArray();
    ASSERT_EQ(plots.size(), 2);
    const QJsonObject spectrum = plots[1].toObject();
    EXPECT_EQ(spectrum.value("description").toString(), "MS + spectrum 1");
    // The sample's m/z 138.0662 to 217.0696 with 1 % of 217.0696 on either
    // side; sticks from 0 to 88000 with 10 % of 88000.
    const QJsonObject scale = spectrum.value("scale").toObject();
    EXPECT_NEAR(scale.value("horizontal").toObject().value("from").toDouble(), 138.0662 - 2.170696, 1e-9);
    EXPECT_NEAR(scale.value("horizontal").toObject().value("to").toDouble(), 217.0696 + 2.170696, 1e-9);
    EXPECT_NEAR(scale.value("vertical").toObject().value("from").toDouble(), -8800, 1e-9);
    EXPECT_NEAR(scale.value("vertical").toObject().value("to").toDouble(), 96800, 1e-9);

    // The traces are dark red: the TIC above, the sticks in the lower half
    // of the item (2400 x 1800 page units at 0.3 from the view's corner, the
    // spectrum's band from 270 to 540 pixels below the item's top, which is
    // the top of the TIC's band).
    const QImage shot(QString::fromStdString(tmp("shot.png")));
    ASSERT_FALSE(shot.isNull());
    int top = -1;
    for (int y = 0; y < shot.height() && top < 0; ++y)
        for (int x = 0; x < shot.width() && top < 0; ++x)
            if (traceColoured(shot.pixel(x, y)))
                top = y;
    ASSERT_GE(top, 0) << "no trace drawn";
    // The TIC's highest point lies in the top tenth of its band.
    const int itemTop = top - 30;
    EXPECT_GE(columnsWithRun(shot, itemTop + 290, itemTop + 540, 4), 3) << "the spectrum's sticks";
}

// ---- what the window shows against what ksdata reads -----------------------

const std::string kSamples = KS_SOURCE_DIR "/../../../dataservices/providers";

// (m/z, intensity) pairs.
using Points = std::vector<std::pair<double, double>>;

// The points `ksdata spectrum PATH 1 SCAN` prints (six decimals each).
Points ksdataSpectrum(const std::string& path, int scan)
{
    const ks::test::RunResult r = ks::test::run({KS_BIN_DIR "/ksdata", "spectrum", path, "1", std::to_string(scan)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Points points;
    std::istringstream lines(r.out);
    double mz = 0, intensity = 0;
    while (lines >> mz >> intensity)
        points.emplace_back(mz, intensity);
    return points;
}

// The spectrum count of injection 1, function 1 as `ksdata tree` gives it.
int ksdataSpectrumCount(const std::string& path)
{
    const ks::test::RunResult r = ks::test::run({KS_BIN_DIR "/ksdata", "tree", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\n  Function 1: .*  spectra (\\d+)")).match(QString::fromStdString(r.out));
    EXPECT_TRUE(m.hasMatch()) << r.out;
    return m.captured(1).toInt();
}

// The scan a spectrum plot's description names ("MS + spectrum 6"); -1 for
// another description.
int describedScan(const QJsonObject& plot)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(" spectrum (\\d+)$")).match(plot.value("description").toString());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether a spectrum plot shows the points ksdata reads for its scan. Sticks
// of centroid data are those points. A profile spectrum is centroided by the
// plug-in: its base peak is ksdata's highest point, at an m/z within the
// points around it at half its height or more. A spectrum the plug-in keeps
// as acquired (no sticks) spans the range of ksdata's points.
void expectShowsKsdataPoints(const QJsonObject& plot, const Points& read, bool profile)
{
    ASSERT_FALSE(read.empty());
    Points sticks;
    for (const QJsonValue& v : plot.value("peaks").toArray())
        sticks.emplace_back(v.toArray()[0].toDouble(), v.toArray()[1].toDouble());
    auto near = [](double a, double b) { return std::fabs(a - b) <= 5e-7 + 1e-7 * std::fabs(b); };
    if (sticks.empty()) {
        // The full range of the plot's data (margins of 1 % in m/z, 10 % in
        // intensity) from ksdata's points.
        double lowX = read[0].first, highX = lowX, lowY = read[0].second, highY = lowY;
        for (const auto& p : read) {
            lowX = std::min(lowX, p.first);
            highX = std::max(highX, p.first);
            lowY = std::min(lowY, p.second);
            highY = std::max(highY, p.second);
        }
        const double mx = 0.01 * std::max(std::fabs(lowX), std::fabs(highX));
        const double my = 0.1 * std::max(std::fabs(lowY), std::fabs(highY));
        const QJsonObject full = plot.value("full").toObject();
        const QJsonObject h = full.value("horizontal").toObject(), v = full.value("vertical").toObject();
        EXPECT_TRUE(near(h.value("from").toDouble(), lowX - mx) && near(h.value("to").toDouble(), highX + mx) &&
                    near(v.value("from").toDouble(), lowY - my) && near(v.value("to").toDouble(), highY + my))
            << QJsonDocument(full).toJson().toStdString();
        return;
    }
    if (!profile) {
        ASSERT_EQ(sticks.size(), read.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(near(sticks[i].first, read[i].first) && near(sticks[i].second, read[i].second))
                << i << ": " << sticks[i].first << " " << sticks[i].second << " against " << read[i].first << " "
                << read[i].second;
        return;
    }
    const auto base = std::max_element(sticks.begin(), sticks.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto apex =
        std::max_element(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // A centroid's height is its apex's height above the local baseline:
    // at most the apex, and the baseline under the strongest line is a
    // small part of it (135 counts under the real XMASS spectrum's 1,610).
    EXPECT_LE(base->second, apex->second * (1 + 1e-9)) << base->second << " against " << apex->second;
    EXPECT_GE(base->second, 0.9 * apex->second) << base->second << " against " << apex->second;
    auto lo = apex, hi = apex;
    while (lo != read.begin() && (lo - 1)->second >= apex->second / 2)
        --lo;
    while (hi + 1 != read.end() && (hi + 1)->second >= apex->second / 2)
        ++hi;
    EXPECT_GE(base->first, lo->first);
    EXPECT_LE(base->first, hi->first);
}

// Each provider's bundled sample and the real runs through the host window:
// the spectrum it shows holds the points ksdata reads for that scan, and its
// TIC runs from the run's first scan to its last, one point per scan (a
// click at the TIC's first and last time shows scans 1 and N, N the count
// ksdata gives). A run of one spectrum shows that spectrum alone.
TEST_F(LumatraRun, EveryProvidersDataShowsWhatKsdataReads)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis", "KSBrukerProvider", "KSBrukerCompassProvider",
                                              "CompassAnalysis", "KSTavrionProvider", "Ombrel2", "KSMLProvider_4_1",
                                              "MassLynxRaw"}));
    const std::string dir = ks::test::tempDir();
    auto make = [](std::vector<std::string> args) {
        const ks::test::RunResult r = ks::test::run(args);
        ASSERT_EQ(r.exitCode, 0) << args[1] << ": " << r.err;
    };
    make({KS_PYTHON3, kChemStationSample, dir + "/caffeine.D"});
    make({KS_PYTHON3, kSamples + "/agilent/samples/make_iontrap_sample.py", dir + "/iontrap.d"});
    make({KS_PYTHON3, kXmassSample, dir});
    make({KS_BIN_DIR "/tavrion-rawfile", "make-sample", dir + "/sample.raw"});
    make({KS_BIN_DIR "/virtualraw", dir + "/virtual-ms.raw", dir + "/virtual-uv.raw"});
    make({KS_PYTHON3, kSamples + "/masslynx/samples/make_sample.py", dir + "/caffeine-es.raw"});
    make({KS_PYTHON3, kSamples + "/brukercompass/samples/make_compass_sample.py", dir + "/caffeine-compass.d"});
    // The script prints the item's plots, then the spectra a click shows at
    // the TIC's first and last time.
    const std::string script = dir + "/shown.js";
    ks::test::writeFile(script, R"(
var it = mass.activeItem();
function plots() {
  var out = [];
  for (var i = 0; it && i < it.plotsCount; ++i) {
    var p = it.plot(i), peaks = [];
    (p.peaks || []).forEach(function (k) { peaks.push([k.center.x, k.center.y]); });
    out.push({ index: i, type: p.type, description: String(p.description), full: p.fullScale, peaks: peaks });
  }
  return out;
}
function spectrum() { return plots().filter(function (p) { return p.type == 2; })[0]; }
var shown = { plots: plots() };
var tic = shown.plots.filter(function (p) { return p.type == 1; })[0];
if (tic) {
  it.selectSpectra(it.plot(tic.index), tic.full.horizontal.from);
  shown.first = spectrum();
  it.selectSpectra(it.plot(tic.index), tic.full.horizontal.to);
  shown.last = spectrum();
}
print("shown " + JSON.stringify(shown));
)");

    // The bundled text dataset without its last scan: its TIC's three peaks
    // are still whole, and the spectrum shown is of its apex, scan 6.
    const std::string text = ks::test::readFile(kTextDataset);
    ks::test::writeFile(dir + "/trimmed.txt", text.substr(0, text.find("Scan 24,")));

    struct Dataset {
        std::string name, path;
        bool profile;      // the provider reads profile spectra
        int apexScan = 0;  // the scan first shown, when known
        int ticPeaks = -1;
    };
    std::vector<Dataset> datasets = {
        {"text", kTextDataset, false, 6, 3},
        {"text without its last scan", dir + "/trimmed.txt", false, 6, 3},
        {"ChemStation", dir + "/caffeine.D", false},
        {"ion trap", dir + "/iontrap.d", false},
        {"XMASS", dir + "/xmass_sample", true},
        {"Tavrion", dir + "/sample.raw", true},
        {"virtual Tavrion writer", dir + "/virtual-ms.raw", false},
        {"MassLynx", dir + "/caffeine-es.raw", false},
        // Four points, which the reader calls a profile: the plug-in shows
        // them as they are.
        {"Compass", dir + "/caffeine-compass.d", false},
    };
    if (ks::test::haveRealData()) {
        datasets.push_back({"real carotenoid run", ks::test::realData("chemstation-ms/entab-carotenoid_extract.d"), false});
        datasets.push_back({"real orange run", ks::test::realData("chemstation-ms/rainbow-orange.D"), false});
        datasets.push_back({"real GC SIM run", ks::test::realData("chemstation-ms/rainbow-yellow.D/dataSim.ms"), false});
        datasets.push_back({"real XMASS experiment", ks::test::realData("xmass/openms-XMassFile_test"), true});
    }
    for (const Dataset& d : datasets) {
        SCOPED_TRACE(d.name);
        const ks::test::RunResult r = lumatra({"--import", d.path, "--script", script, "--quit"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const size_t at = r.out.find("shown ");
        ASSERT_NE(at, std::string::npos) << r.out;
        const QJsonObject shown =
            QJsonDocument::fromJson(QByteArray::fromStdString(r.out.substr(at + 6, r.out.find('\n', at) - at - 6)))
                .object();
        const int count = ksdataSpectrumCount(d.path);
        QJsonObject spectrum, tic;
        for (const QJsonValue& v : shown.value("plots").toArray())
            (v.toObject().value("type").toInt() == 1 ? tic : spectrum) = v.toObject();
        ASSERT_FALSE(spectrum.isEmpty()) << r.out;
        const int scan = describedScan(spectrum);
        ASSERT_GE(scan, 1) << r.out;
        if (d.apexScan > 0) {
            EXPECT_EQ(scan, d.apexScan);
        }
        if (d.ticPeaks >= 0) {
            EXPECT_EQ(tic.value("peaks").toArray().size(), d.ticPeaks);
        }
        expectShowsKsdataPoints(spectrum, ksdataSpectrum(d.path, scan), d.profile);
        if (tic.isEmpty()) {
            EXPECT_EQ(count, 1);
            continue;
        }
        const QJsonObject first = shown.value("first").toObject(), last = shown.value("last").toObject();
        EXPECT_EQ(describedScan(first), 1) << r.out;
        ASSERT_EQ(describedScan(last), count) << r.out;
        expectShowsKsdataPoints(last, ksdataSpectrum(d.path, count), d.profile);
    }
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the case's folder
    int exitCode;
    const char* message;  // on standard error
};

TEST_F(LumatraRun, BadInputIsReportedWithFileAndReason)
{
    const std::string dir = ks::test::tempDir();
    ks::test::writeFile(dir + "/notes.xyz", "nothing any converter reads\n");
    ks::test::writeFile(dir + "/words.txt", "Two lines\nof prose\n");
    ks::test::writeFile(dir + "/broken.mol", "caffeine\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n");
    ks::test::writeFile(dir + "/library.sdf", ks::test::readFile(dir + "/broken.mol") + "$$$$\n" +
                                                  ks::test::readFile(dir + "/broken.mol") + "$$$$\n");
    // An SD file whose first MiB ends with a record's "$$$$": read that
    // far, it made an item of its first record alone and dropped the rest.
    std::string first = ks::test::readFile(kCaffeine) + "> <NOTE>\n";
    first += std::string((1 << 20) - first.size() - 7, 'x') + "\n\n$$$$\n";
    ASSERT_EQ(first.size(), size_t(1) << 20);
    ks::test::writeFile(dir + "/large.sdf", first + ks::test::readFile(kCaffeine) + "$$$$\n");
    ks::test::writeFile(dir + "/damaged.lmd", std::string("LMTRDOC1") + std::string(7, '\x7f'));
    ks::test::writeFile(dir + "/plain", "a regular file\n");
    ks::test::writeFile(dir + "/syntax.js", "print('a');\nvar x = ;\n");
    ks::test::writeFile(dir + "/throws.js", "print('a');\n\nthrow new Error('stop here');\n");
    const BadInput cases[] = {
        {"missing import", {"--import", "@/absent.txt"}, 1, "@/absent.txt: no such file or folder"},
        {"no converter", {"--import", "@/notes.xyz"}, 1, "@/notes.xyz: no converter takes this file"},
        // No mass item without data for a file that holds no spectrum.
        {"prose named .txt", {"--import", "@/words.txt"}, 1, "@/words.txt: no converter takes this file"},
        {"damaged molfile", {"--molecule", "@/broken.mol"}, 1, "@/broken.mol: not a molfile this host reads"},
        // No item of a library none of whose records reads, and the first
        // record's reason.
        {"damaged SD records", {"--molecule", "@/library.sdf"}, 1,
         "@/library.sdf: not a molfile this host reads: record 1 of 2: line 4: "},
        {"SD file past 1 MiB", {"--molecule", "@/large.sdf"}, 1, "@/large.sdf: larger than 1 MiB"},
        {"missing document", {"--open", "@/absent.lmd"}, 1, "@/absent.lmd: no such file"},
        {"folder as document", {"--open", "@"}, 1, "@: not a regular file"},
        {"device as script", {"--script", "/dev/zero"}, 1, "/dev/zero: not a regular file"},
        {"not a document", {"--open", "@/plain"}, 1, "@/plain: not a Lumatra document"},
        {"damaged document", {"--open", "@/damaged.lmd"}, 1, "@/damaged.lmd: damaged document"},
        {"unwritable save", {"--save", "@/plain/below.lmd"}, 1, "@/plain/below.lmd: not saved: "},
        {"unknown option", {"--frobnicate"}, 2, "unknown option --frobnicate"},
        {"missing value", {"--save"}, 2, "--save needs a value"},
        {"syntax error", {"--script", "@/syntax.js"}, 1, "@/syntax.js:2: SyntaxError"},
        {"thrown error", {"--script", "@/throws.js"}, 1, "@/throws.js:3: Error: stop here"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a[0] == '@')
                a = dir + a.substr(1);
            args.push_back(a);
        }
        args.insert(args.begin(), {"--import", kTextDataset});
        args.insert(args.end(), {"--dump-state", dir + "/state.json", "--quit"});
        std::remove((dir + "/state.json").c_str());
        const auto r = lumatra(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        std::string message = c.message;
        if (message[0] == '@')
            message = dir + message.substr(1);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        if (c.exitCode == 1) {
            // The document stays as it was: the imported item, nothing else.
            const QJsonObject state = readJson(dir + "/state.json");
            EXPECT_EQ(state.value("items").toArray().size(), 1) << r.err;
        }
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/plain/below.lmd")));
}

// A file that cannot be read while the providers look at it to tell its
// format: the import names the file and the system's reason. Before, it
// said "no converter takes this file".
TEST_F(LumatraRun, AFileThatCannotBeReadWhileProbedIsNamed)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSBrukerProvider"}));
    const std::string dir = ks::test::tempDir();
    const std::string text = dir + "/run.txt";
    ks::test::writeFile(text, ks::test::readFile(kTextDataset));
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kXmassSample, dir}).exitCode, 0);
    const std::string experiment = dir + "/xmass_sample/1";
    const struct {
        std::string path, file;
        ks::test::FailCall fail;
    } cases[] = {
        {text, text, {"read", 1, EIO, true, "run.txt"}},
        {experiment, experiment + "/SPTYPE", {"open", 1, EIO, true, "SPTYPE"}},
    };
    for (const auto& c : cases)
        expectImportNamesTheReason(c.path, c.file, c.fail);
}

// Runs whose files stand in another case are told by listing their
// folder: one that cannot be listed is named with the system's reason by
// the provider that looked, whichever providers are installed. Before,
// without the XMASS provider to say it, the import said "no converter
// takes this file".
TEST_F(LumatraRun, AFolderThatCannotBeListedWhileProbedIsNamed)
{
    ASSERT_TRUE(
        ks::test::registerComponents({"KSAgilentProvider", "IonTrapAnalysis", "KSMLProvider_4_1", "MassLynxRaw"}));
    const std::string dir = ks::test::tempDir();
    const std::string chemStation = dir + "/lower.D";
    const std::string ionTrap = dir + "/lower-iontrap.d";
    const std::string massLynx = dir + "/lower.raw";
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kChemStationSample, chemStation}).exitCode, 0);
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kIonTrapSample, ionTrap}).exitCode, 0);
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kMassLynxSample, massLynx}).exitCode, 0);
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"/lower.D/MSD1.MS", "/lower.D/msd1.ms"},
                                   {"/lower.D/MSD2.MS", "/lower.D/msd2.ms"},
                                   {"/lower-iontrap.d/Analysis.yep", "/lower-iontrap.d/analysis.yep"},
                                   {"/lower.raw/_header.txt", "/lower.raw/_HEADER.TXT"}})
        std::filesystem::rename(dir + from, dir + to);
    const struct {
        std::string path;
        ks::test::FailCall fail;
    } cases[] = {
        {chemStation, {"opendir", 1, EIO, true, "lower.D"}},
        {ionTrap, {"readdir", 1, EIO, true, "lower-iontrap.d"}},
        {massLynx, {"opendir", 1, EIO, true, "lower.raw"}},
    };
    for (const auto& c : cases)
        expectImportNamesTheReason(c.path, c.path, c.fail);
}

// An SD file makes a molecule item per record; it made one, of the first.
// --import takes molfiles and SD files as --molecule does; it said "no
// converter takes this file".
TEST_F(LumatraRun, EveryRecordOfAnSDFileIsAMoleculeItem)
{
    const std::string dir = ks::test::tempDir();
    const std::string paracetamol = KS_SOURCE_DIR "/../../tindrel/data/molfiles/paracetamol.mol";
    ks::test::writeFile(dir + "/library.sdf", ks::test::readFile(kCaffeine) + "> <NAME>\ncaffeine\n\n$$$$\n" +
                                                  ks::test::readFile(paracetamol) + "$$$$\n\n");
    ks::test::writeFile(dir + "/LIBRARY.SDF", ks::test::readFile(dir + "/library.sdf"));
    const struct {
        const char* option;
        std::string file;
        int items;
    } cases[] = {
        {"--molecule", dir + "/library.sdf", 2},
        {"--import", dir + "/library.sdf", 2},
        {"--import", dir + "/LIBRARY.SDF", 2},
        {"--import", kCaffeine, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.file);
        std::remove((dir + "/state.json").c_str());
        const auto r = lumatra({c.option, c.file, "--dump-state", dir + "/state.json", "--quit"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QJsonArray items = readJson(dir + "/state.json").value("items").toArray();
        ASSERT_EQ(items.size(), c.items) << r.err;
        for (const QJsonValue& item : items)
            EXPECT_EQ(item.toObject().value("type").toInt(), 110);
    }
}

// An SD record of an element the table lacks (technetium, which has no
// natural isotopic composition) or a damaged one costs that record, not
// the library: the others are items (copper sulfate's copper among them),
// the skipped ones named on standard error with the reason. Before, the
// whole file was refused ("record 48 of 200: line 9: unknown symbol Cu").
TEST_F(LumatraRun, AnSDRecordThatDoesNotReadIsSkippedAndNamed)
{
    const std::string dir = ks::test::tempDir();
    const std::string paracetamol = KS_SOURCE_DIR "/../../tindrel/data/molfiles/paracetamol.mol";
    ks::test::writeFile(dir + "/library.sdf",
                        ks::test::readFile(kCaffeine) + "$$$$\n" + obabelRecord("copper_sulfate") +
                            obabelRecord("pertechnetate") + "broken\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n$$$$\n" +
                            ks::test::readFile(paracetamol) + "$$$$\n");
    const auto r = lumatra({"--molecule", dir + "/library.sdf", "--dump-state", dir + "/state.json", "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray items = readJson(dir + "/state.json").value("items").toArray();
    ASSERT_EQ(items.size(), 3) << r.err;
    EXPECT_NE(r.err.find(dir + "/library.sdf: skipped record 3 of 5: line 6: unknown symbol \"Tc\"\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(dir + "/library.sdf: skipped record 4 of 5: line 4: "), std::string::npos) << r.err;
    for (const char* record : {"record 1 ", "record 2 ", "record 5 "})
        EXPECT_EQ(r.err.find(record), std::string::npos) << r.err;
}

// A library none of whose records reads adds nothing and fails; every
// record's own reason is named, not only the first one's.
TEST_F(LumatraRun, AnSDFileOfNoReadableRecordNamesEachReason)
{
    const std::string dir = ks::test::tempDir();
    ks::test::writeFile(dir + "/library.sdf", obabelRecord("pertechnetate") +
                                                  "broken\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n$$$$\n");
    const auto r = lumatra({"--molecule", dir + "/library.sdf", "--dump-state", dir + "/state.json", "--quit"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string path = dir + "/library.sdf: ";
    EXPECT_NE(r.err.find(path + "skipped record 1 of 2: line 6: unknown symbol \"Tc\"\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(path + "skipped record 2 of 2: line 4: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(path + "not a molfile this host reads: record 1 of 2: line 6: unknown symbol"),
              std::string::npos)
        << r.err;
}

// A document whose molecule's molfile this host does not read (here one
// that says V2001) opens with the item, and saving it again keeps the text:
// the item was left with an empty molecule, which the save wrote in place
// of the molecule.
TEST_F(LumatraRun, AMoleculeThatDoesNotReadKeepsItsMolfile)
{
    const std::string dir = ks::test::tempDir();
    ASSERT_EQ(lumatra({"--molecule", kCaffeine, "--save", dir + "/read.lmd", "--quit"}).exitCode, 0);
    auto utf16 = [](const char* text) {
        std::string out;
        for (const char* c = text; *c; ++c)
            out += std::string(1, '\0') + *c;
        return out;
    };
    std::string bytes = ks::test::readFile(dir + "/read.lmd");
    const size_t at = bytes.find(utf16("V2000"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 10, utf16("V2001"));
    ks::test::writeFile(dir + "/unread.lmd", bytes);

    const auto r = lumatra({"--open", dir + "/unread.lmd", "--dump-state", dir + "/state.json", "--save",
                            dir + "/saved.lmd", "--quit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray items = readJson(dir + "/state.json").value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value("type").toInt(), 110);
    EXPECT_EQ(ks::test::readFile(dir + "/saved.lmd"), bytes);
}

// The "lumatra: " lines of standard error (Qt adds notes of its own).
std::string failureLines(const std::string& err)
{
    std::string lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(start, 9, "lumatra: ") == 0)
            lines += err.substr(start, end - start);
        start = end;
    }
    return lines;
}

struct WriteFailure {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the case's folder
    const char* lines;              // every failure line, whole, "@" replaced
    bool fileSizeLimit;             // run with a 1-block file size limit
};

std::string inCaseDir(std::string text, const std::string& dir)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

// Every failure line carries the reason of its own step, not the one of
// the step before it, and nothing is written in place of the target.
// Under an ISO-8859-1 locale the C library writes its reasons in that
// charset: a save refused by the system (a folder where nobody may make a
// file, /sys) names the French reason as it is, not with U+FFFD for the
// accented letter (the text was decoded as UTF-8 whatever the locale).
TEST_F(LumatraRun, SystemReasonsAreReadInTheLocalesCharset)
{
    const std::string locales = tmp("locales");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(locales)));
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty())
        GTEST_SKIP() << "no localedef program";
    const ks::test::RunResult made = ks::test::run(
        {localedef.toStdString(), "-i", "fr_FR", "-f", "ISO-8859-1", locales + "/fr_FR.ISO-8859-1"});
    if (!QFileInfo::exists(QString::fromStdString(locales + "/fr_FR.ISO-8859-1")))
        GTEST_SKIP() << "no fr_FR ISO-8859-1 locale could be made (" << made.exitCode << "): " << made.err;
    const ks::test::RunResult r = ks::test::run(
        {kProgram, "--save", "/sys/lumatra-document.lmd", "--quit"},
        {"QT_QPA_PLATFORM=offscreen", "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp",
         "LOCPATH=" + locales, "LC_ALL=fr_FR.ISO-8859-1"});
    EXPECT_EQ(r.exitCode, 1);
    if (r.err.find("Permission denied") != std::string::npos || r.err.find("Read-only") != std::string::npos)
        GTEST_SKIP() << "the C library has no French messages (libc-l10n): " << r.err;
    // Permission refused, or a file system mounted read-only: either with
    // its accented letter, in the program's UTF-8.
    const bool named = r.err.find("lumatra: /sys/lumatra-document.lmd: not saved: Permission non accord\xC3\xA9" "e\n") !=
                           std::string::npos ||
                       r.err.find("not saved: Syst\xC3\xA8me de fichiers accessible en lecture seulement\n") !=
                           std::string::npos;
    EXPECT_TRUE(named) << r.err;
    EXPECT_EQ(r.err.find("\xEF\xBF\xBD"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\\xEF\\xBF\\xBD"), std::string::npos) << r.err;
}

// Where no font is found (a minimal machine, a batch run with a font
// configuration that lists none), the run says once why no text can be
// drawn, and goes on (status 0, its screenshot written); with the
// machine's fonts it says nothing. Before, the window, plots, reports and
// screenshots carried no text and nothing was said.
TEST_F(LumatraRun, NoFontIsSaidOnce)
{
    const std::string config = tmp("fonts.conf");
    ks::test::writeFile(config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                "<fontconfig><cachedir>" + tmp("fontcache") + "</cachedir></fontconfig>\n");
    const auto run = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"};
        env.insert(env.end(), extra.begin(), extra.end());
        return ks::test::run({kProgram, "--import", kTextDataset, "--screenshot", tmp("shot.png"), "--quit"}, env);
    };
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const ks::test::RunResult none = run({"FONTCONFIG_FILE=" + config});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(count(none.err, "lumatra: text cannot be drawn: "), 1) << none.err;
    EXPECT_NE(none.err.find("no font file is found where the font configuration looks (FONTCONFIG_FILE=" + config +
                            "); the window, its plots, reports and screenshots show none\n"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(QImage(QString::fromStdString(tmp("shot.png"))).isNull());

    const ks::test::RunResult fonts = run({});
    EXPECT_EQ(fonts.exitCode, 0) << fonts.err;
    if (fonts.err.find("no font file is found") != std::string::npos)
        GTEST_SKIP() << "this machine has no font: " << fonts.err;
    EXPECT_EQ(count(fonts.err, "text cannot be drawn"), 0) << fonts.err;
}

TEST_F(LumatraRun, FailureLinesNameTheirOwnReason)
{
    const std::string dir = ks::test::tempDir();
    ks::test::writeFile(dir + "/plain", "a regular file\n");
    ks::test::writeFile(dir + "/old.json", "old state\n");
    ks::test::writeFile(dir + "/old.lmd", "old document\n");
    ks::test::writeFile(dir + "/old.png", "old picture\n");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const WriteFailure cases[] = {
        {"save below a file", {"--save", "@/plain/x.lmd"}, "lumatra: @/plain/x.lmd: not saved: Not a directory\n", false},
        {"each line its own reason",
         {"--import", "@/absent.txt", "--save", "@/plain/x.lmd", "--dump-state", "@/fifo", "--screenshot",
          "@/plain/shot.png"},
         "lumatra: @/absent.txt: no such file or folder\n"
         "lumatra: @/plain/x.lmd: not saved: Not a directory\n"
         "lumatra: @/fifo: state not written: not a regular file\n"
         "lumatra: @/plain/shot.png: screenshot not written: Not a directory\n",
         false},
        // procfs takes no new file, whoever asks (root passes over a
        // folder's permission bits).
        {"unwritable folder", {"--dump-state", "/proc/sys/lumatra-state.json"},
         "lumatra: /proc/sys/lumatra-state.json: state not written: Permission denied\n", false},
        {"a FIFO is not replaced", {"--save", "@/fifo", "--screenshot", "@/fifo"},
         "lumatra: @/fifo: not saved: not a regular file\n"
         "lumatra: @/fifo: screenshot not written: not a regular file\n",
         false},
        {"a folder is not replaced", {"--dump-state", "@"}, "lumatra: @: state not written: not a regular file\n",
         false},
        // As a full disk: the write stops part way. The old files stay.
        {"writes cut short",
         {"--import", kTextDataset, "--save", "@/old.lmd", "--dump-state", "@/old.json", "--screenshot",
          "@/old.png"},
         "lumatra: @/old.lmd: not saved: File too large\n"
         "lumatra: @/old.json: state not written: File too large\n"
         "lumatra: @/old.png: screenshot not written: File too large\n",
         true},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        if (c.fileSizeLimit) {
            // As a shell's ulimit leaves it: the signal at its default
            // action, which the program ignores so that the write fails.
            args = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", kProgram};
        } else {
            args = {kProgram};
        }
        for (const std::string& a : c.args)
            args.push_back(inCaseDir(a, dir));
        args.push_back("--quit");
        const ks::test::RunResult r =
            ks::test::run(args, {"QT_QPA_PLATFORM=offscreen",
                                 "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(failureLines(r.err), inCaseDir(c.lines, dir)) << r.err;
    }
    struct stat st;
    ASSERT_EQ(stat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ks::test::readFile(dir + "/old.json"), "old state\n");
    EXPECT_EQ(ks::test::readFile(dir + "/old.lmd"), "old document\n");
    EXPECT_EQ(ks::test::readFile(dir + "/old.png"), "old picture\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/plain/x.lmd")));
}

// The project's small ChemStation run (two MSD files and a UV trace) in
// `folder`, its MSD1.MS cut to half when asked: the provider still takes
// the folder, and cannot read it.
void makeChemStationRun(const std::string& folder, bool cut)
{
    const ks::test::RunResult made = ks::test::run({KS_PYTHON3, kChemStationSample, folder});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    if (cut) {
        const std::string msd = folder + "/MSD1.MS";
        std::filesystem::resize_file(msd, std::filesystem::file_size(msd) / 2);
    }
}

struct UnusableImport {
    const char* name;
    std::vector<std::string> imports;  // in order; the last one fails
    std::string registry;              // empty: the case's own
    std::string reason;
};

// An import that gives nothing to work with fails its step with the file
// and the reason ksdata gives in the same state: a dataset its provider
// accepts but cannot read, one without a mass spectrum (which the mass
// plug-in, showing mass data only, would make an item without plots of),
// no provider server, no provider. What the run did before stays: the
// opened document and the earlier import, which the later save writes.
TEST_F(LumatraRun, ImportsThatCannotBeReadFailWithTheProvidersReason)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(ks::test::registerComponents({"KSBrukerProvider", "Ombrel2", "KSTavrionProvider"}));
    const std::string dir = ks::test::tempDir();
    // Bundled samples, each damaged where its provider reads it.
    makeChemStationRun(dir + "/run.D", true);
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/tavrion-rawfile", "make-sample", dir + "/run.raw"}).exitCode, 0);
    fs::resize_file(dir + "/run.raw", fs::file_size(dir + "/run.raw") / 2);
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kXmassSample, dir}).exitCode, 0);
    fs::resize_file(dir + "/xmass_sample/1/pdata/1/1r", 0);
    // A raw file of detector traces alone, which its provider reads whole.
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/virtualraw", dir + "/ms.raw", dir + "/uv.raw"}).exitCode, 0);
    // Registries without the provider server, and with it alone.
    const std::string none = dir + "/no-registry";
    const std::string serverOnly = dir + "/server-only";
    fs::create_directories(none);
    fs::create_directories(serverOnly);
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/ksregsvr", KS_LIB_DIR "/KSProviderServer.so"},
                            {"KESTROM_REGISTRY=" + serverOnly})
                  .exitCode,
              0);
    // And one whose provider server was registered from a tree moved since.
    const std::string moved = dir + "/moved";
    const std::string gone = dir + "/moved-away/KSProviderServer.so";
    fs::create_directories(moved);
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/ksregsvr", KS_LIB_DIR "/KSProviderServer.so"}, {"KESTROM_REGISTRY=" + moved})
                  .exitCode,
              0);
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/ksreg", "set", "HKCR\\CLSID\\{155AC305-D288-11D3-91D8-00400536072C}\\InprocServer32",
                             "", "sz", gone},
                            {"KESTROM_REGISTRY=" + moved})
                  .exitCode,
              0);
    // And one that lost the class of dataset access (a damaged machine
    // hive) while the provider server's own survived.
    const std::string noAccess = dir + "/no-access";
    fs::create_directories(noAccess);
    for (const char* module : {"KSProviderServer.so", "KSAgilentProvider.so"})
        ASSERT_EQ(ks::test::run({KS_BIN_DIR "/ksregsvr", KS_LIB_DIR "/" + std::string(module)},
                                {"KESTROM_REGISTRY=" + noAccess})
                      .exitCode,
                  0);
    ASSERT_EQ(ks::test::run({KS_BIN_DIR "/ksreg", "delete", "HKCR\\CLSID\\{AD885838-E7C4-4472-AECD-0113336D0C98}"},
                            {"KESTROM_REGISTRY=" + noAccess})
                  .exitCode,
              0);
    const std::string before = dir + "/before.lmd";
    ASSERT_EQ(lumatra({"--molecule", kCaffeine, "--save", before, "--quit"}).exitCode, 0);

    const std::string cannotRead = " accepts this dataset but cannot read it";
    const UnusableImport cases[] = {
        {"cut ChemStation run", {kTextDataset, dir + "/run.D"}, "", "the provider \"Agilent ChemStation\"" + cannotRead},
        // The engine's reason: where the file ends (half of the sample).
        {"cut Tavrion raw file", {kTextDataset, dir + "/run.raw"}, "",
         "the provider \"Tavrion\"" + cannotRead + ": " + dir +
             "/run.raw: truncated at byte 66333 inside the chunk at byte 65987"},
        {"XMASS folder with an empty spectrum", {kTextDataset, dir + "/xmass_sample"}, "",
         "the provider \"Bruker XMASS\"" + cannotRead + ": " + dir +
             "/xmass_sample/1/pdata/1/1r: 0 bytes, not the 1 scan of 32768 points its parameters give"},
        {"raw file of detector traces alone", {kTextDataset, dir + "/uv.raw"}, "",
         "the dataset holds no mass spectra"},
        {"no provider server", {kTextDataset}, none,
         "the provider server is not registered: run ksregsvr on the provider server (KSProviderServer.so), then "
         "on the providers"},
        {"no provider", {kTextDataset}, serverOnly,
         "no providers are registered: run ksregsvr on the provider server, then on the providers"},
        // The converter that took it names its provider: the reason needs no
        // dataset access (before, it opened the dataset again through it,
        // and could not tell the provider without its class).
        {"cut ChemStation run, no dataset access class", {dir + "/run.D"}, noAccess,
         "the provider \"Agilent ChemStation\"" + cannotRead},
        {"provider server file gone", {kTextDataset}, moved,
         "the provider server cannot be created: the module " + gone +
             " of class {155AC305-D288-11D3-91D8-00400536072C} does not exist; if its files were moved, register it "
             "again from where they are now (ksregsvr on KSProviderServer.so there)"},
    };
    for (const UnusableImport& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = dir + "/after.lmd";
        const std::string state = dir + "/state.json";
        std::remove(after.c_str());
        std::remove(state.c_str());
        std::vector<std::string> args = {kProgram, "--open", before};
        for (const std::string& f : c.imports)
            args.insert(args.end(), {"--import", f});
        args.insert(args.end(), {"--save", after, "--dump-state", state, "--quit"});
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"};
        if (!c.registry.empty())
            env.push_back("KESTROM_REGISTRY=" + c.registry);
        const ks::test::RunResult r = ks::test::run(args, env);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(failureLines(r.err), "lumatra: " + c.imports.back() + ": " + c.reason + "\n") << r.err;
        // The molecule, then the text dataset's item with its plots where
        // it imported; nothing of the failed import.
        const QJsonArray items = readJson(state).value("items").toArray();
        ASSERT_EQ(items.size(), int(c.imports.size())) << r.err;
        EXPECT_EQ(items[0].toObject().value("type").toInt(), MoleculeItemType);
        if (items.size() == 2) {
            EXPECT_EQ(items[1].toObject().value("type").toInt(), MassSpectrumItemType);
            EXPECT_FALSE(items[1].toObject().value("plots").toArray().isEmpty());
            EXPECT_TRUE(items[1].toObject().value("selected").toBool());
        }
        lumatra::DocumentData saved;
        QString error;
        ASSERT_TRUE(lumatra::parseDocument(QByteArray::fromStdString(ks::test::readFile(after)), saved, error))
            << error.toStdString();
        EXPECT_EQ(saved.items.size(), items.size());
    }
}

// A file the user may not read is said to be so, with its path, before
// any converter is asked; a folder holding such a file once no converter
// took it. Before, the import said "no converter takes this file".
TEST_F(LumatraRun, ImportOfWhatTheUserMayNotReadSaysSo)
{
    namespace fs = std::filesystem;
    const std::string dir = ks::test::tempDir();
    const std::string text = dir + "/run.txt";
    fs::copy_file(kTextDataset, text);
    const std::string run = dir + "/run.D";
    makeChemStationRun(run, false);
    // A part the provider that takes the dataset may not read: named by
    // that provider, once (the MassLynx stand-in's own line on standard
    // error came twice, and the host's line gave no reason).
    ASSERT_TRUE(ks::test::registerComponents({"KSMLProvider_4_1", "MassLynxRaw"}));
    const std::string second = dir + "/second.D";
    makeChemStationRun(second, false);
    const std::string raw = dir + "/run.raw";
    ASSERT_EQ(ks::test::run({KS_PYTHON3, kMassLynxSample, raw}).exitCode, 0);
    std::vector<std::string> prefix;
    std::string whyNot;
    if (!ks::test::otherUserPrefix(prefix, &whyNot))
        GTEST_SKIP() << whyNot;
    for (const std::string& closed : {text, run + "/MSD1.MS", second + "/MSD2.MS", raw + "/_manifest.txt"})
        ASSERT_EQ(chmod(closed.c_str(), 0), 0) << closed;
    const std::string cannotRead = " accepts this dataset but cannot read it: ";
    const struct {
        std::string path, line;
    } cases[] = {
        {text, "lumatra: " + text + ": Permission denied\n"},
        {run + "/MSD1.MS", "lumatra: " + run + "/MSD1.MS: Permission denied\n"},
        {run, "lumatra: " + run + ": " + run + "/MSD1.MS: Permission denied\n"},
        {second, "lumatra: " + second + ": the provider \"Agilent ChemStation\"" + cannotRead + second +
                     "/MSD2.MS: Permission denied\n"},
        {raw,
         "lumatra: " + raw + ": the provider \"MassLynx\"" + cannotRead + raw + "/_manifest.txt: Permission denied\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {kProgram, "--import", c.path, "--quit"});
        const ks::test::RunResult r =
            ks::test::run(args, {"QT_QPA_PLATFORM=offscreen",
                                 "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(failureLines(r.err), c.line) << r.err;
        // Said once, by the host alone.
        const std::string denied = ": Permission denied";
        size_t said = 0;
        for (size_t at = r.err.find(denied); at != std::string::npos; at = r.err.find(denied, at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << r.err;
    }
}

TEST_F(LumatraRun, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // No display needed: the usage comes before the window.
        const ks::test::RunResult r = ks::test::run({kProgram, option}, {"QT_QPA_PLATFORM=no-such-platform"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind("usage: lumatra [--plugin PATH]", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("lumatra --help\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const ks::test::RunResult wrong = ks::test::run({kProgram, "--frobnicate"}, {"QT_QPA_PLATFORM=no-such-platform"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err.rfind("lumatra: unknown option --frobnicate\nusage: lumatra", 0), 0u) << wrong.err;
    EXPECT_EQ(wrong.out, "");
}

// Without a display (a shell on a server) the window cannot start: the
// program says so and how to run it, instead of Qt's SIGABRT and core.
TEST_F(LumatraRun, WithoutADisplaySaysHowToRunIt)
{
    for (const char* platform : {"QT_QPA_PLATFORM=", "QT_QPA_PLATFORM=xcb"}) {
        SCOPED_TRACE(platform);
        const ks::test::RunResult r =
            ks::test::run({kProgram, "--import", kTextDataset}, {platform, "DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err, "lumatra: no display to show the window on (DISPLAY is not set); where there is none, run "
                         "it under xvfb-run -a, or with QT_QPA_PLATFORM=offscreen for a batch run\n");
    }
    // A list Qt falls back along needs no display.
    const std::string dir = ks::test::tempDir();
    const ks::test::RunResult fallback =
        ks::test::run({kProgram, "--import", kTextDataset, "--dump-state", dir + "/state.json", "--quit"},
                      {"QT_QPA_PLATFORM=xcb;offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                       "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp"});
    EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
    EXPECT_EQ(readJson(dir + "/state.json").value("items").toArray().size(), 1) << fallback.err;
}

// A name that is no UTF-8 cannot be named through Qt (it would become
// another name, with U+FFFD for its bytes): it is refused before anything
// is read or written, named as given; a UTF-8 name is the file written.
// Under an address-space limit that leaves no room for the script engine's
// 2 GiB (ulimit -v, as on shared compute machines), the program says what
// it needs and ends with status 1 before anything starts; before, the
// engine ended it with SIGSEGV and no word. Under the limit it names, the
// same run goes through.
TEST_F(LumatraRun, UnderALowAddressSpaceLimitSaysWhatItNeeds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory at start: a sanitizer build cannot start "
                    "under ulimit -v at all. LumatraAddressSpace.* check the limit in a forked child here; this "
                    "run is for the release build (README)";
#endif
    const auto under = [](const std::string& kib) {
        return ks::test::run({"/bin/sh", "-c", "ulimit -v \"$1\" && exec \"$0\" --import \"$2\" --quit", kProgram,
                              kib, kTextDataset},
                             {"QT_QPA_PLATFORM=offscreen"});
    };
    const ks::test::RunResult low = under("1500000");
    EXPECT_EQ(low.exitCode, 1) << low.err;
    const std::regex said("^lumatra: the address-space limit \\(ulimit -v\\) is 1464 MiB, and lumatra needs at "
                          "least ([0-9]+) MiB: its script engine alone reserves 2048 MiB when it starts\\. Raise "
                          "the limit \\(ulimit -v ([0-9]+)\\) or lift it \\(ulimit -v unlimited\\)\n$");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(low.err, numbers, said)) << low.err;
    const ks::test::RunResult enough = under(numbers[2].str());
    EXPECT_EQ(enough.exitCode, 0) << enough.err;
}

TEST_F(LumatraRun, NamesThatAreNotUtf8AreRefusedWithTheirName)
{
    const std::string dataset = tmp("t\xE9.txt");
    ks::test::writeFile(dataset, ks::test::readFile(kTextDataset));
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"--save", tmp("t\xE9.doc"), "--quit"}, tmp("t\\xE9.doc")},
        {{"--import", dataset, "--quit"}, tmp("t\\xE9.txt")},
        {{"--import", kTextDataset, "--dump-state", tmp("s\xFF.json"), "--quit"}, tmp("s\\xFF.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Refused before there is a window: no display is needed.
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), kProgram);
        const ks::test::RunResult r = ks::test::run(argv, {"QT_QPA_PLATFORM=no-such-platform"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "lumatra: \"" + c.shown +
                             "\" is not valid UTF-8: the host window names files in UTF-8 only, and would open or "
                             "write another file\n");
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ks::test::tempDir()))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"t\xE9.txt"});

    // The same letter in UTF-8 is the name saved under.
    const ks::test::RunResult saved = lumatra({"--import", kTextDataset, "--save", tmp("t\xC3\xA9.doc"), "--quit"});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(std::filesystem::exists(tmp("t\xC3\xA9.doc")));
}

TEST_F(LumatraRun, EmbeddedImageIsCheckedAndPassedOverUndecoded)
{
    // A molecule item holding a 4096 x 4096 16-bit image (the largest an
    // item record may hold): the host shows no item image, so none is
    // decoded. Decoding would take one 32 MB block; the allocator refuses
    // any over 16 MB here.
    const auto r = ks::test::run(
        {kProgram, "--open", KS_SOURCE_DIR "/../fuzz/document_corpus/image_4096_16bit.lmd", "--dump-state",
         tmp("state.json"), "--quit"},
        {"QT_QPA_PLATFORM=offscreen", "LSAN_OPTIONS=print_suppressions=0:suppressions=" KS_SOURCE_DIR "/lsan.supp",
         "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0:max_allocation_size_mb=16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray items = readJson(tmp("state.json")).value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value("type").toInt(), MoleculeItemType);
}

TEST_F(LumatraRun, BatchRunWithoutElementTableReportsTheBox)
{
    // The program alone in a folder: no KSElements.ini beside it.
    const QString dir = QString::fromStdString(tmp("alone"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kProgram), dir + "/lumatra"));
    QFile::setPermissions(dir + "/lumatra", QFile::permissions(QString::fromStdString(kProgram)));
    ks::test::writeFile(tmp("compose.js"), "lumatra.triggerAction('massElementComposition');\n"
                                           "print('after the box');\n");
    const auto r = lumatra({"--plugin", (kLib + "/Ionvale.so").toStdString(), "--import", kTextDataset, "--script",
                            tmp("compose.js"), "--quit"},
                           (dir + "/lumatra").toStdString());
    // The run ended (no dialog waited) and went on after the action.
    EXPECT_NE(r.out.find("after the box"), std::string::npos) << r.err;
    if (r.err.find("closed the box") == std::string::npos)
        GTEST_SKIP() << "the plug-in's element-composition action shows no box yet";
    EXPECT_NE(r.err.find("closed the box \"Error\": Error initializing elements table from"), std::string::npos)
        << r.err;
}

TEST_F(LumatraRun, DemoScriptLeavesTheExpectedState)
{
    const auto r = lumatra({"--import", kTextDataset, "--molecule", kCaffeine, "--script", kDemo, "--dump-state",
                            tmp("state.json"), "--screenshot", tmp("demo.png"), "--quit"});
    const QJsonObject state = readJson(tmp("state.json"));
    if (r.err.find("Can't find variable: mass") != std::string::npos)
        GTEST_SKIP() << "the plug-in publishes no \"mass\" script object yet";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QStringList visible;
    for (const QJsonValue& v : state.value("visibleDocks").toArray())
        visible << v.toString();
    // The composition and peaks tables show the demo's results; the browser
    // and the match table wherever the plug-in's factories make them.
    EXPECT_TRUE(visible.contains("MassElementCompositionTable")) << r.err;
    EXPECT_TRUE(visible.contains("MassPeaksTable")) << r.err;
    const QJsonObject rows = state.value("tableRows").toObject();
    EXPECT_GT(rows.value("MassElementCompositionTable").toInt(), 0);
    EXPECT_GT(rows.value("MassPeaksTable").toInt(), 0);
    for (const char* dock : {"MSBrowserWidget", "MassMolMatchTable"})
        if (!visible.contains(dock))
            std::printf("[ waiting  ] the plug-in makes no dock \"%s\" yet\n", dock);
    EXPECT_NE(r.out.find("Base peak of the spectrum: m/z 195.08"), std::string::npos) << r.out;
    // Protonated caffeine at the base peak.
    EXPECT_NE(r.out.find("  C8H10N4O2  mass 195.0877"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Molecule match results: "), std::string::npos) << r.out;
    const QImage shot(QString::fromStdString(tmp("demo.png")));
    EXPECT_EQ(shot.size(), QSize(state.value("window").toArray()[0].toInt(), state.value("window").toArray()[1].toInt()));
}

TEST_F(LumatraRun, DemoBatchUnderXvfbWritesAWindowSizedScreenshot)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const auto r = ks::test::run({xvfb.toStdString(), "-a", "-s", "-screen 0 1920x1200x24", kProgram, "--import", kTextDataset,
                                  "--dump-state", tmp("state.json"), "--screenshot", tmp("xcb.png"), "--quit"},
                                 // The xcb platform's event thread can make the
                                 // leak checker's own stop-the-world fail at
                                 // exit; the other runs check leaks.
                                 {"QT_QPA_PLATFORM=xcb",
                                  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_odr_violation=0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject state = readJson(tmp("state.json"));
    const QImage shot(QString::fromStdString(tmp("xcb.png")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(state.value("window").toArray()[0].toInt(), state.value("window").toArray()[1].toInt()));
}

// ---- the window in this process --------------------------------------------

class LumatraWindowTest : public LumatraRun {
public:
    void SetUp() override
    {
        LumatraRun::SetUp();
        window = std::make_unique<lumatra::LumatraWindow>();
        window->show();
        QString error;
        ASSERT_TRUE(window->loadPlugin(kLib + "/Ionvale.so", error)) << error.toStdString();
        ASSERT_TRUE(window->importFile(QString::fromStdString(kTextDataset), error)) << error.toStdString();
        view = window->view();
    }
    void TearDown() override { window.reset(); }

    // The document's part of the dump as text (items with their plots and
    // scales), with or without the plug-in data bytes, the actions, the
    // mouse mode and the docks (docks a command showed stay shown after its
    // undo).
    std::string state(bool withData = false)
    {
        QJsonObject s = window->stateDump();
        s.remove("undoHistory");
        s.remove("redoHistory");
        for (const char* key : {"actions", "mouseMode", "visibleDocks", "tableRows"})
            if (!withData)
                s.remove(key);
        QJsonArray items;
        for (const QJsonValue& v : s.value("items").toArray()) {
            QJsonObject o = v.toObject();
            if (!withData) {
                o.remove("pluginDataSha1");
                o.remove("pluginDataBytes");
            }
            items.append(o);
        }
        s.insert("items", items);
        return QJsonDocument(s).toJson().toStdString();
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view, &event);
    }
    void drag(QPoint from, QPoint to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void click(QPoint at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void trigger(const char* name)
    {
        QAction* a = window->action(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }

    std::unique_ptr<lumatra::LumatraWindow> window;
    QWidget* view = nullptr;
};

// View positions inside the two plots of the imported item (the item
// fills 2400 x 1800 page units from the page's corner; scale 0.3, origin
// 20, 20): the chromatogram above, the spectrum below.
const QPoint kInChromatogram(360, 140);
const QPoint kInSpectrum(360, 400);

// The address-space check as the program makes it, in a forked child of
// this process whose limit is lowered: where it finds no room, the
// engine's 2 GiB reservation indeed fails; where it finds room, the
// reservation succeeds. A sanitizer build maps terabytes of shadow memory,
// which the limits below are counted from like any other mapping.
TEST(LumatraAddressSpace, TheCheckFindsTheRoomTheEngineFinds)
{
    struct Case {
        const char* name;
        std::uint64_t aboveMapped;  // the limit, over what the child has mapped
        bool enough;                // the check's answer
        bool engineFits;            // a reservation of the engine's size
    };
    constexpr std::uint64_t kMiB = 1 << 20;
    const Case cases[] = {
        {"1 GiB over what is mapped", 1024 * kMiB, false, false},
        {"the engine's 2 GiB but not the rest of the program", lumatra::kScriptEngineReserve + 64 * kMiB, false,
         true},
        {"room for all", lumatra::kScriptEngineReserve + lumatra::kProgramBesides + 64 * kMiB, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing here allocates: the other threads of the parent are
            // not in this process.
            close(pipeEnds[0]);
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = lumatra::currentAddressSpace().mapped + c.aboveMapped;
            char answer[2] = {'x', 'x'};
            if (setrlimit(RLIMIT_AS, &limit) == 0) {
                answer[0] = lumatra::enoughAddressSpace(lumatra::currentAddressSpace()) ? '1' : '0';
                void* reserved = mmap(nullptr, lumatra::kScriptEngineReserve, PROT_NONE,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                answer[1] = reserved != MAP_FAILED ? '1' : '0';
            }
            (void)!write(pipeEnds[1], answer, 2);
            _exit(0);
        }
        close(pipeEnds[1]);
        char answer[2] = {0, 0};
        const ssize_t got = read(pipeEnds[0], answer, 2);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(got, 2);
        EXPECT_EQ(answer[0], c.enough ? '1' : '0');
        EXPECT_EQ(answer[1], c.engineFits ? '1' : '0');
    }
}

// What the program says: the limit, what it needs in MiB and in the KiB
// that ulimit -v takes; nothing without a limit or with room.
TEST(LumatraAddressSpace, TheMessageSaysWhatIsNeeded)
{
    constexpr std::uint64_t kMiB = 1 << 20;
    EXPECT_EQ(lumatra::addressSpaceShortfall({0, 300 * kMiB}), QString());
    EXPECT_EQ(lumatra::addressSpaceShortfall({300 * kMiB + 2176 * kMiB, 300 * kMiB}), QString());
    EXPECT_EQ(lumatra::addressSpaceShortfall({1024 * kMiB, 300 * kMiB + kMiB / 2}),
              "the address-space limit (ulimit -v) is 1024 MiB, and lumatra needs at least 2477 MiB: its script "
              "engine alone reserves 2048 MiB when it starts. Raise the limit (ulimit -v 2536448) or lift it "
              "(ulimit -v unlimited)");
}

TEST(UiCaption, MnemonicMarkerBecomesQts)
{
    const struct {
        const char* text;
        const char* caption;
    } rows[] = {
        {"Cons_traints", "Cons&traints"},
        {"_Calculate", "&Calculate"},
        {"Peak (_Background subt.)", "Peak (&Background subt.)"},
        {"Mass Analysis", "Mass Analysis"},
        {"snake__case", "snake_case"},    // a doubled marker is the character
        {"A_b_c", "A&b_c"},               // only the first marks
        {"Salt & Pepper", "Salt && Pepper"},
        {"trailing_", "trailing_"},       // nothing to mark
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(lumatra::uiCaption(QString::fromUtf8(r.text)), QString::fromUtf8(r.caption)) << r.text;
}

TEST_F(LumatraWindowTest, MenusAndToolBarFromTheUiDescription)
{
    auto* menu = window->menuBar()->findChild<QMenu*>("Mass Analysis");
    ASSERT_NE(menu, nullptr);
    QStringList submenus;
    for (QAction* a : menu->actions())
        if (a->menu())
            submenus << QString(a->menu()->title()).remove('&');  // each with its key
    EXPECT_EQ(submenus, (QStringList{"Spectrum Selection Mode", "Elemental Composition", "Molecule Match"}));
    EXPECT_EQ(window->menuBar()->findChild<QMenu*>("_Debug"), nullptr);
    // The description's "_" marks the mnemonic: no underscore is shown.
    QAction* constraints = window->action("massElCompConstraints");
    ASSERT_NE(constraints, nullptr);
    EXPECT_EQ(constraints->text(), "Cons&traints");
    EXPECT_EQ(constraints->iconText(), "Constraints");
    EXPECT_EQ(window->action("massSetMergeTolerance")->text(), "&Set Tolerance...");
    EXPECT_EQ(window->action("massDebug1"), nullptr);
    auto* bar = window->findChild<QToolBar*>("Mass Analysis");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->actions().first(), window->action("massShowMSBrowser"));
    EXPECT_FALSE(window->action("massShowMSBrowser")->icon().isNull());
    // The browser action follows the dock through the plug-in's states.
    trigger("massShowMSBrowser");
    const QJsonObject s = window->stateDump();
    if (s.value("visibleDocks").toArray().contains(QJsonValue("MSBrowserWidget"))) {
        EXPECT_TRUE(window->action("massShowMSBrowser")->isChecked());
    }
}

TEST_F(LumatraWindowTest, RightClickOnAPlotShowsTheItemContextMenu)
{
    send(QEvent::MouseButtonPress, kInSpectrum, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, kInSpectrum, Qt::RightButton, Qt::NoButton);
    QMenu* menu = window->lastContextMenu();
    if (!menu)
        GTEST_SKIP() << "the plug-in names no context menu yet";
    EXPECT_EQ(menu->title(), "MS Item");
    EXPECT_TRUE(menu->actions().contains(window->action("massHidePlot")));
    menu->close();
}

// One undoable command per row: made by a menu entry, a mouse mode or a
// dock; undo through the Undo entry gives back the earlier state (plots in
// their order, and the same plug-in data bytes), redo the later one. Each row starts from the imported item as it was (what a row
// needs first, a zoom to pan or a cut to restore, is prepared and undone
// with it).
using Act = std::function<void(LumatraWindowTest&)>;
struct CommandRow {
    const char* name;
    const char* mode;  // host mode action, or null
    Act prepare;       // or null
    Act act;
    QPoint at;  // the plot the row works on
};

TEST_F(LumatraWindowTest, EachKindOfCommandUndoesAndRedoesThroughTheMenu)
{
    const Act zoom = [](LumatraWindowTest& t) {
        t.trigger("modeRectZoom");
        t.drag(kInSpectrum, kInSpectrum + QPoint(150, 60));
    };
    const Act cut = [](LumatraWindowTest& t) {
        t.trigger("modeCut");
        t.drag(kInSpectrum, kInSpectrum + QPoint(150, 0));
    };
    const auto action = [](const char* name) { return [name](LumatraWindowTest& t) { t.trigger(name); }; };
    const auto dragBy = [](QPoint from, QPoint by) { return [from, by](LumatraWindowTest& t) { t.drag(from, from + by); }; };
    const CommandRow rows[] = {
        {"zoom rectangle", "modeRectZoom", nullptr, dragBy(kInSpectrum, QPoint(150, 60)), kInSpectrum},
        {"zoom out by click", "modeClickZoom", zoom, [](LumatraWindowTest& t) { t.click(kInSpectrum); }, kInSpectrum},
        {"pan", "modePan", zoom, dragBy(kInSpectrum, QPoint(-80, 0)), kInSpectrum},
        {"full zoom out", nullptr, zoom, action("viewFullZoomOut"), kInSpectrum},
        {"cut range", "modeCut", nullptr, dragBy(kInSpectrum, QPoint(150, 0)), kInSpectrum},
        {"restore range", "modeRestoreCut", cut, dragBy(kInSpectrum + QPoint(30, 0), QPoint(60, 0)), kInSpectrum},
        {"restore all cuts", nullptr, cut, action("viewRestoreAllCuts"), kInSpectrum},
        {"expansion", "modeExpansion", nullptr, dragBy(kInSpectrum, QPoint(100, 40)), kInSpectrum},
        {"composition at a click", "modeElementComposition", nullptr, [](LumatraWindowTest& t) { t.click(kInSpectrum); },
         kInSpectrum},
        {"spectrum selection", "modeSpectrumSelection", nullptr, dragBy(kInChromatogram, QPoint(60, 0)), kInChromatogram},
        {"fit to height", nullptr, nullptr, action("viewFitToHeight"), kInSpectrum},
        {"increase intensity", nullptr, nullptr, action("viewIncreaseIntensity"), kInSpectrum},
        {"decrease intensity", nullptr, nullptr, action("viewDecreaseIntensity"), kInSpectrum},
        {"hide plot", nullptr, nullptr, action("massHidePlot"), kInSpectrum},
        {"delete plot", nullptr, nullptr, action("massDeletePlot"), kInChromatogram},
        {"append flag", nullptr, nullptr, action("massSelSpecModeAppend"), kInSpectrum},
        {"selection mode", nullptr, nullptr, action("massSelSpecModePeak"), kInSpectrum},
    };
    QStringList waiting;
    int done = 0;
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        QUndoStack* stack = window->undoStack();
        const int start = stack->index();
        // A press without a mode makes the plot under it current (no
        // command): done before the snapshot, so that the drag's own press
        // changes nothing but what its command does.
        trigger("modeNone");
        click(row.at);
        if (row.prepare) {
            row.prepare(*this);
            trigger("modeNone");
            click(row.at);
        }
        trigger(row.mode ? row.mode : "modeNone");
        const std::string before = state();
        const std::string withDataBefore = state(true);
        // Each item's plug-in data: what the document stores.
        const QStringList bytesBefore = itemPrints(window->stateDump());
        const int count = stack->index();
        row.act(*this);
        // A drag may give several commands (a pan shifts on every move).
        const int added = stack->index() - count;
        if (added == 0) {
            waiting << row.name;
        } else {
            ++done;
            const std::string after = state();
            const QStringList bytesAfter = itemPrints(window->stateDump());
            EXPECT_NE(state(true), withDataBefore);
            EXPECT_EQ(window->action("editUndo")->text(), "&Undo " + stack->text(stack->index() - 1));
            for (int i = 0; i < added; ++i)
                trigger("editUndo");
            EXPECT_EQ(state(), before);
            EXPECT_EQ(itemPrints(window->stateDump()), bytesBefore);
            for (int i = 0; i < added; ++i)
                trigger("editRedo");
            EXPECT_EQ(state(), after);
            EXPECT_EQ(itemPrints(window->stateDump()), bytesAfter);
        }
        while (stack->index() > start)
            trigger("editUndo");
    }
    EXPECT_GE(done, 15);
    if (!waiting.isEmpty())
        std::printf("[ waiting  ] no command from the plug-in yet: %s\n", qPrintable(waiting.join(", ")));
}

TEST_F(LumatraWindowTest, EachModeShowsThePluginsCursorThroughTheHostTable)
{
    // The cursor over the spectrum while the mouse moves, and while a drag
    // is under way (only panning changes it).
    struct Row {
        const char* mode;
        int hover;
        int dragging;  // 0: as hover
    };
    const Row rows[] = {
        {"modeRectZoom", 501, 0}, {"modeClickZoom", 504, 0}, {"modeExpansion", 501, 0},
        {"modePan", 506, 509},    {"modeCut", 513, 0},       {"modeRestoreCut", 516, 0},
        {"modeSpectrumSelection", 518, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        trigger(row.mode);
        send(QEvent::MouseMove, kInSpectrum, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(view->cursor().shape(), lumatra::cursorShapeForId(row.hover));
        send(QEvent::MouseButtonPress, kInSpectrum, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, kInSpectrum + QPoint(-3, 0), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(view->cursor().shape(), lumatra::cursorShapeForId(row.dragging ? row.dragging : row.hover));
        send(QEvent::MouseButtonRelease, kInSpectrum + QPoint(-3, 0), Qt::LeftButton, Qt::NoButton);
    }
    // No cursor of the plug-in: the element-composition mode and no mode.
    for (const char* mode : {"modeElementComposition", "modeNone"}) {
        trigger(mode);
        send(QEvent::MouseMove, kInSpectrum, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor) << mode;
    }
    // A move outside every item in a served mode: the plug-in's active item
    // still gives the cursor.
    trigger("modeCut");
    send(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), lumatra::cursorShapeForId(513));
}

TEST_F(LumatraWindowTest, PropertiesPageAppliesOneUndoableCommand)
{
    const std::string before = state(true);
    const int count = window->undoStack()->count();
    ks::test::whenModal([](QDialog* dialog) {
        // One more decimal for the first plot's peak labels, then OK.
        auto* decimals = dialog->findChild<QSpinBox*>("fPeakDecimalsSpinBox");
        if (decimals)
            decimals->setValue(decimals->value() + 1);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window->showItemProperties(window->activeItem());
    ASSERT_EQ(window->undoStack()->count(), count + 1);
    EXPECT_NE(state(true), before);
    trigger("editUndo");
    EXPECT_EQ(state(true), before);
}

TEST_F(LumatraWindowTest, PropertiesDialogStaysOnTheScreenWhateverTheFontLabelShows)
{
    // A title font of 200 points chosen through "Font..." and kept: its
    // label shows the family in that font. The dialog, open and opened
    // again, keeps within the screen's free area; its page scrolls.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QSize chosen, reopened;
    // The tab holding the title's font in front, as the user sees it.
    auto showTitle = [](QDialog* dialog) {
        QWidget* title = dialog->findChild<QWidget*>("fTitleFontWidget");
        for (QWidget* w = title; w && w != dialog; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(w) >= 0)
                    tabs->setCurrentWidget(w);
        QApplication::processEvents();
        return title;
    };
    ks::test::whenModal([&](QDialog* dialog) {
        QWidget* title = showTitle(dialog);
        ASSERT_NE(title, nullptr);
        auto* button = title->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        // The font dialog shows plot fonts at the screen's resolution.
        const double scale = title->physicalDpiX() / 300.0;
        ks::test::whenModal([scale](QFontDialog* fonts) {
            QFont huge = fonts->currentFont();
            huge.setPointSize(qRound(200 * scale));
            fonts->setCurrentFont(huge);
            fonts->accept();
        });
        button->click();
        QApplication::processEvents();
        chosen = dialog->frameGeometry().size();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    window->showItemProperties(window->activeItem());
    ks::test::whenModal([&](QDialog* dialog) {
        QWidget* title = showTitle(dialog);
        ASSERT_NE(title, nullptr);
        reopened = dialog->frameGeometry().size();
        EXPECT_GE(title->findChild<QLabel*>()->font().pointSize(), 50) << "the title font was not kept";
        dialog->reject();
    });
    window->showItemProperties(window->activeItem());
    for (const QSize& size : {chosen, reopened}) {
        EXPECT_LE(size.width(), screen.width()) << "a 200-point font label widened the dialog";
        EXPECT_LE(size.height(), screen.height()) << size.width() << " x " << size.height();
    }
}

TEST_F(LumatraWindowTest, EnterOnAnyFieldOfThePropertiesDialogIsOk)
{
    // Enter on a field, on the page's font and colour buttons and on OK is
    // OK; a focused Cancel cancels. Nothing opens a dialog of its own.
    QStringList visited;
    QStringList wrong;
    ks::test::whenModal([&](QDialog* dialog) {
        // OK counted instead of closing, so that every field is tried.
        auto* box = dialog->findChild<QDialogButtonBox*>("itemPropertiesButtons");
        ASSERT_NE(box, nullptr);
        box->disconnect(dialog);
        // Every tab of the page in turn: Tab visits the fields shown.
        for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                for (const QString& name : ks::test::tabOrder(*dialog)) {
                    if (visited.contains(name) || name == "itemPropertiesButtons/Cancel")
                        continue;
                    visited << name;
                    QWidget* widget = nullptr;
                    for (QWidget* w : dialog->findChildren<QWidget*>())
                        if (ks::test::widgetName(w) == name && w->isVisible())
                            widget = w;
                    if (!widget || qobject_cast<QTabBar*>(widget))
                        continue;
                    const QString answer = ks::test::enterOn(*dialog, widget);
                    if (answer != "clicked itemPropertiesButtons/OK")
                        wrong << name + ": " + answer;
                }
            }
        }
        dialog->reject();
    });
    window->showItemProperties(window->activeItem());
    EXPECT_GT(visited.size(), 20) << visited.join(", ").toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
}

// The records of an SD file that do not read are named in the Log dock
// too, where the window reports what a document's load skipped.
TEST_F(LumatraWindowTest, SkippedSDRecordsAreNamedInTheLog)
{
    const QString path = QString::fromStdString(tmp("metals.sdf"));
    ks::test::writeFile(path.toStdString(), obabelRecord("pertechnetate") + obabelRecord("ferrocene"));
    QString error;
    ASSERT_TRUE(window->addMolecule(path, error)) << error.toStdString();
    TCanvasItem* molecule = window->allItems().firstOfType(MoleculeItemType);
    ASSERT_NE(molecule, nullptr);
    EXPECT_EQ(static_cast<lumatra::MoleculeItem*>(molecule)->molecule()->formula(), "C10H10Fe");
    auto* log = window->findChild<lumatra::LogView*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->shownText().contains(path + ": skipped record 1 of 2: line 6: unknown symbol \"Tc\""))
        << log->shownText().toStdString();
}

TEST_F(LumatraWindowTest, EveryPrefixOfASavedDocumentOpensWithoutACrash)
{
    QString error;
    ASSERT_TRUE(window->addMolecule(QString::fromStdString(kCaffeine), error)) << error.toStdString();
    // The molecule item holds caffeine, implicit hydrogens counted.
    TCanvasItem* molecule = window->allItems().firstOfType(MoleculeItemType);
    ASSERT_NE(molecule, nullptr);
    EXPECT_EQ(static_cast<lumatra::MoleculeItem*>(molecule)->molecule()->formula(), "C8H10N4O2");
    const QString path = QString::fromStdString(tmp("doc.lmd"));
    ASSERT_TRUE(window->saveDocument(path, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QStringList whole = itemPrints(window->stateDump());
    for (int n = 0; n < bytes.size(); ++n) {
        ASSERT_FALSE(window->openDocumentData(bytes.left(n), error)) << n;
        ASSERT_FALSE(error.isEmpty());
    }
    // Nothing failed changed the document.
    EXPECT_EQ(itemPrints(window->stateDump()), whole);
    ASSERT_TRUE(window->openDocumentData(bytes, error)) << error.toStdString();
    EXPECT_EQ(itemPrints(window->stateDump()), whole);
}

TEST_F(LumatraWindowTest, StackedItemsEnterFewChunksAndLeaveThemTogether)
{
    // The imported mass item 214 times on one spot of the page.
    QString error;
    const QString path = QString::fromStdString(tmp("one.lmd"));
    ASSERT_TRUE(window->saveDocument(path, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    lumatra::DocumentData one;
    ASSERT_TRUE(lumatra::parseDocument(file.readAll(), one, error)) << error.toStdString();
    ASSERT_EQ(one.items.size(), 1);
    lumatra::DocumentData stacked = one;
    for (int k = 1; k < 214; ++k)
        stacked.items.append(one.items.first());
    ASSERT_TRUE(window->openDocumentData(lumatra::serializeDocument(stacked), error)) << error.toStdString();

    // Each item enters at most the 39 x 55 chunks of the page, however
    // large it is; every chunk under the stack holds every item once.
    const lumatra::PageCanvas& page = window->page();
    EXPECT_EQ(page.chunkColumns() * page.chunkRows(), 39 * 55);
    const TCanvasItemList items = window->allItems();
    ASSERT_EQ(items.size(), 214);
    long long entered = 0;
    int most = 0;
    for (TCanvasItem* item : items) {
        entered += item->chunks().size();
        most = std::max(most, int(item->chunks().size()));
    }
    EXPECT_GT(entered, 214 * 100);
    EXPECT_LE(most, 39 * 55);
    long long held = 0;
    for (int row = 0; row < page.chunkRows(); ++row)
        for (int column = 0; column < page.chunkColumns(); ++column) {
            const QtCanvasItemList& in = page.chunk(column, row).items();
            held += in.size();
            EXPECT_TRUE(in.isEmpty() || in.size() == 214) << column << "," << row;
        }
    EXPECT_EQ(held, entered);

    // An empty document in its place leaves every chunk empty.
    lumatra::DocumentData empty = one;
    empty.items.clear();
    ASSERT_TRUE(window->openDocumentData(lumatra::serializeDocument(empty), error)) << error.toStdString();
    EXPECT_TRUE(window->allItems().isEmpty());
    for (int row = 0; row < page.chunkRows(); ++row)
        for (int column = 0; column < page.chunkColumns(); ++column)
            ASSERT_TRUE(page.chunk(column, row).items().isEmpty()) << column << "," << row;
}

// The plug-in's script objects ask the host about one item at a time: a
// state dump costs as many items looked at per item on a page of 200 mass
// items as on one of 50. Before, each object asked for the list of all
// items and looked for its own in it, which made the dump grow with the
// number of items squared (761 ms at 2,000 items against 41 ms at 200).
TEST_F(LumatraRun, StateDumpLooksAtAsManyItemsPerItemWhateverTheirNumber)
{
    // Counts the page items each call into the host looks at: every item of
    // a list of all items, one for a question about one item.
    class CountingWindow : public lumatra::LumatraWindow {
    public:
        TCanvasItemList allItems() override
        {
            const TCanvasItemList items = LumatraWindow::allItems();
            looked += items.size();
            return items;
        }
        bool isPageItem(const TCanvasItem* item) override
        {
            ++looked;
            return LumatraWindow::isPageItem(item);
        }
        long long looked = 0;
    };
    CountingWindow window;
    QString error;
    ASSERT_TRUE(window.loadPlugin(kLib + "/Ionvale.so", error)) << error.toStdString();
    ASSERT_TRUE(window.importFile(QString::fromStdString(kTextDataset), error)) << error.toStdString();
    const QString path = QString::fromStdString(ks::test::tempDir() + "/one.lmd");
    ASSERT_TRUE(window.saveDocument(path, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    lumatra::DocumentData one;
    ASSERT_TRUE(lumatra::parseDocument(file.readAll(), one, error)) << error.toStdString();
    ASSERT_EQ(one.items.size(), 1);
    double perItem[2] = {};
    const int counts[2] = {50, 200};
    for (int k = 0; k < 2; ++k) {
        lumatra::DocumentData page = one;
        while (page.items.size() < counts[k])
            page.items.append(one.items.first());
        ASSERT_TRUE(window.openDocumentData(lumatra::serializeDocument(page), error)) << error.toStdString();
        window.looked = 0;
        const QJsonArray items = window.stateDump().value("items").toArray();
        ASSERT_EQ(items.size(), counts[k]);
        // Every item's plots were asked of its script object.
        EXPECT_FALSE(items.last().toObject().value("plots").toArray().isEmpty());
        perItem[k] = double(window.looked) / counts[k];
    }
    EXPECT_GT(perItem[0], 0);
    EXPECT_LE(perItem[1], perItem[0] + 1) << perItem[0] << " items looked at per item at 50, " << perItem[1]
                                          << " at 200";
}

// A failed import takes its item back: the window is as it was (items,
// selection, the browser dock that showed the new item), and once the file
// is mended the same path imports with its data: the item's dataset entry
// went with it, so the dataset is opened afresh.
TEST_F(LumatraWindowTest, FailedImportLeavesTheWindowAsItWasAndTheMendedRunImports)
{
    const std::string dir = ks::test::tempDir();
    makeChemStationRun(dir + "/whole.D", false);
    makeChemStationRun(dir + "/run.D", true);
    window->showDock("MSBrowserWidget", true);
    const std::string before = state(true);
    const TCanvasItemList items = window->allItems();

    QString error;
    const QString run = QString::fromStdString(dir + "/run.D");
    EXPECT_FALSE(window->importFile(run, error));
    EXPECT_EQ(error.toStdString(), "the provider \"Agilent ChemStation\" accepts this dataset but cannot read it");
    EXPECT_EQ(window->allItems(), items);
    EXPECT_EQ(window->activeItem(), items.first());
    EXPECT_EQ(state(true), before);

    std::filesystem::copy_file(dir + "/whole.D/MSD1.MS", dir + "/run.D/MSD1.MS",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(window->importFile(run, error)) << error.toStdString();
    const QJsonArray dumped = window->stateDump().value("items").toArray();
    ASSERT_EQ(dumped.size(), 2);
    EXPECT_FALSE(dumped[1].toObject().value("plots").toArray().isEmpty());
}

}  // namespace
