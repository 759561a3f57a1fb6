// The bundled sample dataset: what it holds, and that its script makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "massspectrum.h"
#include "textdataio.h"
#include "textdataserver.h"
#include "textfixtures.h"

using kstext::wide;

namespace {

const std::string kSample = std::string(KS_TEXT_SAMPLES_DIR) + "/text_dataset.txt";

TEST(TextSample, ReadsAsTwentyFourSpectraWithTheirTimes)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(wide(kSample)));
    ASSERT_EQ(io.SpectrumCount(), 24);
    LONG count;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    ASSERT_EQ(count, 24);
    LONG points = 0;
    for (LONG n = 1; n <= count; ++n) {
        CMassSpectrum s;
        ASSERT_TRUE(io.ReadDatasetSpectrum(n, s)) << n;
        EXPECT_NEAR(s.GetStartRT(), 0.10 + 0.05 * (n - 1), 1e-9) << n;
        EXPECT_EQ(times[n - 1], s.GetStartRT());
        EXPECT_EQ(sums[n - 1], s.GetTIC());
        EXPECT_EQ(s.GetTitle(), L"Synthetic mixture, scan " + std::to_wstring(n));
        EXPECT_TRUE(s.IsCentroid());
        for (LONG i = 1; i < s.GetCount(); ++i)
            EXPECT_LT(s.Masses()[i - 1], s.Masses()[i]);
        points += s.GetCount();
    }
    EXPECT_EQ(points, 556);
    // The compounds elute: the chromatogram rises well above its ends.
    const double top = *std::max_element(sums.begin(), sums.end());
    EXPECT_GT(top, 20 * sums.front());
    EXPECT_GT(top, 20 * sums.back());
}

// The sample with its CR LF line ends turned into CR alone, as old Mac
// programs write, or LF alone: the dataset is taken and reads as the
// sample does, spectrum by spectrum and its chromatogram. Before, the CR
// file was taken as one line: one spectrum without points.
TEST(TextSample, EveryKindOfLineEndReadsTheSame)
{
    const std::string sample = ks::test::readFile(kSample);
    ASSERT_NE(sample.find("\r\n"), std::string::npos);
    CTextDataIO original;
    ASSERT_TRUE(original.Open(wide(kSample)));
    LONG count = 0;
    std::vector<double> times, sums;
    ASSERT_TRUE(original.ReadTIC(count, times, sums));
    for (const char* end : {"\r", "\n"}) {
        SCOPED_TRACE(*end == '\r' ? "CR" : "LF");
        std::string bytes;
        for (size_t at = 0; at < sample.size(); ++at) {
            if (sample.compare(at, 2, "\r\n") == 0) {
                bytes += end;
                ++at;
            } else {
                bytes += sample[at];
            }
        }
        const std::string path = kstext::tempPath(*end == '\r' ? "cr.txt" : "lf.txt");
        ks::test::writeFile(path, bytes);
        CTextDataServerImpl reader;
        EXPECT_TRUE(reader.IsValidDataset(CString(wide(path))));
        CTextDataIO io;
        ASSERT_TRUE(io.Open(wide(path)));
        EXPECT_EQ(io.SpectrumCount(), count);
        LONG n = 0;
        std::vector<double> t, y;
        ASSERT_TRUE(io.ReadTIC(n, t, y));
        EXPECT_EQ(n, count);
        EXPECT_EQ(t, times);
        EXPECT_EQ(y, sums);
        for (LONG k = 1; k <= count; ++k) {
            CMassSpectrum a, b;
            ASSERT_TRUE(original.ReadDatasetSpectrum(k, a));
            ASSERT_TRUE(io.ReadDatasetSpectrum(k, b));
            ASSERT_EQ(b.GetCount(), a.GetCount()) << k;
            for (LONG i = 0; i < a.GetCount(); ++i) {
                EXPECT_EQ(b.Masses()[i], a.Masses()[i]) << k;
                EXPECT_EQ(b.Intensities()[i], a.Intensities()[i]) << k;
            }
            EXPECT_EQ(b.GetTitle(), a.GetTitle());
        }
    }
}

// The script takes the isotope clusters from Debian's RDKit.
TEST(TextSample, ScriptReproducesTheCommittedFile)
{
    const std::string python = "/usr/bin/python3";
    if (ks::test::run({python, "-c", "import rdkit"}).exitCode != 0)
        GTEST_SKIP() << "python3-rdkit is not installed";
    const std::string out = kstext::tempPath("regenerated.txt");
    const auto r = ks::test::run({python, std::string(KS_TEXT_SAMPLES_DIR) + "/make_sample.py", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string committed = ks::test::readFile(kSample);
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(ks::test::readFile(out), committed);
}

}  // namespace
