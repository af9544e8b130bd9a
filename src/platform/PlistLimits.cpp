#include "platform/PlistLimits.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

using Verdict = PlistLimits::Screened::Verdict;

// The object graph of a binary property list, walked from the top object the way libplist's
// parser walks it, with the same bounds checks, so whatever it would reach is seen here first.
class BinaryScan {
  public:
    explicit BinaryScan(QByteArrayView bytes) : file(bytes) {}

    Verdict run() {
        constexpr qsizetype headerSize = 8, trailerSize = 32;
        if (file.size() < headerSize + trailerSize)
            return Verdict::NotAPlist;
        const qsizetype trailer = file.size() - trailerSize;
        offsetSize = static_cast<quint8>(file[trailer + 6]);
        refSize = static_cast<quint8>(file[trailer + 7]);
        objectCount = number(trailer + 8, 8);
        const quint64 top = number(trailer + 16, 8);
        const quint64 table = number(trailer + 24, 8);
        if (objectCount == 0 || offsetSize == 0 || refSize == 0 || top >= objectCount ||
            table < quint64(headerSize) || table >= quint64(trailer) ||
            objectCount > quint64(trailer - qsizetype(table)) / offsetSize)
            return Verdict::NotAPlist;
        tableStart = qsizetype(table);
        return visit(top, 0);
    }

  private:
    enum State : quint8 { Open, Done, DoneWithMembers };

    // Big-endian, as libplist reads it: of a field wider than 8 bytes only the last 8 count.
    quint64 number(qsizetype at, qsizetype width) const {
        quint64 value = 0;
        for (qsizetype i = std::max<qsizetype>(0, width - 8); i < width; ++i)
            value = value << 8 | static_cast<quint8>(file[at + i]);
        return value;
    }

    // Whether `count` items of `width` bytes starting at `at` end before the offset table.
    bool fits(qsizetype at, quint64 count, quint64 width) const {
        return width == 0 || count <= quint64(tableStart - at) / width;
    }

    Verdict visit(quint64 index, int depth) {
        if (++nodes > PlistLimits::maxNodes)
            return Verdict::Refuse;
        if (const auto seen = states.find(index); seen != states.end()) {
            // libplist copies a shared array or dictionary for every reference (and writes every
            // copy back); a value that contains itself never ends.
            return seen->second == Done ? Verdict::Parse : Verdict::Refuse;
        }
        const quint64 offset = number(tableStart + qsizetype(index) * offsetSize, offsetSize);
        if (offset < 8 || offset >= quint64(tableStart))
            return Verdict::NotAPlist;
        qsizetype at = qsizetype(offset);
        const quint8 marker = static_cast<quint8>(file[at++]);
        const int type = marker >> 4;
        quint64 length = marker & 0xf;
        const bool counted =
            type == 0x4 || type == 0x5 || type == 0x6 || type == 0xa || type == 0xc || type == 0xd;
        if (counted && length == 0xf) {
            if (at >= tableStart || (static_cast<quint8>(file[at]) >> 4) != 0x1)
                return Verdict::NotAPlist;
            const qsizetype width = qsizetype(1) << (file[at++] & 0xf);
            if (!fits(at, 1, quint64(width)))
                return Verdict::NotAPlist;
            length = number(at, width);
            at += width;
        }
        switch (type) {
        case 0x1: // integer: 16-byte ones lose their upper half in libplist
            if (length == 4 && fits(at, 1, 16) && number(at, 8) != 0)
                return Verdict::Refuse;
            break;
        case 0x5: // ASCII string: libplist cuts it at a NUL and garbles other bytes on writing
            if (!fits(at, length, 1))
                return Verdict::NotAPlist;
            for (qsizetype i = 0; i < qsizetype(length); ++i) {
                const quint8 byte = static_cast<quint8>(file[at + i]);
                if (byte == 0 || byte >= 0x80)
                    return Verdict::Refuse;
            }
            break;
        case 0x6: // UTF-16 string: libplist drops lone surrogates
            if (!fits(at, length, 2))
                return Verdict::NotAPlist;
            if (!validUtf16(at, qsizetype(length)))
                return Verdict::Refuse;
            break;
        case 0xc: // set: libplist reads it as an array and writes it back as one
            return Verdict::Refuse;
        case 0xa:
        case 0xd: {
            const quint64 refs = type == 0xd ? 2 * length : length;
            if (length > (quint64(1) << 32) || !fits(at, refs, refSize))
                return Verdict::NotAPlist;
            if (depth + 1 > PlistLimits::maxDepth)
                return Verdict::Refuse;
            states[index] = Open;
            for (quint64 i = 0; i < refs; ++i) {
                const quint64 member = number(at + qsizetype(i) * refSize, refSize);
                if (member >= objectCount)
                    return Verdict::NotAPlist;
                if (const Verdict verdict = visit(member, depth + 1); verdict != Verdict::Parse)
                    return verdict;
            }
            states[index] = refs > 0 ? DoneWithMembers : Done;
            return Verdict::Parse;
        }
        default: // the other values are read by libplist alone
            break;
        }
        states[index] = Done;
        return Verdict::Parse;
    }

