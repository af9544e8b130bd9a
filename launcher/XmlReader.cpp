/*
 * A pull parser for XML text: readNext moves pos forward through document and returns one token at
 * a time. The constructor first brings the text to UTF-8, so the scanning below can work on bytes.
 * The stack of open elements and the prefixes declared on them check nesting and namespaces as
 * tags come and go. The helpers that scan markup return false on malformed input, which readNext
 * turns into a lasting error through fail. readNextStartElement, readElementText and
 * skipCurrentElement are loops over readNext, so they share its position and its error.
 */
#include "XmlReader.h"

#include <algorithm>
#include <cstdint>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as name characters, so a name with multi-byte UTF-8 characters is
// scanned byte by byte without decoding it.
bool isNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || byte >= 0x80;
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Characters XML allows in a document: no control characters other than tab and line ends.
bool allowedByte(char c) {
    // Bytes from 0x80 up pass here because they are parts of longer characters, which validUtf8
    // judges as a whole.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

bool allowedText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), allowedByte);
}

// Well-formed UTF-8 of characters other than surrogates and U+FFFE and U+FFFF, which Qt's
// decoder refuses too.
bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the sequence's length: 0xE2 gives 3, while a stray continuation byte
        // such as 0x85 gives 0 and is refused.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || i + length > text.size())
            return false;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        std::uint32_t c = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = c << 6 | (next & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. It refuses
        // overlong forms: C0 80 decodes to 0, which is below 0x80.
        constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
            c == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

// The value of the XML declaration's encoding, if the document starts with one that names it.
std::string_view declaredEncoding(std::string_view document) {
    if (!document.starts_with("<?xml"))
        return {};
    // If "?>" is missing, find gives npos and substr takes the whole document.
    const std::string_view declaration = document.substr(0, document.find("?>"));
    const size_t name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return {};
    const size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string_view::npos)
        return {};
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    const size_t close = declaration.find(declaration[open], open + 1);
    return close == std::string_view::npos ? std::string_view()
                                           : declaration.substr(open + 1, close - open - 1);
}

bool allowedCodePoint(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a code point that is already checked, as surrogates are not refused here: callers pass a
// Latin-1 byte or a number characterReference accepted. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80
// | 0x29.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character reference's number ("#65", "#x41"); false when it names no allowed character.
bool characterReference(std::string_view digits, std::uint32_t& value) {
    // Takes the text after '#'. For "x41" the base becomes 16 and the value 4 * 16 + 1 = 65. The
    // value means something only when the result is true, since a refused number may have been
    // partly written to it.
    int base = 10;
    if (!digits.empty() && digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        // Checked after each digit, so the next multiplication starts from at most 0x10FFFF and
        // cannot overflow 32 bits, however many digits follow.
        if (value > 0x10FFFF)
            return false;
    }
    return allowedCodePoint(value);
}

// Folds only ASCII letters, independent of the locale, which is enough for the encoding names and
// the "xml" target compared with it.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

// Unless the text is converted below, document keeps viewing the caller's bytes, so these must
// outlive the reader. The byte order mark goes first, because both declaredEncoding and readNext
// expect the XML declaration at the very start.
XmlReader::XmlReader(std::string_view text) : document(text) {
    if (document.starts_with("\xEF\xBB\xBF"))
        document.remove_prefix(3);
    const std::string_view encoding = declaredEncoding(document);
    const bool latin1 = equalsIgnoringCase(encoding, "ISO-8859-1") ||
                        equalsIgnoringCase(encoding, "latin1") ||
                        equalsIgnoringCase(encoding, "latin-1");
    const bool ascii =
        equalsIgnoringCase(encoding, "US-ASCII") || equalsIgnoringCase(encoding, "ASCII");
    if (latin1 || ascii) {
        // Every byte of these encodings stands for one character, so the conversion cannot fail
        // and its result needs no validUtf8 check.
        converted.reserve(document.size());
        for (const char c : document) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                converted += c;
            else if (ascii)
                converted += "\xEF\xBF\xBD"; // the replacement character
            else
                appendUtf8(converted, byte);
        }
        // From here on positions and names refer to converted, which must not change any more.
        // readDeclaration also compares the two data pointers to tell that a conversion took
        // place.
        document = converted;
    } else if (!validUtf8(document)) {
        // A constructor has no result to return, so bad UTF-8 shows up as Invalid from the first
        // readNext.
        error = true;
    }
}

// Needs at least one open element. The prefixes go first, while open.size() is still the depth
// they were recorded with; after the pop the comparison would hit those of the parent.
void XmlReader::closeElement() {
    while (!prefixes.empty() && prefixes.back().first == open.size())
        prefixes.pop_back();
    open.pop_back();
}

