// The minisign public-key and signature readers: arbitrary key and signature files (Base64
// encoded here, as the configuration and the manifest carry them, or taken as Base64 text as
// they are) and a message. A flag byte picks the mode; the parts are split at NUL bytes. A
// signature that verifies still fails for any other message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "plugins/updater_signature.h"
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

  const auto verified = plugins::verify_minisign(message, key_text, signature_text);
  if (verified.ok()) {
    message.push_back(0x0a);
    fuzz::check(!plugins::verify_minisign(message, key_text, signature_text).ok(),
                "a signature holds for its message only");
  } else {
    fuzz::check(!verified.error().empty(), "a failure has a text");
  }
  return 0;
}
