// The update download against a loopback HTTPS server (the update server, with the answers a
// download needs): the command's refusals, the events of a download chunk by chunk, the status
// and transport failures, the signature check, and a check that runs in between.
#include "app_updater/download.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_updater/archive_download.h"
#include "app_updater/check.h"
#include "app_updater/download_app.h"
#include "app_updater/http.h"
#include "app_updater/signature.h"
#include "app_updater/update_fixtures.h"
#include "app_updater/update_server.h"
#include "context/command_arguments.h"
#include "web/base64.h"
#include "web/json_read.h"

namespace vostrel::app_updater {
namespace {

using nlohmann::json;
using testing::held_bytes;
using testing::run_updater_app;
using testing::StatusEvents;
using testing::UpdateServer;
using vostrel::testing::read_bytes;
using vostrel::testing::read_file;
using vostrel::testing::update_fixtures;

std::string fixture_base64(const char* name) {
  return web::base64_encode(read_file(update_fixtures() / name));
}

// The progress values of `events` from `from` on, null for none.
std::vector<json> progress_of(const std::vector<json>& events, std::size_t from = 0) {
  std::vector<json> values;
  for (std::size_t i = from; i < events.size(); ++i) values.push_back(events[i]["progressPercent"]);
  return values;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(read_file(update_fixtures() / "payload.bin").empty());
    transport_.ca_file = server_.ca_file();
    // Long enough for any chunk of these tests, short enough for a stalled server to end soon.
    transport_.download_stall_timeout = std::chrono::seconds(2);
  }

  json updater_entry() const {
    return json{{"pubkey", fixture_base64("key.pub")},
                {"endpoints", json::array({server_.origin() + "/manifest"})}};
  }

  // The manifest of release 0.3.0, its archive at /update.bin with `download` as its answer.
  void serve(const json& download, const char* signature = "payload.bin.minisig") {
    serve_signed(download, fixture_base64(signature));
  }
  // The same, with the manifest's signature text as given.
  void serve_signed(const json& download, const std::string& signature_text) {
    server_.answer({{"/manifest",
                     {{"json",
                       {{"version", "0.3.0"},
                        {"notes", "Corrections"},
                        {"url", server_.origin() + "/update.bin"},
                        {"signature", signature_text}}}}},
                    {"/update.bin", download}});
  }

  // Runs `body` in the application after a check found release 0.3.0.
  void with_release(
      const std::function<void(const shell::AppHandle&, UpdaterStore&, StatusEvents&)>& body) {
    run_updater_app(updater_entry(), transport_,
                    [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
                      auto checked = run_check(app);
                      ASSERT_TRUE(checked.ok()) << checked.error();
                      ASSERT_EQ(checked->phase, UpdatePhase::kAvailable)
                          << checked->error.value_or("");
                      body(app, store, events);
                    });
  }

  // Starts a download and waits for its last event; answers the events from the start event on.
  static std::vector<json> download(const shell::AppHandle& app, StatusEvents& events) {
    const std::size_t before = events.count();
    auto started = updater_download(app);
    EXPECT_TRUE(started.ok()) << started.error();
    EXPECT_TRUE(events.wait_phase(before + 1, {"ready", "error"}));
    auto all = events.all();
    return std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }

  static const app_updater::UpdateRecord* pending(UpdaterInner& inner) {
    return inner.pending_update ? &*inner.pending_update : nullptr;
  }

