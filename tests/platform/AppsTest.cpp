// What counts as an app, desktop file ids, the names tiles show and the missing state.
#include "platform/Apps.h"

#include "platform/AppFixtures.h"
#include "platform/FileIcons.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Checks the Apps service against files made in temporary homes: what it takes for an app, how ids
// and names resolve, when an app counts as missing, and that bundles get the answers of Workspace
// and FileIcons. In the larger tables a case carries a function that builds its files; the test
// body calls it, then asks Apps and compares. Tests that depend on the locale or the data folders
// set them through ScopedEnvironment, which must live until the answer is in. The entry text here
// is the base to which cases append lines.
const QByteArray kApplication = "Type=Application\nName=Editor\nExec=/bin/true\n";

QString appsFolder(const TempHome& home) {
    return home.file(QStringLiteral("apps"));
}

// Writes the file again on each call, so calling it later would undo a change made to the entry.
QString editorEntry(const TempHome& home) {
    return writeEntry(appsFolder(home) + QStringLiteral("/Editor.desktop"), kApplication);
}

App bundle(const QString& path) {
    return App{App::Kind::Bundle, path};
}

// A sound entry of exactly `size` bytes: its lines, then a comment that fills it up.
QByteArray entryOfSize(qsizetype size) {
    // The text up to the # is 61 bytes. For 1048576 the filler is 1048576 - 61 - 1 = 1048514
    // bytes, and the newline brings the total to the exact size. The size must be at least 62.
    QByteArray bytes = "[Desktop Entry]\n" + kApplication + "#";
    bytes += QByteArray(size - bytes.size() - 1, 'x') + '\n';
    return bytes;
}

} // namespace

struct RecogniseCase {
    const char* name;
    // Makes what the case needs in the home and returns the path to ask for.
    std::function<QString(const TempHome&)> make;
    // The app expected; nothing when the path is no app.
    std::function<std::optional<App>(const TempHome&)> expected;
};

void PrintTo(const RecogniseCase& c, std::ostream* out) {
    *out << c.name;
}

class Recognise : public testing::TestWithParam<RecogniseCase> {
  protected:
    // Some cases move the process into the test's home, whose TempHome has been destroyed by the
    // time this runs. Without going back, later tests would inherit that folder as the base of
    // their relative paths.
    void TearDown() override { QDir::setCurrent(folder); }
    // Read while the fixture is constructed, before the case can change the folder.
    const QString folder = QDir::currentPath();
};

TEST_P(Recognise, GivesTheAppAsTheGroupsFileKeepsIt) {
    TempHome home;
    // Runs as a step of its own, since it creates the files and may change the current folder that
    // recognise() needs for a relative path.
    const QString path = GetParam().make(home);
    EXPECT_EQ(Apps::recognise(path), GetParam().expected(home));
}

const auto noApp = [](const TempHome&) { return std::optional<App>(); };
// Whichever way a case names the entry, relative, with dots or through a link, this absolute path
// must come back, so that one entry gives one App value.
const auto theEditor = [](const TempHome& home) {
    return std::optional(entryApp(appsFolder(home) + QStringLiteral("/Editor.desktop")));
};

