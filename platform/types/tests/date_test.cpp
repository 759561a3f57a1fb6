/*
 * Tests the date conversions between broken-down time (SYSTEMTIME), automation dates (days from 30
 * December 1899 with the time as a fraction) and file times (100-nanosecond ticks from 1601), plus
 * UTC to local file time under the TZ variable. Fixed cases check known days, invalid fields and
 * the ends of each range. Two tests run /usr/bin/python3 through ks::test::run and compare against
 * its datetime and zoneinfo results. The local-time tests change the process-wide TZ and call
 * tzset, then put the earlier setting back afterward.
 */
#include "ksdate.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {
// wDayOfWeek stays 0; the conversions are expected to fill it, and it is checked on its own.
SYSTEMTIME st(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}
// Leaves out wDayOfWeek, so a fixture built by st compares equal to a converted result.
bool sameFields(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}
}  // namespace

TEST(Date, AutomationDatesOfKnownDays)
{
    // dayOfWeek counts from Sunday = 0; 30 December 1899 is a Saturday (6). Trace of -1.25: the
    // whole part -1 gives 29 December, and the 0.25 is added as 6 hours, not subtracted.
    struct Case { SYSTEMTIME t; double date; int dayOfWeek; } cases[] = {
        {st(1899, 12, 30), 0.0, 6},
        {st(1899, 12, 31), 1.0, 0},
        {st(2000, 1, 1, 12), 36526.5, 6},
        {st(1899, 12, 29, 6), -1.25, 5},   // before the epoch the fraction still counts forward
        {st(1899, 12, 30, 6), 0.25, 6},
        {st(9999, 12, 31), 2958465.0, 5},
        {st(100, 1, 1), -657434.0, 5},
    };
    for (const Case& c : cases) {
        // Seeding NaN makes a call that reports success without writing its output fail the
        // equality check.
        DATE d = NAN;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.t, &d)) << c.date;
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME back{};
        // Converts the expected value rather than d, so the reverse direction is checked
        // independently of the forward one.
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        EXPECT_TRUE(sameFields(back, c.t)) << c.date;
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.date;
    }
    SYSTEMTIME out{};
    // -0.25 and 0.25 name the same instant, because the whole part is zero either way. Converting
    // forward yields 0.25, which is why the table lists that form.
    EXPECT_TRUE(VariantTimeToSystemTime(-0.25, &out));  // 30 Dec 1899, 06:00
    EXPECT_TRUE(sameFields(out, st(1899, 12, 30, 6)));
}

TEST(Date, RefusesInvalidFieldsAndRanges)
{
    DATE d;
    // Rejected in turn: 2001 is not a leap year, month 13, hour 24, year 99 below the first year
    // 100, and year 10000.
    SYSTEMTIME bad[] = {st(2001, 2, 29), st(2000, 13, 1), st(2000, 1, 1, 24), st(99, 12, 31), st(10000, 1, 1)};
    for (const SYSTEMTIME& t : bad)
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &d)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
    SYSTEMTIME t{};
    // One day past each end: 2958466 would be 1 January 10000, and -657435 would be 31 December
    // 99.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(VariantTimeToSystemTime(NAN, &t));
    // 2000 is a leap year (divisible by 400), unlike 2001 above.
    SYSTEMTIME leap = st(2000, 2, 29);
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &d));
}

TEST(Date, FileTimesAndMilliseconds)
{
    // 116444736000000000 ticks from 1601 is the start of 1970, a Thursday (4).
    FILETIME unix = ks::fileTimeFromTicks(116444736000000000ull);
    SYSTEMTIME t{};
    ASSERT_TRUE(FileTimeToSystemTime(&unix, &t));
    EXPECT_TRUE(sameFields(t, st(1970, 1, 1)));
    EXPECT_EQ(t.wDayOfWeek, 4);

    // A leap day with a nonzero millisecond shows that milliseconds survive the 100-nanosecond
    // tick form.
    SYSTEMTIME when = st(2024, 2, 29, 23, 59, 58, 125);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&when, &ft));
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_TRUE(sameFields(back, when));

    // File time -> system time -> automation date, as the raw-file header's
    // creation date is reported.
    DATE d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&back, &d));
    SYSTEMTIME again{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &again));
    EXPECT_TRUE(sameFields(again, when));
    // 1600 lies before tick 0 (1 January 1601), so the conversion must fail.
    SYSTEMTIME early = st(1600, 12, 31);
    EXPECT_FALSE(SystemTimeToFileTime(&early, &ft));
}

