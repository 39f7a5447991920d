#include "lib/run.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "app_updater/store.h"
#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "lib/commands.h"
#include "lib/setup.h"
#include "lib/startup_context.h"
#include "plugins/deep_link.h"
#include "plugins/dialog.h"
#include "plugins/notification.h"
#include "plugins/opener.h"
#include "plugins/updater.h"
#include "shell/app.h"
#include "shell/gtk/backend.h"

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
  // The window shell's builder: plug-ins in their order, the command handler, the managed
  // state and the setup hook.
  shell::Builder builder;
  builder.plugin(plugins::opener_plugin());
  builder.plugin(plugins::notification_plugin());
  builder.plugin(plugins::deep_link_plugin());
  plugins::UpdaterPluginOptions updater;
  updater.more_commands = plugins::updater_page_commands();
  builder.plugin(plugins::updater_plugin(std::move(updater)));
  builder.plugin(plugins::dialog_plugin());
  builder.invoke_handler(dispatch_command);
  // The update store: phase idle, the running version, for the application's life.
  builder.manage(std::make_shared<app_updater::UpdaterStore>());
  builder.setup(setup_app);

  // While the start-up thread builds the context, this thread opens the display, which the
  // window shell's run would otherwise begin with.
  context::ApplicationContext app_context = build_context_on_startup_thread(
      embedded_asset_table(), context::built_in_literals(), shell::gtk::prepare_backend);

  // The window shell builds the application and runs its event loop until the application ends.
  Result<int> status = builder.run(std::move(app_context), shell::gtk::create_backend);
  if (!status.ok()) {
    std::fprintf(stderr, "error while running Vostrel Desktop: %s\n", status.error().c_str());
    return 101;
  }
  return status.value();
}

}  // namespace vostrel::lib
