// Internal to the engine: the file format (README.md, "The file format").
// Byte-level writing and bounds-checked reading, the preamble, the chunk
// tags and the serialisation of every chunk, shared by the loader, the
// builder and the writers.
#pragma once

#include "rawmodel.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace rawengine::format {

constexpr size_t kPreambleSize = 32;
constexpr uint16_t kPreambleMagic = 0xA101;
// "Pardinel" as eight UTF-16LE characters at bytes 2 to 17.
constexpr char kSignature[] = "Pardinel";
constexpr size_t kSignatureSize = 2 + 2 * (sizeof kSignature - 1);
constexpr size_t kChunkHeaderSize = 8;
// A file loads when it is smaller than this (2 GiB), so that every place
// in it fits 32 bits; a writer never lets its file reach it.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 31;
constexpr int kMaxControllers = 256;

constexpr uint32_t tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}
constexpr uint32_t kTagInfo = tag("INFO");
constexpr uint32_t kTagSeqRow = tag("SEQR");
constexpr uint32_t kTagMethods = tag("METH");
constexpr uint32_t kTagController = tag("CTRL");
constexpr uint32_t kTagRunHeader = tag("RHDR");
constexpr uint32_t kTagInstrument = tag("INST");
constexpr uint32_t kTagErrorLog = tag("ERRL");
constexpr uint32_t kTagGenericHeader = tag("GHDR");
constexpr uint32_t kTagGenericRecord = tag("GREC");
constexpr uint32_t kTagMethodEvents = tag("MEVT");
constexpr uint32_t kTagScanData = tag("SDAT");
constexpr uint32_t kTagScanIndex = tag("SIDX");
constexpr uint32_t kTagUVScanIndex = tag("UIDX");
constexpr uint32_t kTagScanEvent = tag("SEVT");
constexpr uint32_t kTagLabels = tag("SLAB");
constexpr uint32_t kTagNoise = tag("SNOI");
constexpr uint32_t kTagIndex = tag("INDX");
constexpr uint32_t kTagEnd = tag("END ");
std::string tagText(uint32_t tag);
// The chunks of a scan's parts, which an open reads from the file only
// when the scan is asked for.
constexpr bool isScanPart(uint32_t t) { return t == kTagScanData || t == kTagLabels || t == kTagNoise; }

// From this version on a finished file ends with its index chunk and an
// end chunk that names it: an open reads the index alone.
constexpr uint16_t kFirstIndexedVersion = 31;
// The end chunk's payload: the file's checksum, and from
// kFirstIndexedVersion on where the index chunk starts and its checksum.
constexpr uint32_t endPayloadSize(uint16_t version) { return version >= kFirstIndexedVersion ? 12 : 4; }
// The payload bytes before the scan data in a scan-data chunk
// (controller, position, packet type, size).
constexpr uint32_t kScanDataHead = 16;

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// The checksum of two runs of bytes one after the other from the
// checksum of each and the second's length.
uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize);
uint32_t floatBits(float v);
uint64_t doubleBits(double v);

// Appends fields little-endian.
class Writer {
public:
    void u8(uint8_t v) { m_bytes.push_back(char(v)); }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void u16(uint16_t v);
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(uint32_t(v)); }
    void u64(uint64_t v);
    void f32(float v);
    void f64(double v);
    void raw(const void* data, size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    // Counted UTF-16LE text: u32 code units, then the units.
    void str(const std::wstring& text);
    // A chunk written in place: its tag and a length patched by endChunk.
    size_t beginChunk(uint32_t tag);
    void endChunk(size_t at);

    const std::string& bytes() const { return m_bytes; }
    std::string take() { return std::move(m_bytes); }
    size_t size() const { return m_bytes.size(); }

private:
    void little(uint64_t v, size_t n);

    std::string m_bytes;
};

// Thrown by Reader (and the chunk readers) for bytes that cannot be what
// they claim; the loader turns it into kErrDamaged.
struct FormatError {
    std::string reason;
};

// Reads fields little-endian from a bounded range; never past its end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}

    // Inline wherever they are called: an open reads some tens of fields
    // for every scan.
