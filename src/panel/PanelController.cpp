#include "panel/PanelController.h"

#include "panel/CVPanel.h"
#include "panel/PanelPlacement.h"
#include "platform/Apps.h"
#include "platform/Dialogs.h"
#include "platform/GlobalMouseMonitor.h"
#include "platform/LocalKeyMonitor.h"
#include "platform/Memory.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "store/Store.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// Read only when the panel is first made, so a factory set later has no effect.
PanelController::ContentFactory& contentFactory() {
    static PanelController::ContentFactory factory;
    return factory;
}

bool isTextView(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

const QString kApplications = QStringLiteral("/Applications");

} // namespace

PanelController& PanelController::shared() {
    static PanelController* controller = new PanelController;
    return *controller;
}

void PanelController::setContentFactory(ContentFactory factory) {
    contentFactory() = std::move(factory);
}

PanelController::PanelController() {
    // Each announcement comes just before its change; the refit runs after it.
    connect(&Store::shared(), &Store::groupsWillChange, this, &PanelController::queueRefit);
    connect(&panelState, &PanelState::willChange, this, &PanelController::queueRefit);
    // The usable part of the screen changes when the Dock is restarted (it gives back its strip
    // and takes it again): a panel placed meanwhile would stay over the Dock, its icons' clicks
    // going to the panel.
    Screens::onChange(this, [this] {
        dockGeometry.reset();
        queueRefit();
    });
    // Memory freed by a closed panel goes back to the system once the close has settled.
    releaseTimer.setSingleShot(true);
    releaseTimer.setInterval(releaseDelayMs);
    connect(&releaseTimer, &QTimer::timeout, this, [this] {
        if (!isShown())
            Memory::releaseFreed();
    });
}

QWidget* PanelController::window() const {
    return panel;
}

bool PanelController::isShown() const {
    return panel && panel->isVisible();
}

// Posts refit to the event loop, so the caller's change is finished when it runs. Several may
// queue up; each works from the state it finds.
void PanelController::queueRefit() {
    QTimer::singleShot(0, this, &PanelController::refit);
}

void PanelController::makePanel() {
    panel = new CVPanel;
    host = contentFactory() ? contentFactory()(panelState) : new QWidget;
    panel->setContent(host);
    // The content redraws after the change it follows; its new size reaches the panel through
    // the layout request that comes with it.
    host->installEventFilter(this);
}

bool PanelController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host && event->type() == QEvent::LayoutRequest)
        queueRefit();
    return QObject::eventFilter(watched, event);
}

void PanelController::present(Point at) {
    anchorPoint = at;
    releaseTimer.stop();
    if (!panel)
        makePanel();
    // Read once for the whole presentation: the refits that follow place by the same Dock.
    dockGeometry = Store::shared().dock().geometry();
    refit();
    panel->show();
    // The keyboard goes to the panel for its fields; the window the user was in gets it back
    // when the panel closes.
    Workspace::activateProgram();
    installMonitors();
    queueRefit();
}

void PanelController::refit() {
    if (!panel || !host)
        return;
    if (host->layout())
        host->layout()->activate();
    const QSize fitting = host->sizeHint();
    if (fitting.width() <= 10 || fitting.height() <= 10)
        return;
    if (!dockGeometry)
        dockGeometry = Store::shared().dock().geometry();
    // Content taller than the screen has room for gets the room, and its grid scrolls.
    const double height =
        std::min(double(fitting.height()), std::floor(PanelPlacement::maxHeight(anchorPoint)));
    const Rect frame =
        PanelPlacement::frame(Size{double(fitting.width()), height}, anchorPoint, *dockGeometry);
    panel->setGeometry(Screens::toQt(frame).toRect());
}

void PanelController::close(bool outside) {
    if (!isShown())
        return;
    if (outside) {
        lastClose = Close{panelState.mode().closeKey(), {}};
        lastClose->since.start();
    }
    panel->hide();
    removeMonitors();
    panelState.setPrefill({});
    if (Workspace::isProgramActive())
        Workspace::hideProgram();
    dockGeometry.reset();
    releaseTimer.start();
}

bool PanelController::justClosed(const QString& key) {
    // The exchange empties the record whether or not it matches, so it holds back one request at
    // most; the next opens the panel even within toggleWindowMs.
    const std::optional<Close> recorded = std::exchange(lastClose, std::nullopt);
    return recorded && recorded->key == key && recorded->since.elapsed() < toggleWindowMs;
}

void PanelController::showNew(Point at, const QStringList& prefill) {
    // Requests that bring apps are shown regardless, and leave the record unused because the first
    // test already fails.
    if (prefill.isEmpty() && justClosed(QStringLiteral("new")))
        return;
    panelState.setPrefill(prefill);
    panelState.setMode(PanelState::Mode::newGroup());
    present(at);
}

