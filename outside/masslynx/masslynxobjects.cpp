// The seven reading classes of the MassLynx stand-in: each class answers
// from the manifest "_manifest.txt" of the raw directory it is given
// (masslynxmodel.h), the header class from the header file beside it,
// through the slots of masslynxclasses.h.
//
// Each object has a fault plan of its own. A member checks its out
// arguments first (E_POINTER); a member that takes a path then reads that
// directory's manifest (its faults apply from this call on); then the call
// counts in the plan (an injected failure answers there); then it answers.
// A directory without a manifest answers S_OK with status -1, a damaged
// manifest E_FAIL (the reason on standard error); what a later data call
// answers comes from the last successful read, and a read that finds
// nothing clears it.
#include "masslynxobjects.h"

#include <cstdio>
#include <memory>

#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksnothrow.h"
#include "ksregistrar.h"
#include "masslynxclasses.h"
#include "masslynxmodel.h"
#include "vkarray.h"
#include "vkfault.h"
#include "vkfolder.h"

// Each dispatch table is a function-local static, so it is built once on first use; every entry
// pairs a script-visible name and dispatch id with the member that answers it. Here, Check has id
// 1.
KS_DISPATCH_TABLE(IMassLynxRawCheck)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Check", 1, &IMassLynxRawCheck::Check),
    }};
    return table;
}

// Read is a method with id 1, and Text is listed only through its getter, with id 2.
KS_DISPATCH_TABLE(IMassLynxHeader)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Read", 1, &IMassLynxHeader::Read),
        ks::dispGet(L"Text", 2, &IMassLynxHeader::get_Text),
    }};
    return table;
}

// The three members take ids 1 to 3 in the order a reader uses them: count the functions, select
// one, then ask for the selected function.
KS_DISPATCH_TABLE(IMassLynxFunctionInfo)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"GetFunctionCount", 1, &IMassLynxFunctionInfo::GetFunctionCount),
        ks::dispMethod(L"Select", 2, &IMassLynxFunctionInfo::Select),
        ks::dispMethod(L"GetFunction", 3, &IMassLynxFunctionInfo::GetFunction),
    }};
    return table;
}

KS_DISPATCH_TABLE(IMassLynxAnalog)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Read", 1, &IMassLynxAnalog::Read),
        ks::dispGet(L"ChannelCount", 2, &IMassLynxAnalog::get_ChannelCount),
    }};
    return table;
}

KS_DISPATCH_TABLE(IMassLynxChromatogram)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Read", 1, &IMassLynxChromatogram::Read),
        ks::dispMethod(L"GetData", 2, &IMassLynxChromatogram::GetData),
    }};
    return table;
}

KS_DISPATCH_TABLE(IMassLynxSpectrum)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Read", 1, &IMassLynxSpectrum::Read),
        ks::dispMethod(L"GetData", 2, &IMassLynxSpectrum::GetData),
    }};
    return table;
}

KS_DISPATCH_TABLE(IMassLynxScanStats)
{
    static const ks::DispTable table{{
        ks::dispMethod(L"Read", 1, &IMassLynxScanStats::Read),
        ks::dispMethod(L"GetStats", 2, &IMassLynxScanStats::GetStats),
    }};
    return table;
}

namespace {

using RawPtr = std::shared_ptr<const masslynx::Raw>;

// The status of a read that found nothing.
constexpr LONG kNotFound = -1;

// Two arrays and their count into the out arguments.
HRESULT PointsOut(const vendorkit::ArrayValues& x, const vendorkit::ArrayValues& y, LONG count, LONG* pCount,
                  VARIANT* pX, VARIANT* pY)
{
    // The x array is made first. If the intensities array then fails, the first one is cleared, so
    // the caller never gets half a pair.
    HRESULT hr = vendorkit::makeArray(x, pX);
    if (FAILED(hr))
        return hr;
    hr = vendorkit::makeArray(y, pY);
    if (FAILED(hr)) {
        VariantClear(pX);
        return hr;
    }
    *pCount = count;
    return S_OK;
}

// What every class shares: its fault plan and the manifest it read last.
class Reading {
protected:
    // Only the seven classes construct this. m_plan stays null until MakePlan runs from
    // FinalConstruct, and every Count relies on it being set by then.
    Reading() = default;

    HRESULT MakePlan()
    {
        return ks::noThrow([&] {
            // Each object gets its own plan over every operation name in operations(), so calls
            // counted on one object never advance another's faults.
            m_plan = std::make_unique<vendorkit::FaultPlan>(masslynx::operations());
            return S_OK;
        });
    }

