// The data-server reader over a text dataset: the operations it overrides
// and the framework defaults it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "massspectrum.h"
#include "textdataserver.h"
#include "textfixtures.h"

using kstext::fixture;
using kstext::wide;

namespace {

// Three scans after an untimed title line, with CR LF line ends: times 0.5, 1.0 and 1.5, and 2, 3
// and 1 points. Scan 2 sums to 20 + 21 + 22 = 63 and its base peak is 22; scan 3 sums to 30.
const char kThreeRuns[] =
    "Run header\r\n"
    "retention time = 0.5\r\n100 10\r\n101 11\r\n"
    "retention time = 1.0\r\n200 20\r\n201 21\r\n202 22\r\n"
    "retention time = 1.5\r\n300 30\r\n";

// Pairs a file name with the verdict IsValidDataset must give for it.
struct ValidName {
    const char* name;  // in the case's folder, holding a dataset
    bool valid;
};

// The name must end in ".txt" in any letter case; the file is then looked
// at.
TEST(TextReader, IsValidDatasetWantsTheTxtEnding)
{
    // Each name gets the same three-run content, so only the name can turn a case into a refusal.
    // The ".txt" ending counts in any letter case and even as the whole name; a later ending, a
    // different spelling or a missing dot refuses.
    const ValidName cases[] = {
        {"run.txt", true},       {"RUN2.TXT", true},      {"run3.Txt", true},      {".txt", true},
        {"txt", false},          {"run.txt.bak", false},  {"run.text", false},     {"runtxt", false},
    };
    // One reader serves every case, so each verdict must depend only on the path passed in.
    CTextDataServerImpl reader;
    for (const auto& c : cases)
        EXPECT_EQ(reader.IsValidDataset(CString(fixture(c.name, kThreeRuns))), c.valid) << c.name;
    // An empty path is refused.
    EXPECT_FALSE(reader.IsValidDataset(CString(L"")));
    // Either separator.
    std::wstring backslashed = wide(kstext::tempPath("run.txt"));
    // Every slash becomes a backslash, so the reader has to split the path on either separator to
    // reach the file.
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    EXPECT_TRUE(reader.IsValidDataset(CString(backslashed)));
}

// The name labels failures only; bytes may hold zero bytes, so they live in a std::string with an
// explicit length.
struct StartCase {
    const char* name;
    std::string bytes;
    bool valid;
};

// Deterministic pseudo-random bytes, so a failing case reproduces with the same seed. The state
// steps by a linear congruential rule that wraps mod 2^32 in uint32_t, and each byte is the
// state's top eight bits. From seed 0 the first state is 1013904223, giving byte 60.
std::string randomBytes(size_t n, uint32_t seed)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// `piece` repeated to at least `bytes` bytes.
std::string repeated(const std::string& piece, size_t bytes)
{
    // Appends whole pieces, so the result can overshoot `bytes` by up to one piece less a byte: "1
    // 2 3 " to 10 bytes gives 12. An empty piece never grows the text, so `piece` must not be
    // empty.
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

// True for any byte below 0x20 other than tab, LF, VT, FF and CR; zero and escape count. Reading
// through unsigned char keeps bytes of 0x80 and up out of the test.
bool holdsControlBytes(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return true;
    return false;
}

// Whether a dataset spectrum of the file reads a point, or the whole file
// read as one spectrum does (points before a timed first header belong to
// no dataset spectrum).
bool holdsAPoint(const std::wstring& path)
{
    // Tries the file first as one whole spectrum, then as a dataset. If Open fails and the whole
    // read gave nothing, no point is reported.
    CTextDataIO io;
    CMassSpectrum whole;
    if (io.ReadSpectrum(path, whole) && whole.GetCount() > 0)
        return true;
    if (!io.Open(path))
        return false;
    // Dataset spectra are numbered from 1 here, unlike the reader's zero-based Spectrum index.
    for (LONG n = 1; n <= io.SpectrumCount(); ++n) {
        CMassSpectrum s;
        if (io.ReadDatasetSpectrum(n, s) && s.GetCount() > 0)
            return true;
    }
    return false;
}

// The start of the file decides: clean text up to the first point or the
// first header that holds a time. An empty spectrum, the first one too,
// does not end the dataset.
TEST(TextReader, IsValidDatasetLooksAtTheStartOfTheFile)
{
    // A line exactly kProbeBytes long, so anything after it lies past the bytes IsValidDataset
    // looks at.
    const std::string title(CTextDataIO::kProbeBytes, 'T');
    // Byte strings holding a zero byte are built with an explicit length, since a C string would
    // end there: "Run\0x\n100 5\n" is 12 bytes. The UTF-16 literals split "\xff\xfe" from "1\0" so
    // the hex escape cannot swallow the digit. In the cut-number case the spaces fill all but the
    // last two probed bytes, so the probe ends inside "100".
    const StartCase cases[] = {
        {"title, timed header, title, points", "Run\r\nScan 1, retention time = 0.1\r\nmixture\r\n100\t5\r\n", true},
        {"points only", "100 5\n200 6\n", true},
        {"one number", "7\n", true},
        {"no line end", "100 5", true},
        {"carriage return at the end", "Run\n100 5\r", true},
        {"CR line ends: a title, then a point", "Run\r100 5\r", true},
        {"CR line ends: a title, then a timed header", "Run\rretention time = 0.1\rnone\r", true},
        {"continuum and listing lines", "continuum\nListing of x\n1 2 3\n", true},
        // Runs whose first scan holds nothing.
        {"first scan empty, second not", "retention time = 1\nnone\nretention time = 2\n100 5\n", true},
        {"first scan empty, CR LF, titled",
         "Run\r\nScan 1, retention time = 0.050\r\nSolvent front\r\nScan 2, retention time = 0.100\r\n100\t5\r\n", true},
        {"header without time first", "retention time\n100 5\n", true},
        {"header without time, then timed scans", "retention time\nretention time = 1\n100 5\n", true},
        {"points, an empty scan, more points",
         "retention time = 1\n100 5\nretention time = 2\nretention time = 3\n200 6\n", true},
        {"points before a timed header, none after", "100 5\nretention time = 1\n", true},
        {"points, an empty first scan, more points", "100 5\nretention time = 1\nretention time = 2\n200 6\n", true},
        {"point before a timed header, one after", "100 5\nretention time = 1\n200 6\n", true},
        {"point before a header without time", "100 5\nretention time\n200 6\n", true},
        {"every scan empty", "retention time = 1\nretention time = 2\n", true},
        {"header time beyond double, then a point", "retention time = 1e999\n100 5\n", true},
        {"control byte after the first point", "100 5\n\x01junk\n200 6\n", true},
        {"timed header, points beyond the bytes looked at", "retention time = 1\n" + title + "\n100 5\n", true},
        {"point, header beyond the bytes looked at", "100 5\n" + title + "\nretention time = 1\n200 6\n", true},
        {"point line longer than the bytes looked at", repeated("1 2 3 ", CTextDataIO::kProbeBytes) + "\n4 5\n", true},
        // Prose, blanks and bytes of another kind.
        {"two lines of prose", "The quick brown fox jumps over the lazy dog.\nAnd then it went home.\n", false},
        {"prose naming the header words", "The retention time of caffeine was short.\nRetention times vary.\n",
         false},
        {"empty", "", false},
        {"blank lines", "\n \r\n\t\n", false},
        {"CR line ends: prose", "The quick brown fox.\rAnd then it went home.\r", false},
        {"a minus starts text", "-5 3\n-7 2\n", false},
        {"headers without time only", "retention time\nretention time\n", false},
        {"header time beyond double only", "retention time = 1e999\n", false},
        {"zero byte in the title", std::string("Run\0x\n100 5\n", 12), false},
        {"escape in the title", "Run \x1b[1m\n100 5\n", false},
        {"escape before the first header", "Run\x1b\nretention time = 1\n100 5\n", false},
        {"UTF-16 numbers", std::string("\xff\xfe" "1\0" "0\0" "0\0" " \0" "5\0" "\n\0", 14), false},
        {"UTF-16 header", std::string("r\0t\0=\0" "1\0" "\n\0", 10) + "retention time = 1\n100 5\n", false},
        {"random bytes", randomBytes(200000, 11), false},
        {"random bytes after a digit", "5" + randomBytes(4000, 12), false},
        {"random bytes after a header", "retention time = 1" + randomBytes(4000, 13), false},
        {"title beyond the bytes looked at", title + "\n100 5\n", false},
        {"words of a line longer than the bytes looked at", repeated("word ", CTextDataIO::kProbeBytes) + "\n100 5\n",
         false},
        {"blanks up to a number cut by the bytes looked at",
         std::string(CTextDataIO::kProbeBytes - 2, ' ') + "100 5\n", false},
        {"title beyond the bytes looked at, then a header", title + "\nretention time = 1\n100 5\n", false},
    };
    CTextDataServerImpl reader;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const StartCase& c = cases[i];
        // The case index goes into the file name, so every case writes its own file.
        const CString path(fixture("start" + std::to_string(i) + ".txt", c.bytes));
        EXPECT_EQ(reader.IsValidDataset(path), c.valid) << c.name;
        // Text within the bytes looked at: every file with a readable point
        // is accepted.
        if (!c.valid && !holdsControlBytes(c.bytes) && c.bytes.size() <= CTextDataIO::kProbeBytes) {
            // Refused cases with control bytes or bytes past the probe are skipped: the reader may
            // still find points there, as in "escape in the title".
            EXPECT_FALSE(holdsAPoint(path.str())) << c.name;
        }
    }
}

// The bundled run with the points of scan 1 left out opens, counts every
// scan, reads scan 1 as an empty spectrum and scan 2 onward as before; its
// chromatogram holds every scan, scan 1 as a zero.
TEST(TextReader, RunWithAnEmptyFirstScanOpens)
{
    const std::string sample = std::string(KS_TEXT_SAMPLES_DIR) + "/text_dataset.txt";
    // Scan 1 keeps its header but loses its points, so the scan count stays that of the bundled
    // sample.
    const CString path(fixture("front.txt", kstext::withoutFirstScanPoints(sample)));
    CTextDataServerImpl reader;
    ASSERT_TRUE(reader.IsValidDataset(path));
    ASSERT_EQ(reader.Open(path), S_OK);
    ASSERT_EQ(reader.SpectrumCount(0, 0), 24);
    CMassSpectrum s;
    // Index 0 is scan 1: no points, yet it still carries its scan number and its time of 0.1.
    ASSERT_EQ(reader.Spectrum(0, 0, 0, s), S_OK);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetFirstScan(), 1);
    EXPECT_DOUBLE_EQ(s.GetStartRT(), 0.1);
    // Index i reads scan i + 1 at 0.1 + 0.05 i; index 23 is scan 24 at 1.25.
    for (int i = 1; i < 24; ++i) {
        ASSERT_EQ(reader.Spectrum(0, 0, i, s), S_OK) << i;
        EXPECT_GT(s.GetCount(), 0) << i;
        EXPECT_EQ(s.GetFirstScan(), i + 1);
        EXPECT_DOUBLE_EQ(s.GetStartRT(), 0.1 + 0.05 * i);
    }
    CChromatogram tic;
    ASSERT_EQ(reader.TIC(true, 0, 0, tic), S_OK);
    ASSERT_EQ(tic.GetCount(), 24);
    EXPECT_DOUBLE_EQ(tic.Times()[0], 0.1);
    // The empty scan is kept as a zero at its own time rather than dropped, so the chromatogram
    // lines up with the spectrum indices.
    EXPECT_EQ(tic.Intensities()[0], 0);
    EXPECT_GT(tic.Intensities()[1], 0);
    EXPECT_DOUBLE_EQ(tic.Times()[23], 0.1 + 0.05 * 23);
    // Building the chromatogram leaves the spectrum count unchanged.
    EXPECT_EQ(reader.SpectrumCount(0, 0), 24);
}

