// CMSDFile and the recognition of MSD datasets on small fixtures: the
// decoding of abundances and m/z words, the choice among MSD1.MS to
// MSD4.MS and DATA.MS, retention times and scans by time, and damaged or
// special files that must fail cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agilentfixtures.h"
#include "kstest.h"
#include "massspectrum.h"
#include "msdfile.h"

using namespace agilentfix;
namespace fs = std::filesystem;

namespace {

// Three scans: RT 6, 12 and 18 s; points stored by descending m/z.
MsdFile ThreeScans(const std::string& sample = "  Sample A  ")
{
    // Builds MSD files in memory from MsdFile descriptions and checks how CMSDFile opens, decodes
    // and refuses them, and how IsMSDDataset judges paths. ThreeScans is the shared fixture, Write
    // puts bytes into a fixture folder, Masses and Intensities copy a spectrum's arrays into
    // vectors, and ExpectClosed checks the state a closed or failed CMSDFile must show. Tests open
    // by folder or file path plus a file number, then query scans by index from 0, with -1 or
    // false for indexes out of range. Damage tests patch single big-endian fields of a good file
    // at offsets the builder reports in MsdLayout.
    MsdFile f;
    f.sampleName = sample;
    // The codes decode to 256, 16383 and 16, so scan 0's TIC is 16655 and its base peak 16383 at
    // m/z 150.5; times are in milliseconds, 6000 ms being 0.1 minute.
    f.scans.push_back(MakeScan(6000, {{100.0, 0x0100}, {150.5, 0x3FFF}, {2000.0, 0x4002}}));
    f.scans.push_back(MakeScan(12000, {{101.0, 0x0010}}));
    // 0x8001 and 0xC001 decode to 64 and 512; 3276.75 is the largest m/z the word can hold.
    f.scans.push_back(MakeScan(18000, {{99.95, 0x8001}, {3276.75, 0xC001}}));
    // 24000 ms, that is 0.4 minute, which becomes the run end and the last scan's end time.
    f.runEndMs = 24000;
    return f;
}

std::string Write(const std::string& folder, const std::string& name, const std::string& bytes)
{
    // Folder creates the fixture folder and returns its path; the full file path is returned so a
    // test can open the file itself.
    const std::string path = Join(Folder(folder), name);
    ks::test::writeFile(path, bytes);
    return path;
}

std::vector<double> Masses(const CMassSpectrum& s)
{
    // An empty spectrum yields an empty vector without its arrays being read.
    return s.GetCount() ? std::vector<double>(s.Masses(), s.Masses() + s.GetCount()) : std::vector<double>();
}

std::vector<double> Intensities(const CMassSpectrum& s)
{
    return s.GetCount() ? std::vector<double>(s.Intensities(), s.Intensities() + s.GetCount())
                        : std::vector<double>();
}

void ExpectClosed(const CMSDFile& msd)
{
    // Every failed Open and Close in these tests must leave all of this reset, not only the open
    // flag: no scans, path, sample name or run end, and positive polarity.
    EXPECT_FALSE(msd.IsOpen());
    EXPECT_EQ(msd.ScanCount(), 0);
    EXPECT_TRUE(msd.GetPath().empty());
    EXPECT_TRUE(msd.SampleName().empty());
    EXPECT_EQ(msd.RunEndTime(), 0);
    EXPECT_EQ(msd.Polarity(), FunctionPolarityPositive);
}

}  // namespace

TEST(MSDAbundance, Codes)
{
    const struct {
        WORD code;
        DWORD abundance;
    } cases[] = {
        {0x0000, 0},      {0x0001, 1},      {0x3FFF, 16383}, {0x4000, 0},
        {0x4001, 8},      {0x8001, 64},     {0xC001, 512},   {0xFFFF, 8388096},
        {0x7FFF, 131064}, {0xBFFF, 1048512},
    };
    // The cases fit a rule: the low 14 bits times 8 raised to the top two bits, e.g. 0xFFFF gives
    // 16383 × 512 = 8388096 and 0x4000 gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAbundance(c.code), c.abundance) << std::hex << c.code;
}

