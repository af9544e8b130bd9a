/*
 * Takes one group through its whole life in a store, from creation to deletion, then reads the
 * user's Dock, and reports each expectation as a PASS or FAIL line. run() redirects the paths, the
 * name mark and the dock before any group is made. The steps in runStoreSteps() build on each
 * other: each one works on the name and apps the step before has left, so moving one changes what
 * later checks must expect. Report gathers the outcome, and one failed check or caught exception
 * fails the run.
 */
#include "selftest/SelfTest.h"

#include "platform/SandboxGuard.h"

#include "dock/DockChoice.h"
#include "dock/NullDock.h"
#include "icns/IcnsFile.h"
#include "launchers/Launchers.h"
#include "model/GroupNames.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "platform/Apps.h"
#include "platform/CodeSigning.h"
#include "platform/FileSystem.h"
#include "platform/Plist.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace {

const QString kCalendar = QStringLiteral("/System/Applications/Calendar.app");
const QString kNotes = QStringLiteral("/System/Applications/Notes.app");
const QString kMail = QStringLiteral("/System/Applications/Mail.app");

// QFileInfo::exists() follows symbolic links and calls a dangling one missing. The second test
// counts it as present, so a launcher left behind as a broken link is not taken for a removed one.
bool existsAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The result depends on the current name mark as well as on the name, so it has to be asked for
// again after a rename or a change of mark.
QString launcherPath(const AppGroup& group) {
    return GroupNames::launcherPath(group.name);
}

// The group as the store holds it now; an empty record when it is gone.
AppGroup current(const Store& store, const QString& id) {
    return store.group(id).value_or(AppGroup{});
}

void runStoreSteps(SelfTest::Report& report, Store& store) {
    // The input needs tidying in three ways: the outer spaces, the slash, and kCalendar given
    // twice. The name should come out as "Video - Tools" and the four paths as three apps.
    const AppGroup created =
        store.create(QStringLiteral("  Video / Tools "), {kCalendar, kNotes, kMail, kCalendar});
    const QString id = created.id;
    report.check(QStringLiteral("name cleaned (%1)").arg(created.name),
                 created.name == QStringLiteral("Video - Tools"));
    report.check(QStringLiteral("duplicate app dropped"), created.apps.size() == 3);

    // Kept from before the rename, which has to show that nothing is left at this path.
    const QString firstPath = launcherPath(created);
    SelfTest::checkLauncherBundle(report, firstPath, created);

    // Differs from the stored name in case alone. validate() answers with a value when it refuses,
    // so has_value() is the pass here.
    report.check(QStringLiteral("duplicate name refused"),
                 store.validate(QStringLiteral("video - tools")).has_value());

    store.rename(id, QStringLiteral("Post"));
    report.check(QStringLiteral("rename moves the launcher"),
                 existsAt(launcherPath(current(store, id))) && !existsAt(firstPath));
    report.check(QStringLiteral("renamed launcher verifies"),
                 SelfTest::verify(launcherPath(current(store, id))));

    // The old path is not tested this time: on a file system that ignores case, "Post.app" and
    // "post.app" are the same entry.
    store.rename(id, QStringLiteral("post"));
    report.check(QStringLiteral("case-only rename works"),
                 existsAt(launcherPath(current(store, id))));

    // The apps stood as Calendar, Notes, Mail. Moving Mail to Calendar's place should make it the
    // first. The isEmpty() test comes before first(), which must not be called on an empty list.
    store.move(kMail, kCalendar, id);
    const QStringList reordered = current(store, id).apps;
    report.check(QStringLiteral("reorder"), !reordered.isEmpty() && reordered.first() == kMail);

    store.remove(kNotes, id);
    report.check(QStringLiteral("remove app"), current(store, id).apps.size() == 2);

    // The group is called "post" since the case-only rename, so its launcher should now be the
    // mark followed by "post.app".
    store.setPrefix(QStringLiteral("\u25B8 "));
    const QString marked = launcherPath(current(store, id));
    report.check(QStringLiteral("name mark renames launchers"),
                 QFileInfo(marked).fileName() == QStringLiteral("\u25B8 post.app") &&
                     existsAt(marked));
    store.setPrefix(QString());

    // A second store, built after all the changes above, has to come up with the same apps in the
    // same order. The lists are compared only when both stores hold the group.
    const Store reloaded;
    const auto saved = store.group(id);
    const auto read = reloaded.group(id);
    report.check(QStringLiteral("saved and reloaded"),
                 saved.has_value() == read.has_value() && (!saved || saved->apps == read->apps));

    Launchers::writeNewGroup();
    report.check(QStringLiteral("+ button launcher verifies"),
                 SelfTest::verify(Launchers::newGroupURL()));

    store.deleteGroup(id);
    report.check(QStringLiteral("delete"),
                 !store.group(id) && !existsAt(GroupNames::launcherPath(created.name)));
}

