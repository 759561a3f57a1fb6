// The audit database as it grows: appends at 2,000 and 100,000 rows, and
// records by index, beside the engine under the library (SQLCipher, the
// same keyed file) doing the least the same work needs: an insert of the
// row through a statement prepared once, and a lookup by row id. Records
// by index are also set beside one walk of the whole table through
// GetAllAuditRecords, which reads each row once.
//
// Each run starts from a copy of a file made once per size: created by the
// library, its rows written through the engine in one transaction. For
// the appends and records by index, opening is outside the clock on both
// sides: the key derivation and a first count of the rows (the engine's
// count(*)). What a new process does to add one record (open the file,
// derive the key, append, close) is timed whole at 1,000, 100,000 and
// 1,000,000 rows, beside the engine doing the same; and one walk of every
// record through GetAllAuditRecords and MoveNext beside the engine's scan
// of the same rows. CPU time, the machine being shared (an append waits
// for the disk the same on both sides).
#include "auditfiles.h"
#include "benchsummary.h"
#include "qeldatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using auditbench::bindRow;
using auditbench::kInsert;
using auditbench::kKey;
using auditbench::openEngine;
using auditbench::widen;

constexpr int kAppends = 200;    // appends per run
constexpr int kLookups = 10000;  // records by index per run at 100,000 rows

auditbench::Files& files()
{
    static auditbench::Files made("aldoven_bench");
    return made;
}

// A file of `rows` records, made once (see auditfiles.h).
const std::string& fixture(int rows)
{
    return files().of(rows);
}

// A fresh copy of the file of `rows` records to change.
std::string workCopy(int rows)
{
    return files().workCopy(rows);
}

// Opens the file with the library and counts its rows (see above).
bool openOurs(CqelDatabase& db, const std::string& path, int rows)
{
    return !path.empty() && db.openDatabase(CString(widen(path).c_str()), eAuditTable, false) &&
           db.GetNumberOfRecords() == rows;
}

void BM_AppendOurs(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = workCopy(rows);
        CqelDatabase db;
        if (!openOurs(db, path, rows))
            return state.SkipWithError("the database could not be opened");
        state.ResumeTiming();
        bool ok = true;
        for (int i = 0; i < kAppends && ok; ++i)
            ok = db.AppendAuditRecordLight(L"Method saved", L"OK", L"method.meth saved", L"Editor", L"bench");
        state.PauseTiming();
        ok = ok && db.GetNumberOfRecords() == rows + kAppends;
        db.closeDatabase();
        state.ResumeTiming();
        if (!ok)
            return state.SkipWithError("append failed");
    }
}

void BM_AppendEngine(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = workCopy(rows);
        sqlite3* db = path.empty() ? nullptr : openEngine(path);
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return state.SkipWithError("the database could not be opened");
        }
        state.ResumeTiming();
        bool ok = true;
        for (int i = 0; i < kAppends && ok; ++i) {
            bindRow(st, rows + i);
            ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
        }
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
        if (!ok)
            return state.SkipWithError("insert failed");
    }
}

// The indexes looked up: every record (at 10,000 rows), or kLookups at
// random (at 100,000).
std::vector<LONG> indexesFor(int rows)
{
    std::vector<LONG> out;
    if (rows <= 10000) {
        for (LONG i = 0; i < rows; ++i)
            out.push_back(i);
        return out;
    }
    std::mt19937 gen(7);
    std::uniform_int_distribution<LONG> pick(0, rows - 1);
    for (int i = 0; i < kLookups; ++i)
        out.push_back(pick(gen));
    return out;
}

void BM_ByIndexOurs(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::vector<LONG> indexes = indexesFor(rows);
    for (auto _ : state) {
        state.PauseTiming();
        CqelDatabase db;
        if (!openOurs(db, fixture(rows), rows))
            return state.SkipWithError("the database could not be opened");
        state.ResumeTiming();
        size_t chars = 0;
        for (LONG i : indexes) {
            CAuditLogSet* set = db.GetAuditRecord(i);
            if (!set)
                return state.SkipWithError("a record could not be read");
            chars += size_t(set->Event().GetLength());
            set->Close();
            delete set;
        }
        benchmark::DoNotOptimize(chars);
        state.PauseTiming();
        db.closeDatabase();
        state.ResumeTiming();
    }
}

