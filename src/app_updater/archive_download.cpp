/*
 * Builds the GET for an update record, passes each body chunk through an ArchiveJoiner into an
 * ArchiveBytes under the size limit, then checks the minisign signature. The header callback reads
 * Content-Length, refuses an announced length above the limit and sizes a heap body up front; the
 * body callback counts bytes, reports progress and hands chunks to the joiner. A failure met
 * inside a callback is kept in hold_failure and stops the transfer by answering false. After
 * http_get the failures are told in a fixed order: transport, held failure, status, body decoding,
 * then key, signature and verification.
 */
#include "app_updater/archive_download.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "app_updater/archive_join.h"
#include "app_updater/http.h"
#include "app_updater/signature.h"

namespace vostrel::app_updater {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kUnknownStatus = "<unknown status code>";
// The largest Content-Length that the body's buffer is sized for before the body comes.
constexpr std::uint64_t kReservedBodyLimit = std::uint64_t{1} << 30;

// One row of kPhrases; reason_phrase scans the rows in order.
struct Phrase {
  long status;
  std::string_view text;
};
// The registered reason phrases (RFC 9110 and the other HTTP status code registrations).
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Equal lengths are required and only ASCII letters fold: "Content-Length" matches
// "content-length", "Accept" does not match "Accepts".
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// A record's own Accept, in any case, is kept as given; only without one is
// "application/octet-stream" added.
HttpHeaders with_accept(HttpHeaders headers) {
  const bool has_accept = std::any_of(headers.begin(), headers.end(),
                                      [](const auto& h) { return same_name(h.first, "accept"); });
  if (!has_accept) headers.emplace_back("Accept", std::string(kOctetStream));
  return headers;
}

}  // namespace

// A linear scan; a code without a row, such as 418 or a negative one, gives "<unknown status
// code>".
std::string_view reason_phrase(long status) {
  for (const auto& phrase : kPhrases) {
    if (phrase.status == status) return phrase.text;
  }
  return kUnknownStatus;
}

std::string download_too_large_text(std::uint64_t limit) {
  return "the update archive is larger than " + std::to_string(limit) +
         " bytes, more than an update may hold";
}

// For 404 this reads "...status: 404 Not Found" in backticks; for 299 it ends "299 <unknown status
// code>".
std::string download_status_text(long status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status)) + "`";
}

std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  const auto found = std::find_if(headers.begin(), headers.end(), [](const auto& h) {
    return same_name(h.first, "content-length");
  });
  if (found == headers.end()) return std::nullopt;
  std::string_view text = found->second;
  // A space is outside the allowed bytes, so " 12" gives nothing; the test runs before the sign is
  // stripped.
  const bool readable = std::all_of(text.begin(), text.end(),
                                    [](char c) { return c == '\t' || (c >= 0x21 && c <= 0x7E); });
  if (text.empty() || !readable) return std::nullopt;
  // Only one plus is dropped: "+12" gives 12, while "++12" fails the digit test below.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // from_chars reports a value beyond 64 bits as out of range, so such a length gives nothing
  // rather than a wrapped count.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<ArchiveBytes> download_update(const UpdateRecord& record, const DownloadChunk& on_chunk,
                                     const DownloadEnd& on_end) {
  // The key and the signature are read before the body comes, so that a pre-hashed signature's
  // hash can be taken as the body arrives; what is wrong with them is told only after the end,
  // as a failed transfer goes first.
  auto check = read_minisign(record.config.pubkey, record.signature);
  ArchiveBytes body = ArchiveBytes::in_memory_file();
  // Declared after the body, so that on every way out it stops before the body goes.
  ArchiveJoiner joiner(body, check.ok() && check->prehashed);
  std::optional<std::string> hold_failure;
  std::optional<std::uint64_t> length;
  HttpGet get;
  get.url = record.download_url.href();
  get.headers = with_accept(record.headers);
  get.user_agent = updater_user_agent();
  get.proxy = record.proxy;
  get.no_proxy = record.no_proxy;
  get.ca_file = record.transport.ca_file;
  get.connect_timeout = record.transport.connect_timeout;
  // The archive gets no total timeout here; the stall timeout and low speed set next are what
  // bound a slow transfer.
  get.total_timeout.reset();
  get.stall_timeout = record.transport.download_stall_timeout;
  get.low_speed = record.transport.download_low_speed;
  get.cancel = record.transport.cancel.get();
  const std::uint64_t limit = record.transport.download_limit;
  std::uint64_t received = 0;
  // Answering false stops the transfer. With a limit of 100 and a 200 status announcing 150 bytes,
  // the too-large text is held; a status outside 2xx also answers false but holds nothing, so the
  // status check after http_get tells it.
  get.on_head = [&](long status, const HttpHeaders& headers) {
    length = content_length(headers);
    const bool success = status >= 200 && status <= 299;
    if (success && length && *length > limit) {
      hold_failure = download_too_large_text(limit);
      return false;
    }
    // A body held in a heap vector gets room for the announced length up front, so that it is
    // neither copied nor held twice while it grows. A larger length grows it as it comes. No
    // block has gone to the joiner's thread yet, so the body is still this thread's alone.
    if (length && *length <= kReservedBodyLimit) body.reserve(static_cast<std::size_t>(*length));
    return success;
  };
  // The count is checked before the chunk joins: with a limit of 100 and chunks of 60 and 50, the
  // second makes 110 and is refused unjoined. This also catches a body longer than its
  // Content-Length or sent without one.
  get.on_body = [&](std::string_view chunk) {
    received += chunk.size();
    if (received > limit) {
      hold_failure = download_too_large_text(limit);
      return false;
    }
    if (on_chunk) on_chunk(chunk.size(), length);
    auto joined =
        joiner.add(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
    if (!joined.ok()) {
      hold_failure = joined.error();
      return false;
    }
    return true;
  };
  auto outcome = http_get(get);
  // A transport failure is told before any failure held by the callbacks.
  if (!outcome.ok()) return err(outcome.error());
  std::optional<MinisignHash> digest;
  // finish() runs only when no failure is held; its value becomes digest, which picks below
  // whether the signature is checked on that hash or on the whole body.
  if (!hold_failure) {
    auto joined = joiner.finish();
    if (joined.ok()) {
      digest = *joined;
    } else {
      hold_failure = joined.error();
    }
  }
  if (hold_failure) return err(std::move(*hold_failure));
  // A held failure, such as the size limit, is told before a bad status; a status outside 2xx held
  // nothing, so it is told here.
  if (outcome->status < 200 || outcome->status > 299) {
    return err(download_status_text(outcome->status));
  }
  if (!outcome->body_read) return err(std::string(kDecodingBodyText));
  // on_end runs only for a whole 2xx body and before any key or signature failure is told.
  if (on_end) on_end();
  if (!check.ok()) return err(check.error());
  // With the hash from the joiner only the remaining steps of the check run; otherwise view() maps
  // the body and the whole message is checked.
  if (digest) {
    auto verified = verify_minisign_hash(*check, *digest);
    if (!verified.ok()) return err(verified.error());
  } else {
    auto message = body.view();
    if (!message.ok()) return err(message.error());
    auto verified = verify_minisign_message(*check, *message);
    if (!verified.ok()) return err(verified.error());
  }
  return body;
}

// program is set only when the record names one; otherwise InstallSettings keeps its own default.
InstallSettings install_settings_for(const UpdateRecord& record) {
  InstallSettings settings;
  settings.bundle = record.bundle_path;
  settings.signature = record.signature;
  if (!record.program.empty()) settings.program = record.program;
  return settings;
}

}  // namespace vostrel::app_updater
