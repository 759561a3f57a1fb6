// The in-memory structured storage: a tree of nodes shared by the handles
// that reach them. A handle keeps its node alive; destroying an element
// marks its node (and everything below it) reverted, so handles still held
// answer STG_E_REVERTED instead of touching a detached tree.
#include "ksstorage.h"

#include "ksanswered.h"
#include "ksenum.h"
#include "ksfiles.h"
#include "ksobject.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Streams stop here: an in-memory element has no business being larger,
// and a caller's size never sizes an allocation unchecked.
constexpr ULONGLONG kMaxStreamSize = ULONGLONG(1) << 30;
constexpr size_t kMaxNameLength = 31;
// A copy into the source's own subtree would never end; real trees are
// far shallower than this.
constexpr int kMaxCopyDepth = 256;

// Current wall-clock time as a FILETIME; it stamps the creation, modification and access times of
// nodes.
FILETIME now()
{
    using namespace std::chrono;
    // 100-ns ticks between 1601-01-01 and 1970-01-01.
    constexpr ULONGLONG kEpochTicks = 116444736000000000ull;
    // Dividing the nanoseconds since 1970 by 100 gives 100-ns ticks, and adding kEpochTicks counts
    // them from 1601, the FILETIME origin.
    const auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return ks::fileTimeFromTicks(kEpochTicks + ULONGLONG(ticks));
}

// A name folded to lower case, held in place: names are at most 31
// characters, so folding one for a lookup never allocates (a lookup cannot
// fail for want of memory) and an index entry is one allocation.
struct FoldedName {
    // Only the first size characters count; the rest stay zero and take no part in comparison or
    // hashing.
    std::array<wchar_t, kMaxNameLength> text{};
    size_t size = 0;

    // A longer name would be cut to 31 characters, but every name that reaches here has passed
    // checkName or is a stored child name.
    explicit FoldedName(std::wstring_view name) : size(std::min(name.size(), kMaxNameLength))
    {
        for (size_t i = 0; i < size; ++i)
            text[i] = ks::foldCase(name[i]);
    }
    std::wstring_view view() const { return {text.data(), size}; }
    // Equality and hash both work on the folded view, so names differing only in case are one key.
    bool operator==(const FoldedName& o) const { return view() == o.view(); }
};
struct FoldedNameHash {
    size_t operator()(const FoldedName& n) const { return std::hash<std::wstring_view>()(n.view()); }
};

// One element of the tree, held by shared_ptr from its parent's list and from every handle on it,
// so it outlives removal while a handle reaches it; a stream uses bytes, a storage uses children
// and index.
struct Node {
    // Children in creation order (the listing's), each also found by its
    // folded name: looking a name up, and checking a new one against its
    // siblings, costs the same beside a million siblings as beside one.
    using Children = std::list<std::shared_ptr<Node>>;

    std::wstring name;
    DWORD type = STGTY_STREAM;
    std::vector<unsigned char> bytes;  // streams
    Children children;                 // storages
    // Maps each child's folded name to its slot in children. std::list iterators stay valid when
    // other children are added or erased, so an entry changes only when its own child is renamed
    // or removed.
    std::unordered_map<FoldedName, Children::iterator, FoldedNameHash> index;
    CLSID clsid = CLSID_NULL;
    DWORD stateBits = 0;
    FILETIME ctime{}, mtime{}, atime{};
    // Set by revert; handles check it before touching the node.
    bool reverted = false;

    Node(std::wstring n, DWORD t) : name(std::move(n)), type(t) { ctime = mtime = atime = now(); }

