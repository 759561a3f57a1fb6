// The KSBrukerCompassProvider component end to end: registration (classes,
// ProgIDs, the provider's key), the provider's description, the data
// server created by its ProgID walking an analysis through the object tree
// over the registered stand-in, its IKSDataServer2 and
// IKSBrukerCompassDataServer, and dataset access choosing it for analysis
// folders and for "psd" spectrometer folders, never the XMASS server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brukercompassdataserver.h"
#include "chromatogram.h"
#include "compassfixtures.h"
#include "kscomtest.h"
#include "kscontract.h"
#include "kshandles.h"
#include "ksbrukercompassprovider.h"
#include "kstest.h"
#include "readersettings.h"

using namespace compassfix;
using ks::test::Create;
using ks::test::Doubles;
using ks::test::Query;

namespace {

// The per-user key that registration fills with the provider's description. Registers reads its
// values and checks that unregistering deletes it; its id matches what get_ClassID returns in
// ProviderDescribesItself.
const wchar_t kProviderKey[] = L"Software\\Kestrom\\Data Services\\{d3bf73aa-aa0d-46e7-b1a9-fc955ee1ed83}";

// Callers join the key and the value name into one path. A failed read adds a test failure that
// shows the path, and the function returns whatever ReadRegistryText left in text.
std::wstring Text(HKEY root, const std::wstring& path)
{
    std::wstring text;
    EXPECT_TRUE(ReadRegistryText(root, path, text)) << std::string(path.begin(), path.end());
    return text;
}

// A missing key or value leaves type at 0, so the type check fails even though 0 is returned. This
// matters because the expected flag value is itself 0.
DWORD Number(HKEY root, const std::wstring& key, const wchar_t* value)
{
    HKEY h = nullptr;
    DWORD number = 0;
    DWORD size = sizeof number;
    DWORD type = 0;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        // The query's own result is not checked: a failed query leaves type at 0, and the check
        // below then reports it.
        RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
        RegCloseKey(h);
    }
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    return number;
}

// A string value of a key ("" for its default value).
std::wstring Value(HKEY root, const std::wstring& key, const wchar_t* value = L"")
{
    HKEY h = nullptr;
    wchar_t buffer[512] = {};
    // One wchar_t is held back so the buffer stays zero-terminated even when the stored string has
    // no terminator. With 512 characters this allows 1022 bytes, which is at most 511 characters.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(h);
    }
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << std::string(key.begin(), key.end());
    return buffer;
}

// A key that exists but cannot be opened for reading counts as absent.
bool KeyExists(HKEY root, const std::wstring& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Produces the braced form used by the key names under CLSID; its 38 characters plus the
// terminator fit in 40.
std::wstring Braced(REFCLSID clsid)
{
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// The class is found through its ProgID, not the CLSID constant, so every test that uses it also
// depends on the ProgID registration.
ks::ComPtr<IKSDataServer> NewServer()
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"KSBrukerCompassProvider.KSBrukerCompassDataServer", &clsid), S_OK);
    return Create<IKSDataServer>(clsid);
}

