// Reading a raw file: loading (through the regular-file open), the file
// object, the controller views and the method storage.
#include "rawfile.h"

#include "rawformat.h"
#include "rawtesthooks.h"

#include "kscomptr.h"
#include "ksfiles.h"
#include "kshive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace rawengine {

using detail::checkpoint;

namespace {

std::wstring widen(const std::string& text) { return ks::reg::wideFromUtf8(text); }

// Opens the regular file at `path` and reads its preamble: a foreign file
// is refused having read its first 32 bytes, before anything is sized by
// its length. Answers kErrNone with the descriptor, the bytes read and
// the file's size, or an error code with its reason (the text after the
// path) and no descriptor.
int32_t openRawFile(const std::string& path, int& fd, std::string& head, uint64_t& size, std::string& reason)
{
    fd = ks::openRegularFile(path);
    if (fd < 0) {
        const int err = errno;
        const bool special = err == EISDIR || err == EINVAL;
        reason = std::string(special ? "not a regular file (" : "cannot be read (") + std::strerror(err) + ")";
        return special ? kErrNotRegular : kErrCannotOpen;
    }
    struct stat st {};
    int32_t code = kErrNone;
    head.resize(format::kPreambleSize);
    ssize_t got = 0;
    if (fstat(fd, &st) != 0 || (got = ks::readUpTo(fd, head.data(), head.size())) < 0) {
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
        code = kErrRead;
    } else if (!format::hasSignature(reinterpret_cast<const uint8_t*>(head.data()), size_t(got))) {
        reason = format::kNotRawFileReason;
        code = kErrNotRawFile;
    } else if (uint64_t(st.st_size) >= format::kMaxFileSize) {
        reason = "cannot be read (" + std::to_string(st.st_size) + " bytes, not below the " +
                 std::to_string(format::kMaxFileSize) + " the engine loads)";
        code = kErrTooLarge;
    }
    if (code != kErrNone) {
        ::close(fd);
        fd = -1;
        return code;
    }
    head.resize(size_t(got));
    size = std::max(uint64_t(st.st_size), uint64_t(got));
    return kErrNone;
}

// Blocks of a file read ahead of the open that checks them, on two
// threads of their own (each copy out of the file's pages runs at what one
// processor copies), and summed there: the copying, the checksum and the
// checks of the bytes copied before run side by side. Each block is read
// behind a gap, so that the start of a chunk that runs on from the block
// before is put in front of it without moving the block. The blocks are
// handed over in the file's order; none after one that could not be read
// whole.
class ReadAhead {
public:
    static constexpr size_t kGap = size_t(256) << 10;
    static constexpr size_t kBlockSize = size_t(1) << 20;
    static constexpr int kThreads = 2;
    static constexpr int kBlocks = 5;
    struct Block {
        std::unique_ptr<char[]> bytes{new char[kGap + kBlockSize]};
        uint64_t at = 0;
        size_t wanted = 0;
        ssize_t got = 0;  // -1: it could not be read
        uint32_t sum = 0;  // the checksum of its bytes, read whole
    };

    ReadAhead(int fd, uint64_t from, uint64_t size) : m_fd(fd), m_size(size), m_next(from), m_expected(from)
    {
        // Room for every block in either list: the threads never allocate.
        m_free.reserve(kBlocks);
        m_ready.reserve(kBlocks);
        m_threads.reserve(kThreads);
        for (int i = 0; i < kBlocks; ++i)
            m_free.push_back(std::make_unique<Block>());
        try {
            for (int i = 0; i < kThreads; ++i)
                m_threads.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ReadAhead() { stop(); }

    // The block that follows the last one taken, read whole; null when
    // there is none (reading stopped before it).
    std::unique_ptr<Block> take()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto found = [&] {
            return std::find_if(m_ready.begin(), m_ready.end(),
                                [&](const std::unique_ptr<Block>& b) { return b->at == m_expected; });
        };
        m_wake.wait(lock, [&] { return found() != m_ready.end() || m_running == 0; });
        auto it = found();
        if (it == m_ready.end())
            return nullptr;
        std::unique_ptr<Block> b = std::move(*it);
        m_ready.erase(it);
        if (b->got != ssize_t(b->wanted))
            return nullptr;
        m_expected += b->wanted;
        return b;
    }
    void give(std::unique_ptr<Block> b)
    {
        if (!b)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_free.push_back(std::move(b));
        }
        m_wake.notify_all();
    }

private:
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    void run()
    {
        for (;;) {
            std::unique_ptr<Block> b;
            {
                // Blocks are given out in the file's order.
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_stop || m_next >= m_size || !m_free.empty(); });
                if (m_stop || m_next >= m_size) {
                    --m_running;
                    lock.unlock();
                    m_wake.notify_all();
                    return;
                }
                b = std::move(m_free.back());
                m_free.pop_back();
                b->at = m_next;
                b->wanted = size_t(std::min<uint64_t>(kBlockSize, m_size - m_next));
                m_next += b->wanted;
            }
            b->got = ks::readUpTo(m_fd, b->bytes.get() + kGap, b->wanted, b->at);
            // Summed while its bytes are at hand, on this thread.
            if (b->got == ssize_t(b->wanted))
                b->sum = format::crc32(reinterpret_cast<const uint8_t*>(b->bytes.get()) + kGap, b->wanted);
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                if (b->got != ssize_t(b->wanted))
                    m_next = m_size;  // nothing is read after it
                m_ready.push_back(std::move(b));
            }
            m_wake.notify_all();
        }
    }
    const int m_fd;
    const uint64_t m_size;
    std::mutex m_lock;
    std::condition_variable m_wake;
    uint64_t m_next;      // where the next block given out starts
    uint64_t m_expected;  // where the next block taken starts
    std::vector<std::unique_ptr<Block>> m_free;
    std::vector<std::unique_ptr<Block>> m_ready;  // read, in any order
    bool m_stop = false;
    int m_running = kThreads;  // threads not yet ended
    std::vector<std::thread> m_threads;
};

