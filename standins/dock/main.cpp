// A stand-in for the host's Dock: shows the tiles of the Dock's preferences along an edge of the
// primary screen and starts app bundles on a click or a drop, as the Dock does. It reads the
// preferences once at start and never writes them; SIGTERM ends it, and its supervisor starts it
// again, which reads them anew.
#include "DockTiles.h"
#include "DockWindow.h"
#include "QuitOnSignals.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fputs("Usage: Dock [--list | --settings]\n", stderr);
    return 2;
}

void print(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The Dock only reads its preferences: it calls nothing that writes, renames or restarts.
    if (argc > 2)
        return usage();
    if (argc == 2) {
        const bool list = std::strcmp(argv[1], "--list") == 0;
        if (!list && std::strcmp(argv[1], "--settings") != 0)
            return usage();
        QCoreApplication app(argc, argv);
        if (list) {
            for (const ShownTile& tile : DockTiles::read())
                print(DockTiles::listLine(tile));
        } else {
            const DockSettings settings = DockTiles::settings();
            print(QStringLiteral("tilesize %1").arg(settings.tileSize));
            print(QStringLiteral("largesize %1").arg(settings.largeSize));
            print(QStringLiteral("orientation %1").arg(DockTiles::edgeName(settings.edge)));
            print(QStringLiteral("autohide %1").arg(settings.autohide ? 1 : 0));
            print(QStringLiteral("magnification %1").arg(settings.magnification ? 1 : 0));
        }
        return 0;
    }

    // The window's hints are X11's; without a display there is no Dock to show.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Dock: no display (DISPLAY is not set)\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QuitOnSignals quit;

    DockWindow window(DockTiles::read(), DockTiles::settings());
    window.start();
    const int code = QApplication::exec();
    window.withdraw();
    return code;
}
