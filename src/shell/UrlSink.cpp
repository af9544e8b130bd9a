#include "shell/UrlSink.h"

// Nothing acts on launcher URLs or reopen requests yet.
void routeUrls(const QStringList&) {}

void reopen() {}
