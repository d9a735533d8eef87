/*
 * Turns JSON replies into Topic, Course and Lesson records, driven by one table per record type
 * that ties a key to a member. A list that arrives as text first goes through ListScanner, which
 * feeds parse events to DirectListReader; text outside the scanner's subset is read again by
 * nlohmann's parser into a fresh reader. If the reader gives up or that parse fails, the text is
 * parsed into a tree, and the tree overload of ReadRecordList decides the result and words the
 * error. The tree route and single records share ConvertRecord. No state outlives a call.
 */
#include "app/catalogue/RecordReader.h"

#include <cstdint>
#include <limits>

#include "platform/json/JsonReader.h"

namespace {

// One row of a record's table. Exactly one of the two member pointers is set, and which one it is
// decides how the value is read: `text` is tested first, and a row without it is taken as a
// number, so a row with neither would dereference a null member pointer.
template <typename Record>
struct RecordField {
    std::string_view key;
    std::string Record::*text = nullptr;
    std::int32_t Record::*number = nullptr;
};

// Declared without a definition, so using a record type that has no table fails at compile time.
template <typename Record>
struct RecordFields;

template <>
struct RecordFields<Topic> {
    static constexpr RecordField<Topic> fields[] = {
        {"name", &Topic::name},
        {"id", &Topic::id},
    };
};

template <>
struct RecordFields<Course> {
    // Integer rows pass nullptr for `text` to reach the third member. Row order matters twice:
    // ConvertRecord reports the first bad field in this order, and DirectListReader gives each row
    // one bit of a 32-bit mask, so a table may hold at most 32 rows.
    static constexpr RecordField<Course> fields[] = {
        {"name", &Course::name},
        {"id", &Course::id},
        {"topic_id", &Course::topicId},
        {"image", &Course::image},
        {"description", &Course::description},
        {"exam_price", nullptr, &Course::examPrice},
        {"certificate_price", nullptr, &Course::certificate_price},
        {"exam_certificat_price", nullptr, &Course::exam_certificat_price},
    };
};

template <>
struct RecordFields<Lesson> {
    static constexpr RecordField<Lesson> fields[] = {
        {"id", &Lesson::id},
        {"course_id", &Lesson::courseId},
        {"title", &Lesson::title},
        {"description", &Lesson::description},
        {"video_url", &Lesson::videoUrl},
        {"price", nullptr, &Lesson::price},
        {"sort_order", nullptr, &Lesson::order},
    };
};

// Folds only A to Z, whatever the locale; bytes of multi-byte characters pass unchanged. That is
// enough here because the table keys are plain ASCII.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The member for a key: the exact spelling first, else one that differs only in case.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key) {
    if (auto exact = object.find(key); exact != object.end()) return &*exact;
    // nlohmann's default object keeps its keys sorted, so among several case variants the first in
    // byte order wins: with "NAME" and "Name" but no "name", "NAME" is taken.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (EqualsIgnoringCase(it.key(), key)) return &*it;
    return nullptr;
}

// The envelope's own member is read by its exact name, as every reply member is.
const nlohmann::json* DataMember(const nlohmann::json& reply) {
    auto it = reply.find("data");
    return it == reply.end() ? nullptr : &*it;
}

// Words a value's type for error texts, with its article, so that it fits after "is". The default
// case serves signed and unsigned integers.
const char* KindName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::number_float: return "a fractional number";
    default: return "a number";
    }
}

// Accepts numbers as well as strings, so an id sent as 42 reads as "42". Booleans, arrays and
// objects are refused and leave `out` as it was.
bool ReadText(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
    case nlohmann::json::value_t::string: out = value.get_ref<const std::string&>(); return true;
    case nlohmann::json::value_t::number_integer: out = std::to_string(value.get<std::int64_t>()); return true;
    // Unsigned values have their own case because those above the signed 64-bit maximum would not
    // survive the signed one.
    case nlohmann::json::value_t::number_unsigned: out = std::to_string(value.get<std::uint64_t>()); return true;
    case nlohmann::json::value_t::number_float: out = JsonValueText(value); return true;
    // A null text reads as the empty text, as everywhere in the replies.
    case nlohmann::json::value_t::null: out.clear(); return true;
    default: return false;
    }
}