    // No NUL, and every surrogate in a pair.
    bool validUtf16(qsizetype at, qsizetype units) const {
        bool expectLow = false;
        for (qsizetype i = 0; i < units; ++i) {
            const quint16 unit = quint16(number(at + 2 * i, 2));
            const bool high = unit >= 0xd800 && unit <= 0xdbff;
            const bool low = unit >= 0xdc00 && unit <= 0xdfff;
            if (unit == 0 || low != expectLow || (expectLow && high))
                return false;
            expectLow = high;
        }
        return !expectLow;
    }

    QByteArrayView file;
    int offsetSize = 0, refSize = 0;
    quint64 objectCount = 0;
    qsizetype tableStart = 0;
    qint64 nodes = 0;
    std::unordered_map<quint64, State> states;
};

// The text as UTF-8 without byte-order mark.
struct Decoded {
    QByteArray text;
    bool clean = true; // false when UTF-16 held something that is no character
};

Decoded decodeXml(const QByteArray& bytes) {
    std::optional<QStringConverter::Encoding> utf16;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith(QByteArrayView("<\0", 2)))
        utf16 = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xfe\xff") || bytes.startsWith(QByteArrayView("\0<", 2)))
        utf16 = QStringConverter::Utf16BE;
    if (!utf16) {
        if (bytes.startsWith("\xef\xbb\xbf"))
            return {bytes.sliced(3)};
        return {bytes};
    }
    // The decoder drops the byte-order mark itself.
    QStringDecoder decoder(*utf16);
    const QString text = decoder.decode(bytes);
    return {text.toUtf8(), !decoder.hasError() && bytes.size() % 2 == 0 && text.isValidUtf16()};
}

// A numeric character reference (the text after "&#" up to ";") that stands for U+0000 or a
// surrogate, which libplist cannot hold: it rejects the file, so a whole Dock would look empty.
bool referencesUnheldCharacter(QByteArrayView reference) {
    const bool hex = reference.startsWith('x') || reference.startsWith('X');
    bool ok = false;
    const qulonglong value = reference.sliced(hex ? 1 : 0).toULongLong(&ok, hex ? 16 : 10);
    return ok && (value == 0 || (value >= 0xd800 && value <= 0xdfff));
}

