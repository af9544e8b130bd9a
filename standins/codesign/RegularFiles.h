#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>

// Whole-file reads and writes by exact path bytes. Reads take regular files only: a link is not
// followed and a pipe, socket or device is never opened, so nothing here can block on one.
namespace RegularFiles {

// The file's bytes, or nothing when it is not a regular file or cannot be read.
std::optional<QByteArray> read(const std::filesystem::path& path);

// Lower-case hex SHA-256 of the file's bytes, or nothing as for read.
std::optional<QByteArray> sha256(const std::filesystem::path& path);

// Replaces the file in one step (a new file renamed over it); nothing on success, else why not.
std::optional<QByteArray> replace(const std::filesystem::path& path, const QByteArray& bytes);

} // namespace RegularFiles
