#pragma once

#include <QByteArray>
#include <QString>

// Folders only the user can enter: where the program keeps its socket, locks and records, which
// other users on the machine must not reach or replace.
namespace PrivateFolder {

// The folder at the path is a folder of the user's that nobody else can enter; a link does not
// count.
bool isPrivate(const QByteArray& path);

// Makes the folder 0700 if it is missing, then checks it without following a link. A folder that
// someone else made, or that is open to others, is refused rather than repaired: its contents
// could already be someone else's.
bool make(const QByteArray& path);

// $XDG_RUNTIME_DIR, cleaned, when it is an absolute path to a folder of the user's that nobody
// else can enter (the session may give it as a link); empty otherwise.
QString runtimeFolder();

} // namespace PrivateFolder
