#include "platform/system/Log.h"
#include "platform/system/LogRedaction.h"

#include <gtest/gtest.h>

namespace {

TEST(LogRedaction, PersonalDataAndCredentialsAreReplacedOtherTextStays)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"saved ahmed.hassan@example.com for the certificate", "saved (e-mail) for the certificate"},
        {"to a.b+c@mail.example.co.uk.", "to (e-mail)"},
        {"mobile +201009998877 stored", "mobile (number) stored"},
        {"mobile 0100 999 8877 stored", "mobile (number) stored"},
        {"number 050-123-4567", "number (number)"},
        {"Authorization: Bearer 3f9a0c1d2e", "Authorization: Bearer (token)"},
        {"token=Bearer abc.def-ghi, next", "token=Bearer (token), next"},
        // What a log line legitimately holds stays readable.
        {"GET /api/college/course/42 200 in 1234 us", "GET /api/college/course/42 200 in 1234 us"},
        {"listening on 127.0.0.1:8080", "listening on 127.0.0.1:8080"},
        {"price 1500000", "price 1500000"},
        {"a @ sign alone and user@ or @host", "a @ sign alone and user@ or @host"},
        {"مستخدم بريده sara@example.com", "مستخدم بريده (e-mail)"},
        {"refused /api/x/0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef",
            "refused /api/x/(token)"},
        {"id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJmYi0xIn0.c2lnbmF0dXJl end", "id (token) end"},
        // Shorter hexadecimal words and words that merely hold such letters stay.
        {"request 14a7e6e600000001 done", "request 14a7e6e600000001 done"},
        {"eyJust a word", "eyJust a word"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactPersonalData(c.text), c.expected) << c.text;
    }
}

TEST(LogRedaction, LevelNamesReadBackAndOthersAreRefused)
{
    for (const LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error}) {
        EXPECT_EQ(ParseLogLevel(LogLevelName(level)), level);
    }
    for (const char* bad : {"", "Info", "verbose", "warn", "error "}) {
        EXPECT_FALSE(ParseLogLevel(bad).has_value()) << bad;
    }
}

} // namespace
