// The file format read back: models written and loaded are equal, the
// views derive what the run header does not store, versions, acquisition
// states, unknown chunks and the method storage.
#include "rawtest.h"
#include "rawtesthooks.h"
#include "rawwriter.h"

#include "kscomptr.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rawtest;

namespace {

// Loading the bytes and writing the model again gives the same bytes: the
// loader kept every stored field, in its place.
void expectRoundTrip(const FileData& model)
{
    const std::string bytes = SerializeRawFile(model);
    FileData loaded;
    format::LoadStatus st;
    // The loader reads straight from the serialized buffer and reports failure through the status,
    // whose message is printed if the load fails.
    ASSERT_TRUE(format::loadImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), loaded, st))
        << st.message;
    // A load can succeed and still carry a warning, as with skipped or incomplete chunks, so a
    // clean round trip must also leave the warning empty.
    EXPECT_EQ(st.warning, "");
    // Serializing the loaded model again and comparing whole byte strings checks every stored
    // field at once, with no member-by-member comparison of FileData.
    EXPECT_EQ(SerializeRawFile(loaded), bytes);
}

}  // namespace

TEST(RawFormat, ModelsWrittenAndReadBackAreEqual)
{
    expectRoundTrip(MakeSampleFile());
    expectRoundTrip(everyKindModel());
    expectRoundTrip(FileData());  // no controllers, no methods
    // Events at their smallest: method events without reactions or ranges.
    FileData bare;
    bare.controllers.resize(1);
    // Two default events under keys 1 and 2 make the smallest non-empty event table, so empty
    // reaction and range lists must also survive the round trip.
    bare.controllers[0].methodEvents.Insert(CScanEvent(), 1);
    bare.controllers[0].methodEvents.Insert(CScanEvent(), 2);
    expectRoundTrip(bare);
}