  UpdateServer server_;
  app_updater::UpdaterTransport transport_;
};

TEST_F(DownloadTest, ProgressFollowsEveryChunkThenTheVerifiedArchiveIsReady) {
  serve({{"file", (update_fixtures() / "payload.bin").string()},
         {"chunks", {400, 400}},
         {"pause", 0.3}});
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    const auto seen = download(app, events);
    EXPECT_EQ(progress_of(seen), (std::vector<json>{0.0, 40.0, 80.0, 100.0, 100.0}));
    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i]["phase"], "downloading") << i;
    EXPECT_EQ(seen[4], json::parse(R"({"enabled":true,"phase":"ready","currentVersion":"0.2.2",)"
                                   R"("newVersion":"0.3.0","notes":"Corrections",)"
                                   R"("progressPercent":100.0,"error":null})"));
    store.with_lock([&](UpdaterInner& inner) {
      ASSERT_TRUE(inner.downloaded_bytes);
      EXPECT_EQ(held_bytes(*inner.downloaded_bytes), read_bytes(update_fixtures() / "payload.bin"));
      ASSERT_NE(pending(inner), nullptr);
      EXPECT_EQ(pending(inner)->version, "0.3.0");
    });
    // The request as the server saw it.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["target"], "/update.bin");
    EXPECT_EQ(requests[1]["headers"]["accept"], "application/octet-stream");
    EXPECT_EQ(requests[1]["headers"]["user-agent"], app_updater::updater_user_agent());
    // Ready refuses a second start.
    EXPECT_EQ(updater_download(app).error(), kNoUpdateAvailableText);
  });
}

// A body of several MiB joins the held archive in blocks of many chunks: pieces smaller and
// larger than a block, and one that ends the body mid-block, arrive whole and in order, and the
// pre-hashed signature holds over them.
TEST_F(DownloadTest, ALargeBodyIsHeldWholeAcrossTheBlocksItJoinsIn) {
  vostrel::testing::TempDir folder;
  const std::filesystem::path archive = folder.path() / "large.bin";
  std::string bytes(3 * 1024 * 1024 + 12345, '\0');
  std::uint32_t seed = 7;
  for (char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  std::ofstream(archive, std::ios::binary) << bytes;
  const std::string sign = "minisign -S -s '" + (update_fixtures() / "key.key").string() +
                           "' -m '" + archive.string() + "' </dev/null >/dev/null";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  serve_signed({{"file", archive.string()}, {"chunks", {1, 5000, 700000, 262144, 262143}}},
               web::base64_encode(read_file(archive.string() + ".minisig")));
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    const auto seen = download(app, events);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()["phase"], "ready") << seen.back()["error"];
    EXPECT_GT(seen.size(), 6u);  // the start, one per chunk, the end
    store.with_lock([&](UpdaterInner& inner) {
      ASSERT_TRUE(inner.downloaded_bytes);
      EXPECT_TRUE(held_bytes(*inner.downloaded_bytes) == read_bytes(archive));
    });
  });
}

TEST_F(DownloadTest, WithoutAContentLengthEveryChunkHasNoProgress) {
  serve({{"file", (update_fixtures() / "payload.bin").string()},
         {"chunks", {400}},
         {"pause", 0.3},
         {"length", nullptr}});
  with_release([&](const shell::AppHandle& app, UpdaterStore&, StatusEvents& events) {
    const auto seen = download(app, events);
    EXPECT_EQ(progress_of(seen), (std::vector<json>{0.0, nullptr, nullptr, 100.0}));
    EXPECT_EQ(seen.back()["phase"], "ready");
  });
}

