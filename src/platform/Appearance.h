#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QDBusServiceWatcher;

// The desktop's colour scheme, followed live: the freedesktop appearance setting
// ("org.freedesktop.appearance" "color-scheme") read through the desktop portal on the session
// bus; with no portal, or no preference there, the lightness of Qt's window colour.
class Appearance : public QObject {
    Q_OBJECT

  public:
    enum class Scheme { Light, Dark };
    Q_ENUM(Scheme)

    // What the portal says: its "color-scheme" values.
    enum class Preference : uint { None = 0, Dark = 1, Light = 2 };

    // Reads the desktop's setting now and follows its changes. The program uses shared(); a test
    // may make its own.
    explicit Appearance(QObject* parent = nullptr);
    static Appearance& shared();

    Scheme scheme() const;
    // The portal's answer; nothing without a portal or with a value it does not define.
    std::optional<Preference> preference() const { return portal; }
    // A scheme that wins over the desktop's for the rest of the run (a snapshot's
    // "--appearance"); nothing follows the desktop again.
    void setOverride(std::optional<Scheme> scheme);

    // "light" or "dark", as the command line spells them.
    static std::optional<Scheme> fromWord(const QString& word);
    static QString word(Scheme scheme);

  Q_SIGNALS:
    // After the scheme changed, with the new one.
    void changed(Appearance::Scheme scheme);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void readPortal();
    void announceIfChanged();

    // The value a SettingChanged signal brought.
    void portalSaid(std::optional<Preference> value);

    std::optional<Preference> portal;
    std::optional<Scheme> forced;
    Scheme announced = Scheme::Light;
    QDBusServiceWatcher* watcher = nullptr;
};
