/*
 * Serves a run description file as a dataset: the file is read whole with a size cap, parsed by
 * tindrelrun::parseRun into m_run, and every accessor then indexes the injections, functions and
 * traces of that parsed run. Open has to succeed before the accessors return anything but their
 * defaults. Each accessor checks its indices first and answers an out-of-range one with an empty
 * string, 0, -1 or E_FAIL. Spectra and traces are computed by tindrelrun on each call from the
 * parsed description. IsValidDataset only checks the extension and the first line, without
 * parsing.
 */
#include "rundataserver.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "ksfiles.h"
#include "ksfilestat.h"

namespace {

// Run descriptions are small; a larger file is refused before it is read.
const size_t kMaxFileSize = 16u << 20;

// Fails with a message in error when the file cannot be opened or read. The descriptor is closed
// whether or not the read succeeds, and an EFBIG result from the capped read becomes "file too
// large".
bool ReadWholeFile(const std::wstring& path, std::string& text, std::string& error)
{
    const int fd = ks::openRegularFile(FileSystemPath(path));
    if (fd < 0) {
        error = "cannot open the file";
        return false;
    }
    const int err = ks::readWholeFile(fd, kMaxFileSize, text);
    ::close(fd);
    if (err)
        error = err == EFBIG ? "file too large" : "cannot read the file";
    return err == 0;
}

// Only ASCII capitals are folded, so "DATA.RUN" and "data.Run" both pass. A path shorter than four
// characters can never end in ".run".
bool HasRunExtension(const std::wstring& p)
{
    if (p.size() < 4)
        return false;
    std::wstring tail = p.substr(p.size() - 4);
    for (wchar_t& c : tail)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return tail == L".run";
}

}  // namespace

bool LoadRunFile(const std::wstring& path, tindrelrun::Run& run, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, text, error))
        return false;
    tindrelrun::ParseError parseError;
    if (!tindrelrun::parseRun(text, run, parseError)) {
        error = parseError.line > 0 ? "line " + std::to_string(parseError.line) + ": " + parseError.reason
                                    : parseError.reason;
        return false;
    }
    return true;
}

CString CRunDataServerImpl::DatasetType()
{
    return CString(L"KSTindrelTestProvider");
}

bool CRunDataServerImpl::IsValidDataset(const CString& path)
{
    if (!HasRunExtension(path.str()))
        return false;
    std::FILE* f = ks::openRegularFileStream(FileSystemPath(path.str()));
    if (!f)
        return false;
    // The buffer holds one byte past the signature so the character after it can be checked. A
    // first line that merely starts with the signature followed by more text is refused; end of
    // file, '\n' or '\r' right after the signature are accepted.
    char line[sizeof tindrelrun::kRunSignature + 1] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const size_t signature = sizeof tindrelrun::kRunSignature - 1;
    return n >= signature && std::string(line, signature) == tindrelrun::kRunSignature &&
           (n == signature || line[signature] == '\n' || line[signature] == '\r');
}

HRESULT CRunDataServerImpl::Open(const CString& path)
{
    // Close runs first, so after a failed load m_open stays false and m_error holds the message
    // from LoadRunFile.
    Close();
    if (!LoadRunFile(path.str(), m_run, m_error))
        return E_FAIL;
    m_open = true;
    return S_OK;
}

HRESULT CRunDataServerImpl::Close()
{
    // Assigning a fresh Run discards everything parsed by the last Open; the accessors then read
    // this reset run.
    m_run = tindrelrun::Run();
    m_open = false;
    return S_OK;
}

const tindrelrun::Function* CRunDataServerImpl::FindFunction(int injection, int function) const
{
    // The negative test comes before the cast to size_t, so a negative index cannot wrap into a
    // huge valid-looking one.
    if (injection < 0 || static_cast<size_t>(injection) >= m_run.injections.size())
        return nullptr;
    const auto& functions = m_run.injections[static_cast<size_t>(injection)].functions;
    if (function < 0 || static_cast<size_t>(function) >= functions.size())
        return nullptr;
    return &functions[static_cast<size_t>(function)];
}

const tindrelrun::Trace* CRunDataServerImpl::FindTrace(int injection, int trace) const
{
    if (injection < 0 || static_cast<size_t>(injection) >= m_run.injections.size())
        return nullptr;
    const auto& traces = m_run.injections[static_cast<size_t>(injection)].traces;
    if (trace < 0 || static_cast<size_t>(trace) >= traces.size())
        return nullptr;
    return &traces[static_cast<size_t>(trace)];
}

int CRunDataServerImpl::InjectionCount()
{
    return static_cast<int>(m_run.injections.size());
}

int CRunDataServerImpl::InjectionCountFromPath(const CString& path)
{
    tindrelrun::Run run;
    std::string error;
    // Parses into a local Run, so the dataset that is open is left untouched. Any read or parse
    // failure yields 0, the same as a run without injections.
    return LoadRunFile(path.str(), run, error) ? static_cast<int>(run.injections.size()) : 0;
}