// Failing answers and faulty servers: a stall before the head or in the body, a connection closed
// mid-body (with and without a length), more bytes than the length, a redirect loop, and
// signatures that do not fit. Each ends in phase error, and the application goes on.
TEST_F(DownloadTest, FailuresAreStoredWithTheReleaseBackForANewDownload) {
  struct Row {
    const char* name;
    json answer;
    const char* signature;
    std::string text;
    json last_progress;
  };
  const std::string payload = (update_fixtures() / "payload.bin").string();
  const std::vector<Row> rows = {
      {"status 404",
       {{"status", 404}, {"body", "gone"}},
       "payload.bin.minisig",
       "`Download request failed with status: 404 Not Found`",
       0.0},
      {"status 599 without a reason phrase",
       {{"status", 599}},
       "payload.bin.minisig",
       "`Download request failed with status: 599 <unknown status code>`",
       0.0},
      {"a body that breaks off",
       {{"file", payload}, {"chunks", {300}}, {"cut", 500}},
       "payload.bin.minisig",
       std::string(app_updater::kDecodingBodyText),
       50.0},
      {"a stall before the head",
       {{"stall", 30}, {"body", "late"}},
       "payload.bin.minisig",
       "error sending request for url (" + server_.origin() + "/update.bin)",
       0.0},
      {"a stall in the body",
       {{"file", payload}, {"chunks", {300}}, {"pause", 30}},
       "payload.bin.minisig",
       std::string(app_updater::kDecodingBodyText),
       30.0},
      {"a connection closed mid-body without a length",
       {{"file", payload}, {"cut", 500}, {"length", nullptr}},
       "payload.bin.minisig",
       std::string(app_updater::kMinisignVerificationFailed),
       nullptr},
      {"more bytes than the length",
       {{"file", payload}, {"length", "500"}},
       "payload.bin.minisig",
       std::string(app_updater::kMinisignVerificationFailed),
       100.0},
      {"a redirect loop",
       {{"status", 302}, {"headers", {{"Location", "/update.bin"}}}},
       "payload.bin.minisig",
       "error following redirect for url (" + server_.origin() + "/update.bin)",
       0.0},
      {"a signature of other bytes",
       {{"file", payload}},
       "update.tar.gz.minisig",
       std::string(app_updater::kMinisignVerificationFailed),
       100.0},
      {"a signature by another key",
       {{"file", payload}},
       "update.tar.gz.other.minisig",
       std::string(app_updater::kMinisignOtherKey),
       100.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    serve(row.answer, row.signature);
    with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
      const auto seen = download(app, events);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back()["phase"], "error");
      EXPECT_EQ(seen.back()["error"], row.text);
      EXPECT_EQ(seen.back()["progressPercent"], row.last_progress);
      store.with_lock([&](UpdaterInner& inner) {
        EXPECT_FALSE(inner.downloaded_bytes);
        EXPECT_NE(pending(inner), nullptr);
      });
      // Phase error with the release pending accepts a new download, from 0.0 and no error.
      const auto again = download(app, events);
      EXPECT_EQ(again.front()["phase"], "downloading");
      EXPECT_EQ(again.front()["progressPercent"], 0.0);
      EXPECT_EQ(again.front()["error"], nullptr);
      // The server mended, the same release downloads; a release whose signature was wrong
      // comes mended only from a new check.
      serve({{"file", payload}});
      if (std::string_view(row.signature) != "payload.bin.minisig") {
        auto checked = run_check(app);
        ASSERT_TRUE(checked.ok()) << checked.error();
        ASSERT_EQ(checked->phase, UpdatePhase::kAvailable);
      }
      EXPECT_EQ(download(app, events).back()["phase"], "ready") << row.name;
    });
  }
}

// The body is unverified until its end and held whole: a Content-Length above 1 GiB is refused
// at the head (one of exactly 1 GiB is not, and ends here as a stalled body), and a body that
// grows above the limit while it arrives is refused there (a smaller limit, so that no test
// sends a gigabyte).
TEST_F(DownloadTest, ABodyAboveTheLimitIsRefused) {
  struct Row {
    const char* name;
    std::optional<std::uint64_t> limit;  // the transport's own when absent
    json answer;
    std::string text;
  };
  const std::uint64_t gib = std::uint64_t{1} << 30;
  const std::vector<Row> rows = {
      {"a Content-Length above 1 GiB",
       std::nullopt,
       {{"body", "small"}, {"length", std::to_string(gib + 1)}},
       download_too_large_text(gib)},
      {"a Content-Length of 1 GiB",
       std::nullopt,
       {{"body", "small"}, {"length", std::to_string(gib)}},
       std::string(app_updater::kDecodingBodyText)},
      {"a body without a length that grows above the limit",
       2000,
       {{"size", 5000}, {"chunks", {1000, 1000, 1000}}, {"length", nullptr}},
       download_too_large_text(2000)},
      {"a body of the limit without a length",
       2000,
       {{"size", 2000}, {"chunks", {1000, 1000}}, {"length", nullptr}},
       std::string(app_updater::kMinisignVerificationFailed)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    transport_.download_limit = row.limit.value_or(app_updater::UpdaterTransport{}.download_limit);
    serve(row.answer);
    with_release([&](const shell::AppHandle& app, UpdaterStore&, StatusEvents& events) {
      const auto seen = download(app, events);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back()["phase"], "error") << row.name;
      EXPECT_EQ(seen.back()["error"], row.text) << row.name;
    });
  }
}

