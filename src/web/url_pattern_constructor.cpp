/*
 * Splits a constructor string into component pattern texts with one state machine walk over the
 * lenient token stream. Each delimiter token moves to a new state through change_state, which
 * stores the text from component_start_ up to the delimiter in the slot of the state being left
 * and fills skipped components with empty defaults. Some states rewind to component_start_ and
 * rescan the same tokens in another state once the deciding token is seen, such as ":" for a
 * protocol or "@" for a username.
 */
#include "web/url_pattern_constructor.h"

#include <utility>
#include <vector>

#include "web/url_pattern_canon.h"
#include "web/url_pattern_component.h"
#include "web/url_pattern_tokenizer.h"

namespace vostrel::web::url_pattern {
namespace {

enum class State {
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

class ConstructorParser {
 public:
  ConstructorParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), cps_(to_code_points(input)), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::kEnd) {
        // No ":" came before the end, so there is no protocol. Reparse from the first token as a
        // pathname, or as a search or hash when the input opens with "?" or "#".
        if (state_ == State::kInit) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else {
            change_state(State::kPathname, 0);
          }
          index_ += increment_;
          continue;
        }
        if (state_ == State::kAuthority) {
          rewind_and_set_state(State::kHostname);
          index_ += increment_;
          continue;
        }
        change_state(State::kDone, 0);
        break;
      }
      // Tokens inside "{...}" never switch state. The closing brace still reaches the switch,
      // where no is_char test accepts it.
      if (tokens_[index_].type == TokenType::kOpen) {
        ++group_depth_;
        ++index_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::kClose) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      switch (state_) {
        case State::kInit:
          if (is_char(index_, ":")) rewind_and_set_state(State::kProtocol);
          break;
        case State::kProtocol:
          if (is_char(index_, ":")) {
            if (Result<void> r = compute_protocol_is_special(); !r) return err(r.error());
            State next = State::kPathname;
            std::size_t skip = 1;
            // "://" skips three tokens into the authority. A special scheme without "//", as in
            // "https:a.com", still gets one. Any other scheme, as in "data:x", goes to a pathname.
            if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
              next = State::kAuthority;
              skip = 3;
            } else if (protocol_is_special_) {
              next = State::kAuthority;
            }
            change_state(next, skip);
          }
          break;
        case State::kAuthority:
          // User info is known only at "@", so either outcome rescans the authority from its
          // start.
          if (is_char(index_, "@")) {
            rewind_and_set_state(State::kUsername);
          } else if (is_char(index_, "/") || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::kHostname);
          }
          break;
        case State::kUsername:
          if (is_char(index_, ":")) {
            change_state(State::kPassword, 1);
          } else if (is_char(index_, "@")) {
            change_state(State::kHostname, 1);
          }
          break;
        case State::kPassword:
          if (is_char(index_, "@")) change_state(State::kHostname, 1);
          break;
        case State::kHostname:
          // Brackets are counted so that the colons of "[::1]" do not start the port.
          if (is_char(index_, "[")) {
            ++ipv6_depth_;
          } else if (is_char(index_, "]")) {
            --ipv6_depth_;
          } else if (is_char(index_, ":") && ipv6_depth_ == 0) {
            change_state(State::kPort, 1);
          } else if (is_char(index_, "/")) {
            // Skip 0 keeps the "/" in the pathname text, while "?" and "#" are dropped by skip 1.
            change_state(State::kPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kPort:
          if (is_char(index_, "/")) {
            change_state(State::kPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kPathname:
          if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kSearch:
          if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kHash:
        case State::kDone:
          break;
      }
      index_ += increment_;
    }
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  // Past the end this returns the kEnd token that tokenize appends. Its empty value fails every
  // is_char test, so lookaheads such as index_ + 2 may run off the end.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // A character token (not a wildcard, group or modifier) with this value.
  bool is_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }
  bool is_hash_prefix() const { return is_char(index_, "#"); }
  // A "?" modifier token starts the search only when nothing it could modify precedes it. So
  // "/:id?" keeps an optional group, while "/a?b" splits at "?".
  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (tokens_[index_].value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = safe_token(index_ - 1).type;
    return !(previous == TokenType::kName || previous == TokenType::kRegexp ||
             previous == TokenType::kClose || previous == TokenType::kAsterisk);
  }

  // The byte range runs from the component's first token to the current token, mapped through code
  // point offsets. An empty or inverted range gives the empty text.
  std::string component_string() const {
    const std::size_t begin = cps_.offsets[safe_token(component_start_).index];
    const std::size_t end = cps_.offsets[tokens_[index_].index];
    return begin < end ? std::string(input_.substr(begin, end - begin)) : std::string();
  }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  std::optional<std::string>* slot(State state) {
    switch (state) {
      case State::kProtocol:
        return &result_.protocol;
      case State::kUsername:
        return &result_.username;
      case State::kPassword:
        return &result_.password;
      case State::kHostname:
        return &result_.hostname;
      case State::kPort:
        return &result_.port;
      case State::kPathname:
        return &result_.pathname;
      case State::kSearch:
        return &result_.search;
      case State::kHash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  void change_state(State next, std::size_t skip) {
    if (std::optional<std::string>* s = slot(state_)) *s = component_string();
    if (state_ != State::kInit && next != State::kDone) {
      const bool before_host = state_ == State::kProtocol || state_ == State::kAuthority ||
                               state_ == State::kUsername || state_ == State::kPassword;
      const bool before_path = before_host || state_ == State::kHostname || state_ == State::kPort;
      if (before_host &&
          (next == State::kPort || next == State::kPathname || next == State::kSearch ||
           next == State::kHash) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (before_path && (next == State::kSearch || next == State::kHash) && !result_.pathname) {
        result_.pathname = protocol_is_special_ ? std::string("/") : std::string();
      }
      if ((before_path || state_ == State::kPathname) && next == State::kHash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  // The protocol text is itself a pattern, so it is compiled and tried against each special
  // scheme. For example, "http*" is special. A compile error ends the whole parse.
  Result<void> compute_protocol_is_special() {
    const std::string protocol = component_string();
    Result<Component> component =
        compile_component(protocol, canonicalize_protocol, kDefaultOptions);
    if (!component) return err(component.error());
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (component_matches(*component, scheme)) protocol_is_special_ = true;
    }
    return {};
  }

  std::string_view input_;
  CodePoints cps_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  State state_ = State::kInit;
  std::size_t index_ = 0, component_start_ = 0, increment_ = 1;
  std::size_t group_depth_ = 0;
  int ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
};

}  // namespace

// The lenient policy records malformed tokens as kInvalidChar instead of failing.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  Result<std::vector<Token>> tokens = tokenize(input, TokenizePolicy::kLenient);
  if (!tokens) return err(tokens.error());
  return ConstructorParser(input, std::move(tokens).value()).run();
}

}  // namespace vostrel::web::url_pattern
