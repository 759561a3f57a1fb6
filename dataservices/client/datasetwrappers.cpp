/*
 * Holds COM readers, writers and MS datasets in copyable C++ wrappers, each keeping one reference
 * to its interface and sharing it on copy or assignment. Readers make the path in a data source
 * absolute before calling the provider; writers pass the source as given. Methods taking an
 * IDispatch* consume one reference of the caller's object. The "Direct" variants instead hand the
 * provider the address of a CKSMassSpectrum to fill. Dataset getters raise COM error exceptions on
 * failure, while readers and writers report failure by returning false.
 */
#include "ksdataservices.h"

#include "kscomerror.h"
#include "kscomptr.h"
#include "ksfiles.h"

#include <algorithm>

namespace {

template <class I>
void AddRefIf(I* p)
{
    if (p)
        p->AddRef();
}

template <class I>
void ReleaseIf(I* p)
{
    if (p)
        p->Release();
}

// Shares other's interface with a reference of its own.
template <class I>
void Share(I*& held, I* other)
{
    // Sharing the same pointer again is a no-op; otherwise other is AddRef'd before held is
    // released, so releasing held cannot free an object that other only reaches through it.
    if (other == held)
        return;
    AddRefIf(other);
    ReleaseIf(held);
    held = other;
}

ULONG_PTR AddressOf(CKSMassSpectrum& spectrum)
{
    // The provider receives the object's address as an integer rather than an interface pointer,
    // so no reference counting applies.
    return reinterpret_cast<ULONG_PTR>(&spectrum);
}

std::wstring TextOrEmpty(HRESULT hr, const ks::Bstr& text)
{
    // Any failure, including E_POINTER when no interface is held, gives an empty string rather
    // than partial text.
    return SUCCEEDED(hr) ? text.str() : std::wstring();
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The data source with its path made absolute (ks::absolutePath), as a
// host's dialogs give paths: a reader may take the folders above a path
// for its dataset, which a bare name has none of. The path is what
// ExtractPathFromSpec answers: the text between the first ";" and the
// next (the blanks around it kept), or the whole source when it holds no
// ";" (a plain path, as the text provider takes).
std::wstring WithAbsolutePath(const std::wstring& source)
{
    // Example: "MS; run.d; x" has its first ";" at 2, the path is trimmed to "run.d" at 4..9, and
    // the result is "MS; " + absolute("run.d") + "; x". A leading ";" or a path of only blanks
    // returns the source unchanged.
    const size_t semicolon = source.find(L';');
    if (semicolon == std::wstring::npos)
        return ks::absolutePath(source);
    if (semicolon == 0)
        return source;
    size_t from = semicolon + 1;
    size_t to = std::min(source.find(L';', from), source.size());
    while (from < to && IsBlank(source[from]))
        ++from;
    while (to > from && IsBlank(source[to - 1]))
        --to;
    if (from == to)
        return source;
    return source.substr(0, from) + ks::absolutePath(source.substr(from, to - from)) + source.substr(to);
}

}  // namespace

// ---------------------------------------------------------------------------
// CKSMSDataset

CKSMSDataset::CKSMSDataset(IKSMSDataset2* dataset) : m_pDataset(dataset) {}

CKSMSDataset::CKSMSDataset(const CKSMSDataset& other) : m_pDataset(other.m_pDataset)
{
    // The constructor taking IKSMSDataset2* adopts the caller's reference without adding one; only
    // copies AddRef.
    AddRefIf(m_pDataset);
}

CKSMSDataset::~CKSMSDataset()
{
    ReleaseIf(m_pDataset);
}

CKSMSDataset& CKSMSDataset::operator=(const CKSMSDataset& other)
{
    Share(m_pDataset, other.m_pDataset);
    return *this;
}

CKSMSDataset& CKSMSDataset::operator=(IKSMSDataset2* dataset)
{
    Share(m_pDataset, dataset);
    return *this;
}

CKSMSDataset& CKSMSDataset::operator=(IKSMSDataset* dataset)
{
    IKSMSDataset2* dataset2 = nullptr;
    // A dataset without IKSMSDataset2 leaves the wrapper empty. The reference from QueryInterface
    // is the one kept, and the caller's own reference is untouched. The old pointer is released
    // only after the query.
    if (dataset && FAILED(dataset->QueryInterface(IID_IKSMSDataset2, reinterpret_cast<void**>(&dataset2))))
        dataset2 = nullptr;
    ReleaseIf(m_pDataset);
    m_pDataset = dataset2;
    return *this;
}

CKSMSDataset::operator IDispatch*() const
{
    // The returned pointer carries a new reference that the caller must release; it is null when
    // the wrapper is empty.
    AddRefIf(m_pDataset);
    return m_pDataset;
}

namespace {

bool IsTrue(IKSMSDataset2* dataset, HRESULT (IKSMSDataset::*get)(VARIANT_BOOL*))
{
    // False when there is no dataset, the call fails, or the answer is anything but VARIANT_TRUE.
    if (!dataset)
        return false;
    VARIANT_BOOL answer = VARIANT_FALSE;
    return SUCCEEDED((dataset->*get)(&answer)) && answer == VARIANT_TRUE;
}

// The call's result is not examined: a failing call that still left a
// count gives that count.
LONG CountOf(IKSMSDataset2* dataset, HRESULT (IKSMSDataset::*get)(LONG*))
{
    // An empty wrapper counts 0.
    if (!dataset)
        return 0;
    LONG count = 0;
    (dataset->*get)(&count);
    return count;
}

// A spectrum object handed over by the caller: one of its references is
// given back once the provider filled it.
bool Filled(HRESULT hr, IKSMSDataset2* dataset, IDispatch* spectrum)
{
    // A failure throws with the dataset's error info before the Release is reached, so the
    // reference is given back only on success, and the true return means success.
    if (FAILED(hr))
        _com_issue_errorex(hr, dataset, IID_IKSMSDataset);
    spectrum->Release();
    return true;
}

bool FilledDirect(HRESULT hr, IKSMSDataset2* dataset)
{
    // The target was passed by address, so there is no reference to give back; errors are reported
    // against IKSMSDataset2.
    if (FAILED(hr))
        _com_issue_errorex(hr, dataset, IID_IKSMSDataset2);
    return true;
}

}  // namespace

bool CKSMSDataset::HasTIC() const
{
    return IsTrue(m_pDataset, &IKSMSDataset::get_HasTIC);
}

bool CKSMSDataset::HasBasePeakChromatogram() const
{
    return IsTrue(m_pDataset, &IKSMSDataset::get_HasBaseSpectra);
}

bool CKSMSDataset::HasTraces() const
{
    return IsTrue(m_pDataset, &IKSMSDataset::get_HasTraces);
}

LONG CKSMSDataset::GetTraceCount() const
{
    return CountOf(m_pDataset, &IKSMSDataset::get_TraceCount);
}

LONG CKSMSDataset::GetBaseSpectrumCount() const
{
    return CountOf(m_pDataset, &IKSMSDataset::get_BaseSpectrumCount);
}

LONG CKSMSDataset::GetAuxiliarySpectrumCount() const
{
    return CountOf(m_pDataset, &IKSMSDataset::get_AuxiliarySpectrumCount);
}

bool CKSMSDataset::GetBaseSpectrum(LONG index, IDispatch* spectrum) const
{
    // An empty wrapper or a null spectrum returns false without consuming the caller's reference.
    if (!m_pDataset || !spectrum)
        return false;
    return Filled(m_pDataset->GetBaseSpectrum(index, spectrum), m_pDataset, spectrum);
}

bool CKSMSDataset::GetBaseSpectrumRange(LONG scanStart, LONG scanEnd, IDispatch* spectrum) const
{
    if (!m_pDataset || !spectrum)
        return false;
    return Filled(m_pDataset->GetBaseSpectrumRange(scanStart, scanEnd, spectrum), m_pDataset, spectrum);
}

bool CKSMSDataset::GetAuxiliarySpectrum(LONG index, IDispatch* spectrum) const
{
    if (!m_pDataset || !spectrum)
        return false;
    return Filled(m_pDataset->GetAuxiliarySpectrum(index, spectrum), m_pDataset, spectrum);
}

bool CKSMSDataset::GetAuxiliarySpectrumRange(LONG scanStart, LONG scanEnd, IDispatch* spectrum) const
{
    if (!m_pDataset || !spectrum)
        return false;
    return Filled(m_pDataset->GetAuxiliarySpectrumRange(scanStart, scanEnd, spectrum), m_pDataset, spectrum);
}

bool CKSMSDataset::GetTIC(IDispatch* chromatogram) const
{
    if (!m_pDataset || !chromatogram)
        return false;
    return Filled(m_pDataset->GetTIC(chromatogram), m_pDataset, chromatogram);
}

bool CKSMSDataset::GetBasePeakChromatogram(IDispatch* chromatogram) const
{
    if (!m_pDataset || !chromatogram)
        return false;
    return Filled(m_pDataset->GetBasePeakChromatogram(chromatogram), m_pDataset, chromatogram);
}

bool CKSMSDataset::GetTrace(LONG index, IDispatch* chromatogram) const
{
    if (!m_pDataset || !chromatogram)
        return false;
    return Filled(m_pDataset->GetTrace(index, chromatogram), m_pDataset, chromatogram);
}

bool CKSMSDataset::GetBaseSpectrumDirect(LONG index, CKSMassSpectrum& spectrum) const
{
    // Only an empty wrapper returns false; a provider failure throws through FilledDirect.
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetBaseSpectrumDirect(index, AddressOf(spectrum)), m_pDataset);
}

