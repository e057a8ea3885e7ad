// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace recovery {

// A rectangle in screen coordinates with the y axis pointing up, in single precision.
struct Frame {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct Origin {
    float x = 0;
    float y = 0;
};

// The lower-left corner that puts a window of `window`'s size in the middle of `screen`:
// half the difference of the sizes in each direction, computed in single precision. The
// screen's own origin is not added.
Origin centeredOrigin(const Frame& screen, const Frame& window);

// Places `window` in the middle of the area its screen leaves to windows (the screen without its
// panels), its upper-left corner inside that area.
void centerWindow(QWidget& window);

} // namespace recovery