// Entries have to pass checks of both name and content, while bundles are judged by their name:
// three of the four bundle cases create nothing on disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, Recognise,
    testing::Values(
        RecogniseCase{"EntryByAbsolutePath", editorEntry, theEditor},
        RecogniseCase{"EntryByRelativePath",
                      [](const TempHome& home) {
                          editorEntry(home);
                          // The path returned has no folder in it, so only the current directory
                          // can lead to the entry.
                          QDir::setCurrent(appsFolder(home));
                          return QStringLiteral("Editor.desktop");
                      },
                      theEditor},
        RecogniseCase{"RelativePathWithDotsIsCleaned",
                      [](const TempHome& home) {
                          editorEntry(home);
                          // The folder exists so that the dotted path is also valid to the file
                          // system, which looks up sub before it goes back with the two dots.
                          QDir().mkpath(home.file(QStringLiteral("apps/sub")));
                          QDir::setCurrent(home.path());
                          return QStringLiteral("apps/./sub/../Editor.desktop");
                      },
                      theEditor},
        RecogniseCase{"LinkToAnEntryIsResolved",
                      [](const TempHome& home) {
                          const QString link = home.file(QStringLiteral("Desktop/ed.desktop"));
                          QDir().mkpath(home.file(QStringLiteral("Desktop")));
                          EXPECT_TRUE(QFile::link(editorEntry(home), link));
                          return link;
                      },
                      theEditor},
        RecogniseCase{"LinkWithAnotherNameIsJudgedByItsTarget",
                      [](const TempHome& home) {
                          // The link has no .desktop ending. A check of the name before the link
                          // is resolved would turn it away.
                          const QString link = home.file(QStringLiteral("Editor alias"));
                          EXPECT_TRUE(QFile::link(editorEntry(home), link));
                          return link;
                      },
                      theEditor},
        RecogniseCase{
            "ExtensionInCapitals",
            [](const TempHome& home) {
                // The extension counts in capitals too, and the path comes back with its capitals
                // kept.
                return writeEntry(home.file(QStringLiteral("EDITOR.DESKTOP")), kApplication);
            },
            [](const TempHome& home) {
                return std::optional(entryApp(home.file(QStringLiteral("EDITOR.DESKTOP"))));
            }},
        RecogniseCase{"HiddenFalseIsAnApp",
                      [](const TempHome& home) {
                          return writeEntry(appsFolder(home) + QStringLiteral("/Editor.desktop"),
                                            kApplication + "Hidden=false\n");
                      },
                      theEditor},
        RecogniseCase{"ExactlyOneMebibyteIsAnApp",
                      [](const TempHome& home) {
                          const QString path = appsFolder(home) + QStringLiteral("/Editor.desktop");
                          // 1048576 bytes is the largest size accepted; a later case adds one byte
                          // and is refused.
                          writeAll(path, entryOfSize(1024 * 1024));
                          return path;
                      },
                      theEditor},
        RecogniseCase{"TypeLinkIsNoApp",
                      [](const TempHome& home) {
                          // A well-formed entry, but it stands for an address and has nothing to
                          // run, so the Type key decides, not the extension.
                          return writeEntry(home.file(QStringLiteral("site.desktop")),
                                            "Type=Link\nName=Site\nURL=https://example.org\n");
                      },
                      noApp},
        RecogniseCase{"NoTypeIsNoApp",
                      [](const TempHome& home) {
                          return writeEntry(home.file(QStringLiteral("x.desktop")),
                                            "Name=X\nExec=/bin/true\n");
                      },
                      noApp},
        RecogniseCase{"HiddenIsNoApp",
                      [](const TempHome& home) {
                          return writeEntry(home.file(QStringLiteral("x.desktop")),
                                            kApplication + "Hidden=true\n");
                      },
                      noApp},
        RecogniseCase{"MissingFileIsNoApp",
                      [](const TempHome& home) { return home.file(QStringLiteral("x.desktop")); },
                      noApp},
        RecogniseCase{"FifoIsNoAppAndNeverWaitedFor",
                      [](const TempHome& home) {
                          const QString path = home.file(QStringLiteral("x.desktop"));
                          // Nothing writes to this FIFO, so a plain blocking open would stop the
                          // whole run instead of failing the case. The file's type has to be
                          // looked at first.
                          EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                          return path;
                      },
                      noApp},
        RecogniseCase{"LinkToADeviceIsNoApp",
                      [](const TempHome& home) {
                          const QString link = home.file(QStringLiteral("zero.desktop"));
                          // The link's name fits, but reading the device never ends. Here too the
                          // type of the target must be known before the content is read.
                          EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
                          return link;
                      },
                      noApp},
        RecogniseCase{"FolderNamedLikeAnEntryIsNoApp",
                      [](const TempHome& home) {
                          const QString path = home.file(QStringLiteral("x.desktop"));
                          EXPECT_TRUE(QDir().mkpath(path));
                          return path;
                      },
                      noApp},
        RecogniseCase{"NotUtf8IsNoApp",
                      [](const TempHome& home) {
                          // The byte e9 starts a three-byte sequence in UTF-8 and a newline
                          // follows, so the file is invalid. One bad byte in a comment is enough
                          // to refuse the whole entry.
                          return writeEntry(home.file(QStringLiteral("x.desktop")),
                                            kApplication + "Comment=caf\xe9\n");
                      },
                      noApp},
        RecogniseCase{"WithoutDesktopEntryGroupIsNoApp",
                      [](const TempHome& home) {
                          const QString path = home.file(QStringLiteral("x.desktop"));
                          // writeAll() is used because writeEntry() would add the [Desktop Entry]
                          // header this case must lack. The right keys under another group do not
                          // count.
                          writeAll(path, "[Desktop Action New]\n" + kApplication);
                          return path;
                      },
                      noApp},
        RecogniseCase{"OverOneMebibyteIsNoApp",
                      [](const TempHome& home) {
                          const QString path = home.file(QStringLiteral("x.desktop"));
                          writeAll(path, entryOfSize(1024 * 1024 + 1));
                          return path;
                      },
                      noApp},
        RecogniseCase{"NameThatIsOnlyTheExtensionIsNoApp",
                      [](const TempHome& home) {
                          // With the extension removed no name is left, so the file is refused
                          // though its content is sound.
                          return writeEntry(home.file(QStringLiteral(".desktop")), kApplication);
                      },
                      noApp},
        RecogniseCase{"OtherFileIsNoApp",
                      [](const TempHome& home) {
                          const QString path = home.file(QStringLiteral("notes.txt"));
                          writeAll(path, "[Desktop Entry]\n" + kApplication);
                          return path;
                      },
                      noApp},
        RecogniseCase{"BundleByNameAloneEvenWhenMissing",
                      [](const TempHome&) { return QStringLiteral("/Applications/Mail.app"); },
                      [](const TempHome&) {
                          return std::optional(bundle(QStringLiteral("/Applications/Mail.app")));
                      }},
        RecogniseCase{"BundleRelativeWithTrailingSlash",
                      [](const TempHome& home) {
                          QDir::setCurrent(home.path());
                          // Neither Apps nor Mail.app is created, so the path must be cleaned as
                          // text: Apps/.. cancels out and the last slash goes.
                          return QStringLiteral("Apps/../Mail.app/");
                      },
                      [](const TempHome& home) {
                          return std::optional(bundle(home.file(QStringLiteral("Mail.app"))));
                      }},
        RecogniseCase{"BundleExtensionInCapitals",
                      [](const TempHome&) { return QStringLiteral("/Applications/Mail.APP"); },
                      [](const TempHome&) {
                          return std::optional(bundle(QStringLiteral("/Applications/Mail.APP")));
                      }},
        RecogniseCase{"LinkToABundleIsResolved",
                      [](const TempHome& home) {
                          const QString link = home.file(QStringLiteral("Mail alias"));
                          // The bundle is made first, in the home itself, and the link's own name
                          // has no .app. The result must name the bundle, not the link.
                          EXPECT_TRUE(QFile::link(
                              makeAppBundle(home.path(), QStringLiteral("Mail")), link));
                          return link;
                      },
                      [](const TempHome& home) {
                          return std::optional(bundle(home.file(QStringLiteral("Mail.app"))));
                      }}),
    [](const auto& test) { return std::string(test.param.name); });

