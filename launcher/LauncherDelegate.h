#pragma once

#include "Alert.h"
#include "LauncherUrl.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The launcher's application delegate: turns each Dock event (a click, a re-click, files
// dropped) into one launcher URL for the main program, then ends the process.
class LauncherDelegate {
  public:
    explicit LauncherDelegate(QVariantMap bundleInfo);

    // The launch has finished; `defaultLaunch` is the platform's default-launch flag (false
    // when the program was started to open files), invalid when it gave none.
    void applicationDidFinishLaunching(const QVariant& defaultLaunch);
    // Files were dropped onto the Dock icon, in the order given.
    void applicationOpen(const QStringList& paths);
    // The Dock icon was clicked again while this process runs.
    bool applicationShouldHandleReopen();

    // The text under CVGroupID, or empty.
    QString groupID() const;
    // The text under CVAction, or "show".
    QString action() const;

  private:
    QueryItems pointerItems() const;
    void click();
    void send(const QString& host, const QueryItems& items);
    void quit(double after, int status = 0);

    QVariantMap info;
    bool gotFiles = false;
    std::unique_ptr<Alert> alert;
};
