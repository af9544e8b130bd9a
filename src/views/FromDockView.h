#pragma once

#include "dock/DockApp.h"
#include "model/AppGroup.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DockPickCell;
class PanelState;
class QAbstractButton;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class ScrollGrid;

// The From-Dock picker: the apps kept in the Dock as a grid of tiles to pick, and the action
// that puts the picked ones into the group and, if the user wants, takes them out of the Dock.
class FromDockView : public QWidget {
    Q_OBJECT

  public:
    struct Demo {
        QList<DockApp> apps;
        QSet<QString> picked;
    };
    // Program-wide; when set the picker starts from it and never reads the Dock.
    static std::optional<Demo>& demo();

    FromDockView(const AppGroup& group, PanelState& state, double cell, QWidget* parent = nullptr);

    int columns() const;
    QList<QList<DockApp>> rows() const;
    // The content width: columns * cell + (columns - 1) * 2 + 28.
    double width() const;
    // The picked apps' paths in Dock order.
    QStringList chosen() const;
    // Puts the chosen apps into the group, takes them out of the Dock when asked to, and goes
    // back to the group.
    void add();

    const AppGroup& group() const { return target; }
    const QList<DockApp>& apps() const { return dockApps; }
    const QSet<QString>& picked() const { return pickedPaths; }
    const QList<DockPickCell*>& cells() const { return tiles; }
    QAbstractButton* backButton() const { return back; }
    QCheckBox* takeOutBox() const { return takeOut; }
    QPushButton* cancelButton() const { return cancel; }
    QPushButton* actionButton() const { return action; }
    // Nothing while the Dock keeps no apps.
    ScrollGrid* scrollGrid() const { return scroller; }

    // The fitting size: the fixed width and the height the content takes at it.
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    QWidget* makeGrid();
    void toggle(const QString& path);
    void refreshPicks();
    void leave();

    AppGroup target;
    PanelState& state;
    double cell;
    QList<DockApp> dockApps;
    QSet<QString> pickedPaths;

    QVBoxLayout* stack;
    QWidget* body = nullptr;
    ScrollGrid* scroller = nullptr;
    QList<DockPickCell*> tiles;
    QAbstractButton* back;
    QCheckBox* takeOut;
    QPushButton* cancel;
    QPushButton* action;
};
