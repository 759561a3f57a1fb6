#include "audittest.h"
#include "daoengine.h"
#include "enginefiles.h"
#include "ksfailcall.h"
#include "ksfiles.h"
#include "ksotheruser.h"
#include "ksreplacingfile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

using namespace audittest;
namespace fs = std::filesystem;

namespace {

class Database : public AuditTest {
protected:
    // A new file of the given type holding `records` records.
    void makeAudit(const std::string& name, int records)
    {
        CqelDatabase db;
        ASSERT_TRUE(db.openDatabase(wfile(name), eAuditTable, true));
        for (int i = 0; i < records; ++i) {
            const CString n(widen(std::to_string(i)).c_str());
            ASSERT_TRUE(db.AppendAuditRecord(L"uid" + n, L"user" + n, L"pc" + n, L"event" + n, L"resp" + n,
                                             L"msg" + n, L"ctx" + n, L"app" + n));
        }
    }
    void makeHistory(const std::string& name, int records)
    {
        CqelDatabase db;
        ASSERT_TRUE(db.openDatabase(wfile(name), eHistoryTable, true));
        for (int i = 0; i < records; ++i) {
            const CString n(widen(std::to_string(i)).c_str());
            ASSERT_TRUE(db.AppendHistoryRecordLight(L"ct" + n, L"or" + n, L"nr" + n, L"item" + n, L"ov" + n,
                                                    L"nv" + n, L"d1" + n, L"d2" + n, L"d3" + n, L"d4" + n,
                                                    L"d5" + n));
        }
    }
    bool isOpen(CqelDatabase& db) { return db.GetDaoDatabase() && db.GetDaoDatabase()->IsOpen(); }
};

TEST_F(Database, CreatesMissingFileWithExtensionAndLeavesItOpen)
{
    CqelDatabase db;
    EXPECT_TRUE(db.GetFixUpFileName());
    EXPECT_FALSE(isOpen(db));
    ASSERT_TRUE(db.openDatabase(wfile("audit"), eAuditTable, true));
    EXPECT_EQ(narrow(db.GetDatabaseFilename()), file("audit.mdb"));
    EXPECT_TRUE(fs::exists(file("audit.mdb")));
    EXPECT_FALSE(fs::exists(file("audit")));
    EXPECT_TRUE(isOpen(db));
    EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
    EXPECT_EQ(db.GetNumberOfRecords(), 0);
    EXPECT_TRUE(messages().empty());

    CqelDatabase history(wfile("history.mdb"), eHistoryTable);
    EXPECT_TRUE(isOpen(history));
    EXPECT_EQ(history.GetTypeOfDatabase(), eHistoryTable);
}

TEST_F(Database, ResolvesNamesByFixUpFlag)
{
    struct Case {
        std::string given;
        bool fixUp;
        std::string resolved;
    };
    const Case cases[] = {
        {"a.MDB", true, "a.MDB"},         {"b.txt", true, "b.mdb"},       {"c.txt", false, "c.txt"},
        {"d", true, "d.mdb"},             {"e.", true, "e.mdb"},          {"f.tar.gz", true, "f.tar.mdb"},
        {"g.Mdb", true, "g.Mdb"},         {"h.mdbx", true, "h.mdb"},      {"sub.dir/i", true, "sub.dir/i.mdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        CqelDatabase db;
        db.SetFixUpFileName(c.fixUp);
        // A missing file without create: the name is resolved, nothing opens.
        EXPECT_FALSE(db.openDatabase(wfile(c.given), eAuditTable, false));
        EXPECT_EQ(narrow(db.GetDatabaseFilename()), file(c.resolved));
        EXPECT_FALSE(isOpen(db));
        EXPECT_EQ(db.GetFixUpFileName(), c.fixUp);
    }
    // Nothing was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(ks::test::tempDir()), fs::directory_iterator()), 3);
}

TEST_F(Database, BackslashesSeparateFolders)
{
    fs::create_directories(file("sub"));
    CqelDatabase db;
    const std::string given = ks::test::tempDir() + "\\sub\\x.y";
    ASSERT_TRUE(db.openDatabase(CString(widen(given).c_str()), eHistoryTable, true));
    EXPECT_EQ(narrow(db.GetDatabaseFilename()), ks::test::tempDir() + "\\sub\\x.mdb");
    EXPECT_TRUE(fs::exists(file("sub/x.mdb")));
}

TEST_F(Database, EmptyNameTakesFreshTemporaryName)
{
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(L"", eHistoryTable, true));
    const fs::path made = narrow(db.GetDatabaseFilename());
    EXPECT_EQ(made.parent_path(), fs::path(ks::test::tempDir()) / "tmp");
    EXPECT_EQ(made.filename().string().rfind("XCL", 0), 0u) << made;
    EXPECT_EQ(made.extension(), ".tmp");
    EXPECT_TRUE(fs::exists(made));
    EXPECT_FALSE(db.GetFixUpFileName());
    EXPECT_EQ(db.GetTypeOfDatabase(), eHistoryTable);

    // The flag stays cleared: a later name keeps its extension.
    ASSERT_TRUE(db.openDatabase(wfile("later.txt"), eAuditTable, true));
    EXPECT_EQ(narrow(db.GetDatabaseFilename()), file("later.txt"));
    EXPECT_FALSE(db.GetFixUpFileName());

    CqelDatabase other;
    ASSERT_TRUE(other.openDatabase(L"", eAuditTable, true));
    EXPECT_NE(other.GetDatabaseFilename(), CString(made.wstring().c_str()));
}

// A temporary database lies in the folder every user shares: it is its
// user's alone (0600, its journal too, whatever the umask allows) and
// goes when it is closed, by whichever way it is closed.
TEST_F(Database, ATemporaryDatabaseIsTheUsersAloneAndGoneWhenClosed)
{
    std::string why;
    if (!ks::test::canActAsOtherUsers(&why))
        GTEST_SKIP() << why;
    const ks::test::TestUser stranger{61011, 61011, {61011}};
    // The shared temporary folder, as the system's is.
    ASSERT_EQ(::chmod(ks::test::tempDir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file("tmp").c_str(), 01777), 0);
    const auto mayRead = [&](const std::string& path) {
        return ks::test::runAsUser(stranger, [&] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0)
                return errno == EACCES ? 1 : 2;
            ::close(fd);
            return 0;
        });
    };
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    enum Close { CloseIt, LastCopyGoes, OpenAnother, Delete };
    for (const Close how : {CloseIt, LastCopyGoes, OpenAnother, Delete}) {
        SCOPED_TRACE(how);
        const mode_t before = ::umask(0);
        auto db = std::make_unique<CqelDatabase>();
        const bool opened = db->openDatabase(L"", eAuditTable, true);
        ::umask(before);
        ASSERT_TRUE(opened);
        const std::string path = narrow(db->GetDatabaseFilename());
        // The write leaves the journal beside it while the file is open.
        ASSERT_TRUE(db->AppendAuditRecordLight(L"secret", L"", L"", L"", L""));
        const std::string journal = path + "-journal";
        ASSERT_TRUE(fs::exists(journal));
        for (const std::string& p : {path, journal}) {
            SCOPED_TRACE(p);
            EXPECT_EQ(mode(p), 0600);
            EXPECT_EQ(mayRead(p), 1);
        }
        EXPECT_EQ(db->GetNumberOfRecords(), 1);
        switch (how) {
        case CloseIt:
            db->closeDatabase();
            break;
        case LastCopyGoes: {
            CqelDatabase copy(*db);
            db.reset();
            EXPECT_TRUE(fs::exists(path));
            break;
        }
        case OpenAnother:
            EXPECT_TRUE(db->openDatabase(wfile("named"), eAuditTable, true));
            break;
        case Delete:
            EXPECT_EQ(db->DeleteDatabase(), 1);
            break;
        }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(journal));
        fs::remove(file("named"));
    }
    // Nothing else was left in the folder either.
    EXPECT_TRUE(fs::is_empty(file("tmp")));
}

// A user who may not write the file, or the folder its journal goes in,
// is refused at the open, not handed an open database whose every append
// fails; the file stays as it was.
TEST_F(Database, AUserWhoMayNotWriteIsRefusedAtTheOpen)
{
    std::string why;
    if (!ks::test::canActAsOtherUsers(&why))
        GTEST_SKIP() << why;
    const ks::test::TestUser stranger{61012, 61012, {61012}};
    ASSERT_EQ(::chmod(ks::test::tempDir().c_str(), 0755), 0);
    const std::string folder = file("shared");
    fs::create_directory(folder);
    const std::string path = folder + "/audit.mdb";
    {
        CqelDatabase db(CString(widen(path).c_str()), eAuditTable);
        ASSERT_TRUE(db.AppendAuditRecordLight(L"first", L"", L"", L"", L""));
    }
    enum Answer { Appended = 0, Refused = 1, OpenButAppendFailed = 2 };
    const struct {
        mode_t file, folder;
        Answer answer;
    } cases[] = {
        {0644, 0777, Refused},
        {0444, 0777, Refused},
        {0666, 0755, Refused},
        {0666, 0777, Appended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.file) + " " + std::to_string(c.folder));
        ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        const std::string before = ks::test::readFile(path);
        const int answer = ks::test::runAsUser(stranger, [&] {
            CqelDatabase db;
            if (!db.openDatabase(CString(widen(path).c_str()), eAuditTable, true))
                return db.GetDaoDatabase() && db.GetDaoDatabase()->IsOpen() ? 3 : int(Refused);
            return db.AppendAuditRecordLight(L"stranger", L"", L"", L"", L"") ? int(Appended)
                                                                              : int(OpenButAppendFailed);
        });
        EXPECT_EQ(answer, c.answer);
        if (c.answer == Refused) {
            EXPECT_EQ(ks::test::readFile(path), before);
        }
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    CqelDatabase db(CString(widen(path).c_str()), eAuditTable);
    EXPECT_EQ(db.GetNumberOfRecords(), 2);
}

