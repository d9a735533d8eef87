/*
 * Implements the XML reader interface with pugixml, keeping no state between parses.
 */
#pragma once

#include "platform/xml/XmlReader.h"

class PugiXmlReader final : public IXmlReader {
public:
    XmlParse Parse(std::string_view text) const override;
};
