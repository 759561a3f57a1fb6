/*
 * Reads an ion-trap data folder through an outside analysis component that is created and opened
 * at every Open. BuildFunctions then walks the component's spectra once and sorts each into a
 * Function by polarity, zoom and level, keeping its 1-based item number and its time in minutes.
 * The per-function queries all pass through Find, which accepts only injection 0 and an existing
 * function index, so a closed reader gives the empty answers. Spectrum goes back to the component
 * for a single item and checks its arrays before sizing anything. Traces are built after the
 * functions and are answered by m_Traces alone.
 */
#include "iontrapdataserver.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>

#include "ksactivation.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "ksfilestat.h"
#include "kstextutil.h"
#include "variantarray.h"

namespace {

// Polarity (positive), zoom and MS level: what sorts a spectrum into its
// function.
using FunctionKey = std::tuple<bool, bool, LONG>;

const wchar_t kModeGroup[] = L"Mode";
const wchar_t kPolarityName[] = L"Ion Polarity";
const wchar_t kPositiveValue[] = L"Positive";
const wchar_t kRangeModeName[] = L"Mass Range Mode";
const wchar_t kZoomValue[] = L"Std/Maximum";

bool Equals(BSTR text, const wchar_t* expected)
{
    // A null BSTR is read as empty text, and SysStringLen gives the length, so text with embedded
    // nulls differs from the expected text.
    return std::wstring(text ? text : L"", SysStringLen(text)) == expected;
}

// A VARIANT holding exactly that text.
bool HoldsText(const VARIANT& value, const wchar_t* expected)
{
    return value.vt == VT_BSTR && Equals(value.bstrVal, expected);
}

// A component's success that left the object out is no success. The
// pointer is looked at only after the call that fills it has returned.
template <class T>
HRESULT Got(HRESULT hr, const ks::ComPtr<T>& object)
{
    // For example, S_OK with a null object becomes E_POINTER, while a failing result passes
    // through unchanged whatever the pointer holds.
    return SUCCEEDED(hr) && !object ? E_POINTER : hr;
}

}  // namespace

CAgilentIonTrapDataServerImpl::CAgilentIonTrapDataServerImpl() = default;

CAgilentIonTrapDataServerImpl::~CAgilentIonTrapDataServerImpl()
{
    // Releases the component and empties the lists before the members go.
    Close();
}

CString CAgilentIonTrapDataServerImpl::DatasetType()
{
    return CString(L"KSAgilentIonTrapProvider");
}

bool CAgilentIonTrapDataServerImpl::IsValidDataset(const CString& path)
{
    const std::string folder = FileSystemPath(path.str());
    // An empty path or a path that is not a folder is refused without writing a note.
    if (folder.empty() || !ks::isFolder(folder))
        return false;
    const std::optional<std::string> name = ks::findNameNoCase(folder, "Analysis.yep");
    if (!name) {
        // A folder that could not be listed is said, not taken for no run.
        ks::noteProbeFailure(ks::wideFromFileName(folder), errno);
        return false;
    }
    // An entry named "Analysis.yep" that is itself a folder does not make a dataset.
    return !ks::isFolder(folder + "/" + *name);
}

