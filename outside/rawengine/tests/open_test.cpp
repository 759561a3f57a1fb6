// Opening a file reads its chunks once and builds no scan: each scan's
// data, labels and noise are read from the open file when it is asked for.
#include "rawtest.h"

#include "rawtesthooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what it hands out (glibc's counts are
// not kept under it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace rawtest;

namespace {

// A mass spectrometer of n scans (a packet of 40 points, labels and noise
// each, an own event on every other scan) and a UV detector of n scans of
// three readings: a file of some MB, several times the open's buffer.
FileData manyScansModel(int n)
{
    FileData f;
    f.info.creatorId = L"tests";
    ControllerData ms, uv;
    uv.kind = kDeviceUV;
    for (int i = 0; i < n; ++i) {
        ScanRecord s;
        s.index.startTime = 0.01 * i;
        s.index.tic = 1000.0 + i;
        s.index.basePeakIntensity = 500.0 + i;
        s.index.basePeakMass = 300.0 + i % 7;
        s.index.lowMass = 100.0;
        s.index.highMass = 1000.0;
        ScanPacket p{100.0, 1000.0, {}};
        for (int k = 0; k < 40; ++k) {
            DataPeak d;
            d.position = 100.0 + 20.0 * k + 0.001 * i;
            d.intensity = double((i * 31 + k * 7) % 1000);
            p.points.push_back(d);
        }
        s.packets = {p};
        s.labels = {{400.0 + i % 5, 10.0f, 1.0f, 0.0f, 0.0f, int8_t(1), uint8_t(0), {}},
                    {200.0, 20.0f, 1.0f, 0.0f, 0.0f, int8_t(2), uint8_t(0), {}}};
        s.noise = {{150.0 + i % 3, 1.0f, 2.0f}};
        s.hasEvent = i % 2 == 1;
        s.event = fullEvent();
        ms.scans.push_back(std::move(s));
        ScanRecord u;
        u.uvIndex.startTime = 0.01 * i;
        u.uvIndex.numberOfChannels = 3;
        u.uvIndex.packetType = kPacketChannelUV;
        u.readings = {1.0 * i, 2.0 * i, 3.0 * i};
        uv.scans.push_back(std::move(u));
    }
    f.controllers = {std::move(ms), std::move(uv)};
    return f;
}

int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Bytes the process has allocated and not freed.
size_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

// The open checks every byte (the end chunk's checksum) reading each once
// through a buffer of a small part of the file, and builds no scan; a scan
// asked for is read then, and only it; a total-ion trace needs no scan's
// data, a mass-range trace every scan's. The file stays open while the
// object lives and is closed with it.
TEST(RawOpen, OpenReadsEachByteOnceAndBuildsNoScan)
{
    const int n = 3000;
    const FileData model = manyScansModel(n);
    const std::string bytes = SerializeRawFile(model);
    ASSERT_GT(bytes.size(), size_t(4) << 20);
    const std::string path = tempPath("many.raw");
    ks::test::writeFile(path, bytes);

    const int fdsBefore = openDescriptors();
    const uint64_t partsBefore = testhook::ScanPartsRead();
    const uint64_t readBefore = ks::test::bytesReadSoFar();
    auto f = std::make_unique<CRawfile>(wide(path));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    EXPECT_EQ(testhook::ScanPartsRead() - partsBefore, 0u);
    EXPECT_LE(ks::test::bytesReadSoFar() - readBefore, bytes.size() + 4096);
    EXPECT_LE(testhook::LargestOpenBuffer(), bytes.size() / 4);
    EXPECT_EQ(openDescriptors(), fdsBefore + 1);

    // What the index says is there without reading a scan.
    CVirtualData* ms = f->SetVirtualDataObject(kDeviceMS, 1);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->NumSpectra(), n);
    EXPECT_EQ(ms->ScanPacketCount(7), 1);
    EXPECT_EQ(ms->GetRunHeader().maxIntegratedIntensity, 1000.0 + n - 1);
    EXPECT_EQ(f->Controller(1).ScanPacketCount(5), 1);
    EXPECT_EQ(dynamic_cast<CVirtualMS*>(ms)->GetScanEvent(2).valid, true);
    EXPECT_EQ(testhook::ScanPartsRead() - partsBefore, 0u);

