// Every provider's object tree called the way a careless client calls it:
// out-of-range indexes, and children kept across a close and a re-open on a
// smaller dataset. Nothing may crash or leak, and no call on a closed
// dataset may answer success with stale data.
#include "providerstest.h"

#include <climits>

using namespace provtest;

namespace {

// The objects one dataset's tree hands out, kept by the test so that they outlive a Close or a
// re-open of their server.
struct Tree {
    ks::ComPtr<IKSDataServer> server;
    ks::ComPtr<IKSInjection> injection;
    ks::ComPtr<IKSFunction> function;
    ks::ComPtr<IKSTrace> trace;
    // The spectrum count of the kept function at the time OpenTree ran; Sweep reads the count
    // again instead of using this one.
    LONG spectra = 0;
};

// Creates the data server from the class identifier of the provider for the bundled kind, opens
// `path`, and keeps injection 1, its last function (index equal to the function count) and its
// last trace, if it has any. The checks are EXPECTs, so a failed step goes on with null members;
// callers must assert that t.function is set before using the tree.
Tree OpenTree(const Bundled& b, const std::string& path)
{
    // A failed step leaves its member null and `spectra` at 0.
    Tree t;
    const Provider* p = ProviderOfType(b.datasetType);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(p->serverClassId, &clsid), S_OK);
    t.server = Create<IKSDataServer>(clsid);
    EXPECT_EQ(t.server->Open(ks::Bstr(Wide(path))), S_OK);
    ks::ComPtr<IKSInjections> injections;
    EXPECT_EQ(t.server->get_Injections(&injections), S_OK);
    EXPECT_EQ(injections->get_Item(1, &t.injection), S_OK);
    ks::ComPtr<IKSFunctions> functions;
    EXPECT_EQ(t.injection->get_Functions(&functions), S_OK);
    LONG n = 0;
    functions->get_Count(&n);
    EXPECT_EQ(functions->get_Item(n, &t.function), S_OK);
    t.function->get_Count(&t.spectra);
    ks::ComPtr<IKSTraces> traces;
    EXPECT_EQ(t.injection->get_Traces(&traces), S_OK);
    LONG nt = 0;
    traces->get_Count(&nt);
    // Some kinds have no traces; t.trace then stays null and Sweep skips it.
    if (nt > 0) {
        EXPECT_EQ(traces->get_Item(nt, &t.trace), S_OK);
    }
    return t;
}

