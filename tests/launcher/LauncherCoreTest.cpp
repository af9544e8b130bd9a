// The launcher's own parts: pointer items, the URL, its Info.plist reader, its reader of URL
// handlers, which must agree with the registry the main program writes, and where its hand-over
// socket may live.
#include "BundleInfo.h"
#include "DockEvents.h"
#include "EventLoop.h"
#include "EventMessage.h"
#include "LauncherDelegate.h"
#include "LauncherUrl.h"
#include "Pointer.h"
#include "SchemeHandler.h"

#include "launcher/XdgSandbox.h"
#include "platform/InstanceChannel.h"
#include "platform/LaunchServices.h"
#include "platform/Plist.h"
#include "support/ServeUntil.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

#include <sha2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// GoogleTest builds the test's name from this, so the names in the tables must be unique within
// their suite and contain only letters, digits and underscores.
std::string caseName(const char* name) {
    return name;
}

// Pointer positions in global screen points and the items they give.
struct PointerCase {
    const char* name;
    // Fractions are allowed, while x and y below are the exact texts expected in the URL.
    Pointer::Point point;
    const char* x;
    const char* y;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const PointerCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PointerItems : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerItems, TruncateTowardZero) {
    EXPECT_EQ(LauncherUrl::pointerItems(GetParam().point),
              QueryItems({{"x", GetParam().x}, {"y", GetParam().y}}));
}