bool CKSMSDataset::GetBaseSpectrumRangeDirect(LONG scanStart, LONG scanEnd, CKSMassSpectrum& spectrum) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetBaseSpectrumRangeDirect(scanStart, scanEnd, AddressOf(spectrum)),
                        m_pDataset);
}

bool CKSMSDataset::GetAuxiliarySpectrumDirect(LONG index, CKSMassSpectrum& spectrum) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetAuxiliarySpectrumDirect(index, AddressOf(spectrum)), m_pDataset);
}

bool CKSMSDataset::GetAuxiliarySpectrumRangeDirect(LONG scanStart, LONG scanEnd, CKSMassSpectrum& spectrum) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetAuxiliarySpectrumRangeDirect(scanStart, scanEnd, AddressOf(spectrum)),
                        m_pDataset);
}

bool CKSMSDataset::GetTICDirect(CKSMassSpectrum& chromatogram) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetTICDirect(AddressOf(chromatogram)), m_pDataset);
}

bool CKSMSDataset::GetBasePeakChromatogramDirect(CKSMassSpectrum& chromatogram) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetBasePeakChromatogramDirect(AddressOf(chromatogram)), m_pDataset);
}

bool CKSMSDataset::GetTraceDirect(LONG index, CKSMassSpectrum& chromatogram) const
{
    if (!m_pDataset)
        return false;
    return FilledDirect(m_pDataset->GetTraceDirect(index, AddressOf(chromatogram)), m_pDataset);
}

