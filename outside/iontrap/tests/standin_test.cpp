// The ion-trap stand-in: registered by class identifier, it opens a data
// folder's "Analysis.yep" and answers every slot from it (the unused slots
// E_NOTIMPL), refuses what it does not understand with E_FAIL, and fails
// the calls its faults name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "iontrapanalysis.h"
#include "iontrapmodel.h"
#include "ksactivation.h"
#include "kscomptr.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "kstest.h"

namespace {

// Two spectra; Manifest() closes it.
const char kSpectra[] =
    "ks-iontrap-analysis 1\n"
    "[analysis]\n"
    "name \"Run 7\"\n"
    "[spectrum]\n"
    "time 90\n"
    "level 0\n"
    "masses 100.5 200.25\n"
    "intensities 10 20\n"
    "intensities-type i2\n"
    "param Mode \"Ion Polarity\" Negative\n"
    "param Scan \"Mass Range Mode\" Std/Maximum\n"
    "[spectrum]\n"
    "time 91.5\n"
    "level 2\n"
    "masses 300\n"
    "intensities 5\n"
    "precursors 500.2 300.1\n";

// Appends extra sections, such as [fault] blocks, after the two spectra and before the closing
// "[end]" line, so they still sit inside a complete manifest.
std::string Manifest(const std::string& more = std::string())
{
    return kSpectra + more + "[end]\n";
}

// Widens byte for byte: each char becomes one wchar_t of the same value, with no multibyte
// decoding.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Makes <tempDir>/<name>, parents included and an existing folder accepted, and writes the text
// under the given file name; it returns the folder, which is what Open takes, not the file. Other
// file names test a manifest found in another case, or a folder without one.
std::string DataFolder(const std::string& name, const std::string& manifest, const char* file = "Analysis.yep")
{
    const std::string folder = ks::test::tempDir() + "/" + name;
    std::filesystem::create_directories(folder);
    ks::test::writeFile(folder + "/" + file, manifest);
    return folder;
}

// A failed creation is recorded with EXPECT rather than ASSERT, so the test goes on with an empty
// pointer; callers that need the object check it with ASSERT_TRUE.
ks::ComPtr<IIonTrapAnalysis> NewAnalysis()
{
    ks::ComPtr<IIonTrapAnalysis> analysis;
    EXPECT_EQ(CoCreateInstance(CLSID_IonTrapAnalysis, nullptr, 0x17, IID_IIonTrapAnalysis, analysis.out()), S_OK);
    return analysis;
}

// The path goes in as a BSTR, as a COM caller would pass it.
HRESULT Open(IIonTrapAnalysis* analysis, const std::string& path)
{
    return analysis->Open(ks::Bstr(Wide(path)));
}

// Reads a one-dimensional SAFEARRAY from its lower to its upper bound and widens VT_R8 or VT_I2
// elements to double; any other element type fails the test and adds 0. A VARIANT that is not an
// array, or has a null array, gives an empty vector.
std::vector<double> Doubles(const VARIANT& v)
{
    std::vector<double> out;
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return out;
    // Upper starts below lower, so if the bound calls fail the loop runs zero times.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        double d = 0;
        switch (v.vt & VT_TYPEMASK) {
        case VT_R8: SafeArrayGetElement(v.parray, &i, &d); break;
        case VT_I2: {
            SHORT s = 0;
            SafeArrayGetElement(v.parray, &i, &s);
            d = s;
            break;
        }
        default: ADD_FAILURE() << "element type " << (v.vt & VT_TYPEMASK);
        }
        out.push_back(d);
    }
    return out;
}

// Sets KS_VENDORKIT_FAULTS for one scope.
struct Faults {
    // Overwrites any value already set; the destructor removes the variable outright, so an
    // analysis created after the scope sees none.
    explicit Faults(const char* text) { setenv("KS_VENDORKIT_FAULTS", text, 1); }
    ~Faults() { unsetenv("KS_VENDORKIT_FAULTS"); }
};

}  // namespace

