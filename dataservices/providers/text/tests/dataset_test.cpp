// A multi-spectrum file opened as a dataset: counting, reading by position,
// the total-ion chromatogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "massspectrum.h"
#include "textdataio.h"
#include "textfixtures.h"

using kstext::fixture;
using kstext::sumOf;
using kstext::wide;

namespace {

// Two lines come before the first header, the comment and the point 999 999, and they belong to no
// spectrum of the dataset: spectrum 1 starts at the first header. The three headers differ in
// case, in the blanks around '=' and in the number form (2e0 reads as 2), and all three are still
// found.
const char kThree[] =
    "File comment before any header\r\n"
    "999 999\r\n"
    "Scan 1, retention time = 0.5 min\r\n"
    "first\r\n"
    "100 10\r\n"
    "101 11\r\n"
    "Retention Time=  1.25\r\n"
    "continuum\r\n"
    "200 20\r\n"
    "201 21\r\n"
    "202 22\r\n"
    "RETENTION TIME = 2e0\r\n"
    "300 30\r\n";

// Each spectrum is read by its 1-based position and checked against one expected row: its points,
// its centroid flag, its title, its times and its scan numbers.
TEST(TextDataset, CountsAndReadsEachSpectrum)
{
    CTextDataIO io;
    const std::wstring path = fixture("three.txt", kThree);
    ASSERT_TRUE(io.Open(path));
    EXPECT_TRUE(io.IsOpen());
    // The data-source string is the component's class name, a semicolon and a blank, then the
    // opened path as it was given.
    EXPECT_EQ(io.GetDataSource(), L"KSTextProvider.KSTextProvider; " + path);
    EXPECT_EQ(io.SpectrumCount(), 3);

    struct Expected {
        double rt;
        LONG count;
        double firstMass;
        bool centroid;
        std::wstring title;
    };
    // Spectrum 1 takes its title from the text line after its header. In spectrum 2 the word
    // continuum marks the spectrum as profile and does not become a title. Spectrum 3 has no text
    // line, so its title stays empty.
    const Expected expected[] = {{0.5, 2, 100, true, L"first"}, {1.25, 3, 200, false, L""}, {2.0, 1, 300, true, L""}};
    for (LONG n = 1; n <= 3; ++n) {
        CMassSpectrum s;
        ASSERT_TRUE(io.ReadDatasetSpectrum(n, s)) << n;
        const Expected& e = expected[n - 1];
        EXPECT_EQ(s.GetCount(), e.count) << n;
        EXPECT_EQ(s.Masses()[0], e.firstMass) << n;
        EXPECT_EQ(s.IsCentroid(), e.centroid) << n;
        EXPECT_EQ(s.GetTitle(), e.title) << n;
        EXPECT_EQ(s.GetStartRT(), e.rt) << n;
        EXPECT_EQ(s.GetEndRT(), e.rt) << n;
        // The first and last scan numbers both equal the position that was asked for.
        EXPECT_EQ(s.GetFirstScan(), n);
        EXPECT_EQ(s.GetLastScan(), n);
        // CurrentRetentionTime follows the spectrum read last.
        EXPECT_EQ(io.CurrentRetentionTime(), e.rt);
    }
    CMassSpectrum s;
    // Positions run from 1 to SpectrumCount: one past the end, zero and a negative position all
    // fail.
    EXPECT_FALSE(io.ReadDatasetSpectrum(4, s));
    EXPECT_FALSE(io.ReadDatasetSpectrum(0, s));
    EXPECT_FALSE(io.ReadDatasetSpectrum(-1, s));
    // Out of order and again: the same answers.
    ASSERT_TRUE(io.ReadDatasetSpectrum(2, s));
    EXPECT_EQ(s.GetCount(), 3);
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_TRUE(s.IsCentroid());  // a reused spectrum starts afresh
}

TEST(TextDataset, TicEqualsTheSumOfEachSpectrum)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("three.txt", kThree)));
    LONG count = -1;
    std::vector<double> times, sums;
    // The chromatogram has one time and one sum for each spectrum, in file order.
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    ASSERT_EQ(count, 3);
    ASSERT_EQ(times.size(), 3u);
    ASSERT_EQ(sums.size(), 3u);
    for (LONG n = 1; n <= count; ++n) {
        CMassSpectrum s;
        ASSERT_TRUE(io.ReadDatasetSpectrum(n, s));
        EXPECT_EQ(times[n - 1], s.GetStartRT());
        EXPECT_EQ(sums[n - 1], sumOf(s));
        // The spectrum's own TIC matches the chromatogram's entry as well as the plain sum of its
        // intensities.
        EXPECT_EQ(sums[n - 1], s.GetTIC());
    }
    // 10 + 11 = 21, 20 + 21 + 22 = 63, and 30 alone.
    EXPECT_EQ(sums[0], 21);
    EXPECT_EQ(sums[1], 63);
    EXPECT_EQ(sums[2], 30);
}