// A file someone put at the fresh name before the create could take it is
// neither opened nor written to.
TEST_F(Database, ATemporaryNameTakenMeanwhileIsNotUsed)
{
    { CqelDatabase planted(wfile("planted.mdb"), eAuditTable); }
    const std::string planted = ks::test::readFile(file("planted.mdb"));
    static std::string s_plant;
    s_plant = planted;
    aldoven_testhook_setBeforeMove([](const wchar_t* building) {
        std::string name = narrow(std::wstring(building));
        // ".XCLnnnnnn.tmp.PID-N.creating" beside "XCLnnnnnn.tmp"
        const size_t slash = name.rfind('/');
        const std::string folder = name.substr(0, slash + 1);
        const std::string base = name.substr(slash + 2);
        ks::test::writeFile(folder + base.substr(0, base.find(".tmp.") + 4), s_plant);
    });
    CqelDatabase db;
    const bool opened = db.openDatabase(L"", eAuditTable, true);
    aldoven_testhook_setBeforeMove(nullptr);
    EXPECT_FALSE(opened);
    const std::string path = narrow(db.GetDatabaseFilename());
    EXPECT_FALSE(db.AppendAuditRecordLight(L"secret", L"", L"", L"", L""));
    EXPECT_TRUE(ks::test::readFile(path) == planted);
    fs::remove(path);
    EXPECT_TRUE(fs::is_empty(file("tmp")));
}

// Opening a missing file without create answers false (nothing is open;
// every append would fail), in a folder that does not exist as well.
TEST_F(Database, MissingFileWithoutTableOrCreateIsNotMade)
{
    CqelDatabase db;
    for (const char* missing : {"nothing", "no/such/folder/nothing"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(db.openDatabase(wfile(missing), eAuditTable, false));
        EXPECT_EQ(narrow(db.GetDatabaseFilename()), file(std::string(missing) + ".mdb"));
        EXPECT_FALSE(isOpen(db));
        EXPECT_FALSE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(db.openDatabase(wfile("notable"), eNoTable, true));
    EXPECT_FALSE(isOpen(db));
    EXPECT_FALSE(fs::exists(file("notable.mdb")));
    EXPECT_FALSE(fs::exists(file("nothing.mdb")));
    // A folder that does not exist cannot take a new file.
    EXPECT_FALSE(db.openDatabase(wfile("no/such/folder/a"), eAuditTable, true));
    EXPECT_FALSE(isOpen(db));
}

TEST_F(Database, AppendsAndReadsHistoryRecordsInArgumentOrder)
{
    CqelDatabase db(wfile("h"), eHistoryTable);
    const COleDateTime before = COleDateTime::GetCurrentTime();
    ASSERT_TRUE(db.AppendHistoryRecord(L"uid", L"name", L"pc", L"change", L"old row", L"new row", L"item",
                                       L"old value", L"new value", L"id1", L"id2", L"id3", L"id4", L"id5"));
    ASSERT_TRUE(db.AppendHistoryRecordLight(L"c2", L"or2", L"nr2", L"it2", L"ov2", L"nv2", L"a", L"b", L"c", L"d",
                                            L"e"));
    const COleDateTime after = COleDateTime::GetCurrentTime();
    EXPECT_EQ(db.GetNumberOfRecords(), 2);

    std::unique_ptr<CHistoryLogSet> first(db.GetHistoryRecord(0));
    ASSERT_TRUE(first);
    const std::vector<CString> got = {first->UserID(),      first->Username(),   first->ComputerName(),
                                      first->ChangeType(),  first->OldRow(),     first->NewRow(),
                                      first->ItemChanged(), first->OldVale(),    first->NewValue(),
                                      first->DataID1(),     first->DataID2(),    first->DataID3(),
                                      first->DataID4(),     first->DataID5()};
    const std::vector<CString> want = {L"uid",   L"name",      L"pc",        L"change", L"old row",
                                       L"new row", L"item",    L"old value", L"new value", L"id1",
                                       L"id2",   L"id3",       L"id4",       L"id5"};
    EXPECT_EQ(got, want);
    EXPECT_GE(static_cast<DATE>(first->DateTime()), static_cast<DATE>(before));
    EXPECT_LE(static_cast<DATE>(first->DateTime()), static_cast<DATE>(after));

    std::unique_ptr<CHistoryLogSet> second(db.GetHistoryRecord(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(narrow(second->UserID()), "Unknown");
    EXPECT_EQ(narrow(second->Username()), "Unknown");
    EXPECT_EQ(narrow(second->ComputerName()), "Unknown");
    EXPECT_EQ(narrow(second->ChangeType()), "c2");
    EXPECT_EQ(narrow(second->DataID5()), "e");
    EXPECT_TRUE(messages().empty());
}

// A record's time is the writing process's local wall time, no zone kept:
// when the wall clock goes back between two appends (here the zone
// changes from UTC+9 to UTC-5, as a fall-back turns the clock back an
// hour) the later record carries the earlier stamp, while the rows stay
// in the order appended.
TEST_F(Database, StampsAreLocalWallTimeAndRowsKeepTheOrderAppended)
{
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    struct Restore {
        bool had;
        std::string value;
        ~Restore()
        {
            if (had)
                ::setenv("TZ", value.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
        }
    } restore{zone != nullptr, saved};

    CqelDatabase db(wfile("a"), eAuditTable);
    std::vector<long> offsets;  // seconds east of UTC at each append
    for (const char* z : {"JST-9", "EST5"}) {
        ::setenv("TZ", z, 1);
        ::tzset();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        offsets.push_back(local.tm_gmtoff);
        ASSERT_TRUE(db.AppendAuditRecordLight(widen(z).c_str(), L"OK", L"m", L"c", L"app"));
    }
    std::unique_ptr<CAuditLogSet> all(db.GetAllAuditRecords());
    ASSERT_TRUE(all);
    std::vector<std::string> events;
    std::vector<DATE> stamps;
    for (; !all->IsEOF(); all->MoveNext()) {
        events.push_back(narrow(all->Event()));
        stamps.push_back(static_cast<DATE>(all->DateTime()));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"JST-9", "EST5"}));
    ASSERT_EQ(stamps.size(), 2u);
    // 14 hours back, to the second the stamps keep.
    const double back = (stamps[0] - stamps[1]) * 86400.0;
    EXPECT_NEAR(back, double(offsets[0] - offsets[1]), 2.0);
    EXPECT_GT(back, 13 * 3600.0);
}

TEST_F(Database, AuditLightWritesUnknownUser)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    ASSERT_TRUE(db.AppendAuditRecordLight(L"ev", L"resp", L"msg", L"ctx", L"app"));
    std::unique_ptr<CAuditLogSet> rec(db.GetAuditRecord(0));
    ASSERT_TRUE(rec);
    EXPECT_EQ(narrow(rec->UserID()), "Unknown");
    EXPECT_EQ(narrow(rec->Username()), "Unknown");
    EXPECT_EQ(narrow(rec->ComputerName()), "Unknown");
    EXPECT_EQ(narrow(rec->Event()), "ev");
    EXPECT_EQ(narrow(rec->UserResponse()), "resp");
    EXPECT_EQ(narrow(rec->Message()), "msg");
    EXPECT_EQ(narrow(rec->Contex()), "ctx");
    EXPECT_EQ(narrow(rec->Application()), "app");
}

// Texts of every kind are stored as their UTF-8 bytes, as the engine's
// own tool shows them, and read back exactly, an embedded NUL and what
// follows it included.
TEST_F(Database, TextsAreStoredAsUtf8AndReadBackWhole)
{
    const struct {
        std::wstring text;
        const char* hex;  // as sqlcipher's hex() shows the stored text
    } cases[] = {
        {L"", ""},
        {L"plain", "706C61696E"},
        {L"\u00E9t\u00E9 \u00B5g", "C3A974C3A920C2B567"},
        {L"\u6E2C\u5B9A", "E6B8ACE5AE9A"},
        {L"\U0001F9EA", "F09FA7AA"},
        {std::wstring(L"a\0b", 3), "610062"},
        {std::wstring(1, L'\0'), "00"},
    };
    {
        CqelDatabase db(wfile("texts"), eAuditTable);
        for (const auto& c : cases)
            ASSERT_TRUE(db.AppendAuditRecord(CString(c.text), L"", L"", L"", L"", L"", L"", L""));
        // 255 characters of three bytes each fit; one more does not.
        ASSERT_TRUE(db.AppendAuditRecord(CString(std::wstring(255, L'\u6E2C')), L"", L"", L"", L"", L"", L"", L""));
        EXPECT_FALSE(db.AppendAuditRecord(CString(std::wstring(256, L'\u6E2C')), L"", L"", L"", L"", L"", L"", L""));
    }
    const auto r = sqlcipher(file("texts.mdb"), kPassword, "SELECT hex(\"User ID\") FROM AuditLogTable ORDER BY rowid;");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (const auto& c : cases)
        expected += std::string(c.hex) + "\n";
    std::string longHex;
    for (int i = 0; i < 255; ++i)
        longHex += "E6B8AC";
    EXPECT_EQ(r.out, expected + longHex + "\n");

    CqelDatabase db(wfile("texts"), eAuditTable);
    std::unique_ptr<CAuditLogSet> set(db.GetAllAuditRecords());
    ASSERT_TRUE(set);
    for (const auto& c : cases) {
        ASSERT_FALSE(set->IsEOF());
        EXPECT_TRUE(set->UserID() == CString(c.text)) << c.hex << " read " << set->UserID().GetLength();
        set->MoveNext();
    }
    EXPECT_EQ(set->UserID().GetLength(), 255);
}

TEST_F(Database, RecordIndexPositionsTheSet)
{
    makeAudit("a.mdb", 3);
    CqelDatabase db(wfile("a.mdb"), eAuditTable);
    std::unique_ptr<CAuditLogSet> first(db.GetAuditRecord(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(narrow(first->Event()), "event0");
    std::unique_ptr<CAuditLogSet> third(db.GetAuditRecord(2));
    ASSERT_TRUE(third);
    EXPECT_EQ(narrow(third->Event()), "event2");
    third->MoveNext();
    EXPECT_TRUE(third->IsEOF());
    // Past the end: the set stands at EOF.
    std::unique_ptr<CAuditLogSet> beyond(db.GetAuditRecord(5));
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(beyond->IsEOF());
    // The wrong table for the file: null.
    EXPECT_EQ(db.GetHistoryRecord(0), nullptr);
    EXPECT_THROW(delete db.GetAllHistoryRecords(), CDaoException);
    // No record at all: null.
    CqelDatabase empty(wfile("e.mdb"), eAuditTable);
    EXPECT_EQ(empty.GetAuditRecord(0), nullptr);
}

TEST_F(Database, AllRecordsSetWalksEveryRecord)
{
    makeHistory("h.mdb", 4);
    CqelDatabase db(wfile("h.mdb"), eHistoryTable);
    std::unique_ptr<CHistoryLogSet> all(db.GetAllHistoryRecords());
    ASSERT_TRUE(all);
    std::vector<std::string> items;
    for (; !all->IsEOF(); all->MoveNext())
        items.push_back(narrow(all->ItemChanged()));
    EXPECT_EQ(items, (std::vector<std::string>{"item0", "item1", "item2", "item3"}));
    // The caller's set survives the database being closed under it.
    db.closeDatabase();
    EXPECT_FALSE(all->IsOpen());
    EXPECT_THROW(delete db.GetAllAuditRecords(), CDaoException);
}

TEST_F(Database, TextsLongerThan255CharactersAreRefused)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    const CString longest(std::wstring(255, L'x').c_str());
    const CString tooLong(std::wstring(256, L'y').c_str());
    EXPECT_TRUE(db.AppendAuditRecord(longest, L"", L"", L"", L"", L"", L"", longest));
    EXPECT_FALSE(db.AppendAuditRecord(L"", L"", L"", L"", L"", tooLong, L"", L""));
    // Characters, not bytes, count.
    const CString wide(std::wstring(255, L'\u00e9').c_str());
    EXPECT_TRUE(db.AppendAuditRecord(wide, L"", L"", L"", L"", L"", L"", L""));
    EXPECT_EQ(db.GetNumberOfRecords(), 2);

    CqelDatabase history(wfile("h"), eHistoryTable);
    EXPECT_FALSE(history.AppendHistoryRecordLight(L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", tooLong));
    EXPECT_EQ(history.GetNumberOfRecords(), 0);

    std::unique_ptr<CAuditLogSet> rec(db.GetAuditRecord(1));
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->UserID() == wide);
}

TEST_F(Database, DeletedDatabaseHasNoTypeAndNoRecords)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    ASSERT_TRUE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    EXPECT_NE(db.DeleteDatabase(), 0);
    EXPECT_FALSE(fs::exists(file("a.mdb")));
    EXPECT_EQ(db.GetDaoDatabase(), nullptr);
    EXPECT_TRUE(db.GetDatabaseFilename().IsEmpty());

    expectMessage();
    EXPECT_EQ(db.GetTypeOfDatabase(), eNoTable);
    expectMessage();
    EXPECT_EQ(db.GetNumberOfRecords(), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Could not get the TableDef name.", "Could not get the TableDef name."}));
    for (const auto& shown : runner.log())
        EXPECT_EQ(shown.flags, static_cast<DWORD>(MB_OK));
    EXPECT_FALSE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    EXPECT_EQ(db.GetAuditRecord(0), nullptr);
    EXPECT_EQ(db.DeleteDatabase(), 0);

    // A later open makes a new database object.
    ASSERT_TRUE(db.openDatabase(wfile("b"), eHistoryTable, true));
    EXPECT_EQ(db.GetTypeOfDatabase(), eHistoryTable);
}

TEST_F(Database, ClosedDatabaseAnswersWithoutEngine)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    db.closeDatabase();
    db.closeDatabase();
    expectMessage();
    EXPECT_EQ(db.GetTypeOfDatabase(), eNoTable);
    EXPECT_FALSE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    EXPECT_EQ(db.GetAuditRecord(0), nullptr);
    // Deleting a closed database cannot name its file: nothing is deleted.
    EXPECT_EQ(db.DeleteDatabase(), 0);
    EXPECT_TRUE(fs::exists(file("a.mdb")));
}

TEST_F(Database, AppendDatabaseCarriesEveryRecordAcross)
{
    makeHistory("source.mdb", 5);
    makeHistory("target.mdb", 2);
    CqelDatabase source(wfile("source.mdb"), eHistoryTable);
    CqelDatabase target(wfile("target.mdb"), eHistoryTable);
    ASSERT_TRUE(target.AppendDatabase(&source));
    EXPECT_EQ(target.GetNumberOfRecords(), 7);
    EXPECT_EQ(source.GetNumberOfRecords(), 5);

    std::unique_ptr<CHistoryLogSet> from(source.GetAllHistoryRecords());
    std::unique_ptr<CHistoryLogSet> to(target.GetHistoryRecord(2));
    ASSERT_TRUE(from && to);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(from->IsEOF());
        ASSERT_FALSE(to->IsEOF());
        // The date is carried bit for bit.
        EXPECT_EQ(static_cast<DATE>(from->DateTime()), static_cast<DATE>(to->DateTime()));
        const std::vector<CString> a = {from->UserID(),     from->Username(), from->ComputerName(), from->ChangeType(),
                                        from->OldRow(),     from->NewRow(),   from->ItemChanged(),  from->OldVale(),
                                        from->NewValue(),   from->DataID1(),  from->DataID2(),      from->DataID3(),
                                        from->DataID4(),    from->DataID5()};
        const std::vector<CString> b = {to->UserID(),   to->Username(), to->ComputerName(), to->ChangeType(),
                                        to->OldRow(),   to->NewRow(),   to->ItemChanged(),  to->OldVale(),
                                        to->NewValue(), to->DataID1(),  to->DataID2(),      to->DataID3(),
                                        to->DataID4(),  to->DataID5()};
        EXPECT_EQ(a, b);
        from->MoveNext();
        to->MoveNext();
    }
    EXPECT_TRUE(to->IsEOF());
}

TEST_F(Database, AppendDatabaseKeepsExactDates)
{
    CqelDatabase target(wfile("t"), eAuditTable);
    CqelDatabase source(wfile("s"), eAuditTable);
    // Dates that are not whole seconds, negative ones and the zero date.
    const DATE dates[] = {45678.123456789012, -2.75, 0.0, 1e-300, 2958465.999};
    {
        CAuditLogSet set(source.GetDaoDatabase());
        set.Open(dbOpenTable);
        for (DATE d : dates) {
            set.AddNew();
            set.DateTime(COleDateTime(d));
            set.Event(L"e");
            set.Update();
        }
        set.Close();
    }
    ASSERT_TRUE(target.AppendDatabase(&source));
    std::unique_ptr<CAuditLogSet> all(target.GetAllAuditRecords());
    for (DATE d : dates) {
        ASSERT_FALSE(all->IsEOF());
        EXPECT_EQ(static_cast<DATE>(all->DateTime()), d);
        all->MoveNext();
    }
}

TEST_F(Database, AppendDatabaseEdges)
{
    CqelDatabase target(wfile("t"), eAuditTable);
    ASSERT_TRUE(target.AppendAuditRecordLight(L"e", L"", L"", L"", L""));
    EXPECT_FALSE(target.AppendDatabase(nullptr));

    CqelDatabase empty(wfile("empty"), eAuditTable);
    EXPECT_TRUE(target.AppendDatabase(&empty));
    EXPECT_EQ(target.GetNumberOfRecords(), 1);

    // A file of the other table: nothing to copy from.
    CqelDatabase history(wfile("h"), eHistoryTable);
    ASSERT_TRUE(history.AppendHistoryRecordLight(L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L""));
    EXPECT_FALSE(target.AppendDatabase(&history));
    EXPECT_EQ(target.GetNumberOfRecords(), 1);

    // A file appended to itself doubles once.
    EXPECT_TRUE(target.AppendDatabase(&target));
    EXPECT_EQ(target.GetNumberOfRecords(), 2);

    // A target without a table type.
    target.closeDatabase();
    expectMessage();
    expectMessage();
    EXPECT_FALSE(target.AppendDatabase(&empty));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Could not get the TableDef name.",
                                                    "Failed to Append Database - Table Type does not exist."}));
    // A closed source.
    CqelDatabase open(wfile("o"), eAuditTable);
    empty.closeDatabase();
    EXPECT_FALSE(open.AppendDatabase(&empty));
}