#define KS_READER_INLINE __attribute__((always_inline))
    KS_READER_INLINE uint8_t u8()
    {
        need(1);
        return *m_p++;
    }
    KS_READER_INLINE int8_t i8() { return int8_t(u8()); }
    KS_READER_INLINE uint16_t u16() { return uint16_t(little<2>()); }
    KS_READER_INLINE int16_t i16() { return int16_t(u16()); }
    KS_READER_INLINE uint32_t u32() { return uint32_t(little<4>()); }
    KS_READER_INLINE int32_t i32() { return int32_t(u32()); }
    KS_READER_INLINE uint64_t u64() { return little<8>(); }
    KS_READER_INLINE float f32()
    {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    KS_READER_INLINE double f64()
    {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    KS_READER_INLINE const uint8_t* raw(size_t size)
    {
        need(size, "data");
        const uint8_t* p = m_p;
        m_p += size;
        return p;
    }
    std::wstring str();
    // A count of elements of at least `minSize` bytes each that must fit in
    // what is left: the only way a stored count may size anything.
    uint32_t count(size_t minSize, const char* what);

    size_t left() const { return size_t(m_end - m_p); }

private:
    KS_READER_INLINE void need(size_t n, const char* what = "field") const
    {
        if (left() < n)
            overrun(what);
    }
    [[noreturn]] static void overrun(const char* what);
    template <size_t N>
    KS_READER_INLINE uint64_t little()
    {
        need(N);
        uint64_t v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&v, m_p, N);  // the host's order is the file's
#else
        for (size_t i = N; i > 0; --i)
            v = v << 8 | m_p[i - 1];
#endif
        m_p += N;
        return v;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
};
#undef KS_READER_INLINE

// UTF-16 text <-> wide text (UTF-32); unpaired surrogates read as U+FFFD.
std::wstring fromUtf16(const uint8_t* data, size_t units);
void appendUtf16(std::string& out, const std::wstring& text);

std::string preamble(uint16_t version, uint32_t flags);
// True when the first bytes of a file (up to the preamble's 32) agree with
// the signature as far as they go: empty bytes never do, a file cut inside
// its signature does (and is truncated, not foreign).
bool hasSignature(const uint8_t* bytes, size_t size);
// The reason given for a file without the signature.
extern const char kNotRawFileReason[];
// The chunk: tag, payload length, payload.
std::string chunk(uint32_t tag, const std::string& payload);

// Chunk payloads, written into a Writer (put...) or as a string (...Payload,
// for single chunks). Controller-scoped chunks start with the controller's
// index in file order.
void putInfo(Writer& w, const FileInfo& info);
void putSeqRow(Writer& w, const CSeqRow& row, const std::array<std::wstring, 5>& userLabels);
void putMethods(Writer& w, const MethodNode& root);
void putController(Writer& w, uint32_t index, int32_t kind);
void putRunHeader(Writer& w, uint32_t ctrl, const RunHeaderFields& rh);
void putInstrument(Writer& w, uint32_t ctrl, const CInstID& inst);
void putErrorLog(Writer& w, uint32_t ctrl, const CErrorLogItem& item);
void putGenericHeader(Writer& w, uint32_t ctrl, GenericLogKind which, const CGenericDataHeader& header);
void putGenericRecord(Writer& w, uint32_t ctrl, GenericLogKind which, const GenericRecord& record);
void putMethodEvents(Writer& w, uint32_t ctrl, const CMSScanEvents& events);
void putScanData(Writer& w, uint32_t ctrl, uint32_t position, uint32_t packetType, const std::string& data);
void putScanIndex(Writer& w, uint32_t ctrl, uint32_t position, const ScanIndex& index);
void putUvScanIndex(Writer& w, uint32_t ctrl, uint32_t position, const UVScanIndex& index);
void putScanEvent(Writer& w, uint32_t ctrl, uint32_t position, const CScanEvent& event);
void putLabels(Writer& w, uint32_t ctrl, uint32_t position, const std::vector<LabelPeak>& labels);
void putNoise(Writer& w, uint32_t ctrl, uint32_t position, const std::vector<NoiseRecord>& noise);

// The payloads as strings.
template <class Put, class... Args>
std::string payload(Put put, const Args&... args)
{
    Writer w;
    put(w, args...);
    return w.take();
}
inline std::string infoPayload(const FileInfo& info) { return payload(putInfo, info); }
inline std::string seqRowPayload(const CSeqRow& row, const std::array<std::wstring, 5>& userLabels)
{
    return payload(putSeqRow, row, userLabels);
}
inline std::string methodsPayload(const MethodNode& root) { return payload(putMethods, root); }
inline std::string controllerPayload(uint32_t index, int32_t kind) { return payload(putController, index, kind); }
inline std::string runHeaderPayload(uint32_t ctrl, const RunHeaderFields& rh)
{
    return payload(putRunHeader, ctrl, rh);
}
inline std::string instrumentPayload(uint32_t ctrl, const CInstID& inst) { return payload(putInstrument, ctrl, inst); }
inline std::string errorLogPayload(uint32_t ctrl, const CErrorLogItem& item)
{
    return payload(putErrorLog, ctrl, item);
}
inline std::string genericHeaderPayload(uint32_t ctrl, GenericLogKind which, const CGenericDataHeader& header)
{
    return payload(putGenericHeader, ctrl, which, header);
}
inline std::string genericRecordPayload(uint32_t ctrl, GenericLogKind which, const GenericRecord& record)
{
    return payload(putGenericRecord, ctrl, which, record);
}
inline std::string methodEventsPayload(uint32_t ctrl, const CMSScanEvents& events)
{
    return payload(putMethodEvents, ctrl, events);
}
inline std::string scanDataPayload(uint32_t ctrl, uint32_t position, uint32_t packetType, const std::string& data)
{
    return payload(putScanData, ctrl, position, packetType, data);
}
inline std::string scanIndexPayload(uint32_t ctrl, uint32_t position, const ScanIndex& index)
{
    return payload(putScanIndex, ctrl, position, index);
}
inline std::string uvScanIndexPayload(uint32_t ctrl, uint32_t position, const UVScanIndex& index)
{
    return payload(putUvScanIndex, ctrl, position, index);
}
inline std::string scanEventPayload(uint32_t ctrl, uint32_t position, const CScanEvent& event)
{
    return payload(putScanEvent, ctrl, position, event);
}
inline std::string labelsPayload(uint32_t ctrl, uint32_t position, const std::vector<LabelPeak>& labels)
{
    return payload(putLabels, ctrl, position, labels);
}
inline std::string noisePayload(uint32_t ctrl, uint32_t position, const std::vector<NoiseRecord>& noise)
{
    return payload(putNoise, ctrl, position, noise);
}

// Scan data in its stored layout: packets of points, or readings.
void putPackets(Writer& w, const std::vector<ScanPacket>& packets);
uint64_t packetsSize(const std::vector<ScanPacket>& packets);
std::string packetBytes(const std::vector<ScanPacket>& packets);
std::string readingBytes(const std::vector<double>& readings);
void putPoint(Writer& w, const DataPeak& p);
void putEvent(Writer& w, const CScanEvent& e);
// Decoders of the same layouts; FormatError on bytes that are not one.
std::vector<ScanPacket> decodePackets(const uint8_t* data, size_t size);
// The packets of a scan's data counted, with every check decodePackets makes.
uint32_t checkPackets(const uint8_t* data, size_t size);
// The readings of a channel scan's data counted, with decodeReadings' check.
uint32_t checkReadings(size_t size);
std::vector<double> decodeReadings(const uint8_t* data, size_t size);
CScanEvent readEvent(Reader& r);

// Every chunk of a whole file in the order the builder writes them (no
// preamble, no end chunk).
std::string fileChunks(const FileData& data);

// Creates (or empties) the regular file at `path` for writing, never
// waiting on a FIFO: the descriptor, or -1 with errno set (EINVAL for a
// name that is not a regular file).
int createRegularFile(const std::string& path);
// A descriptor of its own (above 2) for the open regular file `fd`,
// emptied, for a writer to write: the descriptor, or -1 with errno set
// (EINVAL for what is not a regular file, EBADF for no descriptor).
int duplicateRegularFile(int fd);
// The size a writer's file stays below: kMaxFileSize, or what the test
// hook set.
uint64_t writerSizeLimit();
// "2 GiB" for a whole number of GiB, else the bytes ("65536 bytes").
std::string sizeText(uint64_t bytes);
// Writes all bytes at an offset; false with errno set on failure.
bool writeAllAt(int fd, const std::string& bytes, int64_t offset);

// What a load found: the error code and its reason, the warnings, and
// whether the file is new.
struct LoadStatus {
    int32_t code = kErrNone;
    std::string message;
    std::string warning;
    bool isNew = false;  // a writer made it and has written no controller yet
};

// Where a chunk of the file lies: its header's offset, its payload's
// length and, for a scan's part, the CRC-32 of its bytes (header and
// payload) as the open saw them or the file's index gives them. Offset 0
// (the preamble's) is no chunk.
struct ChunkPlace {
    uint32_t at = 0;
    uint32_t length = 0;
    uint32_t check = 0;
};
// Where the parts of a scan that are read when asked lie: its data (with
// the count of its packets, or of its readings), labels and noise.
struct ScanPlace {
    ChunkPlace data, labels, noise;
    uint32_t parts = 0;

    uint32_t dataSize() const { return data.at ? data.length - kScanDataHead : 0; }
};
// A generic log's records packed: their bytes one after another, where
// each ends and its time (a run's trailer has a record per scan).
struct RecordTable {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ends;
    std::vector<float> times;

    size_t size() const { return ends.size(); }
    void add(float time, const uint8_t* p, size_t n)
    {
        bytes.insert(bytes.end(), p, p + n);
        ends.push_back(uint32_t(bytes.size()));
        times.push_back(time);
    }
    GenericRecord record(size_t i) const
    {
        const uint32_t from = i == 0 ? 0 : ends[i - 1];
        GenericRecord r;
        r.time = times[i];
        r.bytes.assign(bytes.begin() + from, bytes.begin() + ends[i]);
        return r;
    }
};

// What an open keeps of one controller's scans, compactly (a run of a
// million scans is held in about a hundred megabytes): per position the
// index entry (ScanIndex for the mass spectrometer, UVScanIndex for the
// other scanning kinds), where its parts lie and, on the mass
// spectrometer, its own event as a reference into the distinct events of
// the controller (a data-dependent run repeats a few hundred events over
// all its scans).
struct ScanTable {
    static constexpr uint32_t kNoEvent = UINT32_MAX;
    std::vector<ScanIndex> index;      // kind 0
    std::vector<UVScanIndex> uvIndex;  // kinds 1 to 4
    std::vector<ScanPlace> places;
    std::vector<uint32_t> eventOf;     // kind 0: into `events`, kNoEvent when the scan has none
    std::vector<CScanEvent> events;
    // The controller's generic logs' records, by GenericLogKind.
    RecordTable logs[3];

    size_t size() const { return places.size(); }
    const CScanEvent* ownEvent(size_t position) const
    {
        if (position >= eventOf.size() || eventOf[position] == kNoEvent)
            return nullptr;
        return &events[eventOf[position]];
    }
    // The scan as a model record, without its data, labels and noise.
    ScanRecord record(size_t position) const;
    // The logs' records into the model's logs.
    void logsInto(ControllerData& c) const;
};
// Per controller in file order.
using ScanTables = std::vector<ScanTable>;

// The bytes of a file in ascending order, as the loader walks them.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // The file's size.
    virtual uint64_t size() const = 0;
    // The `n` bytes at `at`, valid until the next call; `at` never falls
    // below that of the call before. Null when they cannot be had: the
    // code and reason then say why.
    virtual const uint8_t* next(uint64_t at, size_t n) = 0;
    // True when next(at, n) answers from the bytes it holds now, so the
    // bytes it answered since it last read stay where they were.
    virtual bool holds(uint64_t at, size_t n) const = 0;
    // True while the source sums the bytes it reads itself (from the
    // preamble's end on), so the loader leaves them to it; a call of
    // next() may end that.
    virtual bool sums() const { return false; }
    // The checksum of the bytes from the preamble's end up to `to`: while
    // the source sums, for a `to` among the bytes it holds; once it has
    // stopped, for the place the call of next() that stopped it asked for.
    virtual uint32_t sumBefore(uint64_t /*to*/) { return 0; }
    int32_t failCode = kErrRead;
    std::string failReason;
};

