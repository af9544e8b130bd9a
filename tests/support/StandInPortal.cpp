// A stand-in for the desktop portal's settings, for tests: owns org.freedesktop.portal.Desktop on
// the session bus and answers org.freedesktop.portal.Settings for "org.freedesktop.appearance"
// "color-scheme". Arguments: the starting value (0, 1 or 2), and "--read-only" to act as an older
// portal without ReadOne. Each line on standard input is a new value: it is kept and announced
// with SettingChanged. Prints "ready" once the name is owned.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Answers calls by hand as a virtual object, since the same class has to appear with or without
// ReadOne.
class Settings : public QDBusVirtualObject {
  public:
    Settings(uint start, bool readOneToo) : value(start), withReadOne(readOneToo) {}

    // Leaves ReadOne out for the older portal, so a caller that introspects first sees the same
    // methods as one that simply calls.
    QString introspect(const QString&) const override {
        QString methods = QStringLiteral(
            "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>");
        if (withReadOne)
            methods += QStringLiteral(
                "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>");
        return QStringLiteral("<interface name=\"%1\">%2<signal name=\"SettingChanged\"><arg "
                              "type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal></interface>")
            .arg(kInterface, methods);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False leaves the message to Qt, which handles the standard interfaces such as
        // introspection.
        if (message.interface() != kInterface)
            return false;
        // Without ReadOne the call falls through to the UnknownMethod error, which is how a caller
        // learns that it has to use Read.
        const bool readOne = message.member() == QLatin1String("ReadOne") && withReadOne;
        const bool read = message.member() == QLatin1String("Read");
        if (!readOne && !read) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("No such method")));
            return true;
        }
        const QList<QVariant> args = message.arguments();
        // The size is checked first, so the two arguments are only looked at when both are there.
        if (args.size() != 2 || args[0].toString() != kNamespace || args[1].toString() != kKey) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found")));
            return true;
        }
        // Read wraps the value in one variant more than ReadOne does. With value 1, ReadOne
        // answers variant(1) and Read answers variant(variant(1)).
        const QDBusVariant inner(QVariant::fromValue(value));
        connection.send(message.createReply(
            readOne ? QVariant::fromValue(inner)
                    : QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        return true;
    }

    // Stores the value before announcing it, so a client that reads again on the signal gets the
    // new one. The signal carries a single variant, as ReadOne does.
    void set(uint next) {
        value = next;
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << kNamespace << kKey
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(next)));
        QDBusConnection::sessionBus().send(signal);
    }

  private:
    uint value;
    bool withReadOne;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The value has to be the first argument. Text that is not a number counts as 0.
    const uint start = args.size() > 1 ? args[1].toUInt() : 0;
    Settings settings(start, !args.contains(QStringLiteral("--read-only")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so whoever sees the name appear can already call
    // it. Failing at either ends the program without "ready".
    if (!bus.registerVirtualObject(kPath, &settings) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        // End of input is the order to quit: PortalBus closes the pipe to stop the portal.
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        // One line is taken per activation. PortalBus sends the next only after it has read "set",
        // so lines don't pile up in the stdio buffer.
        settings.set(QString::fromLatin1(line).trimmed().toUInt());
        std::puts("set");
        // Standard output is a pipe here and so fully buffered; without the flush the waiting test
        // would not see the line.
        std::fflush(stdout);
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
