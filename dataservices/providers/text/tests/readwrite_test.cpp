// One spectrum per file: reading, writing, and what a read leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <sys/stat.h>

#include "massspectrum.h"
#include "textdataio.h"
#include "textfixtures.h"

using kstext::fixture;
using kstext::tempPath;
using kstext::wide;

namespace {

// True when stat succeeds on the path, whatever kind of entry it is, so a folder or a device
// counts; any stat failure gives false.
bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Sizes the spectrum to the list's length, then fills masses and intensities in list order; the
// centroid flag is set after the points.
CMassSpectrum makeSpectrum(std::initializer_list<std::pair<double, double>> points, bool centroid)
{
    CMassSpectrum s;
    s.SetSize(static_cast<LONG>(points.size()), false, false, false);
    LONG i = 0;
    for (const auto& p : points) {
        s.MassAt(i) = p.first;
        s.IntensityAt(i) = p.second;
        ++i;
    }
    s.SetCentroid(centroid);
    return s;
}

TEST(TextReadSpectrum, ContinuumInCapitalsMakesProfileWithEmptyTitle)
{
    CTextDataIO io;
    CMassSpectrum s;
    // The keyword in capitals still marks the spectrum as profile, and being the only text line it
    // leaves the title empty.
    ASSERT_TRUE(io.ReadSpectrum(fixture("a.txt", "CONTINUUM data follow\n100 5\n101 6\n"), s));
    EXPECT_FALSE(s.IsCentroid());
    EXPECT_EQ(s.GetTitle(), L"");
    ASSERT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.Masses()[1], 101);
    EXPECT_EQ(s.Intensities()[1], 6);
}

TEST(TextReadSpectrum, TextLinesJoinIntoTitleWithoutSeparator)
{
    CTextDataIO io;
    CMassSpectrum s;
    // Of the four text lines, "." and "+x" add nothing to the title, and the leading spaces of "
    // Run 3" are dropped. With no continuum line the spectrum stays centroid, with scan 1 to 1 and
    // retention times of 0.
    ASSERT_TRUE(io.ReadSpectrum(fixture("a.txt", "Sample A\r\n.\r\n  Run 3\r\n+x\r\n100\t5\r\n"), s));
    EXPECT_EQ(s.GetTitle(), L"Sample ARun 3");
    EXPECT_TRUE(s.IsCentroid());
    ASSERT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.GetFirstScan(), 1);
    EXPECT_EQ(s.GetLastScan(), 1);
    EXPECT_EQ(s.GetStartRT(), 0);
    EXPECT_EQ(s.GetEndRT(), 0);
}

TEST(TextReadSpectrum, TitleBytesAreLatin1)
{
    CTextDataIO io;
    CMassSpectrum s;
    // Each title byte becomes the character with the same code, so 0xE9 gives U+00E9.
    ASSERT_TRUE(io.ReadSpectrum(fixture("l1.txt", "Probe \xE9\xDF\xFF\n100 5\n"), s));
    EXPECT_EQ(s.GetTitle(), L"Probe \u00e9\u00df\u00ff");
}

TEST(TextReadSpectrum, DataSourceStringIsCutAt1038Characters)
{
    const std::wstring longPath(2000, L'p');
    // The prefix is 31 characters, so 1038 - 31 = 1007 characters of the 2000-character path
    // survive; a short path is kept whole.
    const std::wstring source = CTextDataIO::DataSourceOf(longPath);
    ASSERT_EQ(source.size(), 1038u);
    EXPECT_EQ(source.substr(0, 31), L"KSTextProvider.KSTextProvider; ");
    EXPECT_EQ(CTextDataIO::DataSourceOf(L"/a/b.txt"), L"KSTextProvider.KSTextProvider; /a/b.txt");
}

TEST(TextReadSpectrum, EmptyFileReadsWithoutPoints)
{
    CTextDataIO io;
    CMassSpectrum s;
    // The points, title and profile flag set here must all be reset by reading an empty file,
    // which gives no points, no title and the centroid default.
    s.SetSize(3, false, false, false);
    s.SetTitle(L"old");
    s.SetCentroid(false);
    ASSERT_TRUE(io.ReadSpectrum(fixture("empty.txt", ""), s));
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetTitle(), L"");
    EXPECT_TRUE(s.IsCentroid());
}

