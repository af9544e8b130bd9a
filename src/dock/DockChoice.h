#pragma once

#include "dock/Dock.h"

#include <QString>

#include <memory>
#include <optional>

// Which dock Corvella keeps its groups in: the user's setting "dock" in the program's defaults
// ("auto" unless set), and what "auto" finds on this desktop.
namespace DockChoice {

enum class Setting { Automatic, Corvella, Plank, Gnome };

inline const QString key = QStringLiteral("dock");

// The setting's stored word ("auto", "corvella", "plank", "gnome") and back; nothing for a word
// that names no setting.
QString word(Setting setting);
std::optional<Setting> fromWord(const QString& word);

// The stored setting; a missing or unknown value counts as automatic.
Setting stored();
void store(Setting setting);

// The dock a setting stands for. Automatic: Plank when a Plank answers on this session's bus or
// Plank keeps a dock folder, else GNOME's dash on a GNOME desktop whose settings schema is
// installed, else Corvella's own Dock.
Dock::Kind resolve(Setting setting);

std::unique_ptr<Dock> make(Dock::Kind kind);

// What the user sees for a dock and for a setting ("Plank", "Automatic (Plank)").
QString title(Dock::Kind kind);
QString title(Setting setting);

} // namespace DockChoice