// Walks server, then injections, then the first injection and its first function, using 1-based
// indexes. On the way it expects exactly one injection, one function and no traces.
ks::ComPtr<IKSFunction> FirstFunction(IKSDataServer* server)
{
    ks::ComPtr<IKSInjections> injections;
    EXPECT_EQ(server->get_Injections(&injections), S_OK);
    LONG count = 0;
    EXPECT_EQ(injections->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    ks::ComPtr<IKSInjection> injection;
    EXPECT_EQ(injections->get_Item(1, &injection), S_OK);
    ks::ComPtr<IKSFunctions> functions;
    EXPECT_EQ(injection->get_Functions(&functions), S_OK);
    EXPECT_EQ(functions->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    ks::ComPtr<IKSTraces> traces;
    EXPECT_EQ(injection->get_Traces(&traces), S_OK);
    EXPECT_EQ(traces->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    ks::ComPtr<IKSFunction> function;
    EXPECT_EQ(functions->get_Item(1, &function), S_OK);
    return function;
}

// MS and MS/MS, one negative, three spectra without a time of their own.
std::string TreeFolder(const std::string& name)
{
    // The description is padded with spaces, so the tests can tell the trimmed function name
    // ("Tree run") from the analysis's raw description (" Tree run ").
    return AnalysisFolder(name, Manifest(" Tree run ", Spectrum(0, 1, 0, "100 200", "10 20") +
                                                         Spectrum(0, 2, 0, "150", "5", "intensities-type r4\n") +
                                                         Spectrum(0, 1, 1, "101 201", "1 2") +
                                                         Spectrum(240, 2, kNoPolarity, "150", "7")));
}

// DatasetType names the provider that serves the open dataset; DataAccessChoosesCompass uses it to
// tell which server the access picked.
std::wstring TypeOf(IKSDataServer* server)
{
    ks::Bstr type;
    EXPECT_EQ(server->DatasetType(&type), S_OK);
    return type.str();
}

}  // namespace

// Registers both components, checks the ProgIDs, class keys, type library and provider key, and
// then unregisters with the command-line tool.
TEST(CompassComponent, Registers)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSBrukerCompassProvider"}));
    for (const auto& [progId, clsid] : {std::pair{PROGID_KSBrukerCompassProvider, CLSID_KSBrukerCompassProvider},
                                        std::pair{PROGID_KSBrukerCompassDataServer, CLSID_KSBrukerCompassDataServer}}) {
        const std::wstring id = progId;
        const std::string shown(id.begin(), id.end());
        // Both the version-independent ProgID and its ".1" form must resolve to the same class.
        for (const std::wstring& name : {id, id + L".1"}) {
            CLSID found{};
            EXPECT_EQ(CLSIDFromProgID(name.c_str(), &found), S_OK) << shown;
            EXPECT_TRUE(found == clsid) << shown;
        }
        const std::wstring key = L"CLSID\\" + Braced(clsid);
        // The CurVer default value is what ties the version-independent name to the ".1" one.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, id + L"\\CurVer"), id + L".1");
        EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + L"\\InprocServer32\\ThreadingModel"), L"Apartment") << shown;
        // Each class key names the type library by the same id that is checked below as registered
        // under version 1.0.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + L"\\TypeLib"), L"{07F8DC46-6EF9-4AD5-98CF-6E5484382DF2}") << shown;
    }
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"TypeLib\\{07F8DC46-6EF9-4AD5-98CF-6E5484382DF2}\\1.0"),
              L"KSBrukerCompassProvider 1.0 Type Library");
    // The tree's children are created by their parents only.
    for (REFCLSID child : {CLSID_KSBrukerCompassInjections, CLSID_KSBrukerCompassInjection,
                           CLSID_KSBrukerCompassFunctions, CLSID_KSBrukerCompassFunction, CLSID_KSBrukerCompassTraces,
                           CLSID_KSBrukerCompassTrace})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + Braced(child)));

    // The provider announced itself.
    const std::wstring key = kProviderKey;
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Class Name"), L"KSBrukerCompassProvider.KSBrukerCompassProvider");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Menu Name"), L"Bruker Compass");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Supplier"), L"Kestrom, Inc.");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Version"), L"1.00");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\Copyright"), L"Copyright (c) Kestrom, Inc.");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\DataServer Class ID"), L"{5eeaeb68-09f2-4f89-8a5e-339865772961}");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, key + L"\\File Filter"), L"Bruker Compass (fid *.baf)");
    // Number also requires REG_DWORD, so a string "0" would fail here.
    EXPECT_EQ(Number(HKEY_CURRENT_USER, key, L"Provider Flags"), 0u);

    // Runs the unregister tool on the built library; its stderr is shown if it fails. Afterwards
    // the provider key and the data server's class key must both be gone.
    const ks::test::RunResult r = ks::test::run(
        {std::string(KS_BIN_DIR) + "/ksregsvr", "-u", std::string(KS_LIB_DIR) + "/KSBrukerCompassProvider.so"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + Braced(CLSID_KSBrukerCompassDataServer)));
}

