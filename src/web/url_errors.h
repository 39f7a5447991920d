// The failure texts of the URL parser, one place each.
#pragma once

namespace vostrel::web::url_detail {

// Each text is one of the failure texts listed for Url::parse. As inline constexpr arrays, each
// has a single definition shared by every translation unit. kTooLong goes with Url keeping its
// component offsets as 32-bit integers.
inline constexpr const char kEmptyHost[] = "empty host";
inline constexpr const char kInvalidDomainName[] = "invalid international domain name";
inline constexpr const char kInvalidPort[] = "invalid port number";
inline constexpr const char kInvalidIpv4[] = "invalid IPv4 address";
inline constexpr const char kInvalidIpv6[] = "invalid IPv6 address";
inline constexpr const char kInvalidDomainCharacter[] = "invalid domain character";
inline constexpr const char kRelativeWithoutBase[] = "relative URL without a base";
inline constexpr const char kRelativeWithOpaqueBase[] = "relative URL with an opaque-path base";
inline constexpr const char kTooLong[] = "URLs more than 4 GB are not supported";

}  // namespace vostrel::web::url_detail