// Loads a file's chunks into `data`, every check made, without reading
// what the scans hold: the controllers' scan lists stay empty, and each
// scan's index entry, event and where its data, labels and noise lie (with
// the checksum of each part's bytes) go to `tables`. Errors and warnings
// go to `status`; answers whether it loaded.
bool loadIndex(ChunkSource& source, FileData& data, ScanTables& tables, LoadStatus& status);

// The index chunk of a finished file (kFirstIndexedVersion on): every
// chunk of the file from the preamble's end up to the index, in order,
// each as an entry of its tag and payload length, then
// - for a scan's data: u32 CRC-32 of the chunk (header and payload), u32
//   controller, u32 position, u32 packets (or readings);
// - for labels and noise: u32 CRC-32 of the chunk, u32 controller, u32
//   position;
// - for every other kind the loader reads: the payload as in the file;
// - for a kind it does not know: nothing.
// Fed the chunks of a file in order, it makes the index and the end.
class IndexWriter {
public:
    // One chunk: its header and payload as written.
    void add(const uint8_t* chunk, size_t size);
    // The index chunk and the end chunk that close a file whose chunks
    // were added, written from byte `indexAt` on, their checksum `crc`
    // (from the preamble's end up to the index).
    std::string closing(uint32_t indexAt, uint32_t crc) const;
    // The bytes closing() writes, and what an entry of a chunk adds to them.
    size_t closingSize() const;
    static size_t entrySize(uint32_t tag, uint32_t length);

private:
    std::string m_entries;
    std::vector<int32_t> m_kinds;  // the controllers' kinds, as introduced
};
// The bytes an index entry holds after its tag and length.
size_t entryBodyOf(uint32_t tag, uint32_t length);
// The chunks that end a file of `version` whose chunks after the preamble
// are `body`: the end chunk, after the index chunk from
// kFirstIndexedVersion on.
std::string closingChunks(uint16_t version, const std::string& body);