TEST(RawFormat, SampleReadsBackFieldByField)
{
    const FileData model = MakeSampleFile();
    // The model goes through the real reader, so each expectation below checks what the reader
    // derives from the bytes, not what the model holds.
    auto f = loadBytes(SerializeRawFile(model));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    EXPECT_FALSE(f->IsNewFile());
    EXPECT_EQ(f->GetVersion(), kFormatVersion);
    EXPECT_EQ(f->WhoCreatedId(), L"tavrion-rawfile");
    SYSTEMTIME st{};
    const FILETIME ft = f->GetCreationTime();
    // The stored creation time is a FILETIME; it is converted to calendar fields, and that
    // conversion must succeed before any field is compared.
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 14);
    EXPECT_EQ(st.wHour, 10);
    EXPECT_EQ(st.wMinute, 22);
    EXPECT_TRUE(f->HasExpMethod());
    EXPECT_TRUE(f->IsThereMSData());
    EXPECT_FALSE(f->InAcquisition());
    EXPECT_EQ(f->GetSeqRow().sampleName, L"Angiotensin digest");
    // Index 14 holds the fifteenth extended text, matching the one-based number in its value.
    EXPECT_EQ(f->GetSeqRow().userTextEx[14], L"Extended 15");
    EXPECT_EQ(f->UserLabel(4), L"Notes");
    // Labels 0 to 4 exist here; index 5 throws instead of returning an empty label.
    EXPECT_THROW(f->UserLabel(5), EngineError);

    ASSERT_EQ(f->NumberOfVirtualControllers(), 4);
    // Kind -1 counts controllers of every kind, so it agrees with NumberOfVirtualControllers.
    EXPECT_EQ(f->NumberOfVirtualControllersOfType(-1), 4);
    EXPECT_EQ(f->NumberOfVirtualControllersOfType(kDeviceUV), 1);
    EXPECT_EQ(f->NumberOfVirtualControllersOfType(kDeviceOther), 0);
    // The sample stores its four controllers in this kind order, each as number 1 of its kind.
    const int32_t kinds[] = {kDeviceMS, kDeviceUV, kDevicePDA, kDeviceAnalog};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->VirtualControllerData(i).kind, kinds[i]);
        EXPECT_EQ(f->VirtualControllerData(i).number, 1);
    }
    EXPECT_THROW(f->VirtualControllerData(4), EngineError);

    // Selection is by kind and number; the result is the base view, cast to the mass spectrometer
    // view, and it also becomes the current controller.
    auto* ms = dynamic_cast<CVirtualMS*>(f->SetVirtualDataObject(kDeviceMS, 1));
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(f->GetCurrentController(), ms);
    const CRunHeader& rh = ms->GetRunHeader();
    EXPECT_EQ(rh.numSpectra, 30);
    EXPECT_EQ(rh.firstScanNumber, 1);
    EXPECT_EQ(rh.lastScanNumber, 30);
    EXPECT_DOUBLE_EQ(rh.startTime, 0.5);
    // Scans are 0.05 apart, so the thirtieth starts 29 steps after 0.5, at 1.95.
    EXPECT_DOUBLE_EQ(rh.endTime, 0.5 + 29 * 0.05);
    EXPECT_EQ(rh.numTrailerExtra, 30);
    EXPECT_EQ(rh.numTuneData, 2);
    EXPECT_EQ(rh.numStatusLog, 4);
    EXPECT_EQ(rh.numErrorLog, 2);
    EXPECT_EQ(rh.comment1, L"Standard sample");
    EXPECT_EQ(ms->GetInstID().serialNumber, L"SN0001");

    // Scan 1: a survey in two segments with labels and noise; its event
    // comes from the method through its scan type index.
    std::unique_ptr<CRawScan> s1 = ms->GetScan(1);
    EXPECT_EQ(s1->NumPackets(), 2);
    double lo = 0, hi = 0;
    s1->GetSegmentMassRange(1, lo, hi);
    EXPECT_EQ(lo, 550.0);
    EXPECT_EQ(hi, 1000.0);
    EXPECT_TRUE(s1->IsProfile());
    EXPECT_EQ(s1->GetLabelPeaks().size(), 6u);
    EXPECT_EQ(s1->GetNoise().size(), 9u);
    // The index entry's packet count agrees with the two segments of the scan.
    EXPECT_EQ(ms->GetScanIndex(1).numPackets, 2u);
    const CScanEvent e1 = ms->GetScanEvent(1);
    EXPECT_EQ(e1.scanType, ScanType::Full);
    EXPECT_EQ(e1.ClassByte(), kEventSurvey);
    // Scan 2: a dependent MS2 with its own event, centroid.
    const CScanEvent e2 = ms->GetScanEvent(2);
    EXPECT_EQ(e2.MSOrder(), 2);
    EXPECT_EQ(e2.DependencyByte(), 1);
    EXPECT_EQ(e2.ClassByte(), kEventPrecursorSource);
    EXPECT_DOUBLE_EQ(e2.GetReaction(0).precursorMass, 500.75);
    // The MS2 event has one reaction, so index 1 is out of range and throws.
    EXPECT_THROW(e2.GetReaction(1), EngineError);
    EXPECT_FALSE(ms->GetScan(2)->IsProfile());
    // Data offsets follow the data of the scans before.
    EXPECT_EQ(ms->GetScanIndex(1).dataOffset, 0u);
    // Scan 1's data takes 24 bytes for each of its 2 packets plus 32 per point; for example, 100
    // points would put scan 2 at 48 + 3200 = 3248.
    EXPECT_EQ(ms->GetScanIndex(2).dataOffset, 2 * 24 + 32 * s1->NumPoints());
    // Scans are numbered 1 to 30, so 0 and 31 both throw.
    EXPECT_THROW(ms->GetScan(0), EngineError);
    EXPECT_THROW(ms->GetScan(31), EngineError);

    auto* uv = dynamic_cast<CVirtualUV*>(f->SetVirtualDataObject(kDeviceUV, 1));
    ASSERT_NE(uv, nullptr);
    // The empty middle label is kept in place rather than dropped, so the UV controller still has
    // three channels.
    EXPECT_EQ(uv->GetInstID().channelLabels, (std::vector<std::wstring>{L"UV 254 nm", L"", L"UV 280 nm"}));
    EXPECT_EQ(uv->GetUVScanIndex(1).numberOfChannels, 3u);
    EXPECT_EQ(uv->GetScan(1)->GetReadings().size(), 3u);
    EXPECT_EQ(uv->ScanPacketCount(1), 1);
    // There is no second UV controller: the failed selection returns null and also clears the
    // current controller.
    EXPECT_EQ(f->SetVirtualDataObject(kDeviceUV, 2), nullptr);
    EXPECT_EQ(f->GetCurrentController(), nullptr);
}