TEST(CompassComponent, ProviderDescribesItself)
{
    // Each test registers what it needs itself, so it does not depend on Registers, which ends by
    // unregistering.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSBrukerCompassProvider"}));
    auto provider = Create<IKSDataProvider>(CLSID_KSBrukerCompassProvider);
    ASSERT_TRUE(provider);
    // Member-function pointers pair each BSTR getter with its expected text, so one loop checks
    // all six.
    const struct {
        HRESULT (IKSDataProvider::*get)(BSTR*);
        const wchar_t* value;
    } texts[] = {
        {&IKSDataProvider::get_ClassID, L"{d3bf73aa-aa0d-46e7-b1a9-fc955ee1ed83}"},
        {&IKSDataProvider::get_ClassName, L"KSBrukerCompassProvider.KSBrukerCompassProvider"},
        {&IKSDataProvider::get_MenuName, L"Bruker Compass"},
        {&IKSDataProvider::get_Supplier, L"Kestrom, Inc."},
        {&IKSDataProvider::get_Version, L"1.00"},
        {&IKSDataProvider::get_Copyright, L"Copyright (c) Kestrom, Inc."},
    };
    for (const auto& t : texts) {
        ks::Bstr text;
        EXPECT_EQ((provider.get()->*t.get)(&text), S_OK);
        EXPECT_EQ(text.str(), t.value);
    }
    // The flags start at -1, so a getter that returns S_OK without writing cannot pass.
    LONG flags = -1;
    EXPECT_EQ(provider->get_ProviderFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0);
    auto two = Query<IKSDataProvider2>(provider.get());
    ASSERT_TRUE(two);
    ks::Bstr server;
    EXPECT_EQ(two->get_DataServerClassID(&server), S_OK);
    // This is the lowercase form of the id; the data server reports it in uppercase further down,
    // and the comparisons are case-sensitive.
    EXPECT_EQ(server.str(), L"{5eeaeb68-09f2-4f89-8a5e-339865772961}");
    auto three = Query<IKSDataProvider3>(provider.get());
    ASSERT_TRUE(three);
    ks::Bstr filter;
    EXPECT_EQ(three->get_FilterString(&filter), S_OK);
    EXPECT_EQ(filter.str(), L"Bruker Compass (fid *.baf)");
    // No services.
    EXPECT_FALSE(Query<IKSMSDatasetReader>(provider.get()));
    // For these names GetService answers S_OK with a null service rather than an error code.
    // supported starts as true, so an unwritten out value fails.
    for (const wchar_t* name : {L"KSMSDatasetReader", L"KSSpectrumReader"}) {
        ks::ComPtr<IDispatch> service;
        EXPECT_EQ(provider->GetService(ks::Bstr(name), &service), S_OK);
        EXPECT_FALSE(service);
        VARIANT_BOOL supported = VARIANT_TRUE;
        EXPECT_EQ(provider->SupportsService(ks::Bstr(name), &supported), S_OK);
        EXPECT_EQ(supported, VARIANT_FALSE);
    }
    // Its IDispatch is IKSDataProvider's.
    auto dispatch = Query<IDispatch>(provider.get());
    LPOLESTR name = const_cast<LPOLESTR>(L"MenuName");
    DISPID id = 0;
    // The name resolves only through IKSDataProvider's type information, which has a MenuName
    // property.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
}

