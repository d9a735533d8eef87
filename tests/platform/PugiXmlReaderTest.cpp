/*
 * Tests an XML reader built on pugixml that is stricter than the library, then the XPath lookup on
 * the documents it returns. A parse gives either a document or an error text, never both.
 */
#include "platform/xml/PugiXmlReader.h"

#include <gtest/gtest.h>

namespace {

TEST(PugiXmlReaderTest, OneDocumentOrAnError)
{
    struct Case {
        std::string text;
        bool readable;
        bool hasRoot;
    };
    // One reader serves all cases, so a failed parse must not affect the next one.
    PugiXmlReader reader;
    // Blank text and a lone declaration are readable but have no root element, so callers must
    // check for the root separately. Comments may surround the root; other text or a second
    // element may not.
    for (const Case& c : std::initializer_list<Case>{
             { "<a/>", true, true },
             { "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<a/>\n<!-- end -->\n", true, true },
             { "", true, false },
             { " \n\t", true, false },
             { "<?xml version=\"1.0\"?>", true, false },
             { "<a/>\nwarning: trailing text", false, false },  // accepted by pugixml's document mode
             { "<a/><b/>", false, false },                      // so is a second root element
             { "leading text <a/>", false, false },
             { "<a>", false, false },
             { "<a></b>", false, false },
             { "not xml", false, false },
         }) {
        XmlParse parse = reader.Parse(c.text);
        EXPECT_EQ(parse.document != nullptr, c.readable) << c.text;
        EXPECT_EQ(parse.error.empty(), c.readable) << c.text;
        if (parse.document) {
            EXPECT_EQ(parse.document->HasRootElement(), c.hasRoot) << c.text;
        }
    }
}

TEST(PugiXmlReaderTest, SelectsTheFirstNodesText)
{
    PugiXmlReader reader;
    XmlParse parse = reader.Parse("<info><entry revision=\"9\"><commit revision=\"7\"><author>Ann <b>B</b></author></commit>"
                                  "</entry><commit revision=\"8\"/></info>");
    ASSERT_TRUE(parse.document) << parse.error;
    // The first match in document order wins: the commit inside entry gives 7, before the later
    // one with 8.
    EXPECT_EQ(parse.document->SelectFirstText("//commit/@revision"), "7");
    // The text of nested elements is joined in, so "Ann " and "B" become one string.
    EXPECT_EQ(parse.document->SelectFirstText("//author"), "Ann B");
    EXPECT_EQ(parse.document->SelectFirstText("//missing/@revision"), std::nullopt);
    EXPECT_EQ(parse.document->SelectFirstText("//["), std::nullopt);  // not an XPath
}

} // namespace
