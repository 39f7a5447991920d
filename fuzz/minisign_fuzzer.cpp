// The minisign public-key and signature readers: arbitrary key and signature files (Base64
// encoded here, as the configuration and the manifest carry them, or taken as Base64 text as
// they are) and a message. A flag byte picks the mode; the parts are split at NUL bytes. A
// signature that verifies still fails for any other message, and the check in steps (the files
// read first, a pre-hashed message hashed in two pieces) answers what the whole check answers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "app_updater/signature.h"
#include "web/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  if (size == 0) return 0;
  const bool encode = (data[0] & 1) == 0;
  std::string_view rest = fuzz::text_of(data + 1, size - 1);
  const std::string_view key = fuzz::next_part(rest);
  const std::string_view signature = fuzz::next_part(rest);
  const std::string key_text = encode ? web::base64_encode(key) : std::string(key);
  const std::string signature_text =
      encode ? web::base64_encode(signature) : std::string(signature);
  std::vector<std::uint8_t> message(rest.begin(), rest.end());

  const auto verified = app_updater::verify_minisign(message, key_text, signature_text);
  const std::string whole = verified.ok() ? std::string() : verified.error();
  const auto check = app_updater::read_minisign(key_text, signature_text);
  if (!check.ok()) {
    fuzz::check(check.error() == whole, "the files' failure is the whole check's");
  } else {
    const auto stepped = app_updater::verify_minisign_message(*check, message);
    fuzz::check((stepped.ok() ? std::string() : stepped.error()) == whole,
                "the check in steps answers what the whole check answers");
    if (check->prehashed) {
      app_updater::MinisignHasher hasher;
      const std::span<const std::uint8_t> all(message);
      hasher.update(all.first(all.size() / 2));
      hasher.update(all.subspan(all.size() / 2));
      const auto hashed = app_updater::verify_minisign_hash(*check, hasher.finish());
      fuzz::check((hashed.ok() ? std::string() : hashed.error()) == whole,
                  "a hash taken in pieces is the message's");
    }
  }
  if (verified.ok()) {
    message.push_back(0x0a);
    fuzz::check(!app_updater::verify_minisign(message, key_text, signature_text).ok(),
                "a signature holds for its message only");
  } else {
    fuzz::check(!verified.error().empty(), "a failure has a text");
  }
  return 0;
}
