/*
 * Parses one UTF-8 XML text with pugixml and hands back either a document that answers XPath
 * queries or an error message. Parse walks the top-level nodes to find the single root element,
 * then moves the tree and that root together into a PugiXmlDocument. Queries run later against
 * this stored pair, so they need neither the reader nor the input text.
 */
#include "platform/xml/PugiXmlReader.h"

#include <pugixml.hpp>

namespace {

class PugiXmlDocument final : public IXmlDocument {
public:
    explicit PugiXmlDocument(std::unique_ptr<pugi::xml_document> document, pugi::xml_node root)
        : document(std::move(document))
        , root(root)
    {
    }

    bool HasRootElement() const override { return static_cast<bool>(root); }

    std::optional<std::string> SelectFirstText(const std::string& xpath) const override
    {
        if (!root)
            return std::nullopt;
        // pugixml throws on a malformed expression and on one that does not yield nodes, such as a
        // count; the caller then gets none, just as when nothing matches.
        try {
            pugi::xpath_node found = root.select_node(xpath.c_str());
            if (found.attribute())
                return std::string(found.attribute().value());
            if (found.node()) {
                // The XPath string value joins the text of all descendants: an element holding x
                // and then a child holding y gives xy.
                pugi::xpath_query text("string(.)");
                return std::string(text.evaluate_string(found));
            }
        } catch (const pugi::xpath_exception&) {
        }
        return std::nullopt;
    }

private:
    // Owns the tree that root only points into, so the two must be kept together.
    std::unique_ptr<pugi::xml_document> document;
    pugi::xml_node root;
};

bool IsBlank(const char* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

} // namespace

XmlParse PugiXmlReader::Parse(std::string_view text) const
{
    XmlParse parse;
    auto document = std::make_unique<pugi::xml_document>();
    // Fragment mode keeps what stands beside the root element; in document mode pugixml
    // accepts text or a second element after the root without a word.
    auto result = document->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment,
                                        pugi::encoding_utf8);
    if (!result) {
        parse.error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        return parse;
    }
    // Stays null for input of white space alone, which still counts as a successful parse;
    // HasRootElement tells the caller.
    pugi::xml_node root;
    for (pugi::xml_node node : document->children()) {
        switch (node.type()) {
        case pugi::node_element:
            if (root) {
                parse.error = "a second root element <" + std::string(node.name()) + ">";
                return parse;
            }
            root = node;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!IsBlank(node.value())) {
                parse.error = "text outside the root element";
                return parse;
            }
            break;
        default:
            break;
        }
    }
    parse.document = std::make_unique<PugiXmlDocument>(std::move(document), root);
    return parse;
}
