// The KSTextProvider component end to end: registration announcing the
// provider to the provider server, the data server's object tree over a
// text dataset, stale child indexes after a re-open, and dataset access
// choosing the text provider for the bundled sample.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "kshandles.h"
#include "providertest.h"
#include "textdataserver.h"
#include "textfixtures.h"

using namespace textprov;

namespace {

// Calls the given text getter on the description through the member pointer and returns the text
// as a wide string; a non-S_OK result is recorded as a test failure, but whatever the BSTR holds
// is still returned.
std::wstring Text(HRESULT (IKSProviderDescription::*get)(BSTR*), IKSProviderDescription* d)
{
    ks::Bstr text;
    EXPECT_EQ((d->*get)(&text), S_OK);
    return text.str();
}

// The description the provider server keeps for the text provider, or
// null.
ks::ComPtr<IKSProviderDescription> TextDescription()
{
    // Returns empty when the provider server cannot be created or lists no item whose class name
    // matches, which is how the unregistration check below proves the provider is gone.
    auto server = Create<IKSProviderServer>(CLSID_KSProviderServer);
    if (!server)
        return {};
    LONG count = 0;
    EXPECT_EQ(server->get_Count(&count), S_OK);
    // The provider server's items are numbered from 1 to count inclusive, not from 0.
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> d;
        EXPECT_EQ(server->get_Item(i, &d), S_OK);
        if (d && Text(&IKSProviderDescription::get_ClassName, d.get()) == L"KSTextProvider.KSTextProvider")
            return d;
    }
    return {};
}

