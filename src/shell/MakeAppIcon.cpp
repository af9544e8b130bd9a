/*
 * Renders the icon into two files through IconRenderer, the second path derived from the first,
 * and turns a CVError or standard exception into printed text and status 1.
 */
#include "shell/MakeAppIcon.h"

#include "launchers/IconRenderer.h"
#include "model/CVError.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace MakeAppIcon {

QString pngPath(const QString& icnsPath) {
    const QFileInfo info(icnsPath);
    const QString name = info.fileName();
    // A leading dot starts a hidden file's name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.b.icns" gives "a.b", while ".icns" (dot at 0) and "icon"
    // (-1) stay whole.
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".png"));
}

int run(const QString& path) {
    const QString icns = QFileInfo(path).absoluteFilePath();
    QString error;
    try {
        IconRenderer::writeICNS(icns, IconRenderer::appIcon);
        // If this step throws, the ICNS file already written stays, as nothing here removes it.
        IconRenderer::writePNG(IconRenderer::appIcon(1024), pngPath(icns));
        return 0;
    } catch (const CVError& e) {
        error = e.message;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    std::fputs((error + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 1;
}

} // namespace MakeAppIcon