// ---------------------------------------------------------------------------
// CKSMSDatasetReader

CKSMSDatasetReader::CKSMSDatasetReader(IKSMSDatasetReader* reader) : m_pReader(reader)
{
    // Each reader and writer wrapper AddRefs the pointer it is given, so the caller keeps its own
    // reference.
    AddRefIf(m_pReader);
}

CKSMSDatasetReader::CKSMSDatasetReader(const CKSMSDatasetReader& other) : CKSMSDatasetReader(other.m_pReader) {}

CKSMSDatasetReader& CKSMSDatasetReader::operator=(const CKSMSDatasetReader& other)
{
    Share(m_pReader, other.m_pReader);
    return *this;
}

CKSMSDatasetReader::~CKSMSDatasetReader()
{
    ReleaseIf(m_pReader);
}

bool CKSMSDatasetReader::Read(const std::wstring& dataSource, CKSMSDataset& dataset)
{
    // The absolute path is built before the BSTR, and an allocation failure returns false with
    // dataset left as it was.
    ks::Bstr source(WithAbsolutePath(dataSource));
    if (source.allocationFailed())
        return false;
    IKSMSDataset* result = nullptr;
    const HRESULT hr = m_pReader ? m_pReader->ReadDataset(source, &result) : E_POINTER;
    if (FAILED(hr)) {
        // On a failed read the dataset wrapper is emptied, so old contents don't pass for the new
        // result.
        dataset = static_cast<IKSMSDataset*>(nullptr);
        return false;
    }
    // This assignment keeps the IKSMSDataset2 reference from its QueryInterface, so result's own
    // reference is released and the wrapper holds the only one taken here.
    dataset = result;
    ReleaseIf(result);
    return true;
}