TEST(TextProviderComponent, RegistrationAnnouncesTheProvider)
{
    // The provider server is registered before the text provider; the next test shows that the
    // text provider's registration fails without it.
    Register({"KSProviderServer.so", "KSTextProvider.so"});
    // Both the versioned and the unversioned ProgIDs must resolve, and any ProgID containing
    // "DataServer" must map to the data server class while the rest map to the provider class.
    for (const wchar_t* progId : {L"KSTextProvider.KSTextProvider", L"KSTextProvider.KSTextProvider.1",
                                  L"KSTextProvider.KSTextDataServer", L"KSTextProvider.KSTextDataServer.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(clsid == (std::wstring(progId).find(L"DataServer") != std::wstring::npos ? CLSID_KSTextDataServer
                                                                                               : CLSID_KSTextProvider));
    }
    // The in-process server keys of both class IDs must declare the apartment threading model.
    for (const wchar_t* key : {L"CLSID\\{127AC576-D36A-11D3-91D9-00400536072C}\\InprocServer32",
                               L"CLSID\\{02A12D80-06F6-46B5-9617-577DD9D135E8}\\InprocServer32"}) {
        std::wstring model;
        EXPECT_TRUE(ReadRegistryText(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\ThreadingModel", model));
        EXPECT_EQ(model, L"Apartment");
    }
    auto d = TextDescription();
    ASSERT_TRUE(d);
    EXPECT_EQ(Text(&IKSProviderDescription::get_ClassID, d.get()), L"{127AC576-D36A-11D3-91D9-00400536072C}");
    EXPECT_EQ(Text(&IKSProviderDescription::get_MenuName, d.get()), L"Text File");
    EXPECT_EQ(Text(&IKSProviderDescription::get_Supplier, d.get()), L"Kestrom, Inc.");
    EXPECT_EQ(Text(&IKSProviderDescription::get_Version, d.get()), L"1.00");
    LONG flags = 0;
    EXPECT_EQ(d->get_ProviderFlags(&flags), S_OK);
    EXPECT_EQ(flags, 3);
    // The second description interface is required; the third is optional, so its filter is
    // checked only when the query succeeds, and it must then be the empty string.
    auto d2 = Query<IKSProviderDescription2>(d.get());
    ASSERT_TRUE(d2);
    ks::Bstr server;
    EXPECT_EQ(d2->get_DataServerClassID(&server), S_OK);
    // The data server class ID comes back here in lower case, while the data server's own
    // get_ClassID returns it in upper case; both comparisons are exact strings, so the casing is
    // part of what is pinned.
    EXPECT_EQ(server.str(), L"{02a12d80-06f6-46b5-9617-577dd9d135e8}");
    auto d3 = Query<IKSProviderDescription3>(d.get());
    if (d3) {
        ks::Bstr filter;
        EXPECT_EQ(d3->get_FilterString(&filter), S_OK);
        EXPECT_EQ(filter.str(), L"");
    }

    // Unregistering with ksregsvr -u must exit 0, with its stderr shown on failure; afterwards the
    // provider server no longer lists the description and the ProgID no longer resolves.
    const ks::test::RunResult r = ks::test::run(
        {std::string(KS_BIN_DIR) + "/ksregsvr", "-u", std::string(KS_LIB_DIR) + "/KSTextProvider.so"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(TextDescription());
    CLSID clsid{};
    EXPECT_NE(CLSIDFromProgID(L"KSTextProvider.KSTextProvider", &clsid), S_OK);
}

// Without a provider server the provider could never be listed: the
// registration fails and registers nothing.
TEST(TextProviderComponent, IsNotRegisteredWithoutTheProviderServer)
{
    // Without a registered provider server, registration exits with 1, names the reason on stderr,
    // and leaves even the data server's ProgID unknown, which CLSIDFromProgID reports as
    // CO_E_CLASSSTRING.
    const ks::test::RunResult r =
        ks::test::run({std::string(KS_BIN_DIR) + "/ksregsvr", std::string(KS_LIB_DIR) + "/KSTextProvider.so"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no provider server is registered"), std::string::npos) << r.err;
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"KSTextProvider.KSTextDataServer", &clsid), CO_E_CLASSSTRING);
}

class TextDataServer : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test in this fixture registers the three libraries and creates a fresh data
        // server; the ASSERT in SetUp stops the test if creation fails.
        Register({"KSProviderServer.so", "KSControls.so", "KSTextProvider.so"});
        m_server = Create<IKSDataServer>(CLSID_KSTextDataServer);
        ASSERT_TRUE(m_server);
    }

    // Uses FirstFunction to get the first function of the server's object tree.
    ks::ComPtr<IKSFunction> Function() { return FirstFunction(m_server.get()); }

    ks::ComPtr<IKSDataServer> m_server;
};

TEST_F(TextDataServer, InterfacesAndType)
{
    ks::ComPtr<IUnknown> p;
    // The data server must refuse IKSDataServer2 while answering IKSDataServer3.
    EXPECT_EQ(m_server->QueryInterface(IID_IKSDataServer2, reinterpret_cast<void**>(&p)), E_NOINTERFACE);
    auto three = Query<IKSDataServer3>(m_server.get());
    ASSERT_TRUE(three);
    ks::Bstr id;
    EXPECT_EQ(three->get_ClassID(&id), S_OK);
    EXPECT_EQ(id.str(), L"{02A12D80-06F6-46B5-9617-577DD9D135E8}");
    LONG valid = -1;
    const std::string dir = ks::test::tempDir();
    // The three files cover the validity test's cases: an upper-case extension is accepted, the
    // same content behind a .gz suffix is refused, and prose with no numeric points is refused; in
    // every case the call itself returns S_OK and the answer arrives through the out value.
    ks::test::writeFile(dir + "/RUN.TXT", "100 5\n");
    ks::test::writeFile(dir + "/run.txt.gz", "100 5\n");
    ks::test::writeFile(dir + "/words.txt", "Two lines\nof prose\n");
    EXPECT_EQ(m_server->IsValidDataset(ks::Bstr(Wide(dir + "/RUN.TXT")), &valid), S_OK);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(m_server->IsValidDataset(ks::Bstr(Wide(dir + "/run.txt.gz")), &valid), S_OK);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(m_server->IsValidDataset(ks::Bstr(Wide(dir + "/words.txt")), &valid), S_OK);
    EXPECT_EQ(valid, 0);

    ASSERT_EQ(m_server->Open(ks::Bstr(Wide(kSample))), S_OK);
    ks::Bstr type;
    EXPECT_EQ(m_server->DatasetType(&type), S_OK);
    EXPECT_EQ(type.str(), L"KSTextProvider");
    auto function = Function();
    ASSERT_TRUE(function);
    ks::Bstr name;
    EXPECT_EQ(function->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), L"Function 1");
    LONG count = 0;
    EXPECT_EQ(function->get_Count(&count), S_OK);
    // The sample holds 24 spectra in its single function.
    EXPECT_EQ(count, 24);
    // A spectrum by retention time computes the chromatogram first.
    CKSMassSpectrum handle;
    // Retention time 0.2 with the closest proximity resolves to scan 3, the same spectrum the
    // reader reports as zero-based index 2 further down.
    ASSERT_EQ(function->get_SpectrumByRTDirect(0.2, FunctionRTProximityClosest, reinterpret_cast<ULONG_PTR>(&handle)),
              S_OK);
    EXPECT_EQ(handle.GetFirstScan(), 3);
}

