// Chromatograms: trace types, readings of a window of scans, the two
// operators and the two smoothers.
#include "rawchro.h"

#include "rawfile.h"
#include "rawformat.h"
#include "rawtesthooks.h"

#include <algorithm>
#include <cmath>

namespace rawengine {

using detail::checkpoint;

// ---------------------------------------------------------------- trace types

int32_t TranslateTraceCBIndexToEnum(int32_t index, int32_t kind, int32_t fallback)
{
    checkpoint("TranslateTraceCBIndexToEnum");
    // MS and PDA controllers map only indices 0, 1 and 2, one per trace of their kind. Channel
    // kinds take any index below kMaxTraceChannels, one per channel. A negative index, one out of
    // reach or an unknown kind answers `fallback` unchanged.
    const bool threeTraces = index >= 0 && index <= 2;
    const bool channel = index >= 0 && index < kMaxTraceChannels;
    switch (kind) {
    case kDeviceMS:
        // For example, index 1 on a mass spectrometer gives kTraceMassRange + 1, and index 3 gives
        // the fallback.
        return threeTraces ? kTraceMassRange + index : fallback;
    case kDevicePDA:
        return threeTraces ? kTracePDAWavelengthRange + index : fallback;
    case kDeviceUV:
        return channel ? kTraceUVFirst + index : fallback;
    case kDeviceAnalog:
        return channel ? kTraceAnalogFirst + index : fallback;
    case kDeviceADCard:
        return channel ? kTraceADCardFirst + index : fallback;
    default:
        return fallback;
    }
}

// MS and PDA types are closed spans between their first and last type. Each channel kind is a
// half-open block of kMaxTraceChannels types starting at its first type.
bool IsMSTraceType(int32_t t) { return t >= kTraceMassRange && t <= kTraceBasePeak; }
bool IsPDATraceType(int32_t t) { return t >= kTracePDAWavelengthRange && t <= kTracePDASpectrumMax; }
bool IsChannelTraceType(int32_t t) { return t >= kTraceUVFirst && t < kTraceUVFirst + kMaxTraceChannels; }
bool IsAnalogTraceType(int32_t t) { return t >= kTraceAnalogFirst && t < kTraceAnalogFirst + kMaxTraceChannels; }
bool IsA2DCardTraceType(int32_t t) { return t >= kTraceADCardFirst && t < kTraceADCardFirst + kMaxTraceChannels; }

// The channel comes from subtracting the first type of the block the type falls in. Types in no
// channel block answer -1.
int32_t TraceChannel(int32_t t)
{
    if (IsChannelTraceType(t))
        return t - kTraceUVFirst;
    if (IsAnalogTraceType(t))
        return t - kTraceAnalogFirst;
    if (IsA2DCardTraceType(t))
        return t - kTraceADCardFirst;
    return -1;
}

// Only the five kinds in the switch have traces. GetChro relies on this to refuse a trace that
// belongs to another kind.
bool IsTraceTypeOfKind(int32_t t, int32_t kind)
{
    switch (kind) {
    case kDeviceMS:
        return IsMSTraceType(t);
    case kDevicePDA:
        return IsPDATraceType(t);
    case kDeviceUV:
        return IsChannelTraceType(t);
    case kDeviceAnalog:
        return IsAnalogTraceType(t);
    case kDeviceADCard:
        return IsA2DCardTraceType(t);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- CRawChro

CRawChro::CRawChro(int32_t traceType, const CFilter* filter, double delay)
    : m_type(traceType), m_filter(filter ? std::make_unique<CFilter>(*filter) : nullptr), m_delay(delay)
{
}

// The filter is copied into an object of this chromatogram's own. Two copies therefore never share
// one filter.
CRawChro::CRawChro(const CRawChro& o)
    : m_type(o.m_type),
      m_filter(o.m_filter ? std::make_unique<CFilter>(*o.m_filter) : nullptr),
      m_delay(o.m_delay),
      m_ranges(o.m_ranges),
      m_readings(o.m_readings)
{
}

// The copy is made before anything is swapped, so a copy that throws leaves *this as it was.
CRawChro& CRawChro::operator=(const CRawChro& o)
{
    if (this != &o) {
        CRawChro copy(o);
        std::swap(m_type, copy.m_type);
        std::swap(m_filter, copy.m_filter);
        std::swap(m_delay, copy.m_delay);
        std::swap(m_ranges, copy.m_ranges);
        std::swap(m_readings, copy.m_readings);
    }
    return *this;
}

CRawChro::~CRawChro() = default;

// An index out of range throws EngineError naming the index and the count; nothing is read past
// the readings.
const DataPeak& CRawChro::Reading(int i) const
{
    if (i < 0 || i >= NumReadings())
        throw EngineError("reading " + std::to_string(i) + " of a chromatogram of " + std::to_string(NumReadings()));
    return m_readings[size_t(i)];
}

// Binary search relies on readings in ascending scan order, as GetChro appends them. With scans 3,
// 5, 7 and scan 4 it answers 1; past the last scan it answers -1.
int CRawChro::IndexAtOrAfterScan(int32_t scan) const
{
    checkpoint("IndexAtOrAfterScan");
    auto it = std::lower_bound(m_readings.begin(), m_readings.end(), scan,
                               [](const DataPeak& r, int32_t s) { return r.scan < s; });
    return it == m_readings.end() ? -1 : int(it - m_readings.begin());
}

// With scans 3, 5, 7 and scan 4, upper_bound stops at index 1, so the answer is 0. A scan before
// the first reading answers -1.
int CRawChro::IndexAtOrBeforeScan(int32_t scan) const
{
    checkpoint("IndexAtOrBeforeScan");
    auto it = std::upper_bound(m_readings.begin(), m_readings.end(), scan,
                               [](int32_t s, const DataPeak& r) { return s < r.scan; });
    return it == m_readings.begin() ? -1 : int(it - m_readings.begin()) - 1;
}

// ---------------------------------------------------------------- readings

namespace {

// Both ends of a range count. An empty list matches no position, which is why scanPoints can be
// told to ignore ranges.
bool inRanges(double position, const std::vector<MassRange>& ranges)
{
    for (const MassRange& r : ranges)
        if (position >= r.low && position <= r.high)
            return true;
    return false;
}

// The strongest point (within the ranges when there are any) and, for a
// range trace, the sum; false when no point counts.
bool scanPoints(const ScanRecord& s, const std::vector<MassRange>& ranges, bool useRanges, double& sum,
                DataPeak& strongest)
{
    // Of several points of equal top intensity the first is kept, since only a greater intensity
    // replaces it.
    bool any = false;
    sum = 0.0;
    for (const ScanPacket& p : s.packets)
        for (const DataPeak& d : p.points) {
            if (useRanges && !inRanges(d.position, ranges))
                continue;
            sum += d.intensity;
            if (!any || d.intensity > strongest.intensity)
                strongest = d;
            any = true;
        }
    return any;
}

// Whether readingOf needs the scan's points or readings, or only its
// index entry.
bool readsScanParts(const CRawChro& chro, int32_t kind)
{
    // Only total traces, and a base-peak trace without ranges, are answered from the scan's index
    // entry. Every channel kind needs the scan's readings.
    const int32_t t = chro.TraceType();
    if (kind == kDeviceMS || kind == kDevicePDA)
        return !(t == kTraceTIC || t == kTracePDATotalScan || (t == kTraceBasePeak && chro.MassRanges().empty()));
    return true;
}

DataPeak readingOf(const ScanRecord& s, int32_t kind, const CRawChro& chro)
{
    const int32_t t = chro.TraceType();
    const std::vector<MassRange>& ranges = chro.MassRanges();
    DataPeak r;
    double sum = 0.0;
    DataPeak strongest;
    if (kind == kDeviceMS || kind == kDevicePDA) {
        const bool ms = kind == kDeviceMS;
        // A PDA total has no base-peak position in its entry, so basePeak is 0.
        if (t == kTraceTIC || t == kTracePDATotalScan) {
            r.intensity = ms ? s.index.tic : s.uvIndex.tic;
            r.basePeak = float(ms ? s.index.basePeakMass : 0.0);
        } else if (t == kTraceBasePeak && ranges.empty()) {
            r.intensity = s.index.basePeakIntensity;
            r.basePeak = float(s.index.basePeakMass);
        } else {
            // A mass-range trace without ranges holds nothing.
            const bool useRanges = t != kTracePDASpectrumMax || !ranges.empty();
            // Only a spectrum-max trace without ranges takes the strongest point of the whole
            // scan.
            const bool found = scanPoints(s, ranges, useRanges, sum, strongest);
            if (!found)
                r.flags |= kReadingEmpty;
            // A range trace answers the sum of the points counted; the others answer the strongest
            // point. For example, points 10 at 100.1 and 30 at 100.3 give 40 or 30, with basePeak
            // 100.3 either way.
            const bool rangeTrace = t == kTraceMassRange || t == kTracePDAWavelengthRange;
            r.intensity = !found ? 0.0 : rangeTrace ? sum : strongest.intensity;
            r.basePeak = found ? float(strongest.position) : 0.0f;
        }
    } else {
        // A channel beyond the scan's readings marks the reading empty and keeps the intensity a
        // default DataPeak holds.
        const int32_t c = TraceChannel(t);
        if (c >= 0 && size_t(c) < s.readings.size())
            r.intensity = s.readings[size_t(c)];
        else
            r.flags |= kReadingEmpty;
    }
    return r;
}

}  // namespace

void CVirtualData::GetChro(const std::vector<CRawChro*>& chros, int32_t firstScan, int32_t lastScan) const
{
    checkpoint("GetChro");
    // Each trace is checked and cleared in turn. A bad entry therefore throws after the entries
    // before it were already cleared.
    for (CRawChro* c : chros) {
        if (!c)
            throw EngineError("GetChro: no chromatogram");
        if (!IsTraceTypeOfKind(c->TraceType(), DeviceKind()))
            throw EngineError("trace type " + std::to_string(c->TraceType()) + " is no trace of controller kind " +
                              std::to_string(DeviceKind()));
        if (c->Filter() && DeviceKind() != kDeviceMS)
            throw EngineError("filters select mass-spectrometer scans only");
        c->MutableReadings().clear();
    }
    // Total and base-peak traces read the index entries alone; a scan's
    // data is read only for a trace that needs its points or readings.
    bool needParts = false;
    // One trace needing scan parts makes every scan of the window be read whole, for all the
    // traces.
    for (const CRawChro* c : chros)
        needParts = needParts || readsScanParts(*c, DeviceKind());
    // The window is clipped to the controller's own scans. A window outside them, or a controller
    // without spectra, leaves every trace empty.
    const int32_t from = std::max(firstScan, FirstScan());
    const int32_t to = std::min(lastScan, LastScan());
    ScanRecord read;
    for (int32_t scan = from; scan <= to && NumSpectra() > 0; ++scan) {
        // A scan number minus FirstScan is the position in the controller's index tables.
        const size_t position = size_t(scan - FirstScan());
        const bool ms = DeviceKind() == kDeviceMS;
        if (needParts) {
            // When only index entries are needed, just that entry of the reused record is
            // overwritten for each scan.
            read = withParts(position);
        } else if (ms) {
            read.index = m_table.index[position];
        } else {
            read.uvIndex = m_table.uvIndex[position];
        }
        const ScanRecord& s = read;
        const CScanEvent* event = eventFor(position);
        const double time = ms ? s.index.startTime : s.uvIndex.startTime;
        uint8_t scanFlags = IsProfileScan(ms ? s.index.packetType : s.uvIndex.packetType) ? kReadingProfile : 0;
        if (event && event->dependent == Tri::On)
            scanFlags |= kReadingDependent;
        for (CRawChro* c : chros) {
            // A filtered trace skips every scan whose event its filter does not match.
            if (c->Filter() && !c->Filter()->Matches(*event))
                continue;
            DataPeak r = readingOf(s, DeviceKind(), *c);
            // The time is the scan's start plus the trace's delay. Scans are visited in ascending
            // order, which keeps the readings sorted for the searches above.
            r.position = time + c->Delay();
            r.scan = scan;
            r.flags |= scanFlags;
            c->MutableReadings().push_back(r);
        }
    }
}

// ---------------------------------------------------------------- operators

void CalcChro(CRawChro& a, const CRawChro& b, int32_t op)
{
    checkpoint("CalcChro");
    if (op != kChroDifference && op != kChroSum)
        throw EngineError("chromatogram operator " + std::to_string(op));
    // Each reading of `a` looks up b's reading at the same scan by binary search. A scan that b
    // lacks counts as 0, and `b` is never changed.
    const std::vector<DataPeak>& other = b.Readings();
    for (DataPeak& r : a.MutableReadings()) {
        auto it = std::lower_bound(other.begin(), other.end(), r.scan,
                                   [](const DataPeak& x, int32_t s) { return x.scan < s; });
        const double v = (it != other.end() && it->scan == r.scan) ? it->intensity : 0.0;
        if (op == kChroSum) {
            r.intensity += v;
        } else {
            // A difference below zero is clamped and flagged. For example, 5 minus 8 gives 0 with
            // kReadingClamped.
            r.intensity -= v;
            if (r.intensity < 0.0) {
                r.intensity = 0.0;
                r.flags |= kReadingClamped;
            }
        }
        // Every reading of `a` is flagged combined, whether `b` had its scan or not.
        r.flags |= kReadingCombined;
    }
}

void CSmoother::SmoothChro(CRawChro& chro, int32_t type, int32_t points)
{
    checkpoint("SmoothChro");
    // kSmoothNone returns before `points` is checked, so any count is accepted with it.
    if (type == kSmoothNone)
        return;
    if (type != kSmoothMovingMean && type != kSmoothGaussian)
        throw EngineError("smoother " + std::to_string(type));
    // An odd count centres the window on a reading. For example, 5 points give two neighbours each
    // side.
    if (points < 1 || points % 2 == 0)
        throw EngineError("smoothing over " + std::to_string(points) + " points (odd, 1 or more)");
    std::vector<DataPeak>& r = chro.MutableReadings();
    const size_t n = r.size();
    const size_t half = size_t(points - 1) / 2;
    // Gaussian weights use sigma = points / 4. For 5 points sigma is 1.25, giving weights 1, about
    // 0.726 and about 0.278.
    const double sigma = points / 4.0;
    std::vector<double> weights(half + 1);
    for (size_t k = 0; k <= half; ++k)
        weights[k] = type == kSmoothMovingMean ? 1.0 : std::exp(-double(k * k) / (2 * sigma * sigma));
    // Results go to a separate array, so each reading is smoothed from its neighbours' unsmoothed
    // values.
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Symmetric: as far on each side as both sides reach.
        const size_t h = std::min({half, i, n - 1 - i});
        // Near the ends the window shrinks, so the first reading keeps its own value. Dividing by
        // the weights actually used makes a moving mean a plain average of those readings.
        double sum = weights[0] * r[i].intensity, norm = weights[0];
        for (size_t k = 1; k <= h; ++k) {
            sum += weights[k] * (r[i - k].intensity + r[i + k].intensity);
            norm += 2 * weights[k];
        }
        out[i] = sum / norm;
        // Only a reading that had at least one neighbour on each side is flagged. The first and
        // last readings never are.
        if (h > 0)
            r[i].flags |= kReadingSmoothed;
    }
    for (size_t i = 0; i < n; ++i)
        r[i].intensity = out[i];
}

}  // namespace rawengine
