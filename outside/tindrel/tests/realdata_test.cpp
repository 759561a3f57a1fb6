// A real ChemStation dataset through the stand-in: the same scans, TIC and
// spectra the data services give. Needs the ChemStation provider module in
// the build's lib folder.
#include "tindreltest.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tindreltest {
namespace {

bool haveModule(const std::string& name)
{
    struct stat st {};
    return stat((std::string(KS_LIB_DIR) + "/" + name).c_str(), &st) == 0;
}

// The dataset at `path` opened by the provider that takes it, found
// through the stand-in's list (the text provider aside); null when none.
std::unique_ptr<TKSDataset> openDataset(const std::string& path)
{
    TKSDataServer server;
    std::wstring provider;
    for (const std::wstring& id : server.getDatasetProviderIDs()) {
        std::wstring p = wide(path);
        if (id != kTextProviderId && server.isValidDataset(p, id))
            provider = id;
    }
    return std::unique_ptr<TKSDataset>(provider.empty() ? nullptr : server.openDataset(wide(path), provider));
}

// A real chromatogram and its name: the file's path below the real data
// folder, with "TIC", "BPC" or "m/z ..." for those of an MSD file and the
// trace's name for a detector trace of a run folder.
struct RealTrace {
    std::string name;
    TKSChromatogram chromatogram;
};

// Every real chromatogram: TICs, base-peak and two mass chromatograms (of
// the base peaks of the highest scan and of the scan half way through the
// run) of every MSD file, and every detector trace, read as a run folder
// holds them beside an MSD1.MS. Needs the ChemStation provider registered.
void realChromatograms(std::vector<RealTrace>& traces)
{
    for (const char* file : {"chemstation-ms/rainbow-yellow.D/dataSim.ms", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS",
                             "chemstation-ms/rainbow-orange.D/MSD1.MS", "chemstation-ms/chromhandler-RAU-R505-00.D/data.ms",
                             "chemstation-ms/chromhandler-RAU-R505-01.D/data.ms",
                             "chemstation-ms/chromhandler-RAU-R505-05.D/data.ms",
                             "chemstation-ms/chromhandler-RAU-R505-10.D/data.ms"}) {
        std::unique_ptr<TKSDataset> dataset = openDataset(ks::test::realData(file));
        ASSERT_TRUE(dataset) << file;
        auto collection = TindrelTest::collection(*dataset, 0, 0);
        ASSERT_TRUE(collection) << file;
        RealTrace tic{std::string(file) + " TIC", {}}, bpc{std::string(file) + " BPC", {}};
        ASSERT_TRUE(collection->getTICChromatogram(tic.chromatogram)) << file;
        ASSERT_TRUE(collection->getBPChromatogram(bpc.chromatogram)) << file;
        const std::vector<double>& y = tic.chromatogram.getIntensities();
        for (size_t scan : {size_t(std::max_element(y.begin(), y.end()) - y.begin()), y.size() / 2}) {
            TKSMassSpectrum spectrum;
            ASSERT_TRUE(collection->getSpectrum(int(scan), spectrum)) << file;
            char name[160];
            std::snprintf(name, sizeof name, "%s m/z %.1f", file, spectrum.getBasePeakMZ());
            RealTrace eic{name, {}};
            ASSERT_TRUE(collection->getMassChromatogram(spectrum.getBasePeakMZ(), eic.chromatogram)) << name;
            traces.push_back(std::move(eic));
        }
        traces.push_back(std::move(tic));
        traces.push_back(std::move(bpc));
    }
    const std::vector<std::vector<std::string>> folders = {
        {"chemstation-ch/rainbow-orange.D/ADC1A.CH", "chemstation-ch/chromConverterExtraTests-chemstation_181.D/FID1A.ch",
         "chemstation-ch/entab/test_179_fid.ch", "chemstation-ch/entab/test_fid.ch"},
        {"chemstation-ch/rainbow-brown.D/dad1A.ch", "chemstation-ch/rainbow-brown.D/dad1B.ch",
         "chemstation-ch/rainbow-brown.D/dad1C.ch", "chemstation-ch/rainbow-brown.D/dad1D.ch",
         "chemstation-ch/rainbow-brown.D/dad1E.ch"},
        {"chemstation-ch/entab/chemstation_mwd.d/mwd1A.ch", "chemstation-ch/entab/chemstation_mwd.d/mwd1B.ch",
         "chemstation-ch/entab/chemstation_mwd.d/mwd1C.ch", "chemstation-ch/entab/chemstation_mwd.d/mwd1D.ch",
         "chemstation-ch/entab/chemstation_mwd.d/mwd1E.ch"},
        {"chemstation-ch/chromhandler-001F0101.D/FID1A.ch", "chemstation-ch/chromhandler-001F0101.D/TCD2B.ch"},
        {"chemstation-ch/chromhandler-001F0102.D/FID1A.ch", "chemstation-ch/chromhandler-001F0102.D/TCD2B.ch"},
        {"chemstation-ch/chromhandler-001F0103.D/FID1A.ch", "chemstation-ch/chromhandler-001F0103.D/TCD2B.ch"},
        {"chemstation-ch/chromhandler-001F0104.D/FID1A.ch", "chemstation-ch/chromhandler-001F0104.D/TCD2B.ch"},
        {"chemstation-ch/zhulong-001-1-0312650-0713-SM.D/DAD1A.ch"},
    };
    for (size_t f = 0; f < folders.size(); ++f) {
        const std::string folder = ks::test::tempDir() + "/traces" + std::to_string(f) + ".D";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        std::vector<std::string> files = folders[f];
        files.push_back("chemstation-ms/rainbow-orange.D/MSD1.MS");
        for (const std::string& file : files) {
            const std::string from = ks::test::realData(file);
            const std::string to = folder + "/" + from.substr(from.rfind('/') + 1);
            ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0) << to;
        }
        std::unique_ptr<TKSDataset> dataset = openDataset(folder);
        ASSERT_TRUE(dataset) << folder;
        std::unique_ptr<TKSInjections> injections(dataset->getInjections());
        std::unique_ptr<TKSInjection> injection(injections->getItem(0));
        std::unique_ptr<TKSTraces> list(injection->getTraces());
        ASSERT_EQ(list->getCount(), int(folders[f].size())) << folder;
        for (int i = 0; i < list->getCount(); ++i) {
            std::unique_ptr<TKSTrace> trace(list->getItem(i));
            const std::wstring name = trace->getName();
            // The file of that name in the folder's list.
            std::string path;
            for (const std::string& file : folders[f]) {
                const std::string base = file.substr(file.rfind('/') + 1);
                if (strcasecmp(base.substr(0, base.size() - 3).c_str(), std::string(name.begin(), name.end()).c_str()) == 0)
                    path = file;
            }
            ASSERT_FALSE(path.empty()) << "a trace named " << std::string(name.begin(), name.end());
            RealTrace t{path, {}};
            ASSERT_TRUE(trace->getChromatogram(t.chromatogram)) << t.name;
            traces.push_back(std::move(t));
        }
    }
}