// The chunks of an open file read in order through one buffer, which
// holds a chunk whole and otherwise stays at kBufferSize: an open holds a
// small part of a large file at any time. A large file is read ahead in
// blocks (ReadAhead) while they fit what is asked; anything else (a chunk
// larger than a block, a block that could not be read whole) is read here,
// from where the blocks left off, as when nothing is read ahead.
class FileSource : public format::ChunkSource {
public:
    static constexpr size_t kBufferSize = size_t(1) << 20;
    static constexpr uint64_t kReadAheadFrom = uint64_t(8) << 20;

    // `readAhead`: a large file is read from its preamble's end on ahead
    // of the open (not when only its index is read).
    FileSource(int fd, std::string head, uint64_t size, bool readAhead = true)
        : m_fd(fd), m_buffer(std::move(head)), m_size(size)
    {
        m_filled = m_buffer.size();
        m_bytes = m_buffer.data();
        if (readAhead && size >= kReadAheadFrom) {
            try {
                m_ahead = std::make_unique<ReadAhead>(fd, format::kPreambleSize, size);
                detail::noteOpenBuffer(ReadAhead::kGap + ReadAhead::kBlockSize);
            } catch (const std::exception&) {
                m_ahead.reset();  // no thread or no room for the blocks: read here
            }
        }
    }
    uint64_t size() const override { return m_size; }

    bool holds(uint64_t at, size_t n) const override { return at >= m_start && at + n <= m_start + m_filled; }
    bool sums() const override { return m_ahead != nullptr; }
    uint32_t sumBefore(uint64_t to) override { return m_ahead ? sumOfBlocks(to) : m_handedOver; }

    const uint8_t* next(uint64_t at, size_t n) override
    {
        if (!holds(at, n) && !(m_ahead && nextBlock(at, n))) {
            // Keep what is still ahead, then read on after it.
            const size_t keep = at < m_start + m_filled ? size_t(m_start + m_filled - at) : 0;
            const size_t want = std::max(n, std::min<size_t>(kBufferSize, size_t(m_size - at)));
            // Moved within the buffer before it grows; copied from a block after.
            const bool inBuffer = m_bytes == m_buffer.data();
            if (keep && inBuffer)
                std::memmove(m_buffer.data(), m_bytes + (at - m_start), keep);
            try {
                if (m_buffer.size() < want)
                    m_buffer.resize(want);
            } catch (const std::bad_alloc&) {
                failCode = kErrTooLarge;
                failReason = "cannot be read (no memory for a chunk of " + std::to_string(n) + " bytes)";
                return nullptr;
            }
            if (keep && !inBuffer)
                std::memcpy(m_buffer.data(), m_bytes + (at - m_start), keep);
            // Reading and summing go on here from now.
            if (m_ahead)
                m_handedOver = sumOfBlocks(at);
            m_bytes = m_buffer.data();
            m_ahead.reset();
            m_block.reset();
            m_before.reset();
            detail::noteOpenBuffer(m_buffer.size());
            const uint64_t from = at + keep;
            const size_t count = want - keep;
            if (keep < want) {
                if (::lseek(m_fd, off_t(from), SEEK_SET) < 0) {
                    failReason = std::string("cannot be read (") + std::strerror(errno) + ")";
                    return nullptr;
                }
            }
            const ssize_t got = count ? ks::readUpTo(m_fd, m_buffer.data() + keep, count) : 0;
            if (got < 0) {
                failReason = std::string("cannot be read (") + std::strerror(errno) + ")";
                return nullptr;
            }
            m_start = at;
            m_filled = keep + size_t(got);
            if (m_filled < n) {
                // The file shrank while it was read (a writer emptied it).
                failCode = kErrTruncated;
                failReason = "truncated: the file ended at byte " + std::to_string(at + m_filled) + " while read";
                return nullptr;
            }
        }
        return reinterpret_cast<const uint8_t*>(m_bytes) + (at - m_start);
    }

private:
    // The checksum from the preamble's end up to `to`, which lies in the
    // blocks held: the sums of those before it, then its own bytes.
    uint32_t sumOfBlocks(uint64_t to) const
    {
        uint32_t sum = m_sum;
        uint64_t at = m_summedTo;
        for (const ReadAhead::Block* b : {m_before.get(), m_block.get()}) {
            if (!b)
                continue;  // the first block has none before it
            if (to <= at)
                break;
            const uint64_t end = std::min<uint64_t>(to, b->at + b->wanted);
            if (end == b->at + b->wanted)
                sum = format::crc32Combine(sum, b->sum, b->wanted);
            else
                sum = format::crc32(reinterpret_cast<const uint8_t*>(b->bytes.get()) + ReadAhead::kGap,
                                    size_t(end - b->at), sum);
            at = end;
        }
        return sum;
    }

