// No exception may unwind through a GLib or WebKit callback. guarded() runs a callback's body,
// stops any exception it throws and reports it; the backend and the web extension wrap in it the
// callbacks whose bodies can throw.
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
