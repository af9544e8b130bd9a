#include "views/GroupView.h"

#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "store/Store.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/ElidedLabel.h"
#include "views/ScrollGrid.h"
#include "views/SymbolButton.h"
#include "views/ViewStyle.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int padding = 14;
constexpr int tileWidth = 78;
constexpr int tileGap = 4;
constexpr int rowGap = 6;
constexpr double namePoints = 15;
constexpr double controlPoints = 12;

const QString kHint =
    QStringLiteral("Drop apps on this group's Dock icon or here, or use Add Apps or From Dock.");

} // namespace

size_t qHash(const GroupView::Tile& tile, size_t seed) {
    return qHashMulti(seed, int(tile.kind), tile.path);
}

GroupView::GroupView(const AppGroup& group, PanelState& panelState, QWidget* parent)
    : AppDropView(parent), shown(group), state(panelState), stack(new QVBoxLayout(this)),
      grid(new QWidget(this)),
      hint(ViewStyle::label(kHint, 11, QFont::Normal, ViewStyle::Tone::Secondary, this)) {
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(makeHeader());
    // A grid that grows a row repaints only the new part; tiles that move or change repaint
    // themselves.
    grid->setAttribute(Qt::WA_StaticContents);
    auto* rowsLayout = new QVBoxLayout(grid);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(rowGap);
    // The grid scrolls when the panel has less room than it is tall; the header stays.
    scroller = new ScrollGrid(grid, padding, this, this);
    stack->addWidget(scroller);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    addCell = new AddCell(
        QStringLiteral("Add Apps"), QStringLiteral("plus"), QStringLiteral("Choose apps to add"),
        [this] { PanelController::shared().chooseApps(shown.id); }, grid);
    fromDockCell = new AddCell(
        QStringLiteral("From Dock"), QStringLiteral("dock.rectangle"),
        QStringLiteral("Add apps that are in your Dock"),
        [this] { state.setMode(PanelState::Mode::fromDock(shown.id)); }, grid);
    updateGrid();
}

QWidget* GroupView::makeHeader() {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(4);

    auto* row = new QWidget(header);
    row->setFixedHeight(22);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    nameLabel = new ElidedLabel(shown.name, row);
    nameLabel->setFont(ViewStyle::font(namePoints, QFont::DemiBold));
    nameLabel->installEventFilter(this);
    renameButton = new SymbolButton(QStringLiteral("pencil"), controlPoints, QFont::Normal, {},
                                    QStringLiteral("Rename group"), row);
    connect(renameButton, &QAbstractButton::clicked, this, &GroupView::beginEdit);
    openAllButton = new SymbolButton(QStringLiteral("arrow.up.forward.app"), controlPoints,
                                     QFont::Normal, {}, QStringLiteral("Open All Apps"), row);
    connect(openAllButton, &QAbstractButton::clicked, this,
            [this] { PanelController::shared().openAll(shown); });
    deleteButton = new SymbolButton(QStringLiteral("trash"), controlPoints, QFont::Normal, {},
                                    QStringLiteral("Delete group"), row);
    connect(deleteButton, &QAbstractButton::clicked, this,
            [this] { PanelController::shared().confirmDelete(shown); });

    field = new QLineEdit(row);
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("Group name"));
    field->setAccessibleName(QStringLiteral("Group name"));
    field->setFont(ViewStyle::font(namePoints, QFont::DemiBold));
    QPalette plain = field->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(plain);
    field->installEventFilter(this);
    saveButton = new QPushButton(QStringLiteral("Save"), row);
    saveButton->setFont(ViewStyle::font(11));
    saveButton->setFocusPolicy(Qt::NoFocus);
    connect(saveButton, &QPushButton::clicked, this, &GroupView::commit);

    line->addWidget(nameLabel, 0);
    line->addWidget(renameButton);
    line->addWidget(field, 1);
    line->addWidget(saveButton);
    line->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    line->addWidget(openAllButton);
    line->addWidget(deleteButton);
    column->addWidget(row);

    errorLabel = ViewStyle::label({}, 11, QFont::Normal, ViewStyle::Tone::Error, header);
    column->addWidget(errorLabel);
    showEditing(false);
    setError(std::nullopt);
    return header;
}

