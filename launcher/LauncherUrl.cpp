/*
 * Builds the launcher URL as text from a host and a list of name and value pairs. make() checks
 * the host, then passes each name and value through percentEncoded(); pointerItems() supplies
 * coordinates as such pairs, already turned into whole-number text. An empty result means the host
 * was refused.
 */
#include "LauncherUrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::string truncated(double value) {
    if (!std::isfinite(value))
        return "0";
    // Clamped first: converting an out-of-range double to an integer is undefined.
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    // 3.7 gives "3", -3.7 gives "-3" and 1e12 gives "2147483647".
    return std::to_string(static_cast<std::int64_t>(std::trunc(std::clamp(value, -limit, limit))));
}

bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

namespace LauncherUrl {

QueryItems pointerItems(Pointer::Point point) {
    return {{"x", truncated(point.x)}, {"y", truncated(point.y)}};
}

std::string percentEncoded(std::string_view bytes) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        if (unreserved(c)) {
            text += c;
            continue;
        }
        // char may be signed, and a negative value would index outside hex; byte 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        text += '%';
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}

std::string make(std::string_view host, const QueryItems& items) {
    // The host goes in unencoded, so only characters that need no encoding pass; "Show" is refused
    // for its capital.
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        }))
        return {};
    std::string url = std::string(scheme) + "://" + std::string(host);
    // Joined by hand: every item keeps its "=", since one without it reads as absent rather
    // than as the empty text.
    for (size_t i = 0; i < items.size(); ++i) {
        url += i == 0 ? '?' : '&';
        url += percentEncoded(items[i].first);
        url += '=';
        url += percentEncoded(items[i].second);
    }
    return url;
}

} // namespace LauncherUrl