void PanelController::installMonitors() {
    if (keyMonitor)
        return;
    // One connection for every presentation, opened after the first one is on its way.
    if (mouseMonitor) {
        mouseMonitor->setWatching(true);
    } else {
        QTimer::singleShot(0, this, [this] {
            if (mouseMonitor || !keyMonitor)
                return;
            mouseMonitor = std::make_unique<GlobalMouseMonitor>();
            connect(mouseMonitor.get(), &GlobalMouseMonitor::mouseEvent, this,
                    [this](GlobalMouseMonitor::Kind kind, Point location) {
                        onMouse(static_cast<int>(kind), location);
                    });
        });
    }
    keyMonitor = std::make_unique<LocalKeyMonitor>([this](const QKeyEvent& event, QWindow* window) {
        if (!panel || event.key() != Qt::Key_Escape || window != panel->windowHandle())
            return false;
        // A field being edited handles Escape itself.
        if (isTextView(panel->focusWidget()))
            return false;
        close(false);
        return true;
    });
}

void PanelController::removeMonitors() {
    pressAt.reset();
    if (mouseMonitor)
        mouseMonitor->setWatching(false);
    keyMonitor.reset();
}

void PanelController::onMouse(int kind, Point location) {
    switch (static_cast<GlobalMouseMonitor::Kind>(kind)) {
    case GlobalMouseMonitor::Kind::LeftDown:
        pressAt = location;
        break;
    case GlobalMouseMonitor::Kind::LeftUp: {
        // A release without a recorded press is ignored, as when the button went down before the
        // monitors existed. Otherwise the straight-line travel decides: 3 across and 4 down is 5,
        // which closes the panel only if clickTravel is larger. A longer drag leaves it open.
        const std::optional<Point> press = std::exchange(pressAt, std::nullopt);
        if (press && std::hypot(location.x - press->x, location.y - press->y) < clickTravel)
            close(true);
        break;
    }
    case GlobalMouseMonitor::Kind::RightDown:
    case GlobalMouseMonitor::Kind::OtherDown:
        close(true);
        break;
    }
}

void PanelController::launch(const QString& path) {
    const App app = App::fromStoredPath(path);
    if (Apps::isMissing(app)) {
        Dialogs::beep();
        return;
    }
    close(false);
    if (const auto error = Apps::open(app)) {
        // close may have hidden the program, so it is brought forward again for the error to be
        // seen.
        Workspace::activateProgram();
        Dialogs::showError(*error);
    }
}

void PanelController::openAll(const AppGroup& group) {
    QList<App> present;
    bool anyMissing = false;
    QSet<QString> seen;
    for (const QString& path : group.apps) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const App app = App::fromStoredPath(path);
        if (Apps::isMissing(app))
            anyMissing = true;
        else
            present.append(app);
    }
    // One beep for all the missing apps; a group with nothing to open beeps too.
    if (anyMissing || present.isEmpty())
        Dialogs::beep();
    if (present.isEmpty())
        return;
    close(false);
    // One alert for all the apps that failed, so a run of failures is not a run of dialogs.
    QStringList errors;
    for (const App& app : std::as_const(present)) {
        if (const auto error = Apps::open(app))
            errors.append(*error);
    }
    if (!errors.isEmpty()) {
        Workspace::activateProgram();
        Dialogs::showError(errors.join(u'\n'));
    }
}

// Hides the panel directly, not through close, so the prefill and mode survive the dialog; the
// monitors go too, so clicks meant for the dialog don't close anything. True from the dialog
// brings the panel back. False, or having no panel, clears the prefill and hides the program.
void PanelController::runModal(const std::function<bool()>& dialog) {
    if (panel)
        panel->hide();
    removeMonitors();
    Workspace::activateProgram();
    if (dialog() && panel) {
        panel->show();
        Workspace::activateProgram();
        installMonitors();
        refit();
        return;
    }
    panelState.setPrefill({});
    Workspace::hideProgram();
}

// Cancelling returns true as well, so the panel comes back either way.
void PanelController::chooseApps(const QString& groupID) {
    runModal([&] {
        if (const auto chosen = Dialogs::chooseApps(QStringLiteral("Add Apps to Group"),
                                                    QStringLiteral("Add"), kApplications))
            Store::shared().add(*chosen, groupID);
        return true;
    });
}

void PanelController::chooseAppsForPrefill() {
    runModal([&] {
        if (const auto chosen = Dialogs::chooseApps(QStringLiteral("Choose Apps for the New Group"),
                                                    QStringLiteral("Choose"), kApplications))
            panelState.setPrefill(Store::unique(panelState.prefill() + *chosen));
        return true;
    });
}

void PanelController::confirmDelete(const AppGroup& group) {
    runModal([&] {
        const int answer = Dialogs::runAlert(
            QStringLiteral("Delete the \u201C") + group.name + QStringLiteral("\u201D group?"),
            QStringLiteral("Its Dock icon goes away. The apps in it aren't touched."),
            {QStringLiteral("Delete Group"), QStringLiteral("Cancel")}, true);
        // Other answers keep the group and bring the panel back. After a deletion the result is
        // false, so the panel stays hidden instead of returning for a group that is gone.
        if (answer != 1000)
            return true;
        Store::shared().deleteGroup(group.id);
        return false;
    });
}
