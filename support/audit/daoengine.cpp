#include "daoengine.h"

#include "ksfiles.h"
#include "ksreplacingfile.h"
#include "utf8text.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include <new>

CDaoException::CDaoException(LONG errorCode, std::wstring description)
    : m_lErrorCode(errorCode), m_strDescription(std::move(description)), m_what(aldoven::toUtf8(m_strDescription))
{
}

CDaoException::~CDaoException() = default;

const char* CDaoException::what() const noexcept
{
    return m_what.c_str();
}

namespace aldoven {

namespace {

std::string quoted(const std::wstring& name)
{
    std::string out = "\"";
    for (char c : toUtf8(name)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// A use of a statement the connection keeps: reset when the use ends
// (every use binds each of its parameters anew).
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementUse() { sqlite3_reset(m_stmt); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

// RAII holder of a prepared statement.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql, int& rc) { rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool fileStatus(const std::wstring& path, struct stat& st)
{
    return ::stat(fileSystemPath(path).c_str(), &st) == 0;
}

}  // namespace

std::wstring nativePath(const std::wstring& path)
{
    std::wstring out = path;
    for (wchar_t& c : out) {
        if (c == L'\\')
            c = L'/';
    }
    return out;
}

std::string fileSystemPath(const std::wstring& path)
{
    return ks::fileNameFromWide(nativePath(path));
}

namespace {

constexpr const char* kJournalSuffixes[] = {"-journal", "-wal", "-shm"};
constexpr char kBuildingEnd[] = ".creating";

// Whether the rollback journal at `journal` holds pages to put back: the
// engine's own test (its header begins with the journal's magic; a journal
// whose commit went through is cut to nothing or has its header zeroed).
bool journalHoldsChanges(const std::string& journal)
{
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT;
    unsigned char first = 0;
    ssize_t got;
    do {
        got = ::pread(fd, &first, 1, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    // A journal that cannot be read is taken to hold something.
    return got < 0 || (got == 1 && first != 0);
}

void removeFiles(const std::string& file)
{
    ::unlink(file.c_str());
    for (const char* suffix : kJournalSuffixes)
        ::unlink((file + suffix).c_str());
}

}  // namespace

void removeDatabaseFiles(const std::wstring& path)
{
    removeFiles(fileSystemPath(path));
}

namespace {

// The empty files Buildings of this process made, which
// Connection::create takes for new databases.
std::mutex g_buildingsMutex;
std::set<std::string>& buildingsMadeHere()
{
    static std::set<std::string> made;
    return made;
}

bool madeHere(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_buildingsMutex);
    return buildingsMadeHere().count(file) != 0;
}

}  // namespace

Building::Building(const std::wstring& path, unsigned mode)
{
    // What creates of the name left when they ended before moving the
    // database to its name goes first; a create still running (here or on
    // another machine), or of another user, keeps its files.
    const std::string file = fileSystemPath(path);
    (void)ks::removeEndedBeside(file, kBuildingEnd,
                                std::vector<std::string>(std::begin(kJournalSuffixes), std::end(kJournalSuffixes)));
    m_fd = ks::makeBeside(file, kBuildingEnd, mode, m_file);
    if (m_fd < 0) {
        m_name = ks::wideFromFileName(ks::nameBeside(file, kBuildingEnd));
        return;
    }
    try {
        m_name = ks::wideFromFileName(m_file);
        std::lock_guard<std::mutex> lock(g_buildingsMutex);
        buildingsMadeHere().insert(m_file);
    } catch (...) {
        ::close(m_fd);
        ::unlink(m_file.c_str());
        throw;
    }
}

Building::~Building()
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_buildingsMutex);
        buildingsMadeHere().erase(m_file);
    }
    ::close(m_fd);
}

namespace testhook {

namespace {
void (*g_beforeMove)(const wchar_t*) = nullptr;
}

void beforeMove(const std::wstring& building)
{
    if (g_beforeMove)
        g_beforeMove(building.c_str());
}

}  // namespace testhook

int moveIntoPlace(const std::wstring& building, const std::wstring& path)
{
    const std::string from = fileSystemPath(building);
    const std::string to = fileSystemPath(path);
    // A clean close leaves no journal; one left now holds nothing needed.
    for (const char* suffix : kJournalSuffixes)
        ::unlink((from + suffix).c_str());
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without the flag: a new link fails the same way
        // on a name that stands.
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno;
        ::unlink(from.c_str());
    }
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : to.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return 0;
}

Connection::Connection(sqlite3* db, std::wstring path, int folder) : m_db(db), m_path(std::move(path)), m_folder(folder)
{
}

Connection::~Connection()
{
    for (auto& s : m_statements)
        sqlite3_finalize(s.second);
    // After an error (a damaged page met, a failed write, an open refused
    // after the engine rolled a journal back) the engine closes without
    // retiring the journal an exclusive connection keeps, zeroed, from its
    // first commit on: left beside the file, it would stand for a close
    // that never came. Removed here once nothing is left to roll back,
    // under the lock this connection has held since it took it (never
    // another's journal).
    if (m_metError && m_locked) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        const char* name = sqlite3_get_autocommit(m_db) ? sqlite3_db_filename(m_db, "main") : nullptr;
        if (name && *name) {
            const std::string journal = std::string(name) + "-journal";
            if (!journalHoldsChanges(journal))
                ::unlink(journal.c_str());
        }
    }
    sqlite3_close_v2(m_db);
    if (m_folder >= 0)
        ::close(m_folder);
    if (m_removeWhenClosed)
        removeDatabaseFiles(m_path);
}