// Every member of the kept children; `closed` demands that none answers
// success with data.
void Sweep(Tree& t, bool closed)
{
    // The plain getters are called only to show that they do not crash or leak; their results are
    // not checked, because a closed server may answer them either way.
    ks::Bstr name;
    t.injection->get_Name(&name);
    ks::Bstr fname;
    t.function->get_Name(&fname);
    FunctionType type;
    t.function->get_Type(&type);
    LONG count = -1;
    t.function->get_Count(&count);
    LONG order = 0;
    t.function->get_MSOrder(&order);
    // The bound comes from the count read now, not from t.spectra, so after a re-open on another
    // dataset the indexes follow that dataset. With live = 5 the loop tries 0, -1, 5, 6, INT_MAX,
    // INT_MIN and 1; only 5 and 1 may succeed while open. If get_Count fails, count stays at -1
    // and every index counts as out of range.
    const LONG live = count;
    for (LONG index : {LONG(0), LONG(-1), live, live + 1, LONG(INT_MAX), LONG(INT_MIN), LONG(1)}) {
        SCOPED_TRACE(index);
        ks::ComPtr<IKSMassSpectrum> s;
        const HRESULT hr = t.function->get_Spectrum(index, &s);
        // A failed get_Spectrum must also leave the out pointer null, not pointing at a half-built
        // object.
        if (closed || index < 1 || index > live) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_FALSE(s);
        }
        CKSMassSpectrum handle;
        const HRESULT hd = t.function->get_SpectrumDirect(index, reinterpret_cast<ULONG_PTR>(&handle));
        if (closed || index < 1 || index > live) {
            EXPECT_TRUE(FAILED(hd));
        }
        ks::ComPtr<IKSMassSpectrum> r;
        // The result is not checked: a range with a bad index only has to return without a crash.
        t.function->get_SpectrumRange(index, index, 1, 0.5, &r);
    }
    // The retention times run from below zero to far past any run; on an open dataset the closest
    // spectrum can be any one of them, so only a closed server has an expected answer.
    for (double rt : {-1.0, 0.0, 0.5, 1e9}) {
        ks::ComPtr<IKSMassSpectrum> s;
        const HRESULT hr = t.function->get_SpectrumByRT(rt, FunctionRTProximityClosest, &s);
        if (closed) {
            EXPECT_TRUE(FAILED(hr)) << rt;
        }
        ks::ComPtr<IKSMassSpectrum> r;
        t.function->get_SpectrumRangeByRT(rt, FunctionRTProximityLess, rt + 1, FunctionRTProximityGreater, 1, 0.5,
                                          &r);
    }
    // Both values of the calc flag are tried, and the mass range 100 to 200 gives the
    // BPC-with-range call something to filter.
    for (LONG calc : {0, 1}) {
        ks::ComPtr<IKSChromatogram> tic, bpc, range;
        const HRESULT ht = t.function->get_TIC(calc, &tic);
        const HRESULT hb = t.function->get_BPC(calc, &bpc);
        t.function->get_BPCWithRange(100, 200, calc, &range);
        // The HRESULTs of TIC and BPC are not checked here, because both a failure and an empty
        // chromatogram are allowed answers.
        if (closed) {
            // Nothing to read: a failure or an empty chromatogram, never
            // the points of the dataset that was closed.
            for (IKSChromatogram* c : {tic.get(), bpc.get(), range.get()}) {
                LONG points = 0;
                if (c)
                    c->get_Count(&points);
                EXPECT_EQ(points, 0) << calc;
            }
            (void)ht;
            (void)hb;
        }
    }
    // Called only so that the collection is built and released on an open and on a closed server.
    ks::ComPtr<IKSMSCollection> coll;
    t.function->get_SpectrumCollection(&coll);
    if (t.trace) {
        ks::Bstr tname;
        t.trace->get_Name(&tname);
        ks::ComPtr<IKSChromatogram> c;
        const HRESULT hr = t.trace->get_Chromatogram(&c);
        // A trace kept across a Close must fail instead of giving back the chromatogram of the
        // closed dataset.
        if (closed) {
            EXPECT_TRUE(FAILED(hr));
        }
    }
}

}  // namespace

// The order of steps matters: open, sweep, close, sweep, failed open, sweep, open twice, sweep.
// This checks that the same kept children follow each state of the server.
TEST(ProviderSweep, KeptChildrenAfterCloseAndReopen)
{
    ASSERT_TRUE(RegisterEverything());
    for (const Bundled& b : BundledKinds()) {
        SCOPED_TRACE(b.name);
        const std::string path = WriteBundled(b.kind);
        ASSERT_FALSE(path.empty());
        Tree t = OpenTree(b, path);
        ASSERT_TRUE(t.function);
        {
            SCOPED_TRACE("open");
            Sweep(t, false);
        }
        // The sweep that follows needs a server that is really closed; if Close failed, its checks
        // would say nothing.
        ASSERT_EQ(t.server->Close(), S_OK);
        {
            SCOPED_TRACE("closed");
            Sweep(t, true);
        }
        // A failed open keeps the server closed.
        EXPECT_TRUE(FAILED(t.server->Open(ks::Bstr(Wide(Path("missing/none"))))));
        {
            SCOPED_TRACE("after failed open");
            Sweep(t, true);
        }
        EXPECT_EQ(t.server->Open(ks::Bstr(Wide(path))), S_OK);
        // Opening a server that is already open on the same path must succeed again, and the
        // children must still read the new state.
        EXPECT_EQ(t.server->Open(ks::Bstr(Wide(path))), S_OK);
        {
            SCOPED_TRACE("reopened");
            Sweep(t, false);
        }
    }
}

