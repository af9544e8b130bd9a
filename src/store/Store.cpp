#include "store/Store.h"

#include "dock/NullDock.h"
#include "launchers/Launchers.h"
#include "launchers/SealLedger.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/GroupsMerge.h"
#include "model/NameMark.h"
#include "model/Paths.h"

#include "platform/NameKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kMaxNameLength = 40;
// How long the launchers' work waiting for the event loop may hold it at a time (a write that
// takes longer ends its slice), and how long rewrites of one group wait for more changes.
constexpr qint64 kLauncherSliceMs = 30;
constexpr int kRewriteDelayMs = 250;
// The seals' ledger is written at most this often while repairs go on, and when they end.
constexpr qint64 kSealsSaveMs = 1000;
// The longest file name the file system holds, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;

QString lockPath() {
    return Paths::groupsFile() + QStringLiteral(".lock");
}

// User-perceived characters (grapheme clusters), not UTF-16 units or bytes.
int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString newID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

// Set once sample groups are shown; the groups file is then the user's, not this process's.
bool savingStopped = false;

DockTile groupTile(const AppGroup& group) {
    return {GroupNames::bundleID(group.id), GroupNames::launcherPath(group.name),
            GroupNames::dockLabel(group.name)};
}

DockTile newGroupTile() {
    return {GroupNames::newGroupBundleID, Launchers::newGroupURL(), GroupNames::newGroupName};
}

template <typename Operation> void ignoringErrors(Operation operation) {
    try {
        operation();
    } catch (const std::exception&) {
        // These launcher writes are best effort: the next write or launch repairs the bundle.
    }
}

} // namespace

Store& Store::shared() {
    static Store store;
    return store;
}

void Store::showSampleGroups(const QList<AppGroup>& shown) {
    // Before the shared store loads, so a repair made while loading stays in memory.
    savingStopped = true;
    Store& store = shared();
    Q_EMIT store.groupsWillChange();
    store.samples = shown;
    store.useDock(std::make_unique<NullDock>());
}

