#pragma once

#include <string>
#include <string_view>

// Paths as the file system takes them (bytes), and the few facts about the process's
// surroundings the launcher needs: what Qt's QDir gave the launcher before, without Qt.
namespace FilePath {

bool isAbsolute(std::string_view path);

// Without repeated or trailing separators and with "." and ".." worked out in the text ("/.."
// stays): the form QDir::cleanPath gives.
std::string clean(std::string_view path);

// The path with every link resolved; empty when it does not exist.
std::string canonical(const std::string& path);

// The working folder.
std::string current();

// The path made absolute against the working folder; kept as it is when absolute already.
std::string absolute(const std::string& path);

// The environment variable's text; empty when it is unset.
std::string environment(const char* name);

// $HOME cleaned; "/" when it is unset or empty.
std::string home();

// What `fd` gives until its end, read in steps so memory follows the file, and at most `limit`
// + 1 bytes: one byte more than allowed tells a file longer than the limit.
std::string readUpTo(int fd, size_t limit);

// $TMPDIR (or "/tmp") cleaned and with its links resolved; empty when it does not exist.
std::string temporary();

} // namespace FilePath
