#pragma once

// Icons and app bundles made in a test, so a test can tell which image ended up where.

#include "icns/IcnsFile.h"
#include "support/TempHome.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline QImage solidImage(int px, const QColor& color) {
    QImage image(px, px, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Upper half `top`, lower half `bottom`, as the image is shown.
inline QImage twoToneImage(int px, const QColor& top, const QColor& bottom) {
    QImage image = solidImage(px, bottom);
    QPainter(&image).fillRect(0, 0, px, px / 2, top);
    return image;
}

// An app bundle whose Info.plist names `iconKey` as CFBundleIconFile and whose Resources folder
// holds `icns` as `iconFile`.
inline QString makeIconBundle(const QString& folder, const QString& name, const QByteArray& icns,
                              const QString& iconKey = QStringLiteral("AppIcon"),
                              const QString& iconFile = QStringLiteral("AppIcon.icns")) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    writeAll(bundle + QStringLiteral("/Contents/Info.plist"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleName</key><string>" +
                 name.toUtf8() + "</string><key>CFBundleIconFile</key><string>" + iconKey.toUtf8() +
                 "</string></dict></plist>\n");
    writeAll(bundle + QStringLiteral("/Contents/Resources/") + iconFile, icns);
    return bundle;
}

// An app bundle whose icon is one solid colour.
inline QString makeSolidIconBundle(const QString& folder, const QString& name,
                                   const QColor& color) {
    return makeIconBundle(folder, name, IcnsFile::encode({solidImage(256, color)}));
}

// The pixel's colour with alpha divided out, for comparing with the colours drawn.
inline QColor pixelAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).toRgb();
}

// Failures show colours and texts readably; cases print their names.
inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << color.name(QColor::HexArgb).toStdString();
}
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
template <class Case>
requires requires(const Case& c) {
    std::string(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Names a parameterised case after its `name` field.
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& tested) const {
        return tested.param.name;
    }
};
