// The standard sample: a small, deterministic file that shows every part
// of the format (README.md, "The standard sample").
#include "rawbuilder.h"
#include "rawformat.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace rawengine {

namespace {

constexpr int kCycles = 6;
constexpr double kScanSpacing = 0.05;  // minutes between scans
constexpr double kFirstTime = 0.5;
constexpr double kIsotopeStep = 1.00335;
constexpr double kWater = 18.010565;

// One precursor per cycle: monoisotopic m/z and charge.
struct Precursor {
    double mono;
    int charge;
};
constexpr Precursor kPrecursors[kCycles] = {{500.2452, 2}, {622.3011, 1}, {500.2452, 2},
                                            {445.1203, 1}, {622.3011, 1}, {733.4021, 3}};
// Ions of every survey scan besides the precursor's cluster.
constexpr double kBackground[] = {150.0913, 301.1410, 850.5012};

// Event numbers within a cycle.
enum { kEvFull = 1, kEvMS2 = 2, kEvMS3 = 3, kEvZoom = 4, kEvSIM = 5 };
constexpr int kSegment = 1;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

DataPeak point(double mz, double intensity)
{
    DataPeak p;
    p.position = mz;
    p.intensity = intensity;
    return p;
}

// A profile peak: eleven points 0.01 apart around its centre.
void addProfilePeak(std::vector<DataPeak>& points, double centre, double height)
{
    for (int k = -5; k <= 5; ++k) {
        const double d = k * 0.01;
        points.push_back(point(centre + d, height * std::exp(-d * d / (2 * 0.015 * 0.015))));
    }
}

void sortPoints(std::vector<DataPeak>& points)
{
    std::sort(points.begin(), points.end(),
              [](const DataPeak& a, const DataPeak& b) { return a.position < b.position; });
}

// Fills the index entry from the scan's points.
void summarise(ScanRecord& s, double low, double high)
{
    s.index.lowMass = low;
    s.index.highMass = high;
    s.index.tic = 0;
    s.index.basePeakIntensity = 0;
    for (const ScanPacket& p : s.packets) {
        for (const DataPeak& d : p.points) {
            s.index.tic += d.intensity;
            if (d.intensity > s.index.basePeakIntensity) {
                s.index.basePeakIntensity = d.intensity;
                s.index.basePeakMass = d.position;
            }
        }
    }
}

CScanEvent baseEvent(Analyzer analyzer, DataForm form, ScanType type, int8_t order)
{
    CScanEvent e;
    e.analyzer = analyzer;
    e.polarity = Polarity::Positive;
    e.dataForm = form;
    e.ionization = Ionization::ESI;
    e.scanType = type;
    e.msOrder = order;
    e.valid = true;
    return e;
}

Reaction reaction(double mass)
{
    Reaction r;
    r.precursorMass = mass;
    r.energyValid = true;
    r.energy = 35.0;
    return r;
}

// Trailer items (the precursor chain reads the first four).
CGenericDataHeader trailerHeader()
{
    CGenericDataHeader h;
    const GenericItem items[] = {
        {L"Scan Event:", kDataLong, 0},          {L"Master Index:", kDataLong, 0},
        {L"Charge State:", kDataShort, 0},       {L"Monoisotopic M/Z:", kDataDouble, 4},
        {L"Ion Injection Time (ms):", kDataFloat, 2}, {L"Micro Scan Count:", kDataUShort, 0},
        {L"Scan Description:", kDataWCharString, 16},
    };
    h.SetNumItems(int(std::size(items)));
    for (int i = 0; i < int(std::size(items)); ++i)
        h.ItemData(i, items[i].label, items[i].kind, items[i].precision);
    return h;
}

// Writes item values into a record laid out by `h`.
class RecordBuilder {
public:
    explicit RecordBuilder(const CGenericDataHeader& h) : m_h(h), m_bytes(size_t(h.RecordSize()), 0) {}
    // Little-endian, whatever the host.
    template <class T>
    RecordBuilder& set(int item, T value)
    {
        // Floats and doubles go through format::floatBits and format::doubleBits. Integers are
        // widened through their unsigned type, so a negative value keeps its two's-complement
        // pattern. Only the low sizeof(T) bytes are then written, lowest first: int32_t(-12)
        // becomes F4 FF FF FF, and int16_t(40) becomes 28 00.
        uint64_t bits = 0;
        if constexpr (std::is_same_v<T, float>)
            bits = format::floatBits(value);
        else if constexpr (std::is_same_v<T, double>)
            bits = format::doubleBits(value);
        else
            bits = uint64_t(std::make_unsigned_t<T>(value));
        // Exactly sizeof(T) bytes are written at the offset the header gives for the item. The
        // caller must therefore pass a T whose size matches the item's kind, which is why the
        // calls cast each value, as in int16_t(40 - k).
        const size_t at = size_t(m_h.ItemOffset(item));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_bytes[at + i] = uint8_t(bits >> (8 * i));
        return *this;
    }
    RecordBuilder& text(int item, const std::string& s)  // 8-bit
    {
        const size_t at = size_t(m_h.ItemOffset(item));
        // Copies one byte per char, up to the item's size; a longer string is cut short. Bytes
        // past the string stay zero from the constructor, so "Ready" leaves the rest of its item
        // zeroed.
        for (size_t i = 0; i < s.size() && i < m_h.ItemSize(item); ++i)
            m_bytes[at + i] = uint8_t(s[i]);
        return *this;
    }
    RecordBuilder& wtext(int item, const std::wstring& s)  // UTF-16LE
    {
        const size_t at = size_t(m_h.ItemOffset(item));
        // Writes two bytes per character, low byte first, and only as many whole characters as fit
        // in the item. Only the low 16 bits of each wchar_t are kept, and any unused tail stays
        // zero.
        for (size_t i = 0; i < s.size() && 2 * i + 1 < m_h.ItemSize(item); ++i) {
            m_bytes[at + 2 * i] = uint8_t(s[i]);
            m_bytes[at + 2 * i + 1] = uint8_t(uint32_t(s[i]) >> 8);
        }
        return *this;
    }
    // Returns a copy of the bytes, so one builder could yield several records. The status log
    // passes its record time here; the trailer and tune records keep time 0.
    GenericRecord record(float time = 0.0f) const { return GenericRecord{time, m_bytes}; }

private:
    // Held by reference, so the header must outlive the builder. The chained temporaries in this
    // file are used up by record() within the same full expression.
    const CGenericDataHeader& m_h;
    std::vector<uint8_t> m_bytes;
};

// Item order follows trailerHeader: event, master index, charge, monoisotopic m/z, injection time,
// micro scan count, description. The injection time is 12.5 plus the event number (event 3 gives
// 15.5 ms), and the micro scan count is always 1.
GenericRecord trailerRecord(const CGenericDataHeader& h, int32_t event, int32_t master, int16_t charge, double mono,
                            const std::wstring& description)
{
    return RecordBuilder(h)
        .set(0, event)
        .set(1, master)
        .set(2, charge)
        .set(3, mono)
        .set(4, float(12.5f + event))
        .set(5, uint16_t(1))
        .wtext(6, description)
        .record();
}

// The status log shows every data kind.
CGenericDataHeader statusHeader()
{
    // Item 0 is kDataNull and is never set by the status records below, so its bytes, if it has
    // any, stay zero.
    CGenericDataHeader h;
    const GenericItem items[] = {
        {L"API SOURCE", kDataNull, 0},
        {L"Source Voltage (kV):", kDataFloat, 2},
        {L"Capillary Temp (C):", kDataDouble, 1},
        {L"Sheath Gas Flow Rate:", kDataShort, 0},
        {L"Aux Gas Flow Rate:", kDataUShort, 0},
        {L"Ion Gauge (counts):", kDataLong, 0},
        {L"Turbo Pump Speed (Hz):", kDataULong, 0},
        {L"Drift (ppm):", kDataChar, 0},
        {L"Tune Index:", kDataUChar, 0},
        {L"Interlock:", kDataTrueFalse, 0},
        {L"Vacuum OK:", kDataYesNo, 0},
        {L"Vent Valve:", kDataOnOff, 0},
        {L"Instrument Status:", kDataCharString, 12},
        {L"Operator Note:", kDataWCharString, 12},
    };
    h.SetNumItems(int(std::size(items)));
    for (int i = 0; i < int(std::size(items)); ++i)
        h.ItemData(i, items[i].label, items[i].kind, items[i].precision);
    return h;
}

// Four items; the two tune records below fill all of them in order with set, set, set and text.
CGenericDataHeader tuneHeader()
{
    CGenericDataHeader h;
    const GenericItem items[] = {
        {L"Spray Voltage (kV):", kDataFloat, 2},
        {L"Capillary Temp (C):", kDataDouble, 1},
        {L"Tube Lens (V):", kDataDouble, 2},
        {L"Scan Mode:", kDataCharString, 8},
    };
    h.SetNumItems(int(std::size(items)));
    for (int i = 0; i < int(std::size(items)); ++i)
        h.ItemData(i, items[i].label, items[i].kind, items[i].precision);
    return h;
}

// Builds the mass spectrometer: run header, identity, error log, method events, kCycles cycles of
// five scans each (30 scans, numbered 1 to 30), one trailer record per scan in scan order, four
// status records and two tune records.
ControllerData massSpectrometer()
{
    ControllerData c;
    c.kind = kDeviceMS;
    RunHeaderFields& rh = c.runHeader;
    rh.expectedRunTime = 5.0;
    rh.massResolution = 0.5;
    rh.instrumentId = 1;
    rh.inletId = 1;
    rh.vialNumber = 3;
    rh.sampleVolume = 10.0;
    rh.sampleWeight = 0.5;
    rh.injectionVolume = 5.0;
    rh.flags = {'D', 'D', 'A', 0, 0, 0, 0, 0};
    rh.acquisitionFileName = L"sample.raw";
    rh.instrumentDescription = L"Hybrid trap mass spectrometer";
    rh.acquisitionDate = L"2024-03-14 10:22";
    rh.operatorName = L"analyst";
    rh.comment1 = L"Standard sample";
    rh.comment2 = L"Made by tavrion-rawfile";
    rh.sampleAmountUnits = L"mg";
    rh.injectionAmountUnits = L"uL";
    rh.sampleVolumeUnits = L"mL";
    c.instrument.name = L"Tavrion Hybrid";
    c.instrument.model = L"TH-1";
    c.instrument.serialNumber = L"SN0001";
    c.instrument.softwareVersion = L"2.1";
    c.instrument.hardwareVersion = L"1.0";
    c.instrument.experimentType = L"DDA";
    c.instrument.flags = L"TIM=ON";
    c.errorLog = {{0.75, L"Source current low"}, {1.62, L"Lock mass not found"}};

    // Method events of the survey, zoom and SIM scans; the dependent scans
    // carry their own (their precursors are chosen while acquiring).
    CScanEvent full = baseEvent(Analyzer::FTMS, DataForm::Profile, ScanType::Full, 1);
    // Only the survey and SIM events go into methodEvents. The MS2, MS3 and zoom scans set
    // hasEvent and carry their own event, while the survey and SIM scans carry none and rely on
    // their scanTypeIndex key.
    full.massRanges = {{100.0, 1000.0}};
    full.eventClass = kEventSurvey;
    CScanEvent sim = baseEvent(Analyzer::FTMS, DataForm::Profile, ScanType::SIM, 1);
    sim.massRanges = {{400.0, 410.0}};
    sim.eventClass = kEventTargeted;
    c.methodEvents.Insert(full, ScanEventKey(kSegment, kEvFull));
    c.methodEvents.Insert(sim, ScanEventKey(kSegment, kEvSIM));

    // The header is stored before any record is built. th refers into c.trailer, whose header is
    // not reassigned afterwards, so the reference stays valid while records are appended.
    c.trailer.hasHeader = true;
    c.trailer.header = trailerHeader();
    const CGenericDataHeader& th = c.trailer.header;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const Precursor& pre = kPrecursors[cycle];
        // Cycle 0: 500.2452 + 1.00335/2 = 500.746875. round2 turns this into the MS2 precursor
        // 500.75, although the trailer reports the monoisotopic 500.2452.
        const double iso = pre.mono + kIsotopeStep / pre.charge;  // isolated on the second isotope
        // One-based number of the cycle's first scan. Cycle 0 gives 1 and cycle 1 gives 6, because
        // five scans are added per cycle.
        const int32_t firstOfCycle = int32_t(c.scans.size()) + 1;

        // Survey: two segments of profile peaks, with labels and noise.
        ScanRecord ms1;
        std::vector<DataPeak> points;
        // Each entry is (centre, (height, charge)). Charge 0 marks a background ion and also
        // selects its label flag below.
        std::vector<std::pair<double, std::pair<double, int>>> ions;  // centre, height, charge
        // Three isotope peaks of the precursor, spaced by kIsotopeStep/charge. In cycle 0 the
        // heights are 4.0e6, 2.8e6 and 1.6e6, and every later cycle scales them by a further 0.2,
        // so cycle 5 doubles them.
        for (int k = 0; k < 3; ++k)
            ions.push_back(
                {pre.mono + k * kIsotopeStep / pre.charge, {4.0e6 * (1.0 - 0.3 * k) * (1 + 0.2 * cycle), pre.charge}});
        for (size_t b = 0; b < std::size(kBackground); ++b)
            ions.push_back({kBackground[b], {8.0e5 * (b + 1), 0}});
        for (const auto& ion : ions) {
            addProfilePeak(points, ion.first, ion.second.first);
            LabelPeak l;
            l.mass = ion.first;
            l.intensity = float(ion.second.first);
            l.resolution = 60000.0f;
            l.baseline = 100.0f;
            l.noise = 50.0f;
            l.charge = int8_t(ion.second.second);
            // Cluster ions (charge above 0) are flagged kLabelFragmented and background ions
            // kLabelReference.
            l.flags = ion.second.second > 0 ? uint8_t(kLabelFragmented) : uint8_t(kLabelReference);
            ms1.labels.push_back(l);
        }
        // Peaks are added cluster first and background after, so points and labels are sorted
        // afterwards to give ascending m/z and mass.
        sortPoints(points);
        std::sort(ms1.labels.begin(), ms1.labels.end(),
                  [](const LabelPeak& a, const LabelPeak& b) { return a.mass < b.mass; });
        // The points are split at m/z 550: a point below 550 goes to the low packet, any other to
        // the high one. Cycle 1's 622.3011 cluster lands in the high packet, cycle 0's 500.2452
        // cluster in the low one. The packet limits stay fixed whatever lands in them.
        ScanPacket lowSeg{100.0, 550.0, {}}, highSeg{550.0, 1000.0, {}};
        for (const DataPeak& d : points)
            (d.position < 550.0 ? lowSeg : highSeg).points.push_back(d);
        ms1.packets = {lowSeg, highSeg};
        // Nine noise records at m/z 150, 250 and so on up to 950, their second value rising from
        // 51 to 59.
        for (int k = 1; k <= 9; ++k)
            ms1.noise.push_back({100.0 * k + 50.0, float(50 + k), 100.0f});
        ms1.index.packetType = kPacketProfSp;
        ms1.index.scanTypeIndex = int32_t(ScanEventKey(kSegment, kEvFull));
        summarise(ms1, 100.0, 1000.0);
        // Survey trailer: master index 0, charge 0, mass 0.0. The trailer records are pushed in
        // the same order as the scans, so the n-th record belongs to scan n.
        c.trailer.records.push_back(trailerRecord(th, kEvFull, 0, 0, 0.0, L"survey"));
        c.scans.push_back(ms1);

        // MS2 on the precursor, centroid, with labels for the MS3 below.
        ScanRecord ms2;
        ms2.hasEvent = true;
        ms2.event = baseEvent(Analyzer::ITMS, DataForm::Centroid, ScanType::Full, 2);
        ms2.event.dependent = Tri::On;
        ms2.event.eventClass = kEventPrecursorSource;
        ms2.event.reactions = {reaction(round2(iso))};
        // Lower scan limit from the isolated m/z. Cycle 0: floor(500.746875 * 0.27) =
        // floor(135.20) = 135.
        const double low2 = std::floor(iso * 0.27);
        // Mass of the singly charged ion: remove charge - 1 protons from mono * charge. Cycle 0
        // gives 1000.4904 - 1.00727663 = 999.48312, which is below 1200, so the upper limit is
        // 1000. Cycle 5 gives about 2198.19, so its limit is 2000.
        const double singly = pre.mono * pre.charge - (pre.charge - 1) * 1.00727663;
        const double high2 = singly < 1200.0 ? 1000.0 : 2000.0;
        ms2.event.massRanges = {{low2, high2}};
        // Cycle 0: round2(999.48312 * 0.64) = 639.67. The same value is written as a fragment
        // point here and used as the MS3's second reaction, so the two match exactly.
        const double top = round2(singly * 0.64);  // the fragment the MS3 takes
        // The five fragments lie at fixed fractions of the singly charged mass, plus a water loss
        // from the isolated m/z. In cycle 0 they are 299.84, 449.77, 639.67, 799.59 and 491.74,
        // the last from 500.746875 - 9.0052825. Sorting then puts them in m/z order.
        std::vector<DataPeak> frags = {point(round2(singly * 0.30), 2.1e4), point(round2(singly * 0.45), 5.5e4),
                                       point(top, 9.0e4), point(round2(singly * 0.80), 3.2e4),
                                       point(round2(iso - kWater / pre.charge), 1.5e4)};
        sortPoints(frags);
        ms2.packets = {{low2, high2, frags}};
        // Each fragment gets a label at charge 1 with its point's intensity; the other label
        // fields keep their defaults.
        for (const DataPeak& f : frags) {
            LabelPeak l;
            l.mass = f.position;
            l.intensity = float(f.intensity);
            l.charge = 1;
            ms2.labels.push_back(l);
        }
        ms2.index.packetType = kPacketLrSp;
        ms2.index.scanTypeIndex = int32_t(ScanEventKey(kSegment, kEvMS2));
        summarise(ms2, low2, high2);
        // The MS2 trailer carries kEvFull as its master index, and the precursor's charge and
        // monoisotopic m/z in items 2 and 3.
        c.trailer.records.push_back(trailerRecord(th, kEvMS2, kEvFull, int16_t(pre.charge), pre.mono, L"dependent"));
        c.scans.push_back(ms2);

        // MS3 on the top fragment; its trailer knows no charge or mass.
        ScanRecord ms3;
        ms3.hasEvent = true;
        ms3.event = baseEvent(Analyzer::ITMS, DataForm::Centroid, ScanType::Full, 3);
        ms3.event.dependent = Tri::On;
        // Two reactions in chain order: first the rounded isolation m/z, then the top MS2
        // fragment.
        ms3.event.reactions = {reaction(round2(iso)), reaction(top)};
        // Cycle 0: floor(639.67 * 0.27) = 172 and ceil(639.67 + 20) = 660. The same limits are
        // repeated in the event, the packet and the index entry.
        const double low3 = std::floor(top * 0.27);
        ms3.event.massRanges = {{low3, std::ceil(top + 20.0)}};
        std::vector<DataPeak> frags3 = {point(round2(top * 0.5), 4.0e3), point(round2(top * 0.7), 7.5e3),
                                        point(round2(top - kWater), 2.5e3)};
        sortPoints(frags3);
        ms3.packets = {{low3, std::ceil(top + 20.0), frags3}};
        ms3.index.packetType = kPacketLrSp;
        ms3.index.scanTypeIndex = int32_t(ScanEventKey(kSegment, kEvMS3));
        summarise(ms3, low3, std::ceil(top + 20.0));
        // Charge 0 and mass 0.0 leave the MS3 without a known precursor charge or monoisotopic
        // m/z. Its master index is kEvMS2.
        c.trailer.records.push_back(trailerRecord(th, kEvMS3, kEvMS2, 0, 0.0, L"dependent"));
        c.scans.push_back(ms3);

        // Zoom on the precursor's cluster.
        ScanRecord zoom;
        zoom.hasEvent = true;
        zoom.event = baseEvent(Analyzer::FTMS, DataForm::Profile, ScanType::Zoom, 1);
        zoom.event.eventClass = kEventZoom;
        // A window of 5 either side of the truncated monoisotopic mass; for 500.2452 that is 495
        // to 505.
        zoom.event.massRanges = {{std::floor(pre.mono) - 5.0, std::floor(pre.mono) + 5.0}};
        std::vector<DataPeak> zp;
        for (int k = 0; k < 3; ++k)
            addProfilePeak(zp, pre.mono + k * kIsotopeStep / pre.charge, 3.0e6 * (1.0 - 0.3 * k));
        sortPoints(zp);
        zoom.packets = {{std::floor(pre.mono) - 5.0, std::floor(pre.mono) + 5.0, zp}};
        zoom.index.packetType = kPacketProfSp;
        zoom.index.scanTypeIndex = int32_t(ScanEventKey(kSegment, kEvZoom));
        summarise(zoom, std::floor(pre.mono) - 5.0, std::floor(pre.mono) + 5.0);
        c.trailer.records.push_back(trailerRecord(th, kEvZoom, 0, 0, 0.0, L"zoom"));
        c.scans.push_back(zoom);

        // SIM of a fixed window (its method event).
        ScanRecord simScan;
        std::vector<DataPeak> sp;
        // One profile peak inside the SIM event's 400 to 410 window. Its height grows linearly,
        // 6e5 in cycle 0 and 3.6e6 in cycle 5.
        addProfilePeak(sp, 404.2101, 6.0e5 * (1 + cycle));
        simScan.packets = {{400.0, 410.0, sp}};
        simScan.index.packetType = kPacketProfSp;
        simScan.index.scanTypeIndex = int32_t(ScanEventKey(kSegment, kEvSIM));
        summarise(simScan, 400.0, 410.0);
        c.trailer.records.push_back(trailerRecord(th, kEvSIM, 0, 0, 0.0, L"SIM"));
        c.scans.push_back(simScan);

        // Numbers and times are assigned only after all five push_backs, so the references are
        // taken after any reallocation. Cycle 1 with k = 0 gives scan 6 at 0.5 + 0.05 * 5 = 0.75
        // minutes.
        for (int k = 0; k < 5; ++k) {
            ScanRecord& s = c.scans[size_t(firstOfCycle - 1 + k)];
            s.index.scanNumber = firstOfCycle + k;
            s.index.startTime = kFirstTime + kScanSpacing * (firstOfCycle - 1 + k);
        }
    }