// Reads `n` bytes at offset `at` into `out`; false when they cannot be had.
using ReadAt = std::function<bool(uint64_t at, size_t n, std::string& out)>;

// What an open of a finished file of kFirstIndexedVersion or later found
// at its end: its index loaded (or refused, with the reason in `status`),
// or none to read, so the file is read whole (a file cut short, still
// written, or of an older version).
enum class IndexedOpen { Loaded, Refused, NotIndexed };
// Loads the file of `size` bytes whose preamble is `head` from its index
// alone, read through `source` (which holds the preamble): every check of
// loadIndex on what the index holds; the scans' parts are checked, by the
// checksums the index gives, when they are read.
IndexedOpen loadFromIndex(ChunkSource& source, const ReadAt& read, FileData& data, ScanTables& tables,
                          LoadStatus& status);

// Reads the data, labels and noise of the scan at `position` of
// controller `ctrl` (of `kind`) from where loadIndex found them into `s`.
// FormatError when the bytes there are no longer those the open found
// (their checksum differs: the file changed since it was loaded) or, for
// a file opened from its index (`indexed`), those its index names.
void readScanParts(const ReadAt& read, int32_t kind, uint32_t ctrl, uint32_t position, const ScanPlace& place,
                   ScanRecord& s, bool indexed = false);

// Loads a whole file image held in memory into `data`, scans and all.
bool loadImage(const uint8_t* bytes, size_t size, FileData& data, LoadStatus& status);

}  // namespace rawengine::format
