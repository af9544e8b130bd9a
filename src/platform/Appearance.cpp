#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that D-Bus has to start first may take a moment; a hung one must not hold the start.
constexpr int kReplyTimeoutMs = 1000;

// "Read" wraps the value in one variant more than "ReadOne" does; either is unwrapped here.
std::optional<Appearance::Preference> preferenceOf(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    const uint number = value.toUInt();
    if (number > uint(Appearance::Preference::Light))
        return std::nullopt;
    return Appearance::Preference(number);
}

bool busConfigured() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

Appearance::Appearance(QObject* parent) : QObject(parent) {
    if (busConfigured()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
            // A portal that starts, restarts or quits later is read again.
            watcher = new QDBusServiceWatcher(kService, bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
                readPortal();
                announceIfChanged();
            });
            readPortal();
        }
    }
    // The fallback follows Qt's palette, which a desktop theme may change while we run.
    if (qApp)
        qApp->installEventFilter(this);
    announced = scheme();
}

Appearance& Appearance::shared() {
    static Appearance* appearance = new Appearance(qApp);
    return *appearance;
}

Appearance::Scheme Appearance::scheme() const {
    if (forced)
        return *forced;
    if (portal == Preference::Dark)
        return Scheme::Dark;
    if (portal == Preference::Light)
        return Scheme::Light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Scheme::Dark : Scheme::Light;
}

void Appearance::setOverride(std::optional<Scheme> scheme) {
    forced = scheme;
    announceIfChanged();
}

std::optional<Appearance::Scheme> Appearance::fromWord(const QString& word) {
    if (word == QLatin1String("light"))
        return Scheme::Light;
    if (word == QLatin1String("dark"))
        return Scheme::Dark;
    return std::nullopt;
}

QString Appearance::word(Scheme scheme) {
    return scheme == Scheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        announceIfChanged();
    return QObject::eventFilter(watched, event);
}

void Appearance::settingChanged(const QString& nameSpace, const QString& key,
                                const QDBusVariant& value) {
    if (nameSpace != kNamespace || key != kKey)
        return;
    portal = preferenceOf(QVariant::fromValue(value));
    announceIfChanged();
}

void Appearance::readPortal() {
    portal.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Older portals have only "Read".
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call << kNamespace << kKey;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            portal = preferenceOf(reply.arguments().constFirst());
            return;
        }
        // Only a portal without the method gets the second try; no portal, or no such setting,
        // is the answer.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return;
    }
}

void Appearance::announceIfChanged() {
    const Scheme now = scheme();
    if (now == announced)
        return;
    announced = now;
    Q_EMIT changed(now);
}
