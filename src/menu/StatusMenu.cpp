#include "menu/StatusMenu.h"

#include "dock/DockChoice.h"

#include "launchers/Launchers.h"
#include "menu/AppInfo.h"
#include "menu/Docs.h"
#include "menu/UpdateCheck.h"
#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/GroupsBackup.h"
#include "model/NameMark.h"
#include "model/Paths.h"
#include "panel/PanelController.h"
#include "platform/Appearance.h"
#include "platform/Dialogs.h"
#include "platform/LoginItem.h"
#include "platform/Screens.h"
#include "platform/SystemSymbols.h"
#include "platform/Workspace.h"
#include "store/Store.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kGrid = QStringLiteral("square.grid.2x2");
const QString kGridFilled = QStringLiteral("square.grid.2x2.fill");
const QString kManual = QStringLiteral("Manual.html");
const QString kAIGuide = QStringLiteral("AI Guide.md");
const QString kBackupName = QStringLiteral("Corvella Groups.json");
const QString kBackupFilter = QStringLiteral("Groups backups (*.json)");

// However small the screen, the menu lists this many groups before "More Groups".
constexpr int kFewestGroupsShown = 1;
// How many icons of groups out of sight are drawn at a time while idle.
constexpr int kIconsPerSlice = 8;

// Group icons are shown at 18 × 18 points in the menu, a little larger than small icons. A menu
// taller than the screen scrolls rather than spreading into columns past the screen's edge.
class MenuStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize)
            return 18;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// One style shared by the menus here, made on first use. setStyle takes no ownership, so the
// application object is made the parent and deletes it; the QApplication must therefore exist
// before the first call.
QStyle* menuStyle() {
    static QStyle* style = [] {
        auto* made = new MenuStyle;
        made->setParent(qApp);
        return made;
    }();
    return style;
}

// The status item's symbol in the text colour of the desktop's appearance, sharp at 1× and 2×.
QIcon symbolIcon(const QString& name) {
    const QColor tint = ViewStyle::primary(ViewStyle::palette(Appearance::shared().scheme()));
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(SystemSymbols::pixmap(name, 16, QFont::Normal, {tint}, ratio));
    return icon;
}

} // namespace

// A mark carries its own trailing space, since rebuild compares it whole with the stored one to
// place the tick; "No Mark" is the empty string.
const QList<StatusMenu::Prefix>& StatusMenu::prefixes() {
    static const QList<Prefix> list = {
        {QStringLiteral("No Mark"), QString()},
        {QStringLiteral("\u25B8 Arrow"), QStringLiteral("\u25B8 ")},
        {QStringLiteral("\u2022 Dot"), QStringLiteral("\u2022 ")},
        {QStringLiteral("\u25C6 Diamond"), QStringLiteral("\u25C6 ")},
        {QStringLiteral("\u2605 Star"), QStringLiteral("\u2605 ")},
        {QStringLiteral("\u2756 Cluster"), QStringLiteral("\u2756 ")},
    };
    return list;
}

StatusMenu::StatusMenu(std::unique_ptr<UpdateCheck> updateCheck, QObject* parent)
    : QObject(parent), trayMenu(std::make_unique<QMenu>()),
      trayItem(std::make_unique<QSystemTrayIcon>()),
      check(updateCheck ? std::move(updateCheck) : std::make_unique<UpdateCheck>()) {
    showSymbol(kGrid, QStringLiteral("Corvella"));
    trayMenu->setStyle(menuStyle());
    connect(trayMenu.get(), &QMenu::aboutToShow, this, &StatusMenu::rebuild);
    connect(&iconTimer, &QTimer::timeout, this, &StatusMenu::showIconsSoon);
    trayItem->setContextMenu(trayMenu.get());
    // A left click opens the same menu, as the status item's does.
    connect(trayItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    trayMenu->popup(QCursor::pos());
            });
    trayItem->show();
    // The groups' icons follow at the next opening.
    connect(&Appearance::shared(), &Appearance::changed, this,
            [this] { trayItem->setIcon(symbolIcon(shownSymbol)); });
    connect(check.get(), &UpdateCheck::updateFound, this, &StatusMenu::updateFound);
    check->start();
    // The groups' entries and icons are made once the program is first idle, so that even the
    // first opening finds them.
    QTimer::singleShot(0, this, [this] {
        if (entries.empty() && !trayMenu->isVisible())
            rebuild();
    });
}

