// What the client tells a server it understands (the "capabilities" of the initialize
// request) and what the client keeps of the server's answer.
#pragma once

#include <vector>

#include "lsp/json.h"

namespace lsp {

// The fixed client capabilities: UTF-16 positions, progress and status notifications,
// and the completion, hover, navigation, rename, formatting and diagnostic features the
// editor uses. Built anew on every call.
Json client_capabilities();

// The features a server announced in its initialize result.
struct ServerCapabilities {
  std::vector<char32_t> trigger_characters;  // in the server's order
  bool resolve = false;
  bool hover = false;
  bool formatting = false;
  bool definition = false;
  bool references = false;
  bool rename = false;
  bool operator==(const ServerCapabilities&) const = default;

  // Reads the "capabilities" of an initialize result; missing or malformed members
  // read as off.
  static ServerCapabilities read(const Json& initialize_result);
};

}  // namespace lsp