void runDockSteps(SelfTest::Report& report, Store& store) {
    // The user's own dock, only read: the store under test works on no dock at all.
    const std::unique_ptr<Dock> usersDock =
        DockChoice::make(DockChoice::resolve(DockChoice::stored()));
    // This first reading serves twice: as the list to check, and as the reference for the
    // comparison at the end.
    const QList<DockApp> apps = usersDock->pinnedApps();
    bool clean = true;
    QSet<QString> paths;
    // One bad entry turns `clean` false for good, while the loop goes on collecting every path. An
    // empty Dock passes with 0 apps.
    for (const DockApp& app : apps) {
        clean = clean && Apps::recognise(app.path).has_value() &&
                !app.path.contains(QLatin1String("/Corvella/"));
        paths.insert(app.path);
    }
    report.check(
        QStringLiteral("From Dock lists %1 Dock apps, none of Corvella's own").arg(apps.size()),
        clean);

    // Asks for every app in the user's Dock to be taken out. The store works on a NullDock, so a
    // second reading must equal the first, order included.
    store.takeOutOfDock(paths);
    report.check(QStringLiteral("Dock left alone during tests"), usersDock->pinnedApps() == apps);
}

} // namespace

namespace SelfTest {

// Flushed line by line, so the checks made so far are already out if a later step ends the
// process.
void Report::print(const QString& line) {
    printed.append(line);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

// `allPassed` can only go from true to false: a later pass never makes up for an earlier failure.
void Report::check(const QString& name, bool passed) {
    print((passed ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) + name);
    allPassed = allPassed && passed;
}

void Report::unexpected(const QString& description) {
    print(QStringLiteral("FAIL unexpected error: ") + description);
    allPassed = false;
}

bool verify(const QString& bundle) {
    return CodeSigning::verify(bundle);
}

void checkLauncherBundle(Report& report, const QString& bundle, const AppGroup& group) {
    const QString contents = bundle + QStringLiteral("/Contents/");
    report.check(QStringLiteral("launcher binary copied"),
                 QFileInfo::exists(contents + QStringLiteral("MacOS/CorvellaLauncher")));

    // An unreadable Info.plist becomes an empty dictionary, so the checks below report failures
    // instead of stopping the run.
    const Plist info =
        Plist::readFile(contents + QStringLiteral("Info.plist")).value_or(Plist::dictionary());
    const auto text = [&](const char* key) {
        return PlistNode::string(PlistNode::member(info.get(), key));
    };
    report.check(QStringLiteral("launcher knows its group"), text("CVGroupID") == group.id);
    report.check(QStringLiteral("launcher bundle id"),
                 text("CFBundleIdentifier") == GroupNames::bundleID(group.id));

    const plist_t types = PlistNode::member(info.get(), "CFBundleDocumentTypes");
    bool acceptsDrops = false;
    // The list must have an entry before entry 0 is read, and every entry must be a dictionary.
    // The rank is checked on the first one alone; "Alternate" offers the launcher as a handler
    // without claiming to be the preferred one.
    if (PlistNode::isArray(types) && plist_array_get_size(types) > 0) {
        bool allDictionaries = true;
        for (uint32_t i = 0; i < plist_array_get_size(types); ++i)
            allDictionaries =
                allDictionaries && PlistNode::isDictionary(plist_array_get_item(types, i));
        acceptsDrops =
            allDictionaries &&
            PlistNode::string(PlistNode::member(plist_array_get_item(types, 0), "LSHandlerRank")) ==
                QStringLiteral("Alternate");
    }
    report.check(QStringLiteral("launcher accepts Dock drops (rank Alternate)"), acceptsDrops);

    const auto iconName = text("CFBundleIconFile");
    const QString iconPath = contents + QStringLiteral("Resources/") +
                             iconName.value_or(QString()) + QStringLiteral(".icns");
    // `iconName` is tested as well as the file, because without a name the path above would end in
    // "Resources/.icns".
    report.check(QStringLiteral("icon written"), iconName && QFileInfo::exists(iconPath));
    // Without a readable icon file the size check is left out, so a run can print one line fewer;
    // the check above has then already failed or the file is unreadable.
    if (iconName && QFileInfo(iconPath).isReadable() && QFileInfo(iconPath).isFile()) {
        const int sizes =
            IcnsFile::imageCount(FileSystem::readFile(iconPath).value_or(QByteArray()));
        report.check(QStringLiteral("icon has %1 sizes").arg(sizes), sizes >= 5);
    }

    report.check(QStringLiteral("launcher signature verifies"), verify(bundle));
}

bool run() {
    // Six hexadecimal digits of a fresh UUID, in capitals, keep the folders of separate runs
    // apart, as in "corvella-test-3FA91C".
    const QString sandbox = QDir::tempPath() + QStringLiteral("/corvella-test-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
    // Removes the sandbox when the run returns, and also when a signal interrupts it.
    const SandboxGuard guard(sandbox);
    // Set before the store is built, which would otherwise work with the user's own folders. The
    // guard is declared earlier still, so on return the store is destroyed before the sandbox is
    // removed.
    Paths::setRootOverride(sandbox + QStringLiteral("/Apps"));
    Paths::setSupportOverride(sandbox + QStringLiteral("/Support"));
    NameMark::isolate();
    Store store;
    store.useDock(std::make_unique<NullDock>());

    Report report;
    report.check(QStringLiteral("empty name refused"), store.validate(QString()).has_value());
    report.check(QStringLiteral("the + button's name refused"),
                 store.validate(QStringLiteral("New Group")).has_value());
    // An exception skips the rest of the store steps and counts as a failure; the Dock steps below
    // still run.
    try {
        runStoreSteps(report, store);
    } catch (const std::exception& error) {
        report.unexpected(QString::fromUtf8(error.what()));
    }
    runDockSteps(report, store);
    report.print(report.passed() ? QStringLiteral("All self-tests passed")
                                 : QStringLiteral("Some self-tests failed"));
    return report.passed();
}

} // namespace SelfTest
