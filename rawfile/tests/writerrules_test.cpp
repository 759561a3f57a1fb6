// The writers' rules member by member: what needs a file, names and file
// names, the run-time threshold, the header and scan-event life cycles,
// the key of a method event, refused indexes, counts and pointers (the
// mends), files the engine cannot make, engine failures and allocation
// failures, the release, and the registration.
#include "writertest.h"
#include "zylvirms.h"

#include "ksfiles.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace writertest;

namespace {

// Casts away const so wide literals can be passed where the interface takes LPWSTR; a literal is
// read-only, so a member given one must only read through the pointer.
LPWSTR text(const wchar_t* s) { return const_cast<LPWSTR>(s); }

// Fixture for the MS writer: the base SetUp runs first, so the helpers it provides (path, wpath,
// open and the reader) are in place before each test gets a fresh writer object made by its prog
// id.
class MSWriterTest : public WriterTest {
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        ms = createByProgId<IZylVirMS>(L"Ombrel2.ZylVirMS");
        // ASSERT in SetUp stops the test, so no test body runs with a null writer.
        ASSERT_TRUE(ms);
    }
    HRESULT create(const std::string& name)
    {
        // p outlives the call, and its data() gives the non-const pointer Create takes.
        std::wstring p = wpath(name);
        return ms->Create(p.data());
    }
    // Scans (and their readable count) of a finished file; -1 when it
    // does not open.
    LONG scansOf(const std::string& name, LONG kind = kOmbrelMS)
    {
        // Both the open and the choice of the first controller of `kind` must succeed; either
        // failing gives -1, which keeps "does not open" apart from a readable file with 0 scans.
        if (open(path(name)) != kOmbrelDone || reader->SetCurrentController(kind, 1) != kOmbrelDone)
            return -1;
        // Preset to -1 so a count the reader never writes also reads as -1.
        LONG n = -1;
        reader->GetNumSpectra(&n);
        return n;
    }
    // One scan in the peak form with an index at `time`.
    HRESULT writeScan(double time)
    {
        // The second value follows `time`, so each scan's peak differs: time 0.5 gives 100.5.
        MS_DataPeak peak{10.0, 100.0 + time, 0.0f, 0};
        const HRESULT hr = ms->WriteInstData2(1, &peak);
        // The index is only written after the data succeeds, so the first failure is the one
        // returned.
        if (FAILED(hr))
            return hr;
        MS_ScanIndex index = scanIndex(time, 0, 10.0, 100.0, 200.0);
        return ms->WriteScanIndex2(&index);
    }

    // Reset in a test to release the object while the fixture lives.
    ks::ComPtr<IZylVirMS> ms;
};

// ---------------------------------------------------------------- before a file

// Runs written with and without refusals among the writes.
class MSWriterTestRuns : public MSWriterTest {
protected:
    // Each helper takes one file from Create to Close; called with true it also makes refused
    // calls and checks that the spoilt file never appears at its name, called with false it makes
    // only the accepted calls and reads the file back.
    void methodEvents(bool refusals);
    void indexTimes(bool refusals);
    void refusedArguments(bool refusals);
};

TEST_F(MSWriterTest, WithoutAFileOnlyTheBuildingMembersWork)
{
    // Preset to -1 so the check proves get_IsValid wrote 0.
    LONG v = -1;
    EXPECT_EQ(ms->get_IsValid(&v), S_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ms->get_IsValid(nullptr), E_POINTER);

    Bytes data = packetBytes(1, 2, {{1, 1}});
    MS_ScanEvent event = initialEvent(ms.get());
    MS_ScanIndex index = scanIndex(0.1, 0, 1, 1, 2);
    MS_DataPeak peak{1, 1, 0, 0};
    Text name;
    // Every closure captures by reference, so they share v, name, data, event and index with the
    // checks after the loop.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> needFile = {
        {"Close", [&] { return ms->Close(); }},
        {"GetFileName", [&] { return ms->GetFileName(&name.b); }},
        {"IsError", [&] { return ms->get_IsError(&v); }},
        {"ErrorCode", [&] { return ms->get_ErrorCode(&v); }},
        {"WriteInstID", [&] { return ms->WriteInstID(text(L"a"), nullptr, nullptr, nullptr, nullptr); }},
        {"WriteRunHeaderInfo", [&] { return ms->WriteRunHeaderInfo(1.0, 1.0, nullptr, nullptr); }},
        {"WriteInstData", [&] { return ms->WriteInstData(data.data(), data.size(), MS_PacketTypes_LR_SP_TYPE); }},
        {"WriteTrailerHeader", [&] { return ms->WriteTrailerHeader(); }},
        {"WriteStatusLogHeader", [&] { return ms->WriteStatusLogHeader(); }},
        {"WriteTuneDataHeader", [&] { return ms->WriteTuneDataHeader(); }},
        {"WriteTuneData", [&] { return ms->WriteTuneData(data.data()); }},
        {"WriteStatusLog", [&] { return ms->WriteStatusLog(0.0f, data.data()); }},
        {"WriteTrailer", [&] { return ms->WriteTrailer(data.data()); }},
        {"WriteMethodScanEvents", [&] { return ms->WriteMethodScanEvents(); }},
        {"WriteScanIndex", [&] { return ms->WriteScanIndex(&index, &event); }},
        {"WriteInstData2", [&] { return ms->WriteInstData2(1, &peak); }},
        {"InitializeScanIndex", [&] { return ms->InitializeScanIndex(0, MS_PacketTypes_LR_SP_TYPE); }},
        {"WriteScanIndex2", [&] { return ms->WriteScanIndex2(&index); }},
    };
    // Building needs no file; the writes need one, even with what they
    // write under construction.
    EXPECT_EQ(ms->SetTrailerHeaderNumFields(1), S_OK);
    EXPECT_EQ(ms->SetTrailerHeaderField(0, text(L"x"), MS_DataTypes_LONG, 0), S_OK);
    EXPECT_EQ(ms->SetStatusLogHeaderNumFields(1), S_OK);
    EXPECT_EQ(ms->SetTuneDataHeaderNumFields(1), S_OK);
    EXPECT_EQ(ms->InitMethodScanEvents(), S_OK);
    EXPECT_EQ(ms->SetMethodScanEvent(1, 1, &event), S_OK);
    // The member's name is streamed with a failing check, so the report names the member that did
    // not answer KSRAW_E_MS_NOWRITER.
    for (const auto& [member, call] : needFile)
        EXPECT_EQ(call(), KSRAW_E_MS_NOWRITER) << member;
    // The refused getters wrote nothing: name stays null and v keeps the 0 from get_IsValid.
    EXPECT_EQ(name.b, nullptr);
    EXPECT_EQ(v, 0);
}

