// Registry calls over the hive files: handles, access checks and the
// wide/narrow forms.
#include "ksregistry.h"

#include "ksanswered.h"
#include "kshive.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

using namespace ks::reg;

namespace {

// Hive indices, used to pick entries in g_readOnly and kHiveNames; HKEY_CLASSES_ROOT has no index
// of its own and lives in the machine hive under Software\Classes.
constexpr int kHiveMachine = 0;
constexpr int kHiveUser = 1;

// Longest value name the registry accepts.
constexpr size_t kMaxValueName = 16383;

// Rights that change a key; refused on a read-only hive.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Per-handle state kept in the handle table; path and folded always have the same length and
// order. Lookups walk the folded names, while keyToWrite rebuilds a missing root path from path so
// the stored case is kept.
struct HandleData {
    int hive = kHiveUser;
    std::string file;                  // the hive file the key lives in
    std::vector<std::wstring> path;    // from the hive root, as stored
    std::vector<std::wstring> folded;  // the same, folded
    REGSAM access = 0;
    bool predefined = false;  // a root key: exists even when its path does not yet
    bool deleted = false;     // the key was seen deleted: stays so
};

// Function-local table from handle value to its state. Every use in this file runs with
// processMutex() held, because neither the map nor g_nextHandle is synchronised on its own.
std::unordered_map<uintptr_t, HandleData>& handles()
{
    static std::unordered_map<uintptr_t, HandleData> h;
    return h;
}

// Above every root key value (0x8000000x), so the two never meet.
uintptr_t g_nextHandle = uintptr_t(1) << 32;
// Per-hive read-only flag. KsRegSetHiveReadOnly stores it without taking processMutex(), which is
// why it is atomic.
std::atomic<bool> g_readOnly[2];

// Path of the hive's file, built from registryFolder() and the hive's entry in kHiveNames.
std::string hiveFile(int hive)
{
    return ks::reg::hiveFile(registryFolder(), kHiveNames[hive]);
}

// Exact, case-sensitive match on the long and short root names; the classes root maps to the
// machine hive, as in predefined(). Any other text gives -1, which matches no hive, so unknown
// tokens are ignored.
int hiveOfName(const std::string& n)
{
    if (n == "HKEY_LOCAL_MACHINE" || n == "HKLM" || n == "HKEY_CLASSES_ROOT" || n == "HKCR")
        return kHiveMachine;
    if (n == "HKEY_CURRENT_USER" || n == "HKCU")
        return kHiveUser;
    return -1;
}

// A hive is read-only if its flag is set OR the environment names it, so clearing the flag does
// not undo the environment. The variable is parsed on every call; tokens are split on comma,
// semicolon or space. Example "HKCU,HKLM" for the machine hive: i=0, j=4, "HKCU" gives the user
// hive; i=5, j=npos becomes 9, "HKLM" matches. Doubled or trailing separators yield empty tokens
// that give -1, and `i <= size` lets a final empty token be read before i passes the end.
bool hiveReadOnly(int hive)
{
    if (g_readOnly[hive].load())
        return true;
    const char* e = std::getenv("KESTROM_REGISTRY_READONLY");
    if (!e || !*e)
        return false;
    std::string s(e);
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find_first_of(",; ", i);
        if (j == std::string::npos)
            j = s.size();
        if (hiveOfName(s.substr(i, j - i)) == hive)
            return true;
        i = j + 1;
    }
    return false;
}

// Builds fresh state for the three root handles, each with full access; any other value gives
// nullopt. The folded names for Software\Classes are written out here and must equal what foldName
// gives for those names, since walk compares folded forms.
std::optional<HandleData> predefined(HKEY h)
{
    HandleData d;
    d.predefined = true;
    d.access = KEY_ALL_ACCESS;
    if (h == HKEY_CURRENT_USER) {
        d.hive = kHiveUser;
    } else if (h == HKEY_LOCAL_MACHINE) {
        d.hive = kHiveMachine;
    } else if (h == HKEY_CLASSES_ROOT) {
        d.hive = kHiveMachine;
        d.path = {L"Software", L"Classes"};
        d.folded = {L"SOFTWARE", L"CLASSES"};
    } else {
        return std::nullopt;
    }
    d.file = hiveFile(d.hive);
    return d;
}

// The handle's data: a copy for a root key, the table entry otherwise.
HandleData* resolve(HKEY h, HandleData& tmp)
{
    // Root handles are checked first and never enter the table. Their state lives in the caller's
    // tmp, so anything changed through the returned pointer is lost when tmp ends; table entries
    // are changed in place.
    if (auto p = predefined(h)) {
        tmp = std::move(*p);
        return &tmp;
    }
    auto& t = handles();
    auto it = t.find(reinterpret_cast<uintptr_t>(h));
    return it == t.end() ? nullptr : &it->second;
}