TEST_F(Database, CopiesShareTheOpenDatabase)
{
    auto original = std::make_unique<CqelDatabase>(wfile("a"), eAuditTable);
    {
        CqelDatabase copy(*original);
        EXPECT_EQ(copy.GetDaoDatabase(), original->GetDaoDatabase());
        EXPECT_TRUE(copy.GetDatabaseFilename() == original->GetDatabaseFilename());
        EXPECT_TRUE(copy.AppendAuditRecordLight(L"from copy", L"", L"", L"", L""));
    }
    // The copy's end leaves the original open.
    EXPECT_TRUE(original->GetDaoDatabase()->IsOpen());
    EXPECT_EQ(original->GetNumberOfRecords(), 1);

    CqelDatabase assigned;
    assigned = *original;
    original.reset();
    EXPECT_EQ(assigned.GetNumberOfRecords(), 1);
    assigned = assigned;
    EXPECT_EQ(assigned.GetNumberOfRecords(), 1);

    // The last owner closes the file: it can be opened again.
    assigned = CqelDatabase();
    CqelDatabase again;
    EXPECT_TRUE(again.openDatabase(wfile("a.mdb"), eAuditTable, false));
    EXPECT_TRUE(again.GetDaoDatabase()->IsOpen());
}

TEST_F(Database, FileExistsReadsStatus)
{
    CqelDatabase db;
    EXPECT_EQ(db.FileExists(wfile("none")), 0);
    ks::test::writeFile(file("there"), "x");
    EXPECT_NE(db.FileExists(wfile("there")), 0);
    EXPECT_NE(db.FileExists(CString(widen(ks::test::tempDir()).c_str())), 0);
}