// The error is never cleared, so once this has run every later readNext returns Invalid without
// moving on.
XmlReader::Token XmlReader::fail() {
    error = true;
    token = Token::Invalid;
    return token;
}

// pos may equal document.size(), which gives an empty rest, but must not exceed it, as substr
// would throw.
bool XmlReader::startsWith(std::string_view prefix) const {
    return document.substr(pos).starts_with(prefix);
}

void XmlReader::skipSpace() {
    while (pos < document.size() && isSpace(document[pos]))
        ++pos;
}

// On success the result is a view into document and pos stands just behind the name; on failure
// neither is changed. Colons are part of the name, so a prefix comes along with it.
bool XmlReader::readName(std::string_view& result) {
    const size_t start = pos;
    if (pos >= document.size() || !isNameStart(document[pos]))
        return false;
    while (pos < document.size() && isNameChar(document[pos]))
        ++pos;
    result = document.substr(start, pos - start);
    return true;
}

// Replaces references and normalizes line ends in raw text or an attribute value. Entities are
// expanded by calling this again with depth + 1, so the replacement text is itself decoded. A
// false result may leave result half filled.
bool XmlReader::decode(std::string_view raw, std::string& result, bool attribute, int depth) const {
    if (!allowedText(raw) || (attribute && raw.find('<') != std::string_view::npos) ||
        (!attribute && depth == 0 && raw.find("]]>") != std::string_view::npos))
        return false;
    // Only the outermost call clears: the nested ones append to the same string, behind what has
    // been decoded so far.
    if (depth == 0)
        result.clear();
    result.reserve(result.size() + raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            // Line ends reach the reader as single line feeds.
            if (raw[i] == '\r') {
                result += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n')
                    ++i;
                continue;
            }
            // Attribute values have their white space normalized to spaces.
            result += attribute && isSpace(raw[i]) ? ' ' : raw[i];
            continue;
        }
        const size_t end = raw.find(';', i);
        if (end == std::string_view::npos)
            return false;
        // In "a&lt;b" the ampersand is at 1 and the semicolon at 4, so the name is the 2
        // characters from 2 on, "lt".
        const std::string_view name = raw.substr(i + 1, end - i - 1);
        std::uint32_t code = 0;
        // The five predefined names are tried before entities, so a document's own declaration of
        // one of them has no effect. A character reference is appended as it is: &#10; in an
        // attribute stays a line feed, where a literal line feed becomes a space.
        if (name == "amp")
            result += '&';
        else if (name == "lt")
            result += '<';
        else if (name == "gt")
            result += '>';
        else if (name == "quot")
            result += '"';
        else if (name == "apos")
            result += '\'';
        else if (name.starts_with('#') && characterReference(name.substr(1), code))
            appendUtf8(result, code);
        else if (name.empty() || !isNameStart(name.front()) ||
                 !std::all_of(name.begin(), name.end(), isNameChar))
            return false;
        else if (const auto entity = entities.find(name); entity != entities.end()) {
            // Bounded, so entities made of entities cannot grow without end; markup in one is
            // not read.
            if (depth >= 8 || entity->second.find('<') != std::string::npos ||
                !decode(entity->second, result, attribute, depth + 1) ||
                result.size() > 1024 * 1024)
                return false;
        } else if (!externalSubset) {
            // An entity the external subset may declare reads as nothing; any other is an error.
            return false;
        }
        // Leaves i on the semicolon; the loop's own increment then steps to the character behind
        // it.
        i = end;
    }
    return true;
}

