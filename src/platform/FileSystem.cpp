#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>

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
    if (path.isEmpty() || maxBytes < 0)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    // Only regular files are opened at all: opening a device can do something by itself.
    struct stat before {};
    if (::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_size > maxBytes)
        return std::nullopt;
    // Non-blocking, so that opening a FIFO swapped in meanwhile returns at once instead of waiting
    // for a writer; the descriptor is then checked, not the path.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    // The file may change while it is read: read to its end, but never more than the limit.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > maxBytes)
                return std::nullopt;
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(maxBytes + 1, 2 * used + 4096)));
        }
        const ssize_t got =
            ::read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += got;
    }
    if (used > maxBytes)
        return std::nullopt;
    bytes.truncate(used);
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

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString displayName(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean == QStringLiteral("/"))
        return clean;
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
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
