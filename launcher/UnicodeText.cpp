#include "UnicodeText.h"

#include <array>

namespace {

// The white space of more than one byte, in UTF-8.
constexpr std::array<std::string_view, 18> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F"};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool asciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the white space the text starts (or ends) with; 0 when there is none.
size_t spaceAt(std::string_view text, bool atEnd) {
    if (text.empty())
        return 0;
    if (asciiSpace(atEnd ? text.back() : text.front()))
        return 1;
    const auto matches = [&](std::string_view space) {
        return atEnd ? text.ends_with(space) : text.starts_with(space);
    };
    for (const std::string_view space : kWideSpaces) {
        if (matches(space))
            return space.size();
    }
    return matches(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

} // namespace

namespace UnicodeText {

std::string_view trimmed(std::string_view text) {
    while (const size_t size = spaceAt(text, false))
        text.remove_prefix(size);
    while (const size_t size = spaceAt(text, true))
        text.remove_suffix(size);
    return text;
}

} // namespace UnicodeText
