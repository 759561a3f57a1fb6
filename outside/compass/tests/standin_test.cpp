// The Compass stand-in: registered by class identifier, it opens an
// analysis folder's "analysis.baf" and answers every slot from it, refuses
// what it does not understand with E_FAIL, and fails the calls its faults
// name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "compassanalysis.h"
#include "compassmodel.h"
#include "ksactivation.h"
#include "kscomptr.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "kstest.h"

namespace {

// Three spectra; Manifest() closes it.
const char kSpectra[] =
    "ks-compass-analysis 1\n"
    "[analysis]\n"
    "description \"  Caffeine, infusion \"\n"
    "[spectrum]\n"
    "time 12.5\n"
    "level 1\n"
    "polarity 0\n"
    "masses 100.5 200.25\n"
    "intensities 10 20\n"
    "intensities-type i4\n"
    "[spectrum]\n"
    "time 0\n"
    "level 2\n"
    "polarity 1\n"
    "masses 300\n"
    "intensities 5\n"
    "[spectrum]\n"
    "time 30\n"
    "level 1\n"
    "masses\n"
    "intensities\n";

// Appends the extra records, such as [fault] records, after the three spectra and before the
// closing "[end]", so the result always ends terminated; with no argument it is kSpectra plus
// "[end]\n".
std::string Manifest(const std::string& more = std::string())
{
    return kSpectra + more + "[end]\n";
}

// Copies each char into a wchar_t by value, so ASCII text keeps its meaning; there is no multibyte
// decoding.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Creates tempDir()/name with any missing parents, without failing if it already exists, and
// writes the manifest under the given file name. The path it returns uses "/" separators, so tests
// can pass it to Open and build the expected failure notes from it.
std::string AnalysisFolder(const std::string& name, const std::string& manifest, const char* file = "analysis.baf")
{
    const std::string folder = ks::test::tempDir() + "/" + name;
    std::filesystem::create_directories(folder);
    ks::test::writeFile(folder + "/" + file, manifest);
    return folder;
}

// EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning void;
// a failed creation is recorded and returns an empty pointer.
ks::ComPtr<ICompassAnalysis> NewAnalysis()
{
    ks::ComPtr<ICompassAnalysis> analysis;
    EXPECT_EQ(CoCreateInstance(CLSID_CompassAnalysis, nullptr, 0x17, IID_ICompassAnalysis, analysis.out()), S_OK);
    return analysis;
}

HRESULT Open(ICompassAnalysis* analysis, const std::string& path)
{
    return analysis->Open(ks::Bstr(Wide(path)));
}

// Flattens a one-dimensional SAFEARRAY VARIANT into doubles, so R8 and I4 arrays compare against
// the same vector literal; a VARIANT without VT_ARRAY or with a null parray gives an empty vector.
std::vector<double> Doubles(const VARIANT& v)
{
    std::vector<double> out;
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return out;
    // Starting at 0 and -1 makes the loop run zero times if the bound queries leave them
    // untouched.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        double d = 0;
        switch (v.vt & VT_TYPEMASK) {
        case VT_R8: SafeArrayGetElement(v.parray, &i, &d); break;
        case VT_I4: {
            LONG l = 0;
            SafeArrayGetElement(v.parray, &i, &l);
            d = l;
            break;
        }
        // An unexpected element type still pushes 0 after recording the failure, so the vector
        // keeps the array's length.
        default: ADD_FAILURE() << "element type " << (v.vt & VT_TYPEMASK);
        }
        out.push_back(d);
    }
    return out;
}

// Sets KS_VENDORKIT_FAULTS for one scope.
struct Faults {
    // Overwrites any earlier value; the plan reads the variable when an analysis is created, so
    // this must be constructed before NewAnalysis.
    explicit Faults(const char* text) { setenv("KS_VENDORKIT_FAULTS", text, 1); }
    // Unsetting it on scope exit means analyses created afterwards see no injected faults.
    ~Faults() { unsetenv("KS_VENDORKIT_FAULTS"); }
};

}  // namespace

