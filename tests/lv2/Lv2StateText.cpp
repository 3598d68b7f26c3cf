/*
 * Builds and reads the stored state text for the tests. One layer turns bytes into a count and
 * six-bit characters and back; the other wraps XML in a marker, a length and a closing null and
 * hands the result to the first. Reading reverses this, and the parameter values are then picked
 * out of the XML. Nothing is kept between calls.
 */
#include "lv2/Lv2StateText.h"

#include <cstdint>
#include <cstdlib>
#include <regex>

namespace fenmo::lv2test
{
namespace
{
// A character's position is its six-bit value, '.' being 0 and '+' 63, so the order must not
// change.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

void putLittleEndian (std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char> ((value >> (8 * i)) & 0xff);
}
} // namespace

std::string encodeStateBytes (const std::string& bytes)
{
    const std::size_t bits = bytes.size() * 8;
    std::string text = std::to_string (bytes.size()) + ".";
    for (std::size_t bit = 0; bit < bits; bit += 6)
    {
        unsigned value = 0;
        for (unsigned k = 0; k < 6; ++k)
        {
            const std::size_t b = bit + k;
            // Past the last byte the bits stay zero: one byte gives two characters, the second
            // with 2 real bits.
            if (b < bits && (static_cast<unsigned char> (bytes[b / 8]) >> (b % 8)) & 1u)
                value |= 1u << k;
        }
        text += alphabet[value];
    }
    return text;
}

std::optional<std::string> decodeStateBytes (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    const auto count = std::strtoull (text.substr (0, dot).c_str(), nullptr, 10);
    std::string bytes (count, '\0');
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            return std::nullopt;
        for (unsigned k = 0; k < 6; ++k, ++bit)
            if (bit < count * 8 && ((value >> k) & 1u))
                bytes[bit / 8] = static_cast<char> (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

std::string stateTextOfXml (const std::string& xml)
{
    std::string bytes = "VC2!";
    putLittleEndian (bytes, static_cast<std::uint32_t> (xml.size()));
    bytes += xml;
    bytes += '\0';
    return encodeStateBytes (bytes);
}

std::optional<std::string> xmlOfStateText (const std::string& text)
{
    const auto bytes = decodeStateBytes (text);
    // 9 bytes are the marker, the length and the null around an empty text.
    if (! bytes || bytes->size() < 9 || bytes->compare (0, 4, "VC2!") != 0)
        return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char> ((*bytes)[4 + static_cast<std::size_t> (i)]);
    return bytes->substr (8, std::min<std::size_t> (length, bytes->size() - 8));
}

std::map<std::string, double> storedValues (const std::string& xml)
{
    std::map<std::string, double> values;
    const std::regex param (R"re(<PARAM\s+id="([^"]+)"\s+value="([^"]+)")re");
    // Only elements whose id is directly followed by a non-empty value match; a repeated id keeps
    // its last value.
    for (std::sregex_iterator i (xml.begin(), xml.end(), param), end; i != end; ++i)
        values[(*i)[1].str()] = std::strtod ((*i)[2].str().c_str(), nullptr);
    return values;
}
} // namespace fenmo::lv2test
