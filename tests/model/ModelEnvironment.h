#pragma once

#include "dock/DockPrefs.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "support/TempHome.h"

// What every store test starts from: a temporary HOME, no path overrides, a Dock that is written,
// and the built program's bundle as the source of the launcher program.
struct ModelEnvironment {
    ModelEnvironment() {
        Paths::setRootOverride(std::nullopt);
        Paths::setSupportOverride(std::nullopt);
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
    }
    TempHome home;
};
