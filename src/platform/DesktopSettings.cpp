#include "platform/DesktopSettings.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>

#include <gio/gio.h>

#include <memory>

namespace {

constexpr int kBusTimeoutMs = 2000;

template <typename T> struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref<GSettings>>;

struct SourceUnref {
    void operator()(GSettingsSchemaSource* source) const { g_settings_schema_source_unref(source); }
};
using Source = std::unique_ptr<GSettingsSchemaSource, SourceUnref>;

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The installed schemas as GIO finds them, looked at afresh on every call (GIO's own default
// source is fixed at its first use): $GSETTINGS_SCHEMA_DIR first, then $XDG_DATA_HOME, then each
// of $XDG_DATA_DIRS. A folder without compiled schemas is passed over.
Source schemaSource() {
    QStringList folders;
    const QString extra = qEnvironmentVariable("GSETTINGS_SCHEMA_DIR");
    for (const QString& folder : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(folder);
    folders.append(DesktopEntry::dataHome() + QStringLiteral("/glib-2.0/schemas"));
    for (const QString& data : DesktopEntry::dataDirs())
        folders.append(data + QStringLiteral("/glib-2.0/schemas"));

    GSettingsSchemaSource* top = nullptr;
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        if (!QFile::exists(*folder + QStringLiteral("/gschemas.compiled")))
            continue;
        GError* error = nullptr;
        GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
            QFile::encodeName(*folder).constData(), top, TRUE, &error);
        if (!source) {
            g_clear_error(&error);
            continue;
        }
        if (top)
            g_settings_schema_source_unref(top);
        top = source;
    }
    return Source(top);
}

// GIO's own rule for a settings path.
bool validPath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1Char('/')) &&
           !path.contains(QStringLiteral("//"));
}

using Connection = std::unique_ptr<GDBusConnection, Unref<GDBusConnection>>;

// dconf watches the settings over GIO's shared session bus connection, and GIO ends the program
// with SIGTERM when the bus of that connection goes away; the program outlives its session bus as
// with Qt's own connection. Nothing when the bus cannot be reached.
Connection sharedBus() {
    GError* error = nullptr;
    Connection shared(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    g_clear_error(&error);
    if (shared)
        g_dbus_connection_set_exit_on_close(shared.get(), FALSE);
    return shared;
}

// The settings backend lives as long as the program and keeps the shared connection alive with
// it, so that dconf, whenever it connects, gets this very connection.
void keepWithBackend(GSettings* settings, GDBusConnection* bus) {
    GSettingsBackend* backend = nullptr;
    g_object_get(settings, "backend", &backend, nullptr);
    if (!backend)
        return;
    const char* const key = "corvella-session-bus";
    if (g_object_get_data(G_OBJECT(backend), key) != bus)
        g_object_set_data_full(G_OBJECT(backend), key, g_object_ref(bus), g_object_unref);
    g_object_unref(backend);
}

// The key's schema, when an installed schema declares the key with that type and the key's path
// suits the schema.
Schema declaring(const DesktopSettings::Key& key, const char* type) {
    const Source source = schemaSource();
    if (!source)
        return {};
    Schema schema(
        g_settings_schema_source_lookup(source.get(), key.schema.toUtf8().constData(), TRUE));
    if (!schema)
        return {};
    const QByteArray name = key.name.toUtf8();
    if (!g_settings_schema_has_key(schema.get(), name.constData()))
        return {};
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), name.constData());
    const bool typed =
        g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE(type));
    g_settings_schema_key_unref(schemaKey);
    if (!typed)
        return {};
    const char* fixedPath = g_settings_schema_get_path(schema.get());
    if (fixedPath ? !(key.path.isEmpty() || key.path == QString::fromUtf8(fixedPath))
                  : !validPath(key.path))
        return {};
    return schema;
}

