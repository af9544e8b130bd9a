/*
 * Shows modal dialogs and turns their outcome into plain values. The choosers give nothing when
 * cancelled and otherwise what was picked, the single-file ones as an absolute path. Alerts give a
 * number that depends on the order of the buttons passed in, so callers must keep that order and
 * their reading of the result in step. Each call blocks in exec() and keeps no state afterwards.
 */
#include "platform/Dialogs.h"

#include "platform/AppOpenPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

namespace {

// The first button's number, as the platform's alerts count them.
constexpr int kFirstButton = 1000;

// The system's red for destructive actions.
const QColor kDestructiveRed(0xff, 0x3b, 0x30);

} // namespace

namespace Dialogs {

std::optional<QStringList> chooseApps(const QString& title, const QString& prompt,
                                      const QString& startFolder) {
    AppOpenPanel panel(startFolder);
    panel.setWindowTitle(title);
    panel.setPrompt(prompt);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    return panel.chosen();
}

std::optional<QString> chooseFile(const QString& title, const QString& startFolder,
                                  const QString& filter) {
    QFileDialog panel(nullptr, title, startFolder, filter);
    // The same panel on every desktop, as the apps' open panel is.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    // The check for an empty selection also keeps constFirst() below valid.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(panel.selectedFiles().constFirst()).absoluteFilePath();
}

std::optional<QString> chooseSaveFile(const QString& title, const QString& suggested,
                                      const QString& filter) {
    QFileDialog panel(nullptr, title, QFileInfo(suggested).absolutePath(), filter);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    panel.setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without an extension: with "groups.json" suggested, typing "work"
    // gives "work.json".
    panel.setDefaultSuffix(QFileInfo(suggested).suffix());
    panel.selectFile(QFileInfo(suggested).fileName());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(panel.selectedFiles().constFirst()).absoluteFilePath();
}

void showNotice(const QString& text) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Returns 1000 plus the position of the clicked button: for "Delete", "Cancel" that is 1000 or
// 1001. An empty list gets an OK button, which answers 1000.
int runAlert(const QString& message, const QString& informative, const QStringList& buttons,
             bool firstIsDestructive) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informative);
    QList<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The roles only place the buttons; the answer comes from their order here.
        const bool last = i == buttons.size() - 1;
        // The first button is tested before the last, so a lone button accepts.
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
                                             : last ? QMessageBox::RejectRole
                                                    : QMessageBox::ActionRole;
        added.append(box.addButton(buttons.at(i), role));
    }
    // first() and last() below need at least one button.
    if (added.isEmpty())
        added.append(box.addButton(QMessageBox::Ok));
    auto* first = qobject_cast<QPushButton*>(added.first());
    box.setDefaultButton(first);
    // Escape or closing the window counts as the last button, so callers should put the harmless
    // choice there.
    box.setEscapeButton(added.last());
    if (firstIsDestructive && first) {
        QPalette palette = first->palette();
        palette.setColor(QPalette::ButtonText, kDestructiveRed);
        first->setPalette(palette);
    }
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    // Without a known clicked button indexOf gives -1, and the answer is again the last button:
    // 1002 of three.
    return kFirstButton + int(index < 0 ? added.size() - 1 : index);
}

void showError(const QString& text) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void beep() {
    QApplication::beep();
}

} // namespace Dialogs
