// No exception may unwind through a GLib or WebKit callback: every callback body of the backend
// and of the web extension runs inside guarded().
#pragma once

namespace vostrel::shell::gtk {

template <typename F>
void guarded(F&& body) {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace vostrel::shell::gtk
