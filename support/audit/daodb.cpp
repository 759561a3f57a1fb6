#include "daodb.h"

#include "daoengine.h"
#include "daotabledef.h"
#include "ksfiles.h"

#include <algorithm>
#include <cwctype>

IMPLEMENT_DYNAMIC(CDaoDatabase, CObject)
IMPLEMENT_DYNAMIC(CDaoRecordset, CObject)

namespace {

std::wstring str(LPCWSTR s)
{
    return s ? std::wstring(s) : std::wstring();
}

std::wstring str(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// The value of "pwd=" in a connect or locale string of ';'-separated
// parts (the key compared without regard to case).
std::wstring passwordOf(LPCWSTR connect)
{
    const std::wstring text = str(connect);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring part = text.substr(start, end - start);
        if (part.size() >= 4 && ks::equalNoCase(part.substr(0, 4), L"pwd="))
            return part.substr(4);
        start = end + 1;
    }
    return std::wstring();
}

// "[Name]" or "Name" gives Name.
std::wstring unbracketed(std::wstring name)
{
    const auto notSpace = [](wchar_t c) { return !std::iswspace(c); };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    if (name.size() >= 2 && name.front() == L'[' && name.back() == L']')
        name = name.substr(1, name.size() - 2);
    return name;
}

CDaoException notOpen()
{
    return CDaoException(kDaoErrNotOpen, L"Operation is not allowed when the object is closed.");
}

}  // namespace

// ---------------------------------------------------------------- database

CDaoDatabase::CDaoDatabase() = default;

CDaoDatabase::~CDaoDatabase()
{
    Close();
    // Record sets that outlive the database no longer point at it.
    for (CDaoRecordset* set : std::vector<CDaoRecordset*>(m_recordsets))
        set->detachDatabase();
}

void CDaoDatabase::Create(LPCWSTR lpszName, LPCWSTR lpszLocale, int dwOptions)
{
    if (IsOpen())
        Close();
    // Every file of this engine is encrypted; dbEncrypt is the only form.
    (void)dwOptions;
    m_connection = aldoven::Connection::create(str(lpszName), passwordOf(lpszLocale));
}

void CDaoDatabase::Open(LPCWSTR lpszName, BOOL bExclusive, BOOL bReadOnly, LPCWSTR lpszConnect)
{
    if (IsOpen())
        Close();
    m_connection = aldoven::Connection::open(str(lpszName), passwordOf(lpszConnect), bExclusive, bReadOnly);
}

void CDaoDatabase::Close()
{
    for (CDaoRecordset* set : std::vector<CDaoRecordset*>(m_recordsets)) {
        if (set->IsOpen())
            set->Close();
    }
    m_connection.reset();
}

BOOL CDaoDatabase::IsOpen() const
{
    return m_connection != nullptr;
}

aldoven::Connection& CDaoDatabase::openConnection()
{
    if (!m_connection)
        throw notOpen();
    return *m_connection;
}

CString CDaoDatabase::GetName()
{
    return CString(openConnection().path().c_str());
}

short CDaoDatabase::GetTableDefCount()
{
    return static_cast<short>(openConnection().tableNames().size());
}

void CDaoDatabase::GetTableDefInfo(int nIndex, CDaoTableDefInfo& tabledefinfo, DWORD)
{
    const std::vector<std::wstring> names = openConnection().tableNames();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= names.size())
        throw CDaoException(kDaoErrNotFound, L"Item not found in this collection.");
    tabledefinfo.m_strName = CString(names[static_cast<size_t>(nIndex)].c_str());
    tabledefinfo.m_lAttributes = 0;
}

// ---------------------------------------------------------------- table definition

CDaoTableDef::CDaoTableDef(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase) {}

CDaoTableDef::~CDaoTableDef() = default;

void CDaoTableDef::Create(LPCWSTR lpszName, LONG)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        throw notOpen();
    m_name = str(lpszName);
    m_fields.clear();
    m_bOpen = true;
}

void CDaoTableDef::CreateField(LPCWSTR lpszName, short nType, LONG lSize, LONG)
{
    if (!m_bOpen)
        throw notOpen();
    m_fields.push_back(aldoven::FieldDef{str(lpszName), nType, lSize});
}

void CDaoTableDef::Append()
{
    if (!m_bOpen || !m_pDatabase || !m_pDatabase->connection())
        throw notOpen();
    m_pDatabase->connection()->createTable(m_name, m_fields);
}

