/*
 * Reads a catalogue of topics, courses and lessons from JSON, checks it, and writes one back. Load
 * passes a file's text to Parse, which runs nlohmann's event parser over a Reader. The Reader
 * keeps one stack of open containers and one of half-read records, and turns a record into a
 * Topic, Course or Lesson when its object closes. Faults in the content are collected, and a
 * catalogue is handed out only when there are none. Pictures given as files or data: addresses are
 * fully decoded by CheckPicture before they are kept. ToJson writes the same members, embedding
 * stored pictures as base64.
 */
#include "server/admin/CatalogueFile.h"

#include <nlohmann/json.hpp>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <algorithm>
#include <set>
#include <string_view>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

using json = nlohmann::ordered_json;
using ordered = nlohmann::ordered_json;

// Limits named Bytes are compared with the size of the string, those named Chars with its count of
// code points, so an accented letter costs one of the 200 in a name even though it takes two
// bytes.
constexpr size_t maxKeyBytes = 64;
constexpr size_t maxNameChars = 200;
constexpr size_t maxDescriptionChars = 5000;
constexpr size_t maxAddressBytes = 2048;
constexpr size_t maxLessonsPerCourse = 1000;

// These four texts are shared by ReadPicture, which recognises them, and ToJson, which writes
// them. A change to one changes what both accept and produce, so files exported earlier would no
// longer read the same.
const char* drawnPng = "drawn:png";
const char* drawnJpeg = "drawn:jpg";
const char* dataPng = "data:image/png;base64,";
const char* dataJpeg = "data:image/jpeg;base64,";

// Where the first byte that is not UTF-8 sits, or npos.
size_t FirstNonUtf8(const std::string& text)
{
    // Read as unsigned so that bytes from 0x80 up compare and shift as 128 to 255 whatever the
    // sign of char.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        size_t length = 0;
        uint32_t point = 0;
        // The lead byte tells the length of the sequence, and its remaining low bits start the
        // code point. A continuation byte in this place, or 0xF8 and above, matches no pattern and
        // is a fault.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            point = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte; this check also
        // keeps the loop below inside the buffer.
        if (i + length > size) {
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return i;
            }
            // Each continuation byte adds six bits. For C3 A9 the point starts as 3 and becomes 3
            // * 64 + 41 = 233, the letter é.
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // A code point must use its shortest form: C0 80 yields 0 in two bytes and is refused. So
        // are values past 0x10FFFF and the surrogates, such as ED A0 80, which yields 0xD800.
        const bool overlong = (length == 2 && point < 0x80) || (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return i;
        }
        i += length;
    }
    return std::string::npos;
}

// Counts the newlines before `offset`, so the first line is 1 and a newline itself belongs to the
// line it ends.
size_t LineOf(const std::string& text, size_t offset)
{
    size_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        line += text[i] == '\n';
    }
    return line;
}

// Counts the bytes that are not continuation bytes, which equals the number of code points when
// the text is valid UTF-8.
size_t CodePoints(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80;
    }
    return count;
}

