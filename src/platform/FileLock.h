#pragma once

#include <QString>

// An advisory lock (flock) on a lock file shared by every process of the user that changes the
// file beside it. Held for the life of the object (or until release), never across the event
// loop. The lock is the open file's, so two objects, even in one process, exclude each other:
// callers that nest keep one object. The file and its folder are made when missing; it is
// opened close-on-exec, so programs started while it is held never keep it.
class FileLock {
  public:
    // Takes the lock, waiting for any holder to let go.
    explicit FileLock(const QString& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd >= 0; }
    // Why it is not held: the lock file could not be made or opened, or locking failed.
    const QString& failure() const { return reason; }

    void release();

  private:
    int fd = -1;
    QString reason;
};
