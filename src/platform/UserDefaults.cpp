#include "platform/UserDefaults.h"

#include "platform/PreferencesDomain.h"

namespace {
PreferencesDomain& defaults() {
    auto& prefs = PreferencesDomain::named(UserDefaults::domain);
    prefs.synchronize();
    return prefs;
}

void store(const QString& key, Plist value) {
    auto& prefs = PreferencesDomain::named(UserDefaults::domain);
    prefs.setValue(key, std::move(value));
    prefs.synchronize();
}
} // namespace

namespace UserDefaults {

std::optional<QString> string(const QString& key) {
    return PlistNode::string(defaults().value(key));
}

void setString(const QString& key, const QString& value) {
    store(key, Plist::string(value));
}

std::optional<bool> boolean(const QString& key) {
    return PlistNode::boolean(defaults().value(key));
}

void setBoolean(const QString& key, bool value) {
    store(key, Plist::boolean(value));
}

} // namespace UserDefaults
