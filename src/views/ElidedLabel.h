#pragma once

#include <QWidget>

// One line of plain text that ends in "…" when it does not fit, as long names are shown.
class ElidedLabel : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return fullText; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString fullText;
};
