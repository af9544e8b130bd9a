/*
 * Follows one link level; a dangling link yields its own path instead of the absent target.
 */
#include "platform/Aliases.h"

#include <QFileInfo>

namespace Aliases {

QString resolve(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() || !QFileInfo::exists(target) ? path : target;
}

} // namespace Aliases