TEST(Date, LocalFileTimesFollowTheTimeZone)
{
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    // In POSIX TZ the sign is inverted: XST-3 is UTC+3, so noon UTC reads as 15:00 locally.
    setenv("TZ", "XST-3", 1);  // three hours east of UTC, no daylight saving
    tzset();
    SYSTEMTIME noon = st(2020, 6, 1, 12);
    FILETIME utc{}, local{}, back{};
    SystemTimeToFileTime(&noon, &utc);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME t{};
    FileTimeToSystemTime(&local, &t);
    EXPECT_EQ(t.wHour, 15);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    // With no daylight saving, each local time has exactly one UTC time, so the ticks must match
    // exactly.
    EXPECT_EQ(ks::fileTimeTicks(back), ks::fileTimeTicks(utc));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Python's calendar arithmetic as an independent reference.
TEST(Date, AgreesWithPythonDatetime)
{
    // The fixed seed gives the same 400 instants on every run, cut to whole milliseconds. Python
    // keeps timedelta seconds nonnegative, so for 29 December 06:00 the delta is days = -1 plus
    // 21600 seconds. The fraction is 0.25 and the value is -1 - 0.25 = -1.25, the forward-counting
    // rule. (weekday + 1) % 7 turns Python's Monday = 0 into Sunday = 0.
    const char* script =
        "import datetime, random\n"
        "random.seed(7)\n"
        "epoch = datetime.datetime(1899, 12, 30)\n"
        "first, last = datetime.datetime(100, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)\n"
        "span = (last - first) // datetime.timedelta(milliseconds=1)\n"
        "for _ in range(400):\n"
        "    t = first + datetime.timedelta(milliseconds=random.randrange(0, span + 1))\n"
        "    ms = t.microsecond // 1000\n"
        "    t = t.replace(microsecond=ms * 1000)\n"
        "    delta = t - epoch\n"
        "    fraction = (delta.seconds * 1000 + ms) / 86400000.0\n"
        "    days = delta.days + fraction if delta.days >= 0 else delta.days - fraction\n"
        "    print(t.year, t.month, t.day, t.hour, t.minute, t.second, ms, (t.weekday() + 1) % 7, repr(days))\n";
    auto r = ks::test::run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    int y, mo, d, h, mi, s, ms, dow;
    double expected;
    int count = 0;
    // Reading stops at the first line that fails to parse; the count check below catches short or
    // broken output.
    while (in >> y >> mo >> d >> h >> mi >> s >> ms >> dow >> expected) {
        SYSTEMTIME t = st(y, mo, d, h, mi, s, ms);
        DATE got = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&t, &got));
        // A tolerance of 1e-9 days is about 86 microseconds, well below one millisecond, so any
        // wrong millisecond still fails.
        EXPECT_NEAR(got, expected, 1e-9) << y << "-" << mo << "-" << d;
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(got, &back));
        EXPECT_TRUE(sameFields(back, t)) << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s << "." << ms;
        EXPECT_EQ(back.wDayOfWeek, dow);
        SYSTEMTIME fromReference{};
        // Python's value can differ from got in its last bits; it must still decode to the same
        // fields.
        ASSERT_TRUE(VariantTimeToSystemTime(expected, &fromReference));
        EXPECT_TRUE(sameFields(fromReference, t)) << expected;
        ++count;
    }
    EXPECT_EQ(count, 400);
}

