/*
 * Reads the minisign public-key and signature files, each given as Base64 of its text, and checks
 * a message against them with libsodium reached through sodium_library. The path is decode_text,
 * then split_lines into a fixed count of lines, then decode_line for each Base64 line to an exact
 * size, then the algorithm tag, then fixed arrays copied into PublicKey or Signature.
 * read_minisign then compares the key identifiers and hands a MinisignCheck to
 * verify_minisign_message or verify_minisign_hash. A pre-hashed signature is checked over the
 * 64-byte BLAKE2b digest that MinisignHasher builds piece by piece, a legacy one over the message
 * itself. Both then check the global signature over the signature bytes followed by the trusted
 * comment.
 */
#include "app_updater/signature.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_updater/sodium_library.h"
#include "web/base64.h"
#include "web/utf8.h"

namespace vostrel::app_updater {
namespace {

// Both prefixes are matched with starts_with only; the trusted comment kept for the global
// signature is what follows its prefix on the third line.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kPublicKeySize = crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureSize = crypto_sign_BYTES;
// These sizes fix the byte counts that decode_line demands and copy_into reads, and they match the
// 32- and 64-byte arrays of MinisignCheck.
static_assert(kPublicKeySize == 32 && kSignatureSize == 64);

// The algorithm tags: "Ed" signs the message itself (the legacy form, and the only key tag),
// "ED" signs the message's BLAKE2b-512 hash.
constexpr std::array<std::uint8_t, 2> kLegacy{'E', 'd'};
constexpr std::array<std::uint8_t, 2> kPrehashed{'E', 'D'};

using KeyId = std::array<std::uint8_t, kKeyIdSize>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, kPublicKeySize> key{};
};

struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<std::uint8_t, kSignatureSize> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, kSignatureSize> global_signature{};
};

Error invalid_encoding() { return err(std::string(kMinisignInvalidEncoding)); }

// The outer layer: strict Base64 whose bytes are UTF-8 text.
Result<std::string> decode_text(std::string_view base64_text) {
  auto bytes = web::base64_decode(base64_text);
  if (!bytes.ok()) return err(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  if (!web::is_valid_utf8(text)) return err(minisign_not_text_message(base64_text));
  return text;
}

// The lines of a minisign file: separated by "\n", each with at most one trailing "\r" dropped;
// a single line break may end the last line. Exactly `count` lines, or nothing.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  // Only one trailing break is dropped, so "a\r\nb\n" with count 2 gives "a" and "b", while
  // "a\n\n" gives "a" and an empty second line, which decode_line then refuses.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Stops as soon as one line too many is found, so a long text is never split to its end.
    if (lines.size() > count) return std::nullopt;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.size() != count) return std::nullopt;
  return lines;
}

// A line of strict Base64 holding exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size) {
  auto bytes = web::base64_decode(line);
  // The exact size is what makes has_tag and copy_into read within the bytes: a key line must
  // decode to 2+8+32 = 42 bytes, a signature line to 2+8+64 = 74.
  if (!bytes.ok() || bytes->size() != size) return std::nullopt;
  return std::move(bytes).value();
}

bool has_tag(const std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, 2>& tag) {
  // Reads the first two bytes unchecked; decode_line's exact size guarantees they exist.
  return bytes[0] == tag[0] && bytes[1] == tag[1];
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes,
               std::size_t offset) {
  // Copies N bytes from `offset`; every caller's offset plus N equals the decoded size, so the key
  // at offset 10 ends at byte 42.
  std::memcpy(out.data(), bytes.data() + offset, N);
}