HRESULT CAgilentIonTrapDataServerImpl::Open(const CString& path)
{
    // Closing first means a reopen starts from nothing, even when this open fails before it builds
    // anything.
    Close();
    HRESULT hr = CoCreateInstance(CLSID_IonTrapAnalysis, nullptr, KS_IONTRAP_CLASS_CONTEXT, IID_IIonTrapAnalysis,
                                  m_pAnalysis.out());
    hr = Got(hr, m_pAnalysis);
    if (SUCCEEDED(hr)) {
        const ks::Bstr folder(path.str());
        // A path string that could not be allocated gives E_OUTOFMEMORY instead of a null path
        // being handed to the component.
        hr = folder.allocationFailed() ? E_OUTOFMEMORY : m_pAnalysis->Open(folder);
    }
    // Growing the map and the function vectors, or building the traces, may throw bad_alloc; it is
    // turned into a result so the Close below still runs.
    try {
        if (SUCCEEDED(hr))
            hr = BuildFunctions();
        if (SUCCEEDED(hr))
            hr = m_Traces.Build(path.str());
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Any failure, such as the component opening but the trace listing failing, leaves no
    // component, functions or traces behind.
    if (FAILED(hr))
        Close();
    return hr;
}

HRESULT CAgilentIonTrapDataServerImpl::Close()
{
    m_Functions.clear();
    m_pAnalysis.reset();
    m_Traces.Clear();
    return S_OK;
}

HRESULT CAgilentIonTrapDataServerImpl::ReadModes(IIonTrapSpectrum* spectrum, bool& positive, bool& zoom)
{
    // These defaults stand when the spectrum has no matching "Mode" parameters.
    positive = true;
    zoom = false;
    ks::ComPtr<IIonTrapParameters> parameters;
    HRESULT hr = Got(spectrum->get_Parameters(&parameters), parameters);
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = parameters->get_Count(&count);
    // A failure inside the body is followed by continue with hr already failed, so the loop
    // condition ends the walk and that failure is returned.
    for (LONG j = 1; SUCCEEDED(hr) && j <= count; ++j) {
        ks::Variant index(j);
        ks::ComPtr<IIonTrapParameter> parameter;
        hr = Got(parameters->get_Item(index, &parameter), parameter);
        ks::Bstr group;
        if (SUCCEEDED(hr))
            hr = parameter->get_Group(&group);
        // Parameters outside the "Mode" group are skipped.
        if (FAILED(hr) || !Equals(group, kModeGroup))
            continue;
        ks::Bstr name;
        hr = parameter->get_Name(&name);
        if (FAILED(hr))
            continue;
        const bool isPolarity = Equals(name, kPolarityName);
        // Only the two mode names matter; if one appears twice, the later value wins.
        if (!isPolarity && !Equals(name, kRangeModeName))
            continue;
        ks::Variant value;
        hr = parameter->get_Value(&value);
        if (FAILED(hr))
            continue;
        // A value that is not text, or is other text, reads as negative or not zoom.
        if (isPolarity)
            positive = HoldsText(value, kPositiveValue);
        else
            zoom = HoldsText(value, kZoomValue);
    }
    return hr;
}

HRESULT CAgilentIonTrapDataServerImpl::BuildFunctions()
{
    ks::ComPtr<IIonTrapSpectra> spectra;
    HRESULT hr = Got(m_pAnalysis->get_Spectra(&spectra), spectra);
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = spectra->get_Count(&count);
    // Each spectrum finds its function by its key: a walk over the
    // functions made so far cost the square of the spectra when a
    // component reported a level of their own for many of them.
    m_nKeysCompared = 0;
    auto less = [this](const FunctionKey& a, const FunctionKey& b) {
        ++m_nKeysCompared;
        return a < b;
    };
    // Maps a key to its position in m_Functions, so functions keep the order in which their keys
    // first appeared.
    std::map<FunctionKey, size_t, decltype(less)> index(less);
    // Items are taken one by one: the count sizes nothing.
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        ks::ComPtr<IIonTrapSpectrum> spectrum;
        hr = Got(spectra->get_Item(i, &spectrum), spectrum);
        LONG level = 0;
        if (SUCCEEDED(hr))
            hr = spectrum->get_MSLevel(&level);
        double seconds = 0;
        if (SUCCEEDED(hr))
            hr = spectrum->get_RetentionTime(&seconds);
        bool positive = true;
        bool zoom = false;
        if (SUCCEEDED(hr))
            hr = ReadModes(spectrum.get(), positive, zoom);
        // The failed hr is returned, and Open then closes the reader.
        if (FAILED(hr))
            break;
        // The level counts from 1 here; the highest the component can
        // report stays the highest.
        level = level == std::numeric_limits<LONG>::max() ? level : level + 1;
        // A new key is stored with the current size, which is the index that the emplace_back
        // below gives the new function.
        const auto found = index.emplace(std::make_tuple(positive, zoom, level), m_Functions.size());
        if (found.second) {
            m_Functions.emplace_back();
            m_Functions.back().bPositive = positive;
            m_Functions.back().bZoom = zoom;
            m_Functions.back().nLevel = level;
        }
        // The pointer is taken after any emplace_back, because growing the vector may move its
        // elements.
        Function* function = &m_Functions[found.first->second];
        function->items.push_back(i);
        // Seconds become minutes; for example, 90 s is stored as 1.5.
        function->times.push_back(seconds / 60);
    }
    return hr;
}

