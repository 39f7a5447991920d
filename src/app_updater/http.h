// One HTTP GET of the update plug-in over libcurl, with the failure texts that the check and the
// download report: "builder error", "error sending request for url (…)" and "error following
// redirect for url (…)". The caller sees the final response head and decides whether the body
// is read at all; the body then comes in pieces.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_updater/release_check.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kBuilderErrorText = "builder error";

struct HttpGet {
  std::string url;  // an absolute http or https URL, serialised
  HttpHeaders headers;
  std::string user_agent;
  bool verify_certificates = true;
  bool verify_hostnames = true;
  bool allow_insecure_redirects = false;  // redirects may lead to http too
  std::optional<std::string> proxy;       // every request through it
  bool no_proxy = false;                  // no proxy at all, not even the system's
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};
  // Given up when nothing arrives for this long (less than one byte a second over it).
  std::optional<std::chrono::seconds> stall_timeout;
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
// text; once the head is in, the outcome says what became of the body. Blocking; any thread.
Result<HttpGetOutcome> http_get(const HttpGet& request);

}  // namespace vostrel::app_updater
