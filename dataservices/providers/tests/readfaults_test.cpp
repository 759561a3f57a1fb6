// Every provider's dataset read the way a client reads it (opened through
// dataset access, every spectrum, every TIC and every trace) while one
// system call on the dataset's files or folders fails (a listing that
// breaks off among them) or answers less than asked. A
// failing call gives a failure, or (a probe the reader could do without)
// exactly what the clean read gives; a short count or an interrupted call
// is legal and must give exactly what the clean read gives. Never success
// with partial, zero or wrong data.
#include "providerstest.h"

#include "ksfailcall.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace provtest;

namespace {

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
    return text;
}

// FNV-1a over the bytes of the values: two reads give the same digest only
// with the same numbers, bit for bit.
std::string Digest(LONG count, const double* a, const double* b)
{
    uint64_t h = 1469598103934665603ULL;
    const auto add = [&](const double* values) {
        if (!values)
            return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(values);
        for (size_t i = 0; i < size_t(count) * sizeof(double); ++i)
            h = (h ^ bytes[i]) * 1099511628211ULL;
    };
    add(a);
    add(b);
    char text[48];
    std::snprintf(text, sizeof text, "%lld points %016llx", static_cast<long long>(count),
                  static_cast<unsigned long long>(h));
    return text;
}

// One line per thing read; a failed call is a line "FAIL ...".
std::vector<std::string> ReadWhole(const std::string& path)
{
    std::vector<std::string> lines;
    const Opened o = OpenThroughAccess(path);
    if (FAILED(o.hr) || !o.server) {
        lines.push_back("FAIL open " + Hex(o.hr));
        return lines;
    }
    lines.push_back("type " + Narrow(TypeOf(o.server.get())));
    ks::ComPtr<IKSInjections> injections;
    LONG nInjections = 0;
    if (FAILED(o.server->get_Injections(&injections)) || !injections || FAILED(injections->get_Count(&nInjections))) {
        lines.push_back("FAIL injections");
        return lines;
    }
    lines.push_back("injections " + std::to_string(nInjections));
    for (LONG j = 1; j <= nInjections; ++j) {
        ks::ComPtr<IKSInjection> injection;
        ks::ComPtr<IKSFunctions> functions;
        LONG nFunctions = 0;
        if (FAILED(injections->get_Item(j, &injection)) || !injection ||
            FAILED(injection->get_Functions(&functions)) || !functions ||
            FAILED(functions->get_Count(&nFunctions))) {
            lines.push_back("FAIL injection " + std::to_string(j));
            continue;
        }
        lines.push_back("functions " + std::to_string(nFunctions));
        for (LONG f = 1; f <= nFunctions; ++f) {
            ks::ComPtr<IKSFunction> function;
            LONG count = 0;
            if (FAILED(functions->get_Item(f, &function)) || !function || FAILED(function->get_Count(&count))) {
                lines.push_back("FAIL function " + std::to_string(f));
                continue;
            }
            ks::Bstr name;
            function->get_Name(&name);
            lines.push_back("function " + std::to_string(f) + " " + Narrow(name.str()) + ": " +
                            std::to_string(count));
            for (LONG i = 1; i <= count; ++i) {
                CKSMassSpectrum handle;
                const HRESULT hr = function->get_SpectrumDirect(i, reinterpret_cast<ULONG_PTR>(&handle));
                const CMassSpectrum* s = handle.get();
                lines.push_back(FAILED(hr) ? "FAIL spectrum " + Hex(hr)
                                           : "spectrum " + std::to_string(i) + " " +
                                                 Digest(s->GetCount(), s->Masses(), s->Intensities()) + " at " +
                                                 std::to_string(s->GetStartRT()) + " MS" +
                                                 std::to_string(s->GetMSOrder()) + " " + Narrow(s->GetTitle()));
            }
            CChromatogram tic;
            CKSChromatogram ticHandle(&tic);
            const HRESULT hr = function->get_TICDirect(1, reinterpret_cast<ULONG_PTR>(&ticHandle));
            lines.push_back(FAILED(hr) ? "FAIL tic " + Hex(hr)
                                       : "tic " + Digest(tic.GetCount(), tic.Times(), tic.Intensities()));
        }
        ks::ComPtr<IKSTraces> traces;
        LONG nTraces = 0;
        if (FAILED(injection->get_Traces(&traces)) || !traces || FAILED(traces->get_Count(&nTraces))) {
            lines.push_back("FAIL traces");
            continue;
        }
        lines.push_back("traces " + std::to_string(nTraces));
        for (LONG t = 1; t <= nTraces; ++t) {
            ks::ComPtr<IKSTrace> trace;
            CChromatogram c;
            CKSChromatogram handle(&c);
            const HRESULT hr = FAILED(traces->get_Item(t, &trace)) || !trace
                                   ? E_FAIL
                                   : trace->get_ChromatogramDirect(reinterpret_cast<ULONG_PTR>(&handle));
            ks::Bstr name;
            if (trace)
                trace->get_Name(&name);
            lines.push_back(FAILED(hr) ? "FAIL trace " + Hex(hr)
                                       : "trace " + Narrow(name.str()) + " " +
                                             Digest(c.GetCount(), c.Times(), c.Intensities()));
        }
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// A read with a failed call: where it still answers, it answers what the
// clean read answers. Each line is the clean one or a failure; a failure
// that changed the counts ends the comparison at the first failure.
void ExpectFailureOrClean(const std::vector<std::string>& got, const std::vector<std::string>& clean,
                          const std::string& what)
{
    if (got.size() == clean.size()) {
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != clean[i] && got[i].rfind("FAIL ", 0) != 0) {
                ADD_FAILURE() << what << ": line " << i << " reads \"" << got[i] << "\", clean \"" << clean[i]
                              << "\"";
                return;
            }
        return;
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].rfind("FAIL ", 0) == 0)
            return;
        if (i >= clean.size() || got[i] != clean[i]) {
            ADD_FAILURE() << what << ": line " << i << " reads \"" << got[i] << "\", clean \""
                          << (i < clean.size() ? clean[i] : std::string("(none)")) << "\"";
            return;
        }
    }
    ADD_FAILURE() << what << ": " << got.size() << " lines and no failure, clean " << clean.size() << ":\n"
                  << Joined(got);
}

