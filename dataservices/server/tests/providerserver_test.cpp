// The provider server: the list read from the registry, descriptions,
// look-ups by class name, registration, unregistration and the event.
#include "servertest.h"

#include "ksconnection.h"
#include "ksfailurenote.h"
#include "kshive.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <functional>

using namespace servertest;

namespace {

// Each test starts with the server module registered; every provider it sees comes from keys it
// writes or registrations it makes.
class ProviderServer : public ::testing::Test {
protected:
    void SetUp() override { registerModule(kServerModule); }
};

// Class identifiers used both as provider key names and as the ClassID of fake providers.
const std::wstring kA = L"{0A000000-0000-0000-0000-00000000000A}";
const std::wstring kB = L"{0B000000-0000-0000-0000-00000000000B}";

TEST_F(ProviderServer, EmptyOrMissingKeyGivesNoProviders)
{
    // A missing root key and an existing key with no subkeys both give a count of zero.
    for (bool createKey : {false, true}) {
        if (createKey)
            writeKey(kRoot, {});
        ks::ComPtr<IKSProviderServer> server = newServer();
        ASSERT_TRUE(server);
        EXPECT_EQ(countOf(server), 0);
        ks::ComPtr<IKSProviderDescription> d;
        // Items count from 1, so with no providers index 1 is out of range and the out pointer
        // stays null.
        EXPECT_EQ(server->get_Item(1, &d), DISP_E_BADINDEX);
        EXPECT_FALSE(d);
    }
}

// A written key becomes a listed provider whose values come from the key's values.
TEST_F(ProviderServer, ListsProvidersInRegistryOrderWithAllValues)
{
    // Key names enumerate without regard to case: b before C.
    writeKey(kRoot + L"\\{C0000000-0000-0000-0000-00000000000C}", goodValues(L"P.C"));
    writeKey(kRoot + L"\\{b0000000-0000-0000-0000-00000000000b}", goodValues(L"P.B"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    ASSERT_EQ(countOf(server), 2);
    std::vector<DescriptionValues> list = listOf(server);
    ASSERT_EQ(list.size(), 2u);
    // The listed class identifier keeps the case the key name was written in.
    EXPECT_EQ(list[0].classID, L"{b0000000-0000-0000-0000-00000000000b}");
    EXPECT_EQ(list[1].classID, L"{C0000000-0000-0000-0000-00000000000C}");
    // goodValues fills every value from the class name, so the last provider's record must match
    // field by field, down to flags 4.
    const DescriptionValues expected{L"{C0000000-0000-0000-0000-00000000000C}",
                                     L"P.C",
                                     L"(c) P.C",
                                     L"Menu P.C",
                                     L"Supplier P.C",
                                     L"1.0",
                                     L"{00000000-0000-0000-0000-0000000000D5}",
                                     L"P.C (*.x)",
                                     4};
    EXPECT_TRUE(list[1] == expected);
}

TEST_F(ProviderServer, ItemMakesANewDescriptionEveryTime)
{
    writeKey(kRoot + L"\\" + kA, goodValues(L"P.A"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<IKSProviderDescription> first = item(server, 1);
    ks::ComPtr<IKSProviderDescription> second = item(server, 1);
    ASSERT_TRUE(first && second);
    // Two reads of the same index give distinct objects with equal values.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(describe(first) == describe(second));
    // With one provider, 0, 2 and -1 are all out of range; presetting the out pointer to 0x1 shows
    // it is cleared on failure.
    for (LONG bad : {0, 2, -1}) {
        IKSProviderDescription* d = reinterpret_cast<IKSProviderDescription*>(0x1);
        EXPECT_EQ(server->get_Item(bad, &d), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(d, nullptr);
    }
    // Null out pointers are refused with E_POINTER.
    EXPECT_EQ(server->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(server->get_Count(nullptr), E_POINTER);
}

TEST_F(ProviderServer, DescriptionKeepsItsServerAndRecord)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    ks::ComPtr<CFullFake> b = fullFake(kB, L"P.B");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(b->GetUnknown())), S_OK);
    ks::ComPtr<IKSProviderDescription> d = item(server, 1);
    // The AddRef and Release pair reads the current reference count without changing it.
    const ULONG before = server->AddRef();
    server->Release();
    ks::ComPtr<IKSProviderDescription> d2 = item(server, 1);
    EXPECT_EQ(server->AddRef(), before + 1);  // each description counts one reference
    server->Release();
    d2.reset();
    // The list changes below it; the description still answers its own provider.
    ASSERT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    server.reset();
    EXPECT_EQ(describe(d).className, L"P.A");
    // Description objects answer the three description interfaces and
    // IDispatch as the first, but nothing else.
    ks::ComPtr<IDispatch> disp;
    // IDispatch reached from a description leads back to the same description object.
    EXPECT_EQ(disp.queryFrom(d.get()), S_OK);
    ks::ComPtr<IKSProviderDescription> again;
    EXPECT_EQ(again.queryFrom(disp.get()), S_OK);
    EXPECT_EQ(again.get(), d.get());
    ks::ComPtr<IKSProviderServer> notServer;
    EXPECT_EQ(notServer.queryFrom(d.get()), E_NOINTERFACE);
}

TEST_F(ProviderServer, NewEnumSnapshotsDescriptions)
{
    writeKey(kRoot + L"\\" + kA, goodValues(L"P.A"));
    writeKey(kRoot + L"\\" + kB, goodValues(L"P.B"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<IUnknown> unk;
    // get__NewEnum hands back an IUnknown that answers IEnumVARIANT.
    ASSERT_EQ(server->get__NewEnum(&unk), S_OK);
    ks::ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(e.queryFrom(unk.get()), S_OK);
    // A registration after the enumerator was made does not show in it.
    ks::ComPtr<CFullFake> c = fullFake(L"{0C000000-0000-0000-0000-00000000000C}", L"P.C");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(c->GetUnknown())), S_OK);
    // The enumerator keeps working after the last server reference is dropped.
    server.reset();  // the enumerator keeps what it needs
    std::vector<std::wstring> names;
    for (;;) {
        ks::Variant v;
        ULONG fetched = 0;
        // Any result other than S_OK ends the walk.
        if (e->Next(1, &v, &fetched) != S_OK)
            break;
        // Each item is a description carried as VT_DISPATCH.
        ASSERT_EQ(v.vt, VT_DISPATCH);
        ks::ComPtr<IKSProviderDescription> d;
        ASSERT_EQ(d.queryFrom(v.pdispVal), S_OK);
        names.push_back(describe(d).className);
    }
    // Only the two providers present when the enumerator was made appear; the later registration
    // of P.C does not.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"P.A", L"P.B"}));
    EXPECT_EQ(newServer()->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(ProviderServer, GetProviderAndSupportsProviderCompareNamesExactly)
{
    // The test provider module adds two providers, one of them the full provider.
    registerModule(kTestProviderModule);
    ks::ComPtr<IKSProviderServer> server = newServer();
    ASSERT_EQ(countOf(server), 2);

    ks::ComPtr<IKSDataProvider> provider;
    ASSERT_EQ(server->GetProvider(ks::Bstr(L"KSTestProvider.KSPlainProvider"), &provider), S_OK);
    ASSERT_TRUE(provider);
    BSTR name = nullptr;
    HRESULT hr = provider->get_ClassName(&name);
    EXPECT_EQ(text(hr, name), L"KSTestProvider.KSPlainProvider");
    EXPECT_EQ(provider->AddRef(), 2u);  // one reference for the caller
    provider->Release();

    struct Case {
        const wchar_t* name;
        HRESULT getResult;
        bool found;
        HRESULT supportsResult;
        VARIANT_BOOL supported;
    };
    // Names compare exactly: a different case or a trailing space finds nothing but still returns
    // S_OK, while an empty or null name is E_INVALIDARG.
    const Case cases[] = {
        {L"KSTestProvider.KSFullProvider", S_OK, true, S_OK, VARIANT_TRUE},
        {L"kstestprovider.ksfullprovider", S_OK, false, S_OK, VARIANT_FALSE},
        {L"KSTestProvider.KSFullProvider ", S_OK, false, S_OK, VARIANT_FALSE},
        {L"KSTestProvider.Unknown", S_OK, false, S_OK, VARIANT_FALSE},
        {L"", E_INVALIDARG, false, E_INVALIDARG, VARIANT_FALSE},
        {nullptr, E_INVALIDARG, false, E_INVALIDARG, VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : L"(null)");
        ks::Bstr arg(c.name);
        // Presetting the out pointer to 0x1 shows it is set to null whenever no provider is found.
        IKSDataProvider* p = reinterpret_cast<IKSDataProvider*>(0x1);
        EXPECT_EQ(server->GetProvider(arg, &p), c.getResult);
        EXPECT_EQ(p != nullptr, c.found);
        if (p)
            p->Release();
        // Presetting 7 shows the flag is always written, VARIANT_FALSE even with E_INVALIDARG.
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(server->SupportsProvider(arg, &supported), c.supportsResult);
        EXPECT_EQ(supported, c.supported);
    }
    EXPECT_EQ(server->GetProvider(ks::Bstr(L"x"), nullptr), E_POINTER);
    EXPECT_EQ(server->SupportsProvider(ks::Bstr(L"x"), nullptr), E_POINTER);
}

TEST_F(ProviderServer, GetProviderAnswersFailuresOfTheRecordAndOfCreation)
{
    // A provider key whose name is no class identifier, and one whose class
    // is not registered.
    writeKey(kRoot + L"\\NotAClassID", goodValues(L"P.Bad"));
    writeKey(kRoot + L"\\" + kA, goodValues(L"P.A"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<IKSDataProvider> p;
    // The name is found in the list, but creating the provider fails: a key name that is no class
    // identifier gives CO_E_CLASSSTRING, an unregistered class gives REGDB_E_CLASSNOTREG.
    EXPECT_EQ(server->GetProvider(ks::Bstr(L"P.Bad"), &p), CO_E_CLASSSTRING);
    EXPECT_FALSE(p);
    EXPECT_EQ(server->GetProvider(ks::Bstr(L"P.A"), &p), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(p);
}

TEST_F(ProviderServer, RegisterWritesTheKeyAndFiresOncePerCall)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    Listener l = listen(server);
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l.calls(), 1);
    // New description values for the same class identifier; registering again replaces the record
    // and fires again.
    a->setDescription(kA, L"P.A2", L"c2", L"m2", L"s2", L"v2", 9);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l.calls(), 2);
    // One record, replaced in place.
    ASSERT_EQ(countOf(server), 1);
    // setDescription leaves the data server class and the filter alone, so those keep the fake's
    // first values.
    const DescriptionValues expected{kA, L"P.A2", L"c2", L"m2", L"s2", L"v2",
                                     L"{00000000-0000-0000-0000-0000000000D5}", L"P.A (*.x)", 9};
    EXPECT_TRUE(listOf(server)[0] == expected);
    // A new server reads the same from the registry.
    ks::ComPtr<IKSProviderServer> fresh = newServer();
    ASSERT_EQ(countOf(fresh), 1);
    EXPECT_TRUE(listOf(fresh)[0] == expected);
    // Null providers are refused with E_INVALIDARG and fire no event.
    EXPECT_EQ(server->RegisterDataProvider(nullptr), E_INVALIDARG);
    EXPECT_EQ(server->UnregisterDataProvider(nullptr), E_INVALIDARG);
    EXPECT_EQ(l.calls(), 2);
}

// CPlainFake answers only the first description interface, so its data server class and filter are
// registered as empty values.
TEST_F(ProviderServer, ProviderWithoutLaterInterfacesRegistersEmptyValues)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CPlainFake> plain = make<CPlainFake>();
    plain->setDescription(kA, L"P.Plain", L"c", L"m", L"s", L"v", 2);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(plain->GetUnknown())), S_OK);
    ks::ComPtr<IKSProviderServer> fresh = newServer();
    ASSERT_EQ(countOf(fresh), 1);
    const DescriptionValues expected{kA, L"P.Plain", L"c", L"m", L"s", L"v", L"", L"", 2};
    EXPECT_TRUE(listOf(fresh)[0] == expected);
    // Both values are there, as empty strings with their terminator.
    const ks::test::RunResult r = ksreg({"query", "HKCU\\Software\\Kestrom\\Data Services\\" +
                                                      std::string(kA.begin(), kA.end())});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // An empty value is stored as a string holding only its terminator, shown as "\0".
    EXPECT_NE(r.out.find("\"DataServer Class ID\"=sz:\"\\0\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"File Filter\"=sz:\"\\0\""), std::string::npos) << r.out;
}

TEST_F(ProviderServer, FailingProviderPropertyChangesNeitherRegistryNorListeners)
{
    const wchar_t* members[] = {L"ClassID",  L"ClassName", L"Copyright",         L"MenuName",    L"Supplier",
                                L"Version",  L"ProviderFlags", L"DataServerClassID", L"FilterString"};
    // Each run makes one provider property fail with E_ACCESSDENIED; registration returns that
    // error, fires nothing and writes no key.
    for (const wchar_t* member : members) {
        SCOPED_TRACE(member);
        ks::ComPtr<IKSProviderServer> server = newServer();
        Listener l = listen(server);
        ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
        a->failMember(member, E_ACCESSDENIED);
        EXPECT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), E_ACCESSDENIED);
        EXPECT_EQ(l.calls(), 0);
        EXPECT_FALSE(keyExists(kRoot + L"\\" + kA));
        // The record keeps what was read before the failure.
        const LONG expectedCount = std::wstring(member) == L"ClassID" ? 0 : 1;
        EXPECT_EQ(countOf(server), expectedCount);
        if (expectedCount == 1 && std::wstring(member) == L"Copyright") {
            EXPECT_EQ(listOf(server)[0].className, L"P.A");
        }
        // The registry was never written, so a fresh server lists nothing.
        EXPECT_EQ(countOf(newServer()), 0);
        if (std::wstring(member) == L"ClassID") {
            // Unregistration needs the ClassID as well, so it fails the same way.
            EXPECT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), E_ACCESSDENIED);
        }
    }
}

