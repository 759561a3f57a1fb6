// The reader object: opening and closing a file, choosing the current
// controller, the mass tolerance and the re-mapping of a file still being
// acquired.
#include "ombrelobject.h"
#include "ombreloutputs.h"

#include "ksfailurenote.h"

using namespace rawengine;

namespace {

// The controller kinds SetCurrentController accepts, and its numbers.
constexpr LONG kLastKind = kOmbrelOtherDevice;
// Controller numbers count from 1, so SetCurrentController takes 1 through this value inclusive. A
// number of 0 or 65 is answered as a bad argument before the engine is asked.
constexpr LONG kLastControllerNumber = 64;

}  // namespace

namespace ombrel {

// Each text is copied into a new BSTR and put into the vector in index order. SafeArrayPutElement
// stores its own copy, so the local one is freed whether the put worked or not. *count is zeroed
// first and *out is written only after the last element is in, so a caller never receives a
// half-filled array.
HRESULT textArray(const std::vector<std::wstring>& texts, VARIANT* out, LONG* count)
{
    *count = 0;
    // An empty list asks for a vector of zero elements, which is handed out with a count of 0.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    if (!array)
        return kOmbrelEngineFailed;
    for (size_t i = 0; i < texts.size(); ++i) {
        BSTR text = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
        const LONG index = static_cast<LONG>(i);
        // A failed allocation joins the failed-put path, so both end by destroying the array.
        const HRESULT hr = text ? SafeArrayPutElement(array, &index, text) : E_OUTOFMEMORY;
        SysFreeString(text);  // the array holds its own copy
        if (FAILED(hr)) {
            // Destroying the array also frees the BSTRs already stored in it.
            SafeArrayDestroy(array);
            return kOmbrelEngineFailed;
        }
    }
    out->vt = VT_ARRAY | VT_BSTR;
    out->parray = array;
    *count = static_cast<LONG>(texts.size());
    return kOmbrelDone;
}

}  // namespace ombrel

COmbrel::COmbrel() = default;

// The engine file goes with the object: a client that releases the reader
// without closing it does not leave the file loaded.
COmbrel::~COmbrel() = default;

// Answers 0 when a file is open, and callers return any non-zero status at once.
HRESULT COmbrel::needFile() const { return m_file ? kOmbrelDone : kOmbrelNoFile; }

// The file is checked first, so a closed reader answers NoFile rather than NoController.
HRESULT COmbrel::needController() const
{
    if (!m_file)
        return kOmbrelNoFile;
    return m_current ? kOmbrelDone : kOmbrelNoController;
}

// m_ms is set only when the chosen controller's kind is the mass spectrometer, so this adds that
// test to an open file and a chosen controller.
HRESULT COmbrel::needMS() const
{
    if (const HRESULT hr = needController())
        return hr;
    return m_ms ? kOmbrelDone : kOmbrelNotMS;
}

// The run's start and end are widened by 0.00001 on each side. With a run from 0.0 to 30.0,
// 30.000005 is inside and 30.00002 is not. Callers check needController first, since m_current is
// read without a test.
bool COmbrel::timeInRun(double rt) const
{
    const CRunHeader& h = m_current->GetRunHeader();
    return rt >= h.startTime - 0.00001 && rt <= h.endTime + 0.00001;
}

// Both ends count: for scans 1 to 100, 1 and 100 pass, while 0 and 101 do not.
bool COmbrel::scanIn(const CVirtualData& c, LONG scan) { return scan >= c.FirstScan() && scan <= c.LastScan(); }

// With no file or no controller the answer is 2 decimals. Otherwise the run header gives the
// precision used for filter and event texts.
int COmbrel::filterPrecision() const
{
    if (!m_file || !m_current)
        return 2;
    return m_current->GetRunHeader().filterMassPrecision;
}

// The three views are cleared together, so m_ms and m_channel never differ from m_current. This
// runs before a file is dropped and before another controller is chosen.
void COmbrel::clearController()
{
    m_current = nullptr;
    m_channel = nullptr;
    m_ms = nullptr;
}

HRESULT COmbrel::Open(BSTR szFileName)
{
    return ombrel::member([&]() -> HRESULT {
        // Closing first means a second Open drops the previous file and its controller, even when
        // the new name turns out to be bad. Close's NoFile on a reader with nothing open is
        // ignored.
        Close();
        if (!szFileName || !*szFileName)
            return kOmbrelBadArgument;
        try {
            // A throwing constructor leaves m_file null, and the call answers 2.
            m_file = std::make_unique<CRawfile>(std::wstring(szFileName), 0);
        } catch (...) {
            m_file.reset();
            return kOmbrelEngineFailed;
        }
        // A file that reports an error, or one that IsNewFile says is new, is closed again, and
        // the caller gets NoFile.
        if (m_file->IsError() || m_file->IsNewFile()) {
            // Why, for the caller's message: closing drops the file that
            // holds it.
            if (m_file->IsError())
                ks::setFailureNote(m_file->GetErrorMessage());
            // Close answers 2 only when its barrier caught an exception while releasing.
            if (Close() == kOmbrelEngineFailed)
                return kOmbrelEngineFailed;
            return kOmbrelNoFile;
        }
        return kOmbrelDone;
    });
}

