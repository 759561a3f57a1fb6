// The ion-trap classes of the KSAgilentProvider component end to end: both
// providers of the deliverable registering (classes, ProgIDs, provider
// keys), the ion-trap provider's description, the data server created by
// its ProgID walking a folder through the object tree over the registered
// stand-in, dataset access choosing it, and the bundled sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agilentfixtures.h"
#include "iontrapfixtures.h"
#include "providertest.h"

using namespace agilentfix;
using namespace agilentprov;
using namespace iontrapfix;

namespace {

// Exercises the ion-trap provider and its data server end to end, each test first registering the
// components it needs. The two key strings are the per-user registry keys under which the ion-trap
// provider and the other provider of the same library announce themselves; BothProvidersRegister
// reads both and checks that unregistration removes both. Servers are made by ProgID through
// NewIonTrapServer, and ThreeFunctionFolder writes the fixture folder they open, so the tree,
// failure and dataset-access tests all walk the same five scans.
const wchar_t kIonTrapKey[] = L"Software\\Kestrom\\Data Services\\{2d7fc2cd-1b59-4c3f-b4ba-b585a519a9df}";
const wchar_t kChemStationKey[] = L"Software\\Kestrom\\Data Services\\{BDE6E083-7747-4417-938D-A8BD8D3A5BBC}";

// Resolves the data server's ProgID to its class ID and creates that class. A failed lookup only
// records a test failure, and Create is still called with the zeroed CLSID, so tests that need the
// server assert on the returned pointer.
ks::ComPtr<IKSDataServer> NewIonTrapServer()
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"KSAgilentProvider.KSAgilentIonTrapDataServer", &clsid), S_OK);
    return Create<IKSDataServer>(clsid);
}

// Three positive MS scans and two negative MS3 scans, and a UV trace.
std::string ThreeFunctionFolder(const std::string& name)
{
    // The tree test reads this fixture back: the scans at 60 and 120 s sum to 10+20=30 and
    // 30+40=70, the "+ MS" function's TIC at 1 and 2 minutes. The fifth scan differs from those
    // two only in its fourth argument and lands in a third function, "+ Zoom MS".
    const std::string folder = DataFolder(
        name, Manifest("Tree", Spectrum(60, 1, true, false, "100 200", "10 20") +
                                   Spectrum(90, 3, false, false, "150 250", "1 3", "precursors 500.2 300.1\n") +
                                   Spectrum(120, 1, true, false, "100 200", "30 40") +
                                   Spectrum(150, 3, false, false, "150", "2", "count 1\nprecursors 500.2 300.1\n") +
                                   Spectrum(180, 1, true, true, "101", "5")));
    // A UV signal file beside the manifest, which the tree test lists as the trace DAD1A.
    ks::test::writeFile(Join(folder, "DAD1A.ch"), BuildSignal(130, 0, 60000, Blocks({{0x1002, 7, 1}})));
    return folder;
}

}  // namespace

TEST(IonTrapComponent, BothProvidersRegister)
{
    // Both components must be registered before the class, ProgID and provider-key checks below
    // can pass.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider"}));
    ExpectRegisteredClass(PROGID_KSAgilentIonTrapProvider, CLSID_KSAgilentIonTrapProvider);
    ExpectRegisteredClass(PROGID_KSAgilentIonTrapDataServer, CLSID_KSAgilentIonTrapDataServer);
    // The other provider of the same library registers its class in the same pass.
    ExpectRegisteredClass(PROGID_KSLCMSDProvider, CLSID_KSLCMSDProvider);
    // The tree's children are created by their parents only.
    for (const wchar_t* child : {L"CLSID\\{A6AE766B-F819-4406-B0BD-C857F6F19463}",
                                 L"CLSID\\{B5C9BBBC-B2C7-4A4C-9337-97B4266A983F}",
                                 L"CLSID\\{8A5EAE7B-F7B4-414D-842A-66BAA5D1DB85}"})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, child));

    // Both providers announced themselves.
    const std::wstring key = kIonTrapKey;
    // These values are the same texts the provider object returns from its getters in
    // ProviderDescribesItself.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Class Name"), L"KSAgilentProvider.KSAgilentIonTrapProvider");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Menu Name"), L"AgilentIonTrap");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Supplier"), L"Kestrom, Inc.");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Version"), L"1.00");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Copyright"), L"Copyright (c) Kestrom, Inc.");
    // Given here in lower case; the server's own get_ClassID answers the same GUID in upper case,
    // so any comparison between the two must ignore case.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\DataServer Class ID"), L"{282e6320-a2a0-44b3-ac02-8ca8fa1da51c}");
    EXPECT_EQ(Number(HKEY_CURRENT_USER, key, L"Provider Flags"), 0u);
    // The two providers carry different flag values, 0 and 4, so the flags are written per
    // provider.
    EXPECT_EQ(Number(HKEY_CURRENT_USER, kChemStationKey, L"Provider Flags"), 4u);

    // Unregisters the built library with the registration tool; a nonzero exit prints the tool's
    // stderr. One unregistration must remove both providers' keys.
    const ks::test::RunResult r = ks::test::run(
        {std::string(KS_BIN_DIR) + "/ksregsvr", "-u", std::string(KS_LIB_DIR) + "/KSAgilentProvider.so"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kChemStationKey));
}

