// Where the plain window opened for a page's request goes: over the window that asked, with its
// size, unless the page asked for a geometry of its own.
#pragma once

#include "shell/backend.h"

namespace vostrel::shell {

// The engine gives a request without window features the opener view's own rectangle (at 0,0
// with the view's size): only a rectangle that differs from it was asked for by the page. A
// dimension the page left out (0) keeps the opener's; with no opener left, 800 x 600 at 0,0.
NewWindowPlacement place_new_window(const NewWindowGeometry& geometry);

}  // namespace vostrel::shell
