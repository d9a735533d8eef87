/*
 * Feeds JSON reply bodies to the record readers and checks the outcome, the records and whether an
 * error text came back. The table tests pass their rows to one shared checker, which reads each
 * body as text and compares records through their printed form. Single-object replies go through a
 * parsed JSON tree instead, and the last test runs the same bodies down both routes and demands
 * agreement. The tests share no state, so their order does not matter.
 */
#include "app/catalogue/RecordReader.h"

#include <gtest/gtest.h>

#include "platform/json/JsonReader.h"

namespace {

// Flattens a record into labelled text, so records can be compared without an equality operator
// and a mismatch prints readable values. A field left out of this text is not compared, so a new
// Course field has to be added here before any row can check it.
std::string Describe(const Course& c) {
    return "name=" + c.name + " id=" + c.id + " topic=" + c.topicId + " image=" + c.image + " desc=" + c.description +
           " exam=" + std::to_string(c.examPrice) + " cert=" + std::to_string(c.certificate_price) +
           " both=" + std::to_string(c.exam_certificat_price);
}
std::string Describe(const Lesson& l) {
    return "id=" + l.id + " course=" + l.courseId + " title=" + l.title + " desc=" + l.description + " video=" + l.videoUrl +
           " price=" + std::to_string(l.price) + " order=" + std::to_string(l.order);
}
std::string Describe(const Topic& t) { return "name=" + t.name + " id=" + t.id; }

// Entries keep their order, so comparing two of these lists also checks sequence and count. An
// overload of Describe for another record type from a header has to stand above this template:
// lookup at instantiation does not reach functions declared later in this unnamed namespace.
template <typename Record>
std::vector<std::string> DescribeAll(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(Describe(r));
    return out;
}

// Turns the outcome into a word, so a failed expectation prints "absent" rather than a number. A
// new enumerator needs its own case, or it would read "?" like any other unlisted value.
const char* StateName(RecordData d) {
    switch (d) {
    case RecordData::converted: return "converted";
    case RecordData::absent: return "absent";
    case RecordData::failed: return "failed";
    }
    return "?";
}

// One table row, filled by position: label, reply body, expected outcome, expected records.
// Reordering the members would break the rows of the three table tests.
template <typename Record>
struct Case {
    const char* name;
    std::string body;
    RecordData data;
    // Expected in reply order. Rows that expect absent or failed leave this empty, which checks
    // that no partly read list comes back.
    std::vector<Record> records;
};

// Callers must name the record type, as in Check<Topic>, because it cannot be deduced from a
// braced list of rows.
template <typename Record>
void Check(const std::vector<Case<Record>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit view selects the reader that works on the reply text; passing a parsed JSON
        // value selects the tree reader.
        auto result = ReadRecordList<Record>(std::string_view(c.body));
        EXPECT_STREQ(StateName(result.data), StateName(c.data)) << result.error;
        EXPECT_EQ(DescribeAll(result.records), DescribeAll(c.records));
        // An error text must accompany failed and must be missing otherwise, so absent counts as
        // an ordinary outcome. The wording of the message is left open.
        if (c.data == RecordData::failed)
            EXPECT_FALSE(result.error.empty());
        else
            EXPECT_TRUE(result.error.empty()) << result.error;
    }
}

// Sets the fields that most rows vary. The others keep Course's own defaults, which is also what
// the reader has to leave behind when a key is missing.
Course MakeCourse(std::string name, std::string id, std::int32_t exam = 0) {
    Course c;
    c.name = std::move(name);
    c.id = std::move(id);
    c.examPrice = exam;
    return c;
}

