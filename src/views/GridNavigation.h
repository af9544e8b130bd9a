#pragma once

#include <optional>

// Moving the keyboard's place over a grid of tiles laid out in rows of `columns`, in reading
// order: Left and Right step by one, Up and Down by one row in the same column, Home and End go
// to the first and the last tile.
namespace GridNavigation {

// The tile a key moves to from `index` among `count` tiles; the same index when there is none
// that way (Down below a short last row, Left from the first); nothing for a key that does not
// move over the grid. `key` is a Qt::Key.
std::optional<int> move(int index, int count, int columns, int key);

// Whether the key moves over a grid at all.
bool isMove(int key);

} // namespace GridNavigation