TEST(TindrelRealData, ChemStationDataset)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    const std::string path = ks::test::realData("chemstation-ms/rainbow-orange.D");

    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    ASSERT_TRUE(dataset);
    EXPECT_EQ(dataset->getDatasetName(), wide(path));
    ASSERT_GE(dataset->getInjectionCount(), 1);
    auto collection = TindrelTest::collection(*dataset, 0, 0);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->getCount(), 469);

    DirectFunction direct(path, 1, 1);
    ASSERT_TRUE(direct);
    ASSERT_EQ(collection->getCount(), direct.count());
    std::vector<double> times, sums;
    ASSERT_TRUE(direct.tic(times, sums));
    TKSChromatogram tic;
    ASSERT_TRUE(collection->getTICChromatogram(tic));
    EXPECT_EQ(tic.getRTValues(), times);
    EXPECT_EQ(tic.getIntensities(), sums);
    for (LONG i = 1; i <= direct.count(); i += 17) {
        std::vector<double> mz, intensity;
        ASSERT_TRUE(direct.spectrum(i, mz, intensity));
        TKSMassSpectrum s;
        ASSERT_TRUE(collection->getSpectrum(i - 1, s));
        EXPECT_EQ(s.getMZValues(), mz) << i;
        EXPECT_EQ(s.getIntensities(), intensity) << i;
    }
    // The first scan: 768 points, base peak m/z 621.9.
    TKSMassSpectrum first;
    ASSERT_TRUE(collection->getSpectrum(0, first));
    EXPECT_EQ(first.getCount(), 768);
    EXPECT_NEAR(first.getBasePeakMZ(), 621.9, 0.05);
    EXPECT_TRUE(runner.log().empty());
}

