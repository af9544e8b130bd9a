/*
 * Turns command-line arguments into one command and runs it, giving the exit status: 0 for
 * success, 1 for failure. `chooseMode` picks the command and `run` dispatches it; both must get
 * the same arguments, because the commands dereference `arg()` without checking, relying on
 * `chooseMode` having found a value after the flag. Commands that change groups or the dock
 * setting work through the shared store, then show the Dock changes, then ask `failedSave` before
 * reporting success. Results and errors go to stdout, only the lock warning to stderr.
 */
#include "shell/CommandLine.h"

#include "dock/DockChoice.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/GroupsBackup.h"
#include "platform/Appearance.h"
#include "platform/Apps.h"
#include "platform/NameKey.h"
#include "selftest/SelfTest.h"
#include "selftest/Snapshot.h"
#include "shell/MakeAppIcon.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// An app argument: a path, else a bare desktop file id when nothing of that name is in the
// current folder.
std::optional<QString> argumentApp(const QString& arg) {
    if (auto path = CommandLine::appPath(arg))
        return path;
    // A file that is here but is no app is refused, not looked up as an id. `exists()` follows
    // links and is false for a dangling one, hence the separate `isSymLink()`.
    if (arg.contains(QLatin1Char('/')) || QFileInfo(arg).isSymLink() || QFileInfo::exists(arg))
        return std::nullopt;
    if (const std::optional<App> app = Apps::findDesktopFileId(arg))
        return app->path;
    return std::nullopt;
}

// Returns a copy of the first match, so callers can still use its id and name after the store has
// changed.
std::optional<AppGroup> groupNamed(const QString& name) {
    for (const AppGroup& group : Store::shared().groups()) {
        if (NameKey::same(group.name, name))
            return group;
    }
    return std::nullopt;
}

int fail(const QString& message) {
    printLine(message);
    return 1;
}