TEST(MSDFile, OpensAndReadsEveryScan)
{
    const std::string folder = Folder("run.D");
    Write("run.D", "MSD1.MS", BuildMsd(ThreeScans()));
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(folder), 1), S_OK);
    EXPECT_TRUE(msd.IsOpen());
    EXPECT_EQ(msd.ScanCount(), 3);
    // The stored sample name "  Sample A  " comes back without its surrounding blanks.
    EXPECT_EQ(msd.SampleName(), L"Sample A");
    EXPECT_DOUBLE_EQ(msd.RunEndTime(), 0.4);
    EXPECT_EQ(msd.Polarity(), FunctionPolarityPositive);
    EXPECT_DOUBLE_EQ(msd.ScanRT(1), 0.2);
    EXPECT_EQ(msd.ScanTIC(0), 256 + 16383 + 16);
    EXPECT_EQ(msd.ScanBasePeakAbundance(0), 16383);
    EXPECT_DOUBLE_EQ(msd.Entries()[0].dBasePeakMZ, 150.5);
    for (LONG bad : {-1, 3})
        EXPECT_EQ(msd.ScanRT(bad), -1);
    EXPECT_EQ(msd.ScanTIC(3), -1);
    EXPECT_EQ(msd.ScanBasePeakAbundance(-1), -1);

    CMassSpectrum s;
    // Both are enabled, but MSD scans carry neither, so both stay off after the read.
    s.EnablePeakFlags(true);
    s.EnableAnnotations(true);
    ASSERT_TRUE(msd.ReadSpectrum(0, s));
    // Sorted by ascending m/z; m/z words are unsigned (2000 is 0x9C40).
    EXPECT_EQ(Masses(s), (std::vector<double>{100.0, 150.5, 2000.0}));
    EXPECT_EQ(Intensities(s), (std::vector<double>{256, 16383, 16}));
    EXPECT_FALSE(s.HasPeakFlags());
    EXPECT_FALSE(s.HasAnnotations());
    // A scan runs from its own time to the next scan's: 6000 to 12000 ms, 0.1 to 0.2 minute.
    EXPECT_DOUBLE_EQ(s.GetStartRT(), 0.1);
    EXPECT_DOUBLE_EQ(s.GetEndRT(), 0.2);
    EXPECT_EQ(s.GetFirstScan(), 1);
    EXPECT_EQ(s.GetLastScan(), 1);
    // A scan is centroid unless its mode word marks it as profile, as PointOrderAndProfileScans
    // shows.
    EXPECT_TRUE(s.IsCentroid());
    EXPECT_EQ(s.GetPolarity(), FunctionPolarityPositive);
    EXPECT_EQ(s.GetBasePeakIntensity(), 16383);

    // The last scan ends at the run end; the largest m/z word is 3276.75.
    ASSERT_TRUE(msd.ReadSpectrum(2, s));
    EXPECT_EQ(Masses(s), (std::vector<double>{99.95, 3276.75}));
    EXPECT_EQ(Intensities(s), (std::vector<double>{64, 512}));
    EXPECT_DOUBLE_EQ(s.GetEndRT(), 0.4);
    EXPECT_EQ(s.GetFirstScan(), 3);

    EXPECT_FALSE(msd.ReadSpectrum(3, s));
    EXPECT_FALSE(msd.ReadSpectrum(-1, s));

    // After Close the object must match a never-opened one, and reading fails.
    msd.Close();
    ExpectClosed(msd);
    EXPECT_FALSE(msd.ReadSpectrum(0, s));
}

