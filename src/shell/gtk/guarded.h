// No exception may unwind through a GLib or WebKit callback: every callback body of the backend
// and of the web extension runs inside guarded(), which reports what it stopped.
#pragma once

#include "shell/caught.h"

namespace vostrel::shell::gtk {

template <typename F>
void guarded(F&& body) {
  try {
    body();
  } catch (...) {
    report_caught("a toolkit callback threw");
  }
}

}  // namespace vostrel::shell::gtk
