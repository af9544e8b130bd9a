#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

// A tile that adds apps ("Add Apps", "From Dock"): a dashed outline around a symbol, a title
// under it, brighter while the pointer is over it. A click anywhere on the tile runs its action.
class AddCell : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int tileWidth = 78;

    AddCell(const QString& title, const QString& symbol, const QString& help,
            std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString symbol() const { return symbolName; }
    bool hover() const { return hovered; }
    // The dashed outline's opacity as drawn.
    double outlineOpacity() const { return hovered ? 0.9 : 0.5; }

    // Marks the tile as the keyboard's place while the focus is elsewhere (in the filter field).
    void setKeyCurrent(bool on);
    // The accent ring is drawn: the tile has the focus or is marked as the keyboard's place.
    bool focusRingShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbolName;
    bool hovered = false;
    bool keyCurrent = false;
};
