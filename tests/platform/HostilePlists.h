/*
 * Builds the bytes of Dock preferences files, well formed, odd and broken, and pairs each with the
 * outcome a reader must give. BinaryPlist collects encoded objects, which refer to each other by
 * index, and file() lays them out with their offsets. binaryDock() and xmlDock() put one spare
 * top-level entry beside the same kept tile, so a case can place its oddity there and leave the
 * rest readable. hostileDockFiles() lists the cases as functions over these builders, and a case's
 * bytes come into being when its function is called.
 */
#pragma once

// Property lists in shapes that other programs or hostile users leave behind, for the tests of
// everything that reads them.

#include "platform/PlistLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Assembles a binary property list object by object (offsets and references 4 bytes wide), for
// files no writer makes: shared or cyclic references, strings libplist cannot hold.
class BinaryPlist {
  public:
    // Each adds one object and gives its index; the top object may come last.
    int add(const QByteArray& object) {
        objects.append(object);
        return int(objects.size()) - 1;
    }
    // The length is counted in bytes and the text is not checked, so a zero byte or one above 0x7f
    // goes into the object as given. The string "extra" becomes 0x55 followed by its five letters.
    int ascii(std::string_view text) {
        return add(marker(0x50, qsizetype(text.size())) +
                   QByteArray(text.data(), qsizetype(text.size())));
    }
    int utf16(std::u16string_view units) {
        QByteArray object = marker(0x60, qsizetype(units.size()));
        for (const char16_t unit : units)
            object += bigEndian(unit, 2);
        return add(object);
    }
    int integer(quint8 value) { return add(QByteArray("\x10", 1) + char(value)); }
    int array(const QList<int>& members) {
        // Members are indexes, written without a check that they exist yet or appear once. That is
        // what lets a case refer forward, to the array itself, or twice to one object.
        QByteArray object = marker(0xa0, members.size());
        for (const int member : members)
            object += bigEndian(quint64(member), 4);
        return add(object);
    }
    int dict(const QList<std::pair<int, int>>& entries) {
        QByteArray object = marker(0xd0, entries.size());
        // The format wants the references to all keys first and those to all values after them,
        // hence two passes: the entries (3, 4) and (5, 6) are stored in the order 3, 5, 4, 6
        // behind the marker 0xd2.
        for (const auto& entry : entries)
            object += bigEndian(quint64(entry.first), 4);
        for (const auto& entry : entries)
            object += bigEndian(quint64(entry.second), 4);
        return add(object);
    }
    // The index the next object will have.
    int next() const { return int(objects.size()); }
    // Arrays nested `levels` deep, the innermost empty; gives the outermost.
    int nestedArrays(int levels) {
        // Outermost first: each array names the index that the next add() will give. Three levels
        // starting at index 7 are 7 holding 8, 8 holding 9, and 9 empty. A loop instead of
        // recursion lets a case ask for 100,000 levels without using up the stack here.
        const int outermost = next();
        for (int level = 1; level < levels; ++level)
            array({outermost + level});
        array({});
        return outermost;
    }

    QByteArray file(int top) const {
        QByteArray bytes("bplist00");
        QByteArray offsets;
        for (const QByteArray& object : objects) {
            // Taken before the object is appended, so it is where the object starts; the first one
            // follows the eight header bytes at offset 8.
            offsets += bigEndian(quint64(bytes.size()), 4);
            bytes += object;
        }
        const quint64 table = quint64(bytes.size());
        // The trailer is 32 bytes: six zeros, the width of an offset and of a reference (both 4),
        // then the object count, the top index and the start of the offset table, 8 bytes each.
        // The widths must agree with the 4 that array(), dict() and the loop above write.
        return bytes + offsets + QByteArray(6, '\0') + "\x04\x04" +
               bigEndian(quint64(objects.size()), 8) + bigEndian(quint64(top), 8) +
               bigEndian(table, 8);
    }

    static QByteArray bigEndian(quint64 value, int width) {
        // The value is written in full and its last bytes, as many as the width asks for, are
        // kept. Higher bytes are dropped without notice: 0x2605 in width 2 gives 26 05.
        QByteArray bytes(8, '\0');
        qToBigEndian(value, bytes.data());
        return bytes.right(width);
    }

  private:
    static QByteArray marker(quint8 type, qsizetype count) {
        // Counts up to 14 fit in the low half of the marker byte; 15 there means that a 4-byte
        // integer with the count follows. So 3 members of an array give a3, and 20 give af 12 00
        // 00 00 14.
        if (count < 15)
            return QByteArray(1, char(type | count));
        return QByteArray(1, char(type | 0xf)) + "\x12" + bigEndian(quint64(count), 4);
    }

