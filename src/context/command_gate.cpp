#include "context/command_gate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/bytes_equal.h"
#include "context/command_arguments.h"

namespace vostrel::context {
namespace {

// One allocation at most: the text is sized before it is written, with room for the two
// quotes that answer_with_text may add around it.
std::string concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + 2);
  // Sized within the capacity, then copied into: no check and no length update per part.
  text.resize(a.size() + b.size() + c.size());
  char* out = text.data();
  std::memcpy(out, a.data(), a.size());
  if (!b.empty()) std::memcpy(out + a.size(), b.data(), b.size());
  std::memcpy(out + a.size() + b.size(), c.data(), c.size());
  return text;
}

// True when the JSON string of `text` is the text between two quotes: printable ASCII without
// a quote or a backslash. Sixteen bytes at a time where the processor has SSE2 (every x86-64
// one): a signed comparison below a space finds the control bytes and every byte past ASCII at
// once, three more find DEL, the quote and the backslash, and the last block overlaps the one
// before it instead of a tail read byte by byte. Elsewhere, and for texts shorter than a block,
// eight bytes at a time: a byte past ASCII, below a space, DEL, a quote or a backslash in a word
// ends it (each test is exact once no byte of the word is past ASCII).
bool is_plain_json_string(std::string_view text) noexcept {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const auto plain = [&](const char* at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i found = _mm_or_si128(
          _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del)),
          _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
      return _mm_movemask_epi8(found) == 0;
    };
    std::size_t at = 0;
    for (; at + 16 <= text.size(); at += 16) {
      if (!plain(text.data() + at)) return false;
    }
    return at == text.size() || plain(text.data() + text.size() - 16);
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  const auto has_below = [&](std::uint64_t word, std::uint64_t n) {
    return ((word - kOnes * n) & ~word & kHigh) != 0;
  };
  const auto has_byte = [&](std::uint64_t word, std::uint64_t byte) {
    return has_below(word ^ (kOnes * byte), 1);
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHigh) != 0 || has_below(word, 0x20) || has_byte(word, 0x7F) ||
        has_byte(word, '"') || has_byte(word, '\\')) {
      return false;
    }
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// The local origin's rule: its scheme and host, whatever the port.
bool same_scheme_and_host(const web::Url& url, const web::Origin& origin) {
  return !origin.is_opaque() && url.has_host() && bytes_equal(url.scheme(), origin.scheme()) &&
         bytes_equal(url.host(), origin.host());
}

}  // namespace

std::string not_allowed_text(std::string_view command_key) {
  return concat("Command ", command_key, " not allowed by ACL");
}

std::string plugin_not_found_text(std::string_view plugin) {
  return concat("plugin ", plugin, " not found");
}

std::string command_not_found_text(std::string_view command) {
  return concat("Command ", command, " not found");
}

void answer_with_text(AnswerPath& answer, std::string&& text) {
  if (!answer) return;
  if (!is_plain_json_string(text)) {
    answer->reject(nlohmann::json(std::move(text)));
    return;
  }
  // Quoted where it stands (the gate's texts leave room for the quotes): the same JSON text,
  // without a JSON value made and written out again.
  const std::size_t size = text.size();
  text.resize(size + 2);
  std::memmove(text.data() + 1, text.data(), size);
  text.front() = '"';
  text.back() = '"';
  answer->reject_json_text(std::move(text));
}

bool invoke_key_matches(std::string_view sent, std::string_view expected) noexcept {
  if (sent.size() != expected.size()) return false;
  // Eight bytes at a time, the last eight (which may overlap the ones before) ending it; byte
  // by byte when shorter. Every byte is read whatever came before.
  const std::size_t size = sent.size();
  std::uint64_t difference = 0;
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      difference |= load_bytes8(sent.data() + i) ^ load_bytes8(expected.data() + i);
    }
    difference |= load_bytes8(sent.data() + size - 8) ^ load_bytes8(expected.data() + size - 8);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      difference |= static_cast<unsigned char>(sent[i] ^ expected[i]);
    }
  }
  return difference == 0;
}

CallerOrigin caller_origin(const web::Url& caller_url, const CallerRules& rules) {
  // (a) the local origin's scheme and host, any port.
  if (same_scheme_and_host(caller_url, rules.local_origin)) return CallerOrigin::local();
  // (b) expressible relative to the base URL: same origin, and a base that can serve as one.
  if (rules.base_url
          ? !rules.base_url->has_opaque_path() && web::same_origin(caller_url, *rules.base_url)
          : web::same_origin(caller_url, rules.local_origin)) {
    return CallerOrigin::local();
  }
  // (c) a custom scheme that the shell serves to its web views.
  for (const std::string& served : rules.custom_schemes) {
    if (served == caller_url.scheme()) return CallerOrigin::local();
  }
  return CallerOrigin::remote(caller_url);
}

InvokedCommand invoked_command(std::string&& key, const CommandKey& parts,
                               CommandArguments&& arguments, AnswerPath&& answer,
                               GrantList&& grants) {
  // An application command's parts name the whole key, as InvokedCommand::application has it.
  return InvokedCommand(std::move(key), parts.is_plugin, parts.plugin_begin, parts.plugin_size,
                        parts.name_begin, parts.name_size, std::move(arguments), std::move(answer),
                        std::move(grants));
}

GateDecision pass_command_gate(const CommandGate& gate, CommandCall call) {
  // 1. Caller origin.
  const CallerOrigin caller = caller_origin(*call.caller_url, gate.callers);

  // 2. Invoke key: a wrong one drops the call unanswered.
  if (!invoke_key_matches(call.invoke_key, gate.invoke_key)) {
    std::fwrite(kWrongInvokeKeyLine.data(), 1, kWrongInvokeKeyLine.size(), stderr);
    return Dropped{};
  }

  // 3. Lookup, under the authority lock.
  std::unique_lock<std::mutex> guard(gate.authority.lock());
  GrantList grants = gate.authority.matching_grants(call.command_key, call.window_label,
                                                    call.webview_label, caller);
  const bool app_acl_present = gate.authority.table().app_acl_present;
  guard.unlock();

  // 4. Kind of command.
  const CommandKey parts = CommandKey::parse(call.command_key);

  // 5. Check.
  const bool check_applies = parts.is_plugin || app_acl_present || !caller.is_local();
  if (check_applies && grants.empty() && call.command_key != kChannelFetchCommand) {
    // Braced: clang before 16 does not build an aggregate from parentheses.
    return GateDecision(std::in_place_type<Refused>,
                        Refused{not_allowed_text(call.command_key), std::move(call.answer)});
  }
  return GateDecision(std::in_place_type<Admitted>, std::move(call.command_key), parts,
                      std::move(call.arguments), std::move(call.answer), std::move(grants));
}

GateDecision pass_command_gate(const CommandGate& gate, CommandCall call, UnreadArguments unread) {
  GateDecision decision = pass_command_gate(gate, std::move(call));
  auto* admitted = std::get_if<Admitted>(&decision);
  if (admitted == nullptr) return decision;
  // 6. Arguments: read within the limits, for an admitted call only.
  auto arguments = read_call_arguments(unread);
  if (!arguments) {
    return GateDecision(std::in_place_type<Refused>,
                        Refused{std::string(arguments.error()), std::move(admitted->call.answer)});
  }
  admitted->call.arguments = std::move(arguments).value();
  return decision;
}

}  // namespace vostrel::context
