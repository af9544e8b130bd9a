#include "model/GroupNames.h"

#include "model/NameMark.h"
#include "model/Paths.h"

namespace GroupNames {

QString bundleID(const QString& groupID) {
    return QStringLiteral("com.qorm.corvella.group.") + groupID;
}

QString dockLabel(const QString& name) {
    return NameMark::current() + name;
}

QString launcherPath(const QString& name) {
    return launcherPath(name, NameMark::current());
}

QString launcherPath(const QString& name, const QString& mark) {
    return Paths::groups() + QLatin1Char('/') + mark + name + QStringLiteral(".app");
}

} // namespace GroupNames