TEST(CompassStandIn, RegisteredByClassIdentifier)
{
    // Each test registers again before creating, so none depends on another test having run first.
    ASSERT_TRUE(ks::test::registerComponents({"CompassAnalysis"}));
    LPOLESTR progId = nullptr;
    // ProgIDFromCLSID failing shows that the registration carries only the class identifier and no
    // ProgID.
    EXPECT_NE(ProgIDFromCLSID(CLSID_CompassAnalysis, &progId), S_OK);  // none
    auto analysis = NewAnalysis();
    ASSERT_TRUE(analysis);
    // Nothing open yet.
    ks::ComPtr<ICompassSpectra> spectra;
    EXPECT_EQ(analysis->get_Spectra(&spectra), E_FAIL);
    ks::Bstr description;
    EXPECT_EQ(analysis->get_Description(&description), E_FAIL);
    // A null out pointer is reported as E_POINTER even with nothing open, so the out-argument
    // check comes before the open check.
    EXPECT_EQ(analysis->get_Description(nullptr), E_POINTER);
}

TEST(CompassStandIn, EverySlotFromTheManifest)
{
    ASSERT_TRUE(ks::test::registerComponents({"CompassAnalysis"}));
    // The manifest's name in another case, the folder with "\" and a
    // final separator.
    const std::string folder = AnalysisFolder("run.d", Manifest(), "Analysis.BAF");
    auto analysis = NewAnalysis();
    std::string backslashed = folder + "/";
    // Turns ".../run.d/" into "...\run.d\", so Open must accept backslashes and a trailing
    // separator.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    ASSERT_EQ(Open(analysis.get(), backslashed), S_OK);

    ks::Bstr description;
    ASSERT_EQ(analysis->get_Description(&description), S_OK);
    // The component returns the quoted text unchanged, leading and trailing spaces included.
    EXPECT_EQ(description.str(), L"  Caffeine, infusion ");  // as written; the reader trims
    ks::ComPtr<ICompassSpectra> spectra;
    ASSERT_EQ(analysis->get_Spectra(&spectra), S_OK);
    LONG count = 0;
    ASSERT_EQ(spectra->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    ks::ComPtr<ICompassSpectrum> spectrum;
    // Items count from 1: 0 and -1 fall below the range, and 4 lies above the count of 3.
    for (LONG bad : {0, 4, -1})
        EXPECT_EQ(spectra->get_Item(bad, &spectrum), E_INVALIDARG) << bad;
    ASSERT_EQ(spectra->get_Item(1, &spectrum), S_OK);

    ks::Variant masses, intensities;
    LONG points = -1;
    // Only kind 1 is accepted; a null points pointer fails with E_POINTER before any data is
    // produced.
    EXPECT_EQ(spectrum->GetData(0, &masses, &intensities, &points), E_INVALIDARG);
    EXPECT_EQ(spectrum->GetData(1, &masses, &intensities, nullptr), E_POINTER);
    ASSERT_EQ(spectrum->GetData(1, &masses, &intensities, &points), S_OK);
    // The first spectrum has no "count", so points is the number of masses: 100.5 and 200.25 give
    // 2.
    EXPECT_EQ(points, 2);
    EXPECT_EQ(masses.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(Doubles(masses), (std::vector<double>{100.5, 200.25}));
    // The I4 type comes from "intensities-type i4"; masses, which state no type, come back as R8.
    EXPECT_EQ(intensities.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(Doubles(intensities), (std::vector<double>{10, 20}));

    // Level, time and polarity of each spectrum; the third says no
    // polarity and leaves the caller's value.
    const struct {
        LONG level;
        double seconds;
        LONG polarity;
    } expected[] = {{1, 12.5, 0}, {2, 0, 1}, {1, 30, 255}};
    for (LONG i = 1; i <= 3; ++i) {
        const auto& e = expected[i - 1];
        ASSERT_EQ(spectra->get_Item(i, &spectrum), S_OK);
        LONG level = -1;
        double seconds = -1;
        // Preset on every pass, so an untouched polarity reads as 255 and a written one shows its
        // manifest value.
        LONG polarity = 255;
        EXPECT_EQ(spectrum->get_MSLevel(&level), S_OK);
        EXPECT_EQ(spectrum->get_RetentionTime(&seconds), S_OK);
        EXPECT_EQ(spectrum->get_Polarity(&polarity), S_OK);
        EXPECT_EQ(level, e.level) << i;
        EXPECT_EQ(seconds, e.seconds) << i;
        EXPECT_EQ(polarity, e.polarity) << i;
        EXPECT_EQ(spectrum->get_Polarity(nullptr), E_POINTER);
    }

    // Objects taken before a new open keep answering from their analysis.
    ASSERT_EQ(Open(analysis.get(), AnalysisFolder("other.d", "ks-compass-analysis 1\n[end]\n")), S_OK);
    LONG level = -1;
    EXPECT_EQ(spectrum->get_MSLevel(&level), S_OK);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(analysis->get_Description(&description), S_OK);
    // An open manifest without a description gives S_OK with empty text, unlike the E_FAIL
    // answered before any Open.
    EXPECT_EQ(description.str(), L"");  // the new manifest gives none
    ks::ComPtr<ICompassSpectra> none;
    ASSERT_EQ(analysis->get_Spectra(&none), S_OK);
    ASSERT_EQ(none->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Anything but an analysis folder with a readable manifest: E_FAIL,
// nothing open. Paths inside an analysis folder are refused too: the
// reader, not the component, climbs.
TEST(CompassStandIn, RefusesWhatItDoesNotUnderstand)
{
    // The fixtures are a good folder with a subfolder, a folder whose analysis.baf is a FIFO, one
    // whose analysis.baf is a directory, and a manifest cut short.
    ASSERT_TRUE(ks::test::registerComponents({"CompassAnalysis"}));
    const std::string dir = ks::test::tempDir();
    const std::string good = AnalysisFolder("good.d", Manifest());
    std::filesystem::create_directories(good + "/sub");
    const std::string fifo = dir + "/fifo.d";
    std::filesystem::create_directories(fifo);
    // Opening a FIFO for reading waits for a writer, so the test would hang if the component read
    // it instead of refusing it as "not a regular file".
    ASSERT_EQ(mkfifo((fifo + "/analysis.baf").c_str(), 0600), 0);
    const std::string folderManifest = dir + "/folder.d";
    std::filesystem::create_directories(folderManifest + "/analysis.baf");
    std::string cut = Manifest();
    // Cut at the start of the third spectrum, the text keeps two whole spectra but loses "[end]";
    // only the "line " prefix is checked, so the reported line number is not pinned.
    cut.resize(cut.find("[spectrum]\ntime 30"));
    // Only a manifest that exists and cannot be read is worth a failure
    // note, and the note names it; nothing goes to standard error.
    const struct {
        const char* name;
        std::string path;
        // Matched as a prefix of the note, after "<path>/analysis.baf: ".
        const char* says;  // what follows "<folder>/analysis.baf: " in the failure note; null: none
    } cases[] = {
        {"empty path", "", nullptr},
        {"no such folder", dir + "/missing.d", nullptr},
        {"the manifest's own path", good + "/analysis.baf", nullptr},
        {"a folder inside the analysis", good + "/sub", nullptr},
        {"folder without a manifest", AnalysisFolder("plain.d", "x", "other.txt"), nullptr},
        {"foreign manifest", AnalysisFolder("foreign.d", "ks-compass-analysis 2\n[end]\n"), "line 1: "},
        {"manifest of the ion-trap stand-in", AnalysisFolder("iontrap.d", "ks-iontrap-analysis 1\n[end]\n"),
         "line 1: "},
        {"unknown field",
         AnalysisFolder("field.d", "ks-compass-analysis 1\n[spectrum]\ntime 1\nlevel 1\nmasses\n"
                                   "intensities\nprecursors 1\n[end]\n"),
         "line 7: "},
        {"polarity that is no integer",
         AnalysisFolder("polarity.d",
                        "ks-compass-analysis 1\n[spectrum]\ntime 1\nlevel 1\npolarity -\nmasses\nintensities\n[end]\n"),
         "line 5: "},
        {"cut manifest", AnalysisFolder("cut.d", cut), "line "},
        {"arrays of two sizes without a count",
         AnalysisFolder("sizes.d", "ks-compass-analysis 1\n[spectrum]\ntime 1\nlevel 1\nmasses 1 2\nintensities 1\n[end]\n"),
         "line 6: "},
        {"manifest that is a folder", folderManifest, "not a regular file"},
        {"manifest that is a FIFO", fifo, "not a regular file"},
    };
    for (const auto& c : cases) {
        auto analysis = NewAnalysis();
        // Each case starts from a good open, so the get_Spectra E_FAIL below shows that a failed
        // Open drops the earlier analysis instead of keeping it.
        ASSERT_EQ(Open(analysis.get(), good), S_OK);
        // Cleared here, so any note can only come from this Open.
        ks::clearFailureNote();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Open(analysis.get(), c.path), E_FAIL) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        const std::string note = ks::fileNameFromWide(ks::takeFailureNote());
        if (c.says)
            EXPECT_EQ(note.rfind(c.path + "/analysis.baf: " + c.says, 0), 0u) << c.name << ": " << note;
        else
            EXPECT_EQ(note, "") << c.name;
        ks::ComPtr<ICompassSpectra> spectra;
        EXPECT_EQ(analysis->get_Spectra(&spectra), E_FAIL) << c.name << ": nothing stays open";
    }
    auto analysis = NewAnalysis();
    // A null BSTR is refused like an empty path, with E_FAIL.
    EXPECT_EQ(analysis->Open(nullptr), E_FAIL);
}

TEST(CompassStandIn, InjectedFaults)
{
    // Faults come from two sources: the variable's "operation:call:result" entries and the
    // manifest's [fault] records. Both count calls per operation across every object of one
    // analysis.
    ASSERT_TRUE(ks::test::registerComponents({"CompassAnalysis"}));
    // The manifest fails the second Spectrum.Level call with a numeric result and the first
    // Analysis.Description call with E_OUTOFMEMORY.
    const std::string folder =
        AnalysisFolder("faults.d", Manifest("[fault]\noperation Spectrum.Level\ncall 2\nresult 0x80070005\n"
                                            "[fault]\noperation Analysis.Description\ncall 1\nresult E_OUTOFMEMORY\n"));
    {
        // The variable's faults count from the analysis's creation, over
        // all its objects.
        const Faults faults("Spectra.Item:2:DISP_E_BADINDEX,Analysis.Open:2:E_ACCESSDENIED,Spectrum.Polarity:1:E_FAIL");
        auto analysis = NewAnalysis();
        ASSERT_EQ(Open(analysis.get(), folder), S_OK);
        // The second Open is the call named by "Analysis.Open:2"; the third succeeds, so a fault
        // fires on its one call only.
        EXPECT_EQ(Open(analysis.get(), folder), E_ACCESSDENIED);
        ASSERT_EQ(Open(analysis.get(), folder), S_OK);
        ks::Bstr description;
        EXPECT_EQ(analysis->get_Description(&description), E_OUTOFMEMORY);
        // A failing description leaves the out BSTR null.
        EXPECT_EQ(description.get(), nullptr);
        ks::ComPtr<ICompassSpectra> spectra;
        ASSERT_EQ(analysis->get_Spectra(&spectra), S_OK);
        ks::ComPtr<ICompassSpectrum> one, two;
        ASSERT_EQ(spectra->get_Item(1, &one), S_OK);
        EXPECT_EQ(spectra->get_Item(2, &two), DISP_E_BADINDEX);
        EXPECT_FALSE(two);
        // The third Spectra.Item call is past the fault, so the same index now succeeds.
        ASSERT_EQ(spectra->get_Item(2, &two), S_OK);
        LONG level = -1;
        EXPECT_EQ(one->get_MSLevel(&level), S_OK);
        // one->get_MSLevel was Spectrum.Level call 1, so this is call 2 even though it goes
        // through a different spectrum object.
        EXPECT_EQ(two->get_MSLevel(&level), static_cast<HRESULT>(0x80070005));  // the manifest's fault
        EXPECT_EQ(two->get_MSLevel(&level), S_OK);
        LONG polarity = 255;
        // Polarity call 1 fails and leaves the caller's 255 untouched; the next call reads the
        // second spectrum's polarity 1.
        EXPECT_EQ(two->get_Polarity(&polarity), E_FAIL);
        EXPECT_EQ(polarity, 255);
        EXPECT_EQ(two->get_Polarity(&polarity), S_OK);
        EXPECT_EQ(polarity, 1);
    }
    {
        // An unreadable variable fails every call of the new analysis.
        const Faults faults("Spectra.Item:first:E_FAIL");
        auto analysis = NewAnalysis();
        // "first" is no call number, so the variable cannot be read and even the first Open fails.
        EXPECT_EQ(Open(analysis.get(), folder), E_FAIL);
    }
    auto analysis = NewAnalysis();
    // With the variable unset, the same folder opens normally.
    EXPECT_EQ(Open(analysis.get(), folder), S_OK);
}

// Late-bound callers reach the members by name.
TEST(CompassStandIn, ThroughIDispatch)
{
    // Late-bound access looks the names up with GetIDsOfNames and calls Invoke with those DISPIDs,
    // without the interface's vtable.
    ASSERT_TRUE(ks::test::registerComponents({"CompassAnalysis"}));
    const std::string folder = AnalysisFolder("dispatch.d", Manifest());
    auto analysis = NewAnalysis();
    IDispatch* dispatch = analysis.get();
    DISPID open = 0, description = 0;
    LPOLESTR openName = const_cast<LPOLESTR>(L"open");
    LPOLESTR descriptionName = const_cast<LPOLESTR>(L"Description");
    // "open" is asked in lower case while "Description" keeps its capital; both must resolve.
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &openName, 1, 0, &open), S_OK);
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &descriptionName, 1, 0, &description), S_OK);
    ks::Variant path(Wide(folder).c_str());
    // The fields are rgvarg, named-argument IDs, argument count and named count: one positional
    // argument, the folder path.
    DISPPARAMS args{&path, nullptr, 1, 0};
    ASSERT_EQ(dispatch->Invoke(open, IID_NULL, 0, DISPATCH_METHOD, &args, nullptr, nullptr, nullptr), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ks::Variant result;
    // Description is read as a property get with no arguments, and its value arrives in result.
    ASSERT_EQ(dispatch->Invoke(description, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(result.bstrVal), L"  Caffeine, infusion ");
}

// The manifest cut at any byte before its last line end is refused, never
// read as a smaller analysis.
TEST(CompassManifest, EveryPrefix)
{
    const std::string text = Manifest("[fault]\noperation Spectrum.Data\ncall 1\nresult E_FAIL\n");
    // n stops at size - 2, so the only prefix skipped is the text minus its final "\n", which ends
    // in "[end]". Prefixes run from the empty string up to "[end]" without its last letter.
    for (size_t n = 0; n + 1 < text.size(); ++n) {
        compass::Analysis analysis;
        EXPECT_FALSE(compass::readAnalysis(text.substr(0, n), analysis).ok) << n;
        // A failed read must leave no spectra behind, not a partly filled analysis.
        EXPECT_TRUE(analysis.spectra.empty()) << n;
    }
    compass::Analysis analysis;
    ASSERT_TRUE(compass::readAnalysis(text, analysis).ok);
    ASSERT_EQ(analysis.spectra.size(), 3u);
    // spectra[1] states "polarity 1" and spectra[2] states none, so the flag records presence
    // apart from the value.
    EXPECT_TRUE(analysis.spectra[1].hasPolarity);
    EXPECT_FALSE(analysis.spectra[2].hasPolarity);
    ASSERT_EQ(analysis.faults.size(), 1u);
    EXPECT_EQ(analysis.faults[0].operation, "Spectrum.Data");
}

// A count of our own stands beside arrays of any length: the reader, not
// the stand-in, must refuse the disagreement.
TEST(CompassManifest, StatedCounts)
{
    compass::Analysis analysis;
    const vendorkit::ParseStatus s = compass::readAnalysis(
        "ks-compass-analysis 1\n[spectrum]\ntime 0\nlevel 1\nmasses 1 2 3\nintensities 4\ncount 2\n[end]\n", analysis);
    ASSERT_TRUE(s.ok) << s.message();
    // Three masses, one intensity and "count 2" are all accepted as written. With no [analysis]
    // record, the description is empty.
    EXPECT_EQ(analysis.spectra[0].count, 2);
    EXPECT_EQ(analysis.description, "");
}