TEST(RecordReader, Courses) {
    // The three prices differ (30, 40, 60), as do id and topic id, so a key read into the wrong
    // field shows up as a mismatch.
    Course full;
    full.name = "بايثون";
    full.id = "5";
    full.topicId = "2";
    full.image = "http://127.0.0.1/p/5.png";
    full.description = "وصف";
    full.examPrice = 30;
    full.certificate_price = 40;
    full.exam_certificat_price = 60;

    // Text fields take strings, numbers and null: 17 becomes "17", 1e20 becomes a 1 with twenty
    // zeros, null leaves the text empty. Prices must be whole and fit 32 bits, so 150.0 and 1.5e2
    // both give 150, while 2.5, null and 2147483648 fail. One bad entry fails the whole list,
    // including good entries before it. Letter case is ignored for record keys, with an exact
    // match preferred, but "data" itself must match exactly.
    Check<Course>({
        {"missing data", R"({"message":"ok"})", RecordData::absent, {}},
        {"empty array", R"({"data":[]})", RecordData::converted, {}},
        {"every field, keys as sent",
         R"({"data":[{"name":"بايثون","id":"5","topic_id":"2","image":"http://127.0.0.1/p/5.png","description":"وصف",
            "exam_price":30,"certificate_price":40,"exam_certificat_price":60}]})",
         RecordData::converted,
         {full}},
        {"keys in other letter cases",
         R"({"data":[{"NAME":"بايثون","Id":"5","Topic_ID":"2","IMAGE":"http://127.0.0.1/p/5.png","Description":"وصف",
            "EXAM_PRICE":"30","Certificate_Price":40,"EXAM_certificat_PRICE":60}]})",
         RecordData::converted,
         {full}},
        {"no exam price shows 0", R"({"data":[{"name":"a","id":"1"}]})", RecordData::converted, {MakeCourse("a", "1")}},
        {"examPrice is not exam_price", R"({"data":[{"name":"a","id":"1","examPrice":50}]})", RecordData::converted,
         {MakeCourse("a", "1")}},
        {"correctly spelt certificate key is not read",
         R"({"data":[{"name":"a","id":"1","exam_certificate_price":50}]})", RecordData::converted, {MakeCourse("a", "1")}},
        {"id as the number 17", R"({"data":[{"name":"a","id":17}]})", RecordData::converted, {MakeCourse("a", "17")}},
        {"negative and fractional numbers in text fields", R"({"data":[{"name":2.5,"id":-3}]})", RecordData::converted,
         {MakeCourse("2.5", "-3")}},
        {"null in a text field leaves it empty", R"({"data":[{"name":null,"id":"1"}]})", RecordData::converted,
         {MakeCourse("", "1")}},
        {"array order kept, nothing sorted or dropped",
         R"({"data":[{"name":"z","id":"9"},{"name":"a","id":"1"},{"name":"z","id":"9"},{}]})", RecordData::converted,
         {MakeCourse("z", "9"), MakeCourse("a", "1"), MakeCourse("z", "9"), Course{}}},
        {"other members ignored", R"({"data":[{"name":"a","id":"1","extra":{"x":[1,2]},"rating":true}]})",
         RecordData::converted, {MakeCourse("a", "1")}},
        {"exact key wins over a case variant", R"({"data":[{"ID":"upper","id":"lower"}]})", RecordData::converted,
         {MakeCourse("", "lower")}},
        {"integer as a string", R"({"data":[{"exam_price":"-12"}]})", RecordData::converted, {MakeCourse("", "", -12)}},
        {"largest 32-bit price", R"({"data":[{"exam_price":2147483647}]})", RecordData::converted,
         {MakeCourse("", "", 2147483647)}},
        {"price beyond 32 bits fails", R"({"data":[{"exam_price":2147483648}]})", RecordData::failed, {}},
        {"fractional price fails", R"({"data":[{"exam_price":2.5}]})", RecordData::failed, {}},
        {"whole price written with a fraction or an exponent", R"({"data":[{"exam_price":150.0},{"exam_price":1.5e2}]})",
         RecordData::converted, {MakeCourse("", "", 150), MakeCourse("", "", 150)}},
        {"large id written with an exponent keeps its digits", R"({"data":[{"id":1e20}]})", RecordData::converted,
         {MakeCourse("", "100000000000000000000")}},
        {"string price with text fails", R"({"data":[{"exam_price":"12 points"}]})", RecordData::failed, {}},
        {"empty string price fails", R"({"data":[{"exam_price":""}]})", RecordData::failed, {}},
        {"boolean price fails", R"({"data":[{"exam_price":true}]})", RecordData::failed, {}},
        {"null price fails the whole list", R"({"data":[{"name":"a"},{"certificate_price":null}]})", RecordData::failed,
         {}},
        {"boolean in a text field fails", R"({"data":[{"name":false}]})", RecordData::failed, {}},
        {"object in a text field fails", R"({"data":[{"image":{"url":"x"}}]})", RecordData::failed, {}},
        {"data is an object, not a list", R"({"data":{"name":"a"}})", RecordData::failed, {}},
        {"data is a text", R"({"data":"nothing"})", RecordData::failed, {}},
        {"data is null", R"({"data":null})", RecordData::failed, {}},
        {"an entry is no object", R"({"data":[{"name":"a"},7]})", RecordData::failed, {}},
        {"Data with a capital is not data", R"({"Data":[{"name":"a"}]})", RecordData::absent, {}},
        {"body is no JSON object", R"([{"name":"a"}])", RecordData::failed, {}},
        {"body is no JSON at all", "<html>502</html>", RecordData::failed, {}},
    });
}

