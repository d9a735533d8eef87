/*
 * Checks how a form is encoded and how requests are built from it. The form tests add fields, call
 * Encode and look at the content type and body; multipart bodies go through a small parser here
 * that takes them apart again. The request tests then hand a form to BuildPost, and plain
 * addresses and headers to BuildGet, and look at the request or the reason for refusal.
 */
#include "platform/http/HttpRequestBuilder.h"
#include "platform/http/WebForm.h"
#include "tests/support/ScriptedHttpClient.h"

#include <gtest/gtest.h>

namespace {

std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string arabicLetter = "\xd8\xb3"; // two UTF-8 bytes, one UTF-16 unit
const std::string emoji = "\xf0\x9f\x98\x80"; // four UTF-8 bytes, two UTF-16 units

TEST(WebForm, ChoosesTheEncodingByUtf16Length)
{
    // The limit is 256 UTF-16 units for a value, not bytes: 256 Arabic letters take 512 bytes and
    // stay URL-encoded, while 129 emoji make 2 * 129 = 258 units and switch to multipart.
    const struct {
        const char* label;
        std::string value;
        bool multipart;
    } cases[] = {
        { "256 ascii", std::string(256, 'a'), false },
        { "257 ascii", std::string(257, 'a'), true },
        { "300 ascii", std::string(300, 'a'), true },
        { "200 arabic letters (400 bytes)", Repeat(arabicLetter, 200), false },
        { "256 arabic letters (512 bytes)", Repeat(arabicLetter, 256), false },
        { "257 arabic letters", Repeat(arabicLetter, 257), true },
        { "128 emoji (256 units)", Repeat(emoji, 128), false },
        { "129 emoji (258 units)", Repeat(emoji, 129), true },
        { "empty", "", false },
    };
    for (const auto& c : cases) {
        WebForm form;
        // One long value is enough to turn the whole form, short fields included, into multipart.
        ASSERT_TRUE(form.AddField("short", std::string("x")));
        ASSERT_TRUE(form.AddField("value", c.value));
        const EncodedForm encoded = form.Encode();
        EXPECT_EQ(encoded.multipart, c.multipart) << c.label;
        if (c.multipart)
            EXPECT_EQ(encoded.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << c.label;
        else
            EXPECT_EQ(encoded.contentType, "application/x-www-form-urlencoded") << c.label;
    }
}

TEST(WebForm, LongNamesDoNotCount)
{
    WebForm form;
    form.AddField(std::string(400, 'n'), std::string("v"));
    EXPECT_FALSE(form.Encode().multipart);
}

TEST(WebForm, RefusesANoneValue)
{
    WebForm form;
    EXPECT_TRUE(form.AddField("a", std::string("1")));
    EXPECT_FALSE(form.AddField("b", std::nullopt));
    // The refused field leaves no entry behind, and the earlier one stays.
    ASSERT_EQ(form.Fields().size(), 1u);
    EXPECT_EQ(form.Fields()[0].name, "a");
}

TEST(WebForm, UrlEncodesInOrder)
{
    WebForm form;
    form.AddField("token", std::string("a b+c"));
    form.AddField("country", std::string("\xd9\x85\xd8\xb5\xd8\xb1"));
    form.AddField("rfb", std::string(""));
    form.AddField("x&y", std::string("1=2"));
    // A space becomes %20, not +, and an empty value still gives its name and equals sign.
    EXPECT_EQ(form.Encode().body, "token=a%20b%2Bc&country=%D9%85%D8%B5%D8%B1&rfb=&x%26y=1%3D2");
}

// Splits a multipart body the way a strict reader would, to see what a server sees.
struct Part {
    std::vector<std::string> headerLines;
    std::string content;
};

// Returns the parts in body order, each with its header lines and raw content. Expects a boundary
// in the content type and a blank line in every part.
std::vector<Part> SplitMultipart(const EncodedForm& encoded)
{
    const std::string boundary = encoded.contentType.substr(encoded.contentType.find("boundary=") + 9);
    const std::string delimiter = "\r\n--" + boundary;
    // A body may start straight with its boundary line, so a CRLF is put in front and the same
    // search finds the first delimiter like the others.
    std::string body = "\r\n" + encoded.body;
    std::vector<Part> parts;
    std::size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        position += delimiter.size();
        // Two dashes after the boundary mark the end; otherwise the CRLF that ends the boundary
        // line is skipped.
        if (body.compare(position, 2, "--") == 0)
            break;
        position += 2;
        const std::size_t next = body.find(delimiter, position);
        const std::string raw = body.substr(position, next - position);
        const std::size_t blank = raw.find("\r\n\r\n");
        Part part;
        std::string headers = raw.substr(0, blank);
        for (std::size_t start = 0;;) {
            const std::size_t end = headers.find("\r\n", start);
            // On the last line end is npos, and substr clamps the huge count to the rest of the
            // string.
            part.headerLines.push_back(headers.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        part.content = raw.substr(blank + 4);
        parts.push_back(std::move(part));
        position = next;
    }
    return parts;
}

TEST(WebForm, MultipartPartsCarryNameTypeAndLength)
{
    WebForm form;
    const std::string idToken = std::string(300, 't');
    const std::string arabic = Repeat(arabicLetter, 3);
    form.AddField("gtoken", idToken);
    form.AddField("country", arabic);
    const EncodedForm encoded = form.Encode();
    ASSERT_TRUE(encoded.multipart);
    const auto parts = SplitMultipart(encoded);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].headerLines, (std::vector<std::string> { "Content-Disposition: form-data; name=\"gtoken\"", "Content-Type: text/plain; charset=utf-8", "Content-Length: 300" }));
    EXPECT_EQ(parts[0].content, idToken);
    EXPECT_EQ(parts[1].headerLines[0], "Content-Disposition: form-data; name=\"country\"");
    // Content-Length counts bytes: 3 letters of 2 bytes each. The short country value is a part
    // only because gtoken is over the limit.
    EXPECT_EQ(parts[1].headerLines[2], "Content-Length: 6");
    EXPECT_EQ(parts[1].content, arabic);
}

TEST(WebForm, MultipartNamesAndValuesCannotForgeParts)
{
    WebForm form;
    // Written out unescaped, this name would close its quotes and start a header of its own. The
    // quote has to become %22 and the line break has to go.
    const std::string forgedName = "a\"\r\nContent-Disposition: form-data; name=\"evil";
    form.AddField(forgedName, std::string(300, 'v'));
    form.AddField("b", std::string("line\r\n--not-our-boundary\r\nContent-Disposition: form-data; name=\"evil\"\r\n\r\nx"));
    const EncodedForm encoded = form.Encode();
    const auto parts = SplitMultipart(encoded);
    ASSERT_EQ(parts.size(), 2u);
    // A fourth header line would mean that the name had broken into the headers.
    for (const auto& part : parts)
        EXPECT_EQ(part.headerLines.size(), 3u);
    EXPECT_EQ(parts[0].headerLines[0], "Content-Disposition: form-data; name=\"a%22Content-Disposition: form-data; name=%22evil\"");
    EXPECT_EQ(parts[1].content, form.Fields()[1].value);
}

TEST(HttpRequestBuilder, RefusesUnsafeRequests)
{
    const struct {
        const char* label;
        std::string url;
        HttpHeaders headers;
    } cases[] = {
        { "relative address", "/api/profile", {} },
        { "bare scheme", "https", {} },
        { "ftp", "ftp://example.com/file", {} },
        { "CR in a header value", "https://example.com/", { { "Authorization", "Bearer a\rX: 1" } } },
        { "LF in a header value", "https://example.com/", { { "Authorization", "Bearer a\nX: 1" } } },
        { "LF in a header name", "https://example.com/", { { "X\nY", "1" } } },
        { "empty header name", "https://example.com/", { { "", "1" } } },
    };
    WebForm form;
    // The form itself is acceptable, so a refusal can only come from the address or headers.
    form.AddField("did", std::string("x"));
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BuildGet(c.url, c.headers, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
        // Cleared so that the POST has to set a reason of its own.
        error.clear();
        EXPECT_FALSE(BuildPost(c.url, c.headers, form, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
        EXPECT_EQ(error.find("Bearer"), std::string::npos) << "a reason must not quote header values";
    }
}

TEST(HttpRequestBuilder, GetHasNoBody)
{
    std::string error;
    const auto request = BuildGet("https://example.com/api/profile", { { "Authorization", "Bearer " } }, &error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->method, "GET");
    EXPECT_TRUE(request->body.empty());
    EXPECT_TRUE(request->contentType.empty());
    EXPECT_FALSE(request->keepAlive);
    ASSERT_EQ(request->headers.size(), 1u);
    // The trailing space stays: the value is passed on untrimmed.
    EXPECT_EQ(request->headers[0].second, "Bearer ");
}

TEST(HttpRequestBuilder, PostTakesTheFormsContentType)
{
    WebForm form;
    form.AddField("did", std::string("push-token"));
    form.AddField("name", std::string("\xd8\xb3"));
    std::string error;
    // Both caller-supplied content types go, whatever their case, since the form's encoding
    // decides the type; only Authorization is left.
    const auto request = BuildPost("https://example.com/api/auth/updateDeviceToken",
        { { "content-type", "text/xml" }, { "Authorization", "Bearer s" }, { "Content-Type", "application/json" } }, form, &error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->method, "POST");
    EXPECT_TRUE(request->keepAlive);
    EXPECT_EQ(request->contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(request->headers, (HttpHeaders { { "Authorization", "Bearer s" } }));
    EXPECT_EQ(request->formFieldNames, (std::vector<std::string> { "did", "name" }));
    EXPECT_FALSE(request->multipart);
    const auto fields = ScriptedHttpClient::FormFields(*request);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].value, "\xd8\xb3");
}

} // namespace
