/*
 * Builds its texts at compile time, joining literals with the build's version and host macros.
 */
#include "menu/AppInfo.h"

namespace AppInfo {

QString version() {
    return QStringLiteral(CORVELLA_VERSION);
}

QUrl pageURL() {
    return QUrl(QStringLiteral("https://" CORVELLA_WEBSITE_HOST "/apps/corvella/"));
}

QUrl updateURL() {
    return QUrl(QStringLiteral("https://" CORVELLA_WEBSITE_HOST "/updates/corvella.json"));
}

} // namespace AppInfo
