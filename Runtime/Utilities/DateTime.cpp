/*
 * Turns calendar dates into seconds since 1970 and back into comparable stamps. The constructor
 * counts the days up to the year, the month and the day, then adds the time of day; the text
 * parser ends in that same constructor. The sums run in 64 bits, and the cut to 32 bits comes
 * last, just before SetSeconds stores the count.
 */
#include "Runtime/Utilities/DateTime.h"
#include <cstdio>

static const int DaysSinceJan1[2][12] = {
    { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 },
    { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335 },
};
static const int kDaysInMonth[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

// Rounds toward minus infinity, where C++ division rounds toward zero: -1 by 12 gives -1 here, not
// 0.
static int64_t FloorDivide(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Leap years in (0, year] for positive years, the negated count of [year + 1, 0] otherwise:
// differences of it count the leap days between two years.
static int64_t LeapYearsThrough(int64_t year)
{
    return FloorDivide(year, 4) - FloorDivide(year, 100) + FloorDivide(year, 400);
}

static bool IsLeapYear64(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// For 2000: 30 * 365 = 10950, plus 484 - 477 = 7 leap days, gives 10957. The year itself is left
// out of the leap count, since its leap day falls after its start.
static int64_t DaysFromEpochToYear(int64_t year)
{
    return (year - 1970) * 365 + LeapYearsThrough(year - 1) - LeapYearsThrough(1969);
}

DateTime::DateTime()
{
    SetSeconds(0);
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    // Month 0 gives a carry of -1 and index 11, December of the year before, so monthIndex stays
    // within the table's 0 to 11.
    const int64_t yearCarry = FloorDivide(static_cast<int64_t>(month) - 1, 12);
    const int64_t fullYear = year + yearCarry;
    const int64_t monthIndex = static_cast<int64_t>(month) - 1 - yearCarry * 12;

    int64_t days = DaysFromEpochToYear(fullYear) + DaysSinceJan1[IsLeapYear64(fullYear) ? 1 : 0][monthIndex] + (static_cast<int64_t>(day) - 1);
    int64_t seconds = days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    // The sum may be negative; the unsigned casts wrap it, so one second before 1970 is stored as
    // 4294967295.
    SetSeconds(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

void DateTime::SetSeconds(uint32_t seconds)
{
    highSeconds = 0;
    fraction = 0;
    lowSeconds = seconds;
}

DateTime DateTime::FromSecondsSinceEpoch(uint64_t seconds)
{
    DateTime result;
    result.SetSeconds(static_cast<uint32_t>(seconds));
    return result;
}

DateTime DateTime::FromISO8601DateTimeString(const std::string& text)
{
    unsigned year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // sscanf stops at the first part that does not match and leaves the later fields at their
    // defaults: "2015-06" is midnight on 1 June.
    sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u", &year, &month, &day, &hour, &minute, &second);
    if (month == 0)
        month = 1;
    if (day == 0)
        day = 1;
    return DateTime(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                    static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
}

bool DateTime::IsLeapYear(int year)
{
    return IsLeapYear64(year);
}

int DateTime::GetDaysInYear(int year)
{
    return IsLeapYear(year) ? 366 : 365;
}

int DateTime::GetDaysInMonth(int month)
{
    if (month < 1 || month > 12)
        return -1;
    return kDaysInMonth[month - 1];
}

bool DateTime::operator<(const DateTime& other) const
{
    // highSeconds ranks above lowSeconds and fraction below it, although fraction is declared
    // between them.
    if (highSeconds != other.highSeconds)
        return highSeconds < other.highSeconds;
    if (lowSeconds != other.lowSeconds)
        return lowSeconds < other.lowSeconds;
    return fraction < other.fraction;
}

bool DateTime::operator==(const DateTime& other) const
{
    return highSeconds == other.highSeconds && fraction == other.fraction && lowSeconds == other.lowSeconds;
}

// A second call restores the value. Until then it does not compare in time order: 1 second reads
// as 16777216.
void ByteSwapDateTime(DateTime& dateTime)
{
    dateTime.highSeconds = __builtin_bswap16(dateTime.highSeconds);
    dateTime.fraction = __builtin_bswap16(dateTime.fraction);
    dateTime.lowSeconds = __builtin_bswap32(dateTime.lowSeconds);
}

DateTime GetCurrentTimeAsDateTime()
{
    DateTime result;
    UnixTimeToOrlimTime(time(nullptr), result);
    return result;
}

void UnixTimeToOrlimTime(time_t unixSeconds, DateTime& dateTime)
{
    dateTime = DateTime::FromSecondsSinceEpoch(static_cast<uint64_t>(unixSeconds));
}
