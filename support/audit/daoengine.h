// The storage engine under the database classes: one SQLCipher connection
// on one database file, keyed with the database password. Every failure
// raises CDaoException (std::bad_alloc when the engine runs out of memory).
#pragma once

#include "daoexception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace aldoven {

// A field value: missing (null), an automation date or a text.
struct FieldValue {
    enum Kind { Null, Date, Text } kind = Null;
    double date = 0.0;
    std::wstring text;
};

// A column of a new table: dbDate (8) or dbText (10) with its size in
// characters.
struct FieldDef {
    std::wstring name;
    short type = 0;
    LONG size = 0;
};

// Up to this size a file is read whole and checked at every open (as
// cheap as the rest of the open); a larger one only when it was not
// closed cleanly.
constexpr int64_t kWholeCheckBytes = 256 * 1024;

class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Makes a new, empty database file keyed with `password` and opens it
    // exclusively. The file must not exist. When making it fails (a full
    // disk, a file-size limit) the file and its journal are removed again.
    static std::unique_ptr<Connection> create(const std::wstring& path, const std::wstring& password);
    // Opens an existing file. A wrong key, a file shorter than its header
    // says, and (in a file of at most kWholeCheckBytes, or one
    // not closed cleanly) a damaged page are refused here.
    static std::unique_ptr<Connection> open(const std::wstring& path, const std::wstring& password, bool exclusive,
                                            bool readOnly);

    // The path of the file as opened.
    const std::wstring& path() const { return m_path; }
    // Removes the file and its journal when the connection closes (a
    // temporary database, which nobody opens again).
    void removeFilesWhenClosed() { m_removeWhenClosed = true; }
    bool removesFilesWhenClosed() const { return m_removeWhenClosed; }

    // The names of the file's tables, oldest first.
    std::vector<std::wstring> tableNames();
    std::vector<std::wstring> columnNames(const std::wstring& table);
    void createTable(const std::wstring& table, const std::vector<FieldDef>& fields);

    // The rows of a table: their number and, when their ids run without a
    // gap (first, first + 1, ...), the first id. Rows are only ever added
    // here, so every file this library wrote has such ids; then a row is
    // found by its place without reading the ids of the others.
    struct Rows {
        int64_t count = 0;
        int64_t first = 1;
        bool dense = true;
    };
    // Counting the rows reads every page of the table; it is done once per
    // table and connection, when a count or a record's place is first
    // asked for, and followed through this connection's appends.
    Rows rows(const std::wstring& table);
    // The rows as known without reading them (counted before, and the
    // file not changed by another connection since); false when unknown.
    bool knownRows(const std::wstring& table, Rows& out);
    // The rows whose ids are at most `last` (the table as it was when its
    // last id was `last`).
    Rows rowsThrough(const std::wstring& table, int64_t last);
    // The first and last id, from the table's b-tree (no row read but
    // those two): false for an empty table.
    bool bounds(const std::wstring& table, int64_t& first, int64_t& last);
    // The ids of the rows up to `last`, in order (a table whose ids have
    // gaps).
    std::vector<int64_t> rowIds(const std::wstring& table, int64_t last = INT64_MAX);
    LONG count(const std::wstring& table);
    // The values of `columns` of the row, in that order.
    std::vector<FieldValue> fetch(const std::wstring& table, const std::vector<std::wstring>& columns, int64_t rowId);
    // The same through a reader made once for the table and columns (kept
    // as long as the connection): a record set reads row after row.
    struct Reader {
        size_t byId = 0;
        size_t from = 0;
        // Per column: read as text (a number there reads as the engine's
        // text of it), else as a date.
        std::vector<bool> asText;
    };
    Reader reader(const std::wstring& table, const std::vector<std::wstring>& columns, std::vector<bool> asText);
    // False when there is no such row.
    bool fetch(const Reader& reader, int64_t rowId, std::vector<FieldValue>& values);
    // Up to `count` rows in the order of their ids, from `rowId` on: their
    // ids and values (rows[i] for ids[i]; rows keeps its storage).
    void fetchFrom(const Reader& reader, int64_t rowId, size_t count, std::vector<int64_t>& ids,
                   std::vector<std::vector<FieldValue>>& rows);
    // Whether no other connection can change the file while this one is
    // open (opened exclusively), and the rows this one added so far: rows
    // read ahead stay what the file holds while both stay.
    bool exclusive() const { return m_exclusive; }
    uint64_t appends() const { return m_appends; }
    // Adds a row and returns its id.
    int64_t insert(const std::wstring& table, const std::vector<std::wstring>& columns,
                     const std::vector<FieldValue>& values);

    // One transaction around many appends: one journal and one sync for
    // all, and all or none of them in the file, also when the process is
    // killed part-way (the next open rolls the journal back). commit()
    // raises the engine's error when the commit fails, after which the
    // transaction is over either way: what the file holds is read again.
    // rollback() puts the file back as it was at begin().
    void begin();
    void commit();
    void rollback() noexcept;

