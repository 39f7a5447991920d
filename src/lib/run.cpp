#include "lib/run.h"

#include <array>
#include <utility>

#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "lib/startup_context.h"

namespace vostrel::lib {
namespace {

// The asset table literal: the start page, and no content-security hashes.
context::AssetTable embedded_asset_table() {
  static const std::array<context::AssetEntry, 1> kEntries{
      context::AssetEntry{"/index.html", context::embedded_start_page()}};
  return context::AssetTable(kEntries, {}, {});
}

}  // namespace

int run() {
  context::ApplicationContext app_context = build_context_on_startup_thread(embedded_asset_table());

  // The window shell takes over here: it is built with its plug-ins, command dispatcher,
  // managed state, start page and setup hook, and runs with `app_context` until the
  // application quits. Until it exists, the start ends once the context is built.
  static_cast<void>(app_context);
  return 0;
}

}  // namespace vostrel::lib