TEST(IonTrapComponent, ProviderDescribesItself)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider"}));
    auto provider = Create<IKSDataProvider>(CLSID_KSAgilentIonTrapProvider);
    ASSERT_TRUE(provider);
    // Each row pairs an IKSDataProvider BSTR getter, as a member-function pointer, with its
    // expected text, so one loop checks all six.
    const struct {
        HRESULT (IKSDataProvider::*get)(BSTR*);
        const wchar_t* value;
    } texts[] = {
        {&IKSDataProvider::get_ClassID, L"{2d7fc2cd-1b59-4c3f-b4ba-b585a519a9df}"},
        {&IKSDataProvider::get_ClassName, L"KSAgilentProvider.KSAgilentIonTrapProvider"},
        {&IKSDataProvider::get_MenuName, L"AgilentIonTrap"},
        {&IKSDataProvider::get_Supplier, L"Kestrom, Inc."},
        {&IKSDataProvider::get_Version, L"1.00"},
        {&IKSDataProvider::get_Copyright, L"Copyright (c) Kestrom, Inc."},
    };
    for (const auto& t : texts) {
        ks::Bstr text;
        // Calls the getter through the member pointer on the raw interface; every getter must
        // return S_OK, not only fill the string.
        EXPECT_EQ((provider.get()->*t.get)(&text), S_OK);
        EXPECT_EQ(text.str(), t.value);
    }
    LONG flags = -1;
    EXPECT_EQ(provider->get_ProviderFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    // The data server's class ID is reachable only through IKSDataProvider2, so that interface is
    // required.
    auto two = Query<IKSDataProvider2>(provider.get());
    ASSERT_TRUE(two);
    ks::Bstr server;
    EXPECT_EQ(two->get_DataServerClassID(&server), S_OK);
    EXPECT_EQ(server.str(), L"{282e6320-a2a0-44b3-ac02-8ca8fa1da51c}");
    // No file filter, no services.
    EXPECT_FALSE(Query<IKSDataProvider3>(provider.get()));
    EXPECT_FALSE(Query<IKSMSDatasetReader>(provider.get()));
    ks::ComPtr<IDispatch> service;
    // GetService answers S_OK with a null pointer for an unsupported service, so callers must test
    // the pointer rather than the result code.
    EXPECT_EQ(provider->GetService(ks::Bstr(L"KSMSDatasetReader"), &service), S_OK);
    EXPECT_FALSE(service);
    VARIANT_BOOL supported = VARIANT_TRUE;
    EXPECT_EQ(provider->SupportsService(ks::Bstr(L"KSMSDatasetReader"), &supported), S_OK);
    EXPECT_EQ(supported, VARIANT_FALSE);
    // Its IDispatch is IKSDataProvider's.
    auto dispatch = Query<IDispatch>(provider.get());
    // GetIDsOfNames takes a non-const name array, hence the cast; only the result code is checked,
    // not the DISPID.
    LPOLESTR name = const_cast<LPOLESTR>(L"MenuName");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
}