struct StoredPathCase {
    const char* name;
    QString path;
    App::Kind kind;
};

class StoredPath : public testing::TestWithParam<StoredPathCase> {};

TEST_P(StoredPath, KindComesFromTheNameAlone) {
    // Nothing is created for these paths, and the path must come back unchanged, capitals
    // included. A name with neither extension, such as /opt/tool, becomes a bundle here, whereas
    // recognise() refuses other files such as notes.txt.
    const App app = App::fromStoredPath(GetParam().path);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(app, (App{GetParam().kind, GetParam().path}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPath,
    testing::Values(StoredPathCase{"Bundle", QStringLiteral("/Applications/Mail.app"),
                                   App::Kind::Bundle},
                    StoredPathCase{"BundleInCapitals", QStringLiteral("/Applications/Mail.APP"),
                                   App::Kind::Bundle},
                    StoredPathCase{"Entry", QStringLiteral("/usr/share/applications/xterm.desktop"),
                                   App::Kind::DesktopEntry},
                    StoredPathCase{"EntryInMixedCase", QStringLiteral("/home/a/Editor.Desktop"),
                                   App::Kind::DesktopEntry},
                    StoredPathCase{"AnythingElseIsABundleAsItAlwaysWas",
                                   QStringLiteral("/opt/tool"), App::Kind::Bundle}),
    [](const auto& test) { return std::string(test.param.name); });

struct IdCase {
    const char* name;
    // Installs entries into the home's folders: data home, and the two data dirs "one", "two".
    std::function<void(const TempHome&)> install;
    QString id;
    // The path of the entry expected, relative to the home; empty when nothing is found.
    QString expected;
};

class DesktopFileId : public testing::TestWithParam<IdCase> {};

TEST_P(DesktopFileId, IsLookedUpInTheApplicationFoldersInOrder) {
    TempHome home;
    // Replaces the system data folders by two inside the home, in the order one, two, so entries
    // installed on the machine cannot answer from there. The object must stay alive until
    // findDesktopFileId() has run.
    const ScopedEnvironment dirs(
        {{"XDG_DATA_DIRS", QFile::encodeName(home.file(QStringLiteral("one")) + QLatin1Char(':') +
                                             home.file(QStringLiteral("two")))}});
    GetParam().install(home);
    const std::optional<App> expected =
        GetParam().expected.isEmpty() ? std::nullopt
                                      : std::optional(entryApp(home.file(GetParam().expected)));
    EXPECT_EQ(Apps::findDesktopFileId(GetParam().id), expected);
}

const auto installAt = [](std::initializer_list<const char*> relatives,
                          const QByteArray& lines = kApplication) {
    // The names are copied because the array behind an initializer_list may be gone by the time
    // the returned function runs in the test.
    QStringList paths;
    for (const char* relative : relatives)
        paths.append(QString::fromUtf8(relative));
    return [paths, lines](const TempHome& home) {
        for (const QString& relative : paths)
            writeEntry(home.file(relative), lines);
    };
};

// A dash in an id may stand for a folder or for itself: a-b-c.desktop is found at a/b/c.desktop,
// my-app.desktop as a plain file. Folder order decides between copies, not the order of
// installing: with two written before one, the copy in one wins. The id ..-editor.desktop would
// turn into ../editor.desktop, which exists as one/editor.desktop and must still not be found.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopFileId,
    testing::Values(
        IdCase{"PlainId", installAt({"one/applications/editor.desktop"}),
               QStringLiteral("editor.desktop"), QStringLiteral("one/applications/editor.desktop")},
        IdCase{"SubfolderGivesADashedId", installAt({"one/applications/kde/foo.desktop"}),
               QStringLiteral("kde-foo.desktop"),
               QStringLiteral("one/applications/kde/foo.desktop")},
        IdCase{"NestedSubfolders", installAt({"two/applications/a/b/c.desktop"}),
               QStringLiteral("a-b-c.desktop"), QStringLiteral("two/applications/a/b/c.desktop")},
        IdCase{"DashInTheFileName", installAt({"one/applications/my-app.desktop"}),
               QStringLiteral("my-app.desktop"), QStringLiteral("one/applications/my-app.desktop")},
        IdCase{"DataHomeBeforeDataDirs",
               installAt({"one/applications/editor.desktop",
                          ".local/share/applications/editor.desktop"}),
               QStringLiteral("editor.desktop"),
               QStringLiteral(".local/share/applications/editor.desktop")},
        IdCase{"DataDirsInTheirOrder",
               installAt({"two/applications/editor.desktop", "one/applications/editor.desktop"}),
               QStringLiteral("editor.desktop"), QStringLiteral("one/applications/editor.desktop")},
        IdCase{"LaterDataDirWhenEarlierLacksIt", installAt({"two/applications/editor.desktop"}),
               QStringLiteral("editor.desktop"), QStringLiteral("two/applications/editor.desktop")},
        IdCase{"HiddenEntryInDataHomeHidesTheSystemOne",
               [](const TempHome& home) {
                   // Called at once with the home, to put the usable entry in the system folder.
                   // The hidden one written next, in the data home, ends the search instead of
                   // letting it go on to this one.
                   installAt({"one/applications/editor.desktop"})(home);
                   writeEntry(home.file(QStringLiteral(".local/share/applications/editor.desktop")),
                              kApplication + "Hidden=true\n");
               },
               QStringLiteral("editor.desktop"), QString()},
        IdCase{"UnknownId", installAt({"one/applications/editor.desktop"}),
               QStringLiteral("viewer.desktop"), QString()},
        IdCase{"IdWithASlashIsNoId", installAt({"one/applications/kde/foo.desktop"}),
               QStringLiteral("kde/foo.desktop"), QString()},
        IdCase{"NameWithoutExtensionIsNoId", installAt({"one/applications/editor.desktop"}),
               QStringLiteral("editor"), QString()},
        IdCase{"ParentFolderIsNeverEntered", installAt({"one/editor.desktop"}),
               QStringLiteral("..-editor.desktop"), QString()}),
    [](const auto& test) { return std::string(test.param.name); });

struct NameCase {
    const char* name;
    ScopedEnvironment::Values environment;
    const char* expected;
};

class LocalizedName : public testing::TestWithParam<NameCase> {};

TEST_P(LocalizedName, FollowsTheMessagesLocale) {
    TempHome home;
    // The keys are chosen so that the fallbacks differ visibly: pt has a key with a country but no
    // plain one, sr has none with a country alone, and fr is present but blank.
    const QString path =
        writeEntry(home.file(QStringLiteral("tool.desktop")),
                   "Type=Application\nExec=/bin/true\nName=Plain\nName[de]=Deutsch\n"
                   "Name[de_DE]=Deutsch (Deutschland)\nName[de_DE@euro]=Deutsch (Euro)\n"
                   "Name[sr]=Srpski\nName[sr@latin]=Srpski (latinica)\n"
                   "Name[sr_RS@latin]=Srpski (Srbija, latinica)\nName[pt_BR]=Portugu\xc3\xaas\n"
                   "Name[fr]=\n");
    // All three variables start out unset, so the locale of the machine running the test cannot
    // leak in; the case's own values then replace these.
    ScopedEnvironment::Values environment = {
        {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}};
    for (const auto& [name, value] : GetParam().environment)
        environment[name] = value;
    // Kept until displayName() returns, because the name chosen depends on the environment at that
    // moment.
    const ScopedEnvironment locale(environment);
    EXPECT_EQ(Apps::displayName(entryApp(path)), QString::fromUtf8(GetParam().expected));
}

// LC_ALL comes before LC_MESSAGES, and that before LANG. Within a locale the encoding is dropped,
// so de_DE.ISO-8859-15@euro looks for de_DE@euro. Fuller keys go first: sr_ME@latin has no key
// with its country and takes sr@latin before sr. Parts are left out but not swapped: pt_PT does
// not take pt_BR, and sr_RS without a modifier passes over sr_RS@latin and gives sr.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizedName,
    testing::Values(
        NameCase{"LanguageAndCountry", {{"LANG", "de_DE.UTF-8"}}, "Deutsch (Deutschland)"},
        NameCase{"OtherCountryFallsBackToLanguage", {{"LANG", "de_AT.UTF-8"}}, "Deutsch"},
        NameCase{"CountryAndModifier", {{"LANG", "de_DE@euro"}}, "Deutsch (Euro)"},
        NameCase{"EncodingIsIgnored", {{"LANG", "de_DE.ISO-8859-15@euro"}}, "Deutsch (Euro)"},
        NameCase{"AllThreeParts", {{"LANG", "sr_RS@latin"}}, "Srpski (Srbija, latinica)"},
        NameCase{
            "LanguageWithModifierBeforeLanguage", {{"LANG", "sr_ME@latin"}}, "Srpski (latinica)"},
        NameCase{"NoModifierLeavesModifierKeysOut", {{"LANG", "sr_RS"}}, "Srpski"},
        NameCase{"CountryKeyNeedsThatCountry", {{"LANG", "pt_PT.UTF-8"}}, "Plain"},
        NameCase{"EmptyTranslationDoesNotCount", {{"LANG", "fr_FR.UTF-8"}}, "Plain"},
        NameCase{"CLocale", {{"LANG", "C.UTF-8"}}, "Plain"}, NameCase{"NoLocale", {}, "Plain"},
        NameCase{"MessagesOverLang",
                 {{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}},
                 "Deutsch (Deutschland)"},
        NameCase{"AllOverMessages",
                 {{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "sr_RS"}, {"LANG", "fr_FR"}},
                 "Deutsch"},
        NameCase{"EmptyAllIsUnset", {{"LC_ALL", ""}, {"LANG", "de_DE"}}, "Deutsch (Deutschland)"}),
    [](const auto& test) { return std::string(test.param.name); });

