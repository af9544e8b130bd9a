/*
 * Builds the picker that puts Dock apps into a group. The constructor lays out the parts that
 * stay, while rebuild() makes the part that depends on the Dock's app list and runs again when
 * showEvent() finds that list changed. pickedPaths is the one record of the picks: a tile's click
 * goes to toggle(), and refreshPicks() carries the set over to the tiles and the action button.
 * add() hands the chosen paths to the store, and both it and Cancel end in leave().
 */
#include "views/FromDockView.h"

#include "panel/PanelState.h"
#include "platform/UserDefaults.h"
#include "store/Store.h"
#include "views/DockPickCell.h"
#include "views/GridNavigation.h"
#include "views/ScrollGrid.h"
#include "views/SymbolButton.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kTakeOutKey = QStringLiteral("takeOutOfDock");
constexpr int kPadding = 14;
constexpr int kStackSpacing = 10;
constexpr int kHeaderHeight = 22;
constexpr int kInset = 4;
constexpr int kRowSpacing = 4;
constexpr int kCellSpacing = 2;
constexpr double kMinimumWidth = 300;

// A fresh installation takes the apps out of the Dock.
bool takesOutOfDock() {
    return UserDefaults::boolean(kTakeOutKey).value_or(true);
}

QLabel* line(const QString& text, double points, QWidget* parent) {
    QLabel* label =
        ViewStyle::label(text, points, QFont::Normal, ViewStyle::Tone::Secondary, parent);
    label->setContentsMargins(kInset, 0, kInset, 0);
    label->setWordWrap(true);
    return label;
}

QString actionTitle(qsizetype count) {
    if (count == 0)
        return QStringLiteral("Add");
    if (count == 1)
        return QStringLiteral("Add 1 App");
    return QStringLiteral("Add %1 Apps").arg(count);
}

} // namespace

std::optional<FromDockView::Demo>& FromDockView::demo() {
    static std::optional<Demo> shared;
    return shared;
}

FromDockView::FromDockView(const AppGroup& shownGroup, PanelState& panelState, double cellWidth,
                           QWidget* parent)
    : QWidget(parent), target(shownGroup), state(panelState), cell(cellWidth) {
    // showEvent() tests the demo again, so it must be set before the picker is built and stay set
    // while it is shown; otherwise the Dock's own list replaces the demo apps.
    if (demo()) {
        dockApps = demo()->apps;
        pickedPaths = demo()->picked;
    } else {
        dockApps = Store::shared().dock().pinnedApps();
    }

    stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kStackSpacing);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kInset, 0, kInset, 0);
    headerRow->setSpacing(6);
    back = new SymbolButton(QStringLiteral("chevron.left"), 12, QFont::DemiBold, {},
                            QStringLiteral("Back to ") + target.name, header);
    connect(back, &QAbstractButton::clicked, this, &FromDockView::leave);
    headerRow->addWidget(back, 0, Qt::AlignVCenter);
    headerRow->addWidget(ViewStyle::label(QStringLiteral("Add from Dock"), 15, QFont::DemiBold,
                                          ViewStyle::Tone::Primary, header),
                         0, Qt::AlignVCenter);
    headerRow->addStretch();
    stack->addWidget(header);

    takeOut = new QCheckBox(QStringLiteral("Take them out of the Dock"), this);
    takeOut->setFont(ViewStyle::font(12));
    takeOut->setToolTip(QStringLiteral(
        "The apps leave the Dock and live in this group instead. The Dock blinks once."));
    takeOut->setChecked(takesOutOfDock());
    // Connected after setChecked(), so showing the default does not write it to the settings as if
    // the user had chosen it.
    connect(takeOut, &QCheckBox::toggled, this,
            [](bool on) { UserDefaults::setBoolean(kTakeOutKey, on); });
    auto* takeOutRow = new QHBoxLayout;
    takeOutRow->setContentsMargins(kInset, 0, kInset, 0);
    takeOutRow->addWidget(takeOut);
    takeOutRow->addStretch();
    stack->addLayout(takeOutRow);

    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    action = new QPushButton(this);
    for (QPushButton* button : {cancel, action})
        button->setFont(ViewStyle::font(13));
    ViewStyle::markDefault(action);
    connect(cancel, &QPushButton::clicked, this, &FromDockView::leave);
    connect(action, &QPushButton::clicked, this, &FromDockView::add);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(action);
    stack->addLayout(buttons);

    // The panel is no dialog, so its default button needs a shortcut of its own. A disabled
    // button ignores the click.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, action, &QPushButton::click);
    }

    // Comes last because it inserts into the finished stack and sets the action button's title.
    rebuild();
}

int FromDockView::columns() const {
    // Ten apps give 7 columns, which rows() cuts into 7 and 3. Two apps still count 4 columns, as
    // does an empty Dock, so the divisor-like step in rows() is never zero.
    return int(std::clamp<qsizetype>(dockApps.size(), 4, 7));
}

QList<QList<DockApp>> FromDockView::rows() const {
    QList<QList<DockApp>> cut;
    for (qsizetype start = 0; start < dockApps.size(); start += columns())
        cut.append(dockApps.mid(start, columns()));
    return cut;
}

// Hides QWidget::width(), so a bare width() in this class means the content width, not the
// widget's current one. Seven columns of 70 give 490 + 12 + 28 = 530.
double FromDockView::width() const {
    return columns() * cell + (columns() - 1) * kCellSpacing + 2 * kPadding;
}

