/*
 * Reads a run through seven COM classes that the constructor creates once: a checker, header,
 * function info, analog, chromatogram, spectrum and scan stats. Open resets all state and tries
 * the path as given, then with ".raw" appended. It then reads the header text, keeps one record
 * per selectable function that is not diode-array, sets diode-array functions and analog channels
 * aside as traces, and marks the reader open. Later calls choose a current record by its 1-based
 * position or by its function number, and read spectra and chromatograms for it; a failed choice
 * closes the reader. A class call counts as successful only when its HRESULT succeeds and its
 * status out value is not negative.
 */
#include "masslynxdataio.h"

#include <algorithm>
#include <limits>

#include "ksactivation.h"
#include "masslynxformat.h"
#include "variantarray.h"

namespace {

// A class's answer: a failure code or a negative status is a failure. The
// status is taken by reference: it is an out argument of the call that
// makes hr, and the order in which arguments are evaluated is unspecified.
bool Succeeded(HRESULT hr, const LONG& status)
{
    // For example, S_OK with a status of -1 is a failure.
    return SUCCEEDED(hr) && status >= 0;
}

// Fills one class slot; a failed creation leaves the slot empty, so HasClasses reports it.
template <class I>
void CreateClass(REFCLSID clsid, ks::ComPtr<I>& slot)
{
    // A class that cannot be created leaves its slot empty.
    if (FAILED(CoCreateInstance(clsid, nullptr, KS_MASSLYNX_CLASS_CONTEXT, KS_IID(I), slot.out())))
        slot.reset();
}

}  // namespace

// Every class is created up front; if any one is missing, HasClasses is false and each Open fails.
CMassLynxDataIO::CMassLynxDataIO()
{
    CreateClass(CLSID_MassLynxRawCheck, m_pRawCheck);
    CreateClass(CLSID_MassLynxHeader, m_pHeader);
    CreateClass(CLSID_MassLynxFunctionInfo, m_pFunctionInfo);
    CreateClass(CLSID_MassLynxAnalog, m_pAnalog);
    CreateClass(CLSID_MassLynxChromatogram, m_pChromatogram);
    CreateClass(CLSID_MassLynxSpectrum, m_pSpectrum);
    CreateClass(CLSID_MassLynxScanStats, m_pScanStats);
}

CMassLynxDataIO::~CMassLynxDataIO() = default;

// All seven classes are required, even ones that a given run will not use.
bool CMassLynxDataIO::HasClasses() const
{
    return m_pRawCheck && m_pHeader && m_pFunctionInfo && m_pAnalog && m_pChromatogram && m_pSpectrum &&
           m_pScanStats;
}

// Returns the reader to its closed, empty state; each failing step of Open calls it, so a failed
// open leaves nothing half read.
void CMassLynxDataIO::Reset()
{
    m_strPath.clear();
    m_bOpen = false;
    m_strHeader.clear();
    m_strDataSource.clear();
    m_nFunctions = 0;
    m_nAnalog = 0;
    m_nDiodeArray = 0;
    m_nTraces = 0;
    m_nCurrent = 0;
    m_Records.clear();
    m_DiodeArray.clear();
}

bool CMassLynxDataIO::Check(const std::wstring& path)
{
    // The status starts at -1, so a call that does not write it counts as a failure.
    LONG status = -1;
    return m_pRawCheck && Succeeded(m_pRawCheck->Check(ks::Bstr(path), &status), status);
}

// Rebuilds the records from the run. A function whose Select fails is skipped, while a failed
// GetFunction aborts the whole read. Diode-array functions are kept apart by their number. For a
// count of 3 where function 2 is diode-array, the records hold numbers {1, 3} and the diode list
// {2}. Records stay in ascending number order, which SelectFunctionNumber relies on.
bool CMassLynxDataIO::ReadFunctions()
{
    const ks::Bstr path(m_strPath);
    LONG count = 0;
    HRESULT hr = m_pFunctionInfo->GetFunctionCount(path, &count);
    // The count is passed as the status, so a negative count also fails.
    if (!Succeeded(hr, count))
        return false;
    m_Records.clear();
    m_DiodeArray.clear();
    // The header is read once for every function's ionisation.
    const CMassLynxIonisationIndex ionisation(m_strHeader);
    // Records grow with the functions that select: the count sizes nothing.
    for (LONG n = 1; n <= count; ++n) {
        LONG status = -1;
        if (!Succeeded(m_pFunctionInfo->Select(path, n, &status), status))
            continue;
        ks::Bstr typeName;
        LONG scans = 0;
        double value = 0;
        // The scan count is passed as the status, so a negative count aborts the read.
        if (!Succeeded(m_pFunctionInfo->GetFunction(&typeName, &scans, &value), scans))
            return false;
        const MassLynxFunctionType& type = FindMassLynxFunctionType(typeName.str());
        if (type.diodeArray) {
            m_DiodeArray.push_back(n);
            continue;
        }
        MassLynxFunctionRecord r;
        r.number = n;
        r.scanCount = scans;
        r.value = value;
        r.functionType = type.functionType;
        r.msmsType = type.msmsType;
        // Fills the ionisation text and polarity of function n from the header read above.
        ionisation.Find(n, r.ionisation, r.polarity);
        m_Records.push_back(std::move(r));
    }
    return true;
}

