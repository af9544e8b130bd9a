#pragma once

#include "support/TempHome.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A temporary home (TempHome) that also points the variables TempHome leaves alone at it, so the
// machine's own /etc/xdg, desktop and PATH never take part in finding URL handlers.
class XdgSandbox {
  public:
    XdgSandbox() {
        for (const char* name : {"XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "PATH"})
            saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                     : std::nullopt);
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.file(QStringLiteral(".system-config"))));
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    ~XdgSandbox() {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    XdgSandbox(const XdgSandbox&) = delete;
    XdgSandbox& operator=(const XdgSandbox&) = delete;

    QString file(const QString& relative) const { return home.file(relative); }
    QString mimeapps() const { return home.file(QStringLiteral(".config/mimeapps.list")); }
    QString entry(const QString& id) const {
        return home.file(QStringLiteral(".local/share/applications/") + id);
    }
    // The text with "HOME" replaced by the temporary home's path.
    QByteArray expand(const QByteArray& text) const {
        return QByteArray(text).replace("HOME", QFile::encodeName(home.path()));
    }
    // A file that counts as an executable program.
    void writeExecutable(const QString& path) const {
        writeAll(path, "#!/bin/false\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    TempHome home;

  private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};
