// Every GTK and WebKitGTK version difference of the backend, in one place.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

// webkit_web_view_evaluate_javascript (below) needs 2.40; custom-scheme responses with a status
// and headers of their own need 2.36.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is required"
#endif

namespace vostrel::shell::gtk::compat {

inline void evaluate_script(WebKitWebView* view, const char* script, gssize length) {
  webkit_web_view_evaluate_javascript(view, script, length, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace vostrel::shell::gtk::compat
