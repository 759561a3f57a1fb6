// Loading a file image: preamble, chunks, then the assembly of each
// controller's scans from the chunks that name their positions. Every
// count is checked against the bytes of its chunk before anything is
// sized by it; every impossible value is an error state, never a throw.
#include "rawformat.h"
#include "rawtesthooks.h"

#include "ksfiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace rawengine::format {

namespace {

// The scans of one controller while its chunks arrive. Scan data, labels
// and noise are checked as they arrive and kept as places in the file.
struct Assembly {
    Assembly() = default;
    // The keys of eventByBytes are views of eventBytes' strings: a copy's
    // keys would name the original's bytes. Moved, both go together.
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;
    Assembly(Assembly&&) = default;
    Assembly& operator=(Assembly&&) = default;

    std::vector<ScanPlace> data;  // the data's place, parts and size
    // Events (into the table's) of positions whose index entry has not
    // come yet; the others go to their scan at once.
    std::map<uint32_t, uint32_t> events;
    // The distinct events so far by their bytes, each kept once.
    std::deque<std::string> eventBytes;
    std::unordered_map<std::string_view, uint32_t> eventByBytes;
    // By position in file order; the last of a position holds.
    std::vector<std::pair<uint32_t, ChunkPlace>> labels, noise;
};

// The last place given for each position, in ascending position.
std::vector<std::pair<uint32_t, ChunkPlace>> latestByPosition(std::vector<std::pair<uint32_t, ChunkPlace>>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::pair<uint32_t, ChunkPlace>> out;
    for (const auto& entry : list) {
        if (!out.empty() && out.back().first == entry.first)
            out.back() = entry;
        else
            out.push_back(entry);
    }
    return out;
}

std::vector<LabelPeak> readLabels(Reader& r)
{
    const uint32_t n = r.count(32, "labels");
    std::vector<LabelPeak> labels(n);
    for (LabelPeak& l : labels) {
        l.mass = r.f64();
        for (float* v : {&l.intensity, &l.resolution, &l.baseline, &l.noise})
            *v = r.f32();
        l.charge = r.i8();
        l.flags = r.u8();
        std::memcpy(l.reserved, r.raw(sizeof l.reserved), sizeof l.reserved);
        if (!std::isfinite(l.mass))
            throw FormatError{"label whose mass is not a number"};
    }
    return labels;
}

// Labels every mass of which is a number: the check readLabels makes,
// nothing kept.
void checkLabels(Reader& r)
{
    const uint32_t n = r.count(32, "labels");
    for (uint32_t i = 0; i < n; ++i) {
        const double mass = r.f64();
        r.raw(24);
        if (!std::isfinite(mass))
            throw FormatError{"label whose mass is not a number"};
    }
}

std::vector<NoiseRecord> readNoise(Reader& r)
{
    const uint32_t n = r.count(16, "noise records");
    std::vector<NoiseRecord> noise(n);
    for (NoiseRecord& x : noise) {
        x.mass = r.f64();
        x.noise = r.f32();
        x.baseline = r.f32();
    }
    return noise;
}

// A chunk's position must extend its list by one or replace an entry.
template <class T>
void place(std::vector<T>& list, uint32_t position, T&& value, const char* what)
{
    if (position > list.size())
        throw FormatError{std::string(what) + " for position " + std::to_string(position) + " after only " +
                          std::to_string(list.size())};
    if (position == list.size())
        list.push_back(std::move(value));
    else
        list[position] = std::move(value);
}

MethodNode readNode(Reader& r, int depth)
{
    if (depth > kMaxMethodDepth)
        throw FormatError{"method storage nested deeper than " + std::to_string(kMaxMethodDepth)};
    MethodNode node;
    node.name = r.str();
    const uint8_t isStorage = r.u8();
    if (isStorage > 1)
        throw FormatError{"method element that is neither storage nor stream"};
    node.isStorage = isStorage == 1;
    if (node.isStorage) {
        // An element takes at least its name count, type and own count.
        const uint32_t n = r.count(9, "method elements");
        if (n > kMaxMethodElements)
            throw FormatError{"a method storage of " + std::to_string(n) + " elements, more than " +
                              std::to_string(kMaxMethodElements)};
        // Names a storage can hold, once each without regard to case: the
        // folded names seen so far, so each name is checked once.
        std::unordered_set<std::wstring> folded;
        for (uint32_t i = 0; i < n; ++i) {
            MethodNode child = readNode(r, depth + 1);
            const std::wstring& name = child.name;
            if (name.empty() || name.size() > 31 || name.find_first_of(L"\\/:!") != std::wstring::npos)
                throw FormatError{"method element with a name a storage cannot hold"};
            if (!folded.insert(ks::foldCase(name)).second)
                throw FormatError{"two method elements of one name"};
            node.children.push_back(std::move(child));
        }
    } else {
        const uint32_t size = r.count(1, "method stream bytes");
        const uint8_t* p = r.raw(size);
        node.bytes.assign(p, p + size);
    }
    return node;
}

class Loader {
public:
    Loader(FileData& data, ScanTables& tables, LoadStatus& status) : m_data(data), m_tables(tables), m_status(status)
    {
    }

