// "Redraw Dock Icons" against the PNG compression it cannot avoid, measured in the same run so the
// ratio is what matters: `rebuildAll` over 50 groups of 9 apps (7 apps shared between groups, 2
// of each group's own; every app with a full seven-size ICNS icon) in a temporary HOME, against
// PNG-encoding the same 350 finished group bitmaps alone on all cores. Target: a ratio of at most
// 1.5. Wall times follow the machine's other load, so each run also reports the CPU time it used
// (its own threads and the signing tool's processes).
#include "icns/IcnsFile.h"
#include "launchers/IconRenderer.h"
#include "platform/AppBundle.h"
#include "store/Store.h"

#include "BenchPictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kShared = 12;
constexpr int kPictures = 16;

// A picture of its own for each of a few icons: a coloured rounded square with a stripe.
QImage picture(int index, int px) {
    QImage image = benchPicture(index, kPictures, px);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((index * 97) % 360, 90, 255, 200));
    painter.drawEllipse(QRectF(0.3 * px, 0.3 * px, 0.4 * px, 0.4 * px));
    return image;
}

struct Fixture {
    Fixture() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = name == std::string("HOME")
                                     ? home.path()
                                     : home.path() + QLatin1Char('/') + QLatin1String(name);
            qputenv(name, QFile::encodeName(path));
        }
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_BUNDLE_DIR "/Contents/MacOS/Corvella"));

        std::vector<QByteArray> icons;
        for (int i = 0; i < kPictures; ++i) {
            QList<QImage> sizes;
            for (const int px : IconRenderer::sizes)
                sizes.append(picture(i, px));
            icons.push_back(IcnsFile::encode(sizes));
        }
        const auto app = [&](const QString& name, int icon) {
            const QString bundle = home.path() + QStringLiteral("/Apps/") + name;
            QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
            QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
            info.open(QIODevice::WriteOnly);
            info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
            QFile file(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
            file.open(QIODevice::WriteOnly);
            file.write(icons[static_cast<size_t>(icon % kPictures)]);
            return bundle;
        };
        QStringList shared;
        for (int i = 0; i < kShared; ++i)
            shared.append(app(QStringLiteral("Shared %1.app").arg(i), i));
        Store store;
        for (int g = 0; g < kGroups; ++g) {
            QStringList apps;
            for (int k = 0; k < 7; ++k)
                apps.append(shared[(g + k * 5) % kShared]);
            for (int k = 0; k < 2; ++k)
                apps.append(app(QStringLiteral("Own %1-%2.app").arg(g).arg(k), g + k + kShared));
            store.create(QStringLiteral("Group %1").arg(g), apps);
            groups.append(apps);
        }
    }
    QTemporaryDir home;
    QList<QStringList> groups;
};

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// User and system time of this process and of the child processes it has waited for.
double cpuMilliseconds() {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return milliseconds(self.ru_utime) + milliseconds(self.ru_stime) +
           milliseconds(children.ru_utime) + milliseconds(children.ru_stime);
}

// Runs one step per iteration and reports its CPU time as the counter "cpu_ms".
template <typename Step> void timed(benchmark::State& state, Step step) {
    double used = 0;
    for (auto _ : state) {
        const double before = cpuMilliseconds();
        step();
        used += cpuMilliseconds() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(used, benchmark::Counter::kAvgIterations);
}

Fixture& fixture() {
    static Fixture made;
    return made;
}

void RebuildAllFiftyGroupsOfNine(benchmark::State& state) {
    Store store;
    if (store.groups().size() != kGroups)
        state.SkipWithError("the groups were not created");
    timed(state, [&] { store.rebuildAll(); });
}

void EncodeTheirPngsOnAllCores(benchmark::State& state) {
    std::vector<QImage> finished;
    for (const QStringList& apps : fixture().groups) {
        for (const int px : IconRenderer::sizes)
            finished.push_back(IconRenderer::groupIcon(apps, px));
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    timed(state, [&] {
        std::atomic<size_t> next = 0;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < cores; ++t) {
            threads.emplace_back([&] {
                for (size_t i = next++; i < finished.size(); i = next++)
                    benchmark::DoNotOptimize(IcnsFile::pngData(finished[i]));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    });
}

BENCHMARK(RebuildAllFiftyGroupsOfNine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();
BENCHMARK(EncodeTheirPngsOnAllCores)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseRealTime();

// Keeps each benchmark's median wall and CPU times so the ratios can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    struct Medians {
        double wall = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Medians& kept = medians[run.run_name.function_name];
            kept.wall = run.GetAdjustedRealTime();
            if (const auto cpu = run.counters.find("cpu_ms"); cpu != run.counters.end())
                kept.cpu = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Medians> medians;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rebuild = reporter.medians.find("RebuildAllFiftyGroupsOfNine");
    const auto encode = reporter.medians.find("EncodeTheirPngsOnAllCores");
    if (rebuild != reporter.medians.end() && encode != reporter.medians.end() &&
        encode->second.wall > 0 && encode->second.cpu > 0) {
        const auto& [rebuildWall, rebuildCpu] = rebuild->second;
        const auto& [encodeWall, encodeCpu] = encode->second;
        std::printf("rebuildAll of 50 groups: median %.0f ms (CPU %.0f ms); PNG encoding alone on "
                    "all cores: median %.0f ms (CPU %.0f ms); ratio %.2f (target at most 1.5), "
                    "CPU ratio %.2f\n",
                    rebuildWall, rebuildCpu, encodeWall, encodeCpu, rebuildWall / encodeWall,
                    rebuildCpu / encodeCpu);
    }
    benchmark::Shutdown();
    return 0;
}
