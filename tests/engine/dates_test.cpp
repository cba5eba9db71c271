/*
 * Tests conversion between calendar parts (year down to tenths of a second) and day serials in the
 * 1900 and 1904 date systems. packDate turns parts into a finite serial for any input, and
 * unpackDate turns a serial back into parts, throwing xlerror for serials outside the calendar.
 * packCalendarDate is the checked form of packDate and throws when the parts come to no day of the
 * system. The round trips cover every tenth of a few edge days, and every day of both systems at
 * three tenths each.
 */
#include "celvo/xlerror.h"
#include "shared/dates.h"

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "test_support.h"

using namespace celvo;

namespace {

bool sameParts(const DateParts& a, const DateParts& b)
{
    // True only when all seven fields match, year through tenths.
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.tenths == b.tenths;
}

// Every tenth of a second of one day packs and unpacks to itself.
void everyTenthOf(bool date1904, int y, int m, int d)
{
    // A day has 864000 tenths (24 x 3600 x 10). For example, t = 45015 splits into hour 1, minute
    // 15, second 1 and tenth 5.
    for (int t = 0; t < 864000; ++t) {
        DateParts in{y, m, d, t / 36000, t / 600 % 60, t / 10 % 60, t % 10};
        const DateParts out =
            unpackDate(date1904, packDate(date1904, in.year, in.month, in.day, in.hour, in.minute, in.second, in.tenths));
        if (!sameParts(in, out)) {
            ADD_FAILURE() << y << "-" << m << "-" << d << " tenth " << t << " came back as " << out.hour << ":"
                          << out.minute << ":" << out.second << "." << out.tenths;
            // Stops at the first mismatch, so a broken day is reported once instead of up to
            // 864000 times.
            return;
        }
    }
}

}  // namespace

TEST(Dates, EveryTenthOfTheEdgeDaysComesBack)
{
    // The checked days are each system's first day, the last day 9999-12-31, and 1900-03-01 and
    // 2000-01-01 in the 1900 system.
    everyTenthOf(false, 1900, 1, 1);
    everyTenthOf(false, 1900, 3, 1);
    everyTenthOf(false, 2000, 1, 1);
    everyTenthOf(false, 9999, 12, 31);
    everyTenthOf(true, 1904, 1, 1);
    everyTenthOf(true, 9999, 12, 31);
}

TEST(Dates, EveryDayFrom1900To9999ComesBack)
{
    // Every day of both systems, each at its last tenth and at tenths drawn
    // at random.
    std::mt19937 random(1234);
    // 863999 is the last tenth of a day, 23:59:59.9.
    std::uniform_int_distribution<int> tenth(0, 863999);
    for (bool date1904 : {false, true}) {
        // The 1900 system's serials start at 1 and the 1904 system's at 0, matching the first days
        // checked with packCalendarDate below.
        const double first = date1904 ? 0.0 : 1.0;
        const double last = packDate(date1904, 9999, 12, 31, 0, 0, 0, 0);
        int failures = 0;
        // Stepping by 1.0 from a whole number keeps every serial exact. Reports stop after five
        // failures per system.
        for (double serial = first; serial <= last && failures < 5; serial += 1.0) {
            const DateParts day = unpackDate(date1904, serial);
            // The fixed seed makes the random tenths the same on every run.
            for (int t : {863999, tenth(random), tenth(random)}) {
                DateParts in = day;
                in.hour = t / 36000, in.minute = t / 600 % 60, in.second = t / 10 % 60, in.tenths = t % 10;
                const DateParts out = unpackDate(
                    date1904, packDate(date1904, in.year, in.month, in.day, in.hour, in.minute, in.second, in.tenths));
                if (!sameParts(in, out)) {
                    ADD_FAILURE() << "serial " << serial << " tenth " << t;
                    ++failures;
                }
            }
        }
        // The days are consecutive dates: the last is 9999-12-31.
        const DateParts end = unpackDate(date1904, last);
        EXPECT_TRUE(sameParts(end, DateParts{9999, 12, 31, 0, 0, 0, 0}));
    }
}

