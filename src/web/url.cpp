#include "web/url.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "web/host.h"
#include "web/percent_encoding.h"
#include "web/url_common_shape.h"
#include "web/url_dots.h"
#include "web/url_errors.h"

namespace vostrel::web {

// The components of a base URL, read in place from its serialisation.
struct BaseView {
  std::string_view scheme, username, password, host, path, query;
  std::optional<std::uint16_t> port;
  bool has_host = false, opaque_path = false, has_query = false;
};

// The URL record while it is being parsed. The path of a URL that has no opaque path is kept
// in its serialised form: "" for the empty list, each segment preceded by a '/'. One builder
// per thread is reused, so its strings keep their capacity from one parse to the next.
struct UrlBuilder {
  std::string scheme;
  std::string username, password;
  bool has_host = false;
  std::string host;
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string path;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;
  std::string buffer, cleaned;  // the state machine's buffer; the input without tabs, newlines

  void reset();
  void release_large();
  static BaseView view(const Url& url);
  Url build() const;
  const char* parse(std::string_view input, const BaseView* base);
};

namespace {

constexpr std::uint64_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;  // none for "file"
};

// The special scheme named `scheme`, or null when it is not special.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
  static constexpr SpecialScheme kFtp{"ftp", 21}, kFile{"file", std::nullopt}, kHttp{"http", 80},
      kHttps{"https", 443}, kWs{"ws", 80}, kWss{"wss", 443};
  switch (scheme.size()) {
    case 2:
      if (scheme == kWs.name) return &kWs;
      break;
    case 3:
      if (scheme == kFtp.name) return &kFtp;
      if (scheme == kWss.name) return &kWss;
      break;
    case 4:
      if (scheme == kHttp.name) return &kHttp;
      if (scheme == kFile.name) return &kFile;
      break;
    case 5:
      if (scheme == kHttps.name) return &kHttps;
      break;
    default:
      break;
  }
  return nullptr;
}

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr char to_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// Whether `s` begins with a drive letter that ends there or at '/', '\', '?' or '#'.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The first segment of a serialised path list ("" when the list is empty).
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const std::size_t next = path.find('/', 1);
  return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
}

void shorten_path(UrlBuilder& url) {
  std::string& path = url.path;
  if (path.empty()) return;
  if (url.scheme == "file") {
    const std::size_t last = path.rfind('/');
    if (last == 0 && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) return;
  }
  path.erase(path.rfind('/'));
}

void append_port(std::string& out, std::uint16_t port) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + port % 10);
    port = static_cast<std::uint16_t>(port / 10);
  } while (port != 0);
  while (count > 0) out.push_back(digits[--count]);
}

constexpr bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void UrlBuilder::reset() {
  for (std::string* text :
       {&scheme, &username, &password, &host, &path, &query, &fragment, &buffer, &cleaned}) {
    text->clear();
  }
  port.reset();
  has_host = opaque_path = has_query = has_fragment = false;
}

// A very long URL should not pin its memory to the thread for good.
void UrlBuilder::release_large() {
  constexpr std::size_t kKeep = 64 * 1024;
  for (std::string* text :
       {&scheme, &username, &password, &host, &path, &query, &fragment, &buffer, &cleaned}) {
    if (text->capacity() > kKeep) std::string().swap(*text);
  }
}

BaseView UrlBuilder::view(const Url& url) {
  BaseView b;
  b.scheme = url.scheme();
  b.username = url.username();
  b.password = url.password();
  b.has_host = url.has_host_;
  b.host = url.host();
  b.port = url.port_;
  b.opaque_path = url.opaque_path_;
  b.path = url.path();
  b.has_query = url.has_query_;
  if (b.has_query) b.query = *url.query();
  return b;
}