TEST(RecordReader, Lessons) {
    Lesson first;
    first.id = "11";
    first.courseId = "5";
    first.title = "المقدمة";
    first.description = "d";
    first.videoUrl = "https://youtu.be/x";
    first.price = 10;
    first.order = 1;
    // Expected by two rows: one sends the id as the number 12 and the order as the string "2", the
    // other swaps those two forms.
    Lesson second;
    second.id = "12";
    second.order = 2;

    Check<Lesson>({
        {"every field",
         R"({"data":[{"id":"11","course_id":"5","title":"المقدمة","description":"d","video_url":"https://youtu.be/x",
            "price":10,"sort_order":1},{"id":12,"SORT_ORDER":"2"}]})",
         RecordData::converted,
         {first, second}},
        {"SORT_ORDER in capitals fills order", R"({"data":[{"id":"12","SORT_ORDER":2}]})", RecordData::converted,
         {second}},
        {"order key is sort_order, not order", R"({"data":[{"id":"12","order":2}]})", RecordData::converted,
         {[] {
             // Built in place by a lambda that is called at once. The order member stays
             // untouched, because the reply's "order" key is not one the reader takes.
             Lesson l;
             l.id = "12";
             return l;
         }()}},
        {"price null fails the whole reply", R"({"data":[{"id":"11","price":10},{"id":"12","price":null}]})",
         RecordData::failed, {}},
        {"sort_order null fails", R"({"data":[{"id":"11","sort_order":null}]})", RecordData::failed, {}},
        {"missing data", R"({})", RecordData::absent, {}},
    });
}

// Topic rows are initialised by position, name before id, although a reply may send its keys in
// any order. The numeric id 1 is expected as the text "1".
TEST(RecordReader, Topics) {
    Check<Topic>({
        {"topics in order", R"({"data":[{"name":"برمجة","id":"3"},{"name":"تصميم","id":1}]})", RecordData::converted,
         {Topic{"برمجة", "3"}, Topic{"تصميم", "1"}}},
        {"empty array", R"({"data":[]})", RecordData::converted, {}},
        {"missing data", R"({"status":"1"})", RecordData::absent, {}},
        {"an id that is a list fails", R"({"data":[{"name":"a","id":[1]}]})", RecordData::failed, {}},
    });
}

