#pragma once

#include <QWidget>

// The floating panel's window: frameless, above normal windows, without a taskbar entry, never
// moved by the window manager (its frame is exactly what placement computed), with a rounded
// translucent background. It takes the keyboard for the fields of its views.
class CVPanel : public QWidget {
  public:
    static constexpr int cornerRadius = 16;

    CVPanel();

    // The panel shows this widget, filling the whole panel; the panel owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return root; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* root = nullptr;
};
