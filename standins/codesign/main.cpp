// Stand-in for the host's codesign tool: ad-hoc seals an app bundle and verifies the seal.
//   codesign --force --sign - --identifier ID PATH
//   codesign --verify --strict PATH
// Exit status as the real tool: 0 success, 1 failure, 2 wrong arguments.
#include "BundleSeal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

void say(const QString& line) {
    std::fputs((line.toLocal8Bit() + '\n').constData(), stderr);
}

int usage() {
    say(QStringLiteral("Usage: codesign --force --sign - --identifier ID PATH | "
                       "codesign --verify --strict PATH"));
    return kUsage;
}

int fail(const QString& path, const QString& reason) {
    say(path + QStringLiteral(": ") + reason);
    return kFailure;
}

// Something exists at the path, even a link that leads nowhere.
bool present(const QFileInfo& info) {
    return info.exists() || info.isSymLink();
}

// Why the path is not a bundle this tool can seal, or nothing when it is one: a folder whose
// Contents is a real folder and which holds nothing else (anything beside Contents is unsealed).
std::optional<QString> layoutProblem(const QString& bundle) {
    const QFileInfo root(bundle);
    if (!present(root))
        return QStringLiteral("No such file or directory");
    const QFileInfo contents(bundle + QStringLiteral("/Contents"));
    if (!root.isDir() || contents.isSymLink() || !contents.isDir())
        return QStringLiteral("bundle format unrecognized, invalid, or unsuitable");
    const QStringList names = QDir(bundle).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                     QDir::Hidden | QDir::System);
    if (names != QStringList{QStringLiteral("Contents")})
        return QStringLiteral("unsealed contents present in the bundle root");
    return std::nullopt;
}

// A link must lead to a place inside the bundle by a relative path, so the bundle can move.
bool linkStaysInside(const QString& bundleRoot, const QString& linkPath, const QString& target) {
    if (target.isEmpty() || QDir::isAbsolutePath(target))
        return false;
    const auto inside = [](const QString& root, const QString& path) {
        return path == root || path.startsWith(root + QLatin1Char('/'));
    };
    const QString resolved =
        QDir::cleanPath(QFileInfo(linkPath).absolutePath() + QLatin1Char('/') + target);
    if (!inside(bundleRoot, resolved))
        return false;
    // Links on the way (a/.. through a linked folder) can still lead out; check where it lands.
    const QString canonical = QFileInfo(linkPath).canonicalFilePath();
    return canonical.isEmpty() || inside(QFileInfo(bundleRoot).canonicalFilePath(), canonical);
}

int sign(const QString& path, const QString& identifier, bool force) {
    const QString bundle = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (const auto problem = layoutProblem(bundle))
        return fail(path, *problem);
    const QString sealFile = bundle + QStringLiteral("/Contents/") + BundleSeal::sealPath();
    if (!force && present(QFileInfo(sealFile)))
        return fail(path, QStringLiteral("is already signed"));

    BundleSeal seal = BundleSeal::scan(bundle);
    seal.identifier = identifier;
    for (const auto& [relative, entry] : seal.entries) {
        const QString full = bundle + QStringLiteral("/Contents/") + relative;
        if (entry.kind == BundleSeal::Entry::Kind::Other)
            return fail(path, QStringLiteral("unsupported file type: ") + full);
        if (entry.kind == BundleSeal::Entry::Kind::File && entry.value.isEmpty())
            return fail(path, QStringLiteral("unable to read: ") + full);
    }

    if (!QDir().mkpath(QFileInfo(sealFile).absolutePath()))
        return fail(path, QStringLiteral("unable to create the signature folder"));
    QSaveFile file(sealFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(seal.toBytes()) < 0 || !file.commit())
        return fail(path, QStringLiteral("unable to write the signature: ") + file.errorString());
    return 0;
}

int verify(const QString& path) {
    const QString bundle = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo root(bundle);
    if (!present(root))
        return fail(path, QStringLiteral("No such file or directory"));
    const QFileInfo sealInfo(bundle + QStringLiteral("/Contents/") + BundleSeal::sealPath());
    if (!root.isDir() || !present(sealInfo))
        return fail(path, QStringLiteral("code object is not signed at all"));
    if (const auto problem = layoutProblem(bundle))
        return fail(path, *problem);

    QFile sealFile(sealInfo.filePath());
    const std::optional<BundleSeal> sealed =
        sealInfo.isSymLink() || !sealFile.open(QIODevice::ReadOnly)
            ? std::nullopt
            : BundleSeal::fromBytes(sealFile.readAll());
    if (!sealed)
        return fail(path,
                    QStringLiteral("invalid signature (code or signature have been modified)"));

    const BundleSeal current = BundleSeal::scan(bundle);
    const QString contents = bundle + QStringLiteral("/Contents/");
    for (const auto& [relative, entry] : current.entries) {
        if (entry.kind == BundleSeal::Entry::Kind::Link &&
            !linkStaysInside(bundle, contents + relative, entry.value))
            return fail(path, QStringLiteral("invalid destination for symbolic link in bundle"));
    }

    QStringList changes;
    for (const auto& [relative, entry] : current.entries) {
        const auto it = sealed->entries.find(relative);
        if (it == sealed->entries.end())
            changes << QStringLiteral("file added: ") + contents + relative;
        else if (!(it->second == entry))
            changes << QStringLiteral("file modified: ") + contents + relative;
    }
    for (const auto& [relative, entry] : sealed->entries) {
        if (!current.entries.contains(relative))
            changes << QStringLiteral("file missing: ") + contents + relative;
    }
    if (changes.isEmpty())
        return 0;
    fail(path, QStringLiteral("a sealed resource is missing or invalid"));
    for (const QString& line : std::as_const(changes))
        say(line);
    return kFailure;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);

    bool force = false, strict = false, verifying = false;
    std::optional<QString> identity, identifier;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--force")) {
            force = true;
        } else if (arg == QLatin1String("--strict")) {
            strict = true;
        } else if (arg == QLatin1String("--verify")) {
            verifying = true;
        } else if (arg == QLatin1String("--sign") || arg == QLatin1String("--identifier")) {
            if (i + 1 == args.size())
                return usage();
            (arg == QLatin1String("--sign") ? identity : identifier) = args[++i];
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usage();
        } else {
            paths << arg;
        }
    }
    if (paths.size() != 1)
        return usage();

    // Only ad-hoc signing ("-") is possible: there is no keychain to take an identity from.
    if (identity && !verifying && !strict && *identity == QLatin1String("-") && identifier &&
        !identifier->isEmpty())
        return sign(paths.first(), *identifier, force);
    if (verifying && strict && !identity && !identifier && !force)
        return verify(paths.first());
    return usage();
}