    // One scan asked for: it alone read, as written.
    const int32_t scan = 1234;
    std::unique_ptr<CRawScan> s = ms->GetScan(scan);
    EXPECT_EQ(testhook::ScanPartsRead() - partsBefore, 1u);
    const ScanRecord& want = model.controllers[0].scans[size_t(scan - 1)];
    ASSERT_EQ(s->NumPackets(), 1);
    ASSERT_EQ(s->NumPoints(), want.packets[0].points.size());
    EXPECT_EQ(s->GetPacket(0).points[3].position, want.packets[0].points[3].position);
    EXPECT_EQ(s->GetPacket(0).points[3].intensity, want.packets[0].points[3].intensity);
    ASSERT_EQ(s->GetLabelPeaks().size(), 2u);
    EXPECT_EQ(s->GetLabelPeaks()[0].mass, 200.0);  // kept in ascending mass
    EXPECT_EQ(s->GetLabelPeaks()[1].mass, want.labels[0].mass);
    ASSERT_EQ(s->GetNoise().size(), 1u);
    EXPECT_EQ(s->GetNoise()[0].mass, want.noise[0].mass);
    std::unique_ptr<CRawScan> u = f->Controller(1).GetScan(9);
    EXPECT_EQ(u->GetReadings(), model.controllers[1].scans[8].readings);

    // Traces: the total from the index, a mass range from every scan.
    const uint64_t beforeTraces = testhook::ScanPartsRead();
    CRawChro tic(kTraceTIC), range(kTraceMassRange);
    ms->GetChro({&tic}, 1, n);
    EXPECT_EQ(testhook::ScanPartsRead() - beforeTraces, 0u);
    ASSERT_EQ(tic.NumReadings(), n);
    EXPECT_EQ(tic.Reading(n - 1).intensity, 1000.0 + n - 1);
    range.SetMassRanges({{300.0, 500.0}});
    ms->GetChro({&range}, 1, n);
    EXPECT_EQ(testhook::ScanPartsRead() - beforeTraces, uint64_t(n));

    f.reset();
    EXPECT_EQ(openDescriptors(), fdsBefore);
}

