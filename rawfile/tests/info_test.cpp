// The stored values of the file, the sequence row, the run header and the
// instrument, by their four shapes, and the instrument methods.
#include "ombreltest.h"

#include <functional>

using namespace ombreltest;

namespace {

using NumberCall = std::function<HRESULT(IOmbrel3*, LONG*)>;
using RealCall = std::function<HRESULT(IOmbrel3*, double*)>;
using TextCall = std::function<HRESULT(IOmbrel3*, BSTR*)>;

// A LONG getter's row: its name for failure messages, a call that wraps the getter, the value it
// must return, and whether it needs a chosen controller; msOnly is set on the two counts that the
// end of the test expects a UV controller to refuse.
struct Number {
    const char* name;
    NumberCall call;
    LONG expected;
    bool controller;
    bool msOnly;
};
// The same row shape for the double getters, without the msOnly column.
struct Real {
    const char* name;
    RealCall call;
    double expected;
    bool controller;
};
// The row shape for text getters; the BSTR a call returns is compared with expected after
// Text::str turns it into a std::wstring.
struct Words {
    const char* name;
    TextCall call;
    std::wstring expected;
    bool controller;
};

// Each macro turns #M into the row's name and wraps r->M(p) in a lambda with no captures, so each
// table row is one aggregate initialiser written in field order.
#define NUM(M, value, controller, msOnly) {#M, [](IOmbrel3* r, LONG* p) { return r->M(p); }, value, controller, msOnly}
#define REAL(M, value, controller) {#M, [](IOmbrel3* r, double* p) { return r->M(p); }, value, controller}
#define TEXT(M, value, controller) {#M, [](IOmbrel3* r, BSTR* p) { return r->M(p); }, value, controller}

}  // namespace

