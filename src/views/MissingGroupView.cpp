/*
 * Shows a title and a line of advice in a column of fixed width, with no state or signals of its
 * own.
 */
#include "views/MissingGroupView.h"

#include "views/ViewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

MissingGroupView::MissingGroupView(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(6);
    // Keeps the two labels together at the top if the view gets extra height.
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(ViewStyle::label(QStringLiteral("This group was deleted"), 15, QFont::DemiBold,
                                      ViewStyle::Tone::Primary, this));
    stack->addWidget(ViewStyle::label(QStringLiteral("You can drag its icon out of the Dock."), 12,
                                      QFont::Normal, ViewStyle::Tone::Secondary, this));
    setFixedWidth(260);
}
