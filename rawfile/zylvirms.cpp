// The virtual MS writer: the file's identity, run header, generic headers
// and records, method scan events, scan index and scan data, each handed to
// the engine's MS writer after the writer's own checks.
#include "zylvirms.h"

#include "zylvirbytes.h"
#include "zylvirconvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace rawengine;
using zylvir::guarded;

using zylvir::given;

CZylVirMS::CZylVirMS() : m_file(KSRAW_E_MS_NOWRITER, KSRAW_E_MS_WRITERALLOC) {}

CZylVirMS::~CZylVirMS() = default;

// The static_cast depends on the factory in Create, which builds a CVirtualMSWriter in both of its
// branches.
CVirtualMSWriter& CZylVirMS::ms() const { return static_cast<CVirtualMSWriter&>(m_file.writer()); }

// ---------------------------------------------------------------- the file

HRESULT CZylVirMS::Create(LPWSTR szFileName)
{
    // The factory gets the engine path and a descriptor. A descriptor other than -1 makes the
    // writer write through it; with -1 the writer is built on the path alone and names its file
    // itself.
    const HRESULT hr = m_file.create(szFileName, [](const std::wstring& path, int fd) {
        return std::unique_ptr<CVirtualWriter>(fd != -1 ? new CVirtualMSWriter(path, WriteThrough{fd}, -1, 0)
                                                        : new CVirtualMSWriter(path, -1, 0));
    });
    // Only a successful create clears the remembered record sizes, so records for this file are
    // never checked against a header written to an earlier one. It also zeroes the index counters,
    // so InitializeScanIndex is bounded by this file's own entries.
    if (SUCCEEDED(hr)) {
        m_trailer.recordSize.reset();
        m_statusLog.recordSize.reset();
        m_tune.recordSize.reset();
        m_indexPosition = m_indexEntries = 0;
    }
    return hr;
}

HRESULT CZylVirMS::Close() { return m_file.close(); }
HRESULT CZylVirMS::GetFileName(BSTR* pbstrFileName) { return m_file.getFileName(pbstrFileName); }
HRESULT CZylVirMS::get_IsError(LONG* pbIsError) { return m_file.isError(pbIsError); }
HRESULT CZylVirMS::get_ErrorCode(LONG* pnErrorCode) { return m_file.errorCode(pnErrorCode); }
HRESULT CZylVirMS::get_IsValid(LONG* pbIsValid) { return m_file.isValid(pbIsValid); }

// ---------------------------------------------------------------- identity and run header

HRESULT CZylVirMS::WriteInstID(LPWSTR szName, LPWSTR szModel, LPWSTR szSerialNumber, LPWSTR szSoftwareRev,
                               LPWSTR ExpType)
{
    // The no-writer code is returned directly here, without passing through noted, as it is in the
    // other open checks.
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    return m_file.noted(guarded([&] {
        // The experiment type is set only when the caller gives one; otherwise identity's value
        // stands.
        CInstID id = zylvir::identity(szName, szModel, szSerialNumber, szSoftwareRev);
        if (given(ExpType))
            id.experimentType = ExpType;
        ms().WriteInstIDData(id);
        return S_OK;
    }));
}

HRESULT CZylVirMS::WriteRunHeaderInfo(double dExpectedRunTime, double dMassResolution, LPWSTR szComment1,
                                      LPWSTR szComment2)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    return m_file.noted(guarded([&] {
        // Strictly above 0.01 minutes: a smaller value (or no number)
        // leaves the run time the file has.
        if (dExpectedRunTime > 0.01)
            ms().WriteInstExpectedRunTime(dExpectedRunTime);
        // Unlike the run time, the mass resolution is written whatever its value.
        ms().WriteInstMassResolution(dMassResolution);
        if (given(szComment1))
            ms().WriteInstComment(1, szComment1);
        if (given(szComment2))
            ms().WriteInstComment(2, szComment2);
        return S_OK;
    }));
}

// ---------------------------------------------------------------- generic headers and records

