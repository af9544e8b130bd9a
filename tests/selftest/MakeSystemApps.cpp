// Fills the private app folders with sample bundles of the system's own apps, for pictures of
// the panel (scripts/snapshots.sh). Runs only inside tests/support/private-app-folders.sh.
#include "selftest/SystemApps.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (!privateAppFolders()) {
        std::fputs("Run this inside tests/support/private-app-folders.sh\n", stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The initials on the icons need fonts.
    QGuiApplication app(argc, argv);
    makeAllSystemApps();
    const bool made =
        QFileInfo::exists(kApps + QStringLiteral("/Safari.app/Contents/Resources/AppIcon.icns"));
    return made ? 0 : 1;
}