TEST(IonTrapComponent, DataServerTree)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "IonTrapAnalysis", "KSAgilentProvider"}));
    const std::string folder = ThreeFunctionFolder("tree.d");
    auto server = NewIonTrapServer();
    ASSERT_TRUE(server);
    LONG valid = 0;
    // IsValidDataset reports a recognised folder as 1 through its LONG out-parameter.
    EXPECT_EQ(server->IsValidDataset(ks::Bstr(Wide(folder)), &valid), S_OK);
    EXPECT_EQ(valid, 1);
    ASSERT_EQ(server->Open(ks::Bstr(Wide(folder))), S_OK);
    ks::Bstr type;
    EXPECT_EQ(server->DatasetType(&type), S_OK);
    // The dataset type is the provider's bare class name, without the component prefix of its
    // ProgID.
    EXPECT_EQ(type.str(), L"KSAgilentIonTrapProvider");
    auto three = Query<IKSDataServer3>(server.get());
    ASSERT_TRUE(three);
    ks::Bstr id;
    EXPECT_EQ(three->get_ClassID(&id), S_OK);
    EXPECT_EQ(id.str(), L"{282E6320-A2A0-44B3-AC02-8CA8FA1DA51C}");
    // The server offers IKSDataServer3 but not IKSDataServer2, so callers must not assume the
    // interfaces come as a chain.
    EXPECT_FALSE(Query<IKSDataServer2>(server.get()));

    auto injection = Injection(server.get());
    ASSERT_TRUE(injection);
    const auto functions = Functions(injection.get(), 1);
    ASSERT_EQ(functions.size(), 3u);
    // Names join the manifest's name with polarity and scan type, and the functions follow the
    // order in which their first scans appear: 60 s, 90 s, then 180 s.
    EXPECT_EQ(functions[0].name, L"Tree, + MS");
    EXPECT_EQ(functions[1].name, L"Tree, - MS3");
    EXPECT_EQ(functions[2].name, L"Tree, + Zoom MS");
    EXPECT_EQ(functions[1].type, FunctionTypeMSn);
    EXPECT_EQ(functions[1].msmsType, FunctionMSMSTypePrecursor);
    EXPECT_EQ(functions[1].msOrder, 3);
    EXPECT_EQ(functions[1].polarity, FunctionPolarityNegative);
    EXPECT_EQ(functions[2].type, FunctionTypeZoomMS);
    // The two positive MS scans at 60 and 120 s; the zoom scan at 180 s is counted in its own
    // function.
    EXPECT_EQ(functions[0].count, 2);
    // The total-ion chromatogram computed from the spectra (minutes).
    EXPECT_EQ(Values(functions[0].tic), (std::vector<double>{30, 70}));
    EXPECT_EQ(Times(functions[0].tic), (std::vector<double>{1, 2}));
    EXPECT_EQ(Traces(injection.get()), (std::vector<std::pair<std::wstring, LONG>>{{L"DAD1A", 2}}));

    // An MS3 spectrum through a library object: the per-level values land
    // one level up there (level + 1), the precursor m/z is the last one.
    ks::ComPtr<IKSFunctions> list;
    injection->get_Functions(&list);
    ks::ComPtr<IKSFunction> ms3;
    // get_Item counts from 1, so item 2 is functions[1], the MS3 function; get_Spectrum below also
    // counts from 1.
    ASSERT_EQ(list->get_Item(2, &ms3), S_OK);
    ks::ComPtr<IKSMassSpectrum> spectrum;
    ASSERT_EQ(ms3->get_Spectrum(1, &spectrum), S_OK);
    const Points p = Read(spectrum.get());
    EXPECT_EQ(p.x, (std::vector<double>{150, 250}));
    EXPECT_EQ(p.y, (std::vector<double>{1, 3}));
    // The first MS3 scan sits at 90 s, that is 1.5 minutes.
    EXPECT_DOUBLE_EQ(p.startRT, 1.5);
    // Scan numbers count within the function, so this second scan of the folder is scan 1 here.
    EXPECT_EQ(p.firstScan, 1);
    EXPECT_FALSE(p.centroid);
    SHORT order = 0;
    spectrum->get_MSOrder(&order);
    EXPECT_EQ(order, 3);
    double precursor = 0;
    spectrum->get_PrecursorMass(&precursor);
    // With "precursors 500.2 300.1", get_PrecursorMass answers the last value, 300.1.
    EXPECT_EQ(precursor, 300.1);
    auto two = Query<IKSMassSpectrum2>(spectrum.get());
    double level = 0;
    // The first listed value, 500.2, is read at level 3 and the second, 300.1, at level 4.
    two->get_PrecursorMZ(3, &level);
    EXPECT_EQ(level, 500.2);
    two->get_PrecursorMZ(4, &level);
    EXPECT_EQ(level, 300.1);
    LONG polarity = 0;
    spectrum->get_Polarity(&polarity);
    EXPECT_EQ(polarity, FunctionPolarityNegative);

    // The second MS3 scan says one point and holds one: read by handle.
    CKSMassSpectrum handle;
    // Fills a caller-owned CKSMassSpectrum whose address is passed as a ULONG_PTR; index 2 is the
    // scan at 150 s.
    ASSERT_EQ(ms3->get_SpectrumDirect(2, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    EXPECT_EQ(Read(handle).x, (std::vector<double>{150}));
    // The function's second spectrum, so its last scan number is 2.
    EXPECT_EQ(Read(handle).lastScan, 2);
}

TEST(IonTrapComponent, DataServerFailures)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "IonTrapAnalysis", "KSAgilentProvider"}));
    auto server = NewIonTrapServer();
    // A header and a spectrum section with no points; the open must fail with E_FAIL.
    const std::string damaged = DataFolder("damaged.d", "ks-iontrap-analysis 1\n[spectrum]\ntime 1\n[end]\n");
    EXPECT_EQ(server->Open(ks::Bstr(Wide(damaged))), E_FAIL);
    ks::ComPtr<IKSInjections> injections;
    // After a failed Open the server holds no dataset, so asking for injections fails too.
    EXPECT_EQ(server->get_Injections(&injections), E_FAIL);
    {
        // A spectrum that fails: its code through the tree, nothing handed out.
        const Faults faults("Spectrum.Data:1:E_ACCESSDENIED");
        // The same server opens a good folder after its failed Open.
        ASSERT_EQ(server->Open(ks::Bstr(Wide(ThreeFunctionFolder("faults.d")))), S_OK);
        ks::ComPtr<IKSFunctions> list;
        Injection(server.get())->get_Functions(&list);
        ks::ComPtr<IKSFunction> function;
        ASSERT_EQ(list->get_Item(1, &function), S_OK);
        ks::ComPtr<IKSMassSpectrum> spectrum;
        EXPECT_EQ(function->get_Spectrum(1, &spectrum), E_ACCESSDENIED);
        EXPECT_FALSE(spectrum);
        // A second call on the same spectrum succeeds, so the injected failure affects only the
        // first call.
        EXPECT_EQ(function->get_Spectrum(1, &spectrum), S_OK);
    }
}

