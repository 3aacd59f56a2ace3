/*
 * Turns the text of an ASN.1 UTCTime or GeneralizedTime into seconds since 1970 with its own
 * calendar arithmetic. The digit fields are read first, then the zone, through one string_view
 * that each reader shortens from the front, so the calls must follow the order of the text. A time
 * with a zone is computed directly; a GeneralizedTime without one goes through mktime. Failures
 * are told by the error code, since 0 is also a real time.
 */
#include "cert/ASN1_TIME_get.h"

#include <array>
#include <ctime>

namespace {

constexpr std::array<std::array<int, 12>, 2> kDaysInMonth{{
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

// Running sums of the month lengths: January stays 0 from the initializer, and March is 31 + 28 =
// 59, or 31 + 29 = 60 in the leap row.
constexpr std::array<std::array<int, 12>, 2> daysBeforeMonthTable() {
    std::array<std::array<int, 12>, 2> table{};
    for (std::size_t leap = 0; leap < 2; ++leap) {
        for (std::size_t month = 1; month < 12; ++month) {
            table[leap][month] = table[leap][month - 1] + kDaysInMonth[leap][month - 1];
        }
    }
    return table;
}

constexpr auto kDaysBeforeMonth = daysBeforeMonthTable();

struct CalendarTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

bool isDigit(std::string_view pos) {
    return !pos.empty() && pos.front() >= '0' && pos.front() <= '9';
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Leap years in [0, year) of the proleptic Gregorian calendar, for year >= 0.
constexpr std::int64_t leapYearsBefore(std::int64_t year) {
    // Each division rounds up so that year 0 counts as a leap year: for 1970 this gives 493 - 20 +
    // 5 = 478.
    return (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
}

// Day number of 1 January, negative before 1970. For 2024: 365 * 54 + 491 - 478 = 19723.
std::int64_t daysFromEpochToYear(std::int64_t year) {
    return 365 * (year - 1970) + leapYearsBefore(year) - leapYearsBefore(1970);
}

// Field reading does not stop at the first failure: later fields then fail as well.
CalendarTime readFields(std::string_view& pos, bool generalized, int* err) {
    CalendarTime t{};
    if (generalized) {
        t.year = mypint(pos, 4, 0, 9999, err);
    } else {
        t.year = mypint(pos, 2, 0, 99, err);
        // Two digits cover 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
        t.year += t.year < 50 ? 2000 : 1900;
    }
    t.month = mypint(pos, 2, 1, 12, err);
    t.day = mypint(pos, 2, 1, 31, err);
    t.hour = mypint(pos, 2, 0, 23, err);
    t.minute = mypint(pos, 2, 0, 59, err);
    // Seconds may be left out and then count as 0, but a lone digit is malformed.
    t.second = isDigit(pos) ? mypint(pos, 2, 0, 59, err) : 0;
    return t;
}

void skipFraction(std::string_view& pos) {
    while (isDigit(pos) || (!pos.empty() && (pos.front() == '.' || pos.front() == ','))) {
        pos.remove_prefix(1);
    }
}

// "Z", or "+hhmm" / "-hhmm" with hh up to 12; the offset in minutes east of UTC.
bool readZone(std::string_view& pos, int& offsetMinutes) {
    if (pos.empty()) {
        return false;
    }
    const char sign = pos.front();
    pos.remove_prefix(1);
    if (sign == 'Z') {
        offsetMinutes = 0;
        return true;
    }
    if (sign != '+' && sign != '-') {
        return false;
    }
    int err = ASN1_TIME_OK;
    const int hours = mypint(pos, 2, 0, 12, &err);
    const int minutes = mypint(pos, 2, 0, 59, &err);
    offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    return err == ASN1_TIME_OK;
}

// Needs a month from 1 to 12, as it indexes the table. The offset is subtracted because a clock
// east of UTC runs ahead: 2024-03-01 00:00 +0100 is day 19723 + 60 = 19783, less 3600 seconds, so
// 1709247600.
std::int64_t utcSeconds(const CalendarTime& t, int offsetMinutes) {
    const auto& daysBefore = kDaysBeforeMonth[isLeapYear(t.year) ? 1 : 0];
    const std::int64_t days = daysFromEpochToYear(t.year) + daysBefore[t.month - 1] + (t.day - 1);
    return days * kSecondsPerDay + t.hour * 3600 +
           (static_cast<std::int64_t>(t.minute) - offsetMinutes) * 60 + t.second;
}

// A zone-less GeneralizedTime is local time; the C library decides on daylight saving.
std::int64_t localSeconds(const CalendarTime& t, int* err) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // mktime sets it on success only; -1 is also a valid result
    // Uses the process's time zone, so the same bytes can give different results on differently
    // set machines.
    const std::time_t seconds = std::mktime(&tm);
    if (tm.tm_wday < 0) {
        *err = ASN1_TIME_UNREPRESENTABLE;
        return 0;
    }
    return seconds;
}

std::int64_t fail(int* err, int code) {
    *err = code;
    return 0;
}

}  // namespace

int mypint(std::string_view& pos, int n, int min, int max, int* err) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(pos)) {
            *err = ASN1_TIME_MALFORMED;
            return 0;
        }
        value = value * 10 + (pos.front() - '0');
        pos.remove_prefix(1);
    }
    if (value < min || value > max) {
        *err = ASN1_TIME_MALFORMED;
    }
    return value;
}

std::int64_t ASN1_TIME_get(const ASN1_TIME* time, int* err) {
    int unused = ASN1_TIME_OK;
    if (err == nullptr) {
        err = &unused;
    }
    if (time == nullptr) {
        return fail(err, ASN1_TIME_MALFORMED);
    }
    const int type = ASN1_STRING_type(time);
    const unsigned char* data = ASN1_STRING_get0_data(time);
    const int length = ASN1_STRING_length(time);
    if ((type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) || data == nullptr ||
        length < 0) {
        return fail(err, ASN1_TIME_MALFORMED);
    }
    *err = ASN1_TIME_OK;
    const bool generalized = type == V_ASN1_GENERALIZEDTIME;
    std::string_view pos(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    const CalendarTime t = readFields(pos, generalized, err);
    // Must come before any conversion: a month that failed to read is 0 and would index the table
    // at -1.
    if (*err != ASN1_TIME_OK) {
        return fail(err, ASN1_TIME_MALFORMED);
    }
    if (generalized) {
        skipFraction(pos);
        // Only a GeneralizedTime may end here; a UTCTime goes on to readZone, which fails on empty
        // text.
        if (pos.empty()) {
            return localSeconds(t, err);
        }
    }
    int offsetMinutes = 0;
    // Text left after the zone is refused too, so "Z0" fails.
    if (!readZone(pos, offsetMinutes) || !pos.empty()) {
        return fail(err, ASN1_TIME_MALFORMED);
    }
    return utcSeconds(t, offsetMinutes);
}
