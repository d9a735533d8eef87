/*
 * Checks how a query string becomes name and value pairs and how a lookup by name reads them back.
 * AppManager::ParseQueryString fills a QueryCollection in query order; Get then joins the values
 * of matching names with commas. A text without "=" becomes a pair with no name, which differs
 * from a pair whose name is empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/messaging/AppManager.h"
#include "app/messaging/QueryCollection.h"

namespace {

// Writes a missing name as none without quotes and an empty name as "", so the expected texts can
// tell the two apart.
std::string Describe(const QueryCollection& c) {
    std::string out;
    for (const QueryPair& p : c.Pairs()) {
        if (!out.empty()) out += " ";
        out += "(" + (p.name ? "\"" + *p.name + "\"" : std::string("none")) + ", \"" + p.value + "\")";
    }
    return out;
}

TEST(ParseQueryString, PairsStepByStep) {
    struct Case {
        std::string query;
        std::string pairs;                  // as Describe writes them
        std::optional<std::string> iby;     // the collection's value for "iby"
    };
    const Case cases[] = {
        {"", "", std::nullopt},
        {"?iby=42", R"(("iby", "42"))", "42"},
        {"?a=1&iby=42&b=2", R"(("a", "1") ("iby", "42") ("b", "2"))", "42"},
        {"4%32", R"((none, "42"))", std::nullopt},
        {"a+b", R"((none, "a b"))", std::nullopt},
        {"iby=1&IBY=2", R"(("iby", "1") ("IBY", "2"))", "1,2"},
        {"?IbY=1&x=0&iby=2&iby=3", R"(("IbY", "1") ("x", "0") ("iby", "2") ("iby", "3"))", "1,2,3"},
        {"?iby", R"((none, "iby"))", std::nullopt},
        {"?x=1&", R"(("x", "1") (none, ""))", std::nullopt},
        {"?=v", R"(("", "v"))", std::nullopt},
        {"?a=b=c", R"(("a", "b=c"))", std::nullopt},
        {"%zz", R"((none, "%zz"))", std::nullopt},
        {"?", R"((none, ""))", std::nullopt},
        // Only the first pair loses a leading "?".
        {"?a=1&?iby=2", R"(("a", "1") ("?iby", "2"))", std::nullopt},
        {"??iby=2", R"(("?iby", "2"))", std::nullopt},
        {"&&", R"((none, "") (none, "") (none, ""))", std::nullopt},
        {"?iby=&iby=5", R"(("iby", "") ("iby", "5"))", ",5"},
        {"?i%62y=7", R"(("iby", "7"))", "7"},
        {"?iby=%4", R"(("iby", "%4"))", "%4"},
        {"?iby=%41%2b%2B+", R"(("iby", "A++ "))", "A++ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("query \"" + c.query + "\"");
        QueryCollection result;
        // Checks the stored pairs and the lookup from one parse. For "?iby=&iby=5" the empty first
        // value still counts, so the lookup gives ",5".
        AppManager::ParseQueryString(c.query, QueryEncoding::ascii, result);
        EXPECT_EQ(Describe(result), c.pairs);
        EXPECT_EQ(result.Get("iby"), c.iby);
    }
}

TEST(ParseQueryString, AsciiReadsBytesAboveSevenBitsAsQuestionMarks) {
    QueryCollection ascii, utf8;
    // An Arabic letter, escaped and as it stands, and an escaped line feed.
    const std::string query = "?n=%D8%A7\xD8\xA7&c=%0A";
    AppManager::ParseQueryString(query, QueryEncoding::ascii, ascii);
    AppManager::ParseQueryString(query, QueryEncoding::utf8, utf8);
    EXPECT_EQ(ascii.Get("n"), "????");
    EXPECT_EQ(utf8.Get("n"), "\xD8\xA7\xD8\xA7");
    EXPECT_EQ(ascii.Get("c"), "\n");
}

// "Name" and "NAME" match one lookup and join as "a,b". An empty search name finds the pair named
// "" but not the unnamed one, and "nam" shows that a prefix isn't enough.
TEST(QueryCollection, NamesMatchWithoutCaseAndUnnamedPairsNever) {
    QueryCollection c;
    c.Add(std::nullopt, "free");
    c.Add(std::string("Name"), "a");
    c.Add(std::string("NAME"), "b");
    c.Add(std::string(""), "empty");
    EXPECT_EQ(c.Get("name"), "a,b");
    EXPECT_EQ(c.Get(""), "empty");
    EXPECT_EQ(c.Get("free"), std::nullopt);
    EXPECT_EQ(c.Get("nam"), std::nullopt);
}

}  // namespace
