// Freedesktop desktop entries as apps of a group, through the real programs: an entry installed by
// a Debian package (xterm's) and entries the test writes, in a group made on the command line, its
// panel opened from the stand-in Dock, a tile's click starting the entry's program, and an entry
// dropped on the group's Dock tile joining the group.
#include "e2e/DockEndToEnd.h"
#include "platform/Apps.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kSystemEntry = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
// The test entry's icon: one colour the panel cannot show by chance.
const QColor kRecorderColour(0xd8, 0x1b, 0x60);
// The panel's group view: its padding, the tiles' pitch, the grid's top below the name row and
// the icon's middle inside a tile.
constexpr int kPadding = 14;
constexpr int kTilePitch = 78 + 4;
constexpr int kGridTop = kPadding + 22 + 10;
constexpr QPoint kIconMiddle(39, 6 + 28);
constexpr int kIconSide = 56;

// An array as compact JSON, which a failure prints readably.
std::string json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

class DesktopEntries : public ThroughTheDock {
  protected:
    void arrangeScreens() override {
        if (!QFileInfo::exists(kSystemEntry))
            GTEST_SKIP() << "xterm is not installed";
        // Our programs keep the test home's folders, with the system's data folder after the
        // home's: the installed entry names its icon ("mini.xterm"), which only the system's
        // hicolor theme holds, as a desktop session would find it. The entries the test writes
        // live in the home's own data folder, which comes first.
        const QString dataDirs =
            home.file(QStringLiteral(".system-share")) + QStringLiteral(":/usr/share");
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirs);
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs));
        const QString data = home.file(QStringLiteral(".local/share"));

        // The recorder notes its working folder and arguments, then moves the note into place so
        // the test never reads half of it.
        workbench = home.file(QStringLiteral("Workbench"));
        QDir().mkpath(workbench);
        record = home.file(QStringLiteral("record"));
        const QString script = home.file(QStringLiteral("bin/record"));
        writeAll(script, "#!/bin/sh\n"
                         "{ pwd -P; for argument in \"$@\"; do printf '[%s]\\n' \"$argument\"; "
                         "done; } > '" +
                             QFile::encodeName(record) + ".tmp'\nmv '" + QFile::encodeName(record) +
                             ".tmp' '" + QFile::encodeName(record) + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        recorder = data + QStringLiteral("/applications/corvella-e2e-recorder.desktop");
        writeAll(recorder,
                 "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" +
                     QFile::encodeName(script) +
                     "\" --from-tile \"two words\" %U\nPath=" + QFile::encodeName(workbench) +
                     "\nIcon=corvella-e2e-recorder\nTerminal=false\n");
        QImage square(64, 64, QImage::Format_ARGB32);
        square.fill(kRecorderColour);
        QDir().mkpath(data + QStringLiteral("/icons"));
        ASSERT_TRUE(square.save(data + QStringLiteral("/icons/corvella-e2e-recorder.png")));

        // The entry dragged onto the Dock, its icon by absolute path.
        const QString droppedIcon = home.file(QStringLiteral("Pictures/dropped.png"));
        QDir().mkpath(QFileInfo(droppedIcon).absolutePath());
        square.fill(Qt::darkCyan);
        ASSERT_TRUE(square.save(droppedIcon));
        dropped = data + QStringLiteral("/applications/corvella-e2e-dropped.desktop");
        writeAll(dropped, "[Desktop Entry]\nType=Application\nName=Dropped\nExec=true\nIcon=" +
                              QFile::encodeName(droppedIcon) + '\n');

        ThroughTheDock::arrangeScreens();
    }

    // Makes the group of the installed entry and the recorder on the command line, and returns
    // its Dock tile.
    std::optional<QRect> createGroup() {
        QProcess create;
        create.setProcessEnvironment(environment);
        create.start(kProgram, {QStringLiteral("--create"), QStringLiteral("Desktop Entries"),
                                kSystemEntry, recorder});
        if (!create.waitForFinished(20000) || create.exitCode() != 0)
            return std::nullopt;
        EXPECT_EQ(
            create.readAllStandardOutput().toStdString(),
            QStringLiteral("Created Desktop Entries with 2 apps: %1\n")
                .arg(home.file(QStringLiteral("Applications/Corvella/Groups/Desktop Entries.app")))
                .toStdString());
        EXPECT_EQ(apps(), json({kSystemEntry, recorder}));
        return tile(QStringLiteral("/Desktop Entries.app"));
    }

    // The apps of the group "Desktop Entries" as the groups file keeps them, in compact JSON.
    std::string apps() const {
        for (const QJsonValue group : QJsonDocument::fromJson(readAll(groupsFile())).array())
            if (group[QStringLiteral("name")].toString() == QLatin1String("Desktop Entries"))
                return json(group[QStringLiteral("apps")].toArray());
        return {};
    }

    // The middle of the icon of the panel's tile at that index, in X's coordinates.
    static QPoint iconMiddle(const QRect& panel, int index) {
        return panel.topLeft() + QPoint(kPadding + kTilePitch * index, kGridTop) + kIconMiddle;
    }

    QString workbench, record, recorder, dropped;
};

