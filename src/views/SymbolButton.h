#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// A borderless button that shows one system symbol and nothing else: the rename, delete, back
// and remove controls of the panel. Tab stops on it; with the focus its symbol takes the accent
// colour.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

  public:
    // No colours: the secondary colour of the palette the button has when it is drawn.
    SymbolButton(const QString& symbol, double points, QFont::Weight weight,
                 const QList<QColor>& colors, const QString& tooltip, QWidget* parent = nullptr);

    QString symbol() const { return symbolName; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Return runs it too, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString symbolName;
    double points;
    QFont::Weight weight;
    QList<QColor> colors;
};