// Reads up to the matching quote. Without an opening or closing quote pos stays put; otherwise it
// moves behind the closing one, even when the content is then refused. Only attribute values have
// their references decoded, others are copied as written.
bool XmlReader::readQuoted(std::string& value, bool attribute) {
    if (pos >= document.size() || (document[pos] != '"' && document[pos] != '\''))
        return false;
    const size_t end = document.find(document[pos], pos + 1);
    if (end == std::string_view::npos)
        return false;
    const std::string_view raw = document.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    if (attribute)
        return decode(raw, value, true);
    value.assign(raw);
    return allowedText(raw);
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes|no"?>, the last two optional.
bool XmlReader::readDeclaration() {
    // The caller leaves pos on "<?xml", whose five characters are skipped here.
    pos += 5;
    std::string_view expected[] = {"version", "encoding", "standalone"};
    size_t next = 0;
    bool version = false;
    for (;;) {
        const size_t before = pos;
        skipSpace();
        if (startsWith("?>")) {
            pos += 2;
            // The flag is still false if no version came, so an empty declaration is refused.
            return version;
        }
        std::string_view name;
        // An unchanged pos means no white space before the name, which is an error even between
        // two quoted values.
        if (pos == before || !readName(name))
            return false;
        // next only moves forward, which enforces the order and refuses repeats while letting
        // names be left out: after version, "standalone" skips index 1 and stops at 2, and a later
        // "encoding" runs off the end.
        while (next < std::size(expected) && expected[next] != name)
            ++next;
        if (next == std::size(expected))
            return false;
        skipSpace();
        if (pos >= document.size() || document[pos] != '=')
            return false;
        ++pos;
        skipSpace();
        std::string value;
        if (!readQuoted(value, false))
            return false;
        // next is the index of the name just read. An encoding passes if it is UTF-8 or if the
        // constructor has converted the text, seen by document viewing converted's bytes.
        if (next == 0) {
            version = value == "1.0";
            if (!version)
                return false;
        } else if (!version) {
            return false;
        } else if (next == 1 && !equalsIgnoringCase(value, "UTF-8") &&
                   !equalsIgnoringCase(value, "UTF8") && document.data() != converted.data()) {
            // Info.plists are UTF-8; of other encodings only Latin-1 and ASCII are read.
            return false;
        } else if (next == 2 && value != "yes" && value != "no") {
            return false;
        }
        ++next;
    }
}

// <!DOCTYPE name [SYSTEM "id" | PUBLIC "id" "id"] [internal subset]>; of the internal subset
// only general entities are taken, the first declaration of each.
bool XmlReader::readDocumentType() {
    // Steps over "<!DOCTYPE", on which the caller leaves pos.
    pos += 9;
    const size_t before = pos;
    skipSpace();
    std::string_view name;
    if (pos == before || !readName(name))
        return false;
    skipSpace();
    std::string ignored;
    if (startsWith("SYSTEM") || startsWith("PUBLIC")) {
        // Has to be worked out before pos moves past the keyword. PUBLIC is followed by a public
        // and a system id, SYSTEM by the system id alone.
        const int ids = startsWith("PUBLIC") ? 2 : 1;
        pos += 6;
        // Stays set for the rest of the document and makes decode accept entities that were not
        // declared.
        externalSubset = true;
        for (int i = 0; i < ids; ++i) {
            const size_t space = pos;
            skipSpace();
            if (pos == space || !readQuoted(ignored, false))
                return false;
            // A public id takes only letters, digits, white space and -'()+,./:=?;!*#@$_%; Qt
            // reads a system id like an attribute value, without markup or references.
            const bool publicId = ids == 2 && i == 0;
            const auto allowed = [publicId](char c) {
                if (!publicId)
                    return c != '<' && c != '&';
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '\r' || c == '\n' ||
                       std::string_view("-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
            };
            if (!std::all_of(ignored.begin(), ignored.end(), allowed))
                return false;
        }
        skipSpace();
    }
    if (startsWith("[")) {
        ++pos;
        while (pos < document.size() && document[pos] != ']') {
            const char c = document[pos];
            // Quoted strings are skipped whole, so a ']' inside one does not end the subset.
            if (c == '"' || c == '\'') {
                if (!readQuoted(ignored, false))
                    return false;
            } else if (startsWith("<!ENTITY")) {
                // Moving pos first guarantees progress: where the declaration is given up below
                // with continue, the loop walks over its remainder like any other markup.
                pos += 8;
                const size_t space = pos;
                skipSpace();
                std::string_view entity;
                if (pos == space || !readName(entity))
                    continue; // a parameter entity
                skipSpace();
                std::string value;
                if (!readQuoted(value, false))
                    continue; // an external or unparsed entity
                std::string resolved;
                // Character references are resolved at the declaration, named ones only when
                // decode meets the entity in use. The value "&#38;lt;" is thus stored as "&lt;"
                // and gives "<" once it is used.
                for (size_t i = 0; i < value.size(); ++i) {
                    const size_t end = value.find(';', i);
                    std::uint32_t code = 0;
                    if (value.compare(i, 2, "&#") == 0 && end != std::string::npos &&
                        characterReference(std::string_view(value).substr(i + 2, end - i - 2),
                                           code)) {
                        appendUtf8(resolved, code);
                        i = end;
                    } else {
                        resolved += value[i];
                    }
                }
                // emplace leaves an existing entry alone, also one from an earlier DOCTYPE.
                entities.emplace(std::string(entity), std::move(resolved));
            } else if (startsWith("<!--")) {
                // Comments are skipped whole, since a quote or ']' in one would otherwise be taken
                // for markup.
                const size_t end = document.find("-->", pos + 4);
                if (end == std::string_view::npos)
                    return false;
                pos = end + 3;
            } else {
                // Other declarations are passed over a byte at a time, without checking their
                // syntax.
                ++pos;
            }
        }
        if (pos >= document.size())
            return false;
        ++pos;
        skipSpace();
    }
    if (!startsWith(">"))
        return false;
    ++pos;
    return true;
}

// Reads the rest of a start tag, from behind the element's name to behind its ">" or "/>". The
// names are handed back for the namespace check; empty is set only when the result is true.
bool XmlReader::readAttributes(bool& empty, std::vector<std::string_view>& names) {
    std::string value;
    for (;;) {
        const size_t before = pos;
        skipSpace();
        if (startsWith("/>")) {
            pos += 2;
            empty = true;
            return true;
        }
        if (startsWith(">")) {
            ++pos;
            empty = false;
            return true;
        }
        std::string_view name;
        // White space must precede each attribute, and a name that is already in the list is a
        // duplicate.
        if (pos == before || !readName(name) ||
            std::find(names.begin(), names.end(), name) != names.end())
            return false;
        names.push_back(name);
        skipSpace();
        if (!startsWith("="))
            return false;
        ++pos;
        skipSpace();
        // The value is decoded just to find errors in it; the next attribute overwrites it.
        if (!readQuoted(value, true))
            return false;
    }
}

// Qt reads namespaces: a prefix of the element or of an attribute must have been declared by an
// xmlns:prefix attribute of the element or of one around it ("xml" and "xmlns" need none).
bool XmlReader::namespacesDeclared(std::string_view element,
                                   const std::vector<std::string_view>& names) {
    // The element is not on open yet, so its depth is one more than the current size: the root
    // records its prefixes with 1, and closeElement finds open.size() at 1 when the root closes.
    // All declarations are recorded before any name is checked, because an attribute may use a
    // prefix declared further on in the same tag.
    const size_t depth = open.size() + 1;
    for (const std::string_view name : names) {
        if (name.starts_with("xmlns:"))
            prefixes.emplace_back(depth, name.substr(6));
    }
    const auto declared = [this](std::string_view name, bool attribute) {
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return true;
        const std::string_view prefix = name.substr(0, colon);
        const std::string_view local = name.substr(colon + 1);
        // With a colon in the name both sides must be filled and no second colon may follow, so
        // ":a", "a:" and "a:b:c" are all refused.
        if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos)
            return false;
        if (prefix == "xml" || (attribute && prefix == "xmlns"))
            return true;
        // Depth does not matter here: closeElement has already removed the prefixes of closed
        // elements, so whatever is left is in scope.
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [prefix](const auto& entry) { return entry.second == prefix; });
    };
    return declared(element, false) &&
           std::all_of(names.begin(), names.end(),
                       [&](std::string_view name) { return declared(name, true); });
}