struct Dataset {
    std::string name;
    std::string path;
};

// The dataset below `path` with the case of every letter of every name in
// it turned (upper to lower, lower to upper): each file is then found by
// listing its folder, not by its exact name.
std::string OtherCased(const std::string& path)
{
    if (path.empty())
        return path;
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        entries.push_back(e.path());
    // The deepest first, so a folder is renamed after what it holds.
    std::sort(entries.rbegin(), entries.rend());
    for (const std::filesystem::path& e : entries) {
        std::string name = e.filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::isupper(c) ? std::tolower(c) : std::toupper(c); });
        if (name != e.filename().string())
            std::filesystem::rename(e, e.parent_path() / name);
    }
    return path;
}

// A name for the bundled dataset beside the one of its own name.
std::string OtherName(Kind kind)
{
    switch (kind) {
    case Kind::MassLynx:
        return "other.raw";
    case Kind::Compass:
        return "other-compass.d";
    case Kind::IonTrap:
        return "other-iontrap.d";
    case Kind::Xmass:
        return "other-xmass";
    default:
        return "other.D";
    }
}

std::vector<Dataset> EveryDataset()
{
    std::vector<Dataset> all;
    for (const Bundled& b : BundledKinds())
        all.push_back({std::string("bundled ") + b.name, WriteBundled(b.kind)});
    // The folder datasets again, their names in another case.
    for (const Bundled& b : BundledKinds())
        if (b.kind != Kind::Text && b.kind != Kind::Tavrion)
            all.push_back({std::string(b.name) + " in another case",
                           OtherCased(WriteBundled(b.kind, OtherName(b.kind)))});
    for (const char* real : {"chemstation-ms/rainbow-orange.D", "chemstation-ms/rainbow-yellow.D/dataSim.ms",
                             "chemstation-ms/entab-carotenoid_extract.d", "xmass/openms-XMassFile_test"})
        all.push_back({real, std::filesystem::canonical(ks::test::realData(real)).string()});
    // A run with its detector signal beside the spectra.
    const std::string run = std::filesystem::canonical(ks::test::tempDir()).string() + "/signal.D";
    std::filesystem::create_directories(run);
    std::filesystem::copy_file(ks::test::realData("chemstation-ms/rainbow-orange.D/MSD1.MS"), run + "/MSD1.MS");
    std::filesystem::copy_file(ks::test::realData("chemstation-ch/rainbow-orange.D/ADC1A.CH"), run + "/ADC1A.CH");
    all.push_back({"ChemStation spectra and signal", run});
    return all;
}