// Every getter is called three times: with no file open, with a file but no controller, and with
// the first MS controller chosen.
TEST_F(OmbrelTest, StoredValuesInTheirFourShapes)
{
    // Expected values come from the FileData the sample was written from, so rh and inst hold the
    // first controller's run header and instrument ID as they were written.
    const FileData& m = model;
    const RunHeaderFields& rh = m.controllers[0].runHeader;
    const CInstID& inst = m.controllers[0].instrument;
    // A second engine is opened directly over the same file for values the model does not fix: the
    // status log count, the maximum intensities, the mass and time ranges and the warning message.
    CRawfile engine(wide(sample));
    const CRunHeader& h = engine.Controller(0).GetRunHeader();

    // The first nine rows are file or sequence-row values and need no controller; every later row
    // does.
    const Number numbers[] = {
        NUM(GetVersionNumber, kFormatVersion, false, false),
        NUM(IsError, 0, false, false),
        NUM(IsNewFile, 0, false, false),
        NUM(GetErrorCode, 0, false, false),
        NUM(InAcquisition, 0, false, false),
        NUM(IsThereMSData, 1, false, false),
        NUM(GetSeqRowNumber, 3, false, false),
        NUM(GetSeqRowSampleType, 1, false, false),
        NUM(GetSeqRowBarcodeStatus, 1, false, false),
        NUM(GetNumSpectra, 30, true, false),
        NUM(GetNumStatusLog, h.numStatusLog, true, false),
        NUM(GetNumErrorLog, 2, true, false),
        NUM(GetMaxIntensity, h.maxIntensity, true, false),
        NUM(GetFirstSpectrumNumber, 1, true, false),
        NUM(GetLastSpectrumNumber, 30, true, false),
        NUM(GetInstrumentID, rh.instrumentId, true, false),
        NUM(GetFilterMassPrecision, rh.filterMassPrecision, true, false),
        NUM(GetInletID, rh.inletId, true, false),
        NUM(GetErrorFlag, rh.errorFlag, true, false),
        NUM(GetVialNumber, rh.vialNumber, true, false),
        NUM(GetNumTuneData, 2, true, true),
        NUM(GetNumTrailerExtra, 30, true, true),
        NUM(GetInstNumChannelLabels, 0, true, false),
    };
    // Only the five sequence-row values here answer without a controller.
    const Real reals[] = {
        REAL(GetSeqRowInjectionVolume, 5.0, false),
        REAL(GetSeqRowSampleWeight, 0.5, false),
        REAL(GetSeqRowSampleVolume, 10.0, false),
        REAL(GetSeqRowISTDAmount, 1.25, false),
        REAL(GetSeqRowDilutionFactor, 2.0, false),
        REAL(GetMassResolution, rh.massResolution, true),
        REAL(GetExpectedRunTime, rh.expectedRunTime, true),
        REAL(GetLowMass, h.lowMass, true),
        REAL(GetHighMass, h.highMass, true),
        REAL(GetStartTime, h.startTime, true),
        REAL(GetEndTime, h.endTime, true),
        REAL(GetMaxIntegratedIntensity, h.maxIntegratedIntensity, true),
        REAL(GetSampleVolume, rh.sampleVolume, true),
        REAL(GetSampleWeight, rh.sampleWeight, true),
        REAL(GetInjectionVolume, rh.injectionVolume, true),
    };
    // The first fifteen rows, from the file name to the barcode, answer without a controller.
    const Words texts[] = {
        TEXT(GetFileName, wide(sample), false),
        TEXT(GetCreatorID, L"tavrion-rawfile", false),
        TEXT(GetErrorMessage, L"", false),
        TEXT(GetWarningMessage, engine.GetWarningMessage(), false),
        TEXT(GetSeqRowDataPath, L"D:\\Data", false),
        TEXT(GetSeqRowRawFileName, L"sample.raw", false),
        TEXT(GetSeqRowSampleName, L"Angiotensin digest", false),
        TEXT(GetSeqRowSampleID, L"S-0042", false),
        TEXT(GetSeqRowComment, L"standard sample", false),
        TEXT(GetSeqRowLevelName, L"Level 1", false),
        TEXT(GetSeqRowInstrumentMethod, L"Hybrid DDA", false),
        TEXT(GetSeqRowProcessingMethod, L"Peptide ID", false),
        TEXT(GetSeqRowCalibrationFile, L"cal.xml", false),
        TEXT(GetSeqRowVial, L"1:A,3", false),
        TEXT(GetSeqRowBarcode, L"BC123456", false),
        TEXT(GetAcquisitionFileName, rh.acquisitionFileName, true),
        TEXT(GetInstrumentDescription, rh.instrumentDescription, true),
        TEXT(GetAcquisitionDate, rh.acquisitionDate, true),
        TEXT(GetOperator, rh.operatorName, true),
        TEXT(GetComment1, rh.comment1, true),
        TEXT(GetComment2, rh.comment2, true),
        TEXT(GetSampleAmountUnits, rh.sampleAmountUnits, true),
        TEXT(GetInjectionAmountUnits, rh.injectionAmountUnits, true),
        TEXT(GetSampleVolumeUnits, rh.sampleVolumeUnits, true),
        TEXT(GetInstName, inst.name, true),
        TEXT(GetInstModel, inst.model, true),
        TEXT(GetInstSerialNumber, inst.serialNumber, true),
        TEXT(GetInstSoftwareVersion, inst.softwareVersion, true),
        TEXT(GetInstHardwareVersion, inst.hardwareVersion, true),
        TEXT(GetInstFlags, inst.flags, true),
    };

    // No file: 3 for every shape, before a null output.
    for (const Number& n : numbers)
        EXPECT_EQ(n.call(reader.get(), nullptr), kOmbrelNoFile) << n.name;
    // The double and text getters must also report kOmbrelNoFile rather than kOmbrelBadArgument
    // for a null output.
    for (const Real& n : reals)
        EXPECT_EQ(n.call(reader.get(), nullptr), kOmbrelNoFile) << n.name;
    for (const Words& t : texts)
        EXPECT_EQ(t.call(reader.get(), nullptr), kOmbrelNoFile) << t.name;

    // A file but no controller: the file's values; 4 for the controller's.
    ASSERT_EQ(open(sample), kOmbrelDone);
    // controllerChosen tells pass whether SetCurrentController has been called; a row expects
    // kOmbrelNoController only when it needs a controller and none has been chosen, and
    // kOmbrelDone in every other case.
    auto pass = [&](bool controllerChosen) {
        for (const Number& n : numbers) {
            // -77 is a sentinel that a refused call must leave alone: before a controller is
            // chosen, GetNumSpectra returns kOmbrelNoController and v still reads -77.
            LONG v = -77;
            const HRESULT want = n.controller && !controllerChosen ? kOmbrelNoController : kOmbrelDone;
            EXPECT_EQ(n.call(reader.get(), &v), want) << n.name;
            EXPECT_EQ(v, want == kOmbrelDone ? n.expected : -77) << n.name;
            if (want == kOmbrelDone) {
                // The null-output check runs only where the call has just succeeded, so the one
                // expected code, kOmbrelBadArgument, cannot be masked by a controller refusal.
                EXPECT_EQ(n.call(reader.get(), nullptr), kOmbrelBadArgument) << n.name;
            }
        }
        // The double rows get no null-output check, unlike the LONG and text rows.
        for (const Real& n : reals) {
            double v = -77;
            const HRESULT want = n.controller && !controllerChosen ? kOmbrelNoController : kOmbrelDone;
            EXPECT_EQ(n.call(reader.get(), &v), want) << n.name;
            EXPECT_EQ(v, want == kOmbrelDone ? n.expected : -77) << n.name;
        }
        for (const Words& t : texts) {
            // Text starts empty, so after a refused call str() must still be L"".
            Text v;
            const HRESULT want = t.controller && !controllerChosen ? kOmbrelNoController : kOmbrelDone;
            EXPECT_EQ(t.call(reader.get(), &v.b), want) << t.name;
            EXPECT_EQ(v.str(), want == kOmbrelDone ? t.expected : L"") << t.name;
            // held already owns a string; a call that would succeed must refuse an output that is
            // not null with kOmbrelBadArgument and leave the caller's text as "keep".
            Text held(L"keep");
            if (want == kOmbrelDone) {
                EXPECT_EQ(t.call(reader.get(), &held.b), kOmbrelBadArgument) << t.name;
                EXPECT_EQ(held.str(), L"keep") << t.name;
            }
        }
    };
    // Without a controller only the file and sequence-row values succeed; after the first MS
    // controller is chosen, every row must succeed.
    pass(false);
    ASSERT_EQ(reader->SetCurrentController(kOmbrelMS, 1), kOmbrelDone);
    pass(true);

    // The mass spectrometer's own counts off it: 5.
    ASSERT_EQ(reader->SetCurrentController(kOmbrelUV, 1), kOmbrelDone);
    // On the UV controller the tune and trailer-extra counts are refused with kOmbrelNotMS, while
    // GetNumSpectra still answers with the UV controller's own 40 spectra, against the 30 the MS
    // controller reported.
    LONG n = 0;
    EXPECT_EQ(reader->GetNumTuneData(&n), kOmbrelNotMS);
    EXPECT_EQ(reader->GetNumTrailerExtra(&n), kOmbrelNotMS);
    EXPECT_EQ(reader->GetNumSpectra(&n), kOmbrelDone);
    EXPECT_EQ(n, 40);
}