TEST(MSDFile, PointOrderAndProfileScans)
{
    MsdFile f;
    Scan ascending = MakeScan(0, {{100, 1}, {101, 2}, {102, 3}});
    // MakeScan stores points by descending m/z, so reversing stores them ascending.
    std::reverse(ascending.points.begin(), ascending.points.end());
    Scan mixed = MakeScan(1000, {{100, 1}, {101, 2}, {102, 3}});
    std::swap(mixed.points[0], mixed.points[1]);  // 101, 102, 100
    mixed.modeWord = 0x0102;                       // profile
    Scan empty = MakeScan(2000, {});
    f.scans = {ascending, mixed, empty};
    f.runEndMs = 3000;
    const std::string path = Write("order", "x.ms", BuildMsd(f));
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(path), 1), S_OK);
    CMassSpectrum s;
    for (LONG i : {0, 1}) {
        ASSERT_TRUE(msd.ReadSpectrum(i, s));
        // Ascending, descending and mixed storage all read back sorted by ascending m/z, with
        // intensities following their masses.
        EXPECT_EQ(Masses(s), (std::vector<double>{100, 101, 102})) << i;
        EXPECT_EQ(Intensities(s), (std::vector<double>{1, 2, 3})) << i;
    }
    // `s` still holds the last scan read, the profile one.
    EXPECT_FALSE(s.IsCentroid());
    EXPECT_FALSE(msd.Entries()[1].bCentroid);
    EXPECT_TRUE(msd.Entries()[0].bCentroid);
    ASSERT_TRUE(msd.ReadSpectrum(2, s));
    // A scan with no points reads as success with zero points, unlike an unreadable scan, which
    // reads false.
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(MSDFile, ZeroScansOpenWithAnEmptyDirectory)
{
    MsdFile f;
    std::string bytes = BuildMsd(f);
    // With zero scans a directory position of 0 opens, while the same value with three scans is
    // damage in DamagedFilesFailToOpen.
    SetBE32(bytes, kDirectoryPosition, 0);  // no directory at all
    const std::string path = Write("empty", "MSD1.MS", bytes);
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(path), 1), S_OK);
    EXPECT_EQ(msd.ScanCount(), 0);
    // On an empty file any lookup by time finds nothing.
    EXPECT_EQ(msd.IndexByRT(1.0, FunctionRTProximityClosest), -1);
    CMassSpectrum s;
    EXPECT_FALSE(msd.ReadSpectrum(0, s));
}

// Which file of a data directory opens as file n.
TEST(MSDFile, ChoosesAmongTheFilesOfAFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;  // each holds its own name as sample name
        int n;
        HRESULT result;
        const wchar_t* sample;
    } cases[] = {
        {"only DATA.MS", {"DATA.MS"}, 1, S_OK, L"DATA.MS"},
        {"MSD1 preferred", {"DATA.MS", "MSD1.MS"}, 1, S_OK, L"MSD1.MS"},
        {"lower-case names", {"msd1.ms", "msd2.ms"}, 2, S_OK, L"msd2.ms"},
        {"mixed case", {"Msd3.Ms"}, 3, S_OK, L"Msd3.Ms"},
        {"DATA.MS is file 1 only", {"DATA.MS"}, 2, E_FAIL, L""},
        {"missing file 4", {"MSD1.MS"}, 4, E_FAIL, L""},
        {"no file", {}, 1, E_FAIL, L""},
        {"file 5 does not exist", {"MSD1.MS"}, 5, E_FAIL, L""},
    };
    // Each case writes into its own numbered folder, so files from earlier cases cannot be chosen.
    int k = 0;
    for (const Case& c : cases) {
        const std::string folder = Folder("choice" + std::to_string(k++) + ".D");
        for (const std::string& file : c.files) {
            // Each file's sample name is its file name, so SampleName shows which file was opened.
            MsdFile f = ThreeScans(file);
            ks::test::writeFile(Join(folder, file), BuildMsd(f));
        }
        CMSDFile msd;
        EXPECT_EQ(msd.Open(Wide(folder), c.n), c.result) << c.name;
        // A failed open leaves the sample name empty.
        EXPECT_EQ(msd.SampleName(), c.sample) << c.name;
        EXPECT_EQ(msd.IsOpen(), c.result == S_OK) << c.name;
    }
}

