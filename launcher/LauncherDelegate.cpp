#include "LauncherDelegate.h"

#include "InstanceClient.h"
#include "Pointer.h"
#include "SchemeHandler.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

const char* const kMessage = "Corvella isn't installed";
const char* const kInformative = "This Dock icon belongs to Corvella. Put Corvella back in your "
                                 "Applications folder, or remove this icon from the Dock.";

QString text(const QVariantMap& info, const QString& key, const QString& fallback) {
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

} // namespace

LauncherDelegate::LauncherDelegate(QVariantMap bundleInfo) : info(std::move(bundleInfo)) {}

QString LauncherDelegate::groupID() const {
    return text(info, QStringLiteral("CVGroupID"), QString());
}

QString LauncherDelegate::action() const {
    return text(info, QStringLiteral("CVAction"), QStringLiteral("show"));
}

void LauncherDelegate::applicationDidFinishLaunching(const QVariant& defaultLaunch) {
    if (defaultLaunch.typeId() == QMetaType::Bool && !defaultLaunch.toBool()) {
        // Started to open files: they are sent as they arrive; if none come, give up.
        if (!gotFiles)
            quit(2);
        return;
    }
    if (!gotFiles)
        click();
}

void LauncherDelegate::applicationOpen(const QStringList& paths) {
    gotFiles = true;
    QueryItems items = pointerItems();
    if (action() == QLatin1String("show"))
        items.append({QStringLiteral("group"), groupID()});
    for (const QString& path : paths)
        items.append({QStringLiteral("path"), path});
    send(action() == QLatin1String("new") ? QStringLiteral("new") : QStringLiteral("add"), items);
}

bool LauncherDelegate::applicationShouldHandleReopen() {
    click();
    return false;
}

QueryItems LauncherDelegate::pointerItems() const {
    return LauncherUrl::pointerItems(Pointer::location());
}

void LauncherDelegate::click() {
    QueryItems items = pointerItems();
    if (action() == QLatin1String("show"))
        items.append({QStringLiteral("group"), groupID()});
    send(action() == QLatin1String("new") ? QStringLiteral("new") : QStringLiteral("show"), items);
}

void LauncherDelegate::send(const QString& host, const QueryItems& items) {
    const QUrl url = LauncherUrl::make(host, items);
    if (!url.isValid()) {
        quit(0);
        return;
    }
    const std::optional<SchemeHandler> handler = SchemeHandler::find(url.scheme());
    if (!handler) {
        if (alert) {
            alert->raise();
            return;
        }
        alert =
            Alert::show(QLatin1String(kMessage), QLatin1String(kInformative), [this] { quit(0); });
        if (!alert) {
            // No display to show the alert on: say it where the Dock's caller can see it.
            std::fprintf(stderr, "%s\n%s\n", kMessage, kInformative);
            quit(0, 1);
        }
        return;
    }
    // A running main program takes the URL from its socket; the handler is started only when
    // none does.
    if (InstanceClient::deliver(url.toEncoded()) == InstanceClient::Delivery::NotTaken)
        handler->open(url);
    quit(3);
    // The answer or the handler's start is the completion; whether it worked is not looked at.
    quit(0.1);
}

void LauncherDelegate::quit(double after, int status) {
    // Several may be pending; the first to fire ends the process.
    QTimer::singleShot(static_cast<int>(after * 1000), qApp,
                       [status] { QCoreApplication::exit(status); });
}
