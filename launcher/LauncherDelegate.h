#pragma once

#include "Alert.h"
#include "BundleInfo.h"
#include "LauncherUrl.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EventLoop;

// The launcher's application delegate: turns each Dock event (a click, a re-click, files
// dropped) into one launcher URL for the main program, then ends the process.
class LauncherDelegate {
  public:
    LauncherDelegate(BundleInfo::Strings bundleInfo, EventLoop& loop);

    // The launch has finished; `defaultLaunch` is the platform's default-launch flag (false
    // when the program was started to open files), nothing when it gave none.
    void applicationDidFinishLaunching(std::optional<bool> defaultLaunch);
    // Files were dropped onto the Dock icon, in the order given.
    void applicationOpen(const std::vector<std::string>& paths);
    // The Dock icon was clicked again while this process runs.
    bool applicationShouldHandleReopen();

    // The text under CVGroupID, or empty.
    std::string groupID() const;
    // The text under CVAction, or "show".
    std::string action() const;

  private:
    QueryItems pointerItems() const;
    void click();
    void send(std::string_view host, const QueryItems& items);
    void quit(double after, int status = 0);

    BundleInfo::Strings info;
    EventLoop& loop;
    bool gotFiles = false;
    std::unique_ptr<Alert> alert;
};
