/*
 * Checks how LaunchServices turns application bundles into XDG desktop entries and scheme defaults
 * in mimeapps.list, and how it reads them back. The tests share one path: make an XdgSandbox,
 * build a bundle on disk, call registerBundle, then compare the resulting files byte for byte or
 * ask handlerForScheme for the command; several go on to unregisterBundle. Expected texts write
 * HOME for the sandbox's folder, and xdg.expand fills it in before the comparison. Each test has a
 * sandbox of its own, so the cases can reuse bundle names and identifiers. The parameterized
 * suites keep their inputs and expected bytes in small case structs, and one test body runs for
 * every case.
 */
#include "platform/LaunchServices.h"

#include "launcher/XdgSandbox.h"
#include "support/TempHome.h"
#include "support/WriteWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "launcher/Printers.h"

#include <gtest/gtest.h>

namespace {

// A bundle with an Info.plist and its executable; the Info.plist's dictionary body is given.
QString makeBundle(const XdgSandbox& xdg, const QString& relativePath, const QByteArray& dictBody,
                   const QString& executable = QStringLiteral("Corvella")) {
    const QString bundle = xdg.file(relativePath);
    // The body goes into the XML as it is, so a caller must pass well-formed plist markup; a bare
    // & or < in it would break the file.
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                 dictBody + "</dict></plist>\n");
    // This name is independent of CFBundleExecutable in the body. A caller whose plist names
    // another program must pass the same name here, or the plist points at a file that does not
    // exist.
    xdg.writeExecutable(bundle + QStringLiteral("/Contents/MacOS/") + executable);
    return bundle;
}

// Gives the plist body of a bundle that claims one scheme. The identifier becomes the entry's file
// name and the scheme its MimeType and its key in mimeapps.list. The executable is fixed to the
// name makeBundle uses by default, so the two fit together without a third argument.
QByteArray schemeBundleInfo(const QByteArray& identifier, const QByteArray& scheme) {
    return "<key>CFBundleIdentifier</key><string>" + identifier +
           "</string><key>CFBundleExecutable</key><string>Corvella</string>"
           "<key>CFBundleName</key><string>Corvella</string>"
           "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLName</key><string>x</string>"
           "<key>CFBundleURLSchemes</key><array><string>" +
           scheme + "</string></array></dict></array>";
}

const QByteArray kCorvellaInfo = schemeBundleInfo("com.qorm.corvella", "corvella");

TEST(LaunchServicesTest, RegisterWritesEntryAndDefaultThatHandlerFinds) {
    XdgSandbox xdg;
    const QString bundle = makeBundle(xdg, QStringLiteral("Apps/Corvella.app"), kCorvellaInfo);
    // The trailing slash is deliberate: the Exec and X-Corvella-Bundle values expected below have
    // neither a double slash nor one at the end.
    LaunchServices::registerBundle(bundle + QStringLiteral("/"));

    // The whole file is compared, so the order of the keys counts too. NoDisplay is there because
    // the plist has no CVDesktopComment.
    EXPECT_EQ(readAll(xdg.entry(QStringLiteral("com.qorm.corvella.desktop"))),
              xdg.expand("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Corvella\n"
                         "NoDisplay=true\n"
                         "Exec=HOME/Apps/Corvella.app/Contents/MacOS/Corvella %U\n"
                         "X-Corvella-Bundle=HOME/Apps/Corvella.app\n"
                         "MimeType=x-scheme-handler/corvella;\n"));
    EXPECT_EQ(readAll(xdg.mimeapps()),
              "[Default Applications]\nx-scheme-handler/corvella=com.qorm.corvella.desktop\n");
    // The field code comes back unexpanded, as an argument of its own after the program's path.
    EXPECT_EQ(
        LaunchServices::handlerForScheme(QStringLiteral("corvella")),
        QStringList({bundle + QStringLiteral("/Contents/MacOS/Corvella"), QStringLiteral("%U")}));
    // A scheme without a default gives nullopt, not an empty list.
    EXPECT_EQ(LaunchServices::handlerForScheme(QStringLiteral("https")), std::nullopt);
}

