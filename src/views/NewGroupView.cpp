/*
 * Collects a name and a list of apps for a group that does not exist yet, then has the store make
 * it. The gathered paths live in the panel state and not here: a drop adds to them there, and each
 * announced change of the state queues refreshApps, which rebuilds the icons and lets placeIcons
 * lay them out by hand. create reads the field and the state; a refusal or failure ends in the
 * error label, while success empties both and switches the panel to the new group.
 */
#include "views/NewGroupView.h"

#include "panel/PanelController.h"
#include "panel/PanelState.h"
#include "store/Store.h"
#include "views/AppIcon.h"
#include "views/ViewStyle.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padding = 16;
constexpr int iconSide = 24;

// One gathered app's icon in the apps row.
class SmallIcon : public QWidget {
  public:
    SmallIcon(const QString& path, QWidget* parent) : QWidget(parent), icon(path, iconSide) {
        setFixedSize(iconSide, iconSide);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon.draw(painter, QRectF(rect()));
    }

  private:
    AppIcon icon;
};

QPushButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(ViewStyle::font(11));
    // Tab reaches it; a click leaves the focus in the name field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

NewGroupView::NewGroupView(PanelState& panelState, QWidget* parent)
    : AppDropView(parent), state(panelState), field(new QLineEdit(this)),
      errorLabel(ViewStyle::label({}, 11, QFont::Normal, ViewStyle::Tone::Error, this)),
      appsRow(new QHBoxLayout), icons(new QWidget(this)),
      countLabel(ViewStyle::label({}, 11, QFont::Normal, ViewStyle::Tone::Secondary, this)),
      emptyLabel(ViewStyle::label(QStringLiteral("Add apps now or later."), 11, QFont::Normal,
                                  ViewStyle::Tone::Secondary, this)),
      chooseControl(smallButton(QStringLiteral("Choose Apps\u2026"), this)),
      cancelControl(new QPushButton(QStringLiteral("Cancel"), this)),
      createControl(new QPushButton(QStringLiteral("Create Group"), this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(10);
    stack->addWidget(ViewStyle::label(QStringLiteral("New Group"), 15, QFont::DemiBold,
                                      ViewStyle::Tone::Primary, this));

    field->setPlaceholderText(QStringLiteral("Video Tools"));
    // The placeholder is an example, not the field's name.
    field->setAccessibleName(QStringLiteral("Group name"));
    field->setFont(ViewStyle::font(13));
    // Any edit of the name takes the old message away, so an error never stands beside a name it
    // was not about.
    connect(field, &QLineEdit::textChanged, this, [this] { setError(std::nullopt); });
    stack->addWidget(field);
    stack->addWidget(errorLabel);

    auto* appsLine = new QWidget(this);
    appsLine->setFixedHeight(26);
    appsLine->setLayout(appsRow);
    appsRow->setContentsMargins(0, 0, 0, 0);
    appsRow->setSpacing(6);
    appsRow->addWidget(icons);
    appsRow->addWidget(countLabel);
    appsRow->addWidget(emptyLabel);
    appsRow->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    appsRow->addWidget(chooseControl);
    connect(chooseControl, &QPushButton::clicked, this,
            [] { PanelController::shared().chooseAppsForPrefill(); });
    stack->addWidget(appsLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelControl->setFocusPolicy(Qt::TabFocus);
    createControl->setFocusPolicy(Qt::TabFocus);
    ViewStyle::markDefault(createControl);
    buttons->addWidget(cancelControl);
    buttons->addWidget(createControl);
    connect(cancelControl, &QPushButton::clicked, this,
            [] { PanelController::shared().close(false); });
    connect(createControl, &QPushButton::clicked, this, &NewGroupView::create);
    stack->addLayout(buttons);

    // placeIcons works out the row's room from this same 300, so the two must change together.
    setFixedWidth(300);
    // No message is set yet, so setError(std::nullopt) would return early; the label is hidden
    // directly.
    errorLabel->hide();
    // Apps may have been gathered before the form was made, and no change will announce those.
    refreshApps();
    // The gathered apps change in the panel state; the row follows once the change is made.
    connect(&state, &PanelState::willChange, this,
            [this] { QTimer::singleShot(0, this, &NewGroupView::refreshApps); });
}

QString NewGroupView::rowText() const {
    // isVisibleTo asks what would show if the form did, so the answer also holds while the form
    // itself is hidden.
    if (emptyLabel->isVisibleTo(this))
        return emptyLabel->text();
    return countLabel->isVisibleTo(this) ? countLabel->text() : QString();
}

// The icons are remade only when the visible paths differ, the texts every time. Nine apps give
// seven icons and "+2"; with seven or fewer the count is hidden, so its zero or negative number is
// not seen.
void NewGroupView::refreshApps() {
    const QStringList apps = state.prefill();
    const QStringList shown = apps.mid(0, shownIcons);
    if (shown != iconPaths) {
        // Deleted at once and not with deleteLater: placeIcons finds the icons as children of this
        // widget and would still count the old ones.
        qDeleteAll(icons->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        for (const QString& path : shown)
            new SmallIcon(path, icons);
        iconPaths = shown;
    }
    emptyLabel->setVisible(apps.isEmpty());
    countLabel->setVisible(apps.size() > shownIcons);
    countLabel->setText(QStringLiteral("+") + QString::number(apps.size() - shownIcons));
    icons->setVisible(!apps.isEmpty());
    // Comes after the visibility changes, because the room left for the icons depends on whether
    // the count shows.
    placeIcons();
}

void NewGroupView::placeIcons() {
    const QList<QWidget*> shown = icons->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (shown.isEmpty())
        return;
    // Seven icons, the count and "Choose Apps…" are wider than the form: rather than push the
    // button out of the panel, the icons close up and overlap like a fanned stack.
    const int rowWidth = 300 - 2 * padding;
    int others = appsRow->spacing() + 4 + appsRow->spacing() + chooseControl->sizeHint().width();
    if (countLabel->isVisibleTo(this))
        others += appsRow->spacing() + countLabel->sizeHint().width();
    const int count = int(shown.size());
    const int room = rowWidth - others;
    // A button 100 wide and a count 20 wide leave 268 - 142 = 126: seven icons then step by
    // min(30, 102 / 6) = 17 and overlap by 7. Three icons without a count keep the full step of
    // 30. A single icon has no gap to divide by.
    const int step = count == 1 ? 0 : std::min(iconSide + 6, (room - iconSide) / (count - 1));
    for (int index = 0; index < count; ++index) {
        shown[index]->move(index * step, 1);
        // A child added to a parent that is already visible stays hidden until it is shown.
        shown[index]->show();
    }
    // Two taller than an icon, for the one pixel left above and below it.
    icons->setFixedSize(step * (count - 1) + iconSide, iconSide + 2);
}

void NewGroupView::setError(const std::optional<QString>& text) {
    if (message == text)
        return;
    message = text;
    errorLabel->setText(text.value_or(QString()));
    errorLabel->setVisible(text.has_value());
}

void NewGroupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field->clear();
    // Clearing a field that is already empty emits no textChanged, so an old message has to be
    // removed here.
    setError(std::nullopt);
    // Waits until the showing is done; with the field as context, the call is dropped if the field
    // goes first.
    QTimer::singleShot(0, field, [this] { field->setFocus(Qt::OtherFocusReason); });
}

void NewGroupView::keyPressEvent(QKeyEvent* event) {
    // Return creates the group wherever the focus is: the name field passes it on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        create();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewGroupView::create() {
    const QString name = field->text();
    if (const std::optional<QString> refusal = Store::shared().validate(name)) {
        setError(refusal);
        return;
    }
    AppGroup group;
    try {
        // A failure leaves the name and the gathered apps as they are, so the user can try again.
        group = Store::shared().create(name, state.prefill());
    } catch (const std::exception& failure) {
        setError(QString::fromUtf8(failure.what()));
        return;
    }
    // Emptied before the mode changes, so the next new-group form does not start with this group's
    // apps.
    state.setPrefill({});
    field->clear();
    state.setMode(PanelState::Mode::group(group.id));
}

void NewGroupView::appsDropped(const QStringList& paths) {
    // The row is not touched here: the state's announcement brings the refresh.
    state.setPrefill(Store::unique(state.prefill() + paths));
}
