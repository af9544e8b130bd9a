/*
 * Derives the program's locations from two roots, each an override if one is set, else a default
 * under the home folder. The overrides are function-local statics, made on first use and kept for
 * this process only.
 */
#include "model/Paths.h"

#include <QDir>

namespace {
std::optional<QString>& rootSetting() {
    static std::optional<QString> folder;
    return folder;
}
std::optional<QString>& supportSetting() {
    static std::optional<QString> folder;
    return folder;
}
} // namespace

namespace Paths {

// Passing nullopt brings the default back. An empty string still counts as set and would make
// groups() return "/Groups".
void setRootOverride(std::optional<QString> folder) {
    rootSetting() = std::move(folder);
}
std::optional<QString> rootOverride() {
    return rootSetting();
}
void setSupportOverride(std::optional<QString> folder) {
    supportSetting() = std::move(folder);
}
std::optional<QString> supportOverride() {
    return supportSetting();
}

QString home() {
    return QDir::homePath();
}

QString launcherRoot() {
    return rootSetting().value_or(home() + QStringLiteral("/Applications/Corvella"));
}

QString groups() {
    return launcherRoot() + QStringLiteral("/Groups");
}

QString supportFolder() {
    return supportSetting().value_or(home() +
                                     QStringLiteral("/Library/Application Support/Corvella"));
}

QString groupsFile() {
    return supportFolder() + QStringLiteral("/groups.json");
}

} // namespace Paths
