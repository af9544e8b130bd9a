#include "shell/AppDelegate.h"

#include "panel/PanelController.h"
#include "platform/Screens.h"
#include "shell/CommandLine.h"
#include "shell/LauncherUrl.h"
#include "store/Store.h"

namespace {

// A number, and only a number, as the whole value.
std::optional<double> coordinate(const std::optional<QString>& value) {
    if (!value || value->isEmpty() || value->front().isSpace() || value->back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double number = value->toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

Point bottomCentre() {
    const auto screen = Screens::main();
    if (!screen)
        return {};
    return {screen->frame.minX() + screen->frame.width / 2, screen->frame.minY() + 1};
}

} // namespace

void AppDelegate::applicationWillFinishLaunching() {
    Store::shared().reconcile();
}

bool AppDelegate::applicationShouldHandleReopen() {
    PanelController::shared().showNew(bottomCentre(), {});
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
    for (const QString& path : url.all(QStringLiteral("path"))) {
        if (auto app = CommandLine::appPath(path))
            apps.append(*app);
    }
    Point point = Screens::pointer();
    const auto x = coordinate(url.first(QStringLiteral("x")));
    const auto y = coordinate(url.first(QStringLiteral("y")));
    if (x && y)
        point = {*x, *y};

    PanelController& panel = PanelController::shared();
    const auto group = url.first(QStringLiteral("group"));
    if (url.host == QLatin1String("show")) {
        if (!group || panel.justClosed(QStringLiteral("g:") + *group))
            return;
        panel.state().setMode(PanelState::Mode::group(*group));
        panel.present(point);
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
