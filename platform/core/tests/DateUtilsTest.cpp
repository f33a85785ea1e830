/*
 * Checks the date routines against fixed values: a day count from 1899-12-30 with the time as the
 * day's fraction, millisecond rounding, the DOS and Unix forms, values that are no date,
 * formatting and parsing. Where a result depends on today, the clock is swapped through
 * core::ScopedService and is real again once that object leaves scope.
 */
#include "platform/core/DateUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

TEST(DateTime, EncodesAndDecodesDays) {
    struct Case {
        int y, m, d;
        double value;
    } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1},  {1900, 1, 1, 2},  {1970, 1, 1, 25569},
        {2000, 2, 29, 36585}, {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    // Each case goes both ways, date to count and count back to date; the range runs from -693593
    // (0001-01-01) to 2958465 (9999-12-31).
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        Word y, m, d;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    // February 29 of a non-leap year, month 13, day 0 and the years 0 and 10000 must each throw
    // with this exact message.
    for (auto bad : {std::array<int, 3>{2001, 2, 29}, {2000, 13, 1}, {2000, 1, 0}, {0, 1, 1}, {10000, 1, 1}}) {
        try {
            EncodeDate(bad[0], bad[1], bad[2]);
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // Counting starts with Sunday as 1, so day 0, a Saturday, is 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);  // a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
}

TEST(DateTime, TimesRoundToTheMillisecond) {
    TDateTime t = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 250);
    Word h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(n, 45);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(ms, 250);
    // a hair before midnight rounds into the next day, whole
    Word y, m, d;
    // 0.2 ms short of midnight rounds up to a whole day of milliseconds, so the fields roll over
    // to January 1 at hour 0 rather than showing a 1000th millisecond.
    DecodeDateTime(EncodeDate(2024, 12, 31) + (MSecsPerDay - 0.2) / MSecsPerDay, y, m, d, h, n, s, ms);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 0);
    // before 1899-12-30 the time is the absolute fraction
    TDateTime old = EncodeDateTime(1899, 12, 29, 18, 0, 0, 0);
    // A negative value's fraction counts away from zero: day -1 at 18:00 (0.75) gives -1 - 0.75 =
    // -1.75, and decoding reads 0.75 back as 18 hours.
    EXPECT_DOUBLE_EQ(old, -1.75);
    DecodeDateTime(old, y, m, d, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 18);
}

TEST(DateTime, DosDateBothWays) {
    TDateTime t = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 31, 0);
    // Years count from 1980 (2024 gives 44) and seconds are kept in two-second units, so 31 s is
    // stored as 15 and reads back as 30 s.
    int dos = DateTimeToFileDate(t);
    EXPECT_EQ(dos, (44 << 25) | (5 << 21) | (17 << 16) | (13 << 11) | (45 << 5) | 15);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(dos), EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 0));
    // Outside 1980 to 2107, the years the field holds, the result is 0 rather than a wrapped
    // value.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0);
    EXPECT_NE(DateTimeToFileDate(EncodeDate(2107, 12, 31)), 0);
    EXPECT_THROW(FileDateToDateTime((44 << 25) | (13 << 21) | (1 << 16)), EConvertError);  // month 13
    EXPECT_THROW(FileDateToDateTime(0), EConvertError);                                    // day 0
}

TEST(DateTime, UnixSeconds) {
    // UnixDateDelta is the day count of 1970-01-01, so it gives 0 seconds and one day later is
    // 86400.
    EXPECT_EQ(DateTimeToUnix(UnixDateDelta), 0);
    EXPECT_EQ(DateTimeToUnix(EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0)), 1000000000);
    EXPECT_DOUBLE_EQ(UnixToDateTime(86400), UnixDateDelta + 1);
    std::time_t t = 1700000000;
    EXPECT_EQ(core::local_datetime_to_unix(core::unix_to_local_datetime(t)), t);
}