// The files of a database name in the test's folder: the file itself and
// any journal the engine left beside it.
std::vector<std::string> filesNamed(const std::string& base)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(ks::test::tempDir()))
        if (e.path().filename().string().rfind(base, 0) == 0)
            out.push_back(e.path().filename().string());
    return out;
}

// A create whose writes fail (a file-size limit here; a full disk alike)
// answers false and removes what it made, so the name is not blocked: the
// next create makes the database.
TEST_F(Database, FailedCreateLeavesNothingBehind)
{
    struct Case {
        const char* what;
        uint64_t limit;
    };
    const Case cases[] = {
        {"nothing can be written", 0},
        {"the first page fits, the table does not", 1024},
        {"the table's page fits in part", 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "audit" + std::to_string(c.limit);
        CqelDatabase db;
        {
            ks::test::FileSizeLimit limit(c.limit);
            EXPECT_FALSE(db.openDatabase(wfile(name), eAuditTable, true));
        }
        EXPECT_FALSE(isOpen(db));
        EXPECT_EQ(filesNamed(name), std::vector<std::string>{});

        ASSERT_TRUE(db.openDatabase(wfile(name), eAuditTable, true));
        EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
        EXPECT_TRUE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
        EXPECT_EQ(db.GetNumberOfRecords(), 1);
    }
    EXPECT_TRUE(messages().empty());
}

// A create killed part-way (here by its file-size limit, the signal at its
// default action, at each stage of the create) leaves nothing at the name:
// the database is built beside it and moved there only once its table
// exists. The next create of the name makes the database and removes what
// the killed one left beside it.
TEST_F(Database, KilledCreateLeavesTheNameFree)
{
    // A whole database takes 2,048 bytes: each limit below ends the create.
    for (const uint64_t limit : {0, 512, 1024, 1536}) {
        SCOPED_TRACE(limit);
        const std::string name = "killed" + std::to_string(limit);
        const bool killed = ks::test::killedInMidWrite(limit, [&] {
            CqelDatabase db;
            db.openDatabase(wfile(name), eAuditTable, true);
        });
        ASSERT_TRUE(killed) << "the create ended before its limit";
        EXPECT_FALSE(fs::exists(file(name + ".mdb")));
        EXPECT_EQ(filesNamed(name), std::vector<std::string>{});
        EXPECT_FALSE(filesNamed("." + name + ".mdb.").empty()) << "the killed create left nothing to clear";

        CqelDatabase db;
        ASSERT_TRUE(db.openDatabase(wfile(name), eAuditTable, true));
        EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
        EXPECT_TRUE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
        EXPECT_EQ(db.GetNumberOfRecords(), 1);
        EXPECT_TRUE(fs::exists(file(name + ".mdb")));
        EXPECT_EQ(filesNamed("." + name + ".mdb."), std::vector<std::string>{});
    }
    EXPECT_TRUE(messages().empty());
}

// A create clears what creates of the same name left beside it when they
// ended (no mark holds the file, whatever process its number names here);
// files of a create still running, here or elsewhere, and other files,
// stay.
TEST_F(Database, CreateClearsWhatEndedCreatesLeft)
{
    const std::vector<std::string> ended = {".x.mdb.999999999-1.creating", ".x.mdb.999999999-1.creating-journal",
                                            ".x.mdb.999999998-7.creating",
                                            ".x.mdb.1-1.creating"};  // process 1 runs, but holds no mark
    const std::vector<std::string> kept = {".x.mdb.abc-1.creating", ".x.mdb.999999999-1.creating.txt",
                                           ".y.mdb.999999999-1.creating",
                                           // a create on another machine: its number means nothing here
                                           ".x.mdb.999999997-1.creating"};
    for (const auto& name : ended)
        ks::test::writeFile(file(name), "left");
    for (const auto& name : kept)
        ks::test::writeFile(file(name), "left");
    const int elsewhere = ::open(file(".x.mdb.999999997-1.creating").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(elsewhere, 0);
    ASSERT_EQ(ks::markInUse(elsewhere), 0) << "no open-file locks here";
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(wfile("x"), eAuditTable, true));
    ::close(elsewhere);
    EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
    std::vector<std::string> left = filesNamed(".");
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

namespace {
std::vector<std::string> g_judgedEnded;
std::string g_linked;
bool g_hookRan = false;
}  // namespace

// A create marks the file it builds in use until the database has its
// name, also between its connection's close and the move: a create of
// the name on another machine (where this process number means nothing;
// here a second name of the same file) leaves it. Before, a process
// number that named no process here was taken for an ended create.
TEST_F(Database, ACreateMarksWhatItBuildsUntilItIsMoved)
{
    g_judgedEnded.clear();
    g_hookRan = false;
    g_linked = file(".x.mdb.999999996-1.creating");
    aldoven_testhook_setBeforeMove([](const wchar_t* building) {
        const std::string from = ks::fileNameFromWide(building);
        if (::link(from.c_str(), g_linked.c_str()) != 0)
            return;
        g_hookRan = true;
        g_judgedEnded = ks::namesBesideOfEndedProcesses(from.substr(0, from.rfind('/') + 1) + "x.mdb", ".creating");
        ::unlink(g_linked.c_str());
    });
    CqelDatabase db;
    const bool made = db.openDatabase(wfile("x"), eAuditTable, true);
    aldoven_testhook_setBeforeMove(nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(g_hookRan) << "no second name could be made for the building file";
    EXPECT_FALSE(fs::exists(g_linked));
    EXPECT_EQ(g_judgedEnded, std::vector<std::string>{}) << "the building file was taken for an ended create's";
    EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
    EXPECT_EQ(filesNamed(".x.mdb."), std::vector<std::string>{});
}

// A keyed file that holds neither table (a create cut short by an older
// version, another program's database) is refused, not taken for an empty
// database every append would then fail on, and is left as it is.
TEST_F(Database, FileWithoutALogTableIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"no table", "PRAGMA user_version=1;"},
        {"another program's table", "CREATE TABLE Other (a TEXT); INSERT INTO Other VALUES ('x');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file(std::string(c.what) + ".mdb");
        const auto r = sqlcipher(path, kPassword, c.sql);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = ks::test::readFile(path);
        ASSERT_FALSE(bytes.empty());
        for (const bool create : {true, false}) {
            CqelDatabase db;
            EXPECT_FALSE(db.openDatabase(CString(widen(path).c_str()), eAuditTable, create));
            EXPECT_FALSE(isOpen(db));
            EXPECT_FALSE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
        }
        EXPECT_TRUE(bytes == ks::test::readFile(path)) << "the file changed";
    }
    // A table of ours in another case is found as the engine finds it.
    const auto r = sqlcipher(file("lower.mdb"), kPassword,
                             "CREATE TABLE auditlogtable (\"Time & Date\" REAL, \"User ID\" TEXT, \"User Name\" TEXT, "
                             "\"Computer Name\" TEXT, \"Event\" TEXT, \"User Response\" TEXT, \"Message\" TEXT, "
                             "\"Context\" TEXT, \"Application\" TEXT);");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CqelDatabase lower;
    EXPECT_TRUE(lower.openDatabase(wfile("lower.mdb"), eAuditTable, false));
    EXPECT_TRUE(lower.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    EXPECT_TRUE(messages().empty());
}

// An append that cannot be written answers false and loses none of the
// records before it; once there is room again, appends go on.
TEST_F(Database, FailedAppendKeepsTheRecordsBefore)
{
    makeAudit("a", 20);
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(wfile("a"), eAuditTable, false));
    const CString big(std::wstring(250, L'b').c_str());
    {
        ks::test::FileSizeLimit limit(fs::file_size(file("a.mdb")));
        EXPECT_FALSE(db.AppendAuditRecord(big, big, big, big, big, big, big, big));
    }
    EXPECT_EQ(db.GetNumberOfRecords(), 20);
    EXPECT_TRUE(db.AppendAuditRecord(big, big, big, big, big, big, big, big));
    db.closeDatabase();
    ASSERT_TRUE(db.openDatabase(wfile("a"), eAuditTable, false));
    EXPECT_EQ(db.GetNumberOfRecords(), 21);
    std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(19));
    ASSERT_TRUE(set);
    EXPECT_EQ(narrow(set->Event()), "event19");
    set->MoveNext();
    EXPECT_TRUE(set->Event() == big);
}

// A journal sync fails during an append's commit: after the record is in
// the file (synced), or before it was written. The answer is what the file
// holds, so a caller that tries again on false never writes the record
// twice; appends on the same open database go on. Both tables alike.
TEST_F(Database, AnAppendWhoseJournalSyncFailsAnswersWhatTheFileHolds)
{
    struct Case {
        eTableType type;
        EngineFiles::When when;
        bool answer;
    };
    const Case cases[] = {{eAuditTable, EngineFiles::AfterDatabase, true},
                          {eHistoryTable, EngineFiles::AfterDatabase, true},
                          {eAuditTable, EngineFiles::BeforeDatabase, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.when);
        const bool audit = c.type == eAuditTable;
        const std::string name = "case" + std::to_string(n++) + ".mdb";
        if (audit)
            makeAudit(name, 2);
        else
            makeHistory(name, 2);
        const auto append = [&](CqelDatabase& db, const wchar_t* what) {
            return audit ? db.AppendAuditRecordLight(what, L"", L"", L"", L"")
                         : db.AppendHistoryRecordLight(what, L"", L"", L"", L"", L"", L"", L"", L"", L"", L"");
        };
        std::vector<std::string> kept;
        {
            EngineFiles files;
            CqelDatabase db;
            ASSERT_TRUE(db.openDatabase(wfile(name), c.type, false));
            files.failWhen = c.when;
            files.failJournalSyncs = 1;
            const bool answer = append(db, L"once");
            EXPECT_EQ(files.journalSyncsFailed, 1);
            EXPECT_EQ(answer, c.answer);
            EXPECT_EQ(db.GetNumberOfRecords(), answer ? 3 : 2);
            // A caller that tries again until the append says it is done.
            if (!answer) {
                EXPECT_TRUE(append(db, L"once"));
            }
            EXPECT_TRUE(append(db, L"after"));
            for (LONG i = 0; i < db.GetNumberOfRecords(); ++i) {
                if (audit) {
                    std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(i));
                    ASSERT_TRUE(set);
                    kept.push_back(narrow(set->Event()));
                } else {
                    std::unique_ptr<CHistoryLogSet> set(db.GetHistoryRecord(i));
                    ASSERT_TRUE(set);
                    kept.push_back(narrow(set->ChangeType()));
                }
            }
        }
        EXPECT_EQ(kept, (std::vector<std::string>{audit ? "event0" : "ct0", audit ? "event1" : "ct1", "once",
                                                  "after"}));
        // Read again by the reference tool once the file is closed.
        const std::string table = audit ? "AuditLogTable" : "HistoryLogTable";
        const std::string column = audit ? "Event" : "Change Type";
        const auto r = sqlcipher(file(name), kPassword,
                                 "SELECT count(*) FROM " + table + " WHERE \"" + column + "\" = 'once';");
        EXPECT_EQ(r.out, "1\n") << r.err;
    }
}

