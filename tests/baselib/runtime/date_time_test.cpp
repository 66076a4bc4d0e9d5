/*
 * These tests fix how DateTime splits a time value into calendar fields, writes it as text, shifts
 * it by days and subtracts another time. Most of them build their input through utc and at, so the
 * expected fields do not depend on the machine's time zone. The last one goes through local time
 * instead, feeding the result of day_of_year_time back into set with a 0.
 */
#include "baselib/runtime/date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The universal time value of a calendar instant.
uint32_t utc(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0, so March 2015 goes in as 115 and 2. timegm
    // reads the fields as UTC, where mktime would apply the local zone.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<uint32_t>(timegm(&fields));
}

DateTime at(uint32_t value) {
    DateTime t;
    t.set(value, 1);
    return t;
}

std::string text_of(const BString& s) { return s.c_str(); }

}  // namespace

TEST(DateTime, SplitsAndWritesTheShortTexts) {
    DateTime t = at(utc(2015, 3, 5, 14, 3, 9));
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.year, 2015);
    EXPECT_EQ(t.weekday, 4);   // a Thursday
    EXPECT_EQ(t.day_of_year, 64);
    EXPECT_EQ(t.universal, 1);
    BString s;
    t.text(s);
    EXPECT_EQ(text_of(s), "14:03:09 3/5/15");
    t.date_text(s);
    EXPECT_EQ(text_of(s), "3/5/15");
    // append_time adds to what the string already holds and puts no space before the time, while
    // text and date_text replace the content.
    t.append_time(s);
    EXPECT_EQ(text_of(s), "3/5/1514:03:09");
}

TEST(DateTime, AddDaysCrossesMonthAndYearEnds) {
    DateTime t = at(utc(2016, 2, 28, 8, 0, 0));
    t.add_days(1);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    t.add_days(1);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 1);
    // 1 March 2016 is day 61 of a leap year, and 61 + 306 = 367, one past its 366 days, so the
    // result is day 1 of 2017.
    t.add_days(306);
    EXPECT_EQ(t.year, 2017);
    EXPECT_EQ(t.day_of_year, 1);
    DateTime copy;
    copy.copy(t);
    EXPECT_EQ(copy.value(), t.value());
    EXPECT_EQ(copy.hour, 8);
}

TEST(DateTime, DurationsAreTheDifferenceOfTheTimes) {
    struct Case {
        uint32_t later, earlier;
        const char* text;
    };
    // Hours are not wrapped at 24: from 28 February 2016 to 1 March is two days because of the
    // leap day, which gives 48:00:20.
    const Case cases[] = {
        {utc(2015, 6, 1, 10, 0, 0), utc(2015, 6, 1, 9, 59, 59), "00:00:01"},
        {utc(2015, 6, 2, 0, 0, 10), utc(2015, 6, 1, 23, 59, 50), "00:00:20"},
        {utc(2015, 2, 1, 0, 0, 10), utc(2015, 1, 31, 23, 59, 50), "00:00:20"},   // month end
        {utc(2016, 3, 1, 0, 0, 10), utc(2016, 2, 29, 23, 59, 50), "00:00:20"},   // leap day
        {utc(2016, 3, 1, 0, 0, 20), utc(2016, 2, 28, 0, 0, 0), "48:00:20"},
        {utc(2016, 1, 1, 0, 0, 0), utc(2015, 12, 31, 12, 30, 0), "11:30:00"},    // year end
        {utc(2015, 6, 1, 12, 0, 0), utc(2015, 6, 1, 12, 0, 0), "00:00:00"},
    };
    for (const auto& c : cases) {
        DateTime later = at(c.later);
        DateTime earlier = at(c.earlier);
        later.subtract(earlier);
        BString s;
        later.duration_text(s);
        EXPECT_EQ(text_of(s), c.text) << c.later << " - " << c.earlier;
        // The subtraction leaves the time itself alone; only the duration text reflects it.
        EXPECT_EQ(later.value(), int64_t{c.later});
    }
}

TEST(DateTime, DayOfYearTexts) {
    struct Case {
        int day;
        const char* text;
    };
    // The table is that of a 365-day year, so 60 is always Mar 1. Numbers outside 1 to 365 are
    // written unchanged after Jan.
    const Case cases[] = {{1, "Jan 1"}, {31, "Jan 31"}, {32, "Feb 1"},  {59, "Feb 28"},
                          {60, "Mar 1"}, {365, "Dec 31"}, {366, "Jan 366"}, {0, "Jan 0"}};
    for (const auto& c : cases) {
        BString s;
        day_of_year_text(s, c.day);
        EXPECT_EQ(text_of(s), c.text) << c.day;
    }
}

TEST(DateTime, DayOfYearTimeIsLocalMidnight) {
    // Day 33 is 31 days of January plus 2, hence 2 February.
    int64_t value = day_of_year_time(33, 2015);
    DateTime t;
    t.set(static_cast<uint32_t>(value), 0);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    BString s;
    day_of_year_date_text(s, 33, 2015);
    std::string text = text_of(s);
    // The text has the ctime layout: 24 characters and a newline, with the month at offset 4 and
    // the day padded to two places.
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text.substr(4, 6), "Feb  2");
    EXPECT_EQ(text.back(), '\n');
}
