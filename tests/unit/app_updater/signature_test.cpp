// The update archive's minisign check, against keys, archives and signatures that the real
// minisign, tar and gzip made for this run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app_updater/update_fixtures.h"
#include "app_updater/signature.h"
#include "web/base64.h"

namespace vostrel::app_updater {
namespace {

using testing::read_bytes;
using testing::read_file;
using testing::update_fixtures;

// Splits a text into its lines without their '\n'; a text that ends in '\n' gives no empty last
// line, so "a\nb\n" gives {"a", "b"}, and a '\r' before the '\n' stays in the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts '\n' after every line, the last one too, so joined(lines_of(t)) gives t back for a text
// that ended in a line break; no lines give an empty text, which is how the empty signature file
// is made.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// A line that is not Base64 is marked as a failure here, and the empty result lets the test go on
// and fail again at its size check.
std::vector<std::uint8_t> decoded(const std::string& line) {
  auto bytes = web::base64_decode(line);
  EXPECT_TRUE(bytes.ok()) << line;
  return bytes.ok() ? bytes.value() : std::vector<std::uint8_t>{};
}

std::string encoded(const std::vector<std::uint8_t>& bytes) { return web::base64_encode(bytes); }

// What the update record and the configuration hold: Base64 of the files' texts.
struct Vector {
  // Tells which algorithm the signature file should carry: "prehashed" expects the tag "ED",
  // anything else "Ed".
  const char* name;
  const char* signature_file;
};
// The order counts: kGood[0] is the pre-hashed signature that later tests take as the good one,
// and kGood[1] the legacy one that UnknownAlgorithmsAreNotSupported relabels.
constexpr Vector kGood[] = {{"prehashed", "update.tar.gz.minisig"},
                            {"legacy", "update.tar.gz.legacy.minisig"}};

// Each test reads the fixture archive and key again, and the assertions in SetUp stop the test
// before any check runs on an empty file.
class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = read_bytes(update_fixtures() / "update.tar.gz");
    key_file_ = read_file(update_fixtures() / "key.pub");
    ASSERT_FALSE(archive_.empty());
    ASSERT_FALSE(key_file_.empty());
  }
  std::string signature_file(const Vector& v) const {
    return read_file(update_fixtures() / v.signature_file);
  }
  // Takes the raw file texts and Base64-encodes them, as the update record and configuration hold
  // them; the message is always the unchanged archive.
  Result<void> verify(const std::string& key_file, const std::string& signature_file) const {
    return verify_minisign(archive_, web::base64_encode(key_file),
                           web::base64_encode(signature_file));
  }
  // Turns a result into one comparable string, with "(passed)" for success, so an equality check
  // against an error text shows what came back instead.
  static std::string failure(const Result<void>& result) {
    return result.ok() ? std::string("(passed)") : result.error();
  }

  std::vector<std::uint8_t> archive_;
  std::string key_file_;
};

TEST_F(SignatureTest, GoodSignaturesOfBothAlgorithmsPass) {
  for (const auto& v : kGood) {
    SCOPED_TRACE(v.name);
    const std::string sig = signature_file(v);
    // The signature line's tag tells the algorithm: "ED" pre-hashed, "Ed" legacy.
    EXPECT_EQ(decoded(lines_of(sig)[1])[1], std::string(v.name) == "prehashed" ? 'D' : 'd');
    EXPECT_TRUE(verify(key_file_, sig).ok()) << failure(verify(key_file_, sig));
  }
}