// Each call the engine makes on the database's folder during an append,
// failed in turn: the append answers what the file holds (the record, or
// the records before and nothing more), the file stays whole for the
// reference tool, appends on the same open database go on, and nothing is
// left beside the file.
TEST_F(Database, EveryFailingCallOfAnAppendAnswersWhatTheFileHolds)
{
    const std::string folder = file("sweep");
    ASSERT_TRUE(fs::create_directory(folder));
    // Each run opens keyed files twice (the library, the reference tool):
    // the page writes (about a dozen) are failed every third one.
    const struct {
        const char* call;
        int err;
        unsigned step;
    } cases[] = {{"open", EACCES, 1}, {"pwrite", ENOSPC, 3}, {"fdatasync", EIO, 1}, {"close", EIO, 1},
                 {"pread", EIO, 1}};
    makeAudit("two.mdb", 2);
    const std::string two = ks::test::readFile(file("two.mdb"));
    int run = 0;
    const auto attempt = [&](const ks::test::FailCall& fail) {
        SCOPED_TRACE(ks::test::describe(fail));
        const std::string name = "sweep/run" + std::to_string(run++) + ".mdb";
        ks::test::writeFile(file(name), two);
        CqelDatabase db;
        EXPECT_TRUE(db.openDatabase(wfile(name), eAuditTable, false));
        bool answer = false;
        uint64_t injected = 0;
        {
            const ks::test::FailCallScope scope(fail);
            answer = db.AppendAuditRecordLight(L"once", L"", L"", L"", L"");
            injected = scope.injected();
        }
        EXPECT_EQ(db.GetNumberOfRecords(), answer ? 3 : 2);
        EXPECT_TRUE(db.AppendAuditRecordLight(L"after", L"", L"", L"", L""));
        db.closeDatabase();
        const auto r = sqlcipher(file(name), kPassword,
                                 "PRAGMA integrity_check; SELECT count(*) FROM AuditLogTable WHERE Event = 'once'; "
                                 "SELECT count(*) FROM AuditLogTable;");
        EXPECT_EQ(r.out, std::string("ok\n") + (answer ? "1\n4\n" : "0\n3\n")) << r.err;
        EXPECT_EQ(ks::listFolderNoCase(folder), std::vector<std::string>{fs::path(name).filename().string()});
        fs::remove(file(name));
        return static_cast<unsigned>(injected);
    };
    for (const auto& c : cases) {
        const unsigned failing = ks::test::sweepFailing({c.call, 1, c.err, false, folder}, attempt, 64, c.step);
        EXPECT_GT(failing, 0u) << c.call << " was never made";
    }
}

TEST_F(Database, SecondOpenerInThisProcessIsRefused)
{
    CqelDatabase first(wfile("a"), eAuditTable);
    ASSERT_TRUE(first.GetDaoDatabase()->IsOpen());
    CqelDatabase second;
    EXPECT_FALSE(second.openDatabase(wfile("a"), eAuditTable, true));
    EXPECT_FALSE(second.GetDaoDatabase()->IsOpen());
    first.closeDatabase();
    EXPECT_TRUE(second.openDatabase(wfile("a"), eAuditTable, true));
    EXPECT_TRUE(second.GetDaoDatabase()->IsOpen());
    // And now the first is the second opener.
    EXPECT_FALSE(first.openDatabase(wfile("a"), eAuditTable, true));
}

}  // namespace

namespace {

class ForeignContent : public AuditTest {};

TEST_F(ForeignContent, TableWithMissingColumnsIsNotUsed)
{
    // Keyed right, named right, but not the expected columns.
    const auto r = sqlcipher(file("odd.mdb"), kPassword,
                             "CREATE TABLE AuditLogTable (\"Time & Date\" REAL, \"User ID\" TEXT);"
                             "INSERT INTO AuditLogTable VALUES (1.0, 'x');");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(wfile("odd.mdb"), eAuditTable, true));
    EXPECT_EQ(db.GetTypeOfDatabase(), eAuditTable);
    EXPECT_EQ(db.GetNumberOfRecords(), 0);
    EXPECT_FALSE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
    EXPECT_EQ(db.GetAuditRecord(0), nullptr);
    EXPECT_THROW(delete db.GetAllAuditRecords(), CDaoException);
    CqelDatabase target(wfile("t"), eAuditTable);
    EXPECT_FALSE(target.AppendDatabase(&db));
}

TEST_F(ForeignContent, OddValuesReadWithoutFailing)
{
    {
        CqelDatabase db(wfile("a"), eAuditTable);
    }
    // Values another writer could leave: invalid UTF-8, numbers in text
    // columns, text in the date column, nulls.
    const auto r = sqlcipher(file("a.mdb"), kPassword,
                             "INSERT INTO AuditLogTable VALUES ('not a date', CAST(X'41FFC3' AS TEXT), 42, NULL, "
                             "CAST(X'E282' AS TEXT), '', 'm', 'c', 'a');"
                             "INSERT INTO AuditLogTable VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CqelDatabase db(wfile("a"), eAuditTable);
    EXPECT_EQ(db.GetNumberOfRecords(), 2);
    std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(0));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->DateTime().GetStatus(), COleDateTime::null);
    EXPECT_TRUE(set->UserID() == CString(L"A\uFFFD\uFFFD"));
    // A number in a text column reads as its text.
    EXPECT_EQ(narrow(set->Username()), "42");
    EXPECT_TRUE(set->Event() == CString(L"\uFFFD"));
    EXPECT_EQ(narrow(set->Message()), "m");
    set->MoveNext();
    EXPECT_EQ(set->DateTime().GetStatus(), COleDateTime::null);
    EXPECT_TRUE(set->Application().IsEmpty());
    // Such records are copied as they are read.
    CqelDatabase target(wfile("t"), eAuditTable);
    EXPECT_TRUE(target.AppendDatabase(&db));
    EXPECT_EQ(target.GetNumberOfRecords(), 2);
}

TEST_F(ForeignContent, NumbersInColumnsWithoutATypeReadAsTheEngineShowsThem)
{
    // Another program's table whose columns declare no type keeps numbers
    // as numbers; a text member shows them as the engine's own text.
    const auto r = sqlcipher(file("untyped.mdb"), kPassword,
                             "CREATE TABLE AuditLogTable (\"Time & Date\", \"User ID\", \"User Name\", "
                             "\"Computer Name\", \"Event\", \"User Response\", \"Message\", \"Context\", "
                             "\"Application\");"
                             "INSERT INTO AuditLogTable VALUES (45000.25, 42, -9223372036854775808, 1.5, 2.0, "
                             "1e300, 0.1, 9223372036854775807, 'text');"
                             "SELECT quote(\"User ID\"), \"User Name\", \"Computer Name\", \"Event\", "
                             "\"User Response\", \"Message\", \"Context\" FROM AuditLogTable;");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(wfile("untyped.mdb"), eAuditTable, false));
    std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(0));
    ASSERT_TRUE(set);
    const std::string shown = "42|" + narrow(set->Username()) + "|" + narrow(set->ComputerName()) + "|" +
                              narrow(set->Event()) + "|" + narrow(set->UserResponse()) + "|" +
                              narrow(set->Message()) + "|" + narrow(set->Contex()) + "\n";
    EXPECT_EQ(narrow(set->UserID()), "42");
    EXPECT_EQ(shown, r.out);
    EXPECT_EQ(narrow(set->Application()), "text");
    EXPECT_EQ(set->DateTime().m_dt, 45000.25);
    // Copied as read.
    CqelDatabase target(wfile("t"), eAuditTable);
    EXPECT_TRUE(target.AppendDatabase(&db));
    std::unique_ptr<CAuditLogSet> copied(target.GetAuditRecord(0));
    ASSERT_TRUE(copied);
    EXPECT_EQ(narrow(copied->UserID()), "42");
}

}  // namespace

namespace {

// The engine's work, counted over every connection of the process: the
// virtual-machine steps of every statement the library runs (a pass over
// a table's rows takes steps in proportion to them), each run's steps
// once, also of a statement run again.
uint64_t g_engineSteps = 0;

int countSteps(unsigned type, void*, void* statement, void*)
{
    if (type == SQLITE_TRACE_PROFILE)
        g_engineSteps += static_cast<uint64_t>(
            sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1));
    return 0;
}

int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, countSteps, nullptr);
    return SQLITE_OK;
}

