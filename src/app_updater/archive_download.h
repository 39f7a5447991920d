// The download of a release's archive: the GET with a callback per received chunk, the whole
// body held in memory (ArchiveBytes), then the minisign check against the configured key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_updater/archive_bytes.h"
#include "app_updater/release_check.h"
#include "app_updater/swap.h"
#include "base/result.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kDecodingBodyText = "error decoding response body";

// The standard reason phrase of an HTTP status code, "<unknown status code>" for one without.
std::string_view reason_phrase(long status);

// The stored text of a final status outside 200 to 299: the message
// "Download request failed with status: 404 Not Found" between two backticks.
std::string download_status_text(long status);

// The failure of a download whose Content-Length, or whose body as received, is above `limit`.
std::string download_too_large_text(std::uint64_t limit);

// The Content-Length header (its name matched without regard to case) as a decimal unsigned
// 64-bit count: digits only, one leading "+" allowed. Nothing when the header is absent or
// empty, holds a byte other than visible ASCII or tab, or does not parse.
std::optional<std::uint64_t> content_length(const HttpHeaders& headers);

// Called with the length of each data chunk just received, and the content length, before the
// chunk joins the body.
using DownloadChunk =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once after the last chunk, before the signature check.
using DownloadEnd = std::function<void()>;

// GET of the record's download URL (its own headers, Accept "application/octet-stream" unless
// they hold one, the plug-in's user agent, verification on), the body read in the chunks the
// HTTP client delivers, then verified against the record's signature with the configured public
// key. Answers the verified bytes or the failure's text. Blocks for the network. A pre-hashed
// signature's hash is taken while the body arrives, so the check after the end callback is
// only its Ed25519 steps; its failure texts and their order are verify_minisign's, each told
// only once the body is whole.
[[nodiscard]] Result<ArchiveBytes> download_update(const UpdateRecord& record,
                                                   const DownloadChunk& on_chunk,
                                                   const DownloadEnd& on_end);

// The install settings for a record: its bundle path, program and signature, the shipped pkexec.
InstallSettings install_settings_for(const UpdateRecord& record);


}  // namespace vostrel::app_updater