TEST(MSDFile, PathsNamingAFile)
{
    const std::string path = Write("Named.D", "Mixed.Ms", BuildMsd(ThreeScans()));
    CMSDFile msd;
    // The path keeps its case and may carry blanks around it and "\".
    EXPECT_EQ(msd.Open(L"  " + Wide(path) + L"\t", 1), S_OK);
    EXPECT_EQ(msd.GetPath(), Wide(path));
    // A path naming a file opens only as file 1.
    for (int n : {2, 3, 4})
        EXPECT_EQ(msd.Open(Wide(path), n), E_FAIL) << n;
    std::wstring backslashed = Wide(path);
    for (wchar_t& c : backslashed)
        if (c == L'/')
            c = L'\\';
    // Backslashes are accepted as separators, as in the path with slashes.
    EXPECT_EQ(msd.Open(backslashed, 1), S_OK);
    // Empty and blank-only paths fail before any file is touched.
    EXPECT_EQ(msd.Open(L"", 1), E_FAIL);
    EXPECT_EQ(msd.Open(L"   ", 1), E_FAIL);
    EXPECT_EQ(msd.Open(Wide(path) + L".missing", 1), E_FAIL);
}

TEST(MSDFile, Recognition)
{
    const std::string good = Write("rec", "good.ms", BuildMsd(ThreeScans()));
    MsdFile longer = ThreeScans();
    // The type text only begins like the expected one, so IsMSDDataset refuses it while Open
    // accepts it.
    longer.typeText = "MSD Spectral File v2";
    const std::string longerPath = Write("rec", "longer.ms", BuildMsd(longer));
    MsdFile gc = ThreeScans();
    gc.typeText = "GC / MS Data File";
    const std::string gcPath = Write("rec", "gc.MS", BuildMsd(gc));
    gc.typeText = "GC / MS DATA FILE";
    const std::string gcUpper = Write("rec", "gcupper.ms", BuildMsd(gc));
    std::string badMagic = BuildMsd(ThreeScans());
    badMagic[1] = '3';
    const std::string badMagicPath = Write("rec", "magic.ms", badMagic);
    // One byte short of 512; both the check and the open refuse it.
    const std::string shortPath = Write("rec", "short.ms", BuildMsd(ThreeScans()).substr(0, 511));
    // Open ignores the extension, but IsMSDDataset wants .ms, in any case, as gc.MS shows.
    const std::string wrongExtension = Write("rec", "good.msd", BuildMsd(ThreeScans()));
    const std::string onlyFile2 = Folder("rec2.D");
    // A folder holding only file 2 is a dataset, yet has no file 1 to open.
    ks::test::writeFile(Join(onlyFile2, "msd2.ms"), BuildMsd(ThreeScans()));

    const struct {
        std::string path;
        bool valid;
        HRESULT open;  // CMSDFile::Open(path, 1)
    } cases[] = {
        {good, true, S_OK},
        {longerPath, false, S_OK},  // opening compares the beginning only
        {gcPath, true, S_OK},       // real GC files write the text in mixed case
        {gcUpper, true, S_OK},
        {badMagicPath, false, E_FAIL},
        {shortPath, false, E_FAIL},
        {wrongExtension, false, S_OK},
        {onlyFile2, true, E_FAIL},  // a dataset, but it has no file 1
        {Folder("rec"), false, E_FAIL},
        {"", false, E_FAIL},
        {good + "/nothing", false, E_FAIL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMSDDataset(Wide(c.path)), c.valid) << c.path;
        CMSDFile msd;
        EXPECT_EQ(msd.Open(Wide(c.path), 1), c.open) << c.path;
    }
}

