// The dataset, reader and writer wrappers against counting fakes: who
// counts and who releases which reference, results, and what reaches the
// provider.
#include <gtest/gtest.h>

#include "clientfakes.h"
#include "kscomerror.h"
#include "ksbstr.h"
#include "kshandles.h"
#include "ksfiles.h"

#include <cwchar>
#include <filesystem>
#include <functional>


namespace {

// The Direct members hand the provider the spectrum's address as an integer; the fakes record it
// in lastAddress, and the tests compare it against this value to prove the caller's own object was
// passed.
ULONG_PTR AddressOf(CKSMassSpectrum& s)
{
    return reinterpret_cast<ULONG_PTR>(&s);
}

// ---------------------------------------------------------------------------
// CKSMSDataset: construction, copies, assignment

TEST(ClientDataset, ConstructorAdoptsTheCallersReferenceAndReleasesIt)
{
    FakeDataset ds;
    // The expectations assume a fake starts with one reference of its own; this AddRef makes 2,
    // and that extra reference is the one the wrapper adopts.
    ds.AddRef();  // the reference handed to the wrapper
    {
        CKSMSDataset wrapper(&ds);
        // Construction adopts the reference rather than counting one, so the count stays at 2;
        // leaving the scope runs the destructor, which releases it back to 1.
        EXPECT_EQ(ds.refs, 2) << "construction counts no reference";
    }
    EXPECT_EQ(ds.refs, 1);
}

TEST(ClientDataset, CopiesCountTheirOwnAndGoInAnyOrder)
{
    FakeDataset ds;
    ds.AddRef();
    // The count starts at 2 after the AddRef. The copy counts one more (3), and the assignment
    // counts another (4). Deleting first leaves 3 and deleting copy leaves 2, while the survivors
    // still reach the dataset. The final empty assignment brings it back to 1.
    auto* first = new CKSMSDataset(&ds);
    auto* copy = new CKSMSDataset(*first);
    EXPECT_EQ(ds.refs, 3);
    CKSMSDataset assigned;
    assigned = *copy;
    EXPECT_EQ(ds.refs, 4);
    delete first;
    EXPECT_EQ(ds.refs, 3);
    EXPECT_TRUE(copy->HasTIC());
    delete copy;
    EXPECT_EQ(ds.refs, 2);
    EXPECT_TRUE(assigned.HasTIC());
    // Self-assignment must leave the count at 2: the wrapper may not release its reference before
    // counting the new one, or it would drop the dataset it is about to hold.
    assigned = assigned;
    EXPECT_EQ(ds.refs, 2);
    // Assigning an empty temporary releases the wrapper's reference. The temporary holds nothing,
    // so its destructor releases nothing more.
    assigned = CKSMSDataset();
    EXPECT_EQ(ds.refs, 1);
}

TEST(ClientDataset, AssignFromDataset2CountsAndReleasesThePrevious)
{
    FakeDataset a, b;
    CKSMSDataset wrapper;
    // Unlike the constructor, this operator counts its own reference: a goes from 1 to 2.
    wrapper = static_cast<IKSMSDataset2*>(&a);
    EXPECT_EQ(a.refs, 2);
    wrapper = static_cast<IKSMSDataset2*>(&a);
    EXPECT_EQ(a.refs, 2) << "the pointer already held changes nothing";
    // Switching datasets releases the previous one (a back to 1) and counts the new one (b to 2).
    wrapper = static_cast<IKSMSDataset2*>(&b);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    // Null releases b, and the empty wrapper then answers false without calling any dataset.
    wrapper = static_cast<IKSMSDataset2*>(nullptr);
    EXPECT_EQ(b.refs, 1);
    EXPECT_FALSE(wrapper.HasTIC());
}

TEST(ClientDataset, AssignFromDatasetHoldsTheQueriedSecondInterface)
{
    FakeDataset ds;
    CKSMSDataset wrapper;
    // The QueryInterface reference is kept as the wrapper's own, so the count is 2, not 3.
    wrapper = static_cast<IKSMSDataset*>(&ds);
    EXPECT_EQ(ds.refs, 2) << "the query's reference is the wrapper's";
    EXPECT_TRUE(wrapper.HasTIC());
    // Reassigning the same dataset through a fresh query keeps the count at 2, so references do
    // not pile up.
    wrapper = static_cast<IKSMSDataset*>(&ds);  // the same dataset again
    EXPECT_EQ(ds.refs, 2);
    wrapper = static_cast<IKSMSDataset*>(nullptr);
    EXPECT_EQ(ds.refs, 1) << "null empties the wrapper";
}

TEST(ClientDataset, DatasetWithoutSecondInterfaceLeavesTheWrapperEmpty)
{
    FakeDataset held;
    // firstOnly is built without IKSMSDataset2, so the query in the next assignment yields null.
    FakeDataset firstOnly(false);
    CKSMSDataset wrapper;
    wrapper = static_cast<IKSMSDataset2*>(&held);
    // The failed query still replaces the wrapper's contents. held is released back to 1 and the
    // wrapper ends empty instead of keeping held. firstOnly stays at 1 because the failed query
    // counted nothing.
    wrapper = static_cast<IKSMSDataset*>(&firstOnly);
    EXPECT_EQ(held.refs, 1);
    EXPECT_EQ(firstOnly.refs, 1);

    FakeSpectrumObject ms;
    CKSMassSpectrum direct;
    // With the wrapper empty, every capability, count, getter and conversion answers false, 0 or
    // null. None of them calls firstOnly or releases ms, which stays at 1.
    EXPECT_FALSE(wrapper.HasTIC());
    EXPECT_FALSE(wrapper.HasTraces());
    EXPECT_EQ(wrapper.GetTraceCount(), 0);
    EXPECT_FALSE(wrapper.GetBaseSpectrum(1, &ms));
    EXPECT_FALSE(wrapper.GetTIC(&ms));
    EXPECT_FALSE(wrapper.GetBaseSpectrumDirect(1, direct));
    EXPECT_FALSE(wrapper.GetTraceDirect(1, direct));
    EXPECT_EQ(static_cast<IDispatch*>(wrapper), nullptr);
    EXPECT_EQ(ms.refs, 1);
    EXPECT_TRUE(firstOnly.calls.empty());
}

TEST(ClientDataset, DispatchConversionGivesTheCallerAReference)
{
    FakeDataset ds;
    CKSMSDataset wrapper;
    wrapper = static_cast<IKSMSDataset2*>(&ds);
    // The conversion adds a reference for the caller: one for the fake, one for the wrapper and
    // one for p, making 3. The caller releases p's reference below.
    IDispatch* p = wrapper;
    EXPECT_EQ(p, static_cast<IDispatch*>(&ds));
    EXPECT_EQ(ds.refs, 3);
    p->Release();
}

// ---------------------------------------------------------------------------
// Capabilities and counts

TEST(ClientDataset, CapabilitiesAreTrueOnlyForVariantTrue)
{
    struct Case {
        VARIANT_BOOL answer;
        HRESULT result;
        bool expected;
    };
    // Only VARIANT_TRUE counts as true, so a provider answering 1 reads as false. E_FAIL makes the
    // answer false even when the value is VARIANT_TRUE. S_FALSE still counts as success, so
    // VARIANT_TRUE then reads as true.
    const Case cases[] = {
        {VARIANT_TRUE, S_OK, true},
        {1, S_OK, false},  // a provider answering 1 instead of -1
        {VARIANT_FALSE, S_OK, false},
        {VARIANT_TRUE, E_FAIL, false},
        {VARIANT_TRUE, S_FALSE, true},
    };
    for (const Case& c : cases) {
        FakeDataset ds;
        // All three answers are set alike. The expected call list below shows that
        // HasBasePeakChromatogram is answered by the provider's HasBaseSpectra call.
        ds.hasTIC = ds.hasBaseSpectra = ds.hasTraces = c.answer;
        ds.result = c.result;
        CKSMSDataset wrapper;
        wrapper = static_cast<IKSMSDataset2*>(&ds);
        // The answer and the result are streamed, the result in hex, so a failing case can be told
        // apart in the loop.
        EXPECT_EQ(wrapper.HasTIC(), c.expected) << c.answer << " " << std::hex << c.result;
        EXPECT_EQ(wrapper.HasBasePeakChromatogram(), c.expected);
        EXPECT_EQ(wrapper.HasTraces(), c.expected);
        EXPECT_EQ(ds.calls, (std::vector<std::string>{"HasTIC", "HasBaseSpectra", "HasTraces"}));
    }
}

// The fake leaves 7 in every count while returning E_FAIL. Each count still reads 7, showing that
// the result code is ignored. Only a wrapper without a dataset answers 0.
TEST(ClientDataset, CountsAreWhatTheCallLeavesWhateverItsResult)
{
    FakeDataset ds;
    ds.count = 7;
    ds.result = E_FAIL;
    CKSMSDataset wrapper;
    wrapper = static_cast<IKSMSDataset2*>(&ds);
    EXPECT_EQ(wrapper.GetTraceCount(), 7);
    EXPECT_EQ(wrapper.GetBaseSpectrumCount(), 7);
    EXPECT_EQ(wrapper.GetAuxiliarySpectrumCount(), 7);
    EXPECT_EQ(ds.calls, (std::vector<std::string>{"TraceCount", "BaseSpectrumCount", "AuxiliarySpectrumCount"}));
    CKSMSDataset empty;
    EXPECT_EQ(empty.GetTraceCount(), 0);
    EXPECT_EQ(empty.GetBaseSpectrumCount(), 0);
    EXPECT_EQ(empty.GetAuxiliarySpectrumCount(), 0);
}

// ---------------------------------------------------------------------------
// Getters into spectrum objects and Direct getters

struct ObjectGetter {
    // The call as the fake records it: the member name and then two numbers. These are the index
    // or the range ends, passed unchanged, with 0 where the member takes none.
    const char* call;  // what the provider sees
    std::function<bool(const CKSMSDataset&, IDispatch*)> get;
};

const std::vector<ObjectGetter>& ObjectGetters()
{
    // The table is static, so the three loops below share one set of lambdas built once.
    static const std::vector<ObjectGetter> getters = {
        {"GetBaseSpectrum 3 0", [](const CKSMSDataset& d, IDispatch* o) { return d.GetBaseSpectrum(3, o); }},
        {"GetBaseSpectrumRange 2 5",
         [](const CKSMSDataset& d, IDispatch* o) { return d.GetBaseSpectrumRange(2, 5, o); }},
        {"GetAuxiliarySpectrum 4 0", [](const CKSMSDataset& d, IDispatch* o) { return d.GetAuxiliarySpectrum(4, o); }},
        {"GetAuxiliarySpectrumRange 1 9",
         [](const CKSMSDataset& d, IDispatch* o) { return d.GetAuxiliarySpectrumRange(1, 9, o); }},
        {"GetTIC 0 0", [](const CKSMSDataset& d, IDispatch* o) { return d.GetTIC(o); }},
        {"GetBasePeakChromatogram 0 0", [](const CKSMSDataset& d, IDispatch* o) { return d.GetBasePeakChromatogram(o); }},
        {"GetTrace 2 0", [](const CKSMSDataset& d, IDispatch* o) { return d.GetTrace(2, o); }},
    };
    return getters;
}

TEST(ClientDataset, ObjectGettersConsumeOneReferenceOnSuccess)
{
    for (const ObjectGetter& g : ObjectGetters()) {
        FakeDataset ds;
        FakeSpectrumObject ms;
        // The AddRef brings ms to 2. A successful getter consumes that one reference, bringing it
        // back to 1. lastObject confirms the provider saw this very object.
        ms.AddRef();  // handed over
        CKSMSDataset wrapper;
        wrapper = static_cast<IKSMSDataset2*>(&ds);
        EXPECT_TRUE(g.get(wrapper, &ms)) << g.call;
        EXPECT_EQ(ms.refs, 1) << g.call;
        ASSERT_EQ(ds.calls.size(), 1u);
        EXPECT_EQ(ds.calls[0], g.call) << "indexes pass unchanged";
        EXPECT_EQ(ds.lastObject, &ms);
    }
}

TEST(ClientDataset, ObjectGettersThrowOnFailureAndKeepTheReference)
{
    for (const ObjectGetter& g : ObjectGetters()) {
        FakeDataset ds;
        // Every getter is made to fail, and the test checks that the failure comes out as a thrown
        // _com_error rather than as false.
        ds.result = DISP_E_BADINDEX;
        FakeSpectrumObject ms;
        CKSMSDataset wrapper;
        wrapper = static_cast<IKSMSDataset2*>(&ds);
        try {
            g.get(wrapper, &ms);
            // This line is reached only when the getter returns instead of throwing.
            ADD_FAILURE() << g.call << " did not throw";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), DISP_E_BADINDEX) << g.call;
            // The object getters report IID_IKSMSDataset in their error, while the Direct getters
            // below report IID_IKSMSDataset2.
            EXPECT_EQ(e.InterfaceId(), IID_IKSMSDataset) << g.call;
        }
        // No AddRef was made here. The count still at 1 shows that a failed getter releases
        // nothing, so the reference stays with the caller.
        EXPECT_EQ(ms.refs, 1) << g.call;
    }
}