// A value that is no date (NaN, infinite, a day count outside the years 1
// to 9999, one past what an integer holds) is shown as such by formatting,
// gives zeros as fields and is refused by the conversions to other counts;
// the first and last moments of the calendar are dates.
TEST(DateTime, ValuesThatAreNoDate) {
    const struct {
        TDateTime value;
        const char* shown;
    } cases[] = {
        {std::nan(""), "NAN"},        {-std::nan(""), "NAN"},         {HUGE_VAL, "INF"},
        {-HUGE_VAL, "-INF"},          {1e300, "1E300"},               {-1e300, "-1E300"},
        {2958466, "2958466"},         {-693594, "-693594"},           {9.3e18, "9.3E18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_FALSE(core::is_datetime(c.value));
        const std::string shown = std::string("not a date (") + c.shown + ")";
        for (const char* format : {"yyyy-mm-dd hh:nn:ss", "c", "dddd", "zzz", ""}) EXPECT_EQ(FormatDateTime(format, c.value), shown);
        EXPECT_EQ(DateTimeToStr(c.value), shown);
        EXPECT_EQ(DateToStr(c.value), shown);
        EXPECT_EQ(TimeToStr(c.value), shown);
        // Every field starts at 1, so a zero sum proves each one was cleared, not left alone.
        Word y = 1, m = 1, d = 1, h = 1, n = 1, s = 1, ms = 1;
        DecodeDateTime(c.value, y, m, d, h, n, s, ms);
        EXPECT_EQ(y + m + d + h + n + s + ms, 0);
        EXPECT_EQ(DateTimeToFileDate(c.value), 0);
        for (const auto& convert : std::initializer_list<std::function<void()>>{
                 [&] { DayOfWeek(c.value); }, [&] { DateTimeToUnix(c.value); },
                 [&] { core::local_datetime_to_unix(c.value); }}) {
            try {
                convert();
                ADD_FAILURE() << "converted";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), std::string("'") + c.shown + "' is not a valid date and time");
            }
        }
    }
    // Half a day before 0001-01-01 reads as noon of that day, since a negative value's fraction is
    // its time; the last millisecond of 9999 is still a date.
    for (TDateTime edge : {EncodeDate(1, 1, 1) - 0.5, EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)}) {
        EXPECT_TRUE(core::is_datetime(edge)) << edge;
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", edge),
                  edge < 0 ? "0001-01-01 12:00:00.000" : "9999-12-31 23:59:59.999");
    }
}

TEST(DateTime, InjectableClock) {
    {
        core::ScopedService clock(core::clock_slot, [] { return EncodeDate(2020, 2, 29) + EncodeTime(23, 0, 0, 0); });
        EXPECT_DOUBLE_EQ(Date(), EncodeDate(2020, 2, 29));
        // Time is compared within a tolerance, not exactly.
        EXPECT_NEAR(Time(), EncodeTime(23, 0, 0, 0), 1e-9);
    }
    Word y, m, d;
    DecodeDate(Now(), y, m, d);
    // The real clock is back, checked only as a plausible year.
    EXPECT_GE(y, 2024);
}

TEST(DateTime, FormatsAndParses) {
    // 45 ms shows as "045" under "zzz"; "mm" right after an hour code is minutes, so "h:mm" gives
    // "14:07".
    TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char* fmt;
        const char* want;
    } cases[] = {
        {"dd/mm/yyyy", "05/03/2024"}, {"d/m/yy", "5/3/24"},        {"yyyymmdd", "20240305"},
        {"hh:nn:ss", "14:07:09"},     {"h:mm", "14:07"},           {"hh:nn:ss.zzz", "14:07:09.045"},
        {"dddd, mmmm d", "Tuesday, March 5"}, {"ddd mmm", "Tue Mar"}, {"h:nn am/pm", "2:07 pm"},
        {"\"day\" d", "day 5"},       {"c", "05/03/2024 14:07:09"}, {"ddddd", "05/03/2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, t), c.want) << c.fmt;
    EXPECT_EQ(DateToStr(t), "05/03/2024");
    EXPECT_EQ(TimeToStr(t), "14:07:09");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");

    // The pinned clock supplies the current year, so "5/3" with no year parses as 2024.
    core::ScopedService clock(core::clock_slot, [] { return EncodeDate(2024, 6, 1); });
    EXPECT_DOUBLE_EQ(StrToDate("05/03/2024"), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDate(" 5/3/24 "), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDate("5/3/80"), EncodeDate(1980, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDate("5/3"), EncodeDate(2024, 3, 5));
    TFormatSettings us;
    us.ShortDateFormat = "m/d/yyyy";
    // Field order comes from ShortDateFormat, so with month first "3/5/2024" is March 5.
    EXPECT_DOUBLE_EQ(StrToDate("3/5/2024", us), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToTime("14:07"), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("2:07:09 PM"), EncodeTime(14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 14:07:09"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    // Each must throw naming the text: empty, February 31, a wrong separator, letters, four parts.
    for (const char* bad : {"", "31/02/2024", "5-3-2024", "a/b/c", "1/2/3/4"}) {
        try {
            StrToDate(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid date");
        }
    }
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    EXPECT_THROW(StrToDateTime("05/03/2024 xx"), EConvertError);
}
