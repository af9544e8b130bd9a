/*
 * Talks to Plank over the session bus with blocking calls, one method call per question. Each
 * public function goes through call(), which finds the bus, sends the message to the object path
 * of the named dock and turns every failure into nothing. The callers then check the shape of the
 * reply before they read it, so an unexpected answer counts as no answer.
 */
#include "platform/PlankService.h"

#include "platform/DockWindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

constexpr int kTimeoutMs = 500;
const QString kService = QStringLiteral("net.launchpad.plank");
const QString kInterface = QStringLiteral("net.launchpad.plank.Items");

// The bus at $DBUS_SESSION_BUS_ADDRESS now (Qt's own session bus keeps the address of its first
// use); nothing connected without one.
std::optional<QDBusConnection> sessionBus() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return std::nullopt;
    // Qt hands back the existing connection for a known name, so calls with the same address share
    // one, while a changed address opens another.
    const QString name = QStringLiteral("corvella-plank ") + address;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        // A failed connection is kept under its name; the next call tries afresh.
        QDBusConnection::disconnectFromBus(name);
        return std::nullopt;
    }
    return bus;
}

std::optional<QDBusMessage> call(const QString& dock, const QString& method,
                                 const QVariantList& arguments = {}) {
    const auto bus = sessionBus();
    if (!bus)
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/net/launchpad/plank/") + dock, kInterface, method);
    message.setArguments(arguments);
    // Blocks the calling thread without running its event loop until the reply or the timeout
    // comes.
    QDBusMessage answer = bus->call(message, QDBus::Block, kTimeoutMs);
    // Error replies and timeouts arrive as messages of another type and end here.
    if (answer.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return answer;
}

bool answeredTrue(const std::optional<QDBusMessage>& answer) {
    return answer && answer->arguments().size() == 1 && answer->arguments().first().toBool();
}

} // namespace

namespace PlankService {

bool running(const QString& dock) {
    // Asks for the list just to see whether a well-formed reply comes; an empty list counts as
    // running.
    return persistentApplications(dock).has_value();
}

std::optional<QStringList> persistentApplications(const QString& dock) {
    const auto answer = call(dock, QStringLiteral("GetPersistentApplications"));
    // The exact type is checked because toStringList() would turn a lone string into a list and
    // other types into an empty one.
    if (!answer || answer->arguments().size() != 1 ||
        answer->arguments().first().metaType() != QMetaType::fromType<QStringList>())
        return std::nullopt;
    return answer->arguments().first().toStringList();
}

bool add(const QString& dock, const QString& uri) {
    return answeredTrue(call(dock, QStringLiteral("Add"), {uri}));
}

bool remove(const QString& dock, const QString& uri) {
    return answeredTrue(call(dock, QStringLiteral("Remove"), {uri}));
}

std::optional<Hover> hoverPosition(const QString& dock, const QString& uri) {
    const auto answer = call(dock, QStringLiteral("GetHoverPosition"), {uri});
    // The size is tested first, since at(3) needs four values. The fourth says whether the
    // position is valid.
    if (!answer || answer->arguments().size() != 4 || !answer->arguments().at(3).toBool())
        return std::nullopt;
    const QVariantList values = answer->arguments();
    // The order matters: the reply gives the edge as an index, so 2 means "top". An index outside
    // 0 to 3 gives an empty edge.
    const QStringList edges = {QStringLiteral("left"), QStringLiteral("right"),
                               QStringLiteral("top"), QStringLiteral("bottom")};
    return Hover{DockWindows::fromRoot(values.at(0).toInt(), values.at(1).toInt()),
                 edges.value(values.at(2).toInt())};
}

} // namespace PlankService