bool CMassLynxDataIO::Open(const std::wstring& path)
{
    Reset();
    if (!HasClasses())
        return false;
    m_strPath = path;
    // On success m_strPath keeps whichever form worked, and every later read uses it.
    if (!Check(m_strPath)) {
        m_strPath += L".raw";
        if (!Check(m_strPath)) {
            m_strPath.clear();
            return false;
        }
    }
    const ks::Bstr bpath(m_strPath);
    LONG status = -1;
    // A run without a header file reads on (status -1); one whose header
    // cannot be read does not: every function would be named without its
    // ionisation, as if the header had none.
    const HRESULT headerRead = m_pHeader->Read(bpath, &status);
    // Only a failing HRESULT stops the open; success with a negative status means the run has no
    // header and leaves the header empty.
    if (FAILED(headerRead)) {
        Reset();
        return false;
    }
    if (Succeeded(headerRead, status)) {
        ks::Bstr text;
        if (FAILED(m_pHeader->get_Text(&text))) {
            Reset();
            return false;
        }
        // The header is a text: it ends at a zero character.
        const std::wstring header = text.str();
        // For "abc\0def" this keeps "abc"; text with no zero character is kept whole, since find
        // then returns npos.
        m_strHeader = header.substr(0, header.find(L'\0'));
    }
    if (!ReadFunctions()) {
        Reset();
        return false;
    }
    // The count is of the kept records, so skipped and diode-array functions are not included.
    m_nFunctions = static_cast<LONG>(m_Records.size());
    // Position 1 is set even when there are no records; Current then returns null because 1
    // exceeds a size of 0.
    m_nCurrent = 1;
    m_nDiodeArray = static_cast<LONG>(m_DiodeArray.size());
    m_nAnalog = 0;
    status = -1;
    // Likewise a run without analog data reads on; one whose analog data
    // cannot be read would be shown without its traces.
    const HRESULT analogRead = m_pAnalog->Read(bpath, &status);
    if (FAILED(analogRead)) {
        Reset();
        return false;
    }
    if (Succeeded(analogRead, status)) {
        LONG channels = 0;
        // The channels are checked against the diode-array count so that the sum below cannot
        // overflow a LONG; a negative channel count fails as a status.
        if (!Succeeded(m_pAnalog->get_ChannelCount(&channels), channels) ||
            channels > std::numeric_limits<LONG>::max() - m_nDiodeArray) {
            Reset();
            return false;
        }
        m_nAnalog = channels;
    }
    // Traces are numbered with the analog channels first, then the diode-array functions.
    m_nTraces = m_nAnalog + m_nDiodeArray;
    // The data source names the first record's function number, or 1 when there are no records.
    m_strDataSource = MakeMassLynxDataSource(m_strPath, m_Records.empty() ? 1 : m_Records.front().number);
    m_bOpen = true;
    return true;
}

// Parses a data source into a path and a function number; the scan text is ignored here. A
// function number with no record closes the reader through SelectFunction(0).
bool CMassLynxDataIO::OpenDataSource(const std::wstring& dataSource)
{
    std::wstring path;
    std::wstring scanText;
    LONG function = 0;
    if (!ParseMassLynxDataSource(dataSource, path, function, scanText))
        return false;
    return Open(path) && SelectFunctionNumber(function);
}

