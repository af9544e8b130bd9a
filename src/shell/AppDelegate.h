#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class StatusMenu;

// The menu-bar program's delegate: its launch steps, the launcher URLs it receives and a reopen
// request (the program started again while it runs).
class AppDelegate : public QObject {
  public:
    // The first run shows the new-group panel this long after launching.
    static constexpr int firstRunPanelDelayMs = 1200;

    AppDelegate();
    ~AppDelegate() override;

    // Before launching finishes: the store's first use; the launchers' repairs are queued to run
    // between the events of the running program.
    void applicationWillFinishLaunching();
    // After launching: the status menu, and once per user the first run (the + button in the
    // Dock, the login item when the program lies in /Applications, the new-group panel).
    void applicationDidFinishLaunching();
    StatusMenu* status() const { return statusMenu.get(); }
    // A reopen shows the new-group panel at the bottom centre of the main screen.
    bool applicationShouldHandleReopen();
    // Every URL whose scheme is exactly "corvella" is routed, in order; others are ignored.
    void open(const QStringList& urls);

  private:
    void route(const QString& url);
    void firstRun();

    std::unique_ptr<StatusMenu> statusMenu;
};
