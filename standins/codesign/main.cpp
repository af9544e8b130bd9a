// Stand-in for the host's codesign tool: ad-hoc seals an app bundle and verifies the seal.
//   codesign --force --sign - --identifier ID PATH
//   codesign --verify --strict PATH
// Exit status as the real tool: 0 success, 1 failure, 2 wrong arguments.
// Paths are handled as the file system's bytes throughout, so names that are not valid UTF-8
// are sealed and reported exactly as they are.
#include "BundleSeal.h"
#include "RegularFiles.h"

#include <QByteArrayList>
#include <QString>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

QByteArray bytesOf(const fs::path& path) {
    return QByteArray::fromStdString(path.native());
}

void say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
}

int usage() {
    say("Usage: codesign --force --sign - --identifier ID PATH | "
        "codesign --verify --strict PATH");
    return kUsage;
}

int fail(const QByteArray& path, const QByteArray& reason) {
    say(path + ": " + reason);
    return kFailure;
}

// Something exists at the path, even a link that leads nowhere.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Dot and dot-dot components resolved by the text alone, no trailing slash.
fs::path cleaned(const fs::path& path) {
    std::string text = path.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool inside(const fs::path& root, const fs::path& path) {
    const std::string& rootText = root.native();
    const std::string& text = path.native();
    return text == rootText || (text.size() > rootText.size() && text.starts_with(rootText) &&
                                text[rootText.size()] == '/');
}

// Why the path is not a bundle this tool can seal, or nothing when it is one: a folder whose
// Contents is a real folder and which holds nothing else (anything beside Contents is unsealed).
std::optional<QByteArray> layoutProblem(const fs::path& bundle) {
    if (!present(bundle))
        return QByteArray("No such file or directory");
    const fs::path contents = bundle / "Contents";
    std::error_code error;
    if (!isFolder(bundle) || fs::is_symlink(fs::symlink_status(contents, error)) ||
        !isFolder(contents))
        return QByteArray("bundle format unrecognized, invalid, or unsuitable");
    bool onlyContents = true;
    for (fs::directory_iterator it(bundle, error), end; !error && it != end; it.increment(error))
        onlyContents = onlyContents && it->path().filename() == "Contents";
    if (error)
        return "unable to read: " + bytesOf(bundle);
    if (!onlyContents)
        return QByteArray("unsealed contents present in the bundle root");
    return std::nullopt;
}

// A link must lead to a place inside the bundle by a relative path, so the bundle can move.
bool linkStaysInside(const fs::path& bundleRoot, const fs::path& linkPath,
                     const QByteArray& target) {
    const fs::path targetPath(target.toStdString());
    if (target.isEmpty() || targetPath.is_absolute())
        return false;
    if (!inside(bundleRoot, cleaned(linkPath.parent_path() / targetPath)))
        return false;
    // Links on the way (a/.. through a linked folder) can still lead out; check where it lands.
    std::error_code error;
    const fs::path landing = fs::canonical(linkPath, error);
    if (error)
        return true; // leads nowhere yet; loops never get this far
    const fs::path root = fs::canonical(bundleRoot, error);
    return !error && inside(root, landing);
}

// The path as given, made absolute and cleaned.
fs::path bundlePath(const QByteArray& argument) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(argument.toStdString()), error);
    return error ? fs::path(argument.toStdString()) : cleaned(absolute);
}

int sign(const QByteArray& path, const QString& identifier, bool force) {
    const fs::path bundle = bundlePath(path);
    if (const auto problem = layoutProblem(bundle))
        return fail(path, *problem);
    const fs::path sealFile = bundle / "Contents" / BundleSeal::sealPath();
    if (!force && present(sealFile))
        return fail(path, "is already signed");

    // Every entry must be read before anything is written: a seal of part of the bundle would
    // later verify a bundle whose unread part was never checked.
    auto scanned = BundleSeal::scan(bundle);
    if (const auto* problem = std::get_if<QByteArray>(&scanned))
        return fail(path, *problem);
    BundleSeal& seal = std::get<BundleSeal>(scanned);
    seal.identifier = identifier;

    std::error_code error;
    fs::create_directories(sealFile.parent_path(), error);
    if (error || !isFolder(sealFile.parent_path()))
        return fail(path, "unable to create the signature folder");
    if (const auto problem = RegularFiles::replace(sealFile, seal.toBytes()))
        return fail(path, "unable to write the signature: " + *problem);
    return 0;
}

int verify(const QByteArray& path) {
    const fs::path bundle = bundlePath(path);
    if (!present(bundle))
        return fail(path, "No such file or directory");
    const fs::path sealFile = bundle / "Contents" / BundleSeal::sealPath();
    if (!isFolder(bundle) || !present(sealFile))
        return fail(path, "code object is not signed at all");
    if (const auto problem = layoutProblem(bundle))
        return fail(path, *problem);

    // Read only as a regular file: a link or a pipe in the seal's place is no seal.
    const auto sealBytes = RegularFiles::read(sealFile);
    const std::optional<BundleSeal> sealed =
        sealBytes ? BundleSeal::fromBytes(*sealBytes) : std::nullopt;
    if (!sealed)
        return fail(path, "invalid signature (code or signature have been modified)");

    const auto scanned = BundleSeal::scan(bundle);
    if (const auto* problem = std::get_if<QByteArray>(&scanned))
        return fail(path, *problem);
    const BundleSeal& current = std::get<BundleSeal>(scanned);
    const QByteArray contents = bytesOf(bundle) + "/Contents/";
    for (const auto& [relative, entry] : current.entries) {
        if (entry.kind == BundleSeal::Entry::Kind::Link &&
            !linkStaysInside(bundle, fs::path((contents + relative).toStdString()), entry.value))
            return fail(path, "invalid destination for symbolic link in bundle");
    }

    QByteArrayList changes;
    for (const auto& [relative, entry] : current.entries) {
        const auto it = sealed->entries.find(relative);
        if (it == sealed->entries.end())
            changes << "file added: " + contents + relative;
        else if (!(it->second == entry))
            changes << "file modified: " + contents + relative;
    }
    for (const auto& [relative, entry] : sealed->entries) {
        if (!current.entries.contains(relative))
            changes << "file missing: " + contents + relative;
    }
    if (changes.isEmpty())
        return 0;
    fail(path, "a sealed resource is missing or invalid");
    for (const QByteArray& line : std::as_const(changes))
        say(line);
    return kFailure;
}

} // namespace

int main(int argc, char** argv) {
    bool force = false, strict = false, verifying = false;
    std::optional<QByteArray> identity, identifier;
    QByteArrayList paths;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--force") {
            force = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--verify") {
            verifying = true;
        } else if (arg == "--sign" || arg == "--identifier") {
            if (i + 1 == argc)
                return usage();
            (arg == "--sign" ? identity : identifier) = QByteArray(argv[++i]);
        } else if (arg.startsWith('-')) {
            return usage();
        } else {
            paths << arg;
        }
    }
    if (paths.size() != 1)
        return usage();

    // Only ad-hoc signing ("-") is possible: there is no keychain to take an identity from.
    if (identity && !verifying && !strict && *identity == "-" && identifier &&
        !identifier->isEmpty())
        return sign(paths.first(), QString::fromUtf8(*identifier), force);
    if (verifying && strict && !identity && !identifier && !force)
        return verify(paths.first());
    return usage();
}
