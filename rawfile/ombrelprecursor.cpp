// Precursor information: from an MSn scan up its chain of master scans,
// each level's monoisotopic and isolation m/z, charge and master scan,
// refined on the label peaks of the master scan.
#include "ombrelobject.h"
#include "ombreloutputs.h"
#include "ombrelprecursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace rawengine;

namespace {
// Neutral mass above which a label's m/z is not taken as the precursor's.
constexpr double kSinglyChargedLimit = 1500.0;


// The trailer record of a scan, or null when the header or the record is
// missing.
std::optional<GenericRecord> trailerOf(const CVirtualMS& ms, int32_t scan)
{
    // Without a trailer header the scan has no trailer record.
    if (!ms.HasTrailerExtraHeader())
        return std::nullopt;
    // Records are numbered from the first scan: with scans starting at 1, scan 5 is record 4.
    const int32_t index = scan - ms.FirstScan();
    if (index < 0 || index >= ms.NumTrailerExtra())
        return std::nullopt;
    return ms.GetTrailerExtraRecord(index);
}

// Answers 0 when the scan has no trailer record. The value is read with a signed byte and with
// four-byte values allowed.
int32_t scanEventNumber(const CVirtualMS& ms, int32_t scan)
{
    const std::optional<GenericRecord> t = trailerOf(ms, scan);
    return t ? ombrel::TrailerInteger(ms.GetTrailerExtraHeader(), *t, L"Scan Event:", false, true) : 0;
}

}  // namespace

// m_ms must be set. A scan out of range or without a trailer record gives a record with only its
// defaults, which ends the caller's walk up the chain.
ombrel::PrecursorRecord COmbrel::buildPrecursorRecord(int32_t scan) const
{
    ombrel::PrecursorRecord r;
    const CVirtualMS& ms = *m_ms;
    if (scan < ms.FirstScan() || scan > ms.LastScan())
        return r;
    const std::optional<GenericRecord> trailer = trailerOf(ms, scan);
    if (!trailer)
        return r;
    const CGenericDataHeader& header = ms.GetTrailerExtraHeader();
    r.scan = scan;
    const CScanEvent event = ms.GetScanEvent(scan);
    r.msOrder = event.MSOrder();
    r.class4Event = event.ClassByte() == kEventPrecursorSource;
    // The reaction of this level; an event with fewer reactions has none.
    if (r.msOrder > 1 && r.msOrder - 2 < event.NumReactions())
        r.isolationMz = event.GetReaction(r.msOrder - 2).precursorMass;
    const double mono = ombrel::TrailerReal(header, *trailer, L"Monoisotopic M/Z:");
    const int32_t charge = ombrel::TrailerInteger(header, *trailer, L"Charge State:", true, false);
    // The monoisotopic m/z is kept only when it lies within kAgreement / charge of the isolation
    // m/z. A charge of 2 halves the allowed distance, and with no charge the whole kAgreement
    // applies.
    const double tolerance = charge >= 1 ? ombrel::kAgreement / charge : ombrel::kAgreement;
    if (std::fabs(mono - r.isolationMz) < tolerance)
        r.monoMz = mono;
    // A monoisotopic value must exceed 1.0 to count as valid.
    r.monoValid = r.monoMz > 1.0;
    r.charge = charge;

    const int32_t eventNumber = ombrel::TrailerInteger(header, *trailer, L"Scan Event:", false, true);
    const int32_t master = ombrel::TrailerInteger(header, *trailer, L"Master Index:", false, true);
    if (master != 0) {
        // The master's event number minus this scan's gives how far back the master can lie: scan
        // 120 with event 4 and master 1 gives 117. The sum is computed in 64 bits so large scan
        // numbers do not overflow.
        const int64_t lowest = int64_t(scan) + (int64_t(master) - eventNumber);
        // The bound never drops below the first scan nor rises above this scan. When master is at
        // least the event number the bound equals scan, the loop does not run, and no master is
        // set.
        const int32_t bound = lowest > ms.FirstScan() ? int32_t(std::min<int64_t>(lowest, scan)) : ms.FirstScan();
        for (int32_t i = scan - 1; i >= bound; --i) {
            const CScanEvent candidate = ms.GetScanEvent(i);
            const ScanIndex& index = ms.GetScanIndex(i);
            const uint8_t dependency = candidate.DependencyByte();
            // A candidate matches by window when its dependency byte is 1 or 2, its class is the
            // precursor source, and the isolation m/z lies strictly inside its mass range.
            const bool byWindow = (dependency == 1 || dependency == 2) &&
                                  candidate.ClassByte() == kEventPrecursorSource && index.lowMass < r.isolationMz &&
                                  r.isolationMz < index.highMass;
            // Walking backward, the nearest earlier match wins.
            if (byWindow || scanEventNumber(ms, i) == master) {
                r.masterScan = i;
                r.masterClass4Event = candidate.ClassByte() == kEventPrecursorSource;
                break;
            }
        }
    }
    return r;
}

