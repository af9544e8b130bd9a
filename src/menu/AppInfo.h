#pragma once

#include <QString>
#include <QUrl>

// The program's version and its two web addresses on the maker's site (the site's host is a
// build setting).
namespace AppInfo {

// The version shown in the menu and compared with the update feed's: the project's version.
QString version();
// The program's page: https://<host>/apps/corvella/
QUrl pageURL();
// The update feed: https://<host>/updates/corvella.json
QUrl updateURL();

} // namespace AppInfo
