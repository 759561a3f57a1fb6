// The keyed audit files the audit benchmarks work on: made once per size,
// created by the library and filled through the engine in one
// transaction (as many appends would leave them), removed at exit.
#pragma once

#include "benchsummary.h"
#include "qeldatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace auditbench {

constexpr const char* kKey = "602815DoorVelk";

inline std::wstring widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// The file opened through the engine with the key, exclusively, its rows
// counted once; null when that fails.
inline sqlite3* openEngine(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_key(db, kKey, int(std::strlen(kKey))) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM AuditLogTable", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

constexpr const char* kInsert = "INSERT INTO AuditLogTable VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The values of row `n`: a date and eight texts ending in n.
inline void bindRow(sqlite3_stmt* st, int n)
{
    static const char* prefixes[] = {"uid", "user", "pc", "event", "resp", "msg", "ctx", "app"};
    sqlite3_bind_double(st, 1, 46000.5 + n / 86400.0);
    for (int c = 0; c < 8; ++c) {
        const std::string text = prefixes[c] + std::to_string(n);
        sqlite3_bind_text(st, c + 2, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    }
}

// The files PREFIX_ROWS.mdb in the benchmark folder and their work copy
// PREFIX_work.mdb.
class Files {
public:
    explicit Files(std::string prefix) : m_prefix(std::move(prefix)) {}
    ~Files()
    {
        std::error_code ec;
        for (const auto& f : m_made)
            if (!f.second.empty())
                std::filesystem::remove(f.second, ec);
        std::filesystem::remove(workPath(), ec);
    }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // The file of `rows` records; empty when it could not be made.
    const std::string& of(int rows)
    {
        auto it = m_made.find(rows);
        if (it != m_made.end())
            return it->second;
        std::string path = ksbench::benchPath((m_prefix + "_" + std::to_string(rows) + ".mdb").c_str());
        std::filesystem::remove(path);
        bool ok = false;
        {
            CqelDatabase create;
            ok = create.openDatabase(CString(widen(path).c_str()), eAuditTable, true);
        }
        sqlite3* db = ok ? openEngine(path) : nullptr;
        sqlite3_stmt* st = nullptr;
        ok = db && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
             sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr) == SQLITE_OK;
        for (int n = 0; ok && n < rows; ++n) {
            bindRow(st, n);
            ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
        }
        sqlite3_finalize(st);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!ok) {
            std::filesystem::remove(path);
            path.clear();
        }
        return m_made[rows] = path;
    }

    // A fresh copy of the file of `rows` records to change; empty when it
    // could not be made.
    std::string workCopy(int rows)
    {
        const std::string& from = of(rows);
        if (from.empty())
            return std::string();
        const std::string to = workPath();
        std::error_code ec;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        return ec ? std::string() : to;
    }

private:
    std::string workPath() const { return ksbench::benchPath((m_prefix + "_work.mdb").c_str()); }

    std::string m_prefix;
    std::map<int, std::string> m_made;
};

}  // namespace auditbench