// Nothing but a readable regular file is looked at; a FIFO does not block.
TEST(TextReader, IsValidDatasetRefusesWhatIsNoFile)
{
    namespace fs = std::filesystem;
    CTextDataServerImpl reader;
    // A missing file, a directory whose name ends in ".txt" and a FIFO are all refused by the
    // name-and-content check.
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("missing.txt")))));
    fs::create_directory(kstext::tempPath("folder.txt"));
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("folder.txt")))));
    // Opening a FIFO for reading blocks until a writer appears, so this line would hang the test
    // if the reader opened it.
    ASSERT_EQ(mkfifo(kstext::tempPath("fifo.txt").c_str(), 0600), 0);
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("fifo.txt")))));
}

TEST(TextReader, DatasetTypeAndDefaults)
{
    CTextDataServerImpl reader;
    // The reader overrides only the dataset type and the spectrum operations; the calls after Open
    // return the framework defaults: one injection, one function named "Function 1" of unknown
    // type and MS order 1, and no traces.
    EXPECT_EQ(reader.DatasetType(), L"KSTextProvider");
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    EXPECT_EQ(reader.InjectionCount(), 1);
    EXPECT_EQ(reader.FunctionCount(0), 1);
    EXPECT_EQ(reader.FunctionName(0, 0), L"Function 1");
    EXPECT_EQ(reader.FunctionType(0, 0), FunctionTypeUnknown);
    EXPECT_EQ(reader.MSOrder(0, 0), 1);
    EXPECT_EQ(reader.TraceCount(0), 0);
}