TEST_F(SignatureTest, OneChangedByteAnywhereItCountsFails) {
  for (const auto& v : kGood) {
    SCOPED_TRACE(v.name);
    const std::string sig = signature_file(v);
    const auto sig_lines = lines_of(sig);
    // The four lines: untrusted comment, signature line, trusted comment and the global signature
    // over it.
    ASSERT_EQ(sig_lines.size(), 4u);

    // Flips the lowest bit of each archive byte in turn and checks the whole archive each time, so
    // the test's run time grows with the archive's size.
    for (std::size_t i = 0; i < archive_.size(); ++i) {
      auto changed = archive_;
      changed[i] ^= 0x01;
      auto result =
          verify_minisign(changed, web::base64_encode(key_file_), web::base64_encode(sig));
      ASSERT_EQ(failure(result), kMinisignVerificationFailed) << "archive byte " << i;
    }
    // Every byte of the signature line: its tag, the key identifier, the signature.
    const auto blob = decoded(sig_lines[1]);
    // 74 bytes are the 2-byte tag, the 8-byte key identifier and the 64-byte signature, which is
    // why the expected text below changes at 2 and at 10: byte 5, say, is in the identifier and
    // gives kMinisignOtherKey.
    ASSERT_EQ(blob.size(), 74u);
    for (std::size_t i = 0; i < blob.size(); ++i) {
      auto changed = blob;
      changed[i] ^= 0x01;
      auto lines = sig_lines;
      lines[1] = encoded(changed);
      const std::string expected = i < 2    ? std::string(kMinisignUnsupportedAlgorithm)
                                   : i < 10 ? std::string(kMinisignOtherKey)
                                            : std::string(kMinisignVerificationFailed);
      ASSERT_EQ(failure(verify(key_file_, joined(lines))), expected) << "signature byte " << i;
    }
    // Every byte of the trusted comment and of the global signature over it.
    for (std::size_t i = 0; i < sig_lines[2].size(); ++i) {
      auto lines = sig_lines;
      lines[2][i] = lines[2][i] == 'x' ? 'y' : 'x';
      const auto result = verify(key_file_, joined(lines));
      ASSERT_FALSE(result.ok()) << "trusted comment byte " << i;
    }
    const auto global = decoded(sig_lines[3]);
    ASSERT_EQ(global.size(), 64u);
    for (std::size_t i = 0; i < global.size(); ++i) {
      auto changed = global;
      // Flips the top bit of each byte of the global signature, which must still give the
      // verification text and not an encoding one.
      changed[i] ^= 0x80;
      auto lines = sig_lines;
      lines[3] = encoded(changed);
      ASSERT_EQ(failure(verify(key_file_, joined(lines))), kMinisignVerificationFailed)
          << "global signature byte " << i;
    }
    // Every byte of the public key: its tag, its identifier, the key itself.
    const auto key_lines = lines_of(key_file_);
    const auto key = decoded(key_lines[1]);
    // 42 bytes are the 2-byte tag, the 8-byte key identifier and the 32-byte Ed25519 key, so the
    // same three ranges as for the signature line apply.
    ASSERT_EQ(key.size(), 42u);
    for (std::size_t i = 0; i < key.size(); ++i) {
      auto changed = key;
      changed[i] ^= 0x01;
      auto lines = key_lines;
      lines[1] = encoded(changed);
      const std::string expected = i < 2    ? std::string(kMinisignUnsupportedAlgorithm)
                                   : i < 10 ? std::string(kMinisignOtherKey)
                                            : std::string(kMinisignVerificationFailed);
      ASSERT_EQ(failure(verify(joined(lines), sig)), expected) << "key byte " << i;
    }
    // The untrusted comments are just that: changing them changes nothing.
    auto lines = sig_lines;
    lines[0] = "untrusted comment: anything at all";
    auto key_changed = key_lines;
    key_changed[0] = "untrusted comment: another text";
    // Both untrusted comments are changed at once, and the check still passes.
    EXPECT_TRUE(verify(joined(key_changed), joined(lines)).ok());
  }
}

// The check in steps (the files read first, the hash taken piece by piece, then the Ed25519
// steps) answers what the whole check answers, for both algorithms, a good and a changed
// archive; a legacy signature cannot be verified from a hash.
TEST_F(SignatureTest, TheCheckInStepsAgreesWithTheWholeCheck) {
  auto changed = archive_;
  // One byte in the middle flipped, so both algorithms see a message that differs from the signed
  // one.
  changed[changed.size() / 2] ^= 0x01;
  for (const auto& v : kGood) {
    // Pointers, so the trace can tell the signed archive from the changed one by address.
    for (const auto* message : {&archive_, &changed}) {
      SCOPED_TRACE(std::string(v.name) + (message == &archive_ ? ", as signed" : ", changed"));
      const std::string key = web::base64_encode(key_file_);
      const std::string sig = web::base64_encode(signature_file(v));
      const std::string whole = failure(verify_minisign(*message, key, sig));
      auto check = read_minisign(key, sig);
      ASSERT_TRUE(check.ok()) << check.error();
      EXPECT_EQ(check->prehashed, std::string(v.name) == "prehashed");
      EXPECT_EQ(failure(verify_minisign_message(*check, *message)), whole);

      MinisignHasher hasher;
      std::span<const std::uint8_t> rest(*message);
      // Piece sizes run 0, 1, 3, 7, 15 and so on, each doubled plus one, the first piece being
      // empty and the last cut to what is left; the hasher must give the same digest however the
      // pieces fall.
      for (std::size_t piece = 0; !rest.empty(); piece = piece * 2 + 1) {
        const std::size_t size = std::min(piece, rest.size());
        hasher.update(rest.first(size));
        rest = rest.subspan(size);
      }
      const std::string from_hash = failure(verify_minisign_hash(*check, hasher.finish()));
      // A legacy signature is over the archive itself, not its hash, so verifying one from a hash
      // always gives the verification text, even for the archive as signed.
      EXPECT_EQ(from_hash, check->prehashed ? whole : std::string(kMinisignVerificationFailed));
    }
  }
}

