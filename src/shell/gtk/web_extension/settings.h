// What the UI process hands the extension: its settings at start, and the registered views with
// the documents each admits, at start and whenever they change.
#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "web/origin_pattern.h"

namespace vostrel::shell::gtk::extension {

// The documents of one registered view that get the internal object.
struct Admission {
  std::vector<std::string> local_origins;
  std::vector<web::OriginPattern> remote_patterns;
};

using Views = std::map<std::uint64_t, Admission>;  // by page id

struct Settings {
  std::string script;  // the internal object's function expression
  std::string invoke_key;
  std::uint64_t max_payload = 0;
  std::string too_large;  // the refusal of a payload past max_payload
  Views views;
  // Whether this process's first page may be taken for the one registered view.
  bool take_new_page = false;
};

// The initialisation data, or nothing when a setting the channel needs is missing.
std::optional<Settings> read_settings(const GVariant* data);

// Adds the views of a views list (the channel's views type) to `into`; anything else adds none.
void read_views(GVariant* views, Views& into);

// Whether `admission` gives the document of `origin` the internal object.
bool admitted(const Admission& admission, const std::string& origin);

}  // namespace vostrel::shell::gtk::extension
