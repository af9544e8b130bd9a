#include "views/GroupView.h"

#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "store/Store.h"
#include "views/AddCell.h"
#include "views/AppCell.h"
#include "views/AppFilter.h"
#include "views/ElidedLabel.h"
#include "views/GridNavigation.h"
#include "views/ScrollGrid.h"
#include "views/SymbolButton.h"
#include "views/ViewStyle.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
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
const QString kNoMatch = QStringLiteral("No app matches");

// Text typed to filter: printable characters without a command modifier.
bool isTyping(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

bool isMenuKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Menu ||
           (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier));
}

bool isActivateKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

void markCurrent(QWidget* cell, bool on) {
    if (auto* app = qobject_cast<AppCell*>(cell))
        app->setKeyCurrent(on);
    else if (auto* adder = qobject_cast<AddCell*>(cell))
        adder->setKeyCurrent(on);
}

} // namespace

size_t qHash(const GroupView::Tile& tile, size_t seed) {
    // Covers the same two fields as the defaulted ==, so equal tiles hash alike.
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
    // Over the grid, which keeps its unfiltered height while filtering.
    noMatch = ViewStyle::label(kNoMatch, 11, QFont::Normal, ViewStyle::Tone::Secondary, grid);
    noMatch->setAlignment(Qt::AlignCenter);
    noMatch->hide();
    addCell = new AddCell(
        QStringLiteral("Add Apps"), QStringLiteral("plus"), QStringLiteral("Choose apps to add"),
        [this] { PanelController::shared().chooseApps(shown.id); }, grid);
    fromDockCell = new AddCell(
        QStringLiteral("From Dock"), QStringLiteral("dock.rectangle"),
        QStringLiteral("Add apps that are in your Dock"),
        [this] { state.setMode(PanelState::Mode::fromDock(shown.id)); }, grid);
    addCell->installEventFilter(this);
    fromDockCell->installEventFilter(this);
    updateGrid();
}

QWidget* GroupView::makeHeader() {
    header = new QWidget(this);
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

    // Appears with the first character typed over the tiles.
    search = new QLineEdit(row);
    search->setFont(ViewStyle::font(12));
    search->setFixedHeight(22);
    search->setPlaceholderText(QStringLiteral("Filter"));
    search->setAccessibleName(QStringLiteral("Filter apps"));
    search->installEventFilter(this);
    search->hide();
    connect(search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            clearFilter(true);
        else
            applyFilter(0);
    });

    line->addWidget(nameLabel, 0);
    line->addWidget(renameButton);
    line->addWidget(search, 1);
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
    // The 2 stands for the Add Apps and From Dock tiles. An empty group gets 3 columns, 2 apps get
    // 4, and 3 or more get 5.
    return int(std::clamp<qsizetype>(appCount + 2, 3, 5));
}

int GroupView::widthFor(int columnCount) {
    // For 3 columns: 78 * 3 + 4 * 2 + 28 = 270; for 5: 390 + 16 + 28 = 434.
    return tileWidth * columnCount + tileGap * (columnCount - 1) + 2 * padding;
}

QList<QList<GroupView::Tile>> GroupView::rows() const {
    QList<Tile> tiles;
    for (const QString& path : shown.apps)
        tiles.append({Tile::Kind::App, path});
    tiles.append({Tile::Kind::Add, {}});
    tiles.append({Tile::Kind::FromDock, {}});
    // With 4 apps there are 6 tiles in 5 columns, so From Dock stands alone in a second row.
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
    cell->installEventFilter(this);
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
    // The keyboard stays at its place in the grid: a removed tile's place goes to the tile that
    // takes it.
    const qsizetype keyIndex =
        current && (current->hasFocus() || filtering()) ? visibleCells.indexOf(current.data()) : -1;
    const bool focusInGrid = current && current->hasFocus();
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
    if (filtering()) {
        applyFilter(std::max<qsizetype>(keyIndex, 0));
    } else {
        visibleCells = gridCells;
        layRows(gridCells);
        // The grid takes its new height now: laid out first in the old height, every row would
        // shift for a moment and the whole grid repaint. Refilled rows do not tell the grid's
        // layout, which would answer with the height it measured while they were empty.
        grid->layout()->invalidate();
        grid->setFixedHeight(grid->layout()->totalSizeHint().height());
        if (keyIndex >= 0 && focusInGrid)
            setCurrent(visibleCells[std::min(keyIndex, visibleCells.size() - 1)], true);
    }
    scroller->updateGeometry();
    const int width = widthFor(columns(shown.apps.size()));
    setFixedWidth(width);
    hint->setVisible(shown.apps.isEmpty());
    // The hint wraps within the view's width and is as tall as its lines.
    hint->setFixedHeight(hint->heightForWidth(width - 2 * padding));
    updateGeometry();
}

