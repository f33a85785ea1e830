/*
 * Converts between TDateTime day counts and calendar fields, text, and Unix or DOS times. Every
 * decoding path goes through split, which refuses values core::is_datetime rejects and rounds the
 * time to the millisecond. The day count then goes through civil_from_days, the inverse of the
 * days_from_civil that the encoders use; 25569 shifts between the 1970 epoch of those helpers and
 * the 1899-12-30 epoch of TDateTime. Formatting walks the format string once in format_into,
 * recursing for c, t, ddddd and dddddd, while parsing splits text into numeric fields with
 * split_numbers and orders them by the settings' ShortDateFormat. Now and everything built on it
 * ask core::clock_slot first and fall back to the system clock.
 */
#include "platform/core/DateUtils.h"

#include <cmath>
#include <vector>

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day ends the year and January and February belong
    // to the previous year. Example 2000-03-01: y stays 2000, era 5, yoe 0, doy 0, doe 0, giving
    // 5*146097 - 719468 = 11017 days after 1970-01-01.
    y -= m <= 2;
    // Floor division for negative years: year -1 gives era -1, not 0, so yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month index is 0 for March through 11 for February, and (153*index+2)/5 is the number of
    // days before that month; April gives 155/5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // doe lies in 0..146096 within the era; 719468 is the day count from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Example z = 0: z becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1, month
// 1 and year 1969 + 1, which is 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Floor division again, so negative counts land in the earlier era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // This corrects for the leap days at 4, 100 and 400 years within the era, so the division by
    // 365 gives the year of the era, 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March; 10 and 11 are January and February of the next calendar year,
    // hence the increment below.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The days of 0001-01-01 and of 10000-01-01: a date and time lies between
// (a day's time of a negative count is the fraction below the day).
constexpr TDateTime kFirstDay = -693593.0, kPastLastDay = 2958466.0;

// Calendar day index (days since 1899-12-30 counted on the calendar) and the
// milliseconds of the day. The class library keeps the date part as the value
// truncated toward zero and the time as the absolute fraction. False, with
// both 0, for a value that is no date and time (core::is_datetime).
bool split(TDateTime dt, std::int64_t& day, std::int64_t& ms) {
    // NaN, infinities and out-of-range values stop here, so the int64 cast below only sees day
    // counts of years 1..9999.
    if (!core::is_datetime(dt)) {
        day = ms = 0;
        return false;
    }
    double ip;
    // modf keeps the sign on both parts: -1.25 gives ip -1 and frac -0.25, so day -1 (1899-12-29)
    // at 6:00 from the absolute fraction.
    double frac = std::modf(dt, &ip);
    day = static_cast<std::int64_t>(ip);
    ms = std::llround(std::fabs(frac) * MSecsPerDay);
    if (ms >= MSecsPerDay) {  // 23:59:59.9996 rounds into the next calendar day
        // For negative values the carry also moves toward zero: -1.9999999999 is day -1 at
        // 86400000 ms, which becomes day 0 at 00:00, the next calendar day under this convention.
        ms -= MSecsPerDay;
        day += 1;
    }
    return true;
}

// The text of a value that is no date and time where a date would be shown.
std::string no_date_text(TDateTime dt, const TFormatSettings& fs) { return "not a date (" + FloatToStr(dt, fs) + ")"; }

// Throws EConvertError naming the number as FloatToStr writes it; it is used where a real date is
// required.
[[noreturn]] void refuse_no_date(TDateTime dt) {
    throw EConvertError(Format("'%s' is not a valid date and time", {FloatToStr(dt)}));
}

}  // namespace