int GroupView::columns(qsizetype appCount) {
    return int(std::clamp<qsizetype>(appCount + 2, 3, 5));
}

int GroupView::widthFor(int columnCount) {
    return tileWidth * columnCount + tileGap * (columnCount - 1) + 2 * padding;
}

QList<QList<GroupView::Tile>> GroupView::rows() const {
    QList<Tile> tiles;
    for (const QString& path : shown.apps)
        tiles.append({Tile::Kind::App, path});
    tiles.append({Tile::Kind::Add, {}});
    tiles.append({Tile::Kind::FromDock, {}});
    const int perRow = columns(shown.apps.size());
    QList<QList<Tile>> result;
    for (qsizetype start = 0; start < tiles.size(); start += perRow)
        result.append(tiles.mid(start, perRow));
    return result;
}

QList<QWidget*> GroupView::cells() const {
    return gridCells;
}

AppCell* GroupView::makeCell(const QString& path) {
    auto* cell = new AppCell(path, shown.id, &icons, grid);
    // Shown now rather than when the layout gets round to it: until then the grid's height
    // would leave it out.
    cell->show();
    connect(cell, &AppCell::dragEnded, this, [this] {
        if (rebuildWaiting)
            updateGrid();
    });
    return cell;
}

void GroupView::updateGrid() {
    // A tile being dragged must outlive its drag; the grid catches up when the drag ends.
    if (AppCell::dragRunning()) {
        rebuildWaiting = true;
        return;
    }
    rebuildWaiting = false;
    // Tiles of apps still in the group stay as they are, icon and all; only apps new to the
    // group get one.
    QMultiHash<QString, AppCell*> previous;
    for (AppCell* cell : std::as_const(appCells))
        previous.insert(cell->path(), cell);
    QList<AppCell*> next;
    next.reserve(shown.apps.size());
    for (const QString& path : shown.apps) {
        const auto found = previous.find(path);
        if (found == previous.end()) {
            next.append(makeCell(path));
            continue;
        }
        next.append(found.value());
        previous.erase(found);
    }
    qDeleteAll(previous);
    appCells = std::move(next);
    // The tiles' stacking (and so their order among the grid's children) follows the grid's:
    // the ones from the first out of place on are raised in order.
    qsizetype inOrder = 0;
    for (QObject* child : grid->children()) {
        auto* cell = qobject_cast<AppCell*>(child);
        if (!cell)
            continue;
        if (inOrder == appCells.size() || cell != appCells[inOrder])
            break;
        ++inOrder;
    }
    for (qsizetype index = inOrder; index < appCells.size(); ++index)
        appCells[index]->raise();

    gridCells.clear();
    gridCells.reserve(appCells.size() + 2);
    for (AppCell* cell : std::as_const(appCells))
        gridCells.append(cell);
    gridCells.append(addCell);
    gridCells.append(fromDockCell);
    layRows();
    // The grid takes its new height now: laid out first in the old height, every row would
    // shift for a moment and the whole grid repaint.
    grid->setFixedHeight(grid->layout()->totalSizeHint().height());
    scroller->updateGeometry();
    const int width = widthFor(columns(shown.apps.size()));
    setFixedWidth(width);
    hint->setVisible(shown.apps.isEmpty());
    // The hint wraps within the view's width and is as tall as its lines.
    hint->setFixedHeight(hint->heightForWidth(width - 2 * padding));
    updateGeometry();
}

