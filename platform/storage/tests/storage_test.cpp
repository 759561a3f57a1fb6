// The in-memory structured storage: nested storages, streams, seek, stat,
// listing and the result codes callers branch on.
#include "kscomptr.h"
#include "ksstorage.h"

#include "ksfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Handles opened with kRW may change an element. Handles opened with kRead are refused changes
// with STG_E_ACCESSDENIED.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// EXPECT is used because ASSERT can only return from functions that return void. A failure is
// recorded and the test goes on with whatever root holds.
ks::ComPtr<IStorage> newRoot()
{
    ks::ComPtr<IStorage> root;
    EXPECT_EQ(ks::createMemoryStorage(&root), S_OK);
    return root;
}

// STGM_CREATE replaces an element of the same name in place instead of refusing it; a later test
// relies on this. An ASSERT failure here returns only from this helper, not from the calling test.
void writeText(IStorage* stg, const wchar_t* name, const std::string& bytes)
{
    ks::ComPtr<IStream> s;
    ASSERT_EQ(stg->CreateStream(name, kRW | STGM_CREATE, 0, 0, &s), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
}

// Finds the size by seeking to the end, rewinds, then reads everything in one call. This handle's
// seek pointer is left at the end.
std::string readAll(IStream* s)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    std::string out(size_t(end.QuadPart), '\0');
    ULONG read = 0;
    EXPECT_EQ(s->Read(out.data(), ULONG(out.size()), &read), S_OK);
    EXPECT_EQ(read, out.size());
    return out;
}

// Collects names and types in the order the enumerator hands them out, and releases each name with
// std::free. If EnumElements fails, e stays null and the list is empty.
std::vector<std::pair<std::wstring, DWORD>> list(IStorage* stg)
{
    std::vector<std::pair<std::wstring, DWORD>> out;
    ks::ComPtr<IEnumSTATSTG> e;
    EXPECT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
    STATSTG st;
    ULONG got = 0;
    while (e && e->Next(1, &st, &got) == S_OK) {
        out.emplace_back(st.pwcsName, st.type);
        std::free(st.pwcsName);
    }
    return out;
}

LARGE_INTEGER offset(LONGLONG v)
{
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

}  // namespace