// Chromatogram peaks of real runs, measured again by numpy on the file's
// own chromatogram (msd_peaks.py reads the MSD file itself): each peak's
// baseline stays on or below the trace, its height and area are those of
// the trapezoids above that baseline, and both are above 0. Before, the GC
// SIM run's TIC gave two peaks of negative area (3.315 min, -5.68, and
// 5.572 min, -41.5) whose baselines ran above the trace for most of their
// span, and its first peak ran from the run's start to a dropout at 1.991
// min (72 % of all area: 1.9 minutes of drifting background under a bump
// of 2,900 counts); base-peak chromatograms of the carotenoid run gave
// three more of negative area.
TEST(TindrelRealData, ChromatogramPeaksStandAboveBaselinesUnderTheTrace)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    // Every run holds several peaks: the GC SIM run 6, the carotenoid run
    // 20 and more; the orange run is a blank, whose spike at 1.41 min and
    // late bumps stand out of its noise (the 23 and 29 peaks found when the
    // noise of its filtered traces read a third too low were mostly noise).
    // The GC SIM run's seventh peak before (2.177 min, 12 % of the area)
    // was its TIC's return from a dropout to 450 counts at 2.0 min.
    struct Case {
        const char* name;
        const char* file;
        bool tic;  // else the base-peak chromatogram
        int least;
    } cases[] = {
        {"GC SIM TIC", "chemstation-ms/rainbow-yellow.D/dataSim.ms", true, 6},
        {"carotenoid TIC", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", true, 20},
        {"carotenoid BPC", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", false, 20},
        {"orange TIC", "chemstation-ms/rainbow-orange.D/MSD1.MS", true, 2},
        {"orange BPC", "chemstation-ms/rainbow-orange.D/MSD1.MS", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ks::test::realData(c.file);
        std::unique_ptr<TKSDataset> dataset = openDataset(file);
        ASSERT_TRUE(dataset);
        auto collection = TindrelTest::collection(*dataset, 0, 0);
        ASSERT_TRUE(collection);
        TKSChromatogram chromatogram;
        ASSERT_TRUE(c.tic ? collection->getTICChromatogram(chromatogram) : collection->getBPChromatogram(chromatogram));
        TKSChromatogramPeakDetect detector;
        EXPECT_GE(detector.detect(chromatogram), c.least);

        const std::string peaks = ks::test::tempDir() + "/peaks.txt";
        {
            std::ofstream out(peaks);
            char line[512];
            for (const TKSChromatogramPeak& p : detector.getPeaks()) {
                std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", p.startRT,
                              p.startIntensity, p.apexRT, p.apexIntensity, p.endRT, p.endIntensity, p.height, p.area);
                out << line;
            }
        }
        const ks::test::RunResult r = ks::test::run({"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/msd_peaks.py",
                                                     file, c.tic ? "tic" : "bpc", peaks});
        ASSERT_EQ(r.exitCode, 0) << "msd_peaks.py failed (numpy comes with scripts/setup):\n" << r.err;
        std::istringstream in(r.out);
        std::string word;
        size_t points = 0;
        in >> word >> points;
        EXPECT_EQ(points, chromatogram.getRTValues().size());
        double total = 0;
        for (const TKSChromatogramPeak& p : detector.getPeaks())
            total += p.area;
        for (const TKSChromatogramPeak& p : detector.getPeaks()) {
            SCOPED_TRACE("peak at " + std::to_string(p.apexRT) + " min");
            int start = -1, apex = -1, end = -1;
            double height = 0, area = 0, above = 0;
            in >> word >> start >> apex >> end;
            ASSERT_EQ(word, "peak");
            ASSERT_TRUE(start >= 0 && apex > start && end > apex) << "no scan of the file has its times and values";
            in >> height >> area >> above;
            EXPECT_EQ(apex, p.scan);
            EXPECT_NEAR(p.height, height, 1e-9 * std::fabs(height));
            EXPECT_NEAR(p.area, area, 1e-9 * std::fabs(area));
            EXPECT_GT(p.height, 0);
            EXPECT_GT(p.area, 0);
            // On or below the trace (rounding aside).
            EXPECT_LE(above, 1e-9 * std::fabs(p.apexIntensity));
        }
        if (c.tic && std::string(c.file).find("dataSim") != std::string::npos) {
            // The bump at 1.952 min starts where it leaves the drifting
            // background (1.894 min), and holds a seventh of the area.
            ASSERT_FALSE(detector.getPeaks().empty());
            const TKSChromatogramPeak& first = detector.getPeaks().front();
            EXPECT_NEAR(first.apexRT, 1.952, 0.001);
            EXPECT_GT(first.startRT, 1.85);
            EXPECT_LT(first.area, 0.2 * total);
        }
    }
    EXPECT_TRUE(runner.log().empty());
}

// Every real chromatogram against an independent detector
// (chromatogram_peaks.py: scipy's find_peaks over a local baseline):
// every peak standing twenty times the noise above its surroundings and
// the baseline lies in a peak found, every peak found holds one of three
// times the noise, and its height and area are numpy's trapezoids of the file's
// own points; and the peaks of twenty times the noise are the same with the
// trace's first point dropped. TICs, base-peak and mass chromatograms of
// the MSD runs, and every detector trace, read as a run folder holds them
// beside an MSD1.MS. The noise is that of the quietest stretches where the
// trace's noise is filtered (the reference reads it so as well). Before,
// one baseline level for the whole trace (its 10th percentile) lost the
// FID trace's peaks at 0.595 and 0.658 min, about 80 times its noise, under
// a baseline climbing from 33,000 to 46,000 counts; noise read from the
// differences of filtered traces made 1,854 peaks of the 21 traces, 792
// of them standing under three times the noise; and the bins' pairs and
// the windows laid from the first point made peaks of 20 to 700 times the
// noise of the GC-MS runs, and their solvent's spike at 1.16 min, come and
// go with the first scan.
TEST(TindrelRealData, EveryChromatogramAgainstAnIndependentDetector)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    if (ks::test::realData("chemstation-ch").empty())
        GTEST_SKIP() << "no real data";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);

    std::vector<RealTrace> traces;
    ASSERT_NO_FATAL_FAILURE(realChromatograms(traces));

    // What the detector does otherwise, with its reason. Dropouts of the
    // GC-MS runs' mass chromatograms (single scans reading 0 amid a
    // decaying signal of a thousand counts and more) are dips, not
    // valleys: scipy's peak after each is the signal's decay, measured from
    // the dropout. A bump on mwd1E's return from its dip near 5.3 min
    // stands 60 counts above the baseline after it (scipy measures it from
    // the returning flank).
    struct Known {
        const char* trace;
        double time;
        const char* what;  // "missed", or "weak": found, scipy sees little
    };
    const Known known[] = {
        {"chemstation-ms/chromhandler-RAU-R505-00.D/data.ms m/z 49.1", 1.502883, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-00.D/data.ms m/z 49.1", 1.635717, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-00.D/data.ms m/z 49.1", 1.878283, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-00.D/data.ms m/z 83.9", 2.051550, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-01.D/data.ms m/z 49.1", 1.479983, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-05.D/data.ms m/z 49.1", 1.560850, "missed"},
        {"chemstation-ms/chromhandler-RAU-R505-10.D/data.ms m/z 49.1", 1.370067, "missed"},
        {"chemstation-ch/entab/chemstation_mwd.d/mwd1E.ch", 5.793667, "missed"},
    };
    auto isKnown = [&](const std::string& trace, double time, const char* what) {
        for (const Known& k : known)
            if (trace == k.trace && std::fabs(time - k.time) < 0.002 && std::string(what) == k.what)
                return true;
        return false;
    };
    bool fidPeaks = false;
    // Each trace's points and peaks to a file, and one run of the reference
    // over them all.
    std::vector<TKSChromatogramPeakDetect> detectors(traces.size());
    std::vector<std::string> command = {"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/chromatogram_peaks.py"};
    for (size_t t = 0; t < traces.size(); ++t) {
        const TKSChromatogram& c = traces[t].chromatogram;
        detectors[t].detect(c);
        const std::string points = ks::test::tempDir() + "/points" + std::to_string(t) + ".txt";
        const std::string peaks = ks::test::tempDir() + "/peaks" + std::to_string(t) + ".txt";
        std::ofstream out(points);
        char line[128];
        for (size_t i = 0; i < c.getRTValues().size(); ++i) {
            std::snprintf(line, sizeof line, "%.17g %.17g\n", c.getRTValues()[i], c.getIntensities()[i]);
            out << line;
        }
        std::ofstream list(peaks);
        for (const TKSChromatogramPeak& p : detectors[t].getPeaks()) {
            char text[512];
            std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", p.startRT,
                          p.startIntensity, p.apexRT, p.apexIntensity, p.endRT, p.endIntensity, p.height, p.area);
            list << text;
        }
        command.push_back(points);
        command.push_back(peaks);
    }
    const ks::test::RunResult r = ks::test::run(command);
    ASSERT_EQ(r.exitCode, 0) << "chromatogram_peaks.py failed (scipy comes with scripts/setup):\n" << r.err;
    std::istringstream in(r.out);
    for (size_t t = 0; t < traces.size(); ++t) {
        const RealTrace& trace = traces[t];
        SCOPED_TRACE(trace.name);
        const TKSChromatogram& c = trace.chromatogram;
        const TKSChromatogramPeakDetect& detector = detectors[t];
        std::string word;
        double sigma = 0;
        in >> word >> sigma;
        ASSERT_EQ(word, "sigma");
        size_t k = 0;
        while (in >> word && word != "end") {
            if (word == "missed") {
                double time = 0, prominence = 0;
                in >> time >> prominence;
                if (!isKnown(trace.name, time, "missed"))
                    ADD_FAILURE() << "no peak found at " << time << " min, " << prominence << " times the noise";
                continue;
            }
            ASSERT_EQ(word, "peak");
            ASSERT_LT(k, detector.getPeaks().size());
            const TKSChromatogramPeak& p = detector.getPeaks()[k++];
            SCOPED_TRACE("peak at " + std::to_string(p.apexRT) + " min");
            int start = -1, apex = -1, end = -1;
            double height = 0, area = 0, prominence = 0;
            in >> start >> apex >> end;
            ASSERT_TRUE(start >= 0 && apex > start && end > apex) << "no point of the file has its times and values";
            in >> height >> area >> prominence;
            EXPECT_EQ(apex, p.scan);
            EXPECT_NEAR(p.height, height, 1e-9 * std::fabs(height));
            EXPECT_NEAR(p.area, area, 1e-9 * std::fabs(area));
            if (!isKnown(trace.name, p.apexRT, "weak")) {
                EXPECT_GE(prominence, 3) << "found where scipy sees nothing three times the noise";
            }
            if (trace.name == "chemstation-ch/chromConverterExtraTests-chemstation_181.D/FID1A.ch" && (std::fabs(p.apexRT - 0.595) < 0.003 || std::fabs(p.apexRT - 0.658) < 0.003))
                fidPeaks = true;
        }
        EXPECT_EQ(k, detector.getPeaks().size());

        // The same peaks with the first point dropped: every peak of twenty
        // times the noise at the same apex, its ends within a twentieth of
        // its span (a point at least), its area within a tenth.
        TKSChromatogram shifted;
        ASSERT_TRUE(shifted.setPoints(std::vector<double>(c.getRTValues().begin() + 1, c.getRTValues().end()),
                                      std::vector<double>(c.getIntensities().begin() + 1, c.getIntensities().end())));
        TKSChromatogramPeakDetect later;
        later.detect(shifted);
        auto strong = [&](const TKSChromatogramPeak& p) { return p.height >= 20 * sigma; };
        auto sameApex = [](const std::vector<TKSChromatogramPeak>& peaks, double apex) {
            return std::find_if(peaks.begin(), peaks.end(), [&](const TKSChromatogramPeak& q) { return q.apexRT == apex; });
        };
        const double spacing = (c.getRTValues().back() - c.getRTValues().front()) / double(c.getCount() - 1);
        for (const TKSChromatogramPeak& p : detector.getPeaks()) {
            if (!strong(p))
                continue;
            SCOPED_TRACE("first point dropped, peak at " + std::to_string(p.apexRT) + " min");
            const auto q = sameApex(later.getPeaks(), p.apexRT);
            if (q == later.getPeaks().end()) {
                ADD_FAILURE() << "no peak at that apex";
                continue;
            }
            const double ends = std::max(1.01 * spacing, (p.endRT - p.startRT) / 20);
            EXPECT_NEAR(q->startRT, p.startRT, ends);
            EXPECT_NEAR(q->endRT, p.endRT, ends);
            EXPECT_NEAR(q->area, p.area, 0.1 * p.area);
        }
        for (const TKSChromatogramPeak& q : later.getPeaks())
            if (strong(q)) {
                EXPECT_NE(sameApex(detector.getPeaks(), q.apexRT), detector.getPeaks().end())
                    << "first point dropped, a peak at " << q.apexRT << " min only then";
            }
    }
    EXPECT_TRUE(fidPeaks) << "the FID trace's early peaks";
    EXPECT_TRUE(runner.log().empty());
}

