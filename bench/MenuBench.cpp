// The status menu opening with 500 groups: from the open request (popup, which rebuilds the menu
// on aboutToShow) until the X server has mapped and exposed its window and Qt has painted it, on a
// private Xvfb. The floor is a menu of the same shape built once beforehand: as many plain
// entries with ready-made icons in the menu itself and the rest in a "More Groups" submenu.
// Each group holds six of 40 apps, every app with a full ICNS icon, in a temporary HOME with the
// Corvella Dock holding every group's tile. Also reports the process's resident memory after 40
// openings. Target: opening at most 100 ms.
#include "dock/DockChoice.h"
#include "dock/DockPrefs.h"
#include "icns/IcnsFile.h"
#include "launchers/IconRenderer.h"
#include "menu/StatusMenu.h"
#include "model/GroupNames.h"
#include "model/GroupsFile.h"
#include "model/Paths.h"
#include "platform/AppBundle.h"
#include "platform/PreferencesDomain.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"

#include "AgainstFloor.h"
#include "BenchPictures.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kGroups = 500;
constexpr int kApps = 40;
constexpr int kAppsPerGroup = 6;
constexpr int kOpenings = 40;

QImage picture(int index, int px) {
    return benchPicture(index, kApps, px);
}

// Sets up the home before the application exists, so every path the program derives is in it.
class Home {
  public:
    Home() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = QByteArray(name) == "HOME"
                                     ? dir.path()
                                     : dir.path() + QLatin1Char('/') + QLatin1String(name);
            qputenv(name, QFile::encodeName(path));
        }
    }
    QString path() const { return dir.path(); }

  private:
    QTemporaryDir dir;
};

void makeGroups(const QString& home) {
    AppBundle::setMainExecutable(QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/Corvella"));
    UserDefaults::setString(DockChoice::key, DockChoice::word(DockChoice::Setting::Corvella));
    QStringList apps;
    for (int i = 0; i < kApps; ++i) {
        QList<QImage> sizes;
        for (const int px : IconRenderer::sizes)
            sizes.append(picture(i, px));
        const QString bundle = home + QStringLiteral("/Apps/App %1.app").arg(i);
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
        (void)info.open(QIODevice::WriteOnly);
        info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
        QFile icon(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
        (void)icon.open(QIODevice::WriteOnly);
        icon.write(IcnsFile::encode(sizes));
        apps.append(bundle);
    }
    QList<AppGroup> groups;
    Plist tiles = Plist::array();
    for (int g = 0; g < kGroups; ++g) {
        AppGroup group{QStringLiteral("%1").arg(g + 1, 8, 16, QLatin1Char('0')),
                       QStringLiteral("Group %1").arg(g + 1, 3, 10, QLatin1Char('0')),
                       {}};
        for (int k = 0; k < kAppsPerGroup; ++k)
            group.apps.append(apps[(g + k * 7) % kApps]);
        // Every other group's tile is in the Dock.
        if (g % 2 == 0)
            plist_array_append_item(tiles.get(),
                                    DockPrefs::makeTile(GroupNames::launcherPath(group.name),
                                                        group.name, GroupNames::bundleID(group.id))
                                        .release());
        groups.append(group);
    }
    auto& dock = PreferencesDomain::named(DockPrefs::domain);
    dock.setValue(QStringLiteral("persistent-apps"), std::move(tiles));
    dock.synchronize();
    QDir().mkpath(QFileInfo(Paths::groupsFile()).absolutePath());
    if (GroupsFile::save(groups, Paths::groupsFile()))
        std::fprintf(stderr, "cannot write the groups file\n");
}

// Opens the menu and waits until its window is exposed and painted; seconds, or -1.
double open(QMenu& menu, const QPoint& at) {
    bool exposed = false;
    class Watch : public QObject {
      public:
        Watch(QMenu& watched, bool& seen) : menu(watched), flag(seen) {}
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Expose && object == menu.windowHandle() &&
                menu.windowHandle()->isExposed())
                flag = true;
            return false;
        }

      private:
        QMenu& menu;
        bool& flag;
    } watch(menu, exposed);
    qApp->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    menu.popup(at);
    QDeadlineTimer limit(10000);
    while (!exposed && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    qApp->removeEventFilter(&watch);
    menu.hide();
    // Idle time between openings, ended as the program's event loop ends its turn: with what was
    // deleted later (a rebuild's old entries) gone.
    for (QDeadlineTimer settle(50); !settle.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exposed ? seconds : -1;
}

// The same shape as the status menu, made once: group entries with icons, the rest in a submenu.
struct FloorMenu {
    explicit FloorMenu(int listed) {
        QPixmap pixmap(18, 18);
        pixmap.fill(Qt::darkCyan);
        const QIcon icon(pixmap);
        menu.addAction(QStringLiteral("Groups"))->setEnabled(false);
        for (int g = 0; g < listed; ++g)
            menu.addAction(icon, QStringLiteral("Group %1").arg(g + 1, 3, 10, QLatin1Char('0')));
        for (int g = listed; g < kGroups; ++g)
            more.addAction(icon, QStringLiteral("Group %1").arg(g + 1, 3, 10, QLatin1Char('0')));
        menu.addMenu(&more);
        for (const char* title : {"New Group\u2026", "Mark Before Group Names",
                                  "Dock: Corvella Dock", "Redraw Dock Icons", "Open Groups Folder",
                                  "Open at Login", "Corvella 0.1.1", "Quit Corvella"})
            menu.addAction(QString::fromUtf8(title));
    }
    QMenu menu;
    QMenu more{QStringLiteral("More Groups")};
};

int listedGroups(const QMenu& menu) {
    int count = 0;
    for (const QAction* entry : menu.actions())
        count += entry->text().startsWith(QStringLiteral("Group ")) ? 1 : 0;
    return count;
}

double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

void BM_OpenStatusMenu(benchmark::State& state) {
    StatusMenu status(
        std::make_unique<UpdateCheck>(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), 200));
    QMenu& menu = *status.menu();
    state.counters["rss_before_MB"] = statusMegabytes("VmRSS:");
    const QPoint at = QGuiApplication::primaryScreen()->availableGeometry().topRight();
    // The first opening after the program has been idle for a while since its start.
    for (QDeadlineTimer idle(3000); !idle.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double first = open(menu, at);
    if (first < 0) {
        state.SkipWithError("the menu never showed");
        return;
    }
    state.counters["first_open_ms"] = first * 1000;
    state.counters["rss_first_MB"] = statusMegabytes("VmRSS:");
    FloorMenu floor(listedGroups(menu));
    open(floor.menu, at);
    if (!measureAgainstFloor(
            state, "open", [&] { return open(menu, at); }, [&] { return open(floor.menu, at); },
            "the menu never showed"))
        return;
    state.counters["groups_in_menu"] = listedGroups(menu);
    for (int i = 0; i < kOpenings; ++i)
        open(menu, at);
    state.counters["rss_after_40_MB"] = statusMegabytes("VmRSS:");
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}
BENCHMARK(BM_OpenStatusMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    XvfbServer server;
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", server.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    Home home;
    QApplication application(argc, argv);
    makeGroups(home.path());
    if (Store::shared().groups().size() != kGroups) {
        std::fprintf(stderr, "the store read %lld groups\n",
                     static_cast<long long>(Store::shared().groups().size()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
