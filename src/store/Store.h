#pragma once

#include "dock/Dock.h"
#include "dock/DockChoice.h"
#include "model/AppGroup.h"
#include "model/GroupsBackup.h"
#include "platform/FileLock.h"
#include "platform/FileStamp.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;
class SealLedger;

// Owns the user's groups: the list in memory, its copy in the groups file, and, through every
// operation, each group's launcher bundle and Dock tile kept in step with it. Other processes
// (the command line, another start) change the file too: each operation holds the file's lock
// ("groups.json.lock" beside it) from its read to its last write and reads the file again first
// when it changed since this store last read or wrote it. Main thread only.
class Store : public QObject {
    Q_OBJECT

  public:
    // The program's one store, created (and its file loaded) on first use.
    static Store& shared();

    // Loads the groups file of the current support folder.
    explicit Store(QObject* parent = nullptr);
    ~Store() override;

    // For pictures of the panel only: the shared store answers with these groups instead of the
    // user's, and from now on this process never writes the groups file, not even the repairs
    // loading it would save. Sample ids need not be ones the store makes. While they are shown,
    // every change is refused: nothing of the user's is written, moved or removed.
    static void showSampleGroups(const QList<AppGroup>& samples);

    // The groups the program acts on, in list order. Records of a hand-edited file whose name or
    // id could never have been made are kept in the file but left out here.
    QList<AppGroup> groups() const;
    std::optional<AppGroup> group(const QString& id) const;

    // Nothing when the name is acceptable, else the message to show.
    std::optional<QString> validate(const QString& name,
                                    const std::optional<QString>& excluding = std::nullopt) const;

    static QString cleanName(const QString& name);
    static QString standardizePath(const QString& path);
    static QStringList unique(const QStringList& paths);

    // Throw CVError (or a launcher error) when the user must be told why nothing happened.
    AppGroup create(const QString& name, const QStringList& apps);
    void rename(const QString& id, const QString& newName);

    // Writes the groups to a backup file; nothing on success, else the line to show. While the
    // groups file cannot be read nothing is written: an empty backup must not replace a good one.
    std::optional<QString> exportGroups(const QString& path) const;

    // Merges a backup's groups in its order: a group whose name is new is made as create makes
    // it, one the store has (names compared as validate compares them) gets the apps it lacks at
    // its end, as add gives them. Every group is checked before the first change (its name by
    // create's rules, no name twice in the file, room in the groups file); a refusal throws
    // CVError with the reason and changes nothing. A launcher that cannot be written stops the
    // import at that group: the report says so, the groups before it stay imported.
    GroupsBackup::Report importGroups(const QList<GroupsBackup::Group>& groups);

    void deleteGroup(const QString& id);
    void add(const QStringList& paths, const QString& id);
    void remove(const QString& path, const QString& id);
    void move(const QString& path, const std::optional<QString>& before, const QString& id);
    void setPrefix(const QString& mark);
    void putInDock(const QString& id);
    void rebuildAll();
    void reconcile();

    // The dock the groups' tiles are kept in: the one the user's setting names (made again when
    // another process changes the setting), unless this process was given one.
    Dock& dock();
    // From now on this process keeps its tiles in that dock, whatever the setting says (or, given
    // none, the setting's dock again); tiles already in other docks stay there. The self-test and
    // the pictures use a NullDock.
    void useDock(std::unique_ptr<Dock> given);
    // Stores the setting and moves Corvella's tiles (the groups' tiles that were in the old dock
    // and the + tile) into the dock it names; nothing else of either dock changes.
    void switchDock(DockChoice::Setting setting);
    // Puts the + tile at the end of the dock unless it is there.
    void putNewGroupInDock();
    // Takes the apps with these paths out of the dock (the From-Dock picker's choice).
    void takeOutOfDock(const QSet<QString>& paths);
    // Shows the dock the changes of this process's operations now rather than soon: for a
    // process about to end.
    void showDockChangesNow();

    // Writes the whole list to the groups file; never fails visibly. The reason of the last
    // failed save (cleared by the next good one) lets the command line report it.
    void save();
    const std::optional<QString>& lastSaveFailure() const { return saveFailure; }

    // When the lock could not be taken (its file cannot be made), the operation goes on without
    // it: the reason, until an operation takes it again.
    const std::optional<QString>& lastLockFailure() const { return lockFailure; }

    // From now on a change another process saves to the groups file is read as soon as it lands,
    // and announced like the store's own changes. For the menu-bar program.
    void followFile();

    // From now on the launchers' repairs of reconcile, and the rewrites that adding, removing or
    // moving apps cause, wait for the event loop: they run a short slice at a time between its
    // events, the + button first, then the groups in the dock, then the rest, and the rewrites
    // of one group's launcher that follow each other soon come to one. For the menu-bar program,
    // which answers clicks meanwhile.
    void writeLaunchersLater();
    // The group's launcher comes before every other one still waiting (the user just clicked it).
    void launcherFirst(const QString& id);
    // Runs the launcher rewrites still waiting, now: for a process about to end. The repairs
    // still waiting are left to the next start's reconcile.
    void finishLauncherWrites();
    bool launcherWritesPending() const { return !pendingLaunchers.isEmpty(); }

  Q_SIGNALS:
    // Announced just before the list changes.
    void groupsWillChange();

  private:
    // validate's rules on a cleaned name, without the test against the other groups' names.
    static std::optional<QString> refusal(const QString& cleaned);

    // One operation's hold of the groups file: locked and read again if changed; holds nest.
    class Hold;

    void refresh(bool saveRepairs);
    void takeOthersChanges();
    qsizetype indexOf(const QString& id) const;
    void replaceApps(qsizetype index, QStringList apps);
    bool giveRepeatedIDsFreshOnes();
    void repair(const AppGroup& group);
    // Asks the dock to show a change soon; one call per operation.
    void dockChanged();

    // A launcher waiting for its repair (checked, written when incomplete) or its rewrite; the
    // + button's has no id.
    struct PendingLauncher {
        QString id;
        bool rewrite = false;
    };
    void queueLauncher(const PendingLauncher& pending, bool first);
    void writeSomeLaunchers(qint64 sliceMs);
    void writeLauncher(const PendingLauncher& pending);
    SealLedger& seals();

    QList<AppGroup> list;
    std::optional<QList<AppGroup>> samples;
    bool setAsideUnreadableFile = false;
    std::optional<QString> saveFailure;
    std::optional<QString> lockFailure;

    // The file as this store last read or wrote it: a list that differs holds a change whose
    // save failed, which a reload merges instead of dropping.
    QList<AppGroup> saved;
    FileStamp seenStamp;
    bool loaded = false;
    int holds = 0;
    std::unique_ptr<FileLock> lock;
    std::unique_ptr<Dock> dockInUse;
    // The setting dockInUse was made for; nothing once this process was given a dock.
    std::optional<DockChoice::Setting> dockSetting;
    bool dockGiven = false;
    bool dockChangePending = false;
    QFileSystemWatcher* watcher = nullptr;

    bool launchersLater = false;
    QList<PendingLauncher> pendingLaunchers;
    QTimer* launcherTimer = nullptr;
    QElapsedTimer sealsSaved;
    std::unique_ptr<SealLedger> ledger;
};
