// A question to a large registry, asked by a new process: `ksreg query` of
// one value in a user hive of 1,000, 10,000 and 100,000 settings keys
// (about 100 bytes each, as the registry writes them), and `ksreg set` of
// one value. The program checks the hive whole at its first call and
// reads the keys the call reaches; the rows compare the larger hives with
// the smallest, in one run.
#include "benchsummary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A registry folder holding a user hive of `keys` keys, one per count,
// removed at exit.
class Hives {
public:
    ~Hives()
    {
        for (const auto& f : folders_) {
            std::error_code ec;
            fs::remove_all(f.second, ec);
        }
    }
    const std::string& folder(int keys)
    {
        auto it = folders_.find(keys);
        if (it != folders_.end())
            return it->second;
        std::string tmpl = ksbench::benchPath("ksregquery-XXXXXX");
        std::string dir = mkdtemp(&tmpl[0]) ? tmpl : std::string();
        if (!dir.empty()) {
            std::ofstream out(dir + "/HKEY_CURRENT_USER.hive");
            out << "; Kestrom registry hive HKEY_CURRENT_USER\n";
            char line[160];
            for (int k = 0; k < keys; ++k) {
                std::snprintf(line, sizeof line,
                              "\n[Software\\Settings\\Group%03d\\Key%06d]\n\"Setting\"=sz:\"value of key %06d\"\n",
                              k / 1000, k, k);
                out << line;
            }
            out << "\n; end\n";
        }
        return folders_[keys] = dir;
    }

private:
    std::map<int, std::string> folders_;
};

Hives& hives()
{
    static Hives h;
    return h;
}

std::string keyNear(int keys)
{
    char key[80];
    const int k = keys / 2;
    std::snprintf(key, sizeof key, "HKCU\\Software\\Settings\\Group%03d\\Key%06d", k / 1000, k);
    return key;
}

// `ksreg COMMAND KEY ARGS...` in the registry of the benchmark's number of
// keys, KEY a key in the middle of the hive.
void runKsreg(benchmark::State& state, const char* command, const std::vector<std::string>& rest)
{
    const int keys = int(state.range(0));
    const std::string& folder = hives().folder(keys);
    if (folder.empty())
        return state.SkipWithError("no registry folder");
    setenv("KESTROM_REGISTRY", folder.c_str(), 1);
    std::vector<std::string> argv{std::string(KS_BIN_DIR) + "/ksreg", command, keyNear(keys)};
    argv.insert(argv.end(), rest.begin(), rest.end());
    ksbench::timeProgram(state, argv);
}

void BM_QueryNewProcess(benchmark::State& state)
{
    runKsreg(state, "query", {"Setting"});
}

void BM_SetNewProcess(benchmark::State& state)
{
    runKsreg(state, "set", {"Setting", "sz", "new"});
}

}  // namespace

int main(int argc, char** argv)
{
    for (int keys : {1000, 10000, 100000}) {
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_QueryNewProcess", BM_QueryNewProcess)->Arg(keys));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_SetNewProcess", BM_SetNewProcess)->Arg(keys));
    }
    ksbench::timedOnce(ksbench::registerControl("BM_QueryNewProcess_again", BM_QueryNewProcess)->Arg(1000));
    const char* query = "ksreg query of one value, a new process (wall time)";
    const char* small = "the same at 1,000 keys";
    return ksbench::runWithSummary(
        argc, argv,
        {{"query one value, 10,000 keys / 1,000", "BM_QueryNewProcess/10000", "BM_QueryNewProcess/1000", query,
          small, 4.0},
         {"query one value, 100,000 keys / 1,000", "BM_QueryNewProcess/100000", "BM_QueryNewProcess/1000", query,
          small, 4.0},
         {"set one value, 10,000 keys / 1,000", "BM_SetNewProcess/10000", "BM_SetNewProcess/1000",
          "ksreg set of one value, a new process (wall time)", small},
         {"set one value, 100,000 keys / 1,000", "BM_SetNewProcess/100000", "BM_SetNewProcess/1000",
          "ksreg set of one value, a new process (wall time)", small},
         {"control: query at 1,000 keys / again", "BM_QueryNewProcess/1000", "BM_QueryNewProcess_again/1000"}});
}