// Indexed getters refuse any index outside their range with kOmbrelBadArgument; the creation date,
// channel labels and flags are read alongside them.
TEST_F(OmbrelTest, IndexedTextsFlagsChannelsAndTheCreationDate)
{
    ASSERT_EQ(open(sample), kOmbrelDone);
    Text t;
    // Indexes start at zero: 4 is the last of five user texts, so 5 and -1 are both out of range.
    EXPECT_EQ(reader->GetSeqRowUserText(4, &t.b), kOmbrelDone);
    EXPECT_EQ(t.str(), L"Column C18");
    Text five;
    EXPECT_EQ(reader->GetSeqRowUserText(5, &five.b), kOmbrelBadArgument);
    EXPECT_EQ(reader->GetSeqRowUserText(-1, &five.b), kOmbrelBadArgument);
    Text ex;
    // The extended texts take indexes 0 to 14; index 14 holds the fifteenth, "Extended 15", and 15
    // is refused.
    EXPECT_EQ(reader->GetSeqRowUserTextEx(14, &ex.b), kOmbrelDone);
    EXPECT_EQ(ex.str(), L"Extended 15");
    EXPECT_EQ(reader->GetSeqRowUserTextEx(15, &five.b), kOmbrelBadArgument);
    Text label;
    EXPECT_EQ(reader->GetSeqRowUserLabel(2, &label.b), kOmbrelDone);
    EXPECT_EQ(label.str(), L"Column");
    EXPECT_EQ(reader->GetSeqRowUserLabel(5, &five.b), kOmbrelBadArgument);
    // After all those refusals, the output BSTR is still null rather than an empty string.
    EXPECT_EQ(five.b, nullptr);

    DATE created = 0;
    EXPECT_EQ(reader->GetCreationDate(&created), kOmbrelDone);
    // A DATE counts whole days plus a fraction of a day, so 622 minutes after midnight adds
    // 622/1440; the result must match to within 1e-9 of a day.
    EXPECT_NEAR(created, 45365.0 + (10 * 60 + 22) / 1440.0, 1e-9);  // 2024-03-14 10:22, no time zone
    EXPECT_EQ(reader->GetCreationDate(nullptr), kOmbrelBadArgument);

    ASSERT_EQ(reader->SetCurrentController(kOmbrelUV, 1), kOmbrelDone);
    LONG count = 0;
    // Channel labels belong to the UV instrument; the MS controller reported 0 in the table above.
    EXPECT_EQ(reader->GetInstNumChannelLabels(&count), kOmbrelDone);
    EXPECT_EQ(count, 3);
    // An empty label in the middle still counts towards the three and comes back as an empty
    // string with kOmbrelDone.
    const wchar_t* labels[] = {L"UV 254 nm", L"", L"UV 280 nm"};
    for (LONG i = 0; i < 3; ++i) {
        Text c;
        EXPECT_EQ(reader->GetInstChannelLabel(i, &c.b), kOmbrelDone);
        EXPECT_EQ(c.str(), labels[i]);
    }
    Text none;
    EXPECT_EQ(reader->GetInstChannelLabel(3, &none.b), kOmbrelBadArgument);

    // The run header's flag bytes as characters, ending at the first zero.
    Text flags;
    // The sample's flag bytes end at once, so the text is empty while the call still succeeds.
    EXPECT_EQ(reader->GetFlags(&flags.b), kOmbrelDone);
    EXPECT_EQ(flags.str(), L"");
    // Reading stops at the first zero: 'A', 'b' and '1' come back as "Ab1", and the 'X' after the
    // zero is dropped.
    model.controllers[0].runHeader.flags = {'A', 'b', '1', 0, 'X', 0, 0, 0};
    ASSERT_EQ(open(writeModel(model, "flags.raw")), kOmbrelDone);
    // The MS controller is chosen again on the newly opened file before its flags are read.
    ASSERT_EQ(reader->SetCurrentController(kOmbrelMS, 1), kOmbrelDone);
    Text some;
    EXPECT_EQ(reader->GetFlags(&some.b), kOmbrelDone);
    EXPECT_EQ(some.str(), L"Ab1");
}

