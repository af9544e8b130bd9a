#pragma once

#include "support/TempHome.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

// One desktop session for the whole test program: a temporary home, a private session bus whose
// dconf service (started by the bus) keeps its settings in that home, dconf as the settings
// backend and the system's schemas for our code. GLib keeps the first config folder, settings
// backend and bus connection it sees for the life of the process, so the session lasts as long
// as the program; each test starts from a clean one (clean()).
class DesktopSession : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    // The session of the running program.
    static DesktopSession& current();

    const TempHome& home() const { return *tempHome; }
    // Empties the home's plank and applications folders and the settings, and puts the bus and
    // the schema folder back in the environment.
    void clean();
    // Puts the bus and the schema folder back in the environment.
    void restoreEnvironment();
    // The environment third-party programs get: this session's home, bus and backend, the
    // system's data folders.
    QProcessEnvironment thirdParty() const;
    // Runs a settings tool (gsettings, dconf) in the session; its output, trimmed.
    QString run(const QString& program, const QStringList& arguments) const;
    // Whether the bus still runs.
    bool busRunning();

  private:
    std::unique_ptr<TempHome> tempHome;
    QProcess bus;
    QByteArray address;
    std::map<QByteArray, std::optional<QByteArray>> saved;
};

// Everything written to standard error while it lives (GLib's and Qt's warnings go there).
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Ends the capture; what was written.
    QByteArray text();

  private:
    int savedFd = -1;
    QString file;
    std::optional<QByteArray> captured;
};

// Compiles a schema file into a fresh folder (glib-compile-schemas) and returns the folder.
QString compileSchema(const QString& folder, const QByteArray& xml);