// A lock that could not be taken is worked without; the user hears of it, on the error stream.
void warnOfMissingLock() {
    if (const auto& failure = Store::shared().lastLockFailure()) {
        const QByteArray bytes =
            (QStringLiteral("Warning: ") + *failure + QStringLiteral(". Went on without it."))
                .toUtf8() +
            '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    }
}

// The store never reports a failed save, but here the user is waiting for the result.
std::optional<int> failedSave() {
    // A missing lock only warns; it does not change the exit status.
    warnOfMissingLock();
    if (const auto& failure = Store::shared().lastSaveFailure())
        return fail(*failure);
    return std::nullopt;
}

int createGroup(const QStringList& args) {
    const qsizetype flag = args.indexOf(QStringLiteral("--create"));
    const QString name = args.at(flag + 1);
    QStringList apps;
    // Everything after the name is tried as an app, and what is not recognised is skipped
    // silently: with one good and one unknown argument the group is still created, with one app.
    for (qsizetype i = flag + 2; i < args.size(); ++i) {
        if (auto path = argumentApp(args[i]))
            apps.append(*path);
    }
    AppGroup group;
    try {
        group = Store::shared().create(name, apps);
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    // Runs before the save is checked, so it happens even when the command then ends with 1.
    Store::shared().showDockChangesNow();
    if (auto status = failedSave())
        return *status;
    // Name and count come from the group the store returned, not from what was typed.
    printLine(QStringLiteral("Created %1 with %2 apps: %3")
                  .arg(group.name, QString::number(group.apps.size()),
                       GroupNames::launcherPath(group.name)));
    return 0;
}

int renameGroup(const QStringList& args) {
    const QString oldName = *CommandLine::arg(args, QStringLiteral("--rename"));
    const qsizetype flag = args.indexOf(QStringLiteral("--rename"));
    // `chooseMode` only makes sure of the old name. With the flag at index 1 and three arguments
    // in all, 1 + 2 reaches the size, and the new name would be read past the end.
    if (flag + 2 >= args.size())
        return fail(QStringLiteral("No group called ") + oldName);
    const QString newName = args[flag + 2];
    const auto group = groupNamed(oldName);
    if (!group)
        return fail(QStringLiteral("No group called ") + oldName);
    try {
        Store::shared().rename(group->id, newName);
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }
    Store::shared().showDockChangesNow();
    if (auto status = failedSave())
        return *status;
    printLine(QStringLiteral("Renamed to ") + newName);
    return 0;
}

int deleteGroup(const QStringList& args) {
    const QString name = *CommandLine::arg(args, QStringLiteral("--delete"));
    const auto group = groupNamed(name);
    if (!group)
        return fail(QStringLiteral("No group called ") + name);
    Store::shared().deleteGroup(group->id);
    Store::shared().showDockChangesNow();
    if (auto status = failedSave())
        return *status;
    // The group is gone from the store by now; its name comes from the copy.
    printLine(QStringLiteral("Deleted ") + group->name);
    return 0;
}

int chooseDock(const QStringList& args) {
    const QString word = *CommandLine::arg(args, QStringLiteral("--dock"));
    // The word is checked before the store is used, so an unknown one changes nothing.
    const auto setting = DockChoice::fromWord(word);
    if (!setting)
        return fail(
            QStringLiteral("No dock called %1: choose auto, corvella, plank or gnome").arg(word));
    Store::shared().switchDock(*setting);
    Store::shared().showDockChangesNow();
    if (auto status = failedSave())
        return *status;
    printLine(QStringLiteral("Dock: ") + DockChoice::title(*setting));
    return 0;
}

int exportGroups(const QStringList& args) {
    // Made absolute against the current folder, then tidied as text: from /tmp/a, "../b.json"
    // becomes /tmp/b.json. Symbolic links are not resolved.
    const QString path = QDir::cleanPath(
        QDir::current().absoluteFilePath(*CommandLine::arg(args, QStringLiteral("--export"))));
    // Export hands back its own error text, so `failedSave` is not asked here.
    if (auto failure = Store::shared().exportGroups(path))
        return fail(*failure);
    printLine(GroupsBackup::exported(Store::shared().groups().size(), path));
    return 0;
}

int importGroups(const QStringList& args) {
    const QString path = QDir::cleanPath(
        QDir::current().absoluteFilePath(*CommandLine::arg(args, QStringLiteral("--import"))));
    GroupsBackup::Report report;
    try {
        // The file first: one that is refused leaves even the store unread.
        const QList<GroupsBackup::Group> groups = GroupsBackup::read(path);
        report = Store::shared().importGroups(groups);
    } catch (const CVError& error) {
        return fail(GroupsBackup::importFailure(path, error.message));
    }
    Store::shared().showDockChangesNow();
    // The report is printed even when it carries a failure; the failure then only decides the exit
    // status.
    for (const QString& line : GroupsBackup::lines(report, path))
        printLine(line);
    if (report.failure)
        return 1;
    if (auto status = failedSave())
        return *status;
    return 0;
}

int renderSnapshot(const QStringList& args) {
    const QString out =
        QDir::current().absoluteFilePath(*CommandLine::arg(args, QStringLiteral("--snapshot")));
    // "group" is no special word to the snapshot code: like any unknown mode it falls through to
    // the "Everyday" sample.
    const QString mode =
        CommandLine::arg(args, QStringLiteral("--mode")).value_or(QStringLiteral("group"));
    std::optional<Appearance::Scheme> appearance;
    // A final `--appearance` with no word after it counts as absent and keeps the desktop's
    // scheme, while an unknown word is refused.
    if (const auto word = CommandLine::arg(args, QStringLiteral("--appearance"))) {
        appearance = Appearance::fromWord(*word);
        if (!appearance)
            return fail(QStringLiteral("No appearance called %1: choose light or dark").arg(*word));
    }
    return Snapshot::run(out, mode, appearance) ? 0 : 1;
}

} // namespace

namespace CommandLine {

// The value is whatever follows the first occurrence of the flag, even another flag: "--create
// --dock" gives "--dock". A flag in last place counts as missing.
std::optional<QString> arg(const QStringList& args, const QString& flag) {
    const qsizetype index = args.indexOf(flag);
    if (index < 0 || index + 1 >= args.size())
        return std::nullopt;
    return args[index + 1];
}

// The order of the tests is the precedence: "--create Work --dock plank" is a Create. A flag that
// lacks its value is passed over, so a lone "--create" ends up as MenuBar. Only `--selftest` takes
// no value, hence `contains`.
Mode chooseMode(const QStringList& args) {
    if (arg(args, QStringLiteral("--make-app-icon")))
        return Mode::MakeAppIcon;
    if (args.contains(QStringLiteral("--selftest")))
        return Mode::SelfTest;
    if (arg(args, QStringLiteral("--create")))
        return Mode::Create;
    if (arg(args, QStringLiteral("--rename")))
        return Mode::Rename;
    if (arg(args, QStringLiteral("--delete")))
        return Mode::Delete;
    if (arg(args, QStringLiteral("--snapshot")))
        return Mode::Snapshot;
    if (arg(args, QStringLiteral("--dock")))
        return Mode::Dock;
    if (arg(args, QStringLiteral("--export")))
        return Mode::Export;
    if (arg(args, QStringLiteral("--import")))
        return Mode::Import;
    return Mode::MenuBar;
}

// Gives the path of the recognised app, which callers use in place of the text they passed in.
std::optional<QString> appPath(const QString& path) {
    if (const std::optional<App> app = Apps::recognise(path))
        return app->path;
    return std::nullopt;
}

int run(Mode mode, const QStringList& args) {
    switch (mode) {
    case Mode::MakeAppIcon:
        return MakeAppIcon::run(*arg(args, QStringLiteral("--make-app-icon")));
    case Mode::Create:
        return createGroup(args);
    case Mode::Rename:
        return renameGroup(args);
    case Mode::Delete:
        return deleteGroup(args);
    case Mode::SelfTest:
        return SelfTest::run() ? 0 : 1;
    case Mode::Snapshot:
        return renderSnapshot(args);
    case Mode::Dock:
        return chooseDock(args);
    case Mode::Export:
        return exportGroups(args);
    case Mode::Import:
        return importGroups(args);
    // The menu-bar program is not a command to run here, so asking for it gives the failure
    // status.
    case Mode::MenuBar:
        break;
    }
    return 1;
}

} // namespace CommandLine
