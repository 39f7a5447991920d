// What the gate routes admitted calls to, and what it asks about custom URL schemes. The window
// shell implements these; tests use fakes.
#pragma once

#include <cstddef>
#include <string_view>

#include "context/command_call.h"

namespace vostrel::context {

// The desktop shell's command dispatcher: the application's own commands.
class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  // Takes the call (moving from it) and returns true when it knows `call.name()`; returns false
  // and leaves the call untouched otherwise, so the gate can answer it.
  virtual bool dispatch(InvokedCommand& call) = 0;
};

// One registered plug-in's command handler.
class CommandPlugin {
 public:
  virtual ~CommandPlugin() = default;
  virtual std::string_view name() const = 0;
  // Same contract as CommandDispatcher::dispatch, for `call.name()` within this plug-in.
  virtual bool handle(InvokedCommand& call) = 0;
};

// The plug-ins in the order in which they were registered.
class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual std::size_t plugin_count() const = 0;
  virtual CommandPlugin& plugin_at(std::size_t index) = 0;
};

// The custom URL schemes that the shell serves to all of its web views. An implementation that
// guards its registry with a lock takes and releases it within the call.
class SchemeRegistry {
 public:
  virtual ~SchemeRegistry() = default;
  virtual bool serves_scheme(std::string_view scheme) const = 0;
};

}  // namespace vostrel::context