// A large file is read ahead in blocks on a thread of its own while the
// open checks the bytes before them. Read so, it meets every check a file
// read in memory meets, with the same code and message, wherever the
// damage lies; a chunk larger than a block (a scan of 70,000 points) is
// read as it always was; and a file that loads answers as written.
TEST(RawOpen, LargeFilesReadAheadMeetEveryCheck)
{
    // A file of the version before files carried their index: read whole.
    FileData model = manyScansModel(6000);
    model.info.version = format::kFirstIndexedVersion - 1;
    const size_t big = 4321;
    std::vector<DataPeak>& points = model.controllers[0].scans[big].packets[0].points;
    points.resize(70000);
    for (size_t k = 0; k < points.size(); ++k) {
        points[k].position = 100.0 + 0.01 * double(k);
        points[k].intensity = double(k % 977);
    }
    const std::string bytes = SerializeRawFile(model);
    ASSERT_GT(bytes.size(), size_t(11) << 20);
    // The same with the large scan as the second: in the first block.
    FileData early = model;
    std::swap(early.controllers[0].scans[1].packets, early.controllers[0].scans[big].packets);
    const std::string earlyBytes = SerializeRawFile(early);
    const std::vector<ChunkAt> chunks = chunksOf(bytes);
    const ChunkAt late = chunks[chunks.size() * 9 / 10];
    const ChunkAt largest = *std::max_element(chunks.begin(), chunks.end(),
                                              [](const ChunkAt& a, const ChunkAt& b) { return a.length < b.length; });
    ASSERT_GT(largest.length, uint32_t(2) << 20);
    auto changed = [&](size_t at, char c, std::string out = {}) {
        if (out.empty())
            out = bytes;
        out[at] = c;
        return out;
    };
    // The file with a chunk of no known kind before its end chunk, which
    // then starts at `endAt`.
    auto endingAt = [&](size_t endAt) {
        std::string out = bytes.substr(0, bytes.size() - 12);
        out += format::chunk(format::tag("ZPAD"), std::string(endAt - out.size() - 8, 'p'));
        return resealed(out + bytes.substr(bytes.size() - 12));
    };
    // Where the blocks read ahead meet (they start at the preamble's end).
    const size_t seam = format::kPreambleSize + ((bytes.size() >> 20) + 1) * (size_t(1) << 20);
    const struct Case {
        const char* name;
        std::string bytes;
        bool early = false;  // of the file with the large scan second
    } cases[] = {
        {"whole", bytes},
        {"a byte of the middle changed", changed(bytes.size() / 2, char(bytes[bytes.size() / 2] ^ 0x40))},
        {"a byte of the last block changed", changed(bytes.size() - 100, char(bytes[bytes.size() - 100] ^ 1))},
        {"a late chunk's tag damaged", changed(late.offset, '\x01')},
        {"cut inside a late chunk", bytes.substr(0, late.offset + 12)},
        {"cut inside the largest chunk", bytes.substr(0, largest.offset + (size_t(3) << 19))},
        {"a late chunk's count beyond its bytes", resealed(changed(late.offset + 20, '\x7f'))},
        {"the end chunk's header across a seam", endingAt(seam - 4)},
        {"the end chunk's checksum across a seam", endingAt(seam - 10)},
        {"the end chunk at a seam", endingAt(seam)},
        {"the end chunk ending at a seam", endingAt(seam - 12)},
        {"a byte changed before an end chunk across a seam", changed(seam - 5, 'q', endingAt(seam - 4))},
        {"a byte changed before an end chunk at a seam", changed(seam - 1, 'q', endingAt(seam))},
        {"a chunk larger than a block in the first block", earlyBytes, true},
        {"the same, a byte of the middle changed", changed(bytes.size() / 2, 'q', earlyBytes), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("large.raw");
        ks::test::writeFile(path, c.bytes);
        FileData data;
        format::LoadStatus st;
        format::loadImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), data, st);
        CRawfile f(wide(path));
        EXPECT_EQ(f.GetErrorCode(), st.code);
        if (st.code != kErrNone) {
            EXPECT_NE(std::string(c.name), "whole");
            EXPECT_NE(c.bytes, earlyBytes);
            EXPECT_EQ(f.GetErrorMessage(), wide(path) + L": " + wide(st.message));
            continue;
        }
        ASSERT_FALSE(f.IsError());
        CVirtualData* ms = f.SetVirtualDataObject(kDeviceMS, 1);
        ASSERT_NE(ms, nullptr);
        ASSERT_EQ(ms->NumSpectra(), 6000);
        const FileData& written = c.early ? early : model;
        for (size_t scan : {size_t(0), size_t(1), big, size_t(5999)}) {
            const std::vector<DataPeak>& want = written.controllers[0].scans[scan].packets[0].points;
            std::unique_ptr<CRawScan> got = ms->GetScan(int32_t(scan) + 1);
            ASSERT_EQ(got->NumPoints(), want.size()) << scan;
            EXPECT_EQ(got->GetPacket(0).points.back().position, want.back().position) << scan;
        }
        EXPECT_EQ(f.Controller(1).GetScan(6000)->GetReadings(), model.controllers[1].scans[5999].readings);
    }
}

// A file replaced in place after the open (a writer emptied it and wrote
// another run, or cut it short): a scan whose chunk is no longer where the
// open found it is refused with an engine error, never read as something
// else; the open's index still answers.
TEST(RawOpen, ScansOfAFileChangedSinceItsOpenAreRefused)
{
    const FileData model = manyScansModel(50);
    const std::string bytes = SerializeRawFile(model);
    FileData other = manyScansModel(50);
    other.info.creatorId = L"another writer, another length";
    const struct Case {
        const char* name;
        std::string after;
    } cases[] = {
        {"emptied", ""},
        {"cut after its preamble", bytes.substr(0, format::kPreambleSize)},
        {"cut in the middle", bytes.substr(0, bytes.size() / 2)},
        {"another run written over it", SerializeRawFile(other)},
    };
    for (const Case& c : cases) {
        const std::string path = tempPath("changed.raw");
        ks::test::writeFile(path, bytes);
        CRawfile f(wide(path));
        ASSERT_FALSE(f.IsError()) << c.name;
        CVirtualData* ms = f.SetVirtualDataObject(kDeviceMS, 1);
        ASSERT_NE(ms, nullptr);
        ASSERT_EQ(ms->GetScan(2)->NumPoints(), 40u) << c.name;
        {
            // Written in place, as a writer that empties its file does.
            std::FILE* out = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(ftruncate(fileno(out), 0), 0);
            ASSERT_EQ(std::fwrite(c.after.data(), 1, c.after.size(), out), c.after.size());
            std::fclose(out);
        }
        EXPECT_THROW(ms->GetScan(40), EngineError) << c.name;
        EXPECT_THROW(f.ReadModel(), EngineError) << c.name;
        EXPECT_EQ(ms->NumSpectra(), 50) << c.name;
        EXPECT_EQ(ms->ScanStartTime(40), 0.39) << c.name;
    }
}