class Store::Hold {
  public:
    explicit Hold(Store& owner) : store(owner) {
        if (store.holds == 0 && !savingStopped) {
            auto taken = std::make_unique<FileLock>(lockPath());
            // Without a lock (no lock file can be made there) the operation still runs: it reads
            // the file again first and writes it atomically, so only a writer at the very same
            // moment could be missed, where refusing would lose this change for certain.
            store.lockFailure =
                taken->held() ? std::nullopt : std::optional<QString>(taken->failure());
            store.lock = std::move(taken);
        }
        if (store.holds++ == 0)
            store.refresh(true);
    }
    ~Hold() {
        if (--store.holds == 0)
            store.lock.reset();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    Store& store;
};

Store::Store(QObject* parent) : QObject(parent) {
    const Hold hold(*this);
}

Store::~Store() = default;

// Reads the groups file again when it is not the one this store last read or wrote. Ids a
// hand-merged file repeats are made unique; the repair is saved now, or with `saveRepairs` false
// (outside an operation, without the lock) by the next operation.
void Store::refresh(bool saveRepairs) {
    const QString path = Paths::groupsFile();
    const FileStamp now = FileStamp::of(path);
    if (loaded && now == seenStamp)
        return;
    GroupsFile::Loaded fresh = GroupsFile::load(path);
    const bool sameFile = loaded && now.path == seenStamp.path;
    QList<AppGroup> next;
    if (sameFile && (fresh.unreadable || !now.exists)) {
        // Nothing of ours removes the file or leaves it unreadable: the groups in memory stay
        // and the next save writes them (setting an unreadable file aside first).
        next = list;
    } else if (sameFile && list != saved) {
        // A change whose save failed is merged with theirs rather than dropped.
        next = GroupsMerge::merge(saved, list, fresh.groups);
    } else {
        next = fresh.groups;
    }
    saved = std::move(fresh.groups);
    seenStamp = now;
    loaded = true;
    setAsideUnreadableFile = fresh.unreadable;
    if (next != list) {
        Q_EMIT groupsWillChange();
        list = std::move(next);
    }
    if (giveRepeatedIDsFreshOnes() && saveRepairs)
        save();
}

void Store::followFile() {
    if (watcher || savingStopped)
        return;
    const QString folder = QFileInfo(Paths::groupsFile()).absolutePath();
    QDir().mkpath(folder);
    watcher = new QFileSystemWatcher(this);
    watcher->addPath(folder);
    // The folder sees a replacing write (a rename onto the file); the file itself, one that
    // writes it in place. A replaced file is no longer watched, so it is added again.
    const auto watchFile = [this] {
        const QString path = Paths::groupsFile();
        if (QFileInfo::exists(path) && !watcher->files().contains(path))
            watcher->addPath(path);
    };
    watchFile();
    const auto changed = [this, watchFile] {
        watchFile();
        takeOthersChanges();
    };
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
}

void Store::takeOthersChanges() {
    // Only reads, never waiting for the lock on the event loop: the file is always replaced
    // whole, so even one another process is still busy with reads as a whole list.
    if (holds == 0)
        refresh(false);
}

// A hand-merged file can hold one id twice; every operation would then act on the first record
// only. The later record gets an id of its own, so both groups live on with stable ids.
bool Store::giveRepeatedIDsFreshOnes() {
    QSet<QString> seen;
    for (const AppGroup& group : std::as_const(list))
        seen.insert(group.id);
    QSet<QString> met;
    bool repaired = false;
    for (AppGroup& group : list) {
        if (!met.contains(group.id)) {
            met.insert(group.id);
            continue;
        }
        if (!GroupNames::isValidID(group.id))
            continue;
        QString id;
        do
            id = newID();
        while (seen.contains(id));
        seen.insert(id);
        group.id = id;
        repaired = true;
    }
    return repaired;
}

QList<AppGroup> Store::groups() const {
    if (samples)
        return *samples;
    QList<AppGroup> usable;
    usable.reserve(list.size());
    for (const AppGroup& group : list) {
        if (GroupNames::isActionable(group))
            usable.append(group);
    }
    return usable;
}

std::optional<AppGroup> Store::group(const QString& id) const {
    if (samples) {
        for (const AppGroup& sample : *samples) {
            if (sample.id == id)
                return sample;
        }
        return std::nullopt;
    }
    const qsizetype index = indexOf(id);
    return index < 0 ? std::nullopt : std::optional(list[index]);
}

qsizetype Store::indexOf(const QString& id) const {
    // Sample groups are only looked at: nothing acts on them or, meanwhile, on the user's.
    if (samples)
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return GroupNames::isActionable(list[i]) ? i : -1;
    }
    return -1;
}

QString Store::cleanName(const QString& name) {
    QString cleaned = name.trimmed();
    cleaned.replace(QLatin1Char('/'), QLatin1Char('-'));
    cleaned.replace(QLatin1Char(':'), QLatin1Char('-'));
    return cleaned;
}

QString Store::standardizePath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QStringList Store::unique(const QStringList& paths) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& path : paths) {
        QString standard = standardizePath(path);
        if (!seen.contains(standard)) {
            seen.insert(standard);
            result.append(std::move(standard));
        }
    }
    return result;
}

std::optional<QString> Store::validate(const QString& name,
                                       const std::optional<QString>& excluding) const {
    const QString cleaned = cleanName(name);
    if (auto message = refusal(cleaned))
        return message;
    for (const AppGroup& group : list) {
        if (excluding && group.id == *excluding)
            continue;
        if (NameKey::same(group.name, cleaned))
            return QStringLiteral("You already have a group called ") + cleaned;
    }
    return std::nullopt;
}