void CDaoTableDef::Close()
{
    m_bOpen = false;
    m_fields.clear();
}

// ---------------------------------------------------------------- field exchange

CDaoFieldExchange::CDaoFieldExchange() = default;
CDaoFieldExchange::~CDaoFieldExchange() = default;

void CDaoFieldExchange::SetFieldType(UINT nFieldType)
{
    m_nFieldType = nFieldType;
}

void DFX_DateTime(CDaoFieldExchange* pFX, LPCWSTR lpszName, COleDateTime& value, DWORD)
{
    if (!pFX || pFX->m_nFieldType != CDaoFieldExchange::outputColumn)
        return;
    CDaoFieldExchange::Binding b;
    b.column = unbracketed(str(lpszName));
    b.date = &value;
    pFX->m_bindings.push_back(b);
}

void DFX_Text(CDaoFieldExchange* pFX, LPCWSTR lpszName, CString& value, int nPreAllocSize, DWORD)
{
    if (!pFX || pFX->m_nFieldType != CDaoFieldExchange::outputColumn)
        return;
    CDaoFieldExchange::Binding b;
    b.column = unbracketed(str(lpszName));
    b.text = &value;
    b.size = nPreAllocSize;
    pFX->m_bindings.push_back(b);
}

// ---------------------------------------------------------------- record set

struct CDaoRecordset::State {
    int type = dbOpenDynaset;
    std::wstring table;
    std::vector<CDaoFieldExchange::Binding> bindings;
    std::vector<std::wstring> columns;
    // The records of the set: `dense` rows of ids first, first + 1, ...
    // (a table whose ids have no gap), then the ids in `keys` (every row
    // of a table with gaps; the rows added through the set).
    int64_t first = 1;
    ptrdiff_t dense = 0;
    std::vector<int64_t> keys;
    // Until a count or a place out of a walk's reach is asked for, the
    // rows there at Open are known only by their first and last id
    // (counting them reads every page of the table): `counted` is false,
    // and the rows added through the set wait in `added`. A walk forward
    // needs no count: while the ids first, first + 1, ..., first + n are
    // all there (nothing lies between them), they are the first n + 1
    // records, so a step reads the next id and, where it is there, goes
    // on (`verified` is the last place so found); reaching the last id
    // counts the rows.
    bool counted = true;
    int64_t last = 0;
    ptrdiff_t verified = 0;
    std::vector<int64_t> added;
    // The connection's reader of the bound columns, once made.
    bool haveReader = false;
    aldoven::Connection::Reader reader;
    // The values of the record read last (its storage kept for the next),
    // its id, and the connection's appends when it was read.
    std::vector<aldoven::FieldValue> values;
    bool haveValues = false;
    int64_t valuesKey = 0;
    uint64_t valuesAppends = 0;
    // A walk forward reads ahead, as the engine steps through the table,
    // on a connection no other can change: the rows from the id after the
    // one read last (while this connection added none).
    bool haveLastKey = false;
    int64_t lastKey = 0;
    std::vector<int64_t> aheadIds;
    std::vector<std::vector<aldoven::FieldValue>> ahead;
    size_t aheadNext = 0;
    uint64_t aheadAppends = 0;
    // Index of the current record; -1 is BOF, size() is EOF.
    ptrdiff_t position = 0;
    bool adding = false;
    ptrdiff_t positionBeforeAdd = 0;

    // Needs `counted`.
    ptrdiff_t size() const { return dense + static_cast<ptrdiff_t>(keys.size()); }
    bool empty() const { return counted ? size() == 0 : false; }
    // Whether the place is a record's without counting.
    bool reached(ptrdiff_t i) const { return !counted && i >= 0 && i <= verified; }
    // Needs `counted`, or reached(i).
    int64_t keyAt(ptrdiff_t i) const
    {
        if (!counted || i < dense)
            return first + i;
        return keys[static_cast<size_t>(i - dense)];
    }
    // Adds the id of a row added through the set.
    void add(int64_t key)
    {
        if (!counted) {
            added.push_back(key);
            return;
        }
        // Ids that go on from the first run on without a gap stay a run.
        const bool follows =
            static_cast<uint64_t>(key) - static_cast<uint64_t>(first) == static_cast<uint64_t>(dense);
        if (keys.empty() && (dense == 0 || follows)) {
            if (dense == 0)
                first = key;
            ++dense;
        } else {
            keys.push_back(key);
        }
    }
    // Counts the rows there at Open (once).
    void count(aldoven::Connection& connection)
    {
        if (counted)
            return;
        const aldoven::Connection::Rows rows = connection.rowsThrough(table, last);
        if (rows.dense) {
            settle(rows.first, static_cast<ptrdiff_t>(rows.count));
        } else {
            keys = connection.rowIds(table, last);
            settle(first, 0);
        }
    }
    // The rows there at Open are counted: `run` of them from `from` on
    // (then those in `keys`).
    void settle(int64_t from, ptrdiff_t run)
    {
        first = from;
        dense = run;
        counted = true;
        for (int64_t key : added)
            add(key);
        added.clear();
    }
};

