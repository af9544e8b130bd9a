#pragma once

// What the fuzz targets share: a scratch folder that stands in for the home, and writing an input
// where a reader that only takes a path finds it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

// A broken promise of the code under test: reported like a crash, with the reason.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Made once per process and removed at its end. HOME, the XDG folders and TMPDIR point into it,
// so no input ever reaches the real home.
inline QString scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvella-fuzz-XXXXXX"));
    static const bool prepared = [] {
        const QString root = dir.path();
        const auto point = [&root](const char* name, const QString& relative) {
            QDir().mkpath(root + relative);
            qputenv(name, QFile::encodeName(root + relative));
        };
        point("HOME", QStringLiteral("/home"));
        point("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
        point("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
        point("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
        point("XDG_CONFIG_DIRS", QStringLiteral("/etc"));
        point("XDG_DATA_DIRS", QStringLiteral("/share"));
        point("TMPDIR", QStringLiteral("/tmp"));
        qunsetenv("XDG_CURRENT_DESKTOP");
        return true;
    }();
    Q_UNUSED(prepared);
    return dir.path();
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size())
        fail("cannot write the input to the scratch folder");
}

} // namespace FuzzSupport
