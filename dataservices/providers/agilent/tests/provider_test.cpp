// The ChemStation provider object of the KSAgilentProvider component,
// registered with ksregsvr into the test case's registry: its description,
// the data-source string, the dataset services through spectrum objects
// and handles, co-adding, the file dialog and the reader settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agilentfixtures.h"
#include "ksdialogrunner.h"
#include "providertest.h"
#include "readersettings.h"

using namespace agilentfix;
using namespace agilentprov;
using namespace ks::dialogs;

namespace {

// The class name that starts every data-source string built here. DataSourceStrings shows it is
// matched exactly: an all-lowercase copy or a shortened "KSAgilentProvider.KSLCMSD" gives
// E_INVALIDARG.
const wchar_t kClassName[] = L"KSAgilentProvider.KSLCMSDProvider";

// Five scans 6 s apart; scan i holds m/z 100 with abundance 10 x (i + 1)
// and m/z 300 with 7. The last scan's total is beyond single precision.
MsdFile FiveScans()
{
    MsdFile f;
    f.sampleName = "five";
    for (int i = 0; i < 5; ++i)
        f.scans.push_back(MakeScan(6000 * (i + 1), {{100, static_cast<uint16_t>(10 * (i + 1))}, {300, 7}}));
    // 16777217 is 2^24 + 1, the first integer a float cannot hold. It replaces the directory total
    // this scan would otherwise carry (10 x 5 + 7 = 57). Chromatograms expects it back as 16777216
    // after the rounding to single precision.
    f.scans[4].tic = 16777217;
    // 36000 ms is 0.6 min. The scans start at 6000 ms x (i + 1), so 0.1 to 0.5 min. The run end
    // closes the last scan: Spectra expects scan 5's end time to be 0.6.
    f.runEndMs = 36000;
    return f;
}

// Each test gets a fresh fixture, so it registers the components again, creates a new provider and
// rewrites five.D/MSD1.MS. No test sees another test's dataset.
class LCMSDProvider : public testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops that test before its body runs. Creating the provider is
        // pointless when registration fails.
        ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSControls", "KSAgilentProvider"}));
        m_provider = Create<IKSDataProvider>(CLSID_KSLCMSDProvider);
        ASSERT_TRUE(m_provider);
        // The reader and the dataset are both queried from the one provider object. A read through
        // m_reader is therefore seen through m_dataset, and ReadSource checks that the returned
        // dataset has the same COM identity.
        m_reader = Query<IKSMSDatasetReader>(m_provider.get());
        m_dataset = Query<IKSMSDataset3>(m_provider.get());
        ASSERT_TRUE(m_reader && m_dataset);
        // Folder places five.D under ks::test::tempDir(). ReadsFollowEachOther relies on this when
        // it expects "Source Path" to be that temp folder after reading m_folder.
        m_folder = Folder("five.D");
        ks::test::writeFile(Join(m_folder, "MSD1.MS"), BuildMsd(FiveScans()));
    }

    // Returns the read's HRESULT for the caller to compare. Along the way it checks that a dataset
    // is handed out exactly when the result is S_OK, and that the dataset is the provider itself.
    // Identity is compared through IUnknown pointers, as COM requires.
    HRESULT ReadSource(const std::wstring& source)
    {
        ks::ComPtr<IKSMSDataset> dataset;
        const HRESULT hr = m_reader->ReadDataset(ks::Bstr(source), &dataset);
        EXPECT_EQ(static_cast<bool>(dataset), hr == S_OK) << Narrow(source);
        if (dataset) {
            // The dataset handed out is the provider object itself.
            EXPECT_EQ(Query<IUnknown>(dataset.get()).get(), Query<IUnknown>(m_provider.get()).get());
        }
        return hr;
    }
    // Builds the plain form "ClassName; path;". DataSourceStrings accepts this form for both a .D
    // folder and an .MS file.
    HRESULT ReadPath(const std::string& path) { return ReadSource(std::wstring(kClassName) + L"; " + Wide(path) + L";"); }

    ks::ComPtr<IKSMassSpectrum> NewSpectrum() { return Create<IKSMassSpectrum>(CLSID_KSMassSpectrum); }

    // The HRESULT is ignored. Before a read, or after a failed open, the getter clears the count
    // to 0 (see NothingBeforeARead), so -1 survives only if the call never writes it.
    LONG Count()
    {
        LONG count = -1;
        m_dataset->get_BaseSpectrumCount(&count);
        return count;
    }
    // The getter must succeed here, so call this only after a successful read. Before one it
    // returns E_ACCESSDENIED.
    std::wstring Description()
    {
        ks::Bstr text;
        EXPECT_EQ(m_reader->get_DataSourceDescription(&text), S_OK);
        return text.str();
    }
    // Reads the folder of the last successfully opened dataset. The provider stores it in the
    // current user's registry under the KSAgilentProvider application key.
    static std::wstring SourcePath()
    {
        std::wstring text;
        ReadRegistryText(HKEY_CURRENT_USER,
                         L"Software\\Kestrom\\Data Services\\{BDE6E083-7747-4417-938D-A8BD8D3A5BBC}"
                         L"\\Applications\\KSAgilentProvider\\Source Path",
                         text);
        return text;
    }
    // Each wide character is cut to one char. This only labels failing cases, so the paths here
    // are plain ASCII.
    static std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

    ks::ComPtr<IKSDataProvider> m_provider;
    ks::ComPtr<IKSMSDatasetReader> m_reader;
    ks::ComPtr<IKSMSDataset3> m_dataset;
    std::string m_folder;
};

}  // namespace

