#pragma once

#include "model/AppGroup.h"

#include "views/AppDropView.h"
#include "views/IconCache.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class AddCell;
class AppCell;
class ElidedLabel;
class PanelState;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ScrollGrid;
class SymbolButton;

// What the panel shows for one group: its name with rename and delete controls, its apps as a
// grid of tiles followed by "Add Apps" and "From Dock", and a hint while it is empty. Files
// dropped anywhere on it join the group.
class GroupView : public AppDropView {
    Q_OBJECT

  public:
    // What one cell of the grid shows.
    struct Tile {
        enum class Kind { App, Add, FromDock };
        Kind kind;
        QString path; // for App only

        friend bool operator==(const Tile&, const Tile&) = default;
    };

    GroupView(const AppGroup& group, PanelState& state, QWidget* parent = nullptr);

    const AppGroup& group() const { return shown; }
    // Takes the group as the store now holds it; the view's own state stays. Tiles of apps that
    // stay keep their widgets. Another group's record makes the view as new for that group. The
    // same apps again (the panel presented again) read each tile's name and missing state anew.
    void setGroup(const AppGroup& group);
    // Reads every tile's name and missing state again; tiles whose look changed repaint.
    void refreshTiles();

    static int columns(qsizetype appCount);
    static int widthFor(int columns);
    QList<QList<Tile>> rows() const;

    void beginEdit();
    void commit();

    bool editing() const { return isEditing; }
    QString draft() const;
    std::optional<QString> nameError() const { return error; }
    QLineEdit* nameField() const { return field; }
    // The cell widgets in grid order, rows first.
    QList<QWidget*> cells() const;
    // The cells the grid shows now, in order: all of them, or while filtering the matches.
    QList<QWidget*> shownCells() const { return visibleCells; }
    // The tile the keyboard is on: the focused one, or while filtering the marked match.
    QWidget* currentCell() const { return current; }

    // Type to filter: the field in the header holds the text; only matching app tiles stay.
    bool filtering() const;
    QLineEdit* filterField() const { return search; }
    // The hint shown while no app matches the filter.
    QLabel* noMatchLabel() const { return noMatch; }
    // Starts (or extends) the filter with the typed text; the first match becomes current.
    void typeFilter(const QString& text);
    // Ends the filter and shows every tile; the focus goes to the first one when asked.
    void clearFilter(bool focusFirst);
    // Scrolls the grid as little as needed to show the cell whole (a cell taking the keyboard
    // focus is shown so by the grid itself).
    void scrollToCell(QWidget* cell);
    ScrollGrid* scrollGrid() const { return scroller; }

  protected:
    void appsDropped(const QStringList& paths) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab goes round the header's controls and the grid, which is one stop.
    bool focusNextPrevChild(bool next) override;

  private:
    QWidget* makeHeader();
    void updateGrid();
    AppCell* makeCell(const QString& path);
    void layRows(const QList<QWidget*>& laid);
    void applyFilter(qsizetype keepIndex);
    int fullGridHeight() const;
    void setCurrent(QWidget* cell, bool giveFocus);
    void focusFirstWhenActive();
    void activate(QWidget* cell);
    // Handles a key typed on a tile or in the filter field; true when it was taken.
    bool cellKey(QWidget* cell, QKeyEvent* key);
    bool filterKey(QKeyEvent* key);
    void showEditing(bool on);
    void setError(const std::optional<QString>& message);

    AppGroup shown;
    PanelState& state;
    bool isEditing = false;
    std::optional<QString> error;
    bool rebuildWaiting = false;
    // Shown, and the keyboard is to start on the first tile once the window has it.
    bool firstFocusWaiting = false;

    QVBoxLayout* stack;
    QWidget* header;
    ElidedLabel* nameLabel;
    SymbolButton* renameButton;
    SymbolButton* openAllButton;
    SymbolButton* deleteButton;
    QLineEdit* field;
    QPushButton* saveButton;
    QLabel* errorLabel;
    QWidget* grid;
    ScrollGrid* scroller;
    QLabel* hint;
    QLineEdit* search;
    QLabel* noMatch;
    QList<QWidget*> visibleCells;
    QPointer<QWidget> current;
    AddCell* addCell;
    AddCell* fromDockCell;
    // The app tiles in the group's order.
    QList<AppCell*> appCells;
    QList<QWidget*> gridCells;
    // One line of tiles per row, in the grid's column.
    QList<QHBoxLayout*> rowLines;
    // Kept across groups: a group shown again draws its icons without reading them.
    IconCache icons;
};

size_t qHash(const GroupView::Tile& tile, size_t seed = 0);