TEST(ClientDataset, ObjectGettersWithoutDatasetOrObjectAnswerFalse)
{
    for (const ObjectGetter& g : ObjectGetters()) {
        FakeDataset ds;
        FakeSpectrumObject ms;
        CKSMSDataset empty;
        // An empty wrapper, and below it a null object, both answer false before any provider
        // call. ms is not released in either case.
        EXPECT_FALSE(g.get(empty, &ms)) << g.call;
        CKSMSDataset wrapper;
        wrapper = static_cast<IKSMSDataset2*>(&ds);
        EXPECT_FALSE(g.get(wrapper, nullptr)) << g.call;
        EXPECT_TRUE(ds.calls.empty());
        EXPECT_EQ(ms.refs, 1);
    }
}

struct DirectGetter {
    const char* call;
    std::function<bool(const CKSMSDataset&, CKSMassSpectrum&)> get;
};

// Each getter is run three ways: once succeeding, once with the fake failing, and once on an empty
// wrapper.
TEST(ClientDataset, DirectGettersPassTheCallersSpectrumAndThrowOnFailure)
{
    const DirectGetter getters[] = {
        {"GetBaseSpectrumDirect 3 0",
         [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetBaseSpectrumDirect(3, s); }},
        {"GetBaseSpectrumRangeDirect 2 5",
         [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetBaseSpectrumRangeDirect(2, 5, s); }},
        {"GetAuxiliarySpectrumDirect 4 0",
         [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetAuxiliarySpectrumDirect(4, s); }},
        {"GetAuxiliarySpectrumRangeDirect 1 9",
         [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetAuxiliarySpectrumRangeDirect(1, 9, s); }},
        {"GetTICDirect 0 0", [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetTICDirect(s); }},
        {"GetBasePeakChromatogramDirect 0 0",
         [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetBasePeakChromatogramDirect(s); }},
        {"GetTraceDirect 2 0", [](const CKSMSDataset& d, CKSMassSpectrum& s) { return d.GetTraceDirect(2, s); }},
    };
    for (const DirectGetter& g : getters) {
        FakeDataset ds;
        CKSMassSpectrum spectrum;
        CKSMSDataset wrapper;
        wrapper = static_cast<IKSMSDataset2*>(&ds);
        EXPECT_TRUE(g.get(wrapper, spectrum)) << g.call;
        // The provider receives the address of the caller's CKSMassSpectrum itself, not of a copy.
        EXPECT_EQ(ds.lastAddress, AddressOf(spectrum));
        ASSERT_EQ(ds.calls.size(), 1u);
        EXPECT_EQ(ds.calls[0], g.call);

        // The same wrapper is reused with E_ACCESSDENIED. It must throw, carrying the result and
        // IID_IKSMSDataset2.
        ds.result = E_ACCESSDENIED;
        try {
            g.get(wrapper, spectrum);
            ADD_FAILURE() << g.call << " did not throw";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_ACCESSDENIED) << g.call;
            EXPECT_EQ(e.InterfaceId(), IID_IKSMSDataset2) << g.call;
        }

        CKSMSDataset empty;
        EXPECT_FALSE(g.get(empty, spectrum)) << g.call;
        // After the throw, ds is still at 2: its own reference plus the wrapper's. Failing calls
        // and the empty wrapper leave it untouched.
        EXPECT_EQ(ds.refs, 2);
    }
}