// Line ends of every system read alike: LF, CR LF and CR alone (as old
// Mac programs write), also mixed in one file. Read as one line, a file of
// CR ends was one title line without points.
TEST(TextReadSpectrum, LineEndsReadAlike)
{
    const std::string lf = "Title\ncontinuum\n100 5\n101.5 7\n";
    // Builds the same content with every LF replaced by the given line end.
    auto with = [&](const char* end) {
        std::string out;
        for (char c : lf)
            out += c == '\n' ? std::string(end) : std::string(1, c);
        return out;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF", lf},
        {"CR LF", with("\r\n")},
        {"CR", with("\r")},
        {"CR without one at the end", with("\r").substr(0, with("\r").size() - 1)},
        {"mixed", "Title\r\ncontinuum\r100 5\n101.5 7\r"},
        {"a blank line of each kind between", "Title\n\r\n\r\rcontinuum\r\r100 5\n\n101.5 7"},
    };
    CTextDataIO io;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMassSpectrum s;
        // One reader object serves every case, so no case may carry state into the next.
        ASSERT_TRUE(io.ReadSpectrum(fixture("ends.txt", c.bytes), s));
        EXPECT_EQ(s.GetTitle(), L"Title");
        EXPECT_FALSE(s.IsCentroid());
        ASSERT_EQ(s.GetCount(), 2);
        EXPECT_EQ(s.Masses()[0], 100);
        EXPECT_EQ(s.Intensities()[0], 5);
        EXPECT_EQ(s.Masses()[1], 101.5);
        EXPECT_EQ(s.Intensities()[1], 7);
    }
}

// A carriage return as the last byte the reader's buffer holds ends its
// line whatever follows; a line feed after it, read with the next piece of
// the file, belongs to the same line end. Point lines ("100 5") and text
// lines at the edge of the 256 KiB buffer, with CR and with CR LF split by
// it.
TEST(TextReadSpectrum, CarriageReturnAtTheEdgeOfTheBuffer)
{
    constexpr size_t kBuffer = 256 * 1024;
    for (const char* after : {"\n", "", "\r"}) {
        for (const char* line : {"100 5", "text"}) {
            SCOPED_TRACE(std::string(line) + " then " + (*after == '\n' ? "LF" : *after ? "CR" : "a point"));
            // A title line, then lines of six bytes ending at the buffer's
            // end, the last one's CR as the buffer's last byte.
            const std::string one = std::string(line) + "\r";
            // For "100 5\r" (6 bytes): 262136 / 6 = 43689 lines of 262134 bytes. For "text\r" (5
            // bytes): 52427 lines of 262135 bytes.
            const size_t lines = (kBuffer - 8) / one.size();
            // The title fills the rest, so the file is exactly one buffer. That is 262144 - 262134
            // - 2 = 8 'T's for points and 7 for text, each followed by CR LF.
            std::string file = std::string(kBuffer - lines * one.size() - 2, 'T') + "\r\n";
            for (size_t i = 0; i < lines; ++i)
                file += one;
            ASSERT_EQ(file.size(), kBuffer);
            // After the buffer comes an LF that completes the last CR, a second CR (a blank line),
            // or nothing, then one closing point.
            file += std::string(after) + "200 6\r\n";
            CTextDataIO io;
            CMassSpectrum s;
            ASSERT_TRUE(io.ReadSpectrum(fixture("edge.txt", file), s));
            const bool points = line[0] == '1';
            // Point lines each add a point before the final 200/6; text lines add none.
            ASSERT_EQ(s.GetCount(), static_cast<LONG>(points ? lines + 1 : 1));
            EXPECT_EQ(s.Masses()[s.GetCount() - 1], 200);
            EXPECT_EQ(s.Intensities()[s.GetCount() - 1], 6);
            // Each "text" line adds its 4 characters to the title with no separator, so text gives
            // 7 + 4 * 52427. Points leave only the 8 'T's. The result is capped at kMaxTitleChars.
            const size_t title = (kBuffer - lines * one.size() - 2) + (points ? 0 : 4 * lines);
            EXPECT_EQ(s.GetTitle().size(), std::min<size_t>(title, CTextDataIO::kMaxTitleChars));
        }
    }
}