// Writes `out` only on success, so a refused value leaves the field as it was.
bool ReadInteger(const nlohmann::json& value, std::int32_t& out) {
    auto read = ReadInt32(value);
    if (!read) return false;
    out = *read;
    return true;
}

// Callers may pass a null `error` when they only need the yes or no.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// Fills a record by looking up each table row in the object, so members the table doesn't name are
// ignored. A failure stops at the first bad row, with the rows before it already written; the
// caller must discard the record then, as both readers below do.
template <typename Record>
bool ConvertRecord(const nlohmann::json& object, Record& record, std::string* error) {
    if (!object.is_object()) {
        SetError(error, std::string("a record is ") + KindName(object) + ", not an object");
        return false;
    }
    for (const auto& field : RecordFields<Record>::fields) {
        const nlohmann::json* value = FindMember(object, field.key);
        // An absent member is no error: the field keeps the value the record came with, which is
        // the default for the fresh records passed in this file.
        if (!value) continue;
        if (field.text) {
            if (!ReadText(*value, record.*field.text)) {
                // For {"id": true} this gives "id is a boolean where a text is expected".
                SetError(error, std::string(field.key) + " is " + KindName(*value) + " where a text is expected");
                return false;
            }
        } else if (!ReadInteger(*value, record.*field.number)) {
            const char* kind = value->is_string()   ? "a string holding no 32-bit integer"
                               : value->is_number() ? "a number with a fraction or beyond 32 bits"
                                                    : KindName(*value);
            SetError(error, std::string(field.key) + " is " + kind + " where a 32-bit integer is expected");
            return false;
        }
    }
    return true;
}

// The tree route for lists. It is all or nothing: one bad record empties the list and fails the
// whole reply, so a caller never sees a shortened list as a success.
template <typename Record>
RecordList<Record> ReadRecordList(const nlohmann::json& reply) {
    RecordList<Record> result;
    if (!reply.is_object()) {
        result.data = RecordData::failed;
        result.error = "the reply is no JSON object";
        return result;
    }
    const nlohmann::json* data = DataMember(reply);
    // Without "data" the result goes back as constructed, neither failed nor converted, so callers
    // can tell a missing list from an empty one. A "data" that is null does not count as missing;
    // it fails below as "data is null, not an array".
    if (!data) return result;
    if (!data->is_array()) {
        result.data = RecordData::failed;
        result.error = std::string("data is ") + KindName(*data) + ", not an array";
        return result;
    }
    // Sized up front so each record is filled in place. An empty array skips the loop and ends as
    // converted with no records.
    result.records.resize(data->size());
    std::size_t index = 0;
    for (const auto& item : *data) {
        std::string why;
        if (!ConvertRecord(item, result.records[index], &why)) {
            result.records.clear();
            result.data = RecordData::failed;
            // The index counts from 0, so a bad title in the third record reads "data[2]: title is
            // ...".
            result.error = "data[" + std::to_string(index) + "]: " + why;
            return result;
        }
        ++index;
    }
    result.data = RecordData::converted;
    return result;
}

namespace {

// Reads a list reply straight from its text into records, with no JSON tree in between,
// for the shape servers send: one object whose "data" is an array of objects, each
// member spelt as its key, text fields holding strings, integers or null and integer
// fields integers or strings holding one. Anything else (a key that differs only in
// case, a repeated key, a fraction, bad JSON) gives up, and the reply is read through
// the tree, whose rules then decide; so both ways give the same records.
template <typename Record>
class DirectListReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Usable only when the parse ran to its end and `gaveUp` is false; after a stop the last
    // record may be half filled.
    std::vector<Record> records;
    // Set by the key alone, but any value other than an array makes the reader give up, so after a
    // completed read it means the list was there.
    bool dataSeen = false;
    bool gaveUp = false;

