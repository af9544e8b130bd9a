#pragma once

#include "views/AppDropView.h"
#include <QString>

#include <optional>

class PanelState;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The new-group form: a name, the apps gathered for the group so far (dropped on the "+" icon or
// on the form, or chosen), and "Create Group", after which the panel shows the new group.
class NewGroupView : public AppDropView {
    Q_OBJECT

  public:
    // Icons shown in the apps row; more are counted as "+N".
    static constexpr int shownIcons = 7;

    explicit NewGroupView(PanelState& state, QWidget* parent = nullptr);

    void create();

    std::optional<QString> error() const { return message; }
    QLineEdit* nameField() const { return field; }
    QPushButton* createButton() const { return createControl; }
    QPushButton* cancelButton() const { return cancelControl; }
    QPushButton* chooseButton() const { return chooseControl; }
    // What the apps row shows: the paths of its icons and its text ("+5", the hint, or empty).
    QStringList rowIcons() const { return iconPaths; }
    QString rowText() const;

  protected:
    void appsDropped(const QStringList& paths) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setError(const std::optional<QString>& text);
    void refreshApps();
    void placeIcons();

    PanelState& state;
    std::optional<QString> message;
    QLineEdit* field;
    QLabel* errorLabel;
    QHBoxLayout* appsRow;
    QWidget* icons;
    QLabel* countLabel;
    QLabel* emptyLabel;
    QPushButton* chooseControl;
    QPushButton* cancelControl;
    QPushButton* createControl;
    QStringList iconPaths;
};
