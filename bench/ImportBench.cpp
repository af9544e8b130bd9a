// `Corvella --import` as a whole process: a backup of 100 new groups into an empty home (a
// launcher bundle, an icon and a Dock tile each), the same file again into the home that has
// them all (nothing to write), and a file of 10,000 groups, which is refused before anything is
// made.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/Corvella");

QByteArray backupOf(int groups) {
    QByteArrayList items;
    for (int i = 0; i < groups; ++i)
        items.append(R"({"name": "Group )" + QByteArray::number(i) +
                     R"(", "apps": ["/Applications/App )" + QByteArray::number(i % 9) +
                     R"(.app"]})");
    return R"({"format": "corvella-groups", "version": 1, "groups": [)" + items.join(',') + "]}";
}

// A fresh temporary home with the backup in it.
struct Home {
    QTemporaryDir dir;
    QString backup = dir.path() + QStringLiteral("/backup.json");
    explicit Home(const QByteArray& bytes) {
        QFile file(backup);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

int import(const Home& home) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dir.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.dir.path() + QStringLiteral("/.config"));
    process.setProcessEnvironment(env);
    process.start(kProgram, {QStringLiteral("--import"), home.backup});
    process.waitForFinished(-1);
    return process.exitCode();
}

void ImportHundredNewGroups(benchmark::State& state) {
    const QByteArray bytes = backupOf(100);
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<Home>(bytes);
        state.ResumeTiming();
        if (import(*home) != 0)
            state.SkipWithError("import failed");
        state.PauseTiming();
        home.reset();
        state.ResumeTiming();
    }
}

void ImportHundredGroupsUpToDate(benchmark::State& state) {
    const Home home(backupOf(100));
    if (import(home) != 0)
        state.SkipWithError("first import failed");
    for (auto _ : state) {
        if (import(home) != 0)
            state.SkipWithError("import failed");
    }
}

void RefuseTenThousandGroups(benchmark::State& state) {
    const Home home(backupOf(10'000));
    for (auto _ : state) {
        if (import(home) != 1)
            state.SkipWithError("not refused");
    }
}

BENCHMARK(ImportHundredNewGroups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportHundredGroupsUpToDate)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(RefuseTenThousandGroups)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