    // `n` is a valid name (checkName).
    Children::iterator find(const OLECHAR* n)
    {
        // A miss is reported as children.end(), the sentinel every caller compares against.
        const auto it = index.find(FoldedName(n));
        return it == index.end() ? children.end() : it->second;
    }
    // A child whose name no other has; std::bad_alloc leaves the node as
    // it was.
    void add(std::shared_ptr<Node> child)
    {
        // The key is built before the move below empties child.
        const FoldedName key(child->name);
        children.push_back(std::move(child));
        try {
            // prev(end) is the slot just pushed; if emplace throws, the pop below restores the
            // list so children and index keep matching.
            index.emplace(key, std::prev(children.end()));
        } catch (...) {
            children.pop_back();
            throw;
        }
    }
    // An element of the same name (case aside) in the old one's place.
    void replace(Children::iterator at, std::shared_ptr<Node> child) { *at = std::move(child); }
    // The index entry goes first because its key comes from the child's name, and erasing the list
    // slot may drop the last reference to that child.
    void remove(Children::iterator at)
    {
        index.erase(FoldedName((*at)->name));
        children.erase(at);
    }
    // No other child has `newName` (the caller checked). Re-keys the entry
    // in place: the index holds as many entries as before, so nothing is
    // allocated but the name itself.
    void rename(Children::iterator at, const std::wstring& newName)
    {
        // The name is copied before the index is touched, so if that copy throws nothing has
        // changed; extract and insert reuse the index node and allocate nothing.
        std::wstring kept = newName;
        auto entry = index.extract(FoldedName((*at)->name));
        // The new key may fold the same as the old, e.g. "Data" to "DATA", and then only the
        // stored case changes.
        entry.key() = FoldedName(newName);
        index.insert(std::move(entry));
        (*at)->name = std::move(kept);
    }
    // Copies of the child pointers: a caller looping over them is not disturbed by children added
    // or removed meanwhile, and each child stays alive until the copy is gone.
    std::vector<std::shared_ptr<Node>> snapshot() const { return {children.begin(), children.end()}; }
    // Marks this node and its whole subtree, so handles on any descendant of a destroyed or
    // replaced element also answer STG_E_REVERTED.
    void revert()
    {
        reverted = true;
        for (auto& c : children)
            c->revert();
    }
};

// The low two bits are the access mode; STGM_WRITE or STGM_READWRITE allow writing.
bool writable(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }
// Readable unless write-only: STGM_READ (0) and STGM_READWRITE (2) read, and a value of 3 counts
// as readable but not writable.
bool readable(DWORD mode) { return (mode & 3) != STGM_WRITE; }

// A member that allocates answers a shortage met on the way as every
// member does, STG_E_INSUFFICIENTMEMORY: no exception leaves an interface
// call.
template <class F>
HRESULT spared(F&& call) noexcept
{
    return ks::answered(STG_E_INSUFFICIENTMEMORY, E_FAIL, std::forward<F>(call));
}

// Example: "Text" passes; an empty name, a 32-character name or "a/b" each answer
// STG_E_INVALIDNAME.
HRESULT checkName(const OLECHAR* name)
{
    if (!name)
        return STG_E_INVALIDNAME;
    const size_t n = std::wcslen(name);
    if (n == 0 || n > kMaxNameLength)
        return STG_E_INVALIDNAME;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':' || name[i] == L'!')
            return STG_E_INVALIDNAME;
    return S_OK;
}

// Fills a STATSTG; the name is a malloc'ed copy unless STATFLAG_NONAME.
HRESULT fillStat(const Node& node, DWORD mode, DWORD flag, STATSTG* st)
{
    *st = STATSTG{};
    // The struct is zeroed first, so if the name allocation fails pwcsName is null and the other
    // fields are zero.
    if (flag != STATFLAG_NONAME) {
        // n counts the terminator, so the copy below ends the name with it.
        const size_t n = node.name.size() + 1;
        st->pwcsName = static_cast<LPOLESTR>(std::malloc(n * sizeof(OLECHAR)));
        if (!st->pwcsName)
            return STG_E_INSUFFICIENTMEMORY;
        std::wmemcpy(st->pwcsName, node.name.c_str(), n);
    }
    st->type = node.type;
    // Storages report size 0; a stream reports its byte count.
    st->cbSize.QuadPart = node.type == STGTY_STREAM ? node.bytes.size() : 0;
    st->mtime = node.mtime;
    st->ctime = node.ctime;
    st->atime = node.atime;
    // The handle's own mode; EnumElements passes 0 for its entries.
    st->grfMode = mode;
    st->clsid = node.clsid;
    st->grfStateBits = node.stateBits;
    return S_OK;
}

