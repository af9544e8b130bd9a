#include "views/PanelRoot.h"

#include "panel/PanelState.h"
#include "store/Store.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

PanelRoot::PanelRoot(PanelState& panelState, bool isSnapshot, QWidget* parent)
    : QWidget(parent), state(panelState), snapshot(isSnapshot), title(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(title);
    QFont font = title->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    setAutoFillBackground(snapshot);
    // Announcements come just before their change: redraw once it has taken effect.
    const auto later = [this] { QTimer::singleShot(0, this, [this] { redraw(); }); };
    connect(&state, &PanelState::willChange, this, later);
    connect(&Store::shared(), &Store::groupsWillChange, this, later);
    redraw();
}

void PanelRoot::redraw() {
    const PanelState::Mode& mode = state.mode();
    if (mode.kind == PanelState::Mode::Kind::New) {
        title->setText(QStringLiteral("New Group"));
        return;
    }
    const auto group = Store::shared().group(mode.id);
    title->setText(group ? group->name : QStringLiteral("This group is gone"));
}
