// Real files cut short end in an error or a result, never in a crash, a
// read outside the data or a hang: signal files at every byte of their
// first 8 KB and at a stride beyond, MSD files at every byte of the
// header, the directory and the first and last scan record and at a
// stride elsewhere. (Every prefix of the larger files is left to the fuzz
// run.) Real files with a stretch zeroed in the middle: no scan or trace
// reads what is not in the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "agilentfixtures.h"
#include "chtrace.h"
#include "kstest.h"
#include "massspectrum.h"
#include "msdfile.h"

using namespace agilentfix;
namespace fs = std::filesystem;

namespace {

constexpr size_t kEveryByte = 8192;
constexpr size_t kStride = 61;
constexpr size_t kMsdStride = 4099;

void CutSignalFile(const std::string& relative)
{
    const std::string bytes = ks::test::readFile(ks::test::realData(relative));
    ASSERT_FALSE(bytes.empty()) << relative;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    CChromatogram whole;
    ASSERT_EQ(DecodeSignalFile(data, bytes.size(), whole), S_OK) << relative;
    // Exact copies of the cut bytes, so that the sanitizer sees a read
    // past the cut.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < kEveryByte ? 1 : kStride) {
        const std::vector<uint8_t> prefix(data, data + cut);
        CChromatogram c;
        const HRESULT hr = DecodeSignalFile(prefix.data(), prefix.size(), c);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << relative << " cut at " << cut;
        if (hr == S_OK)
            ASSERT_LE(c.GetCount(), whole.GetCount()) << relative << " cut at " << cut;
        else
            ASSERT_EQ(c.GetCount(), 1) << relative << " cut at " << cut;
    }
}

void CutMsdFile(const std::string& relative)
{
    const std::string source = ks::test::realData(relative);
    CMSDFile msd;
    ASSERT_EQ(msd.Open(Wide(source), 1), S_OK) << relative;
    const LONGLONG size = static_cast<LONGLONG>(fs::file_size(source));
    std::set<LONGLONG> cuts;
    auto every = [&](LONGLONG from, LONGLONG to) {
        for (LONGLONG c = std::max<LONGLONG>(from, 0); c <= std::min(to, size); ++c)
            cuts.insert(c);
    };
    every(0, 512);
    const MSDScanEntry& first = msd.Entries().front();
    const MSDScanEntry& last = msd.Entries().back();
    every(first.nHeaderOffset, first.nHeaderOffset + 28 + 4 * first.nPoints);
    every(last.nHeaderOffset, last.nHeaderOffset + 28 + 4 * last.nPoints);
    // The directory follows the last scan record.
    const LONGLONG directory = last.nHeaderOffset + 28 + 4 * last.nPoints;
    every(directory, directory + 12 * msd.ScanCount());
    for (LONGLONG c = 0; c < size; c += kMsdStride)
        cuts.insert(c);
    const LONG scans = msd.ScanCount();
    msd.Close();

    // One writable copy, cut shorter and shorter.
    const std::string copy = Join(ks::test::tempDir(), "cut.ms");
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    int opened = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        ASSERT_EQ(truncate(copy.c_str(), *it), 0);
        CMSDFile cut;
        const HRESULT hr = cut.Open(Wide(copy), 1);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << relative << " cut at " << *it;
        if (hr != S_OK) {
            ASSERT_FALSE(cut.IsOpen());
            continue;
        }
        ++opened;
        ASSERT_EQ(cut.ScanCount(), scans);
        CMassSpectrum s;
        for (LONG i = 0; i < cut.ScanCount(); ++i)
            ASSERT_TRUE(cut.ReadSpectrum(i, s)) << relative << " cut at " << *it << " scan " << i;
    }
    // Only cuts in the bytes after the directory leave a file that opens.
    EXPECT_GE(opened, 1) << relative;
}

}  // namespace

TEST(CutRealFiles, SignalFiles)
{
    for (const char* f : {"chemstation-ch/entab/test_fid.ch", "chemstation-ch/entab/test_179_fid.ch",
                          "chemstation-ch/entab/chemstation_mwd.d/mwd1A.ch", "chemstation-ch/rainbow-orange.D/ADC1A.CH",
                          "chemstation-ch/chromConverterExtraTests-chemstation_181.D/FID1A.ch"})
        CutSignalFile(f);
}

TEST(CutRealFiles, MsdFiles)
{
    for (const char* f : {"chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", "chemstation-ms/rainbow-orange.D/MSD1.MS",
                          "chemstation-ms/rainbow-yellow.D/dataSim.ms"})
        CutMsdFile(f);
}

namespace {

// A copy of a real file with bytes [from, to) set to zero, in the test's
// folder.
std::string ZeroedCopy(const std::string& relative, const std::string& name, size_t from, size_t to)
{
    std::string bytes = ks::test::readFile(ks::test::realData(relative));
    EXPECT_LT(to, bytes.size()) << relative;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())), '\0');
    const std::string path = Join(Folder("zeroed"), name);
    ks::test::writeFile(path, bytes);
    return path;
}

}  // namespace