// Rounding down would give -4 for -3.2 and -1441 for -1440.5; the expected "-3" and "-1440" pin
// truncation. -0.9 has to print as "0" without a minus sign, and a coordinate that is not a number
// becomes "0" while the other one keeps its value.
INSTANTIATE_TEST_SUITE_P(LauncherCoreTest, PointerItems,
                         ::testing::Values(PointerCase{"BelowPrimary", {812.7, -3.2}, "812", "-3"},
                                           PointerCase{"Origin", {0, 0}, "0", "0"},
                                           PointerCase{"SmallFractions", {-0.9, 0.9}, "0", "0"},
                                           PointerCase{
                                               "LeftScreen", {-1440.5, 1079.99}, "-1440", "1079"},
                                           PointerCase{"NotANumber", {std::nan(""), 5}, "0", "5"}),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// X stays as it is and y becomes the primary height minus the root's y: 800 - 3 = 797. The root
// counts down from the top edge, so a point further down than the primary screen is high comes out
// negative.
TEST(LauncherCoreTest, RootPositionsFlipAroundThePrimaryHeight) {
    EXPECT_EQ(Pointer::fromRoot({812, 3}, 800), Pointer::Point({812, 797}));
    EXPECT_EQ(Pointer::fromRoot({0, 800}, 800), Pointer::Point({0, 0}));
    // Below a shorter primary screen the position is negative.
    EXPECT_EQ(Pointer::fromRoot({10, 1000}, 800), Pointer::Point({10, -200}));
    // Flipping comes before truncating: 800 - 803.2 is -3.2, which gives "-3". Truncating 803.2
    // first would give the same here, but the fraction is kept until the text is made.
    EXPECT_EQ(LauncherUrl::pointerItems(Pointer::fromRoot({812.7, 803.2}, 800)),
              QueryItems({{"x", "812"}, {"y", "-3"}}));
}

// RandR's screens in the server's order, on a root window 1024 pixels high, and the height Qt's
// xcb plugin gives the primary screen.
struct PrimaryCase {
    const char* name;
    // Each entry is width, height and whether it is marked primary. The order matters, because it
    // decides both the first screen and the last marked one.
    std::vector<Pointer::RandrScreen> screens;
    double height;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const PrimaryCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PrimaryHeight : public ::testing::TestWithParam<PrimaryCase> {};

TEST_P(PrimaryHeight, PickedAsQtPicksThePrimaryScreen) {
    // The second argument is the root window's height, used when no screen gives a usable one.
    EXPECT_EQ(Pointer::primaryHeight(GetParam().screens, 1024), GetParam().height);
}

// The last marked screen is chosen, or the first when none is marked. If the chosen one has no
// width or no height, the root's 1024 is taken; another screen is not tried. So a marked 1280 by 0
// beside a 1280 by 700 gives 1024, not 700.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, PrimaryHeight,
    ::testing::Values(
        PrimaryCase{"MarkedPrimary", {{1280, 1024, false}, {1280, 800, true}}, 800},
        PrimaryCase{"NoneMarkedTakesTheFirst",
                    {{1280, 700, false}, {1280, 1024, false}, {1920, 1080, false}},
                    700},
        // A monitor marked primary, then one showing the primary output: Qt keeps the last.
        PrimaryCase{
            "LastMarkedWins", {{1280, 800, true}, {1280, 1024, false}, {1280, 650, true}}, 650},
        PrimaryCase{"OneScreenBelowTheRootHeight", {{1024, 600, false}}, 600},
        PrimaryCase{"NoScreensTakesTheRoot", {}, 1024},
        PrimaryCase{
            "PrimaryWithoutHeightTakesTheRoot", {{1280, 700, false}, {1280, 0, true}}, 1024},
        PrimaryCase{"PrimaryWithoutWidthTakesTheRoot", {{0, 700, false}}, 1024}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

TEST(LauncherCoreTest, EmptyValueKeepsItsEqualsSign) {
    // "group" without "=" would count as absent; with it, as the empty text.
    const std::string url =
        LauncherUrl::make("show", {{"x", "812"}, {"y", "-3"}, {"group", std::string()}});
    // The items appear in the order given, and the minus sign travels unencoded.
    EXPECT_EQ(url, "corvella://show?x=812&y=-3&group=");
}

// Every byte but ASCII letters, digits and "-._~" is encoded, as Qt encodes it.
TEST(LauncherCoreTest, PercentEncodingTable) {
    // The first byte is NUL, so the string has to be carried with its length; handing it on as a C
    // string would cut it to nothing and the comparison would pass without testing anything.
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    EXPECT_EQ(LauncherUrl::percentEncoded(bytes),
              QByteArray::fromStdString(bytes).toPercentEncoding().toStdString());
    // Fixed text beside the comparison with Qt: a space becomes "%20" and not "+", and a real plus
    // sign becomes "%2B", so the two cannot be confused when the URL is read. The hexadecimal
    // digits are upper case.
    EXPECT_EQ(LauncherUrl::percentEncoded("a-._~Z09 /%+"), "a-._~Z09%20%2F%25%2B");
}

// The hand-over socket's name hashes the bundle's path; the lengths cover the padding's edges.
TEST(LauncherCoreTest, Sha256AsQtComputesIt) {
    // SHA-256 works on blocks of 64 bytes and appends at least one padding byte and an 8-byte
    // length. 55 bytes still fit in one block, 56 need a second; the same step comes again between
    // 119 and 120. Running to 130 also crosses the full blocks at 64 and 128.
    for (int size = 0; size <= 130; ++size) {
        // The letter changes with the size, 27 giving "b", so neighbouring sizes differ in content
        // as well as in length.
        const std::string text(static_cast<size_t>(size), static_cast<char>('a' + size % 26));
        // Room for 64 hexadecimal digits and the closing NUL, which the QByteArray below relies on
        // to find the end.
        char digest[SHA256_DIGEST_STRING_LENGTH];
        SHA256Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), digest);
        EXPECT_EQ(QByteArray(digest), QCryptographicHash::hash(QByteArray::fromStdString(text),
                                                               QCryptographicHash::Sha256)
                                          .toHex())
            << size;
    }
}

// One start's event on the wire: each path and a NUL byte, in order; no paths is a reopen.
TEST(LauncherCoreTest, EventMessageCarriesThePathsInOrder) {
    const std::vector<std::string> paths{"/home/u/b c.txt", "/home/u/Caf\xc3\xa9.txt"};
    const std::string bytes = EventMessage::encode(paths);
    // The paths take 15 and 17 bytes, the accented letter counting as two, and each is followed by
    // a NUL: 16 + 18 = 34. The size is given because the literal would otherwise end at its first
    // NUL.
    EXPECT_EQ(bytes, std::string("/home/u/b c.txt\0/home/u/Caf\xc3\xa9.txt\0", 34));
    EXPECT_EQ(EventMessage::decode(bytes), paths);
    EXPECT_EQ(EventMessage::encode({}), std::string());
    // Decoding is more lenient than encoding: empty pieces are dropped, so the two leading NULs
    // add no paths, and a last path without its NUL still counts.
    EXPECT_EQ(EventMessage::decode(std::string_view("\0\0/a\0/b", 7)),
              std::vector<std::string>({"/a", "/b"}));
}

// Values the main program must decode back to the same text.
struct RoundTripCase {
    const char* name;
    // UTF-8 text. UrlRoundTrip uses it as a query value, RegisteredBundle as the bundle's path
    // below the temporary home.
    const char* value;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const RoundTripCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class UrlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UrlRoundTrip, DecodesToTheSameText) {
    // The tested value sits between other items and a second "path" follows it. An "&" or "=" that
    // was not encoded would split it or add an item, and the repeated key shows that both values
    // survive in order.
    const QueryItems items{{"x", "1"},
                           {"y", "-2"},
                           {"group", "3fa85f64"},
                           {"path", GetParam().value},
                           {"path", "/second"}};
    const std::string sent = LauncherUrl::make("add", items);
    // An empty string would make an invalid QUrl and hide the real cause in the checks that
    // follow.
    ASSERT_FALSE(sent.empty());

    // As the URL travels: as text, parsed again by the receiver.
    const QUrl received(QString::fromStdString(sent));
    ASSERT_TRUE(received.isValid());
    EXPECT_EQ(received.scheme(), QStringLiteral("corvella"));
    EXPECT_EQ(received.host(), QStringLiteral("add"));
    // The query follows the host directly, without a slash between them.
    EXPECT_EQ(received.path(), QString());
    QList<QPair<QString, QString>> expected;
    for (const auto& [name, value] : items)
        expected.append({QString::fromStdString(name), QString::fromStdString(value)});
    // Full decoding has to undo exactly one round of encoding. QUrlQuery leaves "+" alone, so a
    // space must not have been sent as one.
    EXPECT_EQ(QUrlQuery(received).queryItems(QUrl::FullyDecoded), expected);
}

// "EscapeLookalikes" is where one round of encoding shows: the "%" of "%41" has to go out as
// "%25", making "%2541", which decodes to "%41" again. Left as it was, it would arrive as "A".
// "%zz" is not a valid escape and must survive too.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, UrlRoundTrip,
    ::testing::Values(RoundTripCase{"Spaces", "/Applications/Visual Studio Code.app"},
                      RoundTripCase{"AmpersandAndEquals", "/Apps/a&b=c&d.app"},
                      RoundTripCase{"Hash", "/Apps/#1.app"},
                      RoundTripCase{"Percent", "/Apps/100% & 50%.app"},
                      RoundTripCase{"EscapeLookalikes", "/Apps/%41%2B%2F%zz.app"},
                      RoundTripCase{"Plus", "/Apps/C++ + Co.app"},
                      RoundTripCase{"NonAscii", "/Apps/Übersicht ñ 日本語 🙂.app"},
                      RoundTripCase{"QueryCharacters", "/Apps/a?b;c,d'e\"f<g>.app"},
                      RoundTripCase{"Empty", ""}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

// What the launcher takes from its Info.plist.
struct InfoCase {
    const char* name;
    // The bytes of the file as they would lie on disk, which may be broken on purpose. The two
    // expected values below are what the delegate reports after parsing.
    QByteArray plist;
    const char* groupID;
    const char* action;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const InfoCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The body goes inside the top dictionary, which counts as one level of nesting. The DOCTYPE names
// an external subset, and that changes how an undeclared entity is read, so the cases that need a
// file without one write their document out in full.
QByteArray xmlPlist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// The dictionary holds a valid group id, yet the case expects an empty one: the launcher's reader
// does not take the binary form, and the file counts as one without keys.
QByteArray binaryPlist() {
    Plist dict = Plist::dictionary();
    PlistNode::setMember(dict.get(), "CVGroupID", Plist::string(QStringLiteral("3fa85f64")));
    return dict.toBinary();
}

// Ten levels of entities, each ten of the one below: a gigabyte of text from a few hundred bytes.
QByteArray entityBomb() {
    QByteArray document = "<!DOCTYPE plist [<!ENTITY e0 \"3fa85f64\">";
    // e1 is ten copies of the 8-byte e0, 80 bytes, and every level multiplies that by ten, up to
    // e10. The document itself grows by only one short declaration a level, so the reader has to
    // stop during expansion, not by the size of its input.
    for (int level = 1; level <= 10; ++level)
        document += "<!ENTITY e" + QByteArray::number(level) + " \"" +
                    ("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    return document + "]><plist><dict><key>CVGroupID</key><string>&e10;</string></dict></plist>";
}

// `levels` arrays (or dictionaries, each under a key) one inside the other.
QByteArray nested(int levels, bool dictionaries = false) {
    // The innermost dictionary is an empty element, so there is one opening tag fewer than levels:
    // three levels are two opened under keys and one "<dict/>". A key has to be followed by a
    // value, which is why the last one cannot just be left open. Needs at least one level.
    if (dictionaries)
        return QByteArray("<dict><key>k</key>").repeated(levels - 1) + "<dict/>" +
               QByteArray("</dict>").repeated(levels - 1);
    return QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels);
}

class InfoPlist : public ::testing::TestWithParam<InfoCase> {};

// Parsing reports no error of its own here; damage shows only through the delegate's defaults, an
// empty group and the action "show".
TEST_P(InfoPlist, GivesGroupAndAction) {
    EventLoop loop;
    const LauncherDelegate delegate(BundleInfo::parse(GetParam().plist.toStdString()), loop);
    EXPECT_EQ(delegate.groupID(), GetParam().groupID);
    EXPECT_EQ(delegate.action(), GetParam().action);
}

// A damaged file gives nothing, even if the group was read before the damage: "SecondRoot" and
// "KeyWithoutValue" hold a good CVGroupID and still expect an empty one. The depth limit counts
// the top dictionary, so 1 + 511 levels are read and 1 + 512 are not. In "PrefixedAndSplitText"
// the line break is normalised to one newline and "&#56;" is "8", so the pieces join to "3fa",
// newline, "85f64". A key of the wrong type only falls back to its default and leaves the file
// valid.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, InfoPlist,
    ::testing::Values(
        InfoCase{"GroupLauncher",
                 xmlPlist("\t<key>CFBundleDocumentTypes</key>\n\t<array>\n\t\t<dict>\n"
                          "\t\t\t<key>LSItemContentTypes</key>\n\t\t\t<array>\n"
                          "\t\t\t\t<string>com.apple.application-bundle</string>\n"
                          "\t\t\t</array>\n\t\t</dict>\n\t</array>\n"
                          "\t<key>CVAction</key>\n\t<string>show</string>\n"
                          "\t<key>CVGroupID</key>\n\t<string>3fa85f64</string>\n"
                          "\t<key>CVLauncherVersion</key>\n\t<integer>2</integer>\n"
                          "\t<key>LSUIElement</key>\n\t<true/>\n"),
                 "3fa85f64", "show"},
        InfoCase{"PlusButton", xmlPlist("<key>CVAction</key><string>new</string>"), "", "new"},
        InfoCase{"EscapedText", xmlPlist("<key>CVGroupID</key><string>a&amp;b&lt;c</string>"),
                 "a&b<c", "show"},
        InfoCase{"NoKeys", xmlPlist("<key>CFBundleName</key><string>Safari</string>"), "", "show"},
        InfoCase{"KeysOfOtherTypes",
                 xmlPlist("<key>CVGroupID</key><integer>7</integer>"
                          "<key>CVAction</key><array><string>new</string></array>"),
                 "", "show"},
        InfoCase{"Binary", binaryPlist(), "", "show"},
        InfoCase{"Truncated", "<?xml version=\"1.0\"?><plist><dict><key>CVGroupID</key><str", "",
                 "show"},
        InfoCase{"NotADictionary", "<plist version=\"1.0\"><array/></plist>", "", "show"},
        InfoCase{"NotAPlist", "<html><dict/></html>", "", "show"},
        InfoCase{"Empty", "", "", "show"},
        // The top dictionary is the first level; 512 are read, deeper files count as damaged.
        InfoCase{"NestedToTheLimit",
                 xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>Deep</key>" +
                          nested(511) + "<key>Deeper</key>" + nested(511, true)),
                 "3fa85f64", "show"},
        InfoCase{
            "NestedPastTheLimit",
            xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>Deep</key>" + nested(512)),
            "", "show"},
        InfoCase{"HundredThousandArrays",
                 xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>Deep</key>" +
                          nested(100000)),
                 "", "show"},
        InfoCase{"HundredThousandDictionaries",
                 xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>Deep</key>" +
                          nested(100000, true)),
                 "", "show"},
        // Read as QXmlStreamReader read them, which the launcher read its Info.plist with before.
        InfoCase{"Latin1",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict><key>CVGroupID"
                 "</key><string>Caf\xe9</string></dict></plist>",
                 "Caf\xc3\xa9", "show"},
        InfoCase{"InvalidUtf8", xmlPlist("<key>CVGroupID</key><string>Caf\xe9</string>"), "",
                 "show"},
        InfoCase{"CharacterReferencesAndCdata",
                 xmlPlist("<key>CVGroupID</key><string>&#51;f&#x61;<![CDATA[85<&>]]></string>"),
                 "3fa85<&>", "show"},
        InfoCase{"InternalEntity",
                 "<!DOCTYPE plist [ <!ENTITY g \"3fa85f64\"> ]><plist><dict><key>CVGroupID</key>"
                 "<string>&g;</string></dict></plist>",
                 "3fa85f64", "show"},
        // An entity the external subset may declare reads as nothing; without one it is an error.
        InfoCase{"ExternalEntity",
                 xmlPlist("<key>CVGroupID</key><string>3fa8&unknown;5f64</string>"), "3fa85f64",
                 "show"},
        InfoCase{"UndeclaredEntity",
                 "<plist><dict><key>CVGroupID</key><string>3fa8&unknown;5f64</string></dict>"
                 "</plist>",
                 "", "show"},
        InfoCase{"UndeclaredNamespace",
                 xmlPlist("<key>CVGroupID</key><string x:a=\"1\">3fa85f64</string>"), "", "show"},
        InfoCase{"SecondRoot",
                 xmlPlist("<key>CVGroupID</key><string>3fa85f64</string>") + "<plist/>", "",
                 "show"},
        // No file is read for an external entity: it reads as nothing.
        InfoCase{"ExternalFileEntity",
                 "<!DOCTYPE plist [ <!ENTITY f SYSTEM \"/etc/passwd\"> ]><plist><dict>"
                 "<key>CVGroupID</key><string>3fa8&f;5f64</string></dict></plist>",
                 "3fa85f64", "show"},
        InfoCase{"EntityBomb", entityBomb(), "", "show"},
        InfoCase{"KeyAsValue",
                 xmlPlist("<key>CVAction</key><key>new</key><key>CVGroupID</key>"
                          "<string>3fa85f64</string>"),
                 "", "show"},
        InfoCase{"ElementInString", xmlPlist("<key>CVGroupID</key><string>3fa8<b/>5f64</string>"),
                 "", "show"},
        InfoCase{"KeyWithoutValue",
                 xmlPlist("<key>CVGroupID</key><string>3fa85f64</string><key>CVAction</key>"), "",
                 "show"},
        // What follows the top dictionary is only checked for form.
        InfoCase{"AfterTheDictionary",
                 "<plist><dict><key>CVGroupID</key><string>3fa85f64</string></dict><dict>"
                 "<key>CVAction</key><string>new</string></dict><x><y/></x></plist>",
                 "3fa85f64", "show"},
        // Namespaces are matched by local name; the value is read across several pieces of text.
        InfoCase{"PrefixedAndSplitText",
                 "<p:plist xmlns:p=\"urn:x\"><p:dict><p:key>CVGroupID</p:key><p:string>3fa"
                 "\r\n&#56;5f<![CDATA[6]]>4</p:string></p:dict></p:plist>",
                 "3fa\n85f64", "show"}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