std::optional<QString> Store::refusal(const QString& cleaned) {
    // A name of zero-width characters alone would show as an empty header and an unlabelled tile.
    if (NameKey::isInvisible(cleaned))
        return QStringLiteral("Enter a name first");
    if (cleaned.startsWith(QLatin1Char('.')))
        return QStringLiteral("A name can't start with a dot");
    // Bidirectional controls let a name show as another ("ppa.liaM" as "Mail.app").
    if (GroupNames::hasForbiddenCharacter(cleaned) || NameKey::hasBidiControl(cleaned))
        return QStringLiteral("A name can't contain control characters or line breaks");
    if (perceivedLength(cleaned) > kMaxNameLength)
        return QStringLiteral("Keep the name under 40 characters");
    if (QFile::encodeName(NameMark::current() + cleaned + QStringLiteral(".app")).size() >
        kMaxFileNameBytes)
        return QStringLiteral("That name is too long for a file name. Try fewer or simpler "
                              "characters");
    if (NameKey::same(cleaned, GroupNames::newGroupName))
        return QStringLiteral("That name belongs to the + button");
    return std::nullopt;
}

void Store::save() {
    if (savingStopped)
        return;
    const Hold hold(*this);
    const QString path = Paths::groupsFile();
    saveFailure = GroupsFile::save(list, path, std::exchange(setAsideUnreadableFile, false));
    if (!saveFailure)
        saved = list;
    seenStamp = FileStamp::of(path);
}

AppGroup Store::create(const QString& name, const QStringList& apps) {
    if (samples)
        throw CVError(QStringLiteral("Sample groups can't be changed"));
    const Hold hold(*this);
    if (auto message = validate(name))
        throw CVError(*message);
    AppGroup group{newID(), cleanName(name), unique(apps)};
    Launchers::write(group);

    Q_EMIT groupsWillChange();
    list.append(group);
    save();
    dock().insert(groupTile(group), GroupNames::newGroupBundleID);
    dockChanged();
    return group;
}

std::optional<QString> Store::exportGroups(const QString& path) const {
    if (setAsideUnreadableFile)
        return QStringLiteral("Couldn't export the groups: “%1” can't be read, so nothing was "
                              "written")
            .arg(Paths::groupsFile());
    return GroupsBackup::write(groups(), path);
}

GroupsBackup::Report Store::importGroups(const QList<GroupsBackup::Group>& imported) {
    if (samples)
        throw CVError(QStringLiteral("Sample groups can't be changed"));
    const Hold hold(*this);
    // Each group of the file: its cleaned name and the index of the group it merges into (-1 for
    // a new one).
    QStringList names;
    QList<qsizetype> into;
    QHash<QString, qsizetype> seen;
    qsizetype fresh = 0;
    for (qsizetype g = 0; g < imported.size(); ++g) {
        const QString cleaned = cleanName(imported[g].name);
        if (auto message = refusal(cleaned))
            throw CVError(GroupsBackup::groupLabel(g, imported[g].name) + QStringLiteral(": ") +
                          *message);
        const QString key = NameKey::of(cleaned);
        if (const auto first = seen.constFind(key); first != seen.cend())
            throw CVError(GroupsBackup::groupLabel(g, imported[g].name) +
                          QStringLiteral(" has the same name as ") +
                          GroupsBackup::groupLabel(*first, imported[*first].name));
        seen.insert(key, g);
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size() && index < 0; ++i) {
            if (NameKey::same(list[i].name, cleaned))
                index = i;
        }
        // A hand-edited record of that name that the program does not act on takes no apps, and
        // its name is not free for a new group either.
        if (index >= 0 && !GroupNames::isActionable(list[index]))
            throw CVError(GroupsBackup::groupLabel(g, imported[g].name) +
                          QStringLiteral(": You already have a group called ") + cleaned);
        fresh += index < 0 ? 1 : 0;
        names.append(cleaned);
        into.append(index);
    }
    if (list.size() + fresh > GroupsFile::maxGroups)
        throw CVError(QStringLiteral("with its %1 new groups you would have more than %2")
                          .arg(fresh)
                          .arg(GroupsFile::maxGroups));

    GroupsBackup::Report report;
    using Outcome = GroupsBackup::Imported::Outcome;
    for (qsizetype g = 0; g < imported.size(); ++g) {
        if (into[g] >= 0) {
            const AppGroup before = list[into[g]];
            add(imported[g].apps, before.id);
            const qsizetype added =
                group(before.id).value_or(before).apps.size() - before.apps.size();
            report.groups.append(
                {added > 0 ? Outcome::Added : Outcome::UpToDate, before.name, added});
            continue;
        }
        try {
            const AppGroup made = create(names[g], imported[g].apps);
            report.groups.append({Outcome::Created, made.name, made.apps.size()});
        } catch (const std::exception& error) {
            report.failure = GroupsBackup::groupLabel(g, names[g]) + QStringLiteral(": ") +
                             QString::fromUtf8(error.what());
            break;
        }
    }
    return report;
}

