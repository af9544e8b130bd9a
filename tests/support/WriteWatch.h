#pragma once

#include <QString>

// Counts how many times a file is replaced or written (atomic renames onto it and closes after
// writing), by watching its folder with inotify. The folder must exist when watching starts.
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
