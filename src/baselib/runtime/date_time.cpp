#include "baselib/runtime/date_time.h"

#include <ctime>
#include <string>

#include "baselib/runtime/rt_exception.h"

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;
constexpr int kCenturyStart = 2000;   // the texts print the year less 2000

// Month lengths of a year without 29 February; entry 0 is December, the month before
// January. Keep in step with kMonthNames.
constexpr int kMonthDays[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonthNames[13] = {"BAD", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void assign(BString& target, const std::string& text) { target.assign_text(text.c_str(), 0); }

}  // namespace

void DateTime::split(int universal_flag) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm fields{};
    if (universal_flag)
        gmtime_r(&t, &fields);
    else
        localtime_r(&t, &fields);
    universal = universal_flag;
    second = fields.tm_sec;
    minute = fields.tm_min;
    hour = fields.tm_hour;
    day = fields.tm_mday;
    month = fields.tm_mon + 1;
    year = fields.tm_year + 1900;
    weekday = fields.tm_wday;
    day_of_year = fields.tm_yday + 1;
    summer_time = fields.tm_isdst;
}

void DateTime::now(int universal_flag) {
    time = static_cast<int64_t>(std::time(nullptr));
    split(universal_flag);
}

void DateTime::set(uint32_t value, int universal_flag) {
    time = value;
    split(universal_flag);
}

void DateTime::add_days(int n) {
    time += int64_t{n} * kSecondsPerDay;
    split(universal);
}

void DateTime::text(BString& target) const {
    assign(target, format_text("%02d:%02d:%02d %d/%d/%02d", hour, minute, second, month, day, year - kCenturyStart));
}

void DateTime::date_text(BString& target) const {
    assign(target, format_text("%d/%d/%02d", month, day, year - kCenturyStart));
}

void DateTime::append_time(BString& target) const {
    std::string text = format_text("%02d:%02d:%02d", hour, minute, second);
    target.append_text(text.c_str(), static_cast<int>(text.size()));
}

void DateTime::duration_text(BString& target) const {
    assign(target, format_text("%02d:%02d:%02d", hour + 24 * day, minute, second));
}

// The difference of the two time values, so that month ends, leap days and changes of
// the summer time come out right (a field-by-field difference of calendar fields gets
// them wrong).
void DateTime::subtract(const DateTime& earlier) {
    int64_t elapsed = time - earlier.time;
    int64_t days = elapsed / kSecondsPerDay;
    int64_t rest = elapsed % kSecondsPerDay;
    day = static_cast<int32_t>(days);
    day_of_year = static_cast<int32_t>(days);
    hour = static_cast<int32_t>(rest / kSecondsPerHour);
    minute = static_cast<int32_t>(rest % kSecondsPerHour / kSecondsPerMinute);
    second = static_cast<int32_t>(rest % kSecondsPerMinute);
    month = 0;
    year = 0;
}

void day_of_year_text(BString& target, int n) {
    int month = 1;
    if (n >= 32 && n <= 365)
        for (; n > kMonthDays[month]; ++month) n -= kMonthDays[month];
    assign(target, format_text("%s %d", kMonthNames[month], n));
}

int64_t day_of_year_time(int n, int year) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = n;
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
}

void day_of_year_date_text(BString& target, int n, int year) {
    std::time_t t = static_cast<std::time_t>(day_of_year_time(n, year));
    char text[64] = {};
    if (!ctime_r(&t, text)) text[0] = '\0';
    target.assign_text(text, 0);
}