    // Four status records at times 0.5, 1.0, 1.5 and 2.0 minutes. Each varies every item but the
    // null one, and exercises signed values (-12 in item 5, -3 in item 7) and a ULong above 2^31.
    c.statusLog.hasHeader = true;
    c.statusLog.header = statusHeader();
    for (int k = 0; k < 4; ++k) {
        c.statusLog.records.push_back(RecordBuilder(c.statusLog.header)
                                          .set(1, float(3.5f + 0.1f * k))
                                          .set(2, 275.0 + k)
                                          .set(3, int16_t(40 - k))
                                          .set(4, uint16_t(10 + k))
                                          .set(5, int32_t(-12 + 5 * k))
                                          .set(6, uint32_t(3000000000u + k))
                                          .set(7, int8_t(-3 + k))
                                          .set(8, uint8_t(200 + k))
                                          .set(9, uint8_t(k % 2))
                                          .set(10, uint8_t(1))
                                          .set(11, uint8_t(k == 3 ? 1 : 0))
                                          .text(12, k == 3 ? "Standby" : "Ready")
                                          .wtext(13, k == 0 ? L"start" : L"")
                                          .record(float(0.5 * (k + 1))));
    }

    // Both tune records use the default time 0. They differ in every item: voltage 3.5 against
    // 4.0, and "Full" against "SIM".
    c.tune.hasHeader = true;
    c.tune.header = tuneHeader();
    c.tune.records.push_back(
        RecordBuilder(c.tune.header).set(0, 3.5f).set(1, 275.0).set(2, 95.25).text(3, "Full").record());
    c.tune.records.push_back(
        RecordBuilder(c.tune.header).set(0, 4.0f).set(1, 300.0).set(2, 110.5).text(3, "SIM").record());
    return c;
}

