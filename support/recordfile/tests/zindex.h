// Helpers of the key index tests, through the module's internals.
#pragma once

#include "zinternal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zt {

// Opens indexes with the given node cache limit while it lives.
struct CacheLimit {
    uint32_t old;
    explicit CacheLimit(uint32_t nodes) : old(zentar::ndxSetCacheLimit(nodes)) {}
    ~CacheLimit() { zentar::ndxSetCacheLimit(old); }
    CacheLimit(const CacheLimit&) = delete;
    CacheLimit& operator=(const CacheLimit&) = delete;
};

// A kind of key of the randomized index tests: few distinct values, so
// that equal keys fill leaves.
struct KeyKind {
    const char* name;
    char type;         // 'N' or 'C'
    int keyLen;        // stored key length
    uint32_t values;   // distinct key values
};

// Key value v of a kind: the number v / 2, or v in five digits padded
// with blanks to the key length.
inline std::string kindKey(const KeyKind& k, uint32_t v)
{
    if (k.type == 'N') {
        const double d = double(v) / 2;
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    char t[16];
    std::snprintf(t, sizeof t, "%05u", v);
    std::string key(t);
    key.resize(size_t(k.keyLen), ' ');
    return key;
}

// A key and its record number, as an index holds them.
using IndexPair = std::pair<std::string, int32_t>;

// Every pair of an open index in key order, walked from the first key
// forward or from the last backward.
inline std::vector<IndexPair> walkIndex(DBHANDLE h, size_t keyLen, bool forward = true)
{
    std::vector<IndexPair> out;
    forward ? zentar::ndxFirst(h) : zentar::ndxLast(h);
    std::string key(keyLen, '\0');
    int32_t rec = 0;
    while ((forward ? zentar::ndxNext(h, &key[0], &rec) : zentar::ndxPrevious(h, &key[0], &rec)) == 0)
        out.emplace_back(key, rec);
    if (!forward)
        std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace zt