    bool load(ChunkSource& source);
    IndexedOpen loadIndexed(ChunkSource& source, const ReadAt& read);

private:
    // The preamble read from the source and checked; false with the
    // error set.
    bool start(ChunkSource& source);
    bool preamble(const uint8_t* bytes, size_t headSize, uint64_t size);
    // A scan's data, labels or noise of the chunk m_chunk, found by the
    // chunk itself or by the file's index.
    void placeData(uint32_t ci, uint32_t position, uint32_t parts);
    void placeExtra(uint32_t t, uint32_t ci, uint32_t position);
    // Reads an index entry standing for a scan's part (tag `t`).
    void readPartEntry(uint32_t t, Reader& r);
    bool fail(int32_t code, std::string message)
    {
        m_status.code = code;
        m_status.message = std::move(message);
        m_data = FileData();
        m_tables.clear();
        return false;
    }
    bool failSource(const ChunkSource& source) { return fail(source.failCode, source.failReason); }
    void warn(const std::string& text)
    {
        if (!m_status.warning.empty())
            m_status.warning += "; ";
        m_status.warning += text;
    }
    void readChunk(uint32_t tag, Reader& r);
    ControllerData& controller(Reader& r, uint32_t& index);
    // The position of the scan a chunk's index entry is for.
    size_t indexEntry(uint32_t ci, uint32_t position);
    uint32_t keepEvent(uint32_t ci, Reader& r);
    size_t expected(size_t n) const;
    void finish();

