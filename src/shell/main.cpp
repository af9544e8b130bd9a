// Entry point of the main program: one command-line mode, or the menu-bar program.
#include "panel/PanelController.h"
#include "platform/AppBundle.h"
#include "platform/InstanceChannel.h"
#include "platform/LaunchServices.h"
#include "platform/Memory.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "store/Store.h"
#include "views/PanelRoot.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {
// How long after launching the start's own work (status menu, Dock, first reconcile) is over.
constexpr int kStartSettledMs = 3000;

// The program logs nothing; Qt's own diagnostics are dropped too.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The launcher URLs among the start's arguments, in order.
QStringList launcherUrls(const QStringList& args) {
    QStringList urls;
    for (const QString& arg : args.mid(1)) {
        if (arg.startsWith(QLatin1String("corvella:")))
            urls.append(arg);
    }
    return urls;
}

// A start that is not the instance and could not hand its request over ends with one line on
// the error stream, instead of staying as a second menu-bar program.
int failToHandOver(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    return 1;
}

// The exit status of a start that reached the instance: 0 when it took the messages or is still
// busy (it reads them once it is free), 1 when it dropped one.
int handedOver(InstanceChannel::Delivery delivery) {
    if (delivery == InstanceChannel::Delivery::NotTaken)
        return failToHandOver("Corvella is already running and didn't take this request.");
    return 0;
}

// Another start holds the instance but does not listen: it is between taking the lock and
// listening, or it runs without a channel. Hands over once it listens.
int handOverOnceListening(const QStringList& urls) {
    for (QDeadlineTimer deadline(3000); !deadline.hasExpired(); QThread::msleep(50)) {
        const InstanceChannel::Delivery delivery = InstanceChannel::deliver(urls);
        if (delivery != InstanceChannel::Delivery::NoInstance)
            return handedOver(delivery);
    }
    return failToHandOver("Corvella is already running but can't be reached.");
}
} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropMessage);
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const CommandLine::Mode mode = CommandLine::chooseMode(args);
    if (mode != CommandLine::Mode::MenuBar) {
        // Command-line modes open no window anyone sees, so they need no display. A snapshot
        // takes the display's look and pixel ratio when there is one.
        const bool snapshot = mode == CommandLine::Mode::Snapshot;
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && (!snapshot || !hasDisplay()))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt takes its own options (-platform, -display, -style, ...) from the arguments it is
        // given; here every argument is ours, a group name or an app path, so it sees only the
        // program name. `args` was read from the real argv above.
        int qtArgc = 1;
        if (snapshot) {
            QApplication app(qtArgc, argv);
            return CommandLine::run(mode, args);
        }
        QGuiApplication app(qtArgc, argv);
        return CommandLine::run(mode, args);
    }

    // One menu-bar program per user: a running one takes this start's URLs (or, without any, a
    // reopen) before anything of this one is set up.
    const QStringList urls = launcherUrls(args);
    const InstanceChannel::Delivery delivery = InstanceChannel::deliver(urls);
    if (delivery != InstanceChannel::Delivery::NoInstance)
        return handedOver(delivery);

    Memory::useOneArena();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstanceChannel channel;
    // Without a private folder there is no channel; the instance still runs, on its own.
    if (!channel.listen() && channel.anotherInstance())
        return handOverOnceListening(urls);
    AppDelegate delegate;
    QObject::connect(&channel, &InstanceChannel::urlReceived,
                     [&delegate](const QString& url) { delegate.open({url}); });
    QObject::connect(&channel, &InstanceChannel::reopenRequested,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });
    PanelController::setContentFactory(
        [](PanelState& state) { return new PanelRoot(state, false); });

    // Like Launch Services on a program's start: the bundle claims the "corvella" scheme.
    LaunchServices::registerBundle(AppBundle::mainBundle());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The start's own URLs are routed once launching has finished, as later ones are.
    if (!urls.isEmpty())
        QTimer::singleShot(0, [&delegate, urls] { delegate.open(urls); });
    // The start's transient buffers (the Dock's reconcile, the menu's warm-up drawing) are freed
    // by then; their pages go back as a closed panel's do.
    QTimer::singleShot(kStartSettledMs, &Memory::releaseFreed);
    app.exec();
    // Rewrites of launchers that still wait for their group's changes to pause.
    Store::shared().finishLauncherWrites();
    return 0;
}