TEST(TextReader, OpenAndCloseCodes)
{
    CTextDataServerImpl reader;
    // A missing file and a directory both fail with E_FAIL rather than opening as an empty
    // dataset.
    EXPECT_EQ(reader.Open(CString(wide(kstext::tempPath("missing.txt")))), E_FAIL);
    EXPECT_EQ(reader.Open(CString(wide(ks::test::tempDir()))), E_FAIL);
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    EXPECT_EQ(reader.SpectrumCount(0, 0), 3);
    EXPECT_EQ(reader.Close(), S_OK);
    // Close drops the opened dataset: the count falls to zero and later reads fail. A second Close
    // still returns S_OK.
    EXPECT_EQ(reader.SpectrumCount(0, 0), 0);
    CMassSpectrum s;
    EXPECT_EQ(reader.Spectrum(0, 0, 0, s), E_FAIL);
    CChromatogram c;
    EXPECT_EQ(reader.TIC(true, 0, 0, c), E_FAIL);
    EXPECT_EQ(reader.Close(), S_OK);
}

TEST(TextReader, SpectraByZeroBasedIndex)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    CMassSpectrum s;
    // Presetting SIM shows that Spectrum overwrites the function type with unknown rather than
    // keeping the caller's value.
    s.SetFunctionType(FunctionTypeSIM);
    ASSERT_EQ(reader.Spectrum(0, 0, 1, s), S_OK);
    EXPECT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s.Masses()[0], 200);
    EXPECT_EQ(s.GetStartRT(), 1.0);
    EXPECT_EQ(s.GetFirstScan(), 2);
    EXPECT_EQ(s.GetFunctionType(), FunctionTypeUnknown);
    // The reader recomputes the statistics from the points it sets: 20 + 21 + 22 = 63.
    EXPECT_EQ(s.GetTIC(), 63);  // statistics of the new points
    ASSERT_EQ(reader.Spectrum(0, 0, 2, s), S_OK);
    EXPECT_EQ(s.GetTIC(), 30);
    // Valid indices are 0 to 2; one past the end, a negative index and INT_MAX all fail rather
    // than wrap.
    EXPECT_EQ(reader.Spectrum(0, 0, 3, s), E_FAIL);
    EXPECT_EQ(reader.Spectrum(0, 0, -1, s), E_FAIL);
    EXPECT_EQ(reader.Spectrum(0, 0, INT_MAX, s), E_FAIL);
}

