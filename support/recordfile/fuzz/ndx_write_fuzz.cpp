// Key index files (.NDX) changed: whatever index the bytes hold gets a
// script of inserts, deletes, searches and steps through a cache of a few
// nodes, with writes failing past a limit when the script sets one (as on
// a full disk), then is walked, closed, reopened and walked again. A
// second handle of the same index, open throughout, takes the operations
// whose kind has its top bit set. No call crashes or runs away; an index
// that closed with 0 opens again and walks as it walked before closing.
//
// Input: byte 0, the cache (bits 0-1: none, 4, 8 or 16 nodes) and the
// limit (bits 2-7: none, or 256 bytes per step past the file's length);
// byte 1, the number of operations; two bytes per operation (its kind and
// argument); the rest, the index file.
#include "ksfuzz.h"
#include "zentar32.h"
#include "zfuzz.h"
#include "zinternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using zfuzz::check;
using zfuzz::fileSize;

namespace {


// Puts the cache size back, however the input ends.
struct CacheLimit {
    uint32_t old;
    explicit CacheLimit(uint32_t nodes) : old(zentar::ndxSetCacheLimit(nodes)) {}
    ~CacheLimit() { zentar::ndxSetCacheLimit(old); }
};

struct Walk {
    std::vector<std::pair<std::string, int32_t>> pairs;
    int rc = 0, detail = 0;
    bool operator==(const Walk& o) const { return pairs == o.pairs && rc == o.rc && detail == o.detail; }
};

// The pairs forward from the first, at most `budget` of them (a damaged
// index may name one node from several parents, so the entries walked
// are not bounded by the file), and how the walk ended.
Walk walk(DBHANDLE index, size_t keyLength, size_t budget)
{
    Walk w;
    check(zentar::ndxFirst(index) == 0);
    std::string key(128, '\0');
    int32_t record = 0;
    while (w.pairs.size() < budget) {
        w.rc = zentar::ndxNext(index, &key[0], &record);
        if (w.rc != 0) {
            w.detail = dBerrno();
            break;
        }
        w.pairs.emplace_back(key.substr(0, keyLength), record);
    }
    return w;
}

struct Session {
    std::string path;
    DBHANDLE index = nullptr;
    size_t keyLength = 0;
    bool numeric = false;
    size_t budget = 0;

    bool open()
    {
        index = nullptr;
        if (zentar::ndxOpen(path.c_str(), &index) != 0)
            return false;
        // Key length and type as the header holds them (the open checked
        // them; no change rewrites them).
        unsigned char header[20] = {};
        FILE* f = std::fopen(path.c_str(), "rb");
        check(f && std::fread(header, 1, sizeof header, f) == sizeof header);
        std::fclose(f);
        keyLength = header[12];
        numeric = header[16] == 1;
        check(keyLength >= 1 && keyLength <= 100);
        return true;
    }

    // Closes and opens again: after a close that answered 0 the index
    // opens and walks as before (the first `most` pairs). A walk that met
    // a damaged tree meets it again after the same pairs, but a fresh
    // handle may meet it by another way than the one whose path stood
    // there (the leaf level it keeps): any of the damage details will do.
    bool reopen(size_t most)
    {
        const size_t steps = std::min(budget, most);
        const Walk before = walk(index, keyLength, steps);
        const int rc = zentar::ndxClose(index);
        const bool opened = open();
        if (rc == 0) {
            check(opened);
            const Walk after = walk(index, keyLength, steps);
            if (damage(before) && damage(after))
                check(after.pairs == before.pairs);
            else
                check(after == before);
        }
        return opened;
    }
    static bool damage(const Walk& w) { return w.rc == 1 && w.detail >= 2706 && w.detail <= 2708; }

    std::string key(uint8_t a) const
    {
        if (numeric) {
            const double v = a == 255 ? __builtin_nan("") : double(int(a) - 128) / 2;
            return std::string(reinterpret_cast<const char*>(&v), 8);
        }
        std::string k(keyLength, char('A' + a % 26));
        k[0] = char(a);
        return k;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const uint32_t caches[] = {0, 4, 8, 16};
    const uint32_t nodes = caches[data[0] & 3];
    const int limitStep = data[0] >> 2;
    const size_t operations = std::min<size_t>(data[1], (size - 2) / 2);
    const uint8_t* script = data + 2;
    const size_t head = 2 + 2 * operations;

    Session s;
    s.path = ks::fuzz::writeInput(data + head, size - head, "input.ndx");
    CacheLimit cache(nodes);
    zfuzz::WriteLimit limit;
    if (!s.open())
        return 0;
    // An entry takes at least 9 bytes of a block of the file (the walked
    // ones and those the script inserts).
    s.budget = size_t(fileSize(s.path)) / 9 + operations + 1;
    if (limitStep)
        limit.set(fileSize(s.path) + int64_t(limitStep - 1) * 256);

    const std::vector<std::pair<std::string, int32_t>> held = walk(s.index, s.keyLength, std::min<size_t>(s.budget, 256)).pairs;
    DBHANDLE other = nullptr;
    if (zentar::ndxOpen(s.path.c_str(), &other) != 0)
        other = nullptr;
    struct CloseOther {
        DBHANDLE* h;
        ~CloseOther()
        {
            if (*h)
                zentar::ndxClose(*h);
        }
    } closeOther{&other};
    std::string key(128, '\0');
    int32_t record = 0;
    for (size_t i = 0; i < operations; ++i) {
        const uint8_t kind = script[2 * i], a = script[2 * i + 1];
        const int32_t rec = 1 + (kind >> 3);
        DBHANDLE h = (kind & 0x80) && other ? other : s.index;
        switch (kind & 7) {
        case 0:
        case 1:
            zentar::ndxInsert(h, s.key(a).c_str(), rec);
            break;
        case 2:
            zentar::ndxDelete(h, s.key(a).c_str(), rec);
            break;
        case 3:
            if (!held.empty())
                zentar::ndxDelete(h, held[a % held.size()].first.c_str(), held[a % held.size()].second);
            break;
        case 4:
            dBtkey(h, s.key(a).c_str(), &record);
            break;
        case 5:
            for (int k = 0; k <= a % 4; ++k)
                zentar::ndxNext(h, &key[0], &record);
            break;
        case 6:
            if (a & 1)
                zentar::ndxLast(h);
            for (int k = 0; k <= a % 4; ++k)
                zentar::ndxPrevious(h, &key[0], &record);
            break;
        default:
            if (!s.reopen(1024))
                return 0;
            break;
        }
    }
    char type = 0, length = 0;
    char expression[512];
    int32_t expressionLength = 0;
    zentar::ndxKeyInfo(s.index, &type, expression, &expressionLength, &length);
    zentar::ndxDepth(s.index);
    if (s.reopen(SIZE_MAX))
        zentar::ndxClose(s.index);
    return 0;
}