void Connection::fail(int rc, const char* what)
{
    m_metError = true;
    const int primary = rc & 0xFF;
    if (primary == SQLITE_NOMEM)
        throw std::bad_alloc();
    std::wstring detail = fromUtf8(std::string(sqlite3_errmsg(m_db)));
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw CDaoException(kDaoErrFileInUse, L"Could not use '" + m_path + L"'; file already in use.");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        // Once the open has read the file with the key, a page that cannot
        // be read is damage, not another key.
        if (m_checked)
            throw CDaoException(kDaoErrFormat, L"The database '" + m_path +
                                                   L"' is damaged: a part of it cannot be read (" + detail + L").");
        throw CDaoException(kDaoErrFormat,
                            L"Unrecognized database format '" + m_path + L"' (damaged, or keyed otherwise).");
    case SQLITE_CONSTRAINT:
        throw CDaoException(kDaoErrFieldTooSmall,
                            L"The field is too small to accept the amount of data you attempted to add.");
    case SQLITE_CANTOPEN:
        throw CDaoException(kDaoErrFileNotFound, L"Could not open file '" + m_path + L"'.");
    default:
        throw CDaoException(kDaoErrGeneral, fromUtf8(std::string(what)) + L": " + detail);
    }
}

sqlite3_stmt* Connection::prepared(const std::string& sql, size_t* index)
{
    for (size_t i = 0; i < m_statements.size(); ++i) {
        if (m_statements[i].first == sql) {
            if (index)
                *index = i;
            return m_statements[i].second;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, "prepare");
    }
    try {
        m_statements.emplace_back(sql, stmt);
        if (index)
            *index = m_statements.size() - 1;
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return stmt;
}

void Connection::exec(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
}

namespace {

// The engine takes a path of at most 512 bytes with its journal's suffix,
// far less than the system does. A database whose path (made absolute)
// comes near that is opened through its folder, held open as long as the
// connection, by the short name /proc/self/fd/N/NAME: the journals the
// engine makes and opens beside the file by name go there too. Where the
// folder cannot be opened the path goes as it is (the engine's open then
// fails as it would).
constexpr size_t kEnginePathBytes = 256;

std::string engineName(const std::string& file, int& folder)
{
    folder = -1;
    if (ks::absolutePath(file).size() < kEnginePathBytes)
        return file;
    const size_t slash = file.rfind('/');
    const std::string in = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    folder = ks::openAboveStandard(in.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return file;
    return "/proc/self/fd/" + std::to_string(folder) + "/" + file.substr(slash + 1);
}

// Opens the connection object and keys it; the file itself is read later.
// `folder`: the descriptor the connection is to hold (engineName), or -1.
sqlite3* openHandle(const std::wstring& path, int flags, const std::wstring& password, int& folder)
{
    sqlite3* db = nullptr;
    const std::string name = engineName(fileSystemPath(path), folder);
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    const auto closeFolder = [&folder] {
        if (folder >= 0)
            ::close(folder);
        folder = -1;
    };
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        closeFolder();
        if ((rc & 0xFF) == SQLITE_NOMEM)
            throw std::bad_alloc();
        throw CDaoException(kDaoErrFileNotFound, L"Could not open file '" + path + L"'.");
    }
    const std::string key = toUtf8(password);
    if (!key.empty() && sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
        sqlite3_close_v2(db);
        closeFolder();
        throw CDaoException(kDaoErrGeneral, L"The database key could not be set.");
    }
    return db;
}

// Whether the file was left as a clean close leaves it: no journal beside
// it that holds changes a writer had not finished (it ended, or the
// system stopped, mid-way). An exclusive connection keeps its journal,
// zeroed, from its first commit to its close; one that ended without
// closing leaves it so, with nothing in it to roll back.
bool closedCleanly(const std::wstring& path)
{
    const std::string file = fileSystemPath(path);
    if (journalHoldsChanges(file + "-journal"))
        return false;
    // A write-ahead log (a file another program switched to it) holds
    // commits not yet in the file when it is longer than its header.
    struct stat st;
    constexpr off_t kWalHeaderBytes = 32;
    return !(::lstat((file + "-wal").c_str(), &st) == 0 && st.st_size > kWalHeaderBytes);
}

// The folder a database file lies in.
std::string folderOf(const std::wstring& path)
{
    const std::string file = fileSystemPath(path);
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// Openers of files of one folder take turns until the engine holds its
// lock. The engine derives the key from the password (a slow, deliberate
// computation) at its first read of the file, under a shared lock: an
// opener that wants the file exclusively meanwhile was refused, and the
// one deriving was refused in turn when it asked for its exclusive lock.
// Two programs that open, append and close, retrying when refused,
// refused each other nearly every time for as long as both ran. In turn,
// the first opener gets the file and the next one is refused at once
// while it is held. The turn is a flock of the folder: a descriptor of
// the database file itself must not be closed while the engine holds its
// record locks (closing any descriptor of a file drops them all), and the
// folder needs no file of its own. Threads of one process wait for each
// other as well. Where the folder cannot be locked, or another holds it
// far longer than an open takes, the opener goes on without its turn.
// Unlike the locks that wait through ks::waitForFlock, a turn only orders
// openers (the engine's record locks guard the data), so it polls and
// gives up after 30 s rather than wait for ever on an opener that hangs.
class OpeningTurn {
public:
    explicit OpeningTurn(const std::wstring& path)
    {
        const std::string folder = folderOf(path);
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        for (int waited = 0; ::flock(m_fd, LOCK_EX | LOCK_NB) != 0; ++waited) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited == kMaxWaits) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            ::usleep(kWaitMicroseconds);
        }
    }
    ~OpeningTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpeningTurn(const OpeningTurn&) = delete;
    OpeningTurn& operator=(const OpeningTurn&) = delete;

private:
    // 30 s in steps of 2 ms: several openers' keys, on a slow machine.
    static constexpr int kWaitMicroseconds = 2000;
    static constexpr int kMaxWaits = 15000;
    int m_fd = -1;
};

}  // namespace

