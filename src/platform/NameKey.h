#pragma once

#include <QString>

// Names typed by people are compared the way the host compares file names that ignore letter
// case: canonically equivalent spellings ("é" precomposed or as "e" and a combining accent) and
// full case folding ("Straße" and "STRASSE") give the same key. Characters that draw nothing
// (default-ignorable code points: zero-width spaces and joiners, soft hyphens, byte order marks,
// bidirectional marks, variation selectors) are left out of the key, so "Work" and "Work" with a
// zero-width space after it are one name.
namespace NameKey {

// Without default-ignorable characters, NFC, fully case-folded, NFC again (folding can undo
// composition).
QString of(const QString& name);

bool same(const QString& a, const QString& b);

// True when no character of the text would be drawn: each is white space or default-ignorable.
// The empty text is invisible.
bool isInvisible(const QString& text);

// True when the text holds a bidirectional control character (the embeddings, overrides and
// isolates U+202A–U+202E and U+2066–U+2069, and the marks U+200E, U+200F, U+061C), which make
// the text around it show in another order than it is written ("ppa.liaM" shown as "Mail.app").
bool hasBidiControl(const QString& text);

} // namespace NameKey
