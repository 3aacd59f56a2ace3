/*
 * Checks the conversion of ASN.1 times to seconds since 1970, and the digit reader mypint beneath
 * it. Tables of strings cover valid times, zones, fractions and malformed fields. Single tests
 * look at buffer limits, the optional error pointer and local time, and a last one compares 20000
 * random times with timegm. A failure shows as 0 seconds with the error set to 1, so both values
 * are always needed to tell it from the epoch itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "OpenSslPtr.h"
#include "ScopedTimeZone.h"
#include "cert/ASN1_TIME_get.h"

namespace {

// UTCTime writes the year with two digits, GeneralizedTime with four, so the same digits mean
// different times under each type.
constexpr int U = V_ASN1_UTCTIME;
constexpr int G = V_ASN1_GENERALIZEDTIME;
constexpr std::int64_t kMay2024 = 1714521600;  // 2024-05-01 00:00:00 UTC

struct TimeCase {
    int type;
    const char* text;
    std::int64_t seconds;
    int err;
};

// GoogleTest finds this function by its name and prints the case with it; otherwise a failure
// would show raw bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.type << ":" << c.text;
}

std::int64_t convert(int type, std::string_view text, int* err) {
    // The temporary string lives until the end of the full expression, so it is still there while
    // the time is read.
    return ASN1_TIME_get(makeAsn1String(type, text).get(), err);
}

class Asn1TimeGetTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Asn1TimeGetTest, Converts) {
    const TimeCase& c = GetParam();
    // Starts at a value that is neither success nor failure, so the call has to write the result
    // itself.
    int err = -1;
    EXPECT_EQ(convert(c.type, c.text, &err), c.seconds);
    EXPECT_EQ(err, c.err);
}

// Two-digit years from 50 up belong to the 1900s and lower ones to the 2000s: 49 is 2049 and 50 is
// 1950. A zone is subtracted, so 08:00 at +0800 is midnight UTC. Days up to 31 are taken in every
// month and roll over, which turns 30 February 2024 into 1 March.
INSTANTIATE_TEST_SUITE_P(
    Examples, Asn1TimeGetTest,
    ::testing::Values(TimeCase{U, "240501000000Z", kMay2024, 0},
                      TimeCase{U, "491231235959Z", 2524607999, 0},
                      TimeCase{U, "500101000000Z", -631152000, 0},
                      TimeCase{G, "20240501080000+0800", kMay2024, 0},
                      TimeCase{U, "2402290000Z", 1709164800, 0},    // no seconds
                      TimeCase{U, "240230000000Z", 1709251200, 0},  // 30 Feb = 1 Mar
                      TimeCase{G, "19000101000000Z", -2208988800, 0},
                      TimeCase{G, "00000101000000Z", -62167219200, 0},
                      TimeCase{G, "99991231235959Z", 253402300799, 0},
                      TimeCase{G, "21000301000000Z", 4107542400, 0}));  // 2100 is no leap year

// A zone west of UTC is added: 18:30 on 30 April at -0530 is midnight on 1 May. Fractions are read
// and dropped, not rounded. Midnight on 1 January 1970 at +0100 lies an hour before the epoch,
// hence -3600, a valid result with no error.
INSTANTIATE_TEST_SUITE_P(
    ZonesAndFractions, Asn1TimeGetTest,
    ::testing::Values(
        TimeCase{G, "20240430183000-0530", kMay2024, 0},
        TimeCase{U, "240501120000+1200", kMay2024, 0},
        TimeCase{U, "240501000000+1300", 0, 1},  // offset hours above 12
        TimeCase{U, "240501000000+0060", 0, 1}, TimeCase{U, "240501000000+08", 0, 1},
        TimeCase{U, "240501000000", 0, 1},  // UTCTime needs a zone
        TimeCase{U, "240501000000Y", 0, 1}, TimeCase{G, "20240501000000.123Z", kMay2024, 0},
        TimeCase{G, "20240501000000,5Z", kMay2024, 0},
        TimeCase{G, "202405010000.5+0000", kMay2024, 0},
        TimeCase{U, "240501000000.5Z", 0, 1},  // fractions only in GeneralizedTime
        TimeCase{U, "240501000000Zx", 0, 1}, TimeCase{G, "20240501000000+08000", 0, 1},
        // A zone may carry a time across the epoch in either direction.
        TimeCase{G, "19700101000000+0100", -3600, 0}, TimeCase{G, "19691231233000-0100", 1800, 0}));

// Most rows break a single field, such as month 13, day 0, hour 24 or second 60. Read as
// GeneralizedTime, 240501000000Z is year 2405, month 01 and day 00, so it fails on the day. The
// last row has good text but the wrong string type.
INSTANTIATE_TEST_SUITE_P(
    MalformedFields, Asn1TimeGetTest,
    ::testing::Values(TimeCase{U, "", 0, 1}, TimeCase{U, "241301000000Z", 0, 1},
                      TimeCase{U, "240500000000Z", 0, 1}, TimeCase{U, "240532000000Z", 0, 1},
                      TimeCase{U, "240501240000Z", 0, 1}, TimeCase{U, "240501006000Z", 0, 1},
                      TimeCase{U, "240501000060Z", 0, 1}, TimeCase{U, "24A501000000Z", 0, 1},
                      TimeCase{U, "2405010000", 0, 1}, TimeCase{U, "24050100000Z", 0, 1},
                      TimeCase{G, "240501000000Z", 0, 1},
                      TimeCase{V_ASN1_IA5STRING, "240501000000Z", 0, 1}));

TEST(Asn1TimeGet, OnlyTheStringsOwnBytesAreRead) {
    int err = 0;
    // The length of 14 includes the zero byte behind the Z. It counts as trailing data and spoils
    // the time; it does not end the string.
    EXPECT_EQ(convert(U, std::string_view("240501000000Z\0", 14), &err), 0);
    EXPECT_EQ(err, 1);
    // A buffer handed over without a terminating zero: ASan reports any read past it.
    const std::string_view text("240501000000Z");
    auto* exact = static_cast<unsigned char*>(OPENSSL_malloc(text.size()));
    std::memcpy(exact, text.data(), text.size());
    const Asn1StringPtr time(ASN1_STRING_type_new(U));
    // The string takes over the buffer and frees it later, which is why it came from
    // OPENSSL_malloc and is not released here.
    ASN1_STRING_set0(time.get(), exact, static_cast<int>(text.size()));
    EXPECT_EQ(ASN1_TIME_get(time.get(), &err), kMay2024);
    EXPECT_EQ(err, 0);
}

TEST(Asn1TimeGet, ErrorPointerIsOptionalAndClearedOnSuccess) {
    EXPECT_EQ(convert(U, "240501000000Z", nullptr), kMay2024);
    EXPECT_EQ(convert(U, "garbage", nullptr), 0);
    // A leftover value from before the call must be replaced by 0.
    int err = 7;
    convert(U, "240501000000Z", &err);
    EXPECT_EQ(err, 0);
    err = 0;
    EXPECT_EQ(ASN1_TIME_get(nullptr, &err), 0);
    EXPECT_EQ(err, 1);
}

TEST(Asn1TimeGet, ZonelessGeneralizedTimeIsLocalTime) {
    {
        // In POSIX zone names the sign is reversed: UTC-8 lies eight hours east, so 08:00 there is
        // midnight UTC.
        ScopedTimeZone zone("UTC-8");
        int err = -1;
        EXPECT_EQ(convert(G, "20240501080000", &err), kMay2024);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(convert(G, "20240501080000.25", &err), kMay2024);
    }
    // Central European time, with summer time from the last Sunday of March to the last Sunday of
    // October.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 1 July is 61 days after 1 May, and noon in summer time is 10:00 UTC. In winter, noon is
    // 11:00 UTC.
    EXPECT_EQ(convert(G, "20240701120000", nullptr), kMay2024 + 61 * 86400 + 10 * 3600);  // summer
    EXPECT_EQ(convert(G, "20240101120000", nullptr), 1704106800);                         // winter
}

// rest is what must remain of the text after the call, which shows how many characters were used
// up.
struct DigitCase {
    const char* text;
    int n, min, max;
    int value;
    int err;
    const char* rest;
};

TEST(Mypint, ReadsExactlyNDigits) {
    // A bad character stops the reading and gives 0, but digits before it are used up: "1a" leaves
    // "a". A number out of range is still returned and consumed, with the error set, as 99 is
    // against a maximum of 50. Signs are not digits.
    const DigitCase cases[] = {
        {"1234", 2, 0, 99, 12, 0, "34"}, {"0959", 4, 0, 9999, 959, 0, ""},
        {"1a", 2, 0, 99, 0, 1, "a"},     {"", 2, 0, 99, 0, 1, ""},
        {"99", 2, 0, 50, 99, 1, ""},     {"00", 2, 1, 12, 0, 1, ""},
        {"-1", 2, 0, 99, 0, 1, "-1"},
    };
    for (const DigitCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view pos(c.text);
        int err = 0;
        EXPECT_EQ(mypint(pos, c.n, c.min, c.max, &err), c.value);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(pos, c.rest);
    }
}

TEST(Mypint, NeverClearsTheError) {
    std::string_view pos("12");
    // Because an earlier error stays set, a caller can read several fields in a row and check once
    // at the end.
    int err = 1;
    EXPECT_EQ(mypint(pos, 2, 0, 99, &err), 12);
    EXPECT_EQ(err, 1);
}

// Every valid calendar time from 1900 to 9999, in both encodings and with any zone, against
// the C library's UTC conversion.
TEST(Asn1TimeGet, AgreesWithTimegm) {
    // The fixed seed makes each run use the same times, so a failure can be repeated.
    std::mt19937 random(20240501);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int i = 0; i < 20000; ++i) {
        std::tm tm{};
        const bool generalized = i % 2 == 0;
        // tm_year counts from 1900: 0 to 8099 covers 1900 to 9999, and 50 to 149 covers 1950 to
        // 2049, all that two digits can express.
        tm.tm_year = generalized ? pick(0, 8099) : pick(50, 149);
        tm.tm_mon = pick(0, 11);
        tm.tm_mday = pick(1, 31);  // day 31 of a short month rolls over the same way
        tm.tm_hour = pick(0, 23);
        tm.tm_min = pick(0, 59);
        tm.tm_sec = pick(0, 59);
        // The offset is in minutes. About a third of the times get Z; the others lie within 12
        // hours 59 minutes either side of UTC.
        const int offset = pick(0, 2) == 0 ? 0 : pick(-12 * 60 - 59, 12 * 60 + 59);
        char zone[16] = "Z";
        if (offset != 0) {
            const int magnitude = offset < 0 ? -offset : offset;
            // An offset of -330 is written as -0530. The sign is printed separately, so the
            // division works on a positive number.
            std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60,
                          magnitude % 60);
        }
        char text[64];
        if (generalized) {
            std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%s", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
        } else {
            std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d%s", tm.tm_year % 100,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
        }
        // The text holds local time, so the offset is subtracted to get UTC. timegm may normalize
        // the fields it is given, so it runs only after the text has been written from them.
        const std::int64_t expected = static_cast<std::int64_t>(timegm(&tm)) - offset * 60;
        int err = -1;
        ASSERT_EQ(convert(generalized ? G : U, text, &err), expected) << text;
        ASSERT_EQ(err, 0) << text;
    }
}

}  // namespace