class Growth : public AuditTest {
protected:
    void SetUp() override
    {
        AuditTest::SetUp();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    }
    void TearDown() override
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
        AuditTest::TearDown();
    }

    struct Cost {
        uint64_t append = 0, byIndex = 0, count = 0;
    };
    // The engine's steps for one append, one record by index (near the
    // end) and the count, on a database of at least `records` records (the
    // database appended to itself until it holds them), after one append
    // made the first use of the table.
    Cost costAt(const std::string& name, LONG records)
    {
        Cost cost;
        CqelDatabase db(wfile(name), eAuditTable);
        EXPECT_TRUE(db.AppendAuditRecordLight(L"e", L"r", L"m", L"c", L"a"));
        while (db.GetNumberOfRecords() < records)
            EXPECT_TRUE(db.AppendDatabase(&db));
        const LONG count = db.GetNumberOfRecords();
        EXPECT_TRUE(db.AppendAuditRecordLight(L"first use", L"", L"", L"", L""));
        uint64_t before = g_engineSteps;
        EXPECT_TRUE(db.AppendAuditRecordLight(L"counted", L"", L"", L"", L""));
        cost.append = g_engineSteps - before;
        before = g_engineSteps;
        std::unique_ptr<CAuditLogSet> last(db.GetAuditRecord(count + 1));
        cost.byIndex = g_engineSteps - before;
        EXPECT_TRUE(last && narrow(last->Event()) == "counted");
        before = g_engineSteps;
        EXPECT_EQ(db.GetNumberOfRecords(), count + 2);
        cost.count = g_engineSteps - before;
        return cost;
    }
};

// A closed audit file of `rows` records, written through the engine in
// one transaction (as many appends would leave it).
std::string filledAudit(const std::string& path, int rows)
{
    { CqelDatabase create(CString(widen(path).c_str()), eAuditTable); }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, (std::string("PRAGMA key = '") + kPassword + "'").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(rows) +
                             ") INSERT INTO AuditLogTable SELECT 46000.5 + i / 86400.0, 'uid' || i, 'user' || i, "
                             "'pc' || i, 'event' || i, 'OK', 'message ' || i, 'context', 'app' FROM n";
    EXPECT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// Opening a file and appending a record, as a new process does, read the
// same pages whatever the file holds (no check of every page, no count
// of the rows): here at ten times the rows (8 pages at both), at most a
// page more for a b-tree one level deeper. Before, the open read every
// page.
TEST_F(Growth, OpenAndFirstAppendReadWhatTheyReadAtAFewRows)
{
    const auto pagesRead = [&](const std::string& path) {
        EngineFiles files;
        {
            CqelDatabase db;
            EXPECT_TRUE(db.openDatabase(CString(widen(path).c_str()), eAuditTable, false));
            EXPECT_TRUE(db.AppendAuditRecordLight(L"Method saved", L"OK", L"method.meth", L"Editor", L"test"));
        }
        return files.databaseReads;
    };
    const std::string few = filledAudit(file("few.mdb"), 6000);
    const std::string many = filledAudit(file("many.mdb"), 60000);
    ASSERT_GT(fs::file_size(few), uint64_t(aldoven::kWholeCheckBytes));
    const uint64_t atFew = pagesRead(few);
    const uint64_t atMany = pagesRead(many);
    EXPECT_LE(atMany, atFew + 2) << atFew;
    EXPECT_LT(atMany, 40u);
    // The record went where a walk finds it, after every other.
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(CString(widen(many).c_str()), eAuditTable, false));
    EXPECT_EQ(db.GetNumberOfRecords(), 60001);
    std::unique_ptr<CAuditLogSet> last(db.GetAuditRecord(60000));
    ASSERT_TRUE(last);
    EXPECT_EQ(narrow(last->Event()), "Method saved");
}

// A walk over every record (GetAllAuditRecords, MoveNext to the end) reads
// each page of the file about once: no pass to count the rows first. The
// file is larger than the engine's page cache. A walk that meets a gap in
// the ids, and one back and forth, keep the records' order.
TEST_F(Growth, AWalkReadsEachPageOnce)
{
    const std::string path = filledAudit(file("walk.mdb"), 60000);
    const uint64_t pages = fs::file_size(path) / 1024;
    EngineFiles files;
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(CString(widen(path).c_str()), eAuditTable, false));
    const uint64_t before = files.databaseReads;
    std::unique_ptr<CAuditLogSet> all(db.GetAllAuditRecords());
    int seen = 0;
    bool inOrder = true;
    for (; !all->IsEOF(); all->MoveNext())
        inOrder = inOrder && narrow(all->Event()) == "event" + std::to_string(++seen);
    EXPECT_EQ(seen, 60000);
    EXPECT_TRUE(inOrder);
    EXPECT_LE(files.databaseReads - before, pages + pages / 10) << pages;
    EXPECT_EQ(all->GetRecordCount(), 60000);
}

// Damage the whole check finds at opening a larger file only where it can
// be: a file not closed cleanly (a writer ended mid-write, its journal
// holding what to roll back), or one shorter than its header says. A page
// damaged in a file closed cleanly, or left by a writer that ended between
// its appends (its journal zeroed: nothing to roll back), is found when it
// is read: the walk over the records raises the engine's error there. A
// refused open says why and leaves no journal beside the file.
TEST_F(Growth, ALargeFileIsCheckedWholeWhereDamageCanBe)
{
    const std::string good = ks::test::readFile(filledAudit(file("good.mdb"), 20000));
    ASSERT_GT(good.size(), size_t(aldoven::kWholeCheckBytes));
    // A page in the middle of the table, which appends leave alone.
    const size_t middle = good.size() / 2 + 7;
    const auto flipped = [middle](std::string bytes) {
        bytes[middle] = static_cast<char>(bytes[middle] ^ 0x40);
        return bytes;
    };
    // A writer that ends without closing the file after an append: its
    // journal stays, zeroed.
    const auto endBetweenAppends = [&](const std::string& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            CqelDatabase db;
            const bool ok = db.openDatabase(CString(widen(path).c_str()), eAuditTable, false) &&
                            db.AppendAuditRecordLight(L"last", L"", L"", L"", L"");
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(fs::exists(path + "-journal"));
    };
    // A writer that ends in the middle of a transaction whose pages the
    // engine has begun to write into the file (its cache full): the
    // journal holds the pages it changed.
    const auto endMidWrite = [&](const std::string& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            sqlite3* db = nullptr;
            const std::string sql = std::string("PRAGMA key = '") + kPassword +
                                    "'; PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=10; BEGIN; "
                                    "INSERT INTO AuditLogTable SELECT * FROM AuditLogTable LIMIT 2000;";
            const bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_GT(fs::file_size(path), good.size());
        const std::string journal = ks::test::readFile(path + "-journal");
        EXPECT_TRUE(!journal.empty() && journal[0] != 0);
    };
    enum Ending { Closed, BetweenAppends, MidWrite };
    struct Case {
        const char* name;
        std::string bytes;
        Ending ending;
        bool refused;
    };
    const Case cases[] = {
        {"cut short by a page", good.substr(0, good.size() - 1024), Closed, true},
        {"cut inside a page", good.substr(0, good.size() - 100), Closed, true},
        {"a page damaged, a writer ended mid-write", good, MidWrite, true},
        {"a page damaged, a writer ended between appends", good, BetweenAppends, false},
        {"a page damaged, closed cleanly", flipped(good), Closed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("damaged.mdb");
        ks::test::writeFile(path, c.bytes);
        if (c.ending != Closed) {
            if (c.ending == MidWrite)
                endMidWrite(path);
            else
                endBetweenAppends(path);
            ks::test::writeFile(path, flipped(ks::test::readFile(path)));
        }
        CqelDatabase db;
        testing::internal::CaptureStderr();
        const bool opened = db.openDatabase(CString(widen(path).c_str()), eAuditTable, false);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, !c.refused);
        if (c.refused) {
            EXPECT_NE(said.find("Aldoven: " + path + ": not opened: "), std::string::npos) << said;
            EXPECT_NE(said.find("damaged"), std::string::npos) << said;
            // What the engine rolled back is retired with the refusal.
            EXPECT_FALSE(fs::exists(path + "-journal"));
        } else {
            EXPECT_EQ(said, "");
            std::unique_ptr<CAuditLogSet> all(db.GetAllAuditRecords());
            EXPECT_THROW(
                for (; !all->IsEOF(); all->MoveNext()) (void)all->Event(), CDaoException);
        }
        db.closeDatabase();
        fs::remove(path);
        fs::remove(path + "-journal");
    }
}

// A file of 10,000 records with a page in the middle of its table damaged,
// closed cleanly, opens (what an open checks of a larger file does not read
// that page). A connection that appends and then counts, reads by index or
// walks meets the damage: the count (0, as for an empty table) and the
// record by index (null) say it on standard error, the walk raises it. The
// connection leaves nothing beside the file when it closes, so the file
// opens again as before and says its damage again. A file damaged at the
// last page of its table, where every append goes, is refused at the open,
// which says why; so is one damaged at its first leaf.
TEST_F(Growth, DamageMetAfterTheOpenIsSaidAndTheFileOpensAgain)
{
    const std::string good = ks::test::readFile(filledAudit(file("good.mdb"), 10000));
    ASSERT_GT(good.size(), size_t(aldoven::kWholeCheckBytes));
    const std::string path = file("damaged.mdb");
    const CString name(widen(path).c_str());
    const auto damagedAt = [&](size_t offset) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x40);
        ks::test::writeFile(path, bytes);
    };
    // What the call said on standard error.
    const auto saying = [](const std::function<void()>& call) {
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    };
    const auto saysDamage = [&](const std::string& said, const std::string& what) {
        EXPECT_NE(said.find("Aldoven: " + path + ": " + what + ": "), std::string::npos) << said;
        EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    };
    const auto count = [&](CqelDatabase& db) {
        LONG n = -1;
        saysDamage(saying([&] { n = db.GetNumberOfRecords(); }), "the records could not be counted");
        EXPECT_EQ(n, 0);
    };
    const auto walk = [&](CqelDatabase& db) {
        std::unique_ptr<CAuditLogSet> all;
        int seen = 0;
        try {
            all.reset(db.GetAllAuditRecords());
            for (; !all->IsEOF(); all->MoveNext())
                ++seen;
            ADD_FAILURE() << "the walk read " << seen << " records";
        } catch (const CDaoException& e) {
            EXPECT_NE(e.GetDescription().find(L"is damaged"), std::wstring::npos) << e.what();
        }
    };
    for (const char* order : {"an", "ar", "aw", "aaw"}) {
        SCOPED_TRACE(order);
        damagedAt(good.size() / 2 + 7);
        {
            CqelDatabase db;
            bool opened = false;
            EXPECT_EQ(saying([&] { opened = db.openDatabase(name, eAuditTable, false); }), "");
            ASSERT_TRUE(opened);
            for (const char* step = order; *step; ++step) {
                if (*step == 'a') {
                    EXPECT_TRUE(db.AppendAuditRecordLight(L"appended", L"", L"", L"", L""));
                } else if (*step == 'n') {
                    count(db);
                } else if (*step == 'r') {
                    CAuditLogSet* set = nullptr;
                    saysDamage(saying([&] { set = db.GetAuditRecord(9000); }), "record 9000 could not be read");
                    EXPECT_EQ(set, nullptr);
                    delete set;
                } else {
                    walk(db);
                }
            }
        }
        EXPECT_FALSE(fs::exists(path + "-journal"));
        CqelDatabase again;
        bool opened = false;
        EXPECT_EQ(saying([&] { opened = again.openDatabase(name, eAuditTable, false); }), "");
        ASSERT_TRUE(opened);
        count(again);
        walk(again);
        again.closeDatabase();
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }

    // The first leaf of the table (page 3, after the schema and the
    // table's root), where every record set starts, and its last page,
    // where every append goes.
    for (const size_t offset : {size_t(2048 + 7), good.size() - 1024 + 7}) {
        SCOPED_TRACE(offset);
        damagedAt(offset);
        CqelDatabase db;
        bool opened = true;
        saysDamage(saying([&] { opened = db.openDatabase(name, eAuditTable, false); }), "not opened");
        EXPECT_FALSE(opened);
        EXPECT_FALSE(db.GetDaoDatabase()->IsOpen());
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
}