TEST_F(LCMSDProvider, DescribesItself)
{
    const struct {
        // A pointer to a member getter, so one loop can check every descriptive string through the
        // same call shape.
        HRESULT (IKSDataProvider::*get)(BSTR*);
        const wchar_t* expected;
    } cases[] = {
        {&IKSDataProvider::get_ClassID, L"{BDE6E083-7747-4417-938D-A8BD8D3A5BBC}"},
        {&IKSDataProvider::get_ClassName, L"KSAgilentProvider.KSLCMSDProvider"},
        {&IKSDataProvider::get_MenuName, L"Agilent ChemStation"},
        {&IKSDataProvider::get_Supplier, L"Kestrom, Inc."},
        {&IKSDataProvider::get_Version, L"1.00"},
        {&IKSDataProvider::get_Copyright, L"Copyright (c) Kestrom, Inc."},
    };
    for (const auto& c : cases) {
        ks::Bstr text;
        EXPECT_EQ((m_provider.get()->*c.get)(&text), S_OK);
        EXPECT_EQ(text.str(), c.expected);
    }
    LONG flags = 0;
    EXPECT_EQ(m_provider->get_ProviderFlags(&flags), S_OK);
    EXPECT_EQ(flags, 4);
    ks::Bstr server;
    EXPECT_EQ(Query<IKSDataProvider2>(m_provider.get())->get_DataServerClassID(&server), S_OK);
    EXPECT_EQ(server.str(), L"{02e12864-a8c5-4c40-88f9-63bc1d93b96e}");
    ks::Bstr filter;
    EXPECT_EQ(Query<IKSDataProvider3>(m_provider.get())->get_FilterString(&filter), S_OK);
    EXPECT_EQ(filter.str(), L"Agilent ChemStation (*.ms)");

    // Starts at VARIANT_FALSE so a pass proves SupportsService wrote VARIANT_TRUE.
    VARIANT_BOOL supported = VARIANT_FALSE;
    EXPECT_EQ(m_provider->SupportsService(ks::Bstr(L"KSMSDatasetReader"), &supported), S_OK);
    EXPECT_EQ(supported, VARIANT_TRUE);
    ks::ComPtr<IDispatch> service;
    EXPECT_EQ(m_provider->GetService(ks::Bstr(L"KSMSDatasetReader"), &service), S_OK);
    EXPECT_TRUE(Query<IKSMSDatasetReader>(service.get()));
    // Every interface in this list must be reachable from the one provider object. QueryInterface
    // has to return S_OK for each one.
    for (REFIID iid : {IID_IKSLCMSDProvider, IID_IDispatch, IID_IKSDataProvider, IID_IKSDataProvider2,
                       IID_IKSDataProvider3, IID_IKSMSDataset, IID_IKSMSDataset2, IID_IKSMSDataset3,
                       IID_IKSMSDatasetReader}) {
        ks::ComPtr<IUnknown> p;
        EXPECT_EQ(m_provider->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    }
}

// Before a read every dataset member is refused; null out pointers come
// first, and out values are cleared.
TEST_F(LCMSDProvider, NothingBeforeARead)
{
    VARIANT_BOOL flag = VARIANT_TRUE;
    for (auto get : {&IKSMSDataset::get_HasTIC, &IKSMSDataset::get_HasBaseSpectra,
                     &IKSMSDataset::get_HasAuxiliarySpectra, &IKSMSDataset::get_SupportsMassChromatograms,
                     &IKSMSDataset::get_HasTraces}) {
        // The flag is reset to VARIANT_TRUE before every getter. Otherwise a VARIANT_FALSE left by
        // the previous getter would hide a getter that forgot to clear it.
        flag = VARIANT_TRUE;
        EXPECT_EQ((m_dataset.get()->*get)(&flag), E_ACCESSDENIED);
        EXPECT_EQ(flag, VARIANT_FALSE);
        // The null pointer gives E_POINTER, not E_ACCESSDENIED. The pointer check comes before the
        // check that a dataset is open.
        EXPECT_EQ((m_dataset.get()->*get)(nullptr), E_POINTER);
    }
    flag = VARIANT_TRUE;
    EXPECT_EQ(m_dataset->get_HasDataDependentScans(&flag), E_ACCESSDENIED);
    EXPECT_EQ(flag, VARIANT_FALSE);
    LONG count = 9;
    for (auto get : {&IKSMSDataset::get_BaseSpectrumCount, &IKSMSDataset::get_AuxiliarySpectrumCount,
                     &IKSMSDataset::get_TraceCount}) {
        count = 9;
        EXPECT_EQ((m_dataset.get()->*get)(&count), E_ACCESSDENIED);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(m_dataset->get_DependentScanCount(1, &count), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->get_DependentScanCount(1, nullptr), E_POINTER);

    auto spectrum = NewSpectrum();
    CKSMassSpectrum handle;
    // The Direct members take the address of a CKSMassSpectrum passed as an integer. 0 plays the
    // role of a null pointer and is refused with E_POINTER.
    const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(&handle);
    EXPECT_EQ(m_dataset->GetBaseSpectrum(1, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBaseSpectrum(1, nullptr), E_POINTER);
    EXPECT_EQ(m_dataset->GetBaseSpectrumRange(1, 1, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetTIC(spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetTIC(nullptr), E_POINTER);
    EXPECT_EQ(m_dataset->GetBasePeakChromatogram(spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBaseSpectrumDirect(1, address), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBaseSpectrumDirect(1, 0), E_POINTER);
    EXPECT_EQ(m_dataset->GetBaseSpectrumRangeDirect(1, 1, address), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetTICDirect(address), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBasePeakChromatogramDirect(address), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBasePeakChromatogramDirect(0), E_POINTER);
    ks::Bstr description;
    EXPECT_EQ(m_reader->get_DataSourceDescription(&description), E_ACCESSDENIED);
    EXPECT_EQ(m_reader->get_DataSourceDescription(nullptr), E_POINTER);
    // The source "x" could not be parsed, yet the result is E_POINTER. The null out pointer is
    // rejected before the string is looked at.
    EXPECT_EQ(m_reader->ReadDataset(ks::Bstr(L"x"), nullptr), E_POINTER);
    EXPECT_EQ(m_reader->ReadDatasetInteractive(nullptr), E_POINTER);
}

// The data-source string, read by its length: text before the class name
// is ignored, the final ";" may be missing, the path is trimmed.
TEST_F(LCMSDProvider, DataSourceStrings)
{
    const std::wstring name = kClassName;
    const std::wstring folder = Wide(m_folder);
    const std::wstring file = Wide(Join(m_folder, "MSD1.MS"));
    const struct {
        std::wstring source;
        // E_INVALIDARG marks a string that cannot be parsed into class name and path. E_FAIL marks
        // a parsed path that does not open: a missing folder, a blank or 5000-character path, or a
        // NUL inside the path. A NUL before the ";" is simply skipped over, since the string is
        // read by its length.
        HRESULT result;
    } cases[] = {
        {name + L"; " + folder + L";", S_OK},
        {L"Provider=" + name + L";\t " + folder + L"  ", S_OK},
        {name + L";" + file + L"; Function: 1;", S_OK},
        {name + L"  ;" + folder, S_OK},
        {L"", E_INVALIDARG},
        {folder, E_INVALIDARG},
        {name, E_INVALIDARG},
        {name + L";", E_INVALIDARG},
        {L"ksagilentprovider.kslcmsdprovider; " + folder + L";", E_INVALIDARG},
        {L"KSAgilentProvider.KSLCMSD; " + folder + L";", E_INVALIDARG},
        {name + L"; " + folder + L"/missing;", E_FAIL},
        {name + L"; ;", E_FAIL},
        {name + L"; " + std::wstring(5000, L'x') + L";", E_FAIL},
        {name + std::wstring(1, L'\0') + L"; " + folder + L";", S_OK},
        {name + L"; " + folder + std::wstring(1, L'\0') + L";", E_FAIL},
    };
    // Each case runs on the same provider, one after another. Only the results are compared here;
    // ReadsFollowEachOther covers what one read leaves for the next.
    for (const auto& c : cases)
        EXPECT_EQ(ReadSource(c.source), c.result) << Narrow(c.source);

    // A dataset path with a ";" cannot be named: the path ends there.
    EXPECT_EQ(ReadSource(name + L"; " + folder + L";x"), S_OK);
}

// Each successful read replaces the dataset, and path, description and
// "Source Path" follow it; a failed parse leaves the dataset open, a
// failed open closes it.
TEST_F(LCMSDProvider, ReadsFollowEachOther)
{
    MsdFile other;
    other.sampleName = "other";
    other.scans.push_back(MakeScan(1000, {{50, 1}}));
    // A single .MS file with a name other than MSD1, in a nested folder. It is read by its file
    // path, and its one scan makes the count 1.
    const std::string second = Join(Folder("nested/other.D"), "DATA.MS");
    ks::test::writeFile(second, BuildMsd(other));

    ASSERT_EQ(ReadPath(m_folder), S_OK);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Description(), std::wstring(kClassName) + L"; " + Wide(m_folder) + L";");
    ks::Bstr path;
    EXPECT_EQ(m_provider->get_Path(&path), S_OK);
    EXPECT_EQ(path.str(), Wide(m_folder));

    // The folder the dataset lies in, kept under the deliverable's own
    // application name.
    EXPECT_EQ(SourcePath(), Wide(ks::test::tempDir()));

    // The text before the class name and the missing final ";" are both accepted. The description
    // returns the source string exactly as given, not a normalized form.
    const std::wstring secondSource = L"x " + std::wstring(kClassName) + L"; " + Wide(second);
    ASSERT_EQ(ReadSource(secondSource), S_OK);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Description(), secondSource);
    EXPECT_EQ(SourcePath(), Wide(Join(ks::test::tempDir(), "nested/other.D")));

    // A string that cannot be parsed leaves the previous dataset open: the count and description
    // still belong to the second read.
    EXPECT_EQ(ReadSource(L"nothing to parse"), E_INVALIDARG);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Description(), secondSource);

    // A parsed path that fails to open closes the dataset, so every member turns back to
    // E_ACCESSDENIED. "Source Path" keeps the folder of the last successful read.
    EXPECT_EQ(ReadPath(m_folder + "/missing.D"), E_FAIL);
    LONG count = 7;
    EXPECT_EQ(m_dataset->get_BaseSpectrumCount(&count), E_ACCESSDENIED);
    ks::Bstr text;
    EXPECT_EQ(m_reader->get_DataSourceDescription(&text), E_ACCESSDENIED);
    EXPECT_EQ(SourcePath(), Wide(Join(ks::test::tempDir(), "nested/other.D")));
}

TEST_F(LCMSDProvider, DatasetMembers)
{
    ASSERT_EQ(ReadPath(m_folder), S_OK);
    const struct {
        HRESULT (IKSMSDataset::*get)(VARIANT_BOOL*);
        VARIANT_BOOL expected;
    } flags[] = {
        {&IKSMSDataset::get_HasTIC, VARIANT_TRUE},
        {&IKSMSDataset::get_HasBaseSpectra, VARIANT_TRUE},
        {&IKSMSDataset::get_HasAuxiliarySpectra, VARIANT_FALSE},
        {&IKSMSDataset::get_SupportsMassChromatograms, VARIANT_FALSE},
        {&IKSMSDataset::get_HasTraces, VARIANT_FALSE},
    };
    for (const auto& f : flags) {
        // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so each getter must really write its value.
        VARIANT_BOOL value = 5;
        EXPECT_EQ((m_dataset.get()->*f.get)(&value), S_OK);
        EXPECT_EQ(value, f.expected);
    }
    LONG count = -1;
    EXPECT_EQ(m_dataset->get_AuxiliarySpectrumCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_dataset->get_TraceCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    VARIANT_BOOL dependent = VARIANT_TRUE;
    EXPECT_EQ(m_dataset->get_HasDataDependentScans(&dependent), S_OK);
    EXPECT_EQ(dependent, VARIANT_FALSE);
    // Dependent-scan counts are 0 for any scan of this file. The getter answers S_OK once a
    // dataset is open.
    EXPECT_EQ(m_dataset->get_DependentScanCount(2, &count), S_OK);
    EXPECT_EQ(count, 0);
    // Through the first interface as through the third.
    auto first = Query<IKSMSDataset>(m_provider.get());
    EXPECT_EQ(first->get_BaseSpectrumCount(&count), S_OK);
    EXPECT_EQ(count, 5);

    // Not offered.
    auto spectrum = NewSpectrum();
    CKSMassSpectrum handle;
    const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(&handle);
    EXPECT_EQ(m_dataset->GetAuxiliarySpectrum(1, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetAuxiliarySpectrum(1, nullptr), E_POINTER);
    EXPECT_EQ(m_dataset->GetAuxiliarySpectrumRange(1, 2, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetTrace(1, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetTrace(1, nullptr), E_POINTER);
    EXPECT_EQ(m_dataset->GetAuxiliarySpectrumDirect(1, address), E_ACCESSDENIED);
    // A null handle is refused with E_POINTER even after a successful read. The pointer check also
    // precedes the "not offered" refusal.
    EXPECT_EQ(m_dataset->GetAuxiliarySpectrumRangeDirect(1, 1, 0), E_POINTER);
    EXPECT_EQ(m_dataset->GetTraceDirect(1, address), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetDependentSpectrum(1, 1, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetDependentSpectrum(1, 1, nullptr), E_POINTER);
}

TEST_F(LCMSDProvider, Spectra)
{
    ASSERT_EQ(ReadPath(m_folder), S_OK);
    auto spectrum = NewSpectrum();
    // Spectrum numbers start at 1. Scan 2 holds m/z 100 at 10 x 2 = 20, and its time runs from its
    // own start (12000 ms = 0.2 min) to scan 3's start (0.3 min).
    ASSERT_EQ(m_dataset->GetBaseSpectrum(2, spectrum.get()), S_OK);
    Points p = Read(spectrum.get());
    EXPECT_EQ(p.x, (std::vector<double>{100, 300}));
    EXPECT_EQ(p.y, (std::vector<double>{20, 7}));
    EXPECT_EQ(p.firstScan, 2);
    EXPECT_EQ(p.lastScan, 2);
    EXPECT_DOUBLE_EQ(p.startRT, 0.2);
    EXPECT_DOUBLE_EQ(p.endRT, 0.3);

    CKSMassSpectrum handle;
    const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(&handle);
    // Scan 5 holds m/z 100 at 10 x 5 = 50. With no next scan, its end time is the run end of 36000
    // ms.
    ASSERT_EQ(m_dataset->GetBaseSpectrumDirect(5, address), S_OK);
    p = Read(handle);
    EXPECT_EQ(p.y, (std::vector<double>{50, 7}));
    EXPECT_EQ(p.firstScan, 5);
    EXPECT_DOUBLE_EQ(p.endRT, 0.6);  // the run end

    // Only numbers 1 to 5 are valid. 0, 6 and -1 give E_ACCESSDENIED, not E_INVALIDARG, through
    // both the object path and the handle path.
    for (LONG bad : {0, 6, -1}) {
        EXPECT_EQ(m_dataset->GetBaseSpectrum(bad, spectrum.get()), E_ACCESSDENIED) << bad;
        EXPECT_EQ(m_dataset->GetBaseSpectrumDirect(bad, address), E_ACCESSDENIED) << bad;
    }
    // An object without the spectrum interface.
    EXPECT_EQ(m_dataset->GetBaseSpectrum(1, Query<IDispatch>(m_provider.get()).get()), E_NOINTERFACE);
    EXPECT_EQ(m_dataset->GetTIC(Query<IDispatch>(m_provider.get()).get()), E_NOINTERFACE);
}

TEST_F(LCMSDProvider, SpectrumRanges)
{
    ASSERT_EQ(ReadPath(m_folder), S_OK);
    auto spectrum = NewSpectrum();
    // One scan: scan 3 alone, ending where scan 4 starts.
    ASSERT_EQ(m_dataset->GetBaseSpectrumRange(3, 3, spectrum.get()), S_OK);
    Points p = Read(spectrum.get());
    EXPECT_EQ(p.y, (std::vector<double>{30, 7}));
    EXPECT_EQ(p.firstScan, 3);
    EXPECT_EQ(p.lastScan, 3);
    EXPECT_DOUBLE_EQ(p.startRT, 0.3);
    EXPECT_DOUBLE_EQ(p.endRT, 0.4);

    // Scans 2 to 4 co-added: from scan 2's start to scan 4's retention time.
    CKSMassSpectrum handle;
    // Co-adding scans 2 to 4 gives m/z 100 = 20 + 30 + 40 = 90 and m/z 300 = 3 x 7 = 21. Unlike
    // the single scan above, the end time is scan 4's own time (0.4), not scan 5's start.
    ASSERT_EQ(m_dataset->GetBaseSpectrumRangeDirect(2, 4, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    p = Read(handle);
    EXPECT_EQ(p.x, (std::vector<double>{100, 300}));
    EXPECT_EQ(p.y, (std::vector<double>{90, 21}));
    EXPECT_EQ(p.firstScan, 2);
    EXPECT_EQ(p.lastScan, 4);
    EXPECT_DOUBLE_EQ(p.startRT, 0.2);
    EXPECT_DOUBLE_EQ(p.endRT, 0.4);

    // Refused ranges: a reversed range (2-1), one starting at 0 (0-1), one ending past the last
    // scan (1-6) and one lying wholly past it (6-6).
    for (const auto& [first, last] : std::vector<std::pair<LONG, LONG>>{{2, 1}, {0, 1}, {1, 6}, {6, 6}})
        EXPECT_EQ(m_dataset->GetBaseSpectrumRange(first, last, spectrum.get()), E_ACCESSDENIED)
            << first << "-" << last;
}

// Peaks within 0.1 Da of each other join; farther ones stay apart.
TEST_F(LCMSDProvider, CoAddingAtATenthOfADalton)
{
    MsdFile f;
    // Scan 1 has 100.0 at 10 and 200.0 at 5. Scan 2 has 100.05 at 30 and 200.2 at 5.
    f.scans.push_back(MakeScan(1000, {{100.0, 10}, {200.0, 5}}));
    f.scans.push_back(MakeScan(2000, {{100.05, 30}, {200.2, 5}}));
    f.runEndMs = 3000;
    const std::string path = Join(Folder("coadd.D"), "MSD1.MS");
    ks::test::writeFile(path, BuildMsd(f));
    ASSERT_EQ(ReadPath(path), S_OK);
    CKSMassSpectrum handle;
    ASSERT_EQ(m_dataset->GetBaseSpectrumRangeDirect(1, 2, reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    const Points p = Read(handle);
    ASSERT_EQ(p.count, 3);
    // (100.0 x 10 + 100.05 x 30) / 40 = 4001.5 / 40 = 100.0375. The two abundances sum to 40. The
    // 200.0 and 200.2 peaks are 0.2 apart, beyond 0.1, so three points remain.
    EXPECT_NEAR(p.x[0], 100.0375, 1e-9);  // intensity-weighted
    EXPECT_EQ(p.y[0], 40);
    EXPECT_EQ(p.x[1], 200.0);
    EXPECT_EQ(p.x[2], 200.2);
}

// One point per scan: retention times as m/z values, the directory's
// totals and base peaks, rounded to single precision, as a profile.
TEST_F(LCMSDProvider, Chromatograms)
{
    ASSERT_EQ(ReadPath(m_folder), S_OK);
    // Each scan's start time in minutes: 6000 ms x (i + 1) / 60000.
    const std::vector<double> times{0.1, 0.2, 0.3, 0.4, 0.5};
    auto tic = NewSpectrum();
    ASSERT_EQ(m_dataset->GetTIC(tic.get()), S_OK);
    Points p = Read(tic.get());
    EXPECT_EQ(p.count, 5);
    EXPECT_EQ(p.x, times);
    // These are the directory totals, not sums of the points. Scans 1 to 4 give 10 x (i + 1) + 7,
    // and scan 5 gives the float-rounded 16777217.
    EXPECT_EQ(p.y, (std::vector<double>{17, 27, 37, 47, 16777216}));
    EXPECT_FALSE(p.centroid);

    auto bpc = NewSpectrum();
    ASSERT_EQ(m_dataset->GetBasePeakChromatogram(bpc.get()), S_OK);
    EXPECT_EQ(Read(bpc.get()).y, (std::vector<double>{10, 20, 30, 40, 50}));

    CKSMassSpectrum handle;
    // The handle is set to centroid beforehand, so the check below proves GetTICDirect writes the
    // chromatogram as a profile instead of keeping the handle's mode.
    handle.SetCentroid(true);
    ASSERT_EQ(m_dataset->GetTICDirect(reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    p = Read(handle);
    EXPECT_EQ(p.x, times);
    EXPECT_EQ(p.y.back(), 16777216);
    EXPECT_FALSE(p.centroid);
    ASSERT_EQ(m_dataset->GetBasePeakChromatogramDirect(reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    EXPECT_EQ(Read(handle).y, (std::vector<double>{10, 20, 30, 40, 50}));

    // A file of no scans: empty chromatograms.
    MsdFile empty;
    const std::string path = Join(Folder("empty.D"), "MSD1.MS");
    ks::test::writeFile(path, BuildMsd(empty));
    ASSERT_EQ(ReadPath(path), S_OK);
    ASSERT_EQ(m_dataset->GetTIC(tic.get()), S_OK);
    EXPECT_EQ(Read(tic.get()).count, 0);
    ASSERT_EQ(m_dataset->GetTICDirect(reinterpret_cast<ULONG_PTR>(&handle)), S_OK);
    EXPECT_EQ(Read(handle).count, 0);
}

TEST_F(LCMSDProvider, FileDialog)
{
    ScriptedDialogRunner runner;
    ScopedDialogRunner scope(runner);
    // A cancelled dialog makes ReadDatasetInteractive return E_INVALIDARG and leave the out
    // pointer empty.
    runner.answerCancel();
    ks::ComPtr<IKSMSDataset> dataset;
    EXPECT_EQ(m_reader->ReadDatasetInteractive(&dataset), E_INVALIDARG);
    EXPECT_FALSE(dataset);

    const std::string file = Join(m_folder, "MSD1.MS");
    // The chosen file is read as if named by a data-source string. The description takes the
    // "ClassName; path;" form.
    runner.answerFile(Wide(file));
    ASSERT_EQ(m_reader->ReadDatasetInteractive(&dataset), S_OK);
    EXPECT_TRUE(dataset);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Description(), std::wstring(kClassName) + L"; " + Wide(file) + L";");

    // The next dialog starts in the folder of the file read.
    runner.answerFile(Wide(Join(m_folder, "none.ms")));
    // none.ms does not exist, so the read fails with E_FAIL after the dialog has been shown. That
    // is why the log holds three dialogs.
    EXPECT_EQ(m_reader->ReadDatasetInteractive(&dataset), E_FAIL);

    const auto log = runner.log();
    ASSERT_EQ(log.size(), 3u);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.kind, DialogKind::FileOpen);
        EXPECT_EQ(entry.filter, L"");
        EXPECT_EQ(entry.defaultExtension, L"");
        EXPECT_EQ(entry.title, L"");
        EXPECT_EQ(entry.flags, OFN_HIDEREADONLY);
    }
    // The first dialog has no starting folder. The second is not checked, and the third starts in
    // the folder of the file read by the second.
    EXPECT_EQ(log[0].initialFolder, L"");
    EXPECT_EQ(log[2].initialFolder, Wide(m_folder));
    EXPECT_TRUE(runner.errors().empty());
}

// A file damaged after it was read: that call fails, the provider stays
// usable.
TEST_F(LCMSDProvider, FileDamagedAfterTheRead)
{
    // Scans of 4,000 points: more than the reader keeps of the file at once.
    MsdFile big;
    // Each scan holds 4000 points, from m/z 100 up in steps of 0.05, with abundances 1 to 4000.
    // These fit in uint16_t.
    for (int i = 0; i < 5; ++i) {
        std::vector<std::pair<double, uint16_t>> points;
        for (int k = 0; k < 4000; ++k)
            points.emplace_back(100 + 0.05 * k, static_cast<uint16_t>(1 + k));
        big.scans.push_back(MakeScan(6000 * (i + 1), points));
    }
    big.runEndMs = 36000;
    const std::string path = Join(Folder("big.D"), "MSD1.MS");
    ks::test::writeFile(path, BuildMsd(big));
    ASSERT_EQ(ReadPath(path), S_OK);
    // After the successful read, the file is cut to 20000 bytes, which removes the points of the
    // later scans that the reader has to fetch again from disk.
    ASSERT_EQ(truncate(path.c_str(), 20000), 0);
    auto spectrum = NewSpectrum();
    EXPECT_EQ(m_dataset->GetBaseSpectrum(5, spectrum.get()), E_ACCESSDENIED);
    EXPECT_EQ(m_dataset->GetBaseSpectrumRange(4, 5, spectrum.get()), E_ACCESSDENIED);
    // The TIC comes from totals kept since the open, so it still succeeds. Only calls that reread
    // scan points fail.
    EXPECT_EQ(m_dataset->GetTIC(spectrum.get()), S_OK);  // from the directory read at the open
    // Reading another dataset recovers fully after the failed calls: the provider was not left
    // broken.
    ASSERT_EQ(ReadPath(m_folder), S_OK);
    EXPECT_EQ(m_dataset->GetBaseSpectrum(5, spectrum.get()), S_OK);
}
