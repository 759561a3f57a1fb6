// Every allocation of a test program that links kstestallocations passes
// here: it replaces the global operator new and delete of the whole
// process, so such a test is a program of its own. A test installs a
// watcher to count allocations, follow the bytes held, or fail one.
#pragma once

#include <cstddef>

namespace kstest {

class AllocationWatcher {
public:
    virtual ~AllocationWatcher() = default;
    // Before an allocation of `bytes`: false makes it fail (bad_alloc, or
    // nullptr from the nothrow form).
    virtual bool allocating(size_t /*bytes*/) { return true; }
    // After it succeeded; `usable` is what the block really holds.
    virtual void allocated(size_t /*usable*/) {}
    // Before a block of `usable` bytes is freed.
    virtual void releasing(size_t /*usable*/) {}
};

// The watcher of every thread from now on; nullptr for none. The caller
// keeps it alive until it installs another.
void watchAllocations(AllocationWatcher* watcher);

// Installs a watcher for a scope.
class WatchingAllocations {
public:
    explicit WatchingAllocations(AllocationWatcher& watcher) { watchAllocations(&watcher); }
    ~WatchingAllocations() { watchAllocations(nullptr); }
    WatchingAllocations(const WatchingAllocations&) = delete;
    WatchingAllocations& operator=(const WatchingAllocations&) = delete;
};

}  // namespace kstest
