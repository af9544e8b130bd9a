/*
 * A three-way merge by id: the pass over theirs settles each record they still have, then the pass
 * over ours adds what they lack. With base A, B, ours A2, C and theirs A, B2, D, the result is A2,
 * B2, D, C.
 */
#include "model/GroupsMerge.h"

#include <optional>

namespace {

std::optional<AppGroup> find(const QList<AppGroup>& list, const QString& id) {
    for (const AppGroup& group : list) {
        if (group.id == id)
            return group;
    }
    return std::nullopt;
}

} // namespace

namespace GroupsMerge {

QList<AppGroup> merge(const QList<AppGroup>& base, const QList<AppGroup>& ours,
                      const QList<AppGroup>& theirs) {
    QList<AppGroup> merged;
    for (const AppGroup& their : theirs) {
        const std::optional<AppGroup> was = find(base, their.id);
        const std::optional<AppGroup> mine = find(ours, their.id);
        // An id that is absent from base but present on both sides takes their version; the second
        // loop then skips ours, so it isn't listed twice.
        if (!was) {
            merged.append(their);
        } else if (!mine) {
            // We removed it: it goes, unless they changed it meanwhile.
            if (their != *was)
                merged.append(their);
        } else {
            merged.append(*mine == *was ? their : *mine);
        }
    }
    for (const AppGroup& mine : ours) {
        if (find(theirs, mine.id))
            continue;
        const std::optional<AppGroup> was = find(base, mine.id);
        // New here, or changed here while they removed it.
        if (!was || mine != *was)
            merged.append(mine);
    }
    return merged;
}

} // namespace GroupsMerge