TEST(TextDataset, FileWithoutHeadersIsOneSpectrumAtTimeZero)
{
    CTextDataIO io;
    // Without any header the whole file is one spectrum at time 0, and its text line becomes the
    // title.
    ASSERT_TRUE(io.Open(fixture("plain.txt", "Title\n100 5\n101 6\n")));
    EXPECT_EQ(io.SpectrumCount(), 1);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.GetTitle(), L"Title");
    EXPECT_EQ(s.GetStartRT(), 0);
    EXPECT_FALSE(io.ReadDatasetSpectrum(2, s));
    // The count is left unset on purpose, because ReadTIC fills it in.
    LONG count;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(times[0], 0);
    // 5 + 6 = 11.
    EXPECT_EQ(sums[0], 11);
}

TEST(TextDataset, HeaderWithoutEqualsIsCountedButNotRead)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("noeq.txt",
                                "retention time = 1\n100 5\n"
                                "retention time unknown\n200 6\n"
                                "retention time = 3\n300 7\n")));
    // Open counts the header without '=' as a spectrum, but that spectrum cannot be read.
    EXPECT_EQ(io.SpectrumCount(), 3);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.GetCount(), 1);  // ends at the second header
    // Position 2 is the header without '=', so the read fails, while position 3 after it still
    // reads.
    EXPECT_FALSE(io.ReadDatasetSpectrum(2, s));
    ASSERT_TRUE(io.ReadDatasetSpectrum(3, s));
    EXPECT_EQ(s.Masses()[0], 300);
    EXPECT_EQ(s.GetStartRT(), 3);
    // The chromatogram stops before the unreadable spectrum, and so does the
    // count from then on.
    LONG count;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(io.SpectrumCount(), 1);
}

// Here the file's first header lacks '='. Spectrum 1 is then read from the top of the file and
// stops at that header, so it holds only the point 50 1 and takes the title Before. Compare
// kThree, where lines before the first usable header belong to no spectrum.
TEST(TextDataset, FirstHeaderWithoutEqualsReadsFromTheFirstLine)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("first.txt",
                                "Before\n50 1\n"
                                "retention time missing\n100 5\n"
                                "retention time = 2\n200 6\n")));
    EXPECT_EQ(io.SpectrumCount(), 2);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    ASSERT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.Masses()[0], 50);
    EXPECT_EQ(s.GetTitle(), L"Before");
    EXPECT_EQ(s.GetStartRT(), 0);
    ASSERT_TRUE(io.ReadDatasetSpectrum(2, s));
    EXPECT_EQ(s.Masses()[0], 200);
    LONG count;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    ASSERT_EQ(count, 2);
    // The two chromatogram entries are time 0 with sum 1, and time 2 with sum 6.
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(sums[0], 1);
    EXPECT_EQ(times[1], 2);
    EXPECT_EQ(sums[1], 6);
}

// An empty scan (nothing above the threshold) is an empty spectrum: the
// chromatogram holds it as a zero and goes on to the end of the run.
TEST(TextDataset, EmptyBlocksAreEmptySpectraAndZerosOfTheChromatogram)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("gap.txt", "retention time = 1\ntext only\nretention time = 2\n100 5\n"
                                           "retention time = 3\nretention time = 4\n101 6\n102 1\n")));
    EXPECT_EQ(io.SpectrumCount(), 4);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    // A block with only a text line has no points, but it keeps its header time and takes that
    // line as its title.
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetStartRT(), 1);
    EXPECT_EQ(s.GetTitle(), L"text only");
    ASSERT_TRUE(io.ReadDatasetSpectrum(3, s));
    EXPECT_EQ(s.GetCount(), 0);
    // Header 3 is followed at once by header 4, so spectrum 3 is empty.
    EXPECT_EQ(s.GetFirstScan(), 3);
    ASSERT_TRUE(io.ReadDatasetSpectrum(4, s));
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_FALSE(io.ReadDatasetSpectrum(5, s));
    LONG count = -1;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(count, times, sums));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(times, (std::vector<double>{1, 2, 3, 4}));
    // The empty spectra give zeros. The last entry is 6 + 1 = 7.
    EXPECT_EQ(sums, (std::vector<double>{0, 5, 0, 7}));
    // Empty spectra, unlike a header without '=', leave the count as it was.
    EXPECT_EQ(io.SpectrumCount(), 4);
}

