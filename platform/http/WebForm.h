#pragma once

// Form fields of a POST request and their wire encoding. Fields keep the order
// in which they were added. A form whose values are all at most 256 UTF-16
// code units goes URL-encoded; any longer value switches the whole form to
// multipart/form-data.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct FormField {
    std::string name;
    std::string value;
};

struct EncodedForm {
    std::string contentType;
    std::string body;
    bool multipart = false;
};

class WebForm {
public:
    static constexpr std::size_t maxUrlEncodedValueUnits = 256;

    // Returns false and adds nothing when the value is none.
    bool AddField(std::string name, std::optional<std::string> value);
    const std::vector<FormField>& Fields() const { return fields; }
    bool NeedsMultipart() const;
    EncodedForm Encode() const;

private:
    std::vector<FormField> fields;
};