TEST(RawFormat, EveryKindHasItsNumbersAndViews)
{
    auto f = loadBytes(SerializeRawFile(everyKindModel()));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    ASSERT_EQ(f->NumberOfVirtualControllers(), 12);
    for (int32_t i = 0; i < 12; ++i) {
        // Controllers come two per kind, in kind order; for example, index 5 is kind 2, number 2.
        EXPECT_EQ(f->VirtualControllerData(i).kind, i / 2);
        EXPECT_EQ(f->ControllerIndexToNumber(i), 1 + i % 2);
    }
    for (int kind = 0; kind < kDeviceKindCount; ++kind) {
        EXPECT_EQ(f->NumberOfVirtualControllersOfType(kind), 2);
        CVirtualData* c = f->SetVirtualDataObject(kind, 2);
        ASSERT_NE(c, nullptr) << kind;
        EXPECT_EQ(c->GetRunHeader().deviceKind, kind);
        EXPECT_EQ(c->GetRunHeader().deviceNumber, 2);
        // The second controller of each kind carries the suffix 1, so the number in this comment
        // counts from zero.
        EXPECT_EQ(c->GetRunHeader().comment2, L"controller " + std::to_wstring(kind) + L"/1");
        EXPECT_EQ(dynamic_cast<CVirtualMS*>(c) != nullptr, kind == kDeviceMS);
        // Kinds 1 to 4 share the UV view class, and only the mass spectrometer kind gets the MS
        // view.
        EXPECT_EQ(dynamic_cast<CVirtualUV*>(c) != nullptr, kind >= 1 && kind <= 4);
        // Scans numbered from the run header's first scan.
        if (kind != kDeviceOther) {
            // These controllers number their three scans from the run header's first scan, 11;
            // scan 12 starts at 0.2, and scan 10 lies before the first and throws.
            EXPECT_EQ(c->FirstScan(), 11);
            EXPECT_EQ(c->LastScan(), 13);
            EXPECT_DOUBLE_EQ(c->ScanStartTime(12), 0.2);
            EXPECT_THROW(c->ScanStartTime(10), EngineError);
        } else {
            // The other-kind controller has no scans: its count is zero, and validity checks
            // answer false instead of throwing.
            EXPECT_EQ(c->NumSpectra(), 0);
            EXPECT_FALSE(c->IsValidScan(11));
        }
    }
    // The creator id includes an accented letter and a character beyond the Basic Multilingual
    // Plane, so the text encoding must carry both through the round trip.
    EXPECT_EQ(f->Data().info.creatorId, L"tests \u00e9\U0001F600");
    // A scan of the mass spectrometer without an event of its own takes
    // the method event its index names, else a new one.
    auto* ms = dynamic_cast<CVirtualMS*>(f->SetVirtualDataObject(kDeviceMS, 1));
    // Scan 1 has no event of its own, so it takes the method event keyed by controller 1 and its
    // scan type index 1.
    EXPECT_EQ(ms->GetScanEvent(1).analyzer, Analyzer::TOFMS);  // method event (1, 1)
    // Nothing is stored under key (1, 3), so the fallback is a new default event marked invalid.
    EXPECT_FALSE(ms->GetScanEvent(3).valid);                   // nothing under (1, 3)
    // Scan 2 stores its own event, which wins over any method event.
    const CScanEvent own = ms->GetScanEvent(2);
    EXPECT_EQ(own.reactions.size(), 2u);
    EXPECT_EQ(own.reactions[0].activation, Activation::HCD);
    EXPECT_EQ(own.sourceCIDValue, 12.5);
}

