/*
 * Turns groups into backup bytes and back, and words the messages about both directions. Reading
 * goes from read, which vets the file itself, to decode, which vets the content and returns either
 * the complete list or throws, so a caller never gets part of a file. write goes through encode
 * and reports trouble as a returned line, whereas read and decode throw only the reason, which
 * importFailure can wrap in a sentence. Nothing here changes the groups; the outcome of an import
 * comes in as a Report and is only put into words.
 */
#include "model/GroupsBackup.h"

#include "model/CVError.h"
#include "model/GroupNames.h"
#include "model/Paths.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "0 apps".
QString plural(qsizetype count, const QString& one, const QString& many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// Checks the text alone: whether the path exists or names an app bundle is not looked at.
bool isAbsolutePath(const QString& path) {
    return path.startsWith(QLatin1Char('/')) && !GroupNames::hasForbiddenCharacter(path);
}

} // namespace

namespace GroupsBackup {

// index counts from 0. The test is for a null name, not an empty one: the default argument leaves
// the quotes out, while an empty but non-null name is still quoted.
QString groupLabel(qsizetype index, const QString& name) {
    QString label = QStringLiteral("group ") + QString::number(index + 1);
    if (!name.isNull())
        label += QStringLiteral(" “%1”").arg(name);
    return label;
}

// The id is not written, so a backup identifies its groups by name and apps only.
QByteArray encode(const QList<AppGroup>& groups) {
    QJsonArray list;
    for (const AppGroup& group : groups) {
        list.append(QJsonObject{{QStringLiteral("name"), group.name},
                                {QStringLiteral("apps"), QJsonArray::fromStringList(group.apps)}});
    }
    const QJsonObject top{{QStringLiteral("format"), format},
                          {QStringLiteral("version"), version},
                          {QStringLiteral("groups"), list}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

QList<Group> decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw CVError(QStringLiteral("it isn't JSON (%1 at byte %2)")
                          .arg(error.errorString())
                          .arg(error.offset));
    const QJsonObject top = document.object();
    // The format is tested before the version, so some other JSON file is called no backup rather
    // than one of a wrong version.
    if (!document.isObject() || top.value(QStringLiteral("format")) != format)
        throw CVError(QStringLiteral("it isn't a backup of Corvella's groups"));
    const QJsonValue written = top.value(QStringLiteral("version"));
    // A version of 2 gets the "newer" message; 0, a missing member or the text "1" gets the one
    // below.
    if (written != version) {
        // A later version may mean something else by the same members: never half-read it.
        if (written.isDouble() && written.toDouble() > version)
            throw CVError(QStringLiteral("it was written by a newer Corvella (version %1)")
                              .arg(written.toDouble()));
        throw CVError(QStringLiteral("its “version” isn't %1").arg(version));
    }
    const QJsonValue listed = top.value(QStringLiteral("groups"));
    if (!listed.isArray())
        throw CVError(QStringLiteral("its “groups” isn't a list"));
    const QJsonArray array = listed.toArray();
    // Tested before any group is decoded; exactly 1000 groups still pass.
    if (array.size() > maxGroups)
        throw CVError(QStringLiteral("it holds %1 groups, more than the %2 one import takes")
                          .arg(array.size())
                          .arg(maxGroups));
    QList<Group> groups;
    groups.reserve(array.size());
    for (qsizetype g = 0; g < array.size(); ++g) {
        const QJsonObject object = array[g].toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        // toObject gives an empty object for an entry of another type, so a bare number in the
        // list is also reported as having no name.
        if (!array[g].isObject() || !name.isString())
            throw CVError(groupLabel(g) + QStringLiteral(" has no name"));
        Group group{name.toString(), {}};
        const QJsonValue apps = object.value(QStringLiteral("apps"));
        // The member must be there, but an empty list is accepted and gives a group without apps.
        if (!apps.isArray())
            throw CVError(groupLabel(g, group.name) + QStringLiteral(": its “apps” isn't a list"));
        const QJsonArray appArray = apps.toArray();
        group.apps.reserve(appArray.size());
        // One bad path refuses the whole backup, named by its place counted from 1. Repeated paths
        // are kept as they stand.
        for (qsizetype a = 0; a < appArray.size(); ++a) {
            const QString app = appArray[a].toString();
            // Relative paths would be taken from wherever the import runs: not the same apps.
            if (!appArray[a].isString() || !isAbsolutePath(app))
                throw CVError(groupLabel(g, group.name) +
                              QStringLiteral(": app %1 isn't an absolute path").arg(a + 1));
            group.apps.append(app);
        }
        groups.append(std::move(group));
    }
    return groups;
}

QList<Group> read(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw CVError(QStringLiteral("there is no such file"));
    // Turns away folders and special files such as FIFOs, where opening could block.
    if (!info.isFile())
        throw CVError(QStringLiteral("it isn't a file"));
    if (info.size() > maxBytes)
        throw CVError(QStringLiteral("it is larger than %1 MiB").arg(maxBytes / (1024 * 1024)));
    // The cap is passed on as well, because the file can grow after its size was taken above.
    const std::optional<QByteArray> bytes = FileSystem::readFile(path, maxBytes);
    if (!bytes)
        throw CVError(QStringLiteral("it can't be read"));
    return decode(*bytes);
}

std::optional<QString> write(const QList<AppGroup>& groups, const QString& path) {
    const QString failure = QStringLiteral("Couldn't write “%1”: %2");
    // The groups file read as a backup would be an unreadable groups file, set aside at the next
    // start with every group gone from the menu.
    const QFileInfo target(path);
    const QFileInfo own(Paths::groupsFile());
    // The absolute paths also match when neither file exists yet; the canonical ones catch a
    // symbolic link to the groups file. Canonical paths of missing files are empty and would
    // compare equal, hence both exists tests.
    if (target.absoluteFilePath() == own.absoluteFilePath() ||
        (target.exists() && own.exists() && target.canonicalFilePath() == own.canonicalFilePath()))
        return failure.arg(path, QStringLiteral("that is Corvella's own groups file"));
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or write leaves an earlier backup at this path as it was.
    QSaveFile file(path);
    const QByteArray bytes = encode(groups);
    // Unbuffered, so a short write shows here instead of being committed as a cut-off file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    return failure.arg(path, file.errorString());
}

QString exported(qsizetype groups, const QString& path) {
    return QStringLiteral("Exported %1 to %2")
        .arg(plural(groups, QStringLiteral("group"), QStringLiteral("groups")), path);
}

// Both values go into one arg call, so a "%2" inside the path stays as it is instead of being
// replaced by the reason.
QString importFailure(const QString& path, const QString& reason) {
    return QStringLiteral("Couldn't import “%1”: %2").arg(path, reason);
}

// Three apps in a created group "Work" give "Created Work (3 apps)"; one app appended to it gives
// "Added 1 app to Work".
QString line(const Imported& imported) {
    const QString apps = plural(imported.apps, QStringLiteral("app"), QStringLiteral("apps"));
    switch (imported.outcome) {
    case Imported::Outcome::Created:
        return QStringLiteral("Created %1 (%2)").arg(imported.name, apps);
    case Imported::Outcome::Added:
        return QStringLiteral("Added %1 to %2").arg(apps, imported.name);
    case Imported::Outcome::UpToDate:
        break;
    }
    return imported.name + QStringLiteral(" is up to date");
}

QStringList lines(const Report& report, const QString& path) {
    QStringList shown;
    for (const Imported& imported : report.groups)
        shown.append(line(imported));
    // The groups done before the failure keep their lines above it. A failure on the first group
    // also fills the list, so the "Nothing to import" line appears only when there is neither a
    // result nor a failure.
    if (report.failure)
        shown.append(importFailure(path, *report.failure));
    if (shown.isEmpty())
        shown.append(QStringLiteral("Nothing to import: %1 holds no groups").arg(path));
    return shown;
}

} // namespace GroupsBackup