// Deep copy and release of a STATSTG for the enumerator: each copy owns its own malloc'ed name.
struct StatCopyPolicy {
    static HRESULT copy(STATSTG* dst, const STATSTG* src)
    {
        *dst = *src;
        if (src->pwcsName) {
            const size_t n = std::wcslen(src->pwcsName) + 1;
            dst->pwcsName = static_cast<LPOLESTR>(std::malloc(n * sizeof(OLECHAR)));
            if (!dst->pwcsName)
                return STG_E_INSUFFICIENTMEMORY;
            std::wmemcpy(dst->pwcsName, src->pwcsName, n);
        }
        return S_OK;
    }
    // Freeing and then nulling the name makes a second destroy harmless, since free of null does
    // nothing.
    static void destroy(STATSTG* p)
    {
        std::free(p->pwcsName);
        p->pwcsName = nullptr;
    }
};
using EnumStat = ks::EnumOnSnapshot<IEnumSTATSTG, STATSTG, StatCopyPolicy>;

// A stream handle: it shares its node's bytes with every other handle on the node and keeps its
// own position, m_pos.
class CMemoryStream : public ks::Object<IStream> {
public:
    CMemoryStream(std::shared_ptr<Node> node, DWORD mode) : m_node(std::move(node)), m_mode(mode) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // Zeroed first so every early return reports nothing read.
        if (pcbRead)
            *pcbRead = 0;
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (!readable(m_mode))
            return STG_E_ACCESSDENIED;
        const std::vector<unsigned char>& b = m_node->bytes;
        // A position past the end, which Seek allows, leaves nothing to read.
        const ULONGLONG avail = m_pos < b.size() ? b.size() - m_pos : 0;
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, avail));
        if (n)
            std::memcpy(pv, b.data() + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        // A short read answers S_FALSE: with 10 bytes, position 8 and cb 5, two bytes are copied
        // and the position becomes 10; cb 0 answers S_OK.
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        if (cb == 0)
            return S_OK;
        // m_pos never exceeds kMaxStreamSize and cb is below 2^32, so this sum cannot overflow 64
        // bits.
        const ULONGLONG end = m_pos + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        std::vector<unsigned char>& b = m_node->bytes;
        if (end > b.size()) {
            // Growing zero-fills: with 4 bytes, position 10 and a 2-byte write, the bytes grow to
            // 12 and bytes 4 to 9 become zero.
            const HRESULT grown = setSize(end);
            if (FAILED(grown))
                return grown;
        }
        std::memcpy(b.data() + m_pos, pv, cb);
        m_pos = end;
        // Only a write that stores bytes updates mtime; cb 0 returned earlier.
        m_node->mtime = now();
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        // Seeking needs no access right; only the origin and the bounds are checked.
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = LONGLONG(m_pos); break;
        case STREAM_SEEK_END: base = LONGLONG(m_node->bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // Positions past the end are allowed (a later write fills the gap
        // with zeros); before the start they are not.
        if (move.QuadPart < 0 ? base < -move.QuadPart : LONGLONG(kMaxStreamSize) - base < move.QuadPart)
            return STG_E_INVALIDFUNCTION;
        // The check above keeps the result within 0 to kMaxStreamSize, comparing kMaxStreamSize -
        // base with the move rather than adding, so a huge move cannot overflow. E.g. 100 bytes,
        // STREAM_SEEK_END, move -150 fails.
        m_pos = ULONGLONG(base + move.QuadPart);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        // Shrinking leaves m_pos as it is; a position past the new end reads nothing, and a write
        // there zero-fills again.
        const HRESULT hr = setSize(size.QuadPart);
        if (SUCCEEDED(hr))
            m_node->mtime = now();
        return hr;
    }
    HRESULT CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!readable(m_mode))
            return STG_E_ACCESSDENIED;
        const std::vector<unsigned char>& b = m_node->bytes;
        const ULONGLONG avail = m_pos < b.size() ? b.size() - m_pos : 0;
        // Only what lies after the position is copied: 3 MiB available and cb 2.5 MiB go as chunks
        // of 1, 1 and 0.5 MiB.
        ULONGLONG left = std::min<ULONGLONG>(cb.QuadPart, avail);
        ULONGLONG read = 0, written = 0;
        HRESULT hr = S_OK;
        // left is fixed before the loop, so copying a stream into itself ends even though each
        // write lengthens it.
        while (left > 0) {
            const ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(left, 1u << 20));
            ULONG w = 0;
            // A copy of the chunk: the destination may be this very stream.
            const std::vector<unsigned char> part(b.begin() + ptrdiff_t(m_pos), b.begin() + ptrdiff_t(m_pos + chunk));
            // Position and read count advance before the write, so after a failed write they
            // include the chunk even if dest took less of it.
            read += chunk;
            m_pos += chunk;
            left -= chunk;
            hr = dest->Write(part.data(), chunk, &w);
            written += w;
            if (FAILED(hr))
                break;
        }
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        // A short but successful write by dest still answers S_OK; pcbWritten shows how much
        // arrived.
        return FAILED(hr) ? hr : S_OK;
    }
    // Direct mode: Commit and Revert only report whether the element was destroyed.
    HRESULT Commit(DWORD) override { return m_node->reverted ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return m_node->reverted ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD flag) override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (m_node->reverted)
            return STG_E_REVERTED;
        return fillStat(*m_node, m_mode, flag, st);
    }
    HRESULT Clone(IStream** pp) override
    {
        if (!pp)
            return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        if (m_node->reverted)
            return STG_E_REVERTED;
        CMemoryStream* s = nullptr;
        HRESULT hr = ks::createObject(&s, m_node, m_mode);
        if (FAILED(hr))
            return hr;
        // The clone starts at this handle's position; afterwards the two positions move
        // independently.
        s->m_pos = m_pos;
        return s->InternalQueryInterface(IID_IStream, reinterpret_cast<void**>(pp));
    }

