#pragma once

#include <QString>

// Alias files are symbolic links on this system.
namespace Aliases {

// The absolute path the alias at `path` stands for; `path` itself when it is no alias or its
// target cannot be worked out.
QString resolve(const QString& path);

} // namespace Aliases
