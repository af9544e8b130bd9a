// The launcher program inside every launcher bundle: turns a Dock click or drop into one
// launcher URL for the main program and quits.
#include "BundleInfo.h"
#include "DockEvents.h"
#include "LauncherDelegate.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bundle = BundleInfo::ownBundle();
    LauncherDelegate delegate(BundleInfo::read(bundle + QStringLiteral("/Contents/Info.plist")));
    DockEvents events(bundle, delegate);
    const QStringList arguments = app.arguments().mid(1);
    if (events.handOver(arguments))
        return 0;
    events.deliver(arguments);
    return app.exec();
}
