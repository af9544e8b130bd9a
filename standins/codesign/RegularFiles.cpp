#include "RegularFiles.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands the file's bytes to `take` chunk by chunk; false when it is no regular file or a read
// fails. The type is checked before the open because opening a device runs its driver, and
// again on the open descriptor in case the entry was swapped in between; O_NONBLOCK keeps a pipe
// swapped in at that moment from blocking the open.
template <typename Take> bool readChunks(const std::filesystem::path& path, Take take) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
              opened.st_dev == before.st_dev && opened.st_ino == before.st_ino;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        take(QByteArrayView(chunk.constData(), got));
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

QByteArray lastError() {
    return QByteArray(std::strerror(errno));
}

} // namespace

namespace RegularFiles {

std::optional<QByteArray> read(const std::filesystem::path& path) {
    QByteArray bytes;
    if (!readChunks(path, [&bytes](QByteArrayView chunk) { bytes.append(chunk); }))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> sha256(const std::filesystem::path& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!readChunks(path, [&hash](QByteArrayView chunk) { hash.addData(chunk); }))
        return std::nullopt;
    return hash.result().toHex();
}

std::optional<QByteArray> replace(const std::filesystem::path& path, const QByteArray& bytes) {
    std::string temporary = path.native() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError();
    // mkostemp makes the file private; give it the mode a newly created file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool written = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QByteArray error = written ? QByteArray() : lastError();
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const QByteArray reason = error.isEmpty() ? lastError() : error;
        ::unlink(temporary.c_str());
        return reason;
    }
    return std::nullopt;
}

} // namespace RegularFiles
