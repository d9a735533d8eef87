#include "platform/services/DemoIdentityToken.h"
#include "server/Crypto.h"
#include "server/identity/StrictJwt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

namespace {

std::string Base64Url(const std::string& bytes)
{
    return DemoIdentityToken::Base64Url(bytes);
}

std::string Token(const std::string& header, const std::string& claims)
{
    return Base64Url(header) + "." + Base64Url(claims) + "." + Base64Url("signature bytes");
}

// Every text of up to three characters, from the alphabet and a few that are not in
// it: a text decodes only when it is the one encoding of the bytes it gives.
TEST(StrictJwtTest, Base64UrlDecodesOnlyTheOneTextOfEachByteString)
{
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_=+/. ";
    std::vector<std::string> texts = {""};
    for (size_t from = 0; texts.back().size() < 3;) {
        const size_t to = texts.size();
        for (size_t i = from; i < to; ++i) {
            for (char c : characters) {
                texts.push_back(texts[i] + c);
            }
        }
        from = to;
    }
    size_t decoded = 0;
    for (const auto& text : texts) {
        const auto bytes = Crypto::DecodeBase64Url(text);
        if (bytes) {
            ++decoded;
            ASSERT_EQ(Base64Url(*bytes), text) << "decoded a text that is not the encoding of its bytes: " << text;
        }
        // The same after a whole group, where the fast path reads four at a time.
        const auto after = Crypto::DecodeBase64Url("AAAA" + text);
        ASSERT_EQ(after.has_value(), bytes.has_value()) << text;
        if (after) {
            EXPECT_EQ(*after, std::string(3, '\0') + *bytes);
        }
        if (text.size() == 3) {
            // A whole group has no unused bits: it decodes exactly when each character is of the alphabet.
            const bool inAlphabet = text.find_first_of("=+/. ") == std::string::npos;
            ASSERT_EQ(Crypto::DecodeBase64Url(text + "A").has_value(), inAlphabet) << text;
        }
    }
    // Each byte string of up to two bytes has exactly one text of up to three characters.
    EXPECT_EQ(decoded, 1u + 256u + 256u * 256u);

    std::mt19937 random(7);
    for (size_t length = 0; length < 200; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() & 0xFF);
        }
        EXPECT_EQ(Crypto::DecodeBase64Url(Base64Url(bytes)), bytes) << length;
    }
}

// Repeated members are refused wherever they sit; the value read is the one a plain
// parse of the same text gives.
TEST(StrictJwtTest, ClaimsAreReadWholeAndARepeatedMemberAnywhereIsRefused)
{
    const std::string header = R"({"alg":"RS256","kid":"k"})";
    struct Case {
        const char* name;
        std::string claims;
        bool accepted;
    };
    const Case cases[] = {
        {"flat", R"({"iss":"i","sub":"s","exp":1700000000,"neg":-3,"big":18446744073709551615,"f":1.5})", true},
        {"nested and arrays", R"({"aud":["a","b"],"o":{"x":{"y":[{"z":1},{"z":2}]}},"n":null,"t":true,"e":{},"l":[]})", true},
        {"the same name in sibling objects and at each level", R"({"x":{"x":1},"y":{"x":2},"a":[{"x":1},{"x":1}]})", true},
        {"Arabic text and escapes", R"({"name":"مستخدم","q":"\"\\\u0041"})", true},
        {"repeated at the top", R"({"sub":"a","iss":"i","sub":"b"})", false},
        {"repeated in a nested object", R"({"o":{"a":1,"b":{"c":1,"c":2}}})", false},
        {"repeated in an object in an array", R"({"a":[1,{"k":1},{"k":1,"k":2}]})", false},
        {"repeated after a nested object closed", R"({"k":{"k":1},"k":2})", false},
        {"a list, not an object", R"([{"sub":"a"}])", false},
        {"a text, not an object", R"("sub")", false},
        {"something after the object", R"({"sub":"a"} {})", false},
        {"not closed", R"({"sub":"a")", false},
        {"not JSON", "sub=a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jwt = StrictJwt::Read(Token(header, c.claims));
        ASSERT_EQ(jwt.has_value(), c.accepted);
        if (jwt) {
            EXPECT_EQ(jwt->claims, nlohmann::json::parse(c.claims));
            EXPECT_EQ(jwt->claimsText, c.claims);
            EXPECT_EQ(jwt->alg, "RS256");
            EXPECT_EQ(jwt->signature, "signature bytes");
        }
    }
    EXPECT_FALSE(StrictJwt::Read(Token(R"({"alg":"RS256","kid":"a","kid":"b"})", R"({"sub":"a"})")));
    EXPECT_FALSE(StrictJwt::Read(Token(R"({"alg":{"RS256":1}})", R"({"sub":"a"})")));
}

} // namespace