CDaoRecordset::CDaoRecordset(CDaoDatabase* pDatabase) : m_pDatabase(pDatabase)
{
    if (m_pDatabase)
        m_pDatabase->m_recordsets.push_back(this);
}

CDaoRecordset::~CDaoRecordset()
{
    m_state.reset();
    if (m_pDatabase) {
        auto& sets = m_pDatabase->m_recordsets;
        sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
    }
}

void CDaoRecordset::detachDatabase()
{
    m_state.reset();
    m_pDatabase = nullptr;
}

CString CDaoRecordset::GetDefaultDBName()
{
    return CString();
}

CString CDaoRecordset::GetDefaultSQL()
{
    return CString();
}

void CDaoRecordset::DoFieldExchange(CDaoFieldExchange*) {}

void CDaoRecordset::Open(int nOpenType, LPCWSTR lpszSQL, int)
{
    if (IsOpen())
        Close();
    if (nOpenType == AFX_DAO_USE_DEFAULT_TYPE)
        nOpenType = m_nDefaultType;
    if (nOpenType != dbOpenTable && nOpenType != dbOpenDynaset && nOpenType != dbOpenSnapshot)
        throw CDaoException(kDaoErrGeneral, L"Invalid record-set type.");

    CDaoDatabase* db = m_pDatabase;
    if (!db) {
        // No database given: the record set opens its default file itself.
        if (!m_ownDatabase)
            m_ownDatabase = std::make_unique<CDaoDatabase>();
        if (!m_ownDatabase->IsOpen())
            m_ownDatabase->Open(GetDefaultDBName());
        db = m_ownDatabase.get();
    }
    aldoven::Connection& connection = db->openConnection();

    auto state = std::make_unique<State>();
    state->type = nOpenType;
    state->table = unbracketed(lpszSQL ? std::wstring(lpszSQL) : str(GetDefaultSQL()));
    if (state->table.empty())
        throw CDaoException(kDaoErrGeneral, L"No table was named for the record set.");

    CDaoFieldExchange fx;
    DoFieldExchange(&fx);
    state->bindings = fx.bindings();
    if (m_nFields != 0 && static_cast<size_t>(m_nFields) != state->bindings.size())
        throw CDaoException(kDaoErrGeneral, L"The record set binds a different number of fields than it declares.");

    const std::vector<std::wstring> columns = connection.columnNames(state->table);
    for (const CDaoFieldExchange::Binding& b : state->bindings) {
        if (std::find(columns.begin(), columns.end(), b.column) == columns.end())
            throw CDaoException(kDaoErrNotFound, L"Item not found in this collection: '" + b.column + L"'.");
        state->columns.push_back(b.column);
    }
    // A record is found by its place: only a table whose ids have gaps has
    // them all read. The rows are counted when that is first needed; the
    // first record (where the set opens) is the first id's.
    aldoven::Connection::Rows rows;
    if (connection.knownRows(state->table, rows)) {
        if (rows.dense) {
            state->first = rows.first;
            state->dense = static_cast<ptrdiff_t>(rows.count);
        } else {
            state->keys = connection.rowIds(state->table);
        }
    } else if (connection.bounds(state->table, state->first, state->last)) {
        state->counted = false;
    }
    state->position = 0;
    if (m_pDatabase && std::find(m_pDatabase->m_recordsets.begin(), m_pDatabase->m_recordsets.end(), this) ==
                           m_pDatabase->m_recordsets.end())
        m_pDatabase->m_recordsets.push_back(this);
    m_state = std::move(state);
    load();
}

void CDaoRecordset::Close()
{
    m_state.reset();
    if (m_ownDatabase)
        m_ownDatabase->Close();
}

