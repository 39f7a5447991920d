// The ad-image picker: the user chooses one image file, and the page receives its content as
// Base64 and as a data URL. The dialog is shown by the main thread while a blocking-pool job
// waits for it and then reads the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "base/result.h"

namespace vostrel::lib {

struct PickedAdImage {
  std::string name;
  std::string mime;
  std::string base64;
  std::string data_url;
};

inline constexpr std::string_view kInvalidFilePath = "invalid_file_path";
inline constexpr std::string_view kUnsupportedImageType = "unsupported_image_type";

// The image types by extension (after ASCII lower-casing): png, jpg, jpeg, webp.
std::optional<std::string_view> image_mime(std::string_view extension);

// The path a dialog answer names: an absolute path as it is, or else a URL that must be a local
// file URL (RFC 8089: a hierarchical path, no host or "localhost"), decoded into its path;
// "invalid_file_path" otherwise.
Result<std::string> path_from_answer(std::string_view answer);

// Reads the image at `path`: "unsupported_image_type" before the file is opened when its name
// has no extension of the table; the system's "{} (os error {})" text when it cannot be read.
Result<PickedAdImage> read_ad_image(const std::string& path);

// The record as the page receives it: name, mime, base64, dataUrl, in this order.
std::string picked_ad_image_json(const PickedAdImage& image);

// What picks the file: the chosen path (or file URL), nothing on cancel, or an error.
using FilePicker = std::function<Result<std::optional<std::string>>()>;

// The dialog with its fixed settings, then the file. For a blocking-pool thread.
Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const FilePicker& pick);
Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const shell::AppHandle& app);

// The command's body, on a worker: the blocking job on the pool, awaited; answers the page.
void pick_ad_image(const shell::AppHandle& app, context::AnswerPath answer);

}  // namespace vostrel::lib