// Children taken from one dataset, the server then re-opened on another of
// the same kind with other counts: the kept children pass their old
// indexes on, which each reader answers without touching memory it does
// not hold.
TEST(ProviderSweep, KeptChildrenAfterReopenOnAnotherDataset)
{
    ASSERT_TRUE(RegisterEverything());
    // One dataset of a kind next to the bundled one, with different spectrum and trace counts.
    struct Pair {
        Kind kind;
        std::string other;
        std::string extension;  // of the bundled dataset's name
    };
    // Both real ChemStation datasets are paired, so the bundled one is tried against the SIM file
    // given by its own path and against a whole folder.
    std::vector<Pair> pairs{
        {Kind::ChemStation, ks::test::realData("chemstation-ms/rainbow-yellow.D/dataSim.ms"), ".D"},
        {Kind::ChemStation, ks::test::realData("chemstation-ms/rainbow-orange.D"), ".D"},
        {Kind::Xmass, ks::test::realData("xmass/openms-XMassFile_test"), ""},
#ifdef KS_HAVE_MASSLYNX
        {Kind::MassLynx, WriteMassLynxRaw(Path("one.raw"), 1), ".raw"},
#endif
    };
    for (const Pair& pr : pairs) {
        // Both orders are run, so the counts shrink in one run and grow in the other.
        for (bool bundledFirst : {true, false}) {
            // b ends at the last bundled entry of the kind, if there is more than one.
            const Bundled* b = nullptr;
            for (const Bundled& k : BundledKinds())
                if (k.kind == pr.kind)
                    b = &k;
            ASSERT_TRUE(b);
            SCOPED_TRACE(pr.other + (bundledFirst ? " after bundled" : " before bundled"));
            // The names "a" and "b" give each order its own folder, so the second order does not
            // overwrite the first one's files.
            const std::string bundled = WriteBundled(pr.kind, (bundledFirst ? "a" : "b") + pr.extension);
            Tree t = OpenTree(*b, bundledFirst ? bundled : pr.other);
            ASSERT_TRUE(t.function);
            EXPECT_EQ(t.server->Open(ks::Bstr(Wide(bundledFirst ? pr.other : bundled))), S_OK);
            // The children come from the first dataset and are swept against the second, which is
            // open; each index is checked against the live count.
            Sweep(t, false);
        }
    }
}

