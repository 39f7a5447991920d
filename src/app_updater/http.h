// One HTTP GET of the update plug-in over libcurl, with the failure texts that the check and the
// download report: "builder error", "error sending request for url (…)" and "error following
// redirect for url (…)". The caller sees the final response head and decides whether the body
// is read at all; the body then comes in pieces.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_updater/release_check.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kBuilderErrorText = "builder error";
// The failure of a request ended by its `cancel` flag, at whatever step it was.
inline constexpr std::string_view kEndingText = "the request ended as the application ends";

struct HttpGet {
  std::string url;  // an absolute http or https URL, serialised
  HttpHeaders headers;
  std::string user_agent;
  bool verify_certificates = true;
  bool verify_hostnames = true;
  // Redirects may lead from https to http. Redirects of an http URL may always lead to http or
  // https; no redirect leads to another scheme.
  bool allow_insecure_redirects = false;
  std::optional<std::string> proxy;       // every request through it
  bool no_proxy = false;                  // no proxy at all, not even the system's
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // The whole transfer's limit; none when absent.
  std::optional<std::chrono::milliseconds> total_timeout{std::chrono::seconds(60)};
  // Given up when less than `low_speed` bytes a second arrive for this long.
  std::optional<std::chrono::seconds> stall_timeout;
  std::uint32_t low_speed = 1;
  // Ended at once when it turns true (checked by libcurl's progress callback, several times a
  // second whatever the network does).
  const std::atomic<bool>* cancel = nullptr;
  // The final response's status and headers (names in lower case), once its head is in.
  // Answers whether its body is read; when it answers false the transfer stops there.
  std::function<bool(long status, const HttpHeaders& headers)> on_head;
  // Each piece of the body in turn; answering false stops the transfer (the body is refused).
  std::function<bool(std::string_view piece)> on_body;
};

struct HttpGetOutcome {
  long status = 0;
  bool body_read = false;     // the whole body went to on_body
  bool body_refused = false;  // on_body stopped it
  bool body_failed = false;   // the head came, then the body could not be read to its end
};

// Sends the request and waits for it. A failure before the final response head is a failure
// text; once the head is in, the outcome says what became of the body. A request ended by its
// `cancel` flag fails with kEndingText. Blocking; any thread.
Result<HttpGetOutcome> http_get(const HttpGet& request);

}  // namespace vostrel::app_updater
