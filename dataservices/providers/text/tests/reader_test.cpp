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

const char kThreeRuns[] =
    "Run header\r\n"
    "retention time = 0.5\r\n100 10\r\n101 11\r\n"
    "retention time = 1.0\r\n200 20\r\n201 21\r\n202 22\r\n"
    "retention time = 1.5\r\n300 30\r\n";

struct ValidName {
    const char* name;  // in the case's folder, holding a dataset
    bool valid;
};

// The name must end in ".txt" in any letter case; the file is then looked
// at.
TEST(TextReader, IsValidDatasetWantsTheTxtEnding)
{
    const ValidName cases[] = {
        {"run.txt", true},       {"RUN2.TXT", true},      {"run3.Txt", true},      {".txt", true},
        {"txt", false},          {"run.txt.bak", false},  {"run.text", false},     {"runtxt", false},
    };
    CTextDataServerImpl reader;
    for (const auto& c : cases)
        EXPECT_EQ(reader.IsValidDataset(CString(fixture(c.name, kThreeRuns))), c.valid) << c.name;
    EXPECT_FALSE(reader.IsValidDataset(CString(L"")));
    // Either separator.
    std::wstring backslashed = wide(kstext::tempPath("run.txt"));
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    EXPECT_TRUE(reader.IsValidDataset(CString(backslashed)));
}

struct StartCase {
    const char* name;
    std::string bytes;
    bool valid;
};

std::string randomBytes(size_t n, uint32_t seed)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

bool holdsControlBytes(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return true;
    return false;
}

// The start of the file decides, and answers exactly what reading spectrum
// 1 answers for a text file within the bytes looked at.
TEST(TextReader, IsValidDatasetLooksAtTheStartOfTheFile)
{
    const std::string title(CTextDataIO::kProbeBytes, 'T');
    const StartCase cases[] = {
        {"title, timed header, title, points", "Run\r\nScan 1, retention time = 0.1\r\nmixture\r\n100\t5\r\n", true},
        {"points only", "100 5\n200 6\n", true},
        {"one number", "7\n", true},
        {"no line end", "100 5", true},
        {"carriage return at the end", "Run\n100 5\r", true},
        {"two lines of prose", "The quick brown fox jumps over the lazy dog.\nAnd then it went home.\n", false},
        {"empty", "", false},
        {"blank lines", "\n \r\n\t\n", false},
        {"a minus starts text", "-5 3\n-7 2\n", false},
        {"headers without points", "retention time = 1\nretention time = 2\n", false},
        {"first spectrum empty, second not", "retention time = 1\nnone\nretention time = 2\n100 5\n", false},
        {"point before a header without time", "100 5\nretention time\n200 6\n", true},
        {"header without time first", "retention time\n100 5\n", false},
        {"point before a timed header, none after", "100 5\nretention time = 1\n", false},
        {"point before a timed header, one after", "100 5\nretention time = 1\n200 6\n", true},
        {"header time beyond double", "retention time = 1e999\n100 5\n", false},
        {"continuum and listing lines", "continuum\nListing of x\n1 2 3\n", true},
        {"zero byte in the title", std::string("Run\0x\n100 5\n", 12), false},
        {"escape in the title", "Run \x1b[1m\n100 5\n", false},
        {"control byte after the first point", "100 5\n\x01junk\n200 6\n", true},
        {"UTF-16 numbers", std::string("\xff\xfe" "1\0" "0\0" "0\0" " \0" "5\0" "\n\0", 14), false},
        {"random bytes", randomBytes(200000, 11), false},
        {"random bytes after a digit", "5" + randomBytes(4000, 12), false},
        {"title beyond the bytes looked at", title + "\n100 5\n", false},
        {"points beyond the bytes looked at", "retention time = 1\n" + title + "\n100 5\n", false},
        {"header beyond the bytes looked at", "100 5\n" + title + "\nretention time = 1\n200 6\n", true},
    };
    CTextDataServerImpl reader;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const StartCase& c = cases[i];
        const CString path(fixture("start" + std::to_string(i) + ".txt", c.bytes));
        EXPECT_EQ(reader.IsValidDataset(path), c.valid) << c.name;
        if (holdsControlBytes(c.bytes) || c.bytes.size() > CTextDataIO::kProbeBytes)
            continue;
        CTextDataIO io;
        CMassSpectrum first;
        ASSERT_TRUE(io.Open(path.str())) << c.name;
        EXPECT_EQ(io.ReadDatasetSpectrum(1, first), c.valid) << c.name;
    }
}

