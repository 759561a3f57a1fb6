// Text spectrum files: whatever the bytes, the one-spectrum read and the
// dataset view (count, every spectrum by position, the total-ion
// chromatogram) answer without crashing or hanging; a spectrum that was
// read writes and reads back with the same points. The data server's
// validity test, which looks at the start of the file only, answers what
// reading spectrum 1 answers (inputs fit in the bytes it looks at; a file
// with control bytes may be refused though readable).
#include "ksfuzz.h"
#include "massspectrum.h"
#include "textdataio.h"
#include "textdataserver.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::wstring widePath(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

bool holdsControlBytes(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (data[i] < 0x20 && data[i] != '\t' && data[i] != '\n' && data[i] != '\v' && data[i] != '\f' &&
            data[i] != '\r')
            return true;
    return false;
}

// A line that contains "retention time" (any case) and "=".
bool holdsTimedHeaderWords(const uint8_t* data, size_t size)
{
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            line.push_back(static_cast<char>(std::tolower(data[i])));
            continue;
        }
        if (line.find("retention time") != std::string::npos && line.find('=') != std::string::npos)
            return true;
        line.clear();
    }
    return false;
}

bool allFinite(const CMassSpectrum& s)
{
    for (LONG i = 0; i < s.GetCount(); ++i)
        if (!std::isfinite(s.Masses()[i]) || !std::isfinite(s.Intensities()[i]))
            return false;
    return true;
}

void writeAndReadBack(CTextDataIO& io, const CMassSpectrum& s)
{
    const std::wstring out = widePath(ks::fuzz::tempDir() + "/written.txt");
    check(io.WriteSpectrum(out, s));
    CMassSpectrum again;
    check(io.ReadSpectrum(out, again));
    check(again.GetCount() == s.GetCount() && again.IsCentroid() == s.IsCentroid());
    for (LONG i = 0; i < s.GetCount(); ++i) {
        // Six decimals are written.
        const double m = s.Masses()[i], y = s.Intensities()[i];
        check(std::fabs(again.Masses()[i] - m) <= 1e-6 + 1e-15 * std::fabs(m));
        check(std::fabs(again.Intensities()[i] - y) <= 1e-6 + 1e-15 * std::fabs(y));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring path = widePath(ks::fuzz::writeInput(data, size, "spectrum.txt"));

    CTextDataIO io;
    CMassSpectrum whole;
    if (io.ReadSpectrum(path, whole) && allFinite(whole))
        writeAndReadBack(io, whole);

    CTextDataServerImpl server;
    const bool valid = server.IsValidDataset(CString(path));

    CTextDataIO dataset;
    if (!dataset.Open(path))
        return 0;
    const LONG count = dataset.SpectrumCount();
    check(count >= 1);
    LONG points = 0;
    for (LONG n = 1; n <= count; ++n) {
        CMassSpectrum s;
        if (dataset.ReadDatasetSpectrum(n, s))
            points += s.GetCount();
    }
    const bool holdsPoint = whole.GetCount() > 0 || points > 0;
    check(!valid || holdsPoint || holdsTimedHeaderWords(data, size));
    if (size <= CTextDataIO::kProbeBytes)
        check(valid || !holdsPoint || holdsControlBytes(data, size));
    // Every point belongs to at most one spectrum of the dataset.
    check(points <= whole.GetCount() || whole.GetCount() == 0);
    CMassSpectrum outside;
    check(!dataset.ReadDatasetSpectrum(count + 1, outside));
    check(!dataset.ReadDatasetSpectrum(0, outside));
    LONG ticCount = 0;
    std::vector<double> times, sums;
    if (dataset.ReadTIC(ticCount, times, sums))
        check(ticCount >= 0 && ticCount <= count && times.size() == size_t(ticCount) &&
              sums.size() == size_t(ticCount));
    dataset.Close();
    return 0;
}