    FileData& m_data;
    ScanTables& m_tables;
    LoadStatus& m_status;
    ChunkPlace m_chunk;  // the chunk being read
    uint64_t m_size = 0;  // the file's
    std::deque<Assembly> m_scans;  // where each was made, however many controllers join
    bool m_sawInfo = false;
    std::map<std::string, int> m_unknownTags;
};

ControllerData& Loader::controller(Reader& r, uint32_t& index)
{
    index = r.u32();
    if (index >= m_data.controllers.size())
        throw FormatError{"controller " + std::to_string(index) + " named before its controller chunk"};
    return m_data.controllers[index];
}

// Room for a list of n entries that has no room left: what it will hold
// at the file's end, judged from the bytes read so far, with a little to
// spare, and at least half again as much; never more than the file could
// hold (each entry has a chunk of its own, of at least 24 bytes; room not
// filled is address space, not memory). A large list then grows once,
// or a few times where the scans grow, instead of doubling its way there:
// each growth maps and faults in new pages, copies what came before and
// leaves the allocator pages it may keep.
constexpr size_t kJudgeFrom = 1024;
size_t Loader::expected(size_t n) const
{
    const uint64_t read = std::max<uint64_t>(m_chunk.at, kPreambleSize + 1) - kPreambleSize;
    const uint64_t byRate = uint64_t(double(n) * double(m_size - kPreambleSize) / double(read) * 1.02) + 64;
    const uint64_t room = std::max<uint64_t>(byRate, n + n / 2);
    return size_t(std::min<uint64_t>(room, std::max<uint64_t>(m_size / 24, n + 1)));
}

// The list given room for `expected` entries; where that cannot be had,
// it grows as vectors do.
template <class T>
void makeRoom(std::vector<T>& list, size_t expected)
{
    try {
        if (expected > list.capacity())
            list.reserve(expected);
    } catch (const std::bad_alloc&) {
        // The list grows as it would have.
    }
}
// A list of kJudgeFrom entries or more with no room left: its room is
// judged (before, it doubles as vectors do).
template <class T>
bool full(const std::vector<T>& list)
{
    return list.size() >= kJudgeFrom && list.size() == list.capacity();
}

// What the open keeps for as long as the file is open: no room left over
// from the lists' growth worth a copy.
template <class T>
void trim(std::vector<T>& list)
{
    if (list.capacity() - list.size() > list.size() / 16)
        list.shrink_to_fit();
}

// The scan whose index entry a chunk gives: a new one at the end of the
// list, or one it replaces.
size_t Loader::indexEntry(uint32_t ci, uint32_t position)
{
    ScanTable& table = m_tables[ci];
    const bool ms = m_data.controllers[ci].kind == kDeviceMS;
    const size_t n = table.size();
    if (position > n)
        throw FormatError{"scan index for position " + std::to_string(position) + " after only " +
                          std::to_string(n)};
    if (position == n) {
        if (full(table.places)) {
            const size_t room = expected(n);
            makeRoom(table.places, room);
            if (ms) {
                makeRoom(table.index, room);
                makeRoom(table.eventOf, room);
            } else {
                makeRoom(table.uvIndex, room);
            }
        }
        table.places.emplace_back();
        if (ms) {
            table.index.emplace_back();
            table.eventOf.push_back(ScanTable::kNoEvent);
            std::map<uint32_t, uint32_t>& pending = m_scans[ci].events;
            auto it = pending.find(position);
            if (it != pending.end()) {
                table.eventOf.back() = it->second;
                pending.erase(it);
            }
        } else {
            table.uvIndex.emplace_back();
        }
    }
    return position;
}

// Reads an event and answers its place among the controller's distinct
// events: one of equal bytes is kept once. A chunk whose bytes after its
// position are those of an event read before is that event (the same
// bytes decode and check the same): it is not decoded again.
uint32_t Loader::keepEvent(uint32_t ci, Reader& r)
{
    Assembly& a = m_scans[ci];
    Reader peek = r;
    const size_t rest = r.left();
    const std::string_view tail(reinterpret_cast<const char*>(peek.raw(rest)), rest);
    if (auto seen = a.eventByBytes.find(tail); seen != a.eventByBytes.end())
        return seen->second;
    CScanEvent event = readEvent(r);
    detail::countEventDecoded();
    ScanTable& table = m_tables[ci];
    const std::string_view bytes = tail.substr(0, rest - r.left());
    if (auto seen = a.eventByBytes.find(bytes); seen != a.eventByBytes.end())
        return seen->second;
    a.eventBytes.emplace_back(bytes);
    a.eventByBytes.emplace(a.eventBytes.back(), uint32_t(table.events.size()));
    table.events.push_back(std::move(event));
    return uint32_t(table.events.size() - 1);
}

void Loader::readChunk(uint32_t t, Reader& r)
{
    uint32_t ci = 0;
    if (t == kTagInfo) {
        m_data.info.creationTime = r.u64();
        m_data.info.creatorId = r.str();
        const uint8_t has = r.u8();
        if (has > 1)
            throw FormatError{"experiment-method flag is neither 0 nor 1"};
        m_data.info.hasExpMethod = has == 1;
        m_sawInfo = true;
    } else if (t == kTagSeqRow) {
        CSeqRow& row = m_data.seqRow;
        row.rowNumber = r.i32();
        row.sampleType = r.i32();
        for (std::wstring* s : {&row.dataPath, &row.rawFileName, &row.sampleName, &row.sampleId, &row.comment,
                                &row.levelName})
            *s = r.str();
        for (std::wstring& s : row.userText)
            s = r.str();
        for (std::wstring* s : {&row.instrumentMethod, &row.processingMethod, &row.calibrationFile, &row.vial})
            *s = r.str();
        for (double* v : {&row.injectionVolume, &row.sampleWeight, &row.sampleVolume, &row.istdAmount,
                          &row.dilutionFactor})
            *v = r.f64();
        for (std::wstring& s : row.userTextEx)
            s = r.str();
        row.barcode = r.str();
        row.barcodeStatus = r.i32();
        for (std::wstring& s : m_data.userLabels)
            s = r.str();
    } else if (t == kTagMethods) {
        MethodNode root = readNode(r, 0);
        if (!root.isStorage)
            throw FormatError{"method storage whose root is a stream"};
        m_data.methods = std::move(root);
    } else if (t == kTagController) {
        const uint32_t index = r.u32();
        const int32_t kind = r.i32();
        if (index != m_data.controllers.size())
            throw FormatError{"controller " + std::to_string(index) + " where controller " +
                              std::to_string(m_data.controllers.size()) + " was due"};
        if (kind < 0 || kind >= kDeviceKindCount)
            throw FormatError{"controller of unknown kind " + std::to_string(kind)};
        if (int(index) >= kMaxControllers)
            throw FormatError{"more than " + std::to_string(kMaxControllers) + " controllers"};
        m_data.controllers.emplace_back();
        m_data.controllers.back().kind = kind;
        m_scans.emplace_back();
        m_tables.emplace_back();
    } else if (t == kTagRunHeader) {
        RunHeaderFields& rh = controller(r, ci).runHeader;
        rh.firstScanNumber = r.i32();
        rh.expectedRunTime = r.f64();
        rh.massResolution = r.f64();
        rh.filterMassPrecision = r.i32();
        rh.instrumentId = r.i32();
        rh.inletId = r.i16();
        rh.errorFlag = r.i16();
        rh.vialNumber = r.i16();
        rh.sampleVolume = r.f64();
        rh.sampleWeight = r.f64();
        rh.injectionVolume = r.f64();
        std::memcpy(rh.flags.data(), r.raw(rh.flags.size()), rh.flags.size());
        for (std::wstring* s : {&rh.acquisitionFileName, &rh.instrumentDescription, &rh.acquisitionDate,
                                &rh.operatorName, &rh.comment1, &rh.comment2, &rh.sampleAmountUnits,
                                &rh.injectionAmountUnits, &rh.sampleVolumeUnits})
            *s = r.str();
        if (rh.firstScanNumber < 1)
            throw FormatError{"first scan number " + std::to_string(rh.firstScanNumber)};
        if (rh.filterMassPrecision < 0 || rh.filterMassPrecision > 10)
            throw FormatError{"filter mass precision " + std::to_string(rh.filterMassPrecision)};
    } else if (t == kTagInstrument) {
        CInstID& inst = controller(r, ci).instrument;
        for (std::wstring* s : {&inst.name, &inst.model, &inst.serialNumber, &inst.softwareVersion,
                                &inst.hardwareVersion, &inst.experimentType, &inst.flags})
            *s = r.str();
        const uint32_t n = r.count(4, "channel labels");
        if (n > 0x7FFF)
            throw FormatError{"more channel labels than a 16-bit count holds"};
        inst.channelLabels.clear();
        for (uint32_t i = 0; i < n; ++i)
            inst.channelLabels.push_back(r.str());
    } else if (t == kTagErrorLog) {
        ControllerData& c = controller(r, ci);
        CErrorLogItem item;
        item.time = r.f64();
        item.message = r.str();
        c.errorLog.push_back(std::move(item));
    } else if (t == kTagGenericHeader || t == kTagGenericRecord) {
        ControllerData& c = controller(r, ci);
        const uint32_t which = r.u32();
        if (which > kLogTune)
            throw FormatError{"generic record of unknown log " + std::to_string(which)};
        if (which != kLogStatus && c.kind != kDeviceMS)
            throw FormatError{"trailer or tune data on a controller that is no mass spectrometer"};
        GenericLog& log = which == kLogStatus ? c.statusLog : which == kLogTrailer ? c.trailer : c.tune;
        if (t == kTagGenericHeader) {
            if (m_tables[ci].logs[which].size() > 0)
                throw FormatError{"generic header after records that were written under another"};
            const uint32_t n = r.count(12, "header items");
            CGenericDataHeader header;
            header.SetNumItems(int(n));
            for (uint32_t i = 0; i < n; ++i) {
                const std::wstring label = r.str();
                const uint32_t kind = r.u32();
                const uint32_t precision = r.u32();
                header.ItemData(int(i), label, kind, precision);
            }
            log.header = std::move(header);
            log.hasHeader = true;
        } else {
            const float time = r.f32();
            const uint32_t size = r.count(1, "record bytes");
            RecordTable& records = m_tables[ci].logs[which];
            if (full(records.ends)) {
                const size_t room = expected(records.size());
                makeRoom(records.ends, room);
                makeRoom(records.times, room);
                makeRoom(records.bytes, room * (records.bytes.size() / records.size() + 1));
            }
            records.add(time, r.raw(size), size);
        }
    } else if (t == kTagMethodEvents) {
        ControllerData& c = controller(r, ci);
        if (c.kind != kDeviceMS)
            throw FormatError{"method scan events on a controller that is no mass spectrometer"};
        const uint32_t n = r.count(35, "method scan events");  // key and an event without reactions or ranges
        CMSScanEvents events;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t key = r.u32();
            events.Insert(readEvent(r), key);
        }
        c.methodEvents = std::move(events);
    } else if (t == kTagScanData) {
        ControllerData& c = controller(r, ci);
        const uint32_t position = r.u32();
        r.u32();  // the packet type as written; the layout follows the controller's kind
        const uint32_t size = r.count(1, "scan data bytes");
        const uint8_t* p = r.raw(size);
        if (r.left() != 0)
            throw FormatError{std::to_string(r.left()) + " bytes after the scan data"};
        uint32_t parts = 0;
        if (IsSpectralKind(c.kind))
            parts = checkPackets(p, size);
        else if (IsChannelKind(c.kind))
            parts = checkReadings(size);
        else
            throw FormatError{"scan data on a controller of kind 5, which has no scans"};
        placeData(ci, position, parts);
    } else if (t == kTagScanIndex) {
        ControllerData& c = controller(r, ci);
        if (c.kind != kDeviceMS)
            throw FormatError{"mass-spectrometer scan index on a controller of kind " + std::to_string(c.kind)};
        const uint32_t position = r.u32();
        ScanIndex x;
        x.dataOffset = r.u32();
        x.trailerOffset = r.i32();
        x.scanTypeIndex = r.i32();
        x.scanNumber = r.i32();
        x.packetType = r.u32();
        x.numPackets = r.u32();
        for (double* v : {&x.startTime, &x.tic, &x.basePeakIntensity, &x.basePeakMass, &x.lowMass, &x.highMass})
            *v = r.f64();
        m_tables[ci].index[indexEntry(ci, position)] = x;
    } else if (t == kTagUVScanIndex) {
        ControllerData& c = controller(r, ci);
        if (!IsChannelKind(c.kind) && c.kind != kDevicePDA)
            throw FormatError{"channel scan index on a controller of kind " + std::to_string(c.kind)};
        const uint32_t position = r.u32();
        UVScanIndex x;
        x.packetType = r.u32();
        x.numberOfChannels = r.u32();
        for (double* v : {&x.startTime, &x.tic, &x.lowLimit, &x.highLimit, &x.frequency})
            *v = r.f64();
        x.uniformTime = r.u32();
        m_tables[ci].uvIndex[indexEntry(ci, position)] = x;
    } else if (t == kTagScanEvent || t == kTagLabels || t == kTagNoise) {
        ControllerData& c = controller(r, ci);
        if (c.kind != kDeviceMS)
            throw FormatError{"scan events, labels or noise on a controller that is no mass spectrometer"};
        const uint32_t position = r.u32();
        if (t == kTagScanEvent) {
            const uint32_t event = keepEvent(ci, r);
            if (position < m_tables[ci].size())
                m_tables[ci].eventOf[position] = event;
            else
                m_scans[ci].events[position] = event;
        } else {
            if (t == kTagLabels)
                checkLabels(r);
            else
                r.count(16, "noise records");
            placeExtra(t, ci, position);
        }
    } else if (t == kTagIndex) {
        // The file's index: what the chunks themselves say is read here.
    } else {
        ++m_unknownTags[tagText(t)];
    }
}

