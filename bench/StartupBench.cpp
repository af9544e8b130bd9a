// The menu-bar program's start until its first show is answered (the panel mapped on a private X
// server), with 50 and 500 groups whose launchers exist, and a first start with 500 groups whose
// launchers must all be written again; also when those are all back. The floor is the same start
// with no groups at all.
//
// Targets: the first show answered within 1 s with 500 groups, launchers there or not.
//
// CORVELLA_BENCH_PROGRAM, when set, is measured instead of the program built beside the bench
// (for a build of older sources).
#include "XWindows.h"
#include "XvfbServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Only bounds a failure.
constexpr int kTimeoutMs = 600000;

QString program() {
    const QByteArray given = qgetenv("CORVELLA_BENCH_PROGRAM");
    return given.isEmpty() ? QStringLiteral(CORVELLA_PROGRAM) : QString::fromLocal8Bit(given);
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A temporary home on a private X server holding `count` groups of one app each, and the
// program, once started, running in it.
class StartSession {
  public:
    explicit StartSession(int count) : server(1440, 900) {
        const QString home = dir.path();
        const auto set = [this](const char* name, const QString& value) {
            environment.insert(QString::fromLatin1(name), value);
        };
        environment = QProcessEnvironment::systemEnvironment();
        set("HOME", home);
        set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        set("XDG_CONFIG_DIRS", home + QStringLiteral("/.system-config"));
        set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
        set("XDG_DATA_DIRS", home + QStringLiteral("/.system-share"));
        set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
        set("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
        const QString runtime = home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("XDG_RUNTIME_DIR", runtime);
        socket = runtime + QStringLiteral("/corvella/instance.sock");
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        set("QT_QPA_PLATFORM", QStringLiteral("xcb"));
        set("DISPLAY", server.display());
        if (server.running())
            windows.emplace(server.display());

        // Its first run done, so no new-group form of its own comes up.
        prepared = writeFile(file(QStringLiteral("Library/Preferences/com.qorm.corvella.plist")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                             "<dict><key>didFirstRun</key><true/></dict></plist>\n");
        const QString app = file(QStringLiteral("Apps/Editor.app"));
        prepared =
            prepared &&
            writeFile(app + QStringLiteral("/Contents/Info.plist"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                      "<dict><key>CFBundleName</key><string>Editor</string>"
                      "<key>CFBundleExecutable</key><string>run</string></dict></plist>\n") &&
            writeFile(app + QStringLiteral("/Contents/MacOS/run"), "#!/bin/sh\n");
        QJsonArray groups;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
            const QString name = QStringLiteral("Group %1").arg(i);
            groups.append(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("apps"), QJsonArray{app}}});
            bundles.append(file(QStringLiteral("Applications/Corvella/Groups/") + name +
                                QStringLiteral(".app/Contents/Info.plist")));
            lastID = id;
        }
        prepared =
            prepared &&
            writeFile(file(QStringLiteral("Library/Application Support/Corvella/groups.json")),
                      QJsonDocument(groups).toJson());
    }
    ~StartSession() { stop(); }
    StartSession(const StartSession&) = delete;
    StartSession& operator=(const StartSession&) = delete;

    bool ready() const { return prepared && windows && windows->connected(); }
    QString file(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // Seconds from starting the program until the panel of a show sent as soon as it listens is
    // mapped; -1 when that failed.
    double startAndShow() {
        const auto start = Clock::now();
        running.setProgram(program());
        running.setProcessEnvironment(environment);
        running.setStandardOutputFile(QProcess::nullDevice());
        running.start();
        if (!running.waitForStarted(kTimeoutMs))
            return -1;
        while (!QFileInfo::exists(socket)) {
            if (seconds(start) * 1000 > kTimeoutMs)
                return -1;
            QThread::msleep(2);
        }
        // The launcher's message, from the floor's sender; retried while the socket is made but
        // not yet listened on.
        const QString url = QStringLiteral("corvella://show?x=300&y=5&group=") + lastID;
        while (QProcess::execute(QStringLiteral(CORVELLA_FLOOR_SENDER), {socket, url}) != 0) {
            if (seconds(start) * 1000 > kTimeoutMs)
                return -1;
            QThread::msleep(2);
        }
        if (!windows->waitForWindowOf(running.processId(), kTimeoutMs))
            return -1;
        return seconds(start);
    }

    // Seconds until every group's launcher is there again, counted from `from`; -1 at timeout.
    double untilAllBundles(Clock::time_point from) const {
        for (const QString& bundle : bundles) {
            while (!QFileInfo::exists(bundle)) {
                if (seconds(from) * 1000 > kTimeoutMs)
                    return -1;
                QThread::msleep(20);
            }
        }
        return seconds(from);
    }

    void stop() {
        if (running.state() == QProcess::NotRunning)
            return;
        running.terminate();
        if (!running.waitForFinished(5000)) {
            running.kill();
            running.waitForFinished();
        }
    }

    bool removeBundles() {
        return QDir(file(QStringLiteral("Applications/Corvella/Groups"))).removeRecursively();
    }

    // Starts the program once and ends it when all launchers are written and their seals
    // remembered, so the next start finds them complete.
    bool settle() {
        if (startAndShow() < 0 || untilAllBundles(Clock::now()) < 0)
            return false;
        // The last repairs' record is written a moment after the last bundle.
        QThread::msleep(3000);
        stop();
        return true;
    }

  private:
    QTemporaryDir dir;
    XvfbServer server;
    std::optional<XWindows> windows;
    QProcessEnvironment environment;
    QProcess running;
    QString socket;
    QStringList bundles;
    QString lastID;
    bool prepared = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The floor: the same start and show with no groups.
double floorStart(StartSession& empty) {
    const double start = empty.ready() ? empty.startAndShow() : -1;
    empty.stop();
    return start;
}

void BM_StartWithBundles(benchmark::State& state) {
    const int count = int(state.range(0));
    StartSession session(count);
    StartSession empty(0);
    if (!session.ready() || !session.settle()) {
        state.SkipWithError("could not prepare the groups and their launchers");
        return;
    }
    std::vector<double> starts;
    std::vector<double> floors;
    for (auto _ : state) {
        const double start = session.startAndShow();
        session.stop();
        const double floor = floorStart(empty);
        if (start < 0 || floor < 0) {
            state.SkipWithError("a start did not show its panel");
            return;
        }
        state.SetIterationTime(start);
        starts.push_back(start);
        floors.push_back(floor);
    }
    state.counters["first_show_ms"] = median(starts) * 1000;
    state.counters["floor_ms"] = median(floors) * 1000;
    state.counters["ratio"] = median(starts) / median(floors);
}
BENCHMARK(BM_StartWithBundles)
    ->Arg(50)
    ->Arg(500)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_FirstStartWritingBundles(benchmark::State& state) {
    const int count = int(state.range(0));
    StartSession session(count);
    StartSession empty(0);
    if (!session.ready()) {
        state.SkipWithError("could not prepare the groups");
        return;
    }
    std::vector<double> starts;
    std::vector<double> allBack;
    std::vector<double> floors;
    for (auto _ : state) {
        session.removeBundles();
        const auto from = Clock::now();
        const double start = session.startAndShow();
        const double back = start < 0 ? -1 : session.untilAllBundles(from);
        session.stop();
        const double floor = floorStart(empty);
        if (start < 0 || back < 0 || floor < 0) {
            state.SkipWithError("a start did not show its panel or write its launchers");
            return;
        }
        state.SetIterationTime(start);
        starts.push_back(start);
        allBack.push_back(back);
        floors.push_back(floor);
    }
    state.counters["first_show_ms"] = median(starts) * 1000;
    state.counters["all_bundles_s"] = median(allBack);
    state.counters["floor_ms"] = median(floors) * 1000;
    state.counters["ratio"] = median(starts) / median(floors);
}
BENCHMARK(BM_FirstStartWritingBundles)
    ->Arg(500)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