TEST(Dates, SerialsOutsideTheCalendarAreRefused)
{
    // In the 1900 system, any serial below 0, any serial from 2958465.99999999 up, and any value
    // that is not finite is refused.
    for (double serial : {-1.0, -1e-9, 2958466.0, 2958465.99999999, 1e300, std::nan(""), double(INFINITY), -double(INFINITY)}) {
        SCOPED_TRACE(serial);
        EXPECT_THROW(unpackDate(false, serial), xlerror);
    }
    // The 1904 bound is 1462 lower, the same gap seen for 1904-01-01 below: 2958466 - 1462 =
    // 2957004.
    EXPECT_THROW(unpackDate(true, 2957004.0), xlerror);
    EXPECT_NO_THROW(unpackDate(true, 2957003.9));
    EXPECT_NO_THROW(unpackDate(false, 0.0));
}

TEST(Dates, PartsFarOutOfRangeGiveAFiniteSerialAndNoCalendarDate)
{
    // Any parts pack without overflow; those that come to no day of the
    // calendar are refused by the checked form.
    constexpr int lo = INT_MIN, hi = INT_MAX;
    // The cases are extreme int parts, year 10000, all-zero dates with a negative hour, and days
    // before each system's first day.
    const DateParts cases[] = {
        {2000, lo, 1, 0, 0, 0, 0}, {2000, hi, 1, 0, 0, 0, 0}, {lo, 1, 1, 0, 0, 0, 0}, {hi, hi, hi, 0, 0, 0, 0},
        {2000, 1, lo, 0, 0, 0, 0}, {2000, 1, 1, hi, 0, 0, 0}, {2000, 1, 1, lo, lo, lo, lo}, {lo, 1, lo, 0, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0, 0}, {1899, 12, 30, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0},
        // the day before the first day of the 1900 system, and the hour
        // before it
        {1899, 12, 31, 0, 0, 0, 0}, {1900, 1, 0, 0, 0, 0, 0}, {1900, 1, 1, -1, 0, 0, 0},
    };
    for (bool date1904 : {false, true}) {
        for (const DateParts& p : cases) {
            SCOPED_TRACE(testing::Message() << p.year << "-" << p.month << "-" << p.day << " " << p.hour);
            EXPECT_TRUE(std::isfinite(packDate(date1904, p.year, p.month, p.day, p.hour, p.minute, p.second, p.tenths)));
            EXPECT_THROW(packCalendarDate(date1904, p.year, p.month, p.day, p.hour, p.minute, p.second, p.tenths),
                         xlerror);
        }
        // Parts out of range that still land on a real day carry over: month 13 of 2000 becomes
        // January 2001.
        EXPECT_EQ(packCalendarDate(date1904, 2000, 13, 1, 0, 0, 0, 0), packDate(date1904, 2001, 1, 1, 0, 0, 0, 0));
        // The first day of each system, the hour that carries into it, and
        // a time of no day.
        if (!date1904) {
            EXPECT_EQ(packCalendarDate(date1904, 1900, 1, 1, 0, 0, 0, 0), 1);
        }
        EXPECT_EQ(packCalendarDate(date1904, 1904, 1, 1, 0, 0, 0, 0), date1904 ? 0 : 1462);
        // Hour 24 of the day before a system's first day carries into that first day, so it is
        // accepted.
        EXPECT_EQ(packCalendarDate(date1904, date1904 ? 1903 : 1899, 12, 31, 24, 0, 0, 0), date1904 ? 0 : 1);
        // Year, month and day all 0 with hour 12 give 0.5, a time with no date, which both systems
        // accept.
        EXPECT_EQ(packCalendarDate(date1904, 0, 0, 0, 12, 0, 0, 0), 0.5);
        EXPECT_THROW(packCalendarDate(date1904, date1904 ? 1903 : 1899, 12, 31, 0, 0, 0, 0), xlerror);
        EXPECT_NO_THROW(packCalendarDate(date1904, 9999, 12, 31, 23, 59, 59, 9));
        // A tenths value of 10 carries past 23:59:59.9 of 9999-12-31 and out of the calendar.
        EXPECT_THROW(packCalendarDate(date1904, 9999, 12, 31, 23, 59, 59, 10), xlerror);
    }
}
