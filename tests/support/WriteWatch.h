#pragma once

#include <QString>

// Counts the atomic writes of a file (its creation, or a temporary file renamed onto it) by
// watching its folder with inotify; the folder is made if it is missing.
class WriteWatch {
  public:
    explicit WriteWatch(const QString& filePath);
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Writes seen since the last call.
    int takeCount();

  private:
    int fd = -1;
    QString name;
};