void GroupView::layRows(const QList<QWidget*>& laid) {
    // Only rows whose tiles changed are laid out again (adding an app to a long group touches
    // the last row or two). Those are emptied first, so no tile is in two rows at once.
    const int perRow = columns(shown.apps.size());
    const qsizetype rowCount = (laid.size() + perRow - 1) / perRow;
    const auto wanted = [&](qsizetype row) { return laid.mid(row * perRow, perRow); };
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
        search->clear();
        search->hide();
        noMatch->hide();
        current = nullptr;
        qDeleteAll(std::exchange(appCells, {}));
        // Its grid shows from the top, wherever the last group's was scrolled to.
        scroller->verticalScrollBar()->setValue(0);
    }
    if (otherGroup || appsChanged || rebuildWaiting) {
        updateGrid();
        // Another group starts with the keyboard on its first tile, as a panel just opened.
        if (otherGroup) {
            firstFocusWaiting = true;
            focusFirstWhenActive();
        }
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
    // A panel shown again shows every tile.
    if (filtering() && !event->spontaneous())
        clearFilter(false);
    AppDropView::hideEvent(event);
}

void GroupView::showEvent(QShowEvent* event) {
    AppDropView::showEvent(event);
    // The keyboard starts on the first tile once the panel is up and has the keyboard: a focus
    // given before that would lose to the one the window had when it was last shown.
    firstFocusWaiting = true;
    QTimer::singleShot(0, this, &GroupView::focusFirstWhenActive);
}

bool GroupView::event(QEvent* event) {
    // After the window has given the focus back to its last focused widget.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &GroupView::focusFirstWhenActive);
    return AppDropView::event(event);
}

void GroupView::focusFirstWhenActive() {
    if (!firstFocusWaiting || !isVisible() || !isActiveWindow())
        return;
    firstFocusWaiting = false;
    if (!isEditing && !filtering() && !visibleCells.isEmpty())
        setCurrent(visibleCells.first(), true);
}

bool GroupView::filtering() const {
    return !search->isHidden();
}

void GroupView::typeFilter(const QString& text) {
    if (isEditing)
        return;
    if (!filtering()) {
        search->clear();
        search->show();
    }
    search->setFocus(Qt::OtherFocusReason);
    search->end(false);
    search->insert(text);
    if (search->text().isEmpty())
        clearFilter(true);
    else
        applyFilter(0);
}

void GroupView::clearFilter(bool focusFirst) {
    const bool was = filtering();
    search->clear();
    search->hide();
    noMatch->hide();
    if (current)
        markCurrent(current, false);
    if (was) {
        for (QWidget* cell : std::as_const(gridCells))
            cell->show();
        visibleCells = gridCells;
        layRows(gridCells);
        grid->setFixedHeight(fullGridHeight());
        scroller->updateGeometry();
    }
    if (focusFirst && !visibleCells.isEmpty())
        setCurrent(visibleCells.first(), true);
}

int GroupView::fullGridHeight() const {
    // As the grid's layout measures every tile in its rows: row heights and the gaps between.
    const int perRow = columns(shown.apps.size());
    const qsizetype rowCount = (gridCells.size() + perRow - 1) / perRow;
    int tileHeight = 0;
    for (QWidget* cell : gridCells)
        tileHeight = std::max(tileHeight, cell->sizeHint().height());
    return int(rowCount) * tileHeight + int(std::max<qsizetype>(rowCount - 1, 0)) * rowGap;
}

void GroupView::applyFilter(qsizetype keepIndex) {
    QStringList names;
    names.reserve(appCells.size());
    for (AppCell* cell : std::as_const(appCells))
        names.append(cell->name());
    QList<QWidget*> matches;
    for (const qsizetype index : AppFilter::rank(names, search->text()))
        matches.append(appCells[index]);
    if (current)
        markCurrent(current, false);
    for (QWidget* cell : std::as_const(gridCells))
        cell->setVisible(matches.contains(cell));
    visibleCells = matches;
    layRows(matches);
    // The panel keeps the size it had with every tile.
    grid->setFixedHeight(fullGridHeight());
    scroller->updateGeometry();
    noMatch->setGeometry(0, 0, widthFor(columns(shown.apps.size())) - 2 * padding,
                         fullGridHeight());
    noMatch->setVisible(matches.isEmpty());
    current = nullptr;
    if (!matches.isEmpty())
        setCurrent(matches[std::min(keepIndex, matches.size() - 1)], false);
}

