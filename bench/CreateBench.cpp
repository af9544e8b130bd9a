// The cost of a group's icon and seal: `Corvella --create` of a group of 9 apps as a whole
// process, against a floor process that starts the same way and writes the same group (bundle
// with launcher program, Info.plist, PkgInfo, groups file, Dock tile) with no icon and no signing.
// Also `rebuildAll` over 50 groups, in process.
#include "launchers/Launchers.h"
#include "model/Paths.h"
#include "store/Store.h"
#include "platform/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Needs the QCoreApplication that main makes before it runs the benchmarks; create_floor is looked
// up beside this executable.
QString binaryDir() {
    return QCoreApplication::applicationDirPath();
}

// Makes "App 0.app" to "App 8.app", each holding just an empty Contents folder: no Info.plist, no
// icon file.
QStringList nineApps(const QString& folder) {
    QStringList apps;
    for (int i = 0; i < 9; ++i) {
        const QString app = folder + QStringLiteral("/App %1.app").arg(i);
        QDir().mkpath(app + QStringLiteral("/Contents"));
        apps.append(app);
    }
    return apps;
}

// Shared by both programs, so they get the same arguments and surroundings and differ only in what
// they do. Groups pile up in one home during a call: the fifth iteration starts with four already
// stored. A new call begins with an empty home.
void runCreate(benchmark::State& state, const QString& program) {
    QTemporaryDir home;
    const QStringList apps = nineApps(home.path() + QStringLiteral("/Apps"));
    // Counts up to "Group 1", "Group 2" and so on, since a repeated name would lead the floor to a
    // launcher path that already exists, where QFile::copy refuses to overwrite.
    int round = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        process.setProcessEnvironment(env);
        process.start(program, QStringList{QStringLiteral("--create"),
                                           QStringLiteral("Group %1").arg(++round)} +
                                   apps);
        // -1 waits without a limit; the default would give up after 30 seconds.
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            state.SkipWithError("create failed");
    }
}

void CorvellaCreateNineApps(benchmark::State& state) {
    runCreate(state, QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/Corvella"));
}

void FloorCreateWithoutIconOrSeal(benchmark::State& state) {
    runCreate(state, binaryDir() + QStringLiteral("/create_floor"));
}

// The store runs inside this process, so the environment is changed here rather than for a child,
// and before the Store is made.
void RebuildAllFiftyGroups(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    // The running executable is the benchmark, so the program's own path has to be given.
    AppBundle::setMainExecutable(QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/Corvella"));
    const QStringList apps = nineApps(home.path() + QStringLiteral("/Apps"));
    Store store;
    // Sizes cycle from 1 to 9 apps: group 0 gets 1, group 8 gets 9, group 9 gets 1 again. Creation
    // stays outside the timed loop.
    for (int i = 0; i < 50; ++i)
        store.create(QStringLiteral("Group %1").arg(i), apps.mid(0, 1 + i % 9));
    for (auto _ : state)
        store.rebuildAll();
}

BENCHMARK(CorvellaCreateNineApps)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(FloorCreateWithoutIconOrSeal)->Unit(benchmark::kMillisecond)->MinTime(3);
// With a fixed count the library needs no trial runs to find one, so the 50 groups are not set up
// again for each trial.
BENCHMARK(RebuildAllFiftyGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
