/*
 * Serves an opened raw file as a single injection whose functions are records built at Open from
 * each scan's place in the reader's list of filter texts. Every accessor looks its record up
 * through RecordAt, which answers only injection 0 and an in-range function, so a query on a
 * closed server or a bad index gets an empty name, unknown type, zero count or E_FAIL. Records
 * store 0-based file scan positions, and m_IO is asked by 1-based scan number. Chromatograms are
 * read with the record's key as the filter text, and traces map 0-based onto the reader's 1-based
 * channels. Open must come before any read; Close empties the records.
 */
#include "tavriondataserver.h"

#include <algorithm>
#include <limits>

#include "kstextutil.h"

namespace {

// A filter holds at most ten precursors: levels 2 to 11.
constexpr int kHighestPrecursorLevel = TavrionScanFilter::kMaxPrecursors + 1;

}  // namespace

CTavrionDataServerImpl::CTavrionDataServerImpl() = default;

CTavrionDataServerImpl::~CTavrionDataServerImpl() = default;

CString CTavrionDataServerImpl::DatasetType()
{
    return CString(L"KSTavrionProvider");
}

bool CTavrionDataServerImpl::IsValidDataset(const CString& path)
{
    return IsTavrionRawFile(path.str());
}

HRESULT CTavrionDataServerImpl::Open(const CString& path)
{
    // Cleared first, so a failed open leaves no functions from an earlier file.
    m_Records.clear();
    if (!m_IO.Open(path.str()))
        return E_FAIL;
    // Each scan's place comes from m_IO, which reads a scan's filter text on first request and
    // gives each distinct text one place.
    m_Records = GroupScansByFilterPlace(m_IO.ScanCount(), m_IO.ScanFilters(),
                                        [&](LONG scan) { return m_IO.ScanFilterPlace(scan); });
    return S_OK;
}

HRESULT CTavrionDataServerImpl::Close()
{
    m_Records.clear();
    m_IO.Close();
    return S_OK;
}

const TavrionFunctionRecord* CTavrionDataServerImpl::RecordAt(int injection, int function) const
{
    // Only injection 0 exists; the size_t cast comes after the sign check, so a negative function
    // cannot wrap into range.
    if (injection != 0 || function < 0 || static_cast<size_t>(function) >= m_Records.size())
        return nullptr;
    return &m_Records[static_cast<size_t>(function)];
}

int CTavrionDataServerImpl::FunctionCount(int injection)
{
    return injection == 0 ? static_cast<int>(m_Records.size()) : 0;
}

CString CTavrionDataServerImpl::FunctionName(int injection, int function)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    return r ? CString(r->displayText) : CString();
}

::FunctionType CTavrionDataServerImpl::FunctionType(int injection, int function)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    return r ? static_cast<::FunctionType>(r->functionType) : FunctionTypeUnknown;
}

::FunctionMSMSType CTavrionDataServerImpl::FunctionMSMSType(int injection, int function)
{
    // Derived from the function type: only an MSn function is a product function, and an unknown
    // function falls to None.
    return FunctionType(injection, function) == FunctionTypeMSn ? FunctionMSMSTypeProduct : FunctionMSMSTypeNone;
}

::FunctionPolarity CTavrionDataServerImpl::FunctionPolarity(int injection, int function)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    if (!r)
        return FunctionPolarityUnknown;
    // A stored polarity of 1 is positive and -1 negative; any other value reports unknown.
    return r->polarity == 1 ? FunctionPolarityPositive
                            : r->polarity == -1 ? FunctionPolarityNegative : FunctionPolarityUnknown;
}

int CTavrionDataServerImpl::MSOrder(int injection, int function)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    return r ? r->msOrder : 0;
}

int CTavrionDataServerImpl::SpectrumCount(int injection, int function)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    return r ? static_cast<int>(r->scans.size()) : 0;
}

HRESULT CTavrionDataServerImpl::BPCWithRange(double low, double high, bool, int injection, int function,
                                             CChromatogram& chromatogram)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    // The key restricts the chromatogram to this function's filter; low and high of -1 ask for no
    // mass range, since ReadChromatogram builds range text only when both exceed -1.
    return r && m_IO.ReadChromatogram(0, 1, kTavrionChroBasePeak, r->key, chromatogram, low, high) ? S_OK : E_FAIL;
}

HRESULT CTavrionDataServerImpl::TIC(bool, int injection, int function, CChromatogram& chromatogram)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    // TIC passes -1 and -1, so no range text is built.
    return r && m_IO.ReadChromatogram(0, 1, kTavrionChroTIC, r->key, chromatogram, -1, -1) ? S_OK : E_FAIL;
}