HRESULT CZylVirMS::setHeaderNumFields(HeaderSlot& slot, LONG nFields)
{
    // The count may run from 0 to kMaxHeaderItems inclusive, and anything outside is rejected
    // before any header is touched.
    if (nFields < 0 || nFields > kMaxHeaderItems)
        return E_INVALIDARG;
    return guarded([&] {
        // Zero drops the header being built and starts an empty one. A nonzero count resizes the
        // existing one instead. For example, after setting five fields, a count of 3 keeps fields
        // 0 to 2, while a count of 0 and then 3 gives three fresh fields.
        if (nFields == 0)
            slot.building.reset();
        if (!slot.building)
            slot.building = std::make_unique<CGenericDataHeader>();
        slot.building->SetNumItems(nFields);  // keeps the items that stay
        return S_OK;
    });
}

HRESULT CZylVirMS::setHeaderField(HeaderSlot& slot, LONG nIdx, LPWSTR szLabel, MS_DataTypes eDataType,
                                  LONG nPrecision)
{
    // With no header being built, each slot answers with its own code, slot.missing.
    if (!slot.building)
        return slot.missing;
    if (!szLabel)
        return E_POINTER;
    // The index must lie inside the current item count: with 3 items, 0 to 2 pass and 3 is
    // rejected. A negative precision is rejected before it is cast to unsigned.
    if (nIdx < 0 || nIdx >= slot.building->NumItems() || nPrecision < 0)
        return E_INVALIDARG;
    return guarded([&] {
        slot.building->ItemData(nIdx, szLabel, uint32_t(eDataType), uint32_t(nPrecision));
        return S_OK;
    });
}

HRESULT CZylVirMS::writeHeader(HeaderSlot& slot)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    if (!slot.building)
        return slot.missing;
    return guarded([&] {
        const CGenericDataHeader& header = *slot.building;
        // The slot's log picks which of the engine's three header writes receives the header.
        switch (slot.log) {
        case kLogTrailer:
            ms().WriteTrailerHeader(header);
            break;
        case kLogStatus:
            ms().WriteStatusLogHeader(header);
            break;
        case kLogTune:
            ms().WriteTuneDataHeader(header);
            break;
        }
        // The record size is kept so writeRecord can check an array's length against it. The
        // building header is then dropped, so a second header write needs its fields set again, or
        // it returns slot.missing.
        slot.recordSize = header.RecordSize();
        slot.building.reset();  // each building is written once
        return S_OK;
    });
}

HRESULT CZylVirMS::writeRecord(HeaderSlot& slot, float time, const uint8_t* data, size_t available)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    // Until a header has been written, recordSize is empty and any length passes. The pointer
    // forms pass kUnknownLength; the array forms pass the array's byte count.
    if (!data)
        return E_POINTER;
    // The engine reads its header's record size of bytes.
    if (slot.recordSize && available < *slot.recordSize)
        return E_INVALIDARG;
    return guarded([&] {
        // The time reaches only the status log; trailer and tune records take none.
        switch (slot.log) {
        case kLogTrailer:
            ms().WriteTrailerExtraData(data);
            break;
        case kLogStatus:
            ms().WriteStatusLog(time, data);
            break;
        case kLogTune:
            ms().WriteTuneData(data);
            break;
        }
        return S_OK;
    });
}

HRESULT CZylVirMS::SetTrailerHeaderNumFields(LONG nFields)
{
    // The three header families share one helper each and differ only in the slot they pass.
    return m_file.noted(setHeaderNumFields(m_trailer, nFields));
}
HRESULT CZylVirMS::SetStatusLogHeaderNumFields(LONG nFields)
{
    return m_file.noted(setHeaderNumFields(m_statusLog, nFields));
}
HRESULT CZylVirMS::SetTuneDataHeaderNumFields(LONG nFields)
{
    return m_file.noted(setHeaderNumFields(m_tune, nFields));
}

HRESULT CZylVirMS::SetTrailerHeaderField(LONG nIdx, LPWSTR szLabel, MS_DataTypes eDataType, LONG nPrecision)
{
    return m_file.noted(setHeaderField(m_trailer, nIdx, szLabel, eDataType, nPrecision));
}
HRESULT CZylVirMS::SetStatusLogHeaderField(LONG nIdx, LPWSTR szLabel, MS_DataTypes eDataType, LONG nPrecision)
{
    return m_file.noted(setHeaderField(m_statusLog, nIdx, szLabel, eDataType, nPrecision));
}
HRESULT CZylVirMS::SetTuneDataHeaderField(LONG nIdx, LPWSTR szLabel, MS_DataTypes eDataType, LONG nPrecision)
{
    return m_file.noted(setHeaderField(m_tune, nIdx, szLabel, eDataType, nPrecision));
}