bool CMassLynxDataIO::IsValidFunctionScan(LONG f, LONG s) const
{
    // f is a 1-based position among the records, not a function number; s runs from 1 to that
    // record's scan count.
    return m_bOpen && f >= 1 && f <= m_nFunctions && s >= 1 && s <= m_Records[static_cast<size_t>(f - 1)].scanCount;
}

// Makes position f current and points the data source at its record's number. Any other f,
// including 0, closes the reader, although the records remain.
bool CMassLynxDataIO::SelectFunction(LONG f)
{
    // Only the function must exist: one without scans still has a name,
    // a type and a count of 0.
    if (m_bOpen && f >= 1 && f <= m_nFunctions) {
        m_nCurrent = f;
        m_strDataSource = MakeMassLynxDataSource(m_strPath, m_Records[static_cast<size_t>(f - 1)].number);
        return true;
    }
    m_bOpen = false;
    m_strPath.clear();
    m_nCurrent = 0;
    return false;
}

// With records {1, 3}, number 3 selects position 2. Number 2 makes lower_bound stop at 3, the
// numbers differ, and the reader is closed.
bool CMassLynxDataIO::SelectFunctionNumber(LONG number)
{
    // Records are in function order: a binary search finds the number.
    const auto at = std::lower_bound(m_Records.begin(), m_Records.end(), number,
                                     [](const MassLynxFunctionRecord& r, LONG n) { return r.number < n; });
    if (at == m_Records.end() || at->number != number)
        return SelectFunction(0);
    return SelectFunction(static_cast<LONG>(at - m_Records.begin()) + 1);
}

// Bounds-checks against the records rather than m_bOpen, so a reader closed by a failed selection,
// with position 0, yields null.
const MassLynxFunctionRecord* CMassLynxDataIO::Current() const
{
    if (m_nCurrent < 1 || static_cast<size_t>(m_nCurrent) > m_Records.size())
        return nullptr;
    return &m_Records[static_cast<size_t>(m_nCurrent - 1)];
}

LONG CMassLynxDataIO::GetFunctionType() const
{
    const MassLynxFunctionRecord* r = Current();
    return r ? r->functionType : 0;
}

LONG CMassLynxDataIO::GetFunctionMSMSType() const
{
    const MassLynxFunctionRecord* r = Current();
    return r ? r->msmsType : 0;
}

LONG CMassLynxDataIO::GetScanCount() const
{
    const MassLynxFunctionRecord* r = Current();
    return r ? r->scanCount : 0;
}

LONG CMassLynxDataIO::GetFunctionPolarity() const
{
    const MassLynxFunctionRecord* r = Current();
    if (!r)
        return 0;
    // Any polarity other than 1 is reported as 2.
    return r->polarity != 1 ? 2 : 1;
}

std::wstring CMassLynxDataIO::GetFunctionName() const
{
    const MassLynxFunctionRecord* r = Current();
    if (!r)
        return std::wstring();
    // An ionisation "X" with polarity 1 gives "X (+)"; any other polarity gets " (-)".
    return r->ionisation + (r->polarity == 1 ? L" (+)" : L" (-)");
}

bool CMassLynxDataIO::ReadArrays(HRESULT hr, LONG count, const VARIANT& x, const VARIANT& y,
                                 std::vector<double>& xs, std::vector<double>& ys)
{
    // Both arrays must back the count before it sizes anything.
    if (FAILED(hr) || FAILED(CheckVariantArray(&x, count)) || FAILED(CheckVariantArray(&y, count)))
        return false;
    xs.resize(static_cast<size_t>(count));
    ys.resize(static_cast<size_t>(count));
    return SUCCEEDED(VariantArrayToDoubles(&x, count, xs.data())) &&
           SUCCEEDED(VariantArrayToDoubles(&y, count, ys.data()));
}