HRESULT CTavrionDataServerImpl::Spectrum(int injection, int function, int index, CMassSpectrum& spectrum)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    if (!r || index < 0 || static_cast<size_t>(index) >= r->scans.size())
        return E_FAIL;
    // index counts within the function from 0, scans holds 0-based file positions, and the reader
    // counts from 1: index 0 of a function whose first scan sits at position 4 reads file scan 5.
    const LONG scan = r->scans[static_cast<size_t>(index)] + 1;
    if (!m_IO.ReadSpectrum(scan, spectrum))
        return E_FAIL;
    // First and last scan are rewritten to the function-relative 1-based index, replacing the file
    // scan number that ReadSpectrum set.
    spectrum.SetFirstScan(index + 1);
    spectrum.SetLastScan(index + 1);
    spectrum.SetFunctionType(r->functionType);
    spectrum.SetMSOrder(r->msOrder);
    TavrionScanFilter filter;
    filter.Parse(m_IO.GetScanFilter(scan));
    // Level 2 takes m_Precursors[0]; the cap keeps an MS order above 11 from indexing past the ten
    // stored precursors. For example, msOrder 3 sets levels 2 and 3 from m_Precursors[0] and [1].
    const int levels = std::min<int>(r->msOrder, kHighestPrecursorLevel);
    for (int level = 2; level <= levels; ++level) {
        spectrum.SetPrecursorMZ(level, filter.m_Precursors[level - 2]);
        spectrum.SetPrecursorMZ2(level, filter.m_Precursors[level - 2]);
    }
    spectrum.Invalidate();
    return S_OK;
}

double CTavrionDataServerImpl::TimeOf(const TavrionFunctionRecord& record, size_t k)
{
    // k is a position in the record; the stored file position is 0-based, hence the +1 for the
    // reader.
    return m_IO.TimeFromScan(record.scans[k] + 1);
}

int CTavrionDataServerImpl::SpectrumIndexByRT(int injection, int function, double t, FunctionRTProximity proximity)
{
    const TavrionFunctionRecord* r = RecordAt(injection, function);
    // -1 means no spectrum: no record, an empty function, or a proximity outside Less to Closest.
    if (!r || r->scans.empty() || proximity < FunctionRTProximityLess || proximity > FunctionRTProximityClosest)
        return -1;
    const std::vector<LONG>& scans = r->scans;
    const size_t last = scans.size() - 1;
    // The reader's scan at that time across all functions; 0 when it has none.
    const LONG s = m_IO.ScanFromTime(t);
    if (s == 0) {
        // No scan of the file at that time: before the function's first
        // spectrum, or after its last.
        if ((proximity == FunctionRTProximityGreater || proximity == FunctionRTProximityClosest) &&
            TimeOf(*r, 0) > t)
            return 0;
        if (proximity == FunctionRTProximityGreater)
            return -1;
        // Less and Closest answer the last spectrum only if it lies strictly before t.
        return TimeOf(*r, last) < t ? static_cast<int>(last) : -1;
    }
    // The function's first spectrum at or after the reader's scan.
    const auto at = std::lower_bound(scans.begin(), scans.end(), s - 1);
    // Past the function's last scan, the last spectrum is the candidate. With scans {0, 3, 6} and
    // reader scan 5, s - 1 = 4 and lower_bound finds 6, at position 2.
    long long i = at == scans.end() ? static_cast<long long>(last) : at - scans.begin();
    const double g = TimeOf(*r, static_cast<size_t>(i));
    switch (proximity) {
    case FunctionRTProximityLess:
        // Stepping back from position 0 gives -1, which the final check reports as no spectrum.
        if (g > t)
            --i;
        break;
    case FunctionRTProximityGreater:
        // Stepping forward past the last spectrum is caught by the final range check.
        if (g < t)
            ++i;
        break;
    case FunctionRTProximityClosest: {
        // Strict comparisons: a time halfway keeps the spectrum found.
        const double p = i > 0 ? TimeOf(*r, static_cast<size_t>(i - 1)) : -1.0;
        const double n = static_cast<size_t>(i) < last ? TimeOf(*r, static_cast<size_t>(i + 1)) : -1.0;
        if (p > -1 && g - t > t - p)
            --i;
        else if (n > -1 && t - g > n - t)
            ++i;
        break;
    }
    default:
        return -1;
    }
    // One check catches a step off either end.
    return i >= 0 && static_cast<size_t>(i) < scans.size() ? static_cast<int>(i) : -1;
}

int CTavrionDataServerImpl::TraceCount(int injection)
{
    // Counts only the channels that returned data when the file was opened.
    return injection == 0 ? m_IO.ChannelCount() : 0;
}

CString CTavrionDataServerImpl::TraceName(int injection, int trace)
{
    // trace is 0-based and channel names are 1-based; the max check keeps trace + 1 from
    // overflowing int.
    const std::wstring name = injection == 0 && trace >= 0 && trace < std::numeric_limits<int>::max()
                                  ? m_IO.ChannelName(trace + 1)
                                  : std::wstring();
    if (!name.empty())
        return CString(name);
    std::wstring fallback;
    // A missing or empty name becomes "Trace n", with n 1-based and computed in long long.
    FormatWide(fallback, L"Trace %lld", static_cast<long long>(trace) + 1);
    return CString(fallback);
}

HRESULT CTavrionDataServerImpl::Trace(int injection, int trace, CChromatogram& chromatogram)
{
    // The 0-based trace is checked against the channel count, then read as 1-based channel trace +
    // 1.
    if (injection != 0 || trace < 0 || trace >= m_IO.ChannelCount())
        return E_FAIL;
    return m_IO.ReadChannelChromatogram(trace + 1, chromatogram) ? S_OK : E_FAIL;
}
