#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private session bus for the whole test program, without the desktop's services, made the
// session bus (DBUS_SESSION_BUS_ADDRESS) on first use; Qt keeps its first bus connection for the
// life of the process, so the bus lasts as long as the program and ends with it. On it, the
// stand-in desktop portal (StandInPortal) can be started with a colour scheme and told to change
// it.
class PortalBus {
  public:
    // The program's bus, started on first use.
    static PortalBus& shared();

    // Starts the stand-in portal with this "color-scheme" value; `readOnly` for a portal that
    // has only the older "Read". Waits until it owns its name. Stops a portal already running.
    bool startPortal(uint value, bool readOnly = false);
    // Has the running portal take a new value and announce it.
    void setScheme(uint value);
    void stopPortal();

    // Ends the portal and the bus with the program.
    ~PortalBus();

  private:
    PortalBus();
    QTemporaryDir folder;
    QProcess daemon;
    std::unique_ptr<QProcess> portal;
};