    bool null() override { return Scalar(Value::null, 0, nullptr); }
    bool boolean(bool) override { return Scalar(Value::other, 0, nullptr); }
    bool number_integer(number_integer_t value) override { return Scalar(Value::integer, value, nullptr); }
    bool number_unsigned(number_unsigned_t value) override {
        // Too large for the signed 64-bit value Scalar takes. In a text field this leads to the
        // tree, which can still print it in full; inside a skipped value it is simply passed over.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return Scalar(Value::other, 0, nullptr);
        return Scalar(Value::integer, static_cast<std::int64_t>(value), nullptr);
    }
    bool number_float(number_float_t, const string_t&) override { return Scalar(Value::other, 0, nullptr); }
    bool string(string_t& value) override { return Scalar(Value::text, 0, &value); }
    bool binary(binary_t&) override { return GiveUp(); }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        // Keys inside a passed-over value must not touch `topIsData` or `currentField`, which
        // describe the enclosing levels.
        if (skipBase >= 0) return true;
        if (depth == topDepth) {
            topIsData = name == "data";
            if (!topIsData) return true;
            // A tree keeps one value per key, while this reader would append a second list to the
            // first, so a repeated "data" is left to the tree.
            if (dataSeen) return GiveUp();
            dataSeen = true;
            return true;
        }
        if (depth != recordDepth) return GiveUp();
        currentField = nullptr;
        // Row i owns bit 1 << i. For Course, "image" is the fourth row and owns bit 8; a second
        // "image" in the same record finds that bit set and gives up.
        std::uint32_t bit = 1;
        for (const auto& field : RecordFields<Record>::fields) {
            if (field.key == name) {
                if (fieldsSet & bit) return GiveUp();
                fieldsSet |= bit;
                currentField = &field;
                return true;
            }
            // FindMember prefers the exact spelling wherever it stands in the object, but here it
            // might still follow later. Rather than guess on "Name", the reader leaves the choice
            // to the tree.
            if (EqualsIgnoringCase(field.key, name)) return GiveUp();
            bit <<= 1;
        }
        return true;  // a member no field reads: its value is passed over
    }
    // A syntax error only ends this attempt; the tree route parses the text again and produces the
    // error result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return GiveUp(); }