// A body that keeps coming, but slower than 1 KiB/s for the stall time, has stalled: it ends
// with the body's failure instead of holding the download (and its memory) open for ever.
TEST_F(DownloadTest, ABodyBelowTheLowSpeedForTheStallTimeEnds) {
  const std::string payload = (update_fixtures() / "payload.bin").string();
  serve({{"file", payload}, {"chunks", std::vector<int>(19, 50)}, {"pause", 0.5}});
  with_release([&](const shell::AppHandle& app, UpdaterStore&, StatusEvents& events) {
    const auto seen = download(app, events);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back()["phase"], "error");
    EXPECT_EQ(seen.back()["error"], std::string(app_updater::kDecodingBodyText));
    // Given up after the stall time, with most of the body still to come.
    const std::vector<json> progress = progress_of(seen);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_LT(progress[progress.size() - 2].get<double>(), 50.0);
  });
}

// Where a download's redirects may lead: from https only to https (a move to plain http or to a
// scheme that is not a network's is refused); from an http URL as the client does by default,
// to http or https, and to no other scheme.
TEST_F(DownloadTest, RedirectsOfAnHttpsDownloadStayOnHttps) {
  UpdateServer plain("DNS:localhost", true);
  const std::string payload = (update_fixtures() / "payload.bin").string();
  const json file_answer = {{"file", payload}};
  auto moved = [](const std::string& location) {
    return json{{"status", 302}, {"headers", {{"Location", location}}}};
  };
  const std::string file_url = "file://" + payload;
  const json redirects = {{"/update.bin", file_answer},
                          {"/to-https", moved(server_.origin() + "/update.bin")},
                          {"/to-http", moved(plain.origin() + "/update.bin")},
                          {"/to-file", moved(file_url)}};
  json secure_routes = redirects;
  secure_routes["/manifest"] = {{"json",
                                 {{"version", "0.3.0"},
                                  {"url", server_.origin() + "/update.bin"},
                                  {"signature", fixture_base64("payload.bin.minisig")}}}};
  server_.answer(secure_routes);
  plain.answer(redirects);
  struct Row {
    std::string url;
    json error;  // null: the download is ready
  };
  const std::vector<Row> rows = {
      {server_.origin() + "/to-https", nullptr},
      {server_.origin() + "/to-http",
       "error following redirect for url (" + server_.origin() + "/to-http)"},
      {server_.origin() + "/to-file",
       "error following redirect for url (" + server_.origin() + "/to-file)"},
      {plain.origin() + "/to-https", nullptr},
      {plain.origin() + "/to-http", nullptr},
      {plain.origin() + "/to-file",
       "error following redirect for url (" + plain.origin() + "/to-file)"},
  };
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    for (const auto& row : rows) {
      if (row.url == rows[3].url) {
        // A refused move is not followed: the plain server saw none of the https rows.
        EXPECT_EQ(plain.requests(), std::vector<json>{});
      }
      store.with_lock([&](UpdaterInner& inner) {
        inner.phase = UpdatePhase::kError;
        inner.pending_update->download_url = web::Url::parse(row.url).value();
      });
      const auto seen = download(app, events);
      ASSERT_FALSE(seen.empty()) << row.url;
      EXPECT_EQ(seen.back()["phase"], row.error.is_null() ? "ready" : "error") << row.url;
      EXPECT_EQ(seen.back()["error"], row.error) << row.url;
    }
  });
}