// ---------------------------------------------------------------------------
// CKSMSDatasetReader and CKSMSDatasetWriter

TEST(ClientDatasetReader, ReadFillsTheDatasetAndReleasesTheReadersReference)
{
    FakeDatasetReader reader;
    FakeDataset ds;
    // This is the dataset the fake reader hands back from a read.
    reader.dataset = &ds;
    {
        CKSMSDatasetReader wrapper(&reader);
        // The wrapper counts its own reference of the reader, so the count is 2 while the wrapper
        // lives and 1 after it.
        EXPECT_EQ(reader.refs, 2);
        CKSMSDataset dataset;
        // The path in this source is already absolute, so the source reaches the reader unchanged.
        EXPECT_TRUE(wrapper.Read(L"KSTextProvider.X; /data/a.txt", dataset));
        EXPECT_EQ(reader.lastSource, L"KSTextProvider.X; /data/a.txt");
        // ds holds its own reference plus the dataset object's. The reader's returned reference
        // has been released, so the count is 2, not 3.
        EXPECT_EQ(ds.refs, 2) << "one reference, the dataset object's";
        EXPECT_TRUE(dataset.HasTIC());

        reader.result = E_ACCESSDENIED;
        // A failed Read empties the dataset object, so ds drops back to 1 and HasTIC answers
        // false.
        EXPECT_FALSE(wrapper.Read(L"x", dataset));
        EXPECT_EQ(ds.refs, 1) << "a failed read empties the dataset object";
        EXPECT_FALSE(dataset.HasTIC());
    }
    EXPECT_EQ(reader.refs, 1);
}

