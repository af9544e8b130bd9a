/*
 * Draws the panel's root view with sample data and saves it as a PNG. `run` sets the appearance,
 * has `stage` fill the store and build an off-screen window, lets an event loop turn for a moment,
 * then paints the view into an image and writes it out. The appearance and the sample data are set
 * before the view is built. Both live in process-wide objects that are not put back afterwards.
 */
#include "selftest/Snapshot.h"

#include "model/AppGroup.h"
#include "panel/PanelState.h"
#include "store/Store.h"
#include "views/FromDockView.h"
#include "views/PanelRoot.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kSystemApps = QStringLiteral("/System/Applications/");
const QString kApps = QStringLiteral("/Applications/");

// Shown before anything is captured, so that icons loaded in the background are in the picture.
constexpr int kSettleMs = 500;

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// The ids "demo" and "empty" are the ones `panelMode` refers to, so change them together. Apps
// that are not installed are left out, which can leave "Everyday" with fewer than seven, or none.
QList<AppGroup> sampleGroups() {
    QStringList everyday;
    for (const char* name :
         {"Calendar", "Notes", "Reminders", "Mail", "Photos", "Music", "Freeform"}) {
        const QString path = kSystemApps + QLatin1String(name) + QStringLiteral(".app");
        if (QFileInfo::exists(path))
            everyday.append(path);
    }
    return {AppGroup{QStringLiteral("demo"), QStringLiteral("Everyday"), everyday},
            AppGroup{QStringLiteral("empty"), QStringLiteral("Video Tools"), {}}};
}

FromDockView::Demo sampleDock() {
    FromDockView::Demo dock;
    for (const char* name :
         {"Safari", "Messages", "Maps", "Mail", "FaceTime", "Calendar", "Photos", "Notes",
          "Reminders", "Music", "Podcasts", "TV", "App Store", "System Settings"}) {
        const QString bundle = QLatin1String(name) + QStringLiteral(".app");
        // The system folder wins. An app found in neither folder gets the /Applications path here
        // and is dropped by the next check.
        const QString path =
            QFileInfo::exists(kSystemApps + bundle) ? kSystemApps + bundle : kApps + bundle;
        if (!QFileInfo::exists(path))
            continue;
        dock.apps.append(DockApp{path, QFileInfo(path).completeBaseName()});
        // The leading slash makes the whole file name match, not just its ending.
        if (path.endsWith(QLatin1String("/Messages.app")) ||
            path.endsWith(QLatin1String("/FaceTime.app")))
            dock.picked.insert(path);
    }
    return dock;
}

PanelState::Mode panelMode(const QString& mode) {
    if (mode == QLatin1String("new"))
        return PanelState::Mode::newGroup();
    if (mode == QLatin1String("empty"))
        return PanelState::Mode::group(QStringLiteral("empty"));
    if (mode == QLatin1String("dock"))
        return PanelState::Mode::fromDock(QStringLiteral("demo"));
    return PanelState::Mode::group(QStringLiteral("demo"));
}

} // namespace

namespace Snapshot {

Staged stage(const QString& mode) {
    // A text cursor that does not blink, so that every run draws the same picture.
    QApplication::setCursorFlashTime(0);
    Store::showSampleGroups(sampleGroups());
    if (mode == QLatin1String("dock"))
        FromDockView::demo() = sampleDock();

    // Bypassing the X11 window manager keeps it from placing, framing or focusing the window, so
    // the off-screen position below holds.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                                         Qt::Tool | Qt::WindowDoesNotAcceptFocus |
                                                         Qt::X11BypassWindowManagerHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* state = new PanelState(window.get());
    state->setMode(panelMode(mode));
    auto* root = new PanelRoot(*state, true, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    const QSize fitting = root->sizeHint();
    window->setGeometry(-10000, -10000, fitting.width(), fitting.height());
    window->show();
    // `root` is a child of `window`, so the plain pointer is good only while the window lives.
    return {std::move(window), root, fitting};
}

bool run(const QString& out, const QString& mode, std::optional<Appearance::Scheme> appearance) {
    if (appearance)
        Appearance::shared().setOverride(appearance);
    const Staged staged = stage(mode);
    PanelRoot* root = staged.root;

    // Events must be handled while waiting, so this is a nested loop and not a sleep.
    QEventLoop settling;
    QTimer::singleShot(kSettleMs, &settling, &QEventLoop::quit);
    settling.exec();
    // Applies any layout change still pending, so that `root->size()` below is current.
    staged.window->layout()->activate();

    const qreal ratio = root->devicePixelRatioF();
    // The image is measured in pixels: a 300x200 view at ratio 2 needs 600x400. An empty view
    // gives a null image, and the run fails.
    QImage picture(root->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return false;
    picture.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels; whatever the view leaves unpainted must come out
    // transparent.
    picture.fill(Qt::transparent);
    root->render(&picture);

    // Encoded in memory first, so a failed encoding leaves an existing picture untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG") || png.isEmpty())
        return false;

    QSaveFile file(out);
    // An existing file in a folder that takes no new files is still replaced.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        printLine(file.errorString());
        return false;
    }
    printLine(QStringLiteral("Wrote %1 %2x%3")
                  .arg(out, QString::number(staged.fitting.width()),
                       QString::number(staged.fitting.height())));
    return true;
}

} // namespace Snapshot
