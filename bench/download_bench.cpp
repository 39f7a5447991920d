// One update download and one extraction, timed as the application runs them, for bench/run:
//
//   download_bench --origin https://localhost:PORT --ca CA.pem --pubkey KEY.pub --work DIR
//
// The application (updater plug-in with its page commands, the update store managed, the main
// window, on the fake backend of the shell's tests, so no engine) checks the manifest at
// ORIGIN/manifest, then the download task fetches the archive it names with one status event per
// received chunk (counted by a listener), verifies its minisign signature and holds the bytes in
// the store. Then the held bytes are unpacked into DIR/unpacked by the install's extraction step,
// and installed over DIR/bundle by the whole install.
// Prints one JSON object: seconds, bytes, events, peak resident memory (VmHWM) before and after
// the download, the resident pages of the in-memory file that holds the archive (not mapped,
// so not in VmHWM), the peak counted as the sum of the two, and the extraction's and the
// install's seconds. Exit status 1 on a failure.
//
//   download_bench --unpack ARCHIVE --work DIR
//
// Unpacks the archive file (a deep one, say) into DIR/unpacked by the install's extraction step
// alone, prints {"unpack_seconds": ...} and removes what it unpacked.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_updater/check.h"
#include "app_updater/download.h"
#include "app_updater/emit.h"
#include "app_updater/store.h"
#include "lib/main_window.h"
#include "plugins/updater.h"
#include "app_updater/archive_download.h"
#include "app_updater/swap.h"
#include "shell/app.h"
#include "shell/app_test_support.h"
#include "shell/fake_backend.h"
#include "web/base64.h"

namespace {

using namespace vostrel;
using Clock = std::chrono::steady_clock;

struct Options {
  std::filesystem::path unpack;
  std::string origin;
  std::filesystem::path ca;
  std::filesystem::path pubkey;
  std::filesystem::path work;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--unpack") {
      options.unpack = value;
    } else if (name == "--origin") {
      options.origin = value;
    } else if (name == "--ca") {
      options.ca = value;
    } else if (name == "--pubkey") {
      options.pubkey = value;
    } else if (name == "--work") {
      options.work = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.work.empty()) return std::nullopt;
  if (!options.unpack.empty()) {
    if (!options.origin.empty() || !options.ca.empty() || !options.pubkey.empty()) return std::nullopt;
  } else if (options.origin.empty() || options.ca.empty() || options.pubkey.empty()) {
    return std::nullopt;
  }
  return options;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A field of /proc/self/status in KiB (VmHWM, VmRSS), 0 when it cannot be read.
long status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The measured steps, on a worker thread while the application runs.
nlohmann::json measure(const shell::AppHandle& app, app_updater::UpdaterStore& store,
                       const std::atomic<std::size_t>& events, const Options& options) {
  auto checked = app_updater::run_check(app);
  if (!checked.ok()) return {{"error", "check: " + checked.error()}};
  if (checked->phase != app_updater::UpdatePhase::kAvailable) {
    return {{"error", "the check found no release"}};
  }
  auto started = app_updater::start_download(app, store);
  if (!started.ok()) return {{"error", "download: " + started.error()}};

  const long hwm_before = status_kib("VmHWM");
  const std::size_t events_before = events.load();
  const auto download_start = Clock::now();
  app_updater::run_download_task(app, store);
  const double download_seconds = seconds_since(download_start);
  const long hwm_after = status_kib("VmHWM");

  auto held = store.with_lock([](app_updater::UpdaterInner& inner) {
    return std::make_pair(inner.phase, std::exchange(inner.downloaded_bytes, {}));
  });
  if (held.first != app_updater::UpdatePhase::kReady || !held.second) {
    auto error = store.with_lock([](app_updater::UpdaterInner& inner) { return inner.error; });
    return {{"error", "download: " + error.value_or("not ready")}};
  }
  app_updater::ArchiveBytes& archive = *held.second;
  // An archive held in an in-memory file is not mapped yet, so VmHWM does not count its pages:
  // they are added, which counts an upper bound of the download's peak.
  const long file_kib = archive.in_file() ? static_cast<long>(archive.held_bytes() / 1024) : 0;

  const std::filesystem::path unpacked = options.work / "unpacked";
  std::filesystem::remove_all(unpacked);
  std::filesystem::create_directories(unpacked);
  // The extraction's time includes the mapping of the held archive, which the install makes.
  const auto unpack_start = Clock::now();
  auto view = archive.view();
  if (!view.ok()) return {{"error", "download: " + view.error()}};
  const std::span<const std::uint8_t> bytes = *view;
  auto unpack = app_updater::unpack_update_archive(bytes, unpacked, 0755);
  const double unpack_seconds = seconds_since(unpack_start);
  if (!unpack.ok()) return {{"error", "unpack: " + unpack.error()}};

  app_updater::InstallSettings settings;
  settings.bundle = options.work / "bundle";
  std::filesystem::remove_all(settings.bundle);
  std::filesystem::create_directories(settings.bundle);
  const auto install_start = Clock::now();
  auto installed = app_updater::install_update(bytes, settings);
  const double install_seconds = seconds_since(install_start);
  if (!installed.ok()) return {{"error", "install: " + installed.error()}};

  return {{"bytes", bytes.size()},
          {"download_seconds", download_seconds},
          {"events", events.load() - events_before},
          {"hwm_before_kib", hwm_before},
          {"hwm_after_kib", hwm_after},
          {"archive_file_kib", file_kib},
          {"peak_kib", hwm_after + file_kib},
          {"unpack_seconds", unpack_seconds},
          {"install_seconds", install_seconds}};
}

// The install's extraction step alone, on an archive file.
int unpack_only(const Options& options) {
  const std::string text = read_text(options.unpack);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const std::filesystem::path unpacked = options.work / "unpacked";
  std::filesystem::remove_all(unpacked);
  std::filesystem::create_directories(unpacked);
  const auto unpack_start = Clock::now();
  auto unpack = app_updater::unpack_update_archive(bytes, unpacked, 0755);
  const double unpack_seconds = seconds_since(unpack_start);
  // The caller's clean-up need not walk a deep tree.
  std::error_code ignored;
  std::filesystem::remove_all(unpacked, ignored);
  if (!unpack.ok()) {
    std::fprintf(stderr, "download_bench: unpack: %s\n", unpack.error().c_str());
    return 1;
  }
  std::printf("%s\n", nlohmann::json({{"unpack_seconds", unpack_seconds}}).dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = read_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s --origin https://localhost:PORT --ca CA.pem --pubkey KEY.pub "
                 "--work DIR\n       %s --unpack ARCHIVE --work DIR\n",
                 argv[0], argv[0]);
    return 2;
  }
  if (!options->unpack.empty()) return unpack_only(*options);
  // Loopback only: no proxy that the environment names.
  ::setenv("no_proxy", "*", 1);
  ::setenv("NO_PROXY", "*", 1);