std::unique_ptr<Connection> Connection::create(const std::wstring& path, const std::wstring& password)
{
    struct stat st;
    if (fileStatus(nativePath(path), st) &&
        !(S_ISREG(st.st_mode) && st.st_size == 0 && madeHere(fileSystemPath(path))))
        throw CDaoException(kDaoErrAlreadyExists, L"Database '" + path + L"' already exists.");
    std::unique_ptr<Connection> c;
    try {
        int folder = -1;
        sqlite3* db = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, password, folder);
        c.reset(new Connection(db, path, folder));
        // Writing the header makes the (keyed) file; the exclusive lock is
        // then held until the connection closes.
        c->exec("PRAGMA locking_mode=EXCLUSIVE");
        c->m_exclusive = true;
        c->exec("BEGIN EXCLUSIVE");
        c->m_locked = true;
        c->exec("PRAGMA user_version=0");
        c->exec("COMMIT");
        c->m_checked = true;
    } catch (...) {
        // An empty or partial file would later be taken for a database.
        c.reset();
        removeDatabaseFiles(path);
        throw;
    }
    return c;
}

std::unique_ptr<Connection> Connection::open(const std::wstring& path, const std::wstring& password, bool exclusive,
                                             bool readOnly)
{
    struct stat st;
    if (!fileStatus(nativePath(path), st) || !S_ISREG(st.st_mode))
        throw CDaoException(kDaoErrFileNotFound, L"Could not find file '" + path + L"'.");
    // The engine would take an empty file for a new, empty database.
    if (st.st_size == 0)
        throw CDaoException(kDaoErrFormat, L"Unrecognized database format '" + path + L"'.");
    // A writer keeps its journal beside the file: a user who may not make
    // files in its folder would get an open database whose every append
    // fails.
    if (!readOnly) {
        const std::string folder = folderOf(path);
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
            throw CDaoException(kDaoErrNoWrite, L"Cannot write to the folder of '" + path +
                                                    L"' (permission denied): the database cannot be opened for "
                                                    L"writing.");
    }
    // Held until the engine holds its lock (the key derived) and the file
    // is checked.
    OpeningTurn turn(path);
    // Before the engine's first read, which rolls back what a journal
    // holds and leaves the journal zeroed.
    const bool clean = closedCleanly(path);
    int folder = -1;
    sqlite3* db = openHandle(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, password, folder);
    std::unique_ptr<Connection> c(new Connection(db, path, folder));
    if (exclusive) {
        // Read-only, the lock taken by the first read is kept: other
        // readers may still open the file, no writer can.
        c->exec("PRAGMA locking_mode=EXCLUSIVE");
        c->m_exclusive = true;
        c->exec(readOnly ? "BEGIN" : "BEGIN EXCLUSIVE");
        c->m_locked = !readOnly;
    } else {
        c->exec("BEGIN");
    }
    // The first page read checks the key; every page the header counts
    // must be in the file (a file cut short is refused). Every page is
    // read and checked where that can find something at a price bounded
    // by the size: a file no larger than kWholeCheckBytes, and a file not
    // closed cleanly (a journal beside it held changes to roll back: a
    // writer ended, or the system stopped, mid-way). Elsewhere a damaged
    // page is found when it is read.
    const int64_t pages = c->pragmaNumber("page_count");
    const int64_t pageSize = c->pragmaNumber("page_size");
    // Sized again: the first read rolled back what a journal left.
    if (!fileStatus(nativePath(path), st) || pageSize <= 0 || pages <= 0 ||
        static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) {
        c->m_metError = true;
        throw CDaoException(kDaoErrFormat, L"Unrecognized database format '" + path + L"' (damaged).");
    }
    if (st.st_size <= kWholeCheckBytes || !clean) {
        int rc;
        Statement check(c->m_db, "PRAGMA quick_check", rc);
        if (rc != SQLITE_OK)
            c->fail(rc, "PRAGMA quick_check");
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW)
            c->fail(rc, "PRAGMA quick_check");
        const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
        if (!verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok") {
            c->m_metError = true;
            throw CDaoException(kDaoErrFormat, L"Unrecognized database format '" + path + L"' (damaged).");
        }
    }
    c->exec("COMMIT");
    c->m_checked = true;
    return c;
}

