#pragma once

#include "dock/DockApp.h"
#include "views/AppIcon.h"

#include <QWidget>

#include <functional>

// One app of the From-Dock picker: the app's icon and name on a rounded tile that a click picks
// or unpicks (Space too, with the focus on it). An app the group already holds is dimmed and cannot
// be picked.
class DockPickCell : public QWidget {
    Q_OBJECT

  public:
    static constexpr double iconSide = 42;
    static constexpr double verticalPadding = 5;
    static constexpr double spacing = 2;
    static constexpr double cornerRadius = 9;
    static constexpr double captionPoints = 10;

    DockPickCell(const DockApp& app, double width, bool inGroup, bool picked,
                 std::function<void()> toggle, QWidget* parent = nullptr);

    const DockApp& app() const { return dockApp; }
    bool inGroup() const { return held; }
    bool picked() const { return isPicked; }
    void setPicked(bool picked);
    bool hovered() const { return hover; }

    // "In group" for an app the group holds, else the app's label.
    QString caption() const;
    // The caption as drawn: one line, cut at the tail to fit the width less 6.
    QString shownCaption() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space picks or unpicks, as a click does; arrows are for the picker around it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRectF iconRect() const;
    QRectF captionRect() const;

    DockApp dockApp;
    double cellWidth;
    bool held;
    bool isPicked;
    bool hover = false;
    std::function<void()> toggle;
    AppIcon icon;
};