TEST(TextReader, TicInOnePassEqualsTheSpectraSums)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    CChromatogram c;
    // The first argument chooses the path: false is refused with CO_E_NOT_SUPPORTED, true builds
    // the chromatogram in one pass.
    EXPECT_EQ(reader.TIC(false, 0, 0, c), CO_E_NOT_SUPPORTED);
    EXPECT_EQ(c.GetCount(), 1);  // untouched
    ASSERT_EQ(reader.TIC(true, 0, 0, c), S_OK);
    ASSERT_EQ(c.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CMassSpectrum s;
        ASSERT_EQ(reader.Spectrum(0, 0, i, s), S_OK);
        EXPECT_EQ(c.Times()[i], s.GetStartRT());
        EXPECT_EQ(c.Intensities()[i], s.GetTIC());
    }
    // The framework's base-peak chromatogram over the same spectra.
    CChromatogram bpc;
    // The base peak is each scan's largest intensity: 11 of 10 and 11, 22 of 20 to 22.
    ASSERT_EQ(reader.BPC(true, 0, 0, bpc), S_OK);
    ASSERT_EQ(bpc.GetCount(), 3);
    EXPECT_EQ(bpc.Intensities()[0], 11);
    EXPECT_EQ(bpc.Intensities()[1], 22);
    EXPECT_EQ(bpc.Times()[2], 1.5);
}

