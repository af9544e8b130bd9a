#include "shell/AppDelegate.h"

#include "launchers/Launchers.h"
#include "menu/StatusMenu.h"
#include "model/GroupNames.h"
#include "panel/PanelController.h"
#include "platform/AppBundle.h"
#include "platform/LoginItem.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "shell/CommandLine.h"
#include "shell/LauncherUrl.h"
#include "store/Store.h"

#include <QTimer>

namespace {

const QString kDidFirstRun = QStringLiteral("didFirstRun");

} // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching() {
    // The launchers are checked and repaired once the program answers clicks.
    Store::shared().writeLaunchersLater();
    Store::shared().reconcile();
    // The command line and other starts change the groups while this program runs.
    Store::shared().followFile();
}

void AppDelegate::applicationDidFinishLaunching() {
    statusMenu = std::make_unique<StatusMenu>();
    if (UserDefaults::boolean(kDidFirstRun).value_or(false))
        return;
    // Set before the steps run: the first run happens once even if one of them fails.
    UserDefaults::setBoolean(kDidFirstRun, true);
    firstRun();
}

void AppDelegate::firstRun() {
    Store::shared().putNewGroupInDock();
    // Only an installed copy starts at login, never one run from a download or a build folder.
    if (AppBundle::mainBundle().startsWith(QLatin1String("/Applications/")))
        LoginItem::registerProgram();
    QTimer::singleShot(firstRunPanelDelayMs, this,
                       [] { PanelController::shared().showNew(Screens::bottomCentre(), {}); });
}

bool AppDelegate::applicationShouldHandleReopen() {
    PanelController::shared().showNew(Screens::bottomCentre(), {});
    return false;
}

void AppDelegate::open(const QStringList& urls) {
    for (const QString& url : urls) {
        if (url.startsWith(QLatin1String("corvella:")))
            route(url);
    }
}

void AppDelegate::route(const QString& text) {
    const LauncherUrl url = LauncherUrl::parse(text).value_or(LauncherUrl{});
    QStringList apps;
    for (const QString& path : url.paths()) {
        if (auto app = CommandLine::appPath(path))
            apps.append(*app);
    }
    const Point point = url.point().value_or(Screens::pointer());

    PanelController& panel = PanelController::shared();
    const auto group = url.first(QStringLiteral("group"));
    if (url.host == QLatin1String("show")) {
        if (!group || panel.justClosed(QStringLiteral("g:") + *group))
            return;
        // The panel needs no launcher; the clicked one is repaired next, if it waits for that.
        Store::shared().launcherFirst(*group);
        panel.state().setMode(PanelState::Mode::group(*group));
        // Centred on the group's icon when the dock can say where it is, wherever on the icon
        // the click landed.
        panel.present(
            Store::shared().dock().iconCentre(GroupNames::bundleID(*group)).value_or(point));
    } else if (url.host == QLatin1String("new")) {
        panel.showNew(point, apps);
    } else if (url.host == QLatin1String("add")) {
        if (!group)
            return;
        Store::shared().add(apps, *group);
        panel.state().setMode(PanelState::Mode::group(*group));
        panel.present(point);
    }
}