// Ending the application ends a running check or download at once, whatever the network does:
// here a server that never answers the check, and one that stops sending the body. The
// transport's own limits are far longer than the test, so only the end of the application
// ends either request early.
TEST_F(DownloadTest, TheEndOfTheApplicationEndsARunningCheckOrDownload) {
  transport_.total_timeout = std::chrono::minutes(2);
  transport_.download_stall_timeout = std::chrono::minutes(2);
  const std::string payload = (update_fixtures() / "payload.bin").string();
  for (const bool downloading : {false, true}) {
    SCOPED_TRACE(downloading ? "a download" : "a check");
    auto ended = std::make_shared<std::optional<std::string>>();
    auto task = [&](const shell::AppHandle& app, UpdaterStore& store) {
      app.runtime().spawn([app, &store, ended, downloading] {
        if (downloading) {
          if (!start_download(app, store).ok()) return;
          run_download_task(app, store);
          *ended = store.with_lock([](UpdaterInner& inner) { return inner.error; });
        } else {
          auto checked = run_check(app);
          *ended = checked.ok() ? checked->error : checked.error();
        }
      });
    };
    if (downloading) {
      serve({{"file", payload}, {"chunks", {100}}, {"pause", 600}});
      with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents&) {
        task(app, store);
        ASSERT_TRUE(server_.wait_requests(2, std::chrono::seconds(10)));
      });
    } else {
      server_.answer({{"/manifest", {{"stall", 600}}}});
      run_updater_app(updater_entry(), transport_,
                      [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents&) {
                        task(app, store);
                        ASSERT_TRUE(server_.wait_requests(1, std::chrono::seconds(10)));
                      });
    }
    // The application has ended, and with it the request.
    EXPECT_EQ(*ended, std::optional<std::string>(std::string(kEndingText)));
  }
}

// The archive as received is checked once the body has ended, with either algorithm; a
// signature text that cannot be read is told only then, and a failed transfer goes before it.
TEST_F(DownloadTest, TheSignatureIsCheckedAfterTheBodyWithEitherAlgorithm) {
  struct Row {
    const char* name;
    json answer;
    std::string signature_text;
    json error;
    json last_progress;
  };
  const std::string payload = (update_fixtures() / "payload.bin").string();
  const std::string unreadable = "not Base64!";
  const auto unreadable_text = web::base64_decode(unreadable);
  ASSERT_FALSE(unreadable_text.ok());
  const std::vector<Row> rows = {
      {"a legacy signature",
       {{"file", payload}, {"chunks", {300, 300}}},
       fixture_base64("payload.bin.legacy.minisig"),
       nullptr,
       100.0},
      {"a legacy signature of other bytes",
       {{"file", payload}},
       fixture_base64("update.tar.gz.legacy.minisig"),
       std::string(app_updater::kMinisignVerificationFailed),
       100.0},
      {"an unreadable signature after the whole body",
       {{"file", payload}, {"chunks", {300, 300}}},
       unreadable,
       unreadable_text.error(),
       100.0},
      {"an unreadable signature after a status 404",
       {{"status", 404}},
       unreadable,
       "`Download request failed with status: 404 Not Found`",
       0.0},
      {"an unreadable signature after a body that breaks off",
       {{"file", payload}, {"chunks", {300}}, {"cut", 500}},
       unreadable,
       std::string(app_updater::kDecodingBodyText),
       50.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    serve_signed(row.answer, row.signature_text);
    with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
      const auto seen = download(app, events);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back()["phase"], row.error.is_null() ? "ready" : "error");
      EXPECT_EQ(seen.back()["error"], row.error);
      const std::vector<json> progress = progress_of(seen);
      ASSERT_GE(progress.size(), 2u);
      EXPECT_EQ(progress[progress.size() - 2], row.last_progress);
      store.with_lock([&](UpdaterInner& inner) {
        ASSERT_EQ(inner.downloaded_bytes.has_value(), row.error.is_null());
        if (inner.downloaded_bytes) {
          EXPECT_EQ(held_bytes(*inner.downloaded_bytes), read_bytes(payload));
        }
      });
    });
  }
}

TEST_F(DownloadTest, TheRequestCarriesTheUpdatersOwnAcceptAndNamesAnUnreachableUrl) {
  serve({{"file", (update_fixtures() / "payload.bin").string()}});
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    store.with_lock([](UpdaterInner& inner) {
      inner.pending_update->headers = {{"ACCEPT", "application/x-vostrel"}};
    });
    EXPECT_EQ(download(app, events).back()["phase"], "ready");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["headers"]["accept"], "application/x-vostrel");

    const std::string unreachable =
        "https://localhost:" + std::to_string(testing::closed_port()) + "/update.bin";
    store.with_lock([&](UpdaterInner& inner) {
      inner.phase = UpdatePhase::kError;
      inner.pending_update->download_url = web::Url::parse(unreachable).value();
    });
    EXPECT_EQ(download(app, events).back()["error"],
              "error sending request for url (" + unreachable + ")");
  });
}

