#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Type-to-filter over app names: what the user typed matches a name wherever it occurs, without
// regard to letter case or accents ("cafe" finds "Café"); names where it starts a word come first.
namespace AppFilter {

// The text as it is compared: decomposed (NFD), combining marks dropped, case-folded.
QString fold(const QString& text);

// How well a folded query matches a name: 0 when it starts a word of the name, 1 when it occurs
// only inside a word, nothing when it does not occur. An empty query matches every name at 0.
std::optional<int> match(const QString& name, const QString& foldedQuery);

// The indices of the names the query matches: word starts first, each part in the names' order.
QList<qsizetype> rank(const QStringList& names, const QString& query);

} // namespace AppFilter
