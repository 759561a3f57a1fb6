// Block allocator of the library. The original took movable, zero-filled
// system blocks and kept (block, address) pairs in a table; here a block
// is ordinary zeroed memory, and the table of live blocks remains so that
// a release finds its block and tests can count what is still held.
#include "zinternal.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zentar {

std::atomic<int> g_errno{0};
std::mutex g_module;

namespace {
void** g_table = nullptr;   // live blocks, in allocation order
size_t g_count = 0;
int g_okLeft = -1;          // test hook: allocations left before failing
struct Pages {
    void* p;
    size_t len;
};
Pages* g_pages = nullptr;   // the live blocks of zAllocPages, with their lengths
size_t g_pageCount = 0;

constexpr size_t kHugePage = size_t(2) << 20;

bool track(void* p)
{
    void** grown = static_cast<void**>(std::realloc(g_table, (g_count + 1) * sizeof(void*)));
    if (!grown)
        return false;
    g_table = grown;
    g_table[g_count++] = p;
    return true;
}

bool hookRefuses()
{
    if (g_okLeft < 0)
        return false;
    if (g_okLeft == 0)
        return true;
    --g_okLeft;
    return false;
}
}  // namespace

void zFailAllocAfter(int okCount)
{
    ModuleLock lock;
    g_okLeft = okCount < 0 ? -1 : okCount;
}

void* zAlloc(size_t n)
{
    if (n == 0 || hookRefuses())
        return nullptr;
    void* p = std::calloc(1, n);
    if (!p)
        return nullptr;
    if (!track(p)) {
        std::free(p);
        return nullptr;
    }
    return p;
}

// A node cache is reached at random all over its block: on small pages
// nearly every reach past the processor's cache walks the page tables
// (every system call may empty the translation buffer), on 2 MiB pages
// the whole block takes a few entries.
void* zAllocPages(size_t n)
{
    if (n < kHugePage)
        return zAlloc(n);
    if (hookRefuses() || n > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t len = (n + kHugePage - 1) / kHugePage * kHugePage;
    void* m = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(m);
    const uintptr_t at = (base + kHugePage - 1) & ~(kHugePage - 1);
    if (at > base)
        munmap(m, at - base);
    munmap(reinterpret_cast<void*>(at + len), base + kHugePage - at);   // the rest of the spare 2 MiB, never empty
    void* p = reinterpret_cast<void*>(at);
    (void)madvise(p, len, MADV_HUGEPAGE);   // advice: without it, small pages
    Pages* grown = static_cast<Pages*>(std::realloc(g_pages, (g_pageCount + 1) * sizeof(Pages)));
    if (!grown || !track(p)) {
        if (grown)
            g_pages = grown;
        munmap(p, len);
        return nullptr;
    }
    g_pages = grown;
    g_pages[g_pageCount++] = Pages{p, len};
    return p;
}

void* zAllocArray(size_t n, size_t m)
{
    if (m != 0 && n > SIZE_MAX / m)
        return nullptr;
    return zAlloc(n * m);
}

namespace {
void releaseBlock(void* p)
{
    for (size_t i = 0; i < g_pageCount; ++i) {
        if (g_pages[i].p != p)
            continue;
        munmap(p, g_pages[i].len);
        g_pages[i] = g_pages[--g_pageCount];
        if (g_pageCount == 0) {
            std::free(g_pages);
            g_pages = nullptr;
        }
        return;
    }
    std::free(p);
}
}  // namespace

void zFree(void* p)
{
    if (!p)
        return;
    for (size_t i = 0; i < g_count; ++i) {
        if (g_table[i] != p)
            continue;
        releaseBlock(p);
        std::memmove(g_table + i, g_table + i + 1, (g_count - i - 1) * sizeof(void*));
        --g_count;
        if (g_count == 0) {
            std::free(g_table);
            g_table = nullptr;
        }
        return;
    }
    // Not one of ours: left alone.
}

size_t zLiveBlocks()
{
    ModuleLock lock;
    return g_count;
}

}  // namespace zentar

extern "C" ZENTAR_EXPORT int dBerrno(void) { return zentar::g_errno.load(); }