Url UrlBuilder::build() const {
  Url url;
  std::string& out = url.href_;
  out.reserve(scheme.size() + username.size() + password.size() + host.size() + path.size() +
              query.size() + fragment.size() + 16);
  out.append(scheme);
  url.scheme_end_ = static_cast<std::uint32_t>(out.size());
  out.push_back(':');
  if (has_host) {
    out.append("//");
    url.username_begin_ = static_cast<std::uint32_t>(out.size());
    out.append(username);
    url.username_end_ = static_cast<std::uint32_t>(out.size());
    if (!password.empty()) out.push_back(':');
    url.password_begin_ = static_cast<std::uint32_t>(out.size());
    out.append(password);
    url.password_end_ = static_cast<std::uint32_t>(out.size());
    if (!username.empty() || !password.empty()) out.push_back('@');
    url.host_begin_ = static_cast<std::uint32_t>(out.size());
    out.append(host);
    url.host_end_ = static_cast<std::uint32_t>(out.size());
    if (port) {
      out.push_back(':');
      append_port(out, *port);
    }
  } else {
    const auto at = static_cast<std::uint32_t>(out.size());
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = at;
    url.host_begin_ = url.host_end_ = at;
    // A path that begins with an empty segment would read as an authority: "/." keeps it a path.
    if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') out.append("/.");
  }
  url.path_begin_ = static_cast<std::uint32_t>(out.size());
  out.append(path);
  url.path_end_ = static_cast<std::uint32_t>(out.size());
  if (has_query) {
    out.push_back('?');
    url.query_begin_ = static_cast<std::uint32_t>(out.size());
    out.append(query);
  } else {
    url.query_begin_ = static_cast<std::uint32_t>(out.size());
  }
  url.query_end_ = static_cast<std::uint32_t>(out.size());
  if (has_fragment) {
    out.push_back('#');
    url.fragment_begin_ = static_cast<std::uint32_t>(out.size());
    out.append(fragment);
  } else {
    url.fragment_begin_ = static_cast<std::uint32_t>(out.size());
  }
  url.port_ = port;
  url.has_host_ = has_host;
  url.opaque_path_ = opaque_path;
  url.has_query_ = has_query;
  url.has_fragment_ = has_fragment;
  url.special_ = is_special_scheme(scheme);
  return url;
}

namespace {

// The basic URL parser's states, named as the URL Standard names them.
enum class State : std::uint8_t {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The end-of-file code point, read once the pointer is past the last byte.
constexpr int kEof = -1;

// One run of the basic URL parser over `input` (already trimmed and without tabs and newlines),
// writing into `url`. Each state is one function named after its state; it reads the code point
// `c` at `pointer` and chooses where the next step reads: `next` is one past `pointer` unless
// the state moves it (reconsume: the same code point again; skip: one further; or on past a
// run the state has taken in one piece). A state returns a failure text or null.
class BasicUrlParser {
 public:
  BasicUrlParser(UrlBuilder& url, const BaseView* base, std::string_view input)
      : url_(url), base_(base), input_(input), n_(input.size()) {}

  const char* run() {
    for (pointer_ = 0;; pointer_ = next_) {
      const int c = at(pointer_);
      next_ = pointer_ + 1;
      if (const char* failure = step(c)) return failure;
      // The end-of-file code point has been taken and not handed to another state.
      if (next_ > n_) return nullptr;
    }
  }

 private:
  const char* step(int c) {
    switch (state_) {
      case State::kSchemeStart:
        return scheme_start_state(c);
      case State::kScheme:
        return scheme_state(c);
      case State::kNoScheme:
        return no_scheme_state(c);
      case State::kSpecialRelativeOrAuthority:
        return special_relative_or_authority_state(c);
      case State::kPathOrAuthority:
        return path_or_authority_state(c);
      case State::kRelative:
        return relative_state(c);
      case State::kRelativeSlash:
        return relative_slash_state(c);
      case State::kSpecialAuthoritySlashes:
        return special_authority_slashes_state(c);
      case State::kSpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state(c);
      case State::kAuthority:
        return authority_state(c);
      case State::kHost:
        return host_state(c);
      case State::kPort:
        return port_state(c);
      case State::kFile:
        return file_state(c);
      case State::kFileSlash:
        return file_slash_state(c);
      case State::kFileHost:
        return file_host_state(c);
      case State::kPathStart:
        return path_start_state(c);
      case State::kPath:
        return path_state(c);
      case State::kOpaquePath:
        return opaque_path_state(c);
      case State::kQuery:
        return query_state(c);
      case State::kFragment:
        return fragment_state(c);
    }
    return nullptr;
  }

