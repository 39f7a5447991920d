// The X11 system tray: the panel area that an XEMBED tray manager keeps (the freedesktop system
// tray protocol), where a toolkit status icon docks. Only X11 displays have one.
#pragma once

namespace vostrel::shell::gtk {

// Whether a tray manager owns the system tray selection of the default display's screen now.
// False on a display that is not X11's.
bool system_tray_present();

// From now on, calls `on_tray` on the main thread each time a tray manager announces that it
// took the default display's system tray (its MANAGER message to the root window). The first
// call sets the watch up; later calls change nothing. Nothing is ever called on a display that
// is not X11's.
void watch_system_trays(void (*on_tray)());

}  // namespace vostrel::shell::gtk
