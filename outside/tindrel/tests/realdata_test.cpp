// A real ChemStation dataset through the stand-in: the same scans, TIC and
// spectra the data services give. Needs the ChemStation provider module in
// the build's lib folder.
#include "tindreltest.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tindreltest {
namespace {

bool haveModule(const std::string& name)
{
    struct stat st {};
    return stat((std::string(KS_LIB_DIR) + "/" + name).c_str(), &st) == 0;
}

TEST(TindrelRealData, ChemStationDataset)
{
    if (!haveModule("KSAgilentProvider.so"))
        GTEST_SKIP() << "the ChemStation provider (KSAgilentProvider.so) is not in the build's lib folder";
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    ks::dialogs::ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scope(runner);
    const std::string path = ks::test::realData("chemstation-ms/rainbow-orange.D");

    // The provider that takes the dataset, found through the stand-in's list.
    TKSDataServer server;
    std::wstring provider;
    for (const std::wstring& id : server.getDatasetProviderIDs()) {
        std::wstring p = wide(path);
        if (id != kTextProviderId && server.isValidDataset(p, id))
            provider = id;
    }
    ASSERT_FALSE(provider.empty());
    std::unique_ptr<TKSDataset> dataset(server.openDataset(wide(path), provider));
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
    struct Case {
        const char* name;
        const char* file;
        bool tic;  // else the base-peak chromatogram
    } cases[] = {
        {"GC SIM TIC", "chemstation-ms/rainbow-yellow.D/dataSim.ms", true},
        {"carotenoid TIC", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", true},
        {"carotenoid BPC", "chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", false},
        {"orange TIC", "chemstation-ms/rainbow-orange.D/MSD1.MS", true},
        {"orange BPC", "chemstation-ms/rainbow-orange.D/MSD1.MS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ks::test::realData(c.file);
        TKSDataServer server;
        std::wstring provider;
        for (const std::wstring& id : server.getDatasetProviderIDs()) {
            std::wstring p = wide(file);
            if (id != kTextProviderId && server.isValidDataset(p, id))
                provider = id;
        }
        ASSERT_FALSE(provider.empty());
        std::unique_ptr<TKSDataset> dataset(server.openDataset(wide(file), provider));
        ASSERT_TRUE(dataset);
        auto collection = TindrelTest::collection(*dataset, 0, 0);
        ASSERT_TRUE(collection);
        TKSChromatogram chromatogram;
        ASSERT_TRUE(c.tic ? collection->getTICChromatogram(chromatogram) : collection->getBPChromatogram(chromatogram));
        TKSChromatogramPeakDetect detector;
        // Every run holds several peaks (the GC SIM run 7, the others 20
        // and more).
        EXPECT_GE(detector.detect(chromatogram), 7);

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

}  // namespace
}  // namespace tindreltest
