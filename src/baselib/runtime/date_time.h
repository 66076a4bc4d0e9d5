// DateTime: a calendar time as seconds since the epoch with its broken-down fields, and
// the short texts of job logs ("%02d:%02d:%02d %d/%d/%02d") and of elapsed times. After
// subtract the fields hold a duration (days, hours, minutes, seconds) instead.
#pragma once

#include <cstdint>

#include "baselib/runtime/bstring.h"

class DateTime {
public:
    // Fills the fields from the time, as universal (1) or local (0) time.
    void split(int universal);
    // The current time, then split. stamp is the same operation.
    void now(int universal);
    void stamp(int universal) { now(universal); }
    void set(uint32_t value, int universal);
    // Moves the time by n days and splits it again with the recorded flag.
    void add_days(int n);
    int64_t value() const { return time; }
    void copy(const DateTime& other) { *this = other; }

    // "%02d:%02d:%02d %d/%d/%02d": hour, minute, second, month, day, two-digit year.
    void text(BString& target) const;
    // "%d/%d/%02d": month, day, two-digit year.
    void date_text(BString& target) const;
    // Appends "%02d:%02d:%02d".
    void append_time(BString& target) const;
    // "%02d:%02d:%02d" with the hours of the whole days added: the text of a duration.
    void duration_text(BString& target) const;
    // Replaces the fields by the time elapsed since the earlier time: whole days in day
    // (and day of year), then hour, minute and second; month and year become 0. The time
    // value, weekday and summer-time flag stay. A negative difference gives fields of
    // that sign.
    void subtract(const DateTime& earlier);

    int64_t time = 0;      // seconds since the epoch
    int32_t universal = 0;
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 0;       // day of the month, 1-31
    int32_t month = 0;     // 1-12
    int32_t year = 0;      // full year
    int32_t weekday = 0;   // Sunday = 0
    int32_t day_of_year = 0;   // 1-366
    int32_t summer_time = 0;
};

// "%s %d": the month abbreviation and the day of that month for a day of the year,
// counted in a year without 29 February; days outside 32..365 print as "Jan" n.
void day_of_year_text(BString& target, int day_of_year);
// The local time value of midnight on a day of the year (January n, normalised).
int64_t day_of_year_time(int day_of_year, int year);
// The system's 24-character date text of that midnight, with its newline.
void day_of_year_date_text(BString& target, int day_of_year, int year);