StatusMenu::~StatusMenu() = default;

QString StatusMenu::symbol() const {
    return shownSymbol;
}

// Keeps the name beside the icon, because symbol() cannot read it back from a QIcon.
void StatusMenu::showSymbol(const QString& name, const QString& description) {
    shownSymbol = name;
    trayItem->setIcon(symbolIcon(name));
    trayItem->setToolTip(description);
}

// The first page found stays for the life of this object; later signals change neither the address
// nor the symbol.
void StatusMenu::updateFound(const QUrl& page) {
    if (update)
        return;
    update = page;
    showSymbol(kGridFilled, QStringLiteral("Corvella: update ready"));
}

bool StatusMenu::isVersion(const QString& candidate, const QString& reference) {
    return UpdateCheck::isVersion(candidate, reference);
}

Point StatusMenu::dockCentre() {
    return Screens::bottomCentre();
}

QAction* StatusMenu::action(QMenu* menu, const QString& title, void (StatusMenu::*command)()) {
    QAction* entry = menu->addAction(title);
    connect(entry, &QAction::triggered, this, command);
    return entry;
}

// Carries the value in the entry's data, so one command method serves many entries: the group's id
// for Open, the mark for a prefix. A null QString, as "No Mark" stores, still has the string type,
// so its command runs with empty text.
QAction* StatusMenu::action(QMenu* menu, const QString& title,
                            void (StatusMenu::*command)(const QString&), const QString& value) {
    QAction* entry = menu->addAction(title);
    entry->setData(value);
    connect(entry, &QAction::triggered, this, [this, entry, command] {
        // The represented value is read when the entry is chosen; one that is not text does
        // nothing.
        if (entry->data().typeId() == QMetaType::QString)
            (this->*command)(entry->data().toString());
    });
    return entry;
}

QAction* StatusMenu::heading(QMenu* menu, const QString& title) {
    QAction* entry = menu->addAction(title);
    entry->setEnabled(false);
    return entry;
}

QMenu* StatusMenu::groupMenu(const AppGroup& group, bool docked) {
    GroupEntry& entry = entries[group.id];
    if (!entry.commands) {
        // Kept from one opening to the next (the menus of the groups' entries are the most of the
        // menu); owned here rather than by the menu, which empties and refills around them.
        entry.commands = std::make_unique<QMenu>(group.name);
        entry.commands->setStyle(menuStyle());
    } else if (entry.name != group.name) {
        entry.commands->setTitle(group.name);
    }
    entry.name = group.name;
    if (entry.docked == docked && !entry.commands->isEmpty())
        return entry.commands.get();
    entry.docked = docked;
    QMenu* commands = entry.commands.get();
    commands->clear();
    action(commands, QStringLiteral("Open"), &StatusMenu::openGroup, group.id);
    action(commands, QStringLiteral("Open All Apps"), &StatusMenu::openAllApps, group.id);
    if (docked)
        heading(commands, QStringLiteral("In the Dock"));
    else
        action(commands, QStringLiteral("Put Back in the Dock"), &StatusMenu::putInDock, group.id);
    action(commands, QStringLiteral("Show in Finder"), &StatusMenu::revealGroup, group.id);
    commands->addSeparator();
    action(commands, QStringLiteral("Delete Group\u2026"), &StatusMenu::deleteGroup, group.id);
    return commands;
}

void StatusMenu::showIcon(const AppGroup& group) {
    const auto entry = entries.find(group.id);
    if (entry == entries.end())
        return;
    const QIcon icon = icons.icon(group);
    if (entry->second.commands->menuAction()->icon().cacheKey() != icon.cacheKey())
        entry->second.commands->menuAction()->setIcon(icon);
}

