/*
 * Tests the MFC layer's runtime class information, its object list, and COleDateTime's conversion
 * between automation dates and calendar parts. Each known date is checked both ways: the date is
 * split into parts through the getters, and those parts are rebuilt into the same date. Invalid
 * parts and out-of-range or NaN dates must give status invalid or -1 from the getters. The current
 * time is checked against the year and month that localtime_r gives.
 */
#include "kscoblist.h"
#include "ksoledatetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

// A CObject subclass with dynamic class information, so its runtime class differs from both
// CObject and CObList.
class Thing : public CObject {
    DECLARE_DYNAMIC(Thing)
public:
    explicit Thing(int v) : value(v) {}
    int value;
};
IMPLEMENT_DYNAMIC(Thing, CObject)

TEST(RuntimeClass, NamesBaseAndKind)
{
    Thing t(1);
    EXPECT_STREQ(t.GetRuntimeClass()->m_lpszClassName, "Thing");
    EXPECT_EQ(t.GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(Thing)));
    EXPECT_EQ(Thing::_GetBaseClass(), RUNTIME_CLASS(CObject));
    EXPECT_TRUE(t.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(t.IsKindOf(RUNTIME_CLASS(Thing)));
    EXPECT_FALSE(t.IsKindOf(RUNTIME_CLASS(CObList)));
    CObList list;
    EXPECT_FALSE(list.IsKindOf(RUNTIME_CLASS(Thing)));
    EXPECT_TRUE(list.IsKindOf(nullptr) == false);
}

TEST(ObList, OrderPositionsAndRemoval)
{
    Thing a(1), b(2), c(3), d(4);
    CObList list(10);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(&b);
    list.AddTail(&c);
    list.AddHead(&a);
    // Find gives c's position, and InsertAfter puts d after it. AddHead has already put a in front
    // of b, so the order is a b c d, or values 1 2 3 4.
    POSITION pc = list.Find(&c);
    ASSERT_NE(pc, nullptr);
    list.InsertAfter(pc, &d);
    ASSERT_EQ(list.GetCount(), 4);

    std::vector<int> seen;
    for (POSITION p = list.GetHeadPosition(); p;)
        seen.push_back(static_cast<Thing*>(list.GetNext(p))->value);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));

    // Removing index 1 drops b, which leaves 1 3 4. Index 1 is then c, and index 3 is past the
    // end, so it gives null.
    list.RemoveAt(list.FindIndex(1));
    EXPECT_EQ(static_cast<Thing*>(list.GetAt(list.FindIndex(1)))->value, 3);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    // Once head 1 and tail 4 are gone, only c remains, so it is both head and tail.
    EXPECT_EQ(static_cast<Thing*>(list.RemoveHead())->value, 1);
    EXPECT_EQ(static_cast<Thing*>(list.RemoveTail())->value, 4);
    EXPECT_EQ(list.GetHead(), &c);
    EXPECT_EQ(list.GetTail(), &c);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    // On an empty list, reading or removing the head throws std::out_of_range instead of returning
    // null.
    EXPECT_THROW(list.GetHead(), std::out_of_range);
    EXPECT_THROW(list.RemoveHead(), std::out_of_range);
}

struct DateCase {
    DATE date;
    int y, mo, d, h, mi, s;
};