TEST(RawFormat, RunHeaderDerivesCountsTimesAndMasses)
{
    FileData f = everyKindModel();
    auto file = loadBytes(SerializeRawFile(f));
    const CRunHeader& rh = file->Controller(0).GetRunHeader();
    // Controller 0 is the first mass spectrometer and numbers its three scans from 1, unlike the
    // controllers numbered 2.
    EXPECT_EQ(rh.numSpectra, 3);
    EXPECT_EQ(rh.lastScanNumber, 3);
    EXPECT_DOUBLE_EQ(rh.startTime, 0.1);
    EXPECT_DOUBLE_EQ(rh.endTime, 0.3);
    // The mass range and intensity maxima are not stored in the run header; they are computed from
    // the controller's scans.
    EXPECT_DOUBLE_EQ(rh.lowMass, 101.0);
    EXPECT_DOUBLE_EQ(rh.highMass, 400.0);
    EXPECT_DOUBLE_EQ(rh.maxIntegratedIntensity, 6009.0);
    EXPECT_EQ(rh.maxIntensity, 3003);
    EXPECT_EQ(rh.numTrailerExtra, 3);
    EXPECT_EQ(rh.numTuneData, 1);
    EXPECT_EQ(rh.numStatusLog, 2);
    EXPECT_EQ(rh.numErrorLog, 1);
    // Index 10 is kind 5, number 1; with no scans, the derived counts and times all stay zero.
    const CRunHeader& none = file->Controller(10).GetRunHeader();  // kind 5: no scans
    EXPECT_EQ(none.numSpectra, 0);
    EXPECT_EQ(none.lastScanNumber, 0);
    EXPECT_EQ(none.startTime, 0.0);
}

TEST(RawFormat, VersionsOlderReadNewerAndOldestRefused)
{
    struct Case {
        uint16_t version;
        int32_t code;
    } cases[] = {{kFormatVersion, kErrNone},           {24, kErrNone},
                 {kOldestFormatVersion, kErrNone},     {kFormatVersion + 1, kErrNewerVersion},
                 {0xFFFF, kErrNewerVersion},           {kOldestFormatVersion - 1, kErrOlderVersion}};
    for (const Case& c : cases) {
        FileData model = MakeSampleFile();
        model.info.version = c.version;
        auto f = loadBytes(SerializeRawFile(model));
        EXPECT_EQ(f->GetErrorCode(), c.code) << c.version;
        EXPECT_EQ(f->IsError(), c.code != kErrNone);
        // A refused file exposes no controllers, so callers cannot read data laid out in an
        // unknown format.
        if (c.code == kErrNone)
            EXPECT_EQ(f->GetVersion(), c.version);
        else
            EXPECT_EQ(f->NumberOfVirtualControllers(), 0);
    }
}

TEST(RawFormat, UnknownChunksAreSkippedWithAWarning)
{
    BuildOptions options;
    // The two ZZZ1 chunks, one of them empty, must be merged into one warning with a count of 2;
    // the tag 'Qq 9' with a space and mixed case is reported on its own.
    options.extraChunks = {{"ZZZ1", std::string(40, 'x')}, {"ZZZ1", ""}, {"Qq 9", "abc"}};
    auto f = loadBytes(SerializeRawFile(MakeSampleFile(), options));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    EXPECT_EQ(f->NumberOfVirtualControllers(), 4);
    const std::wstring w = f->GetWarningMessage();
    EXPECT_NE(w.find(L"2 chunk(s) of unknown kind 'ZZZ1' skipped"), std::wstring::npos) << ks::reg::utf8FromWide(w);
    EXPECT_NE(w.find(L"'Qq 9'"), std::wstring::npos);
}

