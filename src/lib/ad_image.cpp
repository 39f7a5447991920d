#include "lib/ad_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>

#include "plugins/dialog.h"
#include "shell/opener.h"
#include "web/base64.h"
#include "web/json_write.h"
#include "web/percent.h"
#include "web/url.h"
#include "web/utf8.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kDialogTitle = "Choisir une image publicitaire";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name == "." || name == ".." || name == "/" ? std::string_view() : name;
}

// The whole file, or the system's text for the failure.
Result<std::string> read_whole_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(shell::os_error_text(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return err(shell::os_error_text(error));
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

std::atomic<std::uint64_t> next_job{1};

}  // namespace

std::optional<std::string_view> image_mime(std::string_view extension) {
  const std::string lowered = ascii_lower(extension);
  if (lowered == "png") return "image/png";
  if (lowered == "jpg" || lowered == "jpeg") return "image/jpeg";
  if (lowered == "webp") return "image/webp";
  return std::nullopt;
}

Result<std::string> path_from_answer(std::string_view answer) {
  if (answer.starts_with("/")) return std::string(answer);
  auto url = web::Url::parse(answer);
  if (!url.ok() || url->scheme() != "file" || url->has_opaque_path()) {
    return err(std::string(kInvalidFilePath));
  }
  if (url->has_host() && !url->host().empty() && url->host() != "localhost") {
    return err(std::string(kInvalidFilePath));
  }
  std::string_view path = url->path();
  if (path.empty() || path.front() != '/') return err(std::string(kInvalidFilePath));
  return web::percent_decode_bytes(path);
}

Result<PickedAdImage> read_ad_image(const std::string& path) {
  const std::string_view name = last_component(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return err(std::string(kUnsupportedImageType));
  const std::string_view extension = name.substr(dot + 1);
  if (!web::is_valid_utf8(extension)) return err(std::string(kUnsupportedImageType));
  const auto mime = image_mime(extension);
  if (!mime) return err(std::string(kUnsupportedImageType));

  auto bytes = read_whole_file(path);
  if (!bytes.ok()) return err(bytes.error());
  PickedAdImage image;
  image.base64 = web::base64_encode(std::string_view(bytes.value()));
  image.mime = std::string(*mime);
  image.data_url = "data:" + image.mime + ";base64," + image.base64;
  image.name = !name.empty() && web::is_valid_utf8(name) ? std::string(name) : "image";
  return image;
}

std::string picked_ad_image_json(const PickedAdImage& image) {
  std::string json = "{\"name\":";
  web::append_json_quoted(json, image.name);
  json += ",\"mime\":";
  web::append_json_quoted(json, image.mime);
  json += ",\"base64\":";
  web::append_json_quoted(json, image.base64);
  json += ",\"dataUrl\":";
  web::append_json_quoted(json, image.data_url);
  json += '}';
  return json;
}

Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const FilePicker& pick) {
  auto chosen = pick();
  if (!chosen.ok()) return err(chosen.error());
  if (!chosen.value()) return std::optional<PickedAdImage>();
  auto path = path_from_answer(*chosen.value());
  if (!path.ok()) return err(path.error());
  auto image = read_ad_image(path.value());
  if (!image.ok()) return err(image.error());
  return std::optional<PickedAdImage>(std::move(image).value());
}

Result<std::optional<PickedAdImage>> pick_ad_image_blocking(const shell::AppHandle& app) {
  return pick_ad_image_blocking([&app]() {
    shell::FileDialogOptions options;
    options.title = std::string(kDialogTitle);
    options.filters = {shell::FileFilter{"Images", {"png", "jpg", "jpeg", "webp"}}};
    return plugins::pick_file_blocking(app, std::move(options));
  });
}

void pick_ad_image(const shell::AppHandle& app, context::AnswerPath answer) {
  const std::uint64_t job = next_job.fetch_add(1);
  auto picked = app.runtime().spawn_blocking([app] { return pick_ad_image_blocking(app); });
  try {
    auto result = picked.get();
    if (!result.ok()) return answer->reject(result.error());
    if (!result.value()) return answer->resolve(nullptr);
    answer->resolve_json_text(picked_ad_image_json(*result.value()));
  } catch (const std::future_error&) {
    answer->reject("task " + std::to_string(job) + " was cancelled");
  } catch (const std::exception& error) {
    answer->reject("task " + std::to_string(job) + " panicked with message " +
                   web::json_quote(error.what()));
  } catch (...) {
    answer->reject("task " + std::to_string(job) + " panicked");
  }
}

}  // namespace vostrel::lib
