// URL handlers the freedesktop way, standing in for Launch Services: the scheme's default
// handler is the first installed desktop entry named under [Default Applications] for
// "x-scheme-handler/<scheme>" in the mimeapps.list files, read in the freedesktop order
// (user, system, then the applications folders). The launcher cannot link the main program's
// platform library, so it carries this small reader of its own.
#include "SchemeHandler.h"

#include "FilePath.h"
#include "UnicodeText.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

extern char** environ;

namespace {

using Texts = std::vector<std::string>;

// The text split at the separator, empty parts left out.
Texts split(std::string_view text, char separator) {
    Texts parts;
    while (!text.empty()) {
        const size_t end = std::min(text.find(separator), text.size());
        if (end > 0)
            parts.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return parts;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string environmentPath(const char* name, const std::string& fallback) {
    const std::string value = FilePath::environment(name);
    return FilePath::isAbsolute(value) ? value : fallback;
}

// A colon-separated list of folders; relative entries are ignored, and an empty list gives the
// defaults.
Texts environmentPaths(const char* name, const Texts& defaults) {
    Texts paths;
    for (std::string& part : split(FilePath::environment(name), ':')) {
        if (FilePath::isAbsolute(part))
            paths.push_back(std::move(part));
    }
    return paths.empty() ? defaults : paths;
}

std::string dataHome() {
    return environmentPath("XDG_DATA_HOME", FilePath::home() + "/.local/share");
}

Texts dataDirs() {
    return environmentPaths("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

// The mimeapps.list files, most important first.
Texts mimeappsFiles() {
    Texts desktops;
    for (const std::string& desktop : split(FilePath::environment("XDG_CURRENT_DESKTOP"), ':'))
        desktops.push_back(asciiLower(desktop));
    Texts folders{environmentPath("XDG_CONFIG_HOME", FilePath::home() + "/.config")};
    for (std::string& folder : environmentPaths("XDG_CONFIG_DIRS", {"/etc/xdg"}))
        folders.push_back(std::move(folder));
    folders.push_back(dataHome() + "/applications");
    for (const std::string& dir : dataDirs())
        folders.push_back(dir + "/applications");
    Texts files;
    for (const std::string& folder : folders) {
        for (const std::string& desktop : desktops)
            files.push_back(folder + '/' + desktop + "-mimeapps.list");
        files.push_back(folder + "/mimeapps.list");
    }
    return files;
}

// Undoes the escapes of a key-file string value: \s, \n, \t, \r and \\.
std::string unescape(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        if (next == 's')
            text += ' ';
        else if (next == 'n')
            text += '\n';
        else if (next == 't')
            text += '\t';
        else if (next == 'r')
            text += '\r';
        else if (next == '\\')
            text += '\\';
        else
            text.append(1, '\\').append(1, next);
    }
    return text;
}

// The whole file; nothing when it cannot be opened or is a folder.
std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes = FilePath::readUpTo(fd, std::string().max_size() - 1);
    ::close(fd);
    return bytes;
}

using Group = std::map<std::string, std::string, std::less<>>;

std::string value(const Group& group, std::string_view key) {
    const auto it = group.find(key);
    return it == group.end() ? std::string() : it->second;
}

// The entries of one group of a key file, values unescaped; the first of a repeated key counts.
// Nothing when the file cannot be read or lacks the group.
std::optional<Group> readGroup(const std::string& path, std::string_view group) {
    const std::optional<std::string> text = readFile(path);
    if (!text)
        return std::nullopt;
    const std::string header = '[' + std::string(group) + ']';
    std::optional<Group> entries;
    bool inGroup = false;
    std::string_view rest = *text;
    for (bool more = true; more;) {
        const size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        std::string_view line = UnicodeText::trimmed(rest.substr(0, end));
        rest.remove_prefix(more ? end + 1 : rest.size());
        if (line.empty() || line.starts_with('#'))
            continue;
        if (line.starts_with('[')) {
            inGroup = line == header;
            if (inGroup && !entries)
                entries.emplace();
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == 0 || equals == std::string_view::npos)
            continue;
        std::string key(UnicodeText::trimmed(line.substr(0, equals)));
        if (!entries->contains(key))
            entries->emplace(std::move(key),
                             unescape(UnicodeText::trimmed(line.substr(equals + 1))));
    }
    return entries;
}

// One argument of a desktop entry's Exec: literal text and field codes (code 0 for text).
struct Piece {
    std::string text;
    char code = 0;
    bool quoted = false; // a field code between double quotes
};
using Argument = std::vector<Piece>;

// A field code's text where it stands inside a double-quoted argument: such arguments are
// commonly shell commands (sh -c "handler %u"), so the text is quoted for a shell, as GIO
// does: within single quotes, an embedded one written as '\''.
std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + '\'';
}

// Splits an Exec value by the desktop-entry rules: spaces separate arguments, double quotes
// group them (with \", \`, \$ and \\ as escapes inside), "%%" is a percent sign and "%x" a
// field code. Nothing when the value is malformed or empty.
std::optional<std::vector<Argument>> splitExec(std::string_view exec) {
    std::vector<Argument> arguments;
    Argument current;
    std::string literal;
    bool started = false;
    bool quoted = false;
    const auto flush = [&] {
        if (!literal.empty())
            current.push_back({literal, 0, false});
        literal.clear();
    };
    const auto endArgument = [&] {
        flush();
        if (started)
            arguments.push_back(current);
        current.clear();
        started = false;
    };
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                literal += exec[++i];
                continue;
            }
            if (c == '"') {
                quoted = false;
                continue;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            endArgument();
            continue;
        } else if (c == '"') {
            quoted = true;
            started = true;
            continue;
        }
        started = true;
        if (c != '%') {
            literal += c;
            continue;
        }
        if (i + 1 == exec.size())
            return std::nullopt;
        const char code = exec[++i];
        if (code == '%') {
            literal += code;
            continue;
        }
        // A code that is no ASCII letter stands for nothing; all of its character goes.
        while ((static_cast<unsigned char>(code) & 0xC0) == 0xC0 && i + 1 < exec.size() &&
               (static_cast<unsigned char>(exec[i + 1]) & 0xC0) == 0x80)
            ++i;
        flush();
        current.push_back({std::string(), code, quoted});
    }
    if (quoted)
        return std::nullopt;
    endArgument();
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A name looked up in PATH as QStandardPaths::findExecutable looks it up: relative folders
// against the working folder, confstr's default path when PATH is unset.
std::string findExecutable(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? std::string(path) : std::string();
    if (!path) {
        if (const size_t size = ::confstr(_CS_PATH, nullptr, 0)) {
            folders.resize(size);
            ::confstr(_CS_PATH, folders.data(), size);
            folders.resize(size - 1);
        }
    }
    for (const std::string& folder : split(folders, ':')) {
        std::string clean = FilePath::clean(folder);
        if (clean.size() > 1 && clean.back() == '/')
            clean.pop_back();
        const std::string candidate = FilePath::absolute(clean + '/' + program);
        if (isExecutableFile(candidate))
            return FilePath::clean(candidate);
    }
    return {};
}

// The program an Exec or TryExec names: an absolute path, or a name looked up in PATH.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return FilePath::isAbsolute(program) && isExecutableFile(program) ? program : std::string();
    return program.empty() ? std::string() : findExecutable(program);
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::optional<SchemeHandler> SchemeHandler::find(std::string_view scheme) {
    const std::string mimeType = "x-scheme-handler/" + asciiLower(scheme);
    Texts entryFolders{dataHome() + "/applications"};
    for (const std::string& dir : dataDirs())
        entryFolders.push_back(dir + "/applications");

    for (const std::string& list : mimeappsFiles()) {
        const auto defaults = readGroup(list, "Default Applications");
        if (!defaults)
            continue;
        for (const std::string& id : split(value(*defaults, mimeType), ';')) {
            if (id.find('/') != std::string::npos)
                continue;
            // The first folder holding the entry decides, even when that entry is hidden.
            for (const std::string& folder : entryFolders) {
                const std::string path = folder + '/' + std::string(UnicodeText::trimmed(id));
                if (!fileExists(path))
                    continue;
                const auto entry = readGroup(path, "Desktop Entry");
                if (!entry || value(*entry, "Type") != "Application" ||
                    value(*entry, "Hidden") == "true")
                    break;
                const std::string tryExec = value(*entry, "TryExec");
                if (!tryExec.empty() && resolveProgram(tryExec).empty())
                    break;
                SchemeHandler handler;
                handler.exec = value(*entry, "Exec");
                handler.name = value(*entry, "Name");
                handler.icon = value(*entry, "Icon");
                handler.workingDirectory = value(*entry, "Path");
                handler.entryFile = path;
                // A handler whose program is gone (its bundle deleted) is no handler.
                if (handler.commandFor({}).empty())
                    break;
                return handler;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> SchemeHandler::commandFor(std::string_view url) const {
    const auto arguments = splitExec(exec);
    if (!arguments)
        return {};
    std::vector<std::string> command;
    for (const Argument& argument : *arguments) {
        if (argument.size() == 1 && argument.front().code != 0) {
            // Standalone field codes: the URL, the icon; codes for local files or deprecated
            // ones leave nothing.
            const char code = argument.front().code;
            if (code == 'u' || code == 'U') {
                command.emplace_back(url);
            } else if (code == 'i' && !icon.empty()) {
                command.emplace_back("--icon");
                command.push_back(icon);
            } else if (code == 'c') {
                command.push_back(name);
            } else if (code == 'k') {
                command.push_back(entryFile);
            }
            continue;
        }
        std::string text;
        for (const Piece& piece : argument) {
            if (piece.code == 0) {
                text += piece.text;
                continue;
            }
            std::string_view field;
            if (piece.code == 'u')
                field = url;
            else if (piece.code == 'c')
                field = name;
            else if (piece.code == 'k')
                field = entryFile;
            else
                continue;
            text += piece.quoted ? shellQuote(field) : std::string(field);
        }
        command.push_back(std::move(text));
    }
    if (command.empty())
        return {};
    const std::string program = resolveProgram(command.front());
    if (program.empty())
        return {};
    command.front() = program;
    return command;
}

bool SchemeHandler::open(std::string_view url) const {
    std::vector<std::string> command = commandFor(url);
    if (command.empty())
        return false;
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Without a startup-notification id or activation token the started program has no claim
    // to the focus: the URL is opened without bringing its handler to the front.
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "DESKTOP_STARTUP_ID=", 19) != 0 &&
            std::strncmp(*variable, "XDG_ACTIVATION_TOKEN=", 21) != 0)
            envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    // posix_spawn: it costs a fraction of a fork of this process, and the launcher's whole run
    // is measured against starting the handler alone. The handler gets a session of its own and
    // no standard input, like a program the desktop starts.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid = 0;
    const int result =
        posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child is not waited for: it is reaped once this short-lived process has ended.
    return result == 0;
}
