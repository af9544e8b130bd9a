#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QUrl>

// Query items in the order they go into the URL: name, then value, both unencoded.
using QueryItems = QList<QPair<QString, QString>>;

// The launcher URL that reaches the main program: "corvella://<host>?<items>".
namespace LauncherUrl {

// The items "x" and "y" of a point in global screen points, each truncated toward zero and
// written as a plain decimal integer.
QueryItems pointerItems(QPointF point);

// Scheme "corvella", the host, an empty path and the items in the given order. Names and values
// are percent-encoded in full (also "+", "/" and "%"), so any query decoder gives back the
// same texts. An invalid URL when none can be formed.
QUrl make(const QString& host, const QueryItems& items);

} // namespace LauncherUrl
