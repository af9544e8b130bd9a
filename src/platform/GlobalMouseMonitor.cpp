#include "platform/GlobalMouseMonitor.h"

#include "platform/Screens.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <cmath>
#include <optional>

// Xlib's macros (None, Bool, Status, …) clash with Qt's names, so its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

// Raw events carry no position, so the pointer is asked for when one arrives.
std::optional<GlobalMouseMonitor::Kind> kindOf(int type, int button) {
    using Kind = GlobalMouseMonitor::Kind;
    if (type == XI_RawButtonRelease)
        return button == 1 ? std::optional(Kind::LeftUp) : std::nullopt;
    switch (button) {
    case 1:
        return Kind::LeftDown;
    case 3:
        return Kind::RightDown;
    case 4:
    case 5:
    case 6:
    case 7:
        // The wheel: scrolling is not a click.
        return std::nullopt;
    default:
        return Kind::OtherDown;
    }
}

// The X server counts device pixels; Qt places each screen at the same top-left corner and
// scales what lies inside it by the screen's device pixel ratio.
QPointF fromDevicePixels(QPoint pixel) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRectF native(QPointF(geometry.topLeft()), QSizeF(geometry.size()) * ratio);
        if (native.contains(QPointF(pixel)))
            return QPointF(geometry.topLeft()) + QPointF(pixel - geometry.topLeft()) / ratio;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return QPointF(pixel) / (primary ? primary->devicePixelRatio() : 1.0);
}

// Whether a point (Qt's coordinates) lies on one of this program's own windows on screen.
bool overOwnWindow(QPointF point) {
    const QPoint pixel(int(std::floor(point.x())), int(std::floor(point.y())));
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) &&
            window->frameGeometry().contains(pixel))
            return true;
    }
    return false;
}

} // namespace

struct GlobalMouseMonitor::Connection {
    Display* display = nullptr;
    int opcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        notifier.reset();
        if (display)
            XCloseDisplay(display);
    }
};

GlobalMouseMonitor::GlobalMouseMonitor(QObject* parent) : QObject(parent) {
    auto opened = std::make_unique<Connection>();
    // Its own connection, so that selecting on the root window changes nothing for Qt's.
    opened->display = XOpenDisplay(nullptr);
    if (!opened->display)
        return;
    Display* display = opened->display;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opened->opcode, &firstEvent, &firstError))
        return;
    // From 2.1 on, raw events reach the root window even while another client grabs the pointer
    // (a menu, a drag), which is when such clicks matter most.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return;

    opened->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(opened->notifier.get(), &QSocketNotifier::activated, this,
            &GlobalMouseMonitor::readEvents);
    connection = std::move(opened);
    setWatching(true);
}

void GlobalMouseMonitor::setWatching(bool on) {
    if (!connection || on == isWatching)
        return;
    isWatching = on;
    Display* display = connection->display;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
}

GlobalMouseMonitor::~GlobalMouseMonitor() = default;

bool GlobalMouseMonitor::isActive() const {
    return connection != nullptr;
}

void GlobalMouseMonitor::readEvents() {
    Display* display = connection->display;
    // A receiver may destroy the monitor (the panel drops its monitors when a click closes it).
    const QPointer<GlobalMouseMonitor> alive(this);
    // Xlib may already hold events read while waiting for a reply, which the socket no longer
    // announces: drain its queue too.
    while (alive && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != connection->opcode ||
            !XGetEventData(display, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const std::optional<Kind> kind = kindOf(cookie->evtype, raw->detail);
        XFreeEventData(display, cookie);
        // Events sent before a stop may still arrive after it.
        if (kind && isWatching)
            report(*kind);
    }
}

void GlobalMouseMonitor::report(Kind kind) {
    Display* display = connection->display;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &buttons))
        return;
    const QPointF location = fromDevicePixels(QPoint(rootX, rootY));
    // Like the platform's global monitor: clicks on our own windows are not someone else's.
    if (overOwnWindow(location))
        return;
    Q_EMIT mouseEvent(kind, Screens::fromQt(location));
}
