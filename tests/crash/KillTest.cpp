// The real program killed (SIGKILL) at a random moment of each operation that writes: the
// command line's create, rename and delete, the running program's add, and its start's repair of
// outdated launchers. After each kill the groups file holds the state before or after the
// operation, the Dock's preferences keep everything of the user's, and the next start leaves
// every group with a launcher whose seal verifies.
//
// Seeded: the same seed makes the same choices (which operation, which group, how long to wait);
// where the kill lands within the operation is up to the machine. CORVELLA_CRASH_KILLS and
// CORVELLA_CRASH_SEED set the count and the seed.
#include "launchers/Launchers.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/Paths.h"
#include "platform/InstanceChannel.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

// The tests run the built program as a separate process, because a SIGKILL to code running inside
// the test would end the test too. CORVELLA_TEST_BUNDLE must be defined as a string literal, since
// the paths here are joined to it at compile time.
const QString kProgram = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella");
const QString kCodesign = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers/codesign");
constexpr int kDefaultKills = 30;
constexpr unsigned kDefaultSeed = 20261216;
// With this many groups a round no longer offers create, which bounds the launchers that each
// start and each seal check have to go through. The test starts from one group, and a create adds
// at most one, so the count stays between 0 and 4.
constexpr int kMostGroups = 4;

