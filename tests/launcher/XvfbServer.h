#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private X server (Xvfb, no TCP) on a free display number, for tests that need a pointer and
// real windows. Stops when destroyed.
class XvfbServer {
  public:
    // `serverArguments`: more options for the server, as {"-extension", "RANDR"}.
    explicit XvfbServer(int width = 1280, int height = 800,
                        const QStringList& serverArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !displayName.isEmpty(); }
    // ":<number>", or empty when the server did not start.
    QString display() const { return displayName; }

  private:
    QProcess process;
    QString displayName;
};