    // A call without a path.
    HRESULT Count(const char* operation)
    {
        // Counting the operation in the plan is where an injected failure is answered. The plan's
        // broken state is checked after every count and reported on standard error each time it
        // holds.
        const HRESULT hr = m_plan->call(operation);
        if (m_plan->broken())
            std::fprintf(stderr, "MassLynxRaw: %s\n", m_plan->brokenReason().c_str());
        return hr;
    }

    // A call with a path: the directory's manifest, then the call counts.
    // S_OK with raw set; S_FALSE when the directory holds none (the call
    // answers status -1); a failure code otherwise.
    HRESULT Load(const char* operation, BSTR path, RawPtr& raw)
    {
        // The BSTR is turned into the file system's form before the cache compares it with the
        // folder it read last.
        const std::string folder = vendorkit::fileSystemPath(path);
        vendorkit::ParseStatus status;
        const masslynx::Found found = m_cache.load(folder, raw, status);
        if (found == masslynx::Found::Yes)
            m_plan->setManifestFaults(raw->faults);
        // The call counts whether or not a manifest was found. An injected failure therefore takes
        // precedence over both S_FALSE and the E_FAIL of a damaged manifest.
        const HRESULT hr = Count(operation);
        if (FAILED(hr))
            return hr;
        if (found == masslynx::Found::Damaged) {
            // The folder is searched again only to name the actual manifest file in the note. When
            // even that search fails, the expected path FOLDER/_manifest.txt is named instead.
            const std::optional<std::string> manifest = vendorkit::findInFolder(folder, masslynx::kManifestName);
            vendorkit::noteUnreadable(manifest ? *manifest : folder + "/" + masslynx::kManifestName,
                                      status.message());
            return E_FAIL;
        }
        // S_FALSE means Missing, and each caller turns it into status -1 while still returning
        // S_OK.
        return found == masslynx::Found::Yes ? S_OK : S_FALSE;
    }

    // The data call of the chromatogram and spectrum classes: the count and
    // two arrays (x, then the intensities) of the item read last; E_FAIL
    // without one.
    template <class Item>
    HRESULT DataOut(const char* operation, const Item* item, vendorkit::ArrayValues Item::*x, LONG* pCount,
                    VARIANT* pX, VARIANT* pY)
    {
        // Out arguments are checked before anything is counted, so an E_POINTER call leaves the
        // fault plan untouched.
        if (!pCount || !pX || !pY)
            return E_POINTER;
        // Both variants are initialised before any other step, so every later return, injected
        // failures included, leaves them valid and empty or filled.
        VariantInit(pX);
        VariantInit(pY);
        return ks::noThrow(
            [&] {
                // The call is counted even when no item was read, so a fault on the data call
                // fires regardless of the last Read.
                const HRESULT hr = Count(operation);
                if (FAILED(hr))
                    return hr;
                if (!item)
                    return E_FAIL;
                // The member pointer selects the x array (times for a chromatogram, masses for a
                // scan). The intensities member has the same name in both item types.
                return PointsOut(item->*x, item->intensities, item->count, pCount, pX, pY);
            },
            pX, pY);
    }

    std::unique_ptr<vendorkit::FaultPlan> m_plan;
    masslynx::RawCache m_cache;
};

// The function (from 1) of a run, or null.
const masslynx::Function* FunctionOf(const masslynx::Raw& raw, LONG function)
{
    // Functions are numbered from 1. With three functions, function 3 maps to index 2, while 0,
    // negative numbers and 4 give null.
    if (function < 1 || static_cast<size_t>(function) > raw.functions.size())
        return nullptr;
    return &raw.functions[static_cast<size_t>(function - 1)];
}

// A scan (from 1) of a function (from 1), or null.
const masslynx::Scan* ScanOf(const masslynx::Raw& raw, LONG function, LONG scan)
{
    const masslynx::Function* f = FunctionOf(raw, function);
    // The scan is numbered from 1 within the chosen function, so a bad function number makes any
    // scan number null.
    if (!f || scan < 1 || static_cast<size_t>(scan) > f->scans.size())
        return nullptr;
    return &f->scans[static_cast<size_t>(scan - 1)];
}

HRESULT RegisterByClassId(bool registering, REFCLSID clsid, const wchar_t* description)
{
    // Only the class identifier and its description are registered; no other registry entries are
    // passed.
    ks::ClassRegistration c;
    c.clsid = clsid;
    c.description = description;
    return ks::updateClassRegistry(registering, c);
}

// Each class registers by class identifier only, as the installation's
// classes are created; each makes its fault plan when it is created.
#define MASSLYNX_REGISTRY(clsid, description)                                           \
    static HRESULT UpdateRegistry(bool registering)                                     \
    {                                                                                   \
        return RegisterByClassId(registering, clsid, description);                     \
    }                                                                                   \
    HRESULT FinalConstruct() override { return MakePlan(); }

class CRawCheck : public ks::Object<ks::Dual<IMassLynxRawCheck>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxRawCheck, L"MassLynxRawCheck Class")

    HRESULT Check(BSTR path, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            RawPtr raw;
            const HRESULT hr = Load("RawCheck.Check", path, raw);
            if (FAILED(hr))
                return hr;
            *pStatus = hr == S_OK ? 0 : kNotFound;
            return S_OK;
        });
    }
};

