/*
 * Checks DateTime's conversion from calendar fields and ISO 8601 text to seconds since 1970, along
 * with its calendar queries, ordering, byte swap and clock reading. Expected values are mostly low
 * 32-bit words, because these conversions wrap at 2^32 seconds and leave highSeconds at zero. Some
 * text cases take their expected value from the calendar constructor, so they rely on the
 * constructor tests that come first.
 */
#include <gtest/gtest.h>
#include <ctime>
#include "Runtime/Utilities/DateTime.h"

namespace
{
TEST(DateTime, CalendarConstructor)
{
    struct Case { int year, month, day, hour, minute, second; uint32_t expected; };
    // Fields outside their usual range carry into the next larger one. The leap day case,
    // 951868799, is one second before 1 March 2000, as 2000 is a leap year by the rule of 400.
    const Case kCases[] = {
        { 1970, 1, 1, 0, 0, 0, 0u },
        { 2016, 3, 1, 0, 0, 0, 1456790400u },
        { 2000, 1, 1, 0, 0, 0, 946684800u },
        { 2000, 2, 29, 23, 59, 59, 951868799u },
        { 2100, 3, 1, 0, 0, 0, 4107542400u },    // 2100 is no leap year
        { 2106, 2, 7, 6, 28, 16, 0u },           // 2^32 seconds wrap to 0
        { 1969, 12, 31, 23, 59, 59, 0xFFFFFFFFu },
        { 1970, 1, 1, 0, 0, 61, 61u },           // no range test: seconds carry
        { 2015, 13, 1, 0, 0, 0, 1451606400u },   // month 13: January 2016
        { 2016, 0, 1, 0, 0, 0, 1448928000u },    // month 0: December 2015
        { 2016, -11, 1, 0, 0, 0, 1420070400u },  // January 2015
        { 1970, 1, 0, 0, 0, 0, 0xFFFEAE80u },    // day 0: the day before
    };
    for (const Case& c : kCases)
    {
        DateTime value(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(value.lowSeconds, c.expected) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(value.highSeconds, 0);
        EXPECT_EQ(value.fraction, 0);
    }
}

TEST(DateTime, CalendarAgreesWithTheSystemOverManyDays)
{
    // The step is 37 days plus 3671 seconds, so the time of day shifts along with the date. This
    // gives 1342 samples, all below 2^32, where the low word alone holds the whole value.
    for (int64_t seconds = 0; seconds < 0xFFFFFFFFll; seconds += 86400ll * 37 + 3671)
    {
        time_t t = static_cast<time_t>(seconds);
        tm parts;
        gmtime_r(&t, &parts);
        // tm counts years from 1900 and months from 0, while the constructor takes the full year
        // and months from 1.
        DateTime value(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        ASSERT_EQ(value.lowSeconds, static_cast<uint32_t>(seconds));
    }
}

TEST(DateTime, FromISO8601DateTimeString)
{
    struct Case { const char* text; uint32_t expected; };
    // A zone suffix is not applied: +02:00 gives the same value as none. Absent parts take their
    // lowest value, and a month or day of 00 reads as 1, unlike in the constructor, where 0 means
    // the one before. At most four digits make the year, so "201506" is just 2015.
    const Case kCases[] = {
        { "2015-06-15T12:00:00", 1434369600u },
        { "2015-06-15T12:00:00Z", 1434369600u },
        { "2015-06-15T12:00:00+02:00", 1434369600u },
        { "2015-06-15", 1434326400u },
        { "2015-06-15T12", 1434369600u },
        { "2015-00-00", 1420070400u },
        { "2015-13-40T99:99:99", static_cast<uint32_t>(DateTime(2015, 13, 40, 99, 99, 99).lowSeconds) },
        { "201506", static_cast<uint32_t>(DateTime(2015, 1, 1, 0, 0, 0).lowSeconds) },
        { "", static_cast<uint32_t>(DateTime(0, 1, 1, 0, 0, 0).lowSeconds) },
        { "not a date", static_cast<uint32_t>(DateTime(0, 1, 1, 0, 0, 0).lowSeconds) },
        { "-1-06-15", static_cast<uint32_t>(DateTime(-1, 6, 15, 0, 0, 0).lowSeconds) },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(DateTime::FromISO8601DateTimeString(c.text).lowSeconds, c.expected) << c.text;
}

TEST(DateTime, UnparsableTextGivesYearZeroWrapped)
{
    // 719528 days before 1970, taken modulo 2^32 seconds.
    const uint32_t kYearZero = static_cast<uint32_t>(static_cast<uint64_t>(-719528ll * 86400));
    // -719528 * 86400 is -62167219200; adding 15 * 2^32 brings it into range as 2257290240.
    EXPECT_EQ(DateTime::FromISO8601DateTimeString("garbage").lowSeconds, kYearZero);
}

TEST(DateTime, CalendarQueries)
{
    EXPECT_FALSE(DateTime::IsLeapYear(1900));
    EXPECT_TRUE(DateTime::IsLeapYear(2000));
    EXPECT_TRUE(DateTime::IsLeapYear(2016));
    EXPECT_FALSE(DateTime::IsLeapYear(2015));
    EXPECT_EQ(DateTime::GetDaysInYear(2016), 366);
    EXPECT_EQ(DateTime::GetDaysInYear(2015), 365);
    // No year is passed, so February has 28 days here even though leap years exist. Months outside
    // 1 to 12 give -1.
    EXPECT_EQ(DateTime::GetDaysInMonth(2), 28);
    EXPECT_EQ(DateTime::GetDaysInMonth(12), 31);
    EXPECT_EQ(DateTime::GetDaysInMonth(13), -1);
    EXPECT_EQ(DateTime::GetDaysInMonth(0), -1);
}

TEST(DateTime, OrderAndEquality)
{
    DateTime a = DateTime::FromSecondsSinceEpoch(100);
    DateTime b = a;
    b.fraction = 1;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);

    DateTime later = DateTime::FromSecondsSinceEpoch(101);
    EXPECT_TRUE(b < later); // seconds before fraction
    DateTime high;
    high.highSeconds = 1;
    EXPECT_TRUE(later < high);
    // Only the low 32 bits are kept: 0x100000005 becomes 5 and highSeconds stays 0.
    EXPECT_TRUE(DateTime::FromSecondsSinceEpoch(0x100000005ull) == DateTime::FromSecondsSinceEpoch(5));
}

TEST(DateTime, ByteSwapSwapsEachField)
{
    DateTime value;
    value.highSeconds = 0x0102;
    value.fraction = 0x0304;
    value.lowSeconds = 0x05060708;
    ByteSwapDateTime(value);
    EXPECT_EQ(value.highSeconds, 0x0201);
    EXPECT_EQ(value.fraction, 0x0403);
    EXPECT_EQ(value.lowSeconds, 0x08070605u);
}

TEST(DateTime, CurrentTimeAndUnixTime)
{
    const time_t before = time(nullptr);
    const DateTime now = GetCurrentTimeAsDateTime();
    const time_t after = time(nullptr);
    // Clock readings before and after the call bracket the result, so a second ticking over in
    // between does no harm.
    EXPECT_GE(now.lowSeconds, static_cast<uint32_t>(before));
    EXPECT_LE(now.lowSeconds, static_cast<uint32_t>(after));

    DateTime value;
    // A leftover fraction would make the comparison below fail, so this shows that the conversion
    // clears it.
    value.fraction = 7;
    UnixTimeToOrlimTime(1434369600, value);
    EXPECT_TRUE(value == DateTime(2015, 6, 15, 12, 0, 0));
}
}