private:
    // At most kMaxStreamSize (the caller checked).
    HRESULT setSize(ULONGLONG size)
    {
        // vector::resize leaves the bytes as they were if it throws, and spared turns the shortage
        // into STG_E_INSUFFICIENTMEMORY.
        return spared([&] {
            m_node->bytes.resize(size_t(size));
            return S_OK;
        });
    }

    std::shared_ptr<Node> m_node;
    DWORD m_mode;
    // This handle's position alone; it may lie past the end of the bytes.
    ULONGLONG m_pos = 0;
};

// A storage handle over one node: it checks names and access, changes the node's children, and
// hands out new handles over child nodes with the mode each caller asks for.
class CMemoryStorage : public ks::Object<IStorage> {
public:
    CMemoryStorage(std::shared_ptr<Node> node, DWORD mode) : m_node(std::move(node)), m_mode(mode) {}

    static HRESULT open(const std::shared_ptr<Node>& node, DWORD mode, IStorage** pp)
    {
        CMemoryStorage* s = nullptr;
        HRESULT hr = ks::createObject(&s, node, mode);
        if (FAILED(hr))
            return hr;
        return s->InternalQueryInterface(IID_IStorage, reinterpret_cast<void**>(pp));
    }
    static HRESULT openStream(const std::shared_ptr<Node>& node, DWORD mode, IStream** pp)
    {
        CMemoryStream* s = nullptr;
        HRESULT hr = ks::createObject(&s, node, mode);
        if (FAILED(hr))
            return hr;
        return s->InternalQueryInterface(IID_IStream, reinterpret_cast<void**>(pp));
    }

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** pp) override
    {
        std::shared_ptr<Node> node;
        // createElement validates, checks access and inserts the node; only then is the handle
        // made.
        HRESULT hr = createElement(name, mode, STGTY_STREAM, pp, node);
        return FAILED(hr) ? hr : openStream(node, mode, pp);
    }
    HRESULT OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** pp) override
    {
        std::shared_ptr<Node> node;
        HRESULT hr = findElement(name, mode, STGTY_STREAM, pp, node);
        return FAILED(hr) ? hr : openStream(node, mode, pp);
    }
    HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** pp) override
    {
        std::shared_ptr<Node> node;
        HRESULT hr = createElement(name, mode, STGTY_STORAGE, pp, node);
        return FAILED(hr) ? hr : open(node, mode, pp);
    }
    HRESULT OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD, IStorage** pp) override
    {
        std::shared_ptr<Node> node;
        HRESULT hr = findElement(name, mode, STGTY_STORAGE, pp, node);
        return FAILED(hr) ? hr : open(node, mode, pp);
    }
    HRESULT CopyTo(DWORD, const IID*, SNB exclude, IStorage* dest) override
    {
        return spared([&]() -> HRESULT {
            if (!dest)
                return STG_E_INVALIDPOINTER;
            if (m_node->reverted)
                return STG_E_REVERTED;
            // A snapshot of the list: the destination may lie inside this tree.
            const std::vector<std::shared_ptr<Node>> children = m_node->snapshot();
            // Children are copied in listing order, so dest receives them in that order; the first
            // failure ends the copy and what was already copied stays.
            for (const std::shared_ptr<Node>& c : children) {
                // Excluded names match without regard to case.
                if (excluded(exclude, c->name))
                    continue;
                HRESULT hr = copyNode(*c, dest, c->name.c_str(), 0);
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        });
    }
    HRESULT MoveElementTo(const OLECHAR* name, IStorage* dest, const OLECHAR* newName, DWORD flags) override
    {
        return spared([&]() -> HRESULT {
            if (!dest)
                return STG_E_INVALIDPOINTER;
            if (m_node->reverted)
                return STG_E_REVERTED;
            if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
                return STG_E_INVALIDFLAG;
            HRESULT hr = checkName(name);
            if (FAILED(hr))
                return hr;
            // Only a move needs write access here; a copy only reads this storage.
            if (flags == STGMOVE_MOVE && !writable(m_mode))
                return STG_E_ACCESSDENIED;
            auto it = m_node->find(name);
            if (it == m_node->children.end())
                return STG_E_FILENOTFOUND;
            std::shared_ptr<Node> node = *it;
            // newName is checked by dest when it creates the element; the copy uses STGM_CREATE
            // and so replaces any element of that name in dest.
            hr = copyNode(*node, dest, newName, 0);
            if (FAILED(hr) || flags == STGMOVE_COPY)
                return hr;
            // Remove the element moved, not whatever now bears its name: a move
            // onto itself (this storage, the same name in any case) has already
            // replaced it by its copy, which must stay.
            auto at = m_node->find(name);
            if (at != m_node->children.end() && *at == node) {
                // The moved element is reverted, so handles still held on it answer STG_E_REVERTED
                // as after DestroyElement.
                node->revert();
                m_node->remove(at);
                m_node->mtime = now();
            }
            return S_OK;
        });
    }
    HRESULT Commit(DWORD) override { return m_node->reverted ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return m_node->reverted ? STG_E_REVERTED : S_OK; }
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** pp) override
    {
        return spared([&]() -> HRESULT {
            if (!pp)
                return STG_E_INVALIDPOINTER;
            *pp = nullptr;
            if (m_node->reverted)
                return STG_E_REVERTED;
            // The entries are copies taken now: later changes to the storage do not show in an
            // enumerator already made.
            auto snapshot = std::make_shared<EnumStat::Items>();
            snapshot->items.reserve(m_node->children.size());
            for (const std::shared_ptr<Node>& c : m_node->children) {
                STATSTG st;
                // Each entry gets mode 0 and its own malloc'ed name.
                HRESULT hr = fillStat(*c, 0, STATFLAG_DEFAULT, &st);
                if (FAILED(hr))
                    return hr;
                snapshot->items.push_back(st);
            }
            return EnumStat::create(GetUnknown(), std::move(snapshot), pp);
        });
    }
    HRESULT DestroyElement(const OLECHAR* name) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        HRESULT hr = checkName(name);
        if (FAILED(hr))
            return hr;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        auto it = m_node->find(name);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        (*it)->revert();
        // Reverted before removal, so handles on it or below answer STG_E_REVERTED while keeping
        // the detached nodes alive.
        m_node->remove(it);
        m_node->mtime = now();
        return S_OK;
    }
    HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        HRESULT hr = checkName(oldName);
        if (SUCCEEDED(hr))
            hr = checkName(newName);
        if (FAILED(hr))
            return hr;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        auto it = m_node->find(oldName);
        if (it == m_node->children.end())
            return STG_E_FILENOTFOUND;
        auto other = m_node->find(newName);
        // Allowing other == it lets a rename change only case, e.g. "data" to "Data", keeping the
        // element and its place.
        if (other != m_node->children.end() && other != it)
            return STG_E_FILEALREADYEXISTS;
        // Both names were validated above; only the allocation inside rename can fail here.
        return spared([&] {
            m_node->rename(it, newName);
            return S_OK;
        });
    }
    HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* pctime, const FILETIME* patime,
                            const FILETIME* pmtime) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        Node* node = m_node.get();
        if (name) {  // null names the storage itself
            HRESULT hr = checkName(name);
            if (FAILED(hr))
                return hr;
            auto it = m_node->find(name);
            if (it == m_node->children.end())
                return STG_E_FILENOTFOUND;
            node = it->get();
        }
        // A null time pointer leaves that time as it is; the parent's mtime is not touched.
        if (pctime)
            node->ctime = *pctime;
        if (patime)
            node->atime = *patime;
        if (pmtime)
            node->mtime = *pmtime;
        return S_OK;
    }
    HRESULT SetClass(REFCLSID clsid) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        m_node->clsid = clsid;
        return S_OK;
    }
    HRESULT SetStateBits(DWORD bits, DWORD mask) override
    {
        if (m_node->reverted)
            return STG_E_REVERTED;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        // Only bits in mask change: bits 0101 with mask 0011 on 1010 give 1001.
        m_node->stateBits = (m_node->stateBits & ~mask) | (bits & mask);
        return S_OK;
    }
    HRESULT Stat(STATSTG* st, DWORD flag) override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (m_node->reverted)
            return STG_E_REVERTED;
        return fillStat(*m_node, m_mode, flag, st);
    }