    // The next block read ahead, with what is left of the bytes before it
    // from `at` on put in front of it; false when it does not hold the n
    // bytes at `at` (the bytes before stay as they were).
    bool nextBlock(uint64_t at, size_t n)
    {
        const uint64_t end = m_start + m_filled;
        if (at > end || end - at > ReadAhead::kGap)
            return false;
        const size_t keep = size_t(end - at);
        std::unique_ptr<ReadAhead::Block> b = m_ahead->take();
        if (!b || b->at != end || keep + size_t(b->got) < n) {
            m_ahead->give(std::move(b));
            return false;
        }
        char* bytes = b->bytes.get() + ReadAhead::kGap - keep;
        std::memmove(bytes, m_bytes + (at - m_start), keep);
        // The block before the one held now is summed whole; the one held
        // is kept with it, as `at` may lie in it.
        if (m_before) {
            m_sum = format::crc32Combine(m_sum, m_before->sum, m_before->wanted);
            m_summedTo += m_before->wanted;
            m_ahead->give(std::move(m_before));
        }
        m_before = std::move(m_block);
        m_block = std::move(b);
        m_bytes = bytes;
        m_start = at;
        m_filled = keep + size_t(m_block->got);
        return true;
    }

    int m_fd;
    std::string m_buffer;
    const char* m_bytes;  // the bytes held: in the buffer or the block
    uint64_t m_start = 0;  // the file offset of the first byte held
    size_t m_filled = 0;   // bytes held
    uint64_t m_size;
    std::unique_ptr<ReadAhead> m_ahead;
    std::unique_ptr<ReadAhead::Block> m_block;   // the block read ahead whose bytes are held
    std::unique_ptr<ReadAhead::Block> m_before;  // the one before it
    // The checksum of the bytes from the preamble's end up to the first
    // block held, and when the source stopped summing, of those before
    // the place it stopped at.
    uint32_t m_sum = 0;
    uint64_t m_summedTo = format::kPreambleSize;
    uint32_t m_handedOver = 0;
};

}  // namespace

namespace detail {

struct ScanFile {
    int fd = -1;
    format::ScanTables tables;
    bool indexed = false;  // opened from the file's own index
    std::string path;      // as the file was named, for messages

    ScanFile() = default;
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;
    ~ScanFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Reads `n` bytes at `at`; false when the file no longer has them,
    // FormatError with the system's reason when the read fails.
    bool readAt(uint64_t at, size_t n, std::string& out) const
    {
        out.resize(n);
        const ssize_t got = ks::readUpTo(fd, out.data(), n, at);
        if (got < 0)
            throw format::FormatError{"the chunk at byte " + std::to_string(at) + " cannot be read (" +
                                      std::strerror(errno) + ")"};
        return got == ssize_t(n);
    }
    // The parts of scan `position` (numbered `number`) of controller
    // `ctrl` read into `s`; EngineError naming the file and the scan.
    void read(int32_t kind, size_t ctrl, size_t position, int64_t number, ScanRecord& s) const
    {
        const format::ReadAt reader = [this](uint64_t at, size_t n, std::string& out) { return readAt(at, n, out); };
        try {
            format::readScanParts(reader, kind, uint32_t(ctrl), uint32_t(position), tables[ctrl].places[position], s,
                                  indexed);
        } catch (const format::FormatError& e) {
            throw EngineError(path + ": scan " + std::to_string(number) + " (at position " + std::to_string(position) +
                              " of controller " + std::to_string(ctrl) + "): " + e.reason);
        }
    }
};

}  // namespace detail