// Exec lines of a handler's desktop entry and the command the launcher starts for the URL
// "corvella://show?x=1". "HOME" is the temporary home; "URL" the URL; "ENTRY" the entry's path.
struct ExecCase {
    const char* name;
    // The text after "Exec=" exactly as the entry holds it, after the C++ escapes are gone.
    const char* exec;
    std::vector<const char*> command;
    // Becomes the entry's Name, which "%c" stands for. Only a case about quoting that name needs
    // to set it.
    const char* entryName = "Recorder";
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const ExecCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class HandlerCommand : public ::testing::TestWithParam<ExecCase> {};

TEST_P(HandlerCommand, ReplacesFieldCodes) {
    XdgSandbox xdg;
    // The program has to exist and be executable, because a handler whose program is missing is
    // passed over.
    xdg.writeExecutable(xdg.file(QStringLiteral("bin/a")));
    // Only this folder is on the path, so the bare "a" in some cases can resolve to nothing but
    // the program just made.
    qputenv("PATH", QFile::encodeName(xdg.file(QStringLiteral("bin"))));
    writeAll(xdg.mimeapps(), "[Default Applications]\nx-scheme-handler/corvella=rec.desktop\n");
    const QString entry = xdg.entry(QStringLiteral("rec.desktop"));
    writeAll(entry, xdg.expand("[Desktop Entry]\nType=Application\nName=" +
                               QByteArray(GetParam().entryName) +
                               "\nIcon=rec\nExec=" + QByteArray(GetParam().exec) + "\n"));

    const auto handler = SchemeHandler::find("corvella");
    ASSERT_TRUE(handler);
    const QUrl url(QStringLiteral("corvella://show?x=1"));
    std::vector<std::string> expected;
    // Builds the expected arguments from their placeholders: the home first, then the URL, then
    // the entry's path. These are plain text replacements, so a case cannot use the words URL or
    // ENTRY to mean themselves.
    for (const char* argument : GetParam().command)
        expected.push_back(QString::fromUtf8(xdg.expand(argument))
                               .replace(QStringLiteral("URL"), url.toString())
                               .replace(QStringLiteral("ENTRY"), entry)
                               .toStdString());
    EXPECT_EQ(handler->commandFor(url.toEncoded().toStdString()), expected);
}

// Two rounds of unescaping apply to a quoted argument: first the entry's own string escapes, then
// those inside the quotes. In "EscapesInQuotes" four backslashes in the file become two and then
// one. A code inside a longer quoted argument is put in single quotes, with an apostrophe written
// as '\'' ; a code that is the whole quoted argument is inserted bare. Without a URL code the URL
// is not appended.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, HandlerCommand,
    ::testing::Values(
        ExecCase{"SingleUrl", "HOME/bin/a %u", {"HOME/bin/a", "URL"}},
        ExecCase{"UrlList", "HOME/bin/a --new %U", {"HOME/bin/a", "--new", "URL"}},
        ExecCase{"InsideArgument", "HOME/bin/a --open=%u", {"HOME/bin/a", "--open=URL"}},
        ExecCase{"Quoted", "\"HOME/bin/a\" \"two words\" %u", {"HOME/bin/a", "two words", "URL"}},
        ExecCase{"EscapesInQuotes",
                 "HOME/bin/a \"\\\\\"q\\\\\" \\\\$v \\\\\\\\\" %u",
                 {"HOME/bin/a", "\"q\" $v \\", "URL"}},
        ExecCase{"PercentSign", "HOME/bin/a 100%% %U", {"HOME/bin/a", "100%", "URL"}},
        ExecCase{"FileCodesLeaveNothing", "HOME/bin/a %f %F %d %U", {"HOME/bin/a", "URL"}},
        ExecCase{"IconNameAndEntry",
                 "HOME/bin/a %i %c %k %u",
                 {"HOME/bin/a", "--icon", "rec", "Recorder", "ENTRY", "URL"}},
        ExecCase{"ProgramFromPath", "a %u", {"HOME/bin/a", "URL"}},
        // A code inside a quoted argument is quoted for the shell that argument is usually for.
        ExecCase{"ShellCommand", "a -c \"exec a %u\"", {"HOME/bin/a", "-c", "exec a 'URL'"}},
        ExecCase{"QuotedCodesBesideText",
                 "a \"--name=%c --entry=%k\" --open=%u",
                 {"HOME/bin/a", "--name='Joe'\\''s & Co' --entry='ENTRY'", "--open=URL"},
                 "Joe's & Co"},
        ExecCase{"QuotedCodeAlone", "a \"%u\" \"%c\"", {"HOME/bin/a", "URL", "Recorder"}},
        ExecCase{"NoUrlCode", "HOME/bin/a", {"HOME/bin/a"}}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

// Which default wins when several mimeapps.list files and entry folders take part, for the
// launcher's reader and the registry alike. Paths are relative to the temporary home; "HOME" in
// contents is its path. Programs bin/a and bin/b exist.
struct LookupCase {
    const char* name;
    // Pairs of path and content. Only content goes through expand(), so "HOME" has no special
    // meaning in a path.
    std::vector<std::pair<const char*, const char*>> files;
    const char* program; // "" when there is no handler
    // Null leaves XDG_CURRENT_DESKTOP as the sandbox has it.
    const char* currentDesktop = nullptr;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const LookupCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// This entry names its program bare and kEntryB names it in quotes, so the lookup cases cover both
// forms of Exec for both readers.
const char* const kEntryA = "[Desktop Entry]\nType=Application\nName=A\nExec=HOME/bin/a %u\n";
const char* const kEntryB = "[Desktop Entry]\nType=Application\nName=B\nExec=\"HOME/bin/b\" %u\n";

class HandlerLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HandlerLookup, BothReadersFindTheDefault) {
    XdgSandbox xdg;
    // Both programs are made for every case, so an entry is skipped for a missing program only
    // when it names bin/gone.
    xdg.writeExecutable(xdg.file(QStringLiteral("bin/a")));
    xdg.writeExecutable(xdg.file(QStringLiteral("bin/b")));
    for (const auto& [path, content] : GetParam().files)
        writeAll(xdg.file(QString::fromUtf8(path)), xdg.expand(content));
    if (GetParam().currentDesktop)
        qputenv("XDG_CURRENT_DESKTOP", GetParam().currentDesktop);

    const QUrl url(QStringLiteral("corvella://new"));
    const auto launcherSide = SchemeHandler::find("corvella");
    const auto registrySide = LaunchServices::handlerForScheme(QStringLiteral("corvella"));
    // Both sides have to agree that there is no handler. The return is needed because the checks
    // below look inside the result.
    if (*GetParam().program == '\0') {
        EXPECT_FALSE(launcherSide);
        EXPECT_EQ(registrySide, std::nullopt);
        return;
    }
    const QString program = xdg.file(QString::fromUtf8(GetParam().program));
    ASSERT_TRUE(launcherSide);
    EXPECT_EQ(launcherSide->commandFor(url.toEncoded().toStdString()),
              std::vector<std::string>({program.toStdString(), url.toString().toStdString()}));
    // The registry returns the Exec line split into arguments with its field code still in place,
    // while the launcher's reader returns the finished command. The same default therefore shows
    // as "%u" here and as the URL above.
    EXPECT_EQ(registrySide, QStringList({program, QStringLiteral("%u")}));
}

// A list is searched in its own order and an unusable entry gives way to the next one, then to the
// lists further down. An entry hidden in the user's folder also hides the one of the same name in
// the system's folders, so that case finds nothing. The desktop name "Test" selects
// test-mimeapps.list, in lower case, ahead of the general list. An added association alone does
// not make a default.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, HandlerLookup,
    ::testing::Values(
        LookupCase{"ConfigHomeBeatsApplicationsFolder",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".local/share/applications/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=b.desktop\n"},
                    {".local/share/applications/a.desktop", kEntryA},
                    {".local/share/applications/b.desktop", kEntryB}},
                   "bin/a"},
        LookupCase{
            "MissingEntryFallsToNextInList",
            {{".config/mimeapps.list", "[Default Applications]\n"
                                       "x-scheme-handler/corvella=missing.desktop;b.desktop;\n"},
             {".local/share/applications/b.desktop", kEntryB}},
            "bin/b"},
        LookupCase{"EntryWithoutProgramFallsToConfigDirs",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=gone.desktop\n"},
                    {".system-config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".local/share/applications/gone.desktop",
                     "[Desktop Entry]\nType=Application\nExec=HOME/bin/gone %u\n"},
                    {".local/share/applications/a.desktop", kEntryA}},
                   "bin/a"},
        LookupCase{"FailingTryExecSkipsEntry",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=t.desktop;b.desktop\n"},
                    {".local/share/applications/t.desktop",
                     "[Desktop Entry]\nType=Application\nTryExec=HOME/bin/gone\nExec=HOME/bin/a "
                     "%u\n"},
                    {".local/share/applications/b.desktop", kEntryB}},
                   "bin/b"},
        LookupCase{"EntryInDataDirs",
                   {{".system-share/applications/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=b.desktop\n"},
                    {".system-share/applications/b.desktop", kEntryB}},
                   "bin/b"},
        LookupCase{"HiddenEntryShadowsDataDirs",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".local/share/applications/a.desktop",
                     "[Desktop Entry]\nType=Application\nHidden=true\nExec=HOME/bin/a %u\n"},
                    {".system-share/applications/a.desktop", kEntryA}},
                   ""},
        LookupCase{"NotAnApplication",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".local/share/applications/a.desktop",
                     "[Desktop Entry]\nType=Link\nExec=HOME/bin/a %u\n"}},
                   ""},
        LookupCase{"DesktopSpecificListFirst",
                   {{".config/mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".config/test-mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/corvella=b.desktop\n"},
                    {".local/share/applications/a.desktop", kEntryA},
                    {".local/share/applications/b.desktop", kEntryB}},
                   "bin/b",
                   "Test"},
        LookupCase{"OnlyAddedAssociation",
                   {{".config/mimeapps.list",
                     "[Added Associations]\nx-scheme-handler/corvella=a.desktop\n"},
                    {".local/share/applications/a.desktop", kEntryA}},
                   ""},
        LookupCase{"NothingRegistered", {}, ""}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

// Bundle folders whose names need quoting in Exec: what the registry writes, the launcher's
// reader must turn back into the same executable path.
class RegisteredBundle : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RegisteredBundle, LauncherStartsItsExecutable) {
    XdgSandbox xdg;
    const QString bundle = xdg.file(QString::fromUtf8(GetParam().value));
    // The three keys give the registry what the test depends on: an identifier, the name of the
    // file in MacOS, and the scheme that SchemeHandler is asked for below.
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             xmlPlist("<key>CFBundleIdentifier</key><string>com.qorm.corvella</string>"
                      "<key>CFBundleExecutable</key><string>Corvella</string>"
                      "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key>"
                      "<array><string>corvella</string></array></dict></array>"));
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/Corvella");
    // Made before registering and before the lookup, since a handler without its program is not
    // found.
    xdg.writeExecutable(executable);
    LaunchServices::registerBundle(bundle);

    const auto handler = SchemeHandler::find("corvella");
    ASSERT_TRUE(handler);
    const std::string url = LauncherUrl::make("show", {{"x", "1"}});
    // The path passes through two independent pieces of code, the registry's writer and the
    // launcher's reader. An error made in only one of them shows as a different path, or as more
    // than two arguments.
    EXPECT_EQ(handler->commandFor(url),
              std::vector<std::string>({QFile::encodeName(executable).toStdString(), url}));
}