bool CKSMSDatasetReader::ReadInteractive(CKSMSDataset& dataset)
{
    IKSMSDataset* result = nullptr;
    const HRESULT hr = m_pReader ? m_pReader->ReadDatasetInteractive(&result) : E_POINTER;
    // Unlike Read, a failed or cancelled interactive read leaves dataset unchanged.
    if (FAILED(hr))
        return false;
    dataset = result;
    ReleaseIf(result);
    return true;
}

std::wstring CKSMSDatasetReader::GetDataSourceDescription() const
{
    ks::Bstr description;
    return TextOrEmpty(m_pReader ? m_pReader->get_DataSourceDescription(&description) : E_POINTER, description);
}

// ---------------------------------------------------------------------------
// CKSMSDatasetWriter

CKSMSDatasetWriter::CKSMSDatasetWriter(IKSMSDatasetWriter* writer) : m_pWriter(writer)
{
    AddRefIf(m_pWriter);
}

CKSMSDatasetWriter::CKSMSDatasetWriter(const CKSMSDatasetWriter& other) : CKSMSDatasetWriter(other.m_pWriter) {}

CKSMSDatasetWriter& CKSMSDatasetWriter::operator=(const CKSMSDatasetWriter& other)
{
    Share(m_pWriter, other.m_pWriter);
    return *this;
}

CKSMSDatasetWriter::~CKSMSDatasetWriter()
{
    ReleaseIf(m_pWriter);
}

bool CKSMSDatasetWriter::Write(const std::wstring& dataSource, IKSMSDataset* dataset)
{
    // Past the null check, the caller's reference is always consumed, even when allocation fails
    // or no writer is held. The path is passed as given, not made absolute.
    if (!dataset)
        return false;
    HRESULT hr = E_OUTOFMEMORY;
    ks::Bstr source(dataSource);
    if (!source.allocationFailed()) {
        // The writer gets the address of a pointer of its own, so the
        // reference handed over is the one released below.
        IKSMSDataset* passed = dataset;
        hr = m_pWriter ? m_pWriter->WriteDataset(source, &passed) : E_POINTER;
    }
    dataset->Release();
    return SUCCEEDED(hr);
}

bool CKSMSDatasetWriter::WriteInteractive(CKSMSDataset& dataset)
{
    IKSMSDataset* result = nullptr;
    // On failure dataset stays unchanged; on success it adopts the returned dataset the same way
    // ReadInteractive does.
    const HRESULT hr = m_pWriter ? m_pWriter->WriteDatasetInteractive(&result) : E_POINTER;
    if (FAILED(hr))
        return false;
    dataset = result;
    ReleaseIf(result);
    return true;
}

// ---------------------------------------------------------------------------
// CKSSpectrumReader

CKSSpectrumReader::CKSSpectrumReader(IKSSpectrumReader2* reader) : m_pReader(reader)
{
    AddRefIf(m_pReader);
}

CKSSpectrumReader::CKSSpectrumReader(const CKSSpectrumReader& other) : CKSSpectrumReader(other.m_pReader) {}

CKSSpectrumReader& CKSSpectrumReader::operator=(const CKSSpectrumReader& other)
{
    Share(m_pReader, other.m_pReader);
    return *this;
}

CKSSpectrumReader::~CKSSpectrumReader()
{
    ReleaseIf(m_pReader);
}

bool CKSSpectrumReader::ReadInteractive(IDispatch* spectrum)
{
    if (!spectrum)
        return false;
    const HRESULT hr = m_pReader ? m_pReader->ReadSpectrumInteractive(spectrum) : E_POINTER;
    // The caller's reference is released whether or not the read succeeds.
    spectrum->Release();
    return SUCCEEDED(hr);
}