void GroupView::layRows() {
    // Only rows whose tiles changed are laid out again (adding an app to a long group touches
    // the last row or two). Those are emptied first, so no tile is in two rows at once.
    const int perRow = columns(shown.apps.size());
    const qsizetype rowCount = (gridCells.size() + perRow - 1) / perRow;
    const auto wanted = [&](qsizetype row) { return gridCells.mid(row * perRow, perRow); };
    const auto holds = [](QHBoxLayout* line, const QList<QWidget*>& cells) {
        // The tiles, then the stretch.
        if (line->count() != cells.size() + 1)
            return false;
        for (qsizetype index = 0; index < cells.size(); ++index) {
            if (line->itemAt(int(index))->widget() != cells[index])
                return false;
        }
        return true;
    };
    auto* rowsLayout = static_cast<QVBoxLayout*>(grid->layout());
    while (rowLines.size() > rowCount)
        delete rowLines.takeLast();
    QList<qsizetype> stale;
    for (qsizetype row = 0; row < rowCount; ++row) {
        if (row == rowLines.size()) {
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(tileGap);
            rowsLayout->addLayout(line);
            rowLines.append(line);
        } else if (holds(rowLines[row], wanted(row))) {
            continue;
        }
        while (QLayoutItem* item = rowLines[row]->takeAt(0))
            delete item;
        stale.append(row);
    }
    for (const qsizetype row : std::as_const(stale)) {
        for (QWidget* cell : wanted(row))
            rowLines[row]->addWidget(cell, 0, Qt::AlignVCenter);
        rowLines[row]->addStretch(1);
    }
}

void GroupView::setGroup(const AppGroup& group) {
    const bool otherGroup = group.id != shown.id;
    const bool appsChanged = group.apps != shown.apps;
    shown = group;
    nameLabel->setText(shown.name);
    if (otherGroup) {
        // Another group starts as a view made for it would: not editing, without a message,
        // with tiles of its own.
        field->clear();
        showEditing(false);
        setError(std::nullopt);
        qDeleteAll(std::exchange(appCells, {}));
    }
    if (otherGroup || appsChanged || rebuildWaiting) {
        updateGrid();
        return;
    }
    // The same apps again, as when the panel is presented again: an app deleted or changed on
    // disk since shows so now. New tiles have just read theirs.
    refreshTiles();
}

void GroupView::hideEvent(QHideEvent* event) {
    // A closed panel holds only the icons it showed last; the rest of the cache's memory goes
    // back with the freed memory after a close.
    icons.shrinkTo(IconCache::restingBound);
    AppDropView::hideEvent(event);
}

void GroupView::refreshTiles() {
    for (AppCell* cell : std::as_const(appCells))
        cell->refresh();
}

void GroupView::scrollToCell(QWidget* cell) {
    scroller->reveal(cell);
}

QString GroupView::draft() const {
    return field->text();
}

void GroupView::showEditing(bool on) {
    isEditing = on;
    nameLabel->setVisible(!on);
    renameButton->setVisible(!on);
    openAllButton->setVisible(!on);
    deleteButton->setVisible(!on);
    field->setVisible(on);
    saveButton->setVisible(on);
}

void GroupView::setError(const std::optional<QString>& message) {
    error = message;
    errorLabel->setText(message.value_or(QString()));
    errorLabel->setVisible(message.has_value());
}

void GroupView::beginEdit() {
    field->setText(shown.name);
    setError(std::nullopt);
    showEditing(true);
    // Focus once the field is on screen, so typing goes straight into it.
    QTimer::singleShot(0, field, [this] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

void GroupView::commit() {
    if (Store::cleanName(field->text()) == shown.name) {
        showEditing(false);
        return;
    }
    try {
        Store::shared().rename(shown.id, field->text());
    } catch (const std::exception& failure) {
        setError(QString::fromUtf8(failure.what()));
        return;
    }
    showEditing(false);
    setError(std::nullopt);
}

bool GroupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == nameLabel && event->type() == QEvent::MouseButtonDblClick) {
        beginEdit();
        return true;
    }
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            showEditing(false);
            setError(std::nullopt);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            commit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupView::appsDropped(const QStringList& paths) {
    Store::shared().add(paths, shown.id);
}
