/*
 * Runs one blocking HTTP GET through the CurlLibrary table that curl_library() answers. Three
 * callbacks share a Transfer record that lives on http_get's stack. The header callback gathers
 * each response's header lines and, at the blank line ending a head, sets aside interim and
 * followed-redirect responses and hands the final head to on_head. The body callback passes only
 * the final response's body to on_body, and the progress callback polls the cancel flag. http_get
 * then turns libcurl's result and the Transfer flags into either a failure text or an
 * HttpGetOutcome.
 */
#include "app_updater/http.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app_updater/curl_library.h"

namespace vostrel::app_updater {
namespace {

// Cleanup goes through the same CurlLibrary table that created the handle, so the deleter carries
// a pointer to it, and that table must outlive the handle.
struct EasyDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURL* easy) const { curl->easy_cleanup(easy); }
};
struct ListDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// Header names are lowered so that "location" and the names on_head receives compare exactly. The
// cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// libcurl hands each header line over with its line ending, so only the end also drops CR and LF;
// for example, " 42\r\n" becomes "42".
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl follows only a 3xx that carries a Location header (FOLLOWLOCATION is on), so only that
// head is skipped. A 304, or a 3xx without Location, becomes the final response.
bool is_followed_redirect(long status, const HttpHeaders& headers) {
  if (status < 300 || status >= 400 || status == 304) return false;
  return std::any_of(headers.begin(), headers.end(),
                     [](const auto& header) { return header.first == "location"; });
}

// What one transfer has seen so far; the callbacks write it.
struct Transfer {
  const HttpGet* request = nullptr;
  const CurlLibrary* curl = nullptr;
  CURL* easy = nullptr;
  HttpHeaders headers;  // of the response whose head is coming in
  long status = 0;
  bool head_done = false;  // the final response's head is in
  // Tells a stop asked for by on_head apart from a body that broke off, since both end libcurl
  // with an error.
  bool stopped_at_head = false;
  bool wants_body = false;
  bool body_refused = false;
  // Lets a protocol or URL error after a followed redirect be reported as a redirect failure.
  bool redirected = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // Each status line starts a new response, so headers from an earlier redirect or interim head
  // never reach on_head.
  if (line.rfind("HTTP/", 0) == 0) {  // a status line: a new response begins
    transfer.headers.clear();
    return length;
  }
  if (line == "\r\n" || line == "\n") {  // the end of a response's head
    long status = 0;
    // The status line itself is not parsed; the code libcurl recorded for this head is read once
    // the head is complete.
    transfer.curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;  // an interim response
    if (is_followed_redirect(status, transfer.headers)) {
      transfer.redirected = true;
      return length;
    }
    transfer.status = status;
    transfer.head_done = true;
    transfer.wants_body =
        transfer.request->on_head ? transfer.request->on_head(status, transfer.headers) : true;
    if (!transfer.wants_body) {
      transfer.stopped_at_head = true;
      // A return other than the line's length makes libcurl end with a write error; http_get sees
      // head_done and reports an outcome, not a failure.
      return 0;  // stops the transfer
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer.headers.emplace_back(lower(trim_blanks(line.substr(0, colon))),
                                  std::string(trim_blanks(line.substr(colon + 1))));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Bodies of skipped redirect heads are swallowed so the transfer goes on to the next hop. When
  // on_body is empty, the final body is read and dropped.
  if (!transfer.head_done || !transfer.wants_body) return length;  // a redirect's body
  if (transfer.request->on_body && !transfer.request->on_body(std::string_view(data, length))) {
    transfer.body_refused = true;
    return 0;
  }
  return length;
}

// A nonzero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK. set_up turns progress calls
// on only when a cancel flag is given.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  return transfer.request->cancel != nullptr && transfer.request->cancel->load() ? 1 : 0;
}

bool redirects_may_be_plain(const HttpGet& request) {
  return request.allow_insecure_redirects || request.url.starts_with("http:");
}

// Every option of the request; false when libcurl refuses one.
bool set_up(const CurlLibrary& curl, CURL* easy, const HttpGet& request, Transfer& transfer,
            curl_slist* headers) {
  // Each option is tried in turn and the first refusal stops the rest. A total timeout of 0 means
  // no limit to libcurl, and more than 10 redirects fail with CURLE_TOO_MANY_REDIRECTS. All
  // callbacks get &transfer, so the handle must not run after http_get returns.
  const bool any_refused =
      curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str()) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                       redirects_may_be_plain(request) ? "http,https" : "https") != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str()) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, request.verify_certificates ? 1L : 0L) !=
          CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, request.verify_hostnames ? 2L : 0L) !=
          CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(request.connect_timeout.count())) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(request.total_timeout ? request.total_timeout->count()
                                                               : 0)) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_NOPROGRESS, request.cancel ? 0L : 1L) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) != CURLE_OK ||
      curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) != CURLE_OK;
  if (any_refused) return false;
  if (request.stall_timeout) {
    if (curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed)) !=
            CURLE_OK ||
        curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(request.stall_timeout->count())) != CURLE_OK) {
      return false;
    }
  }
  if (request.ca_file) {
    // Clearing CAPATH leaves the given file as the only source of trusted certificates.
    if (curl.easy_setopt(easy, CURLOPT_CAINFO, request.ca_file->c_str()) != CURLE_OK ||
        curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr) != CURLE_OK) {
      return false;
    }
  }
  if (request.no_proxy) {
    // To libcurl an empty proxy string turns proxies off entirely, even ones named in the
    // environment.
    if (curl.easy_setopt(easy, CURLOPT_PROXY, "") != CURLE_OK) return false;
  } else if (request.proxy) {
    if (curl.easy_setopt(easy, CURLOPT_PROXY, request.proxy->c_str()) != CURLE_OK) return false;
  }
  return true;
}

}  // namespace