TEST(MemoryStorage, NestedStoragesHoldStreamsFoundWithoutRegardToCase)
{
    ks::ComPtr<IStorage> root = newRoot();
    ks::ComPtr<IStorage> methods, lc;
    ASSERT_EQ(root->CreateStorage(L"Methods", kRW, 0, 0, &methods), S_OK);
    ASSERT_EQ(methods->CreateStorage(L"LC Pump", kRW, 0, 0, &lc), S_OK);
    writeText(lc.get(), L"Text", "flow 0.3");
    lc.reset();
    methods.reset();  // the tree lives on in the root

    ks::ComPtr<IStorage> again, pump;
    // Every lookup below differs in case from the creation: "METHODS", "lc pump" and "TEXT" find
    // "Methods", "LC Pump" and "Text".
    ASSERT_EQ(root->OpenStorage(L"METHODS", nullptr, kRead, nullptr, 0, &again), S_OK);
    ASSERT_EQ(again->OpenStorage(L"lc pump", nullptr, kRead, nullptr, 0, &pump), S_OK);
    ks::ComPtr<IStream> text;
    ASSERT_EQ(pump->OpenStream(L"TEXT", nullptr, kRead, 0, &text), S_OK);
    EXPECT_EQ(readAll(text.get()), "flow 0.3");

    STATSTG st;
    ASSERT_EQ(pump->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_STREQ(st.pwcsName, L"LC Pump");  // the case it was created with
    EXPECT_EQ(st.type, DWORD(STGTY_STORAGE));
    std::free(st.pwcsName);
    // STATFLAG_NONAME leaves pwcsName null, so there is nothing to free.
    ASSERT_EQ(text->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
    // 8 is the byte length of "flow 0.3".
    EXPECT_EQ(st.cbSize.QuadPart, 8u);
}

TEST(MemoryStorage, NotFoundAndNameCodes)
{
    ks::ComPtr<IStorage> root = newRoot();
    ks::ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Sub", kRW, 0, 0, &sub), S_OK);
    writeText(root.get(), L"Data", "x");

    ks::ComPtr<IStream> s;
    ks::ComPtr<IStorage> g;
    EXPECT_EQ(root->OpenStream(L"Missing", nullptr, kRead, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"Missing", nullptr, kRead, nullptr, 0, &g), STG_E_FILENOTFOUND);
    // An element of the other type is not found either.
    EXPECT_EQ(root->OpenStream(L"Sub", nullptr, kRead, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage(L"Data", nullptr, kRead, nullptr, 0, &g), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement(L"Missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement(L"Missing", L"Other"), STG_E_FILENOTFOUND);
    // Failed opens leave their out pointers null.
    EXPECT_FALSE(s);
    EXPECT_FALSE(g);

    // "data" collides with "Data", since names are compared without regard to case.
    EXPECT_EQ(root->CreateStream(L"data", kRW, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    // Renaming onto a name already held by another element is refused, in any case.
    EXPECT_EQ(root->RenameElement(L"Data", L"SUB"), STG_E_FILEALREADYEXISTS);
    const wchar_t* bad[] = {L"", L"a/b", L"a\\b", L"a:b", L"a!b", L"12345678901234567890123456789012"};
    for (const wchar_t* name : bad)
        EXPECT_EQ(root->CreateStream(name, kRW, 0, 0, &s), STG_E_INVALIDNAME) << std::wstring(name).size();
    EXPECT_EQ(root->CreateStream(nullptr, kRW, 0, 0, &s), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStream(L"1234567890123456789012345678901", kRW, 0, 0, &s), S_OK);
    // A null out pointer is reported before any lookup.
    EXPECT_EQ(root->OpenStream(L"Data", nullptr, kRead, 0, nullptr), STG_E_INVALIDPOINTER);
}

TEST(MemoryStorage, SeekReadWriteAndSize)
{
    ks::ComPtr<IStorage> root = newRoot();
    ks::ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(L"S", kRW, 0, 0, &s), S_OK);
    ASSERT_EQ(s->Write("abcdef", 6, nullptr), S_OK);

    ULARGE_INTEGER pos{};
    // Each case gives the move, the origin, the expected result and the position read back
    // afterwards.
    struct Case {
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        ULONGLONG pos;
    } cases[] = {
        {2, STREAM_SEEK_SET, S_OK, 2},     {1, STREAM_SEEK_CUR, S_OK, 3},
        {-1, STREAM_SEEK_END, S_OK, 5},    {0, STREAM_SEEK_END, S_OK, 6},
        {-7, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 6}, {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 6},
        {0, 3, STG_E_INVALIDFUNCTION, 6},  {10, STREAM_SEEK_SET, S_OK, 10},
    };
    // The position is read back after every seek, which shows that a refused seek leaves it
    // unchanged. On the 6-byte stream: SET 2 gives 2, CUR 1 gives 3, END -1 gives 5 and END 0
    // gives 6. END -7 would give -1, SET -1 is negative, and origin 3 is not an origin, so all
    // three fail and keep 6. SET 10 moves past the end without growing the stream.
    for (const Case& c : cases) {
        EXPECT_EQ(s->Seek(offset(c.move), c.origin, &pos), c.hr) << c.move << " " << c.origin;
        ULARGE_INTEGER now{};
        ASSERT_EQ(s->Seek(offset(0), STREAM_SEEK_CUR, &now), S_OK);
        EXPECT_EQ(now.QuadPart, c.pos) << c.move << " " << c.origin;
    }
    // A write past the end fills the gap with zeros.
    ASSERT_EQ(s->Write("Z", 1, nullptr), S_OK);
    // Six letters, zeros at offsets 6 to 9, then 'Z' at offset 10: 11 bytes.
    EXPECT_EQ(readAll(s.get()), std::string("abcdef\0\0\0\0Z", 11));

    // A short read answers S_FALSE with what was there.
    ASSERT_EQ(s->Seek(offset(9), STREAM_SEEK_SET, nullptr), S_OK);
    char buf[8] = {};
    ULONG read = 0;
    // From offset 9 two bytes remain, a zero and 'Z'. A request for 8 therefore gets 2 with
    // S_FALSE, and the next read at the end gets 0, also with S_FALSE.
    EXPECT_EQ(s->Read(buf, 8, &read), S_FALSE);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(s->Read(buf, 8, &read), S_FALSE);
    EXPECT_EQ(read, 0u);

    ULARGE_INTEGER size;
    size.QuadPart = 3;
    // Shrinking to 3 drops "def" and everything after it.
    ASSERT_EQ(s->SetSize(size), S_OK);
    EXPECT_EQ(readAll(s.get()), "abc");
    size.QuadPart = ULONGLONG(1) << 40;
    EXPECT_EQ(s->SetSize(size), STG_E_MEDIUMFULL);  // refused, nothing allocated
    // An offset of 2^31 is refused with the same code as a negative one.
    ASSERT_EQ(s->Seek(offset(LONGLONG(1) << 31), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
}

TEST(MemoryStorage, HandlesShareTheElementAndCloneKeepsPosition)
{
    ks::ComPtr<IStorage> root = newRoot();
    writeText(root.get(), L"S", "0123456789");
    ks::ComPtr<IStream> a, b;
    ASSERT_EQ(root->OpenStream(L"S", nullptr, kRW, 0, &a), S_OK);
    // Two handles on one element, one writable and one read-only, see the same bytes.
    ASSERT_EQ(root->OpenStream(L"S", nullptr, kRead, 0, &b), S_OK);
    ASSERT_EQ(a->Seek(offset(4), STREAM_SEEK_SET, nullptr), S_OK);
    ks::ComPtr<IStream> c;
    // The clone is taken while a stands at offset 4.
    ASSERT_EQ(a->Clone(&c), S_OK);
    ASSERT_EQ(a->Write("xy", 2, nullptr), S_OK);
    // Three bytes, so the string stays terminated after the 2-byte read.
    char buf[3] = {};
    ASSERT_EQ(c->Read(buf, 2, nullptr), S_OK);  // the clone starts where a was
    EXPECT_STREQ(buf, "xy");
    // a's write at offsets 4 and 5 replaced "45", and b sees it.
    EXPECT_EQ(readAll(b.get()), "0123xy6789");
    // The handle opened with kRead refuses writes.
    EXPECT_EQ(b->Write("q", 1, nullptr), STG_E_ACCESSDENIED);

    ks::ComPtr<IStream> copy;
    ASSERT_EQ(root->CreateStream(L"Copy", kRW, 0, 0, &copy), S_OK);
    ASSERT_EQ(b->Seek(offset(2), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER cb, rd, wr;
    cb.QuadPart = 5;
    // Starting at offset 2 of "0123xy6789", 5 bytes are "23xy6", and both counts report 5.
    ASSERT_EQ(b->CopyTo(copy.get(), cb, &rd, &wr), S_OK);
    EXPECT_EQ(rd.QuadPart, 5u);
    EXPECT_EQ(wr.QuadPart, 5u);
    EXPECT_EQ(readAll(copy.get()), "23xy6");
}

TEST(MemoryStorage, ListingRenameDestroyAndReverted)
{
    ks::ComPtr<IStorage> root = newRoot();
    ks::ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Zeta", kRW, 0, 0, &sub), S_OK);
    writeText(root.get(), L"alpha", "a");
    writeText(root.get(), L"Mid", "m");
    using E = std::vector<std::pair<std::wstring, DWORD>>;
    // The listing follows creation order, not name order: Zeta, alpha, Mid.
    EXPECT_EQ(list(root.get()), (E{{L"Zeta", STGTY_STORAGE}, {L"alpha", STGTY_STREAM}, {L"Mid", STGTY_STREAM}}));

    // "ALPHA" finds "alpha". The renamed element keeps its second place in the listing.
    ASSERT_EQ(root->RenameElement(L"ALPHA", L"Alpha2"), S_OK);
    ks::ComPtr<IStream> mid;
    ASSERT_EQ(root->OpenStream(L"Mid", nullptr, kRead, 0, &mid), S_OK);
    // A handle on Mid is still open when the element is destroyed.
    ASSERT_EQ(root->DestroyElement(L"mid"), S_OK);
    EXPECT_EQ(list(root.get()), (E{{L"Zeta", STGTY_STORAGE}, {L"Alpha2", STGTY_STREAM}}));
    char c;
    EXPECT_EQ(mid->Read(&c, 1, nullptr), STG_E_REVERTED);

    // Destroying a storage reverts handles below it too.
    ks::ComPtr<IStream> inner;
    ASSERT_EQ(sub->CreateStream(L"Inner", kRW, 0, 0, &inner), S_OK);
    ASSERT_EQ(root->DestroyElement(L"Zeta"), S_OK);
    EXPECT_EQ(inner->Write("x", 1, nullptr), STG_E_REVERTED);
    ks::ComPtr<IStream> s;
    EXPECT_EQ(sub->CreateStream(L"More", kRW, 0, 0, &s), STG_E_REVERTED);

    // STGM_CREATE replaces an element in place.
    writeText(root.get(), L"Alpha2", "replaced");
    ks::ComPtr<IStream> r;
    // The replaced element is found under its name in another case.
    ASSERT_EQ(root->OpenStream(L"alpha2", nullptr, kRead, 0, &r), S_OK);
    EXPECT_EQ(readAll(r.get()), "replaced");
}

TEST(MemoryStorage, ReadOnlyHandlesRefuseChanges)
{
    ks::ComPtr<IStorage> root = newRoot();
    ks::ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Sub", kRW, 0, 0, &sub), S_OK);
    writeText(sub.get(), L"Text", "t");
    ks::ComPtr<IStorage> ro;
    // The storage is opened with kRead, so each change below is refused.
    ASSERT_EQ(root->OpenStorage(L"Sub", nullptr, kRead, nullptr, 0, &ro), S_OK);
    ks::ComPtr<IStream> s;
    EXPECT_EQ(ro->CreateStream(L"New", kRW, 0, 0, &s), STG_E_ACCESSDENIED);
    // Opening a stream for writing through a read-only storage is refused, even though the stream
    // exists.
    EXPECT_EQ(ro->OpenStream(L"Text", nullptr, kRW, 0, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->DestroyElement(L"Text"), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->RenameElement(L"Text", L"T2"), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->SetClass(CLSID_NULL), STG_E_ACCESSDENIED);
    ASSERT_EQ(ro->OpenStream(L"Text", nullptr, kRead, 0, &s), S_OK);
    EXPECT_EQ(readAll(s.get()), "t");
}

TEST(MemoryStorage, CopyAndMoveBetweenStorages)
{
    ks::ComPtr<IStorage> a = newRoot(), b = newRoot();
    ks::ComPtr<IStorage> m;
    ASSERT_EQ(a->CreateStorage(L"Method", kRW, 0, 0, &m), S_OK);
    writeText(m.get(), L"Text", "abc");
    writeText(a.get(), L"Skip", "s");
    // A CLSID other than CLSID_NULL, so Stat on the copy shows whether the class came with it.
    const CLSID cls{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(m->SetClass(cls), S_OK);

    OLECHAR skip[] = L"skip";
    // The list ends with a null. "skip" leaves out "Skip", so exclusion ignores case.
    OLECHAR* exclude[] = {skip, nullptr};
    ASSERT_EQ(a->CopyTo(0, nullptr, exclude, b.get()), S_OK);
    using E = std::vector<std::pair<std::wstring, DWORD>>;
    EXPECT_EQ(list(b.get()), (E{{L"Method", STGTY_STORAGE}}));
    ks::ComPtr<IStorage> bm;
    ASSERT_EQ(b->OpenStorage(L"Method", nullptr, kRead, nullptr, 0, &bm), S_OK);
    STATSTG st;
    ASSERT_EQ(bm->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.clsid, cls);

    // The move gives the element a new name in b and removes it from a.
    ASSERT_EQ(a->MoveElementTo(L"Method", b.get(), L"Moved", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(list(a.get()), (E{{L"Skip", STGTY_STREAM}}));
    ks::ComPtr<IStorage> moved;
    ASSERT_EQ(b->OpenStorage(L"Moved", nullptr, kRW, nullptr, 0, &moved), S_OK);
    ks::ComPtr<IStream> t;
    ASSERT_EQ(moved->OpenStream(L"Text", nullptr, kRead, 0, &t), S_OK);
    EXPECT_EQ(readAll(t.get()), "abc");
    // Method has already left a, so a second move finds nothing.
    EXPECT_EQ(a->MoveElementTo(L"Method", b.get(), L"X", STGMOVE_MOVE), STG_E_FILENOTFOUND);

    // A move onto itself keeps the element: same name, or the name in
    // another case, which the element then bears.
    for (const wchar_t* target : {L"Moved", L"MOVED"}) {
        // target[1] is 'o' only in "Moved".
        SCOPED_TRACE(testing::Message() << (target[1] == L'o' ? "same case" : "other case"));
        ASSERT_EQ(b->MoveElementTo(L"Moved", b.get(), target, STGMOVE_MOVE), S_OK);
        ks::ComPtr<IStorage> again;
        ASSERT_EQ(b->OpenStorage(L"moved", nullptr, kRW, nullptr, 0, &again), S_OK);
        ks::ComPtr<IStream> text;
        ASSERT_EQ(again->OpenStream(L"Text", nullptr, kRead, 0, &text), S_OK);
        EXPECT_EQ(readAll(text.get()), "abc");
        STATSTG named;
        ASSERT_EQ(again->Stat(&named, STATFLAG_DEFAULT), S_OK);
        EXPECT_STREQ(named.pwcsName, target);
        std::free(named.pwcsName);
        // The current handle is kept for use after the loop.
        moved = again;
    }

    // Copying a storage into its own subtree ends with an error.
    ks::ComPtr<IStorage> inner;
    ASSERT_EQ(moved->CreateStorage(L"Inner", kRW, 0, 0, &inner), S_OK);
    // inner lies under b's Moved, so copying b into it would copy b into its own subtree.
    EXPECT_EQ(b->CopyTo(0, nullptr, nullptr, inner.get()), STG_E_ACCESSDENIED);
}

TEST(MemoryStorage, EnumeratorCloneSkipAndReset)
{
    ks::ComPtr<IStorage> root = newRoot();
    for (const wchar_t* n : {L"A", L"B", L"C"})
        writeText(root.get(), n, "x");
    ks::ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
    // Passes over "A".
    ASSERT_EQ(e->Skip(1), S_OK);
    ks::ComPtr<IEnumSTATSTG> c;
    // The clone starts where e stands, at "B".
    ASSERT_EQ(e->Clone(&c), S_OK);
    STATSTG st[3];
    ULONG got = 0;
    // Three are asked for but only two remain, so the answer is S_FALSE with got set to 2.
    EXPECT_EQ(c->Next(3, st, &got), S_FALSE);
    ASSERT_EQ(got, 2u);
    EXPECT_STREQ(st[0].pwcsName, L"B");
    EXPECT_STREQ(st[1].pwcsName, L"C");
    for (ULONG i = 0; i < got; ++i)
        std::free(st[i].pwcsName);
    // Skipping past the end answers S_FALSE.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    // Reset moves e back to the first element.
    ASSERT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Next(1, st, nullptr), S_OK);
    EXPECT_STREQ(st[0].pwcsName, L"A");
    std::free(st[0].pwcsName);
}

// Names are found by their folded form: a long run of creations, renames,
// replacements and removals over names that differ only in case (Latin-1,
// Greek with its final sigma, and a pair that folds to different lengths)
// answers, lists and keeps case exactly as a plain walk over the elements
// in creation order would.
TEST(MemoryStorage, NameLookupAgreesWithAWalkOverTheElements)
{
    const std::vector<std::wstring> pool = {
        L"Text", L"TEXT", L"text", L"Ärger", L"äRGER", L"Σίσυφος", L"ΣΊΣΥΦΟΣ", L"σίσυφοσ",
        L"Straße", L"STRASSE", L"Note 1", L"NOTE 1", L"note 10", L"Data", L"dATA",
    };
    struct Element {
        std::wstring name;
        DWORD type;
    };
    // Each element holds its current case, in the same order the storage should list it.
    std::vector<Element> model;  // in creation order
    // A linear, case-insensitive walk over the model that the storage's own lookup must agree
    // with.
    auto find = [&](const std::wstring& n) {
        return std::find_if(model.begin(), model.end(),
                            [&](const Element& e) { return ks::equalNoCase(e.name, n); });
    };
    ks::ComPtr<IStorage> root = newRoot();
    // A fixed seed makes every run repeat the same steps.
    std::mt19937 random(20261207);
    auto pick = [&] { return pool[random() % pool.size()]; };
    for (int step = 0; step < 4000; ++step) {
        const std::wstring name = pick();
        const auto at = find(name);
        const bool there = at != model.end();
        SCOPED_TRACE(::testing::Message() << "step " << step);
        // Cases 0 and 1 both create, so creation takes two fifths of the steps.
        switch (random() % 5) {
        case 0:
        case 1: {  // create, half the time over what is there
            const bool replace = random() % 2;
            const DWORD type = random() % 2 ? STGTY_STREAM : STGTY_STORAGE;
            const DWORD mode = kRW | (replace ? STGM_CREATE : 0);
            ks::ComPtr<IStream> s;
            ks::ComPtr<IStorage> g;
            const HRESULT hr = type == STGTY_STREAM ? root->CreateStream(name.c_str(), mode, 0, 0, &s)
                                                    : root->CreateStorage(name.c_str(), mode, 0, 0, &g);
            // An existing name without STGM_CREATE is refused.
            if (there && !replace) {
                ASSERT_EQ(hr, STG_E_FILEALREADYEXISTS);
            } else {
                ASSERT_EQ(hr, S_OK);
                // A replacement keeps its place and takes the new name's case and type.
                if (there)
                    *at = {name, type};  // in its place, the new case
                else
                    model.push_back({name, type});
            }
            break;
        }
        case 2:
            ASSERT_EQ(root->DestroyElement(name.c_str()), there ? S_OK : STG_E_FILENOTFOUND);
            if (there)
                model.erase(at);
            break;
        case 3: {
            const std::wstring to = pick();
            const auto other = find(to);
            // A missing source gives not found. A target name held by a different element gives
            // already exists. A target that names the element itself, the same name or a case
            // change, succeeds.
            const HRESULT expected = !there                                  ? STG_E_FILENOTFOUND
                                     : other != model.end() && other != at ? STG_E_FILEALREADYEXISTS
                                                                           : S_OK;
            // On failure the folded length of the target is printed.
            ASSERT_EQ(root->RenameElement(name.c_str(), to.c_str()), expected) << "to " << ks::foldCase(to).size();
            if (expected == S_OK)
                at->name = to;
            break;
        }
        default: {  // open as what it is and as what it is not
            ks::ComPtr<IStream> s;
            ks::ComPtr<IStorage> g;
            const HRESULT asStream = root->OpenStream(name.c_str(), nullptr, kRead, 0, &s);
            const HRESULT asStorage = root->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, &g);
            // Only the open that matches the element's type succeeds.
            ASSERT_EQ(asStream, there && at->type == STGTY_STREAM ? S_OK : STG_E_FILENOTFOUND);
            ASSERT_EQ(asStorage, there && at->type == STGTY_STORAGE ? S_OK : STG_E_FILENOTFOUND);
            if (there) {
                STATSTG st;
                // s is set only when the element is a stream.
                ASSERT_EQ(s ? s->Stat(&st, STATFLAG_DEFAULT) : g->Stat(&st, STATFLAG_DEFAULT), S_OK);
                EXPECT_EQ(std::wstring(st.pwcsName), at->name);  // the case kept
                std::free(st.pwcsName);
            }
        }
        }
        std::vector<std::pair<std::wstring, DWORD>> expected;
        for (const Element& e : model)
            expected.emplace_back(e.name, e.type);
        // After every step, the listing must match the model in order, case and type.
        ASSERT_EQ(list(root.get()), expected);
    }
}

// A storage of 100,000 elements: each is found in any case, names differing
// only in case are refused, and removing and renaming half of them keeps
// the others in creation order.
TEST(MemoryStorage, HundredThousandElements)
{
    constexpr int kElements = 100000;
    auto name = [](int i) { return L"Note " + std::to_wstring(i); };
    ks::ComPtr<IStorage> root = newRoot();
    for (int i = 0; i < kElements; ++i) {
        ks::ComPtr<IStream> s;
        ASSERT_EQ(root->CreateStream(name(i).c_str(), kRW, 0, 0, &s), S_OK) << i;
        // Each stream holds its index as an int, which is read back at the end.
        ASSERT_EQ(s->Write(&i, sizeof i, nullptr), S_OK);
    }
    ks::ComPtr<IStream> s;
    // Collides with "Note 99999".
    EXPECT_EQ(root->CreateStream(L"NOTE 99999", kRW, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    // Removes every even index, spelled with different case.
    for (int i = 0; i < kElements; i += 2)
        ASSERT_EQ(root->DestroyElement((L"nOTE " + std::to_wstring(i)).c_str()), S_OK) << i;
    // Renames indices 1, 5, 9 and onward.
    for (int i = 1; i < kElements; i += 4)
        ASSERT_EQ(root->RenameElement(name(i).c_str(), (L"Renamed " + std::to_wstring(i)).c_str()), S_OK) << i;
    // "RENAMED 1" collides with "Renamed 1".
    EXPECT_EQ(root->RenameElement(L"Note 3", L"RENAMED 1"), STG_E_FILEALREADYEXISTS);
    // "Note 1" was renamed, and "Note 0" was destroyed.
    EXPECT_EQ(root->OpenStream(L"Note 1", nullptr, kRead, 0, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStream(L"Note 0", nullptr, kRead, 0, &s), STG_E_FILENOTFOUND);

    const auto listed = list(root.get());
    // 50,000 odd indices remain.
    ASSERT_EQ(listed.size(), size_t(kElements / 2));
    // The k-th listed element has index 2k + 1. k = 0 gives 1, "Renamed 1"; k = 1 gives 3, "Note
    // 3"; k = 2 gives 5, "Renamed 5".
    for (int i = 1, k = 0; i < kElements; i += 2, ++k) {
        const std::wstring now = i % 4 == 1 ? L"Renamed " + std::to_wstring(i) : name(i);
        ASSERT_EQ(listed[size_t(k)].first, now) << i;
        // Each element is opened by an upper-case spelling of its name.
        ASSERT_EQ(root->OpenStream(ks::upperCase(now).c_str(), nullptr, kRead, 0, &s), S_OK) << i;
        int stored = -1;
        ASSERT_EQ(s->Read(&stored, sizeof stored, nullptr), S_OK);
        ASSERT_EQ(stored, i);
    }
}
