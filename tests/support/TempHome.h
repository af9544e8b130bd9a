#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <QStringList>

#include <map>
#include <optional>

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object
// and puts the old values back afterwards, so no test touches the real home.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir.path(); }
    QString file(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // The environment a child process needs to see the same temporary home.
    QStringList environment() const;

  private:
    QTemporaryDir dir;
    std::map<QByteArray, std::optional<QByteArray>> saved;
};

// The environment for a third-party program a test starts (a window manager, a tray, a dock, a
// bus): the given one, with the system's data and config folders in place of the test home's, so
// that it finds its themes, schemas and settings. Only our own programs see the test's folders.
QProcessEnvironment thirdPartyEnvironment(QProcessEnvironment environment);
// Whether a program the test started still runs; its end is noticed without an event loop.
bool stillRunning(QProcess& process);
// Reads a whole file (empty when it cannot be read).
QByteArray readAll(const QString& path);
// Every file below a folder (hidden ones too) with its bytes, by path.
std::map<QString, QByteArray> filesBelow(const QString& folder);
// Writes a whole file, creating its folder; fails the test on error.
void writeAll(const QString& path, const QByteArray& bytes);
// Records in the home's program defaults that the first run has been done, so a menu-bar start
// of the program leaves the Dock alone and shows no new-group panel by itself.
void markFirstRunDone(const TempHome& home);
// Makes a minimal app bundle folder (Contents/Info.plist with a name) and returns its path.
QString makeAppBundle(const QString& folder, const QString& name);
// Makes an app bundle whose program, each time it is opened, leaves its name in `startsFolder`
// in a file named after its process id, so that a test sees which apps started and in what order.
QString makeRecordingApp(const QString& folder, const QString& name, const QString& startsFolder);
// The names the recording apps left in `startsFolder`, in the order they started (process ids
// are handed out in order), once `count` have started or 10 seconds have passed; then a moment
// more, so that an app started once too often shows.
QStringList recordedStarts(const QString& startsFolder, int count);