BOOL CDaoRecordset::IsOpen() const
{
    return m_state != nullptr;
}

void CDaoRecordset::requireOpen() const
{
    if (!m_state)
        throw notOpen();
}

BOOL CDaoRecordset::IsBOF() const
{
    requireOpen();
    return m_state->empty() || m_state->position < 0;
}

BOOL CDaoRecordset::IsEOF() const
{
    requireOpen();
    // Places a walk reached are records.
    if (m_state->reached(m_state->position))
        return FALSE;
    return m_state->empty() || m_state->position >= counted();
}

aldoven::Connection& CDaoRecordset::connection() const
{
    CDaoDatabase* db = m_pDatabase ? m_pDatabase : m_ownDatabase.get();
    if (!db)
        throw notOpen();
    return db->openConnection();
}

ptrdiff_t CDaoRecordset::counted() const
{
    m_state->count(connection());
    return m_state->size();
}

LONG CDaoRecordset::GetRecordCount()
{
    requireOpen();
    if (m_state->type == dbOpenTable) {
        CDaoDatabase* db = m_pDatabase ? m_pDatabase : m_ownDatabase.get();
        return db->openConnection().count(m_state->table);
    }
    return static_cast<LONG>(counted());
}

void CDaoRecordset::clearFields()
{
    for (const CDaoFieldExchange::Binding& b : m_state->bindings) {
        if (b.date) {
            b.date->m_dt = 0.0;
            b.date->SetStatus(COleDateTime::null);
        } else if (b.text) {
            b.text->Empty();
        }
    }
}

// Reads the current record into the bound members (empties them at BOF
// or EOF).
void CDaoRecordset::load()
{
    const State& s = *m_state;
    if (s.position < 0 || (!s.reached(s.position) && s.position >= counted())) {
        clearFields();
        return;
    }
    if (!fetch(s.keyAt(s.position)))
        throw CDaoException(kDaoErrNoCurrentRecord, L"No current record.");
    assign();
}

// Reads the row `key` into the values; false when there is none.
bool CDaoRecordset::fetch(int64_t key)
{
    constexpr size_t kAhead = 64;
    State& s = *m_state;
    aldoven::Connection& c = reader();
    const bool next = s.haveLastKey && s.lastKey != INT64_MAX && key == s.lastKey + 1;
    s.lastKey = key;
    s.haveLastKey = true;
    s.haveValues = false;
    if (!next || !c.exclusive()) {
        if (!c.fetch(s.reader, key, s.values))
            return false;
    } else {
        if (s.aheadNext >= s.aheadIds.size() || s.aheadIds[s.aheadNext] != key || s.aheadAppends != c.appends()) {
            c.fetchFrom(s.reader, key, kAhead, s.aheadIds, s.ahead);
            s.aheadNext = 0;
            s.aheadAppends = c.appends();
        }
        if (s.aheadNext >= s.aheadIds.size() || s.aheadIds[s.aheadNext] != key)
            return false;
        std::swap(s.values, s.ahead[s.aheadNext++]);
    }
    s.haveValues = true;
    s.valuesKey = key;
    s.valuesAppends = c.appends();
    return true;
}

aldoven::Connection& CDaoRecordset::reader() const
{
    aldoven::Connection& c = connection();
    if (!m_state->haveReader) {
        std::vector<bool> asText;
        for (const CDaoFieldExchange::Binding& b : m_state->bindings)
            asText.push_back(b.text != nullptr);
        m_state->reader = c.reader(m_state->table, m_state->columns, std::move(asText));
        m_state->haveReader = true;
    }
    return c;
}

// A step of a walk forward past the places reached, without a count: the
// next id is read; where it is there, it is the record at `target` (and
// the values are read). False where it is not (a gap: the rows are then
// counted).
bool CDaoRecordset::step(ptrdiff_t target)
{
    State& s = *m_state;
    if (s.counted || target != s.verified + 1 ||
        static_cast<uint64_t>(s.last) - static_cast<uint64_t>(s.first) < static_cast<uint64_t>(target))
        return false;
    const int64_t key = static_cast<int64_t>(static_cast<uint64_t>(s.first) + static_cast<uint64_t>(target));
    if (!fetch(key))
        return false;
    s.verified = target;
    // Every id from the first to the last is there.
    if (key == s.last)
        s.settle(s.first, target + 1);
    return true;
}

