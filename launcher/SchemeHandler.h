#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The program registered to open URLs of a scheme, and opening a URL with it without bringing
// it to the front.
class SchemeHandler {
  public:
    // The scheme's default handler, or nothing when no installed program is registered for it.
    static std::optional<SchemeHandler> find(const QString& scheme);

    // The program and its arguments that open the URL; empty when the handler's command names
    // no program that can be found. A field code alone in its argument gives its text as it is;
    // one inside a double-quoted argument gives it quoted for a shell, in single quotes.
    QStringList commandFor(const QUrl& url) const;

    // Starts the handler with the URL, detached; true when it was started.
    bool open(const QUrl& url) const;

    // Where the handler's registration lives (for messages and tests).
    QString registration() const { return entryFile; }

  private:
    QString exec;
    QString name;
    QString icon;
    QString entryFile;
    QString workingDirectory;
};
