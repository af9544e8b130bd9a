#pragma once

#include <QString>

#include <optional>

// The documents shipped in the program's bundle, in Contents/Resources/Docs.
namespace Docs {

// The Docs folder of the running program's bundle; nothing when the bundle has no Resources
// folder.
std::optional<QString> folder();

// The first file of the Docs folder, by name in plain ascending order, whose name ends with
// `suffix`; nothing when the folder is missing or unreadable or no name matches.
std::optional<QString> find(const QString& suffix);

} // namespace Docs