void Store::rename(const QString& id, const QString& newName) {
    const Hold hold(*this);
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    if (auto message = validate(newName, id))
        throw CVError(*message);
    const QString cleaned = cleanName(newName);
    if (cleaned == list[index].name) {
        // Nothing to rename, but an earlier run may have been cut short: heal what it left.
        repair(list[index]);
        return;
    }

    const QString oldPath = GroupNames::launcherPath(list[index].name);
    AppGroup renamed{id, cleaned, list[index].apps};
    Launchers::relocate(oldPath, renamed);

    Q_EMIT groupsWillChange();
    list[index] = renamed;
    save();
    if (dock().refresh({groupTile(renamed)}))
        dockChanged();
    Launchers::removeStrays(groups());
}

void Store::deleteGroup(const QString& id) {
    const Hold hold(*this);
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    const AppGroup found = list[index];
    if (dock().remove(GroupNames::bundleID(id)))
        dockChanged();
    // Bundles an interrupted rename left under another name go too.
    Launchers::removeStrays(groups());
    Launchers::trash(found);

    Q_EMIT groupsWillChange();
    list.removeAt(index);
    save();
}

void Store::replaceApps(qsizetype index, QStringList apps) {
    Q_EMIT groupsWillChange();
    list[index].apps = std::move(apps);
    save();
    if (launchersLater) {
        queueLauncher({list[index].id, true}, false);
        return;
    }
    const AppGroup updated = list[index];
    ignoringErrors([&] { Launchers::write(updated); });
}

void Store::add(const QStringList& paths, const QString& id) {
    const Hold hold(*this);
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    QStringList apps = unique(list[index].apps + paths);
    if (apps == list[index].apps)
        return;
    replaceApps(index, std::move(apps));
}

void Store::remove(const QString& path, const QString& id) {
    const Hold hold(*this);
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    QStringList apps = list[index].apps;
    apps.removeAll(path);
    replaceApps(index, std::move(apps));
}

void Store::move(const QString& path, const std::optional<QString>& before, const QString& id) {
    const Hold hold(*this);
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    QStringList apps = list[index].apps;
    const qsizetype from = apps.indexOf(path);
    if (from < 0)
        return;
    apps.removeAt(from);
    const qsizetype to = before ? apps.indexOf(*before) : -1;
    if (to >= 0)
        apps.insert(to, path);
    else
        apps.append(path);
    if (apps == list[index].apps)
        return;
    replaceApps(index, std::move(apps));
}

void Store::setPrefix(const QString& mark) {
    const QString oldMark = NameMark::current();
    if (samples || oldMark == mark)
        return;
    const Hold hold(*this);
    NameMark::store(mark);
    const QList<AppGroup> usable = groups();
    // Every bundle first steps aside under a name of its own, so that no group's new path can be
    // another group's old bundle ("Video" with the mark "★ " is where "★ Video" lived).
    QStringList sources;
    for (const AppGroup& group : usable) {
        const QString oldPath = GroupNames::launcherPath(group.name, oldMark);
        sources.append(Launchers::stepAside(oldPath, group).value_or(oldPath));
    }
    QList<DockTile> tiles;
    for (qsizetype i = 0; i < usable.size(); ++i) {
        const AppGroup& group = usable[i];
        ignoringErrors([&] { Launchers::relocate(sources[i], group); });
        tiles.append(groupTile(group));
    }
    if (dock().refresh(tiles))
        dockChanged();
}