int64_t Connection::pragmaNumber(const char* name)
{
    const std::string sql = std::string("PRAGMA ") + name;
    int rc;
    Statement s(m_db, sql, rc);
    if (rc != SQLITE_OK)
        fail(rc, sql.c_str());
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        fail(rc, sql.c_str());
    return sqlite3_column_int64(s.get(), 0);
}

std::vector<std::wstring> Connection::tableNames()
{
    int rc;
    Statement s(m_db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid", rc);
    if (rc != SQLITE_OK)
        fail(rc, "tables");
    std::vector<std::wstring> names;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        names.push_back(fromUtf8(text, text ? static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)) : 0));
    }
    if (rc != SQLITE_DONE)
        fail(rc, "tables");
    return names;
}

std::vector<std::wstring> Connection::columnNames(const std::wstring& table)
{
    int rc;
    Statement s(m_db, "PRAGMA table_info(" + quoted(table) + ")", rc);
    if (rc != SQLITE_OK)
        fail(rc, "columns");
    std::vector<std::wstring> names;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
        names.push_back(fromUtf8(text, text ? static_cast<size_t>(sqlite3_column_bytes(s.get(), 1)) : 0));
    }
    if (rc != SQLITE_DONE)
        fail(rc, "columns");
    if (names.empty())
        throw CDaoException(kDaoErrTableNotFound, L"The table '" + table + L"' does not exist.");
    return names;
}

