// Entry point of the main program: one command-line mode, or the menu-bar program.
#include "platform/AppBundle.h"
#include "platform/LaunchServices.h"
#include "shell/CommandLine.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
// The program logs nothing; Qt's own diagnostics are dropped too.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropMessage);
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const CommandLine::Mode mode = CommandLine::chooseMode(args);
    if (mode != CommandLine::Mode::MenuBar) {
        // Command-line modes draw images but open no window, so they need no display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt takes its own options (-platform, -display, -style, ...) from the arguments it is
        // given; here every argument is ours, a group name or an app path, so it sees only the
        // program name. `args` was read from the real argv above.
        int qtArgc = 1;
        QGuiApplication app(qtArgc, argv);
        return CommandLine::run(mode, args);
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Like Launch Services on a program's start: the bundle claims the "corvella" scheme.
    LaunchServices::registerBundle(AppBundle::mainBundle());
    app.exec();
    return 0;
}