HRESULT CZylVirMS::WriteTrailerHeader() { return m_file.noted(writeHeader(m_trailer)); }
HRESULT CZylVirMS::WriteStatusLogHeader() { return m_file.noted(writeHeader(m_statusLog)); }
HRESULT CZylVirMS::WriteTuneDataHeader() { return m_file.noted(writeHeader(m_tune)); }

HRESULT CZylVirMS::WriteTuneData(unsigned char* pcData)
{
    return m_file.noted(writeRecord(m_tune, 0.0f, pcData, kUnknownLength));
}
HRESULT CZylVirMS::WriteStatusLog(float fTime, unsigned char* pcData)
{
    return m_file.noted(writeRecord(m_statusLog, fTime, pcData, kUnknownLength));
}
HRESULT CZylVirMS::WriteTrailer(unsigned char* pcData)
{
    return m_file.noted(writeRecord(m_trailer, 0.0f, pcData, kUnknownLength));
}

// ---------------------------------------------------------------- scan events

HRESULT CZylVirMS::InitializeScanEvent(MS_ScanEvent* pScanEvent)
{
    // This only fills the caller's record, so it needs no open file.
    if (!pScanEvent)
        return m_file.noted(E_POINTER);
    zylvir::initializeScanEvent(*pScanEvent);
    return S_OK;
}

HRESULT CZylVirMS::InitMethodScanEvents()
{
    return m_file.noted(guarded([&] {
        // This replaces any collection being built, so events set before it are dropped.
        m_events = std::make_unique<CMSScanEvents>();
        return S_OK;
    }));
}

HRESULT CZylVirMS::SetMethodScanEvent(LONG nSegment, LONG nScanEvent, MS_ScanEvent* pScanEvent)
{
    // A scan event can be set only after InitMethodScanEvents has made a collection.
    if (!m_events)
        return m_file.noted(KSRAW_E_NOSCANEVENTS);
    if (!pScanEvent)
        return m_file.noted(E_POINTER);
    return m_file.noted(guarded([&] {
        CScanEvent event;
        // A record the converter rejects returns its error before anything is inserted.
        const HRESULT hr = zylvir::toEngineEvent(*pScanEvent, event);
        if (FAILED(hr))
            return hr;
        // Each event is keyed by its segment and scan event numbers.
        m_events->Insert(event, ScanEventKey(nSegment, nScanEvent));
        return S_OK;
    }));
}

HRESULT CZylVirMS::WriteMethodScanEvents()
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    if (!m_events)
        return m_file.noted(KSRAW_E_NOSCANEVENTS);
    return m_file.noted(guarded([&] {
        ms().WriteScanEventData(*m_events);
        // After the write the collection is gone, so another write needs InitMethodScanEvents and
        // new events.
        m_events.reset();
        return S_OK;
    }));
}

// ---------------------------------------------------------------- scan index and data

HRESULT CZylVirMS::writeScanIndex(const MS_ScanIndex* index, const MS_ScanEvent* event, bool withEvent)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    // The event pointer matters only in the form that writes one.
    if (!index || (withEvent && !event))
        return E_POINTER;
    if (index->nNumberPackets < 0)
        return E_INVALIDARG;
    return guarded([&] {
        // The index is converted first. If the event then fails to convert, nothing is written and
        // the counters stay as they were.
        const ScanIndex entry = zylvir::toEngineIndex(*index);
        bool written = false;
        if (withEvent) {
            CScanEvent converted;
            const HRESULT hr = zylvir::toEngineEvent(*event, converted);
            if (FAILED(hr))
                return hr;
            written = ms().WriteInstScanIndex(entry, converted);
        } else {
            written = ms().WriteInstScanIndex(entry);
        }
        if (!written)
            return E_FAIL;  // a start time the index cannot take
        // m_indexPosition is the next position to write and m_indexEntries is the highest count
        // reached. For example, after five writes both are 5. InitializeScanIndex(2) sets the
        // position to 2, one more write makes it 3, and the entries stay 5.
        ++m_indexPosition;
        m_indexEntries = std::max(m_indexEntries, m_indexPosition);
        return S_OK;
    });
}