// The UV detector: three channels, the second without a label.
ControllerData uvDetector()
{
    // Forty readings, 0.05 minutes apart, from 0.5 to 2.45. All three channels follow one Gaussian
    // band centred at 1.2 minutes with width 0.1. At k = 14 the band is 1, so the readings are
    // 125, 32 and 84, with tic 241.
    ControllerData c;
    c.kind = kDeviceUV;
    c.runHeader.expectedRunTime = 5.0;
    c.instrument.name = L"UV Detector";
    c.instrument.model = L"UVD-3";
    c.instrument.serialNumber = L"UV0007";
    c.instrument.softwareVersion = L"1.4";
    c.instrument.channelLabels = {L"UV 254 nm", L"", L"UV 280 nm"};
    c.errorLog = {{1.1, L"Lamp intensity low"}};
    for (int k = 0; k < 40; ++k) {
        ScanRecord s;
        const double t = kFirstTime + kScanSpacing * k;
        // Band factor between 0 and 1, shared by all three channels with different gains and
        // baselines.
        const double band = std::exp(-(t - 1.2) * (t - 1.2) / (2 * 0.1 * 0.1));
        s.readings = {5.0 + 120.0 * band, 2.0 + 30.0 * band, 4.0 + 80.0 * band};
        s.uvIndex.packetType = kPacketChannelUV;
        s.uvIndex.numberOfChannels = 3;
        s.uvIndex.startTime = t;
        s.uvIndex.tic = s.readings[0] + s.readings[1] + s.readings[2];
        s.uvIndex.lowLimit = 0.0;
        s.uvIndex.highLimit = 2000.0;
        s.uvIndex.frequency = 20.0;
        s.uvIndex.uniformTime = 1;
        c.scans.push_back(s);
    }
    return c;
}