TEST(RecordReader, SingleCourseReply) {
    // Holds the expected course already in its printed form, since a single reply yields one
    // record rather than a list.
    struct SingleCase {
        const char* name;
        std::string body;
        RecordData data;
        std::string course;
    };
    // Here "data" must be one object and a list is refused, the reverse of the list reader. In the
    // last row the name "a" is valid but the price is null, and a default Course is expected, so a
    // failure must not hand out a half-filled record.
    const SingleCase cases[] = {
        {"one object", R"({"data":{"name":"a","id":17,"exam_price":"3"}})", RecordData::converted,
         Describe(MakeCourse("a", "17", 3))},
        {"missing data", R"({})", RecordData::absent, Describe(Course{})},
        {"a list where one course belongs", R"({"data":[{"name":"a"}]})", RecordData::failed, Describe(Course{})},
        {"null price", R"({"data":{"name":"a","exam_price":null}})", RecordData::failed, Describe(Course{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parse throws on malformed text, so each body in this table has to be valid JSON; broken
        // syntax is covered by the tests that read from text.
        auto reply = nlohmann::json::parse(c.body);
        auto result = ReadRecord<Course>(reply);
        EXPECT_STREQ(StateName(result.data), StateName(c.data)) << result.error;
        EXPECT_EQ(Describe(result.record), c.course);
    }
}

// Lists are read straight from the reply text; read through a JSON tree, every body must
// give the same outcome and the same records.
TEST(RecordReader, TextAndTreeReadTheSameRecords) {
    // 300 arrays nested in each other, used once under a key the reader ignores and once as "data"
    // itself, so both skipping and reading meet deep nesting.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // No outcome is listed, since only agreement between the two routes is checked; the tables
    // above fix what the outcome should be. Among the byte rows are an overlong form (C0 80), a
    // surrogate (ED A0 80) and a code point above U+10FFFF (F4 90 80 80), none of them valid
    // UTF-8. The std::string calls with a length keep NUL bytes, at which conversion from a plain
    // literal would stop. Prices include both sides of the lower 32-bit limit, -2147483648 and
    // -2147483649.
    const std::string bodies[] = {
        R"({"data":[{"id":1,"course_id":"2","title":"ت","description":null,"video_url":"v","price":5,"sort_order":3}]})",
        R"({"status":1,"data":[],"more":{"a":[1,{"b":null}],"c":"d"}})",
        R"({"data":[{"id":"1","extra":{"nested":[1,2,{"x":"y"}]},"price":-2147483648}]})",
        R"({"data":[{"Title":"upper only"}]})",
        R"({"data":[{"title":"exact","TITLE":"both spellings"}]})",
        R"({"data":[{"title":"a","title":"repeated"}]})",
        R"({"data":[{"price":"7"}]})",
        R"({"data":[{"price":"-7x"}]})",
        R"({"data":[{"price":"99999999999"}]})",
        R"({"data":[{"price":2.0}]})",
        R"({"data":[{"price":1.5}]})",
        R"({"data":[{"title":2.5}]})",
        R"({"data":[{"title":true}]})",
        R"({"data":[{"price":2147483648}]})",
        R"({"data":[{"id":18446744073709551615}]})",
        R"({"data":[{"id":9223372036854775807}]})",
        R"({"data":[{"title":["a"]}]})",
        R"({"data":[{"title":{"a":1}}]})",
        R"({"data":[1,2]})",
        R"({"data":[[]]})",
        R"({"data":{"id":1}})",
        R"({"data":null})",
        R"({"data":"text"})",
        R"({"data":[],"data":[{"id":1}]})",
        R"({"other":1})",
        R"([{"data":[]}])",
        R"("data")",
        R"({"data":[{"id":1}]} trailing)",
        R"({"data":[{"id":1})",
        "",
        "{\"data\":[{\"id\":\"\\u0627\\n\\\"q\\\"\"}]}",
        R"({"deep":)" + deep + "}",
        R"({"data":)" + deep + "}",
        // Escapes, spacing and the byte sequences a string may and may not hold.
        "{\"data\":[{\"title\":\"a\\/b\\\\c\\bd\\fe\\rf\\tg\"}]}",
        "{\"data\":[{\"title\":\"\\x\"}]}",
        " \r\n\t{ \"data\" : [ { \"id\" : 1 , \"title\" : \"\u062f\u0631\u0633 \U0001F600\" } ] }\n ",
        "{\"data\":[{\"title\":\"\xC0\x80\"}]}",
        "{\"data\":[{\"title\":\"\xED\xA0\x80\"}]}",
        "{\"data\":[{\"title\":\"\xF4\x90\x80\x80\"}]}",
        "{\"data\":[{\"title\":\"\xF5\x80\"}]}",
        "{\"data\":[{\"title\":\"\xD8\"}]}",
        "{\"data\":[{\"title\":\"\xE0\x9F\x80\"}]}",
        "{\"data\":[{\"title\":\"\xF0\x8F\x80\x80\"}]}",
        "{\"data\":[{\"title\":\"\x80\"}]}",
        "{\"data\":[{\"title\":\"tab\there\"}]}",
        std::string("{\"data\":[{\"title\":\"a\0b\"}]}", 24),
        std::string("{\"data\":[]}\0", 13),
        // Numbers at the edges of what the text is read as.
        R"({"data":[{"price":-0,"sort_order":0}]})",
        R"({"data":[{"price":01}]})",
        R"({"data":[{"price":-}]})",
        R"({"data":[{"price":+1}]})",
        R"({"data":[{"price":1e2}]})",
        R"({"data":[{"price":1E2}]})",
        R"({"data":[{"price":-2147483649}]})",
        R"({"data":[{"id":1234567890123456789}]})",
        R"({"data":[{"id":-1234567890123456789}]})",
        R"({"data":[{"id":123456789012345678,"other":1.25e-3}]})",
        // Broken syntax.
        R"({"data":[{"title":nul}]})",
        R"({"data":[{"title":tru}]})",
        R"({"data":[{"id" 1}]})",
        R"({"data":[{"id":1,}]})",
        R"({"data":[{"id":1}],})",
        R"({"data":[{"id":1},]})",
        R"({"data":[{"id":1} {"id":2}]})",
        R"({"data":[{id:1}]})",
        R"({"data":[{"id":"open}]})",
        R"({"data":[{"id":1}]}})",
        R"({"data":[{"title":false,"id":true}]})",
    };
    for (const std::string& body : bodies) {
        // Shortened because the deeply nested bodies run past 600 characters.
        SCOPED_TRACE(body.substr(0, 120));
        const auto text = ReadRecordList<Lesson>(std::string_view(body));
        const auto tree = ParseJsonObject(body);
        // A body that does not parse to a JSON object has no tree to read. It is represented by a
        // failed list with a non-empty error, so the text reader must also report failed for
        // inputs such as the empty body or a top-level array.
        const auto fromTree = tree ? ReadRecordList<Lesson>(*tree) : RecordList<Lesson>{RecordData::failed, {}, "no object"};
        EXPECT_STREQ(StateName(text.data), StateName(fromTree.data));
        EXPECT_EQ(DescribeAll(text.records), DescribeAll(fromTree.records));
        // The two routes may word their errors differently, so only the presence of a message is
        // compared; both texts are printed when that differs.
        EXPECT_EQ(text.error.empty(), fromTree.error.empty()) << text.error << " / " << fromTree.error;
    }
}

}  // namespace
