/*
 * Checks how a preferences domain keeps its property list under Library/Preferences. setValue()
 * holds a change in memory, copyValue() answers with it at once, and synchronize() reads the file
 * afresh, lays the pending changes over it and writes the result. The tests play another process
 * by rewriting the file between two synchronize() calls. What cannot be merged into is handled in
 * two ways: broken text is moved aside and replaced, while refused files, lists that are no
 * dictionary and paths that are no regular file stay as they are.
 */
#include "platform/PreferencesDomain.h"
#include "platform/HostilePlists.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

class PreferencesDomainTest : public ::testing::Test {
  protected:
    QString file() const {
        return home.file(QStringLiteral("Library/Preferences/test.domain.plist"));
    }
    TempHome home;
};

TEST_F(PreferencesDomainTest, ReadsXmlWritesBinaryAndKeepsUnknownKeysExactly) {
    // Values that a careless conversion would alter: raw bytes, a date, a negative integer, and
    // 0.12 as a float widened to a double, whose digits show any rounding.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>kept</key><dict><key>book</key><data>AAEC/w==</data>"
        "<key>when</key><date>2024-01-02T03:04:05Z</date><key>n</key><integer>-1</integer>"
        "<key>r</key><real>0.11999999731779099</real></dict>"
        "<key>name</key><string>old</string></dict></plist>\n";
    writeAll(file(), xml);
    PreferencesDomain domain(QStringLiteral("test.domain"));
    // Loads the file; without a pending change it has nothing to write.
    domain.synchronize();
    EXPECT_EQ(PlistNode::string(domain.copyValue(QStringLiteral("name")).get()),
              QStringLiteral("old"));
    domain.setValue(QStringLiteral("name"), Plist::string(QStringLiteral("new")));
    EXPECT_EQ(PlistNode::string(domain.copyValue(QStringLiteral("name")).get()),
              QStringLiteral("new"))
        << "a pending value is what reads see";
    EXPECT_EQ(readAll(file()), xml) << "nothing is written before synchronising";
    domain.synchronize();

    const QByteArray written = readAll(file());
    // The header of the binary format, though the file was XML before.
    EXPECT_TRUE(written.startsWith("bplist00"));
    const auto original = Plist::parse(xml);
    const auto reread = Plist::parse(written);
    ASSERT_TRUE(original && reread);
    // Both sides pass through the same parser and writer, so the texts differ only if the values
    // do, whatever the layout of the input.
    EXPECT_EQ(Plist::copyOf(PlistNode::member(reread->get(), "kept")).toXml(),
              Plist::copyOf(PlistNode::member(original->get(), "kept")).toXml());
    EXPECT_EQ(PlistNode::string(PlistNode::member(reread->get(), "name")), QStringLiteral("new"));
}

TEST_F(PreferencesDomainTest, SynchronizeMergesIntoWhatTheFileHoldsNow) {
    PreferencesDomain domain(QStringLiteral("test.domain"));
    domain.setValue(QStringLiteral("mine"), Plist::integer(1));
    domain.synchronize();
    // Another process writes a key of its own in the meantime.
    Plist other = *Plist::readFile(file());
    PlistNode::setMember(other.get(), "theirs", Plist::boolean(true));
    // Lets the clock move on, so that the rewrite can carry a later modification time than the
    // domain's own write.
    QThread::msleep(5);
    writeAll(file(), other.toXml());
    domain.setValue(QStringLiteral("mine"), Plist::integer(2));
    // A change without a value, for a key the file does not hold, must not disturb the merge.
    domain.setValue(QStringLiteral("gone"), std::nullopt);
    domain.synchronize();
    const Plist stored = *Plist::readFile(file());
    EXPECT_EQ(PlistNode::integer(PlistNode::member(stored.get(), "mine")), 2);
    EXPECT_EQ(PlistNode::boolean(PlistNode::member(stored.get(), "theirs")), true);
    // The domain itself takes in the other process's key too, not just the file.
    EXPECT_EQ(PlistNode::boolean(domain.copyValue(QStringLiteral("theirs")).get()), true);
}

