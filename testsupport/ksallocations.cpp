/*
 * Replaces the process's global operator new and delete with malloc and free, routed through one
 * optional watcher held in an atomic pointer. Every new form calls allocate, which asks the
 * watcher before allocating and reports the block's usable size after. Every delete form calls
 * release, which reports that size before freeing.
 */
#include "ksallocations.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
// Atomic so that a watcher installed on one thread is seen by allocations on every other thread.
std::atomic<kstest::AllocationWatcher*> g_watcher{nullptr};

void* allocate(size_t n)
{
    kstest::AllocationWatcher* watcher = g_watcher.load();
    if (watcher && !watcher->allocating(n))
        return nullptr;
    // A zero-byte request asks malloc for one byte. Then a zero-size new gets its own block,
    // rather than a null that the throwing forms would turn into bad_alloc.
    void* p = std::malloc(n ? n : 1);
    if (p && watcher)
        watcher->allocated(malloc_usable_size(p));
    return p;
}

void release(void* p)
{
    if (!p)
        return;
    if (kstest::AllocationWatcher* watcher = g_watcher.load())
        watcher->releasing(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

namespace kstest {
void watchAllocations(AllocationWatcher* watcher)
{
    g_watcher = watcher;
}
}  // namespace kstest

void* operator new(size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return allocate(n);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
