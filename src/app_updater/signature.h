// The update archive's signature check: minisign public key and signature files, each given as
// standard Base64 of the file's text, verified with libsodium's Ed25519 (over the archive itself,
// or over its BLAKE2b-512 hash, also libsodium's, and over the signature and its trusted
// comment). The files can be read before the archive exists and the hash taken while it arrives,
// so that only the Ed25519 steps remain once it is whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::app_updater {

// The failure texts of the check, besides those of the strict Base64 reader
// (web/base64.h) and the UTF-8 text below.
inline constexpr std::string_view kMinisignInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kMinisignOtherKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignVerificationFailed = "The signature verification failed";

// The text for Base64 whose bytes are not UTF-8 text; it quotes the Base64 text.
std::string minisign_not_text_message(std::string_view base64_text);

// Verifies `message`, byte for byte, against `signature_base64` (Base64 of a minisign
// signature file: untrusted comment, signature line, trusted comment, global signature) with
// `public_key_base64` (Base64 of a minisign public key file: untrusted comment, key line). Both
// texts are taken as given, neither trimmed. Accepts the pre-hashed ("ED") and the legacy ("Ed")
// algorithm; the signature's key identifier must be the key's, and the global signature must
// hold over the signature and the trusted comment. Every malformed input is refused before any
// cryptography runs; any failure answers one text and nothing else. libsodium is loaded at the
// first check (sodium_library.h): when it cannot be, the check fails with the loader's text.
[[nodiscard]] Result<void> verify_minisign(std::span<const std::uint8_t> message,
                                           std::string_view public_key_base64,
                                           std::string_view signature_base64);

// A public key and a signature, read and found to name the same key: only the cryptography
// over the message remains.
struct MinisignCheck {
  bool prehashed = false;  // "ED": the signature is over the message's BLAKE2b-512 hash
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The first steps of verify_minisign, with its texts in its order: both files decoded and
// read, then the key identifiers compared.
[[nodiscard]] Result<MinisignCheck> read_minisign(std::string_view public_key_base64,
                                                  std::string_view signature_base64);

// The rest of verify_minisign: the signature over `message` (hashed here when pre-hashed),
// then the global signature.
[[nodiscard]] Result<void> verify_minisign_message(const MinisignCheck& check,
                                                   std::span<const std::uint8_t> message);

// The BLAKE2b-512 hash that a pre-hashed signature signs, of a message given piece by piece
// (libsodium's crypto_generichash, through the table of sodium_library.h).
using MinisignHash = std::array<std::uint8_t, 64>;
class MinisignHasher {
 public:
  MinisignHasher();
  MinisignHasher(MinisignHasher&&) noexcept;
  MinisignHasher& operator=(MinisignHasher&&) noexcept;
  ~MinisignHasher();
  void update(std::span<const std::uint8_t> piece);
  // The hash of every piece so far; the hasher is spent.
  MinisignHash finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The rest of verify_minisign for a pre-hashed signature whose message's hash is `hash`; a
// legacy signature cannot be verified from a hash and fails.
[[nodiscard]] Result<void> verify_minisign_hash(const MinisignCheck& check,
                                                const MinisignHash& hash);

}  // namespace vostrel::app_updater
