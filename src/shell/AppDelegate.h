#pragma once

#include <QObject>
#include <QStringList>

// The menu-bar program's delegate: its launch steps, the launcher URLs it receives and a reopen
// request (the program started again while it runs).
class AppDelegate : public QObject {
  public:
    // Before launching finishes: the launchers are repaired (the store's first use).
    void applicationWillFinishLaunching();
    // A reopen shows the new-group panel at the bottom centre of the main screen.
    bool applicationShouldHandleReopen();
    // Every URL whose scheme is exactly "corvella" is routed, in order; others are ignored.
    void open(const QStringList& urls);

  private:
    void route(const QString& url);
};