bool holdsUnheldReference(QByteArrayView text) {
    qsizetype end = -1;
    for (qsizetype at = text.indexOf("&#"); at >= 0; at = text.indexOf("&#", at + 2)) {
        if (end < at)
            end = text.indexOf(';', at);
        if (end < 0)
            return false;
        // Longer ones are no character libplist reads anyway.
        if (end - at <= 12 && referencesUnheldCharacter(text.sliced(at + 2, end - at - 2)))
            return true;
    }
    return false;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The XML element structure as libplist's parser tokenises it: comments and CDATA end at their
// first closing mark, processing instructions and tags at the first '?>' or '>' outside double
// quotes. Document type declarations are cut out of the text, internal subset and all.
class XmlScan {
  public:
    explicit XmlScan(const QByteArray& utf8) : text(utf8) {}

    Verdict run() {
        qsizetype at = 0;
        while (at < text.size()) {
            const qsizetype open = text.indexOf('<', at);
            if (holdsUnheldReference(
                    QByteArrayView(text).sliced(at, (open < 0 ? text.size() : open) - at)))
                return Verdict::Refuse;
            if (open < 0)
                break;
            const std::optional<qsizetype> next = markupEnd(open);
            if (!next)
                return Verdict::NotAPlist;
            if (const Verdict verdict = element(open, *next); verdict != Verdict::Parse)
                return verdict;
            at = *next;
        }
        return Verdict::Parse;
    }

    // The text without its document type declarations.
    QByteArray withoutDoctype() const {
        if (cuts.isEmpty())
            return text;
        QByteArray kept;
        qsizetype from = 0;
        for (const auto& [begin, end] : cuts) {
            kept += QByteArrayView(text).sliced(from, begin - from);
            from = end;
        }
        return kept += QByteArrayView(text).sliced(from);
    }

  private:
    bool startsAt(qsizetype at, QByteArrayView mark) const {
        return QByteArrayView(text).sliced(at).startsWith(mark);
    }

    std::optional<qsizetype> after(QByteArrayView mark, qsizetype from) const {
        const qsizetype found = text.indexOf(mark, from);
        return found < 0 ? std::nullopt : std::optional(found + mark.size());
    }

    // Past the first `mark` outside double quotes.
    std::optional<qsizetype> afterUnquoted(QByteArrayView mark, qsizetype from) const {
        for (qsizetype at = from; at < text.size(); ++at) {
            if (text[at] == '"') {
                at = text.indexOf('"', at + 1);
                if (at < 0)
                    return std::nullopt;
            } else if (startsAt(at, mark)) {
                return at + mark.size();
            }
        }
        return std::nullopt;
    }

    // Past the '>' of "<!DOCTYPE … [ … ]>", quoted literals, comments and processing
    // instructions of the subset skipped as XML reads them.
    std::optional<qsizetype> doctypeEnd(qsizetype from) const {
        bool inSubset = false;
        for (qsizetype at = from; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"' || c == '\'') {
                at = text.indexOf(c, at + 1);
                if (at < 0)
                    return std::nullopt;
            } else if (inSubset && startsAt(at, "<!--")) {
                const auto end = after("-->", at + 4);
                if (!end)
                    return std::nullopt;
                at = *end - 1;
            } else if (inSubset && startsAt(at, "<?")) {
                const auto end = after("?>", at + 2);
                if (!end)
                    return std::nullopt;
                at = *end - 1;
            } else if (c == '[') {
                inSubset = true;
            } else if (c == ']') {
                inSubset = false;
            } else if (c == '>' && !inSubset) {
                return at + 1;
            }
        }
        return std::nullopt;
    }

    std::optional<qsizetype> markupEnd(qsizetype open) {
        if (startsAt(open, "<!--"))
            return after("-->", open + 4);
        if (startsAt(open, "<![CDATA["))
            return after("]]>", open + 9);
        if (startsAt(open, "<?"))
            return afterUnquoted("?>", open + 2);
        if (startsAt(open, "<!DOCTYPE")) {
            const auto end = doctypeEnd(open + 9);
            if (end)
                cuts.append({open, *end});
            return end;
        }
        return afterUnquoted(">", open + 1);
    }

    // One tag from '<' to past its '>'. Only exact closing tags count down, so a stray one can
    // never hide levels from the limit.
    Verdict element(qsizetype open, qsizetype end) {
        const QByteArrayView tag = QByteArrayView(text).sliced(open + 1, end - open - 2);
        if (tag.startsWith('!') || tag.startsWith('?'))
            return Verdict::Parse;
        if (tag.startsWith('/')) {
            const QByteArrayView name = tag.sliced(1).trimmed();
            if ((name == "array" || name == "dict") && depth > 0)
                --depth;
            return Verdict::Parse;
        }
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !isXmlSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        const QByteArrayView name = tag.first(nameEnd);
        if (name == "plist")
            return Verdict::Parse;
        if (++nodes > PlistLimits::maxNodes)
            return Verdict::Refuse;
        if (name == "array" || name == "dict") {
            // An empty one ("<array/>") is a level as well.
            if (depth + 1 > PlistLimits::maxDepth)
                return Verdict::Refuse;
            if (!tag.endsWith('/'))
                ++depth;
        }
        return Verdict::Parse;
    }

    const QByteArray& text;
    QList<std::pair<qsizetype, qsizetype>> cuts;
    int depth = 0;
    qint64 nodes = 0;
};

} // namespace

namespace PlistLimits {

Screened screen(const QByteArray& bytes) {
    if (bytes.startsWith("bplist00"))
        return {BinaryScan(bytes).run(), bytes};
    const Decoded decoded = decodeXml(bytes);
    XmlScan scan(decoded.text);
    const Screened::Verdict verdict = scan.run();
    if (verdict != Screened::Parse)
        return {verdict, {}};
    const bool lossy = !decoded.clean || decoded.text.contains('\0') ||
                       !QByteArrayView(decoded.text).isValidUtf8();
    return {Screened::Parse, scan.withoutDoctype(), lossy};
}

} // namespace PlistLimits