CString CRunDataServerImpl::InjectionName(int injection)
{
    if (injection < 0 || static_cast<size_t>(injection) >= m_run.injections.size())
        return CString();
    return CString(m_run.injections[static_cast<size_t>(injection)].name.c_str());
}

int CRunDataServerImpl::FunctionCount(int injection)
{
    if (injection < 0 || static_cast<size_t>(injection) >= m_run.injections.size())
        return 0;
    return static_cast<int>(m_run.injections[static_cast<size_t>(injection)].functions.size());
}

CString CRunDataServerImpl::FunctionName(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    return f ? CString(f->name.c_str()) : CString();
}

::FunctionType CRunDataServerImpl::FunctionType(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    return f ? static_cast<::FunctionType>(f->type) : FunctionTypeUnknown;
}

::FunctionMSMSType CRunDataServerImpl::FunctionMSMSType(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    return f ? static_cast<::FunctionMSMSType>(f->msmsType) : FunctionMSMSTypeNone;
}

::FunctionPolarity CRunDataServerImpl::FunctionPolarity(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    return f ? static_cast<::FunctionPolarity>(f->polarity) : FunctionPolarityUnknown;
}

int CRunDataServerImpl::MSOrder(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    return f ? f->order : 0;
}

int CRunDataServerImpl::SpectrumCount(int injection, int function)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    // Spectrum bounds its index by f->scans, not by the count reported here.
    return f ? f->reportedScans() : 0;
}

HRESULT CRunDataServerImpl::Spectrum(int injection, int function, int index, CMassSpectrum& spectrum)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    if (!f || index < 0 || index >= f->scans)
        return E_FAIL;
    std::vector<double> mz, intensity;
    tindrelrun::computeSpectrum(m_run, injection, function, index, mz, intensity);
    // The spectrum is sized before the loop so that MassAt and IntensityAt address existing
    // points.
    if (!spectrum.SetSize(static_cast<LONG>(mz.size()), false, false, false))
        return E_OUTOFMEMORY;
    for (size_t k = 0; k < mz.size(); ++k) {
        spectrum.MassAt(static_cast<LONG>(k)) = mz[k];
        spectrum.IntensityAt(static_cast<LONG>(k)) = intensity[k];
    }
    const double t = tindrelrun::scanTime(*f, index);
    // Scan numbers are 1-based: index 0 is titled "Scan 1" and gets first and last scan 1. Start
    // and end RT are both the one scan time.
    spectrum.SetTitle(L"Scan " + std::to_wstring(index + 1));
    spectrum.SetCentroid(!f->profile);
    spectrum.SetMSOrder(static_cast<SHORT>(f->order));
    // For MS1 the precursor mass is 0. For order 3, levels 2 and 3 both get the same f->precursor.
    spectrum.SetPrecursorMass(f->order >= 2 ? f->precursor : 0);
    for (LONG level = 2; level <= f->order; ++level)
        spectrum.SetPrecursorMZ(level, f->precursor);
    spectrum.SetPolarity(f->polarity);
    spectrum.SetFunctionType(f->type);
    spectrum.SetStartRT(t);
    spectrum.SetEndRT(t);
    spectrum.SetFirstScan(index + 1);
    spectrum.SetLastScan(index + 1);
    return S_OK;
}

int CRunDataServerImpl::SpectrumIndexByRT(int injection, int function, double retentionTime,
                                          FunctionRTProximity proximity)
{
    const tindrelrun::Function* f = FindFunction(injection, function);
    if (!f)
        return -1;
    // The times of all scans are rebuilt on each call, and FindIndexByRetentionTime picks one
    // according to proximity. -1 is returned for an unknown injection or function.
    std::vector<double> times(static_cast<size_t>(f->scans));
    for (int i = 0; i < f->scans; ++i)
        times[static_cast<size_t>(i)] = tindrelrun::scanTime(*f, i);
    return FindIndexByRetentionTime(times, retentionTime, proximity);
}

int CRunDataServerImpl::TraceCount(int injection)
{
    if (injection < 0 || static_cast<size_t>(injection) >= m_run.injections.size())
        return 0;
    return static_cast<int>(m_run.injections[static_cast<size_t>(injection)].traces.size());
}

CString CRunDataServerImpl::TraceName(int injection, int trace)
{
    const tindrelrun::Trace* t = FindTrace(injection, trace);
    return t ? CString(t->name.c_str()) : CString();
}

HRESULT CRunDataServerImpl::Trace(int injection, int trace, CChromatogram& chromatogram)
{
    const tindrelrun::Trace* t = FindTrace(injection, trace);
    if (!t)
        return E_FAIL;
    std::vector<double> times, intensity;
    tindrelrun::computeTrace(*t, times, intensity);
    // The chromatogram is sized to the number of times before both arrays are copied in.
    if (!chromatogram.SetSize(static_cast<LONG>(times.size())))
        return E_OUTOFMEMORY;
    chromatogram.SetTimes(times.data());
    chromatogram.SetIntensities(intensity.data());
    chromatogram.SetName(t->name);
    return S_OK;
}