bool CKSSpectrumReader::Read(const std::wstring& dataSource, IDispatch* spectrum)
{
    if (!spectrum)
        return false;
    HRESULT hr = E_OUTOFMEMORY;
    ks::Bstr source(WithAbsolutePath(dataSource));
    // E_OUTOFMEMORY stands as the result when the BSTR can't be allocated, so the spectrum is
    // still released below.
    if (!source.allocationFailed())
        hr = m_pReader ? m_pReader->ReadSpectrum(source, spectrum) : E_POINTER;
    spectrum->Release();
    return SUCCEEDED(hr);
}

bool CKSSpectrumReader::ReadInteractiveDirect(CKSMassSpectrum& spectrum)
{
    // No reference changes hands; false when no reader is held or the provider fails.
    return m_pReader && SUCCEEDED(m_pReader->ReadSpectrumInteractiveDirect(AddressOf(spectrum)));
}

bool CKSSpectrumReader::ReadDirect(const std::wstring& dataSource, CKSMassSpectrum& spectrum)
{
    ks::Bstr source(WithAbsolutePath(dataSource));
    // Nothing is released here, because the spectrum is passed by address rather than as an
    // interface.
    if (source.allocationFailed() || !m_pReader)
        return false;
    return SUCCEEDED(m_pReader->ReadSpectrumDirect(source, AddressOf(spectrum)));
}

std::wstring CKSSpectrumReader::GetDataSourceDescription() const
{
    ks::Bstr description;
    return TextOrEmpty(m_pReader ? m_pReader->get_DataSourceDescription(&description) : E_POINTER, description);
}

// ---------------------------------------------------------------------------
// CKSSpectrumWriter

CKSSpectrumWriter::CKSSpectrumWriter(IKSSpectrumWriter2* writer) : m_pWriter(writer)
{
    AddRefIf(m_pWriter);
}

CKSSpectrumWriter::CKSSpectrumWriter(const CKSSpectrumWriter& other) : CKSSpectrumWriter(other.m_pWriter) {}

CKSSpectrumWriter& CKSSpectrumWriter::operator=(const CKSSpectrumWriter& other)
{
    Share(m_pWriter, other.m_pWriter);
    return *this;
}

CKSSpectrumWriter::~CKSSpectrumWriter()
{
    ReleaseIf(m_pWriter);
}

bool CKSSpectrumWriter::WriteInteractive(IDispatch* spectrum)
{
    if (!spectrum)
        return false;
    const HRESULT hr = m_pWriter ? m_pWriter->WriteSpectrumInteractive(spectrum) : E_POINTER;
    // As with the reader, the caller's reference is consumed on success and on failure alike.
    spectrum->Release();
    return SUCCEEDED(hr);
}

bool CKSSpectrumWriter::Write(const std::wstring& dataSource, IDispatch* spectrum)
{
    if (!spectrum)
        return false;
    HRESULT hr = E_OUTOFMEMORY;
    ks::Bstr source(dataSource);
    // Writers get dataSource unchanged; only readers resolve the path to an absolute one.
    if (!source.allocationFailed())
        hr = m_pWriter ? m_pWriter->WriteSpectrum(source, spectrum) : E_POINTER;
    spectrum->Release();
    return SUCCEEDED(hr);
}

bool CKSSpectrumWriter::WriteInteractiveDirect(CKSMassSpectrum& spectrum)
{
    return m_pWriter && SUCCEEDED(m_pWriter->WriteSpectrumInteractiveDirect(AddressOf(spectrum)));
}

bool CKSSpectrumWriter::WriteDirect(const std::wstring& dataSource, CKSMassSpectrum& spectrum)
{
    ks::Bstr source(dataSource);
    // False when the BSTR can't be allocated or no writer is held; the spectrum is written in
    // place through its address.
    if (source.allocationFailed() || !m_pWriter)
        return false;
    return SUCCEEDED(m_pWriter->WriteSpectrumDirect(source, AddressOf(spectrum)));
}
