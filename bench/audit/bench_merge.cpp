// A merge of one audit file into another (AppendDatabase) beside the
// engine under the library doing the same in one statement: SQLCipher's
// ATTACH of the source with its key and INSERT INTO ... SELECT of every
// row. Both sides open and key both files, copy every record in one
// transaction and close (the engine's own statement with its one commit
// is the least the same work needs). In this process, and as whole
// programs: aldoven_merge (a CqelDatabase per file, AppendDatabase)
// beside the sqlcipher command-line tool running the same statements.
// Wall time: a merge waits for the disk, and its syncs are what it costs.
//
// Each run merges into a fresh copy of a target of 1,000 records; the
// sources (10,000 and 100,000 records) and the target are made once
// (auditfiles.h).
#include "auditfiles.h"
#include "benchsummary.h"
#include "qeldatabase.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace {

using auditbench::kKey;
using auditbench::widen;

constexpr int kTargetRows = 1000;

auditbench::Files& files()
{
    static auditbench::Files made("aldoven_merge");
    return made;
}

// A source of `rows` records, made once.
const std::string& fixture(int rows)
{
    return files().of(rows);
}

// A fresh copy of the target; empty when it could not be made.
std::string freshTarget()
{
    return files().workCopy(kTargetRows);
}

// The rows of the target after a merge, counted outside the clock.
int rowsOf(const std::string& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    const std::string key = std::string("PRAGMA key = '") + kKey + "'";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, key.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT count(*) FROM AuditLogTable",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : -1;
                return 0;
            },
            &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

// The engine's statements of a merge, for a target opened with the key.
std::string mergeSql(const std::string& source)
{
    return "ATTACH DATABASE '" + source + "' AS source KEY '" + kKey +
           "'; INSERT INTO AuditLogTable SELECT * FROM source.AuditLogTable;";
}

// One merge per iteration, timed by `merge` (false: failed), the target
// checked afterwards.
template <class Merge>
void timeMerges(benchmark::State& state, Merge merge)
{
    const int rows = int(state.range(0));
    const std::string& source = fixture(rows);
    for (auto _ : state) {
        const std::string target = freshTarget();
        if (source.empty() || target.empty())
            return state.SkipWithError("the files could not be made");
        bool ok = false;
        state.SetIterationTime(ksbench::timed([&] { ok = merge(target, source); }));
        if (!ok || rowsOf(target) != kTargetRows + rows)
            return state.SkipWithError("the merge failed");
    }
}

void BM_MergeOurs(benchmark::State& state)
{
    timeMerges(state, [](const std::string& target, const std::string& source) {
        CqelDatabase into, from;
        return into.openDatabase(CString(widen(target).c_str()), eAuditTable, false) &&
               from.openDatabase(CString(widen(source).c_str()), eAuditTable, false) && into.AppendDatabase(&from);
    });
}

void BM_MergeEngine(benchmark::State& state)
{
    timeMerges(state, [](const std::string& target, const std::string& source) {
        sqlite3* db = nullptr;
        const std::string sql = std::string("PRAGMA key = '") + kKey + "'; PRAGMA locking_mode=EXCLUSIVE; " +
                                mergeSql(source);
        const bool ok = sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    });
}

void BM_MergeProgramOurs(benchmark::State& state)
{
    timeMerges(state, [](const std::string& target, const std::string& source) {
        return ksbench::runQuiet({std::string(KS_BIN_DIR) + "/aldoven_merge", target, source});
    });
}

void BM_MergeProgramTool(benchmark::State& state)
{
    timeMerges(state, [](const std::string& target, const std::string& source) {
        return ksbench::runQuiet({"/usr/bin/sqlcipher", "-bail", target,
                                  std::string("PRAGMA key = '") + kKey + "'; " + mergeSql(source)});
    });
}

}  // namespace

int main(int argc, char** argv)
{
    for (int rows : {10000, 100000}) {
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_MergeOurs", BM_MergeOurs)->Arg(rows));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_MergeEngine", BM_MergeEngine)->Arg(rows));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_MergeProgramOurs", BM_MergeProgramOurs)->Arg(rows));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_MergeProgramTool", BM_MergeProgramTool)->Arg(rows));
    }
    ksbench::timedOnce(ksbench::registerControl("BM_MergeOurs_again", BM_MergeOurs)->Arg(10000));

    static const std::string engine = std::string("SQLCipher's engine (SQLite ") + sqlite3_libversion() +
                                      "): open, key, exclusive, ATTACH the source with its key, INSERT INTO ... "
                                      "SELECT * of every row, close";
    const char* oursDid = "two CqelDatabase: openDatabase of both, AppendDatabase, closed";
    const char* programDid = "aldoven_merge TARGET SOURCE: the same as a program";
    const char* toolDid = "/usr/bin/sqlcipher -bail TARGET: PRAGMA key, ATTACH ... KEY, INSERT INTO ... SELECT *";
    return ksbench::runWithSummary(
        argc, argv,
        {{"merge 10,000 records into 1,000 / engine", "BM_MergeOurs/10000", "BM_MergeEngine/10000", oursDid,
          engine.c_str()},
         {"merge 100,000 records into 1,000 / engine", "BM_MergeOurs/100000", "BM_MergeEngine/100000", oursDid,
          engine.c_str()},
         {"merge 10,000 records, whole programs / sqlcipher tool", "BM_MergeProgramOurs/10000",
          "BM_MergeProgramTool/10000", programDid, toolDid},
         {"merge 100,000 records, whole programs / sqlcipher tool", "BM_MergeProgramOurs/100000",
          "BM_MergeProgramTool/100000", programDid, toolDid},
         {"control: merge 10,000 / again", "BM_MergeOurs/10000", "BM_MergeOurs_again/10000"}},
        ksbench::Clock::Wall);
}
