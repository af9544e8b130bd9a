#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Ends the event loop on SIGTERM, SIGINT or SIGHUP, so the Dock takes back what it published on
// the root window before it goes ("killall Dock" sends SIGTERM).
class QuitOnSignals : public QObject {
  public:
    QuitOnSignals();
    ~QuitOnSignals() override;

  private:
    std::unique_ptr<QSocketNotifier> notifier;
};