ControllerData pdaDetector()
{
    // Twenty spectra, 0.05 minutes apart, from 0.5 to 1.45, each of 101 points from 200 to 400 nm
    // in steps of 2. The band over time peaks at 1.0 minutes with width 0.15, and the spectral
    // shape has maxima near 254 and 280 nm on a baseline of 1.
    ControllerData c;
    c.kind = kDevicePDA;
    c.runHeader.expectedRunTime = 5.0;
    c.instrument.name = L"PDA Detector";
    c.instrument.model = L"PDA-101";
    for (int k = 0; k < 20; ++k) {
        ScanRecord s;
        const double t = kFirstTime + kScanSpacing * k;
        const double band = std::exp(-(t - 1.0) * (t - 1.0) / (2 * 0.15 * 0.15));
        ScanPacket p{200.0, 400.0, {}};
        for (int w = 0; w <= 100; ++w) {
            const double nm = 200.0 + 2.0 * w;
            p.points.push_back(point(nm, 1.0 + band * (50.0 * std::exp(-(nm - 254) * (nm - 254) / 200.0) +
                                                       20.0 * std::exp(-(nm - 280) * (nm - 280) / 150.0))));
        }
        s.packets = {p};
        s.uvIndex.packetType = kPacketProfSp;
        // Matches the 101 points pushed above, one per wavelength.
        s.uvIndex.numberOfChannels = 101;
        s.uvIndex.startTime = t;
        // This controller does not call summarise, so the total is summed here. No base peak is
        // recorded.
        for (const DataPeak& d : p.points)
            s.uvIndex.tic += d.intensity;
        s.uvIndex.lowLimit = 200.0;
        s.uvIndex.highLimit = 400.0;
        s.uvIndex.frequency = 1.0;
        s.uvIndex.uniformTime = 1;
        c.scans.push_back(s);
    }
    return c;
}