void Store::putInDock(const QString& id) {
    if (samples)
        return;
    const Hold hold(*this);
    const auto found = group(id);
    if (!found)
        return;
    Launchers::ensure(*found);
    dock().insert(groupTile(*found), GroupNames::newGroupBundleID);
    dockChanged();
}

void Store::rebuildAll() {
    if (samples)
        return;
    const Hold hold(*this);
    Launchers::writeAll(groups());
    dockChanged();
}

void Store::reconcile() {
    if (samples)
        return;
    const Hold hold(*this);
    // The + button's repair comes first, then the groups in the dock, then the rest.
    if (launchersLater)
        queueLauncher({}, false);
    else
        Launchers::ensureNewGroup(&seals());
    const QList<AppGroup> usable = groups();
    Launchers::removeStrays(usable);
    // Launchers of groups that never reached the file, as a create killed before its save leaves.
    // Only while the lock keeps every other writer out (a create elsewhere writes its launcher
    // before its save) and the file was read: the groups of an unreadable file keep theirs.
    if (!lockFailure && !setAsideUnreadableFile)
        Launchers::removeOrphans(list);
    QList<DockTile> tiles;
    QList<PendingLauncher> notInDock;
    for (const AppGroup& group : usable) {
        if (!launchersLater)
            Launchers::ensure(group, &seals());
        else if (dock().contains(GroupNames::bundleID(group.id)))
            queueLauncher({group.id, false}, false);
        else
            notInDock.append({group.id, false});
        tiles.append(groupTile(group));
    }
    for (const PendingLauncher& pending : std::as_const(notInDock))
        queueLauncher(pending, false);
    if (!launchersLater)
        seals().save();
    if (dock().refresh(tiles))
        dockChanged();
}

void Store::writeLaunchersLater() {
    if (launcherTimer)
        return;
    launchersLater = true;
    launcherTimer = new QTimer(this);
    launcherTimer->setSingleShot(true);
    connect(launcherTimer, &QTimer::timeout, this,
            [this] { writeSomeLaunchers(kLauncherSliceMs); });
    sealsSaved.start();
}

void Store::queueLauncher(const PendingLauncher& pending, bool first) {
    if (!launchersLater)
        return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < pendingLaunchers.size(); ++i) {
        if (pendingLaunchers[i].id == pending.id)
            at = i;
    }
    PendingLauncher merged = pending;
    if (at >= 0) {
        merged.rewrite = merged.rewrite || pendingLaunchers[at].rewrite;
        if (first)
            pendingLaunchers.removeAt(at);
        else
            pendingLaunchers[at] = merged;
    }
    if (first)
        pendingLaunchers.prepend(merged);
    else if (at < 0)
        pendingLaunchers.append(merged);
    // A rewrite waits until the group's changes pause for a moment; a repair goes on at once.
    if (first)
        launcherTimer->start(0);
    else if (pending.rewrite)
        launcherTimer->start(kRewriteDelayMs);
    else if (!launcherTimer->isActive())
        launcherTimer->start(0);
}

void Store::launcherFirst(const QString& id) {
    for (const PendingLauncher& pending : std::as_const(pendingLaunchers)) {
        if (pending.id == id) {
            queueLauncher(pending, true);
            return;
        }
    }
}

void Store::finishLauncherWrites() {
    if (launcherTimer)
        launcherTimer->stop();
    pendingLaunchers.removeIf([](const PendingLauncher& pending) { return !pending.rewrite; });
    writeSomeLaunchers(-1);
}