void Loader::placeData(uint32_t ci, uint32_t position, uint32_t parts)
{
    ScanPlace where;
    where.data = m_chunk;
    where.parts = parts;
    std::vector<ScanPlace>& data = m_scans[ci].data;
    if (full(data))
        makeRoom(data, expected(data.size()));
    place(data, position, std::move(where), "scan data");
}

void Loader::placeExtra(uint32_t t, uint32_t ci, uint32_t position)
{
    Assembly& a = m_scans[ci];
    (t == kTagLabels ? a.labels : a.noise).emplace_back(position, m_chunk);
}

// An index entry of a scan's part: its checksum, controller and position
// (and the data's packets or readings), with the checks the chunk's own
// reading makes of what the entry gives; the rest is checked when the
// scan is read.
void Loader::readPartEntry(uint32_t t, Reader& r)
{
    m_chunk.check = r.u32();
    uint32_t ci = 0;
    ControllerData& c = controller(r, ci);
    const uint32_t position = r.u32();
    if (t == kTagScanData) {
        const uint32_t parts = r.u32();
        if (m_chunk.length < kScanDataHead)
            throw FormatError{"scan data chunk of " + std::to_string(m_chunk.length) + " bytes"};
        const uint32_t size = m_chunk.length - kScanDataHead;
        if (IsSpectralKind(c.kind)) {
            // A packet takes at least its 24-byte head.
            if (uint64_t(parts) * 24 > size)
                throw FormatError{std::to_string(parts) + " packets in " + std::to_string(size) + " bytes"};
        } else if (IsChannelKind(c.kind)) {
            if (checkReadings(size) != parts)
                throw FormatError{std::to_string(parts) + " readings in " + std::to_string(size) + " bytes"};
        } else {
            throw FormatError{"scan data on a controller of kind 5, which has no scans"};
        }
        placeData(ci, position, parts);
    } else {
        if (c.kind != kDeviceMS)
            throw FormatError{"scan events, labels or noise on a controller that is no mass spectrometer"};
        if (m_chunk.length < 12)
            throw FormatError{"labels or noise chunk of " + std::to_string(m_chunk.length) + " bytes"};
        placeExtra(t, ci, position);
    }
}