// A sweep of reads runs at most this often; KS_READFAULT_RUNS raises it
// (1000: every read of every dataset, about 2,000 runs in all, 20 seconds).
const unsigned kRuns = [] {
    const char* v = std::getenv("KS_READFAULT_RUNS");
    return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : 12u;
}();

struct Mode {
    const char* call;
    int err;         // 0: a short count
    bool mayFail;    // a failing call: a failure is a right answer
};

const Mode kModes[] = {
    {"open", EIO, true},    {"open", EINTR, false}, {"read", EIO, true},   {"read", EINTR, false},
    {"read", 0, false},     {"pread", EIO, true},   {"pread", EINTR, false}, {"pread", 0, false},
    {"fstat", EIO, true},   {"lseek", EIO, true},   {"opendir", EIO, true}, {"readdir", EIO, true},
};

struct FailedTrees {
    unsigned runs = 0;                // the runs that failed a call
    std::vector<std::string> errors;  // the standard error of each that exited 1
};

// `ksdata tree` on `path` with the Nth call of `fail` failing, N = 1, 2,
// ... until a run fails none (at most `limit` runs): each run prints
// exactly the clean tree, or exits 1 naming the dataset.
FailedTrees KsdataTreeFailing(const std::string& path, ks::test::FailCall fail, unsigned limit)
{
    const std::string ksdata = std::string(KS_BIN_DIR) + "/ksdata";
    const ks::test::RunResult clean = ks::test::run({ksdata, "tree", path});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    FailedTrees trees;
    for (fail.nth = 1; fail.nth <= limit; ++fail.nth) {
        const ks::test::FailedRun r = ks::test::runFailing(fail, {ksdata, "tree", path});
        if (r.injected == 0)
            break;
        ++trees.runs;
        SCOPED_TRACE(ks::test::describe(fail));
        EXPECT_FALSE(ks::test::sanitizerReported(r.err)) << r.err;
        if (r.exitCode == 0) {
            EXPECT_EQ(r.out, clean.out);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.rfind("ksdata: " + path, 0), 0u) << r.err;
        trees.errors.push_back(r.err);
    }
    return trees;
}

}  // namespace

TEST(ReadFaults, EveryProviderFailsOrReadsExactly)
{
    ASSERT_TRUE(RegisterEverything());
    for (const Dataset& d : EveryDataset()) {
        SCOPED_TRACE(d.name);
        ASSERT_FALSE(d.path.empty());
        const std::vector<std::string> clean = ReadWhole(d.path);
        ASSERT_GE(clean.size(), 3u) << Joined(clean);
        ASSERT_EQ(Joined(clean).find("FAIL"), std::string::npos) << Joined(clean);
        for (const Mode& m : kModes) {
            ks::test::FailCall fail{m.call, 1, m.err ? m.err : EIO, false, d.path, m.err == 0};
            // The calls of a clean read, armed where none fails: the opens,
            // fstats and seeks are few and each is failed; a sweep over many
            // reads takes every few (at most kRuns runs).
            ks::test::FailCall counting = fail;
            counting.nth = UINT_MAX;
            uint64_t calls = 0;
            {
                const ks::test::FailCallScope scope(counting);
                EXPECT_EQ(Joined(ReadWhole(d.path)), Joined(clean));
                calls = scope.seen();
            }
            const bool reads = std::strstr(m.call, "read") != nullptr;
            const unsigned step = reads ? unsigned(std::max<uint64_t>(1, (calls + kRuns - 1) / kRuns)) : 1;
            const unsigned runs = ks::test::sweepFailing(fail, [&](const ks::test::FailCall& f) -> unsigned {
                std::vector<std::string> got;
                uint64_t injected = 0;
                {
                    const ks::test::FailCallScope scope(f);
                    got = ReadWhole(d.path);
                    injected = scope.injected();
                }
                const std::string what = d.name + ", " + ks::test::describe(f);
                if (m.mayFail)
                    ExpectFailureOrClean(got, clean, what);
                else
                    EXPECT_EQ(Joined(got), Joined(clean)) << what;
                return unsigned(injected);
            }, reads ? kRuns + 1 : 200, step);
            if (m.err == 0) {
                // Every read short at once.
                fail.later = true;
                std::vector<std::string> got;
                {
                    const ks::test::FailCallScope scope(fail);
                    got = ReadWhole(d.path);
                }
                EXPECT_EQ(Joined(got), Joined(clean)) << d.name << ", " << ks::test::describe(fail);
            }
            std::printf("%s: %s: %llu calls, %u runs\n", d.name.c_str(), ks::test::describe(fail).c_str(),
                        static_cast<unsigned long long>(calls), runs);
        }
    }
}