TEST_F(Growth, AppendAndRecordByIndexCostWhatOneRowCosts)
{
    const Cost few = costAt("few", 8);
    const Cost many = costAt("many", 500);
    EXPECT_GT(few.append, 0u);
    EXPECT_EQ(many.append, few.append);
    EXPECT_EQ(many.byIndex, few.byIndex);
    EXPECT_EQ(many.count, few.count);
}

// Ids another writer left with gaps, or starting past 1: records by index
// and appends keep the order of the ids; so does a walk on a connection
// that has not counted the rows (it meets the gap on its way).
TEST_F(Growth, RowIdsWithGapsKeepTheirOrder)
{
    struct Case {
        const char* name;
        const char* ids;
    };
    for (const Case& c : {Case{"dense", "5, 6, 7"}, Case{"gaps", "3, 10, 11"}, Case{"descending", "9, 2, 4"},
                          Case{"late gap", "1, 2, 4"}}) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".mdb";
        { CqelDatabase create(wfile(name), eAuditTable); }
        std::string sql;
        std::string ids = c.ids;
        for (size_t at = 0; at < ids.size();) {
            const size_t end = std::min(ids.find(',', at), ids.size());
            const std::string id = ids.substr(at, end - at);
            sql += "INSERT INTO AuditLogTable (rowid, Event) VALUES (" + id + ", 'id" +
                   id.substr(id.find_first_not_of(' ')) + "');";
            at = end + 1;
        }
        const auto r = sqlcipher(file(name), kPassword, sql);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        CqelDatabase db(wfile(name), eAuditTable);
        ASSERT_EQ(db.GetNumberOfRecords(), 3);
        ASSERT_TRUE(db.AppendAuditRecordLight(L"appended", L"", L"", L"", L""));
        std::vector<std::string> byIndex;
        for (LONG i = 0; i < db.GetNumberOfRecords(); ++i) {
            std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(i));
            ASSERT_TRUE(set);
            byIndex.push_back(narrow(set->Event()));
        }
        std::vector<std::string> walked;
        std::unique_ptr<CAuditLogSet> all(db.GetAllAuditRecords());
        for (; !all->IsEOF(); all->MoveNext())
            walked.push_back(narrow(all->Event()));
        EXPECT_EQ(byIndex, walked);
        std::vector<int> sorted;
        for (const std::string& e : walked)
            if (e.rfind("id", 0) == 0)
                sorted.push_back(std::stoi(e.substr(2)));
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        EXPECT_EQ(walked.size(), 4u);
        EXPECT_EQ(walked.back(), "appended");
        db.closeDatabase();

        CqelDatabase fresh(wfile(name), eAuditTable);
        std::unique_ptr<CAuditLogSet> first(fresh.GetAllAuditRecords());
        std::vector<std::string> again;
        for (; !first->IsEOF(); first->MoveNext())
            again.push_back(narrow(first->Event()));
        EXPECT_EQ(again, walked);
        EXPECT_EQ(first->GetRecordCount(), 4);
        first->MoveLast();
        EXPECT_EQ(narrow(first->Event()), "appended");
    }
}

// Two connections of this process on one file, neither exclusive: what one
// appends the other's record sets count and reach by index.
TEST_F(Growth, AnotherConnectionsAppendsAreSeen)
{
    { CqelDatabase create(wfile("shared"), eAuditTable); }
    const CString path = wfile("shared.mdb");
    const CString connect(L";pwd=602815DoorVelk");
    CDaoDatabase reader, writer;
    reader.Open(path, FALSE, FALSE, connect);
    writer.Open(path, FALSE, FALSE, connect);
    auto append = [&](CDaoDatabase& db, const wchar_t* event) {
        CAuditLogSet set(&db);
        set.Open(dbOpenTable);
        set.AddNew();
        set.Event(event);
        set.Update();
    };
    auto events = [](CDaoDatabase& db) {
        CAuditLogSet set(&db);
        set.Open(dbOpenTable);
        std::vector<std::string> out;
        for (LONG i = 0; i < set.GetRecordCount(); ++i) {
            CAuditLogSet at(&db);
            at.Open(dbOpenTable);
            at.Move(i);
            out.push_back(narrow(at.Event()));
        }
        return out;
    };
    append(reader, L"one");
    EXPECT_EQ(events(reader), std::vector<std::string>{"one"});
    append(writer, L"two");
    append(writer, L"three");
    EXPECT_EQ(events(reader), (std::vector<std::string>{"one", "two", "three"}));
    append(reader, L"four");
    EXPECT_EQ(events(writer), (std::vector<std::string>{"one", "two", "three", "four"}));
}

}  // namespace

namespace {

// A writer killed at any point of its appends leaves a file that opens,
// holds every record it had and ends in a whole record (the engine rolls
// the cut append back from its journal).
TEST_F(Database, AWriterKilledMidAppendLeavesWholeRecords)
{
    const std::string path = file("killed.mdb");
    { CqelDatabase create(CString(widen(path).c_str()), eAuditTable); }
    LONG before = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            CqelDatabase db;
            if (!db.openDatabase(CString(widen(path).c_str()), eAuditTable, false))
                ::_exit(3);
            for (int i = 0;; ++i) {
                const CString n(widen(std::to_string(i)).c_str());
                if (!db.AppendAuditRecord(L"u" + n, CString(std::wstring(200, L'x')), L"c" + n, L"e" + n, L"r" + n,
                                          L"m" + n, L"x" + n, L"a" + n))
                    ::_exit(4);
                if (i == 0 && ::write(ready[1], "r", 1) != 1)
                    ::_exit(5);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(1000 + round * 7919 % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        CqelDatabase db;
        ASSERT_TRUE(db.openDatabase(CString(widen(path).c_str()), eAuditTable, false));
        const LONG count = db.GetNumberOfRecords();
        EXPECT_GT(count, before);
        std::unique_ptr<CAuditLogSet> last(db.GetAuditRecord(count - 1));
        ASSERT_TRUE(last);
        const std::string n = narrow(last->Event()).substr(1);
        EXPECT_EQ(narrow(last->UserID()), "u" + n);
        EXPECT_EQ(last->Username().GetLength(), 200);
        EXPECT_EQ(narrow(last->Application()), "a" + n);
        before = count;
    }
    const auto r = sqlcipher(path, kPassword, "PRAGMA integrity_check; SELECT count(*) FROM AuditLogTable;");
    EXPECT_EQ(r.out, "ok\n" + std::to_string(before) + "\n") << r.err;
}

// Two programs that open the file, append and close, each trying again
// 2 ms after a refused open, both get on: the second needs about 20
// tries for its 3 appends (the first none). Before, each held the
// engine's shared lock while it derived the key when the other asked for
// the file exclusively, so both were refused over and over: 73 to 126
// tries each with these pauses, without pauses 3 appends in 136 tries for
// one program and none for the other.
TEST_F(Database, TwoProgramsAppendingInTurnBothGetOn)
{
    const std::string path = file("both.mdb");
    { CqelDatabase create(CString(widen(path).c_str()), eAuditTable); }
    constexpr int kAppends = 3;
    constexpr int kTries = 60;
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        children[who] = ::fork();
        if (children[who] != 0)
            continue;
        int appended = 0;
        for (int tries = 0; appended < kAppends && tries < kTries; ++tries) {
            CqelDatabase db;
            if (!db.openDatabase(CString(widen(path).c_str()), eAuditTable, false) ||
                !db.GetDaoDatabase()->IsOpen()) {
                ::usleep(2000);
                continue;
            }
            const CString event(widen(std::to_string(who) + "-" + std::to_string(appended)).c_str());
            if (!db.AppendAuditRecordLight(event, L"", L"", L"", L""))
                ::_exit(3);
            ++appended;
        }
        ::_exit(appended == kAppends ? 0 : 1);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    CqelDatabase db;
    ASSERT_TRUE(db.openDatabase(CString(widen(path).c_str()), eAuditTable, false));
    ASSERT_EQ(db.GetNumberOfRecords(), 2 * kAppends);
    std::vector<std::string> events;
    for (LONG i = 0; i < 2 * kAppends; ++i) {
        std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(i));
        ASSERT_TRUE(set);
        events.push_back(narrow(set->Event()));
    }
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"0-0", "0-1", "0-2", "1-0", "1-1", "1-2"}));
}