    QList<QByteArray> objects;
};

// A Dock preferences file, and what reading it must give.
struct HostileDockFile {
    enum Outcome {
        Read,      // the kept tile, as written
        Refused,   // a property list refused: reads as empty and is never written
        NotAPlist, // set aside, then replaced
    };
    std::string name;
    std::function<QByteArray()> bytes; // made when a test runs, not when it is listed
    Outcome outcome;
    friend void PrintTo(const HostileDockFile& file, std::ostream* out) { *out << file.name; }
};

// What every readable one holds: a "persistent-apps" list of one tile.
inline constexpr const char* keptBundleID = "com.example.kept";
// The star is not ASCII, so the label is a UTF-16 string in the binary form. Both builders below
// spell the label out again and must be changed along with this.
inline const QString keptLabel = QStringLiteral("Kept \u2605");

// The Dock file in binary form; `extra` adds one more top-level entry (key, value).
template <typename Extra> QByteArray binaryDock(Extra extra) {
    BinaryPlist p;
    const int location =
        p.dict({{p.ascii("_CFURLString"), p.ascii("file:///Applications/Kept.app/")},
                {p.ascii("_CFURLStringType"), p.integer(15)}});
    const int data = p.dict({{p.ascii("file-data"), location},
                             {p.ascii("file-label"), p.utf16(u"Kept \u2605")},
                             {p.ascii("bundle-identifier"), p.ascii(keptBundleID)}});
    const int tile =
        p.dict({{p.ascii("tile-type"), p.ascii("file-tile")}, {p.ascii("tile-data"), data}});
    const int tiles = p.array({tile});
    const std::pair<int, int> more = extra(p);
    return p.file(p.dict({{p.ascii("persistent-apps"), tiles}, more}));
}

// The Dock file as XML, after `prolog`, with `extra` (key and value elements) as a last entry.
inline QByteArray
xmlDock(const QByteArray& extra = {},
        const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n") {
    // Prolog and extra go in unescaped, so a case can pass broken references or bytes that are not
    // UTF-8.
    return prolog +
           "<plist version=\"1.0\">\n<dict>\n\t<key>persistent-apps</key>\n\t<array>\n\t\t<dict>\n"
           "\t\t\t<key>tile-data</key>\n\t\t\t<dict>\n"
           "\t\t\t\t<key>bundle-identifier</key>\n\t\t\t\t<string>com.example.kept</string>\n"
           "\t\t\t\t<key>file-data</key>\n\t\t\t\t<dict>\n"
           "\t\t\t\t\t<key>_CFURLString</key>\n"
           "\t\t\t\t\t<string>file:///Applications/Kept.app/</string>\n"
           "\t\t\t\t\t<key>_CFURLStringType</key>\n\t\t\t\t\t<integer>15</integer>\n"
           "\t\t\t\t</dict>\n"
           "\t\t\t\t<key>file-label</key>\n\t\t\t\t<string>Kept \xe2\x98\x85</string>\n"
           "\t\t\t</dict>\n\t\t\t<key>tile-type</key>\n\t\t\t<string>file-tile</string>\n"
           "\t\t</dict>\n\t</array>\n" +
           extra + "</dict>\n</plist>\n";
}

