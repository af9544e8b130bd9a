#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's settings (GSettings, dconf on a session bus). A key is read only when its schema
// is installed and declares the key with the expected type, so a foreign schema that happens to
// carry the same id gives nothing. A relocatable schema needs a path ("/a/b/"), a fixed one takes
// none. Without a session bus at $DBUS_SESSION_BUS_ADDRESS nothing is read or written.
// Nothing here aborts or logs: every failure is an empty answer or false.
namespace DesktopSettings {

struct Key {
    QString schema;
    QString name;
    // Empty for a schema with a fixed path.
    QString path;
};

// Whether an installed schema declares the key as a list of strings; no bus needed.
bool declaresStringList(const Key& key);

std::optional<QStringList> stringList(const Key& key);
std::optional<QString> string(const Key& key);
std::optional<int> integer(const Key& key);
std::optional<bool> boolean(const Key& key);
std::optional<double> number(const Key& key);

// Writes the list and waits until the settings store has it; false when the key cannot be
// written: unknown or foreign, no reachable session bus (dconf writes through it), or locked.
bool setStringList(const Key& key, const QStringList& value);

// Whether $DBUS_SESSION_BUS_ADDRESS is set and a bus answers there.
bool sessionBusReachable();

} // namespace DesktopSettings
