#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWindow;

// Key presses typed into this program's windows, seen before the focused widget gets them. The
// handler answers true to swallow the event. Watches from construction until destruction.
class LocalKeyMonitor : public QObject {
  public:
    using Handler = std::function<bool(const QKeyEvent& event, QWindow* window)>;
    explicit LocalKeyMonitor(Handler handler, QObject* parent = nullptr);
    ~LocalKeyMonitor() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Handler handler;
};