TEST(LaunchServicesTest, HandlerOfDeletedBundleIsNone) {
    XdgSandbox xdg;
    const QString bundle = makeBundle(xdg, QStringLiteral("Corvella.app"), kCorvellaInfo);
    LaunchServices::registerBundle(bundle);
    // Without this check the nullopt below could also mean that registering had failed.
    ASSERT_TRUE(LaunchServices::handlerForScheme(QStringLiteral("corvella")));
    // Only the bundle goes. Nothing unregisters it, so the lookup below must notice by itself that
    // the program is gone.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    EXPECT_EQ(LaunchServices::handlerForScheme(QStringLiteral("corvella")), std::nullopt);
}

TEST(LaunchServicesTest, UnregisterLeavesOtherBundlesAlone) {
    XdgSandbox xdg;
    const QString first = makeBundle(xdg, QStringLiteral("First.app"),
                                     schemeBundleInfo("com.example.first", "corvella"));
    // The two bundles differ in both identifier and scheme, so each has an entry file and a
    // default line of its own, and what is left afterwards can be told apart.
    const QString second = makeBundle(xdg, QStringLiteral("Second.app"),
                                      schemeBundleInfo("com.example.second", "other"));
    LaunchServices::registerBundle(first);
    LaunchServices::registerBundle(second);
    LaunchServices::unregisterBundle(first);

    EXPECT_FALSE(QFile::exists(xdg.entry(QStringLiteral("com.example.first.desktop"))));
    EXPECT_TRUE(QFile::exists(xdg.entry(QStringLiteral("com.example.second.desktop"))));
    // The line of the first bundle is gone completely, not left with an empty value, while the
    // group header and the other line stay.
    EXPECT_EQ(readAll(xdg.mimeapps()),
              "[Default Applications]\nx-scheme-handler/other=com.example.second.desktop\n");
    EXPECT_EQ(LaunchServices::handlerForScheme(QStringLiteral("corvella")), std::nullopt);
}