// The user's view of the same: `ksdata tree` on a dataset whose one file
// fails a call. Each run prints exactly the clean tree, or exits 1 naming
// the dataset; the runs that fail in the reader (not in a probe that only
// asks whether the dataset is of its kind) end with the system's reason.
TEST(ReadFaults, KsdataNamesTheSystemsReason)
{
    ASSERT_TRUE(RegisterEverything());
    struct Case {
        Kind kind;
        const char* file;  // the failing calls are made on a path holding this
        const char* call;
        bool later;        // the failure persists (a disk that cannot read the file)
    };
    const Case cases[] = {
        {Kind::Text, ".txt", "read", false},         {Kind::Tavrion, ".raw", "pread", false},
        {Kind::ChemStation, "/MSD2.MS", "pread", false}, {Kind::Xmass, "/2/acqus", "open", true},
#ifdef KS_HAVE_MASSLYNX
        {Kind::MassLynx, "/_header.txt", "read", false},
#endif
    };
    for (const Case& c : cases) {
        const std::string path = WriteBundled(c.kind);
        ASSERT_FALSE(path.empty());
        SCOPED_TRACE(path + " " + c.file + " " + c.call);
        const FailedTrees trees = KsdataTreeFailing(path, {c.call, 1, EIO, c.later, c.file}, 8);
        unsigned withReason = 0;
        for (const std::string& err : trees.errors)
            withReason += err.find(": Input/output error") != std::string::npos ||
                          err.find("(Input/output error)") != std::string::npos;
        EXPECT_GT(withReason, 0u) << "no run named the system's reason";
        EXPECT_GT(trees.runs, 0u) << "no call failed";
    }
}

// The same for a folder listing that fails in a run whose names stand in
// another case, each listing in turn (the probes', the reader's, the
// outside component's): every run that fails names the system's reason,
// never a manifest "not there" nor nothing at all.
TEST(ReadFaults, KsdataNamesTheReasonOfAFailedListing)
{
    ASSERT_TRUE(RegisterEverything());
    const struct {
        Kind kind;
        const char* call;
    } cases[] = {{Kind::IonTrap, "opendir"},
                 {Kind::IonTrap, "readdir"},
                 {Kind::ChemStation, "opendir"},
#ifdef KS_HAVE_COMPASS
                 {Kind::Compass, "opendir"},
#endif
    };
    for (const auto& c : cases) {
        const std::string path = OtherCased(WriteBundled(c.kind, OtherName(c.kind)));
        ASSERT_FALSE(path.empty());
        SCOPED_TRACE(path + " " + c.call);
        const FailedTrees trees = KsdataTreeFailing(path, {c.call, 1, EIO, false, path}, 40);
        for (const std::string& err : trees.errors)
            EXPECT_NE(err.find(": Input/output error\n"), std::string::npos) << err;
        EXPECT_GT(trees.runs, 0u) << "no call failed";
        EXPECT_LT(trees.runs, 40u) << "the listings did not end";
    }
}
