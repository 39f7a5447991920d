#include "shell/gtk/web_extension/starters.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "context/local_origin.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/web_extension/state.h"
#include "web/origin.h"
#include "web/url.h"

namespace vostrel::shell::gtk::extension {
namespace {

// The document a frame shows now: its real origin, and the origin of its address.
struct FrameDocument {
  std::string origin;
  std::string address_origin;  // "null" when the address has no origin of its own
};

// What the view is told of a page.
struct Summary {
  bool all_admitted = true;
  bool address_unknown = false;  // an opaque document whose address names no origin
  std::set<std::string> borrowed;  // origins that opaque documents' addresses name
  bool operator==(const Summary&) const = default;
};

// Past this many, the addresses' origins go as unknown: a page can make any number of them.
constexpr std::size_t kMostBorrowed = 32;

struct PageDocuments {
  std::map<std::uint64_t, FrameDocument> frames;  // by frame id
  std::optional<Summary> sent;
};

std::map<std::uint64_t, PageDocuments>& pages() {
  static auto* by_page = new std::map<std::uint64_t, PageDocuments>();
  return *by_page;
}

// Where a frame's weak reference finds its record once the frame is gone.
struct FrameKey {
  std::uint64_t page_id;
  std::uint64_t frame_id;
};

std::string origin_of_address(const char* address) {
  if (address == nullptr) return "null";
  auto url = web::Url::parse(address);
  return url.ok() ? web::Origin::of(*url, context::kLocalScheme).serialization() : "null";
}

Summary summarize(std::uint64_t page_id, const PageDocuments& documents) {
  Summary summary;
  const State* current = state();
  const Views& views = current->settings.views;
  const auto view = views.find(page_id);
  // A page of no registered view (a plain window) admits nothing.
  summary.all_admitted = view != views.end();
  for (const auto& [frame_id, document] : documents.frames) {
    if (view == views.end() || !admitted(view->second, document.origin)) {
      summary.all_admitted = false;
    }
    if (document.origin != "null" && !document.origin.empty()) continue;
    if (document.address_origin == "null") {
      summary.address_unknown = true;
    } else {
      summary.borrowed.insert(document.address_origin);
    }
  }
  if (summary.borrowed.size() > kMostBorrowed) {
    summary.address_unknown = true;
    summary.borrowed.clear();
  }
  return summary;
}

// Tells the page's view what its documents come to, when that changed since it was last told.
void report(std::uint64_t page_id) {
  State* current = state();
  auto found = pages().find(page_id);
  if (current == nullptr || found == pages().end()) return;
  Summary summary = summarize(page_id, found->second);
  if (found->second.sent == summary) return;
  WebKitWebPage* page = webkit_web_extension_get_page(current->extension, page_id);
  if (page == nullptr) return;
  GVariantBuilder borrowed;
  g_variant_builder_init(&borrowed, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& origin : summary.borrowed) g_variant_builder_add(&borrowed, "s", origin.c_str());
  GVariant* parameters = g_variant_new("(bbas)", summary.all_admitted ? TRUE : FALSE,
                                       summary.address_unknown ? TRUE : FALSE, &borrowed);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(channel::kDocumentsMessage, parameters), nullptr, nullptr,
      nullptr);
  found->second.sent = std::move(summary);
}

void on_frame_gone(gpointer data, GObject*) {
  guarded([&] {
    const auto* key = static_cast<const FrameKey*>(data);
    auto found = pages().find(key->page_id);
    if (found != pages().end() && found->second.frames.erase(key->frame_id) != 0) {
      report(key->page_id);
    }
  });
  delete static_cast<FrameKey*>(data);
}

void on_page_gone(gpointer data, GObject*) {
  guarded([&] { pages().erase(*static_cast<std::uint64_t*>(data)); });
  delete static_cast<std::uint64_t*>(data);
}

}  // namespace

void note_document(WebKitWebPage* page, WebKitFrame* frame, const std::string& origin) {
  if (state() == nullptr) return;
  const std::uint64_t page_id = webkit_web_page_get_id(page);
  const std::uint64_t frame_id = webkit_frame_get_id(frame);
  auto [found, added] = pages().try_emplace(page_id);
  if (added) g_object_weak_ref(G_OBJECT(page), on_page_gone, new std::uint64_t(page_id));
  // A frame's record goes when the frame does, not when its page shows another document: the
  // frames of a document kept in the back/forward cache live on, and come back with it without
  // a new window object.
  auto [entry, first] = found->second.frames.insert_or_assign(
      frame_id, FrameDocument{origin, origin_of_address(webkit_frame_get_uri(frame))});
  if (first && !webkit_frame_is_main_frame(frame)) {
    g_object_weak_ref(G_OBJECT(frame), on_frame_gone, new FrameKey{page_id, frame_id});
  }
  report(page_id);
}

void report_all_pages() {
  for (const auto& [page_id, documents] : pages()) report(page_id);
}

}  // namespace vostrel::shell::gtk::extension
