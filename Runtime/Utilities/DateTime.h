#pragma once

// The engine's wall-clock time stamp: seconds since 1970-01-01 00:00:00 (no time
// zone) modulo 2^32, so representable times run from 1970 to early 2106.

#include <cstdint>
#include <ctime>
#include <string>

struct DateTime
{
    uint16_t highSeconds; // 0 for every value the engine makes
    uint16_t fraction;    // 0 for every value the engine makes
    uint32_t lowSeconds;

    DateTime();
    // No range test on the time fields: 61 seconds carries into the next minute, and a
    // month outside 1-12 carries into the year (month 13 is January of the next year).
    DateTime(int year, int month, int day, int hour, int minute, int second);

    static DateTime FromSecondsSinceEpoch(uint64_t seconds);
    // "YYYY-MM-DDThh:mm:ss"; missing fields default to year 0, month 1, day 1 and
    // midnight, a zero month or day counts as 1, and a time-zone suffix is ignored.
    static DateTime FromISO8601DateTimeString(const std::string& text);

    static bool IsLeapYear(int year);
    static int GetDaysInYear(int year);
    // Days of the month in a common year (February has 28); -1 outside 1-12.
    static int GetDaysInMonth(int month);

    bool operator<(const DateTime& other) const;
    bool operator==(const DateTime& other) const;

private:
    void SetSeconds(uint32_t seconds);
};

// Reverses the byte order of each field, for big-endian storage.
void ByteSwapDateTime(DateTime& dateTime);
DateTime GetCurrentTimeAsDateTime();
void UnixTimeToOrlimTime(time_t unixSeconds, DateTime& dateTime);
