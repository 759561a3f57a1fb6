/*
 * Serves an MSD data folder as one injection whose functions are the MSD files 1 to kMaxFiles,
 * each held in its own CMSDFile slot. m_Functions maps each function index to its slot, so a
 * missing file leaves no gap: files 1 and 3 give function 0 as slot 0 and function 1 as slot 2.
 * Every query passes through File, which also requires the slot to be open. Chromatograms come
 * from the directory entries; spectra come from each file's ReadSpectrum.
 */
#include "lcmsddataserver.h"

#include <new>

CLCMSDDataServerImpl::CLCMSDDataServerImpl() = default;

CLCMSDDataServerImpl::~CLCMSDDataServerImpl() = default;

CString CLCMSDDataServerImpl::DatasetType()
{
    return CString(L"KSLCMSDProvider");
}

bool CLCMSDDataServerImpl::IsValidDataset(const CString& path)
{
    return IsMSDDataset(path.str());
}

HRESULT CLCMSDDataServerImpl::Open(const CString& path)
{
    Close();
    // File 1 is required, and its own failure is the answer.
    const HRESULT first = m_Files[0].Open(path.str(), 1);
    if (FAILED(first))
        return first;
    m_Functions.push_back(0);
    // Files 2 onward are optional: slot n - 1 is tried for each.
    for (int n = 2; n <= kMaxFiles; ++n) {
        const HRESULT hr = m_Files[n - 1].Open(path.str(), n);
        // A file that is there but may not be read fails the run (its file
        // named in the note) rather than opening it without that function.
        if (hr == E_INVALIDARG) {
            Close();
            return E_FAIL;
        }
        // Any other failure, such as a missing file, leaves that function out without failing the
        // run.
        if (SUCCEEDED(hr))
            m_Functions.push_back(n - 1);
    }
    try {
        // Traces are listed last; their failure, or an allocation failure, closes everything
        // opened so far.
        const HRESULT traces = m_Traces.Build(path.str());
        if (FAILED(traces))
            Close();
        return traces;
    } catch (const std::bad_alloc&) {
        Close();
        return E_OUTOFMEMORY;
    }
}

HRESULT CLCMSDDataServerImpl::Close()
{
    // Every slot is closed, including those that never opened.
    for (CMSDFile& file : m_Files)
        file.Close();
    m_Functions.clear();
    m_Traces.Clear();
    return S_OK;
}

CMSDFile* CLCMSDDataServerImpl::File(int injection, int function)
{
    if (injection != 0 || function < 0 || function >= static_cast<int>(m_Functions.size()))
        return nullptr;
    CMSDFile& file = m_Files[m_Functions[static_cast<size_t>(function)]];
    // A slot that is not open gives no file, like an index that does not exist.
    return file.IsOpen() ? &file : nullptr;
}

int CLCMSDDataServerImpl::FunctionCount(int injection)
{
    return injection == 0 ? static_cast<int>(m_Functions.size()) : 0;
}

CString CLCMSDDataServerImpl::FunctionName(int injection, int function)
{
    const CMSDFile* file = File(injection, function);
    if (!file)
        return CString(L"Unknown");
    CString name;
    // Names are 1-based: function 0 is "Function 1".
    if (file->SampleName().empty())
        name.Format(L"Function %d", function + 1);
    else
        name.Format(L"Function %d (%ls)", function + 1, file->SampleName().c_str());
    return name;
}

::FunctionType CLCMSDDataServerImpl::FunctionType(int, int)
{
    return FunctionTypeMS;
}

::FunctionPolarity CLCMSDDataServerImpl::FunctionPolarity(int injection, int function)
{
    const CMSDFile* file = File(injection, function);
    // A missing function reports positive.
    return file ? file->Polarity() : FunctionPolarityPositive;
}

int CLCMSDDataServerImpl::SpectrumCount(int injection, int function)
{
    const CMSDFile* file = File(injection, function);
    return file ? file->ScanCount() : 0;
}

HRESULT CLCMSDDataServerImpl::Chromatogram(Measure measure, int injection, int function,
                                           CChromatogram& chromatogram)
{
    const CMSDFile* file = File(injection, function);
    // A missing function is read through an empty list, so the chromatogram is sized to 0 points.
    const std::vector<MSDScanEntry> none;
    const std::vector<MSDScanEntry>& entries = file ? file->Entries() : none;
    try {
        if (!chromatogram.SetSize(static_cast<LONG>(entries.size())))
            return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        chromatogram.SetTime(static_cast<LONG>(i), entries[i].dRetentionTime);
        // Totals come from the directory and exist for every scan; the base peak is taken from the
        // scan's entry.
        chromatogram.SetIntensity(static_cast<LONG>(i), measure == Measure::BasePeak
                                                            ? entries[i].dBasePeakAbundance
                                                            : entries[i].dTotalAbundance);
    }
    return S_OK;
}

HRESULT CLCMSDDataServerImpl::BPC(bool, int injection, int function, CChromatogram& chromatogram)
{
    // The bool argument is not used by either chromatogram.
    return Chromatogram(Measure::BasePeak, injection, function, chromatogram);
}

HRESULT CLCMSDDataServerImpl::TIC(bool, int injection, int function, CChromatogram& chromatogram)
{
    return Chromatogram(Measure::Total, injection, function, chromatogram);
}

HRESULT CLCMSDDataServerImpl::Spectrum(int injection, int function, int index, CMassSpectrum& spectrum)
{
    CMSDFile* file = File(injection, function);
    // An unreadable scan, or an index out of range, gives E_FAIL.
    if (!file || !file->ReadSpectrum(index, spectrum))
        return E_FAIL;
    spectrum.SetFunctionType(FunctionType(injection, function));
    // Every function here is full-scan MS, so the order is always 1.
    spectrum.SetMSOrder(1);
    spectrum.Invalidate();
    return S_OK;
}

int CLCMSDDataServerImpl::SpectrumIndexByRT(int injection, int function, double retentionTime,
                                            FunctionRTProximity proximity)
{
    const CMSDFile* file = File(injection, function);
    return file ? file->IndexByRT(retentionTime, proximity) : -1;
}

int CLCMSDDataServerImpl::TraceCount(int injection)
{
    return m_Traces.Count(injection);
}

CString CLCMSDDataServerImpl::TraceName(int injection, int trace)
{
    return CString(m_Traces.Name(injection, trace));
}

HRESULT CLCMSDDataServerImpl::Trace(int injection, int trace, CChromatogram& chromatogram)
{
    return m_Traces.Load(injection, trace, chromatogram);
}
