// The tables of the index code: the handles, and what the handles of one
// file in this process share. Handles of one file find in its node cache
// what any of them read or handed on, so a change through one costs the
// others nothing but reading their paths anew.
#include "ndxinternal.h"

#include <algorithm>

namespace zentar {
namespace keyindex {

NdxSlot g_ndx[kSlots];
uint32_t g_cacheLimit = kNodeCacheDefault;

namespace {

// One per index file open in this process; there are as many as handles.
SharedFile g_shared[kSlots];

}  // namespace

NdxSlot* slotOf(DBHANDLE h)
{
    for (auto& s : g_ndx)
        if (h == &s && s.inUse)
            return &s;
    return nullptr;
}

NdxSlot* freeSlot()
{
    for (auto& s : g_ndx)
        if (!s.inUse)
            return &s;
    return nullptr;
}

bool otherHandle(const NdxSlot& other, const NdxSlot* self, const FileId& file)
{
    return other.inUse && &other != self && other.file == file;
}

bool othersOpen(const NdxSlot* s)
{
    for (const auto& other : g_ndx)
        if (otherHandle(other, s, s->file))
            return true;
    return false;
}

SharedFile* takeShared(const FileId& file)
{
    for (auto& f : g_shared)
        if (f.users > 0 && f.file == file) {
            ++f.users;
            return &f;
        }
    for (auto& f : g_shared)
        if (f.users == 0) {
            f = SharedFile();
            f.file = file;
            f.users = 1;
            f.cache.limit = g_cacheLimit;
            return &f;
        }
    return nullptr;   // not reached: there are as many as handles
}

void releaseShared(SharedFile* shared)
{
    if (shared && shared->users > 0 && --shared->users == 0) {
        cacheDrop(&shared->cache);
        *shared = SharedFile();
    }
}

void handOver(NdxSlot* s)
{
    for (auto& other : g_ndx)
        if (otherHandle(other, s, s->file)) {
            other.root = s->root;
            other.next = s->next;
            other.leafLevel = s->leafLevel;
            other.length = std::max(other.length, s->length);
            other.othersChanged = true;
        }
}

}  // namespace keyindex
}  // namespace zentar