class CHeader : public ks::Object<ks::Dual<IMassLynxHeader>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxHeader, L"MassLynxHeader Class")

    // The header file beside a readable manifest.
    HRESULT Read(BSTR path, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            // State is cleared first, so a Read that fails or finds nothing makes a later get_Text
            // answer E_FAIL instead of an older header.
            m_bRead = false;
            m_Text.clear();
            RawPtr raw;
            const HRESULT hr = Load("Header.Read", path, raw);
            if (FAILED(hr))
                return hr;
            *pStatus = kNotFound;
            // A directory without a manifest answers status -1 without looking for the header. The
            // header is read only beside a readable manifest.
            if (hr != S_OK)
                return S_OK;
            std::string bytes;
            std::string why;
            const masslynx::Found found = masslynx::readHeaderFile(vendorkit::fileSystemPath(path), bytes, why);
            if (found == masslynx::Found::Damaged) {
                // A header that is there but unreadable fails the call with a failure note. A
                // missing header answers S_OK with status -1.
                ks::setFailureNote(ks::wideFromFileName(why));
                return E_FAIL;
            }
            if (found == masslynx::Found::Missing)
                return S_OK;
            // Eight-bit text of the installation: each byte one character.
            m_Text.assign(bytes.begin(), bytes.end());
            for (size_t i = 0; i < bytes.size(); ++i)
                m_Text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
            m_bRead = true;
            *pStatus = 0;
            return S_OK;
        });
    }

    HRESULT get_Text(BSTR* pText) override
    {
        if (!pText)
            return E_POINTER;
        *pText = nullptr;
        return ks::noThrow(
            [&] {
                // The call is counted before m_bRead is checked, so a Text call counts even before
                // any successful Read.
                const HRESULT hr = Count("Header.Text");
                if (FAILED(hr))
                    return hr;
                if (!m_bRead)
                    return E_FAIL;
                *pText = SysAllocStringLen(m_Text.data(), static_cast<UINT>(m_Text.size()));
                return *pText ? S_OK : E_OUTOFMEMORY;
            },
            pText);
    }

private:
    bool m_bRead = false;
    std::wstring m_Text;
};

class CFunctionInfo : public ks::Object<ks::Dual<IMassLynxFunctionInfo>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxFunctionInfo, L"MassLynxFunctionInfo Class")

    // The number of [function] records; -1 without a manifest.
    HRESULT GetFunctionCount(BSTR path, LONG* pCount) override
    {
        if (!pCount)
            return E_POINTER;
        return ks::noThrow([&] {
            RawPtr raw;
            const HRESULT hr = Load("FunctionInfo.Count", path, raw);
            if (FAILED(hr))
                return hr;
            *pCount = raw ? static_cast<LONG>(raw->functions.size()) : kNotFound;
            return S_OK;
        });
    }

    HRESULT Select(BSTR path, LONG function, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            // The selection is dropped first, so any path that returns early leaves GetFunction
            // answering E_FAIL.
            m_Raw.reset();
            m_pFunction = nullptr;
            RawPtr raw;
            const HRESULT hr = Load("FunctionInfo.Select", path, raw);
            if (FAILED(hr))
                return hr;
            *pStatus = kNotFound;
            if (raw && (m_pFunction = FunctionOf(*raw, function)) != nullptr) {
                // Holding the shared Raw keeps m_pFunction pointing at live data even after the
                // cache drops or replaces the run.
                m_Raw = raw;
                *pStatus = 0;
            }
            return S_OK;
        });
    }

    HRESULT GetFunction(BSTR* pTypeName, LONG* pScanCount, double* pValue) override
    {
        if (!pTypeName || !pScanCount || !pValue)
            return E_POINTER;
        *pTypeName = nullptr;
        return ks::noThrow(
            [&] {
                HRESULT hr = Count("FunctionInfo.Function");
                if (FAILED(hr))
                    return hr;
                // GetFunction answers from the run held at Select time, so a manifest changed
                // since then is not seen until the next Select.
                if (!m_pFunction)
                    return E_FAIL;
                if (FAILED(hr = vendorkit::textOut(m_pFunction->type, pTypeName)))
                    return hr;
                *pScanCount = m_pFunction->scanCount;
                *pValue = m_pFunction->value;
                return S_OK;
            },
            pTypeName);
    }

