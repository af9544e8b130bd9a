#pragma once

// Desktop entries and environments made in a test, for the tests of the app service.

#include "platform/App.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <ostream>

// Sets environment variables for the life of the object (nothing unsets one) and puts the old
// values back afterwards.
class ScopedEnvironment {
  public:
    using Values = std::map<QByteArray, std::optional<QByteArray>>;

    explicit ScopedEnvironment(const Values& values) {
        for (const auto& [name, value] : values) {
            saved[name] = qEnvironmentVariableIsSet(name.constData())
                              ? std::optional(qgetenv(name.constData()))
                              : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved)
            set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    static void set(const QByteArray& name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }

    Values saved;
};

// Writes a desktop entry: its [Desktop Entry] header, then the lines given.
inline QString writeEntry(const QString& path, const QByteArray& lines) {
    writeAll(path, "[Desktop Entry]\n" + lines);
    return path;
}

inline App entryApp(const QString& path) {
    return App{App::Kind::DesktopEntry, path};
}

inline void PrintTo(const App& app, std::ostream* out) {
    *out << (app.kind == App::Kind::Bundle ? "bundle " : "desktop entry ")
         << app.path.toStdString();
}
