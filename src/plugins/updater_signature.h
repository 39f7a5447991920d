// The update archive's signature check: minisign public key and signature files, each given as
// standard Base64 of the file's text, verified with libsodium (Ed25519 over the archive itself,
// or over its BLAKE2b-512 hash, and over the signature and its trusted comment).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "web/result.h"

namespace vostrel::plugins {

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
// cryptography runs; any failure answers one text and nothing else.
[[nodiscard]] Result<void> verify_minisign(std::span<const std::uint8_t> message,
                                           std::string_view public_key_base64,
                                           std::string_view signature_base64);

}  // namespace vostrel::plugins