namespace core {

// The lower bound is one day below kFirstDay because a negative value's date is truncated toward
// zero, so -693593.5 is 0001-01-01 at 12:00. NaN fails both comparisons.
bool is_datetime(TDateTime dt) { return dt > kFirstDay - 1.0 && dt < kPastLastDay; }

}  // namespace core

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    // The day is checked against the month's real length, so year 1900, month 2, day 29 returns
    // false; the year bound keeps results below kPastLastDay.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // 25569 is UnixDateDelta: days_from_civil counts from 1970-01-01, TDateTime from 1899-12-30.
    date = static_cast<double>(days_from_civil(year, unsigned(month), unsigned(day)) + 25569);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // The arithmetic is done in double; 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    time = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before 1899-12-30 the time is the fraction below the day, so 1899-12-29 06:00 is -1 - 0.25 =
    // -1.25; day 0 and later add the time.
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
    std::int64_t d, ms;
    if (!split(date, d, ms)) {
        year = month = day = 0;
        return;
    }
    std::int64_t y;
    unsigned m, dd;
    // split's day count is based on 1899-12-30; subtracting 25569 gives the 1970-based count that
    // civil_from_days expects.
    civil_from_days(d - 25569, y, m, dd);
    // A value just below kPastLastDay can round to 10000-01-01; that and any year outside 1..9999
    // give zeros.
    if (y < 1 || y > 9999) {
        year = month = day = 0;
        return;
    }
    year = Word(y);
    month = Word(m);
    day = Word(dd);
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
    std::int64_t d, ms;
    // The result is not checked: split leaves ms 0 on failure, so a non-date decodes as
    // 00:00:00.000, and a time that rounds into the next day reads as midnight.
    split(time, d, ms);
    // Example: ms 45296789 gives 12 h, then 2096789 / 60000 = 34 min, 56 s and 789 ms.
    hour = Word(ms / 3600000);
    min = Word(ms / 60000 % 60);
    sec = Word(ms / 1000 % 60);
    msec = Word(ms % 1000);
}

void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
    // Both calls split the value the same way, so a time rounding up to midnight also advances the
    // date.
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime date) {
    std::int64_t d, ms;
    if (!split(date, d, ms)) refuse_no_date(date);
    // 1899-12-30 was a Saturday
    std::int64_t w = (d + 6) % 7;
    // In C++ the % operator keeps the dividend's sign, so day -7 gives -1, which is moved to 6; w
    // 6 (a Saturday) returns 7.
    if (w < 0) w += 7;
    return int(w) + 1;
}

// Truncation toward zero matches split's date part, and TimeOf takes the absolute fraction, so
// TimeOf(-1.25) is 0.25.
TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }
TDateTime TimeOf(TDateTime dt) { return std::fabs(dt - std::trunc(dt)); }
TDateTime IncDay(TDateTime dt, int days) { return dt + days; }

namespace core {

TDateTime unix_to_local_datetime(std::time_t t) {
    std::tm tm{};
    // This goes through the process time zone. tm_sec is 60 during a leap second and is clamped to
    // 59 because EncodeTime rejects 60, and EncodeDate throws EConvertError for a year outside
    // 1..9999.
    localtime_r(&t, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0);
}

std::time_t local_datetime_to_unix(TDateTime dt) {
    if (!is_datetime(dt)) refuse_no_date(dt);
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = n;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies to that local time; milliseconds are
    // dropped.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TDateTime system_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, int(ts.tv_nsec / 1000000));
}

}  // namespace core

TDateTime Now() {
    // The function is copied out of the slot and then called; an empty one means no clock is
    // installed.
    const std::function<TDateTime()> clock = core::clock_slot.get();
    return clock ? clock() : core::system_now();
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

int DateTimeToFileDate(TDateTime dt) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    // A non-date decodes as year 0 and is caught here as well; the seven year bits hold offsets
    // 0..127 from 1980.
    if (y < 1980 || y > 2107) return 0;
    // The year offset sits in bits 25-31, month in 21-24, day in 16-20, hour in 11-15, minute in
    // 5-10 and seconds/2 in 0-4. 1980-01-01 00:00:00 packs to (1<<21)|(1<<16) = 2162688, and odd
    // seconds lose one, so 59 comes back as 58.
    std::uint32_t v = (std::uint32_t(y - 1980) << 25) | (std::uint32_t(m) << 21) | (std::uint32_t(d) << 16) |
                      (std::uint32_t(h) << 11) | (std::uint32_t(n) << 5) | std::uint32_t(s / 2);
    // From 2044 on, the offset 64 sets bit 31 and the int comes out negative; FileDateToDateTime
    // casts it back to unsigned, so it round-trips.
    return static_cast<int>(v);
}

TDateTime FileDateToDateTime(int file_date) {
    std::uint32_t v = static_cast<std::uint32_t>(file_date);
    int y = int(v >> 25) + 1980, m = int((v >> 21) & 15), d = int((v >> 16) & 31);
    int h = int((v >> 11) & 31), n = int((v >> 5) & 63), s = int(v & 31) * 2;
    // Fields are not checked here; EncodeDate and EncodeTime throw EConvertError for month 0, day
    // 0, hour 24 and so on.
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0);
}

