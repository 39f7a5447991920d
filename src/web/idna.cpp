#include "web/idna.h"

#include <unicode/uidna.h>

#include <cstdint>

namespace vostrel::web::url_detail {
namespace {

// One UTS #46 processor for the whole program: nontransitional, with the bidi and joiner checks,
// without the STD3 rules. ICU's instance is immutable once open, so threads may share it.
class Uts46 {
 public:
  Uts46() {
    UErrorCode status = U_ZERO_ERROR;
    idna_ = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
    if (U_FAILURE(status)) idna_ = nullptr;
  }
  ~Uts46() {
    if (idna_ != nullptr) uidna_close(idna_);
  }
  Uts46(const Uts46&) = delete;
  Uts46& operator=(const Uts46&) = delete;

  const UIDNA* get() const { return idna_; }

 private:
  UIDNA* idna_ = nullptr;
};

// Errors that ICU always reports but that the URL parser's options switch off: hyphen placement
// (CheckHyphens off) and label or name lengths (VerifyDnsLength off).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  bool ascii = true;
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.assign(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
  }

  static const Uts46 uts46;
  if (uts46.get() == nullptr) return false;
  if (domain.size() > static_cast<std::size_t>(INT32_MAX) / 4) return false;
  const auto length = static_cast<int32_t>(domain.size());
  out.resize(domain.size() * 2 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written =
        uidna_nameToASCII_UTF8(uts46.get(), domain.data(), length, out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(written) + 1);
      continue;
    }
    if (U_FAILURE(status)) return false;
    if ((info.errors & ~kIgnoredErrors) != 0) return false;
    out.resize(static_cast<std::size_t>(written));
    return true;
  }
  return false;
}

}  // namespace vostrel::web::url_detail