void StatusMenu::showIconsSoon() {
    for (int shown = 0; shown < kIconsPerSlice && !unpainted.isEmpty(); ++shown)
        showIcon(unpainted.takeFirst());
    if (unpainted.isEmpty())
        iconTimer.stop();
}

// Tries the screen holding the status item, then the one under the pointer, then the primary one.
// The item's geometry can be invalid where the platform does not report it. With no screen at all
// the limit is the largest int, so addGroups lists every group.
int StatusMenu::menuHeightLimit() const {
    QScreen* screen = nullptr;
    if (const QRect placed = trayItem->geometry(); placed.isValid())
        screen = QGuiApplication::screenAt(placed.center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::numeric_limits<int>::max();
    // As Qt lays a menu out: the screen's usable part less the frame it keeps around menus.
    const int frame =
        trayMenu->style()->pixelMetric(QStyle::PM_MenuDesktopFrameWidth, nullptr, trayMenu.get());
    return screen->availableGeometry().height() - 2 * frame;
}

void StatusMenu::addGroups(const QList<AppGroup>& groups, const QSet<QString>& docked,
                           QAction* before) {
    // The entries of groups that are gone go, after the commands chosen from them have run.
    QSet<QString> current;
    current.reserve(groups.size());
    for (const AppGroup& group : groups)
        current.insert(group.id);
    for (auto it = entries.begin(); it != entries.end();) {
        if (current.contains(it->first)) {
            ++it;
            continue;
        }
        it->second.commands.release()->deleteLater();
        it = entries.erase(it);
    }
    if (groups.isEmpty())
        return;
    // The menu stays one column inside the screen with every command in it: the groups that fit
    // above the commands are listed here, the rest in "More Groups" (no taller than a group's
    // entry), which scrolls.
    QMenu* menu = trayMenu.get();
    const auto isDocked = [&](const AppGroup& group) {
        return docked.contains(GroupNames::bundleID(group.id));
    };
    // The first entry is measured with its icon, as all are shown.
    QMenu* firstEntry = groupMenu(groups.first(), isDocked(groups.first()));
    showIcon(groups.first());
    QAction* first = menu->insertMenu(before, firstEntry);
    const int entryHeight = menu->actionGeometry(first).height();
    const int used = menu->sizeHint().height();
    const int limit = menuHeightLimit();
    qsizetype shown = groups.size();
    if (entryHeight > 0 && used + (groups.size() - 1) * entryHeight > limit)
        shown = std::max(kFewestGroupsShown, 1 + (limit - used - entryHeight) / entryHeight);
    for (qsizetype index = 1; index < shown; ++index) {
        menu->insertMenu(before, groupMenu(groups[index], isDocked(groups[index])));
        showIcon(groups[index]);
    }
    if (shown == groups.size())
        return;
    auto* more = new QMenu(QStringLiteral("More Groups"), menu);
    more->setStyle(menuStyle());
    for (qsizetype index = shown; index < groups.size(); ++index)
        more->addMenu(groupMenu(groups[index], isDocked(groups[index])));
    menu->insertMenu(before, more);
    // Their icons are drawn a few at a time while the program is idle, and the rest at once when
    // "More Groups" opens first; an opening of the menu draws only those in sight.
    unpainted = groups.mid(shown);
    connect(more, &QMenu::aboutToShow, this, [this] {
        iconTimer.stop();
        for (const AppGroup& group : std::exchange(unpainted, {}))
            showIcon(group);
    });
    iconTimer.start();
}

void StatusMenu::rebuild() {
    // Submenus belong to the menu and go with its entries; the groups' kept menus are only taken
    // out.
    for (QMenu* old : trayMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* entry : old->actions()) {
            if (entry->menu() && !entry->menu()->parent())
                old->removeAction(entry);
        }
        old->deleteLater();
    }
    trayMenu->clear();

    const QList<AppGroup> groups = Store::shared().groups();
    // One read of the dock for every tile the menu asks about.
    QStringList bundleIDs{GroupNames::newGroupBundleID};
    bundleIDs.reserve(groups.size() + 1);
    for (const AppGroup& group : groups)
        bundleIDs.append(GroupNames::bundleID(group.id));
    const QSet<QString> docked = Store::shared().dock().held(bundleIDs);
    iconTimer.stop();
    unpainted.clear();
    icons.begin(groups, trayMenu->style()->pixelMetric(QStyle::PM_SmallIconSize),
                trayMenu->devicePixelRatio());
    heading(trayMenu.get(),
            groups.isEmpty() ? QStringLiteral("No groups yet") : QStringLiteral("Groups"));
    QAction* newGroup =
        action(trayMenu.get(), QStringLiteral("New Group\u2026"), &StatusMenu::newGroup);
    trayMenu->addSeparator();

    auto* marks = new QMenu(QStringLiteral("Mark Before Group Names"), trayMenu.get());
    const QString stored = NameMark::current();
    for (const Prefix& prefix : prefixes()) {
        QAction* entry = action(marks, prefix.title, &StatusMenu::setPrefix, prefix.mark);
        entry->setCheckable(true);
        entry->setChecked(prefix.mark == stored);
    }
    trayMenu->addMenu(marks);

    // The dock in use, and the user's choice of it.
    const DockChoice::Setting chosen = DockChoice::stored();
    auto* docks =
        new QMenu(QStringLiteral("Dock: ") + DockChoice::title(Store::shared().dock().kind()),
                  trayMenu.get());
    for (const DockChoice::Setting setting :
         {DockChoice::Setting::Automatic, DockChoice::Setting::Corvella, DockChoice::Setting::Plank,
          DockChoice::Setting::Gnome}) {
        QAction* entry = action(docks, DockChoice::title(setting), &StatusMenu::setDock,
                                DockChoice::word(setting));
        entry->setCheckable(true);
        entry->setChecked(setting == chosen);
    }
    trayMenu->addMenu(docks);

    if (!docked.contains(GroupNames::newGroupBundleID))
        action(trayMenu.get(), QStringLiteral("Put the + Button in the Dock"),
               &StatusMenu::putPlusInDock);
    action(trayMenu.get(), QStringLiteral("Redraw Dock Icons"), &StatusMenu::redraw);
    action(trayMenu.get(), QStringLiteral("Open Groups Folder"), &StatusMenu::openFolder);
    action(trayMenu.get(), QStringLiteral("Export Groups\u2026"), &StatusMenu::exportGroups);
    action(trayMenu.get(), QStringLiteral("Import Groups\u2026"), &StatusMenu::importGroups);
    QAction* login =
        action(trayMenu.get(), QStringLiteral("Open at Login"), &StatusMenu::toggleLogin);
    login->setCheckable(true);
    login->setChecked(LoginItem::isEnabled());
    trayMenu->addSeparator();

    if (update) {
        QAction* entry = trayMenu->addAction(QStringLiteral("A New Version Is Ready\u2026"));
        entry->setData(*update);
        connect(entry, &QAction::triggered, this, [this, entry] {
            const QVariant value = entry->data();
            openUpdate(value.typeId() == QMetaType::QUrl ? std::optional(value.toUrl())
                                                         : std::nullopt);
        });
    }
    if (Docs::find(kManual))
        action(trayMenu.get(), QStringLiteral("Manual"), &StatusMenu::openManual);
    if (Docs::find(kAIGuide))
        action(trayMenu.get(), QStringLiteral("Guide for Your AI"), &StatusMenu::openAIGuide);
    heading(trayMenu.get(), QStringLiteral("Corvella ") + AppInfo::version());
    action(trayMenu.get(), QStringLiteral("Quit Corvella"), &StatusMenu::quit);

    // Last, so that everything they share the column with is there to be measured.
    addGroups(groups, docked, newGroup);
}