TEST_F(PreferencesDomainTest, UnreadableFileIsSetAsideBeforeItIsReplaced) {
    writeAll(file(), "<plist><dict><key>broken");
    PreferencesDomain domain(QStringLiteral("test.domain"));
    domain.synchronize();
    EXPECT_FALSE(domain.copyValue(QStringLiteral("broken")));
    domain.setValue(QStringLiteral("k"), Plist::string(QStringLiteral("v")));
    domain.synchronize();
    const QStringList kept = QDir(home.file(QStringLiteral("Library/Preferences")))
                                 .entryList({QStringLiteral("test.domain.plist.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(home.file(QStringLiteral("Library/Preferences/")) + kept.first()),
              QByteArray("<plist><dict><key>broken"));
    EXPECT_EQ(PlistNode::string(PlistNode::member(Plist::readFile(file())->get(), "k")),
              QStringLiteral("v"));
}

TEST_F(PreferencesDomainTest, UserDefaultsLiveInTheProgramsDomain) {
    EXPECT_EQ(UserDefaults::string(QStringLiteral("namePrefix")), std::nullopt);
    UserDefaults::setString(QStringLiteral("namePrefix"), QStringLiteral("\u2605 "));
    UserDefaults::setBoolean(QStringLiteral("didFirstRun"), true);
    // Read straight from disk with no synchronize() here, so the setters themselves must have
    // stored the values.
    const Plist stored =
        *Plist::readFile(home.file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")));
    EXPECT_EQ(PlistNode::string(PlistNode::member(stored.get(), "namePrefix")),
              QStringLiteral("\u2605 "));
    EXPECT_EQ(UserDefaults::boolean(QStringLiteral("didFirstRun")), true);
    EXPECT_EQ(UserDefaults::boolean(QStringLiteral("namePrefix")), std::nullopt)
        << "a value of another type";
}

// Sets the key, synchronises, and tells whether the domain's folder holds a set-aside copy.
bool setAside(PreferencesDomain& domain, const QString& folder) {
    domain.setValue(QStringLiteral("k"), Plist::string(QStringLiteral("v")));
    domain.synchronize();
    // QDir::System is needed to list fifos, which are neither files nor folders, and AllEntries
    // covers a folder that was renamed.
    return !QDir(folder)
                .entryList({QStringLiteral("*.unreadable-*")}, QDir::AllEntries | QDir::System)
                .isEmpty();
}

struct UnreadableCase {
    const char* name;
    // Puts something that is no regular file at the path.
    std::function<void(const QString& path)> make;
};

class UnreadableDomainFile : public testing::TestWithParam<UnreadableCase> {};

// Read as empty, and left as it is: replacing it would lose what could not be read.
TEST_P(UnreadableDomainFile, ReadsAsEmptyAndIsNeverWritten) {
    // This class has no fixture home, so the test makes its own, before the domain that is to use
    // it.
    TempHome home;
    const QString folder = home.file(QStringLiteral("Library/Preferences"));
    const QString path = folder + QStringLiteral("/test.domain.plist");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An ASSERT inside make() only leaves make(), not this test, but still marks it failed.
    GetParam().make(path);
    const auto entries = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    PreferencesDomain domain(QStringLiteral("test.domain"));
    // Opening a fifo to read normally waits for a writer, so for the fifo cases returning at all
    // is part of the check.
    domain.synchronize();
    EXPECT_FALSE(domain.copyValue(QStringLiteral("kept")));
    EXPECT_FALSE(setAside(domain, folder));
    EXPECT_FALSE(domain.copyValue(QStringLiteral("k"))) << "the change is dropped";
    EXPECT_EQ(entries(), before);
    // isFile() follows links, so a link is judged by the fifo it leads to.
    EXPECT_FALSE(QFileInfo(path).isFile()) << "nothing was written in its place";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableDomainFile,
    testing::Values(UnreadableCase{"Fifo",
                                   [](const QString& path) {
                                       ASSERT_EQ(
                                           ::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                                   }},
                    UnreadableCase{"LinkToFifo",
                                   [](const QString& path) {
                                       const QString fifo =
                                           QFileInfo(path).absolutePath() + QStringLiteral("/fifo");
                                       ASSERT_EQ(
                                           ::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
                                       ASSERT_TRUE(QFile::link(fifo, path));
                                   }},
                    UnreadableCase{"Folder",
                                   [](const QString& path) {
                                       ASSERT_TRUE(QDir().mkpath(path));
                                       // Gives the folder content that would be lost if it were
                                       // cleared away.
                                       writeAll(path + QStringLiteral("/inside"), "kept");
                                   }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PreferencesDomainTest, RefusedFileIsLeftAloneUntilItIsReplaced) {
    // The reference to character 0, which XML forbids, gets the whole file refused: even
    // persistent-apps, which is well formed, reads as missing below.
    const QByteArray refused = xmlDock("\t<key>extra</key>\n\t<string>x&#0;y</string>\n");
    writeAll(file(), refused);
    PreferencesDomain domain(QStringLiteral("test.domain"));
    domain.synchronize();
    EXPECT_FALSE(domain.copyValue(QStringLiteral("persistent-apps")));
    const QString folder = QFileInfo(file()).absolutePath();
    EXPECT_FALSE(setAside(domain, folder));
    EXPECT_EQ(readAll(file()), refused);

    // Once the file is one that can be read, writes go through again.
    QThread::msleep(5);
    // The same domain object must notice the new content, and as it is readable the write needs no
    // copy set aside.
    writeAll(file(), xmlDock());
    EXPECT_FALSE(setAside(domain, folder));
    const std::optional<Plist> stored = Plist::readFile(file());
    ASSERT_TRUE(stored);
    EXPECT_EQ(PlistNode::string(PlistNode::member(stored->get(), "k")), QStringLiteral("v"));
    // The key from the replaced file survives the merge next to k.
    EXPECT_TRUE(PlistNode::isArray(PlistNode::member(stored->get(), "persistent-apps")));
}

// A property list, but no dictionary of preferences: not ours to replace.
TEST_F(PreferencesDomainTest, PlistOtherThanADictionaryIsLeftAlone) {
    const QByteArray array = "<plist version=\"1.0\"><array><string>a</string></array></plist>";
    writeAll(file(), array);
    PreferencesDomain domain(QStringLiteral("test.domain"));
    // setAside() makes the write attempt; the test then compares the bytes to see that it came to
    // nothing.
    EXPECT_FALSE(setAside(domain, QFileInfo(file()).absolutePath()));
    EXPECT_EQ(readAll(file()), array);
}

} // namespace