TEST(MSDFile, IndexByRetentionTime)
{
    MsdFile f;
    // Scan i sits at 6000 × (i + 1) ms, so 0.1 to 0.8 minute, and scan 5 at 0.6.
    for (int i = 0; i < 8; ++i)
        f.scans.push_back(MakeScan(6000 * (i + 1), {{100, 1}}));
    f.runEndMs = 60000;
    const std::string path = Write("rt", "MSD1.MS", BuildMsd(f));
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(path), 1), S_OK);
    const double scan5 = msd.ScanRT(5);  // 0.6 min
    const struct {
        double time;
        FunctionRTProximity proximity;
        LONG index;
    } cases[] = {
        {scan5, FunctionRTProximityLess, 4},
        {scan5, FunctionRTProximityGreater, 5},
        {scan5, FunctionRTProximityClosest, 5},
        {0.62, FunctionRTProximityClosest, 5},
        {0.68, FunctionRTProximityClosest, 6},
        {0.65, FunctionRTProximityClosest, 6},  // a tie selects the later scan
        {0.65, FunctionRTProximityLess, 5},
        {0.05, FunctionRTProximityLess, -1},
        {0.05, FunctionRTProximityGreater, 0},
        {0.05, FunctionRTProximityClosest, 0},
        {0.1, FunctionRTProximityLess, 0},
        {5.0, FunctionRTProximityLess, 7},
        {5.0, FunctionRTProximityClosest, 7},
        {5.0, FunctionRTProximityGreater, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msd.IndexByRT(c.time, c.proximity), c.index) << c.time << " " << c.proximity;
}

// A damaged file never opens, never reads outside itself and leaves the
// object closed, holding no file.
TEST(MSDFile, DamagedFilesFailToOpen)
{
    MsdLayout layout;
    const std::string good = BuildMsd(ThreeScans(), &layout);
    // Each copies the good file with one big-endian field at `place` replaced; kScanCount and
    // kDirectoryPosition are header offsets from the fixtures.
    auto with32 = [&](size_t place, uint32_t v) { return WithBE32(good, place, v); };
    auto with16 = [&](size_t place, uint16_t v) { return WithBE16(good, place, v); };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"header cut", good.substr(0, 300)},
        {"wrong first byte", with16(0, 0x0232)},
        {"foreign type text", [&] { std::string b = good; b.replace(5, 3, "XYZ"); return b; }()},
        {"negative scan count", with32(kScanCount, 0xFFFFFFFF)},
        {"scan count beyond the file", with32(kScanCount, 0x7FFFFFFF)},
        {"one scan too many", with32(kScanCount, 4)},
        {"directory before the file", with32(kDirectoryPosition, 0)},
        {"negative directory position", with32(kDirectoryPosition, 0x80000000)},
        {"directory beyond the file", with32(kDirectoryPosition, 0x7FFFFFFF)},
        {"directory cut", good.substr(0, good.size() - 1)},
    };
    for (const auto& c : cases) {
        const std::string path = Write("damaged", "MSD1.MS", c.bytes);
        CMSDFile msd;
        EXPECT_EQ(msd.Open(Wide(path), 1), E_FAIL) << c.name;
        // Each refusal must also leave the object closed and unable to read scan 0.
        ExpectClosed(msd);
        CMassSpectrum s;
        EXPECT_FALSE(msd.ReadSpectrum(0, s)) << c.name;
    }
}