// Nothing but a readable regular file is looked at; a FIFO does not block.
TEST(TextReader, IsValidDatasetRefusesWhatIsNoFile)
{
    namespace fs = std::filesystem;
    CTextDataServerImpl reader;
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("missing.txt")))));
    fs::create_directory(kstext::tempPath("folder.txt"));
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("folder.txt")))));
    ASSERT_EQ(mkfifo(kstext::tempPath("fifo.txt").c_str(), 0600), 0);
    EXPECT_FALSE(reader.IsValidDataset(CString(wide(kstext::tempPath("fifo.txt")))));
}

TEST(TextReader, DatasetTypeAndDefaults)
{
    CTextDataServerImpl reader;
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
    EXPECT_EQ(reader.Open(CString(wide(kstext::tempPath("missing.txt")))), E_FAIL);
    EXPECT_EQ(reader.Open(CString(wide(ks::test::tempDir()))), E_FAIL);
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    EXPECT_EQ(reader.SpectrumCount(0, 0), 3);
    EXPECT_EQ(reader.Close(), S_OK);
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
    s.SetFunctionType(FunctionTypeSIM);
    ASSERT_EQ(reader.Spectrum(0, 0, 1, s), S_OK);
    EXPECT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s.Masses()[0], 200);
    EXPECT_EQ(s.GetStartRT(), 1.0);
    EXPECT_EQ(s.GetFirstScan(), 2);
    EXPECT_EQ(s.GetFunctionType(), FunctionTypeUnknown);
    EXPECT_EQ(s.GetTIC(), 63);  // statistics of the new points
    ASSERT_EQ(reader.Spectrum(0, 0, 2, s), S_OK);
    EXPECT_EQ(s.GetTIC(), 30);
    EXPECT_EQ(reader.Spectrum(0, 0, 3, s), E_FAIL);
    EXPECT_EQ(reader.Spectrum(0, 0, -1, s), E_FAIL);
    EXPECT_EQ(reader.Spectrum(0, 0, INT_MAX, s), E_FAIL);
}

TEST(TextReader, TicInOnePassEqualsTheSpectraSums)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("three.txt", kThreeRuns))), S_OK);
    CChromatogram c;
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
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityClosest), 1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityLess), 1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.1, FunctionRTProximityGreater), 2);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 0.1, FunctionRTProximityLess), -1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 9.0, FunctionRTProximityClosest), 2);

    // A re-open forgets the times of the previous file.
    ASSERT_EQ(reader.Open(CString(fixture("two.txt", "retention time = 5\n1 1\nretention time = 6\n2 2\n"))), S_OK);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 5.9, FunctionRTProximityClosest), 1);
}

TEST(TextReader, SpectrumIndexByRTWithEmptyFirstBlockIsMinusOne)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("gap.txt", "retention time = 1\nno data\nretention time = 2\n100 5\n"))), S_OK);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 2.0, FunctionRTProximityClosest), -1);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 1.0, FunctionRTProximityClosest), -1);
}

TEST(TextReader, SpectrumRangeCoAddsThroughTheDefault)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(fixture("same.txt",
                                          "retention time = 1\n100 1\n200 2\n"
                                          "retention time = 2\n100 3\n200 4\n"))),
              S_OK);
    CMassSpectrum s;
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
        EXPECT_EQ(tic.Intensities()[i], sum);
    }
}

}  // namespace