// A function taken before a re-open on a smaller dataset keeps its indexes:
// the reader answers from the new file and refuses what it no longer holds.
TEST_F(TextDataServer, ChildOutlivesAReopenOnASmallerDataset)
{
    ASSERT_EQ(m_server->Open(ks::Bstr(Wide(kSample))), S_OK);
    auto function = Function();
    ASSERT_TRUE(function);
    const std::string small = ks::test::tempDir() + "/small.txt";
    // A two-scan file with CRLF line endings and one point per scan, so the stale child sees both
    // a smaller count and different data.
    ks::test::writeFile(small, "Scan 1, retention time = 1.0\r\n100 1\r\nScan 2, retention time = 2.0\r\n200 2\r\n");
    ASSERT_EQ(m_server->Open(ks::Bstr(Wide(small))), S_OK);
    LONG count = 0;
    EXPECT_EQ(function->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    CKSMassSpectrum handle;
    // Index 24 was valid in the sample but lies beyond the new count of 2, so it must be refused
    // with DISP_E_BADINDEX rather than answered from old data.
    EXPECT_EQ(function->get_SpectrumDirect(24, reinterpret_cast<ULONG_PTR>(&handle)), DISP_E_BADINDEX);
    ASSERT_EQ(function->get_SpectrumDirect(2, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    ASSERT_EQ(handle.GetCount(), 1);
    EXPECT_EQ(handle.GetMasses()[0], 200);
    ks::ComPtr<IKSChromatogram> tic;
    // The chromatogram has one point per spectrum of the new file: 2.
    ASSERT_EQ(function->get_TIC(1, &tic), S_OK);
    LONG points = 0;
    EXPECT_EQ(tic->get_Count(&points), S_OK);
    EXPECT_EQ(points, 2);

    // Closed: the same child reads nothing.
    ASSERT_EQ(m_server->Close(), S_OK);
    // After Close, the child still answers get_Count with S_OK, but with a count of 0, and every
    // index becomes a bad index.
    EXPECT_EQ(function->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(function->get_SpectrumDirect(1, reinterpret_cast<ULONG_PTR>(&handle)), DISP_E_BADINDEX);
}

// Two profile spectra far apart on the m/z axis (one point at an absurd
// m/z is enough) co-add through the tree into a result of about their own
// size: the extension toward the far point is bounded.
TEST_F(TextDataServer, HostileSpectrumRangeEndsInBoundedMemory)
{
    // Each scan carries 40 profile points from m/z 1,000,000 in steps of 0.001, with intensity 7
    // where i % 4 == 1, i.e. 10 points; scan 2 adds a point at m/z 1 with intensity 3 and, below,
    // one at 1e12 with intensity 5, so the expected total is 2 * 70 + 3 + 5 = 148.
    std::string text = "Scan 1, retention time = 1.0\ncontinuum\n";
    for (int i = 0; i < 40; ++i)
        text += std::to_string(1000000 + 0.001 * i) + " " + (i % 4 == 1 ? "7" : "0") + "\n";
    text += "Scan 2, retention time = 2.0\ncontinuum\n1 3\n";
    for (int i = 0; i < 40; ++i)
        text += std::to_string(1000000 + 0.001 * i) + " " + (i % 4 == 1 ? "7" : "0") + "\n";
    text += "1000000000000 5\n";
    const std::string path = ks::test::tempDir() + "/hostile.txt";
    ks::test::writeFile(path, text);
    ASSERT_EQ(m_server->Open(ks::Bstr(Wide(path))), S_OK);
    auto function = Function();
    ASSERT_TRUE(function);
    CKSMassSpectrum handle;
    // The result must hold more points than one scan's 40 and fewer than 200, so the span out to
    // 1e12 is not filled point by point, while the intensity sum of 148 is kept.
    ASSERT_EQ(function->get_SpectrumRangeDirect(1, 2, 1, 0.1, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    EXPECT_GT(handle.GetCount(), 40);
    EXPECT_LT(handle.GetCount(), 200);
    double sum = 0;
    for (LONG i = 0; i < handle.GetCount(); ++i)
        sum += handle.GetIntensities()[i];
    EXPECT_DOUBLE_EQ(sum, 2 * 70.0 + 8);
    ks::ComPtr<IKSMassSpectrum> object;
    // The object-returning form of the same request must also succeed.
    EXPECT_EQ(function->get_SpectrumRange(1, 2, 1, 0.1, &object), S_OK);
}

// The reader itself refuses injection and function indexes other than the
// file's one function, whatever the tree passes.
TEST(TextReaderIndexes, ForeignInjectionAndFunctionIndexes)
{
    CTextDataServerImpl reader;
    ASSERT_EQ(reader.Open(CString(Wide(kSample))), S_OK);
    // The reader's own calls are zero-based: injection 0, function 0, and spectra 0 through 23.
    ASSERT_EQ(reader.SpectrumCount(0, 0), 24);
    CMassSpectrum spectrum;
    CChromatogram chromatogram;
    // Each pair has a nonzero, negative, or maximal injection or function index, and each call
    // refuses in its own way: a count of 0, E_FAIL, an index of -1, or, for the base peak
    // chromatogram, S_OK with an empty result.
    const int bad[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& b : bad) {
        EXPECT_EQ(reader.SpectrumCount(b[0], b[1]), 0);
        EXPECT_EQ(reader.Spectrum(b[0], b[1], 0, spectrum), E_FAIL);
        EXPECT_EQ(reader.TIC(true, b[0], b[1], chromatogram), E_FAIL);
        EXPECT_EQ(reader.SpectrumIndexByRT(b[0], b[1], 0.2, FunctionRTProximityClosest), -1);
        EXPECT_EQ(reader.BPC(true, b[0], b[1], chromatogram), S_OK);
        EXPECT_EQ(chromatogram.GetCount(), 0);
        EXPECT_EQ(reader.TraceCount(b[0]), 0);
    }
    // The right ones still work after all that.
    EXPECT_EQ(reader.Spectrum(0, 0, 23, spectrum), S_OK);
    EXPECT_EQ(reader.SpectrumIndexByRT(0, 0, 0.2, FunctionRTProximityClosest), 2);
}

// Provider server and text provider registered into the registry: dataset
// access picks the text data server for the sample, and the tree's
// chromatogram is the sum of each spectrum's intensities.
TEST(TextProviderEndToEnd, DataAccessOpensTheSampleWithTheTextProvider)
{
    // Dataset access chooses the provider for the sample itself; nothing here names the text data
    // server.
    Register({"KSControls.so", "KSProviderServer.so", "KSTextProvider.so"});
    auto access = Create<IKSDataAccess>(CLSID_KSDataAccess);
    ASSERT_TRUE(access);
    ks::ComPtr<IKSDataServer> server;
    ASSERT_EQ(access->OpenDataset(ks::Bstr(Wide(kSample)), &server), S_OK);
    ASSERT_TRUE(server);
    auto three = Query<IKSDataServer3>(server.get());
    ASSERT_TRUE(three);
    ks::Bstr id;
    EXPECT_EQ(three->get_ClassID(&id), S_OK);
    EXPECT_EQ(id.str(), L"{02A12D80-06F6-46B5-9617-577DD9D135E8}");
    ks::Bstr current;
    EXPECT_EQ(server->CurrentDataset(&current), S_OK);
    // The current dataset is reported as exactly the path that was opened.
    EXPECT_EQ(current.str(), Wide(kSample));

    ks::ComPtr<IKSFunction> function = FirstFunction(server.get());
    ASSERT_TRUE(function);
    LONG count = 0;
    ASSERT_EQ(function->get_Count(&count), S_OK);
    ASSERT_EQ(count, 24);

    ks::ComPtr<IKSChromatogram> tic;
    ASSERT_EQ(function->get_TIC(1, &tic), S_OK);
    LONG points = 0;
    ASSERT_EQ(tic->get_Count(&points), S_OK);
    // The chromatogram has one point per spectrum.
    ASSERT_EQ(points, count);
    ks::Variant times;
    ks::Variant sums;
    ASSERT_EQ(tic->get_Times(&times), S_OK);
    ASSERT_EQ(tic->get_Intensities(&sums), S_OK);
    const std::vector<double> t = Doubles(times);
    const std::vector<double> s = Doubles(sums);
    ASSERT_EQ(t.size(), 24u);
    ASSERT_EQ(s.size(), 24u);
    double total = 0;
    // Spectra are fetched one-based, while the chromatogram vectors are zero-based, hence i - 1;
    // each sum and start time is compared exactly, not within a tolerance.
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSMassSpectrum> spectrum;
        ASSERT_EQ(function->get_Spectrum(i, &spectrum), S_OK);
        const Points p = Read(spectrum.get());
        ASSERT_GT(p.count, 0) << i;
        const double sum = std::accumulate(p.intensities.begin(), p.intensities.end(), 0.0);
        EXPECT_EQ(s[i - 1], sum) << i;
        EXPECT_EQ(t[i - 1], p.startRT) << i;
        total += sum;
    }
    EXPECT_GT(total, 0);
}

// A run whose first scan is empty is still a text dataset to dataset
// access: every scan is counted, scan 1 reads as an empty spectrum, the
// rest as they are.
TEST(TextProviderEndToEnd, DataAccessOpensARunWithAnEmptyFirstScan)
{
    Register({"KSControls.so", "KSProviderServer.so", "KSTextProvider.so"});
    // The fixture writes front.txt as the sample with the first scan's points removed, so it keeps
    // all 24 scans.
    const std::wstring path = kstext::fixture("front.txt", kstext::withoutFirstScanPoints(kSample));
    auto access = Create<IKSDataAccess>(CLSID_KSDataAccess);
    ASSERT_TRUE(access);
    ks::ComPtr<IKSDataServer> server;
    ASSERT_EQ(access->OpenDataset(ks::Bstr(path), &server), S_OK);
    ASSERT_TRUE(server);
    ks::ComPtr<IKSFunction> function = FirstFunction(server.get());
    ASSERT_TRUE(function);
    LONG count = 0;
    ASSERT_EQ(function->get_Count(&count), S_OK);
    ASSERT_EQ(count, 24);
    CKSMassSpectrum first;
    // The handle is pre-sized to 3, so the read must actively reset the count to 0 for the empty
    // scan rather than leave the earlier size behind.
    first.SetCount(3);
    ASSERT_EQ(function->get_SpectrumDirect(1, reinterpret_cast<ULONG_PTR>(&first)), S_OK);
    EXPECT_EQ(first.GetCount(), 0);
    for (LONG i = 2; i <= count; ++i) {
        ks::ComPtr<IKSMassSpectrum> spectrum;
        ASSERT_EQ(function->get_Spectrum(i, &spectrum), S_OK) << i;
        const Points p = Read(spectrum.get());
        EXPECT_GT(p.count, 0) << i;
        // Each later spectrum's first scan equals its index, so the empty first scan does not
        // shift the numbering.
        EXPECT_EQ(p.firstScan, i);
    }
}

}  // namespace