// Returns the next token, passing over declarations, processing instructions, comments and
// document types without one. tokenName is set for start and end tags, tokenText for characters.
// Text interrupted by a comment or a CDATA section arrives as several Characters tokens.
XmlReader::Token XmlReader::readNext() {
    if (error)
        return Token::Invalid;
    if (ended)
        return token = Token::EndDocument;
    // An element written as <a/> gave its StartElement in the last call; its EndElement follows
    // now, so callers see the same tokens as for <a></a>.
    if (pendingEnd) {
        pendingEnd = false;
        // Drops the prefix: "x:key" gives "key". Without a colon find returns npos, and npos + 1
        // wraps to 0, which keeps the whole name. It must be read before closeElement takes the
        // name off the stack.
        tokenName = open.back().substr(open.back().find(':') + 1);
        closeElement();
        return token = Token::EndElement;
    }
    for (;;) {
        if (pos >= document.size()) {
            // The input may end only after a root element was seen and every element was closed.
            if (!rootSeen || !open.empty())
                return fail();
            ended = true;
            return token = Token::EndDocument;
        }
        if (document[pos] != '<') {
            size_t end = document.find('<', pos);
            if (end == std::string_view::npos)
                end = document.size();
            const std::string_view raw = document.substr(pos, end - pos);
            pos = end;
            if (open.empty()) {
                // Outside the root element only white space may stand.
                if (!std::all_of(raw.begin(), raw.end(), isSpace))
                    return fail();
                continue;
            }
            if (!decode(raw, tokenText, false))
                return fail();
            return token = Token::Characters;
        }
        if (startsWith("<?")) {
            const size_t start = pos;
            pos += 2;
            std::string_view target;
            if (!readName(target))
                return fail();
            // Compared without case so that "<?XML" is caught here and refused, instead of passing
            // as an ordinary processing instruction.
            if (equalsIgnoringCase(target, "xml")) {
                // The XML declaration, only at the very start.
                pos = start;
                if (start != 0 || target != "xml" || !readDeclaration())
                    return fail();
                continue;
            }
            const size_t end = document.find("?>", pos);
            // The target ends at white space (any control character, as Qt reads it) or at "?>".
            if (end == std::string_view::npos ||
                (end > pos && static_cast<unsigned char>(document[pos]) > 0x20))
                return fail();
            pos = end + 2;
            continue;
        }
        if (startsWith("<!--")) {
            // The first "--" after the opening must belong to "-->", so a comment with a double
            // hyphen inside is refused.
            const size_t end = document.find("--", pos + 4);
            if (end == std::string_view::npos || !startsWith("<!--") ||
                document.substr(end, 3) != "-->" ||
                !allowedText(document.substr(pos + 4, end - pos - 4)))
                return fail();
            pos = end + 3;
            continue;
        }
        // The content is taken as written, without decode: "&amp;" stays five characters. Outside
        // the root element a section is an error.
        if (startsWith("<![CDATA[")) {
            const size_t end = document.find("]]>", pos + 9);
            if (open.empty() || end == std::string_view::npos)
                return fail();
            const std::string_view raw = document.substr(pos + 9, end - pos - 9);
            pos = end + 3;
            if (!allowedText(raw))
                return fail();
            tokenText.assign(raw);
            return token = Token::Characters;
        }
        if (startsWith("<!DOCTYPE")) {
            // Qt reads one anywhere, and more than one.
            if (!readDocumentType())
                return fail();
            continue;
        }
        if (startsWith("</")) {
            pos += 2;
            std::string_view name;
            // The full name, prefix included, must equal that of the innermost open element, so
            // <a><b></a> fails at "</a>".
            if (!readName(name) || open.empty() || open.back() != name)
                return fail();
            skipSpace();
            if (!startsWith(">"))
                return fail();
            ++pos;
            tokenName = name.substr(name.find(':') + 1);
            closeElement();
            return token = Token::EndElement;
        }
        // All other markup was handled above, so this must be a start tag; a "<" before something
        // that starts no name fails in readName.
        ++pos;
        std::string_view name;
        bool empty = false;
        std::vector<std::string_view> attributes;
        // Refuses a second root element. The namespace check has to come before the name is
        // pushed, as it counts the element's depth as open.size() + 1.
        if ((rootSeen && open.empty()) || !readName(name) || !readAttributes(empty, attributes) ||
            !namespacesDeclared(name, attributes))
            return fail();
        rootSeen = true;
        open.push_back(name);
        tokenName = name.substr(name.find(':') + 1);
        pendingEnd = empty;
        return token = Token::StartElement;
    }
}