void Loader::finish()
{
    size_t strayData = 0, strayExtras = 0;
    for (size_t ci = 0; ci < m_data.controllers.size(); ++ci) {
        ControllerData& c = m_data.controllers[ci];
        Assembly& a = m_scans[ci];
        ScanTable& table = m_tables[ci];
        std::vector<ScanPlace>& places = table.places;
        const bool ms = c.kind == kDeviceMS;
        const size_t n = table.size();
        if (uint64_t(c.runHeader.firstScanNumber) + n - 1 > uint64_t(INT32_MAX))
            throw FormatError{"scan numbers of controller " + std::to_string(ci) + " exceed 32 bits"};
        uint64_t offset = 0;
        double lastTime = -INFINITY;
        for (size_t p = 0; p < n; ++p) {
            if (p < a.data.size())
                places[p] = a.data[p];
            double time;
            if (ms) {
                // Packets fill the data exactly: its size is where the next
                // scan's data starts.
                ScanIndex& x = table.index[p];
                x.dataOffset = uint32_t(offset);
                x.numPackets = places[p].parts;
                offset += places[p].dataSize();
                time = x.startTime;
            } else {
                time = table.uvIndex[p].startTime;
            }
            // Times must rise for every search by time to hold.
            if (!std::isfinite(time) || time < lastTime)
                throw FormatError{"scan " + std::to_string(p + 1) + " of controller " + std::to_string(ci) +
                                  (std::isfinite(time) ? " starts before the scan before it" : " has no valid time")};
            lastTime = time;
        }
        if (a.data.size() > n)
            strayData += a.data.size() - n;
        for (const auto& [pos, event] : a.events) {
            if (pos < n)
                table.eventOf[pos] = event;
            else
                ++strayExtras;
        }
        for (const auto& [pos, where] : latestByPosition(a.labels)) {
            if (pos < n)
                places[pos].labels = where;
            else
                ++strayExtras;
        }
        for (const auto& [pos, where] : latestByPosition(a.noise)) {
            if (pos < n)
                places[pos].noise = where;
            else
                ++strayExtras;
        }
        a = Assembly();
        trim(table.index);
        trim(table.uvIndex);
        trim(table.places);
        trim(table.eventOf);
        trim(table.events);
        for (RecordTable& log : table.logs) {
            trim(log.bytes);
            trim(log.ends);
            trim(log.times);
        }
    }
    if (strayData)
        warn(std::to_string(strayData) + " scan data records without a scan index entry were ignored");
    if (strayExtras)
        warn(std::to_string(strayExtras) + " scan events, labels or noise lists beyond the last scan were ignored");
    for (const auto& [name, count] : m_unknownTags)
        warn(std::to_string(count) + " chunk(s) of unknown kind '" + name + "' skipped");
}

bool Loader::preamble(const uint8_t* bytes, size_t headSize, uint64_t size)
{
    // Signature first: a foreign file is "not a raw file" however short.
    if (!hasSignature(bytes, headSize))
        return fail(kErrNotRawFile, kNotRawFileReason);
    if (size < kPreambleSize)
        return fail(kErrTruncated, "truncated inside its preamble (" + std::to_string(size) + " bytes)");
    if (size >= kMaxFileSize)
        return fail(kErrTooLarge, "cannot be read (" + std::to_string(size) + " bytes, not below the " +
                                      std::to_string(kMaxFileSize) + " the engine loads)");
    Reader pre(bytes + kSignatureSize, kPreambleSize - kSignatureSize);
    const uint16_t version = pre.u16();
    const uint32_t flags = pre.u32();
    const uint32_t reserved = pre.u32();
    const uint32_t crc = pre.u32();
    // The checksum decides first: one flipped bit makes the version field
    // say a format nobody wrote. A version outside those read may still be
    // a format that sums its preamble otherwise, so it is named beside the
    // damage; with the checksum right it is the answer.
    const bool summed = crc32(bytes, kPreambleSize - 4) == crc;
    const bool newer = version > kFormatVersion;
    if (newer || version < kOldestFormatVersion) {
        const std::string said = std::to_string(version) + (newer ? ", newer" : ", older") +
                                 " than this engine reads (" +
                                 std::to_string(newer ? kFormatVersion : kOldestFormatVersion) + ")";
        if (!summed)
            return fail(kErrChecksum, std::string("damaged preamble (its checksum does not match), or written in ") +
                                          (newer ? "a newer" : "an older") + " format: its version field says " +
                                          said);
        return fail(newer ? kErrNewerVersion : kErrOlderVersion, "written in format version " + said);
    }
    if (!summed)
        return fail(kErrChecksum, "damaged preamble: its checksum does not match");
    if ((flags & ~kAcqKnownFlags) != 0 || reserved != 0)
        return fail(kErrDamaged, "damaged preamble (unknown flags or reserved bits set)");
    m_data.info.version = version;
    m_data.info.acquisitionFlags = flags;
    return true;
}

