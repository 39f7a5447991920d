#include "web/url.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "web/host.h"
#include "web/url_errors.h"
#include "web/url_percent.h"

namespace vostrel::web {

using url_detail::append_encoded;
using url_detail::EncodeSet;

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

// Default port of a special scheme; -1 for "file" (special, no port); -2 when not special.
int special_default_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      break;
    case 4:
      if (scheme == "http") return 80;
      if (scheme == "file") return -1;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
    default:
      break;
  }
  return -2;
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

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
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
  url.special_ = special_default_port(scheme) != -2;
  return url;
}

const char* UrlBuilder::parse(std::string_view raw, const BaseView* base) {
  UrlBuilder& url = *this;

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

  State state = State::kSchemeStart;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  auto remaining_starts_with = [&](std::size_t p, char c) {
    return p + 1 < n && input[p + 1] == c;
  };

  // The pointer runs one past the end to process the end-of-file code point. "Decrease the
  // pointer by one" is written as `--p` before the loop's increment, so p wraps past zero
  // only when it is immediately incremented back.
  for (std::size_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          std::size_t q = p;
          for (; q < n; ++q) {
            const int d = static_cast<unsigned char>(input[q]);
            if (!is_alpha(d) && !is_digit(d) && d != '+' && d != '-' && d != '.') break;
          }
          const std::size_t start = buffer.size();
          buffer.append(input.substr(p, q - p));
          for (std::size_t i = start; i < buffer.size(); ++i) buffer[i] = to_lower(buffer[i]);
          p = q - 1;
        } else if (c == ':') {
          url.scheme.swap(buffer);
          buffer.clear();
          special = special_default_port(url.scheme) != -2;
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            url.path.clear();
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          p = static_cast<std::size_t>(-1);  // start over from the first code point
        }
        break;

      case State::kNoScheme:
        if (base == nullptr) return url_detail::kRelativeWithoutBase;
        if (base->opaque_path && c != '#') return url_detail::kRelativeWithOpaqueBase;
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.path = base->path;
          url.has_query = base->has_query;
          url.query = base->query;
          url.has_fragment = true;
          url.fragment.clear();
          special = special_default_port(url.scheme) != -2;
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        url.scheme = base->scheme;
        special = special_default_port(url.scheme) != -2;
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.has_host = base->has_host;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.has_query = base->has_query;
          url.query = base->query;
          if (c == '?') {
            url.has_query = true;
            url.query.clear();
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            url.fragment.clear();
            state = State::kFragment;
          } else if (c != -1) {
            url.has_query = false;
            url.query.clear();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.has_host = base->has_host;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(b), EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return url_detail::kEmptyHost;
          p -= buffer.size() + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          std::size_t q = p + 1;
          while (q < n && input[q] != '@' && input[q] != '/' && input[q] != '?' &&
                 input[q] != '#' && !(special && input[q] == '\\')) {
            ++q;
          }
          buffer.append(input.substr(p, q - p));
          p = q - 1;
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return url_detail::kEmptyHost;
          url.host.clear();
          if (const char* e = url_detail::parse_host_into(buffer, !special, url.host)) return e;
          url.has_host = true;
          buffer.clear();
          state = State::kPort;
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return url_detail::kEmptyHost;
          url.host.clear();
          if (const char* e = url_detail::parse_host_into(buffer, !special, url.host)) return e;
          url.has_host = true;
          buffer.clear();
          state = State::kPathStart;
        } else {
          std::size_t q = p;
          for (; q < n; ++q) {
            const char d = input[q];
            if ((d == ':' && !inside_brackets) || d == '/' || d == '?' || d == '#' ||
                (special && d == '\\')) {
              break;
            }
            if (d == '[') inside_brackets = true;
            if (d == ']') inside_brackets = false;
          }
          buffer.append(input.substr(p, q - p));
          p = q - 1;
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer) {
              value = value * 10 + static_cast<std::uint32_t>(d - '0');
              if (value > 65535) return url_detail::kInvalidPort;
            }
            if (static_cast<int>(value) == special_default_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return url_detail::kInvalidPort;
        }
        break;

      case State::kFile:
        url.scheme = "file";
        special = true;
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.has_host = base->has_host;
          url.host = base->host;
          url.path = base->path;
          url.has_query = base->has_query;
          url.query = base->query;
          if (c == '?') {
            url.has_query = true;
            url.query.clear();
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            url.fragment.clear();
            state = State::kFragment;
          } else if (c != -1) {
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(input.substr(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.has_host = base->has_host;
            url.host = base->host;
            const std::string_view rest = p < n ? input.substr(p) : std::string_view{};
            const std::string_view first = first_segment(base->path);
            if (!starts_with_windows_drive_letter(rest) &&
                is_normalized_windows_drive_letter(first)) {
              url.path.push_back('/');
              url.path.append(first);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The drive letter is not a host: it stays in the buffer as the first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
            state = State::kPathStart;
          } else {
            url.host.clear();
            if (const char* e = url_detail::parse_host_into(buffer, false, url.host)) return e;
            if (url.host == "localhost") url.host.clear();
            url.has_host = true;
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.has_query = true;
          url.query.clear();
          state = State::kQuery;
        } else if (c == '#') {
          url.has_fragment = true;
          url.fragment.clear();
          state = State::kFragment;
        } else if (c != -1) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == -1 || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path.push_back('/');
          } else if (is_single_dot(buffer) && !slash) {
            url.path.push_back('/');
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path.push_back('/');
            url.path.append(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.has_query = true;
            url.query.clear();
            state = State::kQuery;
          } else if (c == '#') {
            url.has_fragment = true;
            url.fragment.clear();
            state = State::kFragment;
          }
        } else {
          std::size_t q = p + 1;
          while (q < n && input[q] != '/' && input[q] != '?' && input[q] != '#' &&
                 !(special && input[q] == '\\')) {
            ++q;
          }
          append_encoded(buffer, input.substr(p, q - p), EncodeSet::kPath);
          p = q - 1;
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url.has_query = true;
          url.query.clear();
          state = State::kQuery;
        } else if (c == '#') {
          url.has_fragment = true;
          url.fragment.clear();
          state = State::kFragment;
        } else if (c == ' ') {
          const int next = at(p + 1);
          if (next == '?' || next == '#') {
            url.path.append("%20");
          } else {
            url.path.push_back(' ');
          }
        } else if (c != -1) {
          std::size_t q = p + 1;
          while (q < n && input[q] != '?' && input[q] != '#' && input[q] != ' ') ++q;
          append_encoded(url.path, input.substr(p, q - p), EncodeSet::kC0Control);
          p = q - 1;
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.has_fragment = true;
          url.fragment.clear();
          state = State::kFragment;
        } else if (c != -1) {
          // The query runs to the first '#'; encoding byte by byte equals encoding it whole.
          std::size_t q = input.find('#', p);
          if (q == std::string_view::npos) q = n;
          append_encoded(url.query, input.substr(p, q - p),
                         special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          p = q - 1;
        }
        break;

      case State::kFragment:
        if (c != -1) {
          append_encoded(url.fragment, input.substr(p), EncodeSet::kFragment);
          p = n - 1;
        }
        break;
    }
    if (p >= n && p != static_cast<std::size_t>(-1)) break;
  }
  return nullptr;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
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

std::string_view Url::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::username() const {
  return std::string_view(href_).substr(username_begin_, username_end_ - username_begin_);
}

std::string_view Url::password() const {
  return std::string_view(href_).substr(password_begin_, password_end_ - password_begin_);
}

bool Url::has_host() const { return has_host_; }

std::string_view Url::host() const {
  return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
}

std::optional<std::uint16_t> Url::port() const { return port_; }

std::string_view Url::path() const {
  return std::string_view(href_).substr(path_begin_, path_end_ - path_begin_);
}

bool Url::has_opaque_path() const { return opaque_path_; }

std::optional<std::string_view> Url::query() const {
  if (!has_query_) return std::nullopt;
  return std::string_view(href_).substr(query_begin_, query_end_ - query_begin_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_);
}

bool Url::is_special() const { return special_; }

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    const auto inner = Url::parse(path());
    if (inner.ok() && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out;
    out.reserve(s.size() + 3 + (host_end_ - host_begin_) + 6);
    out.append(s);
    out.append("://");
    out.append(host());
    if (port_) {
      out.push_back(':');
      append_port(out, *port_);
    }
    return out;
  }
  return "null";
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (input.size() > kMaxLength) return err(url_detail::kTooLong);
  std::string out;
  if (const char* e = url_detail::parse_host_into(input, !special, out)) return err(e);
  return out;
}

}  // namespace vostrel::web