TEST(RawFormat, FileBeingWrittenReadsUpToItsLastCompleteChunk)
{
    FileData model = MakeSampleFile();
    // The writing and run-active flags mark a file still being acquired, and writeEnd false leaves
    // off the end chunk, as a live writer would.
    model.info.acquisitionFlags = kAcqWriting | kAcqRunActive;
    BuildOptions noEnd;
    noEnd.writeEnd = false;
    const std::string growing = SerializeRawFile(model, noEnd);
    auto whole = loadBytes(growing);
    ASSERT_FALSE(whole->IsError()) << ks::reg::utf8FromWide(whole->GetErrorMessage());
    EXPECT_TRUE(whole->InAcquisition());
    EXPECT_EQ(whole->GetAcquisitionFlags(), uint32_t(kAcqWriting | kAcqRunActive));
    EXPECT_EQ(whole->Controller(0).NumSpectra(), 30);

    // Cut inside the index chunk of scan 20: scans 1 to 19 are there.
    std::vector<ChunkAt> chunks = chunksOf(growing);
    // The cut falls 5 bytes into the twentieth scan index chunk, so that chunk is incomplete while
    // scan 20's data record is already whole.
    size_t seen = 0, cut = 0;
    for (const ChunkAt& c : chunks)
        if (c.tag == format::kTagScanIndex && ++seen == 20)
            cut = c.offset + 5;
    auto partial = loadBytes(growing.substr(0, cut));
    ASSERT_FALSE(partial->IsError()) << ks::reg::utf8FromWide(partial->GetErrorMessage());
    // Only complete index chunks count as scans, hence 19, plus a warning for the orphaned data
    // record of scan 20.
    EXPECT_EQ(partial->Controller(0).NumSpectra(), 19);
    EXPECT_NE(partial->GetWarningMessage().find(L"incomplete chunk"), std::wstring::npos);
    EXPECT_NE(partial->GetWarningMessage().find(L"1 scan data records without a scan index entry"),
              std::wstring::npos);
    // The other controllers' chunks lie after the cut, so only the first controller is visible
    // yet.
    EXPECT_EQ(partial->NumberOfVirtualControllers(), 1);  // the others come later

    // The same bytes without the writing flag are a truncated file.
    model.info.acquisitionFlags = kAcqRunActive;
    auto truncated = loadBytes(SerializeRawFile(model, noEnd).substr(0, cut));
    EXPECT_EQ(truncated->GetErrorCode(), kErrTruncated);
}

TEST(RawFormat, ReMapReadsWhatTheFileHasBecome)
{
    FileData model = MakeSampleFile();
    model.info.acquisitionFlags = kAcqWriting;
    BuildOptions noEnd;
    noEnd.writeEnd = false;
    const std::string growing = SerializeRawFile(model, noEnd);
    const std::string path = tempPath("growing.raw");
    // Cutting at the start of the tenth index chunk leaves nine complete scans, the value checked
    // below.
    size_t seen = 0, cut = 0;
    for (const ChunkAt& c : chunksOf(growing))
        if (c.tag == format::kTagScanIndex && ++seen == 10)
            cut = c.offset;
    ks::test::writeFile(path, growing.substr(0, cut));
    CRawfile f(wide(path));
    ASSERT_FALSE(f.IsError());
    const int32_t before = f.Controller(0).NumSpectra();
    ASSERT_NE(f.SetVirtualDataObject(kDeviceMS, 1), nullptr);
    ks::test::writeFile(path, growing);
    // ReMapViewOfFile reads the file at the same path again and rebuilds every view, so the
    // controller selected before is no longer current.
    f.ReMapViewOfFile();
    EXPECT_EQ(f.GetCurrentController(), nullptr);  // views are rebuilt
    EXPECT_EQ(before, 9);
    EXPECT_EQ(f.Controller(0).NumSpectra(), 30);
    EXPECT_EQ(f.NumberOfVirtualControllers(), 4);
    // The finished file clears the flags.
    ks::test::writeFile(path, SerializeRawFile(MakeSampleFile()));
    f.ReMapViewOfFile();
    EXPECT_FALSE(f.InAcquisition());
    // A file that vanished leaves the error state and no controllers.
    std::remove(path.c_str());
    f.ReMapViewOfFile();
    EXPECT_EQ(f.GetErrorCode(), kErrCannotOpen);
    EXPECT_EQ(f.NumberOfVirtualControllers(), 0);
}