TEST(TextReader, SpectrumIndexByRTComputesTheTicFirst)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    // At 1.1 the neighbours are 1.0 at index 1 and 1.5 at index 2. Closest and Less give 1,
    // Greater gives 2; 0.1 lies below 0.5, so Less finds nothing (-1); 9.0 clamps to the last
    // index. No TIC call comes first, so the lookup builds the times itself.
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityClosest), 1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityLess), 1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityGreater), 2);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 0.1, FunctionRTProximityLess), -1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 9.0, FunctionRTProximityClosest), 2);

    // A re-open forgets the times of the previous file.
    ASSERT_EQ(reader.Open(CString(fixture("two.txt", "retention time = 5\n1 1\nretention time = 6\n2 2\n"))), S_OK);
    // 5.9 lies nearest 6 at index 1; the times 0.5, 1.0 and 1.5 kept from three.txt would give
    // index 2 instead.
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 5.9, FunctionRTProximityClosest), 1);
}

// An empty first scan holds its time like any other.
TEST(TextReader, SpectrumIndexByRTWithEmptyFirstBlock)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("gap.txt", "retention time = 1\nno data\nretention time = 2\n100 5\n"))), S_OK);
    // The empty first scan still has index 0 at time 1, so the later scan lands at index 1.
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 2.0, FunctionRTProximityClosest), 1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.0, FunctionRTProximityClosest), 0);
}

TEST(TextReader, SpectrumRangeCoAddsThroughTheDefault)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("same.txt",
                                          "retention time = 1\n100 1\n200 2\n"
                                          "retention time = 2\n100 3\n200 4\n"))),
              S_OK);
    CMassSpectrum s;
    // Indices 0 and 1 co-add scans 1 and 2. Both share masses 100 and 200, so the sum keeps the
    // full range and TIC 1 + 2 + 3 + 4 = 10.
    ASSERT_EQ(reader.SpectrumRange(0, 0, 0, 1, true, 0.01, s), S_OK);
    EXPECT_EQ(s.GetFirstScan(), 1);
    EXPECT_EQ(s.GetLastScan(), 2);
    EXPECT_EQ(s.GetStartRT(), 1);
    EXPECT_EQ(s.GetEndRT(), 2);
    EXPECT_DOUBLE_EQ(s.GetTIC(), 10);
}

// The bundled sample through the reader: the chromatogram is the sum of
// each spectrum's intensities.
TEST(TextReader, BundledSample)
{
    CTextDataServerImpl reader;
    const CString path(wide(std::string(KS_TEXT_SAMPLES_DIR) + "/text_dataset.txt"));
    ASSERT_TRUE(reader.IsValidDataset(path));
    ASSERT_EQ(reader.Open(path), S_OK);
    const int count = reader.SpectrumCount(0, 0);
    ASSERT_EQ(count, 24);
    CChromatogram tic;
    ASSERT_EQ(reader.TIC(true, 0, 0, tic), S_OK);
    ASSERT_EQ(tic.GetCount(), count);
    for (int i = 0; i < count; ++i) {
        CMassSpectrum s;
        ASSERT_EQ(reader.Spectrum(0, 0, i, s), S_OK);
        double sum = 0;
        for (LONG k = 0; k < s.GetCount(); ++k)
            sum += s.Intensities()[k];
        // Exact equality: each chromatogram value must equal the plain sum of that spectrum's
        // intensities.
        EXPECT_EQ(tic.Intensities()[i], sum);
    }
}

}  // namespace