namespace {

// Writes `bytes` over the file from byte `at` on, in place, as `dd
// conv=notrunc` or a copy onto a network share does.
void writeOver(const std::string& path, const std::string& bytes, size_t at = 0)
{
    std::FILE* out = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fseek(out, long(at), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    ASSERT_EQ(std::fclose(out), 0);
}

// The engine's reason for refusing a read, or "" when it read.
template <class Read>
std::string refusal(Read read)
{
    try {
        read();
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// A run open while the file is written anew in place (a re-acquisition
// with the same method, so of the same size, copied over it; a copy cut
// half way; a bit flipped): every scan part read after the open is
// checked against what the open found (a file of an older version, read
// whole, by the checksums the open took; a file of this version by those
// its index holds), and a part that changed is refused with the engine's
// reason; what did not change reads as before, and the index answers as
// it did. Before, the scans of the other run were read under this run's
// index (628 under a total of 1009), and one model held scans of both.
TEST(RawOpen, ScansRewrittenInPlaceAfterTheOpenAreRefused)
{
    for (const uint16_t version : {uint16_t(format::kFirstIndexedVersion - 1), kFormatVersion}) {
        SCOPED_TRACE("format version " + std::to_string(version));
        FileData runA = manyScansModel(50);
        runA.info.version = version;
        runA.info.creatorId = L"run A";
        FileData runB = runA;
        runB.info.creatorId = L"run B";
        for (ScanRecord& s : runB.controllers[0].scans)
            for (DataPeak& d : s.packets[0].points)
                d.intensity = 2 * d.intensity + 1;
        const std::string a = SerializeRawFile(runA), b = SerializeRawFile(runB);
        ASSERT_EQ(a.size(), b.size());
        // Where the data of scan 10 lie, and a point's intensity there.
        size_t data10 = 0;
        for (const ChunkAt& c : chunksOf(a))
            if (c.tag == format::kTagScanData && format::Reader(reinterpret_cast<const uint8_t*>(a.data()) + c.offset + 8, 8).u32() == 0 &&
                format::Reader(reinterpret_cast<const uint8_t*>(a.data()) + c.offset + 12, 4).u32() == 9)
                data10 = c.offset + format::kChunkHeaderSize + format::kScanDataHead + 24;
        ASSERT_NE(data10, 0u);
        std::string flipped = a;
        flipped[data10 + 6] = char(flipped[data10 + 6] ^ 0x10);  // in the first point's intensity

        const std::string changed = version >= format::kFirstIndexedVersion
                                        ? "does not match its checksum in the file's index"
                                        : "the file changed since it was opened";
        const struct Case {
            const char* name;
            std::string over;
            int firstChanged;  // the first scan whose parts changed (51: none)
        } cases[] = {
            {"the other run written over it", b, 1},
            {"half of the other run copied over it", b.substr(0, b.size() / 2), 1},
            {"a bit of scan 10 flipped", flipped, 10},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = tempPath("run.raw");
            ks::test::writeFile(path, a);
            CRawfile f(wide(path));
            ASSERT_FALSE(f.IsError()) << ks::reg::utf8FromWide(f.GetErrorMessage());
            CVirtualData* ms = f.SetVirtualDataObject(kDeviceMS, 1);
            ASSERT_NE(ms, nullptr);
            writeOver(path, c.over);

            const std::string why = refusal([&] { ms->GetScan(10); });
            EXPECT_NE(why.find(changed), std::string::npos) << why;
            EXPECT_EQ(why.rfind(path + ": scan 10 (at position 9 of controller 0): ", 0), 0u) << why;
            EXPECT_NE(refusal([&] { f.ReadModel(); }), "");
            // The scans before the first that changed, and for a copy cut
            // half way those past it, read as run A wrote them.
            const std::vector<ScanRecord>& want = runA.controllers[0].scans;
            for (int32_t scan : {1, 9, 48, 50}) {
                const std::string refused = refusal([&] {
                    const std::unique_ptr<CRawScan> s = ms->GetScan(scan);
                    EXPECT_EQ(s->GetPacket(0).points[5].intensity, want[size_t(scan - 1)].packets[0].points[5].intensity)
                        << scan;
                });
                const bool halfway = std::string(c.name).find("half") != std::string::npos;
                const bool same = scan < c.firstChanged || (halfway && scan > 40) || (c.firstChanged == 10 && scan != 10);
                EXPECT_EQ(refused.empty(), same) << scan << ": " << refused;
            }
            // The index read at the open still answers.
            EXPECT_EQ(dynamic_cast<CVirtualMS*>(ms)->GetScanIndex(10).tic, want[9].index.tic);
            EXPECT_EQ(f.WhoCreatedId(), L"run A");
        }
    }
}

// A file of this version opens from its index alone: the open reads the
// preamble, the end chunk and the index (a small part of the file) and no
// scan, and answers as an open of the file read whole does; its scans
// read as written. A file of the version before, which has no index, is
// read whole, every check made, and reads the same.
TEST(RawOpen, AFileOfThisVersionOpensFromItsIndexAlone)
{
    const int n = 3000;
    FileData model = manyScansModel(n);
    FileData older = model;
    older.info.version = format::kFirstIndexedVersion - 1;
    const std::string bytes = SerializeRawFile(model), olderBytes = SerializeRawFile(older);
    const std::vector<ChunkAt> chunks = chunksOf(bytes);
    ASSERT_GE(chunks.size(), 2u);
    const ChunkAt index = chunks[chunks.size() - 2];
    ASSERT_EQ(index.tag, format::kTagIndex);
    ASSERT_LT(index.length, bytes.size() / 4);

    for (const auto& [file, whole] : {std::make_pair(&bytes, false), std::make_pair(&olderBytes, true)}) {
        SCOPED_TRACE(whole ? "the version before" : "this version");
        const std::string path = tempPath(whole ? "older.raw" : "indexed.raw");
        ks::test::writeFile(path, *file);
        const uint64_t partsBefore = testhook::ScanPartsRead();
        const uint64_t readBefore = ks::test::bytesReadSoFar();
        CRawfile f(wide(path));
        ASSERT_FALSE(f.IsError()) << ks::reg::utf8FromWide(f.GetErrorMessage());
        const uint64_t read = ks::test::bytesReadSoFar() - readBefore;
        EXPECT_EQ(testhook::ScanPartsRead() - partsBefore, 0u);
        if (whole)
            EXPECT_GE(read, file->size());
        else
            EXPECT_LE(read, index.length + 4096) << "of " << file->size();
        EXPECT_EQ(f.GetVersion(), whole ? older.info.version : kFormatVersion);
        const CVirtualData& ms = f.Controller(0);
        EXPECT_EQ(ms.NumSpectra(), n);
        EXPECT_EQ(ms.ScanPacketCount(7), 1);
        EXPECT_EQ(ms.GetRunHeader().maxIntegratedIntensity, 1000.0 + n - 1);
        EXPECT_EQ(dynamic_cast<const CVirtualMS&>(ms).GetScanIndex(n).dataOffset,
                  (n - 1) * format::packetsSize(model.controllers[0].scans[0].packets));
        // Every scan of every controller as the file read whole in memory
        // gives it.
        FileData back = f.ReadModel(), inMemory;
        format::LoadStatus st;
        ASSERT_TRUE(format::loadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), inMemory, st));
        back.info.version = model.info.version;
        EXPECT_TRUE(SerializeRawFile(back) == SerializeRawFile(inMemory));
    }
}

// What an open keeps per scan is a small part of the scan: a compact
// table of the index entries and of where the parts lie, each distinct
// event once however many scans carry it, the trailer records as packed
// bytes. A data-dependent run: a survey scan, then four dependent scans
// each with an event of its own (precursors among 97 masses) and a
// trailer record each; a scan of 40 points takes some 1,400 bytes.
TEST(RawOpen, AnOpenKeepsLittlePerScan)
{
    const int n = 20000;
    std::string bytes;
    {
        FileData model = manyScansModel(n);
        model.controllers.resize(1);
        GenericLog& trailer = model.controllers[0].trailer;
        trailer.hasHeader = true;
        trailer.header.SetNumItems(2);
        trailer.header.ItemData(0, L"Charge State:", kDataShort, 0);
        trailer.header.ItemData(1, L"Monoisotopic M/Z:", kDataDouble, 4);
        for (int i = 0; i < n; ++i) {
            ScanRecord& s = model.controllers[0].scans[size_t(i)];
            s.hasEvent = i % 5 != 0;
            s.event = fullEvent();
            s.event.reactions.resize(1);
            s.event.reactions[0].precursorMass = 400.0 + (i % 97) * 7.25;
            GenericRecord r;
            r.bytes.assign(trailer.header.RecordSize(), uint8_t(i));
            trailer.records.push_back(std::move(r));
        }
        bytes = SerializeRawFile(model);
    }
    const std::string path = tempPath("held.raw");
    ks::test::writeFile(path, bytes);

    const size_t before = liveHeapBytes();
    const uint64_t decodedBefore = testhook::EventsDecoded();
    auto f = std::make_unique<CRawfile>(wide(path));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    const size_t held = liveHeapBytes() - before;
    // Each distinct event decoded once, not once for each scan that repeats it.
    EXPECT_EQ(testhook::EventsDecoded() - decodedBefore, 97u);
    // The scan's index entry alone takes 72 bytes.
    EXPECT_LE(held / n, 140u) << held << " bytes held for " << n << " scans in " << bytes.size() << " bytes";

    // The same answers from the compact table.
    const auto& ms = dynamic_cast<const CVirtualMS&>(f->Controller(0));
    EXPECT_TRUE(ms.GetScanEvent(6).reactions.empty());  // a survey scan: no event of its own
    EXPECT_EQ(ms.GetScanEvent(7).reactions[0].precursorMass, 400.0 + 6 * 7.25);
    EXPECT_EQ(ms.GetScanEvent(7 + 97).reactions[0].precursorMass, 400.0 + 6 * 7.25);
    // Filters and their texts made once for each distinct event: the
    // survey scans' method event and the 97 of their own.
    const uint64_t textsBefore = testhook::FilterTextsMade();
    EXPECT_EQ(ms.GetFilters(-1, -1).size(), 98u);
    EXPECT_EQ(testhook::FilterTextsMade() - textsBefore, 98u);
    const int precision = ms.GetRunHeader().filterMassPrecision;
    for (int32_t scan = 1; scan <= n; ++scan)
        ASSERT_EQ(ms.GetFilterText(scan, precision), ms.GetFilter(scan).GetFilterString(precision)) << scan;
    EXPECT_EQ(testhook::FilterTextsMade() - textsBefore, 98u + 98u + uint64_t(n));  // and one for each GetFilter
    EXPECT_EQ(&ms.GetFilterText(7, precision), &ms.GetFilterText(7 + 97, precision));
    EXPECT_NE(ms.GetFilterText(7, 4), ms.GetFilterText(7, precision));
    EXPECT_EQ(ms.GetTrailerExtraRecord(n - 1).bytes, std::vector<uint8_t>(10, uint8_t(n - 1)));
    EXPECT_EQ(ms.GetScanIndex(n).startTime, 0.01 * (n - 1));
}

// A controller may join after another's scans have come: the events read
// before it stay known by their bytes, so a later scan repeating one is
// that event and a new one is decoded. Eight controllers join between
// the first scans and the rest, so a list of the per-controller states
// would grow several times on the way.
TEST(RawOpen, EventsReadBeforeAControllerJoinsStayKnown)
{
    using format::chunk;
    auto eventWith = [](double precursor) {
        CScanEvent e = fullEvent();
        e.reactions.resize(1);
        e.reactions[0].precursorMass = precursor;
        return e;
    };
    const double precursors[] = {401.5, 502.5, 401.5, 502.5, 603.5, 401.5};
    std::vector<std::string> chunks = {chunk(format::kTagInfo, format::infoPayload(FileInfo())),
                                       chunk(format::kTagController, format::controllerPayload(0, kDeviceMS))};
    auto scan = [&](uint32_t i) {
        ScanPacket p{100.0, 1000.0, {DataPeak()}};
        p.points[0].position = 500.0;
        p.points[0].intensity = 10.0 + i;
        ScanIndex x;
        x.startTime = 0.1 * i;
        x.scanNumber = int32_t(i + 1);
        x.packetType = kPacketLrSp;
        x.tic = p.points[0].intensity;
        chunks.push_back(chunk(format::kTagScanIndex, format::scanIndexPayload(0, i, x)));
        chunks.push_back(
            chunk(format::kTagScanData, format::scanDataPayload(0, i, x.packetType, format::packetBytes({p}))));
        chunks.push_back(chunk(format::kTagScanEvent, format::scanEventPayload(0, i, eventWith(precursors[i]))));
    };
    scan(0);
    scan(1);
    for (uint32_t c = 1; c <= 8; ++c)
        chunks.push_back(chunk(format::kTagController, format::controllerPayload(c, kDeviceOther)));
    for (uint32_t i = 2; i < 6; ++i)
        scan(i);
    const std::string bytes = imageOf(chunks);

    const uint64_t decodedBefore = testhook::EventsDecoded();
    auto f = loadBytes(bytes);
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    EXPECT_EQ(testhook::EventsDecoded() - decodedBefore, 3u);  // 401.5, 502.5 and 603.5
    ASSERT_EQ(f->Data().controllers.size(), 9u);
    const auto& ms = dynamic_cast<const CVirtualMS&>(f->Controller(0));
    for (int32_t i = 0; i < 6; ++i) {
        const CScanEvent e = ms.GetScanEvent(i + 1);
        ASSERT_EQ(e.reactions.size(), 1u) << "scan " << i + 1;
        EXPECT_EQ(e.reactions[0].precursorMass, precursors[i]) << "scan " << i + 1;
    }
    // The same from the bytes in memory.
    FileData data;
    format::LoadStatus st;
    EXPECT_TRUE(format::loadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data, st))
        << st.message;
}

// The whole model read through the open file is the model written, and
// written again it gives the same bytes.
TEST(RawOpen, ReadModelIsTheModelWritten)
{
    const std::string bytes = SerializeRawFile(everyKindModel());
    auto f = loadBytes(bytes);
    ASSERT_FALSE(f->IsError());
    EXPECT_TRUE(f->Data().controllers[0].scans.empty());  // kept compactly by the open, read through the views
    EXPECT_EQ(SerializeRawFile(f->ReadModel()), bytes);
}

// The file checksum is zlib's CRC-32 at every length, whichever way it is
// computed (eight bytes a step, or folded 64 or, where the processor has
// the wide lanes, 256 at a time with the rest after), and carried over from one part of the bytes to the next: the
// values are Python's zlib.crc32 of the same bytes.
TEST(RawChecksum, IsZlibsCrc32AtEveryLength)
{
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const struct {
        size_t length;
        uint32_t crc;
    } cases[] = {
        {0, 0x0},          {1, 0x4b0bbe37},   {9, 0x3d351cfe},   {15, 0x7c619edc},   {16, 0x191f3d9f},
        {63, 0xb7350c2a},  {64, 0xcbd9ecf0},  {65, 0x6d195777},  {127, 0xefb66daa},  {128, 0xbd5d2e01},
        {1000, 0x17bc2a46}, {4109, 0x126ab660}, {5000, 0x1abd04d4}, {255, 0x8af1eb92},  {256, 0x78825239},
        {257, 0x1476b46d},  {319, 0x49950cc8},  {320, 0x8523cfa4},  {511, 0x46184a93},  {512, 0x0f498b0e},
        {513, 0xacbcdabb},  {767, 0x38340109},  {1024, 0x5d3de8ed}, {2047, 0xbde618ac}, {2048, 0xb9d45861},
        {3000, 0x57081df1},
    };
    // Each way this processor has, the narrower ones forced.
    for (int width : {0, 1, 2}) {
        SCOPED_TRACE("checksum width " + std::to_string(width));
        rawengine::testhook::SetChecksumWidth(width);
        for (const auto& c : cases)
            EXPECT_EQ(format::crc32(b, c.length), c.crc) << c.length;
        EXPECT_EQ(format::crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xcbf43926u);
        for (size_t split : {3, 64, 100, 256, 300, 4096})
            EXPECT_EQ(format::crc32(b + split, bytes.size() - split, format::crc32(b, split)), 0x1abd04d4u) << split;
    }
    rawengine::testhook::SetChecksumWidth(2);
    // Two parts' checksums combined give the whole's.
    for (size_t split : {0, 1, 3, 64, 100, 256, 300, 4096, 5000})
        EXPECT_EQ(format::crc32Combine(format::crc32(b, split), format::crc32(b + split, bytes.size() - split),
                                       bytes.size() - split),
                  0x1abd04d4u)
            << split;
}
