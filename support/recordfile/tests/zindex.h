// Helpers of the key index tests, through the module's internals.
#pragma once

#include "zinternal.h"

#include <algorithm>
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