TEST_F(ProviderServer, UnregisterRemovesKeyAndRecordAndAlwaysFires)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    ks::ComPtr<CFullFake> b = fullFake(kB, L"P.B");
    // Settings kept beside the provider keys stay.
    writeKey(kRoot + L"\\Dataset browser", {{L"Source Path", sz(L"/data")}});
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(b->GetUnknown())), S_OK);
    // A subkey under a's own key, removed together with it.
    writeKey(kRoot + L"\\" + kA + L"\\Applications\\App", {{L"Source Path", sz(L"/x")}});
    Listener l = listen(server);
    ASSERT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l.calls(), 1);
    EXPECT_FALSE(keyExists(kRoot + L"\\" + kA));
    EXPECT_TRUE(keyExists(kRoot + L"\\" + kB));
    EXPECT_TRUE(keyExists(kRoot + L"\\Dataset browser"));
    EXPECT_EQ(classNamesOf(server), std::vector<std::wstring>{L"P.B"});
    // Not registered (any more): still S_OK and an event.
    ASSERT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l.calls(), 2);
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{L"P.B"});
}

TEST_F(ProviderServer, UnregisterWithoutAnyProviderKeyStillFires)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    Listener l = listen(server);
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    // Even with no root key at all, unregistration succeeds and fires.
    EXPECT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l.calls(), 1);
}