// Steps through the children of the current element: true at a child's start, false once the
// element's own end has been read or nothing more can be. A child must be read to its end before
// the next call, or its end tag would be taken for the parent's.
bool XmlReader::readNextStartElement() {
    for (;;) {
        switch (readNext()) {
        case Token::StartElement:
            return true;
        case Token::EndElement:
        case Token::EndDocument:
        case Token::Invalid:
            return false;
        default:
            break;
        }
    }
}

// To be called right after a StartElement; reads through the matching end tag and joins the pieces
// of text on the way. An empty element gives an empty string.
std::string XmlReader::readElementText() {
    std::string text;
    for (;;) {
        switch (readNext()) {
        case Token::Characters:
            text += tokenText;
            break;
        case Token::StartElement:
            // A child element makes the whole read fail. The text so far is still returned, so the
            // result alone does not show the error.
            fail();
            return text;
        case Token::EndElement:
        case Token::EndDocument:
        case Token::Invalid:
            return text;
        default:
            break;
        }
    }
}

// The count starts at 1 for the element whose StartElement was just read. For <a><b/></a>, called
// after <a>, it goes to 2 and 1 for b and to 0 at "</a>", which is consumed.
void XmlReader::skipCurrentElement() {
    int depth = 1;
    while (depth > 0) {
        const Token next = readNext();
        // These tokens repeat on every further call, so without this return the loop would never
        // end.
        if (next == Token::Invalid || next == Token::EndDocument)
            return;
        if (next == Token::EndElement)
            --depth;
        else if (next == Token::StartElement)
            ++depth;
    }
}
