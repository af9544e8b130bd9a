#pragma once

// Sample apps that look like real ones, and pictures of views, for the views' tests.

#include "icns/IcnsFile.h"
#include "launchers/IconFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// An app icon as app icons look: a rounded square with a gradient and a white initial.
inline QImage sampleIcon(int px, const QColor& color, const QString& initial) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(px * 0.1, px * 0.1, px * 0.8, px * 0.8);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, color.lighter(135));
    gradient.setColorAt(1, color.darker(115));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(square, px * 0.18, px * 0.18);
    QFont font;
    font.setPixelSize(int(px * 0.42));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter, initial);
    return image;
}

// An app bundle named `name`.app in `folder` with such an icon as its ICNS file.
inline QString makeSampleApp(const QString& folder, const QString& name, const QColor& color) {
    const QString initial = name.left(1).toUpper();
    return makeIconBundle(
        folder, name,
        IcnsFile::encode({sampleIcon(256, color, initial), sampleIcon(128, color, initial),
                          sampleIcon(64, color, initial)}));
}

// Eight colours that tell apps apart.
inline QColor sampleColor(int index) {
    static const QColor colors[] = {{0, 122, 255}, {52, 199, 89},  {255, 149, 0}, {175, 82, 222},
                                    {255, 59, 48}, {90, 200, 250}, {255, 204, 0}, {88, 86, 214}};
    return colors[index % 8];
}

// Writes the view as the panel would show it, at 2×, into the build folder's "pictures" folder,
// for a person to look at.
inline void writePicture(QWidget& view, const QString& name) {
    view.adjustSize();
    QPixmap picture(view.size() * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(view.palette().color(QPalette::Window));
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QStringLiteral(CORVELLA_PICTURES);
    QDir().mkpath(folder);
    ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

#include "dock/DockPrefs.h"
#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "platform/AppBundle.h"
#include "store/Store.h"
#include "support/TempHome.h"
#include "views/PanelRoot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// One temporary home for the whole test program: the store is loaded from it once. The Dock is
// left alone; these tests are about the views.
inline TempHome& viewsHome() {
    static TempHome* home = [] {
        auto* made = new TempHome;
        AppBundle::setMainExecutable(
            QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/MacOS/Corvella"));
        return made;
    }();
    return *home;
}

// The path of sample app number `index` ("Alpha", "Bravo", …), made on first use.
inline QString sampleApp(int index) {
    static const QStringList names = {
        QStringLiteral("Alpha"),  QStringLiteral("Bravo"),   QStringLiteral("Charlie"),
        QStringLiteral("Delta"),  QStringLiteral("Echo"),    QStringLiteral("Foxtrot"),
        QStringLiteral("Golf"),   QStringLiteral("Hotel"),   QStringLiteral("India"),
        QStringLiteral("Juliet"), QStringLiteral("Kilo"),    QStringLiteral("Lima"),
        QStringLiteral("Mike"),   QStringLiteral("November")};
    const QString folder = viewsHome().file(QStringLiteral("Apps"));
    const QString path = folder + QLatin1Char('/') + names[index] + QStringLiteral(".app");
    if (!QFileInfo::exists(path))
        makeSampleApp(folder, names[index], sampleColor(index));
    return path;
}

inline QStringList sampleApps(int count) {
    QStringList paths;
    for (int index = 0; index < count; ++index)
        paths.append(sampleApp(index));
    return paths;
}

// `count` plain app bundles ("App 001", …), made once for all the tests.
inline QStringList manyApps(int count) {
    static QStringList made;
    const QString folder = viewsHome().file(QStringLiteral("Many"));
    while (made.size() < count)
        made.append(makeAppBundle(
            folder, QStringLiteral("App %1").arg(made.size() + 1, 3, 10, QLatin1Char('0'))));
    return made.mid(0, count);
}

// A new group with a name no other test uses.
inline AppGroup makeGroup(const QStringList& apps) {
    viewsHome();
    static int made = 0;
    return Store::shared().create(QStringLiteral("Group %1").arg(++made), apps);
}

// Runs the event loop until the condition holds (or a generous limit passes, for a busy
// machine); answers the condition.
inline bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer limit(10000);
    while (!condition() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// Lets queued work (redraws after a change, deferred deletes) run.
inline void settle() {
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows the group in the real panel, at a point of the screen, and lets it settle. The offscreen
// platform keeps a hidden window as the focus window, so showing the panel again would not
// activate it; another window taking the focus in between does.
inline void presentGroup(const AppGroup& group) {
    {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        settle();
    }
    PanelController& panel = PanelController::shared();
    panel.state().setMode(PanelState::Mode::group(group.id));
    panel.present(Point{400, 300});
    settle();
}

// Tests of views inside the real panel: the panel shows the program's own root view, and each
// test leaves it closed.
class InPanelTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        viewsHome();
        PanelController::setContentFactory(
            [](PanelState& state) { return new PanelRoot(state, false); });
    }
    void TearDown() override { PanelController::shared().close(false); }
};