// Without the stand-in registered, the open answers its creation error.
TEST(IonTrapComponent, ComponentNotRegistered)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "KSAgilentProvider"}));
    // The server itself is created, since its own component is registered; only its Open fails.
    auto server = NewIonTrapServer();
    EXPECT_EQ(server->Open(ks::Bstr(Wide(ThreeFunctionFolder("unregistered.d")))), REGDB_E_CLASSNOTREG);
}

// Dataset access asks the registered data servers and picks this one for
// an ion-trap folder, the ChemStation one for a ChemStation folder.
TEST(IonTrapComponent, DataAccessOpensIonTrapFolders)
{
    ASSERT_TRUE(
        ks::test::registerComponents({"KSControls", "KSProviderServer", "IonTrapAnalysis", "KSAgilentProvider"}));
    // Dataset access asks each registered data server in turn, so the ion-trap server and the
    // other provider are both reached through one object.
    auto access = Create<IKSDataAccess>(CLSID_KSDataAccess);
    ASSERT_TRUE(access);
    const struct {
        std::string path;
        const wchar_t* type;
    } cases[] = {
        {ThreeFunctionFolder("access.d"), L"KSAgilentIonTrapProvider"},
        {ks::test::realData("chemstation-ms/entab-carotenoid_extract.d"), L"KSLCMSDProvider"},
    };
    for (const auto& c : cases) {
        ks::ComPtr<IKSDataServer> server;
        // The path is printed when opening fails, to tell the two cases apart.
        ASSERT_EQ(access->OpenDataset(ks::Bstr(Wide(c.path)), &server), S_OK) << c.path;
        ks::Bstr type;
        EXPECT_EQ(server->DatasetType(&type), S_OK);
        EXPECT_EQ(type.str(), c.type);
    }
}

// The main job's sample, written by the project's script.
TEST(IonTrapComponent, BundledSample)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "IonTrapAnalysis", "KSAgilentProvider"}));
    // The sample is written fresh into the temporary directory by the script below before the
    // server opens it.
    const std::string folder = Join(ks::test::tempDir(), "caffeine-iontrap.d");
    const ks::test::RunResult r =
        ks::test::run({KS_PYTHON3, std::string(KS_SOURCE_DIR) + "/../samples/make_iontrap_sample.py", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto server = NewIonTrapServer();
    ASSERT_EQ(server->Open(ks::Bstr(Wide(folder))), S_OK);
    auto injection = Injection(server.get());
    const auto functions = Functions(injection.get(), 1);
    const std::vector<std::wstring> names = {
        L"Caffeine, ion trap, + MS", L"Caffeine, ion trap, + MS/MS", L"Caffeine, ion trap, - MS",
        L"Caffeine, ion trap, - MS/MS", L"Caffeine, ion trap, + Zoom MS"};
    ASSERT_EQ(functions.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(functions[i].name, names[i]);
        // Each of the five functions holds 8 spectra.
        EXPECT_EQ(functions[i].count, 8);
    }
    EXPECT_EQ(functions[4].type, FunctionTypeZoomMS);
    EXPECT_EQ(Traces(injection.get()), (std::vector<std::pair<std::wstring, LONG>>{{L"DAD1A", 157}}));
}