  int at(std::size_t i) const { return i < n_ ? static_cast<unsigned char>(input_[i]) : kEof; }
  bool remaining_starts_with(char c) const {
    return pointer_ + 1 < n_ && input_[pointer_ + 1] == c;
  }
  // The input from the pointer on; empty at the end.
  std::string_view rest() const {
    return pointer_ < n_ ? input_.substr(pointer_) : std::string_view{};
  }

  // "Decrease pointer by 1": the next step reads the same code point, in the state now set.
  void reconsume() { next_ = pointer_; }
  // "Increase pointer by 1": the next step reads the code point after the next.
  void skip_one() { next_ = pointer_ + 2; }
  // The state took the bytes before `end` in one piece.
  void continue_at(std::size_t end) { next_ = end; }

  // The code points that end an authority, host, port or path segment.
  bool ends_segment(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  void set_scheme_of_base() {
    url_.scheme = base_->scheme;
    special_ = is_special_scheme(url_.scheme);
  }
  // A file base has no credentials and no port, so this serves the file states as well.
  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.has_host = base_->has_host;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  void copy_base_path_and_query() {
    url_.path = base_->path;
    url_.has_query = base_->has_query;
    url_.query = base_->query;
  }
  void start_query() {
    url_.has_query = true;
    url_.query.clear();
    state_ = State::kQuery;
  }
  void start_fragment() {
    url_.has_fragment = true;
    url_.fragment.clear();
    state_ = State::kFragment;
  }
  // After the base's path and query were copied: '?' and '#' start a query or fragment of
  // their own; any other code point drops the base's query and is reconsumed in the path
  // state. True in that last case, where the caller then trims the copied path.
  bool continue_after_base_path(int c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      url_.has_query = false;
      url_.query.clear();
      state_ = State::kPath;
      reconsume();
      return true;
    }
    return false;
  }
  // The buffer as the URL's host; `opaque` for a host of a URL that is not special.
  const char* take_host(bool opaque) {
    url_.host.clear();
    if (const char* e = url_detail::parse_host_into(buffer(), opaque, url_.host)) return e;
    url_.has_host = true;
    buffer().clear();
    return nullptr;
  }
  std::string& buffer() { return url_.buffer; }

  const char* scheme_start_state(int c) {
    if (is_alpha(c)) {
      buffer().push_back(to_lower(c));
      state_ = State::kScheme;
    } else {
      state_ = State::kNoScheme;
      reconsume();
    }
    return nullptr;
  }

  const char* scheme_state(int c) {
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
      std::size_t end = pointer_;
      for (; end < n_; ++end) {
        const int d = static_cast<unsigned char>(input_[end]);
        if (!is_alpha(d) && !is_digit(d) && d != '+' && d != '-' && d != '.') break;
      }
      const std::size_t start = buffer().size();
      buffer().append(input_.substr(pointer_, end - pointer_));
      for (std::size_t i = start; i < buffer().size(); ++i) buffer()[i] = to_lower(buffer()[i]);
      continue_at(end);
    } else if (c == ':') {
      url_.scheme.swap(buffer());
      buffer().clear();
      special_ = is_special_scheme(url_.scheme);
      if (url_.scheme == "file") {
        state_ = State::kFile;
      } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = State::kSpecialRelativeOrAuthority;
      } else if (special_) {
        state_ = State::kSpecialAuthoritySlashes;
      } else if (remaining_starts_with('/')) {
        state_ = State::kPathOrAuthority;
        skip_one();
      } else {
        url_.opaque_path = true;
        url_.path.clear();
        state_ = State::kOpaquePath;
      }
    } else {
      // Not a scheme after all: start over from the first code point without one.
      buffer().clear();
      state_ = State::kNoScheme;
      continue_at(0);
    }
    return nullptr;
  }