TEST(CompassComponent, DataServerTree)
{
    // CompassAnalysis is needed for the open to succeed; ComponentNotRegistered shows the error
    // when it is missing.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "CompassAnalysis", "KSBrukerCompassProvider"}));
    const std::string folder = TreeFolder("tree.d");
    auto server = NewServer();
    ASSERT_TRUE(server);
    LONG valid = 0;
    EXPECT_EQ(server->IsValidDataset(ks::Bstr(Wide(folder)), &valid), S_OK);
    EXPECT_EQ(valid, 1);
    // Opened from a file inside the folder.
    ASSERT_EQ(server->Open(ks::Bstr(Wide(folder + "/analysis.baf"))), S_OK);
    EXPECT_EQ(TypeOf(server.get()), L"KSBrukerCompassProvider");
    auto three = Query<IKSDataServer3>(server.get());
    ASSERT_TRUE(three);
    ks::Bstr id;
    EXPECT_EQ(three->get_ClassID(&id), S_OK);
    EXPECT_EQ(id.str(), L"{5EEAEB68-09F2-4F89-8A5E-339865772961}");

    auto function = FirstFunction(server.get());
    ASSERT_TRUE(function);
    ks::Bstr name;
    EXPECT_EQ(function->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), L"Tree run");
    FunctionType type = FunctionTypeUnknown;
    FunctionPolarity polarity = FunctionPolarityUnknown;
    // msms starts at Product, so the expected None must actually be written.
    FunctionMSMSType msms = FunctionMSMSTypeProduct;
    LONG order = 0, count = 0;
    EXPECT_EQ(function->get_Type(&type), S_OK);
    EXPECT_EQ(function->get_Polarity(&polarity), S_OK);
    EXPECT_EQ(function->get_MSMSType(&msms), S_OK);
    EXPECT_EQ(function->get_MSOrder(&order), S_OK);
    EXPECT_EQ(function->get_Count(&count), S_OK);
    // The function reports MS, positive, order 1, although its spectra mix orders and polarities;
    // the per-spectrum values are checked below.
    EXPECT_EQ(type, FunctionTypeMS);
    EXPECT_EQ(polarity, FunctionPolarityPositive);
    EXPECT_EQ(msms, FunctionMSMSTypeNone);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(count, 4);

    // The total-ion chromatogram computed from the spectra, in minutes.
    CChromatogram tic;
    CKSChromatogram handle(&tic);
    // The handle wraps tic and is passed as an integer, so tic must outlive the call.
    ASSERT_EQ(function->get_TICDirect(1, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    ASSERT_EQ(tic.GetCount(), 4);
    // Spectrum 4's 240 appears as 240 / 60 = 4 minutes. The intensities are per-spectrum sums: 10
    // + 20 = 30, 5, 1 + 2 = 3, and 7.
    EXPECT_EQ(std::vector<double>(tic.Times(), tic.Times() + 4), (std::vector<double>{0, 2, 3, 4}));
    EXPECT_EQ(std::vector<double>(tic.Intensities(), tic.Intensities() + 4), (std::vector<double>{30, 5, 3, 7}));
    // Only argument 1 is supported here; 0 answers CO_E_NOT_SUPPORTED.
    EXPECT_EQ(function->get_TICDirect(0, reinterpret_cast<ULONG_PTR>(&handle)), CO_E_NOT_SUPPORTED);

    // The negative spectrum through a library object, the MS/MS one by time
    // into a handle.
    ks::ComPtr<IKSMassSpectrum> spectrum;
    // Spectrum 3 is the one written with masses 101 and 201 and the negative polarity.
    ASSERT_EQ(function->get_Spectrum(3, &spectrum), S_OK);
    ks::Variant masses, intensities;
    spectrum->get_Masses(&masses);
    spectrum->get_Intensities(&intensities);
    EXPECT_EQ(Doubles(masses), (std::vector<double>{101, 201}));
    EXPECT_EQ(Doubles(intensities), (std::vector<double>{1, 2}));
    LONG value = 0;
    spectrum->get_Polarity(&value);
    EXPECT_EQ(value, FunctionPolarityNegative);
    CKSMassSpectrum direct;
    // record refers into direct, so after each call it shows what that call wrote.
    const CMassSpectrum& record = *direct.get();
    // Retention time 2 hits spectrum 2 exactly; Less still moves back to spectrum 1.
    ASSERT_EQ(function->get_SpectrumByRTDirect(2, FunctionRTProximityLess, reinterpret_cast<ULONG_PTR>(&direct)),
              S_OK);
    EXPECT_EQ(record.GetFirstScan(), 1);  // Less on an exact hit: the one before
    // Closest takes the exact hit: spectrum 2, which is MS/MS with order 2 and starts at 2.
    ASSERT_EQ(function->get_SpectrumByRTDirect(2, FunctionRTProximityClosest, reinterpret_cast<ULONG_PTR>(&direct)),
              S_OK);
    EXPECT_EQ(record.GetFirstScan(), 2);
    EXPECT_EQ(record.GetMSOrder(), 2);
    EXPECT_EQ(record.GetFunctionType(), FunctionTypeMSn);
    EXPECT_DOUBLE_EQ(record.GetStartRT(), 2);
    // Index 5 is one past the count of 4.
    EXPECT_EQ(function->get_Spectrum(5, &spectrum), DISP_E_BADINDEX);
}

// The data server answers IKSDataServer2 (storage opens are not offered)
// and IKSBrukerCompassDataServer with the analysis object, all on one
// object.
TEST(CompassComponent, DataServerInterfaces)
{
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "CompassAnalysis", "KSBrukerCompassProvider"}));
    auto server = NewServer();
    ASSERT_TRUE(server);
    auto storage = Query<IKSDataServer2>(server.get());
    ASSERT_TRUE(storage);
    // The storage pointer is null, yet the answer is E_NOTIMPL rather than E_POINTER: the
    // not-offered answer comes before any argument check.
    EXPECT_EQ(storage->OpenFromStorage(nullptr, ks::Bstr(L"analysis")), E_NOTIMPL);
    ks::Bstr path;
    // Nothing is open yet.
    EXPECT_EQ(server->CurrentDataset(&path), E_FAIL);

    auto compass = Query<IKSBrukerCompassDataServer>(server.get());
    ASSERT_TRUE(compass);
    auto identity = Query<IUnknown>(server.get());
    // COM identity: IUnknown reached from either interface must be the same pointer for both to
    // live on one object.
    EXPECT_EQ(Query<IUnknown>(compass.get()).get(), identity.get());
    EXPECT_TRUE(Query<IKSDataServer>(compass.get()));
    ks::ComPtr<IDispatch> analysis;
    // A null out pointer and a not-yet-opened server both answer E_POINTER; in the second case the
    // out value stays null.
    EXPECT_EQ(compass->get_MSAnalysis(nullptr), E_POINTER);
    EXPECT_EQ(compass->get_MSAnalysis(&analysis), E_POINTER);  // before any open
    EXPECT_FALSE(analysis);

    const std::string folder = TreeFolder("interfaces.d");
    ASSERT_EQ(server->Open(ks::Bstr(Wide(folder))), S_OK);
    ASSERT_EQ(compass->get_MSAnalysis(&analysis), S_OK);
    ASSERT_TRUE(analysis);
    // The analysis the server reads, callable by the client.
    auto direct = Query<ICompassAnalysis>(analysis.get());
    ASSERT_TRUE(direct);
    ks::Bstr description;
    EXPECT_EQ(direct->get_Description(&description), S_OK);
    // The raw description keeps the padding spaces that the function name drops.
    EXPECT_EQ(description.str(), L" Tree run ");

    // Late-bound: the property by name through the interface's IDispatch.
    IDispatch* late = compass.get();
    LPOLESTR name = const_cast<LPOLESTR>(L"MSAnalysis");
    DISPID id = 0;
    ASSERT_EQ(late->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ks::Variant result;
    ASSERT_EQ(late->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    // The objects are compared through IUnknown, because two IDispatch pointers to one object need
    // not be equal.
    EXPECT_EQ(Query<IUnknown>(result.pdispVal).get(), Query<IUnknown>(analysis.get()).get());

    // A failed open keeps the analysis object; a close releases it.
    EXPECT_EQ(server->Open(ks::Bstr(Wide(folder + "/missing"))), E_FAIL);
    ks::ComPtr<IDispatch> kept;
    EXPECT_EQ(compass->get_MSAnalysis(&kept), S_OK);
    EXPECT_TRUE(kept);
    ks::ComPtr<IKSInjections> injections;
    EXPECT_EQ(server->get_Injections(&injections), E_FAIL);
    // The folder is reopened so that the close has something to release; after the close the
    // server answers as it did before any open.
    ASSERT_EQ(server->Open(ks::Bstr(Wide(folder))), S_OK);
    ASSERT_EQ(server->Close(), S_OK);
    EXPECT_EQ(compass->get_MSAnalysis(&kept), E_POINTER);
}

// Without the stand-in registered, the open answers its creation error.
TEST(CompassComponent, ComponentNotRegistered)
{
    // CompassAnalysis is left out, and the open passes its creation error through unchanged.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "KSBrukerCompassProvider"}));
    auto server = NewServer();
    EXPECT_EQ(server->Open(ks::Bstr(Wide(TreeFolder("unregistered.d")))), REGDB_E_CLASSNOTREG);
    ks::ComPtr<IDispatch> analysis;
    // The query's result is used without a check, because DataServerInterfaces already shows that
    // the interface is there.
    EXPECT_EQ(Query<IKSBrukerCompassDataServer>(server.get())->get_MSAnalysis(&analysis), E_POINTER);
}

// Dataset access asks the registered data servers in turn: an analysis
// folder and a "psd" spectrometer folder go to this one, a time-of-flight
// folder to the XMASS one; a path inside an analysis folder is opened by
// this one when none claims it, a path that does not exist by none.
TEST(CompassComponent, DataAccessChoosesCompass)
{
    // KSBrukerProvider is registered too, so both data servers compete for each path.
    ASSERT_TRUE(ks::test::registerComponents(
        {"KSControls", "KSProviderServer", "CompassAnalysis", "KSBrukerProvider", "KSBrukerCompassProvider"}));
    const std::string plain = TreeFolder("plain.d");
    const std::string psd = TreeFolder("psd");
    // The folder named "psd" lacks the ".d" ending of plain.d; this file and the expected result
    // show that it is still claimed by this server.
    ks::test::writeFile(psd + "/SPTYPE", "psd\n");
    // Creates a subfolder inside plain.d for the path-inside case.
    Folder("plain.d/inside");
    auto access = Create<IKSDataAccess>(CLSID_KSDataAccess);
    ASSERT_TRUE(access);
    const struct {
        std::string path;
        const wchar_t* type;
    } cases[] = {
        {plain, L"KSBrukerCompassProvider"},
        {psd, L"KSBrukerCompassProvider"},
        {plain + "/inside", L"KSBrukerCompassProvider"},
        {ks::test::realData("xmass/openms-XMassFile_test"), L"KSBrukerProvider"},
    };
    for (const auto& c : cases) {
        ks::ComPtr<IKSDataServer> server;
        ASSERT_EQ(access->OpenDataset(ks::Bstr(Wide(c.path)), &server), S_OK) << c.path;
        EXPECT_EQ(TypeOf(server.get()), c.type) << c.path;
    }
    ks::ComPtr<IKSDataServer> none;
    // The path does not exist, so the open must fail. If a server comes back anyway, it must have
    // no dataset open.
    EXPECT_TRUE(FAILED(access->OpenDataset(ks::Bstr(Wide(plain + "/missing")), &none)));
    ks::Bstr path;
    if (none) {
        EXPECT_EQ(none->CurrentDataset(&path), E_FAIL);
    }
}

// The bundled sample: an analysis written by the project's script, and the
// same analysis beside an "SPTYPE" saying "psd".
TEST(CompassComponent, BundledSample)
{
    ASSERT_TRUE(ks::test::registerComponents(
        {"KSControls", "KSProviderServer", "CompassAnalysis", "KSBrukerProvider", "KSBrukerCompassProvider"}));
    // The script writes an analysis folder; with "--sptype psd" it also writes the
    // spectrometer-type file.
    const std::string script = std::string(KS_COMPASS_SAMPLES_DIR) + "/make_compass_sample.py";
    const std::string plain = ks::test::tempDir() + "/caffeine-compass.d";
    const std::string psd = ks::test::tempDir() + "/caffeine-psd";
    ASSERT_EQ(ks::test::run({KS_PYTHON3, script, plain}).exitCode, 0);
    ASSERT_EQ(ks::test::run({KS_PYTHON3, script, psd, "--sptype", "psd"}).exitCode, 0);
    auto access = Create<IKSDataAccess>(CLSID_KSDataAccess);
    for (const std::string& folder : {plain, psd}) {
        ks::ComPtr<IKSDataServer> server;
        ASSERT_EQ(access->OpenDataset(ks::Bstr(Wide(folder)), &server), S_OK) << folder;
        EXPECT_EQ(TypeOf(server.get()), L"KSBrukerCompassProvider");
        auto function = FirstFunction(server.get());
        ks::Bstr name;
        function->get_Name(&name);
        EXPECT_EQ(name.str(), L"Caffeine, direct infusion");
        LONG count = 0;
        function->get_Count(&count);
        ASSERT_EQ(count, 8);
        CChromatogram tic;
        CKSChromatogram handle(&tic);
        ASSERT_EQ(function->get_TICDirect(1, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
        // As in the tree run, the first time is 0 and the next ones follow from 2 upwards.
        EXPECT_EQ(std::vector<double>(tic.Times(), tic.Times() + 8), (std::vector<double>{0, 2, 3, 4, 5, 6, 7, 8}));
        std::vector<LONG> polarities;
        std::vector<SHORT> orders;
        for (LONG i = 1; i <= count; ++i) {
            CKSMassSpectrum direct;
            const CMassSpectrum& record = *direct.get();
            ASSERT_EQ(function->get_SpectrumDirect(i, reinterpret_cast<ULONG_PTR>(&direct)), S_OK);
            polarities.push_back(record.GetPolarity());
            orders.push_back(record.GetMSOrder());
        }
        // Only the fifth spectrum has polarity 2, and the MS orders alternate between 1 and 2.
        EXPECT_EQ(polarities, (std::vector<LONG>{1, 1, 1, 1, 2, 1, 1, 1}));
        EXPECT_EQ(orders, (std::vector<SHORT>{1, 2, 1, 2, 1, 2, 1, 2}));
    }
}
