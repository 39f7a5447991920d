// Owning holders for what GLib hands over with its ownership: a GObject reference, or memory to
// give back with g_free.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vostrel::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace vostrel::shell::gtk