// A data line that mentions the keyword is a point, not a header.
TEST(TextDataset, DataLinesAreNeverHeaders)
{
    CTextDataIO io;
    // The second line starts with numbers, so it is a point even though it contains the keyword.
    // It adds no spectrum and changes no time.
    ASSERT_TRUE(io.Open(fixture("d.txt", "retention time = 1\n100 5 retention time = 9\n101 6\n")));
    EXPECT_EQ(io.SpectrumCount(), 1);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.GetStartRT(), 1);
}

// A header that also says "continuum" still ends the spectrum before it.
TEST(TextDataset, HeaderWinsOverContinuum)
{
    CTextDataIO io;
    // The header line also holds the word continuum, yet spectrum 1 still ends before it and stays
    // centroid.
    ASSERT_TRUE(io.Open(fixture("c.txt", "retention time = 1\n100 5\ncontinuum, retention time = 2\n200 6\n")));
    EXPECT_EQ(io.SpectrumCount(), 2);
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_TRUE(s.IsCentroid());
    ASSERT_TRUE(io.ReadDatasetSpectrum(2, s));
    EXPECT_EQ(s.GetStartRT(), 2);
}

TEST(TextDataset, NothingOpen)
{
    CTextDataIO io;
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.SpectrumCount(), 0);
    CMassSpectrum s;
    EXPECT_FALSE(io.ReadDatasetSpectrum(1, s));
    // The count starts at 5 to show that a failed ReadTIC sets it back to 0.
    LONG count = 5;
    std::vector<double> times, sums;
    EXPECT_FALSE(io.ReadTIC(count, times, sums));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(io.Open(wide(ks::test::tempDir() + "/missing.txt")));
    // A folder is refused just like a missing file.
    EXPECT_FALSE(io.Open(wide(ks::test::tempDir())));
    EXPECT_FALSE(io.IsOpen());
}

TEST(TextDataset, OpenReplacesAndCloseForgets)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("three.txt", kThree)));
    EXPECT_EQ(io.SpectrumCount(), 3);
    // Opening a second file replaces the first one and its count.
    ASSERT_TRUE(io.Open(fixture("one.txt", "100 1\n")));
    EXPECT_EQ(io.SpectrumCount(), 1);
    io.Close();
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.SpectrumCount(), 0);
    io.Close();  // twice is harmless
    // A failed open closes the file that was open.
    ASSERT_TRUE(io.Open(fixture("three2.txt", kThree)));
    EXPECT_FALSE(io.Open(wide(ks::test::tempDir() + "/missing.txt")));
    EXPECT_FALSE(io.IsOpen());
}

// Single-spectrum reads and writes on the same object leave the dataset
// file where it was.
TEST(TextDataset, SpectrumReadsDoNotDisturbTheDataset)
{
    CTextDataIO io;
    ASSERT_TRUE(io.Open(fixture("three.txt", kThree)));
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadDatasetSpectrum(2, s));
    CMassSpectrum single;
    // ReadSpectrum and WriteSpectrum on the open object must not move the dataset's place in its
    // file: spectrum 3 is still found afterwards.
    ASSERT_TRUE(io.ReadSpectrum(fixture("single.txt", "5 5\n"), single));
    ASSERT_TRUE(io.WriteSpectrum(wide(kstext::tempPath("w.txt")), single));
    ASSERT_TRUE(io.ReadDatasetSpectrum(3, s));
    EXPECT_EQ(s.Masses()[0], 300);
    EXPECT_EQ(io.SpectrumCount(), 3);
}