// How far a part of the screen is from an icon drawn on the panel's background: the mean
// difference per channel, 0 to 255.
double distance(const QImage& screen, const QRect& area, const QImage& icon, QColor background) {
    QImage drawn(area.size(), QImage::Format_RGB32);
    drawn.fill(background);
    QPainter(&drawn).drawImage(
        QRect(QPoint(), area.size()),
        icon.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const QImage shown = screen.copy(area).convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
        }
    return total / (3.0 * area.width() * area.height());
}

TEST_P(DesktopEntries, ThePanelShowsTheEntriesAndAClickOnATileStartsItsProgram) {
    const std::optional<QRect> group = createGroup();
    ASSERT_TRUE(group) << "the Dock never showed the group of desktop entries";
    EXPECT_EQ(Apps::displayName(App{App::Kind::DesktopEntry, kSystemEntry}),
              QStringLiteral("XTerm"));
    EXPECT_EQ(Apps::displayName(App{App::Kind::DesktopEntry, recorder}),
              QStringLiteral("Recorder"));

    click(*group);
    ASSERT_TRUE(panel());
    const std::optional<QRect> shown = settledPanel();
    ASSERT_TRUE(shown);
    // Two apps, then Add Apps and From Dock, in one row of four.
    EXPECT_EQ(shown->width(), 4 * 78 + 3 * 4 + 2 * kPadding);
    QThread::msleep(300);
    const QImage screen = windows->grab();
    ASSERT_FALSE(screen.isNull());
    ASSERT_TRUE(screen.save(picturePath(QStringLiteral("desktop-entries-panel"))));
    ASSERT_TRUE(screen.copy(*shown).save(picturePath(QStringLiteral("desktop-entries-tiles"))));

    // The recorder's icon, found by name in the home's icons folder, fills its tile's icon.
    EXPECT_EQ(QColor(screen.pixel(iconMiddle(*shown, 1))).name().toStdString(),
              kRecorderColour.name().toStdString());
    // xterm's icon from the system's hicolor theme, not the generic icon.
    const QRect xtermIcon(iconMiddle(*shown, 0) - QPoint(kIconSide / 2, kIconSide / 2),
                          QSize(kIconSide, kIconSide));
    const QColor background(screen.pixel(shown->topLeft() + QPoint(4, kGridTop)));
    const double toXterm =
        distance(screen, xtermIcon,
                 Apps::icon(App{App::Kind::DesktopEntry, kSystemEntry}, kIconSide), background);
    const double toGeneric =
        distance(screen, xtermIcon,
                 Apps::icon(App{App::Kind::DesktopEntry, home.file(QStringLiteral("none.desktop"))},
                            kIconSide),
                 background);
    EXPECT_LT(toXterm, toGeneric) << "xterm's tile shows the generic icon";

    // A click on the recorder's tile starts its program, in the entry's folder, with the entry's
    // arguments and no files for %U.
    const QPoint target = iconMiddle(*shown, 1);
    xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    for (QDeadlineTimer deadline(10000); !QFileInfo::exists(record); QThread::msleep(50))
        ASSERT_FALSE(deadline.hasExpired()) << "the recorder never ran";
    EXPECT_EQ(readAll(record).toStdString(), (QFile::encodeName(QDir(workbench).canonicalPath()) +
                                              "\n[--from-tile]\n[two words]\n")
                                                 .toStdString());
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(supervisor.state(), QProcess::Running);
}

TEST_P(DesktopEntries, AnEntryDraggedOntoTheGroupsTileJoinsIt) {
    const std::optional<QRect> group = createGroup();
    ASSERT_TRUE(group);
    const std::string joined = json({kSystemEntry, recorder, dropped});
    dragOnto(*group, dropped, [&] { return apps() == joined; });
    ASSERT_EQ(apps(), joined) << "the Dock said: "
                              << supervisor.readAllStandardError().toStdString();
    // The group made in the fixture is untouched.
    const QJsonArray groups = QJsonDocument::fromJson(readAll(groupsFile())).array();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(json(groups[0][QStringLiteral("apps")].toArray()), json({appA}));
    // The drop shows the group's panel, with the three entries, Add Apps and From Dock in a row.
    ASSERT_TRUE(windows->waitForWindowOf(program.processId(), 20000));
    const std::optional<QRect> shown = settledPanel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 5 * 78 + 4 * 4 + 2 * kPadding);
    QThread::msleep(300);
    savePicture(QStringLiteral("desktop-entries-drop"));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(supervisor.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopEntries,
                         ::testing::Values(Desktop{QStringLiteral("none"),
                                                   QStringLiteral("bottom")}),
                         desktopName);

} // namespace