private:
    // `folder`: a descriptor the engine's name of the file goes through
    // (a deep folder), closed with the connection; -1 for none.
    Connection(sqlite3* db, std::wstring path, int folder);
    [[noreturn]] void fail(int rc, const char* what);
    // A statement prepared once per connection and reused (reset after
    // each use by the caller's StatementUse), and its place in the list.
    sqlite3_stmt* prepared(const std::string& sql, size_t* index = nullptr);
    void checkVersion();
    void exec(const char* sql);
    int64_t dataVersion();
    int64_t pragmaNumber(const char* name);
    bool holdsRow(const std::wstring& table, const std::vector<std::wstring>& columns,
                  const std::vector<FieldValue>& values, int64_t id);
    // Drops what is known of the rows (a transaction was rolled back).
    void forgetRows() noexcept;

    sqlite3* m_db;
    std::wstring m_path;
    int m_folder;
    // What rows() found per table, kept while no other connection changed
    // the file (its data version) and followed through this connection's
    // own appends.
    struct KnownRows {
        std::wstring table;
        Rows rows;
    };
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_statements;
    // The table, columns and statement (its place in m_statements) of the
    // last append.
    std::wstring m_insertTable;
    std::vector<std::wstring> m_insertColumns;
    size_t m_insertIndex = SIZE_MAX;
    std::vector<KnownRows> m_known;
    int64_t m_knownVersion = -1;
    bool m_removeWhenClosed = false;
    bool m_exclusive = false;
    // The connection holds the file's write lock, which it keeps until it
    // closes (taken exclusively, for writing).
    bool m_locked = false;
    // The open read the file with the key: what cannot be read now is
    // damage.
    bool m_checked = false;
    // An engine call failed on this connection.
    bool m_metError = false;
    uint64_t m_appends = 0;
};

// Says on standard error what a result (false, null, 0) cannot: an error
// that callers would otherwise never see ("Aldoven: PATH: TEXT").
void say(const std::wstring& path, const std::wstring& text);

// Maps the system's path forms onto this one ('\' separators become '/').
std::wstring nativePath(const std::wstring& path);
// The path as the file system takes it: nativePath, in UTF-8, with the
// bytes of a name that was no UTF-8 (U+DC80..U+DCFF) as they were.
std::string fileSystemPath(const std::wstring& path);

// Removes a database file that was made here and did not come out whole,
// with the journal files the engine keeps beside it. Close its connection
// first.
void removeDatabaseFiles(const std::wstring& path);

// A new database is built under a hidden name beside the name it is for
// (".NAME.PID-N.creating", NAME cut to 200 bytes) and moved to its name
// only once it is whole, so that a create killed part-way never leaves a
// file at the name. A Building first removes those (with their journals)
// that creates of `path` left when they ended before finishing, then
// makes its own file there, empty, marked in use while the Building lives
// (ks::makeBeside): a create on another machine, or in another PID
// namespace, keeps its file although its process number names no process
// here. Connection::create takes that empty file for the new database.
// Let it go only after the database was moved to its name or removed,
// and after its connection closed.
class Building {
public:
    // `mode` (less the umask) is the new database's: SQLite gives its
    // journal the same.
    Building(const std::wstring& path, unsigned mode);
    ~Building();
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
    // Where the database is built. Where no file could be made there (a
    // missing or unwritable folder), a fresh name with nothing at it: the
    // engine's create then fails as it would at the name.
    const std::wstring& name() const { return m_name; }

private:
    std::wstring m_name;
    std::string m_file;
    int m_fd = -1;
};
namespace testhook {
void beforeMove(const std::wstring& building);
}  // namespace testhook

// Moves a closed, whole database built under `building` to `path`,
// never over a file that stands there (another create made it meanwhile:
// EEXIST), and makes the move durable. Answers 0 or the system's error;
// on an error the built files stay for the caller to remove.
int moveIntoPlace(const std::wstring& building, const std::wstring& path);

}  // namespace aldoven

// Called (when not null) by a create once its database is whole and its
// connection closed, before the database is moved to its name, with the
// name it is built under. Process-wide, for tests; C names, so that no
// engine class is exported with it.
extern "C" ALDOVEN_API void aldoven_testhook_setBeforeMove(void (*hook)(const wchar_t* building));