void BM_ByIndexEngine(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::vector<LONG> indexes = indexesFor(rows);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = fixture(rows).empty() ? nullptr : openEngine(fixture(rows));
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(db, "SELECT * FROM AuditLogTable WHERE rowid = ?", -1, &st, nullptr) !=
                       SQLITE_OK) {
            sqlite3_close(db);
            return state.SkipWithError("the database could not be opened");
        }
        state.ResumeTiming();
        size_t chars = 0;
        for (LONG i : indexes) {
            sqlite3_bind_int64(st, 1, i + 1);
            if (sqlite3_step(st) != SQLITE_ROW)
                return state.SkipWithError("a row could not be read");
            for (int c = 1; c < 9; ++c)
                chars += size_t(sqlite3_column_bytes(st, c));
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(chars);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

void BM_WalkOurs(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CqelDatabase db;
        if (!openOurs(db, fixture(rows), rows))
            return state.SkipWithError("the database could not be opened");
        state.ResumeTiming();
        size_t chars = 0, seen = 0;
        CAuditLogSet* all = db.GetAllAuditRecords();
        for (; !all->IsEOF(); all->MoveNext()) {
            chars += size_t(all->Event().GetLength());
            ++seen;
        }
        all->Close();
        delete all;
        benchmark::DoNotOptimize(chars);
        state.PauseTiming();
        db.closeDatabase();
        state.ResumeTiming();
        if (seen != size_t(rows))
            return state.SkipWithError("the walk missed records");
    }
}

// A new process adding one record: the file opened (the key derived),
// the record appended, the file closed.
void BM_OpenAppendOurs(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = workCopy(rows);
        if (path.empty())
            return state.SkipWithError("the database could not be made");
        state.ResumeTiming();
        bool ok;
        {
            CqelDatabase db;
            ok = db.openDatabase(CString(widen(path).c_str()), eAuditTable, false) &&
                 db.AppendAuditRecordLight(L"Method saved", L"OK", L"method.meth saved", L"Editor", L"bench");
        }
        if (!ok)
            return state.SkipWithError("append failed");
    }
}

void BM_OpenAppendEngine(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = workCopy(rows);
        if (path.empty())
            return state.SkipWithError("the database could not be made");
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_key(db, kKey, int(std::strlen(kKey))) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            bindRow(st, rows);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (!ok)
            return state.SkipWithError("insert failed");
    }
}

// The engine's scan of every row, each column's text read.
void BM_ScanEngine(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = fixture(rows).empty() ? nullptr : openEngine(fixture(rows));
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(db, "SELECT * FROM AuditLogTable", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return state.SkipWithError("the database could not be opened");
        }
        state.ResumeTiming();
        size_t chars = 0, seen = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_double(st, 0));
            for (int c = 1; c < 9; ++c)
                chars += size_t(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) ? 1 : 0);
            ++seen;
        }
        benchmark::DoNotOptimize(chars);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
        if (seen != size_t(rows))
            return state.SkipWithError("the scan missed rows");
    }
}