void Connection::createTable(const std::wstring& table, const std::vector<FieldDef>& fields)
{
    if (fields.empty())
        throw CDaoException(kDaoErrGeneral, L"The table '" + table + L"' has no fields.");
    std::string sql = "CREATE TABLE " + quoted(table) + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        if (i)
            sql += ", ";
        sql += quoted(f.name);
        if (f.type == 8) {
            // An automation date: days since 30 December 1899.
            sql += " REAL";
        } else if (f.type == 10) {
            // Text fields hold at most their size in characters.
            sql += " TEXT CHECK (length(" + quoted(f.name) + ") <= " + std::to_string(f.size) + ")";
        } else {
            throw CDaoException(kDaoErrGeneral, L"The field '" + f.name + L"' has a type the engine does not keep.");
        }
    }
    sql += ")";
    exec(sql.c_str());
}

std::vector<int64_t> Connection::rowIds(const std::wstring& table, int64_t last)
{
    int rc;
    Statement s(m_db, "SELECT rowid FROM " + quoted(table) + " WHERE rowid <= ? ORDER BY rowid", rc);
    if (rc != SQLITE_OK)
        fail(rc, "rows");
    sqlite3_bind_int64(s.get(), 1, last);
    std::vector<int64_t> ids;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE)
        fail(rc, "rows");
    return ids;
}

// Changes whenever another connection (of this process or another) has
// changed the file; this connection's own changes leave it.
int64_t Connection::dataVersion()
{
    int rc;
    Statement s(m_db, "PRAGMA data_version", rc);
    if (rc != SQLITE_OK)
        fail(rc, "data version");
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        fail(rc, "data version");
    return sqlite3_column_int64(s.get(), 0);
}

void Connection::checkVersion()
{
    const int64_t version = dataVersion();
    if (version != m_knownVersion) {
        m_known.clear();
        m_knownVersion = version;
    }
}

bool Connection::knownRows(const std::wstring& table, Rows& out)
{
    checkVersion();
    for (const KnownRows& k : m_known) {
        if (k.table == table) {
            out = k.rows;
            return true;
        }
    }
    return false;
}

bool Connection::bounds(const std::wstring& table, int64_t& first, int64_t& last)
{
    // Each a walk down one edge of the b-tree.
    StatementUse s(prepared("SELECT (SELECT min(rowid) FROM " + quoted(table) + "), (SELECT max(rowid) FROM " +
                            quoted(table) + ")"));
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        fail(rc, "bounds");
    if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL)
        return false;
    first = sqlite3_column_int64(s.get(), 0);
    last = sqlite3_column_int64(s.get(), 1);
    return true;
}

namespace {

// Rows from `first` to `last` are dense when there are exactly as many
// as their ids span (unsigned: ids far apart must not overflow).
bool spans(int64_t first, int64_t last, int64_t count)
{
    return static_cast<uint64_t>(last) - static_cast<uint64_t>(first) == static_cast<uint64_t>(count - 1);
}

}  // namespace

Connection::Rows Connection::rowsThrough(const std::wstring& table, int64_t last)
{
    Rows known;
    int64_t first = 0, end = 0;
    if (knownRows(table, known) && known.dense && known.count > 0 && last >= known.first &&
        static_cast<uint64_t>(last) - static_cast<uint64_t>(known.first) < static_cast<uint64_t>(known.count)) {
        // A part of a dense run is dense.
        Rows r;
        r.first = known.first;
        r.count = static_cast<int64_t>(static_cast<uint64_t>(last) - static_cast<uint64_t>(known.first)) + 1;
        return r;
    }
    if (!bounds(table, first, end) || end == last)
        return rows(table);
    int rc;
    Statement s(m_db, "SELECT count(*), min(rowid) FROM " + quoted(table) + " WHERE rowid <= ?", rc);
    if (rc != SQLITE_OK)
        fail(rc, "count");
    sqlite3_bind_int64(s.get(), 1, last);
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        fail(rc, "count");
    Rows r;
    r.count = sqlite3_column_int64(s.get(), 0);
    if (r.count > 0) {
        r.first = sqlite3_column_int64(s.get(), 1);
        r.dense = spans(r.first, last, r.count);
    }
    return r;
}

