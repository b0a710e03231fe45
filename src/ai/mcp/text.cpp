/*
 * Builds file URIs from path text.
 */
#include "ai/mcp/text.h"

#include "core/percent_encoding.h"

namespace ai::mcp {

std::string file_uri(const std::filesystem::path& path) {
  std::string text = path.string();
  // Without this slash, "a/b" would make "a" the URI's host.
  if (text.empty() || text[0] != '/') text = "/" + text;
  return "file://" + core::percent_encode(text, "/:");
}

}  // namespace ai::mcp