TEST(ClientDatasetReader, FailedInteractiveReadLeavesTheDatasetAlone)
{
    FakeDatasetReader reader;
    FakeDataset first, second;
    CKSMSDatasetReader wrapper(&reader);
    CKSMSDataset dataset;
    dataset = static_cast<IKSMSDataset2*>(&first);
    reader.dataset = &second;
    reader.result = E_ABORT;
    // A failed interactive read leaves first held at 2. A successful one replaces it, leaving
    // first at 1 and second at 2.
    EXPECT_FALSE(wrapper.ReadInteractive(dataset));
    EXPECT_EQ(first.refs, 2);
    reader.result = S_OK;
    EXPECT_TRUE(wrapper.ReadInteractive(dataset));
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 2);
}

TEST(ClientDatasetReader, UnallocatableSourceAnswersFalseWithoutACall)
{
    FakeDatasetReader reader;
    CKSMSDatasetReader wrapper(&reader);
    CKSMSDataset dataset;
    // The next allocation of the source string fails. Read answers false and the reader is never
    // called. Passing 0 turns the failure off again.
    ksTestFailNextBstrAllocations(1);
    EXPECT_FALSE(wrapper.Read(L"KSTextProvider.X; a", dataset));
    ksTestFailNextBstrAllocations(0);
    EXPECT_TRUE(reader.calls.empty());
}

