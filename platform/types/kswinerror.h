// System error codes (the 32-bit numbers the registry and file calls
// return), with the platform's values so that stored or logged numbers
// keep their meaning.
#pragma once

#include "kstypes.h"

// Zero is the only success value here; HRESULT_FROM_WIN32 passes it through unchanged, so it
// equals S_OK.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
// ERROR_NOT_ENOUGH_MEMORY (8) and ERROR_OUTOFMEMORY (14) are separate codes. E_OUTOFMEMORY below
// is HRESULT_FROM_WIN32(14), 0x8007000E, while 8 becomes 0x80070008.
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_BAD_FORMAT = 11;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_LOCK_VIOLATION = 33;
constexpr LONG ERROR_HANDLE_EOF = 38;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_FILE_EXISTS = 80;
// 87 is 0x57, so HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER) gives 0x80070057, which equals
// E_INVALIDARG.
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BROKEN_PIPE = 109;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_INVALID_NAME = 123;
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_REGISTRY_QUOTA_LIMIT = 613;
// The list is not in numeric order (1223 comes before 1009, and 193 after 1154), so look a code up
// by name or value rather than by position.
constexpr LONG ERROR_CANCELLED = 1223;
// The registry storage failures take the block 1009 to 1021.
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_RECOVERED = 1014;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;
constexpr LONG ERROR_CHILD_MUST_BE_VOLATILE = 1021;
constexpr LONG ERROR_DLL_INIT_FAILED = 1114;
constexpr LONG ERROR_INVALID_DLL = 1154;
constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
// As a result code, 6726 (0x1A46) becomes 0x80071A46.
constexpr LONG ERROR_TRANSACTION_NOT_ACTIVE = 6701;
constexpr LONG ERROR_TRANSACTION_ALREADY_ABORTED = 6704;
// A registry commit that put one hive in place and failed to put the next.
constexpr LONG ERROR_TRANSACTION_INTEGRITY_VIOLATED = 6726;

// ---------------------------------------------------------------------------
// Result codes (HRESULT). Bit 31 is the failure bit; the numbers are the
// platform's, since callers compare and logs store them.

constexpr HRESULT ksMakeHresult(uint32_t value) { return static_cast<HRESULT>(value); }

// Success is a sign test, so S_FALSE (1) also counts as success. Test with SUCCEEDED rather than
// comparing with S_OK when a call may return S_FALSE.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// True exactly when bit 31 is set, because the value is compared as a signed HRESULT.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// For E_INVALIDARG (0x80070057) this gives 0x57 = 87, the ERROR_INVALID_PARAMETER that
// HRESULT_FROM_WIN32 wrapped. It undoes that wrapping only for codes below 0x10000.
#define HRESULT_CODE(hr) (static_cast<HRESULT>(hr) & 0xFFFF)
// Takes bits 16 to 28; the 13-bit mask drops the severity bit and any sign bits the shift carries
// down. For 0x80070057 this gives 7, FACILITY_WIN32.
#define HRESULT_FACILITY(hr) ((static_cast<HRESULT>(hr) >> 16) & 0x1FFF)

// These numbers are the middle field of the constants below: 0x8000xxxx is facility 0, 0x8002 is
// dispatch, 0x8003 storage, 0x8004 interface, 0x8007 system errors and 0x800A control.
constexpr int FACILITY_NULL = 0;
constexpr int FACILITY_DISPATCH = 2;
constexpr int FACILITY_STORAGE = 3;
constexpr int FACILITY_ITF = 4;
constexpr int FACILITY_WIN32 = 7;
constexpr int FACILITY_CONTROL = 10;

// Example: MAKE_HRESULT(1, FACILITY_WIN32, 5) = 0x80070005 = E_ACCESSDENIED.
constexpr HRESULT MAKE_HRESULT(uint32_t severity, uint32_t facility, uint32_t code)
{
    // No field is masked, so severity must be 0 or 1, facility must fit in 13 bits and code in 16
    // bits, or the fields run into each other.
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}

