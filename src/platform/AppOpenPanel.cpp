#include "platform/AppOpenPanel.h"

#include "platform/Apps.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kAppSuffix = QStringLiteral(".app");

QStringList quotedWhenSeveral(const QStringList& names) {
    if (names.size() < 2)
        return names;
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return quoted;
}

} // namespace

AppOpenPanel::AppOpenPanel(const QString& startFolder) {
    // Qt's own dialog, the same on every desktop, with its widgets to adjust.
    setOption(QFileDialog::DontUseNativeDialog);
    // The path of what the user saw is what gets chosen, as with a link to a bundle.
    setOption(QFileDialog::DontResolveSymlinks);
    setFileMode(QFileDialog::ExistingFiles);
    // Name filters hide files only; folders, bundles among them, stay listed beside the desktop
    // entries.
    setNameFilters(Apps::openDialogNameFilters());
    setDirectory(QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());

    // Opening an item (double click, Return in the list) would enter a bundle as the folder it
    // is: the dialog's own handler is replaced by one that chooses bundles.
    const QList<QAbstractItemView*> views = {
        findChild<QAbstractItemView*>(QStringLiteral("listView")),
        findChild<QAbstractItemView*>(QStringLiteral("treeView"))};
    for (QAbstractItemView* view : views) {
        if (!view)
            continue;
        disconnect(view, &QAbstractItemView::activated, this, nullptr);
        connect(view, &QAbstractItemView::activated, this, &AppOpenPanel::openItem);
    }
    // The dialog leaves folders out of the file name field and names its button "Open" for
    // them; bundles are files here. These run after the dialog's own handlers.
    if (const QAbstractItemView* list = views.first()) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &AppOpenPanel::showSelectionAsName);
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &AppOpenPanel::labelAcceptButton);
    }
    if (const QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, &AppOpenPanel::labelAcceptButton);
    connect(this, &QFileDialog::directoryEntered, this, &AppOpenPanel::labelAcceptButton);
}

void AppOpenPanel::setPrompt(const QString& text) {
    prompt = text;
    setLabelText(QFileDialog::Accept, text);
}

bool AppOpenPanel::isAppBundle(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.fileName().endsWith(kAppSuffix, Qt::CaseInsensitive) &&
           info.fileName().size() > kAppSuffix.size();
}

std::optional<QString> AppOpenPanel::appPath(const QString& path) {
    if (isAppBundle(path))
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return std::nullopt;
    // A desktop entry, with any link resolved, as the groups file keeps it.
    const std::optional<App> app = Apps::recognise(path);
    if (app && app->kind == App::Kind::DesktopEntry)
        return app->path;
    return std::nullopt;
}

bool AppOpenPanel::isApp(const QString& path) {
    return appPath(path).has_value();
}

void AppOpenPanel::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    QStringList apps;
    bool otherFile = false;
    bool folderOrMissing = false;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (const std::optional<QString> app = appPath(file))
            apps.append(*app);
        else if (info.exists() && !info.isDir())
            otherFile = true;
        else
            folderOrMissing = true;
    }
    if (!otherFile && !folderOrMissing) {
        chosenPaths = apps;
        QDialog::accept();
        return;
    }
    // A single folder is entered and a missing name is reported, as the dialog does itself;
    // a file that is no application is never chosen.
    if (apps.isEmpty() && !otherFile) {
        QFileDialog::accept();
        // Entering a folder leaves the name's completions open, empty, over the dialog.
        const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (isVisible() && name && name->completer())
            name->completer()->popup()->hide();
        return;
    }
    QApplication::beep();
}

void AppOpenPanel::openItem(const QModelIndex& index) {
    const QString path = index.data(QFileSystemModel::FilePathRole).toString();
    if (isApp(path)) {
        accept();
        return;
    }
    if (path.isEmpty() || QFileInfo(path).isDir()) {
        // An empty path is the list of drives ("Computer").
        setDirectory(path);
        Q_EMIT directoryEntered(path);
        return;
    }
    accept();
}

void AppOpenPanel::showSelectionAsName() {
    QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    // While the user types, the typed text is what counts (the dialog selects to match it).
    if (!name || !list || name->hasFocus() || !name->isVisible())
        return;
    QStringList names;
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        if (isApp(row.data(QFileSystemModel::FilePathRole).toString()))
            names.append(row.data().toString());
    }
    if (!names.isEmpty())
        name->setText(quotedWhenSeveral(names).join(QLatin1Char(' ')));
}

void AppOpenPanel::labelAcceptButton() {
    const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!button)
        return;
    const QStringList files = selectedFiles();
    const bool allApps =
        !files.isEmpty() && std::all_of(files.begin(), files.end(), &AppOpenPanel::isApp);
    if (allApps && !prompt.isEmpty()) {
        button->setText(prompt);
        button->setEnabled(true);
    }
}
