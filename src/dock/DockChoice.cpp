/*
 * Turns the user's choice of dock into an object that drives that dock, and into the text shown
 * for it. A stored word becomes a Setting through fromWord, resolve narrows that to a Dock::Kind,
 * and make builds the matching Dock. Only the automatic setting looks at the desktop, and its
 * answer is worked out afresh on each call, so it can change while the program runs.
 */
#include "dock/DockChoice.h"

#include "dock/GnomeDock.h"
#include "dock/MacDock.h"
#include "dock/NullDock.h"
#include "dock/PlankDock.h"
#include "platform/DesktopSettings.h"
#include "platform/SessionBus.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace {

// Both word and fromWord search this table, so the two directions cannot disagree. The words are
// what store writes: if one is renamed here, values saved under the old word read as automatic.
const std::array<std::pair<DockChoice::Setting, const char*>, 4> kWords{{
    {DockChoice::Setting::Automatic, "auto"},
    {DockChoice::Setting::Corvella, "corvella"},
    {DockChoice::Setting::Plank, "plank"},
    {DockChoice::Setting::Gnome, "gnome"},
}};

// The GNOME Shell's favourites, which its dash shows.
const DesktopSettings::Key kGnomeFavourites{
    QStringLiteral("org.gnome.shell"), QStringLiteral("favorite-apps"), {}};

QString plankFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/plank");
}

// Plank's docks, by their folder's name; "dock1" is the one Plank makes first.
QStringList plankDocks() {
    return QDir(plankFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Prefers "dock1", also when no dock folder exists yet; otherwise it takes the first by name.
// Folders "dock2" and "work" give "dock2".
QString plankDockName() {
    const QStringList docks = plankDocks();
    const QString first = QStringLiteral("dock1");
    return docks.isEmpty() || docks.contains(first) ? first : docks.first();
}

bool onGnome() {
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The variable can list several names, and one whole name has to match: "ubuntu:GNOME" passes
    // on its second part.
    for (const QString& desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace DockChoice {

QString word(Setting setting) {
    for (const auto& [known, text] : kWords) {
        if (known == setting)
            return QString::fromLatin1(text);
    }
    return QStringLiteral("auto");
}

std::optional<Setting> fromWord(const QString& text) {
    for (const auto& [setting, known] : kWords) {
        if (text == QLatin1String(known))
            return setting;
    }
    return std::nullopt;
}

Setting stored() {
    // A missing value and an unknown word both leave fromWord without a match, so one fallback
    // covers the two cases.
    return fromWord(UserDefaults::string(key).value_or(QString())).value_or(Setting::Automatic);
}

void store(Setting setting) {
    UserDefaults::setString(key, word(setting));
}

Dock::Kind resolve(Setting setting) {
    // An explicit choice is returned as it stands, without a check that the dock is present.
    switch (setting) {
    case Setting::Corvella:
        return Dock::Kind::Corvella;
    case Setting::Plank:
        return Dock::Kind::Plank;
    case Setting::Gnome:
        return Dock::Kind::Gnome;
    case Setting::Automatic:
        break;
    }
    // Plank is asked about before GNOME, so a GNOME session with a Plank dock folder still
    // resolves to Plank.
    if (SessionBus::hasOwner(QStringLiteral("net.launchpad.plank")) || !plankDocks().isEmpty())
        return Dock::Kind::Plank;
    if (onGnome() && DesktopSettings::declaresStringList(kGnomeFavourites))
        return Dock::Kind::Gnome;
    return Dock::Kind::Corvella;
}

std::unique_ptr<Dock> make(Dock::Kind kind) {
    switch (kind) {
    case Dock::Kind::Corvella:
        return std::make_unique<MacDock>();
    case Dock::Kind::Plank:
        return std::make_unique<PlankDock>(plankDockName());
    case Dock::Kind::Gnome:
        return std::make_unique<GnomeDock>();
    case Dock::Kind::None:
        break;
    }
    // Dock::Kind::None ends here, so the caller gets an object to own and never a null pointer.
    return std::make_unique<NullDock>();
}

QString title(Dock::Kind kind) {
    switch (kind) {
    case Dock::Kind::Corvella:
        return QStringLiteral("Corvella Dock");
    case Dock::Kind::Plank:
        return QStringLiteral("Plank");
    case Dock::Kind::Gnome:
        return QStringLiteral("GNOME Dash");
    case Dock::Kind::None:
        break;
    }
    return QStringLiteral("No Dock");
}

QString title(Setting setting) {
    switch (setting) {
    case Setting::Corvella:
        return title(Dock::Kind::Corvella);
    case Setting::Plank:
        return title(Dock::Kind::Plank);
    case Setting::Gnome:
        return title(Dock::Kind::Gnome);
    case Setting::Automatic:
        break;
    }
    return QStringLiteral("Automatic (%1)").arg(title(resolve(Setting::Automatic)));
}

} // namespace DockChoice
