#include "views/PanelRoot.h"

#include "panel/PanelState.h"
#include "platform/Appearance.h"
#include "store/Store.h"
#include "views/AppCell.h"
#include "views/FromDockView.h"
#include "views/GroupView.h"
#include "views/MissingGroupView.h"
#include "views/NewGroupView.h"
#include "views/ViewStyle.h"

#include <QEvent>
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
    connect(&state, &PanelState::willChange, this, later);
    connect(&Store::shared(), &Store::groupsWillChange, this, later);
    connect(&Appearance::shared(), &Appearance::changed, this, &PanelRoot::dress);
    dress();
    redraw();
}

void PanelRoot::dress() {
    QWidget* shownIn = window();
    // Inside a window the root takes the window's colours, so both change together.
    if (shownIn != this)
        setPalette(QPalette());
    shownIn->setPalette(ViewStyle::palette(Appearance::shared().scheme()));
}

bool PanelRoot::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        dress();
    return handled;
}

void PanelRoot::showView(QWidget* view) {
    if (current == view)
        return;
    if (current) {
        layout()->removeWidget(current);
        current->hide();
        // The group view waits for the next group; the others are made afresh each time.
        if (current.data() != groupView.data())
            current->deleteLater();
    }
    current = view;
    layout()->addWidget(view);
    view->show();
}

void PanelRoot::redraw() {
    const PanelState::Mode mode = state.mode();
    if (mode.kind == PanelState::Mode::Kind::New) {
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
        // A tile being dragged must outlive its drag: another group then gets a view of its own.
        if (groupView && (groupView->group().id == group->id || !AppCell::dragRunning())) {
            groupView->setGroup(*group);
        } else {
            if (groupView && groupView.data() != current.data())
                groupView->deleteLater();
            groupView = new GroupView(*group, state, this);
        }
        showView(groupView);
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
