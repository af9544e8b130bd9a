#pragma once

#include <QString>

// This session's message bus.
namespace SessionBus {

// Whether a program of this session holds that well-known name on the bus; false without a bus.
bool hasOwner(const QString& name);

} // namespace SessionBus