// A system error code as a result: 0 stays 0 (success), a value that is
// already a result passes unchanged, anything else becomes 0x8007xxxx.
constexpr HRESULT HRESULT_FROM_WIN32(LONG error)
{
    // Trace for 5: 5 & 0xFFFF = 5, then OR 0x80070000 gives 0x80070005. A negative argument (a
    // result passed as a LONG) comes back unchanged. Bits above 0xFFFF of a positive code are
    // dropped.
    return error <= 0 ? static_cast<HRESULT>(error)
                      : static_cast<HRESULT>((static_cast<uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// General
constexpr HRESULT S_OK = 0;
// A positive, nonzero success: SUCCEEDED holds but the value differs from S_OK.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;
// The general failures here are facility 0, with E_UNEXPECTED at code 0xFFFF.
constexpr HRESULT E_UNEXPECTED = ksMakeHresult(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = ksMakeHresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = ksMakeHresult(0x80004002u);
constexpr HRESULT E_POINTER = ksMakeHresult(0x80004003u);
constexpr HRESULT E_ABORT = ksMakeHresult(0x80004004u);
constexpr HRESULT E_FAIL = ksMakeHresult(0x80004005u);
// These three equal HRESULT_FROM_WIN32 of ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE and
// ERROR_OUTOFMEMORY, so a wrapped system error compares equal to them.
constexpr HRESULT E_ACCESSDENIED = ksMakeHresult(0x80070005u);
constexpr HRESULT E_HANDLE = ksMakeHresult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = ksMakeHresult(0x8007000Eu);
// Equals HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER).
constexpr HRESULT E_INVALIDARG = ksMakeHresult(0x80070057u);

// Dispatch (late binding, VARIANT and SAFEARRAY services)
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = ksMakeHresult(0x80020001u);
// Facility 2 (dispatch), codes 1 to 0x12 in sequence; there is no code 2 in this list.
constexpr HRESULT DISP_E_MEMBERNOTFOUND = ksMakeHresult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = ksMakeHresult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = ksMakeHresult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = ksMakeHresult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = ksMakeHresult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = ksMakeHresult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = ksMakeHresult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = ksMakeHresult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = ksMakeHresult(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = ksMakeHresult(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = ksMakeHresult(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = ksMakeHresult(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = ksMakeHresult(0x8002000Fu);
constexpr HRESULT DISP_E_BADCALLEE = ksMakeHresult(0x80020010u);
constexpr HRESULT DISP_E_NOTACOLLECTION = ksMakeHresult(0x80020011u);
constexpr HRESULT DISP_E_DIVBYZERO = ksMakeHresult(0x80020012u);
// The type library codes share facility 2 with the dispatch codes but use high code numbers
// (0x802B, 0x801D, 0x9C4A).
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = ksMakeHresult(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = ksMakeHresult(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = ksMakeHresult(0x80029C4Au);

// Activation and registration
constexpr HRESULT CO_E_NOT_SUPPORTED = ksMakeHresult(0x80004021u);
// Facility 4 (FACILITY_ITF). The codes in this facility are not unique across families, so what a
// value means depends on which call returned it.
constexpr HRESULT CLASS_E_NOAGGREGATION = ksMakeHresult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = ksMakeHresult(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = ksMakeHresult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = ksMakeHresult(0x80040151u);
constexpr HRESULT REGDB_E_KEYMISSING = ksMakeHresult(0x80040152u);
constexpr HRESULT REGDB_E_INVALIDVALUE = ksMakeHresult(0x80040153u);
constexpr HRESULT REGDB_E_CLASSNOTREG = ksMakeHresult(0x80040154u);
constexpr HRESULT REGDB_E_IIDNOTREG = ksMakeHresult(0x80040155u);
// SELFREG_E_TYPELIB and SELFREG_E_CLASS have the same values as CONNECT_E_NOCONNECTION and
// CONNECT_E_ADVISELIMIT. One switch cannot use both names of a pair as case labels.
constexpr HRESULT SELFREG_E_TYPELIB = ksMakeHresult(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = ksMakeHresult(0x80040201u);
// The activation codes take 0x800401F0 to 0x800401F9 in facility 4.
constexpr HRESULT CO_E_NOTINITIALIZED = ksMakeHresult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = ksMakeHresult(0x800401F3u);
constexpr HRESULT CO_E_IIDSTRING = ksMakeHresult(0x800401F4u);
constexpr HRESULT CO_E_APPNOTFOUND = ksMakeHresult(0x800401F5u);
constexpr HRESULT CO_E_DLLNOTFOUND = ksMakeHresult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = ksMakeHresult(0x800401F9u);

// Connection points (same facility range as the self-registration codes)
constexpr HRESULT CONNECT_E_NOCONNECTION = ksMakeHresult(0x80040200u);
// 0x80040201 here is the same number as SELFREG_E_CLASS.
constexpr HRESULT CONNECT_E_ADVISELIMIT = ksMakeHresult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = ksMakeHresult(0x80040202u);
constexpr HRESULT CONNECT_E_OVERRIDDEN = ksMakeHresult(0x80040203u);

// Structured storage
constexpr HRESULT STG_E_INVALIDFUNCTION = ksMakeHresult(0x80030001u);
// Many low storage codes carry the system error number in their code field under facility 3
// instead of 7. For example, 0x80030002 holds 2 (ERROR_FILE_NOT_FOUND) and 0x80030020 holds 32
// (ERROR_SHARING_VIOLATION). HRESULT_CODE therefore returns the system number, but the value
// differs from HRESULT_FROM_WIN32.
constexpr HRESULT STG_E_FILENOTFOUND = ksMakeHresult(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = ksMakeHresult(0x80030003u);
constexpr HRESULT STG_E_TOOMANYOPENFILES = ksMakeHresult(0x80030004u);
constexpr HRESULT STG_E_ACCESSDENIED = ksMakeHresult(0x80030005u);
constexpr HRESULT STG_E_INVALIDHANDLE = ksMakeHresult(0x80030006u);
// The same mirroring continues: 8 is ERROR_NOT_ENOUGH_MEMORY, 0x12 = 18 is ERROR_NO_MORE_FILES,
// 0x1D = 29 and 0x1E = 30 are the write and read faults, 0x50 = 80 is ERROR_FILE_EXISTS and 0x57 =
// 87 is ERROR_INVALID_PARAMETER.
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = ksMakeHresult(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = ksMakeHresult(0x80030009u);
constexpr HRESULT STG_E_NOMOREFILES = ksMakeHresult(0x80030012u);
constexpr HRESULT STG_E_SEEKERROR = ksMakeHresult(0x80030019u);
constexpr HRESULT STG_E_WRITEFAULT = ksMakeHresult(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = ksMakeHresult(0x8003001Eu);
constexpr HRESULT STG_E_SHAREVIOLATION = ksMakeHresult(0x80030020u);
constexpr HRESULT STG_E_LOCKVIOLATION = ksMakeHresult(0x80030021u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = ksMakeHresult(0x80030050u);
constexpr HRESULT STG_E_INVALIDPARAMETER = ksMakeHresult(0x80030057u);
constexpr HRESULT STG_E_MEDIUMFULL = ksMakeHresult(0x80030070u);
// From 0xFB up, the storage codes have no counterpart among the system codes above.
constexpr HRESULT STG_E_INVALIDHEADER = ksMakeHresult(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = ksMakeHresult(0x800300FCu);
constexpr HRESULT STG_E_UNKNOWN = ksMakeHresult(0x800300FDu);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = ksMakeHresult(0x800300FEu);
constexpr HRESULT STG_E_INVALIDFLAG = ksMakeHresult(0x800300FFu);
// The storage codes above 0x100 continue in sequence from 0x102.
constexpr HRESULT STG_E_REVERTED = ksMakeHresult(0x80030102u);
constexpr HRESULT STG_E_CANTSAVE = ksMakeHresult(0x80030103u);
constexpr HRESULT STG_E_OLDFORMAT = ksMakeHresult(0x80030104u);

// Raw-file library: the control runtime's "out of memory" that the label
// and noise readers return when their arrays cannot be made.
constexpr HRESULT CTL_E_OUTOFMEMORY = ksMakeHresult(0x800A0007u);

// Raw-file library: codes of the virtual MS and UV raw-file writers.
constexpr HRESULT KSRAW_E_MS_NOWRITER = ksMakeHresult(0x8000210Bu);        // no file created yet
// The writer codes are facility 0 and run in sequence from 0x210B to 0x2112, so HRESULT_CODE
// separates them. The MS and UV writers each have their own pair.
constexpr HRESULT KSRAW_E_MS_WRITERALLOC = ksMakeHresult(0x8000210Cu);     // engine writer not allocated
constexpr HRESULT KSRAW_E_UV_NOWRITER = ksMakeHresult(0x8000210Du);        // no file created yet
constexpr HRESULT KSRAW_E_UV_WRITERALLOC = ksMakeHresult(0x8000210Eu);     // engine writer not allocated
// The last four name the header or event block that a writer call expected to be under
// construction.
constexpr HRESULT KSRAW_E_NOTRAILERHEADER = ksMakeHresult(0x8000210Fu);    // no trailer header under construction
constexpr HRESULT KSRAW_E_NOSTATUSLOGHEADER = ksMakeHresult(0x80002110u);  // no status-log header under construction
constexpr HRESULT KSRAW_E_NOTUNEHEADER = ksMakeHresult(0x80002111u);       // no tune-data header under construction
constexpr HRESULT KSRAW_E_NOSCANEVENTS = ksMakeHresult(0x80002112u);       // no method scan events under construction
