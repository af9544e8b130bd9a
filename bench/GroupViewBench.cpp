// Adding one app to a group already shown in the panel, at several group sizes: the group view
// takes the new record, lays out its grid and paints, offscreen. Only the new app's tile is made
// and only its icon read; the target is at most 20 ms per add at any size. The store's side
// (saving, the launcher bundle) is not part of it.
#include "icns/IcnsFile.h"
#include "model/AppGroup.h"
#include "panel/PanelState.h"
#include "views/AppCell.h"
#include "views/GroupView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// A bundle with an Info.plist naming its ICNS, of one colour per app.
QString makeApp(const QString& folder, int index) {
    const QString bundle = folder + QStringLiteral("/App %1.app").arg(index);
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (info.open(QIODevice::WriteOnly))
        info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n");
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv(index * 37 % 360, 200, 220));
    QFile icon(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns"));
    if (icon.open(QIODevice::WriteOnly))
        icon.write(IcnsFile::encode({image}));
    return bundle;
}

// A group of `size` made-up apps, shown in a group view of its own.
struct ShownGroup {
    explicit ShownGroup(int size) : group(bigGroup(folder, size)), view(group, panelState) {
        view.show();
        QApplication::processEvents();
    }
    static AppGroup bigGroup(const QTemporaryDir& folder, int size) {
        AppGroup made;
        made.id = QStringLiteral("0badc0de");
        made.name = QStringLiteral("Big");
        for (int index = 0; index < size; ++index)
            made.apps.append(makeApp(folder.path(), index));
        return made;
    }

    QTemporaryDir folder;
    AppGroup group;
    PanelState panelState;
    GroupView view;
};

void BM_AddAppToShownGroup(benchmark::State& state) {
    const int size = int(state.range(0));
    ShownGroup shown(size);
    AppGroup& group = shown.group;
    GroupView& view = shown.view;
    const QTemporaryDir& folder = shown.folder;
    QPixmap canvas(view.size());
    view.render(&canvas);
    int next = size;
    using Clock = std::chrono::steady_clock;
    double updating = 0;
    double painting = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        group.apps.append(makeApp(folder.path(), next++));
        state.ResumeTiming();
        const auto start = Clock::now();
        view.setGroup(group);
        QApplication::processEvents();
        const auto laidOut = Clock::now();
        // The new tile as the panel paints it; a panel that grew a row repaints the rest too,
        // which "whole_view_ms" shows.
        const QWidget* added = view.cells()[view.cells().size() - 3];
        QPixmap tile(added->size());
        const_cast<QWidget*>(added)->render(&tile);
        const auto painted = Clock::now();
        const double update = std::chrono::duration<double, std::milli>(laidOut - start).count();
        updating += update;
        worst = std::max(worst, update);
        painting += std::chrono::duration<double, std::milli>(painted - laidOut).count();
    }
    const auto whole = std::chrono::steady_clock::now();
    if (canvas.size() != view.size())
        canvas = QPixmap(view.size());
    view.render(&canvas);
    state.counters["whole_view_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - whole).count();
    state.counters["update_ms"] = updating / double(state.iterations());
    // An add that grows the grid by a row is the slowest: the window grows with it.
    state.counters["max_update_ms"] = worst;
    state.counters["tile_paint_ms"] = painting / double(state.iterations());
    state.counters["tiles"] = double(view.findChildren<AppCell*>().size());
}
BENCHMARK(BM_AddAppToShownGroup)
    ->Arg(50)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Typing to filter a 500-app group shown in the panel: each keystroke (a letter into the filter
// field, or the first one on a tile) ranks the names, shows the matching tiles, lays them out and
// paints the view. The median keystroke is the figure; the first letters match most tiles.
void BM_FilterKeystroke(benchmark::State& state) {
    const int size = int(state.range(0));
    ShownGroup shown(size);
    GroupView& view = shown.view;
    QPixmap canvas(view.size());
    const QString typed = QStringLiteral("app 4");
    qsizetype next = 0;
    std::vector<double> keystrokes;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (next == typed.size()) {
            state.PauseTiming();
            view.clearFilter(false);
            QApplication::processEvents();
            next = 0;
            state.ResumeTiming();
        }
        const QChar c = typed[next++];
        const auto start = Clock::now();
        if (!view.filtering()) {
            view.typeFilter(QString(c));
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key(c.toUpper().unicode()), Qt::NoModifier,
                          QString(c));
            QApplication::sendEvent(view.filterField(), &key);
        }
        QApplication::processEvents();
        view.render(&canvas);
        keystrokes.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    state.counters["median_keystroke_ms"] = keystrokes[keystrokes.size() / 2];
    state.counters["max_keystroke_ms"] = keystrokes.back();
    state.counters["matches_last"] = double(view.shownCells().size());
}
BENCHMARK(BM_FilterKeystroke)->Arg(500)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
