#pragma once

#include <QString>

// The mark put in front of group names where they meet the Dock (bundle file names and Dock
// labels), stored in the user default "namePrefix"; absent means the empty mark.
namespace NameMark {

QString current();
void store(const QString& mark);

// From now on the mark lives in this process only, starting empty: the user's stored mark is
// neither read nor written. The self-test uses this so a run can never change the user's choice.
void isolate();

} // namespace NameMark
