#pragma once

#include <QWidget>

// Shown for a group the store no longer holds (its launcher stayed in the Dock): it explains
// and offers nothing to click.
class MissingGroupView : public QWidget {
  public:
    explicit MissingGroupView(QWidget* parent = nullptr);
};