ControllerData analogInput()
{
    // Thirty pressure readings, 0.1 minutes apart, from 0.5 to 3.4, rising by 2.5 per reading from
    // 180 to 252.5. lowLimit keeps its default.
    ControllerData c;
    c.kind = kDeviceAnalog;
    c.runHeader.expectedRunTime = 5.0;
    c.instrument.name = L"Pump Pressure";
    c.instrument.channelLabels = {L"Pressure (bar)"};
    for (int k = 0; k < 30; ++k) {
        ScanRecord s;
        const double t = kFirstTime + 0.1 * k;
        s.readings = {180.0 + 2.5 * k};
        s.uvIndex.packetType = kPacketMSAnalog;
        s.uvIndex.numberOfChannels = 1;
        s.uvIndex.startTime = t;
        s.uvIndex.tic = s.readings[0];
        s.uvIndex.highLimit = 400.0;
        s.uvIndex.frequency = 10.0;
        s.uvIndex.uniformTime = 1;
        c.scans.push_back(s);
    }
    return c;
}

// Builds a storage holding one "Text" stream. Each character becomes its low byte then its high
// byte, giving UTF-16LE with no byte-order mark and no terminator; bits above 16 are dropped.
MethodNode textMethod(const std::wstring& name, const std::wstring& text)
{
    MethodNode m;
    m.name = name;
    MethodNode stream;
    stream.name = L"Text";
    stream.isStorage = false;
    for (wchar_t ch : text) {
        stream.bytes.push_back(uint8_t(ch));
        stream.bytes.push_back(uint8_t(uint32_t(ch) >> 8));
    }
    m.children.push_back(stream);
    return m;
}

}  // namespace