  const char* no_scheme_state(int c) {
    if (base_ == nullptr) return url_detail::kRelativeWithoutBase;
    if (base_->opaque_path) {
      if (c != '#') return url_detail::kRelativeWithOpaqueBase;
      set_scheme_of_base();
      url_.opaque_path = true;
      copy_base_path_and_query();
      start_fragment();
    } else {
      state_ = base_->scheme != "file" ? State::kRelative : State::kFile;
      reconsume();
    }
    return nullptr;
  }

  const char* special_relative_or_authority_state(int c) {
    if (c == '/' && remaining_starts_with('/')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      skip_one();
    } else {
      state_ = State::kRelative;
      reconsume();
    }
    return nullptr;
  }

  const char* path_or_authority_state(int c) {
    if (c == '/') {
      state_ = State::kAuthority;
    } else {
      state_ = State::kPath;
      reconsume();
    }
    return nullptr;
  }

  const char* relative_state(int c) {
    set_scheme_of_base();
    if (c == '/' || (special_ && c == '\\')) {
      state_ = State::kRelativeSlash;
    } else {
      copy_base_authority();
      copy_base_path_and_query();
      if (continue_after_base_path(c)) shorten_path(url_);
    }
    return nullptr;
  }

  const char* relative_slash_state(int c) {
    if (special_ && (c == '/' || c == '\\')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      state_ = State::kAuthority;
    } else {
      copy_base_authority();
      state_ = State::kPath;
      reconsume();
    }
    return nullptr;
  }

