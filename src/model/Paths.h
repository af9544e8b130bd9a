#pragma once

#include <QString>

#include <optional>

// The program's folders and files. Every location is computed afresh on each call, so a
// change of HOME or of an override takes effect at once.
namespace Paths {

// When set, replaces the launcher root (~/Applications/Corvella).
void setRootOverride(std::optional<QString> folder);
std::optional<QString> rootOverride();

// When set, replaces the support folder (~/Library/Application Support/Corvella).
void setSupportOverride(std::optional<QString> folder);
std::optional<QString> supportOverride();

QString home();
QString launcherRoot();
QString groups();
QString supportFolder();
QString groupsFile();

} // namespace Paths
