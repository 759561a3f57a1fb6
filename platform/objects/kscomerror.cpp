/*
 * Implements _com_error, which carries a result and the interface that failed. ErrorMessage builds
 * its text lazily on the first call: it looks the result up in a table of names and optional
 * plain-words explanations, then caches the text in the mutable m_message. The two issue functions
 * throw a _com_error by value.
 */
#include "kscomerror.h"

#include <cwchar>
#include <new>

namespace {
// Each result's name; for those that reach a person when a component
// cannot be found or the registry cannot be read, what it means as well.
struct Name {
    HRESULT hr;
    const wchar_t* text;
    const wchar_t* words;
};
// Each win32 code is wrapped with HRESULT_FROM_WIN32 so it compares directly with m_hr. Entries
// without words give only the name and code.
const Name kNames[] = {
    {E_UNEXPECTED, L"E_UNEXPECTED", nullptr},
    {E_NOTIMPL, L"E_NOTIMPL", nullptr},
    {E_NOINTERFACE, L"E_NOINTERFACE", nullptr},
    {E_POINTER, L"E_POINTER", nullptr},
    {E_ABORT, L"E_ABORT", nullptr},
    {E_FAIL, L"E_FAIL", nullptr},
    {E_ACCESSDENIED, L"E_ACCESSDENIED", nullptr},
    {E_OUTOFMEMORY, L"E_OUTOFMEMORY", nullptr},
    {E_INVALIDARG, L"E_INVALIDARG", nullptr},
    {DISP_E_BADINDEX, L"DISP_E_BADINDEX", nullptr},
    {DISP_E_TYPEMISMATCH, L"DISP_E_TYPEMISMATCH", nullptr},
    {DISP_E_MEMBERNOTFOUND, L"DISP_E_MEMBERNOTFOUND", nullptr},
    {CO_E_NOT_SUPPORTED, L"CO_E_NOT_SUPPORTED", nullptr},
    {REGDB_E_CLASSNOTREG, L"REGDB_E_CLASSNOTREG", nullptr},
    {CLASS_E_NOAGGREGATION, L"CLASS_E_NOAGGREGATION", nullptr},
    {CO_E_CLASSSTRING, L"CO_E_CLASSSTRING", nullptr},
    {STG_E_CANTSAVE, L"STG_E_CANTSAVE", nullptr},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), L"ERROR_MOD_NOT_FOUND",
     L"a module file, or a library it needs, is missing"},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), L"ERROR_PROC_NOT_FOUND",
     L"a module needs a symbol that no library provides"},
    {HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT), L"ERROR_BAD_EXE_FORMAT", L"a module file is no loadable library"},
    {CO_E_ERRORINDLL, L"CO_E_ERRORINDLL", L"the module has no DllGetClassObject"},
    {REGDB_E_READREGDB, L"REGDB_E_READREGDB", L"the registry could not be read"},
    {REGDB_E_WRITEREGDB, L"REGDB_E_WRITEREGDB", L"the registry could not be written"},
    {HRESULT_FROM_WIN32(ERROR_CANTOPEN), L"ERROR_CANTOPEN", L"a registry hive could not be read"},
    {HRESULT_FROM_WIN32(ERROR_CANTREAD), L"ERROR_CANTREAD", L"a registry hive could not be read"},
    {HRESULT_FROM_WIN32(ERROR_CANTWRITE), L"ERROR_CANTWRITE", L"the registry could not be written"},
    {HRESULT_FROM_WIN32(ERROR_REGISTRY_QUOTA_LIMIT), L"ERROR_REGISTRY_QUOTA_LIMIT",
     L"a registry hive would grow larger than a hive may be"},
    {HRESULT_FROM_WIN32(ERROR_TRANSACTION_INTEGRITY_VIOLATED), L"ERROR_TRANSACTION_INTEGRITY_VIOLATED",
     L"the registry change was written in part: one hive was replaced, the other was not"},
};
}  // namespace

_com_error::_com_error(HRESULT hr, REFIID iid) noexcept : m_hr(hr), m_iid(iid) {}

_com_error::~_com_error() = default;

const wchar_t* _com_error::ErrorMessage() const
{
    // An empty message means it was not built yet. Once built, later calls return the cached text
    // unchanged.
    if (m_message.empty()) {
        wchar_t code[16];
        // E_POINTER formats as 0x80004003: ten characters plus the terminator, which fits in 16.
        std::swprintf(code, 16, L"0x%08X", static_cast<unsigned>(m_hr));
        const Name* name = nullptr;
        // The search does not stop early, so if two entries shared a result, the later one would
        // be used.
        for (const Name& n : kNames)
            if (n.hr == m_hr)
                name = &n;
        // Said most often where memory ran short: without room for the
        // whole message, the code's name (static text) is the message.
        try {
            if (!name)
                m_message = std::wstring(L"Unknown error ") + code;
            else
                m_message = std::wstring(name->text) + L" (" + code + L")" +
                            (name->words ? std::wstring(L": ") + name->words : std::wstring());
        } catch (const std::bad_alloc&) {
            // m_message stays empty here, so a later call tries again. The text returned is static
            // and needs no allocation.
            return name ? name->text : L"Unknown error";
        }
    }
    // The pointer stays valid as long as this object and its cached message.
    return m_message.c_str();
}

void _com_issue_error(HRESULT hr)
{
    throw _com_error(hr);
}

void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID iid)
{
    throw _com_error(hr, iid);
}