TEST_F(OmbrelTest, InstrumentMethods)
{
    LONG count = -1;
    // Before any file is open, the method count is refused with kOmbrelNoFile.
    EXPECT_EQ(reader->GetNumInstMethods(&count), kOmbrelNoFile);
    ASSERT_EQ(open(sample), kOmbrelDone);
    LONG has = -1;
    EXPECT_EQ(reader->HasExpMethod(&has), kOmbrelDone);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(reader->GetNumInstMethods(&count), kOmbrelDone);
    EXPECT_EQ(count, 2);
    Text text;
    EXPECT_EQ(reader->GetInstMethod(0, &text.b), kOmbrelDone);
    // A method's text comes back with its CRLF line ends kept.
    EXPECT_EQ(text.str(), L"Flow 0.300 mL/min\r\nGradient 5-40% B in 30 min\r\n");
    Text beyond;
    EXPECT_EQ(reader->GetInstMethod(2, &beyond.b), kOmbrelBadArgument);
    EXPECT_EQ(reader->GetInstMethod(-1, &beyond.b), kOmbrelBadArgument);
    Var names;
    // GetInstMethodNames sets count and fills a VARIANT array of the names in their stored order,
    // which Texts reads back as strings.
    EXPECT_EQ(reader->GetInstMethodNames(&count, &names.v), kOmbrelDone);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Texts(names.v), (std::vector<std::wstring>{L"LC Pump", L"MS Method"}));
    Var again;
    // A null count is refused even when the VARIANT is valid.
    EXPECT_EQ(reader->GetInstMethodNames(nullptr, &again.v), kOmbrelBadArgument);
    EXPECT_EQ(reader->HasExpMethod(nullptr), kOmbrelBadArgument);
    EXPECT_EQ(reader->IsThereMSData(nullptr), kOmbrelBadArgument);

    // A method without its "Text" stream: nothing there.
    FileData broken = model;
    // Clearing the first method's children removes its "Text" stream; the file still opens, but
    // reading that method gives kOmbrelNothing and leaves the output null.
    broken.methods->children[0].children.clear();
    ASSERT_EQ(open(writeModel(broken, "nostream.raw")), kOmbrelDone);
    Text missing;
    EXPECT_EQ(reader->GetInstMethod(0, &missing.b), kOmbrelNothing);
    EXPECT_EQ(missing.b, nullptr);

    // Format version 24 keeps no methods; nor does a file without an
    // experiment method.
    FileData old = model;
    // Only the version field changes, and that alone is enough for every method call to answer
    // kOmbrelNothing.
    old.info.version = 24;
    ASSERT_EQ(open(writeModel(old, "v24.raw")), kOmbrelDone);
    EXPECT_EQ(reader->GetInstMethod(0, &missing.b), kOmbrelNothing);
    count = -1;
    EXPECT_EQ(reader->GetNumInstMethods(&count), kOmbrelNothing);
    EXPECT_EQ(reader->GetInstMethodNames(&count, &names.v), kOmbrelNothing);
    // count was -1 before the call, so kOmbrelNothing also sets the count to zero.
    EXPECT_EQ(count, 0);
    FileData plain = model;
    plain.info.hasExpMethod = false;
    ASSERT_EQ(open(writeModel(plain, "plain.raw")), kOmbrelDone);
    EXPECT_EQ(reader->HasExpMethod(&has), kOmbrelNothing);
    // HasExpMethod sets has to 0 even as it returns kOmbrelNothing.
    EXPECT_EQ(has, 0);
    EXPECT_EQ(reader->GetNumInstMethods(&count), kOmbrelNothing);
}

