// The virtual UV writer: the identity with its channel labels, the run
// time, the error log, the scan index and the channel readings, handed to
// the engine's UV writer after the writer's own checks.
#include "zylviruv.h"

#include "zylvirbytes.h"
#include "zylvirconvert.h"

#include "rawmodel.h"

using namespace rawengine;
using zylvir::guarded;

// Checks the caller's arguments for each UV member, then passes the work to the engine's
// CVirtualUVWriter held in m_file. Create builds that writer through m_file, and each write member
// first asks m_file whether a file is open, answering KSRAW_E_UV_NOWRITER when none is. Results
// given while a file is open pass through noted, so a failure marks the file and Close drops it.
// Engine calls run inside guarded, which turns any exception into E_FAIL. The array members unpack
// a VARIANT into bytes or a scan index record, then take the same path as the pointer members.
CZylVirUV::CZylVirUV() : m_file(KSRAW_E_UV_NOWRITER, KSRAW_E_UV_WRITERALLOC) {}

CZylVirUV::~CZylVirUV() = default;

HRESULT CZylVirUV::Create(LPWSTR szFileName)
{
    return m_file.create(szFileName, [](const std::wstring& path, int fd) {
        // When the working file supplies a descriptor, the engine writer writes through it;
        // otherwise the writer is given only the path.
        return std::unique_ptr<CVirtualWriter>(fd != -1
                                                   ? new CVirtualUVWriter(path, WriteThrough{fd}, kDeviceUV, -1, 0)
                                                   : new CVirtualUVWriter(path, kDeviceUV, -1, 0));
    });
}

HRESULT CZylVirUV::Close() { return m_file.close(); }
HRESULT CZylVirUV::GetFileName(BSTR* pbstrFileName) { return m_file.getFileName(pbstrFileName); }
HRESULT CZylVirUV::get_IsError(LONG* pbIsError) { return m_file.isError(pbIsError); }
HRESULT CZylVirUV::get_ErrorCode(LONG* pnErrorCode) { return m_file.errorCode(pnErrorCode); }
HRESULT CZylVirUV::get_IsValid(LONG* pbIsValid) { return m_file.isValid(pbIsValid); }

HRESULT CZylVirUV::WriteErrorLog(float fTime, LPWSTR szError)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    if (!szError)
        return m_file.noted(E_POINTER);
    // A null or empty message is refused, and because it is noted it also marks the open file,
    // which Close then drops.
    if (!*szError)
        return m_file.noted(E_INVALIDARG);
    return m_file.noted(guarded([&] {
        CErrorLogItem item;
        // The float time is widened to the double the engine's log item holds.
        item.time = double(fTime);
        item.message = szError;
        m_file.writer().WriteErrorLog(item);
        return S_OK;
    }));
}

HRESULT CZylVirUV::WriteInstID(LPWSTR szName, LPWSTR szModel, LPWSTR szSerialNumber, LPWSTR szSoftwareRev,
                               LPWSTR szLabel1, LPWSTR szLabel2, LPWSTR szLabel3, LPWSTR szLabel4)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    return m_file.noted(guarded([&] {
        CInstID id = zylvir::identity(szName, szModel, szSerialNumber, szSoftwareRev);
        // The labels given, in order, the empty ones left out: labels 1
        // and 3 make a list of two.
        for (const wchar_t* label : {szLabel1, szLabel2, szLabel3, szLabel4})
            if (zylvir::given(label))
                id.channelLabels.emplace_back(label);
        m_file.writer().WriteInstIDData(id);
        return S_OK;
    }));
}

HRESULT CZylVirUV::WriteRunHeaderInfo(double dExpectedRunTime)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    return m_file.noted(guarded([&] {
        m_file.writer().WriteInstExpectedRunTime(dExpectedRunTime);  // as given, no threshold
        return S_OK;
    }));
}

HRESULT CZylVirUV::writeInstData(const uint8_t* data, LONG size, MS_PacketTypes type, LONG count, size_t available)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    if (size < 0 || count < 0)
        return E_INVALIDARG;
    if (!data && size > 0)
        return E_POINTER;
    // `available` is the byte count the buffer really holds. The array path passes the array's
    // size, so a 16-byte array claimed as 24 bytes answers E_INVALIDARG. The product below is
    // taken in 64 bits so a large count cannot overflow: count 3 needs exactly size 24.
    if (size_t(size) > available)
        return E_INVALIDARG;
    // One 8-byte reading per channel: a size that says otherwise would be
    // read past or short.
    if (int64_t(size) != int64_t(count) * 8)
        return E_FAIL;
    // Not noted here: each public caller passes this result through noted.
    return guarded([&] {
        static_cast<CVirtualUVWriter&>(m_file.writer())
            .WriteInstData(data, uint32_t(size), uint32_t(type), count, 1);
        return S_OK;
    });
}

HRESULT CZylVirUV::WriteInstData(unsigned char* pcData, LONG nDataSize, MS_PacketTypes eType, LONG nDataLen)
{
    // A raw pointer carries no length, so SIZE_MAX leaves `available` unchecked and only the size
    // and count rules apply.
    return m_file.noted(writeInstData(pcData, nDataSize, eType, nDataLen, SIZE_MAX));
}

HRESULT CZylVirUV::WriteScanIndex(MS_UVScanIndex* pScanIndex)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    if (!pScanIndex)
        return m_file.noted(E_POINTER);
    // A negative channel count is refused before the index is converted for the engine.
    if (pScanIndex->nNumberOfChannels < 0)
        return m_file.noted(E_INVALIDARG);
    return m_file.noted(guarded([&] {
        const bool written =
            static_cast<CVirtualUVWriter&>(m_file.writer()).WriteInstScanIndex(zylvir::toEngineUVIndex(*pScanIndex));
        // The engine answers false rather than throwing when it refuses the index.
        return written ? S_OK : E_FAIL;
    }));
}

HRESULT CZylVirUV::WriteInstDataFromArray(VARIANT data, LONG nDataSize, MS_PacketTypes eType, LONG nDataLen)
{
    // withBytes answers the no-writer code or the VARIANT's own failure before the lambda runs,
    // and passes the array's real size as `available`.
    return m_file.noted(m_file.withBytes(data, [&](const uint8_t* bytes, size_t size) {
        return writeInstData(bytes, nDataSize, eType, nDataLen, size);
    }));
}

HRESULT CZylVirUV::WriteScanIndexFromArray(VARIANT index)
{
    if (!m_file.open())
        return KSRAW_E_UV_NOWRITER;
    MS_UVScanIndex entry;
    const HRESULT hr = zylvir::ByteArg(index).record(entry);
    // A record the VARIANT cannot give is noted here; WriteScanIndex notes its own result too, and
    // noting twice only sets the same flag again.
    return m_file.noted(FAILED(hr) ? hr : WriteScanIndex(&entry));
}