std::int64_t DateTimeToUnix(TDateTime dt) {
    if (!core::is_datetime(dt)) refuse_no_date(dt);
    // The seconds come straight from the day count with no zone applied: 25569.5 gives 43200.
    return std::llround((dt - UnixDateDelta) * 86400.0);
}
TDateTime UnixToDateTime(std::int64_t seconds) { return double(seconds) / 86400.0 + UnixDateDelta; }

// ------------------------------------------------------------ formatting

namespace {

// A value of 0..9 gets a leading zero; values of 100 or more keep all their digits.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Appends the expansion of f to out. depth counts nested expansions of c, t, ddddd and dddddd,
// which stop at 2, so a settings format that names itself cannot recurse without end.
void format_into(std::string& out, std::string_view f, TDateTime dt, const TFormatSettings& fs, int depth) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    bool ampm_present = false;
    {
        // An AM/PM marker anywhere in f switches every h to the 12-hour clock, including hours
        // written before the marker, so the scan runs before the walk.
        std::string up = UpperCase(f);
        ampm_present = up.find("AM/PM") != std::string::npos || up.find("A/P") != std::string::npos ||
                       up.find("AMPM") != std::string::npos;
    }
    bool last_was_hour = false;
    std::size_t i = 0;
    // Gives the length of the run of letter c from i in either case (| 0x20 lower-cases ASCII
    // letters); "hhH" counts 3.
    auto count = [&](char c) {
        std::size_t k = i;
        while (k < f.size() && (f[k] | 0x20) == c) ++k;
        return k - i;
    };
    while (i < f.size()) {
        char c = f[i];
        char lc = char(c | 0x20);
        // Quoted text is copied without its quotes; an unclosed quote runs to the end of the
        // format.
        if (c == '"' || c == '\'') {
            std::size_t e = f.find(c, i + 1);
            if (e == std::string_view::npos) e = f.size();
            out.append(f.substr(i + 1, e - i - 1));
            i = e + 1;
            continue;
        }
        // / and : write the settings' separators, not the literal characters.
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == 'a' && f.substr(i).size() >= 5 && UpperCase(f.substr(i, 5)) == "AM/PM") {
            // The case of the first letter picks the output's case: "am/pm" gives "pm", "AM/PM"
            // gives "PM".
            out += h < 12 ? (f[i + 0] == 'a' ? "am" : "AM") : (f[i + 0] == 'a' ? "pm" : "PM");
            i += 5;
            continue;
        }
        if (lc == 'a' && f.substr(i).size() >= 3 && UpperCase(f.substr(i, 3)) == "A/P") {
            out += h < 12 ? (f[i] == 'a' ? "a" : "A") : (f[i] == 'a' ? "p" : "P");
            i += 3;
            continue;
        }
        if (lc == 'a' && f.substr(i).size() >= 4 && UpperCase(f.substr(i, 4)) == "AMPM") {
            // AMPM uses the settings' strings, whatever their case.
            out += h < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        std::size_t k;
        switch (lc) {
        // c is the short date, then the long time unless the time is exactly midnight.
        case 'c':
            ++i;
            if (depth < 2) {
                format_into(out, fs.ShortDateFormat, dt, fs, depth + 1);
                if (TimeOf(dt) != 0) {
                    out += ' ';
                    format_into(out, fs.LongTimeFormat, dt, fs, depth + 1);
                }
            }
            continue;
        case 'y':
            // One or two y give the last two digits; three or more give the year padded to four,
            // so year 987 gives "0987".
            k = count('y');
            out += k <= 2 ? two(y % 100) : std::string(4 - std::min<std::size_t>(4, std::to_string(y).size()), '0') +
                                               std::to_string(y);
            i += k;
            last_was_hour = false;
            continue;
        case 'm':
            k = count('m');
            // m or mm right after an hour means minutes, as in "h:mm"; / and : leave last_was_hour
            // set, while the other specifiers clear it.
            if (last_was_hour && k <= 2) {
                out += k == 1 ? std::to_string(n) : two(n);
            } else if (k == 1) {
                out += std::to_string(m);
            } else if (k == 2) {
                out += two(m);
            } else if (k == 3) {
                // m is 0 only when DecodeDate gave zeros, such as for a value rounding past
                // 9999-12-31; the guard keeps the index off -1.
                out += m ? fs.ShortMonthNames[m - 1] : "";
            } else {
                out += m ? fs.LongMonthNames[m - 1] : "";
            }
            i += k;
            last_was_hour = false;
            continue;
        case 'd':
            // Five d give ShortDateFormat and six or more give LongDateFormat.
            k = count('d');
            if (k == 1) out += std::to_string(d);
            else if (k == 2) out += two(d);
            else if (k == 3) out += fs.ShortDayNames[DayOfWeek(dt) - 1];
            else if (k == 4) out += fs.LongDayNames[DayOfWeek(dt) - 1];
            else if (depth < 2) format_into(out, k == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dt, fs, depth + 1);
            i += k;
            last_was_hour = false;
            continue;
        case 'h': {
            k = count('h');
            int hh = h;
            // 12-hour clock: hours 0 and 12 show as 12, and 13 shows as 1.
            if (ampm_present) {
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            out += k == 1 ? std::to_string(hh) : two(hh);
            i += k;
            last_was_hour = true;
            continue;
        }
        case 'n':
            k = count('n');
            out += k == 1 ? std::to_string(n) : two(n);
            i += k;
            last_was_hour = false;
            continue;
        case 's':
            k = count('s');
            out += k == 1 ? std::to_string(s) : two(s);
            i += k;
            last_was_hour = false;
            continue;
        case 'z': {
            k = count('z');
            // z gives the milliseconds unpadded and zzz pads them to three digits, so 7 ms gives
            // "7" and "007".
            std::string z = std::to_string(ms);
            if (k >= 3) z.insert(0, 3 - z.size(), '0');
            out += z;
            i += k;
            continue;
        }
        case 't':
            k = count('t');
            // t gives ShortTimeFormat; tt or more gives LongTimeFormat.
            if (depth < 2) format_into(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
            i += k;
            continue;
        default:
            // Any other character, including a lone a, is copied as it is.
            out += c;
            ++i;
        }
    }
}

// Splits "12/31/2024" style text into numbers separated by `sep`.
bool split_numbers(std::string_view s, char sep, std::vector<int>& parts, std::vector<int>& widths) {
    // Fields of digits must be joined by exactly one sep; empty text, doubled or trailing
    // separators and other characters give false. "12/31/2024" gives parts 12, 31, 2024 and widths
    // 2, 2, 4.
    parts.clear();
    widths.clear();
    std::size_t i = 0;
    while (true) {
        std::size_t b = i;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i] - '0');
            // Capping the field keeps v well below the int limit.
            if (v > 100000) return false;
            ++i;
        }
        if (i == b) return false;
        parts.push_back(v);
        widths.push_back(int(i - b));
        if (i == s.size()) return true;
        if (s[i] != sep) return false;
        ++i;
    }
}

