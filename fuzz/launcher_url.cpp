// The launcher URL routing's parsing, fed any text a peer or a command line could send.
#include "FuzzSupport.h"

#include "shell/LauncherUrl.h"

#include <algorithm>
#include <cmath>

// Only text that parse accepts gets past the early return, so each check below states a promise of
// an accepted URL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const std::optional<LauncherUrl> url = LauncherUrl::parse(text);
    if (!url)
        return 0;
    if (url->scheme.isEmpty() || url->scheme.contains(QLatin1Char(':')))
        FuzzSupport::fail("a scheme that is empty or holds a colon");
    if (url->items.size() > LauncherUrl::maxItems)
        FuzzSupport::fail("more items than the bound");
    // Paths are picked out of the items, so there can be no more of them than items.
    if (url->all(QStringLiteral("path")).size() > url->items.size())
        FuzzSupport::fail("more paths than items");
    // With items a=1 and a=2, first("a") must give 1. The front item has nothing before it, so its
    // value must come back even when its name is repeated.
    if (!url->items.isEmpty() && url->first(url->items.front().first) != url->items.front().second)
        FuzzSupport::fail("the first item is not found first");
    for (const QString& path : url->paths()) {
        if (!path.startsWith(QLatin1Char('/')) ||
            std::any_of(path.begin(), path.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; }))
            FuzzSupport::fail("a path that is relative or holds a control character");
    }
    // Having no point is fine; NaN or infinity in either coordinate is not.
    if (const auto point = url->point();
        point && !(std::isfinite(point->x) && std::isfinite(point->y)))
        FuzzSupport::fail("a point that is not finite");
    return 0;
}