const CAgilentIonTrapDataServerImpl::Function* CAgilentIonTrapDataServerImpl::Find(int injection, int function) const
{
    if (injection != 0 || function < 0 || function >= static_cast<int>(m_Functions.size()))
        return nullptr;
    return &m_Functions[static_cast<size_t>(function)];
}

int CAgilentIonTrapDataServerImpl::FunctionCount(int injection)
{
    return injection == 0 ? static_cast<int>(m_Functions.size()) : 0;
}

CString CAgilentIonTrapDataServerImpl::FunctionName(int injection, int function)
{
    const Function* f = Find(injection, function);
    ks::Bstr analysis;
    // The name needs the open component; without it the answer is empty.
    if (!f || !m_pAnalysis || FAILED(m_pAnalysis->get_Name(&analysis)))
        return CString();
    std::wstring name = analysis.str();
    name += f->bPositive ? L", + " : L", - ";
    if (f->bZoom)
        name += L"Zoom ";
    // Levels of 1 or less, which can come from negative reported levels, read "MS"; level 3 reads
    // "MS3".
    if (f->nLevel <= 1)
        name += L"MS";
    else if (f->nLevel == 2)
        name += L"MS/MS";
    else
        name += L"MS" + std::to_wstring(f->nLevel);
    return CString(name);
}

::FunctionType CAgilentIonTrapDataServerImpl::FunctionType(int injection, int function)
{
    const Function* f = Find(injection, function);
    // A level of 0 or less can only come from the component's own report.
    if (!f || f->nLevel <= 0)
        return FunctionTypeUnknown;
    if (f->nLevel == 1)
        return f->bZoom ? FunctionTypeZoomMS : FunctionTypeMS;
    return f->bZoom ? FunctionTypeZoomMSn : FunctionTypeMSn;
}

::FunctionMSMSType CAgilentIonTrapDataServerImpl::FunctionMSMSType(int injection, int function)
{
    const Function* f = Find(injection, function);
    return f && f->nLevel >= 2 ? FunctionMSMSTypePrecursor : FunctionMSMSTypeNone;
}

::FunctionPolarity CAgilentIonTrapDataServerImpl::FunctionPolarity(int injection, int function)
{
    const Function* f = Find(injection, function);
    if (!f)
        return FunctionPolarityUnknown;
    return f->bPositive ? FunctionPolarityPositive : FunctionPolarityNegative;
}

int CAgilentIonTrapDataServerImpl::MSOrder(int injection, int function)
{
    const Function* f = Find(injection, function);
    return f ? f->nLevel : 0;
}

int CAgilentIonTrapDataServerImpl::SpectrumCount(int injection, int function)
{
    const Function* f = Find(injection, function);
    return f ? static_cast<int>(f->items.size()) : 0;
}