HRESULT COmbrel::Close()
{
    return ombrel::member([&]() -> HRESULT {
        // Closing twice answers Done, then NoFile.
        if (!m_file)
            return kOmbrelNoFile;
        clearController();
        // Whatever the engine's destructor does, the file is gone afterwards.
        std::unique_ptr<CRawfile> file = std::move(m_file);
        // m_file is already null before the destructor runs here. A throw from it, answered 2 by
        // the barrier, still leaves the reader closed.
        file.reset();
        return kOmbrelDone;
    });
}

HRESULT COmbrel::GetNumberOfControllers(LONG* pnNumControllers)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needFile())
            return hr;
        // The file is checked before the output pointer, so a closed reader answers NoFile even
        // when the pointer is null.
        if (!pnNumControllers)
            return kOmbrelBadArgument;
        *pnNumControllers = m_file->NumberOfVirtualControllers();
        return kOmbrelDone;
    });
}

HRESULT COmbrel::GetControllerType(LONG nIndex, LONG* pnControllerType)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needFile())
            return hr;
        if (!pnControllerType)
            return kOmbrelBadArgument;
        // Indexes run from 0: with three controllers, 0 to 2 are taken and 3 is refused.
        if (nIndex < 0 || nIndex >= m_file->NumberOfVirtualControllers())
            return kOmbrelBadArgument;
        *pnControllerType = m_file->VirtualControllerData(nIndex).kind;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::SetCurrentController(LONG nControllerType, LONG nControllerNumber)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needFile())
            return hr;
        if (nControllerType < kOmbrelMS || nControllerType > kLastKind || nControllerNumber < 1 ||
            nControllerNumber > kLastControllerNumber)
            return kOmbrelBadArgument;
        // An exception here leaves the fields as they were.
        CVirtualData* chosen = m_file->SetVirtualDataObject(nControllerType, nControllerNumber);
        // A failed choice also drops the previous controller, so afterwards the reader has none.
        if (!chosen) {
            clearController();
            return kOmbrelEngineFailed;
        }
        // The views follow the kind in the chosen controller's run header, not nControllerType.
        const int32_t kind = chosen->GetRunHeader().deviceKind;
        // The views are cleared only after the header was read, so a throw from the read leaves
        // the old choice in place.
        clearController();
        // A mass spectrometer kind gets m_ms and kinds from analog to UV get m_channel. The
        // other-device kind gets neither view but still becomes current, and any other kind leaves
        // no controller.
        if (kind == kOmbrelMS) {
            m_ms = dynamic_cast<CVirtualMS*>(chosen);
        } else if (kind >= kOmbrelAnalog && kind <= kOmbrelUV) {
            m_channel = dynamic_cast<CVirtualUV*>(chosen);
        } else if (kind != kOmbrelOtherDevice) {
            return kOmbrelNoController;
        }
        // A view of the wrong class would be an engine fault: no view then.
        if ((kind == kOmbrelMS && !m_ms) || (kind >= kOmbrelAnalog && kind <= kOmbrelUV && !m_channel))
            return kOmbrelEngineFailed;
        // m_current is set last, so it is non-null only when the view its kind needs is set.
        m_current = chosen;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::GetCurrentController(LONG* pnControllerType, LONG* pnControllerNumber)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needController())
            return hr;
        if (!pnControllerType || !pnControllerNumber)
            return kOmbrelBadArgument;
        // Kind and number come from the run header of the device actually chosen, not from the
        // arguments it was chosen with.
        const CRunHeader& h = m_current->GetRunHeader();
        *pnControllerType = h.deviceKind;
        *pnControllerNumber = h.deviceNumber;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::GetNumberOfControllersOfType(LONG nControllerType, LONG* pnNumControllersOfType)
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needFile())
            return hr;
        // -1 passes the check as well as the kinds up to kLastKind; what it counts is decided by
        // the engine's call.
        if (nControllerType < -1 || nControllerType > kLastKind || !pnNumControllersOfType)
            return kOmbrelBadArgument;
        *pnNumControllersOfType = m_file->NumberOfVirtualControllersOfType(nControllerType);
        return kOmbrelDone;
    });
}

HRESULT COmbrel::SetMassTolerance(LONG bUseUserDefined, double dMassTolerance, LONG nUnits)
{
    return ombrel::member([&]() -> HRESULT {
        // These are stored without checks and without needing a file. Open and Close leave these
        // fields alone, so the setting carries over to the next file.
        m_userDefinedTolerance = bUseUserDefined;
        m_massTolerance = dMassTolerance;
        m_toleranceUnits = nUnits;
        return kOmbrelDone;
    });
}

HRESULT COmbrel::RefreshViewOfFile()
{
    return ombrel::member([&]() -> HRESULT {
        if (const HRESULT hr = needFile())
            return hr;
        // A finished file is left as it is, and the answer is Done.
        if (!m_file->InAcquisition())
            return kOmbrelDone;
        // Kind and number are copied out before the remap and the views are cleared. The same
        // controller is then chosen again on the new view of the file, and its status is not
        // passed on.
        if (m_current) {
            const CRunHeader& h = m_current->GetRunHeader();
            const LONG kind = h.deviceKind;
            const LONG number = h.deviceNumber;
            clearController();
            m_file->ReMapViewOfFile();
            SetCurrentController(kind, number);
        } else {
            m_file->ReMapViewOfFile();
        }
        // Both acquisition cases answer 2, as clients of the reader expect.
        return kOmbrelEngineFailed;
    });
}
