#include "BundleInfo.h"

#include "FilePath.h"
#include "UnicodeText.h"
#include "XmlReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Real Info.plists nest a few levels; the bound keeps a hostile file from using up the stack.
constexpr int kMaxDepth = 512;
// Ours are about a kilobyte.
constexpr off_t kMaxSize = 1024 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

// A decimal integer that fits 64 bits, with an optional sign.
bool isInteger(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    return error == std::errc() && value <= (negative ? largest + 1 : largest);
}

// A decimal number as the C locale writes it, "inf" and "nan" in any case included, that is
// neither too large nor too small for a double.
bool isReal(std::string_view text) {
    if (equalsIgnoringCase(text, "nan"))
        return true;
    std::string_view number = text;
    if (number.starts_with('+') || number.starts_with('-'))
        number.remove_prefix(1);
    if (equalsIgnoringCase(number, "inf"))
        return true;
    size_t i = 0;
    size_t digits = 0;
    while (i < number.size() && isDigit(number[i]))
        ++i, ++digits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && isDigit(number[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        const size_t exponent = i;
        while (i < number.size() && isDigit(number[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    if (i != number.size())
        return false;
    // The launcher never sets a locale, so strtod reads the number as the C locale writes it.
    const std::string copy(number);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    return errno != ERANGE && std::isfinite(value);
}

// A value read: the text of a string; nothing for any other kind.
using Value = std::optional<std::string>;

bool readValue(XmlReader& xml, int depth, Value& value);

// `depth` counts the arrays and dictionaries open around the one being read, itself included.
// The top dictionary keeps its text values in `strings`.
bool readDict(XmlReader& xml, int depth, BundleInfo::Strings* strings) {
    if (depth > kMaxDepth)
        return false;
    while (xml.readNextStartElement()) {
        if (xml.name() != "key")
            return false;
        const std::string key = xml.readElementText();
        if (!xml.readNextStartElement())
            return false;
        Value value;
        if (!readValue(xml, depth, value))
            return false;
        // A repeated key: the last value counts.
        if (strings && value)
            (*strings)[key] = std::move(*value);
        else if (strings)
            strings->erase(key);
    }
    return !xml.hasError();
}

bool readArray(XmlReader& xml, int depth) {
    if (depth > kMaxDepth)
        return false;
    while (xml.readNextStartElement()) {
        Value value;
        if (!readValue(xml, depth, value))
            return false;
    }
    return !xml.hasError();
}

// Reads the element the reader stands on, inside `depth` open containers, leaving the reader on
// its end.
bool readValue(XmlReader& xml, int depth, Value& value) {
    const std::string_view name = xml.name();
    if (name == "dict")
        return readDict(xml, depth + 1, nullptr);
    if (name == "array")
        return readArray(xml, depth + 1);
    if (name == "true" || name == "false") {
        xml.skipCurrentElement();
        return true;
    }
    const std::string tag(name);
    std::string text = xml.readElementText();
    if (xml.hasError())
        return false;
    if (tag == "string") {
        value = std::move(text);
        return true;
    }
    if (tag == "integer")
        return isInteger(UnicodeText::trimmed(text));
    if (tag == "real")
        return isReal(UnicodeText::trimmed(text));
    // Any text counts as a date or as data (an unreadable date is an invalid one).
    return tag == "date" || tag == "data";
}

} // namespace

namespace BundleInfo {

std::string ownBundle() {
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    const std::string executable(buffer, size > 0 ? static_cast<size_t>(size) : 0);
    const size_t slash = executable.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : executable.substr(0, slash);
    return FilePath::clean(folder + "/../..");
}

Strings read(const std::string& plistPath) {
    // Not blocking in open() on a FIFO, and only a regular file of sensible size is read: the
    // launcher must quit within seconds whatever lies in its bundle.
    const int fd = ::open(plistPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxSize) {
        // Read in small steps, so memory follows the file's size; one byte more than allowed
        // tells a file that grew since fstat.
        bytes.reserve(static_cast<size_t>(status.st_size) + 1);
        char buffer[4096];
        while (bytes.size() <= static_cast<size_t>(kMaxSize)) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(count));
        }
    }
    ::close(fd);
    return bytes.size() > static_cast<size_t>(kMaxSize) ? Strings() : parse(bytes);
}

Strings parse(std::string_view text) {
    XmlReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != "plist")
        return {};
    if (!xml.readNextStartElement() || xml.name() != "dict")
        return {};
    Strings strings;
    if (!readDict(xml, 1, &strings))
        return {};
    // Whatever follows must still be well-formed, or the whole file counts as damaged.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return strings;
}

} // namespace BundleInfo