TEST_F(DownloadTest, ACheckBetweenTheCommandAndItsTaskLeavesNothingToDownload) {
  serve({{"file", (update_fixtures() / "payload.bin").string()}});
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    ASSERT_TRUE(start_download(app, store).ok());
    server_.answer({{"/manifest", {{"status", 204}}}});
    auto checked = run_check(app);
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked->phase, UpdatePhase::kIdle);
    const std::size_t before = events.count();
    run_download_task(app, store);
    const auto after = events.all();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back()["phase"], "error");
    EXPECT_EQ(after.back()["error"], kNoPendingUpdateText);
    EXPECT_EQ(server_.targets(), std::vector<std::string>{"/manifest"});
  });
}

TEST_F(DownloadTest, RefusalsChangeAndEmitNothing) {
  // Updates not configured: refused whatever the phase.
  run_updater_app(
      nullptr, transport_,
      [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
        store.with_lock([](UpdaterInner& inner) { inner.phase = UpdatePhase::kAvailable; });
        EXPECT_EQ(updater_download(app).error(), kUpdaterDisabledText);
        EXPECT_EQ(events.count(), 0u);
      });
  serve({{"file", (update_fixtures() / "payload.bin").string()}});
  with_release([&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
    struct Row {
      UpdatePhase phase;
      bool pending;
      std::string_view text;
    };
    const Row rows[] = {{UpdatePhase::kIdle, true, kNoUpdateAvailableText},
                        {UpdatePhase::kChecking, true, kNoUpdateAvailableText},
                        {UpdatePhase::kDownloading, true, kNoUpdateAvailableText},
                        {UpdatePhase::kReady, true, kNoUpdateAvailableText},
                        {UpdatePhase::kError, false, kNoPendingUpdateText},
                        {UpdatePhase::kAvailable, false, kNoPendingUpdateText}};
    const auto record = store.with_lock([](UpdaterInner& inner) { return *inner.pending_update; });
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(phase_text(row.phase)) + (row.pending ? " pending" : ""));
      store.with_lock([&](UpdaterInner& inner) {
        inner.phase = row.phase;
        inner.progress_percent = 12.5;
        inner.pending_update.reset();
        if (row.pending) inner.pending_update = record;
      });
      const auto status_before = store.snapshot(true);
      const std::size_t before = events.count();
      EXPECT_EQ(updater_download(app).error(), row.text);
      EXPECT_EQ(store.snapshot(true), status_before);
      EXPECT_EQ(events.count(), before);
    }
    EXPECT_EQ(server_.targets(), std::vector<std::string>{"/manifest"});
  });
}

