// The icon's pixels as a pixbuf, without copying them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// A pixbuf over `icon.rgba` itself, holding a reference to the icon's owner when it has one. A
// pixbuf made from bytes copies them into memory of its own the first time the toolkit asks for
// its pixels (GDK does, to draw a window's icon), and keeps the copy for its life; this one hands
// out the icon's pixels, which the toolkit only reads. The caller owns the returned reference.
GdkPixbuf* icon_pixbuf(const IconPixels& icon);

// Gives back the resident pages of the program's constant icon data once the toolkit has read
// them (a window's icon handed to the window manager): the megabyte of pixels is read again from
// the program file when a later window needs it. Keeps owned pixels.
void release_icon_pages(const IconPixels& icon);

}  // namespace vostrel::shell::gtk
