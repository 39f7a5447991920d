// Owning holders for what the extension gets from GLib, WebKit and JavaScriptCore with its
// ownership: GObjects (JSC values and contexts, messages) through the shell's holders, and the
// GLib types that are not GObjects.
#pragma once

#include <glib.h>

#include <memory>

#include "shell/gtk/gobject_ptr.h"

namespace vostrel::shell::gtk::extension {

using gtk::GCharPtr;
using gtk::GObjectPtr;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GVariantIterFree {
  void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace vostrel::shell::gtk::extension
