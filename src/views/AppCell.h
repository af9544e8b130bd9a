#pragma once

#include "views/AppIcon.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class IconCache;
class QMenu;
class QMimeData;
class SymbolButton;

// One app of a group in the panel: its icon and name, launched by a click; a remove button while
// the pointer is over it; a context menu; dragged to reorder, and a place to drop a dragged tile
// in front of.
class AppCell : public QWidget {
    Q_OBJECT

  public:
    static constexpr int tileWidth = 78;
    // What a dragged tile carries: this prefix and the app's path, as plain text.
    static inline const QString payloadPrefix = QStringLiteral("corvella-app:");

    AppCell(const QString& path, const QString& groupID, QWidget* parent = nullptr);
    // Draws its icon from `icons`, which outlives the tile.
    AppCell(const QString& path, const QString& groupID, IconCache* icons,
            QWidget* parent = nullptr);

    QString path() const { return appPath; }
    bool hover() const { return hovered; }
    bool dropBefore() const { return markerShown; }
    // Whether the app is still there to open (Apps::isMissing), as last read.
    bool exists() const { return !missing; }
    // The app's name (Apps::displayName), as last read: a bundle's file name without a final
    // ".app", a desktop entry's localized Name.
    QString name() const { return shownName; }
    QString tooltipText() const;
    double iconOpacity() const { return exists() ? 1.0 : 0.35; }
    // Reads the name and whether the app is missing again; a tile whose look changed repaints.
    void refresh();
    SymbolButton* removeButton() const { return removeControl; }

    // Marks the tile as the keyboard's place while the focus is elsewhere (in the filter field).
    void setKeyCurrent(bool on);
    // The accent ring is drawn: the tile has the focus or is marked as the keyboard's place.
    bool focusRingShown() const;
    // What a click does: opens the app through the panel.
    void launch();
    // What the remove button does.
    void remove();
    // The context menu, opened under the tile's middle (for the Menu key).
    void popupContextMenu();

    // The drag's contents: the payload as plain text, nothing else.
    QMimeData* dragPayload() const;
    // The path a dropped text names, when it is a tile's payload.
    static std::optional<QString> pathFromPayload(const QString& text);
    // The context menu: "Open", "Show in Finder", a divider, "Remove from Group".
    QMenu* makeContextMenu(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // True while a drag started from any tile is running; the grid waits for it to end before
    // it rebuilds.
    static bool dragRunning();

  Q_SIGNALS:
    void dragEnded();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setHover(bool on);
    void showMarker(bool on);
    void openAll();
    void reveal();
    void startDrag();

    QString appPath;
    QString groupID;
    // Read when the tile is made and on refresh(), not on every paint: both touch the disk.
    QString shownName;
    bool missing = false;
    AppIcon icon;
    bool hovered = false;
    bool markerShown = false;
    bool keyCurrent = false;
    QPointer<QWidget> marker;
    SymbolButton* removeControl;
    std::optional<QPoint> pressAt;
};