void COmbrel::refinePrecursorMass(ombrel::PrecursorRecord& r) const
{
    // The starting mass is the monoisotopic m/z when set, else the isolation m/z. When no master
    // scan is in range or it has no label peaks, the record is left unchanged.
    double m = r.monoMz != 0.0 ? r.monoMz : r.isolationMz;
    int8_t c = int8_t(r.charge);
    if (r.masterScan < m_ms->FirstScan() || r.masterScan > m_ms->LastScan())
        return;
    const std::unique_ptr<CRawScan> master = m_ms->GetScan(r.masterScan);
    const std::vector<LabelPeak>& labels = master->GetLabelPeaks();
    if (labels.empty())
        return;
    // A valid monoisotopic m/z moves to the best label peak near it, or stays when the window
    // holds none.
    if (r.monoMz > 1.0) {
        const size_t i = ombrel::SelectBestLabelPeak(labels, r.monoMz, ombrel::kWindowPpm, ombrel::kWindowFactor);
        m = i < labels.size() ? labels[i].mass : r.monoMz;
    } else if (r.isolationMz > 1.0 && r.charge == 0) {
        const size_t i =
            ombrel::SelectBestLabelPeak(labels, r.isolationMz, ombrel::kWindowPpm, ombrel::kWindowFactor);
        if (i < labels.size() && labels[i].charge >= 1) {
            const int z = labels[i].charge;
            if (ombrel::NeutralMassFromMz(labels[i].mass, z) < kSinglyChargedLimit)
                m = labels[i].mass;
            c = int8_t(z);
        }
    }
    r.monoMz = m;
    r.charge = c;
}

HRESULT COmbrel::GetPrecursorInfoFromScanNum(LONG nScanNumber, VARIANT* pvarPrecursorInfos, LONG* pnArraySize)
{
    return ombrel::member(
        [&]() -> HRESULT {
            if (const HRESULT hr = needFile())
                return hr;
            if (!m_ms)
                return kOmbrelNoController;
            if (!ombrel::variantOutOk(pvarPrecursorInfos) || !pnArraySize || !scanIn(*m_current, nScanNumber))
                return kOmbrelBadArgument;
            std::vector<ombrel::PrecursorRecord> chain;
            ombrel::PrecursorRecord r = buildPrecursorRecord(nScanNumber);
            // Each level with a master scan and an MS order above 1 is refined and kept, then its
            // master becomes the next level. An MS1 scan or one without a master yields an empty
            // chain, handed out as a zero-length array with count 0.
            while (r.masterScan > 0 && r.msOrder > 1) {
                refinePrecursorMass(r);
                chain.push_back(r);
                r = buildPrecursorRecord(r.masterScan);
            }
            // The array holds raw bytes: PrecursorInfo records packed one after another, so a
            // client reads chain.size() records.
            SAFEARRAY* array =
                SafeArrayCreateVector(VT_UI1, 0, ULONG(chain.size() * sizeof(ombrel::PrecursorInfo)));
            if (!array)
                return kOmbrelEngineFailed;
            void* data = nullptr;
            if (FAILED(SafeArrayAccessData(array, &data))) {
                SafeArrayDestroy(array);
                return kOmbrelEngineFailed;
            }
            auto* out = static_cast<uint8_t*>(data);
            for (const ombrel::PrecursorRecord& level : chain) {
                const ombrel::PrecursorInfo info{level.monoMz, level.isolationMz, level.charge, level.masterScan};
                std::memcpy(out, &info, sizeof info);
                out += sizeof info;
            }
            // Access is released before the array is handed out in the VARIANT.
            SafeArrayUnaccessData(array);
            pvarPrecursorInfos->vt = VT_ARRAY | VT_UI1;
            pvarPrecursorInfos->parray = array;
            *pnArraySize = LONG(chain.size());
            return kOmbrelDone;
        },
        pvarPrecursorInfos);
}