Result<HttpGetOutcome> http_get(const HttpGet& request) {
  auto library = curl_library();
  if (!library) return err(library.error());
  const CurlLibrary& curl = **library;
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
  if (!easy) return err(std::string(kBuilderErrorText));
  std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&curl});
  for (const auto& [name, value] : request.headers) {
    // libcurl sends "name;" as a header with an empty value, whereas "name:" would remove that
    // header.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl.slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return err(std::string(kBuilderErrorText));
    (void)headers.release();
    headers.reset(grown);
  }
  Transfer transfer;
  transfer.request = &request;
  transfer.curl = &curl;
  transfer.easy = easy.get();
  if (!set_up(curl, easy.get(), request, transfer, headers.get())) {
    return err(std::string(kBuilderErrorText));
  }

  const CURLcode code = curl.easy_perform(easy.get());
  // Only the progress callback aborts this way, so this code with the flag set means a cancel,
  // whatever stage the transfer had reached.
  if (code == CURLE_ABORTED_BY_CALLBACK && request.cancel != nullptr && request.cancel->load()) {
    return err(std::string(kEndingText));
  }
  HttpGetOutcome outcome;
  outcome.status = transfer.status;
  if (code == CURLE_OK && transfer.head_done) {
    // wants_body is true here, since a false answer from on_head ends with a write error instead
    // of CURLE_OK.
    outcome.body_read = transfer.wants_body;
    return outcome;
  }
  if (transfer.head_done) {
    // Stopped on purpose, or the body broke off after the head.
    outcome.body_refused = transfer.body_refused;
    // Example: a timeout or dropped connection partway through the body sets body_failed; a stop
    // from on_head sets neither flag.
    outcome.body_failed = !transfer.stopped_at_head && !transfer.body_refused;
    return outcome;
  }
  // No final head came. Too many hops, or a scheme or URL refused after a redirect was seen,
  // counts as a redirect failure; everything else counts as a sending failure.
  const bool redirect_failed =
      code == CURLE_TOO_MANY_REDIRECTS ||
      (transfer.redirected && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT));
  return err((redirect_failed ? "error following redirect for url ("
                              : "error sending request "
                                "for url (") +
             request.url + ")");
}

}  // namespace vostrel::app_updater
