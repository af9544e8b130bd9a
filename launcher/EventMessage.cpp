/*
 * Turns file paths into one byte string and back, in the file system's encoding.
 */
#include "EventMessage.h"

#include <QFile>

namespace EventMessage {

QByteArray encode(const QStringList& files) {
    QByteArray bytes;
    for (const QString& file : files)
        bytes += QFile::encodeName(file) + '\0';
    return bytes;
}

QStringList decode(const QByteArray& bytes) {
    QStringList files;
    for (const QByteArray& file : bytes.split('\0')) {
        // The last NUL leaves an empty piece: "/a\0" splits into "/a" and "".
        if (!file.isEmpty())
            files.append(QFile::decodeName(file));
    }
    return files;
}

} // namespace EventMessage