private:
    RawPtr m_Raw;  // keeps m_pFunction
    const masslynx::Function* m_pFunction = nullptr;
};

class CAnalog : public ks::Object<ks::Dual<IMassLynxAnalog>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxAnalog, L"MassLynxAnalog Class")

    // Status 0 when the manifest has an [analog] record.
    HRESULT Read(BSTR path, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            // Only m_bRead is reset here. A stale m_nChannels is harmless because get_ChannelCount
            // checks m_bRead first.
            m_bRead = false;
            RawPtr raw;
            const HRESULT hr = Load("Analog.Read", path, raw);
            if (FAILED(hr))
                return hr;
            // A readable manifest without an [analog] record answers status -1, exactly as a
            // missing manifest does.
            m_bRead = raw && raw->hasAnalog;
            m_nChannels = m_bRead ? raw->analogChannels : 0;
            *pStatus = m_bRead ? 0 : kNotFound;
            return S_OK;
        });
    }

    HRESULT get_ChannelCount(LONG* pCount) override
    {
        if (!pCount)
            return E_POINTER;
        // This getter counts before checking m_bRead. It needs no noThrow wrapper because nothing
        // in it allocates here.
        const HRESULT hr = Count("Analog.Channels");
        if (FAILED(hr))
            return hr;
        if (!m_bRead)
            return E_FAIL;
        *pCount = m_nChannels;
        return S_OK;
    }

private:
    bool m_bRead = false;
    LONG m_nChannels = 0;
};

class CChromatogram : public ks::Object<ks::Dual<IMassLynxChromatogram>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxChromatogram, L"MassLynxChromatogram Class")

    // Process 0, the mass range 0.0 to 0.0 and mode 0 only (E_INVALIDARG
    // otherwise): the stand-in computes nothing it is not told.
    HRESULT Read(BSTR path, LONG function, LONG process, double low, double high, LONG mode, BSTR name,
                 LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            m_Raw.reset();
            m_pChromatogram = nullptr;
            RawPtr raw;
            const HRESULT hr = Load("Chromatogram.Read", path, raw);
            if (FAILED(hr))
                return hr;
            // The arguments are checked only after the manifest is loaded and the call is counted.
            // The plan therefore advances, and an injected failure wins, even for arguments
            // answered with E_INVALIDARG, which leaves *pStatus unset.
            if (process != 0 || low != 0.0 || high != 0.0 || mode != 0)
                return E_INVALIDARG;
            *pStatus = kNotFound;
            // The function must exist even for a chromatogram stored for every function. Function
            // 0 is rejected here because FunctionOf accepts only numbers from 1.
            if (!raw || !FunctionOf(*raw, function))
                return S_OK;
            // A null BSTR is read as an empty name. The length comes from SysStringLen, so an
            // embedded null character is kept and then rejected by the ASCII test.
            const std::wstring wide(name ? name : L"", SysStringLen(name));
            std::string utf8;
            for (wchar_t c : wide) {
                // Names are plain ASCII; anything else names no chromatogram.
                if (c <= 0 || c > 0x7F)
                    return S_OK;
                utf8 += static_cast<char>(c);
            }
            // A chromatogram stored for this function is preferred over one stored for every
            // function under the same name.
            if ((m_pChromatogram = raw->findChromatogram(utf8, function)) != nullptr) {
                m_Raw = raw;
                *pStatus = 0;
            }
            return S_OK;
        });
    }

    HRESULT GetData(LONG* pCount, VARIANT* pTimes, VARIANT* pIntensities) override
    {
        // The data call answers from the chromatogram held since the last successful Read, or
        // E_FAIL when that Read found none.
        return DataOut("Chromatogram.Data", m_pChromatogram, &masslynx::Chromatogram::times, pCount, pTimes,
                       pIntensities);
    }

