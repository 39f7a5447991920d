#include "web/origin.h"

#include <utility>


namespace vostrel::web {
namespace {

bool has_tuple_origin_scheme(std::string_view scheme, std::string_view tuple_scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || (!tuple_scheme.empty() && scheme == tuple_scheme);
}

// The components of a URL's tuple origin, read in place; null when the origin is opaque or
// the URL is a blob URL, whose origin takes a parse.
struct TupleView {
  std::string_view scheme, host;
  std::optional<std::uint16_t> port;
};

std::optional<TupleView> tuple_view(const Url& url, std::string_view tuple_scheme) {
  if (!url.has_host() || !has_tuple_origin_scheme(url.scheme(), tuple_scheme)) {
    return std::nullopt;
  }
  return TupleView{url.scheme(), url.host(), url.port()};
}

bool equals(const TupleView& view, const Origin& origin) {
  return !origin.is_opaque() && view.scheme == origin.scheme() &&
         view.host == origin.host() && view.port == origin.port();
}

}  // namespace

Origin Origin::tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
  Origin origin;
  origin.tuple_ = true;
  origin.scheme_ = std::move(scheme);
  origin.host_ = std::move(host);
  origin.port_ = port;
  return origin;
}

Origin Origin::of(const Url& url, std::string_view tuple_scheme) {
  if (url.scheme() == "blob") {
    const auto inner = Url::parse(url.path());
    if (inner.ok() && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return of(*inner);
    }
    return Origin();
  }
  const std::optional<TupleView> view = tuple_view(url, tuple_scheme);
  if (!view) return Origin();
  return tuple(std::string(view->scheme), std::string(view->host), view->port);
}

std::string Origin::serialization() const {
  if (!tuple_) return std::string(kOpaqueOriginSerialization);
  std::string out;
  out.reserve(scheme_.size() + 3 + host_.size() + 6);
  out.append(scheme_).append("://").append(host_);
  if (port_) {
    out.push_back(':');
    out.append(std::to_string(*port_));
  }
  return out;
}

bool same_origin(const Origin& a, const Origin& b) {
  return !a.is_opaque() && !b.is_opaque() && a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port() == b.port();
}

bool same_origin(const Url& url, const Origin& origin, std::string_view tuple_scheme) {
  // Nothing is same-origin with an opaque origin, and a URL other than a blob URL only with an
  // origin of its own scheme: both settled before the URL's origin is looked at.
  if (origin.is_opaque()) return false;
  const std::string_view scheme = url.scheme();
  if (scheme == "blob") return same_origin(Origin::of(url), origin);
  if (scheme != origin.scheme()) return false;
  const std::optional<TupleView> view = tuple_view(url, tuple_scheme);
  return view && equals(*view, origin);
}

bool same_origin(const Url& a, const Url& b, std::string_view tuple_scheme) {
  if (a.scheme() == "blob" || b.scheme() == "blob") {
    return same_origin(Origin::of(a), Origin::of(b));
  }
  const std::optional<TupleView> x = tuple_view(a, tuple_scheme);
  const std::optional<TupleView> y = tuple_view(b, tuple_scheme);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

}  // namespace vostrel::web
