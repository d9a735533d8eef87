/*
 * Checks how the country lookup builds its HTTP request from a host name and how it reads the JSON
 * answer, without any network traffic.
 */
#include <gtest/gtest.h>

#include "platform/services/IpGeolocation.h"

namespace {

TEST(IpGeolocationTest, RequestIsAPlainHttpsGetOfJson) {
    std::string error;
    auto request = IpGeolocation::BuildRequest("geo.example.test:8443", &error);
    ASSERT_TRUE(request.has_value()) << error;
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->url, "https://geo.example.test:8443/json/");
    EXPECT_TRUE(request->headers.empty());
    EXPECT_TRUE(request->body.empty());
}

TEST(IpGeolocationTest, HostThatWouldChangeTheAddressIsRefused) {
    // Each non-empty entry holds a character that would end the host part of the URL, turn it into
    // a user name or break up the request.
    for (const char* host : {"", "evil.test/path", "a.test?x=1", "user@a.test", "a.test#frag", "a b", "a\r\nX: y"}) {
        std::string error;
        EXPECT_FALSE(IpGeolocation::BuildRequest(host, &error).has_value()) << host;
        EXPECT_FALSE(error.empty());
    }
}

TEST(IpGeolocationTest, ReadsTheCountryMember) {
    struct Case {
        const char* body;
        // No value means no country member could be read; an empty string means the member was
        // there but empty or null.
        std::optional<std::string> country;
    };
    const Case cases[] = {
        {R"({"country":"EG","city":"Cairo"})", "EG"},
        {R"({"country":""})", ""},
        {R"({"country":null})", ""},
        {R"({"countryCode":"EG"})", std::nullopt},
        {"<html>busy</html>", std::nullopt},
        {R"(["EG"])", std::nullopt},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        response.status = 200;
        response.body = c.body;
        EXPECT_EQ(IpGeolocation::ReadCountry(&response), c.country) << c.body;
    }
    // A null response reads as no value too.
    EXPECT_EQ(IpGeolocation::ReadCountry(nullptr), std::nullopt);
}

}  // namespace
