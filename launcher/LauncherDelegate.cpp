#include "LauncherDelegate.h"

#include "EventLoop.h"
#include "InstanceClient.h"
#include "Pointer.h"
#include "SchemeHandler.h"

#include <cstdio>

namespace {

const char* const kMessage = "Corvella isn't installed";
const char* const kInformative = "This Dock icon belongs to Corvella. Put Corvella back in your "
                                 "Applications folder, or remove this icon from the Dock.";

std::string text(const BundleInfo::Strings& info, std::string_view key, std::string_view fallback) {
    const auto it = info.find(key);
    return it != info.end() ? it->second : std::string(fallback);
}

} // namespace

LauncherDelegate::LauncherDelegate(BundleInfo::Strings bundleInfo, EventLoop& eventLoop)
    : info(std::move(bundleInfo)), loop(eventLoop) {}

std::string LauncherDelegate::groupID() const {
    return text(info, "CVGroupID", "");
}

std::string LauncherDelegate::action() const {
    return text(info, "CVAction", "show");
}

void LauncherDelegate::applicationDidFinishLaunching(std::optional<bool> defaultLaunch) {
    if (defaultLaunch && !*defaultLaunch) {
        // Started to open files: they are sent as they arrive; if none come, give up.
        if (!gotFiles)
            quit(2);
        return;
    }
    if (!gotFiles)
        click();
}

void LauncherDelegate::applicationOpen(const std::vector<std::string>& paths) {
    gotFiles = true;
    QueryItems items = pointerItems();
    if (action() == "show")
        items.emplace_back("group", groupID());
    for (const std::string& path : paths)
        items.emplace_back("path", path);
    send(action() == "new" ? "new" : "add", items);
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
    if (action() == "show")
        items.emplace_back("group", groupID());
    send(action() == "new" ? "new" : "show", items);
}

void LauncherDelegate::send(std::string_view host, const QueryItems& items) {
    const std::string url = LauncherUrl::make(host, items);
    if (url.empty()) {
        quit(0);
        return;
    }
    // A running main program takes the URL from its socket. Only when none does is the scheme's
    // handler looked up (reading the desktop's registrations) and started; a busy program reads
    // the URL once it is free, and a started handler would only hand it over a second time.
    if (InstanceClient::deliver(url) == InstanceClient::Delivery::NotTaken) {
        const std::optional<SchemeHandler> handler = SchemeHandler::find(LauncherUrl::scheme);
        if (!handler) {
            if (alert) {
                alert->raise();
                return;
            }
            alert = Alert::show(loop, kMessage, kInformative, [this] { quit(0); });
            if (!alert) {
                // No display to show the alert on: say it where the Dock's caller can see it.
                std::fprintf(stderr, "%s\n%s\n", kMessage, kInformative);
                quit(0, 1);
            }
            return;
        }
        handler->open(url);
    }
    quit(3);
    // The answer or the handler's start is the completion; whether it worked is not looked at.
    quit(0.1);
}

void LauncherDelegate::quit(double after, int status) {
    // Several may be pending; the first to fire ends the process.
    loop.post([this, status] { loop.exit(status); }, static_cast<int>(after * 1000));
}
