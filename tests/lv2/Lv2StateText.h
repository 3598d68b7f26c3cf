#pragma once

// The plug-in's stored state as an LV2 host holds it: the byte count, a dot and the bytes in
// the framework's six-bit alphabet (".A-Za-z0-9+", least significant bits first), the bytes
// being the framework's binary XML wrapper ("VC2!", the text's length, the text, a null).

#include <map>
#include <optional>
#include <string>

namespace fenmo::lv2test
{
std::string encodeStateBytes (const std::string& bytes);
std::optional<std::string> decodeStateBytes (const std::string& text);

/** The text of an XML document as the stored state text of the plug-in. */
std::string stateTextOfXml (const std::string& xml);
/** The XML inside a stored state text, if it decodes. */
std::optional<std::string> xmlOfStateText (const std::string& text);

/** The "value" of each PARAM element of the XML, by its "id". */
std::map<std::string, double> storedValues (const std::string& xml);
} // namespace fenmo::lv2test