  app_updater::UpdaterTransport transport;
  transport.ca_file = options->ca;
  shell::testing::FakeBackend fake;
  auto store = std::make_shared<app_updater::UpdaterStore>();
  std::atomic<std::size_t> events = 0;
  shell::AppHandle app;
  shell::Builder builder;
  builder.plugin(plugins::updater_plugin({transport, plugins::updater_page_commands()}));
  builder.manage(store);
  builder.setup([&](const shell::AppHandle& handle) -> Result<void> {
    app = handle;
    handle.listen_any(app_updater::kStatusEvent, [&events](const shell::Event&) { ++events; });
    // The application runs while it has a window.
    return lib::create_main_window(handle);
  });
  nlohmann::json figures;
  fake.while_running = [&](shell::testing::FakeBackend& running, shell::BackendHost&) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
      figures = measure(app, *store, events, *options);
      done = true;
    });
    while (!done) {
      running.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    running.drain();
    running.quit(0);
  };
  context::ApplicationContext context = shell::testing::make_context();
  context.configuration.plugins["updater"] = {
      {"pubkey", web::base64_encode(read_text(options->pubkey))},
      {"endpoints", nlohmann::json::array({options->origin + "/manifest"})}};
  auto status = builder.run(std::move(context), shell::testing::forward_to(fake));
  if (!status.ok()) {
    std::fprintf(stderr, "download_bench: %s\n", status.error().c_str());
    return 1;
  }
  if (figures.is_null()) {
    std::fprintf(stderr, "download_bench: the application ended with status %d before it ran\n",
                 *status);
    return 1;
  }
  std::printf("%s\n", figures.dump().c_str());
  return figures.contains("error") ? 1 : 0;
}
