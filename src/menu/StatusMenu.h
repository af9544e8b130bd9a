#pragma once

#include "menu/GroupIcons.h"
#include "menu/UpdateCheck.h"
#include "platform/Geometry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The program's one item in the status area and its menu: the groups with their commands, and
// the program-wide commands. The menu is rebuilt from the current state each time it is about
// to show, so it needs no change notifications. The groups' entries and icons are kept from one
// opening to the next and remade only where a group (its name, its dock tile, its apps' files)
// changed; the dock is asked once an opening which tiles it holds.
class StatusMenu : public QObject {
    Q_OBJECT

  public:
    struct Prefix {
        QString title;
        QString mark;
    };
    // The marks offered for group names, in menu order.
    static const QList<Prefix>& prefixes();

    // Creates the status item and its menu and starts the update check (`check` is the
    // program's own unless a test gives another).
    explicit StatusMenu(std::unique_ptr<UpdateCheck> check = {}, QObject* parent = nullptr);
    ~StatusMenu() override;

    QSystemTrayIcon* item() const { return trayItem.get(); }
    QMenu* menu() const { return trayMenu.get(); }
    const std::optional<QUrl>& updateURL() const { return update; }
    // The status item's symbol: "square.grid.2x2", or "square.grid.2x2.fill" once an update is
    // ready.
    QString symbol() const;

    // Empties the menu and fills it again from the groups, the Dock, the stored mark, the login
    // item and the documents.
    void rebuild();

    // Where panels opened from the menu are anchored.
    static Point dockCentre();
    static bool isVersion(const QString& candidate, const QString& reference);

    void openGroup(const QString& id);
    void openAllApps(const QString& id);
    void putInDock(const QString& id);
    void revealGroup(const QString& id);
    void deleteGroup(const QString& id);
    void newGroup();
    void setPrefix(const QString& mark);
    void setDock(const QString& word);
    void putPlusInDock();
    void redraw();
    void openFolder();
    // Writes every group to a backup file the user picks, or merges one in; the result, or why
    // nothing was done, in an alert.
    void exportGroups();
    void importGroups();
    void toggleLogin();
    void openManual();
    void openAIGuide();
    void openUpdate(const std::optional<QUrl>& url);
    void quit();

  private:
    QAction* action(QMenu* menu, const QString& title, void (StatusMenu::*command)());
    QAction* action(QMenu* menu, const QString& title, void (StatusMenu::*command)(const QString&),
                    const QString& value);
    QAction* heading(QMenu* menu, const QString& title);
    // A group's entry: its name and icon, with its commands as submenu; `docked` tells whether
    // the dock holds its tile. Made once and brought up to date at each opening.
    QMenu* groupMenu(const AppGroup& group, bool docked);
    // Shows the group's icon on its entry, drawn now unless the one kept is current.
    void showIcon(const AppGroup& group);
    // Shows a few of the icons not yet shown.
    void showIconsSoon();
    // Puts the groups' entries before `before`, as many as one column of the screen holds.
    void addGroups(const QList<AppGroup>& groups, const QSet<QString>& docked, QAction* before);
    // How tall one column of the menu may be on the screen the status item is on.
    int menuHeightLimit() const;
    void updateFound(const QUrl& page);
    void showSymbol(const QString& name, const QString& description);

    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> trayItem;
    std::unique_ptr<UpdateCheck> check;
    std::optional<QUrl> update;
    QString shownSymbol;
    // Drawn once and kept between openings while the groups' apps stay as they are.
    GroupIcons icons;
    struct GroupEntry {
        std::unique_ptr<QMenu> commands;
        QString name;
        bool docked = false;
    };
    // By group id, for the groups of the last opening.
    std::map<QString, GroupEntry> entries;
    // The groups in "More Groups" whose icons this opening has not shown yet.
    QList<AppGroup> unpainted;
    QTimer iconTimer;
};
