#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <functional>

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

// Takes the portal's SettingChanged signals whole, as a message: the bus then has no argument
// types to match, and none of its types show in Appearance's header.
class PortalListener : public QObject {
    Q_OBJECT

  public:
    PortalListener(std::function<void(std::optional<Appearance::Preference>)> heard,
                   QObject* parent)
        : QObject(parent), tell(std::move(heard)) {}

  public Q_SLOTS:
    void settingChanged(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
            tell(preferenceOf(args[2]));
    }

  private:
    std::function<void(std::optional<Appearance::Preference>)> tell;
};

} // namespace

Appearance::Appearance(QObject* parent) : QObject(parent) {
    if (busConfigured()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* listener = new PortalListener(
                [this](std::optional<Preference> value) { portalSaid(value); }, this);
            bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), listener,
                        SLOT(settingChanged(QDBusMessage)));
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

void Appearance::portalSaid(std::optional<Preference> value) {
    portal = value;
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

#include "Appearance.moc"