TEST_F(DownloadTest, ThePluginsPageCommandsDownloadAndInstallWithoutTheStore) {
  server_.answer({{"/manifest",
                   {{"json",
                     {{"version", "0.3.0"},
                      {"url", server_.origin() + "/update.tar.gz"},
                      {"signature", fixture_base64("update.tar.gz.minisig")}}}}},
                  {"/update.tar.gz", {{"file", (update_fixtures() / "update.tar.gz").string()}}}});
  vostrel::testing::TempDir dir;
  const auto bundle = dir.path() / "Vostrel";
  auto make_old_bundle = [&] {
    std::filesystem::remove_all(bundle);
    std::filesystem::create_directories(bundle);
    vostrel::testing::write_file(bundle / "old.txt", "old\n");
  };
  auto is_new = [&] {
    return std::filesystem::exists(bundle / "lib" / "data.txt") &&
           !std::filesystem::exists(bundle / "old.txt");
  };
  auto ok = [](json value) { return json{{"ok", true}, {"value", std::move(value)}}; };
  auto error = [](std::string text) { return json{{"ok", false}, {"error", std::move(text)}}; };
  make_old_bundle();
  run_updater_app(
      updater_entry(), transport_,
      [&](const shell::AppHandle& app, UpdaterStore& store, StatusEvents& events) {
        const json checked = testing::page_call(app, "plugin:updater|check", "{}");
        ASSERT_EQ(checked["ok"], true) << checked.dump();
        EXPECT_EQ(checked["value"]["version"], "0.3.0");
        // The found release, again, with this test's folder in place of the test program's.
        auto updates = app.state<plugins::CheckedUpdates>();
        auto record = updates->find(checked["value"]["rid"].get<std::uint32_t>());
        ASSERT_TRUE(record);
        record->bundle_path = bundle;
        record->program = "vostrel-desktop";  // the program of that bundle
        const std::string mine = json{{"rid", updates->add(*record)}}.dump();
        const std::uint32_t id = json::parse(mine)["rid"];

        EXPECT_EQ(testing::page_call(app, "plugin:updater|install", mine),
                  error("the update under the id " + std::to_string(id) + " is not downloaded"));
        EXPECT_EQ(testing::page_call(app, "plugin:updater|download", R"({"rid":999})"),
                  error("no update was found under the id 999"));
        EXPECT_EQ(testing::page_call(app, "plugin:updater|download", "{}"),
                  error(context::invalid_args_text(
                      "rid", "download", context::missing_key_reason("download", "rid"))));
        EXPECT_EQ(testing::page_call(app, "plugin:updater|download", mine), ok(nullptr));
        EXPECT_FALSE(is_new());
        EXPECT_EQ(testing::page_call(app, "plugin:updater|install", mine), ok(nullptr));
        EXPECT_TRUE(is_new());
        EXPECT_EQ(testing::page_call(app, "plugin:updater|install", mine),
                  error("no update was found under the id " + std::to_string(id)));

        make_old_bundle();
        const std::string again = json{{"rid", updates->add(*record)}}.dump();
        EXPECT_EQ(testing::page_call(app, "plugin:updater|download_and_install", again),
                  ok(nullptr));
        EXPECT_TRUE(is_new());

        // A release signed by another key is downloaded but not installed.
        make_old_bundle();
        record->signature = fixture_base64("update.tar.gz.other.minisig");
        const std::string other = json{{"rid", updates->add(*record)}}.dump();
        EXPECT_EQ(testing::page_call(app, "plugin:updater|download_and_install", other),
                  error(std::string(app_updater::kMinisignOtherKey)));
        EXPECT_FALSE(is_new());

        // Neither the store nor the status event knows of any of it.
        EXPECT_EQ(events.count(), 0u);
        EXPECT_EQ(store.snapshot(true).phase, UpdatePhase::kIdle);
      });
}

TEST(DownloadProgress, IsTheShareReceivedOrNothing) {
  EXPECT_EQ(download_progress(400, 1000), 40.0);
  EXPECT_EQ(download_progress(1000, 1000), 100.0);
  // Divided first, then times 100: 33.33333333333333, where 100 / 3 would be ...336.
  EXPECT_EQ(download_progress(1, 3), 33.33333333333333);
  EXPECT_NE(download_progress(1, 3), 100.0 / 3.0);
  EXPECT_EQ(download_progress(5, 0), 0.0);
  EXPECT_EQ(download_progress(5, std::nullopt), std::nullopt);
}

TEST(DownloadHeaders, ContentLengthIsReadStrictly) {
  struct Row {
    const char* value;
    std::optional<std::uint64_t> length;
  };
  const Row rows[] = {{"1000", 1000},
                      {"+1000", 1000},
                      {"0", 0},
                      {"18446744073709551615", UINT64_MAX},
                      {"18446744073709551616", std::nullopt},
                      {"", std::nullopt},
                      {"++1", std::nullopt},
                      {"-1", std::nullopt},
                      {"1 000", std::nullopt},
                      {"1e3", std::nullopt},
                      {"10\x7f", std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(app_updater::content_length({{"Content-Length", row.value}}), row.length);
  }
  EXPECT_EQ(app_updater::content_length({{"content-LENGTH", "7"}, {"content-length", "8"}}), 7u);
  EXPECT_EQ(app_updater::content_length({{"content-type", "7"}}), std::nullopt);
}

}  // namespace
}  // namespace vostrel::app_updater
