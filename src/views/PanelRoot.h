#pragma once

#include <QWidget>

class PanelState;
class QLabel;

// The panel's root view: chooses what the panel shows from the panel state and the store, and
// redraws whenever either changes.
class PanelRoot : public QWidget {
  public:
    PanelRoot(PanelState& state, bool snapshot, QWidget* parent = nullptr);

  private:
    void redraw();

    PanelState& state;
    bool snapshot;
    QLabel* title;
};