private:
    enum class Value { null, integer, text, other };
    // Inside the reply object, inside "data", inside a record.
    static constexpr int topDepth = 1, dataDepth = 2, recordDepth = 3;

    // Takes a plain value according to where it stands: skipped, beside "data", or in a record.
    // Returning false stops the parse.
    bool Scalar(Value kind, std::int64_t number, string_t* text) {
        if (skipBase >= 0) return true;
        // A "data" that is a plain value is an error the tree must word; plain values of other
        // reply members are of no interest.
        if (depth == topDepth) return topIsData ? GiveUp() : true;
        if (depth != recordDepth) return GiveUp();  // the reply or a record is no object
        const RecordField<Record>* field = currentField;
        // The key is used up by its value; the next key sets the field again.
        currentField = nullptr;
        if (!field) return true;
        Record& record = records.back();
        if (field->text) {
            if (kind == Value::text) {
                // Moving is allowed because the parser hands over its own buffer: ListScanner
                // clears `scratch` before it reads the next string.
                record.*field->text = std::move(*text);
            } else if (kind == Value::integer) {
                record.*field->text = std::to_string(number);
            } else if (kind != Value::null) {
                return GiveUp();
            }
            return true;
        }
        if (kind == Value::text) {
            // Whatever ParseInt32 accepts here must read the same through ReadInt32 in the tree,
            // or the two routes would give different records. A refusal is harmless, as the tree
            // then decides.
            auto parsed = ParseInt32(*text);
            if (!parsed) return GiveUp();
            record.*field->number = *parsed;
            return true;
        }
        // The range test must come before the narrowing cast: 2147483648 is one past the 32-bit
        // maximum and would otherwise wrap. Null for an integer field also goes to the tree.
        if (kind != Value::integer || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return GiveUp();
        record.*field->number = static_cast<std::int32_t>(number);
        return true;
    }
    bool Open(bool object) {
        // Checked for skipped values too. ListScanner recurses once per nested container and
        // announces it here before going deeper, so this limit also bounds the scanner's use of
        // the stack.
        if (depth >= maxJsonNestingDepth) return GiveUp();
        if (skipBase < 0) {
            if (depth == 0) {
                if (!object) return GiveUp();
            } else if (depth == topDepth) {
                if (!topIsData) {
                    // Holds the depth outside the value. In {"meta":{"a":[1]},"data":[]} "meta"
                    // opens at depth 1, so `skipBase` is 1; depth rises to 3, and when it falls
                    // back to 1 Close ends the skip in time for the "data" key.
                    skipBase = depth;
                } else if (object) {
                    return GiveUp();
                }
            } else if (depth == dataDepth) {
                if (!object) return GiveUp();
                // Each object in the array starts a new record with no fields seen, and Scalar
                // writes to the last one until the next begins.
                records.emplace_back();
                fieldsSet = 0;
            } else if (depth == recordDepth) {
                // A container where a text or integer belongs is an error for the tree to word;
                // under a key no row reads, it is skipped.
                if (currentField) return GiveUp();
                skipBase = depth;
            } else {
                return GiveUp();
            }
        }
        ++depth;
        return true;
    }
    bool Close() {
        --depth;
        // Outside a skip `skipBase` is -1, which depth never reaches, so ordinary closings leave
        // it alone.
        if (depth == skipBase) skipBase = -1;
        return true;
    }
    // Records the refusal and returns false, which the callbacks pass on to stop the parser at
    // once.
    bool GiveUp() {
        gaveUp = true;
        return false;
    }

    int depth = 0;
    int skipBase = -1;  // the depth a passed-over value opened at, while inside it
    bool topIsData = false;
    std::uint32_t fieldsSet = 0;
    const RecordField<Record>* currentField = nullptr;
};

// Walks a reply's text and hands its values to a reader as nlohmann's parser would, for
// the common case only: objects, arrays, strings with no \u escape, integers of up to 18
// digits, true, false and null, valid UTF-8. On anything else (a fraction, a \u escape,
// a syntax error) it stops with `unsupported`, and nlohmann's parser reads the text
// again and decides. A few times faster than nlohmann's lexer over a long list.
template <typename Sax>
class ListScanner {
public:
    // `stopped` means the reader refused a value, `unsupported` that the scanner met text it
    // doesn't handle. Only the second is worth another try with nlohmann's parser, since the same
    // reader would refuse the same value again.
    enum class Outcome { read, stopped, unsupported };

    ListScanner(std::string_view text, Sax& sax) : at(text.data()), end(text.data() + text.size()), sax(sax) {}

    Outcome Run() {
        SkipSpace();
        // Any false from below has set `outcome` first, through Unsupported or Handed, so the
        // initial `read` can't be returned for a failed walk.
        if (!Value()) return outcome;
        SkipSpace();
        return at == end ? Outcome::read : Outcome::unsupported;
    }

private:
    bool Unsupported() {
        outcome = Outcome::unsupported;
        return false;
    }
    // The reader's answer to an event: false stops the walk.
    bool Handed(bool accepted) {
        if (!accepted) outcome = Outcome::stopped;
        return accepted;
    }
    void SkipSpace() {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
    }
    bool Literal(std::string_view word) {
        // The length test comes first so the comparison stays inside the text. Letters running on,
        // as in "truex", are caught by whoever called Value, which expects a comma, a closing
        // bracket or the end.
        if (static_cast<std::size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word)
            return Unsupported();
        at += word.size();
        return true;
    }

    bool Value() {
        if (at == end) return Unsupported();
        switch (*at) {
        case '{': return Object();
        case '[': return Array();
        case '"':
            // `scratch` serves both keys and values, so the reader must take what it needs from a
            // string during the call.
            if (!String(scratch)) return false;
            return Handed(sax.string(scratch));
        case 't': return Literal("true") && Handed(sax.boolean(true));
        case 'f': return Literal("false") && Handed(sax.boolean(false));
        case 'n': return Literal("null") && Handed(sax.null());
        // Also receives stray characters; Number finds no digits there and reports them as
        // unsupported.
        default: return Number();
        }
    }