// One iteration per run, five runs interleaved; the CPU time of each.
benchmark::internal::Benchmark* once(benchmark::internal::Benchmark* b)
{
    return b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(ksbench::kRepetitions);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int rows : {2000, 100000}) {
        once(benchmark::RegisterBenchmark("BM_AppendOurs", BM_AppendOurs)->Arg(rows));
        once(benchmark::RegisterBenchmark("BM_AppendEngine", BM_AppendEngine)->Arg(rows));
    }
    for (int rows : {10000, 100000}) {
        once(benchmark::RegisterBenchmark("BM_ByIndexOurs", BM_ByIndexOurs)->Arg(rows));
        once(benchmark::RegisterBenchmark("BM_ByIndexEngine", BM_ByIndexEngine)->Arg(rows));
    }
    once(benchmark::RegisterBenchmark("BM_WalkOurs", BM_WalkOurs)->Arg(10000));
    for (int rows : {1000, 100000, 1000000}) {
        once(benchmark::RegisterBenchmark("BM_OpenAppendOurs", BM_OpenAppendOurs)->Arg(rows));
        once(benchmark::RegisterBenchmark("BM_OpenAppendEngine", BM_OpenAppendEngine)->Arg(rows));
    }
    once(benchmark::RegisterBenchmark("BM_WalkOurs", BM_WalkOurs)->Arg(100000));
    once(benchmark::RegisterBenchmark("BM_ScanEngine", BM_ScanEngine)->Arg(100000));
    once(ksbench::registerControl("BM_AppendOurs_again", BM_AppendOurs)->Arg(2000));

    static const std::string version = std::string("SQLCipher's engine (SQLite ") + sqlite3_libversion() + ")";
    static const std::string appendRef =
        version + ": the same keyed file, exclusive, one INSERT of a row of the same texts per append "
                  "(prepared once, each in its own transaction)";
    static const std::string lookupRef =
        version + ": the same file, one SELECT of every column by row id per record (prepared once)";
    const char* appendDid = "AppendAuditRecordLight, 200 times (each in its own transaction)";
    const char* byIndexDid = "GetAuditRecord(i), its Event read, the set closed and deleted";
    const char* openAppendDid = "a new CqelDatabase: openDatabase, AppendAuditRecordLight, closed";
    static const std::string openAppendRef =
        version + ": open, key, exclusive, one INSERT prepared and run, close (the same file)";
    static const std::string scanRef = version + ": SELECT * stepped to the end, every column's text read";
    return ksbench::runWithSummary(
        argc, argv,
        {{"append at 2,000 rows / engine", "BM_AppendOurs/2000", "BM_AppendEngine/2000", appendDid,
          appendRef.c_str()},
         {"append at 100,000 rows / engine", "BM_AppendOurs/100000", "BM_AppendEngine/100000", appendDid,
          appendRef.c_str()},
         {"append at 100,000 rows / at 2,000 rows", "BM_AppendOurs/100000", "BM_AppendOurs/2000", appendDid,
          "the same at 2,000 rows", 1.2},
         {"every record by index, 10,000 rows / engine", "BM_ByIndexOurs/10000", "BM_ByIndexEngine/10000",
          byIndexDid, lookupRef.c_str()},
         {"10,000 records by index at random, 100,000 rows / engine", "BM_ByIndexOurs/100000",
          "BM_ByIndexEngine/100000", byIndexDid, lookupRef.c_str()},
         {"every record by index / one walk, 10,000 rows", "BM_ByIndexOurs/10000", "BM_WalkOurs/10000", byIndexDid,
          "GetAllAuditRecords, MoveNext to the end, each Event read"},
         {"10,000 records by index: at 100,000 rows / at 10,000 rows", "BM_ByIndexOurs/100000",
          "BM_ByIndexOurs/10000", byIndexDid, "every record by index at 10,000 rows"},
         {"a new process's append at 100,000 rows / at 1,000 rows", "BM_OpenAppendOurs/100000",
          "BM_OpenAppendOurs/1000", openAppendDid, "the same at 1,000 rows", 3},
         {"a new process's append at 1,000,000 rows / at 1,000 rows", "BM_OpenAppendOurs/1000000",
          "BM_OpenAppendOurs/1000", openAppendDid, "the same at 1,000 rows", 3},
         {"a new process's append at 1,000 rows / engine", "BM_OpenAppendOurs/1000", "BM_OpenAppendEngine/1000",
          openAppendDid, openAppendRef.c_str()},
         {"a new process's append at 1,000,000 rows / engine", "BM_OpenAppendOurs/1000000",
          "BM_OpenAppendEngine/1000000", openAppendDid, openAppendRef.c_str()},
         {"one walk of every record, 100,000 rows / engine's scan", "BM_WalkOurs/100000", "BM_ScanEngine/100000",
          "GetAllAuditRecords, MoveNext to the end, each Event read", scanRef.c_str(), 3},
         {"control: append at 2,000 rows / again", "BM_AppendOurs/2000", "BM_AppendOurs_again/2000"}},
        ksbench::Clock::Cpu);
}
