#pragma once

// The catalogue as an operator writes it: a JSON file of topics and courses, each
// course with its lessons in order, every record under a key the operator chooses
// (docs/catalogue.md). Parse checks the whole file and reports every fault by path
// and key; a file with any fault yields no catalogue. ToJson writes the form Parse
// reads, so an export read back is the same catalogue, byte for byte.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CatalogueFile {
public:
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;
    static constexpr int maxDepth = 16;
    static constexpr size_t maxPictureBytes = 2 * 1024 * 1024;
    static constexpr int maxPictureSide = 4096;
    static constexpr int64_t maxPrice = 1000000;
    static constexpr size_t maxErrors = 50;

    struct Topic {
        std::string key;
        std::string name;
    };

    struct Picture {
        enum class Kind { drawnPng, drawnJpeg, address, stored };
        Kind kind = Kind::drawnPng;
        // The address, or the picture's bytes.
        std::string value;
        // "image/png" or "image/jpeg" for a stored picture.
        std::string contentType;
        bool operator==(const Picture&) const = default;
    };

    struct Lesson {
        std::string key;
        std::string title;
        std::string description;
        std::string videoUrl;
        int64_t price = 0;
    };

    struct Course {
        std::string key;
        std::string topic;
        std::string name;
        std::string description;
        Picture picture;
        int64_t examPrice = 0;
        int64_t certificatePrice = 0;
        int64_t examCertificatePrice = 0;
        bool featured = false;
        std::vector<Lesson> lessons;
    };

    std::vector<Topic> topics;
    std::vector<Course> courses;

    struct ParseResult;
    // `folder` is where picture files named in the text are looked for.
    static ParseResult Parse(const std::string& text, const std::filesystem::path& folder);
    static ParseResult Load(const std::filesystem::path& path);

    std::string ToJson() const;

    // The checks a stored picture passes: a whole PNG or JPEG no larger than the limits.
    // Returns its content type, or why it is refused.
    struct PictureCheck {
        std::optional<std::string> contentType;
        std::string error;
    };
    static PictureCheck CheckPicture(const std::string& bytes);

    static std::string EncodeBase64(const std::string& bytes);
    static std::optional<std::string> DecodeBase64(const std::string& text);
};

struct CatalogueFile::ParseResult {
    std::optional<CatalogueFile> catalogue;
    // "path: what is wrong (key ...)", at most maxErrors of them.
    std::vector<std::string> errors;
};
