// Raw-file engine stand-in: the test hook that makes an engine operation
// throw, so the engine-failure paths of its callers can be tested.
//
// FailNextCall("GetScan") makes the next call of every engine operation
// named GetScan (whatever its class) throw EngineError("injected failure:
// GetScan"); with `skip` n, the n calls before it pass. Each armed name
// fires once. Operation names are the engine's method names as declared
// in its headers (a constructor is named by its class, "CRawfile",
// "CVirtualMSWriter"; the destructor-time finish of a writer is "Finish").
// FailNextAllocation arms a name the same way with std::bad_alloc, as a
// failed allocation inside the operation (a constructor's among them)
// throws. ClearInjectedFailures disarms every name. The hook is process-wide and
// not meant for concurrent use.
#pragma once

#include "rawtypes.h"

#include <string>

namespace rawengine::testhook {

RAWENGINE_API void FailNextCall(const std::string& operation, int skip = 0);
RAWENGINE_API void FailNextAllocation(const std::string& operation, int skip = 0);
RAWENGINE_API void ClearInjectedFailures();
// Names armed and not yet fired.
RAWENGINE_API int PendingInjectedFailures();
// Writers keep their files below `bytes` instead of the format's 2 GiB
// (0 restores it), so a write past the limit can be tested small.
RAWENGINE_API void SetWriterSizeLimit(uint64_t bytes);
// The file checksum computed no wider than `widest` allows (2: as the
// processor can; 1: at most 64 bytes a step; 0: eight bytes a step), so
// each way of computing it is tested on any processor that has it.
RAWENGINE_API void SetChecksumWidth(int widest);
// CRawfile objects that exist now, so callers can be shown to delete the
// files they open.
RAWENGINE_API int LiveRawfiles();
// Work the engine has done in this process, so a test can count it: the
// scans whose data, labels and noise were read from a file, and the
// largest buffer an open of a file read its chunks through; the scans'
// own events an open decoded; the filter and scan-event texts made.
RAWENGINE_API uint64_t ScanPartsRead();
RAWENGINE_API uint64_t LargestOpenBuffer();
RAWENGINE_API uint64_t EventsDecoded();
RAWENGINE_API uint64_t FilterTextsMade();

}  // namespace rawengine::testhook

namespace rawengine::detail {
// Called by every engine operation on entry; throws when armed.
void checkpoint(const char* operation);
// Counts CRawfile objects made (+1) and deleted (-1).
void countRawfile(int delta);
// Counts a scan's parts read; notes the size of an open's read buffer;
// counts events decoded and texts made.
void countScanPartsRead();
void noteOpenBuffer(uint64_t bytes);
void countEventDecoded();
void countFilterText();
}  // namespace rawengine::detail
