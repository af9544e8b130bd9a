#pragma once

#include <QFileDialog>
#include <QStringList>

// An open panel that treats application bundles (folders named "….app") as the files to choose:
// they are listed and selected like files, and opening one chooses it instead of entering it.
// Other folders are browsed as usual; other files are not shown.
class AppOpenPanel : public QFileDialog {
  public:
    explicit AppOpenPanel(const QString& startFolder);

    // The accept button's title for bundles (the dialog's own says "Open" for folders).
    void setPrompt(const QString& prompt);

    // The chosen bundles' absolute paths, in the order of the selection; set on acceptance.
    QStringList chosen() const { return chosenPaths; }

    void accept() override;

    static bool isAppBundle(const QString& path);

  private:
    void openItem(const QModelIndex& index);
    void showSelectionAsName();
    void labelAcceptButton();

    QString prompt;
    QStringList chosenPaths;
};