void GroupView::setCurrent(QWidget* cell, bool giveFocus) {
    if (current && current != cell)
        markCurrent(current, false);
    current = cell;
    if (!cell)
        return;
    // While filtering the field keeps the keyboard and the tile is only marked.
    if (!giveFocus && filtering())
        markCurrent(cell, true);
    else
        cell->setFocus(Qt::OtherFocusReason);
}

void GroupView::activate(QWidget* cell) {
    if (auto* app = qobject_cast<AppCell*>(cell))
        app->launch();
    else if (auto* adder = qobject_cast<AddCell*>(cell))
        adder->click();
}

bool GroupView::cellKey(QWidget* cell, QKeyEvent* key) {
    const qsizetype index = visibleCells.indexOf(cell);
    if (index < 0)
        return false;
    if (const std::optional<int> target = GridNavigation::move(
            int(index), int(visibleCells.size()), columns(shown.apps.size()), key->key())) {
        setCurrent(visibleCells[*target], true);
        return true;
    }
    if (isActivateKey(key) || key->key() == Qt::Key_Space) {
        activate(cell);
        return true;
    }
    if (isMenuKey(key)) {
        if (auto* app = qobject_cast<AppCell*>(cell))
            app->popupContextMenu();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        if (auto* app = qobject_cast<AppCell*>(cell))
            app->remove();
        return true;
    }
    if (isTyping(key) && !isEditing) {
        typeFilter(key->text());
        return true;
    }
    return false;
}

bool GroupView::filterKey(QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) {
        clearFilter(true);
        return true;
    }
    if (isActivateKey(key)) {
        if (current)
            activate(current);
        return true;
    }
    if (isMenuKey(key)) {
        if (auto* app = qobject_cast<AppCell*>(current.data()))
            app->popupContextMenu();
        return true;
    }
    const qsizetype index = current ? visibleCells.indexOf(current.data()) : -1;
    if (const std::optional<int> target =
            GridNavigation::move(int(std::max<qsizetype>(index, 0)), int(visibleCells.size()),
                                 columns(shown.apps.size()), key->key())) {
        setCurrent(visibleCells[*target], false);
        return true;
    }
    // Up and Down over no match at all, Home and End: nothing for the field to do either.
    return key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Home ||
           key->key() == Qt::Key_End;
}

void GroupView::keyPressEvent(QKeyEvent* event) {
    // Keys the header's controls leave: typing starts the filter, arrows go to the grid.
    if (isTyping(event) && event->key() != Qt::Key_Space && !isEditing) {
        typeFilter(event->text());
        return;
    }
    if (GridNavigation::isMove(event->key()) && !visibleCells.isEmpty()) {
        setCurrent(current && visibleCells.contains(current.data()) ? current.data()
                                                                    : visibleCells.first(),
                   true);
        return;
    }
    AppDropView::keyPressEvent(event);
}

bool GroupView::focusNextPrevChild(bool next) {
    QList<QWidget*> stops;
    for (QWidget* widget : header->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            stops.append(widget);
    }
    std::stable_sort(stops.begin(), stops.end(), [this](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(this, QPoint());
        const QPoint pb = b->mapTo(this, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QWidget* gridStop = current && visibleCells.contains(current.data()) ? current.data()
                        : visibleCells.isEmpty()                         ? nullptr
                                                                         : visibleCells.first();
    if (gridStop)
        stops.append(gridStop);
    if (stops.isEmpty())
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (focused && gridCells.contains(focused))
        focused = gridStop;
    const qsizetype at = stops.indexOf(focused);
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (stops[to] == gridStop)
        current = gridStop;
    return true;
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
    // Each edit starts from the name in shown, so a draft left by Escape is not seen again.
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
    // A draft that cleans to the present name closes the field without a call to the store.
    if (Store::cleanName(field->text()) == shown.name) {
        showEditing(false);
        return;
    }
    try {
        Store::shared().rename(shown.id, field->text());
    } catch (const std::exception& failure) {
        // The field stays open with the draft in it, so the user can change the name and try
        // again.
        setError(QString::fromUtf8(failure.what()));
        return;
    }
    showEditing(false);
    setError(std::nullopt);
}

bool GroupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search && event->type() == QEvent::KeyPress)
        return filterKey(static_cast<QKeyEvent*>(event));
    if (auto* cell = qobject_cast<QWidget*>(watched); cell && gridCells.contains(cell)) {
        if (event->type() == QEvent::KeyPress)
            return cellKey(cell, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn && current != cell) {
            if (current)
                markCurrent(current, false);
            current = cell;
        }
        return false;
    }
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
    // No tile is added here; the grid follows when setGroup delivers the group with its new apps.
    Store::shared().add(paths, shown.id);
}