bool CMassLynxDataIO::ReadSpectrum(LONG scan, CMassSpectrum& spectrum)
{
    const MassLynxFunctionRecord* r = Current();
    // The scan is checked against the current record before either class is asked.
    if (!r || !IsValidFunctionScan(m_nCurrent, scan) || !m_pScanStats || !m_pSpectrum)
        return false;
    const ks::Bstr path(m_strPath);
    LONG status = -1;
    // Both classes are asked with the record's function number, not its position.
    if (!Succeeded(m_pScanStats->Read(path, r->number, 0, scan, &status), status))
        return false;
    status = -1;
    if (!Succeeded(m_pSpectrum->Read(path, r->number, 0, scan, &status), status))
        return false;
    LONG count = 0;
    ks::Variant masses, intensities;
    std::vector<double> x, y;
    // The count is an out argument: the call comes first.
    const HRESULT hr = m_pSpectrum->GetData(&count, &masses, &intensities);
    if (!ReadArrays(hr, count, masses, intensities, x, y))
        return false;
    float minutes = 0;
    LONG continuum = 0;
    if (FAILED(m_pScanStats->GetStats(&minutes, &continuum)))
        return false;
    // The first `first` points are dropped: with a count of 5 and a first of 2, three points are
    // copied, starting at index 2.
    const LONG first = FirstRisingPoint(x.data(), count);
    const LONG n = count - first;
    if (!spectrum.SetSize(n, false, false, false))
        return false;
    for (LONG i = 0; i < n; ++i) {
        spectrum.MassAt(i) = x[static_cast<size_t>(first + i)];
        spectrum.IntensityAt(i) = y[static_cast<size_t>(first + i)];
    }
    // Kept after the return, so it holds the time of the most recently read spectrum.
    m_fScanTime = minutes;
    spectrum.SetStartRT(minutes);
    spectrum.SetEndRT(minutes);
    // A continuum flag of 0 marks the spectrum as centroided.
    spectrum.SetCentroid(continuum == 0);
    spectrum.SetFirstScan(scan);
    spectrum.SetLastScan(scan);
    // The same mapping as GetFunctionPolarity: 1 stays 1, and anything else becomes 2.
    spectrum.SetPolarity(r->polarity == 1 ? 1 : 2);
    spectrum.Invalidate();
    return true;
}

// Reads the chromatogram named name for a function number. It needs an open reader, and an empty
// result counts as a failure.
bool CMassLynxDataIO::ReadChromatogram(const std::wstring& name, LONG function, CChromatogram& chromatogram)
{
    if (!m_bOpen || !m_pChromatogram)
        return false;
    LONG status = -1;
    if (!Succeeded(m_pChromatogram->Read(ks::Bstr(m_strPath), function, 0, 0.0, 0.0, 0, ks::Bstr(name), &status),
                   status))
        return false;
    LONG count = 0;
    ks::Variant times, intensities;
    const HRESULT hr = m_pChromatogram->GetData(&count, &times, &intensities);
    std::vector<double> t, y;
    // A count below 1 is rejected before it sizes any vector.
    if (FAILED(hr) || count < 1 || !ReadArrays(hr, count, times, intensities, t, y))
        return false;
    if (!chromatogram.SetSize(count))
        return false;
    chromatogram.SetTimes(t.data());
    chromatogram.SetIntensities(y.data());
    chromatogram.SetName(name);
    return true;
}

bool CMassLynxDataIO::ReadTIC(CChromatogram& chromatogram)
{
    const MassLynxFunctionRecord* r = Current();
    return r && ReadChromatogram(L"TIC", r->number, chromatogram);
}

// n is 1-based. With 2 analog channels and diode list {2}, traces 1 and 2 are "An1" and "An2", and
// trace 3 is the TIC of function 2.
bool CMassLynxDataIO::ReadTrace(LONG n, CChromatogram& chromatogram)
{
    if (n >= 1 && n <= m_nAnalog) {
        // A run without MS functions still has function 1 to ask.
        const MassLynxFunctionRecord* r = Current();
        return ReadChromatogram(L"An" + std::to_wstring(n), r ? r->number : 1, chromatogram);
    }
    if (n > m_nAnalog && n <= m_nTraces)
        return ReadChromatogram(L"TIC", m_DiodeArray[static_cast<size_t>(n - m_nAnalog - 1)], chromatogram);
    return false;
}

// Reopens the run named by the data source, which replaces whatever was open before. functionName
// is written only when the whole read succeeds.
bool CMassLynxDataIO::ReadSpectrumFromDataSource(const std::wstring& dataSource, const std::wstring& scanText,
                                                 CMassSpectrum& spectrum, std::wstring& functionName)
{
    std::wstring path;
    std::wstring embedded;
    LONG function = 0;
    LONG scan = 0;
    if (!ParseMassLynxDataSource(dataSource, path, function, embedded) || !ParseScanText(scanText, scan))
        return false;
    if (!Open(path) || !SelectFunctionNumber(function) || !ReadSpectrum(scan, spectrum))
        return false;
    functionName = GetFunctionName();
    return true;
}