// Plain point lines ("1234.5678\t12345.67", the bulk of a data file) are
// taken in one look at each byte; every other line goes through the line
// grammar. A file mixing them, with line ends of every kind (LF, CR LF, CR),
// larger than the reader's buffer so that lines straddle its refills,
// reads exactly as the line grammar reads each line: the dataset's spectra
// and chromatogram and the one-spectrum read.
TEST(TextDataset, PlainLinesReadAsTheLineGrammarReadsThem)
{
    // The fixed seed makes the same file on every run.
    std::mt19937 random(7);
    // Gives a value from 0 to n - 1.
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    // Builds an integer part below 100000, a dot, and a prefix of another random number with 0 to
    // maxDigits - 1 digits. For example 4217 and 90381 with pick 3 give "4217.903". A zero-length
    // prefix leaves a trailing dot, as in "4217.".
    auto decimal = [&](unsigned maxDigits) {
        std::string d = std::to_string(pick(100000));
        d += "." + std::to_string(pick(100000000)).substr(0, pick(maxDigits));
        return d;
    };
    // These are lines the plain-line path must hand to the line grammar: signs, exponents, three
    // numbers, digit runs beyond exact double integers, a vertical tab, an inner CR, and text.
    const char* others[] = {"  12.5, 300", "+12.5 300", "1.5e2 2E-1", "100 20 30", "1234567890123456789.5 1",
                            "12345678901234567 2", "0.00000000000000000000000123 4", "100e 5", ".5 .25",
                            "100 -5", "5 6 \v", "1\r2", "text line", "100 word", "12\tcontinuum"};
    // Holds the expected points of one spectrum. blocks[0] collects the points before the first
    // header, which no dataset spectrum holds.
    struct Block {
        std::vector<double> x, y;
    };
    std::vector<Block> blocks(1);
    std::vector<double> allX, allY;
    std::string file;
    for (int i = 0; i < 40000; ++i) {
        std::string line;
        if (i % 997 == 500) {
            line = "Scan " + std::to_string(blocks.size()) + ", retention time = " + std::to_string(i * 0.001);
            blocks.emplace_back();
        } else {
            switch (pick(8)) {
            case 0:
                line = others[pick(sizeof others / sizeof others[0])];
                break;
            case 1:
                line = decimal(9);  // one number: intensity 1.0
                break;
            case 2:
                // Blanks, a comma and a tab around two numbers.
                line = " " + decimal(12) + " ,\t" + decimal(3) + " ";
                break;
            default:
                // The case taken most often (5 of 8): the plain tab-separated point line.
                line = decimal(5) + "\t" + decimal(3);
                break;
            }
            // A carriage return inside ends a line as well.
            for (size_t from = 0; from <= line.size();) {
                // The expected points come from ParseLine run on each CR-separated piece, the way
                // the reader splits the line. When no CR is left, the piece runs to the end of the
                // line.
                const size_t cr = std::min(line.find('\r', from), line.size());
                double x, y;
                std::wstring text;
                if (CTextDataIO::ParseLine(line.substr(from, cr - from), false, x, y, text)) {
                    blocks.back().x.push_back(x);
                    blocks.back().y.push_back(y);
                    allX.push_back(x);
                    allY.push_back(y);
                }
                // After the last piece, cr equals the line size, so from goes past the size and
                // the loop ends.
                from = cr + 1;
            }
        }
        // The line end for each line is chosen at random from the three kinds.
        const char* ends[] = {"\r\n", "\n", "\r"};
        file += line + ends[pick(3)];
    }
    // 40000 lines give well over 600000 bytes, so many lines cross buffer refills.
    ASSERT_GT(file.size(), 600000u);
    const std::wstring path = fixture("mixed.txt", file);
    // memcmp compares exact bit patterns, so even a last-bit difference fails. An empty expected
    // block is not compared, because there is nothing to compare.
    auto sameArray = [](const double* a, const std::vector<double>& b) {
        return b.empty() || std::memcmp(a, b.data(), b.size() * sizeof(double)) == 0;
    };

    CTextDataIO io;
    ASSERT_TRUE(io.Open(path));
    const LONG count = io.SpectrumCount();
    // blocks[0] is left out because the dataset does not count the points before the first header.
    ASSERT_EQ(count, static_cast<LONG>(blocks.size() - 1));
    LONG ticCount = 0;
    std::vector<double> times, sums;
    ASSERT_TRUE(io.ReadTIC(ticCount, times, sums));
    ASSERT_EQ(ticCount, count);
    CMassSpectrum s;
    for (LONG n = 1; n <= count; ++n) {
        // Block n belongs to spectrum n, since block 0 is the part before any header.
        const Block& b = blocks[static_cast<size_t>(n)];
        ASSERT_TRUE(io.ReadDatasetSpectrum(n, s)) << n;
        ASSERT_EQ(s.GetCount(), static_cast<LONG>(b.x.size())) << n;
        EXPECT_TRUE(sameArray(s.Masses(), b.x)) << n;
        EXPECT_TRUE(sameArray(s.Intensities(), b.y)) << n;
        double sum = 0;
        for (double v : b.y)
            sum += v;
        // The sum is built in the same order as the reader's sum, so exact equality is expected.
        EXPECT_EQ(sums[static_cast<size_t>(n - 1)], sum) << n;
    }

    CMassSpectrum whole;
    // The one-spectrum read takes every point in the file, across headers and before the first
    // one, so it matches allX and allY.
    ASSERT_TRUE(io.ReadSpectrum(path, whole));
    ASSERT_EQ(whole.GetCount(), static_cast<LONG>(allX.size()));
    EXPECT_TRUE(sameArray(whole.Masses(), allX));
    EXPECT_TRUE(sameArray(whole.Intensities(), allY));
}

}  // namespace
