// The ad-image picker: the user chooses one image file, and the page receives its content as
// Base64 and as a data URL. The dialog is shown by the main thread while a blocking-pool job
// waits for it and then reads the file; the command's task is not held meanwhile.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"

namespace vostrel::lib {

// The answer for a chosen file. The page receives one JSON object (name, mime, base64,
// dataUrl, in this order); the record is that text itself, written once, with the Base64 text
// and the data URL as views into it, so that an image of any size is held once as bytes read,
// then once as its answer, and handed on without a copy.
struct PickedAdImage {
  std::string name;
  std::string mime;
  std::string json;
  std::size_t base64_at = 0, base64_size = 0, data_url_at = 0, data_url_size = 0;

  std::string_view base64() const { return std::string_view(json).substr(base64_at, base64_size); }
  std::string_view data_url() const {
    return std::string_view(json).substr(data_url_at, data_url_size);
  }
};

inline constexpr std::string_view kInvalidFilePath = "invalid_file_path";
inline constexpr std::string_view kUnsupportedImageType = "unsupported_image_type";

// The image types by extension (after ASCII lower-casing): png, jpg, jpeg, webp.
std::optional<std::string_view> image_mime(std::string_view extension);

// The path a dialog answer names: an absolute path as it is, or else a URL that must be a local
// file URL (RFC 8089: a hierarchical path, no host or "localhost"), decoded into its path;
// "invalid_file_path" otherwise.
Result<std::string> path_from_answer(std::string_view answer);

// The record of `bytes` under `name` and `mime`.
PickedAdImage picked_ad_image(std::string name, std::string mime, std::string_view bytes);

// Reads the image at `path`: "unsupported_image_type" before the file is opened when its name
// has no extension of the table; the system's "{} (os error {})" text when it cannot be read,
// and for a path that is not a regular file (a folder, a FIFO, a device), which is not read.
Result<PickedAdImage> read_ad_image(const std::string& path);

// What picks the file: the chosen path (or file URL), nothing on cancel, or an error.
using FilePicker = std::function<Result<std::optional<std::string>>()>;

// The dialog with its fixed settings, then the file. For a blocking-pool thread.
Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const FilePicker& pick);
Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const shell::AppHandle& app);

// The command's body, on a worker: starts the blocking job and returns; the page is answered
// from a worker once the job has ended.
void pick_ad_image(const shell::AppHandle& app, context::CallAnswer answer);

}  // namespace vostrel::lib