HRESULT CZylVirMS::WriteScanIndex(MS_ScanIndex* pScanIndex, MS_ScanEvent* pScanEvent)
{
    return m_file.noted(writeScanIndex(pScanIndex, pScanEvent, true));
}

HRESULT CZylVirMS::WriteScanIndex2(MS_ScanIndex* pScanIndex)
{
    return m_file.noted(writeScanIndex(pScanIndex, nullptr, false));
}

HRESULT CZylVirMS::InitializeScanIndex(LONG nScanIndexPosition, MS_PacketTypes eType)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    // The position may equal the entry count, meaning just past the last entry, but not go beyond
    // it: with 5 entries, 0 to 5 pass and 6 is rejected.
    if (nScanIndexPosition < 0 || nScanIndexPosition > m_indexEntries)
        return m_file.noted(E_INVALIDARG);
    return m_file.noted(guarded([&] {
        ms().InitializeScanIndex(nScanIndexPosition, uint32_t(eType));
        // Later index writes continue from here, so a rewind does not lower the entry count.
        m_indexPosition = nScanIndexPosition;
        return S_OK;
    }));
}

HRESULT CZylVirMS::writeInstData(const uint8_t* data, LONG size, MS_PacketTypes type, size_t available)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    if (size < 0)
        return E_INVALIDARG;
    // A null pointer is accepted only for zero bytes.
    if (!data && size > 0)
        return E_POINTER;
    // The declared size may not exceed what the caller's buffer holds. For example, a 100-byte
    // array with nDataSize 120 is rejected.
    if (size_t(size) > available)
        return E_INVALIDARG;
    return guarded([&] {
        ms().WriteInstData(data, uint32_t(size), uint32_t(type));
        return S_OK;
    });
}

HRESULT CZylVirMS::WriteInstData(unsigned char* pcData, LONG nDataSize, MS_PacketTypes eType)
{
    return m_file.noted(writeInstData(pcData, nDataSize, eType, kUnknownLength));
}

HRESULT CZylVirMS::writeInstData2(LONG count, const uint8_t* peaks, size_t available)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    if (count < 0 || count > kMaxPeaksPerWrite)
        return E_INVALIDARG;
    if (!peaks && count > 0)
        return E_POINTER;
    // Dividing rather than multiplying count by the peak size avoids overflow. A 100-byte array
    // holds four whole 24-byte peaks, so a count of 5 is rejected.
    if (available / sizeof(MS_DataPeak) < size_t(count))
        return E_INVALIDARG;
    return guarded([&] {
        // Each 24-byte peak into a zeroed 32-byte engine point.
        std::vector<DataPeak> points(static_cast<size_t>(count));
        for (size_t i = 0; i < points.size(); ++i) {
            MS_DataPeak peak;
            // Each peak is copied out of the byte buffer rather than read through a cast, since an
            // array's bytes need not be aligned for MS_DataPeak.
            std::memcpy(&peak, peaks + i * sizeof(MS_DataPeak), sizeof peak);
            points[i] = zylvir::toEnginePeak(peak);
        }
        ms().WriteInstData(points.data(), count);
        return S_OK;
    });
}

HRESULT CZylVirMS::WriteInstData2(LONG nNumPkts, MS_DataPeak* pPackets)
{
    return m_file.noted(writeInstData2(nNumPkts, reinterpret_cast<const uint8_t*>(pPackets), kUnknownLength));
}

// ---------------------------------------------------------------- late-bound forms

HRESULT CZylVirMS::WriteInstDataFromArray(VARIANT data, LONG nDataSize, MS_PacketTypes eType)
{
    // The VARIANT's bytes and their count go through the same checks as the pointer form, with the
    // count as the available length.
    return m_file.noted(m_file.withBytes(data, [&](const uint8_t* bytes, size_t size) {
        return writeInstData(bytes, nDataSize, eType, size);
    }));
}

HRESULT CZylVirMS::WriteTuneDataFromArray(VARIANT data)
{
    return m_file.noted(m_file.withBytes(data, [&](const uint8_t* bytes, size_t size) {
        return writeRecord(m_tune, 0.0f, bytes, size);
    }));
}

HRESULT CZylVirMS::WriteStatusLogFromArray(float fTime, VARIANT data)
{
    return m_file.noted(m_file.withBytes(data, [&](const uint8_t* bytes, size_t size) {
        return writeRecord(m_statusLog, fTime, bytes, size);
    }));
}

