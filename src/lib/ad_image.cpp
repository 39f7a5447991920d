#include "lib/ad_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "plugins/dialog.h"
#include "shell/opener.h"
#include "web/json_write.h"
#include "web/percent.h"
#include "web/url.h"
#include "web/utf8.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kDialogTitle = "Choisir une image publicitaire";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Base64 of `size` bytes at `in`, written from `out` on. `in` may lie inside the output's own
// span as long as it ends where the output ends (the image read into the tail of its answer):
// each group's bytes are taken before its four characters are written, and the writing never
// overtakes the reading, since the output is longer than the input by a third.
void encode_forward(char* out, const unsigned char* in, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned a = in[i], b = in[i + 1], c = in[i + 2];
    out[0] = kAlphabet[a >> 2];
    out[1] = kAlphabet[((a & 0x03) << 4) | (b >> 4)];
    out[2] = kAlphabet[((b & 0x0f) << 2) | (c >> 6)];
    out[3] = kAlphabet[c & 0x3f];
    out += 4;
  }
  if (i == size) return;
  const unsigned a = in[i];
  const unsigned b = i + 1 < size ? in[i + 1] : 0;
  out[0] = kAlphabet[a >> 2];
  out[1] = kAlphabet[((a & 0x03) << 4) | (b >> 4)];
  out[2] = i + 1 < size ? kAlphabet[(b & 0x0f) << 2] : '=';
  out[3] = '=';
}

// The answer's text with room for `bytes` bytes of Base64 in both places, the record's offsets
// set; the Base64 characters are left to the caller. One byte of spare capacity lets the
// channel put its framing in front without moving the text to a new buffer.
PickedAdImage answer_frame(std::string name, std::string mime, std::size_t bytes) {
  PickedAdImage image;
  std::string head = "{\"name\":";
  web::append_json_quoted(head, name);
  head += ",\"mime\":";
  web::append_json_quoted(head, mime);
  head += ",\"base64\":\"";
  constexpr std::string_view field = "\",\"dataUrl\":\"";
  const std::string url_head = "data:" + mime + ";base64,";
  constexpr std::string_view tail = "\"}";
  const std::size_t encoded = base64_size(bytes);
  const std::size_t total =
      head.size() + encoded + field.size() + url_head.size() + encoded + tail.size();
  image.json.reserve(total + 1);
  image.json.resize(total);
  char* at = image.json.data();
  std::memcpy(at, head.data(), head.size());
  image.base64_at = head.size();
  image.base64_size = encoded;
  std::memcpy(at + image.base64_at + encoded, field.data(), field.size());
  image.data_url_at = image.base64_at + encoded + field.size();
  image.data_url_size = url_head.size() + encoded;
  std::memcpy(at + image.data_url_at, url_head.data(), url_head.size());
  std::memcpy(at + total - tail.size(), tail.data(), tail.size());
  image.name = std::move(name);
  image.mime = std::move(mime);
  return image;
}

// Where the second copy of the Base64 text (the data URL's) starts.
char* data_url_base64(PickedAdImage& image) {
  return image.json.data() + image.data_url_at + image.data_url_size - image.base64_size;
}

// After the data URL's Base64 text is written: the same text in the base64 field.
void copy_base64(PickedAdImage& image) {
  std::memcpy(image.json.data() + image.base64_at, data_url_base64(image), image.base64_size);
}

// Reads up to `size` bytes at `out`; the count read (short only at the end), or the errno.
Result<std::size_t> read_fully(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(shell::os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

// Opens `path` for reading without waiting (a FIFO would wait for a writer) and keeps it only
// when it is a regular file: a folder answers "Is a directory", anything else (a FIFO, a
// device, a socket) "Invalid argument", in the system's words, before anything is read.
Result<int> open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return err(shell::os_error_text(errno));
  struct stat info {};
  int refused = 0;
  if (::fstat(fd, &info) != 0) {
    refused = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refused = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refused = EINVAL;
  }
  if (refused != 0) {
    ::close(fd);
    return err(shell::os_error_text(refused));
  }
  return fd;
}

// The whole file, read once into the tail of its answer and encoded there. A file whose size
// changes while it is read (or that tells no size, as some kernel files) is read on to its end
// as bytes of its own and encoded from those.
Result<PickedAdImage> read_into_answer(const std::string& path, std::string name,
                                       std::string mime) {
  auto opened = open_regular_file(path);
  if (!opened.ok()) return err(opened.error());
  const FileCloser closer{opened.value()};
  struct stat info {};
  if (::fstat(closer.fd, &info) != 0) return err(shell::os_error_text(errno));
  const auto expected = static_cast<std::size_t>(info.st_size);

  PickedAdImage image = answer_frame(std::move(name), std::move(mime), expected);
  char* encoded = data_url_base64(image);
  char* bytes = encoded + image.base64_size - expected;
  auto got = read_fully(closer.fd, bytes, expected);
  if (!got.ok()) return err(got.error());
  char probe = 0;
  auto more = got.value() == expected ? read_fully(closer.fd, &probe, 1) : Result<std::size_t>(0);
  if (!more.ok()) return err(more.error());
  if (got.value() == expected && more.value() == 0) {
    encode_forward(encoded, reinterpret_cast<const unsigned char*>(bytes), expected);
    copy_base64(image);
    return image;
  }
  std::string content(bytes, got.value());
  content.append(&probe, more.value());
  image.json = {};
  char buffer[65536];
  for (;;) {
    auto n = read_fully(closer.fd, buffer, sizeof buffer);
    if (!n.ok()) return err(n.error());
    content.append(buffer, n.value());
    if (n.value() < sizeof buffer) break;
  }
  return picked_ad_image(std::move(image.name), std::move(image.mime), content);
}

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

PickedAdImage picked_ad_image(std::string name, std::string mime, std::string_view bytes) {
  PickedAdImage image = answer_frame(std::move(name), std::move(mime), bytes.size());
  encode_forward(data_url_base64(image), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  copy_base64(image);
  return image;
}

Result<PickedAdImage> read_ad_image(const std::string& path) {
  const std::string_view name = last_component(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return err(std::string(kUnsupportedImageType));
  const std::string_view extension = name.substr(dot + 1);
  if (!web::is_valid_utf8(extension)) return err(std::string(kUnsupportedImageType));
  const auto mime = image_mime(extension);
  if (!mime) return err(std::string(kUnsupportedImageType));
  std::string shown = !name.empty() && web::is_valid_utf8(name) ? std::string(name) : "image";
  return read_into_answer(path, std::move(shown), std::string(*mime));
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

void pick_ad_image(const shell::AppHandle& app, context::CallAnswer answer) {
  using Picked = Result<std::optional<PickedAdImage>>;
  app.runtime().spawn_blocking_then(
      [app] { return pick_ad_image_blocking(app); },
      [answer = std::move(answer)](shell::Joined<Picked> joined) mutable {
        if (!joined.result) return answer.reject(joined.failure);
        Picked& picked = *joined.result;
        if (!picked.ok()) return answer.reject(picked.error());
        if (!picked.value()) return answer.resolve(nullptr);
        // The text moves on to the page's reply as it is.
        answer.resolve_json_text(std::move(picked.value()->json));
      });
}

}  // namespace vostrel::lib
