#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Linux only accepts attribute names inside one of its namespaces; macOS names such as
// "com.apple.quarantine" are kept under "user.", where tools copying them from macOS put them.
QByteArray hostAttributeName(const QString& name) {
    static const char* const namespaces[] = {"user.", "trusted.", "security.", "system."};
    const QByteArray bytes = name.toUtf8();
    for (const char* prefix : namespaces) {
        if (bytes.startsWith(prefix))
            return bytes;
    }
    return "user." + bytes;
}

// Qt does not create the data folder the home Trash lives in (a fresh account may not have it
// yet), and when it cannot set up the Trash it moves the item into the working folder instead.
// So the Trash folder is made here, and Qt is only asked when it is there.
bool homeTrashReady() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return false;
    const QString trash = dataHome + QStringLiteral("/Trash");
    if (!QFileInfo::exists(trash) && QDir().mkpath(trash))
        QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(trash).isDir();
}

} // namespace

namespace FileSystem {

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) {
    // Non-blocking, so a FIFO standing where a file should be never hangs the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            QByteArray all = file.read(maxBytes + 1);
            if (file.error() == QFileDevice::NoError && all.size() <= maxBytes)
                bytes = std::move(all);
        }
    }
    ::close(fd);
    return bytes;
}

bool moveToTrash(const QString& path) {
    if (path.isEmpty())
        return false;
    if (!present(path))
        return true;
    if (homeTrashReady() && QFile::moveToTrash(path))
        return !present(path);
    // A link goes itself: removeRecursively on it would empty the folder it leads to.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    return !present(path);
}

void removeExtendedAttribute(const QString& path, const QString& name) {
    ::lremovexattr(QFile::encodeName(path).constData(), hostAttributeName(name).constData());
}

bool setModificationDate(const QString& path, const QDateTime& when) {
    if (path.isEmpty() || !when.isValid())
        return false;
    const qint64 msecs = when.toMSecsSinceEpoch();
    // Floor division, so dates before 1970 keep a non-negative nanosecond part.
    const qint64 seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    const qint64 millis = msecs - seconds * 1000;
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(millis) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace FileSystem
