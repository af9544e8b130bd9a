#pragma once

#include <QString>

// What tells one version of a file from another without reading it: the inode (an atomic
// replace makes a new one), the size and the modification and change times in nanoseconds.
struct FileStamp {
    QString path;
    bool exists = false;
    long long inode = 0, size = 0, modifiedNs = 0, changedNs = 0;

    // The file at the path now (a link is followed); one that is not there only has its path.
    static FileStamp of(const QString& path);

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