// These folder names contain the characters that Exec treats specially. In "%U %u.app" the percent
// signs belong to the path: unless they are written doubled, the reader takes them for field codes
// and puts the URL or nothing in their place. Quotes, "$", backticks and backslashes each need
// escaping inside a quoted argument.
INSTANTIATE_TEST_SUITE_P(LauncherCoreTest, RegisteredBundle,
                         ::testing::Values(RoundTripCase{"Spaces", "My Apps/Cor vella.app"},
                                           RoundTripCase{"Quotes", "Joe's \"Apps\"/C.app"},
                                           RoundTripCase{"Percent", "100% Done/%U %u.app"},
                                           RoundTripCase{"ShellCharacters",
                                                         "$x `y` a\\b&c;#/C.app"},
                                           RoundTripCase{"NonAscii", "Übersicht ñ.app"}),
                         [](const auto& testCase) { return caseName(testCase.param.name); });

// Info.plist files read from disk: only a regular file of at most 1 MiB is read.
struct InfoFileCase {
    const char* name;
    // Puts whatever the case needs at the path; the folder around it already exists. A plain
    // function pointer, so the lambdas in the table cannot capture.
    void (*make)(const QString& path);
    const char* groupID;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const InfoFileCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// A group's Info.plist padded with trailing whitespace to `size` bytes.
void writePadded(const QString& path, qsizetype size) {
    const QByteArray info = xmlPlist("<key>CVGroupID</key><string>3fa85f64</string>");
    // Whitespace after the root element is allowed in XML, so padding changes the size and nothing
    // else. A size below that of the document gives no padding, and the file is then longer than
    // asked for.
    writeAll(path, info + QByteArray(size - info.size(), ' '));
}

class InfoPlistFile : public ::testing::TestWithParam<InfoFileCase> {};

TEST_P(InfoPlistFile, ReadsOnlyRegularFilesUpToTheLimit) {
    TempHome home;
    const QString path = home.file(QStringLiteral("Video.app/Contents/Info.plist"));
    // Only the folder is made. The file itself is left to the case, so "Missing" can do nothing
    // and "Folder" can put a directory in its place.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Video.app/Contents"))));
    GetParam().make(path);
    EventLoop loop;
    const LauncherDelegate delegate(BundleInfo::read(QFile::encodeName(path).toStdString()), loop);
    // An unread file and a file without a group look the same here. The files past the limit and
    // at the limit hold the same property list, so only the size can explain the difference.
    EXPECT_EQ(delegate.groupID(), GetParam().groupID);
}

INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, InfoPlistFile,
    ::testing::Values(InfoFileCase{"AtTheLimit",
                                   [](const QString& path) { writePadded(path, 1024 * 1024); },
                                   "3fa85f64"},
                      InfoFileCase{"PastTheLimit",
                                   [](const QString& path) { writePadded(path, 1024 * 1024 + 1); },
                                   ""},
                      InfoFileCase{"LinkToAGroupsInfo",
                                   [](const QString& path) {
                                       // The document alone is longer than 100 bytes, so this file
                                       // gets no padding. The case is about the link: it is
                                       // followed, and what it leads to has to be a regular file.
                                       writePadded(path + QStringLiteral(".real"), 100);
                                       QFile::link(path + QStringLiteral(".real"), path);
                                   },
                                   "3fa85f64"},
                      InfoFileCase{"Folder", [](const QString& path) { QDir().mkpath(path); }, ""},
                      InfoFileCase{"Missing", [](const QString&) {}, ""}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

// Where the hand-over socket goes. Before each case XDG_RUNTIME_DIR names a folder of this user
// with mode 0700, and our folder in the temporary folder does not exist. Folders "of another
// user" belong to uid 65534.
enum class Place { Runtime, OwnFolder, Nowhere };
struct FolderCase {
    const char* name;
    // Given the runtime folder and our folder in the temporary folder; false when this machine
    // cannot set the case up (changing a folder's owner needs root).
    bool (*prepare)(const QString& runtime, const QString& own);
    // The folder the socket is expected in: the runtime folder, our own in the temporary folder,
    // or none.
    Place place;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const FolderCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// chmod sets the mode exactly, without the umask, so the permissions under test are really there.
bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
// Changes user and group and acts on a link itself, not on its target. Fails without root, and the
// case is then skipped.
bool giveToAnotherUser(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}
// QDir's mkpath makes folders with the umask applied, so the mode is set in a second step.
bool makeFolder(const QString& path, mode_t mode) {
    return QDir().mkpath(path) && setMode(path, mode);
}
// Returns true so that it can stand in the "&&" chains of the cases.
bool unsetRuntime() {
    qunsetenv("XDG_RUNTIME_DIR");
    return true;
}

class SocketFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SocketFolder, OnlyAPrivateFolderHoldsTheSocket) {
    XdgSandbox xdg;
    const QString runtime = xdg.file(QStringLiteral("run"));
    const QString temporary = xdg.file(QStringLiteral("tmp"));
    ASSERT_TRUE(makeFolder(runtime, 0700));
    // World-writable with the sticky bit, like the usual /tmp. The mode of this outer folder is
    // therefore no reason to refuse our own folder inside it.
    ASSERT_TRUE(makeFolder(temporary, 01777));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const std::optional<QByteArray> savedTemporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // Written out here and not asked of the code under test, so a change of the folder's name
    // there fails the cases that expect it.
    const QString own = temporary + QStringLiteral("/corvella-") + QString::number(::geteuid());

    // Runs with both variables already pointing into the sandbox, so a case can still unset one of
    // them.
    const bool prepared = GetParam().prepare(runtime, own);
    const QString socket =
        prepared ? DockEvents::socketPath(xdg.file(QStringLiteral("Video.app"))) : QString();
    // TMPDIR is put back before the first check that can leave the test early: a skip or a failed
    // ASSERT below returns at once and would otherwise pass the sandbox's folder on to later
    // tests.
    if (savedTemporary)
        qputenv("TMPDIR", *savedTemporary);
    else
        qunsetenv("TMPDIR");
    if (!prepared)
        GTEST_SKIP() << "changing a folder's owner needs root";

    const QString name = QFileInfo(socket).fileName();
    // The prefix is 18 characters and is followed by 16 more, whatever the length of the bundle's
    // path, which keeps the socket's path short enough for its address. An empty path is let
    // through here and judged in the switch.
    EXPECT_TRUE(socket.isEmpty() ||
                (name.startsWith(QLatin1String("corvella-launcher-")) && name.size() == 18 + 16))
        << socket.toStdString();
    switch (GetParam().place) {
    case Place::Runtime:
        EXPECT_EQ(QFileInfo(socket).path(), runtime);
        break;
    case Place::OwnFolder: {
        EXPECT_EQ(QFileInfo(socket).path(), own);
        struct stat status;
        // lstat looks at the name itself, so a link to a private folder would show as a link. The
        // comparison below takes the whole mode: a directory, 0700 and no further bits such as
        // sticky.
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &status), 0);
        EXPECT_EQ(status.st_mode, static_cast<mode_t>(S_IFDIR | 0700));
        EXPECT_EQ(status.st_uid, ::geteuid());
        break;
    }
    case Place::Nowhere:
        // No socket is better than one in a folder others can reach: there is no third place to
        // try.
        EXPECT_EQ(socket, QString());
        break;
    }
}

