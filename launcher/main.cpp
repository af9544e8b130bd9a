// The launcher program inside every launcher bundle: turns a Dock click or drop into one
// launcher URL for the main program and quits.
#include "BundleInfo.h"
#include "DockEvents.h"
#include "EventLoop.h"
#include "LauncherDelegate.h"

#include <algorithm>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    EventLoop loop;
    const std::string bundle = BundleInfo::ownBundle();
    LauncherDelegate delegate(BundleInfo::read(bundle + "/Contents/Info.plist"), loop);
    DockEvents events(bundle, delegate, loop);
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (events.handOver(arguments))
        return 0;
    events.deliver(arguments);
    return loop.run();
}