private:
    // The checks of every call that names an element and hands one out.
    template <class I>
    HRESULT enter(const OLECHAR* name, I** pp) const
    {
        // Order of checks: output pointer, then *pp nulled so every later failure hands back null,
        // then reverted, then the name.
        if (!pp)
            return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        if (m_node->reverted)
            return STG_E_REVERTED;
        return checkName(name);
    }
    template <class I>
    HRESULT createElement(const OLECHAR* name, DWORD mode, DWORD type, I** pp, std::shared_ptr<Node>& node)
    {
        HRESULT hr = enter(name, pp);
        if (FAILED(hr))
            return hr;
        if (!writable(m_mode))
            return STG_E_ACCESSDENIED;
        // Everything past the checks may allocate, so a shortage here answers
        // STG_E_INSUFFICIENTMEMORY.
        return spared([&]() -> HRESULT {
            const auto it = m_node->find(name);
            node = std::make_shared<Node>(name, type);
            // With STGM_CREATE an existing element of the name, stream or storage alike, is
            // replaced; without it the call answers STG_E_FILEALREADYEXISTS.
            if (it != m_node->children.end()) {
                if (!(mode & STGM_CREATE))
                    return STG_E_FILEALREADYEXISTS;
                // Replaced in place: the element keeps its position.
                (*it)->revert();
                // The old node's subtree was reverted above; the index keeps its entry because the
                // slot and the folded name are unchanged.
                m_node->replace(it, node);
            } else {
                m_node->add(node);
            }
            m_node->mtime = now();
            return S_OK;
        });
    }
    template <class I>
    HRESULT findElement(const OLECHAR* name, DWORD mode, DWORD type, I** pp, std::shared_ptr<Node>& node)
    {
        HRESULT hr = enter(name, pp);
        if (FAILED(hr))
            return hr;
        auto it = m_node->find(name);
        // A stream asked for as a storage, or the reverse, is also not found.
        if (it == m_node->children.end() || (*it)->type != type)
            return STG_E_FILENOTFOUND;
        // Opening for writing needs a writable parent handle; a read-only open below a writable
        // handle is allowed.
        if (writable(mode) && !writable(m_mode))
            return STG_E_ACCESSDENIED;
        node = *it;
        return S_OK;
    }
    static bool excluded(SNB exclude, const std::wstring& name)
    {
        for (SNB p = exclude; p && *p; ++p)
            if (ks::equalNoCase(*p, name))
                return true;
        return false;
    }
    // Copies one element (recursively) into dest through dest's own
    // interface, so dest may be any implementation.
    static HRESULT copyNode(const Node& node, IStorage* dest, const OLECHAR* name, int depth)
    {
        // Calls at depth 0 through 256 go ahead and the one at depth 257 fails, ending a copy of a
        // storage into its own subtree.
        if (depth > kMaxCopyDepth)
            return STG_E_ACCESSDENIED;
        // STGM_CREATE makes the copy replace any element of the same name in dest.
        const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
        if (node.type == STGTY_STREAM) {
            IStream* s = nullptr;
            HRESULT hr = dest->CreateStream(name, mode, 0, 0, &s);
            if (FAILED(hr))
                return hr;
            // A copy: the destination may be the source stream itself.
            const std::vector<unsigned char> bytes = node.bytes;
            ULONG written = 0;
            // An empty stream needs no write; a stream holds at most 1 GiB, so its size fits the
            // ULONG.
            hr = bytes.empty() ? S_OK : s->Write(bytes.data(), ULONG(bytes.size()), &written);
            s->Release();
            return hr;
        }
        IStorage* sub = nullptr;
        HRESULT hr = dest->CreateStorage(name, mode, 0, 0, &sub);
        if (FAILED(hr))
            return hr;
        const std::vector<std::shared_ptr<Node>> children = node.snapshot();
        for (const std::shared_ptr<Node>& c : children) {
            hr = copyNode(*c, sub, c->name.c_str(), depth + 1);
            if (FAILED(hr))
                break;
        }
        // Only bytes, children and class are carried over; times and state bits are not copied.
        if (SUCCEEDED(hr) && node.clsid != CLSID_NULL)
            hr = sub->SetClass(node.clsid);
        sub->Release();
        return hr;
    }

    std::shared_ptr<Node> m_node;
    DWORD m_mode;
};

}  // namespace

namespace ks {

HRESULT createMemoryStorage(IStorage** ppstg)
{
    if (!ppstg)
        return E_POINTER;
    *ppstg = nullptr;
    return ks::answered(E_OUTOFMEMORY, E_FAIL, [&] {
        // The root is an unnamed storage node opened read-write; a shortage here answers
        // E_OUTOFMEMORY, unlike the members' STG_E_INSUFFICIENTMEMORY.
        return CMemoryStorage::open(std::make_shared<Node>(std::wstring(), STGTY_STORAGE),
                                    STGM_READWRITE | STGM_SHARE_EXCLUSIVE, ppstg);
    });
}

}  // namespace ks