HRESULT CAgilentIonTrapDataServerImpl::Spectrum(int injection, int function, int index, CMassSpectrum& spectrum)
{
    const Function* f = Find(injection, function);
    // An index outside the function's items is refused before the component is asked.
    if (!f || !m_pAnalysis || index < 0 || index >= static_cast<int>(f->items.size()))
        return E_FAIL;
    ks::ComPtr<IIonTrapSpectra> spectra;
    // The collection is fetched again for each call, and the item is looked up by its stored
    // 1-based number.
    HRESULT hr = Got(m_pAnalysis->get_Spectra(&spectra), spectra);
    ks::ComPtr<IIonTrapSpectrum> item;
    if (SUCCEEDED(hr))
        hr = Got(spectra->get_Item(f->items[static_cast<size_t>(index)], &item), item);
    ks::Variant masses, intensities;
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = item->GetData(1, &masses, &intensities, &count);
    // Both arrays must hold the count before it sizes the spectrum.
    if (SUCCEEDED(hr))
        hr = CheckVariantArray(&masses, count);
    if (SUCCEEDED(hr))
        hr = CheckVariantArray(&intensities, count);
    if (FAILED(hr))
        return hr;
    if (!spectrum.SetSize(count, false, false, false))
        return E_OUTOFMEMORY;
    if (FAILED(hr = VariantArrayToDoubles(&masses, count, spectrum.Masses())) ||
        FAILED(hr = VariantArrayToDoubles(&intensities, count, spectrum.Intensities())))
        return hr;
    double* y = spectrum.Intensities();
    // Each intensity goes through ClampToFloat in place after conversion.
    for (LONG i = 0; i < count; ++i)
        y[i] = ClampToFloat(y[i]);

    double seconds = 0;
    if (FAILED(hr = item->get_RetentionTime(&seconds)))
        return hr;
    // A single spectrum has no span, so its start and end are the same time.
    spectrum.SetStartRT(seconds / 60);
    spectrum.SetEndRT(seconds / 60);
    const LONG level = f->nLevel;
    spectrum.SetFunctionType(level == 1 ? FunctionTypeMS : FunctionTypeMSn);
    // The record's MS order is 16 bits: levels beyond stop at its ends.
    spectrum.SetMSOrder(static_cast<SHORT>(
        std::clamp<LONG>(level, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max())));
    spectrum.SetPrecursorMass(0);
    if (level > 1) {
        ks::Variant precursors;
        LONG n = 0;
        // The precursor array is checked against n before n sizes the buffer.
        if (FAILED(hr = item->GetPrecursors(&precursors, &n)) || FAILED(hr = CheckVariantArray(&precursors, n)))
            return hr;
        std::vector<double> values(static_cast<size_t>(n));
        if (FAILED(hr = VariantArrayToDoubles(&precursors, n, values.data())))
            return hr;
        for (LONG k = 0; k < n; ++k) {
            // Precursor k fills level k + 2: the first precursor belongs to level 2.
            spectrum.SetPrecursorMZ(k + 2, values[static_cast<size_t>(k)]);
            spectrum.SetPrecursorMZ2(k + 2, values[static_cast<size_t>(k)]);
        }
        if (n > 0)
            spectrum.SetPrecursorMass(values.back());
    }
    // Scan numbers are 1-based within the function, not item numbers of the component.
    spectrum.SetFirstScan(index + 1);
    spectrum.SetLastScan(index + 1);
    spectrum.SetPolarity(f->bPositive ? FunctionPolarityPositive : FunctionPolarityNegative);
    spectrum.SetCentroid(false);
    spectrum.Invalidate();
    return S_OK;
}

int CAgilentIonTrapDataServerImpl::SpectrumIndexByRT(int injection, int function, double retentionTime,
                                                     FunctionRTProximity proximity)
{
    const Function* f = Find(injection, function);
    // A missing function gives -1; otherwise the search runs over the function's times in minutes.
    return f ? FindIndexByRetentionTime(f->times, retentionTime, proximity) : -1;
}

int CAgilentIonTrapDataServerImpl::TraceCount(int injection)
{
    // Traces do not depend on the functions and come only from the trace list.
    return m_Traces.Count(injection);
}

CString CAgilentIonTrapDataServerImpl::TraceName(int injection, int trace)
{
    return CString(m_Traces.Name(injection, trace));
}

HRESULT CAgilentIonTrapDataServerImpl::Trace(int injection, int trace, CChromatogram& chromatogram)
{
    return m_Traces.Load(injection, trace, chromatogram);
}