// Compares against ASCII ranges, so the answer does not depend on the locale, and the size in
// bytes is also the number of characters.
bool PlainKey(const std::string& key)
{
    if (key.empty() || key.size() > maxKeyBytes) {
        return false;
    }
    for (char c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Refuses bytes below 0x20 and 0x7F. With `allowNewlines`, line feed and tab pass, but a carriage
// return is still refused.
bool HasControl(const std::string& text, bool allowNewlines)
{
    for (unsigned char c : text) {
        if (c < 0x20 && !(allowNewlines && (c == '\n' || c == '\t'))) {
            return true;
        }
        if (c == 0x7F) {
            return true;
        }
    }
    return false;
}

// One of this server's own lesson videos, as the demo's lessons hold them: a path the
// replies put the server's address before.
bool IsOwnLessonVideo(const std::string& text)
{
    const std::string prefix = "/media/lesson/", suffix = ".webm";
    // The size must exceed prefix and suffix together (14 + 5 = 19), so at least one character is
    // left for the number and the two cannot overlap. "/media/lesson/7.webm" has 20 and leaves
    // "7".
    if (text.size() <= prefix.size() + suffix.size() || text.rfind(prefix, 0) != 0
        || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string id = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    // Any number of 18 digits fits a signed 64-bit integer, whose largest value has 19.
    return id.size() <= 18 && id.find_first_not_of("0123456789") == std::string::npos;
}

// The scheme must be in lower case. This is a check of form: a host has to start right after "//",
// and no space or control character may appear; host, port and path are not parsed.
bool IsAddress(const std::string& text)
{
    if (text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0) {
        return false;
    }
    const size_t hostStart = text.find("//") + 2;
    if (text.size() <= hostStart || text[hostStart] == '/') {
        return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return text.size() <= maxAddressBytes;
}

// Proves a PNG readable by decoding it through libpng's simplified API; the pixels are thrown
// away.
struct PngCheck {
    static CatalogueFile::PictureCheck Run(const std::string& bytes)
    {
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            return {std::nullopt, std::string("not a readable PNG picture (") + image.message + ")"};
        }
        // The size is known from the header alone. Checking it here, before the buffer is made,
        // keeps a small file from claiming an enormous picture and the memory for it.
        if (image.width < 1 || image.height < 1 || image.width > CatalogueFile::maxPictureSide
            || image.height > CatalogueFile::maxPictureSide) {
            // png_image_finish_read releases the reader's state itself; leaving before that call
            // needs this free.
            png_image_free(&image);
            return {std::nullopt, "the picture must be from 1x1 to " + std::to_string(CatalogueFile::maxPictureSide) + "x"
                    + std::to_string(CatalogueFile::maxPictureSide) + " pixels"};
        }
        // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: four
        // bytes a pixel here.
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            return {std::nullopt, std::string("a damaged PNG picture (") + image.message + ")"};
        }
        return {std::string("image/png"), {}};
    }
};

// Proves a JPEG readable by decoding it row by row. libjpeg's standard error handler ends the
// process, so OnError takes its place and jumps back into Run.
struct JpegCheck {
    struct Failure {
        // Must stay the first member: libjpeg only knows the address of the manager, and OnError
        // casts that back to the whole Failure.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };

    static void OnError(j_common_ptr info)
    {
        auto* failure = reinterpret_cast<Failure*>(info->err);
        (*info->err->format_message)(info, failure->message);
        // libjpeg expects error_exit not to return; the jump lands at setjmp in Run, which sees 1
        // and cleans up.
        std::longjmp(failure->jump, 1);
    }

    // Warnings (a file that ends early, bad data) are counted, not printed.
    static void OnMessage(j_common_ptr info, int level)
    {
        // Negative levels are warnings; zero and above are trace messages, which are dropped.
        if (level < 0) {
            ++info->err->num_warnings;
        }
    }

    static CatalogueFile::PictureCheck Run(const std::string& bytes)
    {
        jpeg_decompress_struct info {};
        Failure failure {};
        // Fills in the standard handlers, so the two replacements have to come after it.
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = OnError;
        failure.manager.emit_message = OnMessage;
        // Declared before setjmp, so a jump back from the decoder stays within its lifetime and
        // skips no destructor.
        std::vector<unsigned char> row;
        // Returns 0 when first called and lets decoding go on. It comes back with 1 if any libjpeg
        // call below fails, so it has to precede them all.
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&info);
            return {std::nullopt, std::string("a damaged JPEG picture (") + failure.message + ")"};
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        // The header has been read but nothing decoded, so an oversized picture is refused before
        // the decoder sets up its buffers.
        if (info.image_width < 1 || info.image_height < 1 || info.image_width > CatalogueFile::maxPictureSide
            || info.image_height > CatalogueFile::maxPictureSide) {
            jpeg_destroy_decompress(&info);
            return {std::nullopt, "the picture must be from 1x1 to " + std::to_string(CatalogueFile::maxPictureSide) + "x"
                    + std::to_string(CatalogueFile::maxPictureSide) + " pixels"};
        }
        jpeg_start_decompress(&info);
        // The output width and component count are settled by jpeg_start_decompress, so the row
        // can be sized only now.
        row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
        // jpeg_read_scanlines moves output_scanline on. Each row overwrites the one before, so
        // memory stays at a single row.
        while (info.output_scanline < info.output_height) {
            unsigned char* rows[] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        // A file cut short decodes with a warning and grey rows: refuse it too.
        const bool truncated = failure.manager.num_warnings > 0;
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        if (truncated) {
            return {std::nullopt, "a damaged JPEG picture (it ends early or holds bad data)"};
        }
        return {std::string("image/jpeg"), {}};
    }
};

// The members of one record as the file gives them, before they are checked.
struct Field {
    // What kind of value the file gave, kept so that the type can be judged when the record ends
    // and its key can be named in the message. `large` is a whole number beyond int64_t,
    // `fraction` any number the parser delivers as floating point.
    enum class Type { missing, text, integer, large, fraction, boolean, null, list, object };
    Field() = default;
    explicit Field(Type type)
        : type(type)
    {
    }
    // A member the file never gives keeps `missing` and so fails the same type tests as one of the
    // wrong type.
    Type type = Type::missing;
    std::string text;
    int64_t integer = 0;
    bool flag = false;
};

// A topic, course or lesson still being read. It sits in Reader::records from the opening of its
// object to the end.
struct Record {
    std::string path;
    // Known members in a fixed order per kind of record; unknown ones are reported as met.
    std::vector<std::pair<const char*, Field>> fields;
    std::vector<CatalogueFile::Lesson> lessons; // a course's, as they end
    std::vector<std::string> lessonKeys;

    // Searches by name and returns the slot itself, so callers can change it or move its text out.
    // A name the record does not list gives a shared blank slot, cleared again at each such call.
    Field& Get(const char* name)
    {
        for (auto& [known, field] : fields) {
            if (std::strcmp(known, name) == 0) {
                return field;
            }
        }
        static Field none;
        none = Field {};
        return none;
    }
};

// Reads the document as the parser walks it, record by record, noting every fault with
// its path; no document tree is built, so a large file costs little more than its reading.
class Reader {
public:
    using json = nlohmann::json;

    Reader(const std::filesystem::path& folder)
        : folder(folder)
    {
    }

    std::vector<std::string> errors;
    CatalogueFile catalogue;

    // Past maxErrors further faults are dropped, while reading goes on. A line looks like:
    // courses[0].exam_price: must be a whole number ... (course "maths").
    void Fail(const std::string& path, const std::string& message, const std::string& keys = {})
    {
        if (errors.size() < CatalogueFile::maxErrors) {
            errors.push_back(path + ": " + message + (keys.empty() ? "" : " (" + keys + ")"));
        }
    }

    // Checks what can be checked only once everything is read.
    void Finish()
    {
        if (!sawTop) {
            return;
        }
        if (!sawTopics) {
            Fail("topics", "must be a list");
        }
        if (!sawCourses) {
            Fail("courses", "must be a list");
        }
        // Topics may stand after the courses in the file, so references wait until here. Without a
        // topics member they are not checked, since each would repeat the fault reported above.
        for (const auto& [path, topic, keys] : topicReferences) {
            if (sawTopics && !topicKeys.count(topic)) {
                Fail(path + ".topic", "names no topic of this file: \"" + topic + "\"", keys);
            }
        }
    }

    // The parser's events.
    bool null() { return Value(Field(Field::Type::null)); }
    // Like the other value events, this wraps the value in a Field and passes it to Value, which
    // returns true even after a fault so that later faults are found as well.
    bool boolean(bool value)
    {
        Field field {Field::Type::boolean};
        field.flag = value;
        return Value(std::move(field));
    }
    bool number_integer(json::number_integer_t value)
    {
        Field field {Field::Type::integer};
        field.integer = value;
        return Value(std::move(field));
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        // The parser delivers non-negative whole numbers as unsigned. One above the int64_t
        // maximum, such as 9223372036854775808, would turn negative in the cast, so it becomes
        // `large` and fails the checks for a whole number.
        if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
            return Value(Field(Field::Type::large));
        }
        return number_integer(static_cast<int64_t>(value));
    }
    // 3.0 arrives here too, so a price or order written that way is refused although its value is
    // whole.
    bool number_float(json::number_float_t, const json::string_t&) { return Value(Field(Field::Type::fraction)); }
    bool string(json::string_t& value)
    {
        Field field {Field::Type::text};
        field.text = std::move(value);
        return Value(std::move(field));
    }
    // The parser's interface asks for this event, but JSON text has no binary values.
    bool binary(json::binary_t&) { return Value(Field(Field::Type::null)); }

    bool key(json::string_t& name)
    {
        currentKey = std::move(name);
        return true;
    }

    // Decides from the enclosing container what the new object is. Where no record belongs it is
    // opened as `skip`, and what is inside is passed over without a message of its own.
    bool start_object(std::size_t)
    {
        // Skipped containers are on the stack too, so the limit covers them. Returning false makes
        // the parser stop; tooDeep tells Parse why.
        if (stack.size() >= CatalogueFile::maxDepth) {
            tooDeep = true;
            return false;
        }
        // A copy, because the push_back below may move the stack's elements.
        const Context parent = stack.empty() ? Context {Kind::none} : stack.back();
        Kind kind = Kind::skip;
        if (parent.kind == Kind::none) {
            sawTop = true;
            kind = Kind::top;
        } else if (parent.kind == Kind::topics) {
            kind = Kind::topic;
        } else if (parent.kind == Kind::courses) {
            kind = Kind::course;
        } else if (parent.kind == Kind::lessons) {
            kind = Kind::lesson;
        } else if (IsRecord(parent.kind)) {
            // Notes that the member held an object, so the check at the end of the record reports
            // the wrong type.
            MemberValue(Field(Field::Type::object));
        }
        // These two have no Record. end_object takes a record off for topics, courses and lessons
        // alone, so the two stacks stay in step.
        if (kind == Kind::top || kind == Kind::skip) {
            stack.push_back({kind});
            return true;
        }
        Record record;
        // Built before the record is pushed: for a lesson, ElementPath takes the course's path
        // from records.back().
        record.path = ElementPath(parent);
        if (kind == Kind::topic) {
            record.fields = {{"key", {}}, {"name", {}}};
        } else if (kind == Kind::course) {
            record.fields = {{"key", {}}, {"topic", {}}, {"name", {}}, {"description", {}}, {"picture", {}},
                {"exam_price", {}}, {"certificate_price", {}}, {"exam_and_certificate_price", {}}, {"featured", {}},
                {"lessons", {}}};
        } else {
            record.fields = {{"key", {}}, {"order", {}}, {"title", {}}, {"description", {}}, {"video_url", {}}, {"price", {}}};
        }
        records.push_back(std::move(record));
        stack.push_back({kind});
        return true;
    }

    bool end_object()
    {
        const Kind kind = stack.back().kind;
        // Removed first, so that Advance counts this object in the list around it.
        stack.pop_back();
        if (kind == Kind::topic) {
            EndTopic();
        } else if (kind == Kind::course) {
            EndCourse();
        } else if (kind == Kind::lesson) {
            EndLesson();
        }
        Advance();
        return true;
    }

    bool start_array(std::size_t)
    {
        if (stack.size() >= CatalogueFile::maxDepth) {
            tooDeep = true;
            return false;
        }
        const Context parent = stack.empty() ? Context {Kind::none} : stack.back();
        Kind kind = Kind::skip;
        if (parent.kind == Kind::none) {
            sawTop = true;
            Fail("(top)", "must be an object with \"topics\" and \"courses\"");
        } else if (parent.kind == Kind::top && (currentKey == "topics" || currentKey == "courses")) {
            bool& seen = currentKey == "topics" ? sawTopics : sawCourses;
            // The first list counts. A repeated one is reported and stays `skip`, so its elements
            // add nothing.
            if (seen) {
                Fail(currentKey, "the member \"" + currentKey + "\" appears twice");
            } else {
                kind = currentKey == "topics" ? Kind::topics : Kind::courses;
            }
            seen = true;
        } else if (parent.kind == Kind::top) {
            // Not opened as a list of records, so its contents cause no further messages.
            Fail(currentKey, "is not a member this file has");
        } else if (parent.kind == Kind::course && currentKey == "lessons" && records.back().Get("lessons").type == Field::Type::missing) {
            // Marks the member as present and a list, which EndCourse asks for. A second "lessons"
            // finds the slot taken, goes to MemberValue below and is reported as appearing twice.
            records.back().Get("lessons").type = Field::Type::list;
            kind = Kind::lessons;
        } else if (IsRecord(parent.kind)) {
            MemberValue(Field(Field::Type::list));
        } else if (IsList(parent.kind)) {
            Fail(ElementPath(parent), "must be an object");
        }
        stack.push_back({kind});
        return true;
    }

    bool end_array()
    {
        const Kind kind = stack.back().kind;
        stack.pop_back();
        // The course is still open here, so records.back() is the owner of the lessons just read.
        // Faulty lessons count as well.
        if (kind == Kind::lessons && records.back().lessons.size() > maxLessonsPerCourse) {
            Fail(records.back().path + ".lessons", "a course has at most " + std::to_string(maxLessonsPerCourse) + " lessons");
        }
        Advance();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        parseFailure = error.what();
        return false;
    }

    std::optional<std::string> parseFailure;
    bool tooDeep = false;

private:
    enum class Kind { none, top, topics, topic, courses, course, lessons, lesson, skip };
    // One open container. `index` is the position of the element being read and is used when the
    // container is a list of records.
    struct Context {
        Kind kind;
        size_t index = 0;
    };

    static bool IsRecord(Kind kind) { return kind == Kind::topic || kind == Kind::course || kind == Kind::lesson; }
    static bool IsList(Kind kind) { return kind == Kind::topics || kind == Kind::courses || kind == Kind::lessons; }

    // Gives paths such as "topics[2]" or "courses[0].lessons[3]", counted from 0. For lessons the
    // course must be the last record on the stack.
    std::string ElementPath(const Context& list) const
    {
        const std::string index = "[" + std::to_string(list.index) + "]";
        if (list.kind == Kind::topics) {
            return "topics" + index;
        }
        if (list.kind == Kind::courses) {
            return "courses" + index;
        }
        return records.back().path + ".lessons" + index;
    }

    // A value (or a container just ended) moves its list on to the next element.
    void Advance()
    {
        if (!stack.empty() && stack.back().kind != Kind::skip) {
            ++stack.back().index;
        }
    }

    // Receives each value that is not a container and places it by what encloses it. Values inside
    // a skipped container match no branch and are ignored.
    bool Value(Field field)
    {
        if (stack.empty()) {
            sawTop = true;
            Fail("(top)", "must be an object with \"topics\" and \"courses\"");
            return true;
        }
        const Context& context = stack.back();
        if (context.kind == Kind::top) {
            if (currentKey == "topics" || currentKey == "courses") {
                (currentKey == "topics" ? sawTopics : sawCourses) = true;
                Fail(currentKey, "must be a list");
            } else {
                Fail(currentKey, "is not a member this file has");
            }
        } else if (IsList(context.kind)) {
            Fail(ElementPath(context), "must be an object");
        } else if (IsRecord(context.kind)) {
            MemberValue(std::move(field));
        }
        Advance();
        return true;
    }

    // Stores the value in the slot named by currentKey, without checking its type; that waits for
    // the end of the record.
    void MemberValue(Field field)
    {
        Record& record = records.back();
        for (auto& [known, slot] : record.fields) {
            if (currentKey == known) {
                if (slot.type != Field::Type::missing) {
                    // The first one counts; a parser elsewhere might take the other.
                    Fail(record.path + "." + currentKey, "the member \"" + currentKey + "\" appears twice");
                    return;
                }
                slot = std::move(field);
                return;
            }
        }
        // Held back and not reported at once, because the record's key may come after it and
        // belongs in the message.
        unknown.push_back(record.path + "." + currentKey);
    }

    // Unknown members met in the record just ended, reported with its keys.
    void ReportUnknown(const std::string& keys)
    {
        for (const auto& path : unknown) {
            Fail(path, "is not a member this file has", keys);
        }
        unknown.clear();
    }

    // Returns an empty string after a fault. Callers take that as "no usable key" and leave out
    // the duplicate check and the naming in messages.
    std::string Key(Record& record)
    {
        Field& field = record.Get("key");
        if (field.type != Field::Type::text || !PlainKey(field.text)) {
            Fail(record.path + ".key", "must be a text of 1 to 64 letters, digits, '-', '_' or '.'");
            return {};
        }
        return field.text;
    }

    // Checks and takes out one text member. `most` counts code points, and `mayBeEmpty` also
    // decides whether line breaks and tabs are allowed, as in descriptions. Text that breaks a
    // rule is still returned, since the fault already noted keeps Parse from handing out the
    // catalogue.
    std::string Text(Record& record, const char* name, const std::string& keys, size_t most, bool mayBeEmpty)
    {
        const std::string where = record.path + "." + name;
        Field& field = record.Get(name);
        if (field.type != Field::Type::text) {
            Fail(where, "must be a text", keys);
            return {};
        }
        std::string& text = field.text;
        if (!mayBeEmpty && text.empty()) {
            Fail(where, "must not be empty", keys);
        } else if (CodePoints(text) > most) {
            Fail(where, "must be at most " + std::to_string(most) + " characters long", keys);
        } else if (HasControl(text, mayBeEmpty)) {
            Fail(where, "must not hold control characters", keys);
        }
        // Moves the text out of the record, so a member can be taken this way once.
        return std::move(text);
    }

    // The 0 returned after a fault just fills the place; Parse gives out no catalogue that has
    // faults.
    int64_t Price(Record& record, const char* name, const std::string& keys)
    {
        Field& field = record.Get(name);
        if (field.type != Field::Type::integer || field.integer < 0 || field.integer > CatalogueFile::maxPrice) {
            Fail(record.path + "." + name, "must be a whole number from 0 to " + std::to_string(CatalogueFile::maxPrice), keys);
            return 0;
        }
        return field.integer;
    }

    void EndTopic()
    {
        // The record is taken off the stack before anything else, as it is complete.
        Record record = std::move(records.back());
        records.pop_back();
        CatalogueFile::Topic topic;
        topic.key = Key(record);
        const std::string keys = topic.key.empty() ? std::string() : "topic \"" + topic.key + "\"";
        ReportUnknown(keys);
        topic.name = Text(record, "name", keys, maxNameChars, false);
        // An empty key has been reported by Key; inserting it would make a second bad key look
        // like a duplicate.
        if (!topic.key.empty() && !topicKeys.insert(topic.key).second) {
            Fail(record.path + ".key", "another topic already has the key \"" + topic.key + "\"", keys);
        }
        catalogue.topics.push_back(std::move(topic));
    }

    void EndLesson()
    {
        Record record = std::move(records.back());
        records.pop_back();
        // With the lesson removed, the last record is its course again.
        Record& course = records.back();
        const Field& courseKey = course.Get("key");
        // The course may give its key after its lessons, or give a bad one. Messages then name the
        // lesson alone.
        const std::string courseKeys = courseKey.type == Field::Type::text && PlainKey(courseKey.text)
            ? "course \"" + courseKey.text + "\""
            : std::string();
        CatalogueFile::Lesson lesson;
        lesson.key = Key(record);
        // With both keys known this reads: course "maths", lesson "intro".
        const std::string keys = courseKeys + (lesson.key.empty() ? "" : (courseKeys.empty() ? "" : ", ") + std::string("lesson \"") + lesson.key + "\"");
        ReportUnknown(keys);
        if (!lesson.key.empty()) {
            // Lesson keys need to differ within a course; two courses may use the same one.
            if (std::find(course.lessonKeys.begin(), course.lessonKeys.end(), lesson.key) != course.lessonKeys.end()) {
                Fail(record.path + ".key", "another lesson of this course already has the key \"" + lesson.key + "\"", keys);
            }
            course.lessonKeys.push_back(lesson.key);
        }
        const Field& order = record.Get("order");
        // Faulty lessons are added to the list too, so one wrong number does not shift the rest.
        // With orders 1, 3, 3 the second fails (it must be 2) and the third passes.
        const int64_t expected = static_cast<int64_t>(course.lessons.size()) + 1;
        if (order.type != Field::Type::integer || order.integer != expected) {
            Fail(record.path + ".order",
                "must be " + std::to_string(expected) + ": lessons are numbered 1, 2, 3, ... in the order they are listed", keys);
        }
        lesson.title = Text(record, "title", keys, maxNameChars, false);
        lesson.description = Text(record, "description", keys, maxDescriptionChars, true);
        lesson.videoUrl = Text(record, "video_url", keys, maxAddressBytes, false);
        // An empty address has been reported by Text and would otherwise be reported twice.
        if (!lesson.videoUrl.empty() && !IsAddress(lesson.videoUrl) && !IsOwnLessonVideo(lesson.videoUrl)) {
            Fail(record.path + ".video_url",
                "must be an http(s) address with a host and no spaces, or one of this server's lesson videos (/media/lesson/N.webm)",
                keys);
        }
        lesson.price = Price(record, "price", keys);
        course.lessons.push_back(std::move(lesson));
    }

    void EndCourse()
    {
        Record record = std::move(records.back());
        records.pop_back();
        CatalogueFile::Course course;
        course.key = Key(record);
        const std::string keys = course.key.empty() ? std::string() : "course \"" + course.key + "\"";
        ReportUnknown(keys);
        if (!course.key.empty() && !courseKeys.insert(course.key).second) {
            Fail(record.path + ".key", "another course already has the key \"" + course.key + "\"", keys);
        }
        course.topic = Text(record, "topic", keys, maxKeyBytes, false);
        if (!course.topic.empty()) {
            // Kept for Finish with the keys already worked out, as the record is gone by then.
            topicReferences.push_back({record.path, course.topic, keys});
        }
        course.name = Text(record, "name", keys, maxNameChars, false);
        course.description = Text(record, "description", keys, maxDescriptionChars, true);
        course.picture = ReadPicture(record, keys);
        course.examPrice = Price(record, "exam_price", keys);
        course.certificatePrice = Price(record, "certificate_price", keys);
        course.examCertificatePrice = Price(record, "exam_and_certificate_price", keys);
        const Field& featured = record.Get("featured");
        if (featured.type != Field::Type::boolean) {
            Fail(record.path + ".featured", "must be true or false", keys);
        } else {
            course.featured = featured.flag;
        }
        // start_array set this type when the list opened. An empty list passes; a missing member
        // or another type does not.
        if (record.Get("lessons").type != Field::Type::list) {
            Fail(record.path + ".lessons", "must be a list", keys);
        }
        // EndLesson put these into the record one by one as each lesson closed.
        course.lessons = std::move(record.lessons);
        catalogue.courses.push_back(std::move(course));
    }

    // Tries the forms in a fixed order: the two drawn names, an http(s) address, a data: address,
    // and last a file name. Addresses are checked for form and not fetched; files and data:
    // addresses are loaded and decoded here.
    CatalogueFile::Picture ReadPicture(Record& record, const std::string& keys)
    {
        using Kind = CatalogueFile::Picture::Kind;
        CatalogueFile::Picture picture;
        const std::string where = record.path + ".picture";
        Field& field = record.Get("picture");
        if (field.type != Field::Type::text || field.text.empty()) {
            Fail(where, "must be \"drawn:png\", \"drawn:jpg\", an http(s) address, a data: address or a file name", keys);
            return picture;
        }
        const std::string& value = field.text;
        if (value == drawnPng) {
            // No kind is set, so this case rests on the kind a new Picture starts with.
            return picture;
        }
        if (value == drawnJpeg) {
            picture.kind = Kind::drawnJpeg;
            return picture;
        }
        if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) {
            if (!IsAddress(value)) {
                Fail(where, "must be an address of at most 2048 bytes with a host and no spaces", keys);
            }
            picture.kind = Kind::address;
            picture.value = value;
            return picture;
        }
        std::string bytes;
        if (value.rfind("data:", 0) == 0) {
            // An unsupported data: address leaves the prefix empty, which gives the same message
            // as base64 that cannot be decoded.
            const std::string prefix = value.rfind(dataPng, 0) == 0 ? dataPng : value.rfind(dataJpeg, 0) == 0 ? dataJpeg : "";
            auto decoded = prefix.empty() ? std::nullopt : CatalogueFile::DecodeBase64(value.substr(prefix.size()));
            if (!decoded) {
                Fail(where, "a data: address must be data:image/png;base64,... or data:image/jpeg;base64,...", keys);
                return picture;
            }
            bytes = std::move(*decoded);
        } else {
            std::filesystem::path file = std::filesystem::path(value);
            // Relative names are taken from the catalogue's folder, not from the directory the
            // process runs in.
            if (file.is_relative()) {
                file = folder / file;
            }
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            // A path that exists but is no plain file, such as a directory, is refused too.
            if (error || !std::filesystem::is_regular_file(file, error)) {
                Fail(where, "cannot read the picture file " + file.string(), keys);
                return picture;
            }
            // Tested before reading, so an oversized file is never loaded. Data: addresses meet
            // the same limit in CheckPicture.
            if (size > CatalogueFile::maxPictureBytes) {
                Fail(where, "the picture file " + file.string() + " is larger than "
                        + std::to_string(CatalogueFile::maxPictureBytes / 1024 / 1024) + " MiB", keys);
                return picture;
            }
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto check = CatalogueFile::CheckPicture(bytes);
        if (!check.contentType) {
            Fail(where, check.error, keys);
            return picture;
        }
        picture.kind = Kind::stored;
        // The type comes from the bytes. A JPEG sent as data:image/png is kept as image/jpeg.
        picture.contentType = *check.contentType;
        picture.value = std::move(bytes);
        return picture;
    }

    std::filesystem::path folder;
    // The containers open at this moment, outermost first; its size is the nesting depth.
    std::vector<Context> stack;
    // The records open at this moment: a topic, or a course with possibly one of its lessons on
    // top. The last one receives the members being read.
    std::vector<Record> records;
    std::vector<std::string> unknown;
    // The name last read. Keys inside a nested container overwrite it, so it must be used when a
    // value starts, not after it has ended.
    std::string currentKey;
    bool sawTop = false;
    bool sawTopics = false;
    bool sawCourses = false;
    std::unordered_set<std::string> topicKeys;
    std::unordered_set<std::string> courseKeys;
    // A course's mention of a topic: the course's path, the topic key it gives, and the naming for
    // the message.
    struct Reference {
        std::string path;
        std::string topic;
        std::string keys;
    };
    std::vector<Reference> topicReferences;
};

} // namespace

// Returns either a catalogue or a list of errors. Size, nesting and syntax faults each end with a
// single error; faults in the content come together, up to maxErrors.
CatalogueFile::ParseResult CatalogueFile::Parse(const std::string& text, const std::filesystem::path& folder)
{
    ParseResult result;
    if (text.size() > maxFileBytes) {
        result.errors.push_back("the file is larger than " + std::to_string(maxFileBytes / 1024 / 1024) + " MiB");
        return result;
    }
    // The parser walks the text without building a document and without recursion; the
    // reader stops it at the nesting limit.
    Reader reader(folder);
    // The return value is not needed: the reader notes why it stopped in tooDeep or parseFailure.
    nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader);
    if (reader.tooDeep) {
        result.errors.push_back("lists and objects are nested deeper than " + std::to_string(maxDepth) + " levels");
        // Content faults found before the limit are left out, as the rest of the file was not
        // read.
        return result;
    }
    if (reader.parseFailure) {
        // The parser refuses bytes that are not UTF-8; say where they are.
        if (const size_t bad = FirstNonUtf8(text); bad != std::string::npos) {
            result.errors.push_back("byte " + std::to_string(bad) + " (line " + std::to_string(LineOf(text, bad))
                + ") is not UTF-8 text");
            return result;
        }
        const std::string& what = *reader.parseFailure;
        // "[json.exception.parse_error.101] parse error at line L, column C: why"
        const size_t at = what.find("at line ");
        result.errors.push_back("not JSON: " + (at == std::string::npos ? what : what.substr(at + 3)));
        return result;
    }
    reader.Finish();
    result.errors = std::move(reader.errors);
    if (result.errors.size() > maxErrors) {
        result.errors.resize(maxErrors);
    }
    // Placeholders left by failed checks, such as empty texts and zero prices, never leave this
    // function because of this test.
    if (result.errors.empty()) {
        result.catalogue = std::move(reader.catalogue);
    }
    return result;
}