// A runtime folder that is not private is passed over for our own folder, but our own is the last
// resort. If that one exists with another mode, owner or type it is refused and not repaired,
// since whoever made it may hold it open. 0750 already fails, although the group cannot write.
INSTANTIATE_TEST_SUITE_P(
    LauncherCoreTest, SocketFolder,
    ::testing::Values(
        FolderCase{"PrivateRuntimeFolder", [](const QString&, const QString&) { return true; },
                   Place::Runtime},
        FolderCase{"RuntimeFolderOpenToGroup",
                   [](const QString& runtime, const QString&) { return setMode(runtime, 0750); },
                   Place::OwnFolder},
        FolderCase{
            "RuntimeFolderOfAnotherUser",
            [](const QString& runtime, const QString&) { return giveToAnotherUser(runtime); },
            Place::OwnFolder},
        FolderCase{"RuntimeFolderIsALink",
                   [](const QString& runtime, const QString&) {
                       // The real folder keeps its mode of 0700 and its owner, so only the link in
                       // front of it can be the reason for passing it over.
                       return QFile::rename(runtime, runtime + QStringLiteral(".real")) &&
                              QFile::link(runtime + QStringLiteral(".real"), runtime);
                   },
                   Place::OwnFolder},
        FolderCase{"NoRuntimeFolder", [](const QString&, const QString&) { return unsetRuntime(); },
                   Place::OwnFolder},
        FolderCase{"OwnFolderMadeBefore",
                   [](const QString&, const QString& own) {
                       return unsetRuntime() && makeFolder(own, 0700);
                   },
                   Place::OwnFolder},
        FolderCase{"OwnFolderWorldWritable",
                   [](const QString&, const QString& own) {
                       return unsetRuntime() && makeFolder(own, 0777);
                   },
                   Place::Nowhere},
        FolderCase{"OwnFolderOpenToGroup",
                   [](const QString&, const QString& own) {
                       return unsetRuntime() && makeFolder(own, 0750);
                   },
                   Place::Nowhere},
        FolderCase{"OwnFolderOfAnotherUser",
                   [](const QString&, const QString& own) {
                       // The owner is changed last, and the mode stays 0700, so the owner alone
                       // decides this case. Without root the last step returns false and the test
                       // is skipped.
                       return unsetRuntime() && makeFolder(own, 0700) && giveToAnotherUser(own);
                   },
                   Place::Nowhere},
        FolderCase{"OwnFolderIsALink",
                   [](const QString& runtime, const QString& own) {
                       // The link's target is a private folder of this user, which would be
                       // accepted under its own name.
                       return unsetRuntime() && QFile::link(runtime, own);
                   },
                   Place::Nowhere},
        FolderCase{"OwnFolderIsAFile",
                   [](const QString&, const QString& own) {
                       writeAll(own, "");
                       return unsetRuntime();
                   },
                   Place::Nowhere}),
    [](const auto& testCase) { return caseName(testCase.param.name); });

} // namespace

