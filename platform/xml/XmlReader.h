#pragma once

// Reads one XML document and selects nodes in it by XPath.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class IXmlDocument {
public:
    virtual ~IXmlDocument() = default;
    // False for a document of nothing but white space, comments and declarations.
    virtual bool HasRootElement() const = 0;
    // The text of the first node, in document order, that `xpath` selects from the root
    // element (an attribute's value, an element's text); none when nothing matches.
    virtual std::optional<std::string> SelectFirstText(const std::string& xpath) const = 0;
};

struct XmlParse {
    std::unique_ptr<IXmlDocument> document;  // none when the text is not one XML document
    std::string error;
};

class IXmlReader {
public:
    virtual ~IXmlReader() = default;
    virtual XmlParse Parse(std::string_view text) const = 0;
};
