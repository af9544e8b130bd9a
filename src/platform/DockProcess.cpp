// Plain POSIX: the record's lock names its holder (F_GETLK), and the signal goes through a pidfd,
// so a supervisor that ends while it is being asked never lets its process id reach another
// process.
#include "platform/DockProcess.h"

#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kRecordBytes = 32;

// The display as part of a file name: a session's programs all see the same value.
QString displayKey() {
    QString key = qEnvironmentVariable("DISPLAY").left(64);
    for (QChar& c : key) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char('-');
        if (!plain)
            c = QLatin1Char('_');
    }
    return key;
}

// A regular file of the user's that nobody else can read or write, with one name.
bool privateFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0 && info.st_nlink == 1;
}

// The process that holds the record's lock, or 0 when none does (or it is out of sight, in
// another process-id namespace).
pid_t lockHolder(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return 0;
    return lock.l_pid > 0 ? lock.l_pid : 0;
}

// The process id written in the record, or 0.
pid_t recordedPid(int fd) {
    char text[kRecordBytes + 1] = {};
    const ssize_t got = ::pread(fd, text, kRecordBytes, 0);
    if (got <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, got).trimmed().toLongLong(&ok);
    return ok && pid > 0 && pid == pid_t(pid) ? pid_t(pid) : 0;
}

// Through the system calls themselves: this C library's header declares them without C linkage.
int openProcess(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
void signalProcess(int process, int signal) {
    ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0);
}

// Whether the process is a dock-supervisor running as this user.
bool ourSupervisor(pid_t pid) {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    const auto comm = FileSystem::readFile(proc + QStringLiteral("comm"), 4096);
    if (!comm || comm->trimmed() != "dock-supervisor")
        return false;
    const auto status = FileSystem::readFile(proc + QStringLiteral("status"), 64 * 1024);
    if (!status)
        return false;
    for (const QByteArray& line : status->split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // Real, effective, saved and file-system user ids.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() != 4)
            return false;
        for (const QByteArray& id : ids) {
            bool ok = false;
            if (id.toUInt(&ok) != ::geteuid() || !ok)
                return false;
        }
        return true;
    }
    return false;
}

// The record's path; its folder is made when `make` is set and must otherwise exist. Nothing when
// the folder is not private to the user.
std::optional<QString> recordPath(bool make) {
    QString folder;
    if (const QString runtime = PrivateFolder::runtimeFolder(); !runtime.isEmpty()) {
        folder = runtime + QStringLiteral("/corvella");
    } else {
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (!QDir::isAbsolutePath(cache) || (make && !QDir().mkpath(cache)))
            return std::nullopt;
        folder = QDir::cleanPath(cache) + QStringLiteral("/corvella-run");
    }
    const QByteArray encoded = QFile::encodeName(folder);
    if (make ? !PrivateFolder::make(encoded) : !PrivateFolder::isPrivate(encoded))
        return std::nullopt;
    const QString key = displayKey();
    return folder + QStringLiteral("/dock-supervisor") +
           (key.isEmpty() ? QString() : QLatin1Char('-') + key) + QStringLiteral(".pid");
}

} // namespace

namespace DockProcess {

std::optional<QString> supervisorRecord() {
    return recordPath(true);
}

void restart() {
    // Asking makes nothing: without the folder there is no supervisor to ask.
    const std::optional<QString> record = recordPath(false);
    if (!record)
        return;
    const int fd = ::open(QFile::encodeName(*record).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const auto closeRecord = qScopeGuard([fd] { ::close(fd); });
    // A record that names a process but whose lock nobody holds is left from a supervisor that
    // has ended: that process id may belong to anything by now.
    const pid_t holder = lockHolder(fd);
    if (!privateFile(fd) || holder == 0 || recordedPid(fd) != holder)
        return;
    const int process = openProcess(holder);
    if (process < 0)
        return;
    const auto closeProcess = qScopeGuard([process] { ::close(process); });
    // Checked again with the process in hand: if the holder ended in between, the pidfd refers
    // to the ended process and the signal reaches nobody.
    if (lockHolder(fd) != holder || !ourSupervisor(holder))
        return;
    signalProcess(process, restartSignal);
}

SupervisorClaim claimSupervisorRecord() {
    SupervisorClaim claim;
    const std::optional<QString> record = supervisorRecord();
    if (!record) {
        claim.error = QStringLiteral("no folder private to this user for the record");
        return claim;
    }
    const int fd = ::open(QFile::encodeName(*record).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        claim.error = QStringLiteral("cannot open %1: %2")
                          .arg(*record, QString::fromLocal8Bit(std::strerror(errno)));
        return claim;
    }
    auto closeRecord = qScopeGuard([fd] { ::close(fd); });
    if (!privateFile(fd)) {
        claim.error = QStringLiteral("%1 is not a private file of this user").arg(*record);
        return claim;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        claim.held = errno == EAGAIN || errno == EACCES;
        const pid_t holder = claim.held ? lockHolder(fd) : 0;
        claim.error =
            holder ? QStringLiteral("another dock-supervisor (process %1) keeps this session's "
                                    "Dock")
                         .arg(holder)
                   : QStringLiteral("cannot lock %1: %2").arg(*record, why);
        return claim;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        claim.error = QStringLiteral("cannot write %1: %2")
                          .arg(*record, QString::fromLocal8Bit(std::strerror(errno)));
        return claim;
    }
    closeRecord.dismiss();
    claim.fd = fd;
    return claim;
}

void releaseSupervisorRecord(int fd) {
    if (fd < 0)
        return;
    // Not removed: a supervisor starting now may have opened this file already and would then
    // lock a record nobody can find.
    [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    ::close(fd);
}

} // namespace DockProcess