QStringList FromDockView::chosen() const {
    QStringList paths;
    // Walking the Dock's list gives Dock order and leaves out picks whose app has since left the
    // Dock. Those stay in pickedPaths and count again if the app comes back.
    for (const DockApp& app : dockApps) {
        if (pickedPaths.contains(app.path))
            paths.append(app.path);
    }
    return paths;
}

void FromDockView::add() {
    const QStringList paths = chosen();
    if (paths.isEmpty())
        return;
    // Read from the saved setting rather than the box; the box's toggled handler keeps the two in
    // step.
    const bool leaveDock = takesOutOfDock();
    // The group gets the apps before the Dock loses them.
    Store::shared().add(paths, target.id);
    if (leaveDock)
        Store::shared().takeOutOfDock(QSet<QString>(paths.begin(), paths.end()));
    leave();
}

QSize FromDockView::sizeHint() const {
    // setFixedWidth() in rebuild() sets the minimum width too, so this is the fixed width even
    // before the view has been laid out.
    const int fixed = minimumWidth();
    const int height = hasHeightForWidth() ? heightForWidth(fixed) : QWidget::sizeHint().height();
    return QSize(fixed, height);
}

void FromDockView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard starts on the first tile.
    QTimer::singleShot(0, this, [this] {
        // Runs on a later turn of the event loop, when the view may be hidden again or its tiles
        // rebuilt, so the first tile is looked up only now.
        if (!tiles.isEmpty() && isVisible())
            tiles.first()->setFocus(Qt::OtherFocusReason);
    });
    if (demo())
        return;
    // The Dock may have changed while the picker was away; the picks stay.
    QList<DockApp> fresh = Store::shared().dock().pinnedApps();
    if (fresh == dockApps)
        return;
    dockApps = std::move(fresh);
    rebuild();
}

void FromDockView::rebuild() {
    // The tiles and the scroller live inside body, so these pointers are dropped before it is
    // deleted. The deletion is immediate, so a rebuild must not be started from within a tile's
    // own event or callback.
    tiles.clear();
    scroller = nullptr;
    delete body;
    body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kStackSpacing);
    if (dockApps.isEmpty()) {
        layout->addWidget(line(QStringLiteral("There are no apps kept in your Dock."), 12, body));
    } else {
        layout->addWidget(
            line(QStringLiteral("Click the apps to put in ") + target.name + QLatin1Char('.'), 11,
                 body));
        // A Dock with more apps than the panel has room for scrolls; the rest stays.
        scroller = new ScrollGrid(makeGrid(), kPadding, this, body);
        layout->addWidget(scroller);
    }
    // Slot 1 lies between the header and the checkbox row. Deleting the old body also removed its
    // layout item, so the place is the same on each rebuild.
    stack->insertWidget(1, body);
    // When showEvent() rebuilds, the view already counts as visible, and a child added then is not
    // shown along with it.
    body->show();
    // Four columns of 60 need only 240 + 6 + 28 = 274, so the minimum of 300 applies.
    setFixedWidth(int(std::ceil(std::max(kMinimumWidth, width()))));
    refreshPicks();
    updateGeometry();
}

QWidget* FromDockView::makeGrid() {
    auto* grid = new QWidget(body);
    auto* layout = new QVBoxLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    for (const QList<DockApp>& row : rows()) {
        auto* tilesRow = new QHBoxLayout;
        tilesRow->setSpacing(kCellSpacing);
        for (const DockApp& app : row) {
            // The callback keeps its own copy of the path, because `app` refers into a temporary
            // list that is gone once the grid is built.
            auto* tile = new DockPickCell(
                app, cell, target.apps.contains(app.path), pickedPaths.contains(app.path),
                [this, path = app.path] { toggle(path); }, grid);
            tile->installEventFilter(this);
            tilesRow->addWidget(tile, 0, Qt::AlignVCenter);
            tiles.append(tile);
        }
        // Keeps a short last row to the left, under the columns above it.
        tilesRow->addStretch();
        layout->addLayout(tilesRow);
    }
    // Its own height whatever room the panel has, so that a short panel scrolls it.
    grid->setFixedHeight(layout->totalSizeHint().height());
    return grid;
}

bool FromDockView::eventFilter(QObject* watched, QEvent* event) {
    // Arrows, Home and End on a tile move over the tiles, before the scrolling grid around them
    // takes the arrows for itself; Space on a tile is the tile's own.
    auto* tile = qobject_cast<DockPickCell*>(watched);
    if (tile && event->type() == QEvent::KeyPress) {
        const qsizetype at = tiles.indexOf(tile);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A tile missing from the list has index -1, which move() would clamp to 0, so the test of
        // `at` is what keeps it from moving the focus. At an edge move() returns the same index,
        // and the key is still consumed.
        if (const std::optional<int> next =
                GridNavigation::move(int(at), int(tiles.size()), columns(), key);
            next && at >= 0) {
            tiles[*next]->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FromDockView::toggle(const QString& path) {
    // remove() reports whether the path was there, so one lookup decides between unpicking and
    // picking.
    if (!pickedPaths.remove(path))
        pickedPaths.insert(path);
    refreshPicks();
}

void FromDockView::refreshPicks() {
    for (DockPickCell* tile : std::as_const(tiles))
        tile->setPicked(pickedPaths.contains(tile->app().path));
    // Counted from chosen(), not pickedPaths, so the button's number matches what add() will put
    // into the group.
    const qsizetype count = chosen().size();
    action->setText(actionTitle(count));
    action->setEnabled(count > 0);
}

void FromDockView::leave() {
    state.setMode(PanelState::Mode::group(target.id));
}