// A peak of an instrument's own integration report: retention time and
// share of the reported area, per cent.
struct ReportedPeak {
    double time, share;
};

// The peaks of one signal of a Report.TXT (UTF-16 little-endian, as the
// instrument's software writes it): the table after "Signal N: NAME" lists
// number, retention time, type, width, area, height and area per cent.
std::vector<ReportedPeak> reportedPeaks(const std::string& path, const std::string& signal)
{
    const std::string bytes = ks::test::readFile(path);
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned code = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (code != 0xFEFF)
            text += code < 0x80 ? char(code) : '?';
    }
    std::vector<ReportedPeak> peaks;
    std::istringstream lines(text);
    std::string line;
    bool inSignal = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Signal ", 0) == 0) {
            inSignal = line.find(signal) != std::string::npos;
            continue;
        }
        if (!inSignal)
            continue;
        if (line.rfind("Totals", 0) == 0) {
            inSignal = false;
            continue;
        }
        std::istringstream fields(line);
        int number = 0;
        double time = 0, width = 0, area = 0, height = 0, percent = 0;
        std::string type;
        if (!(fields >> number >> time >> type))
            continue;
        // A type of two words ("BB S") leaves the width's place to the second.
        std::string next;
        fields >> next;
        if (next.find('.') == std::string::npos)
            fields >> width;
        if (fields >> area >> height >> percent)
            peaks.push_back({time, percent});
    }
    return peaks;
}

