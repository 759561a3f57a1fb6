// A real ChemStation dataset through the stand-in: the same scans, TIC and
// spectra the data services give. Needs the ChemStation provider module in
// the build's lib folder.
#include "tindreltest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
    // Every run holds several peaks: the GC SIM run 7, the carotenoid run
    // 20 and more; the orange run is a blank, whose spike at 1.41 min and
    // late bumps stand out of its noise (the 23 and 29 peaks found when the
    // noise of its filtered traces read a third too low were mostly noise).
    struct Case {
        const char* name;
        const char* file;
        bool tic;  // else the base-peak chromatogram
        int least;
    } cases[] = {
        {"GC SIM TIC", "chemstation-ms/rainbow-yellow.D/dataSim.ms", true, 7},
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
// own points. TICs, base-peak and mass chromatograms of the three MSD runs,
// and every detector trace, read as a run folder holds them beside an
// MSD1.MS. The noise is that of the quietest stretches where the trace's
// noise is filtered (the reference reads it so as well). Before, one
// baseline level for the whole trace (its 10th percentile) lost the FID
// trace's peaks at 0.595 and 0.658 min, about 80 times its noise, under a
// baseline climbing from 33,000 to 46,000 counts; and noise read from the
// differences of filtered traces made 1,854 peaks of the 21 traces, 792
// of them standing under three times the noise (the DAD signals of the
// brown run 35 to 50 each, where 19 to 24 stand out).
TEST(TindrelRealData, EveryChromatogramAgainstAnIndependentDetector)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    if (ks::test::realData("chemstation-ch").empty())
        GTEST_SKIP() << "no real data";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);

    struct Trace {
        std::string name;
        TKSChromatogram chromatogram;
    };
    std::vector<Trace> traces;
    for (const char* file : {"chemstation-ms/rainbow-yellow.D/dataSim.ms", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS",
                             "chemstation-ms/rainbow-orange.D/MSD1.MS"}) {
        std::unique_ptr<TKSDataset> dataset = openDataset(ks::test::realData(file));
        ASSERT_TRUE(dataset);
        auto collection = TindrelTest::collection(*dataset, 0, 0);
        ASSERT_TRUE(collection);
        Trace tic{std::string(file) + " TIC", {}}, bpc{std::string(file) + " BPC", {}};
        ASSERT_TRUE(collection->getTICChromatogram(tic.chromatogram));
        ASSERT_TRUE(collection->getBPChromatogram(bpc.chromatogram));
        // Mass chromatograms of the base peaks of the highest scan and of
        // the scan half way through the run.
        const std::vector<double>& y = tic.chromatogram.getIntensities();
        for (size_t scan : {size_t(std::max_element(y.begin(), y.end()) - y.begin()), y.size() / 2}) {
            TKSMassSpectrum spectrum;
            ASSERT_TRUE(collection->getSpectrum(int(scan), spectrum));
            char name[160];
            std::snprintf(name, sizeof name, "%s m/z %.1f", file, spectrum.getBasePeakMZ());
            Trace eic{name, {}};
            ASSERT_TRUE(collection->getMassChromatogram(spectrum.getBasePeakMZ(), eic.chromatogram));
            traces.push_back(std::move(eic));
        }
        traces.push_back(std::move(tic));
        traces.push_back(std::move(bpc));
    }
    // The detector traces in run folders beside an MSD1.MS: five of four
    // labs' instruments, and the five DAD signals of one run.
    const std::vector<std::vector<const char*>> folders = {
        {"chemstation-ch/rainbow-orange.D/ADC1A.CH", "chemstation-ch/chromConverterExtraTests-chemstation_181.D/FID1A.ch",
         "chemstation-ch/entab/test_179_fid.ch", "chemstation-ch/entab/test_fid.ch",
         "chemstation-ch/entab/chemstation_mwd.d/mwd1A.ch"},
        {"chemstation-ch/rainbow-brown.D/dad1A.ch", "chemstation-ch/rainbow-brown.D/dad1B.ch",
         "chemstation-ch/rainbow-brown.D/dad1C.ch", "chemstation-ch/rainbow-brown.D/dad1D.ch",
         "chemstation-ch/rainbow-brown.D/dad1E.ch"},
    };
    for (size_t f = 0; f < folders.size(); ++f) {
        const std::string folder = ks::test::tempDir() + "/run" + std::to_string(f) + ".D";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::vector<const char*> files = folders[f];
        files.push_back("chemstation-ms/rainbow-orange.D/MSD1.MS");
        for (const char* file : files) {
            const std::string from = ks::test::realData(file);
            const std::string to = folder + "/" + from.substr(from.rfind('/') + 1);
            ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0) << to;
        }
        std::unique_ptr<TKSDataset> dataset = openDataset(folder);
        ASSERT_TRUE(dataset);
        std::unique_ptr<TKSInjections> injections(dataset->getInjections());
        std::unique_ptr<TKSInjection> injection(injections->getItem(0));
        std::unique_ptr<TKSTraces> list(injection->getTraces());
        ASSERT_EQ(list->getCount(), int(folders[f].size()));
        for (int i = 0; i < list->getCount(); ++i) {
            std::unique_ptr<TKSTrace> trace(list->getItem(i));
            const std::wstring name = trace->getName();
            Trace t{"trace " + std::string(name.begin(), name.end()), {}};
            ASSERT_TRUE(trace->getChromatogram(t.chromatogram)) << t.name;
            traces.push_back(std::move(t));
        }
    }

    // What the detector still does otherwise, with its reason: bumps of a
    // mass chromatogram mostly of zeros, whose noise does not show (its
    // level is the floor of rule 3). The two- and three-scan peaks of a
    // spiky base-peak chromatogram, a bump on a tail and a spike of an FID
    // trace, missed before, stand under twenty times the noise the quiet
    // stretches show.
    struct Known {
        const char* trace;
        double time;
        const char* what;  // "missed", or "weak": found, scipy sees little
    };
    const Known known[] = {
        {"chemstation-ms/entab-carotenoid_extract.d/MSD1.MS m/z 545.3", 24.201, "weak"},
        {"chemstation-ms/entab-carotenoid_extract.d/MSD1.MS m/z 545.3", 24.290, "weak"},
    };
    auto isKnown = [&](const std::string& trace, double time, const char* what) {
        for (const Known& k : known)
            if (trace == k.trace && std::fabs(time - k.time) < 0.002 && std::string(what) == k.what)
                return true;
        return false;
    };
    bool fidPeaks = false;
    for (const Trace& trace : traces) {
        SCOPED_TRACE(trace.name);
        const TKSChromatogram& c = trace.chromatogram;
        TKSChromatogramPeakDetect detector;
        detector.detect(c);
        const std::string points = ks::test::tempDir() + "/points.txt", peaks = ks::test::tempDir() + "/peaks.txt";
        {
            std::ofstream out(points);
            char line[128];
            for (size_t i = 0; i < c.getRTValues().size(); ++i) {
                std::snprintf(line, sizeof line, "%.17g %.17g\n", c.getRTValues()[i], c.getIntensities()[i]);
                out << line;
            }
            std::ofstream list(peaks);
            for (const TKSChromatogramPeak& p : detector.getPeaks()) {
                char text[512];
                std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", p.startRT,
                              p.startIntensity, p.apexRT, p.apexIntensity, p.endRT, p.endIntensity, p.height, p.area);
                list << text;
            }
        }
        const ks::test::RunResult r = ks::test::run(
            {"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/chromatogram_peaks.py", points, peaks});
        ASSERT_EQ(r.exitCode, 0) << "chromatogram_peaks.py failed (scipy comes with scripts/setup):\n" << r.err;
        std::istringstream in(r.out);
        std::string word;
        double sigma = 0;
        in >> word >> sigma;
        ASSERT_EQ(word, "sigma");
        size_t k = 0;
        while (in >> word) {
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
            if (trace.name == "trace FID1A" && (std::fabs(p.apexRT - 0.595) < 0.003 || std::fabs(p.apexRT - 0.658) < 0.003))
                fidPeaks = true;
        }
        EXPECT_EQ(k, detector.getPeaks().size());
    }
    EXPECT_TRUE(fidPeaks) << "the FID trace's early peaks";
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