int expand_year(int y, int width) {
    // Three or more digits pass through; one or two go into the hundred years ending 50 years
    // after the current one. With current year 2050, the threshold and century are 2000, "07"
    // gives 2007, and "00" gives 2000, not above the threshold, so 2100.
    if (width > 2) return y;
    int current;
    {
        Word cy, cm, cd;
        DecodeDate(Now(), cy, cm, cd);
        current = cy;
    }
    int threshold = current - 50;  // the year falls in (current - 50, current + 50]
    int century = threshold / 100 * 100;
    int full = century + y;
    if (full <= threshold) full += 100;
    return full;
}

bool parse_date(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    std::string t = Trim(s);
    std::vector<int> p, w;
    if (!split_numbers(t, fs.DateSeparator, p, w) || p.size() < 2 || p.size() > 3) return false;
    // order of the fields from the short date format
    std::string order;
    // The first of each of d, m and y in ShortDateFormat gives the field order: "m/d/yyyy" gives
    // "mdy". A format lacking one of the three falls back to day, month, year.
    for (char c : fs.ShortDateFormat) {
        char lc = char(c | 0x20);
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
    }
    if (order.size() != 3) order = "dmy";
    int y = 0, m = 0, d = 0, yw = 4;
    // Two fields are day and month in the format's order, in the current year.
    if (p.size() == 2) {
        Word cy, cm, cd;
        DecodeDate(Now(), cy, cm, cd);
        y = cy;
        bool day_first = order.find('d') < order.find('m');
        d = day_first ? p[0] : p[1];
        m = day_first ? p[1] : p[0];
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            if (order[k] == 'y') y = p[k], yw = w[k];
            else if (order[k] == 'm') m = p[k];
            else d = p[k];
        }
        y = expand_year(y, yw);
    }
    // TryEncodeDate rejects impossible dates such as month 13 or April 31.
    return TryEncodeDate(y, m, d, value);
}

