/*
 * Runs the updater's page commands download, install and download_and_install on the async
 * runtime. Each reads `rid`, finds the release that `check` stored in CheckedUpdates, and then
 * fetches its archive, installs it, or both. `download` keeps the archive in the DownloadedUpdates
 * store held by the handler until `install` takes it out. A successful install removes the release
 * from CheckedUpdates, so its id then names nothing.
 */
#include "plugins/updater.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app_updater/archive_download.h"
#include "app_updater/swap.h"
#include "context/command_arguments.h"
#include "web/json_read.h"

namespace vostrel::plugins {
namespace {

using app_updater::ArchiveBytes;
using app_updater::UpdateRecord;

// Archives that the page command `download` verified, by the id of their release, until
// `install` takes them.
class DownloadedUpdates {
 public:
  // A second download under the same id replaces the archive kept by the first.
  void put(std::uint32_t id, ArchiveBytes bytes) {
    std::lock_guard lock(mutex_);
    bytes_.insert_or_assign(id, std::move(bytes));
  }
  // Moves the archive out and erases its entry, so each download feeds at most one install; a
  // second install of the same id fails as not downloaded.
  std::optional<ArchiveBytes> take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = bytes_.find(id);
    if (found == bytes_.end()) return std::nullopt;
    std::optional<ArchiveBytes> bytes(std::move(found->second));
    bytes_.erase(found);
    return bytes;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, ArchiveBytes> bytes_;
};

Result<std::uint32_t> read_rid(const context::CommandArguments& arguments,
                               std::string_view command) {
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(command, "rid");
  }
  const auto& json = std::get<nlohmann::json>(arguments);
  const auto found = json.is_object() ? json.find("rid") : json.end();
  if (!json.is_object() || found == json.end()) {
    return err(
        context::invalid_args_text("rid", command, context::missing_key_reason(command, "rid")));
  }
  // Negative numbers and fractions are not unsigned, and values above UINT32_MAX are refused
  // before narrowing: 4294967296 gets the type error instead of wrapping to 0.
  if (!found->is_number_unsigned() || found->get<std::uint64_t>() > UINT32_MAX) {
    return err(context::invalid_args_text("rid", command, web::invalid_type_text(*found, "u32")));
  }
  return found->get<std::uint32_t>();
}

// The release the page's check found, or the text of a call that names none.
Result<UpdateRecord> checked_record(const shell::AppHandle& app, std::uint32_t rid) {
  auto checked = app.state<CheckedUpdates>();
  // When the application holds no CheckedUpdates state, every id reads as not found.
  auto record = checked ? checked->find(rid) : std::nullopt;
  if (!record) return err("no update was found under the id " + std::to_string(rid));
  return std::move(record).value();
}

void answer(context::CallAnswer& path, const Result<void>& done) {
  if (done.ok()) {
    path.resolve(nullptr);
  } else {
    path.reject(done.error());
  }
}

Result<void> run_page_command(const shell::AppHandle& app, DownloadedUpdates& downloaded,
                              std::string_view name, const context::CommandArguments& arguments) {
  auto rid = read_rid(arguments, name);
  if (!rid.ok()) return err(rid.error());
  auto record = checked_record(app, *rid);
  if (!record.ok()) return err(record.error());
  ArchiveBytes bytes;
  // Install still needs the checked record, because it supplies the install settings below.
  if (name == kUpdaterInstallCommand) {
    auto held = downloaded.take(*rid);
    if (!held) return err("the update under the id " + std::to_string(*rid) + " is not downloaded");
    bytes = std::move(held).value();
  } else {
    auto fetched = app_updater::download_update(*record, {}, {});
    if (!fetched.ok()) return err(fetched.error());
    bytes = std::move(fetched).value();
    // Download stops here; only download_and_install goes on to install the fetched bytes
    // directly.
    if (name == kUpdaterDownloadCommand) {
      downloaded.put(*rid, std::move(bytes));
      return {};
    }
  }
  auto archive = bytes.view();
  if (!archive.ok()) return err(archive.error());
  auto installed = app_updater::install_update(*archive, app_updater::install_settings_for(*record));
  // On a failed install the held bytes are already taken but the record stays, so the page must
  // download again before retrying.
  if (!installed.ok()) return installed;
  if (auto checked = app.state<CheckedUpdates>()) checked->remove(*rid);
  return {};
}

}  // namespace

shell::CommandHandler updater_page_commands() {
  // One store per handler: every call through the returned handler shares it, and separate calls
  // of updater_page_commands do not.
  auto downloaded = std::make_shared<DownloadedUpdates>();
  return [downloaded](context::InvokedCommand& call, const shell::CallSite& site) {
    const std::string_view name = call.name();
    if (name != kUpdaterDownloadCommand && name != kUpdaterInstallCommand &&
        name != kUpdaterDownloadAndInstallCommand) {
      return false;
    }
      // A failed read still counts as handled, so no other handler is asked.
      if (!context::read_arguments(call)) return true;
    auto started = std::make_shared<context::InvokedCommand>(std::move(call));
    site.app.runtime().spawn([app = site.app, downloaded, started] {
      // The answer is moved out once, so this task answers the page exactly once.
      context::CallAnswer path = std::move(started->answer);
      answer(path, run_page_command(app, *downloaded, started->name(), started->arguments));
    });
    return true;
  };
}

}  // namespace vostrel::plugins