struct DisplayNameCase {
    const char* name;
    // Makes the app in the home.
    std::function<App(const TempHome&)> make;
    QString expected;
};

class DisplayName : public testing::TestWithParam<DisplayNameCase> {};

TEST_P(DisplayName, IsWhatTheTileShows) {
    TempHome home;
    // The C locale keeps translated names out, so the results do not depend on the machine's
    // language.
    const ScopedEnvironment locale(
        {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(Apps::displayName(GetParam().make(home)), GetParam().expected);
}

// Mail.APP stays whole because a bundle loses its extension only in lower case, while an entry
// without a usable name loses .desktop in capitals too: tool.DESKTOP gives tool.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayName,
    testing::Values(DisplayNameCase{"BundleWithoutItsExtension",
                                    [](const TempHome&) {
                                        return bundle(QStringLiteral("/Applications/Mail.app"));
                                    },
                                    QStringLiteral("Mail")},
                    DisplayNameCase{"BundleExtensionInCapitalsStays",
                                    [](const TempHome&) {
                                        return bundle(QStringLiteral("/Applications/Mail.APP"));
                                    },
                                    QStringLiteral("Mail.APP")},
                    DisplayNameCase{"BundleWithTrailingSlash",
                                    [](const TempHome&) {
                                        // The slash must go before the last part of the path is
                                        // taken, or nothing would be left for the name.
                                        return bundle(QStringLiteral("/Applications/Mail.app/"));
                                    },
                                    QStringLiteral("Mail")},
                    DisplayNameCase{
                        "EntryName",
                        [](const TempHome& home) { return entryApp(editorEntry(home)); },
                        QStringLiteral("Editor")},
                    DisplayNameCase{"EntryWithoutNameShowsItsFileName",
                                    [](const TempHome& home) {
                                        return entryApp(writeEntry(
                                            home.file(QStringLiteral("Plain Tool.desktop")),
                                            "Type=Application\nExec=/bin/true\n"));
                                    },
                                    QStringLiteral("Plain Tool")},
                    DisplayNameCase{"EntryWithEmptyNameShowsItsFileName",
                                    [](const TempHome& home) {
                                        return entryApp(writeEntry(
                                            home.file(QStringLiteral("tool.DESKTOP")),
                                            "Type=Application\nName=\nExec=/bin/true\n"));
                                    },
                                    QStringLiteral("tool")},
                    DisplayNameCase{"MissingEntryShowsItsFileName",
                                    [](const TempHome& home) {
                                        // The file is not written, so the name can only come from
                                        // the path. A tile whose app has gone still has a label.
                                        return entryApp(home.file(QStringLiteral("Gone.desktop")));
                                    },
                                    QStringLiteral("Gone")}),
    [](const auto& test) { return std::string(test.param.name); });

struct MissingCase {
    const char* name;
    // Makes the app (changing it afterwards where the case says so).
    std::function<App(const TempHome&)> make;
    bool missing;
};

class Missing : public testing::TestWithParam<MissingCase> {};

TEST_P(Missing, IsToldAsForABundle) {
    TempHome home;
    const App app = GetParam().make(home);
    EXPECT_EQ(Apps::isMissing(app), GetParam().missing);
}

const auto entryWith = [](const QByteArray& lines) {
    return [lines](const TempHome& home) {
        return entryApp(writeEntry(home.file(QStringLiteral("tool.desktop")), lines));
    };
};

// TryExec decides even when the entry itself is sound: sh is looked up on PATH, /bin/sh is checked
// where it stands, and a program that is not found makes the app missing although Exec names
// /bin/true.
INSTANTIATE_TEST_SUITE_P(
    Cases, Missing,
    testing::Values(
        MissingCase{"EntryThere", entryWith(kApplication), false},
        MissingCase{"EntryFileRemoved",
                    [](const TempHome& home) {
                        const QString path = editorEntry(home);
                        EXPECT_TRUE(QFile::remove(path));
                        return entryApp(path);
                    },
                    true},
        MissingCase{"TryExecNotInstalled",
                    entryWith(kApplication + "TryExec=corvella-no-such-program\n"), true},
        MissingCase{"TryExecFoundOnPath", entryWith(kApplication + "TryExec=sh\n"), false},
        MissingCase{"TryExecByAbsolutePath", entryWith(kApplication + "TryExec=/bin/sh\n"), false},
        MissingCase{"TryExecByAbsolutePathGone",
                    entryWith(kApplication + "TryExec=/nonexistent/corvella\n"), true},
        MissingCase{"HiddenSetLater",
                    [](const TempHome& home) {
                        const QString path = editorEntry(home);
                        // Asks once while the entry is sound, so an answer remembered from this
                        // call would show up as a failure after the change.
                        EXPECT_FALSE(Apps::isMissing(entryApp(path)));
                        writeEntry(path, kApplication + "Hidden=true\n");
                        return entryApp(path);
                    },
                    true},
        MissingCase{"TurnedIntoALink", entryWith("Type=Link\nName=X\nURL=https://example.org\n"),
                    true},
        MissingCase{"DamagedLater",
                    [](const TempHome& home) {
                        const QString path = editorEntry(home);
                        // The byte ff occurs in no valid UTF-8 text, so what was an app a moment
                        // ago counts as missing, though its file is still there.
                        writeAll(path, "[Desktop Entry]\n" + kApplication + "Name[de]=\xff\n");
                        return entryApp(path);
                    },
                    true},
        MissingCase{"BundleThere",
                    [](const TempHome& home) {
                        // A bundle from this helper names no executable, as the test of opening
                        // shows, yet it is not missing.
                        return bundle(makeAppBundle(home.path(), QStringLiteral("Mail")));
                    },
                    false},
        MissingCase{
            "BundleGone",
            [](const TempHome& home) { return bundle(home.file(QStringLiteral("Mail.app"))); },
            true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppService, BundlesOpenAsTheWorkspaceOpensThem) {
    TempHome home;
    const QString path = makeAppBundle(home.path(), QStringLiteral("Broken"));
    // open() gives back a message for the user when it fails, here because the bundle from
    // makeAppBundle() names no executable in its Info.plist.
    const std::optional<QString> opened = Apps::open(bundle(path));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, QStringLiteral("The application “Broken” can't be opened. Its Info.plist "
                                      "names no executable."));
    // The whole text must match what Workspace says, so the service may not reword it for bundles.
    EXPECT_EQ(opened, Workspace::openApplication(path));
}

TEST(AppService, BundleIconsAreTheFileIcons) {
    TempHome home;
    const QString path = makeAppBundle(home.path(), QStringLiteral("Mail"));
    EXPECT_EQ(Apps::icon(bundle(path), 48), FileIcons::iconForFile(path, 48));
}

TEST(AppService, OpenDialogListsBundlesAndEntries) {
    // Both extensions share one filter; two separate filters would let the dialog show only one
    // kind at a time.
    EXPECT_EQ(Apps::openDialogNameFilters(),
              QStringList{QStringLiteral("Applications (*.app *.desktop)")});
}
