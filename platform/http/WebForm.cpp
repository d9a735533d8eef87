/*
 * Collects form fields and encodes them in one of two body formats. While every value fits
 * maxUrlEncodedValueUnits, Encode writes percent-encoded pairs; a single longer value switches the
 * whole form to multipart. There values travel as raw bytes, between boundaries chosen to occur in
 * no name or value. Fields keep the order in which AddField received them.
 */
#include "platform/http/WebForm.h"

#include "platform/http/Url.h"
#include "platform/text/Utf16.h"

#include <random>

namespace {

// Field names go inside a quoted header parameter: a quote would end it early
// and CR/LF would start a new header line, so neither survives.
std::string QuotedPartName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '"')
            out += "%22";
        else if (c != '\r' && c != '\n')
            out.push_back(c);
    }
    return out;
}

std::string RandomBoundaryText()
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Each thread seeds its own generator, so concurrent calls share no state.
    thread_local std::mt19937_64 generator { std::random_device {}() };
    // The array holds 62 characters and a terminator, and both bounds are inclusive, so 63 - 2 =
    // 61 is the last usable index.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string boundary = "CollegeFormBoundary";
    for (int i = 0; i < 24; ++i)
        boundary.push_back(alphabet[pick(generator)]);
    return boundary;
}

} // namespace

bool WebForm::AddField(std::string name, std::optional<std::string> value)
{
    // A missing value adds nothing, while an empty string is kept as a field with an empty value.
    if (!value)
        return false;
    fields.push_back({ std::move(name), std::move(*value) });
    return true;
}

bool WebForm::NeedsMultipart() const
{
    for (const auto& field : fields) {
        // Each UTF-8 byte is at most one UTF-16 unit, so short values need no count.
        if (field.value.size() > maxUrlEncodedValueUnits && Utf16Length(field.value) > maxUrlEncodedValueUnits)
            return true;
    }
    return false;
}

EncodedForm WebForm::Encode() const
{
    EncodedForm encoded;
    if (!NeedsMultipart()) {
        encoded.contentType = "application/x-www-form-urlencoded";
        for (const auto& field : fields) {
            // Compares addresses, not contents, so a repeated field still gets its separator.
            if (&field != &fields.front())
                encoded.body.push_back('&');
            encoded.body += PercentEncodeFormComponent(field.name);
            encoded.body.push_back('=');
            encoded.body += PercentEncodeFormComponent(field.value);
        }
        return encoded;
    }

    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const auto& field : fields)
        names.push_back(QuotedPartName(field.name));

    std::string boundary;
    for (bool clash = true; clash;) {
        boundary = RandomBoundaryText();
        clash = false;
        // Names are searched in their quoted form, since that is what the body carries; a hit
        // draws a new boundary.
        for (std::size_t i = 0; i < fields.size() && !clash; ++i)
            clash = fields[i].value.find(boundary) != std::string::npos || names[i].find(boundary) != std::string::npos;
    }

    encoded.multipart = true;
    encoded.contentType = "multipart/form-data; boundary=" + boundary;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        encoded.body += "--" + boundary + "\r\n";
        encoded.body += "Content-Disposition: form-data; name=\"" + names[i] + "\"\r\n";
        encoded.body += "Content-Type: text/plain; charset=utf-8\r\n";
        // Counts bytes, not characters: "é" in UTF-8 gives 2. The empty line that follows ends the
        // part's headers.
        encoded.body += "Content-Length: " + std::to_string(fields[i].value.size()) + "\r\n\r\n";
        encoded.body += fields[i].value;
        encoded.body += "\r\n";
    }
    encoded.body += "--" + boundary + "--\r\n";
    return encoded;
}