CatalogueFile::ParseResult CatalogueFile::Load(const std::filesystem::path& path)
{
    ParseResult result;
    std::error_code error;
    // Asked before opening, so a file over the limit is not read into memory.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        result.errors.push_back("cannot read " + path.string() + ": " + error.message());
        return result;
    }
    if (size > maxFileBytes) {
        result.errors.push_back("the file is larger than " + std::to_string(maxFileBytes / 1024 / 1024) + " MiB");
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.errors.push_back("cannot read " + path.string());
        return result;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A bare file name has an empty parent path and stands for the current directory. For
    // "data/all.json" a picture "a.png" is looked for as "data/a.png".
    return Parse(text, path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

// Uses the ordered JSON type, so members come out in the order written here and not sorted by
// name.
std::string CatalogueFile::ToJson() const
{
    ordered document;
    document["topics"] = ordered::array();
    for (const auto& topic : topics) {
        document["topics"].push_back(ordered {{"key", topic.key}, {"name", topic.name}});
    }
    document["courses"] = ordered::array();
    for (const auto& course : courses) {
        std::string picture;
        switch (course.picture.kind) {
        case Picture::Kind::drawnPng:
            picture = drawnPng;
            break;
        case Picture::Kind::drawnJpeg:
            picture = drawnJpeg;
            break;
        case Picture::Kind::address:
            picture = course.picture.value;
            break;
        case Picture::Kind::stored:
            // The picture's bytes go into the text, so the exported file needs no picture files
            // beside it.
            picture = std::string(course.picture.contentType == "image/png" ? dataPng : dataJpeg)
                + EncodeBase64(course.picture.value);
            break;
        }
        ordered lessons = ordered::array();
        for (size_t i = 0; i < course.lessons.size(); ++i) {
            const Lesson& lesson = course.lessons[i];
            // `order` is not stored but made from the position, counted from 1, which is what
            // EndLesson demands on reading.
            lessons.push_back(ordered {{"key", lesson.key}, {"order", i + 1}, {"title", lesson.title},
                {"description", lesson.description}, {"video_url", lesson.videoUrl}, {"price", lesson.price}});
        }
        document["courses"].push_back(ordered {{"key", course.key}, {"topic", course.topic}, {"name", course.name},
            {"description", course.description}, {"picture", picture}, {"exam_price", course.examPrice},
            {"certificate_price", course.certificatePrice}, {"exam_and_certificate_price", course.examCertificatePrice},
            {"featured", course.featured}, {"lessons", std::move(lessons)}});
    }
    // Stored texts came from outside; a bad byte must not stop the export.
    return document.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}

CatalogueFile::PictureCheck CatalogueFile::CheckPicture(const std::string& bytes)
{
    if (bytes.size() > maxPictureBytes) {
        return {std::nullopt, "the picture is larger than " + std::to_string(maxPictureBytes / 1024 / 1024) + " MiB"};
    }
    // The format is told by the signature at the start of the bytes, never by a file name or a
    // declared type. The size tests keep shorter input from being compared.
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return PngCheck::Run(bytes);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return JpegCheck::Run(bytes);
    }
    return {std::nullopt, "not a PNG or JPEG picture"};
}

std::string CatalogueFile::EncodeBase64(const std::string& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter: a negative char would spread its sign bits over the other two bytes.
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One byte is left. "M" (0x4D) gives 19 and 16, written "TQ==".
    if (i + 1 == bytes.size()) {
        const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left: 16 bits fill three characters, the last with two zero bits, and one
        // '=' completes the group. "Ma" becomes "TWE=".
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

// Strict: the length must be a multiple of four, and line breaks, spaces and other characters
// outside the alphabet make it fail. Empty text decodes to an empty string, not to a failure.
std::optional<std::string> CatalogueFile::DecodeBase64(const std::string& text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // '=' counts as padding in the last group alone; elsewhere value() gives -1 for it and
        // decoding fails.
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // Refuses a group such as "AB=C", where '=' is followed by a letter.
        if (padding == 1 && text[i + 2] == '=') {
            return std::nullopt;
        }
        uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding places count as zero bits. "TQ==" gives 19, 16, 0, 0, so n is 0x4D0000 and
            // the one byte kept is "M".
            const int v = (k >= 4 - padding) ? 0 : value(c);
            if (v < 0) {
                return std::nullopt;
            }
            n = (n << 6) | static_cast<uint32_t>(v);
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        // Each '=' takes one byte off the three a full group yields.
        if (padding < 2) {
            out += static_cast<char>((n >> 8) & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(n & 0xFF);
        }
    }
    return out;
}