// A file another program switched to write-ahead logging is read and
// appended to; the log is folded back into the file when it is closed.
TEST_F(ForeignContent, AFileInWriteAheadLogModeIsReadAndAppendedTo)
{
    {
        CqelDatabase db(wfile("wal"), eAuditTable);
        ASSERT_TRUE(db.AppendAuditRecordLight(L"one", L"", L"", L"", L""));
    }
    auto r = sqlcipher(file("wal.mdb"), kPassword,
                       "PRAGMA journal_mode=WAL; INSERT INTO AuditLogTable (Event) VALUES ('two');");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    {
        CqelDatabase db(wfile("wal"), eAuditTable);
        EXPECT_EQ(db.GetNumberOfRecords(), 2);
        EXPECT_TRUE(db.AppendAuditRecordLight(L"three", L"", L"", L"", L""));
        std::unique_ptr<CAuditLogSet> set(db.GetAuditRecord(1));
        ASSERT_TRUE(set);
        EXPECT_EQ(narrow(set->Event()), "two");
    }
    EXPECT_FALSE(fs::exists(file("wal.mdb-wal")));
    r = sqlcipher(file("wal.mdb"), kPassword, "SELECT Event FROM AuditLogTable ORDER BY rowid;");
    EXPECT_EQ(r.out, "one\ntwo\nthree\n") << r.err;
}

}  // namespace

// A database in a folder whose path is longer than the database engine
// takes (512 bytes), though far shorter than the system's limit: made,
// written, closed, opened again and read like any other, locked against a
// second program while open, and named relative to the current folder as
// well. Before, each open failed.
TEST_F(Database, DeepFoldersTheSystemReaches)
{
    std::string folder = file("deep");
    while (folder.size() < 700)
        folder += "/" + std::string(100, 'f');
    const std::string below = std::string(100, 'g');
    fs::create_directories(folder + "/" + below);
    const struct {
        const char* what;
        std::string path;  // given
        std::string file;  // where it is
    } cases[] = {
        {"absolute", folder + "/audit.mdb", folder + "/audit.mdb"},
        {"dotted", folder + "/./" + below + "/../history.mdb", folder + "/history.mdb"},
        {"relative", "relative.mdb", folder + "/relative.mdb"},
    };
    const std::string probe = std::string(KS_BIN_DIR) + "/aldoven_open_probe";
    const ks::test::CurrentFolderKept back;
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CqelDatabase db;
            ASSERT_TRUE(db.openDatabase(CString(widen(c.path).c_str()), eHistoryTable, true));
            ASSERT_TRUE(db.AppendHistoryRecordLight(L"c", L"or", L"nr", L"it", L"ov", L"nv", L"a", L"b", L"c", L"d",
                                                    L"e"));
            // The lock is on the file itself.
            EXPECT_EQ(ks::test::run({probe, c.file}).out, "refused\n");
        }
        EXPECT_TRUE(fs::is_regular_file(c.file));
        EXPECT_EQ(ks::test::run({probe, c.file}).out, "opened\n");
        CqelDatabase again;
        ASSERT_TRUE(again.openDatabase(CString(widen(c.path).c_str()), eNoTable, false));
        EXPECT_EQ(again.GetTypeOfDatabase(), eHistoryTable);
        EXPECT_EQ(again.GetNumberOfRecords(), 1);
    }
    EXPECT_TRUE(messages().empty());
}

namespace {

// A merge from a file into another (AppendDatabase).
class Merge : public Database {
protected:
    // The reference tool's integrity check and count of the records.
    static std::string checkedCount(const std::string& path)
    {
        const auto r = sqlcipher(path, kPassword, "PRAGMA integrity_check; SELECT count(*) FROM AuditLogTable;");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    static std::string okAndCount(LONG count) { return "ok\n" + std::to_string(count) + "\n"; }
};

// A merge of 20,000 records killed part-way (while it copies, and once the
// new pages have begun to go into the target's file) leaves none of them
// or all: the next open rolls a cut merge back, and the merge run again
// copies every record once. Before, each copy was committed alone: a merge
// killed part-way left the records copied so far, and a second run copied
// them twice.
TEST_F(Merge, AMergeKilledPartWayLeavesNoneOrAll)
{
    constexpr LONG kSource = 20000;
    const std::string source = filledAudit(file("source.mdb"), kSource);
    const std::string target = filledAudit(file("target.mdb"), 3);
    const std::string kept = ks::test::readFile(target);
    enum When { WhileCopying, OnceTheFileGrows };
    int cut = 0;
    for (const When when : {WhileCopying, OnceTheFileGrows}) {
        SCOPED_TRACE(when == WhileCopying ? "while copying" : "once the file grows");
        ks::test::writeFile(target, kept);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            CqelDatabase into, from;
            if (!into.openDatabase(CString(widen(target).c_str()), eAuditTable, false) ||
                !from.openDatabase(CString(widen(source).c_str()), eAuditTable, false))
                ::_exit(3);
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(4);
            ::_exit(into.AppendDatabase(&from) ? 0 : 5);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        if (when == WhileCopying) {
            ::usleep(20000);
        } else {
            while (fs::file_size(target) <= kept.size() && ::waitpid(child, nullptr, WNOHANG) == 0)
                ::usleep(50);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        CqelDatabase db;
        ASSERT_TRUE(db.openDatabase(CString(widen(target).c_str()), eAuditTable, false));
        const LONG count = db.GetNumberOfRecords();
        EXPECT_TRUE(count == 3 || count == 3 + kSource) << count;
        db.closeDatabase();
        EXPECT_EQ(checkedCount(target), okAndCount(count));
        if (count == 3 && cut++ == 0) {
            CqelDatabase into(CString(widen(target).c_str()), eAuditTable);
            CqelDatabase from(CString(widen(source).c_str()), eAuditTable);
            EXPECT_TRUE(into.AppendDatabase(&from));
            EXPECT_EQ(into.GetNumberOfRecords(), 3 + kSource);
            into.closeDatabase();
            EXPECT_EQ(checkedCount(target), okAndCount(3 + kSource));
        }
    }
    EXPECT_GT(cut, 0) << "no kill came before the merge ended";
}

// A merge that fails part-way leaves the target as it was and raises the
// engine's error; the target goes on taking records. Here the source's
// last record holds a text longer than the target's field takes (another
// program's table, without the limit).
TEST_F(Merge, AMergeThatFailsPartWayCopiesNothing)
{
    std::string sql = "CREATE TABLE AuditLogTable (\"Time & Date\" REAL";
    for (const char* column : {"User ID", "User Name", "Computer Name", "Event", "User Response", "Message",
                               "Context", "Application"})
        sql += std::string(", \"") + column + "\" TEXT";
    sql += "); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
           "INSERT INTO AuditLogTable (Event) SELECT 'event' || i FROM n; "
           "INSERT INTO AuditLogTable (Event) VALUES ('" + std::string(300, 'x') + "');";
    const auto made = sqlcipher(file("source.mdb"), kPassword, sql);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string path = filledAudit(file("target.mdb"), 3);
    CqelDatabase target(CString(widen(path).c_str()), eAuditTable);
    CqelDatabase source(wfile("source.mdb"), eAuditTable);
    ASSERT_EQ(source.GetNumberOfRecords(), 501);
    EXPECT_THROW(target.AppendDatabase(&source), CDaoException);
    EXPECT_EQ(target.GetNumberOfRecords(), 3);
    EXPECT_TRUE(target.AppendAuditRecordLight(L"after", L"", L"", L"", L""));
    std::unique_ptr<CAuditLogSet> last(target.GetAuditRecord(3));
    ASSERT_TRUE(last);
    EXPECT_EQ(narrow(last->Event()), "after");
    target.closeDatabase();
    EXPECT_EQ(checkedCount(path), okAndCount(4));
}

// Each call the engine makes on the folder of both files during a merge,
// failed in turn: the merge answers true with every record copied, or
// raises (or answers false) with none; the target stays whole for the
// reference tool, and nothing is left beside it. (A failure of the
// journal's last sync comes after the records are in the file: the merge
// answers true.)
TEST_F(Merge, EveryFailingCallOfAMergeLeavesNoneOrAll)
{
    const std::string folder = file("sweep");
    ASSERT_TRUE(fs::create_directory(folder));
    constexpr LONG kSource = 60;
    const std::string source = filledAudit(folder + "/source.mdb", kSource);
    const std::string three = ks::test::readFile(filledAudit(file("three.mdb"), 3));
    const struct {
        const char* call;
        int err;
        unsigned step;
    } cases[] = {{"pwrite", ENOSPC, 4}, {"fdatasync", EIO, 1}, {"pread", EIO, 2}};
    int run = 0;
    const auto attempt = [&](const ks::test::FailCall& fail) {
        SCOPED_TRACE(ks::test::describe(fail));
        const std::string name = "sweep/run" + std::to_string(run++) + ".mdb";
        ks::test::writeFile(file(name), three);
        CqelDatabase target, from;
        EXPECT_TRUE(target.openDatabase(wfile(name), eAuditTable, false));
        EXPECT_TRUE(from.openDatabase(CString(widen(source).c_str()), eAuditTable, false));
        bool answer = false;
        uint64_t injected = 0;
        {
            const ks::test::FailCallScope scope(fail);
            try {
                answer = target.AppendDatabase(&from);
            } catch (const CDaoException&) {
            }
            injected = scope.injected();
        }
        EXPECT_EQ(target.GetNumberOfRecords(), answer ? 3 + kSource : 3);
        target.closeDatabase();
        EXPECT_EQ(checkedCount(file(name)), okAndCount(answer ? 3 + kSource : 3));
        EXPECT_FALSE(fs::exists(file(name) + "-journal"));
        fs::remove(file(name));
        return static_cast<unsigned>(injected);
    };
    for (const auto& c : cases) {
        const unsigned failing = ks::test::sweepFailing({c.call, 1, c.err, false, folder}, attempt, 64, c.step);
        EXPECT_GT(failing, 0u) << c.call << " was never made";
    }
}

}  // namespace
