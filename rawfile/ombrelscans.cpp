// Scans, filters and scan events: times to scans and back, the filters of
// the mass spectrometer, a scan's filter and event texts, its data form
// and its index entry.
#include "ombrelobject.h"
#include "ombreloutputs.h"

using namespace rawengine;

// A time outside the run is a bad argument. A time inside it at which no scan is found answers
// kOmbrelNothing.
HRESULT COmbrel::ScanNumFromRT(double dRT, LONG* pnScanNumber)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needController())
            return hr;
        if (!pnScanNumber)
            return kOmbrelBadArgument;
        if (!timeInRun(dRT))
            return kOmbrelBadArgument;
        const int32_t scan = m_current->FindScanPosition(dRT);
        // A controller without scans has a run of one instant and no scan
        // at it.
        if (scan < 0)
            return kOmbrelNothing;
        *pnScanNumber = scan;
        return kOmbrelDone;
    });
}

// The scan range is checked on m_current, while the time is read from the engine's own current
// controller and its index type.
HRESULT COmbrel::RTFromScanNum(LONG nScanNumber, double* pdRT)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needController())
            return hr;
        if (!pdRT)
            return kOmbrelBadArgument;
        if (!scanIn(*m_current, nScanNumber))
            return kOmbrelBadArgument;
        // The engine's current controller decides which index is read; it is absent when the
        // engine has none.
        const CVirtualData* engineCurrent = m_file->GetCurrentController();
        if (!engineCurrent)
            return kOmbrelNoController;
        const int32_t kind = engineCurrent->DeviceKind();
        // MS scans give the scan index start time and analog to UV kinds give the UV index start
        // time. The other-device kind has no scan index and answers NoController.
        if (kind == kOmbrelMS) {
            const auto* ms = dynamic_cast<const CVirtualMS*>(engineCurrent);
            if (!ms)
                return kOmbrelNoController;
            *pdRT = ms->GetScanIndex(nScanNumber).startTime;
        } else if (kind >= kOmbrelAnalog && kind <= kOmbrelUV) {
            const auto* uv = dynamic_cast<const CVirtualUV*>(engineCurrent);
            if (!uv)
                return kOmbrelNoController;
            *pdRT = uv->GetUVScanIndex(nScanNumber).startTime;
        } else {
            return kOmbrelNoController;
        }
        return kOmbrelDone;
    });
}

// Every filter of the mass spectrometer is made into text at the run's precision and goes into a
// BSTR array. The output is named to the barrier, so a VARIANT already set is released if a later
// step throws.
HRESULT COmbrel::GetFilters(VARIANT* pvarFilterArray, LONG* pnArraySize)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needMS())
            return hr;
        if (!ombrel::variantOutOk(pvarFilterArray) || !pnArraySize)
            return kOmbrelBadArgument;
        const int precision = filterPrecision();
        std::vector<std::wstring> texts;
        for (const CFilter& f : m_ms->GetFilters(-1, -1))
            texts.push_back(f.GetFilterString(precision, -1, 2));
        return ombrel::textArray(texts, pvarFilterArray, pnArraySize);
    }, pvarFilterArray);
}

// Shared by the filter and event members: event false gives the scan's filter text and true gives
// its scan event text, both at the run's precision.
HRESULT COmbrel::scanText(LONG scan, BSTR* out, bool event)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needMS())
            return hr;
        // The output must be a null BSTR, so an existing string is never overwritten.
        if (!scanIn(*m_ms, scan) || !ombrel::bstrOutOk(out))
            return kOmbrelBadArgument;
        // An index entry that names no scan is a fault of the file.
        if (m_ms->GetScanIndex(scan).scanNumber == 0)
            return kOmbrelEngineFailed;
        const int precision = filterPrecision();
        if (!event)
            return ombrel::newText(m_ms->GetFilterText(scan, precision), out);  // made once for each distinct event
        return ombrel::newText(m_ms->GetScanEvent(scan).GetScanEventString(precision, -1, 2), out);
    }, out);
}

HRESULT COmbrel::GetFilterForScanNum(LONG nScanNumber, BSTR* pbstrFilter)
{
    return ombrel::member([&]() -> HRESULT {
        // The outer barrier is not given the output, because scanText's own barrier releases it.
        return scanText(nScanNumber, pbstrFilter, false);
    });
}

HRESULT COmbrel::GetScanEventForScanNum(LONG nScanNumber, BSTR* pbstrScanEvent)
{
    return ombrel::member([&]() -> HRESULT {
        return scanText(nScanNumber, pbstrScanEvent, true);
    });
}