// What registering and then unregistering the bundle does to an existing mimeapps.list.
struct MimeappsCase {
    // Also used as the suffix of the test's name, so it must be unique within the suite and made
    // of letters and digits only, as GoogleTest demands.
    const char* name;
    // nullopt means that there is no file at all; an empty array would create an empty file
    // instead.
    std::optional<QByteArray> before;
    QByteArray afterRegister;
    // This need not equal the text before. Defaults that registering replaced are not brought
    // back, and a group header that it added stays.
    QByteArray afterUnregister;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const MimeappsCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// An empty fixture of its own ties the cases to this one test; GoogleTest runs each instantiated
// case through every TEST_P of the same fixture.
class MimeappsEdit : public ::testing::TestWithParam<MimeappsCase> {};

TEST_P(MimeappsEdit, KeepsEveryOtherLine) {
    XdgSandbox xdg;
    // The file must be in place before the first registration, since the edit starts from what it
    // finds there.
    if (GetParam().before)
        writeAll(xdg.mimeapps(), *GetParam().before);
    const QString bundle = makeBundle(xdg, QStringLiteral("Corvella.app"), kCorvellaInfo);

    LaunchServices::registerBundle(bundle);
    LaunchServices::registerBundle(bundle); // a refresh changes nothing more
    // Compared only after the second call, so a line or group added twice would show up here.
    EXPECT_EQ(readAll(xdg.mimeapps()), GetParam().afterRegister);

    LaunchServices::unregisterBundle(bundle);
    EXPECT_EQ(readAll(xdg.mimeapps()), GetParam().afterUnregister);
    EXPECT_FALSE(QFile::exists(xdg.entry(QStringLiteral("com.qorm.corvella.desktop"))));
}

// Registering replaces the first matching key in its place and drops later duplicates:
// old.desktop;other.desktop; and shadowed.desktop become one line. A new key goes to the end of
// its group, before any blank line or next header. Unregistering takes the entry out of other keys
// of that group too, so com.qorm.corvella.desktop;keep.desktop; becomes keep.desktop;, but leaves
// Added Associations alone. Added lines take the file's line ending, and a missing final newline
// stays missing. The literal is split after \xe9 because the d of diteur would otherwise be read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    LaunchServicesTest, MimeappsEdit,
    ::testing::Values(
        MimeappsCase{"NoFile", std::nullopt,
                     "[Default Applications]\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop\n",
                     "[Default Applications]\n"},
        MimeappsCase{"OtherGroupsOnly", "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
                     "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                     "[Default Applications]\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop\n",
                     "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                     "[Default Applications]\n"},
        MimeappsCase{"ExistingDefaults",
                     "[Default Applications]\n"
                     "# browser\n"
                     "text/html = firefox.desktop\n"
                     "x-scheme-handler/corvella=old.desktop;other.desktop;\n"
                     "x-scheme-handler/corvella=shadowed.desktop\n"
                     "\n"
                     "[Removed Associations]\n"
                     "image/png=gimp.desktop;\n",
                     "[Default Applications]\n"
                     "# browser\n"
                     "text/html = firefox.desktop\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop\n"
                     "\n"
                     "[Removed Associations]\n"
                     "image/png=gimp.desktop;\n",
                     "[Default Applications]\n"
                     "# browser\n"
                     "text/html = firefox.desktop\n"
                     "\n"
                     "[Removed Associations]\n"
                     "image/png=gimp.desktop;\n"},
        MimeappsCase{"OtherDefaultNamingIt",
                     "[Default Applications]\n"
                     "x-scheme-handler/other=com.qorm.corvella.desktop;keep.desktop;\n"
                     "[Added Associations]\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop;\n",
                     "[Default Applications]\n"
                     "x-scheme-handler/other=com.qorm.corvella.desktop;keep.desktop;\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop\n"
                     "[Added Associations]\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop;\n",
                     "[Default Applications]\n"
                     "x-scheme-handler/other=keep.desktop;\n"
                     "[Added Associations]\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop;\n"},
        // Other programs' bytes (Latin-1, invalid UTF-8) and line endings stay as they are on
        // every line we do not change.
        MimeappsCase{"CrlfAndOtherEncodings",
                     "# caf\xe9 \xff\xfe\r\n"
                     "[Added Associations]\r\n"
                     "text/plain=\xe9"
                     "diteur.desktop;\r\n"
                     "\r\n"
                     "[Default Applications]\r\n"
                     "text/html = caf\xe9.desktop ; \r\n"
                     "x-scheme-handler/corvella=old.desktop\r\n"
                     "image/png=gimp.desktop;\n"
                     "\tx-scheme-handler/other=com.qorm.corvella.desktop;keep\xe9.desktop\r\n",
                     "# caf\xe9 \xff\xfe\r\n"
                     "[Added Associations]\r\n"
                     "text/plain=\xe9"
                     "diteur.desktop;\r\n"
                     "\r\n"
                     "[Default Applications]\r\n"
                     "text/html = caf\xe9.desktop ; \r\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop\r\n"
                     "image/png=gimp.desktop;\n"
                     "\tx-scheme-handler/other=com.qorm.corvella.desktop;keep\xe9.desktop\r\n",
                     "# caf\xe9 \xff\xfe\r\n"
                     "[Added Associations]\r\n"
                     "text/plain=\xe9"
                     "diteur.desktop;\r\n"
                     "\r\n"
                     "[Default Applications]\r\n"
                     "text/html = caf\xe9.desktop ; \r\n"
                     "image/png=gimp.desktop;\n"
                     "x-scheme-handler/other=keep\xe9.desktop\r\n"},
        MimeappsCase{"NoFinalNewline", "[Default Applications]\ntext/html=firefox.desktop",
                     "[Default Applications]\ntext/html=firefox.desktop\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop",
                     "[Default Applications]\ntext/html=firefox.desktop"},
        MimeappsCase{"NewGroupInCrlfFileWithoutFinalNewline",
                     "[Added Associations]\r\ntext/plain=gedit.desktop;",
                     "[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n"
                     "[Default Applications]\r\n"
                     "x-scheme-handler/corvella=com.qorm.corvella.desktop",
                     "[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n"
                     "[Default Applications]"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LaunchServicesTest, FileThatAlreadySaysItIsNotRewritten) {
    XdgSandbox xdg;
    // Means the same as what registering would write, but with spaces around the equals sign, a
    // closing semicolon, CRLF endings and a Latin-1 byte. Comparing raw lines instead of parsed
    // values would see a difference and rewrite the file.
    const QByteArray before = "[Default Applications]\r\n"
                              "x-scheme-handler/corvella = com.qorm.corvella.desktop;\r\n"
                              "text/html=caf\xe9.desktop";
    writeAll(xdg.mimeapps(), before);
    const QString bundle = makeBundle(xdg, QStringLiteral("Corvella.app"), kCorvellaInfo);
    // Set up after the test's own write, so that only writes made by registerBundle are counted.
    WriteWatch writes(xdg.mimeapps());

    LaunchServices::registerBundle(bundle);
    // The count catches a rewrite with identical bytes, which the content check below cannot see.
    EXPECT_EQ(writes.takeCount(), 0);
    EXPECT_EQ(readAll(xdg.mimeapps()), before);
    EXPECT_TRUE(LaunchServices::handlerForScheme(QStringLiteral("corvella")));
}

TEST(LaunchServicesTest, AFifoInPlaceOfMimeappsNeverBlocksAndIsLeftAlone) {
    XdgSandbox xdg;
    // mkfifo does not create missing parent folders, so the folder of mimeapps.list must exist
    // first.
    QDir().mkpath(QFileInfo(xdg.mimeapps()).absolutePath());
    // Stops the test if the FIFO cannot be made, because the checks below mean nothing without it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(xdg.mimeapps()).constData(), 0600), 0);
    const QString bundle = makeBundle(xdg, QStringLiteral("Corvella.app"), kCorvellaInfo);
    LaunchServices::registerBundle(bundle); // would wait for a writer for ever if opened
    EXPECT_FALSE(LaunchServices::handlerForScheme(QStringLiteral("corvella")));
    // Existing while not being a regular file shows that the FIFO was neither deleted nor replaced
    // by a newly written file.
    EXPECT_TRUE(QFileInfo(xdg.mimeapps()).exists());
    EXPECT_FALSE(QFileInfo(xdg.mimeapps()).isFile());
}

TEST(LaunchServicesTest, NameInsideAQuotedArgumentIsQuotedForTheShell) {
    XdgSandbox xdg;
    // The entry is written by hand here, without a bundle, so the program it names has to be
    // created separately.
    xdg.writeExecutable(xdg.file(QStringLiteral("bin/a")));
    writeAll(xdg.mimeapps(), "[Default Applications]\nx-scheme-handler/corvella=a.desktop\n");
    writeAll(xdg.entry(QStringLiteral("a.desktop")),
             xdg.expand("[Desktop Entry]\nType=Application\nName=Joe's & Co\n"
                        "Exec=HOME/bin/a -c \"run --name=%c\" --title=%c %u\n"));
    // The name Joe's & Co replaces %c in two ways. Inside the double-quoted argument, which is a
    // command line for a shell, it gets single quotes, and its apostrophe becomes '\'' (close,
    // escaped quote, reopen). In the unquoted --title=%c it goes in plain, since no shell reads
    // that argument again, and it stays one argument despite its spaces.
    EXPECT_EQ(LaunchServices::handlerForScheme(QStringLiteral("corvella")),
              QStringList({xdg.file(QStringLiteral("bin/a")), QStringLiteral("-c"),
                           QStringLiteral("run --name='Joe'\\''s & Co'"),
                           QStringLiteral("--title=Joe's & Co"), QStringLiteral("%u")}));
}

// Bundle folders whose names need the Exec quoting, with the Exec line they must give.
struct QuotingCase {
    const char* name;
    // UTF-8 and relative to the sandbox's home; it may contain a slash, which makes nested
    // folders.
    const char* folder;
    // The text as it stands in the file, with HOME for the sandbox. Two layers of escaping lie on
    // top of each other: the quoting of Exec arguments, then the escaping of backslashes in any
    // string value. The C++ literal adds a third.
    const char* execLine;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const QuotingCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ExecQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(ExecQuoting, BundlePathSurvives) {
    XdgSandbox xdg;
    const QString bundle = makeBundle(xdg, QString::fromUtf8(GetParam().folder), kCorvellaInfo);
    LaunchServices::registerBundle(bundle);

    const QByteArray entry = readAll(xdg.entry(QStringLiteral("com.qorm.corvella.desktop")));
    // The newlines on both sides make this match a whole line, not just a part of a longer one.
    EXPECT_TRUE(entry.contains("\n" + xdg.expand(GetParam().execLine) + "\n")) << entry.data();
    // The round trip: reading the Exec line back must undo both layers and the doubled percent
    // signs, and give the folder's real path.
    EXPECT_EQ(
        LaunchServices::handlerForScheme(QStringLiteral("corvella")),
        QStringList({bundle + QStringLiteral("/Contents/MacOS/Corvella"), QStringLiteral("%U")}));
}

INSTANTIATE_TEST_SUITE_P(
    LaunchServicesTest, ExecQuoting,
    ::testing::Values(
        QuotingCase{"Spaces", "My Apps/Cor vella.app",
                    "Exec=\"HOME/My Apps/Cor vella.app/Contents/MacOS/Corvella\" %U"},
        QuotingCase{"Quotes", "Joe's \"Apps\"/C.app",
                    "Exec=\"HOME/Joe's \\\\\"Apps\\\\\"/C.app/Contents/MacOS/Corvella\" %U"},
        QuotingCase{"Percent", "100%/%U.app", "Exec=HOME/100%%/%%U.app/Contents/MacOS/Corvella %U"},
        QuotingCase{"PercentAndSpace", "100% Done/%U.app",
                    "Exec=\"HOME/100%% Done/%%U.app/Contents/MacOS/Corvella\" %U"},
        QuotingCase{
            "ShellCharacters", "$x `y` a\\b&c;#/C.app",
            "Exec=\"HOME/\\\\$x \\\\`y\\\\` a\\\\\\\\b&c;#/C.app/Contents/MacOS/Corvella\" %U"},
        QuotingCase{"NonAscii", "Übersicht ñ.app",
                    "Exec=\"HOME/Übersicht ñ.app/Contents/MacOS/Corvella\" %U"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Bundles that cannot be registered leave no trace.
struct RejectCase {
    const char* name;
    // The plist's dictionary body; empty stands for a bundle without an Info.plist.
    QByteArray info;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const RejectCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class RegisterRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RegisterRejects, WritesNothing) {
    XdgSandbox xdg;
    const QString bundle = makeBundle(xdg, QStringLiteral("Bad.app"), GetParam().info);
    // makeBundle writes a plist even for an empty body, so the file has to be removed to get the
    // case where it is missing.
    if (GetParam().info.isEmpty())
        QFile::remove(bundle + QStringLiteral("/Contents/Info.plist"));
    LaunchServices::registerBundle(bundle);
    // An empty name gives the folder of the entries itself. The check holds both when that folder
    // is empty and when it was never created.
    EXPECT_TRUE(QDir(xdg.entry(QString())).isEmpty());
    EXPECT_FALSE(QFile::exists(xdg.mimeapps()));
}

// Programs are looked up in Contents/MacOS, so ../../../evil climbs over MacOS, Contents and
// Bad.app to a path beside the bundle. The identifier becomes a file name, so ../x would put the
// entry outside its folder.
INSTANTIATE_TEST_SUITE_P(
    LaunchServicesTest, RegisterRejects,
    ::testing::Values(
        RejectCase{"NoInfoPlist", {}},
        RejectCase{"NoIdentifier", "<key>CFBundleExecutable</key><string>Corvella</string>"},
        RejectCase{"NoExecutable", "<key>CFBundleIdentifier</key><string>a.b</string>"},
        RejectCase{"ExecutableOutsideBundle",
                   "<key>CFBundleIdentifier</key><string>a.b</string>"
                   "<key>CFBundleExecutable</key><string>../../../evil</string>"},
        RejectCase{"IdentifierWithSlash",
                   "<key>CFBundleIdentifier</key><string>../x</string>"
                   "<key>CFBundleExecutable</key><string>Corvella</string>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Bundles that are apps of the desktop (a CVDesktopComment in their Info.plist), with the
// picture files in their Contents/Resources and the entry they must get.
struct DesktopAppCase {
    const char* name;
    // UTF-8, relative to the sandbox's home.
    const char* folder;
    QByteArray info;
    // File names only; the test creates them inside the bundle. Empty means that no picture
    // exists.
    QStringList pictures;
    // The complete expected entry file, with HOME for the sandbox's folder.
    QByteArray entry;
};
// Printed as its name, in failure messages and in the test names CTest shows.
void PrintTo(const DesktopAppCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Gives the plist body of a launcher bundle. It has CVDesktopComment and no CFBundleURLTypes, so
// its entry is shown and claims no scheme. The name serves as both bundle name and display name.
// All texts go into the XML unescaped, so they must not contain & or <.
QByteArray launcherInfo(const QByteArray& name, const QByteArray& comment,
                        const QByteArray& iconFile,
                        const QByteArray& category = "public.app-category.utilities") {
    return "<key>CFBundleIdentifier</key><string>com.qorm.corvella.group.1a2b3c4d</string>"
           "<key>CFBundleExecutable</key><string>CorvellaLauncher</string>"
           "<key>CFBundleName</key><string>" +
           name + "</string><key>CFBundleDisplayName</key><string>" + name +
           "</string><key>CFBundleIconFile</key><string>" + iconFile +
           "</string><key>CVDesktopComment</key><string>" + comment +
           "</string><key>LSApplicationCategoryType</key><string>" + category + "</string>";
}

class DesktopApp : public ::testing::TestWithParam<DesktopAppCase> {};

TEST_P(DesktopApp, IsListedAndStartedAsTheDockStartsIt) {
    XdgSandbox xdg;
    // The executable's name must match the CFBundleExecutable that launcherInfo writes, not
    // makeBundle's default.
    const QString bundle = makeBundle(xdg, QString::fromUtf8(GetParam().folder), GetParam().info,
                                      QStringLiteral("CorvellaLauncher"));
    // The pictures must exist before registering, because the Icon line is written only when the
    // matching file is found. Their content is a dummy.
    for (const QString& picture : GetParam().pictures)
        writeAll(bundle + QStringLiteral("/Contents/Resources/") + picture, "png");
    LaunchServices::registerBundle(bundle);
    EXPECT_EQ(readAll(xdg.entry(QStringLiteral("com.qorm.corvella.group.1a2b3c4d.desktop"))),
              xdg.expand(GetParam().entry));
    // It claims no scheme.
    EXPECT_FALSE(QFile::exists(xdg.mimeapps()));

    LaunchServices::unregisterBundle(bundle);
    // The only entry in this sandbox was the bundle's own, so the folder must be empty again.
    EXPECT_TRUE(QDir(xdg.entry(QString())).isEmpty());
}

// Name, Comment, Icon and Path get only the string escaping, so a\b becomes a\\b and %U stays as
// it is; in Exec the same text becomes a\\\\b and %%U. Icon-1 and Icon-1.icns both lead to
// Icon-1.png. If that picture is missing, or the icon's path leaves the bundle, only the Icon line
// is dropped and the rest is still written. In the same way, a category with no counterpart only
// loses the Categories line.
INSTANTIATE_TEST_SUITE_P(
    LaunchServicesTest, DesktopApp,
    ::testing::Values(
        DesktopAppCase{"Group",
                       "Groups/Work.app",
                       launcherInfo("Work", "Open the group Work", "Icon-1"),
                       {QStringLiteral("Icon-1.png")},
                       "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Work\n"
                       "Comment=Open the group Work\n"
                       "Icon=HOME/Groups/Work.app/Contents/Resources/Icon-1.png\n"
                       "Exec=HOME/Groups/Work.app/Contents/MacOS/CorvellaLauncher %F\n"
                       "Path=HOME/Groups/Work.app\n"
                       "Categories=Utility;\n"
                       "X-Corvella-Bundle=HOME/Groups/Work.app\n"},
        DesktopAppCase{"NameOfAnyPrintableCharacters",
                       "Groups/★ a\\b; %U \"q\".app",
                       launcherInfo("★ a\\b; %U \"q\"", "Open the group a\\b; %U \"q\"", "Icon-1"),
                       {QStringLiteral("Icon-1.png")},
                       "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=★ a\\\\b; %U \"q\"\n"
                       "Comment=Open the group a\\\\b; %U \"q\"\n"
                       "Icon=HOME/Groups/★ a\\\\b; %U \"q\".app/Contents/Resources/Icon-1.png\n"
                       "Exec=\"HOME/Groups/★ a\\\\\\\\b; %%U \\\\\"q\\\\\".app/Contents/MacOS/"
                       "CorvellaLauncher\" %F\n"
                       "Path=HOME/Groups/★ a\\\\b; %U \"q\".app\n"
                       "Categories=Utility;\n"
                       "X-Corvella-Bundle=HOME/Groups/★ a\\\\b; %U \"q\".app\n"},
        DesktopAppCase{"IconFileNamedWithItsExtension",
                       "A.app",
                       launcherInfo("A", "c", "Icon-1.icns"),
                       {QStringLiteral("Icon-1.png")},
                       "[Desktop Entry]\nType=Application\nName=A\nComment=c\n"
                       "Icon=HOME/A.app/Contents/Resources/Icon-1.png\n"
                       "Exec=HOME/A.app/Contents/MacOS/CorvellaLauncher %F\n"
                       "Path=HOME/A.app\nCategories=Utility;\nX-Corvella-Bundle=HOME/A.app\n"},
        DesktopAppCase{"NoPictureBesideTheIcon",
                       "A.app",
                       launcherInfo("A", "c", "Icon-1"),
                       {QStringLiteral("Icon-2.png")},
                       "[Desktop Entry]\nType=Application\nName=A\nComment=c\n"
                       "Exec=HOME/A.app/Contents/MacOS/CorvellaLauncher %F\n"
                       "Path=HOME/A.app\nCategories=Utility;\nX-Corvella-Bundle=HOME/A.app\n"},
        DesktopAppCase{"IconFileLeadingOutOfTheBundle",
                       "A.app",
                       launcherInfo("A", "c", "../../../outside"),
                       {},
                       "[Desktop Entry]\nType=Application\nName=A\nComment=c\n"
                       "Exec=HOME/A.app/Contents/MacOS/CorvellaLauncher %F\n"
                       "Path=HOME/A.app\nCategories=Utility;\nX-Corvella-Bundle=HOME/A.app\n"},
        DesktopAppCase{"CategoryWithoutCounterpart",
                       "A.app",
                       launcherInfo("A", "c", "Icon-1", "public.app-category.weather"),
                       {QStringLiteral("Icon-1.png")},
                       "[Desktop Entry]\nType=Application\nName=A\nComment=c\n"
                       "Icon=HOME/A.app/Contents/Resources/Icon-1.png\n"
                       "Exec=HOME/A.app/Contents/MacOS/CorvellaLauncher %F\n"
                       "Path=HOME/A.app\nX-Corvella-Bundle=HOME/A.app\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(LaunchServicesTest, ASchemeHandlerStaysOutOfTheAppListWhateverItsIcon) {
    XdgSandbox xdg;
    // Adds an icon and a category to the scheme bundle but no CVDesktopComment, the key that
    // decides whether the app is listed.
    const QString bundle =
        makeBundle(xdg, QStringLiteral("Corvella.app"),
                   kCorvellaInfo + "<key>CFBundleIconFile</key><string>AppIcon</string>"
                                   "<key>LSApplicationCategoryType</key>"
                                   "<string>public.app-category.utilities</string>");
    // The picture really exists, so the missing Icon line below cannot be put down to a missing
    // file.
    writeAll(bundle + QStringLiteral("/Contents/Resources/AppIcon.png"), "png");
    LaunchServices::registerBundle(bundle);
    // Apart from the bundle's folder, this is the same entry as for a bundle without the two extra
    // keys: NoDisplay stays, and there is no Icon, Path or Categories line.
    EXPECT_EQ(readAll(xdg.entry(QStringLiteral("com.qorm.corvella.desktop"))),
              xdg.expand("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Corvella\n"
                         "NoDisplay=true\n"
                         "Exec=HOME/Corvella.app/Contents/MacOS/Corvella %U\n"
                         "X-Corvella-Bundle=HOME/Corvella.app\n"
                         "MimeType=x-scheme-handler/corvella;\n"));
}

} // namespace
