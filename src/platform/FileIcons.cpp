/*
 * Turns a path into an icon image. bestRepresentation resolves symbolic links, then takes one of
 * three routes: an app bundle's ICNS, a desktop entry's Icon key, or the icon theme by MIME type.
 * A route that finds nothing yields a null image, which bestRepresentation replaces with the drawn
 * generic page. iconForFile adds the scaling to an exact square, and sourceFiles follows the same
 * bundle lookup to list the files an icon depends on.
 */
#include "platform/FileIcons.h"

#include "icns/IcnsFile.h"
#include "platform/App.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/IconTheme.h"
#include "platform/Plist.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QThread>

#include <algorithm>

namespace {

// Whole image, aspect kept, centred on a transparent px × px square.
QImage fitted(QImage image, int px) {
    if (image.size() == QSize(px, px))
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // For px 64, a 128 × 64 image becomes 64 × 32 and is drawn at (0, 16), leaving transparent
    // bands above and below.
    const QImage scaled = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == QSize(px, px))
        return scaled;
    QImage square(px, px, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((px - scaled.width()) / 2, (px - scaled.height()) / 2, scaled);
    return square;
}

// The ICNS that Contents/Info.plist names by CFBundleIconFile, with or without its extension.
QString bundleIconPath(const QString& bundle) {
    const std::optional<Plist> info =
        Plist::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    const std::optional<QString> name =
        info ? PlistNode::string(PlistNode::member(info->get(), "CFBundleIconFile")) : std::nullopt;
    if (!name || name->isEmpty())
        return {};
    QString file = *name;
    // "AppIcon" and "AppIcon.icns" both lead to Contents/Resources/AppIcon.icns. Whether that file
    // exists is not checked here.
    if (!file.endsWith(QStringLiteral(".icns"), Qt::CaseInsensitive))
        file += QStringLiteral(".icns");
    return bundle + QStringLiteral("/Contents/Resources/") + file;
}

// A folder named ".app" without an Info.plist is no bundle and goes on to the other routes.
bool isAppBundle(const QFileInfo& info) {
    return info.suffix().compare(QStringLiteral("app"), Qt::CaseInsensitive) == 0 && info.isDir() &&
           QFileInfo::exists(info.filePath() + QStringLiteral("/Contents/Info.plist"));
}

// A desktop entry shows the icon its Icon key names.
QImage desktopEntryIcon(const QString& path, int px) {
    const std::optional<DesktopEntry::Group> entry = DesktopEntry::readEntryFile(path);
    if (!entry)
        return {};
    return IconTheme::load(DesktopEntry::localizedValue(*entry, QStringLiteral("Icon"),
                                                        DesktopEntry::messagesLocale()),
                           px);
}

// Icon themes and pixmaps belong to the GUI thread; elsewhere the caller gets the generic icon.
QImage themeIcon(const QString& path, int px) {
    const QCoreApplication* app = QCoreApplication::instance();
    // The cast gives null both without an application and for one that has no GUI, so
    // app->thread() is reached only with a real object.
    if (!qobject_cast<const QGuiApplication*>(app) || QThread::currentThread() != app->thread())
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The exact type comes first, then its family: for a PNG, "image-png" and then
    // "image-x-generic".
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        // The ratio 1.0 makes px count real pixels whatever the screen's scaling. The pixmap can
        // come back smaller than asked; fitted() enlarges it for iconForFile.
        const QPixmap pixmap = QIcon::fromTheme(name).pixmap(QSize(px, px), 1.0);
        if (!pixmap.isNull())
            return pixmap.toImage();
    }
    return {};
}

} // namespace

namespace FileIcons {

QImage iconForFile(const QString& path, int px) {
    if (px <= 0)
        return {};
    return fitted(bestRepresentation(path, px), px);
}

QImage bestRepresentation(const QString& path, int px) {
    if (px <= 0)
        return {};
    // Symbolic links stand in for alias files: the icon is the target's.
    const QFileInfo info(path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath());
    // A missing file or a dangling link has no canonical path, so it ends here just as an empty
    // path does.
    if (info.filePath().isEmpty())
        return genericIcon(px);
    QImage icon;
    // A bundle that names no icon gives an empty path, which readFile refuses; the empty bytes
    // then stand for "no icon".
    if (isAppBundle(info))
        icon = IcnsFile::bestImage(
            FileSystem::readFile(bundleIconPath(info.filePath())).value_or(QByteArray()), px);
    else if (App::fromStoredPath(info.filePath()).kind == App::Kind::DesktopEntry)
        icon = desktopEntryIcon(info.filePath(), px);
    else
        icon = themeIcon(info.filePath(), px);
    if (icon.isNull())
        return genericIcon(px);
    static const QColorSpace srgb(QColorSpace::SRgb);
    // An image without a colour space has nothing to convert from and keeps its values.
    if (icon.colorSpace().isValid() && icon.colorSpace() != srgb)
        icon.convertToColorSpace(srgb);
    return icon;
}

QStringList sourceFiles(const QString& path) {
    const QFileInfo info(path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath());
    if (!isAppBundle(info))
        return {path};
    // The path stays as given, while the bundle's files are listed under the resolved folder. They
    // are needed because rewriting a file deep in a bundle leaves the bundle folder's own times
    // alone.
    QStringList files{path, info.filePath() + QStringLiteral("/Contents/Info.plist")};
    if (const QString icon = bundleIconPath(info.filePath()); !icon.isEmpty())
        files.append(icon);
    return files;
}

QImage genericIcon(int px) {
    if (px <= 0)
        return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A blank page with a folded corner.
    const double s = px;
    // Never thinner than one pixel: 16 px would give a third of a pixel, while 96 px gives 2.
    const double line = std::max(1.0, s / 48);
    const QRectF page(0.2 * s, 0.1 * s, 0.6 * s, 0.8 * s);
    // At 100 px the page spans (20, 10) to (80, 90), and the cut corner runs from (62, 10) to (80,
    // 28).
    const double fold = 0.18 * s;
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    const QPen pen(QColor::fromRgbF(0.55f, 0.55f, 0.55f), line, Qt::SolidLine, Qt::FlatCap,
                   Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    painter.drawPath(outline);
    // The fold lies inside the page's outline, so it has to be painted after the page or the
    // page's fill would cover it.
    painter.setBrush(QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    painter.drawPath(corner);
    return image;
}

} // namespace FileIcons