// A scan whose record does not hold together (its length, point count,
// total abundance or the place of the next record disagree: a stretch of
// the file damaged or overwritten, a directory entry naming no record) is
// unreadable, with no points and no base peak; the file opens and every
// other scan reads. The directory's times and totals stay as stored.
TEST(MSDFile, DamagedScansAreUnreadableAlone)
{
    MsdLayout layout;
    const std::string good = BuildMsd(ThreeScans(), &layout);
    // `at` holds each scan record's byte offset and `dir` the directory's; directory entries are
    // 12 bytes, so entry 1 starts at dir + 12.
    const auto& at = layout.scanOffsets;
    const size_t dir = layout.directoryOffset;
    auto with32 = [&](size_t place, uint32_t v) { return WithBE32(good, place, v); };
    auto with16 = [&](size_t place, uint16_t v) { return WithBE16(good, place, v); };
    auto zeroed = [&](size_t from, size_t to) {
        std::string b = good;
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to), '\0');
        return b;
    };
    const struct {
        const char* name;
        std::string bytes;
        std::vector<bool> readable;
    } cases[] = {
        {"intact", good, {true, true, true}},
        {"record zeroed", zeroed(at[1], at[2]), {true, false, true}},
        {"header zeroed", zeroed(at[1], at[1] + 18), {true, false, true}},
        {"trailer zeroed", zeroed(at[2] - 10, at[2]), {true, false, true}},
        {"a stretch from the end of one record into the next", zeroed(at[1] - 6, at[1] + 10), {false, false, true}},
        {"length one word more", with16(at[0], static_cast<uint16_t>((at[1] - at[0]) / 2 + 1)), {false, true, true}},
        {"point count one more", with16(at[0] + 12, 4), {false, true, true}},
        {"negative point count", with16(at[1] + 12, 0xFFFF), {true, false, true}},
        {"points beyond the file", with16(at[2] + 12, 0x7FFF), {true, true, false}},
        {"total abundance of the record differs", with32(at[1] - 4, 1), {false, true, true}},
        {"total abundance of the directory differs", with32(dir + 12 + 8, 1), {true, false, true}},
        // The record before loses the start of the next record as well.
        {"scan header before the file", with32(dir + 12, 0), {false, false, true}},
        {"scan header beyond the file", with32(dir + 12, static_cast<uint32_t>(good.size() / 2)), {false, false, true}},
        {"entry two bytes into its record", with32(dir + 12, static_cast<uint32_t>((at[1] + 2) / 2 + 1)),
         {false, false, true}},
        {"the next entry repeats a scan", with32(dir + 12, static_cast<uint32_t>(at[0] / 2 + 1)), {false, false, true}},
        {"an entry among the points of another", with32(dir + 12, static_cast<uint32_t>((at[0] + 18) / 2 + 1)),
         {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("damaged-scan", "MSD1.MS", c.bytes);
        CMSDFile msd;
        ASSERT_EQ(msd.Open(Wide(path), 1), S_OK);
        ASSERT_EQ(msd.ScanCount(), 3);
        for (LONG i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const MSDScanEntry& entry = msd.Entries()[static_cast<size_t>(i)];
            CMassSpectrum s;
            EXPECT_EQ(entry.bReadable, c.readable[static_cast<size_t>(i)]);
            EXPECT_EQ(msd.ReadSpectrum(i, s), c.readable[static_cast<size_t>(i)]);
            if (c.readable[static_cast<size_t>(i)]) {
                EXPECT_EQ(s.GetCount(), static_cast<LONG>(ThreeScans().scans[static_cast<size_t>(i)].points.size()));
            } else {
                // An unreadable scan reports no points and a base peak of 0.
                EXPECT_EQ(entry.nPoints, 0);
                EXPECT_EQ(msd.ScanBasePeakAbundance(i), 0);
            }
            // Times come from the directory, so every scan keeps 0.1, 0.2 and 0.3 minute even when
            // its record is unreadable.
            EXPECT_DOUBLE_EQ(msd.ScanRT(i), 0.1 * (i + 1));
        }
    }
}

// Each directory entry owns its scan: entries that repeat a whole scan
// record (its place, time and total) are damage, so decoding every scan
// never costs more than the file holds (a file of 72,366 entries on one
// large scan made every mass chromatogram decode that scan 72,366 times).
// Distinct scans listed in another order than stored still open, in
// directory order.
TEST(MSDFile, ScansMustBeDistinct)
{
    MsdLayout layout;
    const std::string good = BuildMsd(ThreeScans(), &layout);
    const size_t dir = layout.directoryOffset;
    // Entry `index` made a copy of entry `from` of the intact directory.
    auto copy = [&](std::string b, size_t index, size_t from) {
        // Overwrites directory entry `index` with the 12 bytes of entry `from`, taken from the
        // intact copy.
        b.replace(dir + 12 * index, 12, good.substr(dir + 12 * from, 12));
        return b;
    };
    // Entries that name no record leave their scans unreadable
    // (DamagedScansAreUnreadableAlone); entries that repeat a record whole
    // are refused.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"the last entry repeats the first scan", copy(good, 2, 0)},
        {"an earlier entry repeats a later scan", copy(good, 0, 2)},
    };
    for (const auto& c : refused) {
        const std::string path = Write("overlap", "MSD1.MS", c.bytes);
        CMSDFile msd;
        EXPECT_EQ(msd.Open(Wide(path), 1), E_FAIL) << c.name;
        ExpectClosed(msd);
    }

    // The same scans listed last to first.
    const std::string reversed = copy(copy(good, 0, 2), 2, 0);
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(Write("reversed", "MSD1.MS", reversed)), 1), S_OK);
    ASSERT_EQ(msd.ScanCount(), 3);
    CMassSpectrum s;
    ASSERT_TRUE(msd.ReadSpectrum(0, s));
    EXPECT_EQ(Masses(s), (std::vector<double>{99.95, 3276.75}));
    ASSERT_TRUE(msd.ReadSpectrum(2, s));
    EXPECT_EQ(Masses(s), (std::vector<double>{100.0, 150.5, 2000.0}));
    // The intact file reopens on the same object after those checks.
    ASSERT_EQ(msd.Open(Wide(Write("good", "MSD1.MS", good)), 1), S_OK);
}

