#pragma once

#include <QString>

#include <functional>
#include <memory>

// The launcher's one alert: a bold message, an informative text below it and a single default
// button, "OK". Return, Escape or a click on the button dismisses it.
class Alert {
  public:
    virtual ~Alert() = default;

    // Shows the alert raised and focused, taking focus from other programs; `dismissed` runs on
    // the main thread once the user has closed it. Nothing when there is no display.
    static std::unique_ptr<Alert> show(const QString& message, const QString& informative,
                                       std::function<void()> dismissed);

    // Brings the alert to the front again.
    virtual void raise() = 0;

  protected:
    Alert() = default;
};