// A stretch of an MSD file zeroed in the middle of its scans (the real
// orange run with bytes 500,000 to 600,000 set to zero, and stretches of
// the other two files): the file opens with every scan of the directory;
// a scan whose record lay in the stretch fails to read, and every other
// reads as in the intact file, its points adding up to the total
// abundance the directory holds for it (within the 0.6 % the real files
// differ by, abundance codes rounding each point). Before, the scans in the
// stretch read as spectra of no points, and the scan reaching into it with
// points of m/z 0 and abundance 0 among its own, while the chromatogram
// showed their totals.
TEST(ZeroedRealFiles, MsdScansReadAsStoredOrFail)
{
    if (!ks::test::haveRealData())
        GTEST_SKIP() << "no real-data folder";
    const struct {
        const char* file;
        size_t from, to;
        LONG firstLost, lastLost;  // scans counted from 1, as ksdata shows them
    } cases[] = {
        {"chemstation-ms/rainbow-orange.D/MSD1.MS", 500000, 600000, 255, 296},
        {"chemstation-ms/entab-carotenoid_extract.d/MSD1.MS", 200000, 230000, 0, 0},
        {"chemstation-ms/rainbow-yellow.D/dataSim.ms", 20000, 25000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CMSDFile intact;
        ASSERT_EQ(intact.Open(Wide(ks::test::realData(c.file)), 1), S_OK);
        CMSDFile zeroed;
        ASSERT_EQ(zeroed.Open(Wide(ZeroedCopy(c.file, "MSD1.MS", c.from, c.to)), 1), S_OK);
        ASSERT_EQ(zeroed.ScanCount(), intact.ScanCount());
        LONG lost = 0, firstLost = 0, lastLost = 0;
        for (LONG i = 0; i < intact.ScanCount(); ++i) {
            SCOPED_TRACE("scan " + std::to_string(i + 1));
            const MSDScanEntry& entry = intact.Entries()[static_cast<size_t>(i)];
            const LONGLONG start = entry.nHeaderOffset;
            const LONGLONG end = start + 28 + 4 * static_cast<LONGLONG>(entry.nPoints);
            const bool inStretch = end > static_cast<LONGLONG>(c.from) && start < static_cast<LONGLONG>(c.to);
            CMassSpectrum stored, read;
            ASSERT_TRUE(intact.ReadSpectrum(i, stored));
            EXPECT_EQ(zeroed.ScanTIC(i), intact.ScanTIC(i));
            EXPECT_EQ(zeroed.ScanRT(i), intact.ScanRT(i));
            if (!zeroed.ReadSpectrum(i, read)) {
                EXPECT_TRUE(inStretch);
                EXPECT_EQ(zeroed.ScanBasePeakAbundance(i), 0);
                ++lost;
                firstLost = firstLost ? firstLost : i + 1;
                lastLost = i + 1;
                continue;
            }
            ASSERT_EQ(read.GetCount(), stored.GetCount());
            double sum = 0;
            for (LONG k = 0; k < read.GetCount(); ++k) {
                ASSERT_EQ(read.Masses()[k], stored.Masses()[k]);
                ASSERT_EQ(read.Intensities()[k], stored.Intensities()[k]);
                sum += read.Intensities()[k];
            }
            EXPECT_NEAR(sum, zeroed.ScanTIC(i), 0.006 * zeroed.ScanTIC(i) + 1);
        }
        EXPECT_GT(lost, 0);
        if (c.firstLost) {
            EXPECT_EQ(firstLost, c.firstLost);
            EXPECT_EQ(lastLost, c.lastLost);
        }
    }
}

// Signal files with a stretch of their data zeroed: in block data the
// zeros read as the end word with the signal going on after it, and the
// trace is refused (before, it ended there, its points spread over the
// whole run); in second differences and float64 values zeros are values
// like any other, and the trace decodes.
TEST(ZeroedRealFiles, SignalFiles)
{
    if (!ks::test::haveRealData())
        GTEST_SKIP() << "no real-data folder";
    const struct {
        const char* file;
        size_t from, to;
        HRESULT result;
    } cases[] = {
        {"chemstation-ch/entab/chemstation_mwd.d/mwd1A.ch", 2000, 3000, E_FAIL},
        {"chemstation-ch/rainbow-orange.D/ADC1A.CH", 7000, 8000, E_FAIL},
        {"chemstation-ch/entab/test_fid.ch", 3000, 4000, S_OK},
        {"chemstation-ch/chromConverterExtraTests-chemstation_181.D/FID1A.ch", 20000, 30000, S_OK},
        {"chemstation-ch/entab/test_179_fid.ch", 50000, 60000, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ks::test::readFile(ZeroedCopy(c.file, "signal.ch", c.from, c.to));
        CChromatogram trace;
        EXPECT_EQ(DecodeSignalFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), trace), c.result);
    }
}