// The text as UTF-16 code units, a lone surrogate kept as it is.
inline QByteArray utf16(const QString& text, bool bigEndian, bool byteOrderMark) {
    QByteArray bytes;
    // The mark is put in front as a character, so the swap below turns it round with the text: fe
    // ff becomes ff fe. Going unit by unit avoids a text encoder, which would replace a lone
    // surrogate.
    for (const QChar c : (byteOrderMark ? QString(QChar(0xfeff)) : QString()) + text)
        bytes += BinaryPlist::bigEndian(c.unicode(), 2);
    if (!bigEndian) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

// The XML Dock file in UTF-16, declared so, with `extra` as a last entry.
inline QByteArray xmlUtf16Dock(bool bigEndian, bool byteOrderMark, const QString& extra = {}) {
    const QString xml =
        QString::fromUtf8(xmlDock()).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    // Inner dictionaries close with other text after them; this pair of lines matches the end of
    // the top-level one alone. The extra entry is inserted here, in UTF-16, because a lone
    // surrogate would not get through the UTF-8 that xmlDock() takes.
    const qsizetype end = xml.indexOf(QStringLiteral("</dict>\n</plist>"));
    return utf16(xml.first(end) + extra + xml.sliced(end), bigEndian, byteOrderMark);
}

inline QByteArray repeated(QByteArrayView part, qsizetype times) {
    return part.toByteArray().repeated(times);
}

inline std::vector<HostileDockFile> hostileDockFiles() {
    using H = HostileDockFile;
    const auto extraString = [](std::string_view key, std::string_view value) {
        return binaryDock([=](BinaryPlist& p) { return std::pair(p.ascii(key), p.ascii(value)); });
    };
    const auto extraUtf16 = [](std::u16string_view key, std::u16string_view value) {
        return binaryDock([=](BinaryPlist& p) { return std::pair(p.utf16(key), p.utf16(value)); });
    };
    const auto extraValue = [](auto value) {
        // The order of the two arguments is not fixed by the language, and need not be: value(p)
        // runs as a whole, so an index it takes from next() is not shifted by the key.
        return binaryDock([=](BinaryPlist& p) { return std::pair(p.ascii("extra"), value(p)); });
    };
    const auto xmlString = [](const QByteArray& text) {
        return xmlDock("\t<key>extra</key>\n\t<string>" + text + "</string>\n");
    };
    // The top-level dictionary is the first level. With a limit of 10, nine nested arrays below it
    // reach level 10 and are read, and ten reach level 11 and are refused. Being constexpr, it can
    // be used in the inner lambdas that capture nothing.
    constexpr int depth = PlistLimits::maxDepth;
    return {
        // Read as independent readers read them.
        {"Utf8ByteOrderMark", [=] { return "\xef\xbb\xbf" + xmlDock(); }, H::Read},
        {"Utf16LittleEndian", [=] { return xmlUtf16Dock(false, true); }, H::Read},
        {"Utf16BigEndian", [=] { return xmlUtf16Dock(true, true); }, H::Read},
        {"Utf16WithoutByteOrderMark", [=] { return xmlUtf16Dock(false, false); }, H::Read},
        {"InternalSubset",
         [=] {
             return xmlDock(
                 {}, "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                     "<!ENTITY % plistObject \"(array | data | date | dict | real | integer | "
                     "string | true | false )\" >\n<!ELEMENT plist %plistObject;>\n"
                     "<!ATTLIST plist version CDATA \"1.0\" >\n]>\n");
         },
         H::Read},
        {"InternalSubsetWithQuoteInComment",
         [=] {
             // A quote in a comment opens nothing. A reader that paired quotes here would take the
             // rest of the file for a literal.
             return xmlDock({}, "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                                "<!-- tiles are 1\" apart -->\n<!ELEMENT plist ANY>\n]>\n");
         },
         H::Read},
        {"InternalSubsetWithQuoteInLiteral",
         [=] {
             return xmlDock({}, "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                                "<!ENTITY inch '\"'>\n]>\n");
         },
         H::Read},
        {"NestedToTheLimitBinary",
         [=] { return extraValue([](BinaryPlist& p) { return p.nestedArrays(depth - 1); }); },
         H::Read},
        {"NestedToTheLimitXml",
         [=] {
             return xmlDock("\t<key>extra</key>\n" + repeated("<array>", depth - 2) + "<array/>" +
                            repeated("</array>", depth - 2) + "\n");
         },
         H::Read},
        {"SharedStringsAndEmptyArrays",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 const int text = p.ascii("file-tile");
                 const int empty = p.array({});
                 return p.array({text, text, empty, empty});
             });
         },
         H::Read},

        // Property lists refused.
        {"NulInString", [=] { return extraString("extra", std::string_view("x\0y", 3)); },
         H::Refused},
        {"NulInKey", [=] { return extraString(std::string_view("ex\0tra", 6), "x"); }, H::Refused},
        {"NulInUtf16String",
         [=] { return extraUtf16(u"extra", std::u16string_view(u"\u2605\0y", 3)); }, H::Refused},
        {"NulInUtf16Key", [=] { return extraUtf16(std::u16string_view(u"\u2605\0y", 3), u"x"); },
         H::Refused},
        {"LoneHighSurrogate", [=] { return extraUtf16(u"extra", u"x\xd800y"); }, H::Refused},
        {"LoneLowSurrogate", [=] { return extraUtf16(u"extra", u"x\xdc00y"); }, H::Refused},
        {"HighSurrogateAtTheEnd", [=] { return extraUtf16(u"extra", u"x\xd83d"); }, H::Refused},
        {"NonAsciiByteInAsciiString", [=] { return extraString("extra", "caf\xe9"); }, H::Refused},
        {"Set",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 return p.add("\xc1" + BinaryPlist::bigEndian(quint64(p.ascii("x")), 4));
             });
         },
         H::Refused},
        {"SixteenByteInteger",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 // 0x14 marks an integer of 16 bytes. The halves 1 and 5 make 2^64 + 5, which no
                 // 64-bit integer holds; a reader that looked at the low half alone would see 5.
                 return p.add("\x14" + BinaryPlist::bigEndian(1, 8) + BinaryPlist::bigEndian(5, 8));
             });
         },
         H::Refused},
        {"NestedTooDeepBinary",
         [=] { return extraValue([](BinaryPlist& p) { return p.nestedArrays(depth); }); },
         H::Refused},
        {"NestedHundredThousandDeepBinary",
         [=] { return extraValue([](BinaryPlist& p) { return p.nestedArrays(100'000); }); },
         H::Refused},
        {"ArrayInsideItself",
         [=] { return extraValue([](BinaryPlist& p) { return p.array({p.next()}); }); },
         H::Refused},
        {"ArrayInsideItsMember",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 const int outer = p.next();
                 p.array({outer + 1});
                 p.array({outer});
                 return outer;
             });
         },
         H::Refused},
        {"SharedArray",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 const int shared = p.array({p.ascii("x")});
                 return p.array({shared, shared});
             });
         },
         H::Refused},
        {"SharedArraysTwentyLevels",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 int level = p.array({p.ascii("leaf")});
                 // Each level holds the one below twice, so the leaf is reached 2^20 = 1,048,576
                 // times from 22 objects.
                 for (int i = 0; i < 20; ++i)
                     level = p.array({level, level});
                 return level;
             });
         },
         H::Refused},
        {"TooManyValuesBinary",
         [=] {
             return extraValue([](BinaryPlist& p) {
                 // Counted by reference, the string alone comes to the limit, and the array and
                 // dictionaries round it go past. Parentheses make a list of maxNodes equal
                 // members; braces would make a list of two.
                 return p.array(QList<int>(PlistLimits::maxNodes, p.ascii("x")));
             });
         },
         H::Refused},
        {"NulCharacterReference", [=] { return xmlString("x&#0;y"); }, H::Refused},
        {"HexNulCharacterReference", [=] { return xmlString("x&#x0000;y"); }, H::Refused},
        {"SurrogateCharacterReference", [=] { return xmlString("x&#xD800;y"); }, H::Refused},
        {"NulByteInXml", [=] { return xmlString(QByteArray("x\0y", 3)); }, H::Refused},
        {"Latin1InXml", [=] { return xmlString("caf\xe9"); }, H::Refused},
        {"LoneSurrogateInUtf16",
         [=] {
             return xmlUtf16Dock(false, true,
                                 QStringLiteral("\t<key>extra</key>\n\t<string>x") + QChar(0xd800) +
                                     QStringLiteral("</string>\n"));
         },
         H::Refused},
        {"NestedTooDeepXml",
         [=] {
             return xmlDock("\t<key>extra</key>\n" + repeated("<array>", depth - 1) + "<array/>" +
                            repeated("</array>", depth - 1) + "\n");
         },
         H::Refused},
        {"NestedHundredThousandDeepXml",
         [=] {
             return xmlDock("\t<key>extra</key>\n" + repeated("<array>", 100'000) +
                            repeated("</array>", 100'000) + "\n");
         },
         H::Refused},
        {"TooManyValuesXml",
         [=] {
             return xmlDock("\t<key>extra</key>\n<array>" +
                            repeated("<true/>", PlistLimits::maxNodes) + "</array>\n");
         },
         H::Refused},

        // No property lists.
        {"Garbage",
         [=] { return QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01<dict>"); },
         H::NotAPlist},
        {"BinaryHeaderOnly", [=] { return "bplist00 this is not a property list"; }, H::NotAPlist},
        {"TruncatedBinary",
         [=] {
             // The last 9 bytes are the table's 8-byte offset and one byte of the top index, so
             // what now ends the file is no trailer.
             return binaryDock([](BinaryPlist& p) { return std::pair(p.ascii("k"), p.ascii("v")); })
                 .chopped(9);
         },
         H::NotAPlist},
        {"TruncatedXml", [=] { return xmlDock().first(300); }, H::NotAPlist},
        {"UnterminatedInternalSubset",
         [=] {
             return xmlDock({},
                            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ELEMENT plist ANY>\n");
         },
         H::NotAPlist},
    };
}
