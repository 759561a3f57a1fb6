// The committed reference data are what make_fixtures.py and
// data/rdkit_molfiles/make.py write with the RDKit of this machine, and
// RDKit's reading of the Open Babel files is data/obabel_molfiles's
// (skipped where RDKit is not installed).
#include <filesystem>

#include "analysistest.h"

namespace analysistest {
namespace {

// The test regenerates every listed fixture into a temporary directory and compares each one byte
// for byte with its committed copy. A missing Python module skips the test, but missing real data
// fails it.
TEST(TindrelFixtures, CommittedReferenceDataIsCurrent)
{
    // Importing both modules in a throwaway interpreter is the probe. Any nonzero exit skips the
    // test, whether the cause is a missing module or a missing interpreter.
    if (ks::test::run({"/usr/bin/python3", "-c", "import rdkit, numpy"}).exitCode != 0)
        GTEST_SKIP() << "python3-rdkit or numpy is not installed";
    // This is an assertion rather than a skip, because the generator reads the real data through
    // the environment variable passed below.
    ASSERT_TRUE(ks::test::haveRealData());
    const std::string out = ks::test::tempDir() + "/fixtures";
    // The second list sets the child's environment. The generator writes into `out` using the same
    // relative layout as the names below.
    const auto r = ks::test::run({"/usr/bin/python3", std::string(KS_SOURCE_DIR) + "/make_fixtures.py", out},
                                 {std::string("KS_REALDATA_DIR=") + KS_REALDATA_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"tests/data/molfile_masses.tsv", "tests/data/isotope_clusters.tsv",
                             "tests/data/compositions.tsv", "tests/data/isotope_merging.tsv", "tests/data/ranking.tsv",
                             "tests/data/rdkit_isotopes.tsv",
                             "data/molfiles/caffeine.mol", "data/molfiles/paracetamol.mol",
                             "data/molfiles/ibuprofen.mol", "data/molfiles/nicotine.mol", "data/molfiles/enkephalin.mol",
                             "data/molfiles/glucose.mol"}) {
        // Names are relative to the directory above KS_SOURCE_DIR, so both "tests/data/..." and
        // "data/molfiles/..." resolve in the committed tree and under `out` alike.
        const std::string committed = ks::test::readFile(std::string(KS_SOURCE_DIR) + "/../" + name);
        // Without this check, a comparison where both sides are empty would pass.
        EXPECT_FALSE(committed.empty()) << name;
        // EXPECT rather than ASSERT keeps the loop going, so every stale file is reported in a
        // single run.
        EXPECT_TRUE(ks::test::readFile(out + "/" + name) == committed) << name << " is not what make_fixtures.py writes";
    }
}

TEST(TindrelFixtures, CommittedRDKitMolfilesAreCurrent)
{
    if (ks::test::run({"/usr/bin/python3", "-c", "import rdkit"}).exitCode != 0)
        GTEST_SKIP() << "python3-rdkit is not installed";
    const std::string committed = dataPath("rdkit_molfiles");
    const std::string out = ks::test::tempDir() + "/rdkit_molfiles";
    const auto r = ks::test::run({"/usr/bin/python3", committed + "/make.py", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Counts each file make.py wrote. Each one must equal the committed file of the same name.
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        ++written;
        EXPECT_TRUE(ks::test::readFile(committed + "/" + name) == ks::test::readFile(entry.path().string()))
            << name << " is not what make.py writes";
    }
    size_t kept = 0;
    // make.py sits among the committed outputs but is not one of them. The comparison adds 0 or 1.
    for (const auto& entry : std::filesystem::directory_iterator(committed))
        kept += entry.path().filename() != "make.py";
    // A committed file that make.py no longer writes makes `kept` larger than `written`.
    EXPECT_EQ(kept, written);
}

TEST(TindrelFixtures, CommittedOpenBabelExpectationsAreRDKits)
{
    if (ks::test::run({"/usr/bin/python3", "-c", "import rdkit"}).exitCode != 0)
        GTEST_SKIP() << "python3-rdkit is not installed";
    const std::string committed = dataPath("obabel_molfiles");
    const std::string out = ks::test::tempDir() + "/obabel_molfiles";
    // Only the two tables below are compared. Anything else the script writes into `out` is not
    // checked.
    const auto r = ks::test::run({"/usr/bin/python3", committed + "/make.py", "expected", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"expected.tsv", "elements.tsv"}) {
        const std::string kept = ks::test::readFile(committed + "/" + name);
        EXPECT_FALSE(kept.empty()) << name;
        EXPECT_TRUE(ks::test::readFile(out + "/" + name) == kept) << name << " is not RDKit's reading of the files";
    }
}

}  // namespace
}  // namespace analysistest