Connection::Rows Connection::rows(const std::wstring& table)
{
    Rows r;
    if (knownRows(table, r))
        return r;
    // Once per table and connection (and after another connection changed
    // the file): a pass over the table's pages.
    int rc;
    Statement s(m_db, "SELECT count(*), min(rowid), max(rowid) FROM " + quoted(table), rc);
    if (rc != SQLITE_OK)
        fail(rc, "count");
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW)
        fail(rc, "count");
    r.count = sqlite3_column_int64(s.get(), 0);
    if (r.count > 0) {
        r.first = sqlite3_column_int64(s.get(), 1);
        r.dense = spans(r.first, sqlite3_column_int64(s.get(), 2), r.count);
    }
    m_known.push_back(KnownRows{table, r});
    return r;
}

LONG Connection::count(const std::wstring& table)
{
    return static_cast<LONG>(rows(table).count);
}

std::vector<FieldValue> Connection::fetch(const std::wstring& table, const std::vector<std::wstring>& columns,
                                          int64_t rowId)
{
    std::vector<FieldValue> values;
    if (!fetch(reader(table, columns, {}), rowId, values))
        throw CDaoException(kDaoErrNoCurrentRecord, L"No current record.");
    return values;
}

Connection::Reader Connection::reader(const std::wstring& table, const std::vector<std::wstring>& columns,
                                      std::vector<bool> asText)
{
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i)
        names += (i ? ", " : "") + quoted(columns[i]);
    Reader r;
    r.asText = std::move(asText);
    prepared("SELECT " + names + " FROM " + quoted(table) + " WHERE rowid = ?", &r.byId);
    prepared("SELECT rowid" + std::string(names.empty() ? "" : ", ") + names + " FROM " + quoted(table) +
                 " WHERE rowid >= ? ORDER BY rowid LIMIT ?",
             &r.from);
    return r;
}

namespace {

// The values of the statement's row from column `first` on. A column read
// as text takes a number as the engine's text of it (as a column without
// a declared type keeps it), not as an empty text.
void readValues(sqlite3_stmt* s, int first, const std::vector<bool>& asText, std::vector<FieldValue>& values)
{
    const int count = sqlite3_column_count(s) - first;
    values.resize(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const int col = first + static_cast<int>(i);
        values[i].kind = FieldValue::Null;
        values[i].text.clear();
        const int type = sqlite3_column_type(s, col);
        if (type == SQLITE_NULL)
            continue;
        if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && !(i < asText.size() && asText[i])) {
            values[i].kind = FieldValue::Date;
            values[i].date = sqlite3_column_double(s, col);
            continue;
        }
        values[i].kind = FieldValue::Text;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        fromUtf8(text, text ? static_cast<size_t>(sqlite3_column_bytes(s, col)) : 0, values[i].text);
    }
}

}  // namespace

bool Connection::fetch(const Reader& reader, int64_t rowId, std::vector<FieldValue>& values)
{
    StatementUse s(m_statements.at(reader.byId).second);
    sqlite3_bind_int64(s.get(), 1, rowId);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        fail(rc, "read");
    readValues(s.get(), 0, reader.asText, values);
    return true;
}

void Connection::fetchFrom(const Reader& reader, int64_t rowId, size_t count, std::vector<int64_t>& ids,
                           std::vector<std::vector<FieldValue>>& rows)
{
    StatementUse s(m_statements.at(reader.from).second);
    sqlite3_bind_int64(s.get(), 1, rowId);
    sqlite3_bind_int64(s.get(), 2, static_cast<sqlite3_int64>(count));
    ids.clear();
    if (rows.size() < count)
        rows.resize(count);
    int rc = SQLITE_DONE;
    while (ids.size() < count && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        readValues(s.get(), 1, reader.asText, rows[ids.size()]);
        ids.push_back(sqlite3_column_int64(s.get(), 0));
    }
    if (ids.size() < count && rc != SQLITE_DONE)
        fail(rc, "read");
}

