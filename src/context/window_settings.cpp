/*
 * Finds window entries by label and writes an entry as JSON. Each encode overload builds one value
 * through a shared JsonEncoder. The encoder records a failure rather than stopping, and
 * window_json checks that failure only once the whole entry is encoded. Nested types (margins,
 * positions, colours, effects, application paths) each have their own encode overload of the same
 * shape.
 */
#include "context/window_settings.h"

#include "context/config_json.h"

namespace vostrel::context {

// A linear scan that returns a pointer into `windows`' storage, valid only as long as that storage
// lives. With duplicate labels, the earlier entry is the one found.
const WindowSettings* find_window(std::span<const WindowSettings> windows, std::string_view label) {
  for (const WindowSettings& window : windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

nlohmann::json encode(detail::JsonEncoder& out, const OverflowMargin& margin) {
  nlohmann::json o = nlohmann::json::object();
  out.field(o, "width", margin.width);
  out.field(o, "height", margin.height);
  return o;
}

nlohmann::json encode(detail::JsonEncoder& out, const LogicalPosition& position) {
  nlohmann::json o = nlohmann::json::object();
  out.field(o, "x", position.x);
  out.field(o, "y", position.y);
  return o;
}

nlohmann::json encode(detail::JsonEncoder& out, const Color& color) {
  // A colour is a four-element array in red, green, blue, alpha order, not an object with named
  // keys.
  return nlohmann::json::array({out.value(color.red), out.value(color.green), out.value(color.blue),
                                out.value(color.alpha)});
}

nlohmann::json encode(detail::JsonEncoder& out, const WindowEffects& effects) {
  nlohmann::json o = nlohmann::json::object();
  out.field(o, "effects", effects.effects);
  out.field(o, "state", effects.state);
  out.field(o, "radius", effects.radius);
  out.field(o, "color", effects.color);
  return o;
}

nlohmann::json encode(detail::JsonEncoder& out, const AppPath& path) {
  // An application path is written as its path value alone, not wrapped in an object.
  return out.value(path.path);
}

nlohmann::json encode(detail::JsonEncoder& out, const WindowSettings& w) {
  // The order of the calls does not decide the output order: a nlohmann::json object keeps its
  // keys sorted, so "alwaysOnBottom" comes out before "center".
  nlohmann::json o = nlohmann::json::object();
  out.field(o, "label", w.label);
  out.field(o, "create", w.create);
  out.field(o, "url", w.url);
  out.field(o, "userAgent", w.user_agent);
  out.field(o, "dragDropEnabled", w.drag_drop_enabled);
  out.field(o, "center", w.center);
  out.field(o, "x", w.x);
  out.field(o, "y", w.y);
  out.field(o, "width", w.width);
  out.field(o, "height", w.height);
  out.field(o, "minWidth", w.min_width);
  out.field(o, "minHeight", w.min_height);
  out.field(o, "maxWidth", w.max_width);
  out.field(o, "maxHeight", w.max_height);
  out.field(o, "preventOverflow", w.prevent_overflow);
  out.field(o, "resizable", w.resizable);
  out.field(o, "maximizable", w.maximizable);
  out.field(o, "minimizable", w.minimizable);
  out.field(o, "closable", w.closable);
  out.field(o, "title", w.title);
  out.field(o, "fullscreen", w.fullscreen);
  out.field(o, "focus", w.focus);
  out.field(o, "focusable", w.focusable);
  out.field(o, "transparent", w.transparent);
  out.field(o, "maximized", w.maximized);
  out.field(o, "visible", w.visible);
  out.field(o, "decorations", w.decorations);
  out.field(o, "alwaysOnBottom", w.always_on_bottom);
  out.field(o, "alwaysOnTop", w.always_on_top);
  out.field(o, "visibleOnAllWorkspaces", w.visible_on_all_workspaces);
  out.field(o, "contentProtected", w.content_protected);
  out.field(o, "skipTaskbar", w.skip_taskbar);
  out.field(o, "windowClassname", w.window_classname);
  out.field(o, "theme", w.theme);
  out.field(o, "titleBarStyle", w.title_bar_style);
  out.field(o, "trafficLightPosition", w.traffic_light_position);
  out.field(o, "hiddenTitle", w.hidden_title);
  out.field(o, "acceptFirstMouse", w.accept_first_mouse);
  out.field(o, "tabbingIdentifier", w.tabbing_identifier);
  out.field(o, "additionalBrowserArgs", w.additional_browser_args);
  out.field(o, "shadow", w.shadow);
  out.field(o, "windowEffects", w.window_effects);
  out.field(o, "incognito", w.incognito);
  out.field(o, "parent", w.parent);
  out.field(o, "proxyUrl", w.proxy_url);
  out.field(o, "zoomHotkeysEnabled", w.zoom_hotkeys_enabled);
  out.field(o, "browserExtensionsEnabled", w.browser_extensions_enabled);
  out.field(o, "useHttpsScheme", w.use_https_scheme);
  out.field(o, "devtools", w.devtools);
  out.field(o, "backgroundColor", w.background_color);
  out.field(o, "backgroundThrottling", w.background_throttling);
  out.field(o, "javascriptDisabled", w.javascript_disabled);
  out.field(o, "allowLinkPreview", w.allow_link_preview);
  out.field(o, "disableInputAccessoryView", w.disable_input_accessory_view);
  out.field(o, "dataDirectory", w.data_directory);
  // This is the one field written without the encoder. Its 16 bytes become a JSON array of 16
  // numbers, and an absent identifier leaves the key out.
  if (w.data_store_identifier) {
    o["dataStoreIdentifier"] = nlohmann::json(*w.data_store_identifier);
  }
  out.field(o, "scrollBarStyle", w.scroll_bar_style);
  out.field(o, "activityName", w.activity_name);
  out.field(o, "createdByActivityName", w.created_by_activity_name);
  out.field(o, "requestedBySceneIdentifier", w.requested_by_scene_identifier);
  out.field(o, "generalAutofillEnabled", w.general_autofill_enabled);
  return o;
}

Result<nlohmann::json> window_json(const WindowSettings& window) {
  detail::JsonEncoder out;
  nlohmann::json json = encode(out, window);
  // A failure recorded for any field discards the whole JSON, and the caller gets only the
  // invalid-path text.
  if (out.failed()) return err(std::string(detail::kInvalidPathText));
  return json;
}

}  // namespace vostrel::context