// untrusted comment, then Base64 of the tag "Ed", the key identifier and the Ed25519 key.
Result<PublicKey> read_public_key(std::string_view text) {
  auto lines = split_lines(text, 2);
  // A wrong line count and a missing prefix both give the encoding text, not a separate one.
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) return invalid_encoding();
  auto bytes = decode_line((*lines)[1], kAlgorithmSize + kKeyIdSize + kPublicKeySize);
  if (!bytes) return invalid_encoding();
  // The tag is looked at only after the size check, so a line of the wrong length fails as
  // encoding whatever its tag.
  if (!has_tag(*bytes, kLegacy)) return err(std::string(kMinisignUnsupportedAlgorithm));
  PublicKey key;
  copy_into(key.key_id, *bytes, kAlgorithmSize);
  copy_into(key.key, *bytes, kAlgorithmSize + kKeyIdSize);
  return key;
}

// untrusted comment; Base64 of the tag, the key identifier and the signature; the trusted
// comment; Base64 of the global signature over the signature and the trusted comment's text.
Result<Signature> read_signature(std::string_view text) {
  auto lines = split_lines(text, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) ||
      !(*lines)[2].starts_with(kTrustedPrefix)) {
    return invalid_encoding();
  }
  auto bytes = decode_line((*lines)[1], kAlgorithmSize + kKeyIdSize + kSignatureSize);
  if (!bytes) return invalid_encoding();
  // Both Base64 lines are decoded before the tag is examined, so a malformed file answers the
  // encoding text ahead of the algorithm text.
  auto global = decode_line((*lines)[3], kSignatureSize);
  if (!global) return invalid_encoding();
  Signature signature;
  if (has_tag(*bytes, kPrehashed)) {
    signature.prehashed = true;
  } else if (!has_tag(*bytes, kLegacy)) {
    return err(std::string(kMinisignUnsupportedAlgorithm));
  }
  copy_into(signature.key_id, *bytes, kAlgorithmSize);
  copy_into(signature.signature, *bytes, kAlgorithmSize + kKeyIdSize);
  // The comment is stored without its prefix; global_signature_holds signs over exactly this text.
  signature.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

[[nodiscard]] bool verify_detached(const SodiumLibrary& sodium,
                                   const std::array<std::uint8_t, kSignatureSize>& signature,
                                   const std::uint8_t* data, std::size_t size,
                                   const std::array<std::uint8_t, kPublicKeySize>& key) {
  // libsodium answers 0 when the signature holds and -1 otherwise.
  return sodium.sign_verify_detached(signature.data(), data, size, key.data()) == 0;
}

// The global signature, over the signature and the trusted comment.
[[nodiscard]] bool global_signature_holds(const SodiumLibrary& sodium, const MinisignCheck& check) {
  // The signed message is the 64 signature bytes then the comment's bytes: a 10-byte comment gives
  // a 74-byte message, checked with the same key.
  std::vector<std::uint8_t> global_message(check.signature.begin(), check.signature.end());
  global_message.insert(global_message.end(), check.trusted_comment.begin(),
                        check.trusted_comment.end());
  return verify_detached(sodium, check.global_signature, global_message.data(),
                         global_message.size(), check.key);
}

Error verification_failed() { return err(std::string(kMinisignVerificationFailed)); }

}  // namespace

// Quotes the whole Base64 input, however long.
std::string minisign_not_text_message(std::string_view base64_text) {
  return "The Base64 text `" + std::string(base64_text) +
         "` does not decode to UTF-8 text: it must hold the contents of the minisign file, as a "
         "string";
}

// libsodium's BLAKE2b (crypto_generichash, unkeyed, with a 64-byte digest). The library is
// loaded by read_minisign, before a download hashes anything. A hasher made where it cannot be
// loaded hashes nothing; verify_minisign_hash, where its hash goes, fails with the loader's text
// before it reads the hash.
struct MinisignHasher::State {
  const SodiumLibrary* sodium = nullptr;
  crypto_generichash_state hash{};
};