TEST(TextReadSpectrum, ListingLineSwitchesToThirdColumnForThatFileOnly)
{
    CTextDataIO io;
    CMassSpectrum s;
    // Before the listing line the second column is the intensity (20); after it, the third (50).
    ASSERT_TRUE(io.ReadSpectrum(fixture("list.txt", "100 20 30\nListing of peaks\n200 40 50\n"), s));
    ASSERT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.Intensities()[0], 20);  // before the listing line
    EXPECT_EQ(s.Intensities()[1], 50);
    EXPECT_EQ(s.GetTitle(), L"");       // the listing line is no title

    // The next file read by the same object is parsed as usual.
    ASSERT_TRUE(io.ReadSpectrum(fixture("plain.txt", "300 60 70\n"), s));
    ASSERT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.Intensities()[0], 60);

    // And so is a dataset opened afterwards.
    ASSERT_TRUE(io.Open(fixture("set.txt", "retention time = 1\n300 60 70\n")));
    ASSERT_TRUE(io.ReadDatasetSpectrum(1, s));
    EXPECT_EQ(s.Intensities()[0], 60);
}

// A title line longer than any fixed line buffer stays one title line: no
// part of it turns into a point.
TEST(TextReadSpectrum, LongTitleLineIsOneLine)
{
    // 531 characters with numbers after the text: the whole line must stay title, unchanged.
    std::string title(509, 'a');
    title += " 123 456 and more text";
    CTextDataIO io;
    CMassSpectrum s;
    ASSERT_TRUE(io.ReadSpectrum(fixture("long.txt", title + "\n100 5\n"), s));
    ASSERT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.Masses()[0], 100);
    EXPECT_EQ(s.GetTitle(), wide(title));
}

TEST(TextReadSpectrum, FolderAndDataSourceFollowTheRead)
{
    CTextDataIO io;
    CMassSpectrum s;
    const std::wstring path = fixture("spec.txt", "100 5\n");
    ASSERT_TRUE(io.ReadSpectrum(path, s));
    // The folder is the file's directory with a trailing "/".
    EXPECT_EQ(io.GetFolder(), wide(ks::test::tempDir() + "/"));
    EXPECT_EQ(io.GetDataSource(), L"KSTextProvider.KSTextProvider; " + path);
}

TEST(TextReadSpectrum, BackslashesAreSeparators)
{
    CTextDataIO io;
    CMassSpectrum s;
    fixture("spec.txt", "100 5\n");
    // The path mixes "/" from tempDir with a "\\" before the file name. Both must work as
    // separators, and the folder still ends in "/".
    std::wstring path = wide(ks::test::tempDir() + "\\spec.txt");
    ASSERT_TRUE(io.ReadSpectrum(path, s));
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(io.GetFolder(), wide(ks::test::tempDir() + "/"));
}

TEST(TextReadSpectrum, FailuresAnswerFalse)
{
    CTextDataIO io;
    CMassSpectrum s;
    const std::wstring good = fixture("spec.txt", "100 5\n");
    // A missing file, an empty path, a folder and a data-source string each fail.
    EXPECT_FALSE(io.ReadSpectrum(wide(tempPath("missing.txt")), s));
    EXPECT_FALSE(io.ReadSpectrum(L"", s));
    EXPECT_FALSE(io.ReadSpectrum(wide(ks::test::tempDir()), s));  // a folder
    // A data-source string is not a path.
    EXPECT_FALSE(io.ReadSpectrum(CTextDataIO::DataSourceOf(good), s));
    // None of these failures sets the data source on a fresh object.
    EXPECT_EQ(io.GetDataSource(), L"");
}

TEST(TextWriteSpectrum, ProfileSpectrumByteForByte)
{
    CTextDataIO io;
    const CMassSpectrum s = makeSpectrum({{100, 5}, {101.5, 7}}, false);
    const std::string path = tempPath("out.txt");
    ASSERT_TRUE(io.WriteSpectrum(wide(path), s));
    // Profile output starts with a "continuum" line. Each point is written as "%f"-style text,
    // tab-separated, with CR LF ends.
    EXPECT_EQ(ks::test::readFile(path), "continuum\r\n100.000000\t5.000000\r\n101.500000\t7.000000\r\n");
    EXPECT_EQ(io.GetFolder(), wide(ks::test::tempDir() + "/"));
    EXPECT_EQ(io.GetDataSource(), L"KSTextProvider.KSTextProvider; " + wide(path));
}