FileData MakeSampleFile()
{
    FileData f;
    f.info.creationTime = 133548853200000000ull;  // 2024-03-14 10:22:00
    f.info.creatorId = L"tavrion-rawfile";
    f.info.hasExpMethod = true;
    CSeqRow& row = f.seqRow;
    row.rowNumber = 3;
    row.sampleType = 1;
    row.dataPath = L"D:\\Data";
    row.rawFileName = L"sample.raw";
    row.sampleName = L"Angiotensin digest";
    row.sampleId = L"S-0042";
    row.comment = L"standard sample";
    row.levelName = L"Level 1";
    // Of the extended texts, only the first and the fifteenth are set; the others stay empty.
    row.userText = {L"Study A", L"Batch 7", L"", L"", L"Column C18"};
    row.instrumentMethod = L"Hybrid DDA";
    row.processingMethod = L"Peptide ID";
    row.calibrationFile = L"cal.xml";
    row.vial = L"1:A,3";
    row.injectionVolume = 5.0;
    row.sampleWeight = 0.5;
    row.sampleVolume = 10.0;
    row.istdAmount = 1.25;
    row.dilutionFactor = 2.0;
    row.userTextEx[0] = L"Extended 1";
    row.userTextEx[14] = L"Extended 15";
    row.barcode = L"BC123456";
    row.barcodeStatus = 1;
    f.userLabels = {L"Study", L"Batch", L"Column", L"Gradient", L"Notes"};

    // Method tree, three levels deep: the root "Methods" holds "LC Pump" and "MS Method". "MS
    // Method" has a second, non-text stream "Data" after its "Text" stream.
    MethodNode root;
    root.name = L"Methods";
    root.children.push_back(textMethod(L"LC Pump", L"Flow 0.300 mL/min\r\nGradient 5-40% B in 30 min\r\n"));
    MethodNode ms = textMethod(L"MS Method", L"Top-1 data-dependent MS2 and MS3\r\nZoom and SIM every cycle\r\n");
    MethodNode data;
    data.name = L"Data";
    data.isStorage = false;
    data.bytes = {1, 2, 3, 4};
    ms.children.push_back(data);
    root.children.push_back(ms);
    f.methods = root;

    // Controllers in order: mass spectrometer, UV, PDA, analog input. The order of this vector is
    // the order in FileData.
    f.controllers = {massSpectrometer(), uvDetector(), pdaDetector(), analogInput()};
    return f;
}

