// Settings keys that do not fit what is asked give nothing, silently.
#include "platform/DesktopSettings.h"
#include "DesktopSession.h"
#include "launcher/Printers.h"

#include <gtest/gtest.h>

namespace {

const QString kPlank = QStringLiteral("net.launchpad.plank.dock.settings");
const QString kDock = QStringLiteral("/net/launchpad/plank/docks/dock1/");

// GLib treats a missing schema, a missing key or a malformed path as a programming error and ends
// the process, so each nullopt below also shows that the question was checked before GLib was
// asked.
TEST(DesktopSettingsTest, KeysAreReadOnlyAsTheSchemaDeclaresThem) {
    DesktopSession& session = DesktopSession::current();
    session.clean();
    // Plank's schema has no path of its own, so gsettings needs it as schema:path.
    session.run(QStringLiteral("gsettings"),
                {QStringLiteral("set"), kPlank + QLatin1Char(':') + kDock,
                 QStringLiteral("icon-size"), QStringLiteral("56")});
    // Begins after the tools have run, so it covers the reads and the write below.
    StderrCapture errors;
    using Key = DesktopSettings::Key;
    const auto iconSize = [&](const QString& path) {
        return DesktopSettings::integer(Key{kPlank, QStringLiteral("icon-size"), path});
    };

    EXPECT_EQ(iconSize(kDock), 56);
    // Only dock1 was set after clean(), so dock2 gives the schema's default, 48, and not 56.
    EXPECT_EQ(iconSize(QStringLiteral("/net/launchpad/plank/docks/dock2/")), 48);
    // A relocatable schema needs a sound path.
    EXPECT_EQ(iconSize(QString()), std::nullopt);
    // A settings path must start and end with a slash and hold no double slash; this one breaks
    // the last rule, the next the first two.
    EXPECT_EQ(iconSize(QStringLiteral("/net//dock1/")), std::nullopt);
    EXPECT_EQ(iconSize(QStringLiteral("net/dock1")), std::nullopt);
    // Another type, another key, another schema.
    EXPECT_EQ(DesktopSettings::string(Key{kPlank, QStringLiteral("icon-size"), kDock}),
              std::nullopt);
    EXPECT_EQ(DesktopSettings::boolean(Key{kPlank, QStringLiteral("icon-sizes"), kDock}),
              std::nullopt);
    EXPECT_EQ(DesktopSettings::integer(
                  Key{QStringLiteral("org.example.none"), QStringLiteral("icon-size"), kDock}),
              std::nullopt);
    EXPECT_EQ(DesktopSettings::string(Key{kPlank, QStringLiteral("position"), kDock}),
              QStringLiteral("bottom"));
    // A schema with a fixed path takes that path or none.
    const Key favourites{QStringLiteral("org.gnome.shell"), QStringLiteral("favorite-apps"), {}};
    // Checks only that there is a list, since the default depends on the installed schema.
    EXPECT_TRUE(DesktopSettings::stringList(favourites).has_value());
    EXPECT_EQ(DesktopSettings::stringList(
                  Key{favourites.schema, favourites.name, QStringLiteral("/org/gnome/shell/")}),
              DesktopSettings::stringList(favourites));
    // A path that differs from the schema's own is refused, not ignored.
    EXPECT_EQ(DesktopSettings::stringList(
                  Key{favourites.schema, favourites.name, QStringLiteral("/elsewhere/")}),
              std::nullopt);
    EXPECT_FALSE(DesktopSettings::setStringList(
        Key{favourites.schema, QStringLiteral("enabled-extensions-typo"), {}}, {}));
    EXPECT_TRUE(DesktopSettings::setStringList(favourites, {QStringLiteral("x.desktop")}));
    EXPECT_TRUE(DesktopSettings::sessionBusReachable());

    // Ends the capture, so standard error is back before the last tool runs.
    EXPECT_EQ(errors.text(), QByteArray());
    // Read by another process, which shows that the write reached the dconf service and not just
    // this process's view of the settings.
    EXPECT_EQ(
        session.run(QStringLiteral("dconf"),
                    {QStringLiteral("read"), QStringLiteral("/org/gnome/shell/favorite-apps")}),
        QStringLiteral("['x.desktop']"));
}

} // namespace
