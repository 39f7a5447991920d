// The icon's pixels as a pixbuf, without copying them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "shell/backend.h"
#include "shell/gtk/gobject_ptr.h"

namespace vostrel::shell::gtk {

// A pixbuf over `icon.rgba` itself, holding a reference to the icon's owner when it has one. A
// pixbuf made from bytes copies them into memory of its own the first time the toolkit asks for
// its pixels (GDK does, to draw a window's icon), and keeps the copy for its life; this one hands
// out the icon's pixels, which the toolkit only reads. The caller owns the returned reference.
GdkPixbuf* icon_pixbuf(const IconPixels& icon);

// The sizes of the windows' icons, largest first. GDK's X11 code drops, without a word, every icon
// of a window's list from the first one that would take the list's _NET_WM_ICON past 262,144
// words; 512x512 alone needs 262,146, so the window manager and every task bar would get none.
// These all fit (89,612 words).
inline constexpr int kWindowIconSizes[] = {256, 128, 64, 48, 32, 16};

// Copies of `icon` scaled once to each of kWindowIconSizes, in that order; none when its pixels
// do not make up its width and height. The copies own their pixels.
std::vector<GObjectPtr<GdkPixbuf>> window_icon_list(const IconPixels& icon);

// Gives back the resident pages of the program's constant icon data once the toolkit has read
// them (a window's icon handed to the window manager): the megabyte of pixels is read again from
// the program file when a later window needs it. Keeps owned pixels.
void release_icon_pages(const IconPixels& icon);

}  // namespace vostrel::shell::gtk