TEST_F(MSWriterTest, CreateRefusesNoNameAndAnEmptyOne)
{
    // A null name gives E_POINTER and an empty one E_INVALIDARG; neither leaves the writer valid.
    EXPECT_EQ(ms->Create(nullptr), E_POINTER);
    EXPECT_EQ(ms->Create(text(L"")), E_INVALIDARG);
    LONG v = -1;
    EXPECT_EQ(ms->get_IsValid(&v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST_F(MSWriterTest, ASecondCreateFinishesTheFirstFile)
{
    // Opening a second file through the same object closes the first: first.raw reads back with
    // its one scan.
    ASSERT_EQ(create("first.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    ASSERT_EQ(create("second.raw"), S_OK);
    EXPECT_EQ(scansOf("first.raw"), 1);
    Text name;
    ASSERT_EQ(ms->GetFileName(&name.b), S_OK);
    EXPECT_EQ(name.str(), wpath("second.raw"));
    LONG v = -1;
    EXPECT_EQ(ms->get_IsError(&v), S_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ms->get_ErrorCode(&v), S_OK);
    EXPECT_EQ(v, 0);
    // Close ends the file, so a second Close has no writer to act on.
    EXPECT_EQ(ms->Close(), S_OK);
    EXPECT_EQ(ms->Close(), KSRAW_E_MS_NOWRITER);
    // Nothing was written to it: a finished file without a controller.
    ASSERT_EQ(open(path("second.raw")), kOmbrelDone);
    // Preset to -1 so the check proves the reader wrote 0.
    LONG controllers = -1;
    EXPECT_EQ(reader->GetNumberOfControllers(&controllers), kOmbrelDone);
    EXPECT_EQ(controllers, 0);
}

TEST_F(MSWriterTest, GetFileNameNeedsANullString)
{
    // GetFileName only fills a BSTR that is null on entry.
    ASSERT_EQ(create("n.raw"), S_OK);
    EXPECT_EQ(ms->GetFileName(nullptr), E_POINTER);
    Text held(L"held");
    BSTR before = held.b;
    // A non-null string is refused and left as it was, pointer and text alike, so the caller's
    // string is neither freed nor replaced.
    EXPECT_EQ(ms->GetFileName(&held.b), E_INVALIDARG);
    EXPECT_EQ(held.b, before);
    EXPECT_EQ(held.str(), L"held");
}

TEST_F(MSWriterTest, ReleasingTheWriterFinishesItsFile)
{
    // State left under construction (events started, a trailer header sized) does not keep the
    // release from finishing the file with its two scans.
    ASSERT_EQ(create("released.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    ASSERT_EQ(writeScan(0.6), S_OK);
    ASSERT_EQ(ms->InitMethodScanEvents(), S_OK);  // discarded with the object
    ASSERT_EQ(ms->SetTrailerHeaderNumFields(2), S_OK);
    ms.reset();
    EXPECT_EQ(scansOf("released.raw"), 2);
}

// ---------------------------------------------------------------- run header

TEST_F(MSWriterTest, TheRunTimeIsWrittenOnlyAboveAHundredthOfAMinute)
{
    // Each case pairs a run time with what reads back: only a value strictly above 0.01 is
    // written, so exactly 0.01, NaN and -5 read back as 0, while 0.0100001 and 10 read back
    // unchanged (EXPECT_EQ compares exactly).
    struct Case {
        const char* name;
        double runTime;
        double readBack;
    };
    const Case cases[] = {
        {"exactly 0.01", 0.01, 0.0},
        {"not a number", std::nan(""), 0.0},
        {"negative", -5.0, 0.0},
        {"just above", 0.0100001, 0.0100001},
        {"ten minutes", 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the same name, writing a new file over the one the case before closed.
        ASSERT_EQ(create("rh.raw"), S_OK);
        ASSERT_EQ(ms->WriteRunHeaderInfo(c.runTime, 0.25, text(L"one"), nullptr), S_OK);
        ASSERT_EQ(ms->Close(), S_OK);
        // Asserted because it also opens the file on the reader that the checks below query.
        ASSERT_EQ(scansOf("rh.raw"), 0);
        double d = -1;
        EXPECT_EQ(reader->GetExpectedRunTime(&d), kOmbrelDone);
        EXPECT_EQ(d, c.readBack);
        EXPECT_EQ(reader->GetMassResolution(&d), kOmbrelDone);
        EXPECT_EQ(d, 0.25);
        EXPECT_EQ(readText([&](BSTR* b) { return reader->GetComment1(b); }), L"one");
        // No second comment was given, and it reads back as an empty text.
        EXPECT_EQ(readText([&](BSTR* b) { return reader->GetComment2(b); }), L"");
    }
}

// ---------------------------------------------------------------- headers and events

struct HeaderMembers {
    const char* name;
    HRESULT missing;
    HRESULT (IZylVirMS::*size)(LONG);
    HRESULT (IZylVirMS::*field)(LONG, LPWSTR, MS_DataTypes, LONG);
    HRESULT (IZylVirMS::*write)();
};
const HeaderMembers kHeaders[] = {
    {"trailer", KSRAW_E_NOTRAILERHEADER, &IZylVirMS::SetTrailerHeaderNumFields, &IZylVirMS::SetTrailerHeaderField,
     &IZylVirMS::WriteTrailerHeader},
    {"status log", KSRAW_E_NOSTATUSLOGHEADER, &IZylVirMS::SetStatusLogHeaderNumFields,
     &IZylVirMS::SetStatusLogHeaderField, &IZylVirMS::WriteStatusLogHeader},
    {"tune data", KSRAW_E_NOTUNEHEADER, &IZylVirMS::SetTuneDataHeaderNumFields, &IZylVirMS::SetTuneDataHeaderField,
     &IZylVirMS::WriteTuneDataHeader},
};

TEST_F(MSWriterTest, AHeaderLivesFromItsSizingToItsWrite)
{
    ASSERT_EQ(create("headers.raw"), S_OK);
    IZylVirMS* w = ms.get();
    for (const HeaderMembers& h : kHeaders) {
        SCOPED_TRACE(h.name);
        // Before any sizing there is no header, so field and write answer `missing`, not an
        // argument error.
        EXPECT_EQ((w->*h.field)(0, text(L"x"), MS_DataTypes_LONG, 0), h.missing);
        EXPECT_EQ((w->*h.write)(), h.missing);
        // Sizing to 2 gives items 0 and 1: item 1 is accepted and item 2 is outside.
        ASSERT_EQ((w->*h.size)(2), S_OK);
        EXPECT_EQ((w->*h.field)(1, text(L"x"), MS_DataTypes_LONG, 0), S_OK);
        // Refused: an item outside, a negative precision, no label, a
        // negative or huge size.
        EXPECT_EQ((w->*h.field)(2, text(L"x"), MS_DataTypes_LONG, 0), E_INVALIDARG);
        EXPECT_EQ((w->*h.field)(-1, text(L"x"), MS_DataTypes_LONG, 0), E_INVALIDARG);
        EXPECT_EQ((w->*h.field)(0, text(L"x"), MS_DataTypes_CHAR_STRING, -1), E_INVALIDARG);
        EXPECT_EQ((w->*h.field)(0, nullptr, MS_DataTypes_LONG, 0), E_POINTER);
        EXPECT_EQ((w->*h.size)(-1), E_INVALIDARG);
        // One past kMaxHeaderItems is refused; the limit itself is not tried here.
        EXPECT_EQ((w->*h.size)(CZylVirMS::kMaxHeaderItems + 1), E_INVALIDARG);
        // A successful write ends the header: field and write answer `missing` again until the
        // next sizing.
        ASSERT_EQ((w->*h.write)(), S_OK);
        EXPECT_EQ((w->*h.field)(0, text(L"x"), MS_DataTypes_LONG, 0), h.missing);
        EXPECT_EQ((w->*h.write)(), h.missing);
        // Sizing to 0 makes a new empty header.
        ASSERT_EQ((w->*h.size)(0), S_OK);
        // With no items even index 0 is outside, so the answer is E_INVALIDARG rather than
        // `missing`.
        EXPECT_EQ((w->*h.field)(0, text(L"x"), MS_DataTypes_LONG, 0), E_INVALIDARG);
    }
}

void MSWriterTestRuns::methodEvents(bool refusals)
{
    // With refusals, events are set and written before they are started (KSRAW_E_NOSCANEVENTS), a
    // null event is passed and the events are written twice; any of these spoils the file.
    ASSERT_EQ(create("events.raw"), S_OK);
    MS_ScanEvent event = initialEvent(ms.get());
    if (refusals) {
        EXPECT_EQ(ms->SetMethodScanEvent(1, 2, &event), KSRAW_E_NOSCANEVENTS);
        EXPECT_EQ(ms->WriteMethodScanEvents(), KSRAW_E_NOSCANEVENTS);
    }
    ASSERT_EQ(ms->InitMethodScanEvents(), S_OK);
    if (refusals) {
        EXPECT_EQ(ms->SetMethodScanEvent(1, 2, nullptr), E_POINTER);
    }
    event.eMSOrder = MS_ms2;
    // Sets the event under the key made from 1 and 2.
    ASSERT_EQ(ms->SetMethodScanEvent(1, 2, &event), S_OK);
    // The low 16 bits of each number make the key: the same key again.
    event.eMSOrder = MS_ms3;
    // 0x10001 keeps 1 and 0x70002 keeps 2, so this replaces the ms2 event set just before.
    ASSERT_EQ(ms->SetMethodScanEvent(0x10001, 0x70002, &event), S_OK);
    event.eMSOrder = MS_ms4;
    // -1 keeps 0xFFFF and 0 keeps 0, a second key.
    ASSERT_EQ(ms->SetMethodScanEvent(-1, 0, &event), S_OK);
    // Writing ends the events; a second write finds none under construction.
    ASSERT_EQ(ms->WriteMethodScanEvents(), S_OK);
    if (refusals) {
        EXPECT_EQ(ms->WriteMethodScanEvents(), KSRAW_E_NOSCANEVENTS);
    }
    if (refusals) {
        // A refused member spoils the file: Close answers E_FAIL and nothing is left at the name.
        EXPECT_EQ(ms->Close(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(path("events.raw")));
        return;
    }
    ASSERT_EQ(ms->Close(), S_OK);

    // Read back through the file classes rather than the reader, to see the keys as stored.
    const CRawfile raw(wpath("events.raw"));
    ASSERT_FALSE(raw.IsError());
    const auto& events = static_cast<const CVirtualMS&>(raw.Controller(0)).GetMethodScanEvents().Events();
    // Three sets made two keys because the second replaced the first.
    ASSERT_EQ(events.size(), 2u);
    // The stored key puts the second number's low 16 bits above the first's: (2 << 16) | 1 =
    // 131073, and (0 << 16) | 0xFFFF = 0xFFFF.
    ASSERT_EQ(events.count(131073u), 1u);
    // Order 3 shows the later event replaced the earlier ms2 one under the same key.
    EXPECT_EQ(events.at(131073u).MSOrder(), 3);
    ASSERT_EQ(events.count(0xFFFFu), 1u);
    EXPECT_EQ(events.at(0xFFFFu).MSOrder(), 4);
}

// Written with refusals among the writes, the file is spoilt and never
// put at its name; written without them, it reads back.
TEST_F(MSWriterTestRuns, MethodEventsLiveFromTheirStartToTheirWrite)
{
    // The refusal run leaves nothing at events.raw, so the run after it reads back only its own
    // file.
    methodEvents(true);
    methodEvents(false);
}

TEST_F(MSWriterTest, InitializeScanEventWritesTheDefaults)
{
    // Needs no file: the defaults are written without any Create.
    EXPECT_EQ(ms->InitializeScanEvent(nullptr), E_POINTER);
    MS_ScanEvent e;
    // Filled with 0x5A so any field the call leaves alone keeps that pattern.
    std::memset(&e, 0x5A, sizeof e);
    ASSERT_EQ(ms->InitializeScanEvent(&e), S_OK);
    EXPECT_EQ(e.bIsValid, 1);
    EXPECT_EQ(e.eScanType, MS_AcceptAnyScanType);
    EXPECT_EQ(e.nlScanTypeIndex, -1);
    EXPECT_EQ(e.nNumMassRanges, 0);
    // The checks reach the high ends of the two valid-flag arrays, at index 9 and 49.
    EXPECT_EQ(e.arrPrecursorEnergiesValid[9], 0);
    EXPECT_EQ(e.arrSourceFragmentationEnergiesValid[49], 0);
    // A twin filled the same way shows the mass ranges and precursor masses are left as they were,
    // not cleared.
    MS_ScanEvent untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_EQ(std::memcmp(e.arrMassRanges, untouched.arrMassRanges, sizeof e.arrMassRanges), 0);
    EXPECT_EQ(std::memcmp(e.arrPrecursorMasses, untouched.arrPrecursorMasses, sizeof e.arrPrecursorMasses), 0);
}

// ---------------------------------------------------------------- refused arguments

void MSWriterTestRuns::refusedArguments(bool refusals)
{
    // One scan, a written one-field trailer header and started events, so the refused calls below
    // fail on their arguments rather than on missing state.
    ASSERT_EQ(create("refused.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    ASSERT_EQ(ms->SetTrailerHeaderNumFields(1), S_OK);
    ASSERT_EQ(ms->SetTrailerHeaderField(0, text(L"n"), MS_DataTypes_LONG, 0), S_OK);
    ASSERT_EQ(ms->WriteTrailerHeader(), S_OK);
    ASSERT_EQ(ms->InitMethodScanEvents(), S_OK);

    MS_ScanIndex index = scanIndex(1.0, 0, 1, 1, 2);
    MS_DataPeak peak{1, 150, 0, 0};
    Bytes data = packetBytes(1, 2, {{1, 1}});
    // The lambdas passed in capture nothing, so they convert to the plain function pointer
    // `change` takes; each gives a default event with one field changed.
    auto withEvent = [&](void (*change)(MS_ScanEvent&)) {
        MS_ScanEvent e = initialEvent(ms.get());
        change(e);
        return e;
    };
    // Counts one past what is accepted (51 mass ranges, 11 precursors, 51 fragmentation values)
    // and one below zero.
    MS_ScanEvent ranges51 = withEvent([](MS_ScanEvent& e) { e.nNumMassRanges = 51; });
    MS_ScanEvent rangesNegative = withEvent([](MS_ScanEvent& e) { e.nNumMassRanges = -1; });
    MS_ScanEvent precursors11 = withEvent([](MS_ScanEvent& e) { e.nNumPrecursorMasses = 11; });
    MS_ScanEvent fragments51 = withEvent([](MS_ScanEvent& e) { e.nNumSourceFragmentationEnergies = 51; });
    MS_ScanEvent good = initialEvent(ms.get());
    MS_ScanIndex negativePackets = index;
    negativePackets.nNumberPackets = -1;

    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // Each call pairs with the code it must answer; every count, size and position is out of range
    // by one, or a pointer is missing.
    const Case cases[] = {
        {"data size negative", [&] { return ms->WriteInstData(data.data(), -1, MS_PacketTypes_LR_SP_TYPE); },
         E_INVALIDARG},
        {"data missing", [&] { return ms->WriteInstData(nullptr, 8, MS_PacketTypes_LR_SP_TYPE); }, E_POINTER},
        {"peak count negative", [&] { return ms->WriteInstData2(-1, &peak); }, E_INVALIDARG},
        {"peak count beyond a file",
         [&] { return ms->WriteInstData2(CZylVirMS::kMaxPeaksPerWrite + 1, &peak); }, E_INVALIDARG},
        {"peaks missing", [&] { return ms->WriteInstData2(2, nullptr); }, E_POINTER},
        {"trailer missing", [&] { return ms->WriteTrailer(nullptr); }, E_POINTER},
        {"status record missing", [&] { return ms->WriteStatusLog(0.0f, nullptr); }, E_POINTER},
        {"tune record missing", [&] { return ms->WriteTuneData(nullptr); }, E_POINTER},
        {"index missing", [&] { return ms->WriteScanIndex(nullptr, &good); }, E_POINTER},
        {"event missing", [&] { return ms->WriteScanIndex(&index, nullptr); }, E_POINTER},
        {"index missing (2)", [&] { return ms->WriteScanIndex2(nullptr); }, E_POINTER},
        {"packet count negative", [&] { return ms->WriteScanIndex2(&negativePackets); }, E_INVALIDARG},
        {"51 mass ranges", [&] { return ms->WriteScanIndex(&index, &ranges51); }, E_INVALIDARG},
        {"-1 mass ranges", [&] { return ms->SetMethodScanEvent(1, 1, &rangesNegative); }, E_INVALIDARG},
        {"11 precursors", [&] { return ms->SetMethodScanEvent(1, 1, &precursors11); }, E_INVALIDARG},
        {"51 fragmentation values", [&] { return ms->WriteScanIndex(&index, &fragments51); }, E_INVALIDARG},
        {"index position negative", [&] { return ms->InitializeScanIndex(-1, MS_PacketTypes_LR_SP_TYPE); },
         E_INVALIDARG},
        {"index position beyond the entries",
         [&] { return ms->InitializeScanIndex(2, MS_PacketTypes_LR_SP_TYPE); }, E_INVALIDARG},
    };
    // Only the refusal run makes these calls, since any one of them spoils the file.
    if (refusals) {
        for (const Case& c : cases)
            EXPECT_EQ(c.call(), c.expected) << c.name;
    }

    // What stays valid: an empty data write, the position after the last
    // entry, signed index fields and the MS orders -1 to -3.
    EXPECT_EQ(ms->InitializeScanIndex(1, MS_PacketTypes_LR_SP_TYPE), S_OK);
    // A null pointer with size 0 is an accepted empty write.
    EXPECT_EQ(ms->WriteInstData(nullptr, 0, MS_PacketTypes_LR_SP_TYPE), S_OK);
    MS_ScanIndex signedFields = index;
    // Negative values in the trailer offset and scan type index are accepted.
    signedFields.nTrailerOffset = -1;
    signedFields.nScanTypeIndex = -7;
    // MS order -3 is accepted in the event written with the index.
    MS_ScanEvent parent = withEvent([](MS_ScanEvent& e) { e.eMSOrder = MS_MSOrder(-3); });
    EXPECT_EQ(ms->WriteScanIndex(&signedFields, &parent), S_OK);
    if (refusals) {
        EXPECT_EQ(ms->Close(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(path("refused.raw")));
        return;
    }
    ASSERT_EQ(ms->Close(), S_OK);

    // Two scans: the one from writeScan and the entry written with signedFields.
    ASSERT_EQ(scansOf("refused.raw"), 2);
    // Scan 2 is the entry written with the -3 order event; its filter text reads back as given.
    EXPECT_EQ(readText([&](BSTR* b) { return reader->GetFilterForScanNum(2, b); }), L"- c Full par");
    LONG n = -1;
    // The trailer header was written, but no trailer records were, so the count is 0.
    EXPECT_EQ(reader->GetNumTrailerExtra(&n), kOmbrelDone);
    EXPECT_EQ(n, 0);
}

// Written with refusals among the writes, the file is spoilt and never
// put at its name; written without them, it reads back.
TEST_F(MSWriterTestRuns, IndexesCountsAndPointersOutsideAreRefusedAndWriteNothing)
{
    refusedArguments(true);
    refusedArguments(false);
}

void MSWriterTestRuns::indexTimes(bool refusals)
{
    // An entry's time must not go back before the last entry's and must not be NaN.
    ASSERT_EQ(create("times.raw"), S_OK);
    ASSERT_EQ(writeScan(1.0), S_OK);
    if (refusals) {
        // The data of this scan is written first; the index at 0.5, before 1.0, is what fails.
        EXPECT_EQ(writeScan(0.5), E_FAIL);  // before the scan before it
    }
    MS_ScanIndex nan = scanIndex(std::nan(""), 0, 1, 1, 2);
    if (refusals) {
        EXPECT_EQ(ms->WriteScanIndex2(&nan), E_FAIL);
    }
    MS_ScanIndex later = scanIndex(2.0, 0, 1, 1, 2);
    // 2.0 follows 1.0 and is accepted.
    EXPECT_EQ(ms->WriteScanIndex2(&later), S_OK);
    // The refused entries moved nothing: the position after the two is 2.
    if (refusals) {
        // Two entries (1.0 and 2.0) make 2 the position after the last, so 3 is outside.
        EXPECT_EQ(ms->InitializeScanIndex(3, MS_PacketTypes_LR_SP_TYPE), E_INVALIDARG);
    }
    EXPECT_EQ(ms->InitializeScanIndex(2, MS_PacketTypes_LR_SP_TYPE), S_OK);
    if (refusals) {
        EXPECT_EQ(ms->Close(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(path("times.raw")));
        return;
    }
    ASSERT_EQ(ms->Close(), S_OK);
    EXPECT_EQ(scansOf("times.raw"), 2);
}

// Written with refusals among the writes, the file is spoilt and never
// put at its name; written without them, it reads back.
TEST_F(MSWriterTestRuns, AnIndexTheScansCannotTakeIsAFailure)
{
    indexTimes(true);
    indexTimes(false);
}

// ---------------------------------------------------------------- files the engine cannot make

TEST_F(MSWriterTest, AFileThatCannotBeMadeIsTheWritersErrorState)
{
    // A folder and a FIFO at a name give two targets the engine cannot make a file at, besides a
    // name in a missing folder.
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string target;
        LONG code;
    };
    const Case cases[] = {
        {"a missing folder", "missing/x.raw", kErrCannotOpen},
        {"a folder", "folder", kErrCannotOpen},
        {"a FIFO", "fifo", kErrNotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Create still answers S_OK; the failure is reported by the valid writer's error state and
        // code.
        ASSERT_EQ(create(c.target), S_OK);
        LONG v = -1;
        EXPECT_EQ(ms->get_IsValid(&v), S_OK);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(ms->get_IsError(&v), S_OK);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(ms->get_ErrorCode(&v), S_OK);
        EXPECT_EQ(v, c.code);
        // Every write fails while the writer is in its error state.
        EXPECT_EQ(ms->WriteInstID(text(L"a"), nullptr, nullptr, nullptr, nullptr), E_FAIL);
        EXPECT_EQ(writeScan(0.5), E_FAIL);
        // Close answers E_FAIL and leaves no writer, so get_IsValid reads 0 and the next case
        // starts fresh.
        EXPECT_EQ(ms->Close(), E_FAIL);  // no file was finished
        EXPECT_EQ(ms->get_IsValid(&v), S_OK);
        EXPECT_EQ(v, 0);
    }
    struct stat st {};
    // The comma runs stat before st_mode is read; the checks show the folder and the FIFO stay as
    // they were.
    EXPECT_TRUE(S_ISDIR((stat(path("folder").c_str(), &st), st.st_mode)));
    EXPECT_TRUE(S_ISFIFO((stat(path("fifo").c_str(), &st), st.st_mode)));
}

// A name as long as a name may be (255 bytes) is written: the working
// file beside it takes a shorter name of its own.
TEST_F(MSWriterTest, TheLongestNameIsWritten)
{
    // 251 characters and ".raw" make 255 bytes.
    const std::string name = std::string(251, 'n') + ".raw";
    // A file already at the name is written over: it reads back with one scan after the Close.
    ks::test::writeFile(path(name), "earlier");
    ASSERT_EQ(create(name), S_OK);
    LONG v = -1;
    EXPECT_EQ(ms->get_IsError(&v), S_OK);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(writeScan(0.5), S_OK);
    EXPECT_EQ(ms->Close(), S_OK);
    EXPECT_EQ(scansOf(name), 1);
}

// ---------------------------------------------------------------- engine failures

TEST_F(MSWriterTest, AnEngineFailureIsEFailAndTheWriterGoesOnToNoFile)
{
    MS_ScanEvent event = initialEvent(ms.get());
    MS_ScanIndex index = scanIndex(0.5, 0, 1, 1, 2);
    MS_DataPeak peak{1, 150, 0, 0};
    // Packet bytes around 150, matching the peak at 150.
    Bytes data = packetBytes(149, 151, {{150, 1}});
    Bytes record;
    // One 32-bit value, fitting the one LONG field each header below is given.
    record.i32(7);
    Text name;
    LONG v = 0;
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    };
    // Each case names the engine operation the hook fails next and the member that reaches it;
    // WriteInstData appears twice because both data members reach that operation, and
    // WriteRunHeaderInfo three times, with a run time of 0.0 when its target is not the run time,
    // since 0.0 is not above 0.01 and is never written.
    const Case cases[] = {
        {"WriteInstIDData", [&] { return ms->WriteInstID(text(L"a"), nullptr, nullptr, nullptr, nullptr); }},
        {"WriteInstExpectedRunTime", [&] { return ms->WriteRunHeaderInfo(5.0, 1.0, nullptr, nullptr); }},
        {"WriteInstMassResolution", [&] { return ms->WriteRunHeaderInfo(0.0, 1.0, nullptr, nullptr); }},
        {"WriteInstComment", [&] { return ms->WriteRunHeaderInfo(0.0, 1.0, text(L"c"), nullptr); }},
        {"WriteInstData", [&] { return ms->WriteInstData(data.data(), data.size(), MS_PacketTypes_LR_SP_TYPE); }},
        {"WriteInstData", [&] { return ms->WriteInstData2(1, &peak); }},
        {"WriteTrailerExtraData", [&] { return ms->WriteTrailer(record.data()); }},
        {"WriteStatusLog", [&] { return ms->WriteStatusLog(0.5f, record.data()); }},
        {"WriteTuneData", [&] { return ms->WriteTuneData(record.data()); }},
        {"Insert", [&] { return ms->SetMethodScanEvent(1, 1, &event); }},
        {"WriteScanEventData", [&] { return ms->WriteMethodScanEvents(); }},
        {"InitializeScanIndex", [&] { return ms->InitializeScanIndex(0, MS_PacketTypes_LR_SP_TYPE); }},
        {"WriteInstScanIndex", [&] { return ms->WriteScanIndex(&index, &event); }},
        {"IsError", [&] { return ms->get_IsError(&v); }},
        {"GetErrorCode", [&] { return ms->get_ErrorCode(&v); }},
    };
    ASSERT_EQ(create("failures.raw"), S_OK);
    // Each header gets one LONG field and is written, so the trailer, status log and tune records
    // of one value are taken.
    for (const HeaderMembers& h : kHeaders) {
        IZylVirMS* w = ms.get();
        ASSERT_EQ((w->*h.size)(1), S_OK);
        ASSERT_EQ((w->*h.field)(0, text(L"n"), MS_DataTypes_LONG, 0), S_OK);
        ASSERT_EQ((w->*h.write)(), S_OK);
    }
    // Events are started so the Insert and WriteScanEventData cases have events under
    // construction.
    ASSERT_EQ(ms->InitMethodScanEvents(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Only the next call of that operation fails.
        testhook::FailNextCall(c.operation);
        EXPECT_EQ(c.call(), E_FAIL);
        // No failure is left pending, so the member's call really reached the named operation.
        EXPECT_EQ(testhook::PendingInjectedFailures(), 0);
        EXPECT_EQ(c.call(), S_OK);  // the state the failure left lets the call succeed
        // A successful WriteMethodScanEvents ends the events, so they are started again to keep
        // the writer's state as before the case.
        if (std::string(c.operation) == "WriteScanEventData") {
            ASSERT_EQ(ms->InitMethodScanEvents(), S_OK);
        }
    }
    // A file of which members failed is never put at its name.
    EXPECT_EQ(ms->Close(), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path("failures.raw")));
}

// Over a finished file, a writer of which any member answered a failure
// (the engine's refusal, an argument, a missing header or events) closes
// with E_FAIL and leaves the earlier file byte for byte, with nothing
// beside it, whatever it wrote after. Before, Close put the file written
// so far in its place.
TEST_F(MSWriterTest, AFailedMemberKeepsTheEarlierFile)
{
    // The earlier file: two scans, closed without failures; its bytes are kept to compare with
    // after each case.
    ASSERT_EQ(create("kept.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    ASSERT_EQ(writeScan(1.0), S_OK);
    ASSERT_EQ(ms->Close(), S_OK);
    const std::string earlier = ks::test::readFile(path("kept.raw"));
    ASSERT_FALSE(earlier.empty());
    MS_DataPeak peak{1, 150, 0, 0};
    Bytes record;
    record.i32(7);
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the engine's refusal", [&] {
             testhook::FailNextCall("WriteInstData");
             return ms->WriteInstData2(1, &peak);
         }, E_FAIL},
        {"a time before the last scan's", [&] { return writeScan(0.1); }, E_FAIL},
        {"a count outside", [&] { return ms->WriteInstData2(-1, &peak); }, E_INVALIDARG},
        {"no record", [&] { return ms->WriteTrailer(nullptr); }, E_POINTER},
        {"no header being built", [&] { return ms->WriteStatusLogHeader(); }, KSRAW_E_NOSTATUSLOGHEADER},
        {"no events being built", [&] { return ms->WriteMethodScanEvents(); }, KSRAW_E_NOSCANEVENTS},
        {"a header field outside", [&] {
             // Sized to one item, so item 3 is outside.
             ms->SetTuneDataHeaderNumFields(1);
             return ms->SetTuneDataHeaderField(3, text(L"x"), MS_DataTypes_LONG, 0);
         }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes over the earlier file with a writer whose one member then fails.
        ASSERT_EQ(create("kept.raw"), S_OK);
        ASSERT_EQ(writeScan(0.5), S_OK);
        EXPECT_EQ(c.call(), c.expected);
        // Later writes still succeed after the failure, yet the file is spoilt.
        ASSERT_EQ(writeScan(2.0), S_OK);  // the writer goes on
        EXPECT_EQ(ms->Close(), E_FAIL);
        // The earlier file stays byte for byte.
        EXPECT_EQ(ks::test::readFile(path("kept.raw")), earlier);
        // The folder holds exactly these four names, so no working file is left beside kept.raw.
        EXPECT_EQ(ks::listFolderNoCase(ks::test::tempDir() + "/"), (std::vector<std::string>{"config", "kept.raw",
                                                                                            "registry", "tmp"}));
        // The next file of the writer starts clean.
        ASSERT_EQ(create("next.raw"), S_OK);
        ASSERT_EQ(writeScan(0.5), S_OK);
        EXPECT_EQ(ms->Close(), S_OK);
        EXPECT_EQ(scansOf("next.raw"), 1);
        // Removed so that the listing above again finds only the four names in the next case.
        std::filesystem::remove(path("next.raw"));
    }
}

// A write that would take the file past what a raw file may hold (the
// limit brought down to 64 KiB for the test): the member fails, the
// writer's error state says the file is too large (10), every later write
// fails and Close leaves the earlier file. Before, the engine refused the
// write alone and Close put a file cut at the limit in the earlier one's
// place.
TEST_F(MSWriterTest, AFilePastTheSizeLimitKeepsTheEarlierFile)
{
    // The earlier file has one scan; its bytes are kept to compare with after the failed file.
    ASSERT_EQ(create("big.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    ASSERT_EQ(ms->Close(), S_OK);
    const std::string earlier = ks::test::readFile(path("big.raw"));
    // From here the writer refuses to grow a file past 64 KiB.
    testhook::SetWriterSizeLimit(64 * 1024);
    ASSERT_EQ(create("big.raw"), S_OK);
    HRESULT hr = S_OK;
    int scans = 0;
    // Times 0, 0.01, 0.02 and on keep rising; the loop stops at the first failure, and because
    // ++scans runs after the failing write, scans counts every attempt, the failed one included.
    for (; scans < 10000 && SUCCEEDED(hr); ++scans)
        hr = writeScan(0.01 * scans);
    // Set to 0 right after the loop, ahead of the checks.
    testhook::SetWriterSizeLimit(0);
    EXPECT_EQ(hr, E_FAIL);
    // Over 100 scans fit, so the failure comes from the size, not from the first write.
    EXPECT_GT(scans, 100);
    LONG v = -1;
    EXPECT_EQ(ms->get_IsError(&v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ms->get_ErrorCode(&v), S_OK);
    EXPECT_EQ(v, kErrTooLarge);
    // 1000 follows every earlier time, so this fails only because of the error state.
    EXPECT_EQ(writeScan(1000.0), E_FAIL);
    EXPECT_EQ(ms->Close(), E_FAIL);
    EXPECT_EQ(ks::test::readFile(path("big.raw")), earlier);
    EXPECT_EQ(scansOf("big.raw"), 1);
}

TEST_F(MSWriterTest, AHeaderTheEngineFailedToWriteStaysUnderConstruction)
{
    ASSERT_EQ(create("header-failure.raw"), S_OK);
    for (const HeaderMembers& h : kHeaders) {
        SCOPED_TRACE(h.name);
        IZylVirMS* w = ms.get();
        ASSERT_EQ((w->*h.size)(1), S_OK);
        ASSERT_EQ((w->*h.field)(0, text(L"n"), MS_DataTypes_LONG, 0), S_OK);
        // The hook's operation name is built from which header this is, told apart by its
        // `missing` code: "WriteTrailerHeader", "WriteStatusLogHeader" or "WriteTuneDataHeader".
        testhook::FailNextCall(std::string("Write") +
                               (h.missing == KSRAW_E_NOTRAILERHEADER     ? "TrailerHeader"
                                : h.missing == KSRAW_E_NOSTATUSLOGHEADER ? "StatusLogHeader"
                                                                         : "TuneDataHeader"));
        EXPECT_EQ((w->*h.write)(), E_FAIL);
        // After the failed write the header is still under construction: a field is accepted and
        // the next write succeeds.
        EXPECT_EQ((w->*h.field)(0, text(L"m"), MS_DataTypes_LONG, 0), S_OK);
        EXPECT_EQ((w->*h.write)(), S_OK);
    }
}

TEST_F(MSWriterTest, CreateAnswersAnEngineFailureApartFromAFailedAllocation)
{
    // A failure in the engine's writer answers E_FAIL, a failed allocation KSRAW_E_MS_WRITERALLOC;
    // neither leaves a valid writer.
    testhook::FailNextCall("CVirtualMSWriter");
    EXPECT_EQ(create("c.raw"), E_FAIL);
    testhook::FailNextAllocation("CVirtualMSWriter");
    EXPECT_EQ(create("c.raw"), KSRAW_E_MS_WRITERALLOC);
    LONG v = -1;
    EXPECT_EQ(ms->get_IsValid(&v), S_OK);
    EXPECT_EQ(v, 0);
    // An open file is closed first, whatever the new one gives.
    ASSERT_EQ(create("open.raw"), S_OK);
    testhook::FailNextAllocation("CVirtualMSWriter");
    EXPECT_EQ(create("c.raw"), KSRAW_E_MS_WRITERALLOC);
    // open.raw was finished and opens; c.raw was never made.
    EXPECT_EQ(open(path("open.raw")), kOmbrelDone);
    EXPECT_NE(open(path("c.raw")), kOmbrelDone);
}

TEST_F(MSWriterTest, CloseThatFailsKeepsTheFileForTheNextClose)
{
    ASSERT_EQ(create("finish.raw"), S_OK);
    ASSERT_EQ(writeScan(0.5), S_OK);
    // Only the finishing step of the Close fails.
    testhook::FailNextCall("Finish");
    EXPECT_EQ(ms->Close(), E_FAIL);
    LONG v = -1;
    EXPECT_EQ(ms->get_IsValid(&v), S_OK);
    // The failed Close keeps the writer, and the file is not yet at its name; the next Close
    // finishes it with its one scan.
    EXPECT_EQ(v, 1);
    EXPECT_NE(open(path("finish.raw")), kOmbrelDone);
    EXPECT_EQ(ms->Close(), S_OK);
    EXPECT_EQ(scansOf("finish.raw"), 1);
}

// ---------------------------------------------------------------- the UV writer

class UVWriterTest : public MSWriterTest {
protected:
    // MSWriterTest::SetUp also makes the MS writer, so both objects exist in these tests.
    void SetUp() override
    {
        MSWriterTest::SetUp();
        uv = createByProgId<IZylVirUV>(L"Ombrel2.ZylVirUV");
        ASSERT_TRUE(uv);
    }
    HRESULT createUV(const std::string& name)
    {
        std::wstring p = wpath(name);
        return uv->Create(p.data());
    }
    ks::ComPtr<IZylVirUV> uv;
};

class UVWriterTestRuns : public UVWriterTest {
protected:
    void labels(bool refusals);
    void readings(bool refusals);
};

TEST_F(UVWriterTest, WithoutAFileEveryMemberButIsValidAnswersNoWriter)
{
    // Preset to -1 so the check proves get_IsValid wrote 0.
    LONG v = -1;
    EXPECT_EQ(uv->get_IsValid(&v), S_OK);
    EXPECT_EQ(v, 0);
    Bytes readings;
    // One 8-byte reading, matching the size 8 and count 1 passed below.
    readings.f64(1);
    MS_UVScanIndex index{MS_PacketTypes_CHANNEL_UV_TYPE, 1, 0.0, 1.0};
    Text name;
    EXPECT_EQ(uv->Close(), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->GetFileName(&name.b), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->get_IsError(&v), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->get_ErrorCode(&v), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->WriteErrorLog(0.0f, text(L"e")), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->WriteInstID(text(L"a"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->WriteRunHeaderInfo(1.0), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->WriteInstData(readings.data(), 8, MS_PacketTypes_CHANNEL_UV_TYPE, 1), KSRAW_E_UV_NOWRITER);
    EXPECT_EQ(uv->WriteScanIndex(&index), KSRAW_E_UV_NOWRITER);
    // Create's argument checks answer as they do for the MS writer, with no file open.
    EXPECT_EQ(uv->Create(nullptr), E_POINTER);
    EXPECT_EQ(uv->Create(text(L"")), E_INVALIDARG);
}

void UVWriterTestRuns::labels(bool refusals)
{
    ASSERT_EQ(createUV("labels.raw"), S_OK);
    if (refusals) {
        // A null or empty error text is refused; either refusal spoils the file.
        EXPECT_EQ(uv->WriteErrorLog(0.5f, nullptr), E_POINTER);
        EXPECT_EQ(uv->WriteErrorLog(0.5f, text(L"")), E_INVALIDARG);
    }
    // Only label 2 given: a list of one holding its text.
    ASSERT_EQ(uv->WriteInstID(nullptr, nullptr, nullptr, nullptr, nullptr, text(L"second"), text(L""), nullptr),
              S_OK);
    ASSERT_EQ(uv->WriteRunHeaderInfo(5.0), S_OK);
    // Replaces the 5.0 just written: the run time reads back as 0.
    ASSERT_EQ(uv->WriteRunHeaderInfo(0.0), S_OK);  // written as given
    if (refusals) {
        EXPECT_EQ(uv->Close(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(path("labels.raw")));
        return;
    }
    ASSERT_EQ(uv->Close(), S_OK);
    // Zero scans; the call also opens the file on the reader for the checks below.
    ASSERT_EQ(scansOf("labels.raw", kOmbrelUV), 0);
    LONG n = -1;
    // No error log entry was written in this run.
    EXPECT_EQ(reader->GetNumErrorLog(&n), kOmbrelDone);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(reader->GetInstNumChannelLabels(&n), kOmbrelDone);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(readText([&](BSTR* b) { return reader->GetInstChannelLabel(0, b); }), L"second");
    double d = -1;
    EXPECT_EQ(reader->GetExpectedRunTime(&d), kOmbrelDone);
    EXPECT_EQ(d, 0.0);
}

// Written with refusals among the writes, the file is spoilt and never
// put at its name; written without them, it reads back.
TEST_F(UVWriterTestRuns, ErrorLogTextsAndChannelLabels)
{
    labels(true);
    labels(false);
}

void UVWriterTestRuns::readings(bool refusals)
{
    ASSERT_EQ(createUV("readings.raw"), S_OK);
    Bytes two;
    // Two 8-byte readings make 16 bytes.
    two.f64(1).f64(2);
    MS_UVScanIndex index{MS_PacketTypes_CHANNEL_UV_TYPE, 2, 0.0, 3.0};
    MS_UVScanIndex negative{MS_PacketTypes_CHANNEL_UV_TYPE, -1, 0.0, 3.0};
    if (refusals) {
        // Count 3 needs 24 bytes and 2 needs 16, so 16 bytes for 3 and 12 for 2 are refused;
        // negative counts or sizes and a null pointer get argument codes, and a packet type the
        // engine does not take answers E_FAIL.
        EXPECT_EQ(uv->WriteInstData(two.data(), 16, MS_PacketTypes_CHANNEL_UV_TYPE, 3), E_FAIL);
        EXPECT_EQ(uv->WriteInstData(two.data(), 12, MS_PacketTypes_CHANNEL_UV_TYPE, 2), E_FAIL);
        EXPECT_EQ(uv->WriteInstData(two.data(), 16, MS_PacketTypes_CHANNEL_UV_TYPE, -2), E_INVALIDARG);
        EXPECT_EQ(uv->WriteInstData(two.data(), -16, MS_PacketTypes_CHANNEL_UV_TYPE, 2), E_INVALIDARG);
        EXPECT_EQ(uv->WriteInstData(nullptr, 16, MS_PacketTypes_CHANNEL_UV_TYPE, 2), E_POINTER);
        EXPECT_EQ(uv->WriteInstData(two.data(), 16, MS_PacketTypes_LR_SP_TYPE, 2), E_FAIL);  // the engine's refusal
        EXPECT_EQ(uv->WriteScanIndex(nullptr), E_POINTER);
        // An index with a count of -1 is refused.
        EXPECT_EQ(uv->WriteScanIndex(&negative), E_INVALIDARG);
    }
    // Two readings in 16 bytes fit their count.
    ASSERT_EQ(uv->WriteInstData(two.data(), 16, MS_PacketTypes_CHANNEL_UV_TYPE, 2), S_OK);
    ASSERT_EQ(uv->WriteScanIndex(&index), S_OK);
    index.dStartTime = -1.0;
    if (refusals) {
        // -1.0 comes before the 0.0 of the entry written just before.
        EXPECT_EQ(uv->WriteScanIndex(&index), E_FAIL);  // before the scan before it
    }
    if (refusals) {
        EXPECT_EQ(uv->Close(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(path("readings.raw")));
        return;
    }
    ASSERT_EQ(uv->Close(), S_OK);
    // One scan: the entry at 0.0.
    EXPECT_EQ(scansOf("readings.raw", kOmbrelUV), 1);
}

// Written with refusals among the writes, the file is spoilt and never
// put at its name; written without them, it reads back.
TEST_F(UVWriterTestRuns, ReadingsThatDoNotFitTheirCountAreRefused)
{
    readings(true);
    readings(false);
}

TEST_F(UVWriterTest, EngineFailuresAndAllocation)
{
    // As for the MS writer, a failed allocation and an engine failure answer different codes.
    testhook::FailNextAllocation("CVirtualUVWriter");
    EXPECT_EQ(createUV("u.raw"), KSRAW_E_UV_WRITERALLOC);
    testhook::FailNextCall("CVirtualUVWriter");
    EXPECT_EQ(createUV("u.raw"), E_FAIL);
    ASSERT_EQ(createUV("u.raw"), S_OK);
    Bytes one;
    one.f64(1);
    MS_UVScanIndex index{MS_PacketTypes_CHANNEL_UV_TYPE, 1, 0.0, 1.0};
    const std::pair<const char*, std::function<HRESULT()>> cases[] = {
        {"WriteErrorLog", [&] { return uv->WriteErrorLog(0.5f, text(L"e")); }},
        {"WriteInstIDData",
         [&] { return uv->WriteInstID(text(L"a"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"WriteInstExpectedRunTime", [&] { return uv->WriteRunHeaderInfo(1.0); }},
        {"WriteInstData", [&] { return uv->WriteInstData(one.data(), 8, MS_PacketTypes_CHANNEL_UV_TYPE, 1); }},
        {"WriteInstScanIndex", [&] { return uv->WriteScanIndex(&index); }},
    };
    // Each operation fails once through the hook, and the same call then succeeds.
    for (const auto& [operation, call] : cases) {
        SCOPED_TRACE(operation);
        testhook::FailNextCall(operation);
        EXPECT_EQ(call(), E_FAIL);
        EXPECT_EQ(call(), S_OK);
    }
    // A file of which members failed is never put at its name.
    EXPECT_EQ(uv->Close(), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path("u.raw")));
}

// ---------------------------------------------------------------- registration

class WriterRegistration : public WriterTest {};

TEST_F(WriterRegistration, NamesBothClassesWithTheTypeLibrary)
{
    // Dumps the registered classes as text; a failing exit code shows the tool's error output.
    const auto dump = ks::test::run({std::string(KS_BIN_DIR) + "/ksreg", "dump", "HKCR"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string& out = dump.out;
    // Both classes point to the same type library entry.
    const std::string lib = "@=sz:\"{5FE970A2-29C3-11D3-811D-00104B304896}\\0\"\n";
    for (const auto& [name, clsid] : {std::pair<std::string, std::string>{"ZylVirMS",
                                                                          "{281748DC-D278-4303-9888-767BAD540E80}"},
                                      {"ZylVirUV", "{20AF91E1-FBCB-40F5-B4D4-98F1291EDEF0}"}}) {
        const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid;
        // Each expected piece is a key line followed, where shown, by its default value as the
        // dump prints it; each is searched for on its own.
        for (const std::string& expected : std::vector<std::string>{
                 key + "]\n@=sz:\"" + name + " Class\\0\"\n",
                 key + "\\InprocServer32]\n",
                 key + "\\ProgID]\n@=sz:\"Ombrel2." + name + ".1\\0\"\n",
                 key + "\\VersionIndependentProgID]\n@=sz:\"Ombrel2." + name + "\\0\"\n",
                 key + "\\TypeLib]\n" + lib,
                 "[HKEY_CLASSES_ROOT\\Ombrel2." + name + "\\CLSID]\n@=sz:\"" + clsid + "\\0\"\n",
                 "[HKEY_CLASSES_ROOT\\Ombrel2." + name + "\\CurVer]\n@=sz:\"Ombrel2." + name + ".1\\0\"\n",
                 "[HKEY_CLASSES_ROOT\\Ombrel2." + name + ".1]\n@=sz:\"" + name + " Class\\0\"\n"})
            EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
        // The search starts at the InprocServer32 key, so the threading model has to be found at
        // or after that key, not before it.
        const size_t at = out.find(key + "\\InprocServer32]\n");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(out.find("\"ThreadingModel\"=sz:\"Apartment\\0\"\n", at), std::string::npos);
    }
}

}  // namespace