// Keeps every other part of the standard sample and replaces the instrument methods with `methods`
// text storages, named "Method 1" onwards. A count of zero or less leaves the root with no
// children. f.methods is always set by MakeSampleFile, so dereferencing it here is valid.
FileData MakeManyMethodsFile(int32_t methods)
{
    FileData f = MakeSampleFile();
    f.methods->children.clear();
    for (int32_t i = 1; i <= methods; ++i)
        f.methods->children.push_back(textMethod(L"Method " + std::to_wstring(i), L"Step " + std::to_wstring(i)));
    return f;
}

// The root holds one text storage followed by `streams` plain streams of two bytes each, the low
// and high byte of i: i = 300 gives {44, 1}. With streams at 2^20 or more, the root holds more
// than kMaxMethodElements elements.
FileData MakeCrowdedMethodFile(int32_t streams)
{
    FileData f = MakeSampleFile();
    f.methods->children.clear();
    f.methods->children.push_back(textMethod(L"MS Method", kCrowdedMethodText));
    for (int32_t i = 1; i <= streams; ++i) {
        MethodNode note;
        note.name = L"Note " + std::to_wstring(i);
        note.isStorage = false;
        note.bytes = {uint8_t(i), uint8_t(i >> 8)};
        f.methods->children.push_back(std::move(note));
    }
    return f;
}

