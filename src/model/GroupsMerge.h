#pragma once

#include "model/AppGroup.h"

#include <QList>

// Joins the changes a process has not managed to save with what another process saved since,
// record by record (by id), so neither side's change is lost.
namespace GroupsMerge {

// `base`: the file as last read or written; `ours`: the list in memory, changed since;
// `theirs`: the file now. Theirs in its order, with each record only we changed in our version
// and our new records after it. A record both changed takes our version; one that one side
// removed and the other changed is kept, changed; one removed by either side and unchanged by
// the other goes.
QList<AppGroup> merge(const QList<AppGroup>& base, const QList<AppGroup>& ours,
                      const QList<AppGroup>& theirs);

} // namespace GroupsMerge