// Whether the row `id` holds exactly `values`; false also when it cannot
// be read.
bool Connection::holdsRow(const std::wstring& table, const std::vector<std::wstring>& columns,
                          const std::vector<FieldValue>& values, int64_t id)
{
    std::string sql = "SELECT 1 FROM " + quoted(table) + " WHERE rowid = ?";
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        sql += " AND " + quoted(columns[i]) + " IS ?";
    int rc;
    Statement s(m_db, sql, rc);
    if (rc != SQLITE_OK)
        return false;
    sqlite3_bind_int64(s.get(), 1, id);
    std::vector<std::string> texts(values.size());
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        const int param = static_cast<int>(i) + 2;
        const FieldValue& v = values[i];
        if (v.kind == FieldValue::Date) {
            sqlite3_bind_double(s.get(), param, v.date);
        } else if (v.kind == FieldValue::Text) {
            texts[i] = toUtf8(v.text);
            sqlite3_bind_text(s.get(), param, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(s.get(), param);
        }
    }
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

int64_t Connection::insert(const std::wstring& table, const std::vector<std::wstring>& columns,
                           const std::vector<FieldValue>& values)
{
    // The statement of the last append is found again without its text
    // (a merge appends row after row to the same columns).
    if (m_insertIndex >= m_statements.size() || table != m_insertTable || columns != m_insertColumns) {
        std::string sql = "INSERT INTO " + quoted(table) + " (";
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + quoted(columns[i]);
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        size_t index = 0;
        prepared(sql, &index);
        m_insertTable = table;
        m_insertColumns = columns;
        m_insertIndex = index;
    }
    StatementUse s(m_statements[m_insertIndex].second);
    // Columns without a value are null, not the last append's.
    sqlite3_clear_bindings(s.get());
    int rc;
    std::vector<std::string> texts(values.size());
    for (size_t i = 0; i < values.size() && i < columns.size(); ++i) {
        const int param = static_cast<int>(i) + 1;
        const FieldValue& v = values[i];
        if (v.kind == FieldValue::Date) {
            rc = sqlite3_bind_double(s.get(), param, v.date);
        } else if (v.kind == FieldValue::Text) {
            texts[i] = toUtf8(v.text);
            rc = sqlite3_bind_text(s.get(), param, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(s.get(), param);
        }
        if (rc != SQLITE_OK)
            fail(rc, "append");
    }
    const int64_t idBefore = sqlite3_last_insert_rowid(m_db);
    const bool ownTransaction = sqlite3_get_autocommit(m_db) != 0;
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE && !ownTransaction)
        fail(rc, "append");
    if (rc != SQLITE_DONE) {
        // A commit can fail after the new pages were written and synced
        // (the journal's last sync): the record is then in the file, and
        // an answer of failure would have the caller write it twice.
        const std::string reason = sqlite3_errmsg(m_db);
        sqlite3_reset(s.get());
        const int64_t id = sqlite3_last_insert_rowid(m_db);
        if (id == idBefore || !holdsRow(table, columns, values, id))
            fail(rc, "append");
        m_metError = true;
        say(m_path, L"the record was stored, but the engine failed after writing it (" + fromUtf8(reason) + L")");
    }
    const int64_t id = sqlite3_last_insert_rowid(m_db);
    ++m_appends;
    // The rows known of the table follow; an id that leaves a gap, or the
    // table known under a name in another case (the engine takes either),
    // is read again when next asked for.
    for (size_t i = m_known.size(); i-- > 0;) {
        Rows& r = m_known[i].rows;
        const bool follows = m_known[i].table == table && r.dense &&
                             (r.count == 0 || static_cast<uint64_t>(id) - static_cast<uint64_t>(r.first) ==
                                                  static_cast<uint64_t>(r.count));
        if (follows) {
            if (r.count == 0)
                r.first = id;
            ++r.count;
        } else if (ks::equalNoCase(m_known[i].table, table)) {
            m_known.erase(m_known.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    return id;
}

void Connection::begin()
{
    exec("BEGIN IMMEDIATE");
}

void Connection::commit()
{
    try {
        exec("COMMIT");
    } catch (...) {
        // The engine may have ended the transaction itself; what the file
        // holds now is read again.
        forgetRows();
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Connection::rollback() noexcept
{
    forgetRows();
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::forgetRows() noexcept
{
    m_known.clear();
    // Rows read ahead after this connection's own appends are read again.
    ++m_appends;
}

void say(const std::wstring& path, const std::wstring& text)
{
    std::fprintf(stderr, "Aldoven: %s: %s\n", fileSystemPath(path).c_str(), toUtf8(text).c_str());
}

}  // namespace aldoven

extern "C" void aldoven_testhook_setBeforeMove(void (*hook)(const wchar_t* building))
{
    aldoven::testhook::g_beforeMove = hook;
}