void StatusMenu::openGroup(const QString& id) {
    PanelController& panel = PanelController::shared();
    // The mode is set before the panel is presented, so that it comes up on this group.
    panel.state().setMode(PanelState::Mode::group(id));
    panel.present(dockCentre());
}

void StatusMenu::openAllApps(const QString& id) {
    if (const std::optional<AppGroup> group = Store::shared().group(id))
        PanelController::shared().openAll(*group);
}

void StatusMenu::putInDock(const QString& id) {
    Store::shared().putInDock(id);
}

void StatusMenu::revealGroup(const QString& id) {
    // The group is looked up again by id, since it may have been deleted or renamed after the menu
    // was filled; an unknown id does nothing.
    if (const std::optional<AppGroup> group = Store::shared().group(id))
        Workspace::revealInFileManager(GroupNames::launcherPath(group->name));
}

void StatusMenu::deleteGroup(const QString& id) {
    // Nothing is deleted here: the panel is handed the group as it is now and asks first.
    if (const std::optional<AppGroup> group = Store::shared().group(id))
        PanelController::shared().confirmDelete(*group);
}

void StatusMenu::newGroup() {
    PanelController::shared().showNew(dockCentre(), {});
}

void StatusMenu::setPrefix(const QString& mark) {
    Store::shared().setPrefix(mark);
}

