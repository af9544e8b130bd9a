/*
 * Matches typed text against app names by folding both sides the same way and looking for plain
 * substrings. rank() folds the query once and passes it to match(), which folds each name itself.
 */
#include "views/AppFilter.h"

namespace AppFilter {

QString fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        kept.append(c);
    }
    return kept.toCaseFolded();
}

std::optional<int> match(const QString& name, const QString& foldedQuery) {
    if (foldedQuery.isEmpty())
        return 0;
    const QString folded = fold(name);
    std::optional<int> best;
    // A later word start beats an earlier hit inside a word, so the search goes on: "no" in "Piano
    // Notes" is found at 3, after a letter, then at 6, after the space, which gives 0.
    for (qsizetype at = folded.indexOf(foldedQuery); at >= 0;
         at = folded.indexOf(foldedQuery, at + 1)) {
        if (at == 0 || !folded[at - 1].isLetterOrNumber())
            return 0;
        best = 1;
    }
    return best;
}

QList<qsizetype> rank(const QStringList& names, const QString& query) {
    const QString folded = fold(query);
    QList<qsizetype> starts;
    QList<qsizetype> inside;
    for (qsizetype index = 0; index < names.size(); ++index) {
        const std::optional<int> quality = match(names[index], folded);
        if (!quality)
            continue;
        (*quality == 0 ? starts : inside).append(index);
    }
    return starts + inside;
}

} // namespace AppFilter