// Called only with processMutex() held. Ids start above the root key values and step by 0x10, so a
// closed id is never handed out again.
HKEY newHandle(HandleData d)
{
    const uintptr_t id = g_nextHandle;
    g_nextHandle += 0x10;  // never reused: a stale handle stays invalid
    handles().emplace(id, std::move(d));
    return reinterpret_cast<HKEY>(id);
}

// Each byte becomes the code point of the same value, so narrow text is read as Latin-1 and not in
// any code page. A null pointer gives an empty string, as wideArg does.
std::wstring fromLatin1(LPCSTR s)
{
    std::wstring w;
    if (s)
        for (const char* p = s; *p; ++p)
            w += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return w;
}

// Code points above 0xFF cannot be shown to a narrow caller and become '?'; for example 0x100
// gives '?' while 0xE9 passes through.
char toLatin1(wchar_t c)
{
    const uint32_t u = static_cast<uint32_t>(c);
    return u <= 0xFF ? static_cast<char>(u) : '?';
}

bool isStringType(DWORD t)
{
    return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ;
}

// String data as a narrow caller sees it: one Latin-1 byte per character.
std::string narrowData(const std::string& wideBytes)
{
    // A trailing partial character is dropped. With a 4-byte wchar_t, 12 bytes give 3 narrow
    // bytes; a terminating zero stored in the data comes through as a zero byte.
    const size_t n = wideBytes.size() / sizeof(wchar_t);
    std::string out(n, '\0');
    for (size_t k = 0; k < n; ++k) {
        wchar_t c;
        std::memcpy(&c, wideBytes.data() + k * sizeof(wchar_t), sizeof c);
        out[k] = toLatin1(c);
    }
    return out;
}

// Inverse of narrowData for code points up to 0xFF: each input byte becomes one wchar_t, so cb
// bytes grow to cb*sizeof(wchar_t).
std::string widenData(const BYTE* data, DWORD cb)
{
    std::string out(static_cast<size_t>(cb) * sizeof(wchar_t), '\0');
    for (DWORD k = 0; k < cb; ++k) {
        const wchar_t c = static_cast<wchar_t>(data[k]);
        std::memcpy(&out[k * sizeof(wchar_t)], &c, sizeof c);
    }
    return out;
}

// A key path below a handle; empty components are refused except one
// trailing separator.
LONG splitPath(const std::wstring& s, std::vector<std::wstring>& out)
{
    // Examples: "A\\B\\" gives A, then B, and then i equals the size, so one trailing separator is
    // accepted. "A\\\\B" and "\\A" hit j == i and are refused. An empty string gives no components
    // and success, which callers read as the handle's own key. A component longer than kMaxKeyName
    // is refused.
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(L'\\', i);
        if (j == std::wstring::npos)
            j = s.size();
        if (j == i || j - i > kMaxKeyName)
            return ERROR_BAD_PATHNAME;
        out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return ERROR_SUCCESS;
}

