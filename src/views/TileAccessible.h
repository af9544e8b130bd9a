#pragma once

#include <QAccessibleWidget>

// What assistive technology is told about the panel's own tiles, which are drawn rather than
// made of Qt's controls: an app tile is a button named after its app, a tile of the From-Dock
// picker a check box named after its app, checked while picked and unavailable for an app the
// group already holds.
class TileAccessible : public QAccessibleWidget {
  public:
    explicit TileAccessible(QWidget* tile);

    // Makes Qt's accessibility use these for the tiles; once is enough, more is harmless.
    static void install();

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

  private:
    bool checkBox() const;
};