TEST_F(ProviderServer, ClassIDThatNamesNoSingleKeyIsRefused)
{
    // An empty class identifier names the Data Services key itself:
    // unregistering it must not delete every provider.
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> b = fullFake(kB, L"P.B");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(b->GetUnknown())), S_OK);
    Listener l = listen(server);
    // An empty identifier, one climbing out with "..", and one naming a nested key are all refused
    // for both calls.
    for (const wchar_t* bad : {L"", L"{A}\\..\\x", L"Sub\\Key"}) {
        SCOPED_TRACE(bad);
        ks::ComPtr<CFullFake> p = fullFake(bad, L"P.Bad");
        EXPECT_EQ(server->RegisterDataProvider(asProvider(p->GetUnknown())), E_INVALIDARG);
        EXPECT_EQ(server->UnregisterDataProvider(asProvider(p->GetUnknown())), E_INVALIDARG);
    }
    // Refused calls fire nothing, leave P.B listed and create no "Sub" key.
    EXPECT_EQ(l.calls(), 0);
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{L"P.B"});
    EXPECT_FALSE(keyExists(kRoot + L"\\Sub"));
}

TEST_F(ProviderServer, RegistryWriteFailureIsReportedNotAnnounced)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    Listener l = listen(server);
    // With the user hive read-only, both calls return the write error as an HRESULT and fire
    // nothing.
    ASSERT_EQ(KsRegSetHiveReadOnly(HKEY_CURRENT_USER, TRUE), ERROR_SUCCESS);
    ks::ComPtr<CFullFake> b = fullFake(kB, L"P.B");
    EXPECT_EQ(server->RegisterDataProvider(asProvider(b->GetUnknown())), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(l.calls(), 0);
    // The provider whose key could not be deleted stays listed.
    EXPECT_EQ(classNamesOf(server).front(), L"P.A");
    // After the hive is writable again, a fresh server sees only P.A, since P.B was never written.
    ASSERT_EQ(KsRegSetHiveReadOnly(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{L"P.A"});
}

// A class identifier names a registry key, which keeps the case it was
// first written in: the provider naming it in another case is the same
// provider, listed once, registered over its record and unregistered.
TEST_F(ProviderServer, AClassIdInAnotherCaseIsTheSameProvider)
{
    const std::wstring upper = L"{0A0000AB-0000-0000-0000-0000000000AB}";
    const std::wstring lower = L"{0a0000ab-0000-0000-0000-0000000000ab}";
    writeKey(kRoot + L"\\" + upper, goodValues(L"P.Old"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> p = fullFake(lower, L"P.New");
    // Registering the lower-case form over the upper-case key replaces that record instead of
    // adding a second.
    ASSERT_EQ(server->RegisterDataProvider(asProvider(p->GetUnknown())), S_OK);
    EXPECT_EQ(classNamesOf(server), std::vector<std::wstring>{L"P.New"});
    EXPECT_EQ(classNamesOf(newServer()), std::vector<std::wstring>{L"P.New"});
    ks::ComPtr<CFullFake> q = fullFake(upper, L"P.New");
    // Unregistering with the other case removes the one record and its key.
    ASSERT_EQ(server->UnregisterDataProvider(asProvider(q->GetUnknown())), S_OK);
    EXPECT_EQ(countOf(server), 0);
    EXPECT_EQ(countOf(newServer()), 0);
}

// A provider list that cannot be read is no empty list: the creation
// fails with the registry's error, and the hive is named (here a folder
// where the user's hive should be; a hive the user may not read alike).
TEST_F(ProviderServer, AListThatCannotBeReadFailsTheCreation)
{
    writeKey(kRoot + L"\\" + kA, goodValues(L"P.A"));
    // The user's hive file is deleted and a folder of the same name takes its place.
    const std::string hive = std::string(std::getenv("KESTROM_REGISTRY")) + "/HKEY_CURRENT_USER.hive";
    ASSERT_EQ(std::remove(hive.c_str()), 0);
    ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
    // Standard error is captured and the failure note cleared, so both can be checked for this
    // failure alone.
    testing::internal::CaptureStderr();
    ks::clearFailureNote();
    ks::ComPtr<IKSProviderServer> server;
    // Creation fails with REGDB_E_READREGDB and no object is handed out.
    EXPECT_EQ(CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_INPROC_SERVER, IID_IKSProviderServer,
                               server.out()),
              REGDB_E_READREGDB);
    EXPECT_FALSE(server);
    // The same message goes to the failure note and, prefixed with "ksplatform: ", to standard
    // error.
    EXPECT_EQ(ks::takeFailureNote(), ks::reg::wideFromUtf8("the registry hive " + hive + " is not a regular file"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ksplatform: the registry hive " + hive + " is not a regular file\n");
}

TEST_F(ProviderServer, TwoServersOfOneProcessDoNotShareTheirList)
{
    ks::ComPtr<IKSProviderServer> first = newServer();
    ks::ComPtr<IKSProviderServer> second = newServer();
    Listener l1 = listen(first);
    Listener l2 = listen(second);
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    // The registration reaches only the first server's list and listeners, but it reaches the
    // registry, so a fresh server counts it.
    ASSERT_EQ(first->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(countOf(first), 1);
    EXPECT_EQ(countOf(second), 0);
    EXPECT_EQ(l1.calls(), 1);
    EXPECT_EQ(l2.calls(), 0);
    EXPECT_EQ(countOf(newServer()), 1);
}

TEST_F(ProviderServer, EventsReachEveryListenerUntilUnadvised)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    Listener l1 = listen(server);
    Listener l2 = listen(server);
    // Cookies are handed out from 1 in the order listeners advise.
    EXPECT_EQ(l1.cookie, 1u);
    EXPECT_EQ(l2.cookie, 2u);
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l1.calls(), 1);
    EXPECT_EQ(l2.calls(), 1);
    ASSERT_EQ(l1.point->Unadvise(l1.cookie), S_OK);
    // Unadvising the same cookie twice gives CONNECT_E_NOCONNECTION.
    EXPECT_EQ(l1.point->Unadvise(l1.cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(server->UnregisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l1.calls(), 1);
    EXPECT_EQ(l2.calls(), 2);
    ASSERT_EQ(l2.point->Unadvise(l2.cookie), S_OK);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);
    EXPECT_EQ(l2.calls(), 2);

    // The container has exactly one connection point.
    ks::ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(container.queryFrom(server.get()), S_OK);
    ks::ComPtr<IConnectionPoint> other;
    // Asking for the server's own interface finds no connection point; the one there is uses the
    // event interface.
    EXPECT_EQ(container->FindConnectionPoint(IID_IKSProviderServer, &other), CONNECT_E_NOCONNECTION);
    IID iid{};
    EXPECT_EQ(l1.point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IID__IKSProviderServerEvents);
    // A listener without the event interface is refused.
    ks::ComPtr<CPlainFake> notASink = make<CPlainFake>();
    DWORD cookie = 99;
    // CPlainFake lacks the event interface, so advising it is refused with
    // CONNECT_E_CANNOTCONNECT.
    EXPECT_EQ(l1.point->Advise(notASink->GetUnknown(), &cookie), CONNECT_E_CANNOTCONNECT);
}

TEST_F(ProviderServer, AllocationFailures)
{
    ks::ComPtr<IKSProviderServer> server = newServer();
    ks::ComPtr<CFullFake> a = fullFake(kA, L"P.A");
    // The provider's first text cannot be allocated: nothing changes.
    Listener l = listen(server);
    // Making the first text allocation fail gives E_OUTOFMEMORY with no record and no event; 0
    // turns the injection off.
    ksTestFailNextBstrAllocations(1);
    EXPECT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), E_OUTOFMEMORY);
    ksTestFailNextBstrAllocations(0);
    EXPECT_EQ(countOf(server), 0);
    EXPECT_EQ(l.calls(), 0);
    ASSERT_EQ(server->RegisterDataProvider(asProvider(a->GetUnknown())), S_OK);

    // Every text member of a description.
    ks::ComPtr<IKSProviderDescription> d = item(server, 1);
    ks::ComPtr<IKSProviderDescription2> d2;
    ks::ComPtr<IKSProviderDescription3> d3;
    ASSERT_EQ(d2.queryFrom(d.get()), S_OK);
    ASSERT_EQ(d3.queryFrom(d.get()), S_OK);
    using Getter = std::function<HRESULT(BSTR*)>;
    // Each string getter of the three description interfaces, tried by name.
    const std::vector<std::pair<const char*, Getter>> getters = {
        {"ClassID", [&](BSTR* p) { return d->get_ClassID(p); }},
        {"ClassName", [&](BSTR* p) { return d->get_ClassName(p); }},
        {"Copyright", [&](BSTR* p) { return d->get_Copyright(p); }},
        {"MenuName", [&](BSTR* p) { return d->get_MenuName(p); }},
        {"Supplier", [&](BSTR* p) { return d->get_Supplier(p); }},
        {"Version", [&](BSTR* p) { return d->get_Version(p); }},
        {"DataServerClassID", [&](BSTR* p) { return d2->get_DataServerClassID(p); }},
        {"FilterString", [&](BSTR* p) { return d3->get_FilterString(p); }},
    };
    for (const auto& [name, get] : getters) {
        SCOPED_TRACE(name);
        // Presetting 0x1 shows a failed allocation leaves the out pointer null, not dangling.
        BSTR b = reinterpret_cast<BSTR>(0x1);
        ksTestFailNextBstrAllocations(1);
        EXPECT_EQ(get(&b), E_OUTOFMEMORY);
        ksTestFailNextBstrAllocations(0);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(get(nullptr), E_POINTER);
    }
    // ProviderFlags is no string, so only its null pointer is checked.
    EXPECT_EQ(d->get_ProviderFlags(nullptr), E_POINTER);

    // The listener list cannot grow past its first four places.
    std::vector<Listener> more;
    // l and these three make four listeners, so a fifth needs the list to grow.
    for (int i = 0; i < 3; ++i)
        more.push_back(listen(server));
    ks::ComPtr<CEventCounter> fifth = make<CEventCounter>();
    DWORD cookie = 0;
    // When the growth fails, Advise gives CONNECT_E_ADVISELIMIT; once it succeeds, the fifth
    // listener gets cookie 5.
    ksTestFailNextConnectionGrowths(1);
    EXPECT_EQ(l.point->Advise(fifth->GetUnknown(), &cookie), CONNECT_E_ADVISELIMIT);
    ksTestFailNextConnectionGrowths(0);
    EXPECT_EQ(l.point->Advise(fifth->GetUnknown(), &cookie), S_OK);
    EXPECT_EQ(cookie, 5u);
}

TEST_F(ProviderServer, LateBoundCallsReachTheServer)
{
    writeKey(kRoot + L"\\" + kA, goodValues(L"P.A"));
    ks::ComPtr<IKSProviderServer> server = newServer();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ks::Variant count;
    // Dispatch id 1, read as a property, gives the provider count as VT_I4.
    ASSERT_EQ(server->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr), S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 1);
    ks::Variant name(L"P.A");
    DISPPARAMS one{&name, nullptr, 1, 0};
    ks::Variant supported;
    // Dispatch id 5, called as a method with a listed class name, answers VARIANT_TRUE as VT_BOOL.
    ASSERT_EQ(server->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &one, &supported, nullptr, nullptr), S_OK);
    EXPECT_EQ(supported.vt, VT_BOOL);
    EXPECT_EQ(supported.boolVal, VARIANT_TRUE);
}

}  // namespace
