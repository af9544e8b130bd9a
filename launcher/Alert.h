#pragma once

#include <functional>
#include <memory>
#include <string>

class EventLoop;

// The launcher's one alert: a bold message, an informative text below it and a single default
// button, "OK". Return, Escape or a click on the button dismisses it.
class Alert {
  public:
    virtual ~Alert() = default;

    // Shows the alert raised and focused, taking focus from other programs; `dismissed` runs
    // from the event loop once the user has closed it. Nothing when there is no display. The
    // texts are Latin-1 for the core X fonts.
    static std::unique_ptr<Alert> show(EventLoop& loop, const std::string& message,
                                       const std::string& informative,
                                       std::function<void()> dismissed);

    // Brings the alert to the front again.
    virtual void raise() = 0;

  protected:
    Alert() = default;
};
