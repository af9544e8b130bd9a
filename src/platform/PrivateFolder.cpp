/*
 * Decides from a folder's type, owner and mode bits whether others are kept out; the same test
 * serves a path, an opened descriptor and the session's runtime folder.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool closedToOthers(const struct stat& info) {
    // Mode 0750 leaves 050 under the mask and fails; 0700 leaves 0 and passes.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

namespace PrivateFolder {

bool isPrivate(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && closedToOthers(info);
}

bool make(const QByteArray& path) {
    const bool made = ::mkdir(path.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    // The mode change and the check go through one descriptor, so both act on the same folder even
    // if the path is replaced meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A restrictive umask may have taken bits the folder needs.
    if (made)
        ::fchmod(fd, 0700);
    struct stat info {};
    const bool ok =
        ::fstat(fd, &info) == 0 && closedToOthers(info) && (info.st_mode & 0700) == 0700;
    ::close(fd);
    return ok;
}

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not absolute.
    if (!QDir::isAbsolutePath(runtime))
        return {};
    const QString cleaned = QDir::cleanPath(runtime);
    struct stat info {};
    return ::stat(QFile::encodeName(cleaned).constData(), &info) == 0 && closedToOthers(info)
               ? cleaned
               : QString();
}

} // namespace PrivateFolder
