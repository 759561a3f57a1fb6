// Shared pieces: the exception type, packet-type tests and the test hook.
#include "rawformat.h"
#include "rawtesthooks.h"
#include "rawtypes.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

namespace rawengine {

EngineError::EngineError(const std::string& what) : std::runtime_error(what) {}
EngineError::~EngineError() = default;

namespace {
// Both flags are set only by FIO_Init and FG_Init, and IsEngineInitialised needs both. Atomics let
// any thread read them.
std::atomic<bool> g_fileLibraryReady{false};
std::atomic<bool> g_globalLibraryReady{false};
std::atomic<int> g_liveRawfiles{0};
std::atomic<uint64_t> g_scanPartsRead{0};
std::atomic<uint64_t> g_largestOpenBuffer{0};
std::atomic<uint64_t> g_eventsDecoded{0};
std::atomic<uint64_t> g_filterTextsMade{0};
}  // namespace

void FIO_Init()
{
    // The first checksum builds the table.
    const uint8_t probe = 0;
    (void)format::crc32(&probe, 1);
    // The flag is set only after the probe checksum returns, so a crc32 that throws leaves the
    // file library marked not ready.
    g_fileLibraryReady = true;
}

void FG_Init() { g_globalLibraryReady = true; }

bool IsEngineInitialised() { return g_fileLibraryReady && g_globalLibraryReady; }

bool IsChannelKind(int32_t kind) { return kind == kDeviceAnalog || kind == kDeviceADCard || kind == kDeviceUV; }
bool IsSpectralKind(int32_t kind) { return kind == kDeviceMS || kind == kDevicePDA; }

bool IsProfileScan(uint32_t t)
{
    switch (t) {
    case kPacketProfSp:
    case kPacketProfIndex:
    case kPacketAccMassProfSp:
    case kPacketDgXaqr:
    case kPacketDgXaqrIndex:
    case kPacketProfSp2:
    case kPacketProfSp3:
    case kPacketChannelUV:
    case kPacketMSAnalog:
        return true;
    default:
        return false;
    }
}

bool IsChannelPacket(uint32_t t) { return t == kPacketChannelUV || t == kPacketMSAnalog; }
// Any type below kPacketTypeCount except the two channel types. For example, 17 gives true, while
// 12 and 18 give false.
bool IsSpectralPacket(uint32_t t) { return t < kPacketTypeCount && !IsChannelPacket(t); }

// Worked values: 14 gives 15, 16 gives 17, and 0, 3, 7, 8 and 9 give 1. Centroid types and the
// channel types 12 and 13 come back unchanged.
uint32_t CentroidPacketType(uint32_t t)
{
    if (!IsProfileScan(t) || IsChannelPacket(t))
        return t;
    if (t == kPacketProfSp2)
        return kPacketLrSp2;
    if (t == kPacketProfSp3)
        return kPacketLrSp3;
    return kPacketLrSp;
}

namespace {
std::mutex g_hookMutex;
// One entry per operation name. Arming a name again replaces its entry, resetting both the skip
// count and the kind of failure.
struct Armed {
    int skip = 0;           // calls to let pass first
    bool badAlloc = false;  // fail as an allocation does, not as the engine
};
std::map<std::string, Armed> g_armed;
// Lets checkpoint return without locking while nothing is armed. Under the mutex it is kept equal
// to !g_armed.empty().
std::atomic<bool> g_anyArmed{false};
}  // namespace

namespace testhook {

void FailNextCall(const std::string& operation, int skip)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // A negative skip counts as 0, so the next call fails.
    g_armed[operation] = Armed{skip < 0 ? 0 : skip, false};
    g_anyArmed = true;
}

void FailNextAllocation(const std::string& operation, int skip)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_armed[operation] = Armed{skip < 0 ? 0 : skip, true};
    g_anyArmed = true;
}

void ClearInjectedFailures()
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_armed.clear();
    g_anyArmed = false;
}

int PendingInjectedFailures()
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return int(g_armed.size());
}

int LiveRawfiles() { return g_liveRawfiles.load(); }
uint64_t ScanPartsRead() { return g_scanPartsRead.load(); }
uint64_t LargestOpenBuffer() { return g_largestOpenBuffer.load(); }
uint64_t EventsDecoded() { return g_eventsDecoded.load(); }
uint64_t FilterTextsMade() { return g_filterTextsMade.load(); }

}  // namespace testhook

namespace detail {

// Uses the default sequentially consistent ordering, unlike the relaxed counters below.
void countRawfile(int delta) { g_liveRawfiles += delta; }
void countScanPartsRead() { g_scanPartsRead.fetch_add(1, std::memory_order_relaxed); }
void countEventDecoded() { g_eventsDecoded.fetch_add(1, std::memory_order_relaxed); }
void countFilterText() { g_filterTextsMade.fetch_add(1, std::memory_order_relaxed); }
void noteOpenBuffer(uint64_t bytes)
{
    uint64_t seen = g_largestOpenBuffer.load(std::memory_order_relaxed);
    // When compare_exchange_weak fails it reloads seen. The loop ends once this thread stores
    // bytes or another thread has stored a value at least as large, so only the maximum survives.
    while (bytes > seen && !g_largestOpenBuffer.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
    }
}

// Worked example with skip 2: the first call lowers skip to 1 and the second to 0, and both
// return. The third erases the entry and throws. The entry is erased before the throw, so each
// arming fires once.
void checkpoint(const char* operation)
{
    if (!g_anyArmed.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(g_hookMutex);
    auto it = g_armed.find(operation);
    if (it == g_armed.end())
        return;
    if (it->second.skip > 0) {
        --it->second.skip;
        return;
    }
    const bool badAlloc = it->second.badAlloc;
    g_armed.erase(it);
    g_anyArmed = !g_armed.empty();
    if (badAlloc)
        throw std::bad_alloc();
    throw EngineError(std::string("injected failure: ") + operation);
}

}  // namespace detail

}  // namespace rawengine
