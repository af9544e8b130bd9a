/*
 * Packs file paths into one byte string, each ended by a NUL, and splits such a string back into
 * paths.
 */
#include "EventMessage.h"

namespace EventMessage {

std::string encode(const std::vector<std::string>& files) {
    std::string bytes;
    for (const std::string& file : files) {
        bytes += file;
        bytes += '\0';
    }
    return bytes;
}

std::vector<std::string> decode(std::string_view bytes) {
    std::vector<std::string> files;
    while (!bytes.empty()) {
        // Without a closing NUL the rest counts as the last path: "a\0b" gives "a" and "b".
        const size_t end = std::min(bytes.find('\0'), bytes.size());
        if (end > 0)
            files.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return files;
}

} // namespace EventMessage