bool parse_time(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    std::string t = Trim(s);
    int pm = -1;  // -1 none, 0 am, 1 pm
    // A suffix is stripped only if the text is longer than it, so text that is only "PM" fails
    // later; the rest is trimmed again.
    auto strip_suffix = [&](const std::string& suffix, int which) {
        if (!suffix.empty() && t.size() > suffix.size() &&
            SameText(std::string_view(t).substr(t.size() - suffix.size()), suffix)) {
            t = Trim(std::string_view(t).substr(0, t.size() - suffix.size()));
            pm = which;
            return true;
        }
        return false;
    };
    // The settings' strings are tried first, then the literal AM and PM.
    if (!strip_suffix(fs.TimeAMString, 0) && !strip_suffix(fs.TimePMString, 1)) {
        strip_suffix("AM", 0) || strip_suffix("PM", 1);
    }
    int msec = 0;
    // The settings' decimal separator or '.' starts 1 to 3 fraction digits, padded on the right,
    // so ".5" gives 500 ms.
    std::size_t dot = t.find_first_of(std::string(1, fs.DecimalSeparator) + ".");
    if (dot != std::string::npos) {
        std::string frac = t.substr(dot + 1);
        if (frac.empty() || frac.size() > 3 || frac.find_first_not_of("0123456789") != std::string::npos)
            return false;
        while (frac.size() < 3) frac += '0';
        msec = std::stoi(frac);
        t.resize(dot);
    }
    std::vector<int> p, w;
    // Hours and minutes are required; seconds are optional.
    if (!split_numbers(t, fs.TimeSeparator, p, w) || p.size() < 2 || p.size() > 3) return false;
    int h = p[0];
    if (pm >= 0) {
        // With a suffix the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes
        // 13.
        if (h < 1 || h > 12) return false;
        h = h % 12 + (pm == 1 ? 12 : 0);
    }
    return TryEncodeTime(h, p[1], p.size() > 2 ? p[2] : 0, msec, value);
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
    // A value that is no date shows as what it is, whatever the format asks.
    if (!core::is_datetime(dt)) return no_date_text(dt, fs);
    std::string out;
    // An empty format formats as "c".
    format_into(out, format.empty() ? std::string_view("c") : format, dt, fs, 0);
    return out;
}

std::string FormatDateTime(std::string_view format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings); }
// ddddd expands to ShortDateFormat, and tt in TimeToStr to LongTimeFormat.
std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
std::string DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }
std::string TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }
std::string DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings); }

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& fs) { return parse_date(s, value, fs); }

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!parse_date(s, v, fs)) throw EConvertError(Format("'%s' is not a valid date", {std::string(s)}));
    return v;
}

TDateTime StrToDate(std::string_view s) { return StrToDate(s, FormatSettings); }

// This reads with the global FormatSettings.
TDateTime StrToDateDef(std::string_view s, TDateTime def) {
    TDateTime v;
    return parse_date(s, v, FormatSettings) ? v : def;
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) { return parse_time(s, value, fs); }

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!parse_time(s, v, fs)) throw EConvertError(Format("'%s' is not a valid time", {std::string(s)}));
    return v;
}

TDateTime StrToTime(std::string_view s) { return StrToTime(s, FormatSettings); }

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& fs) {
    std::string t = Trim(s);
    // Text without a space is a date or, failing that, a time. With a space, the part before the
    // first space must be a date and the rest a time.
    std::size_t sp = t.find(' ');
    TDateTime d, tm = 0;
    if (sp == std::string::npos) {
        if (parse_date(t, d, fs)) {
            value = d;
            return true;
        }
        if (parse_time(t, tm, fs)) {
            value = tm;
            return true;
        }
        return false;
    }
    if (!parse_date(std::string_view(t).substr(0, sp), d, fs) || !parse_time(std::string_view(t).substr(sp + 1), tm, fs))
        return false;
    // The time is joined to the date as in EncodeDateTime.
    value = d < 0 ? d - tm : d + tm;
    return true;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs))
        throw EConvertError(Format("'%s' is not a valid date and time", {std::string(s)}));
    return v;
}

TDateTime StrToDateTime(std::string_view s) { return StrToDateTime(s, FormatSettings); }