  const char* special_authority_slashes_state(int c) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    if (c == '/' && remaining_starts_with('/')) {
      skip_one();
    } else {
      reconsume();
    }
    return nullptr;
  }

  const char* special_authority_ignore_slashes_state(int c) {
    if (c != '/' && c != '\\') {
      state_ = State::kAuthority;
      reconsume();
    }
    return nullptr;
  }

  const char* authority_state(int c) {
    if (c == '@') {
      if (at_sign_seen_) buffer().insert(0, "%40");
      at_sign_seen_ = true;
      for (char b : buffer()) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                               static_cast<unsigned char>(b), EncodeSet::kUserinfo);
      }
      buffer().clear();
    } else if (ends_segment(c)) {
      if (at_sign_seen_ && buffer().empty()) return url_detail::kEmptyHost;
      // The host state reads the buffered code points again, from their start.
      continue_at(pointer_ - buffer().size());
      buffer().clear();
      state_ = State::kHost;
    } else {
      std::size_t end = pointer_ + 1;
      while (end < n_ && input_[end] != '@' &&
             !ends_segment(static_cast<unsigned char>(input_[end]))) {
        ++end;
      }
      buffer().append(input_.substr(pointer_, end - pointer_));
      continue_at(end);
    }
    return nullptr;
  }

  const char* host_state(int c) {
    if (c == ':' && !inside_brackets_) {
      if (buffer().empty()) return url_detail::kEmptyHost;
      if (const char* e = take_host(!special_)) return e;
      state_ = State::kPort;
    } else if (ends_segment(c)) {
      reconsume();
      if (special_ && buffer().empty()) return url_detail::kEmptyHost;
      if (const char* e = take_host(!special_)) return e;
      state_ = State::kPathStart;
    } else {
      std::size_t end = pointer_;
      for (; end < n_; ++end) {
        const char d = input_[end];
        if ((d == ':' && !inside_brackets_) || d == '/' || d == '?' || d == '#' ||
            (special_ && d == '\\')) {
          break;
        }
        if (d == '[') inside_brackets_ = true;
        if (d == ']') inside_brackets_ = false;
      }
      buffer().append(input_.substr(pointer_, end - pointer_));
      continue_at(end);
    }
    return nullptr;
  }

  const char* port_state(int c) {
    if (is_digit(c)) {
      buffer().push_back(static_cast<char>(c));
    } else if (ends_segment(c)) {
      if (!buffer().empty()) {
        std::uint32_t value = 0;
        for (char d : buffer()) {
          value = value * 10 + static_cast<std::uint32_t>(d - '0');
          if (value > 65535) return url_detail::kInvalidPort;
        }
        const SpecialScheme* scheme = find_special_scheme(url_.scheme);
        if (scheme != nullptr && scheme->default_port == value) {
          url_.port.reset();
        } else {
          url_.port = static_cast<std::uint16_t>(value);
        }
        buffer().clear();
      }
      state_ = State::kPathStart;
      reconsume();
    } else {
      return url_detail::kInvalidPort;
    }
    return nullptr;
  }

  const char* file_state(int c) {
    url_.scheme = "file";
    special_ = true;
    url_.has_host = true;
    url_.host.clear();
    if (c == '/' || c == '\\') {
      state_ = State::kFileSlash;
    } else if (base_ != nullptr && base_->scheme == "file") {
      copy_base_authority();
      copy_base_path_and_query();
      if (continue_after_base_path(c)) {
        if (!starts_with_windows_drive_letter(rest())) {
          shorten_path(url_);
        } else {
          url_.path.clear();
        }
      }
    } else {
      state_ = State::kPath;
      reconsume();
    }
    return nullptr;
  }

  const char* file_slash_state(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::kFileHost;
      return nullptr;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      copy_base_authority();
      const std::string_view first = first_segment(base_->path);
      if (!starts_with_windows_drive_letter(rest()) && is_normalized_windows_drive_letter(first)) {
        url_.path.push_back('/');
        url_.path.append(first);
      }
    }
    state_ = State::kPath;
    reconsume();
    return nullptr;
  }

  const char* file_host_state(int c) {
    if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
      buffer().push_back(static_cast<char>(c));
      return nullptr;
    }
    reconsume();
    if (is_windows_drive_letter(buffer())) {
      // The drive letter is not a host: it stays in the buffer as the first segment.
      state_ = State::kPath;
    } else if (buffer().empty()) {
      url_.has_host = true;
      url_.host.clear();
      state_ = State::kPathStart;
    } else {
      if (const char* e = take_host(false)) return e;
      if (url_.host == "localhost") url_.host.clear();
      state_ = State::kPathStart;
    }
    return nullptr;
  }

  const char* path_start_state(int c) {
    if (special_) {
      state_ = State::kPath;
      if (c != '/' && c != '\\') reconsume();
    } else if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      state_ = State::kPath;
      if (c != '/') reconsume();
    }
    return nullptr;
  }

  const char* path_state(int c) {
    if (!ends_segment(c)) {
      std::size_t end = pointer_ + 1;
      while (end < n_ && !ends_segment(static_cast<unsigned char>(input_[end]))) ++end;
      append_percent_encoded(buffer(), input_.substr(pointer_, end - pointer_), EncodeSet::kPath);
      continue_at(end);
      return nullptr;
    }
    const bool slash = c == '/' || c == '\\';
    std::string& segment = buffer();
    if (url_detail::is_double_dot(segment)) {
      shorten_path(url_);
      if (!slash) url_.path.push_back('/');
    } else if (url_detail::is_single_dot(segment)) {
      if (!slash) url_.path.push_back('/');
    } else {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(segment)) {
        segment[1] = ':';
      }
      url_.path.push_back('/');
      url_.path.append(segment);
    }
    segment.clear();
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    }
    return nullptr;
  }

  const char* opaque_path_state(int c) {
    if (c == '?') {
      start_query();
    } else if (c == '#') {
      start_fragment();
    } else if (c == ' ') {
      // A space before a query or fragment would be trimmed off a serialised opaque path.
      const int following = at(pointer_ + 1);
      if (following == '?' || following == '#') {
        url_.path.append("%20");
      } else {
        url_.path.push_back(' ');
      }
    } else if (c != kEof) {
      std::size_t end = pointer_ + 1;
      while (end < n_ && input_[end] != '?' && input_[end] != '#' && input_[end] != ' ') ++end;
      append_percent_encoded(url_.path, input_.substr(pointer_, end - pointer_),
                             EncodeSet::kC0Control);
      continue_at(end);
    }
    return nullptr;
  }

  const char* query_state(int c) {
    if (c == '#') {
      start_fragment();
    } else if (c != kEof) {
      // The query runs to the first '#'; encoding byte by byte equals encoding it whole.
      std::size_t end = input_.find('#', pointer_);
      if (end == std::string_view::npos) end = n_;
      append_percent_encoded(url_.query, input_.substr(pointer_, end - pointer_),
                             special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
      continue_at(end);
    }
    return nullptr;
  }

  const char* fragment_state(int c) {
    if (c != kEof) {
      append_percent_encoded(url_.fragment, rest(), EncodeSet::kFragment);
      continue_at(n_);
    }
    return nullptr;
  }

  UrlBuilder& url_;
  const BaseView* base_;
  std::string_view input_;
  std::size_t n_;
  std::size_t pointer_ = 0, next_ = 0;
  State state_ = State::kSchemeStart;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
  bool special_ = false;
};

}  // namespace