// A folder, FIFO or device where a file is expected is refused at once.
TEST(MSDFile, SpecialFilesAreRefusedWithoutWaiting)
{
    const std::string withFolder = Folder("folder.D");
    // A folder named MSD1.MS is skipped as no file, giving E_FAIL rather than E_INVALIDARG.
    fs::create_directories(Join(withFolder, "MSD1.MS"));
    const std::string withFifo = Folder("fifo.D");
    ASSERT_EQ(mkfifo(Join(withFifo, "MSD1.MS").c_str(), 0600), 0);
    const std::string fifoFile = Join(withFifo, "MSD1.MS");

    CMSDFile msd;
    EXPECT_EQ(msd.Open(Wide(withFolder), 1), E_FAIL);  // no MSD file in it
    EXPECT_FALSE(IsMSDDataset(Wide(withFolder)));
    // A FIFO fails with E_INVALIDARG whether reached through its folder or named directly.
    EXPECT_EQ(msd.Open(Wide(withFifo), 1), E_INVALIDARG);
    EXPECT_EQ(msd.Open(Wide(fifoFile), 1), E_INVALIDARG);
    EXPECT_FALSE(IsMSDDataset(Wide(withFifo)));
    EXPECT_FALSE(IsMSDDataset(Wide(fifoFile)));
    EXPECT_EQ(msd.Open(L"/dev/zero", 1), E_INVALIDARG);
    EXPECT_FALSE(IsMSDDataset(L"/dev/zero"));
    // After every refusal the object is still closed.
    ExpectClosed(msd);

    if (geteuid() != 0) {  // permissions do not stop the super-user
        const std::string locked = Write("locked.D", "MSD1.MS", BuildMsd(ThreeScans()));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        // An unreadable file fails with E_INVALIDARG, like the special files, rather than E_FAIL.
        EXPECT_EQ(msd.Open(Wide(Folder("locked.D")), 1), E_INVALIDARG);
        // The mode is restored after the check.
        chmod(locked.c_str(), 0600);
    }
}

TEST(MSDFile, ReopeningReplacesEverything)
{
    const std::string first = Write("re", "a.ms", BuildMsd(ThreeScans("first")));
    MsdFile other;
    other.sampleName = "second";
    other.scans.push_back(MakeScan(1000, {{50, 5}}));
    const std::string second = Write("re", "b.ms", BuildMsd(other));
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(first), 1), S_OK);
    // The second open replaces the first file's scans and sample name.
    ASSERT_EQ(msd.Open(Wide(second), 1), S_OK);
    EXPECT_EQ(msd.ScanCount(), 1);
    EXPECT_EQ(msd.SampleName(), L"second");
    // A failed open after a successful one closes the object instead of keeping the earlier file.
    EXPECT_EQ(msd.Open(Wide(second) + L"x", 1), E_FAIL);
    ExpectClosed(msd);
}