void StatusMenu::setDock(const QString& word) {
    // A word that names no setting leaves the dock unchanged.
    if (const auto setting = DockChoice::fromWord(word))
        Store::shared().switchDock(*setting);
}

void StatusMenu::putPlusInDock() {
    Store::shared().putNewGroupInDock();
}

void StatusMenu::redraw() {
    // The menu's icons are drawn again too: what they show (a theme's icon) may have changed
    // without any app's file changing.
    icons.clear();
    Store::shared().rebuildAll();
}

void StatusMenu::openFolder() {
    // mkpath also creates missing parent folders and leaves an existing folder as it is.
    QDir().mkpath(Paths::groups());
    Workspace::openURL(QUrl::fromLocalFile(Paths::launcherRoot()));
}

void StatusMenu::exportGroups() {
    Workspace::activateProgram();
    const std::optional<QString> path = Dialogs::chooseSaveFile(
        QStringLiteral("Export Groups"), QDir::home().filePath(kBackupName), kBackupFilter);
    if (!path)
        return;
    if (const std::optional<QString> failure = Store::shared().exportGroups(*path))
        Dialogs::showError(*failure);
    else
        Dialogs::showNotice(GroupsBackup::exported(Store::shared().groups().size(), *path));
}

void StatusMenu::importGroups() {
    Workspace::activateProgram();
    const std::optional<QString> path =
        Dialogs::chooseFile(QStringLiteral("Import Groups"), QDir::homePath(), kBackupFilter);
    if (!path)
        return;
    GroupsBackup::Report report;
    try {
        const QList<GroupsBackup::Group> groups = GroupsBackup::read(*path);
        report = Store::shared().importGroups(groups);
    } catch (const CVError& error) {
        Dialogs::showError(GroupsBackup::importFailure(*path, error.message));
        return;
    }
    const QString shown = GroupsBackup::lines(report, *path).join(QLatin1Char('\n'));
    if (report.failure)
        Dialogs::showError(shown);
    else
        Dialogs::showNotice(shown);
}

void StatusMenu::toggleLogin() {
    // The direction comes from the login item's present state, not from the entry's tick, which
    // has already flipped by now.
    const std::optional<QString> failure =
        LoginItem::isEnabled() ? LoginItem::unregisterProgram() : LoginItem::registerProgram();
    if (failure) {
        // Choosing from a status menu need not bring the program forward, so it is activated first
        // to keep the error from opening behind other windows.
        Workspace::activateProgram();
        Dialogs::showError(*failure);
    }
}

void StatusMenu::openManual() {
    if (const std::optional<QString> manual = Docs::find(kManual))
        Workspace::openURL(QUrl::fromLocalFile(*manual));
}

void StatusMenu::openAIGuide() {
    // Shown in the file manager rather than opened, unlike the manual.
    if (const std::optional<QString> guide = Docs::find(kAIGuide))
        Workspace::revealInFileManager(*guide);
}

void StatusMenu::openUpdate(const std::optional<QUrl>& url) {
    Workspace::openURL(url.value_or(AppInfo::pageURL()));
}

void StatusMenu::quit() {
    QCoreApplication::quit();
}