// The same, each name also folded.
LONG splitPath(const std::wstring& s, std::vector<std::wstring>& names, std::vector<std::wstring>& folded)
{
    // folded[i] is the folded form of names[i]; callers rely on the two lists lining up.
    if (splitPath(s, names) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    folded.clear();
    for (const auto& n : names)
        folded.push_back(foldName(n));
    return ERROR_SUCCESS;
}

// Follows the folded names down from k, which must not be null; an empty list returns k itself,
// and the first missing component gives null.
const Key* walk(const Key* k, const std::vector<std::wstring>& folded)
{
    for (const auto& f : folded) {
        k = k->findSubkey(f);
        if (!k)
            return nullptr;
    }
    return k;
}

// The const_cast is sound because the key passed in was not const.
Key* walk(Key* k, const std::vector<std::wstring>& folded)
{
    return const_cast<Key*>(walk(static_cast<const Key*>(k), folded));
}

// Every handle in the process on `path` or below it is now deleted.
void markDeleted(const std::string& file, const std::vector<std::wstring>& folded, bool includeKey)
{
    // Matches whole components of the folded path within the same file. Deleting A\B with
    // includeKey marks handles on A\B and A\B\C, but not A\BC or A. Without includeKey, a handle
    // on A\B itself stays valid and only handles below it are marked. Handles opened through the
    // classes root carry SOFTWARE\CLASSES in their folded path, so they match machine-hive paths.
    for (auto& [id, d] : handles()) {
        if (d.file != file || d.folded.size() < folded.size())
            continue;
        if (!includeKey && d.folded.size() == folded.size())
            continue;
        if (std::equal(folded.begin(), folded.end(), d.folded.begin()))
            d.deleted = true;
    }
}

// Stands in for a root key that is not yet in the hive file, so reads through a root see no values
// and no subkeys.
const Key& emptyKey()
{
    static const Key k;
    return k;
}

// Runs `f` on the handle's key as it is now.
template <class F>
LONG readKey(HKEY h, REGSAM need, F f)
{
    // Checks run in order: handle, deleted mark, rights, hive read, walk. A table handle whose key
    // is gone is marked deleted for good, even if a key of the same name is made later. f runs
    // with the non-recursive processMutex() held, so it must not call these registry functions
    // again.
    std::lock_guard<std::mutex> lock(processMutex());
    HandleData tmp;
    HandleData* d = resolve(h, tmp);
    if (!d)
        return ERROR_INVALID_HANDLE;
    if (d->deleted)
        return ERROR_KEY_DELETED;
    if ((d->access & need) != need)
        return ERROR_ACCESS_DENIED;
    // Set by HiveStore::read when it returns null; it becomes the call's result.
    LONG err;
    const Key* root = HiveStore::read(d->file, err);
    if (!root)
        return err;
    const Key* k = walk(root, d->folded);
    if (!k) {
        if (!d->predefined) {
            d->deleted = true;
            return ERROR_KEY_DELETED;
        }
        k = &emptyKey();
    }
    return f(*k, *d);
}

// The handle's key in a hive being rewritten. A predefined root key that is
// not written yet is made (`made` is then set); null when the key is deleted.
Key* keyToWrite(Key& root, const HandleData& d, bool& made)
{
    // When the walk fails, only a root handle may create its path, using the stored-case names in
    // d.path; made tells the caller the tree grew even if f changes nothing else. Any other
    // missing key gives null, which callers treat as deleted.
    Key* k = walk(&root, d.folded);
    if (k)
        return k;
    if (!d.predefined)
        return nullptr;
    k = &root;
    for (const auto& n : d.path)
        k = k->ensureSubkey(n);
    made = true;
    return k;
}

// Runs `f` on the handle's key inside a locked rewrite of its hive.
template <class F>
LONG writeKey(HKEY h, REGSAM need, F f)
{
    // Same checks as readKey, plus the hive's read-only state. The callback sets changed when it
    // altered the tree, and HiveStore::write receives that through its own callback. gone is
    // applied to d only after the write returns; d stays valid because the lock is still held.
    std::lock_guard<std::mutex> lock(processMutex());
    HandleData tmp;
    HandleData* d = resolve(h, tmp);
    if (!d)
        return ERROR_INVALID_HANDLE;
    if (d->deleted)
        return ERROR_KEY_DELETED;
    if ((d->access & need) != need || hiveReadOnly(d->hive))
        return ERROR_ACCESS_DENIED;
    bool gone = false;
    const LONG r = HiveStore::write(d->file, kHiveNames[d->hive], [&](Key& root, bool& changed) -> LONG {
        bool made = false;
        Key* k = keyToWrite(root, *d, made);
        if (!k) {
            gone = true;
            return ERROR_KEY_DELETED;
        }
        return f(root, *k, *d, changed);
    });
    if (gone)
        d->deleted = true;
    return r;
}

// Outcomes: data without cb is invalid; with no cb at all, only the type is asked for; with cb
// alone, the size is probed and *cb is set. If the buffer is too small, nothing is copied, *cb
// gets the size and ERROR_MORE_DATA is returned; for example a 10-byte value with *cb = 8 sets *cb
// to 10.
LONG deliverData(const std::string& bytes, LPBYTE data, LPDWORD cb)
{
    if (data && !cb)
        return ERROR_INVALID_PARAMETER;
    if (!cb)
        return ERROR_SUCCESS;
    const DWORD need = static_cast<DWORD>(bytes.size());
    if (data) {
        if (*cb < need) {
            *cb = need;
            return ERROR_MORE_DATA;
        }
        if (need)
            std::memcpy(data, bytes.data(), need);
    }
    *cb = need;
    return ERROR_SUCCESS;
}

// A name into a caller's wide or narrow buffer of *cch characters.
struct NameOut {
    // Wide target; when both pointers are set, deliverName writes here.
    wchar_t* w = nullptr;
    // Narrow target; each character goes through toLatin1.
    char* a = nullptr;
    bool given() const { return w || a; }
};

// *cch counts the terminator on input but not on output, so a 5-character name needs *cch of at
// least 6 and leaves 5. On ERROR_MORE_DATA, unlike deliverData, *cch is left unchanged and nothing
// is written. Callers make sure cch is not null and a target is given.
LONG deliverName(const std::wstring& name, NameOut out, LPDWORD cch)
{
    if (*cch <= name.size())
        return ERROR_MORE_DATA;
    for (size_t k = 0; k < name.size(); ++k) {
        if (out.w)
            out.w[k] = name[k];
        else
            out.a[k] = toLatin1(name[k]);
    }
    if (out.w)
        out.w[name.size()] = L'\0';
    else
        out.a[name.size()] = '\0';
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys carry no class text; an empty one is reported.
LONG deliverEmptyClass(NameOut cls, LPDWORD cch)
{
    // With a buffer, only the terminator is written and *cch becomes 0; a *cch of 0 gives
    // ERROR_MORE_DATA.
    if (cls.given()) {
        if (!cch)
            return ERROR_INVALID_PARAMETER;
        return deliverName(std::wstring(), cls, cch);
    }
    if (cch)
        *cch = 0;
    return ERROR_SUCCESS;
}

// No last-write time is kept, so zero is reported.
void zeroTime(PFILETIME ft)
{
    if (ft)
        *ft = FILETIME{0, 0};
}

// Narrow callers see string types with one byte per character, so sizes shrink by sizeof(wchar_t);
// other types pass through unchanged.
std::string valueBytes(const Value& v, bool narrow)
{
    return (narrow && isStringType(v.type)) ? narrowData(v.data) : v.data;
}

// ---------------------------------------------------------------- calls

LONG openKey(HKEY h, const std::wstring* sub, REGSAM sam, PHKEY out)
{
    // *out is cleared first, so every failure leaves it null.
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    std::vector<std::wstring> names;
    if (sub && splitPath(*sub, names) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    std::lock_guard<std::mutex> lock(processMutex());
    HandleData tmp;
    HandleData* d = resolve(h, tmp);
    if (!d)
        return ERROR_INVALID_HANDLE;
    if (d->deleted)
        return ERROR_KEY_DELETED;
    // The new handle's access is sam as given; the parent handle's own access is not consulted,
    // and only the read-only hive check applies.
    if ((sam & kWriteRights) && hiveReadOnly(d->hive))
        return ERROR_ACCESS_DENIED;
    LONG err;
    const Key* root = HiveStore::read(d->file, err);
    if (!root)
        return err;
    const Key* k = walk(root, d->folded);
    HandleData nd;
    nd.hive = d->hive;
    nd.file = d->file;
    nd.path = d->path;
    nd.folded = d->folded;
    nd.access = sam;
    // A root key missing from the file can only be reopened itself; any subpath cannot exist yet.
    // With names empty the loop below does not run, so a null k is never dereferenced.
    if (!k) {
        if (!d->predefined) {
            d->deleted = true;
            return ERROR_KEY_DELETED;
        }
        if (!names.empty())
            return ERROR_FILE_NOT_FOUND;
        nd.predefined = true;  // a root key not written yet
    }
    // Names match case-insensitively, but the handle records the stored name; opening "software"
    // when "Software" is stored puts "Software" into path.
    for (const auto& n : names) {
        k = k->findSubkey(foldName(n));
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        nd.path.push_back(k->name);
        nd.folded.push_back(k->folded);
    }
    *out = newHandle(std::move(nd));
    return ERROR_SUCCESS;
}

LONG createKey(HKEY h, const std::wstring* sub, REGSAM sam, PHKEY out, LPDWORD disposition)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    // Unlike openKey, a null subkey is refused.
    if (!sub)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> names, foldedNames;
    if (splitPath(*sub, names, foldedNames) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;

    std::lock_guard<std::mutex> lock(processMutex());
    HandleData tmp;
    HandleData* d = resolve(h, tmp);
    if (!d)
        return ERROR_INVALID_HANDLE;
    if (d->deleted)
        return ERROR_KEY_DELETED;
    // Depth counts the parent's components plus the new ones, checked against kMaxKeyDepth before
    // anything is read.
    if (d->path.size() + names.size() > kMaxKeyDepth)
        return ERROR_BAD_PATHNAME;
    const bool readOnly = hiveReadOnly(d->hive);
    if ((sam & kWriteRights) && readOnly)
        return ERROR_ACCESS_DENIED;

    HandleData nd;
    nd.hive = d->hive;
    nd.file = d->file;
    nd.access = sam;
    // Rebuilds the new handle's path below parent from the stored names. Every component must
    // exist below parent, which both callers ensure; k is unused. created comes from the caller,
    // so the disposition reflects whether the final key was made.
    auto finish = [&](const Key* parent, const Key* k, bool created) {
        nd.path = d->path;
        nd.folded = d->folded;
        for (const auto& f : foldedNames) {
            parent = parent->findSubkey(f);
            nd.path.push_back(parent->name);
            nd.folded.push_back(parent->folded);
        }
        (void)k;
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *out = newHandle(std::move(nd));
    };

    // An existing key is only opened.
    LONG err;
    const Key* root = HiveStore::read(d->file, err);
    if (!root)
        return err;
    const Key* base = walk(root, d->folded);
    if (!base && !d->predefined) {
        d->deleted = true;
        return ERROR_KEY_DELETED;
    }
    // An existing key is only opened: no write happens and the parent needs no KEY_CREATE_SUB_KEY.
    if (base) {
        const Key* k = walk(base, foldedNames);
        if (k) {
            finish(base, k, false);
            return ERROR_SUCCESS;
        }
    } else if (names.empty()) {
        // A root key that is not written yet.
        nd.predefined = true;
        nd.path = d->path;
        nd.folded = d->folded;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        *out = newHandle(std::move(nd));
        return ERROR_SUCCESS;
    }
    // Making keys needs a writable hive and KEY_CREATE_SUB_KEY on the parent handle, not on the
    // new one.
    if (readOnly || !(d->access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;

    bool gone = false;
    const LONG r = HiveStore::write(d->file, kHiveNames[d->hive], [&](Key& rootW, bool& changed) -> LONG {
        bool made = false;
        Key* b = keyToWrite(rootW, *d, made);
        if (!b) {
            gone = true;
            return ERROR_KEY_DELETED;
        }
        // The root's own path being written is a change even before any subkey is made.
        if (made)
            changed = true;
        Key* k = b;
        bool created = false;
        for (const auto& n : names) {
            // created keeps the last component's result, i.e. whether the final key was new;
            // changed collects any component that was new.
            k = k->ensureSubkey(n, &created);
            changed = changed || created;
        }
        finish(b, k, created);
        return ERROR_SUCCESS;
    });
    if (gone)
        d->deleted = true;
    // finish registers the handle inside the write, before the hive is stored; when the write
    // still fails, the entry is removed so no handle survives and *out is null.
    if (r != ERROR_SUCCESS && *out) {
        handles().erase(reinterpret_cast<uintptr_t>(*out));
        *out = nullptr;
    }
    return r;
}

LONG queryValue(HKEY h, const std::wstring& name, LPDWORD type, LPBYTE data, LPDWORD cb, bool narrow)
{
    if (data && !cb)
        return ERROR_INVALID_PARAMETER;
    // Values are looked up by folded name, so a value name matches whatever its case.
    const std::wstring f = foldName(name);
    return readKey(h, KEY_QUERY_VALUE, [&](const Key& k, HandleData&) -> LONG {
        const Value* v = k.findValue(f);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = v->type;
        return deliverData(valueBytes(*v, narrow), data, cb);
    });
}

LONG setValue(HKEY h, const std::wstring& name, DWORD type, const BYTE* data, DWORD cb, bool narrow)
{
    // Null data is allowed only with zero length, which stores an empty value.
    if (!data && cb)
        return ERROR_INVALID_PARAMETER;
    if (name.size() > kMaxValueName)
        return ERROR_INVALID_PARAMETER;
    std::string bytes;
    // Narrow string data is widened, so string data is always stored wide and narrowData can undo
    // it.
    if (narrow && isStringType(type))
        bytes = widenData(data, cb);
    else if (cb)
        bytes.assign(reinterpret_cast<const char*>(data), cb);
    // A value whose text alone passes what a hive may hold is refused
    // before the hive is formatted (bytes take at least two characters
    // each, text at least one a character); a smaller one that still makes
    // the hive too large is refused when the hive is written.
    const uint64_t least = isStringType(type) && bytes.size() % sizeof(wchar_t) == 0
                               ? bytes.size() / sizeof(wchar_t)
                               : uint64_t(bytes.size()) * 2;
    // With a 2-byte wchar_t, a 10-byte REG_SZ gives least 5, while a 9-byte REG_SZ or a 9-byte
    // REG_BINARY gives 18. Refusal happens before any lock is taken, and a line is written to
    // stderr.
    if (least > kMaxHiveBytes) {
        std::fprintf(stderr,
                     "ksplatform: a registry value of %zu bytes is larger than the %zu bytes a hive may hold; it "
                     "was not stored\n",
                     bytes.size(), kMaxHiveBytes);
        return ERROR_REGISTRY_QUOTA_LIMIT;
    }
    const std::wstring f = foldName(name);
    return writeKey(h, KEY_SET_VALUE, [&](Key&, Key& k, HandleData&, bool& changed) -> LONG {
        const Value* v = k.findValue(f);
        // An identical value returns success with changed left false, so HiveStore::write is told
        // nothing changed.
        if (v && v->type == type && v->data == bytes)
            return ERROR_SUCCESS;
        k.setValue(name, type, bytes);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG deleteValue(HKEY h, const std::wstring& name)
{
    const std::wstring f = foldName(name);
    return writeKey(h, KEY_SET_VALUE, [&](Key&, Key& k, HandleData&, bool& changed) -> LONG {
        // A missing value leaves changed false and gives ERROR_FILE_NOT_FOUND.
        if (!k.removeValue(f))
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Leaf serves RegDeleteKey and refuses keys with subkeys; Tree serves RegDeleteTree with a subkey;
// Contents serves RegDeleteTree with a null subkey, emptying the handle's key but keeping it.
enum class Removal { Leaf, Tree, Contents };

// Deletes the key `sub` below the handle's key (the handle's own key for
// an empty name): a leaf only, or with everything below it; or empties
// the handle's key.
LONG removeKey(HKEY h, const std::wstring& sub, Removal mode)
{
    std::vector<std::wstring> names, foldedNames;
    if (splitPath(sub, names, foldedNames) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    std::string file;
    std::vector<std::wstring> target;
    // Only Contents needs a right on the handle, KEY_SET_VALUE; Leaf and Tree need just a writable
    // hive.
    const REGSAM need = mode == Removal::Contents ? KEY_SET_VALUE : 0;
    const LONG r = writeKey(h, need, [&](Key& root, Key& k, HandleData& d, bool& changed) -> LONG {
        // file and target are copied out because markDeleted runs after writeKey has released the
        // lock.
        file = d.file;
        target = d.folded;
        if (mode == Removal::Contents) {
            // changed is set only when there was something to clear.
            changed = !k.values.empty() || !k.subkeys.empty();
            k.values.clear();
            k.subkeys.clear();
            return ERROR_SUCCESS;
        }
        target.insert(target.end(), foldedNames.begin(), foldedNames.end());
        // An empty target means a handle on the hive root with no subkey. names empty with a root
        // handle covers the classes root too: RegDeleteKey(HKEY_CLASSES_ROOT, L"") gives
        // ERROR_ACCESS_DENIED rather than removing Software\Classes.
        if (target.empty() || (names.empty() && d.predefined))
            return ERROR_ACCESS_DENIED;  // root keys stay
        // target is not empty here, so end() - 1 is valid. With an empty sub on a table handle,
        // the victim is the handle's own key.
        const std::vector<std::wstring> parentPath(target.begin(), target.end() - 1);
        Key* parent = walk(&root, parentPath);
        Key* victim = parent ? parent->findSubkey(target.back()) : nullptr;
        if (!victim)
            return ERROR_FILE_NOT_FOUND;
        // Only subkeys block a leaf removal; values do not.
        if (mode == Removal::Leaf && !victim->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        parent->removeSubkey(target.back());
        changed = true;
        return ERROR_SUCCESS;
    });
    // A successful removal marks handles on the removed path deleted, including the calling handle
    // when it named its own key. Contents spares the key's own handles.
    if (r == ERROR_SUCCESS) {
        std::lock_guard<std::mutex> lock(processMutex());
        markDeleted(file, target, mode != Removal::Contents);
    }
    return r;
}

LONG enumKey(HKEY h, DWORD index, NameOut name, LPDWORD cch, NameOut cls, LPDWORD cchClass, PFILETIME ft)
{
    // A name buffer and its length are required, whereas the class buffer is optional.
    if (!name.given() || !cch)
        return ERROR_INVALID_PARAMETER;
    return readKey(h, KEY_ENUMERATE_SUB_KEYS, [&](const Key& k, HandleData&) -> LONG {
        // Indices follow the key's stored subkey order; ERROR_NO_MORE_ITEMS ends the enumeration.
        if (index >= k.subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        if (cls.given() && !cchClass)
            return ERROR_INVALID_PARAMETER;
        // A name that does not fit returns before the time and class are touched.
        const LONG r = deliverName(k.subkeys[index]->name, name, cch);
        if (r != ERROR_SUCCESS)
            return r;
        zeroTime(ft);
        return deliverEmptyClass(cls, cchClass);
    });
}

LONG enumValue(HKEY h, DWORD index, NameOut name, LPDWORD cch, LPDWORD type, LPBYTE data, LPDWORD cb, bool narrow)
{
    if (!name.given() || !cch || (data && !cb))
        return ERROR_INVALID_PARAMETER;
    return readKey(h, KEY_QUERY_VALUE, [&](const Key& k, HandleData&) -> LONG {
        if (index >= k.values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = k.values[index];
        // The name is delivered first, so on ERROR_MORE_DATA from deliverData the name and *cch
        // have already been written.
        const LONG r = deliverName(v.name, name, cch);
        if (r != ERROR_SUCCESS)
            return r;
        if (type)
            *type = v.type;
        return deliverData(valueBytes(v, narrow), data, cb);
    });
}

LONG queryInfo(HKEY h, NameOut cls, LPDWORD cchClass, LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
               LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD secDesc, PFILETIME ft,
               bool narrow)
{
    if (cls.given() && !cchClass)
        return ERROR_INVALID_PARAMETER;
    // Needs only KEY_QUERY_VALUE, although it also counts subkeys.
    return readKey(h, KEY_QUERY_VALUE, [&](const Key& k, HandleData&) -> LONG {
        const LONG r = deliverEmptyClass(cls, cchClass);
        if (r != ERROR_SUCCESS)
            return r;
        // Name maxima are in characters without terminator; maxData is in bytes as this caller's
        // form would receive them, so a narrow caller sees the size RegQueryValueExA would
        // deliver.
        DWORD maxSub = 0, maxName = 0, maxData = 0;
        for (const auto& s : k.subkeys)
            maxSub = std::max(maxSub, static_cast<DWORD>(s->name.size()));
        for (const auto& v : k.values) {
            maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
            maxData = std::max(maxData, static_cast<DWORD>(valueBytes(v, narrow).size()));
        }
        if (subKeys)
            *subKeys = static_cast<DWORD>(k.subkeys.size());
        if (maxSubKeyLen)
            *maxSubKeyLen = maxSub;
        if (maxClassLen)
            *maxClassLen = 0;
        if (values)
            *values = static_cast<DWORD>(k.values.size());
        if (maxValueNameLen)
            *maxValueNameLen = maxName;
        if (maxValueLen)
            *maxValueLen = maxData;
        if (secDesc)
            *secDesc = 0;
        zeroTime(ft);
        return ERROR_SUCCESS;
    });
}

// k.load() runs before values and subkeys are read. Stored names and raw value bytes are copied
// unnarrowed; recursion goes as deep as the tree.
void copyTree(const Key& k, ks::RegistryKeyCopy& out)
{
    k.load();
    out.name = k.name;
    out.values.clear();
    out.values.reserve(k.values.size());
    for (const Value& v : k.values)
        out.values.push_back(ks::RegistryValueCopy{v.name, v.type, v.data});
    out.subkeys.clear();
    out.subkeys.resize(k.subkeys.size());
    for (size_t i = 0; i < k.subkeys.size(); ++i)
        copyTree(*k.subkeys[i], out.subkeys[i]);
}

// The copy is made under the process lock from the one parsed version of
// the hive that read() answers: no change can come between its parts.
LONG copyKey(HKEY h, const std::wstring& sub, ks::RegistryKeyCopy& out)
{
    std::vector<std::wstring> names, foldedNames;
    if (splitPath(sub, names, foldedNames) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    // Needs both read rights because values and subkeys are both copied.
    return readKey(h, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, [&](const Key& k, HandleData&) -> LONG {
        const Key* found = walk(&k, foldedNames);
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        // Built in a local and moved into out only on success, so a failure leaves out untouched.
        ks::RegistryKeyCopy copy;
        copyTree(*found, copy);
        out = std::move(copy);
        return ERROR_SUCCESS;
    });
}

// A null name becomes an empty one, so null and L"" behave the same.
std::wstring wideArg(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

// A registry call answers a result code, never an exception: memory
// running short anywhere below it (a hive read, a key decoded, a copy)
// answers ERROR_OUTOFMEMORY, which the caller can say; an exception of any
// other kind answers ERROR_INVALID_FUNCTION.
template <class F>
LONG registryCall(F&& call) noexcept
{
    return ks::answered(ERROR_OUTOFMEMORY, ERROR_INVALID_FUNCTION, std::forward<F>(call));
}

}  // namespace

// ---------------------------------------------------------------- exports

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    // The options argument is ignored. sub is never null here, so a null lpSubKey opens a new
    // handle on the same key.
    return registryCall([&]() -> LONG {
        const std::wstring sub = wideArg(lpSubKey);
        return openKey(hKey, &sub, samDesired, phkResult);
    });
}

// Narrow paths go through Latin-1, as fromLatin1 reads each byte.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return registryCall([&]() -> LONG {
        const std::wstring sub = fromLatin1(lpSubKey);
        return openKey(hKey, &sub, samDesired, phkResult);
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPCWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition)
{
    // Reserved, class, options and security attributes are ignored; a null lpSubKey stays null and
    // is refused.
    return registryCall([&]() -> LONG {
        const std::wstring sub = wideArg(lpSubKey);
        return createKey(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult, lpdwDisposition);
    });
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPCSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return registryCall([&]() -> LONG {
        const std::wstring sub = fromLatin1(lpSubKey);
        return createKey(hKey, lpSubKey ? &sub : nullptr, samDesired, phkResult, lpdwDisposition);
    });
}

// Root handles close without a lookup; a second close of a table handle gives ERROR_INVALID_HANDLE
// because ids are never reused.
LONG RegCloseKey(HKEY hKey)
{
    return registryCall([&]() -> LONG {
        if (predefined(hKey))
            return ERROR_SUCCESS;
        std::lock_guard<std::mutex> lock(processMutex());
        return handles().erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return registryCall([&]() -> LONG {
        // The reserved argument is ignored; a null value name means the empty name.
        return queryValue(hKey, wideArg(lpValueName), lpType, lpData, lpcbData, false);
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return registryCall([&]() -> LONG {
        // String data comes back one byte per character, with '?' above 0xFF.
        return queryValue(hKey, fromLatin1(lpValueName), lpType, lpData, lpcbData, true);
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return registryCall([&]() -> LONG {
        return setValue(hKey, wideArg(lpValueName), dwType, lpData, cbData, false);
    });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return registryCall([&]() -> LONG {
        // Narrow string data is widened before it is stored.
        return setValue(hKey, fromLatin1(lpValueName), dwType, lpData, cbData, true);
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return registryCall([&]() -> LONG {
        // No length check applies here, unlike setValue; an over-long name simply is not found.
        return deleteValue(hKey, wideArg(lpValueName));
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return registryCall([&]() -> LONG {
        return deleteValue(hKey, fromLatin1(lpValueName));
    });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    return registryCall([&]() -> LONG {
        // A null subkey is refused; an empty one deletes the handle's own key unless it is a root.
        if (!lpSubKey)
            return ERROR_INVALID_PARAMETER;
        return removeKey(hKey, lpSubKey, Removal::Leaf);
    });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    return registryCall([&]() -> LONG {
        if (!lpSubKey)
            return ERROR_INVALID_PARAMETER;
        return removeKey(hKey, fromLatin1(lpSubKey), Removal::Leaf);
    });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    return registryCall([&]() -> LONG {
        // A null subkey empties the handle's key instead of deleting it.
        if (!lpSubKey)
            return removeKey(hKey, std::wstring(), Removal::Contents);
        return removeKey(hKey, lpSubKey, Removal::Tree);
    });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    return registryCall([&]() -> LONG {
        if (!lpSubKey)
            return removeKey(hKey, std::wstring(), Removal::Contents);
        return removeKey(hKey, fromLatin1(lpSubKey), Removal::Tree);
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    return registryCall([&]() -> LONG {
        NameOut name, cls;
        // Either pointer may be null; a null class buffer makes cls.given() false.
        name.w = lpName;
        cls.w = lpClass;
        return enumKey(hKey, dwIndex, name, lpcchName, cls, lpcchClass, lpftLastWriteTime);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    return registryCall([&]() -> LONG {
        NameOut name, cls;
        name.a = lpName;
        cls.a = lpClass;
        return enumKey(hKey, dwIndex, name, lpcchName, cls, lpcchClass, lpftLastWriteTime);
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    return registryCall([&]() -> LONG {
        NameOut name;
        // There is no class output for values.
        name.w = lpValueName;
        return enumValue(hKey, dwIndex, name, lpcchValueName, lpType, lpData, lpcbData, false);
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    return registryCall([&]() -> LONG {
        NameOut name;
        name.a = lpValueName;
        return enumValue(hKey, dwIndex, name, lpcchValueName, lpType, lpData, lpcbData, true);
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime)
{
    return registryCall([&]() -> LONG {
        NameOut cls;
        cls.w = lpClass;
        // The maximum lengths of names are given in characters, despite their cb prefixes.
        return queryInfo(hKey, cls, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                         lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime, false);
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime)
{
    return registryCall([&]() -> LONG {
        NameOut cls;
        cls.a = lpClass;
        return queryInfo(hKey, cls, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                         lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime, true);
    });
}

LONG ks::copyRegistryKey(HKEY key, const wchar_t* subKey, RegistryKeyCopy& out)
{
    return registryCall([&]() -> LONG {
        // A null subKey copies the handle's own key.
        return copyKey(key, wideArg(subKey), out);
    });
}

LONG KsRegSetHiveReadOnly(HKEY hKey, BOOL readOnly)
{
    return registryCall([&]() -> LONG {
        int hive;
        // Only root handles choose a hive, and the classes root shares the machine hive's flag.
        // Clearing the flag does not undo KESTROM_REGISTRY_READONLY.
        if (hKey == HKEY_CURRENT_USER)
            hive = kHiveUser;
        else if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CLASSES_ROOT)
            hive = kHiveMachine;
        else
            return ERROR_INVALID_HANDLE;
        g_readOnly[hive].store(readOnly != 0);
        return ERROR_SUCCESS;
    });
}

LONG KsRegBeginTransaction()
{
    return registryCall([&]() -> LONG {
        // The transaction state lives in HiveStore; the lock keeps it from changing while a
        // registry call is running.
        std::lock_guard<std::mutex> lock(processMutex());
        return HiveStore::beginTransaction();
    });
}

LONG KsRegCommitTransaction()
{
    return registryCall([&]() -> LONG {
        std::lock_guard<std::mutex> lock(processMutex());
        return HiveStore::commitTransaction();
    });
}

LONG KsRegAbortTransaction()
{
    return registryCall([&]() -> LONG {
        std::lock_guard<std::mutex> lock(processMutex());
        return HiveStore::abortTransaction();
    });
}

LONG KsRegBeginSnapshot()
{
    return registryCall([&]() -> LONG {
        std::lock_guard<std::mutex> lock(processMutex());
        // As with transactions, snapshot state is in HiveStore and is changed only under
        // processMutex().
        return HiveStore::beginSnapshot();
    });
}

LONG KsRegEndSnapshot()
{
    return registryCall([&]() -> LONG {
        std::lock_guard<std::mutex> lock(processMutex());
        return HiveStore::endSnapshot();
    });
}