namespace {

// The files opened in the folders watched, by name, as inotify reports them.
std::set<std::string> openedFiles(int watcher) {
    std::set<std::string> names;
    // The events are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(watcher, buffer, sizeof buffer);
        // The end is reached when no event is left and the read fails instead of waiting. That
        // needs a watcher opened with IN_NONBLOCK; a blocking one would hang here.
        if (count <= 0)
            return names;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // An event about the watched folder itself carries no name and has a length of 0, so
            // it is left out.
            if (event->len > 0)
                names.insert(event->name);
            // Events vary in size: the fixed header, then a name padded with NUL bytes, which len
            // includes. Stepping by the header alone would land inside a name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// A click while the main program runs goes to its socket without the scheme's handler being
// looked up: neither mimeapps.list nor the handler's entry is opened. Without the program both
// are, and the handler is started.
class SocketFirst : public ::testing::TestWithParam<bool> {};

TEST_P(SocketFirst, HandlerIsLookedUpOnlyWithoutTheProgram) {
    const bool programRuns = GetParam();
    XdgSandbox xdg;
    const std::optional<QByteArray> savedDisplay =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    // Without a display there is no pointer to ask, and the click is expected to carry x=0 and
    // y=0. DISPLAY is remembered above and set again before the checks on the outcome.
    qunsetenv("DISPLAY");
    // The script leaves a file beside itself, bin/a.started, which is how the test learns that the
    // handler ran.
    writeAll(xdg.file(QStringLiteral("bin/a")), "#!/bin/sh\ntouch \"$0.started\"\n");
    QFile::setPermissions(xdg.file(QStringLiteral("bin/a")),
                          QFile::permissions(xdg.file(QStringLiteral("bin/a"))) | QFile::ExeOwner);
    writeAll(xdg.mimeapps(), "[Default Applications]\nx-scheme-handler/corvella=rec.desktop\n");
    writeAll(xdg.entry(QStringLiteral("rec.desktop")),
             xdg.expand("[Desktop Entry]\nType=Application\nName=R\nExec=HOME/bin/a %u\n"));

    InstanceChannel channel;
    QStringList received;
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&](const QString& url) { received.append(url); });
    // The channel exists in both runs but listens in only one. In the other there is no socket,
    // and the launcher has to fall back to the handler.
    if (programRuns) {
        ASSERT_TRUE(channel.listen());
    }
    // The watcher starts only after the list and the entry are written, so the opens made by the
    // test's own writing are not counted. IN_NONBLOCK is what lets openedFiles finish.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    for (const QString& folder : {QFileInfo(xdg.mimeapps()).path(),
                                  QFileInfo(xdg.entry(QStringLiteral("rec.desktop"))).path()})
        ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_OPEN), 0);

    // The click, on another thread while this one serves the program's socket.
    std::atomic<bool> finished = false;
    std::thread click([&] {
        EventLoop loop;
        // Only a group is given, so the action is the default "show", which the expected URL
        // carries.
        LauncherDelegate delegate({{"CVGroupID", "3fa85f64"}}, loop);
        delegate.applicationDidFinishLaunching(true);
        finished = true;
    });
    serveUntil([&] { return finished.load(); });
    // Joined before the events are read, so everything the click opened is already in the queue
    // and a late open cannot be missed.
    click.join();
    const std::set<std::string> opened = openedFiles(watcher);
    ::close(watcher);
    if (savedDisplay)
        qputenv("DISPLAY", *savedDisplay);

    if (programRuns) {
        EXPECT_EQ(received, QStringList(QStringLiteral("corvella://show?x=0&y=0&group=3fa85f64")));
        // An empty set is the point of this run: receiving the URL alone would not show that the
        // handler lookup was skipped.
        EXPECT_EQ(opened, std::set<std::string>());
    } else {
        EXPECT_EQ(received, QStringList());
        EXPECT_EQ(opened, std::set<std::string>({"mimeapps.list", "rec.desktop"}));
        // The handler is a process of its own and may write its file after the click has returned.
        // The loop looks every 10 ms for at most 5 seconds, and the check after it decides, so a
        // slow machine only takes longer.
        QDeadlineTimer deadline(5000);
        while (!QFile::exists(xdg.file(QStringLiteral("bin/a.started"))) && !deadline.hasExpired())
            QThread::msleep(10);
        EXPECT_TRUE(QFile::exists(xdg.file(QStringLiteral("bin/a.started"))));
    }
}

INSTANTIATE_TEST_SUITE_P(LauncherCoreTest, SocketFirst, ::testing::Values(true, false),
                         [](const auto& testCase) {
                             return std::string(testCase.param ? "ProgramRuns" : "NoProgram");
                         });

} // namespace
