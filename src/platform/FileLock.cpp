#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileLock::FileLock(const QString& lockPath) {
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    const QByteArray native = QFile::encodeName(lockPath);
    int opened = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock file someone else made and left read-only still locks: flock needs no write access.
    if (opened < 0 && (errno == EACCES || errno == EROFS))
        opened = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened < 0) {
        reason = QStringLiteral("Couldn't open the lock file “%1”: %2")
                     .arg(lockPath, systemReason(errno));
        return;
    }
    int result;
    do
        result = ::flock(opened, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(opened);
        reason = QStringLiteral("Couldn't lock “%1”: %2").arg(lockPath, systemReason(error));
        return;
    }
    fd = opened;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd < 0)
        return;
    // Closing the only descriptor of the open file lets go of its lock.
    ::close(fd);
    fd = -1;
}
