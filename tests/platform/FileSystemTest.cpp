// Trash, extended attributes and modification dates on real files in a temporary home.
#include "platform/FileSystem.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Case tables print as their names in test logs, not as raw bytes.
template <typename Case>
requires requires(const Case& c) {
    // Limits the template to types with a name member. Without it this PrintTo would also be
    // offered for other types declared in this namespace, and would fail to compile for them.
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The variable is read at each call, so the path follows the environment of the running test. An
// empty part gives the Trash folder itself with a slash at the end.
QString trashed(const QString& part) {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/") + part;
}

// The target is stored as given, so a relative one is resolved from the link's folder. A failure
// throws, which ends the test.
void symlink(const QString& target, const QString& link) {
    std::filesystem::create_symlink(QFile::encodeName(target).toStdString(),
                                    QFile::encodeName(link).toStdString());
}

// exists() follows links and is false for one that leads nowhere. isSymLink() adds those, so that
// a leftover dangling link still counts as present.
bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// ---- Reading outside files ----

struct ReadCase {
    const char* name;
    std::function<QString(const TempHome&)> make; // returns the path to read
    // The limit is inclusive: the 10 bytes of kBytes are read with a limit of 10 and refused with
    // 9.
    qint64 maxBytes;
    // No value means refused, while an empty array means that an empty file was read. The
    // comparison keeps the two apart.
    std::optional<QByteArray> expected;
};

class FileSystemRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FileSystemRead, GivesTheWholeRegularFileOrNothing) {
    TempHome home;
    EXPECT_EQ(FileSystem::readFile(GetParam().make(home), GetParam().maxBytes),
              GetParam().expected);
}

// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
QString fifo(const TempHome& home) {
    const QString path = home.file(QStringLiteral("fifo"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}
QString fileOf(const TempHome& home, const QByteArray& bytes) {
    writeAll(home.file(QStringLiteral("Info.plist")), bytes);
    return home.file(QStringLiteral("Info.plist"));
}
// The length is given because of the zero byte inside: 7 characters of "<plist>", then 0x00, 0xff
// and a newline make 10. Without it the array would end after 7 bytes and the test would miss a
// reader that stops at zero.
const QByteArray kBytes("<plist>\0\xff\n", 10);

INSTANTIATE_TEST_SUITE_P(
    Paths, FileSystemRead,
    ::testing::Values(
        ReadCase{"RegularFile", [](const TempHome& h) { return fileOf(h, kBytes); }, 10, kBytes},
        ReadCase{"EmptyFile", [](const TempHome& h) { return fileOf(h, {}); }, 0, QByteArray()},
        ReadCase{"LinkToRegularFile",
                 [](const TempHome& h) {
                     // Links are followed, so what counts is the kind of file at the far end: a
                     // regular file is read, and the FIFO in a later case is not.
                     symlink(fileOf(h, kBytes), h.file(QStringLiteral("link")));
                     return h.file(QStringLiteral("link"));
                 },
                 64, kBytes},
        ReadCase{"LargerThanTheLimit", [](const TempHome& h) { return fileOf(h, kBytes); }, 9,
                 std::nullopt},
        ReadCase{"Missing", [](const TempHome& h) { return h.file(QStringLiteral("gone")); }, 64,
                 std::nullopt},
        ReadCase{"EmptyPath", [](const TempHome&) { return QString(); }, 64, std::nullopt},
        ReadCase{"Folder", [](const TempHome& h) { return h.path(); }, 64, std::nullopt},
        // Opened without waiting for a writer, then turned away.
        ReadCase{"Fifo", fifo, 64, std::nullopt},
        ReadCase{"LinkToFifo",
                 [](const TempHome& h) {
                     symlink(fifo(h), h.file(QStringLiteral("link")));
                     return h.file(QStringLiteral("link"));
                 },
                 64, std::nullopt},
        ReadCase{"CharacterDevice", [](const TempHome&) { return QStringLiteral("/dev/zero"); }, 64,
                 std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Trash ----

TEST(FileSystemTrash, FolderEndsUpInTheHomeTrash) {
    TempHome home;
    const QString bundle = makeAppBundle(home.path(), QStringLiteral("★ Old Group"));
    // Read before the move, to compare with the copy in the Trash.
    const QByteArray plist = readAll(bundle + QStringLiteral("/Contents/Info.plist"));

    EXPECT_TRUE(FileSystem::moveToTrash(bundle));
    EXPECT_FALSE(present(bundle));
    // The Trash keeps the item itself under files/ and a record of the same name plus ".trashinfo"
    // under info/. Both must be there.
    EXPECT_EQ(readAll(trashed(QStringLiteral("files/★ Old Group.app/Contents/Info.plist"))), plist);
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("info/★ Old Group.app.trashinfo"))).isFile());
}

// A path with nothing at it counts as success, since the wanted state is already reached. An empty
// path is a failure.
TEST(FileSystemTrash, NothingThereIsGoneAlready) {
    TempHome home;
    EXPECT_TRUE(FileSystem::moveToTrash(home.file(QStringLiteral("Gone.app"))));
    EXPECT_FALSE(FileSystem::moveToTrash(QString()));
}

// Whatever happens to the path, what a link points to outside stays as it is. Qt's Trash
// refuses a link that leads nowhere, so that one is removed outright.
struct TrashCase {
    const char* name;
    std::function<QString(const TempHome&)> make; // returns the path to trash
    bool trashBlocked;                            // a plain file where the Trash folder goes
    // Whenever the Trash is blocked this is false: the path must still go, so it is deleted
    // instead.
    bool inTrash;                                 // moved, not removed
};

class FileSystemTrashCase : public ::testing::TestWithParam<TrashCase> {};

TEST_P(FileSystemTrashCase, PathGoneAndLinkTargetKept) {
    TempHome home;
    // Stands outside the path to be trashed. Code that followed a link while deleting would take
    // this file with it.
    writeAll(home.file(QStringLiteral("outside/keep.txt")), "keep");
    // The last character is cut off because trashed({}) ends in a slash, and here a file is to be
    // written in the folder's place.
    if (GetParam().trashBlocked)
        writeAll(trashed({}).chopped(1), "not a folder");
    const QString path = GetParam().make(home);
    // Qt's own fallback for a Trash it cannot set up is the working folder; watch an empty one.
    const QString work = home.file(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString savedWork = QDir::currentPath();
    QDir::setCurrent(work);
    // The working folder belongs to the whole process. The guard puts it back however the test
    // ends and, being declared after home, does so before the temporary home is destroyed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(savedWork); });

    EXPECT_TRUE(FileSystem::moveToTrash(path));
    // Hidden entries are listed too, since a fallback folder could have a name that begins with a
    // dot.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    EXPECT_FALSE(present(path));
    EXPECT_EQ(readAll(home.file(QStringLiteral("outside/keep.txt"))), QByteArray("keep"));
    // fileName() works on the text of the path alone, so it still gives the name after the item is
    // gone.
    EXPECT_EQ(present(trashed(QStringLiteral("files/") + QFileInfo(path).fileName())),
              GetParam().inTrash);
}

// The hidden file matters when the folder is deleted: a walk that left out dot files would find
// the folder not empty and fail to remove it.
QString nestedFolder(const TempHome& home) {
    writeAll(home.file(QStringLiteral("G.app/Contents/Resources/.hidden")), "x");
    writeAll(home.file(QStringLiteral("G.app/Contents/MacOS/CorvellaLauncher")), "x");
    return home.file(QStringLiteral("G.app"));
}
QString plainFile(const TempHome& home) {
    writeAll(home.file(QStringLiteral("file.txt")), "x");
    return home.file(QStringLiteral("file.txt"));
}
// The target exists, as the test has already written outside/keep.txt, so a delete that followed
// the link would do real damage.
QString linkToFolder(const TempHome& home) {
    symlink(home.file(QStringLiteral("outside")), home.file(QStringLiteral("L.app")));
    return home.file(QStringLiteral("L.app"));
}
// Here the link is met inside a folder that is deleted recursively, where the walk must remove the
// link and not go through it.
QString folderWithLinkInside(const TempHome& home) {
    QDir().mkpath(home.file(QStringLiteral("G.app/Contents")));
    symlink(home.file(QStringLiteral("outside")), home.file(QStringLiteral("G.app/Contents/out")));
    return home.file(QStringLiteral("G.app"));
}
// The relative target is looked up beside the link, where nothing has that name.
QString danglingLink(const TempHome& home) {
    symlink(QStringLiteral("nowhere"), home.file(QStringLiteral("D.app")));
    return home.file(QStringLiteral("D.app"));
}

// The first three cases have a working Trash and the other five a blocked one. The dangling link
// is the one kind that ends up removed in both.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileSystemTrashCase,
    ::testing::Values(TrashCase{"Folder", nestedFolder, false, true},
                      TrashCase{"LinkToFolder", linkToFolder, false, true},
                      TrashCase{"DanglingLink", danglingLink, false, false},
                      TrashCase{"FolderRemoved", nestedFolder, true, false},
                      TrashCase{"FileRemoved", plainFile, true, false},
                      TrashCase{"LinkToFolderRemoved", linkToFolder, true, false},
                      TrashCase{"FolderWithLinkInsideRemoved", folderWithLinkInside, true, false},
                      TrashCase{"DanglingLinkRemoved", danglingLink, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Extended attributes ----

QStringList attributes(const QString& path) {
    char names[4096];
    // The call that doesn't follow links. On an error, such as a list too long for the buffer,
    // size is -1, the loop doesn't run and the result is empty.
    const ssize_t size = ::llistxattr(QFile::encodeName(path).constData(), names, sizeof names);
    QStringList result;
    // The names lie one after another, each ended by a zero byte. If "user.com.apple.quarantine"
    // (25 characters) comes first, the next name starts at 26.
    for (ssize_t at = 0; at < size; at += qstrlen(names + at) + 1)
        result << QString::fromUtf8(names + at);
    // The system promises no order, so the names are sorted, and the lists in the table have to be
    // sorted too.
    result.sort();
    return result;
}

struct AttributeCase {
    const char* name;
    bool onFolder;
    bool throughLink; // the call names a link to the file, not the file
    QString removed;  // the name passed to removeExtendedAttribute
    QStringList kept; // the file's attributes afterwards
};

class FileSystemAttribute : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(FileSystemAttribute, RemovesOnlyTheNamedOne) {
    TempHome home;
    const QString target = home.file(QStringLiteral("★ Video.app"));
    if (GetParam().onFolder)
        QDir().mkpath(target);
    else
        writeAll(target, "x");
    for (const char* name : {"user.com.apple.quarantine", "user.keep"}) {
        // Some file systems don't take user attributes. The test is then skipped, as it could
        // prove nothing there.
        if (::setxattr(QFile::encodeName(target).constData(), name, "1", 1, 0) != 0)
            GTEST_SKIP() << "user attributes unsupported here";
    }
    const QString path = GetParam().throughLink ? home.file(QStringLiteral("link")) : target;
    if (GetParam().throughLink)
        symlink(target, path);

    FileSystem::removeExtendedAttribute(path, GetParam().removed);
    // Read from the target even when the call was given the link, which shows whether the link was
    // followed.
    EXPECT_EQ(attributes(target), GetParam().kept);
}

// A Mac name is stored with "user." in front, so "com.apple.quarantine" removes
// "user.com.apple.quarantine". A name that already has the prefix is used as it is: adding another
// would look for "user.user.keep" and remove nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, FileSystemAttribute,
    ::testing::Values(
        AttributeCase{"MacNameOnFile",
                      false,
                      false,
                      QStringLiteral("com.apple.quarantine"),
                      {QStringLiteral("user.keep")}},
        AttributeCase{"MacNameOnFolder",
                      true,
                      false,
                      QStringLiteral("com.apple.quarantine"),
                      {QStringLiteral("user.keep")}},
        AttributeCase{"HostName",
                      false,
                      false,
                      QStringLiteral("user.keep"),
                      {QStringLiteral("user.com.apple.quarantine")}},
        AttributeCase{"Absent",
                      false,
                      false,
                      QStringLiteral("com.apple.metadata"),
                      {QStringLiteral("user.com.apple.quarantine"), QStringLiteral("user.keep")}},
        AttributeCase{"LinkNotFollowed",
                      false,
                      true,
                      QStringLiteral("com.apple.quarantine"),
                      {QStringLiteral("user.com.apple.quarantine"), QStringLiteral("user.keep")}}),
    [](const auto& test) { return std::string(test.param.name); });

// Nothing is returned to check, so the test passes if both calls simply come back.
TEST(FileSystemAttributeMissing, MissingPathIsIgnored) {
    TempHome home;
    FileSystem::removeExtendedAttribute(home.file(QStringLiteral("gone")),
                                        QStringLiteral("com.apple.quarantine"));
    FileSystem::removeExtendedAttribute(QString(), QString());
}

// ---- Modification dates ----

struct DateCase {
    const char* name;
    bool folder;
    QDateTime when;
};

class FileSystemDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(FileSystemDate, SetsModificationToTheMillisecond) {
    TempHome home;
    // The same path that makeAppBundle gives for "★ Video", so both branches below put something
    // at it.
    const QString path = home.file(QStringLiteral("★ Video.app"));
    if (GetParam().folder)
        makeAppBundle(home.path(), QStringLiteral("★ Video"));
    else
        writeAll(path, "x");

    ASSERT_TRUE(FileSystem::setModificationDate(path, GetParam().when));
    // Both sides are turned to UTC because lastModified() comes back in local time.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), GetParam().when.toUTC());
}

// The 123 milliseconds are there to show that the part below a second isn't lost.
const QDateTime kRecent(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone::utc());
// Half a second before 1970: the split into seconds and nanoseconds must round down.
const QDateTime kBefore1970(QDate(1969, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc());

// For the date before 1970, -500 ms has to become -1 second plus 500,000,000 nanoseconds. Rounding
// towards zero would give 0 seconds and a negative nanosecond part, which the system doesn't
// accept.
INSTANTIATE_TEST_SUITE_P(Targets, FileSystemDate,
                         ::testing::Values(DateCase{"Folder", true, kRecent},
                                           DateCase{"File", false, kRecent},
                                           DateCase{"FolderBefore1970", true, kBefore1970}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FileSystemDateFailure, MissingPathOrInvalidDateIsFalse) {
    TempHome home;
    EXPECT_FALSE(FileSystem::setModificationDate(home.file(QStringLiteral("gone")), kRecent));
    // The folder exists, so only the invalid date can make this call fail.
    EXPECT_FALSE(FileSystem::setModificationDate(home.path(), QDateTime()));
    EXPECT_FALSE(FileSystem::setModificationDate(QString(), kRecent));
}

} // namespace