private:
    RawPtr m_Raw;
    const masslynx::Chromatogram* m_pChromatogram = nullptr;
};

class CSpectrum : public ks::Object<ks::Dual<IMassLynxSpectrum>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxSpectrum, L"MassLynxSpectrum Class")

    HRESULT Read(BSTR path, LONG function, LONG process, LONG scan, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            m_Raw.reset();
            m_pScan = nullptr;
            RawPtr raw;
            const HRESULT hr = Load("Spectrum.Read", path, raw);
            if (FAILED(hr))
                return hr;
            // As with chromatograms, the process check comes after loading and counting, and on
            // E_INVALIDARG *pStatus is left unset.
            if (process != 0)
                return E_INVALIDARG;
            *pStatus = kNotFound;
            // Both function and scan numbers count from 1. With two scans in function 1, scan 3
            // gives status -1.
            if (raw && (m_pScan = ScanOf(*raw, function, scan)) != nullptr) {
                m_Raw = raw;
                *pStatus = 0;
            }
            return S_OK;
        });
    }

    HRESULT GetData(LONG* pCount, VARIANT* pMasses, VARIANT* pIntensities) override
    {
        // The scan's masses form the x array, and the scan's own count is reported, not the length
        // of either array.
        return DataOut("Spectrum.Data", m_pScan, &masslynx::Scan::masses, pCount, pMasses, pIntensities);
    }

private:
    RawPtr m_Raw;
    const masslynx::Scan* m_pScan = nullptr;
};

class CScanStats : public ks::Object<ks::Dual<IMassLynxScanStats>>, private Reading {
public:
    MASSLYNX_REGISTRY(CLSID_MassLynxScanStats, L"MassLynxScanStats Class")

    HRESULT Read(BSTR path, LONG function, LONG process, LONG scan, LONG* pStatus) override
    {
        if (!pStatus)
            return E_POINTER;
        return ks::noThrow([&] {
            // Cleared first, so a Read that finds no scan makes a later GetStats answer E_FAIL
            // instead of an earlier scan's values.
            m_bRead = false;
            RawPtr raw;
            const HRESULT hr = Load("ScanStats.Read", path, raw);
            if (FAILED(hr))
                return hr;
            if (process != 0)
                return E_INVALIDARG;
            *pStatus = kNotFound;
            const masslynx::Scan* s = raw ? ScanOf(*raw, function, scan) : nullptr;
            if (s) {
                // The manifest holds only times within the float range.
                m_fMinutes = static_cast<float>(s->minutes);
                m_nContinuum = s->continuum;
                m_bRead = true;
                *pStatus = 0;
            }
            return S_OK;
        });
    }

    HRESULT GetStats(float* pRetentionTime, LONG* pContinuum) override
    {
        if (!pRetentionTime || !pContinuum)
            return E_POINTER;
        // Out arguments are checked before counting, then the call counts before m_bRead is
        // checked, the same order the other getters follow.
        const HRESULT hr = Count("ScanStats.Stats");
        if (FAILED(hr))
            return hr;
        if (!m_bRead)
            return E_FAIL;
        *pRetentionTime = m_fMinutes;
        *pContinuum = m_nContinuum;
        return S_OK;
    }

private:
    bool m_bRead = false;
    float m_fMinutes = 0;
    LONG m_nContinuum = 0;
};

}  // namespace

namespace masslynx {

const std::vector<ClassEntry>& classes()
{
    // One entry per class, pairing its identifier with a factory and its registry update. The
    // vector is built once, on first call.
    static const std::vector<ClassEntry> entries = {
        {&CLSID_MassLynxRawCheck, &ks::createInstance<CRawCheck>, &CRawCheck::UpdateRegistry},
        {&CLSID_MassLynxHeader, &ks::createInstance<CHeader>, &CHeader::UpdateRegistry},
        {&CLSID_MassLynxFunctionInfo, &ks::createInstance<CFunctionInfo>, &CFunctionInfo::UpdateRegistry},
        {&CLSID_MassLynxAnalog, &ks::createInstance<CAnalog>, &CAnalog::UpdateRegistry},
        {&CLSID_MassLynxChromatogram, &ks::createInstance<CChromatogram>, &CChromatogram::UpdateRegistry},
        {&CLSID_MassLynxSpectrum, &ks::createInstance<CSpectrum>, &CSpectrum::UpdateRegistry},
        {&CLSID_MassLynxScanStats, &ks::createInstance<CScanStats>, &CScanStats::UpdateRegistry},
    };
    return entries;
}

}  // namespace masslynx