    bool Object() {
        ++at;
        // A size of -1 is nlohmann's way of saying the number of members is not known yet.
        if (!Handed(sax.start_object(static_cast<std::size_t>(-1)))) return false;
        SkipSpace();
        if (at != end && *at == '}') {
            ++at;
            return Handed(sax.end_object());
        }
        for (;;) {
            SkipSpace();
            // Also refuses a trailing comma: after the comma in {"a":1,} the next character is a
            // brace, not a quote.
            if (at == end || *at != '"') return Unsupported();
            if (!String(scratch)) return false;
            if (!Handed(sax.key(scratch))) return false;
            SkipSpace();
            if (at == end || *at != ':') return Unsupported();
            ++at;
            SkipSpace();
            if (!Value()) return false;
            SkipSpace();
            if (at == end) return Unsupported();
            if (*at == ',') {
                ++at;
                continue;
            }
            if (*at != '}') return Unsupported();
            ++at;
            return Handed(sax.end_object());
        }
    }

    bool Array() {
        ++at;
        if (!Handed(sax.start_array(static_cast<std::size_t>(-1)))) return false;
        SkipSpace();
        if (at != end && *at == ']') {
            ++at;
            return Handed(sax.end_array());
        }
        for (;;) {
            SkipSpace();
            // In [1,] this call meets the closing bracket, which no value starts with, so the
            // trailing comma is refused.
            if (!Value()) return false;
            SkipSpace();
            if (at == end) return Unsupported();
            if (*at == ',') {
                ++at;
                continue;
            }
            if (*at != ']') return Unsupported();
            ++at;
            return Handed(sax.end_array());
        }
    }

    // The length of the valid UTF-8 sequence starting at `at` (a lead byte of 0x80 or
    // more), or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
    std::size_t MultiByteLength() const {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at[i]); };
        const auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
            // The bound is tested before the byte is read, so a sequence cut off at the end of the
            // text yields 0 without reading past it.
            return at + i < end && byte(i) >= lo && byte(i) <= hi;
        };
        const unsigned lead = byte(0);
        if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
        // The second byte carries the special limits. After E0 it starts at A0 and after F0 at 90,
        // which bars overlong forms; after ED it stops at 9F, which bars surrogates; after F4 it
        // stops at 8F, the end of Unicode. So E2 82 AC gives 3, while ED A0 80 gives 0.
        if (lead == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
        if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
        if (lead == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        return 0;
    }

    // Reads a string from its opening quote to just past the closing one. Stretches without
    // escapes are copied in one piece from `run`: for a\nb it appends "a", then the line feed,
    // then restarts `run` at "b" and appends that at the quote.
    bool String(std::string& out) {
        out.clear();
        ++at;
        const char* run = at;
        while (at != end) {
            const auto c = static_cast<unsigned char>(*at);
            if (c == '"') {
                out.append(run, at);
                ++at;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20) return Unsupported();
            if (c >= 0x80) {
                const std::size_t length = MultiByteLength();
                if (length == 0) return Unsupported();
                at += length;
                continue;
            }
            if (c != '\\') {
                ++at;
                continue;
            }
            out.append(run, at);
            if (++at == end) return Unsupported();
            switch (*at) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: return Unsupported();  // \u and anything unknown
            }
            run = ++at;
        }
        return Unsupported();
    }

    // Reads an integer and hands it over as signed. nlohmann reports non-negative integers as
    // unsigned instead, but the reader treats both alike, so the route makes no difference.
    bool Number() {
        const bool negative = *at == '-';
        if (negative) ++at;
        const char* digits = at;
        std::int64_t value = 0;
        while (at != end && *at >= '0' && *at <= '9') {
            // Eighteen digits always fit; longer numbers are nlohmann's to read.
            if (at - digits == 18) return Unsupported();
            value = value * 10 + (*at - '0');
            ++at;
        }
        const std::ptrdiff_t count = at - digits;
        // Refuses a lone minus sign and leading zeros such as 007, which JSON forbids; a single 0
        // passes.
        if (count == 0 || (count > 1 && *digits == '0')) return Unsupported();
        // Stops before the reader is handed 12 for a text of 12.5.
        if (at != end && (*at == '.' || *at == 'e' || *at == 'E')) return Unsupported();
        return Handed(sax.number_integer(negative ? -value : value));
    }

    const char* at;
    const char* const end;
    Sax& sax;
    std::string scratch;
    Outcome outcome = Outcome::read;
};

}  // namespace