TEST(ClientDatasetReader, DescriptionIsEmptyWhenTheCallFails)
{
    FakeDatasetReader reader;
    CKSMSDatasetReader wrapper(&reader);
    // The description is the fake's text; when the call fails, the description is an empty string.
    EXPECT_EQ(wrapper.GetDataSourceDescription(), L"Fake dataset");
    reader.result = E_FAIL;
    EXPECT_EQ(wrapper.GetDataSourceDescription(), L"");
}

TEST(ClientDatasetWriter, WriteConsumesOneReferenceOfTheDatasetEitherWay)
{
    // Both a successful and a failing write consume the handed-over reference. The count goes from
    // 2 after the AddRef back to 1, and only S_OK answers true.
    for (HRESULT result : {S_OK, STG_E_CANTSAVE}) {
        FakeDatasetWriter writer;
        writer.result = result;
        FakeDataset ds;
        CKSMSDatasetWriter wrapper(&writer);
        ds.AddRef();
        EXPECT_EQ(wrapper.Write(L"x", &ds), result == S_OK);
        EXPECT_EQ(writer.passed, static_cast<IKSMSDataset*>(&ds)) << "the address of the dataset pointer";
        EXPECT_EQ(ds.refs, 1);
    }
    FakeDatasetWriter writer;
    CKSMSDatasetWriter wrapper(&writer);
    // A null dataset answers false without a call to the writer.
    EXPECT_FALSE(wrapper.Write(L"x", nullptr));
    EXPECT_TRUE(writer.calls.empty());
}

