#pragma once

#include <QString>

#include <optional>

// The program's own user defaults, domain "com.qorm.corvella". Every read sees the stored value
// afresh; every write is stored at once. Readers apply their own defaults.
namespace UserDefaults {

inline const QString domain = QStringLiteral("com.qorm.corvella");

std::optional<QString> string(const QString& key);
void setString(const QString& key, const QString& value);
std::optional<bool> boolean(const QString& key);
void setBoolean(const QString& key, bool value);

} // namespace UserDefaults
