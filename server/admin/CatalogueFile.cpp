#include "server/admin/CatalogueFile.h"

#include <nlohmann/json.hpp>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <png.h>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr size_t maxKeyBytes = 64;
constexpr size_t maxNameChars = 200;
constexpr size_t maxDescriptionChars = 5000;
constexpr size_t maxAddressBytes = 2048;
constexpr size_t maxLessonsPerCourse = 1000;

const char* drawnPng = "drawn:png";
const char* drawnJpeg = "drawn:jpg";
const char* dataPng = "data:image/png;base64,";
const char* dataJpeg = "data:image/jpeg;base64,";

// Where the first byte that is not UTF-8 sits, or npos.
size_t FirstNonUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        size_t length = 0;
        uint32_t point = 0;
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
        if (i + length > size) {
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return i;
            }
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        const bool overlong = (length == 2 && point < 0x80) || (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return i;
        }
        i += length;
    }
    return std::string::npos;
}

size_t LineOf(const std::string& text, size_t offset)
{
    size_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        line += text[i] == '\n';
    }
    return line;
}

// The deepest nesting of arrays and objects, counted without parsing (so a hostile
// file cannot make the parser recurse).
int NestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

size_t CodePoints(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        count += (c & 0xC0) != 0x80;
    }
    return count;
}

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

// Finds duplicated member names while the parser reads, with the path where they occur.
class DuplicateFinder {
public:
    bool operator()(int, json::parse_event_t event, json& parsed)
    {
        switch (event) {
        case json::parse_event_t::object_start:
            frames.push_back({false, 0, {}, {}});
            break;
        case json::parse_event_t::array_start:
            frames.push_back({true, 0, {}, {}});
            break;
        case json::parse_event_t::key: {
            auto& frame = frames.back();
            frame.key = parsed.get<std::string>();
            if (!frame.seen.insert(frame.key).second && duplicates.size() < 10) {
                duplicates.push_back(Path() + ": the member \"" + frame.key + "\" appears twice");
            }
            break;
        }
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            frames.pop_back();
            Advance();
            break;
        case json::parse_event_t::value:
            Advance();
            break;
        }
        return true;
    }

    std::vector<std::string> duplicates;

private:
    struct Frame {
        bool array;
        size_t index;
        std::string key;
        std::set<std::string> seen;
    };

    void Advance()
    {
        if (!frames.empty() && frames.back().array) {
            ++frames.back().index;
        }
    }

    std::string Path() const
    {
        std::string path;
        for (const auto& frame : frames) {
            if (frame.array) {
                path += "[" + std::to_string(frame.index) + "]";
            } else {
                path += (path.empty() ? "" : ".") + frame.key;
            }
        }
        return path.empty() ? "(top)" : path;
    }

    std::vector<Frame> frames;
};

struct PngCheck {
    static CatalogueFile::PictureCheck Run(const std::string& bytes)
    {
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            return {std::nullopt, std::string("not a readable PNG picture (") + image.message + ")"};
        }
        if (image.width < 1 || image.height < 1 || image.width > CatalogueFile::maxPictureSide
            || image.height > CatalogueFile::maxPictureSide) {
            png_image_free(&image);
            return {std::nullopt, "the picture must be from 1x1 to " + std::to_string(CatalogueFile::maxPictureSide) + "x"
                    + std::to_string(CatalogueFile::maxPictureSide) + " pixels"};
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            return {std::nullopt, std::string("a damaged PNG picture (") + image.message + ")"};
        }
        return {std::string("image/png"), {}};
    }
};

