#pragma once

#include <QFileDialog>
#include <QStringList>

#include <optional>

// An open panel that treats application bundles (folders named "….app") and applications'
// desktop entries as the files to choose: bundles are listed and selected like files, and opening
// one chooses it instead of entering it. Other folders are browsed as usual; files other than
// desktop entries are not shown, and an entry that is no app (Type=Link, Hidden=true) is never
// chosen.
class AppOpenPanel : public QFileDialog {
  public:
    explicit AppOpenPanel(const QString& startFolder);

    // The accept button's title for bundles (the dialog's own says "Open" for folders).
    void setPrompt(const QString& prompt);

    // The chosen apps' absolute paths, in the order of the selection; set on acceptance. A bundle's
    // path is the one the user saw; a desktop entry's has its links resolved (Apps::recognise).
    QStringList chosen() const { return chosenPaths; }

    void accept() override;

    static bool isAppBundle(const QString& path);
    // The path to choose for an app the dialog lists, or nothing for anything else.
    static std::optional<QString> appPath(const QString& path);
    static bool isApp(const QString& path);

  private:
    void openItem(const QModelIndex& index);
    void showSelectionAsName();
    void labelAcceptButton();

    QString prompt;
    QStringList chosenPaths;
};