// A null out pointer is E_POINTER on every member, open or not.
TEST(ProviderSweep, NullOutPointers)
{
    ASSERT_TRUE(RegisterEverything());
    for (const Bundled& b : BundledKinds()) {
        SCOPED_TRACE(b.name);
        Tree t = OpenTree(b, WriteBundled(b.kind));
        ASSERT_TRUE(t.function);
        // Pass 0 runs on an open server, and the Close at the end of that pass makes pass 1 run on
        // a closed one. Pass 1 then calls Close on a server that is already closed, and that must
        // also return S_OK.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "closed" : "open");
            EXPECT_EQ(t.server->CurrentDataset(nullptr), E_POINTER);
            EXPECT_EQ(t.server->DatasetType(nullptr), E_POINTER);
            EXPECT_EQ(t.server->get_Injections(nullptr), E_POINTER);
            EXPECT_EQ(t.server->IsValidDataset(nullptr, nullptr), E_POINTER);
            EXPECT_EQ(t.server->get_InjectionCountFromPath(nullptr, nullptr), E_POINTER);
            EXPECT_EQ(t.injection->get_Name(nullptr), E_POINTER);
            EXPECT_EQ(t.injection->get_Functions(nullptr), E_POINTER);
            EXPECT_EQ(t.injection->get_Traces(nullptr), E_POINTER);
            EXPECT_EQ(t.injection->get_Index(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Name(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Type(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_MSMSType(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Polarity(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Count(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Index(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_MSOrder(nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_Spectrum(1, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_SpectrumByRT(0, FunctionRTProximityClosest, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_SpectrumRange(1, 1, 1, 0.5, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_SpectrumRangeByRT(0, FunctionRTProximityLess, 1, FunctionRTProximityGreater, 1,
                                                        0.5, nullptr),
                      E_POINTER);
            EXPECT_EQ(t.function->get_TIC(1, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_BPC(1, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_BPCWithRange(0, 1000, 1, nullptr), E_POINTER);
            EXPECT_EQ(t.function->get_SpectrumCollection(nullptr), E_POINTER);
            // A null handle of the in-process members is no object to fill.
            for (LONG index : {LONG(1), LONG(0)}) {
                // A handle of 0 must fail at any index, including the valid index 1. The exact
                // code is not fixed, because these members take no COM out pointer.
                EXPECT_TRUE(FAILED(t.function->get_SpectrumDirect(index, 0))) << index;
                EXPECT_TRUE(FAILED(t.function->get_SpectrumRangeDirect(index, 1, 1, 0.5, 0))) << index;
            }
            EXPECT_TRUE(FAILED(t.function->get_SpectrumByRTDirect(0, FunctionRTProximityClosest, 0)));
            EXPECT_TRUE(FAILED(t.function->get_SpectrumRangeByRTDirect(0, FunctionRTProximityLess, 1e9,
                                                                       FunctionRTProximityGreater, 1, 0.5, 0)));
            EXPECT_TRUE(FAILED(t.function->get_TICDirect(1, 0)));
            EXPECT_TRUE(FAILED(t.function->get_BPCDirect(1, 0)));
            EXPECT_TRUE(FAILED(t.function->get_BPCWithRangeDirect(0, 1000, 1, 0)));
            EXPECT_TRUE(FAILED(t.function->get_SpectrumCollectionDirect(0)));
            if (t.trace) {
                EXPECT_EQ(t.trace->get_Name(nullptr), E_POINTER);
                EXPECT_EQ(t.trace->get_Chromatogram(nullptr), E_POINTER);
                EXPECT_EQ(t.trace->get_Index(nullptr), E_POINTER);
                EXPECT_TRUE(FAILED(t.trace->get_ChromatogramDirect(0)));
            }
            ASSERT_EQ(t.server->Close(), S_OK);
        }
    }
}

// The older dataset interface of every provider that reads one by its
// data-source string: before any read, for indexes and scan ranges outside
// 1 to the count, and after a read that fails. Nothing succeeds out of
// range, a failed read leaves the caller's handle as it was, and nothing
// crashes or leaks.
TEST(ProviderSweep, DatasetInterfaceOutOfRange)
{
    ASSERT_TRUE(RegisterEverything());
    struct Case {
        Kind kind;
        // These literal class identifiers are separate from the Provider table that OpenTree uses.
        const wchar_t* provider;  // class identifier of the provider object
        std::wstring source;      // data-source string with the path at %
    };
    std::vector<Case> cases{
        {Kind::ChemStation, L"{BDE6E083-7747-4417-938D-A8BD8D3A5BBC}", L"KSAgilentProvider.KSLCMSDProvider; %;"},
        {Kind::Tavrion, L"{4696FE7A-939D-4556-97AD-1641B42E7FC4}", L"KSTavrionProvider.KSTavrionProvider; %"},
#ifdef KS_HAVE_MASSLYNX
        {Kind::MassLynx, L"{68A5DFF5-D9A4-11D3-9B79-00D0B7069669}", L"KSMLProvider.KSMLProvider; %; Function: 1"},
#endif
        {Kind::Xmass, L"{6A3CE9D2-0A56-11d4-9BB7-00D0B7069669}", L"KSBrukerProvider.KSBrukerProvider; %; 4; 1"},
    };
    for (const Case& c : cases) {
        std::wstring source = c.source;
        const std::string path = WriteBundled(c.kind);
        // Only the first '%' is replaced; a source string with no '%' would make find return npos.
        source.replace(source.find(L'%'), 1, Wide(path));
        SCOPED_TRACE(Narrow(source));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromString(c.provider, &clsid), S_OK);
        auto reader = Create<IKSMSDatasetReader>(clsid);
        ASSERT_TRUE(reader);
        // The reader and the dataset are the same object seen through two interfaces, so the
        // dataset's state follows what ReadDataset does on the reader.
        auto dataset = Query<IKSMSDataset2>(reader.get());
        ASSERT_TRUE(dataset);

        // Every handle starts at count 3, so any failed call that still wrote a count into the
        // handle is caught, an empty result included.
        auto untouched = [&](const char* what, LONG count, HRESULT hr, const CKSMassSpectrum& handle) {
            if (FAILED(hr)) {
                EXPECT_EQ(handle.GetCount(), 3) << what << " " << count;
            }
        };
        auto sweep = [&](bool open) {
            LONG count = -1;
            // Before any read the count must be 0; the -1 start shows whether the call left it
            // unset.
            dataset->get_BaseSpectrumCount(&count);
            LONG traces = -1;
            dataset->get_TraceCount(&traces);
            if (!open) {
                EXPECT_EQ(count, 0);
            }
            // The clamp keeps a count of -1 from making n and n + 1 into indexes below 1.
            const LONG n = std::max<LONG>(count, 0);
            for (LONG index : {LONG(0), LONG(-1), n, n + 1, LONG(INT_MAX), LONG(INT_MIN)}) {
                const bool valid = open && index >= 1 && index <= n;
                CKSMassSpectrum handle;
                handle.SetCount(3);
                HRESULT hr = dataset->GetBaseSpectrumDirect(index, reinterpret_cast<ULONG_PTR>(&handle));
                EXPECT_EQ(SUCCEEDED(hr), valid) << index;
                untouched("spectrum", index, hr, handle);
                // GetBaseSpectrum takes an object from the caller to fill, so a new mass spectrum
                // is created for each index.
                auto object = Create<IDispatch>(CLSID_KSMassSpectrum);
                hr = dataset->GetBaseSpectrum(index, object.get());
                EXPECT_EQ(SUCCEEDED(hr), valid) << index;
                CKSMassSpectrum trace;
                trace.SetCount(3);
                hr = dataset->GetTraceDirect(index, reinterpret_cast<ULONG_PTR>(&trace));
                // Outside 1 to the trace count a trace must fail; inside, success is allowed but
                // not required.
                if (!(open && index >= 1 && index <= traces)) {
                    EXPECT_TRUE(FAILED(hr)) << index;
                }
                untouched("trace", index, hr, trace);
                CKSMassSpectrum aux;
                aux.SetCount(3);
                // No success is required of auxiliary spectra, only that a failed call leaves the
                // handle unchanged.
                hr = dataset->GetAuxiliarySpectrumDirect(index, reinterpret_cast<ULONG_PTR>(&aux));
                untouched("auxiliary", index, hr, aux);
            }
            for (auto range : {std::pair<LONG, LONG>{1, n}, {n, 1}, {0, 1}, {1, n + 1}, {1, INT_MAX}, {INT_MIN, 1},
                               {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {-1, -1}}) {
                // With n = 10, {1,10} is valid and {10,1}, {1,11} and {0,1} are not. With n = 1,
                // {n,1} becomes {1,1}, which is valid.
                const bool valid = open && range.first >= 1 && range.first <= range.second && range.second <= n;
                CKSMassSpectrum handle;
                handle.SetCount(3);
                const HRESULT hr = dataset->GetBaseSpectrumRangeDirect(range.first, range.second,
                                                                       reinterpret_cast<ULONG_PTR>(&handle));
                EXPECT_EQ(SUCCEEDED(hr), valid) << range.first << ".." << range.second;
                untouched("range", range.first, hr, handle);
            }
            CKSMassSpectrum tic;
            tic.SetCount(3);
            // The TIC must fail before any read; once open, either answer is allowed as long as
            // the untouched rule holds.
            HRESULT hr = dataset->GetTICDirect(reinterpret_cast<ULONG_PTR>(&tic));
            if (!open) {
                EXPECT_TRUE(FAILED(hr));
            }
            untouched("TIC", 0, hr, tic);
        };
        {
            SCOPED_TRACE("before any read");
            sweep(false);
        }
        ks::ComPtr<IKSMSDataset> read;
        // The read succeeds only if the data-source string matches what this provider parses, so
        // the second sweep runs with data loaded.
        ASSERT_EQ(reader->ReadDataset(ks::Bstr(source), &read), S_OK);
        {
            SCOPED_TRACE("read");
            sweep(true);
        }
        std::wstring missing = c.source;
        missing.replace(missing.find(L'%'), 1, Wide(Path("missing/none")));
        ks::ComPtr<IKSMSDataset> failed;
        // The failed read must also leave the out pointer null instead of handing back a dataset.
        EXPECT_TRUE(FAILED(reader->ReadDataset(ks::Bstr(missing), &failed)));
        EXPECT_FALSE(failed);
    }
}