// One mass spectrometer with no method events, logs or trailer. A negative count yields no scans.
// Each scan has its own dependent MS2 event whose precursor moves by 0.01 per scan: scan 1 uses
// 100.00 and scan 124 uses 101.23.
FileData MakeDistinctFiltersFile(int32_t scans)
{
    FileData f;
    f.info.creatorId = L"tavrion-rawfile";
    ControllerData c;
    c.kind = kDeviceMS;
    c.instrument.name = L"Tavrion Hybrid";
    c.scans.resize(size_t(std::max(scans, 0)));
    for (size_t i = 0; i < c.scans.size(); ++i) {
        ScanRecord& s = c.scans[i];
        s.hasEvent = true;
        s.event = baseEvent(Analyzer::ITMS, DataForm::Centroid, ScanType::Full, 2);
        s.event.dependent = Tri::On;
        s.event.reactions = {reaction(round2(100.0 + double(i) / 100.0))};
        s.event.massRanges = {{50.0, 2000.0}};
        // One centroid point per scan. Its m/z cycles through 60 to 1059 and its intensity through
        // 1000 to 1006, so summarise makes it the base peak.
        s.packets = {{50.0, 2000.0, {point(60.0 + double(i % 1000), 1000.0 + double(i % 7))}}};
        s.index.packetType = kPacketLrSp;
        s.index.scanNumber = int32_t(i) + 1;
        // Start times step by 0.0005 minutes, so even large counts stay within a short run.
        s.index.startTime = kFirstTime + double(i) * 0.0005;
        summarise(s, 50.0, 2000.0);
    }
    f.controllers = {std::move(c)};
    return f;
}

}  // namespace rawengine
