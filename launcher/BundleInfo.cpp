#include "BundleInfo.h"

#include "FilePath.h"
#include "UnicodeText.h"

#include <expat.h>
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
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

// Follows the plist's structure as expat reports it. Each open array or dictionary is a frame;
// the top dictionary keeps its text values.
class PlistBuilder {
  public:
    explicit PlistBuilder(XML_Parser xmlParser) : parser(xmlParser) {}

    void start(std::string_view name);
    void end();
    void text(std::string_view data) {
        if (inText)
            collected += data;
    }
    // True once the top dictionary has ended and nothing was wrong with it.
    bool complete() const { return done && !failed; }
    BundleInfo::Strings strings;

  private:
    enum class Stage { BeforePlist, BeforeDict, InDict, After };
    struct Frame {
        bool dictionary;
        // In a dictionary: the key whose value comes next.
        std::optional<std::string> key;
    };

    void fail() {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
    void startValue(std::string_view name);
    // The current container's value has ended: the text of a string, nothing for other kinds.
    void valueRead(std::optional<std::string> value);

    XML_Parser parser;
    Stage stage = Stage::BeforePlist;
    // `frames.size()` is the depth: the top dictionary is the first.
    std::vector<Frame> frames;
    // Elements inside <true/>, <false/> or after the top dictionary, which are only checked for
    // form; their own element included.
    size_t skipped = 0;
    // Inside a <key> or a value held as text: the value's tag and the text so far, which expat
    // may hand over in several pieces.
    bool inText = false;
    bool inKey = false;
    std::string textTag;
    std::string collected;
    bool done = false;
    bool failed = false;
};

void PlistBuilder::start(std::string_view name) {
    if (failed)
        return;
    if (skipped > 0) {
        ++skipped;
        return;
    }
    // A key or a value held as text holds no elements.
    if (inText)
        return fail();
    switch (stage) {
    case Stage::BeforePlist:
        if (name != "plist")
            return fail();
        stage = Stage::BeforeDict;
        return;
    case Stage::BeforeDict:
        if (name != "dict")
            return fail();
        stage = Stage::InDict;
        frames.push_back({true, std::nullopt});
        return;
    case Stage::After:
        ++skipped;
        return;
    case Stage::InDict:
        break;
    }
    Frame& frame = frames.back();
    if (frame.dictionary && !frame.key) {
        if (name != "key")
            return fail();
        inText = true;
        inKey = true;
        collected.clear();
        return;
    }
    startValue(name);
}

void PlistBuilder::startValue(std::string_view name) {
    if (name == "dict" || name == "array") {
        if (frames.size() >= static_cast<size_t>(kMaxDepth))
            return fail();
        frames.push_back({name == "dict", std::nullopt});
        return;
    }
    if (name == "true" || name == "false") {
        skipped = 1;
        return;
    }
    inText = true;
    textTag = name;
    collected.clear();
}

void PlistBuilder::end() {
    if (failed)
        return;
    if (skipped > 0) {
        // The end of <true/> or <false/> inside the top dictionary is a value read.
        if (--skipped == 0 && stage == Stage::InDict)
            valueRead(std::nullopt);
        return;
    }
    if (inText) {
        inText = false;
        if (inKey) {
            inKey = false;
            frames.back().key = std::move(collected);
            return;
        }
        if (textTag == "string")
            return valueRead(std::move(collected));
        if (textTag == "integer" && isInteger(UnicodeText::trimmed(collected)))
            return valueRead(std::nullopt);
        if (textTag == "real" && isReal(UnicodeText::trimmed(collected)))
            return valueRead(std::nullopt);
        // Any text counts as a date or as data (an unreadable date is an invalid one).
        if (textTag == "date" || textTag == "data")
            return valueRead(std::nullopt);
        return fail();
    }
    switch (stage) {
    case Stage::BeforePlist:
    case Stage::After:
        return;
    case Stage::BeforeDict:
        // A plist without a dictionary.
        return fail();
    case Stage::InDict:
        break;
    }
    // A key without a value.
    if (frames.back().dictionary && frames.back().key)
        return fail();
    frames.pop_back();
    if (frames.empty()) {
        stage = Stage::After;
        done = true;
        return;
    }
    valueRead(std::nullopt);
}

void PlistBuilder::valueRead(std::optional<std::string> value) {
    Frame& frame = frames.back();
    if (!frame.dictionary)
        return;
    // A repeated key: the last value counts.
    if (frames.size() == 1 && value)
        strings[*frame.key] = std::move(*value);
    else if (frames.size() == 1)
        strings.erase(*frame.key);
    frame.key.reset();
}

// Expat hands names as "namespace URI, separator, local name"; the plist's tags are matched by
// their local name as QXmlStreamReader's name() gave it. The separator can stand in no XML name
// nor URI.
constexpr char kNamespaceSeparator = '\x01';

std::string_view localName(const XML_Char* name) {
    const std::string_view full(name);
    const size_t separator = full.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? full : full.substr(separator + 1);
}

void XMLCALL startElement(void* builder, const XML_Char* name, const XML_Char**) {
    static_cast<PlistBuilder*>(builder)->start(localName(name));
}

void XMLCALL endElement(void* builder, const XML_Char*) {
    static_cast<PlistBuilder*>(builder)->end();
}

void XMLCALL characterData(void* builder, const XML_Char* data, int length) {
    static_cast<PlistBuilder*>(builder)->text(std::string_view(data, static_cast<size_t>(length)));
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
    // The limit is checked again while reading: the file may have grown since fstat.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxSize)
        bytes = FilePath::readUpTo(fd, static_cast<size_t>(kMaxSize));
    ::close(fd);
    return bytes.size() > static_cast<size_t>(kMaxSize) ? Strings() : parse(bytes);
}

Strings parse(std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};
    // Namespaces are processed, so an undeclared prefix is an error. Expat's defaults stay: no
    // external entity or external subset is loaded (an entity it might declare reads as
    // nothing), and its limits on entity expansion hold.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, kNamespaceSeparator), XML_ParserFree);
    if (!parser)
        return {};
    PlistBuilder builder(parser.get());
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characterData);
    // The whole document must be well-formed, also after the top dictionary.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) !=
            XML_STATUS_OK ||
        !builder.complete())
        return {};
    return std::move(builder.strings);
}

} // namespace BundleInfo