TEST(ClientDatasetWriter, WriteInteractivePassesAnEmptyPointerAndTakesWhatIsLeft)
{
    FakeDatasetWriter writer;
    FakeDataset held, left;
    CKSMSDatasetWriter wrapper(&writer);
    CKSMSDataset dataset;
    dataset = static_cast<IKSMSDataset2*>(&held);
    writer.result = E_FAIL;
    // A failed interactive write leaves held in the dataset object at 2.
    EXPECT_FALSE(wrapper.WriteInteractive(dataset));
    EXPECT_EQ(held.refs, 2);
    writer.result = S_OK;
    writer.leave = &left;
    EXPECT_TRUE(wrapper.WriteInteractive(dataset));
    // The writer receives a null pointer. On success the dataset object takes the writer's result:
    // held is released to 1 and left is counted at 2.
    EXPECT_EQ(writer.passed, nullptr);
    EXPECT_EQ(held.refs, 1);
    EXPECT_EQ(left.refs, 2);
}

// ---------------------------------------------------------------------------
// CKSSpectrumReader and CKSSpectrumWriter

TEST(ClientSpectrumReader, ObjectMembersConsumeOneReferenceWhateverTheResult)
{
    // For each result, every call is preceded by an AddRef and followed by a check that the count
    // is back at 1. The reference is consumed whether the call succeeds or fails.
    for (HRESULT result : {S_OK, E_INVALIDARG}) {
        FakeSpectrumReader reader;
        reader.result = result;
        FakeSpectrumObject ms;
        CKSSpectrumReader wrapper(&reader);
        ms.AddRef();
        // The source's path is already absolute, so it reaches the reader unchanged.
        EXPECT_EQ(wrapper.Read(L"KSTextProvider.X; /a.txt", &ms), result == S_OK);
        EXPECT_EQ(ms.refs, 1);
        EXPECT_EQ(reader.lastSource, L"KSTextProvider.X; /a.txt");
        ms.AddRef();
        EXPECT_EQ(wrapper.ReadInteractive(&ms), result == S_OK);
        EXPECT_EQ(ms.refs, 1);

        FakeSpectrumWriter writer;
        writer.result = result;
        CKSSpectrumWriter out(&writer);
        ms.AddRef();
        EXPECT_EQ(out.Write(L"KSTextProvider.X; /b.txt", &ms), result == S_OK);
        EXPECT_EQ(ms.refs, 1);
        EXPECT_EQ(writer.lastSource, L"KSTextProvider.X; /b.txt");
        ms.AddRef();
        EXPECT_EQ(out.WriteInteractive(&ms), result == S_OK);
        EXPECT_EQ(ms.refs, 1);
    }
}

