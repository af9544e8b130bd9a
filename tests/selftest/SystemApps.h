#pragma once

// Sample bundles of the system's own apps, with icons of their own, for the private
// /System/Applications and /Applications that tests/support/private-app-folders.sh makes.

#include "views/ViewFixtures.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QString>
#include <QStringList>

// Inside the private app folders, where writing to them touches nothing of the machine's.
inline bool privateAppFolders() {
    return qgetenv("CORVELLA_PRIVATE_APP_FOLDERS") == "1";
}

inline const QString kSystemApps = QStringLiteral("/System/Applications");
inline const QString kApps = QStringLiteral("/Applications");

// Each app in the colour it is known by; other names are grey.
inline QColor systemAppColor(const QString& name) {
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("Calendar"), QColor(255, 59, 48)},
        {QStringLiteral("Notes"), QColor(255, 204, 0)},
        {QStringLiteral("Reminders"), QColor(10, 132, 255)},
        {QStringLiteral("Mail"), QColor(30, 150, 255)},
        {QStringLiteral("Photos"), QColor(255, 149, 0)},
        {QStringLiteral("Music"), QColor(250, 45, 85)},
        {QStringLiteral("Freeform"), QColor(90, 200, 250)},
        {QStringLiteral("Safari"), QColor(0, 122, 255)},
        {QStringLiteral("Messages"), QColor(52, 199, 89)},
        {QStringLiteral("Maps"), QColor(48, 176, 100)},
        {QStringLiteral("FaceTime"), QColor(40, 190, 80)},
        {QStringLiteral("Podcasts"), QColor(175, 82, 222)},
        {QStringLiteral("TV"), QColor(40, 40, 45)},
        {QStringLiteral("App Store"), QColor(0, 145, 255)},
    };
    return colors.value(name, QColor(142, 142, 147));
}

// `name`.app in `folder` with an ICNS icon in the app's colour; its path.
inline QString makeSystemApp(const QString& folder, const QString& name) {
    return makeSampleApp(folder, name, systemAppColor(name));
}

// Empties both private app folders.
inline void clearSystemApps() {
    for (const QString& folder : {kSystemApps, kApps}) {
        for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QDir(folder + QLatin1Char('/') + entry).removeRecursively();
    }
}

// Every app the sample group and the sample Dock look for, placed as on a Mac: Safari in
// /Applications, the others in /System/Applications.
inline void makeAllSystemApps() {
    for (const char* name :
         {"Calendar", "Notes", "Reminders", "Mail", "Photos", "Music", "Freeform", "Messages",
          "Maps", "FaceTime", "Podcasts", "TV", "App Store", "System Settings"})
        makeSystemApp(kSystemApps, QString::fromUtf8(name));
    makeSystemApp(kApps, QStringLiteral("Safari"));
}