// The fixture signed by the other key fails in both mismatched pairings with kMinisignOtherKey,
// and passes with its own key, which shows those fixture files are themselves good.
TEST_F(SignatureTest, AnotherKeyIsNamedAsSuch) {
  const std::string other_key = read_file(update_fixtures() / "other.pub");
  const std::string by_other = read_file(update_fixtures() / "update.tar.gz.other.minisig");
  EXPECT_EQ(failure(verify(key_file_, by_other)), kMinisignOtherKey);
  EXPECT_EQ(failure(verify(other_key, signature_file(kGood[0]))), kMinisignOtherKey);
  EXPECT_TRUE(verify(other_key, by_other).ok());
}

TEST_F(SignatureTest, BadBase64OfEitherTextGivesTheReadersText) {
  const std::string key = web::base64_encode(key_file_);
  const std::string sig = web::base64_encode(signature_file(kGood[0]));
  // The four ways a text fails strict Base64, made from a good text.
  auto bad_symbol = [](std::string t) {
    t.insert(4, "\n");
    return t;
  };
  auto bad_length = [](std::string t) {
    while (!t.empty() && t.back() == '=') t.pop_back();
    // With the padding removed, size/4*4 - 3 symbols leave one symbol over a multiple of four,
    // e.g. 102 symbols become 100 - 3 = 97; one symbol cannot make a byte.
    const std::size_t keep = t.size() / 4 * 4 - 3;  // 4n + 1 symbols
    return t.substr(0, keep);
  };
  auto bad_padding = [](std::string t) {
    while (!t.empty() && t.back() == '=') t.pop_back();
    // Leaves an unpadded remainder of symbols: a text of 100 symbols becomes 98, two over a
    // multiple of four with no "==", which strict Base64 refuses.
    if (t.size() % 4 == 0) t.resize(t.size() - 2);
    return t;
  };
  // A last symbol whose bits run past the last byte ("QQ==" is the canonical form).
  const std::string bad_last = "QR==";

  struct Row {
    const char* name;
    std::string key, sig, text;
  };
  // Made once, so the length in the expected text is that of the very string the check receives.
  const std::string padded_sig = bad_padding(sig);
  const std::string length_sig = bad_length(sig);
  const Row rows[] = {
      {"symbol in key", bad_symbol(key), sig, "Invalid symbol 10, offset 4."},
      {"symbol in signature", key, bad_symbol(sig), "Invalid symbol 10, offset 4."},
      {"length in key", bad_length(key), sig,
       "Invalid input length: " + std::to_string(bad_length(key).size())},
      {"length in signature", key, length_sig,
       "Invalid input length: " + std::to_string(length_sig.size())},
      {"padding in key", bad_padding(key), sig, "Invalid padding"},
      {"padding in signature", key, padded_sig, "Invalid padding"},
      {"last symbol in key", bad_last, sig, "Invalid last symbol 82, offset 1."},
      {"last symbol in signature", key, bad_last, "Invalid last symbol 82, offset 1."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(failure(verify_minisign(archive_, row.key, row.sig)), row.text);
  }
}

TEST_F(SignatureTest, TextsThatAreNotUtf8AreRefusedWithTheirBase64Quoted) {
  // The Base64 is valid, but the bytes 0xff and 0xfe never occur in UTF-8, so the check refuses
  // the decoded text itself.
  const std::string not_text = web::base64_encode(std::string("untrusted comment: \xff\xfe\n"));
  const std::string key = web::base64_encode(key_file_);
  const std::string sig = web::base64_encode(signature_file(kGood[0]));
  EXPECT_EQ(failure(verify_minisign(archive_, not_text, sig)), minisign_not_text_message(not_text));
  EXPECT_EQ(failure(verify_minisign(archive_, key, not_text)), minisign_not_text_message(not_text));
  // The message quotes the offending Base64 between backticks.
  EXPECT_NE(minisign_not_text_message(not_text).find("`" + not_text + "`"), std::string::npos);
}

TEST_F(SignatureTest, FilesNotInMinisignFormAreInvalidEncoding) {
  const auto sig_lines = lines_of(signature_file(kGood[0]));
  const auto key_lines = lines_of(key_file_);
  // Removing or adding one byte of the decoded line and encoding it again keeps the Base64 valid,
  // so only the minisign layout is wrong.
  auto shorter = [](const std::string& line) {
    auto bytes = decoded(line);
    bytes.pop_back();
    return encoded(bytes);
  };
  auto longer = [](const std::string& line) {
    auto bytes = decoded(line);
    bytes.push_back(0);
    return encoded(bytes);
  };
  struct Row {
    const char* name;
    std::vector<std::string> key, sig;
    std::string text;  // empty: the encoding text
  };
  auto with = [](std::vector<std::string> lines, std::size_t i, std::string line) {
    lines[i] = std::move(line);
    return lines;
  };
  // Every row expects the encoding text; substr(8) removes "trusted " and leaves "comment: ...",
  // and a line break inside a line makes the file one line longer than minisign allows.
  const Row rows[] = {
      {"key line one byte short", with(key_lines, 1, shorter(key_lines[1])), sig_lines, ""},
      {"key line one byte long", with(key_lines, 1, longer(key_lines[1])), sig_lines, ""},
      {"key without its comment line", {key_lines[1]}, sig_lines, ""},
      {"key comment without its prefix", with(key_lines, 0, "comment: x"), sig_lines, ""},
      {"key line not Base64", with(key_lines, 1, key_lines[1] + "!"), sig_lines, ""},
      {"key with a third line", with(key_lines, 0, key_lines[0] + "\n" + key_lines[0]), sig_lines,
       ""},
      {"signature line one byte short", key_lines, with(sig_lines, 1, shorter(sig_lines[1])), ""},
      {"global signature one byte long", key_lines, with(sig_lines, 3, longer(sig_lines[3])), ""},
      {"signature without its global line",
       key_lines,
       {sig_lines[0], sig_lines[1], sig_lines[2]},
       ""},
      {"trusted comment without its prefix", key_lines, with(sig_lines, 2, sig_lines[2].substr(8)),
       ""},
      {"signature with a fifth line", key_lines, with(sig_lines, 3, sig_lines[3] + "\nmore"), ""},
      {"empty signature file", key_lines, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty text in a row stands for kMinisignInvalidEncoding.
    const std::string text = row.text.empty() ? std::string(kMinisignInvalidEncoding) : row.text;
    EXPECT_EQ(failure(verify(joined(row.key), joined(row.sig))), text);
  }
  // Windows line ends and a missing final line break are the same files.
  std::string crlf;
  for (const auto& line : sig_lines) crlf += line + "\r\n";
  std::string unterminated = joined(sig_lines);
  // Drops only the final '\n' of the joined file.
  unterminated.pop_back();
  EXPECT_TRUE(verify(key_file_, crlf).ok());
  EXPECT_TRUE(verify(key_file_, unterminated).ok());
}

TEST_F(SignatureTest, UnknownAlgorithmsAreNotSupported) {
  const auto sig_lines = lines_of(signature_file(kGood[0]));
  const auto key_lines = lines_of(key_file_);
  // Overwrites the two tag bytes of a decoded line and encodes it again, leaving the identifier
  // and key or signature as they were.
  auto tagged = [](const std::string& line, char first, char second) {
    auto bytes = decoded(line);
    bytes[0] = static_cast<std::uint8_t>(first);
    bytes[1] = static_cast<std::uint8_t>(second);
    return encoded(bytes);
  };
  auto sig = sig_lines;
  // "Ex" is no algorithm tag, so the signature is refused before its key identifier is compared.
  sig[1] = tagged(sig_lines[1], 'E', 'x');
  EXPECT_EQ(failure(verify(key_file_, joined(sig))), kMinisignUnsupportedAlgorithm);
  auto key = key_lines;
  key[1] = tagged(key_lines[1], 'E', 'D');  // keys carry the legacy tag only
  EXPECT_EQ(failure(verify(joined(key), signature_file(kGood[0]))), kMinisignUnsupportedAlgorithm);
  // A legacy signature whose tag claims pre-hashing checks the wrong message.
  const auto legacy = lines_of(signature_file(kGood[1]));
  auto relabelled = legacy;
  // With the pre-hashed tag the check verifies the archive's hash, while this signature was made
  // over the archive itself, so the answer is a verification failure, not an unsupported
  // algorithm.
  relabelled[1] = tagged(legacy[1], 'E', 'D');
  EXPECT_EQ(failure(verify(key_file_, joined(relabelled))), kMinisignVerificationFailed);
}

}  // namespace
}  // namespace vostrel::app_updater