namespace {

void fillStorage(IStorage* stg, const MethodNode& node)
{
    const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const MethodNode& c : node.children) {
        if (c.isStorage) {
            ks::ComPtr<IStorage> sub;
            if (FAILED(stg->CreateStorage(c.name.c_str(), mode, 0, 0, &sub)))
                throw EngineError("method storage cannot hold the element");
            fillStorage(sub, c);
        } else {
            ks::ComPtr<IStream> s;
            if (FAILED(stg->CreateStream(c.name.c_str(), mode, 0, 0, &s)) ||
                (!c.bytes.empty() && FAILED(s->Write(c.bytes.data(), ULONG(c.bytes.size()), nullptr))))
                throw EngineError("method storage cannot hold the element");
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- CMethodStg

CMethodStg::CMethodStg(const MethodNode& root) : m_root(root)
{
    for (const MethodNode& c : m_root.children)
        if (c.isStorage) {
            m_names.push_back(c.name);
            m_methods.push_back(&c);
        }
}

CMethodStg::~CMethodStg() = default;

HRESULT CMethodStg::GetStorage(IStorage** ppstg) const
{
    checkpoint("GetStorage");
    if (!ppstg)
        return E_POINTER;
    *ppstg = nullptr;
    const std::lock_guard<std::mutex> lock(m_buildLock);
    if (!m_built) {
        // Built inside a scratch root; callers only ever get the tree
        // opened again read-only, so it stays as the file has it.
        ks::ComPtr<IStorage> scratch, built;
        HRESULT hr = ks::createMemoryStorage(&scratch);
        if (FAILED(hr))
            return hr;
        hr = scratch->CreateStorage(L"Methods", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &built);
        if (FAILED(hr))
            return hr;
        try {
            fillStorage(built, m_root);
        } catch (const EngineError&) {
            return E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        m_built = scratch;
    }
    return m_built->OpenStorage(L"Methods", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, ppstg);
}

std::wstring CMethodStg::GetMethodText(int i) const
{
    checkpoint("GetMethodText");
    if (i < 0 || i >= NumMethods())
        throw EngineError("method " + std::to_string(i) + " of " + std::to_string(NumMethods()));
    for (const MethodNode& s : m_methods[size_t(i)]->children)
        if (!s.isStorage && ks::equalNoCase(s.name, L"Text"))
            return format::fromUtf16(s.bytes.data(), s.bytes.size() / 2);
    throw EngineError("method " + std::to_string(i) + " has no Text stream");
}

// ---------------------------------------------------------------- controllers

namespace {

// The table of a model's scans, as an open would keep them.
std::unique_ptr<format::ScanTable> tableOf(const ControllerData& data)
{
    auto table = std::make_unique<format::ScanTable>();
    const bool ms = data.kind == kDeviceMS;
    for (const ScanRecord& s : data.scans) {
        format::ScanPlace place;
        place.parts = uint32_t(IsSpectralKind(data.kind) ? s.packets.size() : s.readings.size());
        table->places.push_back(place);
        if (ms) {
            table->index.push_back(s.index);
            table->eventOf.push_back(s.hasEvent ? uint32_t(table->events.size()) : format::ScanTable::kNoEvent);
            if (s.hasEvent)
                table->events.push_back(s.event);
        } else {
            table->uvIndex.push_back(s.uvIndex);
        }
    }
    for (GenericLogKind kind : {kLogStatus, kLogTrailer, kLogTune}) {
        const GenericLog& log = kind == kLogStatus ? data.statusLog : kind == kLogTrailer ? data.trailer : data.tune;
        for (const GenericRecord& r : log.records)
            table->logs[kind].add(r.time, r.bytes.data(), r.bytes.size());
    }
    return table;
}

}  // namespace

CVirtualData::CVirtualData(const ControllerData& data, int32_t index, int32_t number, const detail::ScanFile* file)
    : m_data(data),
      m_file(file),
      m_ownTable(file ? nullptr : tableOf(data)),
      m_table(file ? file->tables[size_t(index)] : *m_ownTable),
      m_index(index)
{
    CRunHeader& rh = m_runHeader;
    static_cast<RunHeaderFields&>(rh) = data.runHeader;
    rh.deviceKind = data.kind;
    rh.deviceNumber = number;
    rh.numSpectra = int32_t(m_table.size());
    rh.lastScanNumber = rh.firstScanNumber + rh.numSpectra - 1;
    rh.numStatusLog = int32_t(m_table.logs[kLogStatus].size());
    rh.numErrorLog = int32_t(data.errorLog.size());
    rh.numTuneData = int32_t(m_table.logs[kLogTune].size());
    rh.numTrailerExtra = int32_t(m_table.logs[kLogTrailer].size());
    const size_t n = m_table.size();
    if (n == 0)
        return;
    const bool ms = data.kind == kDeviceMS;
    rh.startTime = timeAt(0);
    rh.endTime = timeAt(n - 1);
    double low = INFINITY, high = -INFINITY, maxTic = -INFINITY, maxBase = -INFINITY;
    for (size_t p = 0; p < n; ++p) {
        const double lo = ms ? m_table.index[p].lowMass : m_table.uvIndex[p].lowLimit;
        const double hi = ms ? m_table.index[p].highMass : m_table.uvIndex[p].highLimit;
        const double tic = ms ? m_table.index[p].tic : m_table.uvIndex[p].tic;
        // fmin and fmax pass over values that are not numbers.
        low = std::fmin(low, lo);
        high = std::fmax(high, hi);
        maxTic = std::fmax(maxTic, tic);
        maxBase = std::fmax(maxBase, ms ? m_table.index[p].basePeakIntensity : tic);
    }
    rh.lowMass = std::isfinite(low) ? low : 0.0;
    rh.highMass = std::isfinite(high) ? high : 0.0;
    rh.maxIntegratedIntensity = std::isfinite(maxTic) ? maxTic : 0.0;
    rh.maxIntensity = !std::isfinite(maxBase) ? 0
                      : maxBase >= double(INT32_MAX) ? INT32_MAX
                      : maxBase <= double(INT32_MIN) ? INT32_MIN
                                                     : int32_t(std::lround(maxBase));
}

CVirtualData::~CVirtualData() = default;

const CRunHeader& CVirtualData::GetRunHeader() const
{
    checkpoint("GetRunHeader");
    return m_runHeader;
}

const CInstID& CVirtualData::GetInstID() const
{
    checkpoint("GetInstID");
    return m_data.instrument;
}

bool CVirtualData::IsValidScan(int32_t scan) const
{
    return m_runHeader.numSpectra > 0 && scan >= m_runHeader.firstScanNumber && scan <= m_runHeader.lastScanNumber;
}

size_t CVirtualData::position(int32_t scan, const char* what) const
{
    checkpoint(what);
    if (!IsValidScan(scan))
        throw EngineError(std::string(what) + ": scan " + std::to_string(scan) + " is not among scans " +
                          std::to_string(FirstScan()) + " to " + std::to_string(LastScan()));
    return size_t(scan - m_runHeader.firstScanNumber);
}

ScanRecord CVirtualData::withParts(size_t position) const
{
    if (!m_file)
        return m_data.scans[position];
    ScanRecord s = m_table.record(position);
    m_file->read(DeviceKind(), size_t(m_index), position, int64_t(FirstScan()) + int64_t(position), s);
    return s;
}

uint32_t CVirtualData::partCount(size_t position) const { return m_table.places[position].parts; }

double CVirtualData::timeAt(size_t position) const
{
    return DeviceKind() == kDeviceMS ? m_table.index[position].startTime : m_table.uvIndex[position].startTime;
}

double CVirtualData::ScanStartTime(int32_t scan) const { return timeAt(position(scan, "ScanStartTime")); }

uint32_t CVirtualData::ScanPacketType(int32_t scan) const
{
    const size_t p = position(scan, "ScanPacketType");
    return DeviceKind() == kDeviceMS ? m_table.index[p].packetType : m_table.uvIndex[p].packetType;
}

int32_t CVirtualData::ScanPacketCount(int32_t scan) const
{
    const uint32_t parts = partCount(position(scan, "ScanPacketCount"));
    if (IsSpectralKind(DeviceKind()))
        return int32_t(parts);
    return parts == 0 ? 0 : 1;
}

std::unique_ptr<CRawScan> CVirtualData::GetScan(int32_t scan) const
{
    const ScanRecord s = withParts(position(scan, "GetScan"));
    const double resolution = m_runHeader.massResolution > 0 ? m_runHeader.massResolution : kDefaultMassResolution;
    return std::make_unique<CRawScan>(s, DeviceKind(), scan, resolution);
}

const CErrorLogItem& CVirtualData::GetErrorLog(int32_t i) const
{
    checkpoint("GetErrorLog");
    if (i < 0 || i >= NumErrorLog())
        throw EngineError("error-log entry " + std::to_string(i) + " of " + std::to_string(NumErrorLog()));
    return m_data.errorLog[size_t(i)];
}

const CGenericDataHeader& CVirtualData::GetStatusLogHeader() const
{
    checkpoint("GetStatusLogHeader");
    return m_data.statusLog.header;
}

float CVirtualData::GetStatusLogTime(int32_t i) const { return GetStatusLogRecord(i).time; }

GenericRecord CVirtualData::GetStatusLogRecord(int32_t i) const
{
    checkpoint("GetStatusLogRecord");
    if (i < 0 || i >= NumStatusLog())
        throw EngineError("status-log record " + std::to_string(i) + " of " + std::to_string(NumStatusLog()));
    return m_table.logs[kLogStatus].record(size_t(i));
}

const ScanIndex& CVirtualMS::GetScanIndex(int32_t scan) const
{
    return m_table.index[position(scan, "GetScanIndex")];
}

CScanEvent CVirtualMS::GetScanEvent(int32_t scan) const { return *eventFor(position(scan, "GetScanEvent")); }

const CGenericDataHeader& CVirtualMS::GetTrailerExtraHeader() const
{
    checkpoint("GetTrailerExtraHeader");
    return m_data.trailer.header;
}

GenericRecord CVirtualMS::GetTrailerExtraRecord(int32_t i) const
{
    checkpoint("GetTrailerExtraRecord");
    if (i < 0 || i >= NumTrailerExtra())
        throw EngineError("trailer record " + std::to_string(i) + " of " + std::to_string(NumTrailerExtra()));
    return m_table.logs[kLogTrailer].record(size_t(i));
}

const CGenericDataHeader& CVirtualMS::GetTuneDataHeader() const
{
    checkpoint("GetTuneDataHeader");
    return m_data.tune.header;
}

GenericRecord CVirtualMS::GetTuneDataRecord(int32_t i) const
{
    checkpoint("GetTuneDataRecord");
    if (i < 0 || i >= NumTuneData())
        throw EngineError("tune record " + std::to_string(i) + " of " + std::to_string(NumTuneData()));
    return m_table.logs[kLogTune].record(size_t(i));
}

const UVScanIndex& CVirtualUV::GetUVScanIndex(int32_t scan) const
{
    return m_table.uvIndex[position(scan, "GetUVScanIndex")];
}

// ---------------------------------------------------------------- CRawfile

CRawfile::CRawfile(const std::wstring& path, uint32_t flags) : m_path(path)
{
    checkpoint("CRawfile");
    if (flags != 0)
        throw EngineError("CRawfile: unknown open flags " + std::to_string(flags));
    load();
    detail::countRawfile(+1);
}

CRawfile::~CRawfile() { detail::countRawfile(-1); }

void CRawfile::load()
{
    m_current = nullptr;
    m_controllers.clear();
    m_methods.reset();
    m_file.reset();
    m_data = FileData();
    m_errorCode = kErrNone;
    m_errorMessage.clear();
    m_warning.clear();
    m_isNew = false;

    std::wstring p = m_path;
    std::replace(p.begin(), p.end(), L'\\', L'/');
    const std::string path = ks::reg::utf8FromWide(p);
    std::string head, reason = "cannot be read (no file name)";
    int fd = -1;
    uint64_t size = 0;
    const int32_t code = path.empty() ? kErrCannotOpen : openRawFile(path, fd, head, size, reason);
    if (code != kErrNone) {
        m_errorCode = code;
        m_errorMessage = m_path + L": " + widen(reason);
        return;
    }
    m_file = std::make_unique<detail::ScanFile>();
    m_file->fd = fd;
    m_file->path = ks::fileNameFromWide(m_path);
    format::LoadStatus status;
    // A finished file of a version that carries its index is opened from
    // the index alone; any other is read whole.
    format::IndexedOpen indexed = format::IndexedOpen::NotIndexed;
    {
        FileSource source(fd, head, size, false);
        const detail::ScanFile& file = *m_file;
        indexed = format::loadFromIndex(
            source, [&file](uint64_t at, size_t n, std::string& out) { return file.readAt(at, n, out); }, m_data,
            m_file->tables, status);
    }
    bool ok = indexed == format::IndexedOpen::Loaded;
    m_file->indexed = ok;
    if (indexed == format::IndexedOpen::NotIndexed) {
        FileSource source(fd, std::move(head), size);
        ok = format::loadIndex(source, m_data, m_file->tables, status);
    }
    m_warning = widen(status.warning);
    if (!ok) {
        m_file.reset();
        m_errorCode = status.code;
        m_errorMessage = m_path + L": " + widen(status.message);
        return;
    }
    m_isNew = status.isNew;
    if (m_data.methods)
        m_methods = std::make_unique<CMethodStg>(*m_data.methods);
    int32_t numbers[kDeviceKindCount] = {};
    for (size_t i = 0; i < m_data.controllers.size(); ++i) {
        const ControllerData& c = m_data.controllers[i];
        const int32_t number = ++numbers[c.kind];
        if (c.kind == kDeviceMS)
            m_controllers.push_back(std::make_unique<CVirtualMS>(c, int32_t(i), number, m_file.get()));
        else if (c.kind == kDeviceOther)
            m_controllers.push_back(std::make_unique<CVirtualData>(c, int32_t(i), number, m_file.get()));
        else
            m_controllers.push_back(std::make_unique<CVirtualUV>(c, int32_t(i), number, m_file.get()));
    }
}

bool CRawfile::IsError() const
{
    checkpoint("IsError");
    return m_errorCode != kErrNone;
}

int32_t CRawfile::GetErrorCode() const
{
    checkpoint("GetErrorCode");
    return m_errorCode;
}

std::wstring CRawfile::GetErrorMessage() const
{
    checkpoint("GetErrorMessage");
    return m_errorMessage;
}

std::wstring CRawfile::GetWarningMessage() const
{
    checkpoint("GetWarningMessage");
    return m_warning;
}

bool CRawfile::IsNewFile() const
{
    checkpoint("IsNewFile");
    return m_isNew;
}

uint16_t CRawfile::GetVersion() const
{
    checkpoint("GetVersion");
    return m_data.info.version;
}

FILETIME CRawfile::GetCreationTime() const
{
    checkpoint("GetCreationTime");
    return ks::fileTimeFromTicks(m_data.info.creationTime);
}

std::wstring CRawfile::WhoCreatedId() const
{
    checkpoint("WhoCreatedId");
    return m_data.info.creatorId;
}

uint32_t CRawfile::GetAcquisitionFlags() const
{
    checkpoint("GetAcquisitionFlags");
    return m_data.info.acquisitionFlags;
}

bool CRawfile::InAcquisition() const { return GetAcquisitionFlags() != 0; }

bool CRawfile::HasExpMethod() const
{
    checkpoint("HasExpMethod");
    return m_data.info.hasExpMethod;
}

bool CRawfile::IsThereMSData() const
{
    checkpoint("IsThereMSData");
    for (size_t i = 0; m_file && i < m_data.controllers.size(); ++i)
        if (m_data.controllers[i].kind == kDeviceMS && m_file->tables[i].size() > 0)
            return true;
    return false;
}

FileData CRawfile::ReadModel() const
{
    checkpoint("ReadModel");
    FileData whole = m_data;
    for (size_t ci = 0; m_file && ci < whole.controllers.size(); ++ci) {
        ControllerData& c = whole.controllers[ci];
        const format::ScanTable& table = m_file->tables[ci];
        table.logsInto(c);
        c.scans.reserve(table.size());
        for (size_t p = 0; p < table.size(); ++p) {
            c.scans.push_back(table.record(p));
            m_file->read(c.kind, ci, p, int64_t(c.runHeader.firstScanNumber) + int64_t(p), c.scans.back());
        }
    }
    return whole;
}

void CRawfile::ReMapViewOfFile()
{
    checkpoint("ReMapViewOfFile");
    load();
}

const CSeqRow& CRawfile::GetSeqRow() const
{
    checkpoint("GetSeqRow");
    return m_data.seqRow;
}

const std::wstring& CRawfile::UserLabel(int32_t i) const
{
    checkpoint("UserLabel");
    if (i < 0 || i >= int32_t(m_data.userLabels.size()))
        throw EngineError("user label " + std::to_string(i));
    return m_data.userLabels[size_t(i)];
}

const CMethodStg* CRawfile::GetMethodStorage() const
{
    checkpoint("GetMethodStorage");
    return m_methods.get();
}

int32_t CRawfile::NumberOfVirtualControllers() const
{
    checkpoint("NumberOfVirtualControllers");
    return int32_t(m_controllers.size());
}

int32_t CRawfile::NumberOfVirtualControllersOfType(int32_t kind) const
{
    checkpoint("NumberOfVirtualControllersOfType");
    if (kind == -1)
        return int32_t(m_controllers.size());
    return int32_t(std::count_if(m_controllers.begin(), m_controllers.end(),
                                 [&](const std::unique_ptr<CVirtualData>& c) { return c->DeviceKind() == kind; }));
}

const CVirtualData& CRawfile::Controller(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_controllers.size()))
        throw EngineError("controller " + std::to_string(index) + " of " + std::to_string(m_controllers.size()));
    return *m_controllers[size_t(index)];
}

CRawfile::ControllerId CRawfile::VirtualControllerData(int32_t index) const
{
    checkpoint("VirtualControllerData");
    const CVirtualData& c = Controller(index);
    return ControllerId{c.DeviceKind(), c.DeviceNumber()};
}

int32_t CRawfile::ControllerIndexToNumber(int32_t index) const
{
    checkpoint("ControllerIndexToNumber");
    return Controller(index).DeviceNumber();
}

CVirtualData* CRawfile::SetVirtualDataObject(int32_t kind, int32_t number)
{
    checkpoint("SetVirtualDataObject");
    m_current = nullptr;
    for (const std::unique_ptr<CVirtualData>& c : m_controllers)
        if (c->DeviceKind() == kind && c->DeviceNumber() == number)
            m_current = c.get();
    return m_current;
}

// ---------------------------------------------------------------- navigation

const CScanEvent* CVirtualData::eventFor(size_t position) const
{
    if (DeviceKind() != kDeviceMS)
        return nullptr;
    if (const CScanEvent* own = m_table.ownEvent(position))
        return own;
    if (const CScanEvent* e = m_data.methodEvents.Find(uint32_t(m_table.index[position].scanTypeIndex)))
        return e;
    static const CScanEvent none;
    return &none;
}

bool CVirtualData::passes(int32_t scan, const CFilter* filter) const
{
    if (!filter)
        return true;
    return filter->Matches(*eventFor(size_t(scan - FirstScan())));
}

void CVirtualData::checkFilter(const CFilter* filter) const
{
    if (filter && DeviceKind() != kDeviceMS)
        throw EngineError("filters select mass-spectrometer scans only");
}

int32_t CVirtualData::FindScanPosition(double time) const
{
    checkpoint("FindScanPosition");
    const int32_t n = NumSpectra();
    if (n == 0 || std::isnan(time))
        return -1;
    // First scan at or after the time (start times never fall).
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t at = lo;
    if (lo == n || (lo > 0 && time - timeAt(lo - 1) <= timeAt(lo) - time)) {
        // The scan before is as near or nearer: the earliest scan of its time.
        at = lo - 1;
        while (at > 0 && timeAt(at - 1) == timeAt(at))
            --at;
    }
    return FirstScan() + at;
}

int32_t CVirtualData::GetNextScanIndex(int32_t scan, const CFilter* filter) const
{
    checkpoint("GetNextScanIndex");
    checkFilter(filter);
    if (NumSpectra() == 0)
        return -1;
    for (int64_t s = std::max<int64_t>(int64_t(scan) + 1, FirstScan()); s <= LastScan(); ++s)
        if (passes(int32_t(s), filter))
            return int32_t(s);
    return -1;
}

int32_t CVirtualData::GetPrevScanIndex(int32_t scan, const CFilter* filter) const
{
    checkpoint("GetPrevScanIndex");
    checkFilter(filter);
    if (NumSpectra() == 0)
        return -1;
    for (int64_t s = std::min<int64_t>(int64_t(scan) - 1, LastScan()); s >= FirstScan(); --s)
        if (passes(int32_t(s), filter))
            return int32_t(s);
    return -1;
}

CFilter CVirtualMS::GetFilter(int32_t scan) const
{
    return CFilter::FromScanEvent(*eventFor(position(scan, "GetFilter")), m_runHeader.filterMassPrecision);
}

const std::wstring& CVirtualMS::GetFilterText(int32_t scan, int precision) const
{
    const CScanEvent* event = eventFor(position(scan, "GetFilterText"));
    const std::lock_guard<std::mutex> lock(m_textLock);
    auto [it, added] = m_filterTexts.try_emplace({event, precision});
    if (added) {
        try {
            it->second = CFilter::FromScanEvent(*event, precision).GetFilterString(precision);
        } catch (...) {
            m_filterTexts.erase(it);
            throw;
        }
    }
    return it->second;
}

std::vector<CFilter> CVirtualMS::GetFilters(int32_t first, int32_t last) const
{
    checkpoint("GetFilters");
    if (first == -1 && last == -1) {
        first = FirstScan();
        last = LastScan();
    }
    // A filter is made from each distinct event the scans carry (a run
    // repeats a few hundred events over all its scans); the texts seen so
    // far beside the output, which keeps the order of first appearance.
    std::vector<CFilter> out;
    std::unordered_set<const CScanEvent*> events;
    std::unordered_set<std::wstring> seen;
    const int32_t precision = m_runHeader.filterMassPrecision;
    for (int64_t scan = std::max(first, FirstScan()); scan <= std::min(last, LastScan()) && NumSpectra() > 0; ++scan) {
        const CScanEvent* event = eventFor(size_t(scan - FirstScan()));
        if (!events.insert(event).second)
            continue;
        CFilter f = CFilter::FromScanEvent(*event, precision);
        if (seen.insert(f.GetFilterString(precision)).second)
            out.push_back(std::move(f));
    }
    return out;
}

// ---------------------------------------------------------------- logs

int32_t CVirtualData::GetStatusLogAtTime(double time) const
{
    checkpoint("GetStatusLogAtTime");
    const std::vector<float>& times = m_table.logs[kLogStatus].times;
    if (times.empty())
        return -1;
    // The latest record at or before the time (the later of equal times).
    int32_t best = -1;
    for (size_t i = 0; i < times.size(); ++i)
        if (double(times[i]) <= time && (best < 0 || times[i] >= times[size_t(best)]))
            best = int32_t(i);
    return best < 0 ? 0 : best;
}

bool CVirtualData::GetStatusLogAtTime(double time, std::vector<std::wstring>& labels,
                                      std::vector<std::wstring>& values, float& recordTime) const
{
    const int32_t i = GetStatusLogAtTime(time);
    if (i < 0)
        return false;
    const GenericRecord record = m_table.logs[kLogStatus].record(size_t(i));
    recordTime = record.time;
    return GenericRecordToText(m_data.statusLog.header, record, labels, values);
}

bool CVirtualData::StatusLogPlottable(std::vector<std::wstring>& labels, std::vector<uint32_t>& positions) const
{
    checkpoint("StatusLogPlottable");
    labels.clear();
    positions.clear();
    if (!m_data.statusLog.hasHeader)
        return false;
    const CGenericDataHeader& h = m_data.statusLog.header;
    for (int i = 0; i < h.NumItems(); ++i)
        if (IsPlottableKind(h.Item(i).kind)) {
            labels.push_back(h.Item(i).label);
            positions.push_back(uint32_t(i));
        }
    return true;
}

bool CVirtualMS::GetTrailerExtraDataAtScan(int32_t scan, std::vector<std::wstring>& labels,
                                           std::vector<std::wstring>& values) const
{
    checkpoint("GetTrailerExtraDataAtScan");
    const int64_t i = int64_t(scan) - FirstScan();
    if (i < 0 || i >= NumTrailerExtra())
        return false;
    return GenericRecordToText(m_data.trailer.header, m_table.logs[kLogTrailer].record(size_t(i)), labels, values);
}

bool CVirtualMS::GetTuneDataAtSegment(int32_t segment, std::vector<std::wstring>& labels,
                                      std::vector<std::wstring>& values) const
{
    checkpoint("GetTuneDataAtSegment");
    if (segment < 0 || segment >= NumTuneData())
        return false;
    return GenericRecordToText(m_data.tune.header, m_table.logs[kLogTune].record(size_t(segment)), labels, values);
}

}  // namespace rawengine