// A reader takes paths as a host's dialogs give them, absolute: the path of
// a data source (between the first ";" and the next, or the whole source
// without one) below the current folder; everything else as given. A
// relative experiment name reached the XMASS reader as a name without a
// folder, whose dataset it could not find. Writers pass the source as
// given.
TEST(ClientSpectrumReader, ReadersHandTheProviderAbsolutePaths)
{
    // This is the current folder as a wide string. The expected paths below join it and a relative
    // name with "/".
    const std::wstring here = ks::wideFromFileName(std::filesystem::current_path().string());
    const struct {
        const wchar_t* given;
        std::wstring passed;
    } cases[] = {
        {L"KSBrukerProvider.KSBrukerProvider; xmass; 2; 1", L"KSBrukerProvider.KSBrukerProvider; " + here +
                                                                L"/xmass; 2; 1"},
        {L"KSAgilentProvider.KSLCMSDProvider; run.D;", L"KSAgilentProvider.KSLCMSDProvider; " + here + L"/run.D;"},
        {L"X;  ./run.D  ;", L"X;  " + here + L"/run.D  ;"},
        {L"X; run.D", L"X; " + here + L"/run.D"},
        {L"X; /data/run.D;", L"X; /data/run.D;"},
        {L"X; \\data\\run.D;", L"X; \\data\\run.D;"},
        {L"spectrum.txt", here + L"/spectrum.txt"},
        {L"/data/spectrum.txt", L"/data/spectrum.txt"},
        {L"X; ;", L"X; ;"},
        {L"; run.D;", L"; run.D;"},
        {L"", L""},
    };
    FakeSpectrumReader reader;
    FakeDatasetReader datasets;
    FakeDataset ds;
    datasets.dataset = &ds;
    CKSSpectrumReader in(&reader);
    CKSMSDatasetReader wrapper(&datasets);
    for (const auto& c : cases) {
        // The source is copied into the trace character by character, which is enough for these
        // plain cases.
        SCOPED_TRACE(std::string(c.given, c.given + std::wcslen(c.given)));
        CKSMassSpectrum spectrum;
        EXPECT_TRUE(in.ReadDirect(c.given, spectrum));
        EXPECT_EQ(reader.lastSource, c.passed);
        FakeSpectrumObject ms;
        ms.AddRef();
        // lastSource is cleared so that the check below reflects Read's own call and not what
        // ReadDirect left.
        reader.lastSource.clear();
        EXPECT_TRUE(in.Read(c.given, &ms));
        EXPECT_EQ(reader.lastSource, c.passed);
        CKSMSDataset dataset;
        EXPECT_TRUE(wrapper.Read(c.given, dataset));
        EXPECT_EQ(datasets.lastSource, c.passed);
    }
    FakeSpectrumWriter writer;
    CKSSpectrumWriter out(&writer);
    CKSMassSpectrum spectrum;
    // A writer does not make the path absolute: "run.D" reaches it as given.
    EXPECT_TRUE(out.WriteDirect(L"X; run.D;", spectrum));
    EXPECT_EQ(writer.lastSource, L"X; run.D;");
}

TEST(ClientSpectrumReader, NullObjectAnswersFalseAndReleasesNothing)
{
    FakeSpectrumReader reader;
    FakeSpectrumWriter writer;
    CKSSpectrumReader in(&reader);
    CKSSpectrumWriter out(&writer);
    // A null object answers false in all four members, and neither fake is called.
    EXPECT_FALSE(in.Read(L"x", nullptr));
    EXPECT_FALSE(in.ReadInteractive(nullptr));
    EXPECT_FALSE(out.Write(L"x", nullptr));
    EXPECT_FALSE(out.WriteInteractive(nullptr));
    EXPECT_TRUE(reader.calls.empty());
    EXPECT_TRUE(writer.calls.empty());
}

TEST(ClientSpectrumReader, UnallocatableSourceStillConsumesTheObject)
{
    FakeSpectrumReader reader;
    FakeSpectrumObject ms;
    CKSSpectrumReader wrapper(&reader);
    CKSMassSpectrum spectrum;
    ms.AddRef();
    // The source allocation fails. Read answers false but still consumes the handed-over
    // reference, so ms goes from 2 back to 1. ReadDirect answers false too, and the reader is
    // never called.
    ksTestFailNextBstrAllocations(1);
    EXPECT_FALSE(wrapper.Read(L"x", &ms));
    ksTestFailNextBstrAllocations(1);
    EXPECT_FALSE(wrapper.ReadDirect(L"x", spectrum));
    ksTestFailNextBstrAllocations(0);
    EXPECT_EQ(ms.refs, 1);
    EXPECT_TRUE(reader.calls.empty());
}