// An unset variable and one that is no whole number both leave ok false and give the fallback. A
// value of 0 is a real setting and is kept: no kills means the loop is skipped and just the timing
// runs take place.
int settingOr(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The program in a process group of its own, so a kill takes the tools it started with it (a
// signing tool left running would go on writing into the bundle after the kill).
std::unique_ptr<QProcess> launch(const QStringList& args, const QString& program = kProgram) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display, so the test can run where
    // nobody is logged in to a desktop.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
    // setpgid is one. The child becomes leader of a group whose number equals its own pid, and
    // killGroup relies on that equality.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    // With the null device there is no pipe for the test to drain, so a program that prints a lot
    // cannot block on a full one and distort the timing.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, args);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return the process.
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// True when it was still running.
bool killGroup(QProcess& process) {
    const bool running = process.state() == QProcess::Running;
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    // Waits until the program is gone and reaped, so the callers read the files after its last
    // write and not during it.
    process.waitForFinished(20000);
    return running;
}

// Success takes three things: an end within a minute, no death by signal, and exit code 0. The
// exit code means something only after a normal exit, so it is looked at last.
bool finishes(QProcess& process) {
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The menu-bar program answers its socket once its start (and so its repair) is over.
bool waitUntilStarted(QProcess& program) {
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(10)) {
        if (program.state() != QProcess::Running)
            return false;
        // The link is just a probe. Only Taken ends the wait with success; any other answer leads
        // to another try 10 ms later, until the minute is over.
        if (InstanceChannel::deliver({QStringLiteral("corvella://noop")}) ==
            InstanceChannel::Delivery::Taken)
            return true;
    }
    return false;
}

// Nothing when the bundle's seal verifies, else what the signing tool said.
std::optional<QString> sealProblem(const QString& bundle) {
    QProcess tool;
    // readAll reads the standard output channel, so the two channels are merged to get the tool's
    // error text into the message as well.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(kCodesign, {QStringLiteral("--verify"), QStringLiteral("--strict"), bundle});
    if (tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit &&
        tool.exitCode() == 0)
        return std::nullopt;
    // A tool that could not be started or failed without a word still gives a filled optional
    // holding an empty string. Callers therefore have to test the optional, not the text.
    return QString::fromUtf8(tool.readAll()).trimmed();
}

// The home folder is asked for on each call and not stored in a constant, so the path follows the
// home in force at that moment.
QString dockFile() {
    return QDir::homePath() + QStringLiteral("/Library/Preferences/com.apple.dock.plist");
}

Plist foreignTile(const char* path, const char* label, const char* bundleID) {
    const QString text =
        QString::fromLatin1("<dict><key>tile-data</key><dict><key>bundle-identifier</key>"
                            "<string>%3</string><key>file-data</key><dict><key>_CFURLString"
                            "</key><string>file://%1/</string><key>_CFURLStringType</key>"
                            "<integer>15</integer></dict><key>file-label</key><string>%2"
                            "</string><key>book</key><data>AAEC/w==</data></dict>"
                            "<key>tile-type</key><string>file-tile</string></dict>")
            .arg(QLatin1String(path), QLatin1String(label), QLatin1String(bundleID));
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" +
                           text.toUtf8() + "</plist>";
    return *Plist::parse(xml);
}

// Create, rename and delete are command-line runs that end by themselves. Add is a link sent to a
// menu-bar program that is already running, and repair is a plain start of that program over
// launchers made outdated beforehand.
enum class Operation { Create, Rename, Delete, Add, Repair };

const char* nameOf(Operation operation) {
    switch (operation) {
    case Operation::Create:
        return "create";
    case Operation::Rename:
        return "rename";
    case Operation::Delete:
        return "delete";
    case Operation::Add:
        return "add";
    case Operation::Repair:
        return "repair";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point at a newly added operation.
    return "?";
}

// Holds the temporary home, the app bundles and the seeded Dock that both tests work on. The
// checks named "...Problem" return nothing when all is well and a description otherwise, so a test
// asserts that they are false and can print the text when they are not.
class KillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        markFirstRunDone(home);
        // Several apps give the add operation both of its cases: an app the group already holds,
        // and one that is new to it.
        for (const char* name : {"A", "B", "C", "D"})
            apps.append(
                makeAppBundle(home.file(QStringLiteral("Apps")), QString::fromLatin1(name)));
        seedDock();
    }

    // The user's Dock: two apps of their own and settings the program never changes.
    void seedDock() {
        Plist prefs = Plist::dictionary();
        Plist tiles = Plist::array();
        // release() gives up ownership because the array frees its items itself; keeping the Plist
        // as owner would free the node twice.
        plist_array_append_item(
            tiles.get(),
            foreignTile("/Applications/Safari.app", "Safari", "com.apple.Safari").release());
        plist_array_append_item(
            tiles.get(), foreignTile("/Applications/Mail.app", "Mail", "com.apple.mail").release());
        PlistNode::setMember(prefs.get(), "persistent-apps", std::move(tiles));
        PlistNode::setMember(prefs.get(), "tilesize", Plist::integer(61));
        PlistNode::setMember(prefs.get(), "orientation", Plist::string(QStringLiteral("left")));
        PlistNode::setMember(prefs.get(), "persistent-others", Plist::array());
        // "persistent-apps" is left out on purpose: the program puts tiles of its own there, so
        // dockProblem checks the user's tiles by identifier instead. The other values are kept as
        // XML, to be compared as a whole later.
        for (const char* key : {"tilesize", "orientation", "persistent-others"})
            foreignKeys[key] = Plist::copyOf(PlistNode::member(prefs.get(), key)).toXml();
        writeAll(dockFile(), prefs.toXml());
    }

    // Why the Dock's preferences lost something of the user's, or nothing.
    std::optional<QString> dockProblem() const {
        const std::optional<Plist> prefs = Plist::readFile(dockFile());
        // The type is checked before any member is looked up: a file that parses to something
        // other than a dictionary counts as damaged too.
        if (!prefs || prefs->type() != PLIST_DICT)
            return QStringLiteral("the Dock's preferences do not parse");
        for (const auto& [key, xml] : foreignKeys) {
            // Both sides are serialized the same way, so it does not matter whether the file
            // itself is now XML or binary. A change of type shows as well as a change of value: 61
            // stored as a string would differ from the integer 61.
            if (Plist::copyOf(PlistNode::member(prefs->get(), key.c_str())).toXml() != xml)
                return QStringLiteral("the Dock's key %1 changed").arg(QString::fromStdString(key));
        }
        const plist_t tiles = PlistNode::member(prefs->get(), "persistent-apps");
        QStringList seen;
        for (uint32_t i = 0; i < plist_array_get_size(tiles); ++i) {
            const auto id = PlistNode::string(
                PlistNode::member(PlistNode::member(plist_array_get_item(tiles, i), "tile-data"),
                                  "bundle-identifier"));
            // The prefix picks out the two seeded tiles and passes over the program's own, which
            // may come and go between rounds.
            if (id && id->startsWith(QLatin1String("com.apple.")))
                seen.append(*id);
        }
        // The comparison covers order and number, not just presence: Mail before Safari, Safari
        // twice, or Safari alone are each reported.
        if (seen !=
            QStringList{QStringLiteral("com.apple.Safari"), QStringLiteral("com.apple.mail")})
            return QStringLiteral("the user's tiles are now: ") + seen.join(QLatin1Char(' '));
        return std::nullopt;
    }

    // Tells three situations apart: no file is an empty list, a readable file is its groups, and a
    // file that cannot be opened or decoded is nothing. The last is what a kill must not leave
    // behind.
    static std::optional<QList<AppGroup>> groupsInFile() {
        if (!QFileInfo::exists(Paths::groupsFile()))
            return QList<AppGroup>{};
        const std::optional<QByteArray> bytes = readAllOrNothing(Paths::groupsFile());
        return bytes ? GroupsFile::decode(*bytes) : std::nullopt;
    }
    // A failed open gives nothing rather than empty bytes, so that an unreadable file is not
    // passed to the decoder as if it were an empty one.
    static std::optional<QByteArray> readAllOrNothing(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // Every launcher a start must have left sealed: the + button's and each group's.
    std::optional<QString> launcherProblem(const QList<AppGroup>& groups) const {
        QStringList bundles{Launchers::newGroupURL()};
        for (const AppGroup& group : groups)
            bundles.append(GroupNames::launcherPath(group.name));
        // The signing tool runs once per bundle, one after another, and the first failure ends the
        // search. With four groups a full pass is five runs.
        for (const QString& bundle : bundles) {
            if (const auto problem = sealProblem(bundle))
                return QStringLiteral("the seal of %1 does not verify: %2").arg(bundle, *problem);
        }
        return std::nullopt;
    }

    // A launcher that stands for a group the file lacks: what a create killed after writing its
    // launcher and before saving the file leaves, and what the next start must remove.
    static std::optional<QString> orphanProblem(const QList<AppGroup>& groups) {
        QStringList ids;
        for (const AppGroup& group : groups)
            ids.append(group.id);
        // Hidden entries are included because a launcher still being written has a name that
        // starts with a dot, and it can already carry a group's ID.
        const QStringList entries =
            QDir(Paths::groups())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            const std::optional<Plist> info =
                Plist::readFile(Paths::groups() + QLatin1Char('/') + entry +
                                QStringLiteral("/Contents/Info.plist"));
            const auto id = info ? PlistNode::string(PlistNode::member(info->get(), "CVGroupID"))
                                 : std::nullopt;
            // An entry without a readable Info.plist or without a CVGroupID is passed over: it
            // names no group, so this check cannot call it an orphan.
            if (id && !ids.contains(*id))
                return QStringLiteral("%1 stands for the group %2, which the file lacks")
                    .arg(entry, *id);
        }
        return std::nullopt;
    }

    // Makes every launcher outdated, so the next start writes them all again.
    void outdateLaunchers(const QList<AppGroup>& groups) const {
        for (const AppGroup& group : groups) {
            const QString info =
                GroupNames::launcherPath(group.name) + QStringLiteral("/Contents/Info.plist");
            std::optional<Plist> plist = Plist::readFile(info);
            if (!plist)
                continue;
            // Besides lowering the version, the edit breaks the seal, since a bundle's signature
            // covers its Info.plist. That is why startOnce can use launcherProblem to see when the
            // repair is finished.
            PlistNode::setMember(plist->get(), "CVLauncherVersion", Plist::integer(1));
            writeAll(info, plist->toXml());
        }
    }

    // A start of the menu-bar program that runs until its start is over, then ends: it answers,
    // and the launchers it repairs once it answers all verify (or a generous time has passed).
    bool startOnce() {
        const auto program = launch({});
        const bool started = waitUntilStarted(*program);
        // Read once, before the wait: a start is not supposed to change the groups, and the kill
        // test checks that separately.
        const std::optional<QList<AppGroup>> groups = groupsInFile();
        // The loop polls until every seal verifies. It is skipped when the program did not start
        // or the groups file cannot be read, as there is nothing to wait for then.
        for (QDeadlineTimer deadline(60000);
             started && groups && launcherProblem(*groups) && !deadline.hasExpired();)
            QThread::msleep(50);
        // The menu-bar program keeps running until it is stopped, so it is killed here. The result
        // speaks only of the start; launchers that still do not verify at the deadline are left
        // for the caller's own check.
        killGroup(*program);
        return started;
    }

    TempHome home;
    QStringList apps;
    // Key to XML, as seedDock wrote them; dockProblem compares the file with this after each kill
    // and after each start.
    std::map<std::string, QByteArray> foreignKeys;
};

// The rounds form a chain: what one kill and the following start leave is the next round's state
// before. Each round picks an operation, lets it run for a random time, kills it, checks the
// files, starts the program once and checks again.
TEST_F(KillTest, EveryKillLeavesWholeFilesAndTheNextStartRepairsTheLaunchers) {
    const int kills = settingOr("CORVELLA_CRASH_KILLS", kDefaultKills);
    const unsigned seed = static_cast<unsigned>(settingOr("CORVELLA_CRASH_SEED", kDefaultSeed));
    std::mt19937 random(seed);
    QElapsedTimer clock;
    clock.start();

    // How long each operation takes when left alone, timed on this machine.
    QElapsedTimer timer;
    timer.start();
    auto first = launch({QStringLiteral("--create"), QStringLiteral("G0"), apps[0]});
    ASSERT_TRUE(finishes(*first));
    const int commandMs = static_cast<int>(timer.elapsed());
    ASSERT_TRUE(groupsInFile() && groupsInFile()->size() == 1);
    // Done before the timer restarts, so that the measured start includes rewriting the launcher
    // and the random delays reach into the repair.
    outdateLaunchers(*groupsInFile());
    timer.restart();
    ASSERT_TRUE(startOnce());
    const int startMs = static_cast<int>(timer.elapsed());
    // startOnce also returns true when its wait for the seals ran out, so the seals need an
    // assertion of their own.
    ASSERT_FALSE(launcherProblem(*groupsInFile()));

    // G0 is taken by the timing run. The number goes up in each round, even when the operation
    // needs no name, so no create or rename collides with an existing group.
    int nextName = 1;
    int interrupted = 0;
    std::map<Operation, int> counts;
    for (int kill = 0; kill < kills; ++kill) {
        const std::optional<QList<AppGroup>> before = groupsInFile();
        ASSERT_TRUE(before);
        const qsizetype size = before->size();
        std::vector<Operation> choices;
        // Create is listed twice to balance delete. With one to three groups it has 2 chances in 6
        // and the others 1 in 6 each; with none it is the only choice; with four the remaining
        // operations have 1 in 4 each.
        if (size < kMostGroups)
            choices.insert(choices.end(), {Operation::Create, Operation::Create});
        if (size > 0)
            choices.insert(choices.end(), {Operation::Rename, Operation::Delete, Operation::Add,
                                           Operation::Repair});
        // The draws follow a fixed order: operation, target, app, delay. Adding or moving one
        // changes what a given seed stands for. Plain modulo is used because the results of the
        // standard distributions may differ between libraries, while mt19937's own sequence is
        // fixed.
        const Operation operation = choices[random() % choices.size()];
        // The test for zero avoids a modulo by 0. With no groups the only operation offered is
        // create, which does not use the target.
        const qsizetype target = size > 0 ? qsizetype(random() % size) : 0;
        const QString name = QStringLiteral("G%1").arg(nextName++);
        const QString app = apps[qsizetype(random() % apps.size())];
        const int typicalMs = operation == Operation::Repair ? startMs : commandMs;
        // The + 1 makes the full typical time possible: for 800 ms the remainder of 801 runs from
        // 0 to 800. Some kills thus land close to the end or just after it.
        const int delayMs = int(random() % unsigned(typicalMs + 1));
        ++counts[operation];
        const QString where = QStringLiteral("seed %1, kill %2 (%3 after %4 ms)")
                                  .arg(seed)
                                  .arg(kill)
                                  .arg(QLatin1String(nameOf(operation)))
                                  .arg(delayMs);

        // What the file holds once the operation has run to its end.
        std::function<bool(const QList<AppGroup>&)> isAfter;
        std::unique_ptr<QProcess> running;
        switch (operation) {
        case Operation::Create:
            // The whole list cannot be predicted, because the program makes up the new group's ID.
            // With two groups before, the check wants three now, the first two unchanged, and a
            // last one with this name, this app and an ID of valid form. Capturing by reference
            // works because these locals last for the whole round.
            isAfter = [&](const QList<AppGroup>& now) {
                return now.size() == size + 1 && now.mid(0, size) == *before &&
                       now.last().name == name && now.last().apps == QStringList{app} &&
                       GroupNames::isValidID(now.last().id);
            };
            running = launch({QStringLiteral("--create"), name, app});
            break;
        case Operation::Rename: {
            QList<AppGroup> after = *before;
            after[target].name = name;
            // Captured by value, unlike in the create case: after belongs to this case's block and
            // is gone when the check runs.
            isAfter = [after](const QList<AppGroup>& now) { return now == after; };
            running = launch({QStringLiteral("--rename"), (*before)[target].name, name});
            break;
        }
        case Operation::Delete: {
            QList<AppGroup> after = *before;
            after.removeAt(target);
            isAfter = [after](const QList<AppGroup>& now) { return now == after; };
            running = launch({QStringLiteral("--delete"), (*before)[target].name});
            break;
        }
        case Operation::Add: {
            QList<AppGroup> after = *before;
            // Adding an app the group already holds is expected to change nothing, so before and
            // after are then the same list.
            if (!after[target].apps.contains(app))
                after[target].apps.append(app);
            isAfter = [after](const QList<AppGroup>& now) { return now == after; };
            running = launch({});
            // The link can be delivered only to a program that answers. The random delay therefore
            // counts from the delivery of the add, not from the launch.
            ASSERT_TRUE(waitUntilStarted(*running)) << where.toStdString();
            ASSERT_EQ(InstanceChannel::deliver({QStringLiteral("corvella://add?group=%1&path=%2")
                                                    .arg((*before)[target].id, app)}),
                      InstanceChannel::Delivery::Taken);
            break;
        }
        case Operation::Repair:
            isAfter = [&](const QList<AppGroup>& now) { return now == *before; };
            // Must come before the launch, since the repair belongs to the start. Here the delay
            // counts from the launch, without waiting for an answer, so the kill can hit the start
            // itself.
            outdateLaunchers(*before);
            running = launch({});
            break;
        }
        QThread::msleep(delayMs);
        if (killGroup(*running))
            ++interrupted;

        const std::optional<QList<AppGroup>> left = groupsInFile();
        ASSERT_TRUE(left) << where.toStdString() << ": the groups file does not parse";
        ASSERT_TRUE(*left == *before || isAfter(*left))
            << where.toStdString() << ": the groups file holds neither the state before nor after";
        // Looked at before the next start, which might otherwise cover up damage done by the kill.
        if (const auto problem = dockProblem())
            FAIL() << where.toStdString() << ": " << problem->toStdString();

        ASSERT_TRUE(startOnce()) << where.toStdString() << ": the next start did not finish";
        const std::optional<QList<AppGroup>> repaired = groupsInFile();
        // Compared with what the kill left, not with before: either state is allowed, but the
        // start has to keep the one it finds.
        ASSERT_TRUE(repaired && *repaired == *left)
            << where.toStdString() << ": the start changed the groups file";
        if (const auto problem = launcherProblem(*repaired))
            FAIL() << where.toStdString() << ": after the next start " << problem->toStdString();
        // Asked only after the start. Straight after a kill an orphan is permitted, as long as the
        // next start clears it away.
        if (const auto problem = orphanProblem(*repaired))
            FAIL() << where.toStdString() << ": after the next start " << problem->toStdString();
        if (const auto problem = dockProblem())
            FAIL() << where.toStdString() << ": after the next start " << problem->toStdString();
    }

    // Each arg() fills the lowest marker left, so the calls have to keep the order of the numbers.
    // An operation that was not drawn is counted as 0, because the map's operator[] creates the
    // missing entry.
    const QString summary =
        QStringLiteral("kills: %1 (%2 while the program still ran; create %3, rename %4, "
                       "delete %5, add %6, repair %7), seed: %8, time: %9 s\n")
            .arg(kills)
            .arg(interrupted)
            .arg(counts[Operation::Create])
            .arg(counts[Operation::Rename])
            .arg(counts[Operation::Delete])
            .arg(counts[Operation::Add])
            .arg(counts[Operation::Repair])
            .arg(seed)
            .arg(QString::number(clock.elapsed() / 1000.0, 'f', 1));
    std::fputs(summary.toUtf8().constData(), stdout);
}

// A copy of the program whose signing tool never returns: a create in it stops after writing its
// launcher's Info.plist and before saving the groups file, every time.
QString programWhoseSigningHangs(const TempHome& home) {
    const QString bundle = home.file(QStringLiteral("Hanging.app/Contents"));
    QDir().mkpath(bundle + QStringLiteral("/MacOS"));
    QDir().mkpath(bundle + QStringLiteral("/Helpers"));
    // The folders have to exist by now, because QFile::copy does not create them. Only the signing
    // tool differs from the real bundle.
    for (const char* name : {"Corvella", "CorvellaLauncher"})
        QFile::copy(QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/") + QLatin1String(name),
                    bundle + QStringLiteral("/MacOS/") + QLatin1String(name));
    const QString tool = bundle + QStringLiteral("/Helpers/codesign");
    // exec replaces the shell with sleep, and the process stays in the program's group, so
    // killGroup ends it too. An hour is far beyond the minute the test waits.
    writeAll(tool, "#!/bin/sh\nexec sleep 3600\n");
    // The kernel needs the execute right to start a script, and its interpreter needs the read
    // right to load it.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner);
    return bundle + QStringLiteral("/MacOS/Corvella");
}

TEST_F(KillTest, TheNextStartRemovesTheLauncherOfACreateKilledBeforeItsSave) {
    auto first = launch({QStringLiteral("--create"), QStringLiteral("Work"), apps[0]});
    ASSERT_TRUE(finishes(*first));
    ASSERT_TRUE(startOnce());
    // The bytes are kept, not the decoded groups, so that even a rewrite with the same meaning but
    // other bytes would show.
    const QByteArray file = readAll(Paths::groupsFile());
    const QString ghost = GroupNames::launcherPath(QStringLiteral("Ghost"));

    // A launcher is written beside its place and moved there once sealed: while the signing
    // hangs, the whole bundle stands under its writing name.
    const auto writtenInfo = [] {
        const QStringList entries =
            QDir(Paths::groups())
                .entryList({QStringLiteral(".cv-write-*.app")}, QDir::Dirs | QDir::Hidden);
        for (const QString& entry : entries) {
            const QString info =
                Paths::groups() + QLatin1Char('/') + entry + QStringLiteral("/Contents/Info.plist");
            // The folder can be there before its Info.plist, so the wait is for the file. An empty
            // result means "not yet".
            if (QFileInfo::exists(info))
                return info;
        }
        return QString();
    };
    auto killed = launch({QStringLiteral("--create"), QStringLiteral("Ghost"), apps[1]},
                         programWhoseSigningHangs(home));
    QDeadlineTimer deadline(60000);
    while (writtenInfo().isEmpty() && !deadline.hasExpired() &&
           killed->state() == QProcess::Running)
        QThread::msleep(10);
    // If the create had ended by itself, its launcher would not be stuck in the unfinished state
    // this test is about.
    ASSERT_TRUE(killGroup(*killed)) << "the create ended by itself";
    const std::optional<Plist> info = Plist::readFile(writtenInfo());
    ASSERT_TRUE(info);
    const auto id = PlistNode::string(PlistNode::member(info->get(), "CVGroupID"));
    ASSERT_TRUE(id && GroupNames::isValidID(*id));
    EXPECT_FALSE(QFileInfo::exists(ghost)) << "a half-sealed launcher stands in its place";
    ASSERT_EQ(readAll(Paths::groupsFile()), file) << "the kill came after the save";
    // Shows that orphanProblem does report the leftover; without this, its silence after the start
    // would prove little.
    ASSERT_TRUE(orphanProblem(*groupsInFile()));

    ASSERT_TRUE(startOnce());
    EXPECT_FALSE(QFileInfo::exists(ghost));
    // Hidden entries are listed too, so a bundle left under its writing name would fail this as
    // surely as one called Ghost.app.
    EXPECT_EQ(
        QDir(Paths::groups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("Work.app")}));
    EXPECT_FALSE(orphanProblem(*groupsInFile()));
    EXPECT_EQ(readAll(Paths::groupsFile()), file);
    EXPECT_FALSE(launcherProblem(*groupsInFile()));
    EXPECT_FALSE(dockProblem());
}

} // namespace
