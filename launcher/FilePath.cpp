/*
 * Works on paths as plain bytes, partly in the text alone and partly by asking the system. clean()
 * never touches the disk, while canonical() needs the path to exist; temporary() applies one after
 * the other, and current() and home() also pass their text through clean(). A failed realpath() or
 * getcwd() becomes an empty string in canonical() and current(), with no error reported.
 */
#include "FilePath.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace FilePath {

bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string clean(std::string_view path) {
    if (path.empty())
        return {};
    const bool absolutePath = isAbsolute(path);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // ".." takes back the part before it, so "/a/./b/../c/" gives "/a/c"; with nothing to take
        // back it is kept, so "../../a" stays whole.
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result = absolutePath ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

std::string canonical(const std::string& path) {
    if (path.empty())
        return {};
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string current() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? clean(buffer) : std::string();
}

std::string absolute(const std::string& path) {
    if (isAbsolute(path))
        return path;
    std::string folder = current();
    if (path.empty())
        return folder;
    // The root already ends in a slash: "x" there becomes "/x", not "//x".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + path;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string home() {
    const std::string value = environment("HOME");
    return clean(value.empty() ? "/" : value);
}

std::string temporary() {
    const std::string value = environment("TMPDIR");
    return canonical(clean(value.empty() ? "/tmp" : value));
}

std::string readUpTo(int fd, size_t limit) {
    std::string bytes;
    char buffer[16384];
    while (bytes.size() <= limit) {
        // With a limit of 20000 the first read asks for 16384 bytes and, if that is filled, the
        // next for 3617. A read error other than EINTR ends the loop like the end of the file,
        // keeping the bytes so far.
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

} // namespace FilePath