// The settings object of the key's schema at its path, when the schema declares the key with
// that type.
Settings open(const DesktopSettings::Key& key, const char* type) {
    // Without a session there are no session settings; dconf would look for a bus to watch them
    // (and might start one).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    const Schema schema = declaring(key, type);
    if (!schema)
        return {};
    const char* fixedPath = g_settings_schema_get_path(schema.get());
    const QByteArray path = key.path.toUtf8();
    // Not even read without a reachable bus: dconf would keep trying to reach it.
    const Connection bus = sharedBus();
    if (!bus)
        return {};
    Settings settings(
        g_settings_new_full(schema.get(), nullptr, fixedPath ? nullptr : path.constData()));
    keepWithBackend(settings.get(), bus.get());
    return settings;
}

Variant value(const DesktopSettings::Key& key, const char* type) {
    const Settings settings = open(key, type);
    if (!settings)
        return {};
    return Variant(g_settings_get_value(settings.get(), key.name.toUtf8().constData()));
}

} // namespace

namespace DesktopSettings {

bool declaresStringList(const Key& key) {
    return declaring(key, "as") != nullptr;
}

std::optional<QStringList> stringList(const Key& key) {
    const Variant list = value(key, "as");
    if (!list)
        return std::nullopt;
    QStringList strings;
    const gsize count = g_variant_n_children(list.get());
    for (gsize i = 0; i < count; ++i) {
        const Variant item(g_variant_get_child_value(list.get(), i));
        strings.append(QString::fromUtf8(g_variant_get_string(item.get(), nullptr)));
    }
    return strings;
}

std::optional<QString> string(const Key& key) {
    const Variant text = value(key, "s");
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(g_variant_get_string(text.get(), nullptr));
}

std::optional<int> integer(const Key& key) {
    const Variant number = value(key, "i");
    if (!number)
        return std::nullopt;
    return g_variant_get_int32(number.get());
}

std::optional<bool> boolean(const Key& key) {
    const Variant flag = value(key, "b");
    if (!flag)
        return std::nullopt;
    return g_variant_get_boolean(flag.get()) != FALSE;
}

std::optional<double> number(const Key& key) {
    const Variant number = value(key, "d");
    if (!number)
        return std::nullopt;
    return g_variant_get_double(number.get());
}

namespace {

// A bus at $DBUS_SESSION_BUS_ADDRESS, and there, when asked, dconf's service started: a bus that
// cannot start it would take a write and lose it with a warning.
bool reachBus(bool startDconf) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || !g_dbus_is_supported_address(address.constData(), nullptr))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* started =
        !startDconf
            ? nullptr
            : g_dbus_connection_call_sync(
                  bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "StartServiceByName", g_variant_new("(su)", "ca.desrt.dconf", 0u),
                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (started)
        g_variant_unref(started);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return !startDconf || started != nullptr;
}

bool writesThroughDconf(GSettings* settings) {
    GSettingsBackend* backend = nullptr;
    g_object_get(settings, "backend", &backend, nullptr);
    if (!backend)
        return false;
    const bool dconf = qstrcmp(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend") == 0;
    g_object_unref(backend);
    return dconf;
}

} // namespace

bool sessionBusReachable() {
    return reachBus(false);
}

bool setStringList(const Key& key, const QStringList& value) {
    const Settings settings = open(key, "as");
    if (!settings)
        return false;
    const QByteArray name = key.name.toUtf8();
    if (!g_settings_is_writable(settings.get(), name.constData()) ||
        !reachBus(writesThroughDconf(settings.get())))
        return false;
    QList<QByteArray> utf8;
    for (const QString& item : value)
        utf8.append(item.toUtf8());
    std::vector<const char*> strings;
    for (const QByteArray& item : utf8)
        strings.push_back(item.constData());
    strings.push_back(nullptr);
    const bool written = g_settings_set_strv(settings.get(), name.constData(), strings.data());
    g_settings_sync();
    return written;
}

} // namespace DesktopSettings