// Puts the values read into the bound members.
void CDaoRecordset::assign()
{
    const State& s = *m_state;
    const std::vector<aldoven::FieldValue>& values = s.values;
    for (size_t i = 0; i < s.bindings.size(); ++i) {
        const CDaoFieldExchange::Binding& b = s.bindings[i];
        const aldoven::FieldValue& v = values[i];
        if (b.date) {
            if (v.kind == aldoven::FieldValue::Date) {
                *b.date = COleDateTime(v.date);
            } else {
                b.date->m_dt = 0.0;
                b.date->SetStatus(COleDateTime::null);
            }
        } else if (b.text) {
            // Whole: a text may hold a NUL.
            *b.text = v.kind == aldoven::FieldValue::Text ? CString(v.text) : CString();
        }
    }
}

void CDaoRecordset::Move(LONG lRows)
{
    requireOpen();
    if (IsBOF() || IsEOF())
        throw CDaoException(kDaoErrNoCurrentRecord, L"No current record.");
    ptrdiff_t target = m_state->position + static_cast<ptrdiff_t>(lRows);
    m_state->adding = false;
    if (target > 0 && step(target)) {
        m_state->position = target;
        assign();
        return;
    }
    // Only a place out of a walk's reach needs the count.
    if (target < 0)
        target = -1;
    else if (!m_state->reached(target) && target > counted())
        target = counted();
    m_state->position = target;
    load();
}

void CDaoRecordset::MoveNext()
{
    Move(1);
}

void CDaoRecordset::MovePrev()
{
    Move(-1);
}

void CDaoRecordset::MoveFirst()
{
    requireOpen();
    if (m_state->empty())
        throw CDaoException(kDaoErrNoCurrentRecord, L"No current record.");
    m_state->adding = false;
    m_state->position = 0;
    load();
}

void CDaoRecordset::MoveLast()
{
    requireOpen();
    if (m_state->empty())
        throw CDaoException(kDaoErrNoCurrentRecord, L"No current record.");
    m_state->adding = false;
    m_state->position = counted() - 1;
    load();
}

void CDaoRecordset::AddNew()
{
    requireOpen();
    if (m_state->type == dbOpenSnapshot)
        throw CDaoException(kDaoErrNotUpdatable, L"Database or object is read-only.");
    m_state->adding = true;
    m_state->positionBeforeAdd = m_state->position;
    clearFields();
}

void CDaoRecordset::Update()
{
    requireOpen();
    State& s = *m_state;
    if (!s.adding)
        throw CDaoException(kDaoErrNotUpdatable, L"Update without AddNew.");
    std::vector<aldoven::FieldValue> values(s.bindings.size());
    for (size_t i = 0; i < s.bindings.size(); ++i) {
        const CDaoFieldExchange::Binding& b = s.bindings[i];
        if (b.date) {
            if (b.date->GetStatus() == COleDateTime::valid) {
                values[i].kind = aldoven::FieldValue::Date;
                values[i].date = b.date->m_dt;
            }
        } else if (b.text) {
            values[i].kind = aldoven::FieldValue::Text;
            values[i].text = str(*b.text);
        }
    }
    // Whether the set stood at its end (past its last record) before.
    const bool wasAtEnd =
        s.positionBeforeAdd >= 0 && !s.reached(s.positionBeforeAdd) && s.positionBeforeAdd >= counted();
    aldoven::Connection& c = connection();
    const int64_t key = c.insert(s.table, s.columns, values);
    // A failed append keeps the new record for another try or a cancel.
    s.add(key);
    s.adding = false;
    s.position = wasAtEnd ? counted() : s.positionBeforeAdd;
    // The record current before the append is shown again. Its values,
    // read before, still hold where this append is all that happened since
    // and no other connection can change the file (rows are only ever
    // added): a merge appends row after row with the first record current.
    if (s.haveValues && c.exclusive() && s.valuesAppends + 1 == c.appends() && s.position >= 0 &&
        (s.reached(s.position) || s.position < counted()) && s.keyAt(s.position) == s.valuesKey) {
        s.valuesAppends = c.appends();
        assign();
        return;
    }
    load();
}

void CDaoRecordset::CancelUpdate()
{
    requireOpen();
    if (!m_state->adding)
        return;
    m_state->adding = false;
    m_state->position = m_state->positionBeforeAdd;
    load();
}