bool Loader::start(ChunkSource& source)
{
    m_data = FileData();
    m_tables.clear();
    m_size = source.size();
    const size_t headSize = size_t(std::min<uint64_t>(m_size, kPreambleSize));
    const uint8_t* bytes = source.next(0, headSize);
    if (!bytes)
        return failSource(source);
    return preamble(bytes, headSize, m_size);
}

// A chunk's tag is four printable ASCII characters.
bool printableTag(uint32_t t)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(t >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

bool Loader::load(ChunkSource& source)
{
    if (!start(source))
        return false;
    const uint64_t size = m_size;
    const uint16_t version = m_data.info.version;
    const bool writing = (m_data.info.acquisitionFlags & kAcqWriting) != 0;

    // The checksum of every byte from the preamble's end up to the chunk
    // being read, each byte read once: summed a buffer at a time, as the
    // bytes from sumTo on lie at sumAt until the source reads again.
    // A source that sums what it reads (a file read ahead) is left to it
    // until it stops, and hands over its sum then.
    uint32_t sum = 0;
    uint64_t sumTo = kPreambleSize;
    const uint8_t* sumAt = nullptr;
    bool sourceSums = source.sums();
    auto takeOver = [&](uint64_t at, const uint8_t* bytes) {
        if (sourceSums && !source.sums()) {
            sourceSums = false;
            sum = source.sumBefore(at);
            sumTo = at;
            sumAt = bytes;
        } else if (!sumAt) {
            sumAt = bytes;
        }
    };
    auto sumUpTo = [&](uint64_t to) {
        if (to > sumTo)
            sum = crc32(sumAt, size_t(to - sumTo), sum);
        sumTo = to;
        sumAt = nullptr;
    };
    uint64_t pos = kPreambleSize;
    bool sawEnd = false;
    try {
        while (pos < size) {
            const uint8_t* head = nullptr;
            if (size - pos >= kChunkHeaderSize) {
                if (!sourceSums && !source.holds(pos, kChunkHeaderSize))
                    sumUpTo(pos);
                if (!(head = source.next(pos, kChunkHeaderSize)))
                    return failSource(source);
                takeOver(pos, head);
            }
            if (!head || Reader(head + 4, 4).u32() > size - pos - kChunkHeaderSize) {
                // A writer may be in the middle of this chunk.
                if (writing) {
                    warn("an incomplete chunk at byte " + std::to_string(pos) + " (still being written) was ignored");
                    break;
                }
                return fail(kErrTruncated, "truncated at byte " + std::to_string(size) + " inside the chunk at byte " +
                                               std::to_string(pos));
            }
            // The header stays at hand while the payload is read.
            uint8_t header[kChunkHeaderSize];
            std::memcpy(header, head, kChunkHeaderSize);
            Reader h(header, kChunkHeaderSize);
            const uint32_t t = h.u32();
            const uint32_t length = h.u32();
            if (!printableTag(t))
                return fail(kErrDamaged, "damaged chunk header at byte " + std::to_string(pos));
            if (t == kTagEnd) {
                if (length != endPayloadSize(version))
                    return fail(kErrDamaged, "end chunk of " + std::to_string(length) + " bytes");
                if (sourceSums)
                    sum = source.sumBefore(pos);
                else
                    sumUpTo(pos);
                const uint8_t* payload = source.next(pos + kChunkHeaderSize, length);
                if (!payload)
                    return failSource(source);
                if (sum != Reader(payload, 4).u32())
                    return fail(kErrChecksum, "the checksum of the file does not match its bytes");
                pos += kChunkHeaderSize + length;
                if (pos != size)
                    return fail(kErrDamaged, std::to_string(size - pos) + " bytes after the end chunk");
                sawEnd = true;
                break;
            }
            if (!sourceSums && !source.holds(pos + kChunkHeaderSize, length)) {
                // The header goes with the bytes before it.
                sumUpTo(pos);
                sum = crc32(header, kChunkHeaderSize, sum);
                sumTo = pos + kChunkHeaderSize;
            }
            const uint8_t* payload = source.next(pos + kChunkHeaderSize, length);
            if (!payload)
                return failSource(source);
            takeOver(pos + kChunkHeaderSize, payload);
            try {
                m_chunk = ChunkPlace{uint32_t(pos), length};
                // What the open saw of a scan's part, to know it again when
                // the scan is read.
                if (isScanPart(t))
                    m_chunk.check = crc32(payload, length, crc32(header, kChunkHeaderSize));
                Reader r(payload, length);
                readChunk(t, r);
            } catch (const FormatError& e) {
                return fail(kErrDamaged,
                            "damaged chunk '" + tagText(t) + "' at byte " + std::to_string(pos) + ": " + e.reason);
            }
            pos += kChunkHeaderSize + length;
        }
        if (!sawEnd && !writing)
            return fail(kErrTruncated, "truncated: the file ends at byte " + std::to_string(size) +
                                           " without its end chunk");
        if (!m_sawInfo) {
            if (!writing || !m_data.controllers.empty())
                return fail(kErrDamaged, "no file information chunk");
        }
        finish();
    } catch (const FormatError& e) {
        return fail(kErrDamaged, "damaged: " + e.reason);
    }
    m_status.isNew = writing && m_data.controllers.empty();
    return true;
}

IndexedOpen Loader::loadIndexed(ChunkSource& source, const ReadAt& read)
{
    if (!start(source))
        return IndexedOpen::Refused;
    const uint64_t size = m_size;
    // A file still written, or of a version without an index, is read whole.
    if (m_data.info.version < kFirstIndexedVersion || m_data.info.acquisitionFlags != 0)
        return IndexedOpen::NotIndexed;
    // The end chunk: the last bytes, naming the index chunk. A file that
    // does not end so (cut short, or damaged there) is read whole, which
    // says where and how.
    constexpr size_t kEndChunk = kChunkHeaderSize + endPayloadSize(kFirstIndexedVersion);
    std::string end;
    try {
        if (size < kPreambleSize + kChunkHeaderSize + kEndChunk || !read(size - kEndChunk, kEndChunk, end))
            return IndexedOpen::NotIndexed;
    } catch (const FormatError&) {
        return IndexedOpen::NotIndexed;  // a read that fails: the whole read says so
    }
    Reader e(reinterpret_cast<const uint8_t*>(end.data()), end.size());
    if (e.u32() != kTagEnd || e.u32() != endPayloadSize(kFirstIndexedVersion))
        return IndexedOpen::NotIndexed;
    e.u32();  // the file's checksum, which only a whole read checks
    const uint64_t indexAt = e.u32();
    const uint32_t indexCrc = e.u32();
    const uint64_t endAt = size - kEndChunk;
    auto damaged = [&](const std::string& why) {
        fail(kErrDamaged, "damaged index chunk at byte " + std::to_string(indexAt) + ": " + why);
        return IndexedOpen::Refused;
    };
    if (indexAt < kPreambleSize || indexAt + kChunkHeaderSize > endAt)
        return damaged("the end chunk names it outside the file's chunks");

    // The index chunk read in order through the source, summed a buffer at
    // a time as a whole read sums the file.
    uint32_t sum = 0;
    uint64_t sumTo = indexAt;
    const uint8_t* sumAt = nullptr;
    auto sumUpTo = [&](uint64_t to) {
        if (to > sumTo)
            sum = crc32(sumAt, size_t(to - sumTo), sum);
        sumTo = to;
        sumAt = nullptr;
    };
    // The n bytes at `at` (at least `sumTo`), every byte before them summed.
    auto next = [&](uint64_t at, size_t n) -> const uint8_t* {
        if (!source.holds(at, n))
            sumUpTo(at);
        const uint8_t* p = source.next(at, n);
        if (p && !sumAt)
            sumAt = p - (at - sumTo);
        return p;
    };
    const uint8_t* head = next(indexAt, kChunkHeaderSize);
    if (!head)
        return failSource(source), IndexedOpen::Refused;
    {
        Reader h(head, kChunkHeaderSize);
        if (h.u32() != kTagIndex || h.u32() != endAt - indexAt - kChunkHeaderSize)
            return damaged("no index chunk where the end chunk names it");
    }
    uint64_t pos = indexAt + kChunkHeaderSize;  // the entry's, in the index
    uint64_t at = kPreambleSize;                // the chunk's, in the file
    try {
        while (pos < endAt) {
            if (endAt - pos < kChunkHeaderSize)
                return damaged("an entry cut at byte " + std::to_string(pos));
            const uint8_t* h = next(pos, kChunkHeaderSize);
            if (!h)
                return failSource(source), IndexedOpen::Refused;
            Reader hr(h, kChunkHeaderSize);
            const uint32_t t = hr.u32();
            const uint32_t length = hr.u32();
            if (!printableTag(t))
                return damaged("an entry of no chunk at byte " + std::to_string(pos));
            if (t == kTagEnd || t == kTagIndex || indexAt - at < kChunkHeaderSize ||
                length > indexAt - at - kChunkHeaderSize)
                return damaged("the entry at byte " + std::to_string(pos) + " names no chunk before the index");
            const size_t body = entryBodyOf(t, length);
            if (body > endAt - pos - kChunkHeaderSize)
                return damaged("an entry cut at byte " + std::to_string(pos));
            // The header is summed with what came before it, should the
            // body be read into the buffer anew.
            if (!source.holds(pos + kChunkHeaderSize, body)) {
                uint8_t header[kChunkHeaderSize];
                std::memcpy(header, h, kChunkHeaderSize);
                sumUpTo(pos);
                sum = crc32(header, kChunkHeaderSize, sum);
                sumTo = pos + kChunkHeaderSize;
            }
            const uint8_t* payload = next(pos + kChunkHeaderSize, body);
            if (!payload)
                return failSource(source), IndexedOpen::Refused;
            try {
                m_chunk = ChunkPlace{uint32_t(at), length};
                Reader r(payload, body);
                if (isScanPart(t))
                    readPartEntry(t, r);
                else
                    readChunk(t, r);
            } catch (const FormatError& e) {
                return fail(kErrDamaged,
                            "damaged chunk '" + tagText(t) + "' at byte " + std::to_string(at) + ": " + e.reason),
                       IndexedOpen::Refused;
            }
            pos += kChunkHeaderSize + body;
            at += kChunkHeaderSize + length;
        }
        if (at != indexAt)
            return damaged("its entries end at byte " + std::to_string(at) + " of the file, before the index");
        sumUpTo(endAt);
        if (sum != indexCrc) {
            fail(kErrChecksum, "the checksum of the file's index does not match its bytes");
            return IndexedOpen::Refused;
        }
        if (!m_sawInfo)
            return fail(kErrDamaged, "no file information chunk"), IndexedOpen::Refused;
        finish();
    } catch (const FormatError& e) {
        return fail(kErrDamaged, "damaged: " + e.reason), IndexedOpen::Refused;
    }
    return IndexedOpen::Loaded;
}

// The bytes of an image held in memory.
class ImageSource : public ChunkSource {
public:
    ImageSource(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    uint64_t size() const override { return m_size; }
    const uint8_t* next(uint64_t at, size_t) override { return m_bytes + at; }
    bool holds(uint64_t, size_t) const override { return true; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

// The chunk at `where` read again; FormatError when its bytes are no
// longer those the open found (or the file's index names), or not the
// chunk of that tag, controller and position.
std::string chunkAgain(const ReadAt& read, const ChunkPlace& where, uint32_t tag, uint32_t ctrl, uint32_t position,
                       bool indexed)
{
    std::string bytes;
    if (!read(where.at, kChunkHeaderSize + size_t(where.length), bytes))
        throw FormatError{"the file changed since it was opened: the chunk at byte " + std::to_string(where.at) +
                          " cannot be read"};
    if (crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != where.check)
        throw FormatError{indexed ? "the chunk at byte " + std::to_string(where.at) +
                                        " does not match its checksum in the file's index: the file changed since "
                                        "it was opened, or is damaged"
                                  : "the file changed since it was opened: the chunk at byte " +
                                        std::to_string(where.at) + " is not what the open read there"};
    Reader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (r.u32() != tag || r.u32() != where.length || r.u32() != ctrl || r.u32() != position)
        throw FormatError{"the chunk at byte " + std::to_string(where.at) + " is not '" + tagText(tag) +
                          "' of that scan"};
    return bytes;
}

}  // namespace

void readScanParts(const ReadAt& read, int32_t kind, uint32_t ctrl, uint32_t position, const ScanPlace& place,
                   ScanRecord& s, bool indexed)
{
    detail::countScanPartsRead();
    constexpr size_t kScoped = kChunkHeaderSize + 8;  // header, controller, position
    if (place.data.at) {
        const std::string bytes = chunkAgain(read, place.data, kTagScanData, ctrl, position, indexed);
        Reader r(reinterpret_cast<const uint8_t*>(bytes.data()) + kScoped, bytes.size() - kScoped);
        r.u32();  // the packet type as written
        const uint32_t size = r.count(1, "scan data bytes");
        const uint8_t* p = r.raw(size);
        if (r.left() != 0)
            throw FormatError{std::to_string(r.left()) + " bytes after the scan data"};
        size_t parts = 0;
        if (IsSpectralKind(kind)) {
            s.packets = decodePackets(p, size);
            parts = s.packets.size();
        } else {
            s.readings = decodeReadings(p, size);
            parts = s.readings.size();
        }
        // The index's count, which the index entry gave.
        if (parts != place.parts)
            throw FormatError{"scan data of " + std::to_string(parts) + " packets or readings where the index says " +
                              std::to_string(place.parts)};
    }
    if (place.labels.at) {
        const std::string bytes = chunkAgain(read, place.labels, kTagLabels, ctrl, position, indexed);
        Reader r(reinterpret_cast<const uint8_t*>(bytes.data()) + kScoped, bytes.size() - kScoped);
        s.labels = readLabels(r);
        std::stable_sort(s.labels.begin(), s.labels.end(),
                         [](const LabelPeak& x, const LabelPeak& y) { return x.mass < y.mass; });
    }
    if (place.noise.at) {
        const std::string bytes = chunkAgain(read, place.noise, kTagNoise, ctrl, position, indexed);
        Reader r(reinterpret_cast<const uint8_t*>(bytes.data()) + kScoped, bytes.size() - kScoped);
        s.noise = readNoise(r);
    }
}

ScanRecord ScanTable::record(size_t position) const
{
    ScanRecord s;
    if (position < index.size())
        s.index = index[position];
    if (position < uvIndex.size())
        s.uvIndex = uvIndex[position];
    if (const CScanEvent* e = ownEvent(position)) {
        s.hasEvent = true;
        s.event = *e;
    }
    return s;
}

void ScanTable::logsInto(ControllerData& c) const
{
    for (GenericLogKind kind : {kLogStatus, kLogTrailer, kLogTune}) {
        const RecordTable& log = logs[kind];
        std::vector<GenericRecord>& records =
            kind == kLogStatus ? c.statusLog.records : kind == kLogTrailer ? c.trailer.records : c.tune.records;
        records.clear();
        records.reserve(log.size());
        for (size_t i = 0; i < log.size(); ++i)
            records.push_back(log.record(i));
    }
}

bool loadIndex(ChunkSource& source, FileData& data, ScanTables& tables, LoadStatus& status)
{
    status = LoadStatus();
    Loader loader(data, tables, status);
    return loader.load(source);
}

IndexedOpen loadFromIndex(ChunkSource& source, const ReadAt& read, FileData& data, ScanTables& tables,
                          LoadStatus& status)
{
    status = LoadStatus();
    Loader loader(data, tables, status);
    return loader.loadIndexed(source, read);
}

bool loadImage(const uint8_t* bytes, size_t size, FileData& data, LoadStatus& status)
{
    ImageSource source(bytes, size);
    ScanTables tables;
    if (!loadIndex(source, data, tables, status))
        return false;
    const ReadAt read = [&](uint64_t at, size_t n, std::string& out) {
        if (at > size || n > size - at)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes) + at, n);
        return true;
    };
    try {
        for (size_t ci = 0; ci < data.controllers.size(); ++ci) {
            ControllerData& c = data.controllers[ci];
            const ScanTable& table = tables[ci];
            table.logsInto(c);
            c.scans.reserve(table.size());
            for (size_t p = 0; p < table.size(); ++p) {
                c.scans.push_back(table.record(p));
                readScanParts(read, c.kind, uint32_t(ci), uint32_t(p), table.places[p], c.scans.back());
            }
        }
    } catch (const FormatError& e) {
        // The load checked these bytes: not expected.
        status.code = kErrDamaged;
        status.message = "damaged: " + e.reason;
        data = FileData();
        return false;
    }
    return true;
}

}  // namespace rawengine::format