TEST(TextWriteSpectrum, CentroidValuesRoundToSixDecimals)
{
    CTextDataIO io;
    // Centroid output has no header and no title. Values round to six decimals: 0.1234564 gives
    // 0.123456, 0.0000004 gives 0.000000, and 99.9999999 gives 100.000000.
    CMassSpectrum s = makeSpectrum({{0.1234564, -2.5}, {1e7, 0.0000004}, {99.9999999, 1234567.8912344}}, true);
    s.SetTitle(L"not written");
    const std::string path = tempPath("out.txt");
    ASSERT_TRUE(io.WriteSpectrum(wide(path), s));
    EXPECT_EQ(ks::test::readFile(path),
              "0.123456\t-2.500000\r\n10000000.000000\t0.000000\r\n100.000000\t1234567.891234\r\n");
}

TEST(TextWriteSpectrum, EmptyCentroidSpectrumGivesEmptyFile)
{
    CTextDataIO io;
    CMassSpectrum s;
    // A centroid spectrum with no points still creates the file, with zero bytes.
    s.SetCentroid(true);
    const std::string path = tempPath("empty.txt");
    ASSERT_TRUE(io.WriteSpectrum(wide(path), s));
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(ks::test::readFile(path), "");
}

// Numbers stay in the "C" form whatever locale the process runs in.
TEST(TextWriteSpectrum, CLocaleNumbersUnderAnotherLocale)
{
    std::string whyNot;
    // Gives a locale name, or an empty string with the reason in whyNot.
    const std::string comma = ks::test::makeCommaLocale(&whyNot);
    if (comma.empty())
        GTEST_SKIP() << "no decimal-comma locale: " << whyNot;
    // Copied into a std::string because the next setlocale call may overwrite the string it
    // returns.
    const std::string previous = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, comma.c_str()), nullptr);
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    CTextDataIO io;
    const CMassSpectrum s = makeSpectrum({{100.25, 5.5}}, true);
    const std::string path = tempPath("out.txt");
    const bool written = io.WriteSpectrum(wide(path), s);
    CMassSpectrum back;
    const bool read = io.ReadSpectrum(wide(path), back);
    // The locale is restored before any ASSERT can return early, which is why the results are kept
    // in bools first, so a failure cannot leave later tests under the comma locale.
    setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(ks::test::readFile(path), "100.250000\t5.500000\r\n");
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.Masses()[0], 100.25);
    EXPECT_EQ(back.Intensities()[0], 5.5);
}

TEST(TextWriteSpectrum, RoundTripKeepsPointsAndCentroidFlag)
{
    CTextDataIO io;
    // Every value is exact in binary and in six decimals, so exact equality holds after writing
    // and reading back.
    CMassSpectrum s = makeSpectrum({{50.125, 1}, {60.5, 2.25}, {70.875, 3.5}}, false);
    s.SetTitle(L"dropped");
    const std::string path = tempPath("rt.txt");
    ASSERT_TRUE(io.WriteSpectrum(wide(path), s));
    CMassSpectrum back;
    ASSERT_TRUE(io.ReadSpectrum(wide(path), back));
    ASSERT_EQ(back.GetCount(), 3);
    for (LONG i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Masses()[i], s.Masses()[i]);
        EXPECT_EQ(back.Intensities()[i], s.Intensities()[i]);
    }
    EXPECT_FALSE(back.IsCentroid());
    EXPECT_EQ(back.GetTitle(), L"");
}

TEST(TextWriteSpectrum, FailuresLeaveNoFileAndNoState)
{
    CTextDataIO io;
    const CMassSpectrum s = makeSpectrum({{100, 5}}, true);
    // Missing intermediate folders are not created, and the failure sets neither folder nor data
    // source.
    EXPECT_FALSE(io.WriteSpectrum(wide(tempPath("no/such/folder/x.txt")), s));
    EXPECT_FALSE(fileExists(tempPath("no")));
    EXPECT_EQ(io.GetDataSource(), L"");
    EXPECT_EQ(io.GetFolder(), L"");
}

TEST(TextWriteSpectrum, WriteErrorIsReportedAsFailure)
{
    // On Linux, writes to /dev/full fail with "no space", so it serves as a target whose open
    // succeeds but whose write fails.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CTextDataIO io;
    const CMassSpectrum s = makeSpectrum({{100, 5}}, true);
    // The failed write must be reported and must not remove or replace the device.
    EXPECT_FALSE(io.WriteSpectrum(L"/dev/full", s));
    EXPECT_TRUE(fileExists("/dev/full"));  // a device is never removed
    EXPECT_EQ(io.GetDataSource(), L"");
}

}  // namespace