// The peaks of a RESULTS.CSV (the instrument's integration of a GC-MS run's
// TIC): "N=, peak, R.T., first, max, last, type, height, area, pct max, pct
// total".
std::vector<ReportedPeak> resultPeaks(const std::string& path)
{
    std::vector<ReportedPeak> peaks;
    std::istringstream lines(ks::test::readFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ','))
            fields.push_back(field);
        if (fields.size() != 11 || fields[0].empty() || !std::isdigit(static_cast<unsigned char>(fields[0][0])))
            continue;
        peaks.push_back({std::stod(fields[2]), std::stod(fields[10])});
    }
    return peaks;
}

// Every integration report the instruments' own software wrote beside the
// runs of ../shared/realdata, peak by peak: the GC-FID and TCD runs'
// Report.TXT and the GC-MS runs' RESULTS.CSV (the integration of the TIC).
// Every reported peak is found, its apex within 0.01 min, and for each of
// 1 % of the reported area or more its share of the found peaks' area
// (those matched to the report) lies within a tenth of the report's. One
// peak the report ends by hand is left out of the areas: the third of the
// 01 run's TIC (10.319 min, type M2) ends at scan 1604, at half its height,
// where its tail runs on to 10.50 min.
TEST(TindrelRealData, InstrumentIntegrationReportsPeakByPeak)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    if (ks::test::realData("chemstation-ch").empty())
        GTEST_SKIP() << "no real data";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    std::vector<RealTrace> traces;
    ASSERT_NO_FATAL_FAILURE(realChromatograms(traces));
    auto traceNamed = [&](const std::string& name) -> const TKSChromatogram* {
        for (const RealTrace& t : traces)
            if (t.name == name)
                return &t.chromatogram;
        return nullptr;
    };
    struct Report {
        std::string trace;
        std::vector<ReportedPeak> peaks;
    };
    std::vector<Report> reports;
    for (const char* run : {"001F0101", "001F0102", "001F0103", "001F0104"}) {
        const std::string folder = std::string("chemstation-ch/chromhandler-") + run + ".D/";
        const std::string report = ks::test::realData(folder + "Report.TXT");
        reports.push_back({folder + "FID1A.ch", reportedPeaks(report, "FID1 A")});
        reports.push_back({folder + "TCD2B.ch", reportedPeaks(report, "TCD2 B")});
    }
    for (const char* run : {"00", "01", "05", "10"}) {
        const std::string folder = std::string("chemstation-ms/chromhandler-RAU-R505-") + run + ".D/";
        reports.push_back({folder + "data.ms TIC", resultPeaks(ks::test::realData(folder + "RESULTS.CSV"))});
    }
    const struct {
        const char* trace;
        double time;
    } endedByHand[] = {{"chemstation-ms/chromhandler-RAU-R505-01.D/data.ms TIC", 10.319}};
    for (const Report& report : reports) {
        SCOPED_TRACE(report.trace);
        ASSERT_FALSE(report.peaks.empty());
        const TKSChromatogram* chromatogram = traceNamed(report.trace);
        ASSERT_TRUE(chromatogram);
        TKSChromatogramPeakDetect detector;
        detector.detect(*chromatogram);
        std::vector<const TKSChromatogramPeak*> matched;
        double reportedTotal = 0, foundTotal = 0;
        for (const ReportedPeak& r : report.peaks) {
            const TKSChromatogramPeak* nearest = nullptr;
            for (const TKSChromatogramPeak& p : detector.getPeaks())
                if (std::fabs(p.apexRT - r.time) <= 0.01 &&
                    (!nearest || std::fabs(p.apexRT - r.time) < std::fabs(nearest->apexRT - r.time)))
                    nearest = &p;
            EXPECT_TRUE(nearest) << "no peak found within 0.01 min of the reported " << r.time << " min";
            matched.push_back(nearest);
            const bool byHand = std::any_of(std::begin(endedByHand), std::end(endedByHand), [&](const auto& e) {
                return report.trace == e.trace && std::fabs(r.time - e.time) < 0.001;
            });
            if (nearest && !byHand) {
                reportedTotal += r.share;
                foundTotal += nearest->area;
            } else {
                matched.back() = nullptr;
            }
        }
        for (size_t k = 0; k < report.peaks.size(); ++k) {
            const double share = 100 * report.peaks[k].share / reportedTotal;
            if (!matched[k] || share < 1)
                continue;
            EXPECT_NEAR(100 * matched[k]->area / foundTotal, share, 0.1 * share)
                << "the peak reported at " << report.peaks[k].time << " min";
        }
    }
    EXPECT_TRUE(runner.log().empty());
}