// A method storage of 100,000 elements: the method's text comes back, for
// one method among many streams and for every one of many methods read one
// by one (the storage is built once per open, each name found by its hash).
TEST_F(OmbrelTest, InstrumentMethodsAmongAHundredThousandElements)
{
    // A case holds a name for SCOPED_TRACE, a generated file, the number of methods to expect, and
    // a function that gives the expected text of method i.
    struct Case {
        const char* name;
        FileData file;
        LONG methods;
        std::wstring (*text)(LONG);
    };
    // In the second case, method 0 must read "Step 1" and method 49999 must read "Step 50000".
    const Case cases[] = {
        {"one method beside 99,999 streams", MakeCrowdedMethodFile(99999), 1,
         [](LONG) { return std::wstring(kCrowdedMethodText); }},
        {"50,000 methods, each with its text", MakeManyMethodsFile(50000), 50000,
         [](LONG i) { return L"Step " + std::to_wstring(i + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to the same file name; each case closes the reader before the next one
        // writes it again.
        ASSERT_EQ(open(writeModel(c.file, "crowded.raw")), kOmbrelDone);
        LONG count = -1;
        ASSERT_EQ(reader->GetNumInstMethods(&count), kOmbrelDone);
        ASSERT_EQ(count, c.methods);
        // ASSERT stops at the first wrong index, so a broken lookup shows up as one failure rather
        // than one for each of 50,000 methods.
        for (LONG i = 0; i < count; ++i) {
            Text text;
            ASSERT_EQ(reader->GetInstMethod(i, &text.b), kOmbrelDone) << i;
            ASSERT_EQ(text.str(), c.text(i)) << i;
        }
        ASSERT_EQ(reader->Close(), kOmbrelDone);
    }
}

// The storage built for one file never answers for another: opening a
// second file, and re-mapping a file still being written whose methods
// changed, read the methods as they now are.
TEST_F(OmbrelTest, InstrumentMethodsFollowTheFileOpenNow)
{
    // methodText expects success and returns the text; when the call fails, the text it returns is
    // the empty one that Text starts with.
    auto methodText = [&](LONG i) {
        Text text;
        EXPECT_EQ(reader->GetInstMethod(i, &text.b), kOmbrelDone);
        return text.str();
    };
    ASSERT_EQ(open(sample), kOmbrelDone);
    EXPECT_EQ(methodText(0), L"Flow 0.300 mL/min\r\nGradient 5-40% B in 30 min\r\n");

    // "MS Method" with another text, in the place of the first method.
    const MethodNode changed = MakeCrowdedMethodFile(0).methods->children.at(0);
    // Erasing the first method and overwriting the new first one leaves a single method, changed,
    // at index 0.
    FileData other = model;
    other.methods->children.erase(other.methods->children.begin());
    other.methods->children[0] = changed;
    ASSERT_EQ(open(writeModel(other, "other.raw")), kOmbrelDone);
    EXPECT_EQ(methodText(0), kCrowdedMethodText);

    FileData early = model;
    // The acquisition flags and writeEnd false make this file one that is still being written.
    early.info.acquisitionFlags = kAcqWriting | kAcqRunActive;
    BuildOptions unfinished;
    unfinished.writeEnd = false;
    const std::string path = writeModel(early, "growing.raw", unfinished);
    ASSERT_EQ(open(path), kOmbrelDone);
    EXPECT_EQ(methodText(1), L"Top-1 data-dependent MS2 and MS3\r\nZoom and SIM every cycle\r\n");
    FileData later = early;
    later.methods->children.erase(later.methods->children.begin());
    later.methods->children[0] = changed;
    // The same path is written again while the reader still has it open.
    writeModel(later, "growing.raw", unfinished);
    // Although the refresh reports kOmbrelEngineFailed, the reads that follow see the rewritten
    // methods: one method, changed text, and index 1 refused.
    EXPECT_EQ(reader->RefreshViewOfFile(), kOmbrelEngineFailed);  // as for every file being acquired
    LONG count = -1;
    ASSERT_EQ(reader->GetNumInstMethods(&count), kOmbrelDone);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(methodText(0), kCrowdedMethodText);
    Text gone;
    EXPECT_EQ(reader->GetInstMethod(1, &gone.b), kOmbrelBadArgument);

    ASSERT_EQ(reader->Close(), kOmbrelDone);
    // Once the reader is closed, method reads answer kOmbrelNoFile again.
    EXPECT_EQ(reader->GetInstMethod(0, &gone.b), kOmbrelNoFile);
}