HRESULT CZylVirMS::WriteTrailerFromArray(VARIANT data)
{
    return m_file.noted(m_file.withBytes(data, [&](const uint8_t* bytes, size_t size) {
        return writeRecord(m_trailer, 0.0f, bytes, size);
    }));
}

HRESULT CZylVirMS::InitializeScanEventInArray(VARIANT* event)
{
    if (!event)
        return m_file.noted(E_POINTER);
    // A VARIANT that refers to another VARIANT is followed one level.
    VARIANT* target = event->vt == (VT_BYREF | VT_VARIANT) ? event->pvarVal : event;
    if (!target)
        return m_file.noted(E_POINTER);
    MS_ScanEvent record{};
    // Signed and unsigned byte arrays, direct or by reference, are both accepted. slot points at
    // wherever the array pointer lives, so a new or existing array is written the same way.
    const VARTYPE type = target->vt & ~VT_BYREF;
    SAFEARRAY** slot = nullptr;
    if (type == (VT_ARRAY | VT_UI1) || type == (VT_ARRAY | VT_I1))
        slot = (target->vt & VT_BYREF) ? target->pparray : &target->parray;
    // An empty VARIANT gets a new byte vector exactly one record long, which becomes the caller's
    // array.
    if (target->vt == VT_EMPTY) {
        SAFEARRAY* made = SafeArrayCreateVector(VT_UI1, 0, sizeof(MS_ScanEvent));
        if (!made)
            return m_file.noted(E_OUTOFMEMORY);
        target->vt = VT_ARRAY | VT_UI1;
        target->parray = made;
        slot = &target->parray;
    } else if (!slot || !*slot) {
        return m_file.noted(E_INVALIDARG);
    } else {
        // An array the caller made: its other arrays keep what they hold.
        const HRESULT hr = zylvir::ByteArg(*target).record(record);
        if (FAILED(hr))
            return m_file.noted(hr);
    }
    // The record is initialized after any read, so its initialized fields take precedence over
    // what the array held.
    zylvir::initializeScanEvent(record);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(*slot, &data)))
        return m_file.noted(E_FAIL);
    std::memcpy(data, &record, sizeof record);
    SafeArrayUnaccessData(*slot);
    return S_OK;
}

HRESULT CZylVirMS::SetMethodScanEventFromArray(LONG nSegment, LONG nScanEvent, VARIANT event)
{
    // The missing-collection check comes before the array is read, so that error takes precedence
    // over a malformed array.
    if (!m_events)
        return m_file.noted(KSRAW_E_NOSCANEVENTS);
    MS_ScanEvent record;
    const HRESULT hr = zylvir::ByteArg(event).record(record);
    // A record read successfully goes through SetMethodScanEvent, which applies the same checks as
    // the pointer form.
    return m_file.noted(FAILED(hr) ? hr : SetMethodScanEvent(nSegment, nScanEvent, &record));
}

HRESULT CZylVirMS::WriteScanIndexFromArrays(VARIANT index, VARIANT event)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    MS_ScanIndex entry;
    MS_ScanEvent record;
    // The event array is read only if the index array was read successfully. Either failure stops
    // the write before writeScanIndex.
    HRESULT hr = zylvir::ByteArg(index).record(entry);
    if (SUCCEEDED(hr))
        hr = zylvir::ByteArg(event).record(record);
    return m_file.noted(FAILED(hr) ? hr : writeScanIndex(&entry, &record, true));
}

HRESULT CZylVirMS::WriteInstData2FromArray(LONG nNumPkts, VARIANT peaks)
{
    return m_file.noted(m_file.withBytes(peaks, [&](const uint8_t* bytes, size_t size) {
        return writeInstData2(nNumPkts, bytes, size);
    }));
}

HRESULT CZylVirMS::WriteScanIndex2FromArray(VARIANT index)
{
    if (!m_file.open())
        return KSRAW_E_MS_NOWRITER;
    MS_ScanIndex entry;
    const HRESULT hr = zylvir::ByteArg(index).record(entry);
    // Like the pointer form, this writes the index without an event once the array has been read
    // into a record.
    return m_file.noted(FAILED(hr) ? hr : writeScanIndex(&entry, nullptr, false));
}