// Launchers from the front of the queue until the slice is used up (at least one; a negative
// slice has no end), under the store's hold: the groups are as the file has them now, and
// a group deleted meanwhile is left out.
void Store::writeSomeLaunchers(qint64 sliceMs) {
    if (pendingLaunchers.isEmpty())
        return;
    {
        const Hold hold(*this);
        QElapsedTimer slice;
        slice.start();
        do
            writeLauncher(pendingLaunchers.takeFirst());
        while (!pendingLaunchers.isEmpty() && (sliceMs < 0 || slice.elapsed() < sliceMs));
    }
    if (pendingLaunchers.isEmpty() || sealsSaved.elapsed() >= kSealsSaveMs) {
        seals().save();
        sealsSaved.restart();
    }
    if (!pendingLaunchers.isEmpty())
        launcherTimer->start(0);
}

void Store::writeLauncher(const PendingLauncher& pending) {
    if (pending.id.isEmpty()) {
        Launchers::ensureNewGroup(&seals());
        return;
    }
    const qsizetype index = indexOf(pending.id);
    if (index < 0)
        return;
    const AppGroup group = list[index];
    if (pending.rewrite)
        ignoringErrors([&] { Launchers::write(group, &seals()); });
    else
        Launchers::ensure(group, &seals());
}

SealLedger& Store::seals() {
    if (!ledger)
        ledger = std::make_unique<SealLedger>(SealLedger::defaultPath());
    return *ledger;
}

// Brings one group's bundles and tile into agreement with its record after an interrupted run:
// bundles of its id under other names go, an incomplete bundle is written again, and a tile
// that still points at an old path or label is updated (a group without a tile keeps none).
void Store::repair(const AppGroup& group) {
    Launchers::removeStrays(groups());
    Launchers::ensure(group, &seals());
    seals().save();
    if (dock().refresh({groupTile(group)}))
        dockChanged();
}

Dock& Store::dock() {
    if (!dockGiven) {
        const DockChoice::Setting setting = DockChoice::stored();
        if (!dockInUse || dockSetting != setting) {
            dockInUse = DockChoice::make(DockChoice::resolve(setting));
            dockSetting = setting;
        }
    }
    return *dockInUse;
}

void Store::useDock(std::unique_ptr<Dock> given) {
    dockGiven = given != nullptr;
    dockInUse = std::move(given);
    dockSetting.reset();
}

void Store::switchDock(DockChoice::Setting setting) {
    if (samples)
        return;
    const Hold hold(*this);
    Dock& old = dock();
    std::unique_ptr<Dock> next = DockChoice::make(DockChoice::resolve(setting));
    DockChoice::store(setting);
    if (next->kind() != old.kind()) {
        QList<DockTile> moving;
        for (const AppGroup& group : groups()) {
            if (old.remove(GroupNames::bundleID(group.id))) {
                Launchers::ensure(group);
                moving.append(groupTile(group));
            }
        }
        const bool movesPlus = old.remove(GroupNames::newGroupBundleID);
        if (!moving.isEmpty() || movesPlus)
            old.showChangesNow();
        if (movesPlus) {
            Launchers::ensureNewGroup();
            next->insert(newGroupTile(), std::nullopt);
        }
        for (const DockTile& tile : moving)
            next->insert(tile, GroupNames::newGroupBundleID);
    }
    if (!dockGiven) {
        dockInUse = std::move(next);
        dockSetting = setting;
    }
    dockChanged();
}

void Store::putNewGroupInDock() {
    if (samples || dock().contains(GroupNames::newGroupBundleID))
        return;
    Launchers::ensureNewGroup();
    dock().insert(newGroupTile(), std::nullopt);
    dockChanged();
}

void Store::takeOutOfDock(const QSet<QString>& paths) {
    if (!samples && dock().removeApps(paths) > 0)
        dockChanged();
}

void Store::showDockChangesNow() {
    if (std::exchange(dockChangePending, false))
        dock().showChangesNow();
}

void Store::dockChanged() {
    dockChangePending = true;
    dock().showChanges();
}