const char* UrlBuilder::parse(std::string_view raw, const BaseView* base) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
  std::string_view input = raw;
  for (char c : raw) {
    if (is_tab_or_newline(c)) {
      cleaned.reserve(raw.size());
      for (char d : raw) {
        if (!is_tab_or_newline(d)) cleaned.push_back(d);
      }
      input = cleaned;
      break;
    }
  }
  return BasicUrlParser(*this, base, input).run();
}

Result<Url> url_detail::parse_by_state_machine(std::string_view input, const Url* base) {
  if (input.size() > kMaxLength) return err(url_detail::kTooLong);
  thread_local UrlBuilder builder;
  builder.reset();
  const char* failure = nullptr;
  if (base != nullptr) {
    const BaseView base_view = UrlBuilder::view(*base);
    failure = builder.parse(input, &base_view);
  } else {
    failure = builder.parse(input, nullptr);
  }
  std::optional<Url> url;
  if (failure == nullptr) {
    const std::uint64_t total = std::uint64_t{builder.scheme.size()} + builder.username.size() +
                                builder.password.size() + builder.host.size() +
                                builder.path.size() + builder.query.size() +
                                builder.fragment.size() + 16;
    if (total > kMaxLength) {
      failure = url_detail::kTooLong;
    } else {
      url.emplace(builder.build());
    }
  }
  builder.release_large();
  if (failure != nullptr) return err(failure);
  return std::move(*url);
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  if (input.size() > kMaxLength) return err(url_detail::kTooLong);
  if (auto url = url_detail::parse_common_shape(input)) return std::move(*url);
  return url_detail::parse_by_state_machine(input, base);
}

bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

std::optional<std::uint16_t> special_default_port(std::string_view scheme) {
  const SpecialScheme* special = find_special_scheme(scheme);
  return special != nullptr ? special->default_port : std::nullopt;
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (input.size() > kMaxLength) return err(url_detail::kTooLong);
  std::string out;
  if (const char* e = url_detail::parse_host_into(input, !special, out)) return err(e);
  return out;
}

}  // namespace vostrel::web
