// A group's icon file against the PNG compression it cannot avoid, measured in the same run so the
// ratio is what matters: writing the ICNS of a group of nine apps (seven drawings, 63 app-icon
// draws, seven PNG elements, one atomic write) against PNG-encoding the same seven finished
// bitmaps one after another. Target: a ratio of at most 1.5.
#include "icns/IcnsFile.h"
#include "launchers/IconRenderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Nine app bundles whose icons are full seven-size ICNS files, as real apps ship them.
struct Apps {
    Apps() {
        for (int i = 0; i < 9; ++i) {
            const QString bundle = dir.path() + QStringLiteral("/App%1.app").arg(i);
            QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
            QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
            info.open(QIODevice::WriteOnly);
            info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
            info.close();
            IconRenderer::writeICNS(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"),
                                    IconRenderer::appIcon);
            paths.append(bundle);
        }
    }
    QTemporaryDir dir;
    QStringList paths;
};

Apps& apps() {
    static Apps nine;
    return nine;
}

void WriteGroupIcnsOf9Apps(benchmark::State& state) {
    const QString out = apps().dir.path() + QStringLiteral("/Group.icns");
    const QStringList& paths = apps().paths;
    for (auto _ : state)
        IconRenderer::writeICNS(out,
                                [&paths](int px) { return IconRenderer::groupIcon(paths, px); });
}

void EncodeSevenFinishedPngs(benchmark::State& state) {
    QList<QImage> finished;
    for (const int px : IconRenderer::sizes)
        finished.append(IconRenderer::groupIcon(apps().paths, px));
    for (auto _ : state) {
        for (const QImage& image : finished)
            benchmark::DoNotOptimize(IcnsFile::pngData(image));
    }
}

BENCHMARK(WriteGroupIcnsOf9Apps)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(EncodeSevenFinishedPngs)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// Keeps each benchmark's median wall time so the ratio can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto write = reporter.medians.find("WriteGroupIcnsOf9Apps");
    const auto encode = reporter.medians.find("EncodeSevenFinishedPngs");
    if (write != reporter.medians.end() && encode != reporter.medians.end() && encode->second > 0) {
        std::printf("Group ICNS write: median %.1f ms; PNG encoding alone: median %.1f ms; "
                    "ratio %.2f (target at most 1.5)\n",
                    write->second, encode->second, write->second / encode->second);
    }
    benchmark::Shutdown();
    return 0;
}