TEST(RawFormat, NewFileHasPreambleAndNoController)
{
    // What a writer leaves before its first controller write.
    FileInfo info;
    // A preamble with writing flags and only an info chunk, with no controller chunks yet, counts
    // as a new file and is not an error.
    auto created = loadBytes(imageOf({format::chunk(format::kTagInfo, format::infoPayload(info))}, kFormatVersion,
                                     kAcqWriting | kAcqRunActive, false));
    EXPECT_FALSE(created->IsError()) << ks::reg::utf8FromWide(created->GetErrorMessage());
    EXPECT_TRUE(created->IsNewFile());
    auto bare = loadBytes(format::preamble(kFormatVersion, kAcqWriting));
    EXPECT_TRUE(bare->IsNewFile());
    EXPECT_FALSE(bare->IsError());
    // A finished file without controllers is empty, not new.
    auto empty = loadBytes(SerializeRawFile(FileData()));
    EXPECT_FALSE(empty->IsNewFile());
    EXPECT_FALSE(empty->IsThereMSData());
    EXPECT_EQ(empty->NumberOfVirtualControllers(), 0);
}

TEST(RawFormat, MethodStorageServesTheTextStreams)
{
    auto f = loadBytes(SerializeRawFile(MakeSampleFile()));
    const CMethodStg* m = f->GetMethodStorage();
    ASSERT_NE(m, nullptr);
    // Method names come back in stored order, each one the name of a sub-storage under the root.
    EXPECT_EQ(m->GetNames(), (std::vector<std::wstring>{L"LC Pump", L"MS Method"}));
    EXPECT_EQ(m->GetMethodText(0), L"Flow 0.300 mL/min\r\nGradient 5-40% B in 30 min\r\n");
    EXPECT_THROW(m->GetMethodText(2), EngineError);

    ks::ComPtr<IStorage> root;
    ASSERT_EQ(m->GetStorage(&root), S_OK);
    ks::ComPtr<IStorage> method;
    ASSERT_EQ(root->OpenStorage(L"MS Method", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &method), S_OK);
    ks::ComPtr<IStream> text;
    ASSERT_EQ(method->OpenStream(L"Text", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &text), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The stream's size is found by seeking to its end, and the stream is then rewound so the read
    // below starts at byte 0.
    ASSERT_EQ(text->Seek(zero, STREAM_SEEK_END, &end), S_OK);
    ASSERT_EQ(text->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<uint8_t> bytes(size_t(end.QuadPart));
    ASSERT_EQ(text->Read(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    // The stream holds UTF-16, so the byte count halved is the character count, and the text must
    // equal what GetMethodText returns for the same method.
    EXPECT_EQ(format::fromUtf16(bytes.data(), bytes.size() / 2), m->GetMethodText(1));
    // Read-only, and the not-found codes of the storage.
    ks::ComPtr<IStream> w;
    // The storage is read-only: opening for writing and creating streams are refused with access
    // denied.
    EXPECT_EQ(method->OpenStream(L"Text", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &w), STG_E_ACCESSDENIED);
    EXPECT_EQ(method->CreateStream(L"New", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &w), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStorage(L"No Such", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &method),
              STG_E_FILENOTFOUND);
    // A null output pointer is refused with E_POINTER instead of being written through.
    EXPECT_EQ(m->GetStorage(nullptr), E_POINTER);

    FileData none = MakeSampleFile();
    // With no method tree in the model, the file offers no method storage at all.
    none.methods.reset();
    EXPECT_EQ(loadBytes(SerializeRawFile(none))->GetMethodStorage(), nullptr);
}

// The storage is built once per open: every call hands out a read-only
// handle to the same elements, and a handle outlives the file.
TEST(RawFormat, MethodStorageHandlesShareOneTreeThatOutlivesTheFile)
{
    auto f = loadBytes(SerializeRawFile(MakeCrowdedMethodFile(3)));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    ks::ComPtr<IStorage> first, second;
    ASSERT_EQ(f->GetMethodStorage()->GetStorage(&first), S_OK);
    ASSERT_EQ(f->GetMethodStorage()->GetStorage(&second), S_OK);
    // Each call returns a distinct handle object, but the checks below show both see the same
    // elements.
    EXPECT_NE(first.get(), second.get());
    std::vector<std::wstring> names[2];
    FILETIME created[2];
    for (int i = 0; i < 2; ++i) {
        ks::ComPtr<IEnumSTATSTG> e;
        ASSERT_EQ((i ? second : first)->EnumElements(0, nullptr, 0, &e), S_OK);
        STATSTG st;
        while (e->Next(1, &st, nullptr) == S_OK) {
            if (st.type == STGTY_STORAGE)
                created[i] = st.ctime;  // the one method's
            names[i].push_back(st.pwcsName);
            std::free(st.pwcsName);
        }
    }
    EXPECT_EQ(names[0], (std::vector<std::wstring>{L"MS Method", L"Note 1", L"Note 2", L"Note 3"}));
    EXPECT_EQ(names[1], names[0]);
    // Equal creation times on the method storage show the second handle was not built from a fresh
    // copy.
    EXPECT_EQ(ks::fileTimeTicks(created[1]), ks::fileTimeTicks(created[0]));  // not built anew
    ks::ComPtr<IStorage> method;
    EXPECT_EQ(second->CreateStorage(L"New", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &method),
              STG_E_ACCESSDENIED);
    EXPECT_EQ(second->DestroyElement(L"Note 1"), STG_E_ACCESSDENIED);
    EXPECT_EQ(second->RenameElement(L"Note 1", L"Other"), STG_E_ACCESSDENIED);

    f.reset();
    // The first handle still works after the file is released, and the lowercase name still finds
    // "MS Method", so this lookup ignores case.
    ASSERT_EQ(first->OpenStorage(L"ms method", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &method), S_OK);
    ks::ComPtr<IStream> text;
    ASSERT_EQ(method->OpenStream(L"Text", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &text), S_OK);
    // std::size counts the terminating null of the text array, so one is taken off before doubling
    // for UTF-16 bytes.
    std::vector<uint8_t> bytes(2 * (std::size(kCrowdedMethodText) - 1));
    ULONG read = 0;
    ASSERT_EQ(text->Read(bytes.data(), ULONG(bytes.size()), &read), S_OK);
    EXPECT_EQ(format::fromUtf16(bytes.data(), read / 2), kCrowdedMethodText);
}

// A storage of many elements loads with each name checked once: 100,000
// distinct methods, each with its text.
TEST(RawFormat, MethodStorageOfAHundredThousandNames)
{
    constexpr int32_t kMethods = 100000;
    const FileData model = MakeManyMethodsFile(kMethods);
    auto f = loadBytes(SerializeRawFile(model));
    ASSERT_FALSE(f->IsError()) << ks::reg::utf8FromWide(f->GetErrorMessage());
    const CMethodStg* m = f->GetMethodStorage();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->NumMethods(), kMethods);
    // The first, second, middle and last entries are checked; names and texts number from 1, so
    // index 49999 is "Method 50000".
    for (int i : {0, 1, 49999, kMethods - 1}) {
        EXPECT_EQ(m->GetNames()[size_t(i)], L"Method " + std::to_wstring(i + 1));
        EXPECT_EQ(m->GetMethodText(i), L"Step " + std::to_wstring(i + 1));
    }
    // No method is lost or merged while loading; the loaded tree has as many children as the
    // model's.
    EXPECT_EQ(f->Data().methods->children.size(), model.methods->children.size());
}

TEST(RawFormat, GenericHeaderLaysOutItsItems)
{
    CGenericDataHeader h;
    h.SetNumItems(5);
    h.ItemData(0, L"Heading", kDataNull, 0);
    h.ItemData(1, L"Flag:", kDataOnOff, 0);
    h.ItemData(2, L"Mass:", kDataDouble, 4);
    h.ItemData(3, L"Name:", kDataWCharString, 6);
    h.ItemData(4, L"Odd:", 99, 7);  // unknown kinds take no bytes
    // Null and unknown kinds take no bytes, on/off takes 1, the double takes 8 whatever size is
    // given, and the 6-character wide string takes 12, so the offsets run 0, 0, 1, 9 and 21.
    const uint64_t offsets[] = {0, 0, 1, 9, 21};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.ItemOffset(i), offsets[i]) << i;
    EXPECT_EQ(h.RecordSize(), 21u);
    // The lookup ignores case but must match the whole name, colon included, so "mass" finds
    // nothing and gives -1.
    EXPECT_EQ(h.FindItem(L"MASS:"), 2);
    EXPECT_EQ(h.FindItem(L"mass"), -1);
    EXPECT_THROW(h.ItemData(5, L"x", kDataChar, 0), EngineError);
    EXPECT_THROW(h.Item(-1), EngineError);
    // Shrinking to two items keeps only the null and on/off items, so the record size drops to 1
    // byte.
    h.SetNumItems(2);
    EXPECT_EQ(h.RecordSize(), 1u);
    // A one-byte string of the largest 32-bit length gives its size as a 64-bit value, without
    // wrapping.
    EXPECT_EQ(CGenericDataHeader::KindSize(kDataCharString, 0xFFFFFFFFu), 0xFFFFFFFFull);
}

TEST(RawFormat, TestHookMakesTheNamedOperationThrowOnce)
{
    const std::string path = tempPath("s.raw");
    WriteRawFile(wide(path), MakeSampleFile());
    // The hook makes only the next call of the named operation throw, so the constructor right
    // after it fails and the next one succeeds.
    testhook::FailNextCall("CRawfile");
    EXPECT_THROW(CRawfile(wide(path)), EngineError);
    CRawfile f(wide(path));  // fired once
    ASSERT_FALSE(f.IsError());
    const CVirtualData& c = f.Controller(0);
    // The count lets one call through first: the first GetScan succeeds, the second throws and the
    // third succeeds again.
    testhook::FailNextCall("GetScan", 1);
    EXPECT_NO_THROW(c.GetScan(1));
    EXPECT_THROW(c.GetScan(1), EngineError);
    EXPECT_NO_THROW(c.GetScan(1));
    testhook::FailNextCall("GetRunHeader");
    testhook::FailNextCall("ReMapViewOfFile");
    // Both queued failures stay pending until cleared, so neither operation below throws.
    EXPECT_EQ(testhook::PendingInjectedFailures(), 2);
    testhook::ClearInjectedFailures();
    EXPECT_NO_THROW(c.GetRunHeader());
    EXPECT_NO_THROW(f.ReMapViewOfFile());
}

TEST(RawFormat, TestHookFailsTheNamedOperationAsAnAllocation)
{
    const std::string path = tempPath("w.raw");
    // An allocation failure surfaces as std::bad_alloc instead of EngineError and is used up by
    // that one failure, so no failures stay pending.
    testhook::FailNextAllocation("CVirtualMSWriter");
    EXPECT_THROW(CVirtualMSWriter w(wide(path)), std::bad_alloc);
    EXPECT_EQ(testhook::PendingInjectedFailures(), 0);
    CVirtualMSWriter w(wide(path));  // fired once
    EXPECT_FALSE(w.IsError());
    testhook::FailNextAllocation("WriteInstMassResolution", 1);
    EXPECT_NO_THROW(w.WriteInstMassResolution(1.0));
    EXPECT_THROW(w.WriteInstMassResolution(1.0), std::bad_alloc);
    EXPECT_NO_THROW(w.WriteInstMassResolution(1.0));
}