// The ends of the automation date range: before the epoch the fraction
// counts forward from midnight, so every value from -657434 down to (not
// including) -657435 is a time on 1 January 100; values that round to
// the midnight after 31 December 9999 are out of range.
TEST(Date, EndsOfTheAutomationRange)
{
    // Worked cases: 0.99999 of a day is 86399136 ms, which is 23:59:59.136. 0.9999 of a day is
    // 86391360 ms, which is 23:59:51.360. 0.9999999999 of a day rounds to the full 86400000 ms, so
    // the result moves to the next midnight.
    struct Case {
        double date;
        bool valid;
        SYSTEMTIME t;
    } cases[] = {
        {-657434.0, true, st(100, 1, 1)},
        {-657434.5, true, st(100, 1, 1, 12)},
        {-657434.75, true, st(100, 1, 1, 18)},
        {-657434.99999, true, st(100, 1, 1, 23, 59, 59, 136)},
        {-657434.9999999999, true, st(100, 1, 2)},  // rounds up to the next midnight
        {-657435.0, false, {}},
        {-657435.5, false, {}},
        {2958465.5, true, st(9999, 12, 31, 12)},
        {2958465.9999, true, st(9999, 12, 31, 23, 59, 51, 360)},
        {2958465.9999999999, false, {}},  // rounds to 1 January 10000
        {2958466.0, false, {}},
    };
    for (const Case& c : cases) {
        SYSTEMTIME got{};
        // != FALSE turns the returned BOOL into bool for the comparison.
        ASSERT_EQ(VariantTimeToSystemTime(c.date, &got) != FALSE, c.valid) << std::to_string(c.date);
        if (!c.valid)
            continue;
        EXPECT_TRUE(sameFields(got, c.t)) << std::to_string(c.date) << ": " << got.wYear << "-" << got.wMonth << "-"
                                          << got.wDay << " " << got.wHour << ":" << got.wMinute << ":" << got.wSecond
                                          << "." << got.wMilliseconds;
        // Whole milliseconds come back as the same date.
        DATE back = NAN;
        // got holds whole milliseconds, so converting it forward and back must reproduce it,
        // including the case that rounded to 2 January 100.
        ASSERT_TRUE(SystemTimeToVariantTime(&got, &back)) << std::to_string(c.date);
        SYSTEMTIME again{};
        ASSERT_TRUE(VariantTimeToSystemTime(back, &again)) << std::to_string(back);
        EXPECT_TRUE(sameFields(again, got)) << std::to_string(back);
    }
}

namespace {
// Sets TZ for the scope of a test and restores the process's own after.
class ZoneScope {
public:
    // m_had tells an unset TZ from an empty one, so the destructor can unset it rather than set it
    // to an empty string.
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_saved = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it, local-time calls could keep using the
        // zone they read earlier.
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Copying is removed so that no two objects restore the same saved setting.
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool m_had = false;
    std::string m_saved;
};
}  // namespace

