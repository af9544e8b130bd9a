#pragma once

#include <QString>

// Names typed by people are compared the way the host compares file names that ignore letter
// case: canonically equivalent spellings ("é" precomposed or as "e" and a combining accent) and
// full case folding ("Straße" and "STRASSE") give the same key.
namespace NameKey {

// NFC, fully case-folded, NFC again (folding can undo composition).
QString of(const QString& name);

bool same(const QString& a, const QString& b);

} // namespace NameKey
