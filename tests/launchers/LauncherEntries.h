#pragma once

// The desktop entries launcher bundles get when they are registered, read back from the test
// HOME, and the pictures they name.

#include "platform/DesktopEntry.h"
#include "platform/Plist.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

// The folder that registered bundles' entries go into.
inline QString applicationsFolder() {
    return DesktopEntry::dataHome() + QStringLiteral("/applications");
}

// The entries of launcher bundles in that folder, by file name.
inline QStringList launcherEntries() {
    return QDir(applicationsFolder())
        .entryList({QStringLiteral("com.qorm.corvella.*.desktop")}, QDir::Files, QDir::Name);
}

inline QByteArray registeredEntry(const QString& bundleID) {
    return readAll(applicationsFolder() + QLatin1Char('/') + bundleID + QStringLiteral(".desktop"));
}

inline QString iconFileOf(const QString& bundle) {
    const auto info = Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    return info ? PlistNode::string(PlistNode::member(info->get(), "CFBundleIconFile"))
                      .value_or(QString())
                : QString();
}

// The PNG beside the bundle's ICNS.
inline QString pictureOf(const QString& bundle) {
    return bundle + QStringLiteral("/Contents/Resources/") + iconFileOf(bundle) +
           QStringLiteral(".png");
}

// The text with HOME replaced by the home folder and ICON by the bundle's CFBundleIconFile.
inline QByteArray expandEntry(const QByteArray& text, const QString& bundle) {
    return QByteArray(text)
        .replace("HOME", QFile::encodeName(QDir::homePath()))
        .replace("ICON", iconFileOf(bundle).toUtf8());
}

inline QImage asRgba(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}