TEST(ClientSpectrumReader, DirectMembersPassTheSpectrumAddress)
{
    FakeSpectrumReader reader;
    FakeSpectrumWriter writer;
    CKSSpectrumReader in(&reader);
    CKSSpectrumWriter out(&writer);
    CKSMassSpectrum spectrum;
    // "/src" is absolute, and "dst" goes to a writer, so both sources reach the fakes unchanged.
    EXPECT_TRUE(in.ReadDirect(L"/src", spectrum));
    EXPECT_EQ(reader.lastAddress, AddressOf(spectrum));
    EXPECT_EQ(reader.lastSource, L"/src");
    EXPECT_TRUE(out.WriteDirect(L"dst", spectrum));
    EXPECT_EQ(writer.lastAddress, AddressOf(spectrum));
    EXPECT_EQ(writer.lastSource, L"dst");
    // The recorded addresses are reset so the interactive calls must set them themselves.
    reader.lastAddress = writer.lastAddress = 0;
    EXPECT_TRUE(in.ReadInteractiveDirect(spectrum));
    EXPECT_TRUE(out.WriteInteractiveDirect(spectrum));
    EXPECT_EQ(reader.lastAddress, AddressOf(spectrum));
    EXPECT_EQ(writer.lastAddress, AddressOf(spectrum));
    // A failing provider makes these members answer false; unlike the dataset's Direct getters,
    // they do not throw.
    reader.result = writer.result = E_OUTOFMEMORY;
    EXPECT_FALSE(in.ReadDirect(L"src", spectrum));
    EXPECT_FALSE(in.ReadInteractiveDirect(spectrum));
    EXPECT_FALSE(out.WriteDirect(L"dst", spectrum));
    EXPECT_FALSE(out.WriteInteractiveDirect(spectrum));
}

TEST(ClientSpectrumReader, DescriptionIsEmptyWhenTheCallFails)
{
    FakeSpectrumReader reader;
    CKSSpectrumReader wrapper(&reader);
    EXPECT_EQ(wrapper.GetDataSourceDescription(), L"Fake spectrum");
    reader.result = E_FAIL;
    EXPECT_EQ(wrapper.GetDataSourceDescription(), L"");
}

TEST(ClientWrappers, ReaderAndWriterCopiesCountTheirOwnAndGoInAnyOrder)
{
    FakeSpectrumReader reader;
    FakeSpectrumWriter writer;
    FakeDatasetReader dsReader;
    FakeDatasetWriter dsWriter;
    auto* r1 = new CKSSpectrumReader(&reader);
    auto* r2 = new CKSSpectrumReader(*r1);
    auto* w1 = new CKSSpectrumWriter(&writer);
    auto* w2 = new CKSSpectrumWriter(*w1);
    auto* d1 = new CKSMSDatasetReader(&dsReader);
    auto* d2 = new CKSMSDatasetReader(*d1);
    auto* e1 = new CKSMSDatasetWriter(&dsWriter);
    auto* e2 = new CKSMSDatasetWriter(*e1);
    // Each interface counts its own reference, the original wrapper's and the copy's, making 3.
    EXPECT_EQ(reader.refs, 3);
    EXPECT_EQ(writer.refs, 3);
    EXPECT_EQ(dsReader.refs, 3);
    EXPECT_EQ(dsWriter.refs, 3);
    delete r1;
    delete w1;
    delete d1;
    delete e1;
    // Deleting the original first leaves the copy working on its own reference, so the reader
    // count is 2.
    EXPECT_EQ(r2->GetDataSourceDescription(), L"Fake spectrum");
    EXPECT_EQ(reader.refs, 2);
    *r2 = *r2;
    EXPECT_EQ(reader.refs, 2);
    delete r2;
    delete w2;
    delete d2;
    delete e2;
    EXPECT_EQ(reader.refs, 1);
    EXPECT_EQ(writer.refs, 1);
    EXPECT_EQ(dsReader.refs, 1);
    EXPECT_EQ(dsWriter.refs, 1);

    FakeSpectrumReader other;
    CKSSpectrumReader a(&reader);
    CKSSpectrumReader b(&other);
    // a releases reader, bringing it back to 1, and counts other. other holds its own reference
    // plus b's and a's, making 3.
    a = b;
    EXPECT_EQ(reader.refs, 1);
    EXPECT_EQ(other.refs, 3);
}

}  // namespace