// The text route for lists: tries the direct reader and falls back to the tree. Results of an
// attempt that didn't finish are never returned, so a failure partway costs time but can't leak
// half a list.
template <typename Record>
RecordList<Record> ReadRecordList(std::string_view body) {
    {
        // The inner scope frees the partly read records before the tree is built.
        DirectListReader<Record> direct;
        using Scanner = ListScanner<DirectListReader<Record>>;
        const auto scanned = Scanner(body, direct).Run();
        bool read = scanned == Scanner::Outcome::read;
        if (scanned == Scanner::Outcome::unsupported) {
            // A fresh reader is needed: the stopped one still holds its depth, skip state and
            // records, and the second parse starts again from the first character.
            direct = DirectListReader<Record>();
            read = nlohmann::json::sax_parse(body.begin(), body.end(), &direct);
        }
        if (read && !direct.gaveUp) {
            RecordList<Record> result;
            if (direct.dataSeen) {
                // Without "data" the result stays as constructed, the same answer the tree route
                // gives.
                result.data = RecordData::converted;
                result.records = std::move(direct.records);
            }
            return result;
        }
    }
    auto reply = ParseJsonObject(body);
    if (!reply) {
        RecordList<Record> result;
        result.data = RecordData::failed;
        result.error = "the reply is no JSON object";
        return result;
    }
    return ReadRecordList<Record>(*reply);
}

// Reads a reply whose "data" is one record rather than a list. A "data" of null fails with "data:
// a record is null, not an object"; only a missing one returns the result as constructed.
template <typename Record>
RecordRead<Record> ReadRecord(const nlohmann::json& reply) {
    RecordRead<Record> result;
    if (!reply.is_object()) {
        result.data = RecordData::failed;
        result.error = "the reply is no JSON object";
        return result;
    }
    const nlohmann::json* data = DataMember(reply);
    if (!data) return result;
    std::string why;
    if (!ConvertRecord(*data, result.record, &why)) {
        // ConvertRecord may have filled some fields before it failed; the reset keeps them from
        // the caller.
        result.record = Record{};
        result.data = RecordData::failed;
        result.error = "data: " + why;
        return result;
    }
    result.data = RecordData::converted;
    return result;
}

// The templates are defined in this source file, so other files can link only to the types
// instantiated here. A new record type needs its own RecordFields table and a line in each of
// these groups.
template RecordList<Topic> ReadRecordList<Topic>(const nlohmann::json&);
template RecordList<Course> ReadRecordList<Course>(const nlohmann::json&);
template RecordList<Lesson> ReadRecordList<Lesson>(const nlohmann::json&);
template RecordList<Topic> ReadRecordList<Topic>(std::string_view);
template RecordList<Course> ReadRecordList<Course>(std::string_view);
template RecordList<Lesson> ReadRecordList<Lesson>(std::string_view);
template RecordRead<Topic> ReadRecord<Topic>(const nlohmann::json&);
template RecordRead<Course> ReadRecord<Course>(const nlohmann::json&);
template RecordRead<Lesson> ReadRecord<Lesson>(const nlohmann::json&);
template bool ConvertRecord<Topic>(const nlohmann::json&, Topic&, std::string*);
template bool ConvertRecord<Course>(const nlohmann::json&, Course&, std::string*);
template bool ConvertRecord<Lesson>(const nlohmann::json&, Lesson&, std::string*);
