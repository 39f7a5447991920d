// The icon's pixels as GLib bytes for a pixbuf, without copying them.
#pragma once

#include <glib.h>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Bytes over `icon.rgba`: static for the program's constant data; otherwise they hold a
// reference to the icon's owner until GLib frees them. The caller owns the returned reference.
GBytes* icon_bytes(const IconPixels& icon);

}  // namespace vostrel::shell::gtk
