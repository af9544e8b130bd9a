/*
 * Keeps one child widget in line with the panel's mode and the stored group. A change signal from
 * either source queues redraw, which reads both afresh, chooses a view and keeps the shown one
 * when it already fits. Otherwise showView swaps it, so the layout holds at most one view.
 */
#include "views/PanelRoot.h"

#include "panel/PanelState.h"
#include "store/Store.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/MissingGroupView.h"
#include "views/NewGroupView.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The width of one tile of the From-Dock picker.
constexpr double dockCellWidth = 66;

} // namespace

PanelRoot::PanelRoot(PanelState& panelState, bool isSnapshot, QWidget* parent)
    : QWidget(parent), state(panelState), snapshot(isSnapshot) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Announcements come just before their change: redraw once it has taken effect.
    const auto later = [this] { QTimer::singleShot(0, this, &PanelRoot::redraw); };
    // With this as the timer's context, a queued redraw is dropped if the widget is destroyed
    // first.
    connect(&state, &PanelState::willChange, this, later);
    connect(&Store::shared(), &Store::groupsWillChange, this, later);
    redraw();
}

void PanelRoot::showView(QWidget* view) {
    if (current) {
        layout()->removeWidget(current);
        // Hidden at once but deleted from the event loop, so a handler of the old view that led
        // here can still return.
        current->hide();
        current->deleteLater();
    }
    current = view;
    layout()->addWidget(view);
    view->show();
}

void PanelRoot::redraw() {
    const PanelState::Mode mode = state.mode();
    if (mode.kind == PanelState::Mode::Kind::New) {
        // A form already shown is left alone, so a redraw does not lose its state.
        if (!qobject_cast<NewGroupView*>(current))
            showView(new NewGroupView(state, this));
        return;
    }
    const std::optional<AppGroup> group = Store::shared().group(mode.id);
    if (!group) {
        if (!dynamic_cast<MissingGroupView*>(current.data()))
            showView(new MissingGroupView(this));
        return;
    }
    if (mode.kind == PanelState::Mode::Kind::Group) {
        auto* view = qobject_cast<GroupView*>(current);
        // An edit to the shown group updates the view in place; a different id builds a new one.
        if (view && view->group().id == group->id)
            view->setGroup(*group);
        else
            showView(new GroupView(*group, state, this));
        return;
    }
    // The picker keeps the group as it was when it was made.
    auto* picker = qobject_cast<FromDockView*>(current);
    if (!picker || picker->group().id != group->id)
        showView(new FromDockView(*group, state, dockCellWidth, this));
}

void PanelRoot::paintEvent(QPaintEvent*) {
    if (!snapshot)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
