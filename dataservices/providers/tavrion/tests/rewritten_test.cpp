// A run written over in place while a program has it open (a
// re-acquisition with the same method, copied onto the share the run is
// read from): the scan read after that is refused, and ksdata says why.
#include "tavriontest.h"

#include "rawformat.h"

#include <filesystem>

using namespace tavriontest;

namespace {

// A run of 30 scans of one filter (so one function whose spectrum k is
// scan k), each of 12 centroids; `scale` multiplies the intensities.
FileData RunOf(uint16_t version, double scale)
{
    std::vector<ScanSpec> scans;
    for (int i = 0; i < 30; ++i) {
        ScanSpec s;
        s.time = 0.1 * (i + 1);
        for (int k = 0; k < 12; ++k)
            s.points.emplace_back(150.0 + 50.0 * k, scale * (100.0 + 7.0 * i + k));
        scans.push_back(s);
    }
    FileData f;
    f.info.version = version;
    f.info.creatorId = L"run";
    f.controllers = {MSController(scans)};
    return f;
}

// Where the data chunk of scan `scan` (of the first controller) starts.
size_t DataChunkOf(const std::string& bytes, uint32_t scan)
{
    using namespace rawengine::format;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = kPreambleSize; bytes.size() - at >= kChunkHeaderSize;) {
        Reader r(b + at, bytes.size() - at);
        const uint32_t t = r.u32(), length = r.u32();
        if (t == kTagScanData && r.u32() == 0 && r.u32() == scan - 1)
            return at;
        at += kChunkHeaderSize + length;
    }
    return 0;
}

ks::test::RunResult Ksdata(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv{std::string(KS_BIN_DIR) + "/ksdata"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ks::test::run(argv, env);
}

}  // namespace

// `ksdata spectrum` of a run whose bytes the other run (the same method,
// twice the intensities: the same size) replaces between the open and the
// read of the scan: exit 1, and the engine's reason after the spectrum
// named, for a file of this version (checked by its index) and of the
// version before (checked by what the open read). Before, it printed the
// other run's scan with exit 0. Untouched, the run prints its own.
TEST(TavrionRewritten, KsdataSaysWhyAScanOfARunWrittenOverCannotBeRead)
{
    ASSERT_TRUE(RegisterAll());
    namespace fs = std::filesystem;
    for (const uint16_t version : {uint16_t(rawengine::format::kFirstIndexedVersion - 1), kFormatVersion}) {
        SCOPED_TRACE("format version " + std::to_string(version));
        const std::string path = WriteModel(RunOf(version, 1.0), "run.raw");
        const std::string other = WriteModel(RunOf(version, 2.0), "other.raw");
        const std::string bytes = ks::test::readFile(path);
        ASSERT_EQ(bytes.size(), fs::file_size(other));
        const size_t at = DataChunkOf(bytes, 10);
        ASSERT_NE(at, 0u);

        const ks::test::RunResult own = Ksdata({"spectrum", path, "1", "10"});
        EXPECT_EQ(own.exitCode, 0) << own.err;
        EXPECT_EQ(own.out.substr(0, 22), "150.000000\t163.000000\n") << own.out;

        const char* asan = std::getenv("ASAN_OPTIONS");
        const ks::test::RunResult r =
            Ksdata({"spectrum", path, "1", "10"},
                   {"LD_PRELOAD=" + std::string(KS_LIB_DIR) + "/libkstestrawrewrite.so",
                    "ASAN_OPTIONS=" + (asan && *asan ? std::string(asan) + ":" : std::string()) +
                        "verify_asan_link_order=0",
                    "KS_REWRITE_PATH=" + fs::canonical(path).string(), "KS_REWRITE_AT=" + std::to_string(at),
                    "KS_REWRITE_WITH=" + other});
        ASSERT_EQ(ks::test::readFile(path), ks::test::readFile(other)) << "the run was not written over";
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.out, "");
        const std::string said = "ksdata: spectrum 10 of function 1 cannot be read: " + path +
                                 ": scan 10 (at position 9 of controller 0): ";
        EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
        EXPECT_NE(r.err.find(version >= rawengine::format::kFirstIndexedVersion
                                 ? "does not match its checksum in the file's index"
                                 : "the file changed since it was opened"),
                  std::string::npos)
            << r.err;
    }
}
