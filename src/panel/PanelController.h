#pragma once

#include "dock/DockGeometry.h"
#include "model/AppGroup.h"
#include "panel/PanelState.h"
#include "platform/Geometry.h"
#include "platform/GlobalMouseMonitor.h"
#include "platform/LocalKeyMonitor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CVPanel;
class QWidget;

// Owns the program's one floating panel: opens it beside a Dock icon, refits it when its content
// changes, closes it on a click elsewhere or Escape, and remembers an outside close for a moment
// so that the click on the Dock icon that closed a panel does not open it again. Also carries out
// the panel's actions that reach the system: launching an app, the open panels and the delete
// confirmation. Main thread only.
class PanelController : public QObject {
    Q_OBJECT

  public:
    // How long after an outside close a request for the same panel is taken as that same click.
    static constexpr qint64 toggleWindowMs = 900;
    // A press that travels this far before its release is a drag, not a click.
    static constexpr double clickTravel = 6;
    // How long after a close the memory it freed is handed back.
    static constexpr int releaseDelayMs = 300;

    static PanelController& shared();

    // Makes the root view the panel shows; set once before the first presentation.
    using ContentFactory = std::function<QWidget*(PanelState& state)>;
    static void setContentFactory(ContentFactory factory);

    PanelState& state() { return panelState; }
    Point anchor() const { return anchorPoint; }
    // Nothing before the first presentation.
    QWidget* window() const;
    bool isShown() const;

    void present(Point at);
    void showNew(Point at, const QStringList& prefill);
    // Whether the panel with that close key was closed by an outside click less than the toggle
    // window ago; forgets the recorded close in every case.
    bool justClosed(const QString& key);
    void refit();
    void close(bool outside);

    // Opens the app and closes the panel; an app no longer there beeps and keeps it open.
    void launch(const QString& path);
    // Opens every app of the group that is there, in the group's order, each path once, and
    // closes the panel; the missing ones are skipped with one beep for all. A group with no app
    // there beeps and keeps the panel open.
    void openAll(const AppGroup& group);
    void chooseApps(const QString& groupID);
    void chooseAppsForPrefill();
    void confirmDelete(const AppGroup& group);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PanelController();

    void makePanel();
    void installMonitors();
    void removeMonitors();
    void onMouse(int kind, Point location);
    void queueRefit();
    // Puts the panel away around a modal dialog; the dialog answers whether it comes back.
    void runModal(const std::function<bool()>& dialog);

    PanelState panelState;
    CVPanel* panel = nullptr;
    QWidget* host = nullptr;
    Point anchorPoint;
    std::unique_ptr<GlobalMouseMonitor> mouseMonitor;
    std::unique_ptr<LocalKeyMonitor> keyMonitor;
    struct Close {
        QString key;
        QElapsedTimer since;
    };
    std::optional<Close> lastClose;
    std::optional<Point> pressAt;
    // The Dock as the current presentation read it.
    std::optional<DockGeometry> dockGeometry;
    QTimer releaseTimer;
};