struct JpegCheck {
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };

    static void OnError(j_common_ptr info)
    {
        auto* failure = reinterpret_cast<Failure*>(info->err);
        (*info->err->format_message)(info, failure->message);
        std::longjmp(failure->jump, 1);
    }

    static void OnMessage(j_common_ptr, int) {}

    static CatalogueFile::PictureCheck Run(const std::string& bytes)
    {
        jpeg_decompress_struct info {};
        Failure failure {};
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = OnError;
        failure.manager.emit_message = OnMessage;
        std::vector<unsigned char> row;
        if (setjmp(failure.jump)) {
            jpeg_destroy_decompress(&info);
            return {std::nullopt, std::string("a damaged JPEG picture (") + failure.message + ")"};
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        if (info.image_width < 1 || info.image_height < 1 || info.image_width > CatalogueFile::maxPictureSide
            || info.image_height > CatalogueFile::maxPictureSide) {
            jpeg_destroy_decompress(&info);
            return {std::nullopt, "the picture must be from 1x1 to " + std::to_string(CatalogueFile::maxPictureSide) + "x"
                    + std::to_string(CatalogueFile::maxPictureSide) + " pixels"};
        }
        jpeg_start_decompress(&info);
        row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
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

// Reads one JSON document into records, noting every fault with its path.
class Reader {
public:
    Reader(const std::filesystem::path& folder)
        : folder(folder)
    {
    }

    std::vector<std::string> errors;

    void Fail(const std::string& path, const std::string& message, const std::string& keys = {})
    {
        if (errors.size() < CatalogueFile::maxErrors) {
            errors.push_back(path + ": " + message + (keys.empty() ? "" : " (" + keys + ")"));
        }
    }

    bool Full() const { return errors.size() >= CatalogueFile::maxErrors; }

    void Read(const json& document, CatalogueFile& catalogue)
    {
        if (!document.is_object()) {
            Fail("(top)", "must be an object with \"topics\" and \"courses\"");
            return;
        }
        Members(document, "(top)", {"topics", "courses"}, {});
        const json* topics = Array(document, "topics", "topics", {});
        const json* courses = Array(document, "courses", "courses", {});
        std::unordered_set<std::string> topicKeys;
        if (topics) {
            for (size_t i = 0; i < topics->size() && !Full(); ++i) {
                const std::string path = "topics[" + std::to_string(i) + "]";
                const json& item = (*topics)[i];
                if (!item.is_object()) {
                    Fail(path, "must be an object");
                    continue;
                }
                CatalogueFile::Topic topic;
                topic.key = Key(item, path);
                const std::string keys = topic.key.empty() ? std::string() : "topic \"" + topic.key + "\"";
                Members(item, path, {"key", "name"}, keys);
                topic.name = Text(item, "name", path, keys, maxNameChars, false);
                if (!topic.key.empty() && !topicKeys.insert(topic.key).second) {
                    Fail(path + ".key", "another topic already has the key \"" + topic.key + "\"", keys);
                }
                catalogue.topics.push_back(std::move(topic));
            }
        }
        std::unordered_set<std::string> courseKeys;
        if (courses) {
            for (size_t i = 0; i < courses->size() && !Full(); ++i) {
                const std::string path = "courses[" + std::to_string(i) + "]";
                const json& item = (*courses)[i];
                if (!item.is_object()) {
                    Fail(path, "must be an object");
                    continue;
                }
                CatalogueFile::Course course;
                course.key = Key(item, path);
                const std::string keys = course.key.empty() ? std::string() : "course \"" + course.key + "\"";
                Members(item, path,
                    {"key", "topic", "name", "description", "picture", "exam_price", "certificate_price",
                        "exam_and_certificate_price", "featured", "lessons"},
                    keys);
                if (!course.key.empty() && !courseKeys.insert(course.key).second) {
                    Fail(path + ".key", "another course already has the key \"" + course.key + "\"", keys);
                }
                course.topic = Text(item, "topic", path, keys, maxKeyBytes, false);
                if (!course.topic.empty() && topics && !topicKeys.count(course.topic)) {
                    Fail(path + ".topic", "names no topic of this file: \"" + course.topic + "\"", keys);
                }
                course.name = Text(item, "name", path, keys, maxNameChars, false);
                course.description = Text(item, "description", path, keys, maxDescriptionChars, true);
                course.picture = ReadPicture(item, path, keys);
                course.examPrice = Price(item, "exam_price", path, keys);
                course.certificatePrice = Price(item, "certificate_price", path, keys);
                course.examCertificatePrice = Price(item, "exam_and_certificate_price", path, keys);
                if (auto it = item.find("featured"); it == item.end() || !it->is_boolean()) {
                    Fail(path + ".featured", "must be true or false", keys);
                } else {
                    course.featured = it->get<bool>();
                }
                ReadLessons(item, path, keys, course);
                catalogue.courses.push_back(std::move(course));
            }
        }
    }

private:
    void Members(const json& object, const std::string& path, std::initializer_list<const char*> known, const std::string& keys)
    {
        for (const auto& member : object.items()) {
            bool found = false;
            for (const char* name : known) {
                found = found || member.key() == name;
            }
            if (!found) {
                Fail(path + (path == "(top)" ? "" : ".") + member.key(), "is not a member this file has", keys);
            }
        }
    }

    const json* Array(const json& object, const char* name, const std::string& path, const std::string& keys)
    {
        auto it = object.find(name);
        if (it == object.end() || !it->is_array()) {
            Fail(path, "must be a list", keys);
            return nullptr;
        }
        return &*it;
    }

    std::string Key(const json& object, const std::string& path)
    {
        auto it = object.find("key");
        if (it == object.end() || !it->is_string() || !PlainKey(it->get_ref<const std::string&>())) {
            Fail(path + ".key", "must be a text of 1 to 64 letters, digits, '-', '_' or '.'");
            return {};
        }
        return it->get<std::string>();
    }

    std::string Text(const json& object, const char* name, const std::string& path, const std::string& keys, size_t most,
        bool mayBeEmpty)
    {
        const std::string where = path + "." + name;
        auto it = object.find(name);
        if (it == object.end() || !it->is_string()) {
            Fail(where, "must be a text", keys);
            return {};
        }
        const std::string& text = it->get_ref<const std::string&>();
        if (!mayBeEmpty && text.empty()) {
            Fail(where, "must not be empty", keys);
        } else if (CodePoints(text) > most) {
            Fail(where, "must be at most " + std::to_string(most) + " characters long", keys);
        } else if (HasControl(text, mayBeEmpty)) {
            Fail(where, "must not hold control characters", keys);
        }
        return text;
    }

    int64_t Price(const json& object, const char* name, const std::string& path, const std::string& keys)
    {
        auto it = object.find(name);
        const bool whole = it != object.end() && (it->is_number_integer() || it->is_number_unsigned());
        if (!whole || (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(CatalogueFile::maxPrice))
            || (it->is_number_integer() && (it->get<int64_t>() < 0 || it->get<int64_t>() > CatalogueFile::maxPrice))) {
            Fail(path + "." + name, "must be a whole number from 0 to " + std::to_string(CatalogueFile::maxPrice), keys);
            return 0;
        }
        return it->get<int64_t>();
    }

    CatalogueFile::Picture ReadPicture(const json& object, const std::string& path, const std::string& keys)
    {
        using Kind = CatalogueFile::Picture::Kind;
        CatalogueFile::Picture picture;
        const std::string where = path + ".picture";
        auto it = object.find("picture");
        if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            Fail(where, "must be \"drawn:png\", \"drawn:jpg\", an http(s) address, a data: address or a file name", keys);
            return picture;
        }
        const std::string& value = it->get_ref<const std::string&>();
        if (value == drawnPng) {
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
            const std::string prefix = value.rfind(dataPng, 0) == 0 ? dataPng : value.rfind(dataJpeg, 0) == 0 ? dataJpeg : "";
            auto decoded = prefix.empty() ? std::nullopt : CatalogueFile::DecodeBase64(value.substr(prefix.size()));
            if (!decoded) {
                Fail(where, "a data: address must be data:image/png;base64,... or data:image/jpeg;base64,...", keys);
                return picture;
            }
            bytes = std::move(*decoded);
        } else {
            std::filesystem::path file = std::filesystem::path(value);
            if (file.is_relative()) {
                file = folder / file;
            }
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            if (error || !std::filesystem::is_regular_file(file, error)) {
                Fail(where, "cannot read the picture file " + file.string(), keys);
                return picture;
            }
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
        picture.contentType = *check.contentType;
        picture.value = std::move(bytes);
        return picture;
    }

    void ReadLessons(const json& item, const std::string& path, const std::string& courseKeys, CatalogueFile::Course& course)
    {
        const json* lessons = Array(item, "lessons", path + ".lessons", courseKeys);
        if (!lessons) {
            return;
        }
        if (lessons->size() > maxLessonsPerCourse) {
            Fail(path + ".lessons", "a course has at most " + std::to_string(maxLessonsPerCourse) + " lessons", courseKeys);
            return;
        }
        std::unordered_set<std::string> lessonKeys;
        for (size_t i = 0; i < lessons->size() && !Full(); ++i) {
            const std::string where = path + ".lessons[" + std::to_string(i) + "]";
            const json& entry = (*lessons)[i];
            if (!entry.is_object()) {
                Fail(where, "must be an object", courseKeys);
                continue;
            }
            CatalogueFile::Lesson lesson;
            lesson.key = Key(entry, where);
            const std::string keys = courseKeys + (lesson.key.empty() ? "" : ", lesson \"" + lesson.key + "\"");
            Members(entry, where, {"key", "order", "title", "description", "video_url", "price"}, keys);
            if (!lesson.key.empty() && !lessonKeys.insert(lesson.key).second) {
                Fail(where + ".key", "another lesson of this course already has the key \"" + lesson.key + "\"", keys);
            }
            auto order = entry.find("order");
            const int64_t expected = static_cast<int64_t>(i) + 1;
            if (order == entry.end() || !order->is_number_integer() || order->get<int64_t>() != expected) {
                Fail(where + ".order",
                    "must be " + std::to_string(expected) + ": lessons are numbered 1, 2, 3, ... in the order they are listed",
                    keys);
            }
            lesson.title = Text(entry, "title", where, keys, maxNameChars, false);
            lesson.description = Text(entry, "description", where, keys, maxDescriptionChars, true);
            lesson.videoUrl = Text(entry, "video_url", where, keys, maxAddressBytes, false);
            if (!lesson.videoUrl.empty() && !IsAddress(lesson.videoUrl)) {
                Fail(where + ".video_url", "must be an http(s) address with a host and no spaces", keys);
            }
            lesson.price = Price(entry, "price", where, keys);
            course.lessons.push_back(std::move(lesson));
        }
    }

    std::filesystem::path folder;
};

} // namespace

CatalogueFile::ParseResult CatalogueFile::Parse(const std::string& text, const std::filesystem::path& folder)
{
    ParseResult result;
    if (text.size() > maxFileBytes) {
        result.errors.push_back("the file is larger than " + std::to_string(maxFileBytes / 1024 / 1024) + " MiB");
        return result;
    }
    if (const size_t bad = FirstNonUtf8(text); bad != std::string::npos) {
        result.errors.push_back("byte " + std::to_string(bad) + " (line " + std::to_string(LineOf(text, bad))
            + ") is not UTF-8 text");
        return result;
    }
    if (NestingDepth(text) > maxDepth) {
        result.errors.push_back("lists and objects are nested deeper than " + std::to_string(maxDepth) + " levels");
        return result;
    }
    DuplicateFinder duplicates;
    json document;
    try {
        document = json::parse(text, std::ref(duplicates), true);
    } catch (const json::parse_error& error) {
        const size_t at = error.byte > 0 ? error.byte - 1 : 0;
        result.errors.push_back("not JSON: line " + std::to_string(LineOf(text, at)) + ", byte " + std::to_string(at) + ": "
            + std::string(error.what()).substr(std::string(error.what()).find(':') + 2));
        return result;
    }
    result.errors = duplicates.duplicates;
    Reader reader(folder);
    CatalogueFile catalogue;
    reader.Read(document, catalogue);
    result.errors.insert(result.errors.end(), reader.errors.begin(), reader.errors.end());
    if (result.errors.size() > maxErrors) {
        result.errors.resize(maxErrors);
    }
    if (result.errors.empty()) {
        result.catalogue = std::move(catalogue);
    }
    return result;
}

CatalogueFile::ParseResult CatalogueFile::Load(const std::filesystem::path& path)
{
    ParseResult result;
    std::error_code error;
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
    return Parse(text, path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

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
            picture = std::string(course.picture.contentType == "image/png" ? dataPng : dataJpeg)
                + EncodeBase64(course.picture.value);
            break;
        }
        ordered lessons = ordered::array();
        for (size_t i = 0; i < course.lessons.size(); ++i) {
            const Lesson& lesson = course.lessons[i];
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
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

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
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (padding == 1 && text[i + 2] == '=') {
            return std::nullopt;
        }
        uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            const int v = (k >= 4 - padding) ? 0 : value(c);
            if (v < 0) {
                return std::nullopt;
            }
            n = (n << 6) | static_cast<uint32_t>(v);
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2) {
            out += static_cast<char>((n >> 8) & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(n & 0xFF);
        }
    }
    return out;
}
