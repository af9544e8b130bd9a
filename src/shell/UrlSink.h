#pragma once

#include <QStringList>

// Where launcher URLs and reopen requests go once the menu-bar program runs: the URLs of its own
// start and those a later start hands over. Both run on the main thread, inside the event loop.

// Routes launcher URLs, one after the other in the given order.
void routeUrls(const QStringList& urls);

// The user started the program again while it runs.
void reopen();