// Python's zoneinfo (the system's time zone files) as the reference: for
// zones with odd offsets, negative or 30-minute daylight saving and skipped
// days, instants around every change of a few years before 1970, after
// 2038 and far out, half a second before a change included.
TEST(Date, LocalFileTimesAgreeWithPythonZoneinfo)
{
    // For each zone and year, the script steps by days to find each offset change, then bisects it
    // to the second. It emits instants from an hour before to an hour after each change, plus noon
    // on 15 June. Each line gives the zone, the UTC ticks, the local ticks, a count, and every UTC
    // time mapping to that local time. The instant itself always qualifies, so the count is at
    // least 1.
    const char* script = R"PY(
import datetime as dt, zoneinfo
UTC = dt.timezone.utc
EPOCH = dt.datetime(1970, 1, 1, tzinfo=UTC)
T0 = 116444736000000000  # 1970 in FILETIME ticks
def off(tz, s):  # offset in seconds at the UTC second s
    return int((EPOCH + dt.timedelta(seconds=s)).astimezone(tz).utcoffset().total_seconds())
def transitions(tz, year):
    a = int((dt.datetime(year, 1, 1, tzinfo=UTC) - EPOCH).total_seconds())
    b = int((dt.datetime(year + 1, 1, 1, tzinfo=UTC) - EPOCH).total_seconds())
    out, t, prev = [], a, off(tz, a)
    while t < b:
        o = off(tz, t + 86400)
        if o != prev:
            lo, hi = t, t + 86400
            while hi - lo > 1:
                m = (lo + hi) // 2
                if off(tz, m) == prev: lo = m
                else: hi = m
            out.append(hi)
            prev = o
        t += 86400
    return out
zones = ["UTC", "America/New_York", "Asia/Kathmandu", "Pacific/Chatham", "Pacific/Kiritimati",
         "America/St_Johns", "Europe/Dublin", "Australia/Lord_Howe"]
for name in zones:
    tz = zoneinfo.ZoneInfo(name)
    instants = []
    for year in (1601, 1900, 1966, 1969, 1985, 1994, 2026, 2038, 2040, 2100, 9998):
        instants.append(int((dt.datetime(year, 6, 15, 12, tzinfo=UTC) - EPOCH).total_seconds()) * 10**7)
        for T in transitions(tz, year):
            for d in (-3600 * 10**7, -10**7, -5 * 10**6, -1, 0, 5 * 10**6, 3600 * 10**7):
                instants.append(T * 10**7 + d)
    for u in instants:
        s = u // 10**7
        o = off(tz, s)
        local = u + o * 10**7
        # Every UTC time whose local time is this one (two in a repeated hour).
        sols = sorted({local - x * 10**7 for x in (off(tz, s - 86400), o, off(tz, s + 86400))
                       if off(tz, (local - x * 10**7) // 10**7) == x})
        print(name, u + T0, local + T0, len(sols), *[x + T0 for x in sols])
)PY";
    auto r = ks::test::run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::string zone, line;
    int count = 0;
    // Each line sets its own zone through a ZoneScope and restores it when the iteration ends.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ULONGLONG utc = 0, local = 0;
        int n = 0;
        fields >> zone >> utc >> local >> n;
        std::vector<ULONGLONG> sources(static_cast<size_t>(n));
        for (ULONGLONG& s : sources)
            fields >> s;
        // The stream check fails when a line has fewer source values than its count says.
        ASSERT_TRUE(fields && n >= 1) << line;
        ZoneScope scope(zone.c_str());
        const FILETIME u = ks::fileTimeFromTicks(utc);
        FILETIME got{};
        // UTC to local has exactly one answer, so it is compared exactly.
        ASSERT_TRUE(FileTimeToLocalFileTime(&u, &got)) << line;
        EXPECT_EQ(ks::fileTimeTicks(got), local) << line;
        // Back to UTC: the instant itself, or the other one of a repeated hour.
        const FILETIME l = ks::fileTimeFromTicks(local);
        FILETIME back{};
        ASSERT_TRUE(LocalFileTimeToFileTime(&l, &back)) << line;
        // In a repeated hour, local to UTC may return either instant; any listed source passes.
        // The local value comes from a real UTC instant, so it never falls in a skipped hour.
        EXPECT_NE(std::find(sources.begin(), sources.end(), ks::fileTimeTicks(back)), sources.end()) << line;
        ++count;
    }
    // A lower bound that catches a run that printed far fewer lines than the zones and years
    // should give.
    EXPECT_GT(count, 600);
}

// A conversion that would leave the file time range (0 to 2^63 - 1 ticks)
// fails instead of wrapping around.
TEST(Date, LocalFileTimesAtTheEndsOfTheRange)
{
    // A zone behind UTC cannot take tick 0 to local time, but its local tick 0 maps forward. A
    // zone ahead of UTC fails at the top end instead. Values of 2^63 and above fail in both
    // directions, even in UTC.
    struct Case {
        const char* zone;
        ULONGLONG ticks;
        bool toLocal, toUtc;
    } cases[] = {
        {"America/New_York", 0, false, true},    // local time before 1601
        {"Asia/Kathmandu", 0, true, false},      // UTC before 1601
        {"UTC", 0, true, true},
        {"Pacific/Kiritimati", 0x7FFFFFFFFFFFFFFFull, false, true},
        {"America/New_York", 0x7FFFFFFFFFFFFFFFull, true, false},
        {"UTC", 0x7FFFFFFFFFFFFFFFull, true, true},
        {"UTC", 0x8000000000000000ull, false, false},
        {"Pacific/Kiritimati", 0x8000000000000000ull, false, false},
        {"America/New_York", 0xFFFFFFFFFFFFFFFFull, false, false},
    };
    for (const Case& c : cases) {
        ZoneScope scope(c.zone);
        const FILETIME ft = ks::fileTimeFromTicks(c.ticks);
        // out is reset before each direction so the second check does not see the first result.
        FILETIME out = ks::fileTimeFromTicks(12345);
        EXPECT_EQ(FileTimeToLocalFileTime(&ft, &out) != FALSE, c.toLocal) << c.zone << " " << c.ticks;
        if (c.toLocal) {
            SYSTEMTIME t{};
            // A reported success must also give a file time that converts to broken-down time,
            // that is, one inside the range.
            EXPECT_TRUE(FileTimeToSystemTime(&out, &t)) << c.zone << " " << c.ticks;
        }
        out = ks::fileTimeFromTicks(12345);
        EXPECT_EQ(LocalFileTimeToFileTime(&ft, &out) != FALSE, c.toUtc) << c.zone << " " << c.ticks;
        if (c.toUtc) {
            SYSTEMTIME t{};
            EXPECT_TRUE(FileTimeToSystemTime(&out, &t)) << c.zone << " " << c.ticks;
        }
    }
}
