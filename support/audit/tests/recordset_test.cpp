/*
 * Unit tests for the two DAO recordsets (CAuditLogSet and CHistoryLogSet) and for CAuditVal. The
 * first tests build sets with no database and check their defaults and accessors. The later ones
 * open a set on a CqelDatabase made for the test and check movement, additions and failures. They
 * also check what assignment carries over and what a set keeps once its database is gone. Each
 * test builds its own objects, so the tests do not depend on each other's order.
 */
#include "audittest.h"

using namespace audittest;

namespace {

class RecordSet : public AuditTest {};

TEST_F(RecordSet, FreshSetsAreEmptyAtTheZeroDate)
{
    CAuditLogSet audit;
    CHistoryLogSet history;
    EXPECT_FALSE(audit.IsOpen());
    EXPECT_EQ(audit.m_nFields, 9);
    EXPECT_EQ(history.m_nFields, 15);
    EXPECT_EQ(audit.m_nDefaultType, dbOpenDynaset);
    EXPECT_EQ(history.m_nDefaultType, dbOpenDynaset);
    // OLE DATE 0.0 is midnight, 30 December 1899, so an unset date is valid rather than null.
    for (const COleDateTime& d : {audit.DateTime(), history.DateTime()}) {
        EXPECT_EQ(d.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(static_cast<DATE>(d), 0.0);
        EXPECT_EQ(d.GetYear(), 1899);
        EXPECT_EQ(d.GetMonth(), 12);
        EXPECT_EQ(d.GetDay(), 30);
        EXPECT_EQ(d.GetHour(), 0);
        EXPECT_EQ(d.GetMinute(), 0);
    }
    for (const CString& s : {audit.UserID(), audit.Username(), audit.ComputerName(), audit.Event(),
                             audit.UserResponse(), audit.Message(), audit.Contex(), audit.Application()})
        EXPECT_TRUE(s.IsEmpty());
    for (const CString& s : {history.UserID(), history.Username(), history.ComputerName(), history.ChangeType(),
                             history.OldRow(), history.NewRow(), history.ItemChanged(), history.OldVale(),
                             history.NewValue(), history.DataID1(), history.DataID2(), history.DataID3(),
                             history.DataID4(), history.DataID5()})
        EXPECT_TRUE(s.IsEmpty());
    // Both sets name the same default file and differ only in the table that their default SQL
    // selects.
    EXPECT_EQ(narrow(audit.GetDefaultDBName()), "Tabledefs.mdb");
    EXPECT_EQ(narrow(history.GetDefaultDBName()), "Tabledefs.mdb");
    EXPECT_EQ(narrow(audit.GetDefaultSQL()), "[AuditLogTable]");
    EXPECT_EQ(narrow(history.GetDefaultSQL()), "[HistoryLogTable]");
}

TEST_F(RecordSet, RuntimeClassNamesTheBase)
{
    CAuditLogSet audit;
    CHistoryLogSet history;
    EXPECT_STREQ(audit.GetRuntimeClass()->m_lpszClassName, "CAuditLogSet");
    EXPECT_STREQ(history.GetRuntimeClass()->m_lpszClassName, "CHistoryLogSet");
    // The sets derive straight from CDaoRecordset, and neither set is a kind of the other.
    EXPECT_EQ(CAuditLogSet::_GetBaseClass(), RUNTIME_CLASS(CDaoRecordset));
    EXPECT_EQ(CHistoryLogSet::_GetBaseClass(), RUNTIME_CLASS(CDaoRecordset));
    EXPECT_TRUE(audit.IsKindOf(RUNTIME_CLASS(CDaoRecordset)));
    EXPECT_TRUE(audit.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(audit.IsKindOf(RUNTIME_CLASS(CHistoryLogSet)));
}

TEST_F(RecordSet, AccessorsKeepTheirValues)
{
    CAuditLogSet a;
    // 2024 is a leap year, so 29 February is a valid date and its day reads back as 29.
    a.DateTime(COleDateTime(2024, 2, 29, 13, 14, 15));
    a.UserID(L"1");
    a.UserName(L"2");
    a.ComputerName(L"3");
    a.Event(L"4");
    a.UserResponse(L"5");
    a.Message(L"6");
    a.Contex(L"7");
    a.Application(L"8");
    EXPECT_EQ(a.DateTime().GetDay(), 29);
    // Each accessor is given a different one-character value, so the joined string shows that
    // every value came back from its own member in order.
    EXPECT_EQ(narrow(a.UserID() + a.Username() + a.ComputerName() + a.Event() + a.UserResponse() + a.Message() +
                     a.Contex() + a.Application()),
              "12345678");
    CHistoryLogSet h;
    h.UserID(L"a");
    h.Username(L"b");
    h.ComputerName(L"c");
    h.ChangeType(L"d");
    h.OldRow(L"e");
    h.NewRow(L"f");
    h.ItemChanged(L"g");
    h.OldVale(L"h");
    h.NewValue(L"i");
    h.DataID1(L"j");
    h.DataID2(L"k");
    h.DataID3(L"l");
    h.DataID4(L"m");
    h.DataID5(L"n");
    EXPECT_EQ(narrow(h.UserID() + h.Username() + h.ComputerName() + h.ChangeType() + h.OldRow() + h.NewRow() +
                     h.ItemChanged() + h.OldVale() + h.NewValue() + h.DataID1() + h.DataID2() + h.DataID3() +
                     h.DataID4() + h.DataID5()),
              "abcdefghijklmn");
}

TEST_F(RecordSet, AssignmentCopiesValuesNotState)
{
    // Three rows are appended so that the set can stand on the middle one, with a row on each
    // side.
    CqelDatabase db(wfile("h"), eHistoryTable);
    for (const wchar_t* item : {L"one", L"two", L"three"})
        ASSERT_TRUE(db.AppendHistoryRecordLight(L"c", L"or", L"nr", item, L"ov", L"nv", L"1", L"2", L"3", L"4", L"5"));

    CHistoryLogSet open(db.GetDaoDatabase());
    open.Open(dbOpenTable);
    open.MoveNext();
    ASSERT_EQ(narrow(open.ItemChanged()), "two");

    CHistoryLogSet closed;
    closed.DateTime(COleDateTime(1.5));
    closed.UserID(L"u");
    closed.Username(L"n");
    closed.ComputerName(L"p");
    closed.ChangeType(L"ct");
    closed.OldRow(L"r0");
    closed.NewRow(L"r1");
    closed.ItemChanged(L"it");
    closed.OldVale(L"v0");
    closed.NewValue(L"v1");
    closed.DataID1(L"i1");
    closed.DataID2(L"i2");
    closed.DataID3(L"i3");
    closed.DataID4(L"i4");
    closed.DataID5(L"i5");

    // Assigning from a closed set copies the fourteen values and the date. The target stays open
    // and keeps its position, so the next MoveNext still reaches the third row.
    open = closed;
    EXPECT_TRUE(open.IsOpen());
    EXPECT_EQ(static_cast<DATE>(open.DateTime()), 1.5);
    EXPECT_EQ(narrow(open.UserID() + open.Username() + open.ComputerName() + open.ChangeType() + open.OldRow() +
                     open.NewRow() + open.ItemChanged() + open.OldVale() + open.NewValue() + open.DataID1() +
                     open.DataID2() + open.DataID3() + open.DataID4() + open.DataID5()),
              "unpctr0r1itv0v1i1i2i3i4i5");
    // Still on the second record: the next one is the third.
    open.MoveNext();
    EXPECT_EQ(narrow(open.ItemChanged()), "three");

    CHistoryLogSet other;
    open.MovePrev();
    // Copying goes the other way too: a closed target takes the current row's values, "two" and
    // DataID5 "5" from the append's last argument, but it does not become open.
    other = open;
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(narrow(other.ItemChanged()), "two");
    EXPECT_EQ(narrow(other.DataID5()), "5");
}

TEST_F(RecordSet, NavigationStopsAtTheEnds)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    CAuditLogSet set(db.GetDaoDatabase());
    // The set is opened with its default type on an empty table, so it starts at both BOF and EOF.
    set.Open();
    // An empty table: BOF and EOF, and no movement.
    EXPECT_TRUE(set.IsBOF());
    EXPECT_TRUE(set.IsEOF());
    EXPECT_EQ(set.GetRecordCount(), 0);
    EXPECT_THROW(set.MoveNext(), CDaoException);
    EXPECT_THROW(set.MoveFirst(), CDaoException);
    // Even Move(0) throws when no record is current.
    EXPECT_THROW(set.Move(0), CDaoException);

    for (const wchar_t* e : {L"a", L"b", L"c"}) {
        // AddNew clears the members, so the value from the previous addition does not carry into
        // the next one.
        set.AddNew();
        EXPECT_TRUE(set.Event().IsEmpty());
        set.Event(e);
        set.Update();
    }
    // The set stays where it was before the additions: at the end.
    EXPECT_TRUE(set.IsEOF());
    EXPECT_EQ(set.GetRecordCount(), 3);
    set.MoveFirst();
    EXPECT_EQ(narrow(set.Event()), "a");
    set.Move(2);
    EXPECT_EQ(narrow(set.Event()), "c");
    // Moving past the end does not throw. It lands at EOF with empty members, and only a further
    // move throws.
    set.Move(10);
    EXPECT_TRUE(set.IsEOF());
    EXPECT_TRUE(set.Event().IsEmpty());
    EXPECT_THROW(set.MoveNext(), CDaoException);
    set.MoveLast();
    // From the third row, Move(-5) goes before the first row: BOF, where MovePrev throws.
    set.Move(-5);
    EXPECT_TRUE(set.IsBOF());
    EXPECT_THROW(set.MovePrev(), CDaoException);

    // Update without AddNew, and a cancelled addition.
    set.MoveFirst();
    // An Update with no pending AddNew throws.
    EXPECT_THROW(set.Update(), CDaoException);
    set.AddNew();
    set.Event(L"dropped");
    // CancelUpdate drops the pending row and brings back the values of the row that was current
    // ("a"), and the count stays at 3.
    set.CancelUpdate();
    EXPECT_EQ(narrow(set.Event()), "a");
    EXPECT_EQ(set.GetRecordCount(), 3);
    set.Close();
    EXPECT_FALSE(set.IsOpen());
    // Once the set is closed, even asking for its count throws.
    EXPECT_THROW(set.GetRecordCount(), CDaoException);
}

// After an addition the record current before it is shown again, in
// every member, also after additions in a row and after another set's
// append on the same database in between.
TEST_F(RecordSet, AnAdditionShowsTheCurrentRecordAgain)
{
    CqelDatabase db(wfile("a"), eAuditTable);
    ASSERT_TRUE(db.AppendAuditRecord(L"u1", L"n1", L"c1", L"first", L"r1", L"m1", L"x1", L"a1"));
    ASSERT_TRUE(db.AppendAuditRecord(L"u2", L"n2", L"c2", L"second", L"r2", L"m2", L"x2", L"a2"));
    CAuditLogSet set(db.GetDaoDatabase());
    set.Open(dbOpenTable);
    set.MoveNext();
    // Checks three members, so that a partial restore of the current row would also fail.
    const auto expectSecond = [&] {
        EXPECT_EQ(narrow(set.Event()), "second");
        EXPECT_EQ(narrow(set.UserID()), "u2");
        EXPECT_EQ(narrow(set.Application()), "a2");
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        set.AddNew();
        set.Event(L"added");
        set.UserID(L"ua");
        set.Update();
        expectSecond();
    }
    // Appends through the database, not through this set, between two of the set's own additions.
    ASSERT_TRUE(db.AppendAuditRecordLight(L"elsewhere", L"", L"", L"", L""));
    set.AddNew();
    set.Event(L"added");
    set.Update();
    expectSecond();
    // 7 rows: 2 appended at the start, 3 added in the loop, 1 appended elsewhere and the last
    // addition.
    EXPECT_EQ(set.GetRecordCount(), 7);
    // After the second row comes the first row the loop added, which has both Event and UserID
    // set.
    set.MoveNext();
    EXPECT_EQ(narrow(set.Event()), "added");
    EXPECT_EQ(narrow(set.UserID()), "ua");
}

TEST_F(RecordSet, OpeningAWrongTableOrNoDatabaseFails)
{
    CqelDatabase audit(wfile("a"), eAuditTable);
    CHistoryLogSet history(audit.GetDaoDatabase());
    // The audit database has no history table, so the history set fails to open and stays closed.
    EXPECT_THROW(history.Open(), CDaoException);
    EXPECT_FALSE(history.IsOpen());
    CAuditLogSet misnamed(audit.GetDaoDatabase());
    EXPECT_THROW(misnamed.Open(dbOpenTable, L"[NoSuchTable]"), CDaoException);
    // 99 is not one of the DAO open types, so Open throws.
    EXPECT_THROW(misnamed.Open(99), CDaoException);

    // Without a database the set looks for its default file, which is not
    // there.
    CAuditLogSet alone;
    EXPECT_THROW(alone.Open(), CDaoException);
    EXPECT_FALSE(alone.IsOpen());

    // After the database is closed, a set built on its DAO handle cannot open.
    audit.closeDatabase();
    CAuditLogSet closed(audit.GetDaoDatabase());
    EXPECT_THROW(closed.Open(), CDaoException);
}

TEST_F(RecordSet, SnapshotsCannotBeAddedTo)
{
    CqelDatabase audit(wfile("a"), eAuditTable);
    CAuditLogSet snapshot(audit.GetDaoDatabase());
    snapshot.Open(dbOpenSnapshot);
    // A snapshot is read-only, so AddNew throws.
    EXPECT_THROW(snapshot.AddNew(), CDaoException);
}

TEST_F(RecordSet, SetOutlivingItsDatabaseIsClosedSafely)
{
    auto db = std::make_unique<CqelDatabase>(wfile("a"), eAuditTable);
    ASSERT_TRUE(db->AppendAuditRecordLight(L"e", L"", L"", L"", L""));
    std::unique_ptr<CAuditLogSet> set(db->GetAllAuditRecords());
    ASSERT_TRUE(set->IsOpen());
    // Destroying the database closes the set it handed out and clears the set's database pointer.
    // The values of the last current row stay in the members.
    db.reset();
    EXPECT_FALSE(set->IsOpen());
    EXPECT_EQ(set->m_pDatabase, nullptr);
    EXPECT_EQ(narrow(set->Event()), "e");
}

TEST_F(RecordSet, CheckStrings)
{
    CAuditVal v;
    // By default, any nonzero state reads "enabled", including negative values, and only 0 reads
    // "disabled".
    EXPECT_EQ(narrow(v.CheckStrings(5)), "enabled");
    EXPECT_EQ(narrow(v.CheckStrings(1)), "enabled");
    EXPECT_EQ(narrow(v.CheckStrings(-1)), "enabled");
    EXPECT_EQ(narrow(v.CheckStrings(0)), "disabled");
    // A nonzero index (7 here) replaces the text for every nonzero state, so state 1 then reads
    // "on", and the zero text is left alone.
    v.CheckStrings(L"on", 7);
    EXPECT_EQ(narrow(v.CheckStrings(1)), "on");
    EXPECT_EQ(narrow(v.CheckStrings(0)), "disabled");
    v.CheckStrings(L"off", 0);
    EXPECT_EQ(narrow(v.CheckStrings(0)), "off");
}

TEST_F(RecordSet, AuditValDefaultsAndAssignment)
{
    CAuditVal d;
    EXPECT_EQ(d.VarID(), 0);
    EXPECT_TRUE(d.Name().IsEmpty());
    EXPECT_TRUE(d.Value().IsEmpty());
    EXPECT_EQ(d.VarType(), eTextVar);
    EXPECT_TRUE(d.ChangeType().IsEmpty());
    EXPECT_TRUE(d.RowNumber().IsEmpty());

    CAuditVal v(42, L"name", L"value", eCheckVar, L"change", L"row");
    v.CheckStrings(L"yes", 1);
    v.CheckStrings(L"no", 0);
    // Assignment carries the check texts as well as the six values.
    d = v;
    EXPECT_EQ(d.VarID(), 42);
    EXPECT_EQ(narrow(d.Name() + d.Value() + d.ChangeType() + d.RowNumber()), "namevaluechangerow");
    EXPECT_EQ(d.VarType(), eCheckVar);
    EXPECT_EQ(narrow(d.CheckStrings(1) + d.CheckStrings(0)), "yesno");

    d.VarID(7);
    d.Name(L"n");
    d.Value(L"v");
    d.VarType(eTextVar);
    d.ChangeType(L"c");
    d.RowNumber(L"r");
    EXPECT_EQ(d.VarID(), 7);
    EXPECT_EQ(narrow(d.Name() + d.Value() + d.ChangeType() + d.RowNumber()), "nvcr");
    // Changing the copy leaves the source unchanged.
    EXPECT_EQ(narrow(v.Name()), "name");
}

}  // namespace
