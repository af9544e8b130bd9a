/*
 * Works out which tile a key leads to, by index arithmetic alone.
 */
#include "views/GridNavigation.h"

#include <Qt>

#include <algorithm>

namespace GridNavigation {

bool isMove(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
           key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End;
}

std::optional<int> move(int index, int count, int columns, int key) {
    if (count <= 0 || !isMove(key) || columns <= 0)
        return std::nullopt;
    index = std::clamp(index, 0, count - 1);
    // A step past either end stays put: with 10 tiles in 7 columns, Down from 2 reaches 9, but
    // Down from 5 aims at 12 and stays at 5.
    const auto within = [&](int target) { return target >= 0 && target < count ? target : index; };
    switch (key) {
    case Qt::Key_Left:
        return within(index - 1);
    case Qt::Key_Right:
        return within(index + 1);
    case Qt::Key_Up:
        return within(index - columns);
    case Qt::Key_Down:
        return within(index + columns);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return std::nullopt;
    }
}

} // namespace GridNavigation
