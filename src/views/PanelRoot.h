#pragma once

#include <QPointer>
#include <QWidget>

class GroupView;
class PanelState;

// The panel's root view: shows the group, its From-Dock picker, the new-group form or, for a
// group the store no longer holds, the missing-group view, as the panel state and the store say,
// and follows every change of either. In a snapshot it paints the window background behind the
// content; in the panel the panel's own background shows through. It dresses the window it is in
// in the desktop's appearance, light or dark, and again whenever that changes.
class PanelRoot : public QWidget {
    Q_OBJECT

  public:
    PanelRoot(PanelState& state, bool snapshot, QWidget* parent = nullptr);

    // The view shown now.
    QWidget* content() const { return current; }
    // Brings the content up to date at once (changes are otherwise followed once they are made).
    void redraw();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void showView(QWidget* view);
    // Gives the window this root is in (the panel, or the root itself while it has none) the
    // palette of the current appearance; the views inherit it.
    void dress();

    PanelState& state;
    bool snapshot;
    QPointer<QWidget> current;
    // Made once and kept while other views are shown, for every group in turn.
    QPointer<GroupView> groupView;
};