// The time is turned into a scan, which then goes through scanText's own checks.
HRESULT COmbrel::GetFilterForScanRT(double dRT, BSTR* pbstrFilter)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needMS())
            return hr;
        if (!timeInRun(dRT) || !ombrel::bstrOutOk(pbstrFilter))
            return kOmbrelBadArgument;
        // The position comes from the MS view; a negative answer means no scan at that time.
        const int32_t scan = m_ms->FindScanPosition(dRT);
        if (scan < 0)
            return kOmbrelNothing;
        return scanText(scan, pbstrFilter, false);
    }, pbstrFilter);
}

// Checks run in order: controller, a kind with scans, output pointer, then scan range. The first
// one that fails gives the answer.
HRESULT COmbrel::IsProfileScanForScanNum(LONG nScanNumber, LONG* pbIsProfileScan)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needController())
            return hr;
        // The sixth kind has no scans and no data form: a controller that does
        // not fit the call, not an answer left unwritten.
        if (!m_ms && !m_channel)
            return kOmbrelNoController;
        if (!pbIsProfileScan)
            return kOmbrelBadArgument;
        if (!scanIn(*m_current, nScanNumber))
            return kOmbrelBadArgument;
        // MS scans read the packet type from the scan index and channel scans from the UV index;
        // IsProfileScan decides from that type.
        const uint32_t type = m_ms ? m_ms->GetScanIndex(nScanNumber).packetType
                                   : m_channel->GetUVScanIndex(nScanNumber).packetType;
        *pbIsProfileScan = IsProfileScan(type) ? 1 : 0;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::IsCentroidScanForScanNum(LONG nScanNumber, LONG* pbIsCentroidScan)
{
    // With a null output the profile test still runs on a dummy, so a closed reader or a
    // controller without scans answers as the profile member does. Only when every other check
    // passes does the null pointer give BadArgument.
    return ombrel::member([&]() -> HRESULT {
        if (!pbIsCentroidScan) {
            // Let the profile test answer the checks before this one.
            LONG ignored = 0;
            const HRESULT hr = IsProfileScanForScanNum(nScanNumber, &ignored);
            return hr ? hr : kOmbrelBadArgument;
        }
        LONG profile = 0;
        // Centroid is the negation of profile: a profile scan answers 0, and any other scan
        // answers 1.
        const HRESULT hr = IsProfileScanForScanNum(nScanNumber, &profile);
        if (hr)
            return hr;
        *pbIsCentroidScan = profile ? 0 : 1;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::GetScanHeaderInfoForScanNum(LONG nScanNumber, LONG* pnNumPackets, double* pdStartTime,
                                             double* pdLowMass, double* pdHighMass, double* pdTIC,
                                             double* pdBasePeakMass, double* pdBasePeakIntensity,
                                             LONG* pnNumChannels, LONG* pbUniformTime, double* pdFrequency)
{
    // All ten outputs must be given.
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needController())
            return hr;
        if (!m_ms && !m_channel)
            return kOmbrelNoController;
        if (!pnNumPackets || !pdStartTime || !pdLowMass || !pdHighMass || !pdTIC || !pdBasePeakMass ||
            !pdBasePeakIntensity || !pnNumChannels || !pbUniformTime || !pdFrequency)
            return kOmbrelBadArgument;
        if (!scanIn(*m_current, nScanNumber))
            return kOmbrelBadArgument;
        // MS scans copy the scan index and set channels, uniform time and frequency to 0.
        if (m_ms) {
            const ScanIndex& s = m_ms->GetScanIndex(nScanNumber);
            *pnNumPackets = static_cast<LONG>(s.numPackets);
            *pdStartTime = s.startTime;
            *pdLowMass = s.lowMass;
            *pdHighMass = s.highMass;
            *pdTIC = s.tic;
            *pdBasePeakMass = s.basePeakMass;
            *pdBasePeakIntensity = s.basePeakIntensity;
            *pnNumChannels = 0;
            *pbUniformTime = 0;
            *pdFrequency = 0.0;
        } else {
            // Channel scans take low and high from the UV limits and the packet count from
            // ScanPacketCount. They give 0 for base peak mass and intensity.
            const UVScanIndex& s = m_channel->GetUVScanIndex(nScanNumber);
            const int32_t packets = m_channel->ScanPacketCount(nScanNumber);
            *pnNumPackets = packets;
            *pdStartTime = s.startTime;
            *pdLowMass = s.lowLimit;
            *pdHighMass = s.highLimit;
            *pdTIC = s.tic;
            *pdBasePeakMass = 0.0;
            *pdBasePeakIntensity = 0.0;
            *pnNumChannels = static_cast<LONG>(s.numberOfChannels);
            *pbUniformTime = static_cast<LONG>(s.uniformTime);
            *pdFrequency = s.frequency;
        }
        return kOmbrelDone;
    });
}