MinisignHasher::MinisignHasher() : state_(std::make_unique<State>()) {
  // The digest is libsodium's largest generichash size, so the 64-byte MinisignHash holds it
  // whole.
  static_assert(std::tuple_size_v<MinisignHash> == crypto_generichash_BYTES_MAX);
  auto sodium = sodium_library();
  if (!sodium.ok()) return;
  state_->sodium = *sodium;
  state_->sodium->generichash_init(&state_->hash, nullptr, 0, MinisignHash{}.size());
}
// Defined here rather than in the header because State is complete only in this file, and
// unique_ptr needs it to destroy.
MinisignHasher::MinisignHasher(MinisignHasher&&) noexcept = default;
MinisignHasher& MinisignHasher::operator=(MinisignHasher&&) noexcept = default;
MinisignHasher::~MinisignHasher() = default;

void MinisignHasher::update(std::span<const std::uint8_t> piece) {
  if (state_->sodium == nullptr) return;
  state_->sodium->generichash_update(&state_->hash, piece.data(), piece.size());
}

MinisignHash MinisignHasher::finish() {
  MinisignHash hash{};
  if (state_->sodium == nullptr) return hash;
  state_->sodium->generichash_final(&state_->hash, hash.data(), hash.size());
  return hash;
}

Result<MinisignCheck> read_minisign(std::string_view public_key_base64,
                                    std::string_view signature_base64) {
  // The key is read before the signature, so a bad key is reported first; the library is loaded
  // only once both files have parsed.
  auto key_text = decode_text(public_key_base64);
  if (!key_text.ok()) return err(key_text.error());
  auto key = read_public_key(*key_text);
  if (!key.ok()) return err(key.error());
  auto signature_text = decode_text(signature_base64);
  if (!signature_text.ok()) return err(signature_text.error());
  auto signature = read_signature(*signature_text);
  if (!signature.ok()) return err(signature.error());
  auto sodium = sodium_library();
  if (!sodium.ok()) return err(sodium.error());
  // sodium_memcmp compares in time that does not depend on where the bytes differ; a mismatch ends
  // the check before any signature is verified.
  if ((*sodium)->memcmp(signature->key_id.data(), key->key_id.data(), kKeyIdSize) != 0) {
    return err(std::string(kMinisignOtherKey));
  }
  // The key identifier is not carried on: once it has matched, only the key and the signature
  // parts are needed.
  MinisignCheck check;
  check.prehashed = signature->prehashed;
  check.key = key->key;
  check.signature = signature->signature;
  check.trusted_comment = std::move(signature->trusted_comment);
  check.global_signature = signature->global_signature;
  return check;
}

Result<void> verify_minisign_hash(const MinisignCheck& check, const MinisignHash& hash) {
  // A legacy signature cannot be checked from a hash, so it fails here before the library is asked
  // for.
  if (!check.prehashed) return verification_failed();
  auto sodium = sodium_library();
  if (!sodium.ok()) return err(sodium.error());
  if (!verify_detached(**sodium, check.signature, hash.data(), hash.size(), check.key) ||
      !global_signature_holds(**sodium, check)) {
    return verification_failed();
  }
  return {};
}

Result<void> verify_minisign_message(const MinisignCheck& check,
                                     std::span<const std::uint8_t> message) {
  // Loaded before the branch, so a load failure answers the loader's text in both paths.
  auto sodium = sodium_library();
  if (!sodium.ok()) return err(sodium.error());
  if (check.prehashed) {
    // The whole message goes in as one piece, which yields the same digest as feeding it in pieces
    // while it downloads.
    MinisignHasher hasher;
    hasher.update(message);
    return verify_minisign_hash(check, hasher.finish());
  }
  if (!verify_detached(**sodium, check.signature, message.data(), message.size(), check.key) ||
      !global_signature_holds(**sodium, check)) {
    return verification_failed();
  }
  return {};
}

// read_minisign then verify_minisign_message, with the first failure's text passed on unchanged.
Result<void> verify_minisign(std::span<const std::uint8_t> message,
                             std::string_view public_key_base64,
                             std::string_view signature_base64) {
  auto check = read_minisign(public_key_base64, signature_base64);
  if (!check.ok()) return err(check.error());
  return verify_minisign_message(*check, message);
}

}  // namespace vostrel::app_updater