TEST(IonTrapStandIn, RegisteredByClassIdentifier)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis"}));
    LPOLESTR progId = nullptr;
    // The component has no ProgID and is reached only by its class identifier.
    EXPECT_NE(ProgIDFromCLSID(CLSID_IonTrapAnalysis, &progId), S_OK);  // none
    auto analysis = NewAnalysis();
    ASSERT_TRUE(analysis);
    // Nothing open yet.
    ks::ComPtr<IIonTrapSpectra> spectra;
    // Before any Open, the data slots answer E_FAIL, while the unused Reserved slot answers
    // E_NOTIMPL.
    EXPECT_EQ(analysis->get_Spectra(&spectra), E_FAIL);
    ks::Bstr name;
    EXPECT_EQ(analysis->get_Name(&name), E_FAIL);
    EXPECT_EQ(analysis->Reserved(), E_NOTIMPL);
}

TEST(IonTrapStandIn, EverySlotFromTheManifest)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis"}));
    // The manifest's name in another case, the folder with "\".
    std::string folder = DataFolder("run.d", Manifest(), "ANALYSIS.yep");
    auto analysis = NewAnalysis();
    std::string backslashed = folder;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    ASSERT_EQ(Open(analysis.get(), backslashed), S_OK);

    ks::Bstr name;
    ASSERT_EQ(analysis->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), L"Run 7");
    ks::ComPtr<IIonTrapSpectra> spectra;
    ASSERT_EQ(analysis->get_Spectra(&spectra), S_OK);
    LONG count = 0;
    ASSERT_EQ(spectra->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ks::ComPtr<IUnknown> enumerator;
    EXPECT_EQ(spectra->get__NewEnum(&enumerator), E_NOTIMPL);
    ks::ComPtr<IIonTrapSpectrum> spectrum;
    // Items are numbered from 1: 0, 3 (past the count of 2) and -1 are all refused.
    for (LONG bad : {0, 3, -1})
        EXPECT_EQ(spectra->get_Item(bad, &spectrum), E_INVALIDARG) << bad;
    ASSERT_EQ(spectra->get_Item(1, &spectrum), S_OK);

    ks::Variant masses, intensities;
    LONG points = -1;
    // Here only 1 is accepted as the first argument, and a null count pointer gives E_POINTER.
    EXPECT_EQ(spectrum->GetData(2, &masses, &intensities, &points), E_INVALIDARG);
    EXPECT_EQ(spectrum->GetData(1, &masses, &intensities, nullptr), E_POINTER);
    ASSERT_EQ(spectrum->GetData(1, &masses, &intensities, &points), S_OK);
    EXPECT_EQ(points, 2);
    // Masses come back as doubles; intensities come back as VT_I2 because of the manifest's
    // "intensities-type i2".
    EXPECT_EQ(masses.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(Doubles(masses), (std::vector<double>{100.5, 200.25}));
    EXPECT_EQ(intensities.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(Doubles(intensities), (std::vector<double>{10, 20}));
    LONG level = -1;
    ASSERT_EQ(spectrum->get_MSLevel(&level), S_OK);
    // Level 0 and time 90 come from the first spectrum's "level 0" and "time 90" lines.
    EXPECT_EQ(level, 0);
    double seconds = 0;
    ASSERT_EQ(spectrum->get_RetentionTime(&seconds), S_OK);
    EXPECT_EQ(seconds, 90);
    ks::Variant precursors;
    LONG n = -1;
    // The first spectrum has no precursors line: the count is 0, yet an array of VT_R8 still comes
    // back.
    ASSERT_EQ(spectrum->GetPrecursors(&precursors, &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(precursors.vt, VT_ARRAY | VT_R8);

    ks::ComPtr<IIonTrapParameters> parameters;
    ASSERT_EQ(spectrum->get_Parameters(&parameters), S_OK);
    ASSERT_EQ(parameters->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ks::ComPtr<IIonTrapParameter> parameter;
    // Index 3 is past the two param lines, and 1.0 is refused although its value would be a valid
    // index; 2 picks the second line, "Scan", "Mass Range Mode", Std/Maximum.
    EXPECT_EQ(parameters->get_Item(ks::Variant(LONG{3}), &parameter), E_INVALIDARG);
    EXPECT_EQ(parameters->get_Item(ks::Variant(1.0), &parameter), E_INVALIDARG);  // only VT_I4
    ASSERT_EQ(parameters->get_Item(ks::Variant(LONG{2}), &parameter), S_OK);
    ks::Bstr group, key;
    ks::Variant value;
    ASSERT_EQ(parameter->get_Group(&group), S_OK);
    ASSERT_EQ(parameter->get_Name(&key), S_OK);
    ASSERT_EQ(parameter->get_Value(&value), S_OK);
    EXPECT_EQ(group.str(), L"Scan");
    EXPECT_EQ(key.str(), L"Mass Range Mode");
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(value.bstrVal), L"Std/Maximum");

    ASSERT_EQ(spectra->get_Item(2, &spectrum), S_OK);
    precursors.clear();  // an out VARIANT is the caller's to free
    ASSERT_EQ(spectrum->GetPrecursors(&precursors, &n), S_OK);
    EXPECT_EQ(n, 2);
    // The second spectrum's precursors come back in manifest order.
    EXPECT_EQ(Doubles(precursors), (std::vector<double>{500.2, 300.1}));

    // Objects taken before a new open keep answering from their analysis.
    ASSERT_EQ(Open(analysis.get(), DataFolder("other.d", "ks-iontrap-analysis 1\n[end]\n")), S_OK);
    // The spectrum taken before the reopen still reports level 2, from the old manifest.
    EXPECT_EQ(spectrum->get_MSLevel(&level), S_OK);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(analysis->get_Name(&name), E_FAIL);  // the new manifest names none
    ks::ComPtr<IIonTrapSpectra> none;
    // A manifest with no spectra opens and gives an empty collection, not a failure.
    ASSERT_EQ(analysis->get_Spectra(&none), S_OK);
    ASSERT_EQ(none->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Anything but a folder with a readable manifest: E_FAIL, nothing open.
TEST(IonTrapStandIn, RefusesWhatItDoesNotUnderstand)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis"}));
    const std::string dir = ks::test::tempDir();
    const std::string good = DataFolder("good.d", Manifest());
    const std::string fifo = ks::test::tempDir() + "/fifo.d";
    std::filesystem::create_directories(fifo);
    // A named pipe stands where the manifest belongs; the case expects it refused as "not a
    // regular file".
    ASSERT_EQ(mkfifo((fifo + "/Analysis.yep").c_str(), 0600), 0);
    const std::string folderManifest = ks::test::tempDir() + "/folder.d";
    // A folder named Analysis.yep takes the manifest's place.
    std::filesystem::create_directories(folderManifest + "/Analysis.yep");
    std::string cut = Manifest();
    // Cut at "precursors", the text has no "[end]", so reading stops mid-spectrum; its note pins
    // only "line ", not a number.
    cut.resize(cut.find("precursors"));
    // Callers ask the component to open any path a user opens: only a
    // manifest that exists and cannot be read is worth a failure note, and
    // the note names it; nothing goes to standard error.
    const struct {
        const char* name;
        std::string path;
        const char* says;  // what follows "<folder>/Analysis.yep: " in the failure note; null: none
    } cases[] = {
        {"empty path", "", nullptr},
        {"no such folder", dir + "/missing.d", nullptr},
        {"the manifest's own path", good + "/Analysis.yep", nullptr},
        {"folder without a manifest", DataFolder("plain.d", "x", "other.txt"), nullptr},
        {"foreign manifest", DataFolder("foreign.d", "ks-iontrap-analysis 2\n[end]\n"), "line 1: "},
        {"manifest of another stand-in", DataFolder("kit.d", "ks-vendorkit-fuzz 1\n[end]\n"), "line 1: "},
        {"unknown field",
         DataFolder("field.d", "ks-iontrap-analysis 1\n[spectrum]\ntime 1\nlevel 0\nmasses\n"
                               "intensities\npolarity 1\n[end]\n"),
         "line 7: "},
        {"cut manifest", DataFolder("cut.d", cut), "line "},
        {"arrays of two sizes without a count",
         DataFolder("sizes.d", "ks-iontrap-analysis 1\n[spectrum]\ntime 1\nlevel 0\nmasses 1 2\nintensities 1\n[end]\n"),
         "line 6: "},
        {"manifest that is a folder", folderManifest, "not a regular file"},
        {"manifest that is a FIFO", fifo, "not a regular file"},
    };
    for (const auto& c : cases) {
        auto analysis = NewAnalysis();
        ASSERT_EQ(Open(analysis.get(), good), S_OK);
        // Cleared so that only this open's note is read.
        ks::clearFailureNote();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Open(analysis.get(), c.path), E_FAIL) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        const std::string note = ks::fileNameFromWide(ks::takeFailureNote());
        if (c.says)
            EXPECT_EQ(note.rfind(c.path + "/Analysis.yep: " + c.says, 0), 0u) << c.name << ": " << note;
        else
            EXPECT_EQ(note, "") << c.name;
        ks::ComPtr<IIonTrapSpectra> spectra;
        EXPECT_EQ(analysis->get_Spectra(&spectra), E_FAIL) << c.name << ": nothing stays open";
    }
    auto analysis = NewAnalysis();
    // A null BSTR also fails with E_FAIL on a fresh analysis.
    EXPECT_EQ(analysis->Open(nullptr), E_FAIL);
}

TEST(IonTrapStandIn, InjectedFaults)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis"}));
    // The manifest fails the 2nd Spectrum.Level call with the given result and the 1st
    // Parameter.Value call with E_OUTOFMEMORY.
    const std::string folder =
        DataFolder("faults.d", Manifest("[fault]\noperation Spectrum.Level\ncall 2\nresult 0x80070005\n"
                                        "[fault]\noperation Parameter.Value\ncall 1\nresult E_OUTOFMEMORY\n"));
    {
        // The variable's faults count from the analysis's creation, over
        // all its objects.
        const Faults faults("Spectra.Item:2:DISP_E_BADINDEX,Analysis.Open:2:E_ACCESSDENIED");
        // The variable's entries are operation:call:result, separated by commas: the 2nd
        // Spectra.Item call and the 2nd Analysis.Open call fail.
        auto analysis = NewAnalysis();
        ASSERT_EQ(Open(analysis.get(), folder), S_OK);
        // Only the numbered call fails; the third open succeeds again.
        EXPECT_EQ(Open(analysis.get(), folder), E_ACCESSDENIED);
        ASSERT_EQ(Open(analysis.get(), folder), S_OK);
        ks::ComPtr<IIonTrapSpectra> spectra;
        ASSERT_EQ(analysis->get_Spectra(&spectra), S_OK);
        ks::ComPtr<IIonTrapSpectrum> one, two;
        ASSERT_EQ(spectra->get_Item(1, &one), S_OK);
        // The failed call leaves the out pointer null, and the retry is call 3, which succeeds.
        EXPECT_EQ(spectra->get_Item(2, &two), DISP_E_BADINDEX);
        EXPECT_FALSE(two);
        ASSERT_EQ(spectra->get_Item(2, &two), S_OK);
        LONG level = -1;
        // This is Spectrum.Level call 1, so two's next call is call 2: counts run across spectra.
        EXPECT_EQ(one->get_MSLevel(&level), S_OK);
        EXPECT_EQ(two->get_MSLevel(&level), static_cast<HRESULT>(0x80070005));  // the manifest's fault
        EXPECT_EQ(two->get_MSLevel(&level), S_OK);
        ks::ComPtr<IIonTrapParameters> parameters;
        ASSERT_EQ(one->get_Parameters(&parameters), S_OK);
        ks::ComPtr<IIonTrapParameter> parameter;
        ASSERT_EQ(parameters->get_Item(ks::Variant(LONG{1}), &parameter), S_OK);
        ks::Variant value;
        // The 1st Parameter.Value call fails and leaves the VARIANT VT_EMPTY.
        EXPECT_EQ(parameter->get_Value(&value), E_OUTOFMEMORY);
        EXPECT_EQ(value.vt, VT_EMPTY);
    }
    {
        // An unreadable variable fails every call of the new analysis.
        const Faults faults("Spectra.Item:first:E_FAIL");
        auto analysis = NewAnalysis();
        // "first" is not a call number.
        EXPECT_EQ(Open(analysis.get(), folder), E_FAIL);
    }
    // Once the scope has unset the variable, a new analysis opens normally; the manifest's faults
    // do not touch Open.
    auto analysis = NewAnalysis();
    EXPECT_EQ(Open(analysis.get(), folder), S_OK);
}

// Late-bound callers reach the members by name.
TEST(IonTrapStandIn, ThroughIDispatch)
{
    ASSERT_TRUE(ks::test::registerComponents({"IonTrapAnalysis"}));
    const std::string folder = DataFolder("dispatch.d", Manifest());
    auto analysis = NewAnalysis();
    // The interface converts to IDispatch* directly, so it derives from it.
    IDispatch* dispatch = analysis.get();
    DISPID open = 0, name = 0;
    // Lowercase "open" must resolve, so name lookup ignores case.
    LPOLESTR openName = const_cast<LPOLESTR>(L"open");
    LPOLESTR nameName = const_cast<LPOLESTR>(L"Name");
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &openName, 1, 0, &open), S_OK);
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &nameName, 1, 0, &name), S_OK);
    ks::Variant path(Wide(folder).c_str());
    // One positional argument, the path as a BSTR, and no named ones.
    DISPPARAMS args{&path, nullptr, 1, 0};
    ASSERT_EQ(dispatch->Invoke(open, IID_NULL, 0, DISPATCH_METHOD, &args, nullptr, nullptr, nullptr), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ks::Variant result;
    // Name is read as a property get with no arguments.
    ASSERT_EQ(dispatch->Invoke(name, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(result.bstrVal), L"Run 7");
}

// The manifest cut at any byte before its last line end is refused, never
// read as a smaller analysis.
TEST(IonTrapManifest, EveryPrefix)
{
    const std::string text = Manifest("[fault]\noperation Spectrum.Data\ncall 1\nresult E_FAIL\n");
    // Lengths 0 to size-2; the prefix that lacks only the final newline is not tried.
    for (size_t n = 0; n + 1 < text.size(); ++n) {
        iontrap::Analysis analysis;
        EXPECT_FALSE(iontrap::readAnalysis(text.substr(0, n), analysis).ok) << n;
        // A refused read must leave no partial spectra behind.
        EXPECT_TRUE(analysis.spectra.empty()) << n;
    }
    iontrap::Analysis analysis;
    ASSERT_TRUE(iontrap::readAnalysis(text, analysis).ok);
    ASSERT_EQ(analysis.spectra.size(), 2u);
    // The second spectrum's precursorCount comes from its two precursors.
    EXPECT_EQ(analysis.spectra[1].precursorCount, 2);
    ASSERT_EQ(analysis.faults.size(), 1u);
    EXPECT_EQ(analysis.faults[0].operation, "Spectrum.Data");
}

// A count of our own stands beside arrays of any length: the reader, not
// the stand-in, must refuse the disagreement.
TEST(IonTrapManifest, StatedCounts)
{
    iontrap::Analysis analysis;
    const vendorkit::ParseStatus s = iontrap::readAnalysis(
        "ks-iontrap-analysis 1\n[spectrum]\ntime 0\nlevel 1\nmasses 1 2 3\nintensities 4\ncount 2\n"
        "precursors 1\nprecursor-count 5\n[end]\n",
        analysis);
    ASSERT_TRUE(s.ok) << s.message();
    // The stated counts are kept as given, 2 beside three masses and one intensity, and 5 beside
    // one precursor.
    EXPECT_EQ(analysis.spectra[0].count, 2);
    EXPECT_EQ(analysis.spectra[0].precursorCount, 5);
    // The text has no [analysis] section, so no name.
    EXPECT_FALSE(analysis.hasName);
}