// Real MALDI profile spectra centroided by the plug-in's automatic mode,
// against an independent detector (spectrum_peaks.py: scipy's find_peaks
// over a local baseline and a local noise, centroids and heights above the
// baseline by numpy): every peak standing twenty times the noise above its
// surroundings and the baseline has a centroid within its upper half, near
// numpy's, its intensity the height above the baseline within three times
// the noise (and 2 % for the broad peaks of the linear-mode spectrum, whose
// humps the two baselines follow differently); every centroid lies in the
// upper half of a peak of three times the noise. The reflector spectrum
// (80,478 points, m/z 500 to 7653, a baseline falling from about 260 to
// 110 counts, the steepest below m/z 650): before, the baseline of an
// eighth of the spectrum lagged behind the fall and fourteen centroids
// between m/z 510 and 621 stood on its noise alone; half height was taken
// from zero, so a centroid on the baseline averaged the baseline beside its
// peak (m/z 2094.638 for numpy's 2094.290, five point spacings off) and
// every intensity held the baseline's 100 to 300 counts. The linear-mode
// spectrum (22,431 points, m/z 1000 to 10,000, a noise of 200 counts at
// m/z 1000 and 6 at 10,000): before, 380 of its 558 centroids lay in no
// peak numpy sees, one peak of twenty times the noise had none and
// centroids lay up to 7.6 spacings off.
TEST(TindrelRealData, XMassProfileCentroidsAgainstAnIndependentDetector)
{
    if (!haveModule("KSBrukerProvider.so"))
        GTEST_SKIP() << "the XMASS provider (KSBrukerProvider.so) is not in the build's lib folder";
    if (ks::test::realData("xmass").empty())
        GTEST_SKIP() << "no real data";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSBrukerProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    struct Case {
        const char* experiment;
        bool provider;        // else decoded by spectrum_peaks.py
        int points;
        size_t strong;        // peaks of twenty times the noise
        double spacings;      // of the centroid from numpy's
        double heightShare;   // of the height, beside three times the noise
    } cases[] = {
        // Isotope clusters at m/z 1046, 1297, 1348, 1364 and 1620, and
        // lone peaks at 2094.
        {"xmass/openms-XMassFile_test", true, 80478, 13, 0.1, 0},
        // The provider reads a flex experiment without "acqus" only inside
        // its dataset, with m/z 1 to 22,431.
        {"xmass/readBrukerFlexData-2010_05_19_Gibb_C8_A1/0_A1/1/1SLin", false, 22431, 45, 1, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experiment);
        TKSMassSpectrum spectrum;
        if (c.provider) {
            std::unique_ptr<TKSDataset> dataset = openDataset(ks::test::realData(c.experiment));
            ASSERT_TRUE(dataset);
            auto collection = TindrelTest::collection(*dataset, 0, 0);
            ASSERT_TRUE(collection);
            ASSERT_TRUE(collection->getSpectrum(0, spectrum));
            ASSERT_FALSE(spectrum.isCentroid());
        } else {
            const ks::test::RunResult decoded = ks::test::run({"/usr/bin/python3", std::string(KS_SOURCE_DIR) +
                                                               "/spectrum_peaks.py", "--flex", ks::test::realData(c.experiment)});
            ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
            std::istringstream lines(decoded.out);
            std::vector<double> mz, y;
            double m = 0, v = 0;
            while (lines >> m >> v) {
                mz.push_back(m);
                y.push_back(v);
            }
            spectrum.setPoints(mz, y);
            spectrum.setCentroid(false);
        }
        ASSERT_EQ(spectrum.getCount(), c.points);

        TKSMSPeakDetect detect;
        detect.setAutoPeakParameters(true);
        TKSMassSpectrum centroids;
        ASSERT_TRUE(detect.detectPeaks(spectrum, centroids));
        const std::vector<double>& mz = centroids.getMZValues();
        const std::vector<double>& intensity = centroids.getIntensities();

        const std::string points = ks::test::tempDir() + "/points.txt";
        {
            std::ofstream out(points);
            char line[128];
            for (int i = 0; i < spectrum.getCount(); ++i) {
                std::snprintf(line, sizeof line, "%.17g %.17g\n", spectrum.getMZValues()[size_t(i)],
                              spectrum.getIntensities()[size_t(i)]);
                out << line;
            }
        }
        const ks::test::RunResult r =
            ks::test::run({"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/spectrum_peaks.py", points});
        ASSERT_EQ(r.exitCode, 0) << "spectrum_peaks.py failed (scipy comes with scripts/setup):\n" << r.err;
        struct Reference {
            double apex, prominence, above, centroid, height, first, last, spacing, sigma;
        };
        std::vector<Reference> reference;
        std::istringstream in(r.out);
        std::string word;
        while (in >> word) {
            ASSERT_EQ(word, "peak");
            Reference p{};
            in >> p.apex >> p.prominence >> p.above >> p.centroid >> p.height >> p.first >> p.last >> p.spacing >>
                p.sigma;
            reference.push_back(p);
        }
        size_t strong = 0;
        for (const Reference& p : reference) {
            if (p.prominence < 20 || p.above < 20)
                continue;
            ++strong;
            SCOPED_TRACE("numpy's peak at m/z " + std::to_string(p.centroid));
            size_t nearest = mz.size();
            for (size_t i = 0; i < mz.size(); ++i)
                if (mz[i] >= p.first && mz[i] <= p.last &&
                    (nearest == mz.size() || std::fabs(mz[i] - p.centroid) < std::fabs(mz[nearest] - p.centroid)))
                    nearest = i;
            if (nearest == mz.size()) {
                ADD_FAILURE() << "no centroid";
                continue;
            }
            EXPECT_NEAR(mz[nearest], p.centroid, c.spacings * p.spacing);
            EXPECT_NEAR(intensity[nearest], p.height, 3 * p.sigma + c.heightShare * p.height);
        }
        EXPECT_EQ(strong, c.strong);
        for (size_t i = 0; i < mz.size(); ++i)
            EXPECT_TRUE(std::any_of(reference.begin(), reference.end(),
                                    [&](const Reference& p) {
                                        return p.prominence >= 3 && p.above >= 3 && mz[i] >= p.first &&
                                               mz[i] <= p.last;
                                    }))
                << "a centroid at m/z " << mz[i] << " (" << intensity[i] << ") where numpy sees no peak";
    }
    EXPECT_TRUE(runner.log().empty());
}

}  // namespace
}  // namespace tindreltest