// For example, -1.25 truncates to -1, which is 29 December 1899, and its fraction 0.25 is 6:00.
// Likewise -657434.5 is noon of 1 January 100.
TEST(OleDateTime, PartsOfKnownDates)
{
    // Negative dates count days back, with the time of day still forward.
    const DateCase cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0},      {1.0, 1899, 12, 31, 0, 0, 0},
        {-1.0, 1899, 12, 29, 0, 0, 0},     {-1.25, 1899, 12, 29, 6, 0, 0},
        {2.5, 1900, 1, 1, 12, 0, 0},       {36526.0, 2000, 1, 1, 0, 0, 0},
        {36585.75, 2000, 2, 29, 18, 0, 0}, {2958465.0, 9999, 12, 31, 0, 0, 0},
        {-657434.0, 100, 1, 1, 0, 0, 0},   {-657434.5, 100, 1, 1, 12, 0, 0},
        {-657434.75, 100, 1, 1, 18, 0, 0}, {-(657434.0 + 86399.0 / 86400), 100, 1, 1, 23, 59, 59},
        {2958465.5, 9999, 12, 31, 12, 0, 0}, {2958465.0 + 86399.0 / 86400, 9999, 12, 31, 23, 59, 59},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.date);
        COleDateTime t(c.date);
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
        COleDateTime back(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(back.GetStatus(), COleDateTime::valid);
        // EXPECT_DOUBLE_EQ allows a few ulps, because the time of day is rebuilt by dividing
        // seconds by 86400.
        EXPECT_DOUBLE_EQ(static_cast<DATE>(back), c.date);
    }
}

TEST(OleDateTime, RoundsToTheSecondAcrossMidnight)
{
    // 0.999999999 × 86400 = 86399.99991, which rounds to 86400. That carries into the next day, 31
    // December 1899, at hour 0.
    COleDateTime almost(1.0 - 1e-9);
    EXPECT_EQ(almost.GetDay(), 31);
    EXPECT_EQ(almost.GetHour(), 0);
    COleDateTime t(2000, 1, 1, 23, 59, 59);
    // 0.4 s rounds away, so the second stays 59 and does not carry into the next day.
    EXPECT_EQ(COleDateTime(static_cast<DATE>(t) + 0.4 / 86400).GetSecond(), 59);
}

TEST(OleDateTime, InvalidPartsAndRanges)
{
    // Each row breaks one rule: 29 February in 2001, year 99 or 10000, month 13, day 0, hour 24,
    // minute 60, second 60.
    const int bad[][6] = {{2001, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0},   {10000, 1, 1, 0, 0, 0},
                          {2000, 13, 1, 0, 0, 0}, {2000, 1, 0, 0, 0, 0}, {2000, 1, 1, 24, 0, 0},
                          {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60}};
    for (const auto& b : bad) {
        COleDateTime t(b[0], b[1], b[2], b[3], b[4], b[5]);
        EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << b[0] << "-" << b[1] << "-" << b[2];
        EXPECT_EQ(t.GetYear(), -1);
    }
    // 2958466.5 lies past the excluded upper bound 2958466.0.
    EXPECT_EQ(COleDateTime(2958466.5).GetYear(), -1);
    // Rounded to the second, these would be 1 January 10000 or fall
    // before 1 January 100.
    for (DATE outside : {2958465.999995, 2958465.99999999, -657435.0, -657435.5}) {
        // For example, 0.999995 × 86400 = 86399.568, which rounds to 86400 and carries into year
        // 10000. -657435.0 equals the excluded lower bound.
        EXPECT_EQ(COleDateTime(outside).GetYear(), -1) << std::to_string(outside);
        EXPECT_EQ(COleDateTime(outside).GetSecond(), -1) << std::to_string(outside);
    }
    // NaN fails both bound comparisons, so the getters answer -1.
    EXPECT_EQ(COleDateTime(std::nan("")).GetYear(), -1);
    // 2000 is divisible by 400 and so is a leap year, unlike 2001 in the table above.
    EXPECT_EQ(COleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
}

TEST(OleDateTime, CurrentTimeIsLocalNow)
{
    // Only year and month are compared, since seconds may pass between the two reads.
    const std::time_t before = std::time(nullptr);
    COleDateTime now = COleDateTime::GetCurrentTime();
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(now.GetYear(), local.tm_year + 1900);
    EXPECT_EQ(now.GetMonth(), local.tm_mon + 1);
    // Whole seconds only: rebuilding from the parts gives the same value.
    COleDateTime rebuilt(now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(),
                         now.GetSecond());
    // GetCurrentTime builds from whole seconds of a std::tm, so the rebuilt value compares equal.
    EXPECT_EQ(rebuilt, now);
}

}  // namespace
